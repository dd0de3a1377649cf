#include "annotation/canvas/GrabCutOperation.h"
#include "annotation/canvas/GraphicsScene.h"
namespace oxel_gui {
GrabCutOperation::GrabCutOperation(GraphicsScene* scene) : m_scene(scene)
{
    connect(this, &GrabCutOperation::grabCutFinished, scene, &GraphicsScene::newItemAdded);
}
GrabCutOperation::~GrabCutOperation() = default;
void GrabCutOperation::pressButton(QGraphicsSceneMouseEvent*) {}
void GrabCutOperation::moveButton(QGraphicsSceneMouseEvent*, bool) {}
void GrabCutOperation::releaseButton(QGraphicsSceneMouseEvent*) {}
void GrabCutOperation::cancel() {}
PolygonItem* GrabCutOperation::runGrabCut(QRectF) { return nullptr; }
void GrabCutOperation::dropHint() {}
}
