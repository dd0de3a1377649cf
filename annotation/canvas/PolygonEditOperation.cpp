#include "annotation/canvas/PolygonEditOperation.h"
#include "annotation/canvas/GraphicsScene.h"
namespace oxel_gui {
PolygonEditOperation::PolygonEditOperation(GraphicsScene* scene) : m_scene(scene) {}
PolygonEditOperation::~PolygonEditOperation() = default;
void PolygonEditOperation::pressButton(QGraphicsSceneMouseEvent*) {}
void PolygonEditOperation::moveButton(QGraphicsSceneMouseEvent*, bool) {}
void PolygonEditOperation::releaseButton(QGraphicsSceneMouseEvent*) {}
void PolygonEditOperation::setPolygon(PolygonItem* p) { m_polygon = p; }
void PolygonEditOperation::leave() {}
void PolygonEditOperation::finishClick(QPointF) {}
void PolygonEditOperation::deleteNodes() {}
void PolygonEditOperation::forget(const PolygonItem* p) { if (p && p == m_polygon) m_polygon = nullptr; }
void PolygonEditOperation::announce(const std::string&) {}
}
