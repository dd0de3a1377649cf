/*
 * Reads, writes and deletes rows of roi_groups through the rowaccess helpers. The readers share
 * one column list and one row mapper, so a new column has to be added to both. Cascading deletions
 * run as one unit through runAtomically and take out what hangs on a group before the group row
 * itself, because those rows are found through the group's id. The functions in namespace cascade
 * open no transaction of their own and count on the caller's. One function only writes the same
 * cascade as SQL text for the caller to run.
 */
#include "storage/RoiGroupRows.h"

#include "core/Keys.h"
#include "core/TextBounds.h"
#include "core/LoginState.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <algorithm>

using namespace rowaccess;

namespace {

// A string literal, so each reader can append its WHERE clause at compile time; the space at the
// end keeps the two apart. readGroup reads these columns by position, so their order must not
// change on its own.
#define GROUP_COLUMNS \
    "SELECT id, key, name, imageset_id, user_key, group_key, is_prediction, hide, parent_color FROM roi_groups "

// The constructor takes the colour before the two flags, so column 8 is read ahead of columns 6
// and 7.
RoiGroupRecord readGroup(SQLite::Statement& st)
{
    return RoiGroupRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2),
                          columnInt(st, 3), columnText(st, 4), columnText(st, 5),
                          columnText(st, 8), columnInt(st, 6) != 0, columnInt(st, 7) != 0);
}

RoiGroupRecord* oneGroup(const char* sql, const SqlValues& values)
{
    return readLastRecord<RoiGroupRecord>(sql, values, readGroup);
}

std::vector<RoiGroupRecord*> groups(const char* sql, const SqlValues& values)
{
    return readRecords<RoiGroupRecord>(sql, values, readGroup);
}

const char* const kDeleteGroupRow = "DELETE FROM roi_groups WHERE id = ?";
const char* const kDeleteGroupsOfImageset = "DELETE FROM roi_groups WHERE imageset_id = ?";

} // namespace

RoiGroupRecord* selectRoiGroupById(int id)
{
    return oneGroup(GROUP_COLUMNS "WHERE id = ?", {id});
}

RoiGroupRecord* selectRoiGroupByKey(std::string key)
{
    return oneGroup(GROUP_COLUMNS "WHERE key = ?", {std::move(key)});
}

RoiGroupRecord* findRoiGroupByKey(std::string key)
{
    return selectRoiGroupByKey(key);
}

RoiGroupRecord* selectRoiGroupByName(const std::string& name, int imageset_id)
{
    return oneGroup(GROUP_COLUMNS "WHERE name = ? AND imageset_id = ?", {name, imageset_id});
}

RoiGroupRecord* roiGroupByImagesetAndName(const std::string& name, int imageset_id)
{
    return selectRoiGroupByName(name, imageset_id);
}

std::vector<RoiGroupRecord*> selectRoiGroupsOfImageset(int imageset_id)
{
    return groups(GROUP_COLUMNS "WHERE imageset_id = ? ORDER BY id ASC", {imageset_id});
}

std::vector<RoiGroupRecord*> selectHiddenRoiGroups()
{
    return groups(GROUP_COLUMNS "WHERE hide = 1 ORDER BY id ASC", {});
}

// Database errors pass through to the caller. COUNT(*) yields a row even when nothing matches, so
// the reader still runs and sets 0.
int countHiddenRoiGroups(std::string key)
{
    int count = 0;
    auto read = [&](SQLite::Statement& st) { count = columnInt(st, 0); };
    if (key.empty())
        forEachRow("SELECT COUNT(*) FROM roi_groups WHERE hide = 1", {}, read);
    else
        forEachRow("SELECT COUNT(*) FROM roi_groups WHERE hide = 1 AND key = ?", {std::move(key)},
                   read);
    return count;
}

// The groups are loaded once and the candidates tested in memory. With "A" and "A (1)" taken, "A"
// gives "A (2)". Only this imageset counts, so another may hold the same name. The answer holds
// only as long as nobody inserts a group, which is why addRoiGroup calls this under the lock.
std::string makeUniqueRoiGroupName(const std::string& name, int imageset_id)
{
    const auto existing = owned(selectRoiGroupsOfImageset(imageset_id));
    auto taken = [&](const std::string& candidate) {
        return std::any_of(existing.begin(), existing.end(),
                           [&](const auto& g) { return g->name == candidate; });
    };
    std::string candidate = name;
    // The second argument of boundedText is the length of the suffix: the digits plus a space and
    // two brackets, so 5 for " (12)". The loop ends because each n gives a different suffix and
    // the list of taken names is finite.
    for (int n = 1; taken(candidate); ++n)
        candidate = boundedText(name, int(std::to_string(n).size()) + 3) + " (" + std::to_string(n) + ")";
    return candidate;
}

RoiGroupRecord* addRoiGroup(int imageset_id, const std::string& name,
                                            const std::string& parent_color, bool is_prediction,
                                            bool hidden)
{
    // Held across the name check and the insert, so another thread cannot
    // take the same name in between.
    LocalDbLock lock;
    std::string unique;
    try {
        unique = makeUniqueRoiGroupName(name, imageset_id);
    } catch (const SQLite::Exception& e) {
        // A writer answers its failure; it does not throw.
        std::cout << e.what() << std::endl;
        return nullptr;
    }
    // The id stays 0 until the insert has answered the real one. The group key starts empty.
    auto record = std::make_unique<RoiGroupRecord>(0, newKey(), std::move(unique), imageset_id,
                                                   rowUserKey(), std::string(),
                                                   parent_color, is_prediction, hidden);
    const int id = insertRoiGroup(record.get());
    if (id <= 0)
        return nullptr;
    record->id = id;
    // Up to here the unique_ptr frees the record on a failed insert; from now on the caller owns
    // it.
    return record.release();
}

// The record's own id is not written, so a group put back by undo gets a new row id. The date
// comes from the database clock, in UTC. The values are bound by position and must keep the order
// of the column list.
int insertRoiGroup(const RoiGroupRecord* record)
{
    if (!record)
        return 0;
    return static_cast<int>(execInsertSql(
        "INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, hide, "
        "parent_color, date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))",
        {record->key, record->name, record->imageset_id, record->user_key, record->group_key,
         record->is_prediction, record->hide, record->parent_color}));
}

// The row's date stays as well. The id is bound last, for the WHERE clause.
int updateRoiGroup(const RoiGroupRecord* record)
{
    if (!record)
        return 0;
    return execSql("UPDATE roi_groups SET key = ?, name = ?, imageset_id = ?, user_key = ?, "
                   "group_key = ?, parent_color = ? WHERE id = ?",
                   {record->key, record->name, record->imageset_id, record->user_key,
                    record->group_key, record->parent_color, record->id});
}

int setRoiGroupHidden(std::string key, bool hidden)
{
    // Without this check an empty key would switch every group that is stored with an empty key.
    if (key.empty())
        return 0;
    return execSql("UPDATE roi_groups SET hide = ? WHERE key = ?", {hidden, std::move(key)});
}

namespace cascade {

// Call it inside a transaction, as the overload for a record does: it has none of its own, so a
// failure halfway would otherwise leave a group stripped of its ROIs. The answer speaks of the
// group row alone, not of the ROIs or states.
bool deleteRoiGroupRow(int group_id)
{
    cascade::deleteRoisOfRoiGroup(group_id);
    cascade::deleteStatesOfRoiGroup(group_id);
    return runChecked(kDeleteGroupRow, {group_id}) != 0;
}

} // namespace cascade

bool deleteRoiGroupRow(const RoiGroupRecord* record)
{
    if (!record)
        return false;
    const int id = record->id;
    return runAtomically(false, [&] { return cascade::deleteRoiGroupRow(id); });
}

bool deleteHiddenRoiGroups()
{
    // The hidden groups are named by a sub-query, so no id text is built;
    // states go before their groups so the sub-query still finds them.
    static const char* const kPurge[] = {
        "DELETE FROM geometries WHERE roi_id IN (SELECT id FROM rois WHERE roi_group_id IN "
        "(SELECT id FROM roi_groups WHERE hide = 1))",
        "DELETE FROM roi_states WHERE roi_id IN (SELECT id FROM rois WHERE roi_group_id IN "
        "(SELECT id FROM roi_groups WHERE hide = 1))",
        "DELETE FROM rois WHERE roi_group_id IN (SELECT id FROM roi_groups WHERE hide = 1)",
        "DELETE FROM states WHERE group_id IN (SELECT id FROM roi_groups WHERE hide = 1)",
        "DELETE FROM roi_groups WHERE hide = 1",
    };
    return runAtomically(false, [&] {
        // The empty key asks for all hidden groups. With none, the work counts as done and the
        // five deletions are spared.
        if (countHiddenRoiGroups(std::string()) == 0)
            return true;
        // Geometries and links reach their hidden group through rois, so they must go while the
        // ROI rows still exist.
        for (const char* sql : kPurge)
            runChecked(sql);
        return true;
    });
}

bool deleteRoiGroupsOfImageset(int imageset_id)
{
    return runAtomically(false, [&] {
        // What hangs on the groups is cleared group by group; the group rows then go together in
        // one statement below.
        for (const auto& group : owned(selectRoiGroupsOfImageset(imageset_id))) {
            cascade::deleteRoisOfRoiGroup(group->id);
            cascade::deleteStatesOfRoiGroup(group->id);
        }
        if (imageset_id <= 0)
            return false;
        return runChecked(kDeleteGroupsOfImageset, {imageset_id}) != 0;
    });
}

int deleteRoiGroupById(const RoiGroupRecord* record)
{
    if (!record)
        return 0;
    return execSql(kDeleteGroupRow, {record->id});
}

// Nothing is deleted here. The groups are listed now, while the last statement selects by imageset
// when it runs; a group added in between would lose its row but keep its ROIs, so build and run
// the script without letting other writers in. The text holds only integers and fixed SQL, so
// nothing needs quoting. For imageset 7 without groups it is "DELETE FROM roi_groups WHERE
// imageset_id = 7;".
std::string sqlDeleteRoiGroupsOfImageset(int imageset_id)
{
    std::string sql;
    for (const auto& group : owned(selectRoiGroupsOfImageset(imageset_id))) {
        sql += sqlDeleteRoisOfRoiGroup(group->id);
        sql += sqlDeleteStatesOfRoiGroup(group->id);
    }
    if (imageset_id > 0)
        sql += "DELETE FROM roi_groups WHERE imageset_id = " + std::to_string(imageset_id);
    sql += ";";
    return sql;
}
