/*
 * Turns what the user does in the panels' delegates and name editor into changes on the canvas and
 * steps on the undo stack. The constructor does all the wiring; the handlers then look up shapes
 * by ROI key and stop when there is none. Visibility changes end by bringing the Show Annotations
 * switch in line with the canvas, while deleting a state locks the screen and leaves the ROIs to
 * the jobs object.
 */
#include "annotation/screen/PanelReactions.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/ColorButtonDelegate.h"
#include "annotation/canvas/IShape.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationJobs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/EyeButtonDelegate.h"
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/RoiComboBoxDelegate.h"
#include "annotation/screen/RoiGroupButtonDelegate.h"
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiGroupTextEditor.h"
#include "annotation/screen/RoiListModel.h"
#include "annotation/screen/UndoDispatch.h"
#include "storage/RoiGroupRows.h"
#include "widgets/wxToggleButton.h"

#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

PanelReactions::PanelReactions(const AnnotationParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    // Panels, delegates and notices are used right here, so they must exist before this object is
    // built. The undo stack, canvas, navigator and jobs are reached through the m_parts reference
    // only when a handler runs, so the parts must outlive this object.
    AnnotationPanels* panels = m_parts.panels;
    AnnotationNotices* notices = m_parts.notices;
    connect(panels->stateComboDelegate(), &RoiComboBoxDelegate::roiColorChanged, this,
            &PanelReactions::onRoiColorChanged);
    // The bool is dropped because onRoiVisibilityChanged flips the shape's own state instead of
    // taking a value.
    connect(panels->eyeButtonDelegate(), &EyeButtonDelegate::roiVisibilityChanged, this,
            [this](QString key, bool) { onRoiVisibilityChanged(key); });
    connect(panels->eyeButtonDelegate(), &EyeButtonDelegate::roiGroupVisibilityChanged, this,
            &PanelReactions::onRoiGroupVisibilityChanged);

    RoiGroupTextEditor* names = panels->nameEditor();
    RoiGroupButtonDelegate* buttons = panels->stateButtonsDelegate();
    connect(buttons, &RoiGroupButtonDelegate::signalDisplayNotification, notices,
            &AnnotationNotices::signalDisplayNotification);
    connect(names, &RoiGroupTextEditor::signalDisplayNotification, notices,
            &AnnotationNotices::signalDisplayNotification);
    connect(names, &RoiGroupTextEditor::roiGroupNameChanged, this,
            [this](std::string key, std::string newName, std::string oldName) {
                m_parts.undo->pushGroupRename(key, newName, oldName);
            });
    connect(names, &RoiGroupTextEditor::roiStateNameChanged, this,
            [this](std::string key, std::string newName, std::string oldName) {
                m_parts.undo->pushStateRename(key, newName, oldName);
            });
    connect(panels->colourDelegate(), &ColorButtonDelegate::roiGroupColorChanged, this,
            &PanelReactions::onRoiGroupColorChanged);
    connect(panels->colourDelegate(), &ColorButtonDelegate::roiStateColorChanged, this,
            &PanelReactions::onRoiStateColorChanged);
    connect(buttons, &RoiGroupButtonDelegate::roiStateAboutToBeDeleted, this,
            &PanelReactions::onRoiStateAboutToBeDeleted);
    connect(buttons, &RoiGroupButtonDelegate::newRoiStateAdded, this,
            [this](QModelIndex parent, QString name, bool undoable) { onNewRoiStateAdded(parent, name, undoable); });
}

void PanelReactions::onRoiColorChanged(QString roi_key, QString color, int oldGroup, int oldState)
{
    IShape* shape = m_parts.canvas->findShape(roi_key.toStdString());
    if (!shape)
        return;
    shape->setColor(QColor(color));
    shape->update();
    // The undo step wants the component's key but the delegate sends its row id, so the row is
    // read here and freed by the unique_ptr. Without that row there is no undo step and no reload.
    std::unique_ptr<RoiGroupRecord> group(selectRoiGroupById(oldGroup));
    if (!group)
        return;
    m_parts.panels->reloadList();
    m_parts.undo->pushShapeColorChange(shape, group->key, oldState);
    m_parts.panels->roiListTreeView()->expandAll();
}

void PanelReactions::onRoiVisibilityChanged(QString roi_key)
{
    IShape* shape = m_parts.canvas->findShape(roi_key.toStdString());
    if (!shape)
        return;
    // A flip, not a set: a shape hidden through its component's eye becomes visible when its own
    // eye is clicked.
    shape->setVisible(!shape->isVisible());
    syncShowAnnotationsSwitch();
}

void PanelReactions::onRoiGroupVisibilityChanged(QString group_key, bool isVisible)
{
    if (!m_parts.navigator->activeImage())
        return;
    // Stored as hidden, the inverse of isVisible, so that reapplyHiddenComponents can find the
    // component and close its eye again later.
    m_parts.panels->setComponentHidden(group_key, !isVisible);
    for (const RoiRecord& roi : m_parts.panels->roisOfComponent(group_key.toStdString())) {
        IShape* shape = m_parts.canvas->findShape(roi.key);
        if (!shape)
            return;
        shape->setVisible(isVisible);
    }
    syncShowAnnotationsSwitch();
}

void PanelReactions::onRoiGroupColorChanged(QString, QString, QString, int) {}

void PanelReactions::onRoiStateColorChanged(QString state_key, QString new_color, QString old_color, int state_id)
{
    if (state_key.isEmpty())
        return;
    m_parts.undo->pushStateColor(state_key.toStdString(), new_color, old_color);
    m_parts.canvas->recolourState(state_id, QColor(new_color));
    m_parts.panels->roiListTreeView()->viewport()->update();
}

void PanelReactions::onRoiStateAboutToBeDeleted(QModelIndex parent, std::string state_key, int row)
{
    annotationLog("onRoiStateAboutToBeDeleted starts");
    // The order matters: the screen is locked first, and the undo step is pushed while the state
    // is still only about to be deleted, before its ROIs are handed over for removal.
    m_parts.notices->lock(true);
    m_parts.notices->notify(QStringLiteral("Deleting Rois..."), true, -1);
    m_parts.undo->pushDeleteState(state_key);
    m_parts.panels->roiListTreeView()->viewport()->update();
    m_parts.jobs->requestRemoveStateRois(parent, state_key, row);
}

std::string PanelReactions::onNewRoiStateAdded(QModelIndex parent, QString stateName, bool createUndoCommand)
{
    RoiGroupModel* groups = m_parts.panels->roiGroups();
    QTreeView* tree = m_parts.panels->statesTreeView();
    // The count before the insertion is the new row's position: with 2 states present, n is 2 and
    // the new state becomes row 2.
    const int n = groups->rowCount(parent);
    // insertRows takes no name, so the model must be given it beforehand.
    groups->setNewStateName(stateName.toStdString());
    groups->insertRows(n, 1, parent);
    const QModelIndex keyIndex = groups->index(n, 1, parent);
    tree->expand(parent);
    emit groups->layoutChanged();
    tree->openPersistentEditor(groups->index(n, 2, parent));
    // An invalid index means that no row was added, so there is no key to return and nothing to
    // undo.
    if (!keyIndex.isValid())
        return std::string();
    const std::string key = keyIndex.data(Qt::UserRole).toString().toStdString();
    if (!key.empty() && createUndoCommand)
        m_parts.undo->pushAddState(key);
    m_parts.panels->roiListTreeView()->viewport()->update();
    return key;
}

void PanelReactions::reapplyHiddenComponents()
{
    RoiListModel* list = m_parts.panels->roiList();
    for (int k = 0; k < list->rowCount(); ++k) {
        const QString key = list->index(k, 0).data(Qt::UserRole).toString();
        // The eye value in column 2 is set to false first, then the handler hides the shapes just
        // as a click on the eye would; the component simply stays marked as hidden.
        if (m_parts.panels->hiddenComponents().contains(key) && list->columnCount() == 3) {
            list->setData(list->index(k, 2), false);
            onRoiGroupVisibilityChanged(key, false);
        }
    }
}

void PanelReactions::syncShowAnnotationsSwitch()
{
    wxToggleButton* toggle = m_parts.panels->showAnnotationsToggle();
    // setChecked must not reach the switch's listeners as if the user had clicked it. The former
    // blocking state is put back, so signals that a caller had already blocked stay blocked.
    const bool old = toggle->blockSignals(true);
    toggle->setChecked(m_parts.canvas->anyShapeVisible());
    toggle->blockSignals(old);
}

} // namespace oxel_train_gui
