#include "annotation/canvas/CopyOperation.h"
#include "annotation/canvas/GraphicsScene.h"
namespace oxel_gui {
CopyOperation::CopyOperation(GraphicsScene* scene) : m_scene(scene) {}
CopyOperation::~CopyOperation() = default;
void CopyOperation::pressButton(QGraphicsSceneMouseEvent*) {}
void CopyOperation::moveButton(QGraphicsSceneMouseEvent*, bool) {}
void CopyOperation::releaseButton(QGraphicsSceneMouseEvent*) {}
void CopyOperation::startCopy(QList<QGraphicsItem*>) { m_scene->setOperation(SelectMode); }
QList<QGraphicsItem*> CopyOperation::copyItems() const { return {}; }
void CopyOperation::clear() {}
void CopyOperation::showCopies() {}
void CopyOperation::moveGroupTo(QPointF) {}
void CopyOperation::placeCopy(IShape*) {}
void CopyOperation::dropCopy(IShape*) {}
}
