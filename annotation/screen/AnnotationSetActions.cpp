/*
 * Creates and deletes annotation sets and gives a shape a state from a newly created set. Creating
 * runs a wizard whose finished handler adds the set and its states, then leaves the set and first
 * state key in pendingNewComponent and pendingNewStateKey, which onAddStateForShape picks up once
 * the wizard has returned. Deleting is split in two: deleteAnnotationSet removes the shapes and
 * starts a worker job, and the completed or failed handler later updates the models and unlocks
 * the screen. removingComponentKey carries the set's key between the two halves.
 */
#include "annotation/screen/AnnotationSetActions.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/AddNewComponent.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/screen/AnnotationActionRules.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationDialogs.h"
#include "annotation/screen/AnnotationJobs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/screen/AnnotationToolbar.h"
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/PanelReactions.h"
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiListModel.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "annotation/screen/UndoDispatch.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QTreeView>

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace oxel_train_gui {

using namespace oxel_gui;
using rowaccess::owned;

QStringList sortedNewStateNames(QStringList names)
{
    // removeDuplicates() is case-sensitive while the sort is not, so names differing only in case
    // both stay, in the order they were picked: {b, A, b, a} becomes {b, A, a} and then {A, a, b}.
    names.removeDuplicates();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

namespace {

// Gives an empty string for an invalid index or a row without a key.
std::string keyOf(const QModelIndex& index)
{
    return index.data(Qt::UserRole).toString().toStdString();
}

} // namespace

// Keeps only a reference to parts, which must outlive this object. Its panels, dialogs and canvas
// must already be set, because the constructor connects to them; the state picker may be absent,
// and then its two signals stay unconnected.
AnnotationSetActions::AnnotationSetActions(const AnnotationParts& parts, QObject* parent)
    : QObject(parent), m_parts(parts)
{
    AnnotationPanels* panels = m_parts.panels;
    connect(panels->addAnnotationSetTool(), &QPushButton::clicked, this,
            &AnnotationSetActions::onAddAnnotationSetClicked);
    connect(panels->deleteAnnotationSetTool(), &QPushButton::clicked, this,
            &AnnotationSetActions::onDeleteAnnotationSetClicked);
    connect(m_parts.dialogs->newAnnotationSetWizard(), &wxVirtualWizard::finished, this,
            &AnnotationSetActions::onNewAnnotationSetFinished);
    GraphicsScene* scene = m_parts.canvas->scene();
    connect(scene, &GraphicsScene::wholeImageRoiSet, this, &AnnotationSetActions::onWholeImageRoiSet);
    connect(scene, &GraphicsScene::signalWholeImageDeleted, this, &AnnotationSetActions::slotWholeroiDeleted);
    if (RoiStateSelectionDialog* picker = m_parts.canvas->statePicker()) {
        connect(picker, &RoiStateSelectionDialog::addStateClicked, this, &AnnotationSetActions::onAddStateForShape);
        connect(picker, &RoiStateSelectionDialog::updateRoiList, this, &AnnotationSetActions::onUpdateRoiList);
    }
}

// Usage types 1 and 2 count as GenAI. With no active imageset the answer is false.
bool AnnotationSetActions::isGenAIImageset() const
{
    const ImagesetRecord* imageset = m_parts.navigator->activeImageset();
    return imageset && (imageset->usage_type == 1 || imageset->usage_type == 2);
}

// ---------------------------------------------------------------------------
// New annotation set

void AnnotationSetActions::onAddAnnotationSetClicked()
{
    if (isGenAIImageset()) {
        m_parts.notices->notify(QStringLiteral("You cannot add new annotation sets in a GenAI dataset"), false, 2000);
        return;
    }
    m_parts.notices->lock(true);
    m_parts.dialogs->runWizard(m_parts.dialogs->newAnnotationSetWizard());
    m_parts.notices->lock(false);
}

// Runs when the new-set wizard finishes, whether it was opened from the panel or for a shape. The
// set is added first, since the states need its row as their parent.
void AnnotationSetActions::onNewAnnotationSetFinished()
{
    AddNewComponent* page = m_parts.dialogs->newAnnotationSetPage();
    const QString name = page->componentName();
    const QStringList states = sortedNewStateNames(page->selectedStates());
    RoiGroupModel* groups = m_parts.panels->roiGroups();
    RoiGroupRecord* created = groups->appendComponent(name.toStdString());
    if (!created) {
        // Clearing both keeps onAddStateForShape from using the set of an earlier run when this
        // one could not be created.
        pendingNewComponent.reset();
        pendingNewStateKey.clear();
        return;
    }
    pendingNewComponent = std::make_unique<RoiGroupRecord>(*created);
    // The new set is taken to be the last row: with 3 sets after the append, row is 2.
    const int row = groups->rowCount() - 1;
    m_parts.panels->statesTreeView()->openPersistentEditor(groups->index(row, 2));
    m_parts.panels->roiList()->insertComponent(*pendingNewComponent, row);
    m_parts.undo->pushAddGroup(pendingNewComponent->key);

    std::vector<std::string> keys;
    for (const QString& state : states)
        keys.push_back(m_parts.reactions->onNewRoiStateAdded(groups->index(row, 0), state, false));
    // States are added in sorted order, so this is the first name ignoring case: picking Rust and
    // dent makes dent the pending state.
    pendingNewStateKey = keys.empty() ? std::string() : keys.front();
}

void AnnotationSetActions::onAddStateForShape(IShape* item)
{
    if (!m_parts.navigator->activeImage() || !item)
        return;
    // The wizard takes the focus and so hides the picker: the shape waits
    // for the wizard's answer, and goes with a notice when it brings no state.
    m_parts.undo->holdNewShapes(true);
    // The destructor ends the hold on every way out, including the early return below and an
    // exception.
    struct Release
    {
        UndoDispatch* undo;
        ~Release() { undo->holdNewShapes(false); }
    } release{m_parts.undo};
    m_parts.notices->lock(true);
    m_parts.dialogs->runWizard(m_parts.dialogs->newAnnotationSetWizard());
    m_parts.notices->lock(false);
    // Read again because the active image may have changed while the wizard was open.
    const ImageRecord* image = m_parts.navigator->activeImage();
    if (!image || !pendingNewComponent || pendingNewStateKey.empty())
        return;
    const int imageId = image->id;

    GraphicsScene* scene = m_parts.canvas->scene();
    try {
        // Only the whole-image rectangle itself becomes a whole-image ROI.
        const bool wholeImage = scene->wholeImageItem()
                                && static_cast<QGraphicsItem*>(scene->wholeImageItem())
                                       == static_cast<QGraphicsItem*>(item);
        auto state = owned(selectStateByKey(pendingNewStateKey));
        if (state) {
            std::string key = item->roiKey();
            bool created = false;
            // A shape without a key has no stored ROI yet and gets one in the new set; a shape
            // with a key has its ROI moved over in the branch below.
            if (key.empty()) {
                if (auto group = owned(selectRoiGroupByKey(pendingNewComponent->key))) {
                    // The ROI, its geometry and its link go in as one unit.
                    key = item->createRoi(group->id, imageId, wholeImage, wholeImage, state->id);
                    created = !key.empty();
                }
            }
            if (auto roi = owned(findRoiByKey(key))) {
                // What the undo command is told of the time before: a just created ROI reports the
                // new set and -1 for no state, an existing one its former set and linked state, or
                // -1 when it had no link.
                std::string oldGroup;
                int oldState = -1;
                if (created) {
                    oldGroup = pendingNewComponent->key;
                } else {
                    if (auto group = owned(selectRoiGroupById(roi->roi_group_id)))
                        oldGroup = group->key;
                    // The ROI's set, its state link and the whole-image flags change together.
                    // Leaving before release(), as the throw below does, rolls them back, so the
                    // ROI is not left in one set with a state of another.
                    rowaccess::AtomicScope scope;
                    roi->roi_group_id = state->group_id;
                    updateRoi(roi.get());
                    if (auto link = owned(selectRoiStateOfRoi(roi->id))) {
                        oldState = link->state_id;
                        link->state_id = state->id;
                        updateRoiState(link.get());
                    } else if (!insertRoiState(roi->id, state->id)) {
                        throw std::runtime_error("The state link could not be written");
                    }
                    if (wholeImage) {
                        roi->is_whole_image_roi = true;
                        roi->is_locked = true;
                        updateRoi(roi.get());
                    }
                    scope.release();
                }
                // No undo command when the ROI already had this state. It comes after release(),
                // so it describes a change that is already stored.
                if (oldState != state->id)
                    if (RoiStateSelectionDialog* picker = m_parts.canvas->statePicker())
                        emit picker->addUndoCommand(item, oldGroup, oldState);
                m_parts.panels->reloadList();
                m_parts.panels->expandRoiList();
            }
            QColor color(QString::fromStdString(state->state_color));
            color.setAlpha(128);
            item->setColor(color);
            item->sendChangesToBackend();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    // Reached after a caught exception too, so the next shape starts without this set.
    pendingNewComponent.reset();
    pendingNewStateKey.clear();
}

// ---------------------------------------------------------------------------
// Delete annotation set

void AnnotationSetActions::onDeleteAnnotationSetClicked()
{
    AnnotationNotices* notices = m_parts.notices;
    if (isGenAIImageset()) {
        notices->notify(QStringLiteral("You cannot delete the annotation set in a GenAI dataset"), false, 2000);
        return;
    }
    QItemSelectionModel* selection = m_parts.panels->statesTreeView()->selectionModel();
    if (!selection || selection->selectedIndexes().isEmpty())
        return;
    if (m_parts.dialogs->askAction(QStringLiteral("Are you sure?"),
                                   QStringLiteral("All the ROIs assigned to this component will also be deleted"))
        != 1)
        return;
    // This lock outlives the method when the job starts: onRemoveComponentRoisCompleted or
    // onRemoveComponentRoisFailed releases it. The declined question and the exception path below
    // unlock here.
    notices->lock(true);
    m_parts.canvas->leaveCopyMode();
    try {
        const std::string key = keyOf(selection->selectedIndexes().first());
        // Only the set made by the latest prediction asks a second question; the empty check keeps
        // a row without a key from matching when there is no such set.
        if (!latestPredictionGroupKey.empty() && key == latestPredictionGroupKey
            && m_parts.dialogs->askAction(QStringLiteral("Prediction Data"),
                                          QStringLiteral("This set is created from the latest prediction. You will "
                                                         "lose the latest prediction data"))
                   != 1) {
            notices->lock(false);
            return;
        }
        deleteAnnotationSet(key);
    } catch (const std::exception& e) {
        const char* what = e.what();
        std::cout << (what && *what ? what : "Unknown exception") << std::endl;
        notices->hide();
        notices->lock(false);
    }
}

void AnnotationSetActions::deleteAnnotationSet(const std::string& key)
{
    m_parts.notices->notify(QStringLiteral("Deleting Annotation Set..."), true, -1);
    removingComponentKey = key;
    // Pushed before the job so that onRemoveComponentRoisFailed finds delete_group as the last
    // command and can take it back.
    m_parts.undo->pushDeleteGroup(key);
    GraphicsScene* scene = m_parts.canvas->scene();
    // items() returns a list by value, so removing shapes does not disturb the loop.
    for (QGraphicsItem* item : scene->items()) {
        auto* shape = item->type() == IShape::Type ? dynamic_cast<IShape*>(item) : nullptr;
        if (!shape)
            continue;
        const std::string group = shape->groupKey();
        if (group.empty() || group != key)
            continue;
        scene->removeShape(item, false);
        scene->update();
    }
    m_parts.jobs->removeComponentRois(key);
}

void AnnotationSetActions::onRemoveComponentRoisCompleted()
{
    // The removed component is found by its key: the tree's selection may
    // have changed while the worker ran.
    AnnotationPanels* panels = m_parts.panels;
    RoiGroupModel* groups = panels->roiGroups();
    const int row = AnnotationPanels::topRowOfKey(groups, removingComponentKey);
    if (row < 0) {
        qDebug() << "signalRemoveComponentRoisCompleted selectedIndexes.size()==0 - why??";
    } else {
        groups->removeComponentRow(groups->index(row, 0));
        // The rows below the removed one have moved up, and their editors are opened again: after
        // removing row 1 of 4, rows 1 and 2 are covered.
        for (int r = row; r < groups->rowCount(); ++r)
            panels->statesTreeView()->openPersistentEditor(groups->index(r, 2));
        // The list model is searched on its own, since its row for the set need not equal the one
        // in the states tree.
        const int listRow = AnnotationPanels::topRowOfKey(panels->roiList(), removingComponentKey);
        if (listRow >= 0)
            panels->roiList()->removeComponent(panels->roiList()->index(listRow, 0));
    }
    removingComponentKey.clear();
    m_parts.navigator->loadActiveImage();
    panels->reloadList();
    panels->expandRoiList();
    m_parts.notices->lock(false);
    m_parts.notices->hide();
}

void AnnotationSetActions::onRemoveComponentRoisFailed(QString message)
{
    // Nothing was deleted: the pushed command has nothing to undo but
    // putting the shapes back.
    removingComponentKey.clear();
    m_parts.undo->undoLastIf(QStringLiteral("delete_group"));
    // hide() goes before notify(), otherwise it would take the failure message away with the busy
    // notice.
    m_parts.notices->hide();
    m_parts.notices->lock(false);
    m_parts.notices->notify(message, false, 2000);
    m_parts.navigator->loadActiveImage();
}

void AnnotationSetActions::onRemoveStateRoisCompleted(std::string component_key, std::string state_key, int row)
{
    RoiGroupModel* groups = m_parts.panels->roiGroups();
    const int parentRow = AnnotationPanels::topRowOfKey(groups, component_key);
    if (parentRow >= 0) {
        const QModelIndex parent = groups->index(parentRow, 0);
        // The state's row now, by key; the row given at the request is the fallback.
        int stateRow = -1;
        for (int r = 0; r < groups->rowCount(parent); ++r)
            if (keyOf(groups->index(r, 0, parent)) == state_key)
                stateRow = r;
        // The fallback is taken only if the row there has no key. If another state has moved to
        // row 2 since a request for row 2, its key is not empty and nothing is removed.
        if (stateRow < 0 && row >= 0 && row < groups->rowCount(parent) && keyOf(groups->index(row, 0, parent)).empty())
            stateRow = row;
        if (stateRow >= 0)
            groups->removeRows(stateRow, 1, parent);
        m_parts.panels->openStateEditors(parent);
    }
    m_parts.notices->lock(false);
    m_parts.notices->hide();
    m_parts.navigator->loadActiveImage();
}

void AnnotationSetActions::onRemoveStateRoisFailed(QString message)
{
    m_parts.undo->undoLastIf(QStringLiteral("delete_state"));
    m_parts.notices->lock(false);
    m_parts.notices->hide();
    m_parts.notices->notify(message, false, 2000);
    m_parts.navigator->loadActiveImage();
}

// ---------------------------------------------------------------------------
// ROI LIST and the whole-image ROI

void AnnotationSetActions::onUpdateRoiList()
{
    m_parts.panels->reloadList();
    m_parts.panels->expandRoiList();
    // Comes last so that the hiding is applied to the freshly reloaded rows.
    m_parts.reactions->reapplyHiddenComponents();
}

void AnnotationSetActions::onWholeImageRoiSet(bool state)
{
    // Only setting is handled here; removal is announced by slotWholeroiDeleted.
    if (!state)
        return;
    m_parts.toolbar->deleteWholeImageRoiTool()->setEnabled(true);
    m_parts.notices->notify(QStringLiteral("Whole Image ROI is added"), false, 2000);
}

void AnnotationSetActions::slotWholeroiDeleted()
{
    m_parts.toolbar->deleteWholeImageRoiTool()->setEnabled(false);
    m_parts.toolbar->selectTool()->setChecked(true);
    m_parts.notices->notify(QStringLiteral("Whole Image ROI is deleted"), false, 2000);
}

} // namespace oxel_train_gui
