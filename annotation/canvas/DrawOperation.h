#pragma once
#include "annotation/canvas/IMouseOperation.h"

#include <QObject>
#include <QPointF>

class QGraphicsItem;
class QGraphicsScene;

namespace oxel_gui {

class GraphicsScene;
class IShape;
class PolygonItem;
class RectangleItem;

// Draw mode: rectangles by dragging, polygons node by node. Writes nothing
// to local.db; the state picker stores the finished shape.
class DrawOperation : public QObject, public IMouseOperation
{
    Q_OBJECT
public:
    static constexpr int kRectangle = 1;
    static constexpr int kPolygon = 2;

    explicit DrawOperation(GraphicsScene* scene);
    ~DrawOperation() override;

    void pressButton(QGraphicsSceneMouseEvent* event) override;
    void moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly) override;
    void releaseButton(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event);

    // Drops the unfinished shape.
    void cancel();
    void removeLastPolygonNode();
    // The mouse left the picture while a rectangle was dragged: finish it.
    void finishOnLeave();
    bool isDrawing() const { return m_drawing; }
    void setShape(int shape) { m_shape = shape; }
    int shape() const { return m_shape; }

    // The shape being drawn (the one this operation put in the scene last),
    // or none.
    QGraphicsItem* lastItem() const;
    // The item left the scene elsewhere; it is no longer the one drawn.
    void forget(const QGraphicsItem* item);

signals:
    void exitedAnnotation();
    void drawingFinished(IShape* item);

private:
    void finishRectangle();
    void addPolygonPoint(QPointF p);
    void dropCurrent();
    bool currentInScene() const;

    bool m_drawing = false;
    bool m_doubleClicked = false;
    int m_shape = kRectangle;
    GraphicsScene* m_scene = nullptr;
    QPointF m_origin;
    QPointF m_cursor;
    bool m_startNewPolygon = true;
    QGraphicsItem* m_current = nullptr;
};

} // namespace oxel_gui
