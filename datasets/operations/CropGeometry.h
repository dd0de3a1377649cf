#pragma once
#include <QList>
#include <QPointF>
#include <QString>

#include <opencv2/core.hpp>

#include <optional>

namespace oxel_train_gui {

// What the Process Images dialog asks for: margins in pixels, a turn in
// degrees (positive is counter-clockwise on screen), the size in percent.
struct CropParameters
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int rotation = 0;
    int resize = 100;
    bool invert = false;
    bool grayscale = false;
};

// The transform of one image size: the crop, the turn about the crop's
// centre into the bounding box of the turned crop, and the window that the
// downsizing leaves. The same transform moves the image and its ROIs.
class CropGeometry
{
public:
    // None when the margins leave no pixel (or left or top is negative).
    static std::optional<CropGeometry> of(int width, int height, const CropParameters& p);

    cv::Mat transformImage(const cv::Mat& source) const;
    // The points of a ROI in the result, clamped to it; none when the ROI is
    // dropped (outside, or an area below 10 square pixels).
    std::optional<QList<QPointF>> transformRoi(const QList<QPointF>& points) const;
    // "POLYGON((x y,...))" in the result's pixels.
    static QString polygonWkt(const QList<QPointF>& points);

    int resultWidth() const { return m_window.width; }
    int resultHeight() const { return m_window.height; }
    cv::Size canvasSize() const { return m_canvas; }

private:
    CropParameters m_p;
    cv::Rect m_crop;
    cv::Mat m_matrix; // 2 x 3, double
    cv::Size m_canvas;
    cv::Rect m_window;
};

} // namespace oxel_train_gui
