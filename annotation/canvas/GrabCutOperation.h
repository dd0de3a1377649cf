#pragma once
#include "annotation/canvas/IMouseOperation.h"

#include "storage/geometry/Geometry.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QThread>

#include <optional>

class QGraphicsPixmapItem;
class QGraphicsRectItem;

namespace oxel_gui {

class GraphicsScene;
class IShape;
class PolygonItem;

// Auto polygon: the user drags a hint rectangle around an object; OpenCV's
// GrabCut segments it and the outline of the largest foreground region
// becomes a polygon shape.
class GrabCutOperation : public QObject, public IMouseOperation
{
    Q_OBJECT
public:
    static constexpr double kMinHint = 10.0;

    explicit GrabCutOperation(GraphicsScene* scene);
    ~GrabCutOperation() override;

    void pressButton(QGraphicsSceneMouseEvent* event) override;
    void moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly) override;
    void releaseButton(QGraphicsSceneMouseEvent* event) override;

    // Leaving the mode: drops a hint being dragged, hides the notification;
    // a segmentation still running then gives no polygon.
    void cancel();
    // Segments the hint (scene coordinates) at once; the new polygon, or none.
    PolygonItem* runGrabCut(QRectF hint);

    QGraphicsRectItem* hintItem() const { return m_hintItem; }
    bool isDragging() const { return m_dragging; }
    // A released hint is being segmented on a worker thread; the screen is
    // locked until it ends with grabCutFinished or the failure notice.
    bool isSegmenting() const { return m_thread != nullptr; }

signals:
    void grabCutFinished(IShape* item);
    void requestLockScreen(bool lock);
    void showNotification(QString msg, bool spinner, int duration);

private:
    // The hint's part of the picture, cut out on the GUI thread.
    struct SegmentationInput
    {
        QImage rgb;
        QRect crop;  // in image pixels
    };

    void dropHint();
    std::optional<SegmentationInput> cutOut(QRectF hint) const;
    // GrabCut and the outline of the largest foreground region, in image
    // pixels; safe on any thread.
    static std::optional<GeometryHelper::Polygon> segment(const SegmentationInput& input);
    PolygonItem* makePolygon(const GeometryHelper::Polygon& outline);
    void startSegmentation(QRectF hint);
    void finishSegmentation(const std::optional<GeometryHelper::Polygon>& outline, int generation,
                            const QGraphicsPixmapItem* picture, qint64 pictureKey);

    GraphicsScene* m_scene = nullptr;
    QGraphicsRectItem* m_hintItem = nullptr;
    QPointF m_hintOrigin;
    bool m_dragging = false;
    QThread* m_thread = nullptr;  // the segmentation running, if any
    int m_generation = 0;         // advanced by cancel()
};

} // namespace oxel_gui
