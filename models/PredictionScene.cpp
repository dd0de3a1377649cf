#include "models/PredictionScene.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>

namespace oxel_gui {

PredictionScene::PredictionScene(QObject* parent) : wxBaseGraphicsScene(parent)
{
}

void PredictionScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Topmost first; the picture never wins.
    const QList<QGraphicsItem*> all = items(Qt::DescendingOrder);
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
