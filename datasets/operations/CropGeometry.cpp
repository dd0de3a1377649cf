/*
 * Works out one affine transform for an image size and applies it to the pixels and to the ROI
 * points, so that both stay aligned. CropGeometry::of has to succeed first; it fixes the crop, the
 * matrix, the canvas and the window that transformImage and transformRoi then only read. The
 * source given to transformImage must have the size that was given to of.
 */
#include "datasets/operations/CropGeometry.h"

#include <QLocale>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <iostream>
#include <sstream>

namespace oxel_train_gui {

std::optional<CropGeometry> CropGeometry::of(int width, int height, const CropParameters& p)
{
    // An image of 0 x 0, as an empty cv::Mat reports, also ends here when the margins are not
    // negative.
    const int newWidth = width - p.left - p.right;
    const int newHeight = height - p.top - p.bottom;
    if (newWidth < 1 || newHeight < 1 || p.left < 0 || p.top < 0) {
        std::cerr << "Error: Invalid crop dimensions calculated. New Width: " << newWidth
                  << ", New Height: " << newHeight << ". Skipping crop." << std::endl;
        return std::nullopt;
    }
    CropGeometry g;
    g.m_p = p;
    g.m_crop = cv::Rect(p.left, p.top, newWidth, newHeight);
    const double s = p.resize * 0.01;
    const cv::Point2f centre(newWidth * 0.5f, newHeight * 0.5f);
    g.m_matrix = cv::getRotationMatrix2D(centre, p.rotation, s);
    // The box is that of the turned crop at full size; the scale is only in the matrix. A 200 x
    // 100 crop turned by 90 degrees at 50 percent gets a 100 x 200 canvas.
    const cv::Rect2f box =
        cv::RotatedRect(cv::Point2f(0, 0), cv::Size2f(float(newWidth), float(newHeight)), float(p.rotation))
            .boundingRect2f();
    // Moves the crop's centre onto the canvas centre. In that example the shifts are -50 and +50,
    // so (100, 50) lands on (50, 100).
    g.m_matrix.at<double>(0, 2) += box.width * 0.5 - newWidth * 0.5;
    g.m_matrix.at<double>(1, 2) += box.height * 0.5 - newHeight * 0.5;
    g.m_canvas = cv::Size(int(std::lround(box.width)), int(std::lround(box.height)));
    const double cw = g.m_canvas.width, ch = g.m_canvas.height;
    // The scaled picture fills only the middle of the canvas, and this cuts it out: 50 x 100 at
    // (25, 50) in the example. Fractions are cut off, so the window can be a pixel short.
    g.m_window = cv::Rect(int((cw - cw * s) * 0.5), int((ch - ch * s) * 0.5), int(cw * s), int(ch * s));
    return g;
}

cv::Mat CropGeometry::transformImage(const cv::Mat& source) const
{
    // This is a view on the source's pixels; the clone below keeps the inversion from writing into
    // the caller's image.
    const cv::Mat cropped = source(m_crop);
    cv::Mat result;
    if (m_p.rotation == 0 && m_p.resize == 100) {
        // Nothing moves: the crop itself, bit for bit.
        result = cropped.clone();
    } else {
        cv::Mat canvas;
        cv::warpAffine(cropped, canvas, m_matrix, m_canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        const cv::Rect window = m_window & cv::Rect(0, 0, canvas.cols, canvas.rows);
        result = canvas(window).clone();
    }
    // Inverting comes after the turn, so the black corners that a turn leaves become white.
    if (m_p.invert)
        cv::bitwise_not(result, result);
    if (m_p.grayscale && result.channels() == 3)
        cv::cvtColor(result, result, cv::COLOR_BGR2GRAY);
    return result;
}

std::optional<QList<QPointF>> CropGeometry::transformRoi(const QList<QPointF>& points) const
{
    const double w = m_window.width, h = m_window.height;
    QList<QPointF> out;
    std::vector<cv::Point2f> forBox;
    int belowX = 0, belowY = 0, aboveX = 0, aboveY = 0;
    const double* m0 = m_matrix.ptr<double>(0);
    const double* m1 = m_matrix.ptr<double>(1);
    for (const QPointF& p : points) {
        const float x1 = float(p.x()) - float(m_crop.x);
        const float y1 = float(p.y()) - float(m_crop.y);
        // The same three steps as for the pixels: crop offset, matrix, window offset.
        const double x2 = m0[0] * x1 + m0[1] * y1 + m0[2];
        const double y2 = m1[0] * x1 + m1[1] * y1 + m1[2];
        float x3 = float(x2) - float(m_window.x);
        float y3 = float(y2) - float(m_window.y);
        if (x3 < 0) {
            x3 = 0;
            ++belowX;
        }
        if (x3 > w) {
            x3 = float(w);
            ++aboveX;
        }
        if (y3 < 0) {
            y3 = 0;
            ++belowY;
        }
        if (y3 > h) {
            y3 = float(h);
            ++aboveY;
        }
        out.append(QPointF(x3, y3));
        forBox.emplace_back(x3, y3);
    }
    const int n = points.size();
    // Points that all lie beyond one side mean that nothing of the ROI is left, although clamping
    // would have put them on the border.
    if (n == 0 || belowX == n || belowY == n || aboveX == n || aboveY == n)
        return std::nullopt;
    // The size is taken from the upright bounding box in whole pixels, not from the polygon's own
    // area, so a thin diagonal ROI can pass.
    if (cv::boundingRect(forBox).area() < 10)
        return std::nullopt;
    return out;
}

QString CropGeometry::polygonWkt(const QList<QPointF>& points)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point a point; with a decimal comma the numbers could
    // not be told from the separators. The stream writes six significant digits, so 1234.567
    // becomes 1234.57.
    text.imbue(std::locale::classic());
    text << "POLYGON((";
    for (int i = 0; i < points.size(); ++i) {
        if (i > 0)
            text << ",";
        text << float(points.at(i).x()) << " " << float(points.at(i).y());
    }
    text << "))";
    return QString::fromStdString(text.str());
}

} // namespace oxel_train_gui
