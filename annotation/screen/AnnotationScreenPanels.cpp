/*
 * Carries out what the user does in the ROI list, the states tree and the copy dialog. The
 * handlers receive keys or model indexes from the delegates, find the matching shapes on the
 * canvas, update them, and push an undo command where the edit can be undone. hiddenComponentKeys
 * records components that were switched off, and the annotations switch is kept in step with what
 * is visible.
 */
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiStateRows.h"
#include "widgets/wxToggleButton.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeView>

// The panels' reactions: the ROI LIST's combo box and eye buttons, the
// STATES tree's colours, new and deleted states, and the copy dialog.

namespace oxel_train_gui {

using namespace oxel_gui;

void AnnotateScreen::onRoiColorChanged(QString roi_key, QString color, int oldGroup, int oldState)
{
    IShape* shape = findShape(roi_key.toStdString());
    if (!shape)
        return;
    shape->setColor(QColor(color));
    shape->update();
    // The signal brings the old component's id, but the undo command needs its key, so the row is
    // looked up. If it is gone, the shape keeps its new colour and no command is pushed.
    std::unique_ptr<RoiGroupRecord> group(selectRoiGroupById(oldGroup));
    if (!group)
        return;
    listReload();
    pushShapeColorChange(shape, group->key, oldState);
    roiListTree->expandAll();
}

void AnnotateScreen::onRoiVisibilityChanged(QString roi_key)
{
    IShape* shape = findShape(roi_key.toStdString());
    if (!shape)
        return;
    shape->setVisible(!shape->isVisible());
    // The switch only has to mirror the canvas here. Its toggled signal is connected to
    // RoiListModel::showAnnotationButtonsClicked and would act as if the user had clicked it.
    const bool old = showAnnotationsSwitch->blockSignals(true);
    showAnnotationsSwitch->setChecked(anyShapeVisible());
    showAnnotationsSwitch->blockSignals(old);
}

void AnnotateScreen::onRoiGroupVisibilityChanged(QString group_key, bool isVisible)
{
    if (!activeImage)
        return;
    if (isVisible)
        hiddenComponentKeys.removeOne(group_key);
    else if (!hiddenComponentKeys.contains(group_key))
        hiddenComponentKeys.append(group_key);
    // The loop walks a copy of the component's ROIs, so it does not depend on the model's own
    // records while shapes change.
    for (const RoiRecord& roi : listRoisOfComponent(group_key.toStdString())) {
        IShape* shape = findShape(roi.key);
        if (!shape)
            return;
        shape->setVisible(isVisible);
    }
    const bool old = showAnnotationsSwitch->blockSignals(true);
    showAnnotationsSwitch->setChecked(anyShapeVisible());
    showAnnotationsSwitch->blockSignals(old);
}

void AnnotateScreen::onRoiGroupColorChanged(QString, QString, QString, int)
{
    // A component colour changes no shape and is not undoable here.
}

void AnnotateScreen::onRoiStateColorChanged(QString state_key, QString new_color, QString old_color, int state_id)
{
    if (state_key.isEmpty())
        return;
    pushStateColor(state_key.toStdString(), new_color, old_color);
    const QList<QGraphicsItem*> all = graphicsScene->items();
    for (QGraphicsItem* item : all) {
        if (item->type() != IShape::Type)
            continue;
        auto* shape = dynamic_cast<IShape*>(item);
        if (!shape)
            continue;
        // The record returned by roiState is owned here and freed on each pass. A shape with no
        // state link is skipped, and the comparison is by the state's id, not by its colour.
        std::unique_ptr<RoiStateRecord> link(shape->roiState());
        if (link && link->state_id == state_id)
            shape->setColor(QColor(new_color));
    }
    roiListTree->viewport()->update();
}

// The screen is locked and the message shown before the work starts. The undo command is pushed
// ahead of the request to remove the state's ROIs.
void AnnotateScreen::onRoiStateAboutToBeDeleted(QModelIndex parent, std::string state_key, int row)
{
    annotationLog("onRoiStateAboutToBeDeleted starts");
    emit signalRequestLockScreen(true);
    emit signalDisplayNotification(QStringLiteral("Deleting Rois..."), true, -1, QString());
    pushDeleteState(state_key);
    roiListTree->viewport()->update();
    requestRemoveStateRois(parent, state_key, row);
}

std::string AnnotateScreen::onNewRoiStateAdded(QModelIndex parent, QString stateName, bool createUndoCommand)
{
    QAbstractItemModel* groups = groupModel();
    if (!groups)
        return std::string();
    // The row count before the insertion is the new row's number: with two states present, the
    // third is inserted as row 2, and the same n addresses its button column below.
    const int n = groups->rowCount(parent);
    const QModelIndex keyIndex = groupsInsertState(parent, n, stateName);
    statesTree->expand(parent);
    emit groups->layoutChanged();
    statesTree->openPersistentEditor(groups->index(n, 2, parent));
    if (!keyIndex.isValid())
        return std::string();
    const std::string key = keyIndex.data(Qt::UserRole).toString().toStdString();
    // Callers that pass false get the state without an entry on the undo stack. The key is
    // returned in both cases.
    if (!key.empty() && createUndoCommand)
        pushAddState(key);
    roiListTree->viewport()->update();
    return key;
}

void AnnotateScreen::onCopyRoiToOtherImagesConfirmed()
{
    if (!activeImageset)
        return;
    const QRectF rect = graphicsScene->selectedItemsBoundingRect();
    std::vector<std::string> keys;
    const QList<QGraphicsItem*> selected = graphicsScene->selectedItems();
    for (QGraphicsItem* item : selected)
        if (item->type() == IShape::Type)
            if (auto* shape = dynamic_cast<IShape*>(item))
                keys.push_back(shape->roiKey());
    // The position of the shown image among all images of the imageset by id.
    int position = currentIndex;
    // currentIndex may count within a filtered list, while the receiver gets a position in the
    // whole imageset. If a filter shows the first and fourth of four images, the fourth has
    // currentIndex 1 but position 3.
    if (activeImage) {
        std::vector<ImageRecord*> all = selectImagesOfImageset(activeImageset->id);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->id == activeImage->id)
                position = static_cast<int>(i);
        // These records are owned here, and deleted once the position is known.
        for (ImageRecord* record : all)
            delete record;
    }
    emit signalCopyRoiToOtherImagesConfirmed(keys, rect, activeImageset->id, position);
    QApplication::processEvents();
}

void AnnotateScreen::onCopyRoiToOtherImagesCancelled()
{
    emit signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
