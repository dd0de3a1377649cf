#pragma once
#include "storage/Records.h"

#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <string>

class QGraphicsPixmapItem;

namespace oxel_gui {

class ShapeLayer;

// A zoomable, pannable view of one picture: 1.1 per step between 10 and
// 1600 percent, fit to the window, pan with the middle button.
class wxBaseGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr double kZoomStep = 1.1;
    static constexpr double kMinZoomPercent = 10.0;
    static constexpr double kMaxZoomPercent = 1600.0;

    wxBaseGraphicsView(QGraphicsScene* scene, QWidget* parent);
    ~wxBaseGraphicsView() override;

    // Shows the picture of an images row. False for no record, for the
    // picture already shown (nothing reloads) and for a file that cannot be
    // read (reported, nothing shown).
    bool loadImage(const ImageRecord* record);
    // A picture file read and decoded, on any thread.
    struct DecodedPicture
    {
        QImage image;
        QString error;  // why it could not be read
    };
    static DecodedPicture decodePicture(const std::string& path);
    // loadImage with the row's picture already decoded (decodePicture).
    bool loadDecodedImage(const ImageRecord* record, DecodedPicture picture);
    // Shows a given picture; the image key stays.
    bool setPixmap(const QPixmap& pixmap);
    void fitToWindow();
    void zoomIn();
    void zoomOut();
    // One step without the guards, held to the limits.
    void scaleView(double factor);
    double scaleFactor() const;

    std::string imageKey() const { return m_imageKey; }
    float zoomPercent() const { return m_zoomPercent; }
    bool isPanning() const { return m_panning; }
    QGraphicsPixmapItem* pixmapItem() const { return m_pixmapItem; }
    // Draws the shapes that do not change as one image over the picture.
    ShapeLayer* shapeLayer() const { return m_shapeLayer; }
    // For views whose shapes are only looked at and selected: while the
    // layer draws every shape, a paint draws the picture and the layer
    // without walking the scene's items (tens of thousands of them). Qt then
    // no longer knows where each item was painted, so whoever hides or moves
    // shapes there without selecting them repaints the viewport.
    void setLayerPaintsAlone(bool on) { m_layerPaintsAlone = on; }
    bool layerPaintsAlone() const { return m_layerPaintsAlone; }
    // Whether the last paint drew the picture and layer alone.
    bool lastPaintWasLayerAlone() const { return m_lastPaintLayerAlone; }

signals:
    void zoomChanged(double scale);
    void imageLoaded();
    void mouseReleased();
    // A picture file could not be read; no picture is shown.
    void imageLoadFailed(QString message);

public slots:
    void clearView();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void showPicture(const QPixmap& pixmap);
    void publishScale();
    void paintPictureAndLayer(const QRegion& exposed);

    std::string m_imageKey;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsPixmapItem* m_pixmapItem = nullptr;
    ShapeLayer* m_shapeLayer = nullptr;
    float m_zoomPercent = 100.0f;
    bool m_panning = false;
    bool m_layerPaintsAlone = false;
    bool m_lastPaintLayerAlone = false;
    QPoint m_panOrigin{0, 0};
};

} // namespace oxel_gui
