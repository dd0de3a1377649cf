#include "annotation/canvas/SelectOperation.h"
#include "annotation/canvas/GraphicsScene.h"
namespace oxel_gui {
SelectOperation::SelectOperation(GraphicsScene* scene) : m_scene(scene) {}
SelectOperation::~SelectOperation() = default;
void SelectOperation::pressButton(QGraphicsSceneMouseEvent*) {}
void SelectOperation::moveButton(QGraphicsSceneMouseEvent*, bool) {}
void SelectOperation::releaseButton(QGraphicsSceneMouseEvent*) {}
void SelectOperation::reset() {}
void SelectOperation::openStatePicker(QPointF) {}
void SelectOperation::dropBand() {}
}
