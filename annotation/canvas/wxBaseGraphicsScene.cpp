/*
 * Finds and selects ROI shapes by walking the scene's items and keeping those that cast to IShape,
 * so the picture is passed over. Selecting by key goes through the same lookup, and each search is
 * linear in the number of items.
 */
#include "annotation/canvas/wxBaseGraphicsScene.h"

#include "annotation/canvas/IShape.h"

#include <QDebug>

namespace oxel_gui {

wxBaseGraphicsScene::wxBaseGraphicsScene(QObject* parent) : QGraphicsScene(parent)
{
}

QGraphicsItem* wxBaseGraphicsScene::findItemByRoiKey(std::string key) const
{
    // items() lists the topmost item first, so of two shapes with the same key the upper one is
    // found.
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* item : all) {
        auto* shape = dynamic_cast<IShape*>(item);
        if (shape && shape->roiKey() == key)
            return item;
    }
    return nullptr;
}

void wxBaseGraphicsScene::selectAllShapes()
{
    auto pass = [this] {
        int selected = 0;
        const QList<QGraphicsItem*> all = items();
        for (QGraphicsItem* item : all) {
            if (dynamic_cast<IShape*>(item) && item->isVisible()) {
                item->setSelected(true);
                ++selected;
            }
        }
        return selected;
    };
    const int wanted = pass();
    int counted = 0;
    const QList<QGraphicsItem*> chosen = selectedItems();
    for (QGraphicsItem* item : chosen) {
        if (dynamic_cast<IShape*>(item))
            ++counted;
    }
    // Selecting can change what a shape does (it may deselect others);
    // one more pass catches those.
    if (counted != wanted)
        pass();
}

void wxBaseGraphicsScene::setSelectedRoi(std::string roi_key)
{
    // Cleared before the lookup, so an unknown key leaves nothing selected.
    clearSelection();
    if (QGraphicsItem* item = findItemByRoiKey(roi_key))
        item->setSelected(true);
    else
        qDebug() << "Roi not found in scene!";
}

} // namespace oxel_gui
