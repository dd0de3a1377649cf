#include "annotation/canvas/DrawOperation.h"
#include "annotation/canvas/GraphicsScene.h"
namespace oxel_gui {
DrawOperation::DrawOperation(GraphicsScene* scene) : m_scene(scene)
{
    connect(this, &DrawOperation::drawingFinished, scene, &GraphicsScene::newItemAdded);
}
DrawOperation::~DrawOperation() = default;
void DrawOperation::pressButton(QGraphicsSceneMouseEvent*) {}
void DrawOperation::moveButton(QGraphicsSceneMouseEvent*, bool) {}
void DrawOperation::releaseButton(QGraphicsSceneMouseEvent*) {}
void DrawOperation::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {}
void DrawOperation::cancel() {}
void DrawOperation::removeLastPolygonNode() {}
void DrawOperation::finishOnLeave() {}
QGraphicsItem* DrawOperation::lastItem() const { return m_current; }
void DrawOperation::forget(const QGraphicsItem* item) { if (item == m_current) m_current = nullptr; }
void DrawOperation::finishRectangle() {}
void DrawOperation::addPolygonPoint(QPointF) {}
void DrawOperation::dropCurrent() {}
}
