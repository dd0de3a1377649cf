/*
 * Reads, inserts, updates and deletes the states of ROI groups, together with the links in
 * roi_states that point to them. The readers share one column list and one row reader. Deletion
 * takes the links first and the states after them. The version in namespace cascade opens no
 * transaction, so that a larger deletion can call it within its own; the public functions wrap
 * their work in runAtomically.
 */
#include "storage/StateRows.h"

#include "core/Keys.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"

#include <algorithm>

using namespace rowaccess;

namespace {

// A macro, so that the compiler can join it with the literal that follows; the space at the end
// keeps "states" and "WHERE" apart. readState depends on this column order.
#define STATE_COLUMNS "SELECT id, key, name, date, group_id, state_color FROM states "

StateRecord readState(SQLite::Statement& st)
{
    // date (column 3) is selected and not kept
    return StateRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnInt(st, 4),
                       columnText(st, 5));
}

const char* const kDeleteStatesOfGroup = "DELETE FROM states WHERE group_id = ?";

} // namespace

StateRecord* selectStateById(int id)
{
    return readLastRecord<StateRecord>(STATE_COLUMNS "WHERE id = ?", {id}, readState);
}

StateRecord* selectStateByKey(std::string key)
{
    return readLastRecord<StateRecord>(STATE_COLUMNS "WHERE key = ?", {std::move(key)}, readState);
}

StateRecord* findStateByKey(std::string key)
{
    return selectStateByKey(key);
}

StateRecord* selectStateByName(const std::string& name, int group_id)
{
    return readLastRecord<StateRecord>(STATE_COLUMNS "WHERE name = ? AND group_id = ?",
                                       {name, group_id}, readState);
}

StateRecord* stateByNameAndGroup(const std::string& name, int group_id)
{
    return readLastRecord<StateRecord>(
        STATE_COLUMNS "WHERE name = ? AND group_id = ? ORDER BY id ASC", {name, group_id},
        readState);
}

std::vector<StateRecord*> selectStatesOfRoiGroup(int group_id)
{
    return readRecords<StateRecord>(STATE_COLUMNS "WHERE group_id = ? ORDER BY id ASC",
                                    {group_id}, readState);
}

std::vector<StateRecord*> selectAllStates()
{
    return readRecords<StateRecord>(STATE_COLUMNS "ORDER BY id ASC", {}, readState);
}

std::string makeUniqueStateName(const std::string& name, int group_id)
{
    // The group's names are read once and compared in memory; owned frees the records at the end.
    const auto existing = owned(selectStatesOfRoiGroup(group_id));
    auto taken = [&](const std::string& candidate) {
        return std::any_of(existing.begin(), existing.end(),
                           [&](const auto& s) { return s->name == candidate; });
    };
    // With "Cell" and "Cell (1)" taken, the loop tries "Cell (1)", then "Cell (2)", and stops
    // there. A free name passes through unchanged.
    std::string candidate = name;
    for (int n = 1; taken(candidate); ++n)
        candidate = name + " (" + std::to_string(n) + ")";
    return candidate;
}

StateRecord* insertState(int group_id, const std::string& name,
                                         const std::string& state_color)
{
    auto record = std::make_unique<StateRecord>(0, newKey(), name, group_id, state_color);
    // The id stays 0 if the insert fails, which is how the caller tells; the record is handed over
    // either way.
    record->id = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, date, group_id, state_color) "
        "VALUES (?, ?, datetime('now'), ?, ?)",
        {record->key, record->name, record->group_id, record->state_color}));
    return record.release();
}

int updateState(const StateRecord* record)
{
    if (!record)
        return 0;
    // The date keeps the time of the insert. The answer is the number of rows changed, so an
    // unknown id gives 0.
    return execSql("UPDATE states SET key = ?, name = ?, group_id = ?, state_color = ? WHERE id = ?",
                   {record->key, record->name, record->group_id, record->state_color, record->id});
}

namespace cascade {

bool deleteStatesOfRoiGroup(int group_id)
{
    // The links are found through the states, so they have to go while the state rows can still be
    // read.
    for (const auto& state : owned(selectStatesOfRoiGroup(group_id)))
        cascade::deleteRoiStatesOfState(state->id);
    if (group_id < 0)
        return false;
    // Also false when the group had no states to delete.
    return runChecked(kDeleteStatesOfGroup, {group_id}) != 0;
}

} // namespace cascade

bool deleteStatesOfRoiGroup(int group_id)
{
    return runAtomically(false, [&] { return cascade::deleteStatesOfRoiGroup(group_id); });
}

bool deleteStateRow(const StateRecord* record)
{
    if (!record)
        return false;
    const int id = record->id;
    return runAtomically(false, [&] {
        cascade::deleteRoiStatesOfState(id);
        return runChecked("DELETE FROM states WHERE id = ?", {id}) != 0;
    });
}

// Only builds the text and runs nothing. For group 4 with states 7 and 9 it gives two deletes from
// roi_states, for 7 and 9, then "DELETE FROM states WHERE group_id = 4;". Only integers are joined
// in, so nothing needs quoting.
std::string sqlDeleteStatesOfRoiGroup(int group_id)
{
    std::string sql;
    for (const auto& state : owned(selectStatesOfRoiGroup(group_id))) {
        if (state->id > 0)
            sql += "DELETE FROM roi_states WHERE state_id = " + std::to_string(state->id);
        // Added even when the id was skipped; SQLite accepts the empty statement this leaves.
        sql += ";";
    }
    if (group_id >= 0)
        sql += "DELETE FROM states WHERE group_id = " + std::to_string(group_id);
    sql += ";";
    return sql;
}
