#include "models/PredictionScene.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>

namespace oxel_gui {

PredictionScene::PredictionScene(QObject* parent) : wxBaseGraphicsScene(parent)
{
}

void PredictionScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Topmost first; the picture never wins. Only items whose bounds hold
    // the point can contain it.
    const QList<QGraphicsItem*> all =
        items(event->scenePos(), Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
    for (QGraphicsItem* item : all) {
        if (dynamic_cast<QGraphicsPixmapItem*>(item))
            continue;
        if (!item->isVisible() || !item->contains(item->mapFromScene(event->scenePos())))
            continue;
        clearSelection();
        item->setSelected(true);
        emit selected(item);
        break;
    }
    event->accept();
}

} // namespace oxel_gui
