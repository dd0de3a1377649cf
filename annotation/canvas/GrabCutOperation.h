#pragma once
#include "annotation/canvas/IMouseOperation.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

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

    // Leaving the mode: drops a hint being dragged, hides the notification.
    void cancel();
    // Segments the hint (scene coordinates); the new polygon, or none.
    PolygonItem* runGrabCut(QRectF hint);

    QGraphicsRectItem* hintItem() const { return m_hintItem; }
    bool isDragging() const { return m_dragging; }

signals:
    void grabCutFinished(IShape* item);
    void requestLockScreen(bool lock);
    void showNotification(QString msg, bool spinner, int duration);

private:
    void dropHint();

    GraphicsScene* m_scene = nullptr;
    QGraphicsRectItem* m_hintItem = nullptr;
    QPointF m_hintOrigin;
    bool m_dragging = false;
};

} // namespace oxel_gui
