#include "annotation/canvas/GroupCommands.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <QCoreApplication>

using rowaccess::owned;

namespace oxel_gui {

namespace {

using SavedStates = std::vector<std::unique_ptr<StateRecord>>;
using SavedRois = std::vector<std::unique_ptr<SavedRoiRows>>;

// Reads the states and the ROIs (with geometry and state link) of a group.
// yield lets the event loop run between rows of a large group.
void saveGroupRows(int groupId, SavedStates& states, SavedRois& rois, bool yield)
{
    states = owned(selectStatesOfRoiGroup(groupId));
    if (yield)
        QCoreApplication::processEvents();
    // The links go with the ROIs: a ROI that came back without one would be
    // dropped the next time its image is listed.
    for (auto& roi : owned(selectRoisOfRoiGroup(groupId))) {
        if (auto saved = saveRoiRows(std::move(roi)))
            rois.push_back(std::move(saved));
        if (yield)
            QCoreApplication::processEvents();
    }
}

// Inserts the group row again, then its states and ROIs under the new ids;
// each ROI's link follows its state's new id. False when the group row
// could not be written.
bool restoreGroupRows(RoiGroupRecord& group, SavedStates& states, SavedRois& rois, bool yield)
{
    const int groupId = insertRoiGroup(&group);
    if (groupId <= 0)
        return false;
    group.id = groupId;
    std::map<int, int> newStateIds;
    for (auto& state : states) {
        const int oldId = state->id;
        state->group_id = groupId;
        insertStateRow(state.get());
        if (state->id > 0)
            newStateIds[oldId] = state->id;
        if (yield)
            QCoreApplication::processEvents();
    }
    for (auto& rows : rois) {
        rows->roi->roi_group_id = groupId;
        auto it = newStateIds.find(rows->stateId);
        const int newState = it == newStateIds.end() ? 0 : it->second;
        restoreRoiRows(*rows, newState);
        rows->stateId = newState;
        if (yield)
            QCoreApplication::processEvents();
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- add_group

AddGroupCommand::AddGroupCommand(std::string groupKey, QUndoCommand* parent)
    : QUndoCommand(parent), m_groupKey(std::move(groupKey))
{
    setText(QStringLiteral("add_group"));
    m_group.reset(findRoiGroupByKey(m_groupKey));
}

void AddGroupCommand::freeSaved()
{
    m_states.clear();
    m_rois.clear();
}

void AddGroupCommand::undo()
{
    if (!m_group)
        return;
    std::unique_ptr<RoiGroupRecord> current(findRoiGroupByKey(m_groupKey));
    if (!current)
        return;
    m_group = std::move(current);
    freeSaved();
    saveGroupRows(m_group->id, m_states, m_rois, false);
    deleteRoiGroupRow(m_group.get());
}

void AddGroupCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    if (!m_group)
        return;
    if (std::unique_ptr<RoiGroupRecord> existing{findRoiGroupByKey(m_groupKey)})
        return;  // back already; a second copy under the same key would split it
    if (restoreGroupRows(*m_group, m_states, m_rois, false))
        freeSaved();
}

// ------------------------------------------------------------- delete_group

DeleteGroupCommand::DeleteGroupCommand(GraphicsScene* scene, std::string groupKey,
                                       QUndoCommand* parent)
    : QUndoCommand(parent), m_scene(scene), m_groupKey(std::move(groupKey))
{
    setText(QStringLiteral("delete_group"));
    m_group.reset(findRoiGroupByKey(m_groupKey));
}

void DeleteGroupCommand::freeSaved()
{
    m_items.clear();
    m_states.clear();
    m_rois.clear();
}

void DeleteGroupCommand::redo()
{
    freeSaved();
    if (std::unique_ptr<RoiGroupRecord> current{findRoiGroupByKey(m_groupKey)})
        m_group = std::move(current);
    if (!m_group) {
        firstRedoPending = false;
        return;
    }
    saveGroupRows(m_group->id, m_states, m_rois, true);
    if (m_scene) {
        for (QGraphicsItem* item : m_scene->items())
            if (item->type() == IShape::Type)
                m_items.append(HeldItem(item));
    }
    if (!firstRedoPending) {
        for (const HeldItem& held : m_items) {
            IShape* shape = held.shape();
            if (!shape || !m_scene || shape->scene() != m_scene)
                continue;
            std::unique_ptr<RoiRecord> roi(selectRoiByKey(shape->roiKey()));
            if (roi && roi->roi_group_id == m_group->id)
                m_scene->removeShape(shape, true);
            QCoreApplication::processEvents();
        }
        deleteRoiGroupRow(m_group.get());
    }
    firstRedoPending = false;
}

void DeleteGroupCommand::undo()
{
    if (!m_group)
        return;
    std::unique_ptr<RoiGroupRecord> present(findRoiGroupByKey(m_groupKey));
    if (present) {
        m_group = std::move(present);  // never deleted: nothing to put back
    } else if (!restoreGroupRows(*m_group, m_states, m_rois, true)) {
        return;
    }
    for (const HeldItem& held : m_items) {
        IShape* shape = held.shape();
        if (!shape || shape->scene() || !m_scene)
            continue;
        std::unique_ptr<RoiRecord> roi(findRoiByKey(shape->roiKey()));
        if (roi && roi->roi_group_id == m_group->id)
            m_scene->addItem(shape);
        QCoreApplication::processEvents();
    }
}

// ---------------------------------------------------------------- add_state

AddStateCommand::AddStateCommand(std::string stateKey, QUndoCommand* parent)
    : QUndoCommand(parent), m_stateKey(std::move(stateKey))
{
    setText(QStringLiteral("add_state"));
}

void AddStateCommand::undo()
{
    std::unique_ptr<StateRecord> state(findStateByKey(m_stateKey));
    if (!state)
        return;
    m_state = std::move(state);
    deleteStateRow(m_state.get());
}

void AddStateCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    if (!m_state)
        return;
    if (std::unique_ptr<StateRecord> existing{findStateByKey(m_stateKey)})
        return;
    insertStateRow(m_state.get());
}

// ------------------------------------------------------------- delete_state

DeleteStateCommand::DeleteStateCommand(std::string stateKey, QUndoCommand* parent)
    : QUndoCommand(parent), m_stateKey(std::move(stateKey))
{
    setText(QStringLiteral("delete_state"));
}

void DeleteStateCommand::save()
{
    m_links.clear();
    m_rois.clear();
    m_state.reset(findStateByKey(m_stateKey));
    if (!m_state)
        return;
    for (const auto& link : owned(selectRoiStatesOfState(m_state->id))) {
        m_links.push_back(*link);
        // The ROIs themselves go with the state (the screen's worker deletes
        // them), so keep them too.
        if (auto rows = saveRoiRows(std::unique_ptr<RoiRecord>(selectRoiById(link->roi_id))))
            m_rois.push_back(std::move(rows));
    }
}

void DeleteStateCommand::redo()
{
    save();
    if (!firstRedoPending && m_state) {
        // As the first time: the state, its links and the ROIs that carried it.
        rowaccess::runAtomically(false, [&] {
            for (const auto& rows : m_rois)
                if (std::unique_ptr<RoiRecord> roi{selectRoiByKey(rows->roi->key)})
                    if (!deleteRoiCascade(roi->id))
                        throw SQLite::Exception("ROI of the state could not be deleted");
            if (!deleteStateRow(m_state.get()))
                throw SQLite::Exception("state could not be deleted");
            return true;
        });
    }
    firstRedoPending = false;
}

void DeleteStateCommand::undo()
{
    if (!m_state)
        return;
    if (std::unique_ptr<StateRecord> existing{findStateByKey(m_stateKey)})
        return;  // never deleted (or back already)
    insertStateRow(m_state.get());
    if (m_state->id <= 0)
        return;
    for (auto& rows : m_rois) {
        std::unique_ptr<RoiRecord> present(selectRoiByKey(rows->roi->key));
        if (present)
            insertRoiState(present->id, m_state->id);
        else
            restoreRoiRows(*rows, m_state->id);
        QCoreApplication::processEvents();
    }
}

// ------------------------------------------------------------------ renames

FieldTextCommand::FieldTextCommand(std::string newText, std::string oldText,
                                   QUndoCommand* parent)
    : QUndoCommand(parent), m_oldText(std::move(oldText)), m_newText(std::move(newText))
{
}

void FieldTextCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    apply(m_newText);
}

void FieldTextCommand::undo()
{
    apply(m_oldText);
}

GroupRenameCommand::GroupRenameCommand(std::string groupKey, std::string newName,
                                       std::string oldName, QUndoCommand* parent)
    : FieldTextCommand(std::move(newName), std::move(oldName), parent),
      m_groupKey(std::move(groupKey))
{
    setText(QStringLiteral("group_rename"));
}

void GroupRenameCommand::apply(const std::string& name)
{
    std::unique_ptr<RoiGroupRecord> group(findRoiGroupByKey(m_groupKey));
    if (!group || group->name == name)
        return;
    group->name = name;
    updateRoiGroup(group.get());
}

StateRenameCommand::StateRenameCommand(std::string stateKey, std::string newName,
                                       std::string oldName, QUndoCommand* parent)
    : FieldTextCommand(std::move(newName), std::move(oldName), parent),
      m_stateKey(std::move(stateKey))
{
    setText(QStringLiteral("state_rename"));
}

void StateRenameCommand::apply(const std::string& name)
{
    std::unique_ptr<StateRecord> state(findStateByKey(m_stateKey));
    if (!state || state->name == name)
        return;
    state->name = name;
    updateState(state.get());
}

// -------------------------------------------------------------- state_color

StateColorCommand::StateColorCommand(std::string stateKey, std::string newColor,
                                     std::string oldColor, QUndoCommand* parent)
    : FieldTextCommand(std::move(newColor), std::move(oldColor), parent),
      m_stateKey(std::move(stateKey))
{
    setText(QStringLiteral("state_color"));
}

void StateColorCommand::apply(const std::string& color)
{
    std::unique_ptr<StateRecord> state(findStateByKey(m_stateKey));
    if (!state)
        return;
    state->state_color = color;
    updateState(state.get());
}

} // namespace oxel_gui
