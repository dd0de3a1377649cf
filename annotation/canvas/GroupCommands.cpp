/*
 * Takes back and repeats changes to component groups, their states and single text fields by
 * reading rows before they are deleted and inserting them again later. The add commands ignore
 * their first redo and read rows in undo; the delete commands read them at the start of every
 * redo, so a later undo works from the latest state of the store. Ids change whenever a row is
 * inserted again, which is why each step starts with a lookup by key. Store errors are caught
 * inside the command, printed, and passed to dropFailedCommand as the last act of that step, with
 * true from undo and false from redo.
 */
#include "annotation/canvas/GroupCommands.h"

#include "annotation/canvas/CommandFeedback.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <iostream>

using rowaccess::owned;

namespace oxel_gui {

namespace {

using SavedStates = std::vector<std::unique_ptr<StateRecord>>;
using SavedRois = std::vector<std::unique_ptr<SavedRoiRows>>;

void printFailure(const std::exception& e)
{
    std::cout << e.what() << std::endl;
}

// Reads the states and the ROIs (with geometry and state link) of a group.
// Throws SQLite::Exception when the store cannot answer.
void saveGroupRows(int groupId, SavedStates& states, SavedRois& rois)
{
    // The states are replaced but the ROIs are appended, so callers pass an empty ROI list. A ROI
    // for which saveRoiRows gives nothing is left out of the list, and a later restore will not
    // bring it back.
    states = owned(selectStatesOfRoiGroup(groupId));
    // The links go with the ROIs: a ROI that came back without one would be
    // dropped the next time its image is listed.
    for (auto& roi : owned(selectRoisOfRoiGroup(groupId)))
        if (auto saved = saveRoiRows(std::move(roi)))
            rois.push_back(std::move(saved));
}

// Inserts the group row again, then its states and ROIs under the new ids,
// each ROI's link following its state's new id, all as one unit. False,
// with nothing written, when any row could not be.
bool restoreGroupRows(RoiGroupRecord& group, SavedStates& states, SavedRois& rois)
{
    // The order follows the ids: the group row must exist before states and ROIs can name it, and
    // the states must exist before a ROI can be linked to one. Leaving the block without release()
    // gives up everything written so far.
    try {
        rowaccess::AtomicScope scope;
        const int groupId = insertRoiGroup(&group);
        if (groupId <= 0)
            throw SQLite::Exception("component could not be stored again");
        std::map<int, int> newStateIds;
        for (auto& state : states) {
            // Read the old id before the insert, because the insert leaves the new one in the same
            // field. If state 3 comes back as 8, the map holds 3 -> 8, and a ROI saved with
            // stateId 3 is linked to 8 below. A ROI whose state is not among the saved ones gets
            // 0.
            const int oldId = state->id;
            state->group_id = groupId;
            insertStateRow(state.get());
            if (state->id <= 0)
                throw SQLite::Exception("state could not be stored again");
            newStateIds[oldId] = state->id;
        }
        std::vector<int> linkedTo;
        for (auto& rows : rois) {
            rows->roi->roi_group_id = groupId;
            auto it = newStateIds.find(rows->stateId);
            const int newState = it == newStateIds.end() ? 0 : it->second;
            if (restoreRoiRows(*rows, newState) <= 0)
                throw SQLite::Exception("ROI could not be stored again");
            // The new link ids are only noted here. Writing them into the saved ROIs at once would
            // leave a mix of old and new ids if a later row failed, and a lookup in the map by old
            // id would then miss.
            linkedTo.push_back(newState);
        }
        scope.release();
        // From here on the rows are stored, so the saved copies may take the new ids. The saved
        // ROIs then name the same state ids as the saved states.
        group.id = groupId;
        for (size_t i = 0; i < rois.size(); ++i)
            rois[i]->stateId = linkedTo[i];
        return true;
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- add_group

AddGroupCommand::AddGroupCommand(std::string groupKey, QUndoCommand* parent)
    : QUndoCommand(parent), m_groupKey(std::move(groupKey))
{
    setText(QStringLiteral("add_group"));
    // A lookup that fails or finds no row leaves m_group empty, and undo and redo then both return
    // at once without touching the store.
    try {
        m_group.reset(findRoiGroupByKey(m_groupKey));
    } catch (const SQLite::Exception& e) {
        printFailure(e);
    }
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
    try {
        // What is saved and what is deleted are the same rows.
        rowaccess::AtomicScope scope;
        // The group is read afresh because a redo since the last undo has given it another id.
        // When it is already gone, the rows saved earlier stay as they are.
        std::unique_ptr<RoiGroupRecord> current(findRoiGroupByKey(m_groupKey));
        if (!current)
            return;
        // Rows are gathered in locals and moved to the members only after release(), so an undo
        // that fails does not replace what an earlier one had saved.
        SavedStates states;
        SavedRois rois;
        saveGroupRows(current->id, states, rois);
        if (!deleteRoiGroupRow(current.get()))
            throw SQLite::Exception("component could not be deleted");
        scope.release();
        m_group = std::move(current);
        m_states = std::move(states);
        m_rois = std::move(rois);
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        dropFailedCommand(this, true);
    }
}

void AddGroupCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    if (!m_group)
        return;
    try {
        // The key is checked before anything is inserted. When the group is found, the saved rows
        // are kept; they are freed only once a restore has succeeded, because from then on the
        // store holds them and the next undo reads them again.
        if (std::unique_ptr<RoiGroupRecord> existing{findRoiGroupByKey(m_groupKey)})
            return;  // back already; a second copy under the same key would split it
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        dropFailedCommand(this, false);
        return;
    }
    if (restoreGroupRows(*m_group, m_states, m_rois))
        freeSaved();
    else
        dropFailedCommand(this, false);
}

// ------------------------------------------------------------- delete_group

DeleteGroupCommand::DeleteGroupCommand(GraphicsScene* scene, std::string groupKey,
                                       QUndoCommand* parent)
    : QUndoCommand(parent), m_scene(scene), m_groupKey(std::move(groupKey))
{
    setText(QStringLiteral("delete_group"));
    try {
        m_group.reset(findRoiGroupByKey(m_groupKey));
    } catch (const SQLite::Exception& e) {
        printFailure(e);
    }
}

void DeleteGroupCommand::freeSaved()
{
    // Dropping the holds can delete shapes: one that is in no scene and that no other command
    // holds goes with its last hold. This must therefore not run while such a shape is still to be
    // put back.
    m_items.clear();
    m_states.clear();
    m_rois.clear();
}

void DeleteGroupCommand::redo()
{
    const bool first = firstRedoPending;
    // The flag is cleared before any work, so a first run that fails or returns early still counts
    // as the first, and the next redo really deletes.
    firstRedoPending = false;
    freeSaved();
    std::vector<IShape*> leaving;
    try {
        // The rows are read and deleted in one unit; the shapes leave the
        // scene only once the rows are gone.
        rowaccess::AtomicScope scope;
        // The fresh row replaces the one from the constructor, since its id may have changed after
        // an undo. If there is none now, the older copy is used.
        if (std::unique_ptr<RoiGroupRecord> current{findRoiGroupByKey(m_groupKey)})
            m_group = std::move(current);
        if (!m_group)
            return;
        saveGroupRows(m_group->id, m_states, m_rois);
        // Every shape of the scene is held here, not just those of this group. On the first run
        // the screen has yet to remove its shapes, and the holds keep them alive until undo sorts
        // out by ROI which ones belong to the group.
        if (m_scene) {
            for (QGraphicsItem* item : m_scene->items())
                if (item->type() == IShape::Type)
                    m_items.append(HeldItem(item));
        }
        if (!first) {
            // A shape's group is known only through its ROI row, so the shapes to remove are
            // picked before the delete. Afterwards the lookup by key would find nothing and the
            // shapes would stay on the canvas.
            for (const HeldItem& held : m_items) {
                IShape* shape = held.shape();
                if (!shape || !m_scene || shape->scene() != m_scene)
                    continue;
                std::unique_ptr<RoiRecord> roi(selectRoiByKey(shape->roiKey()));
                if (roi && roi->roi_group_id == m_group->id)
                    leaving.push_back(shape);
            }
            if (!deleteRoiGroupRow(m_group.get()))
                throw SQLite::Exception("component could not be deleted");
        }
        scope.release();
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        // No shape has left the scene at this point, so letting go of the holds deletes none of
        // those in the leaving list.
        freeSaved();
        // The first run only records: the screen's own deletion follows.
        if (!first)
            dropFailedCommand(this, false);
        return;
    }
    // The rows are gone already; the screen reloads its lists after redo.
    for (IShape* shape : leaving)
        m_scene->removeShape(shape, false);
}

void DeleteGroupCommand::undo()
{
    if (!m_group)
        return;
    try {
        // Either branch leaves m_group with the id now in the store: taken from the present row,
        // or set by restoreGroupRows. The shape test below compares against that id, so an older
        // one would match no ROI.
        std::unique_ptr<RoiGroupRecord> present(findRoiGroupByKey(m_groupKey));
        if (present) {
            m_group = std::move(present);  // never deleted: nothing to put back
        } else if (!restoreGroupRows(*m_group, m_states, m_rois)) {
            dropFailedCommand(this, true);
            return;
        }
        // Only shapes that are alive and in no scene are candidates. Since all shapes were held,
        // one taken out for another reason can be among them; it stays out unless its ROI row
        // exists and belongs to this group.
        for (const HeldItem& held : m_items) {
            IShape* shape = held.shape();
            if (!shape || shape->scene() || !m_scene)
                continue;
            std::unique_ptr<RoiRecord> roi(findRoiByKey(shape->roiKey()));
            if (roi && roi->roi_group_id == m_group->id)
                m_scene->addItem(shape);
        }
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        dropFailedCommand(this, true);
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
    try {
        std::unique_ptr<StateRecord> state(findStateByKey(m_stateKey));
        if (!state)
            return;
        if (!deleteStateRow(state.get()))
            throw SQLite::Exception("state could not be deleted");
        // The row is kept only after the delete has gone through. Until an undo has done this,
        // m_state is empty and a later redo has nothing to insert.
        m_state = std::move(state);
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        dropFailedCommand(this, true);
    }
}

void AddStateCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    if (!m_state)
        return;
    try {
        if (std::unique_ptr<StateRecord> existing{findStateByKey(m_stateKey)})
            return;
        // The insert puts the new id into the kept row, and an id of zero or less counts as
        // failure. The check for an existing row above keeps a second state with the same key from
        // being stored.
        insertStateRow(m_state.get());
        if (m_state->id <= 0)
            throw SQLite::Exception("state could not be stored again");
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        dropFailedCommand(this, false);
    }
}

// ------------------------------------------------------------- delete_state

DeleteStateCommand::DeleteStateCommand(std::string stateKey, QUndoCommand* parent)
    : QUndoCommand(parent), m_stateKey(std::move(stateKey))
{
    setText(QStringLiteral("delete_state"));
}

void DeleteStateCommand::save()
{
    // Everything saved before is dropped first, so m_rois always matches the state row just read.
    // If the state no longer exists, all three stay empty and undo does nothing.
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
    const bool first = firstRedoPending;
    firstRedoPending = false;
    try {
        // As the first time: the state, its links and the ROIs that carried
        // it, read and deleted as one unit.
        rowaccess::AtomicScope scope;
        save();
        if (!first && m_state) {
            // Each ROI is looked up again by key, and one that is already gone is passed over. Two
            // links to the same ROI save it twice, but the second lookup finds nothing left to
            // delete.
            for (const auto& rows : m_rois)
                if (std::unique_ptr<RoiRecord> roi{selectRoiByKey(rows->roi->key)})
                    if (!deleteRoiCascade(roi->id))
                        throw SQLite::Exception("ROI of the state could not be deleted");
            if (!deleteStateRow(m_state.get()))
                throw SQLite::Exception("state could not be deleted");
        }
        scope.release();
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        if (!first)
            dropFailedCommand(this, false);
    }
}

void DeleteStateCommand::undo()
{
    if (!m_state)
        return;
    try {
        rowaccess::AtomicScope scope;
        if (std::unique_ptr<StateRecord> existing{findStateByKey(m_stateKey)})
            return;  // never deleted (or back already)
        insertStateRow(m_state.get());
        if (m_state->id <= 0)
            throw SQLite::Exception("state could not be stored again");
        // A ROI that is still stored, or was restored a moment ago for another link, only gets a
        // link to the state's new id. One that is missing is inserted again with its geometry and
        // that link. One failure abandons the whole unit, including the state.
        for (auto& rows : m_rois) {
            std::unique_ptr<RoiRecord> present(selectRoiByKey(rows->roi->key));
            const bool stored = present ? insertRoiState(present->id, m_state->id)
                                        : restoreRoiRows(*rows, m_state->id) > 0;
            if (!stored)
                throw SQLite::Exception("ROI of the state could not be stored again");
        }
        scope.release();
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        dropFailedCommand(this, true);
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
    run(m_newText, false);
}

void FieldTextCommand::undo()
{
    run(m_oldText, true);
}

void FieldTextCommand::run(const std::string& text, bool undo)
{
    try {
        // A false answer and a thrown store error end the same way, with the command dropped.
        // apply() overrides can therefore let exceptions through.
        if (apply(text))
            return;
    } catch (const SQLite::Exception& e) {
        printFailure(e);
    }
    dropFailedCommand(this, undo);
}

GroupRenameCommand::GroupRenameCommand(std::string groupKey, std::string newName,
                                       std::string oldName, QUndoCommand* parent)
    : FieldTextCommand(std::move(newName), std::move(oldName), parent),
      m_groupKey(std::move(groupKey))
{
    setText(QStringLiteral("group_rename"));
}

bool GroupRenameCommand::apply(const std::string& name)
{
    std::unique_ptr<RoiGroupRecord> group(findRoiGroupByKey(m_groupKey));
    // A missing row or a name that already matches counts as success, so the command stays in the
    // history although nothing was written. Only an update that reports no changed row is a
    // failure.
    if (!group || group->name == name)
        return true;
    group->name = name;
    return updateRoiGroup(group.get()) > 0;
}

StateRenameCommand::StateRenameCommand(std::string stateKey, std::string newName,
                                       std::string oldName, QUndoCommand* parent)
    : FieldTextCommand(std::move(newName), std::move(oldName), parent),
      m_stateKey(std::move(stateKey))
{
    setText(QStringLiteral("state_rename"));
}

bool StateRenameCommand::apply(const std::string& name)
{
    std::unique_ptr<StateRecord> state(findStateByKey(m_stateKey));
    if (!state || state->name == name)
        return true;
    state->name = name;
    return updateState(state.get()) > 0;
}

// -------------------------------------------------------------- state_color

StateColorCommand::StateColorCommand(std::string stateKey, std::string newColor,
                                     std::string oldColor, QUndoCommand* parent)
    : FieldTextCommand(std::move(newColor), std::move(oldColor), parent),
      m_stateKey(std::move(stateKey))
{
    setText(QStringLiteral("state_color"));
}

bool StateColorCommand::apply(const std::string& color)
{
    std::unique_ptr<StateRecord> state(findStateByKey(m_stateKey));
    // A state that is gone counts as done, as with the renames. There is no test for an equal
    // colour here, so the row is written each time.
    if (!state)
        return true;
    state->state_color = color;
    return updateState(state.get()) > 0;
}

} // namespace oxel_gui
