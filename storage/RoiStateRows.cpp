/*
 * Reads and writes the rows linking ROIs to states. Reads go through the row readers with readLink
 * as the row mapper. Each bulk delete has two forms sharing one SQL text: the public one runs
 * execSql, while the one in cascade runs runChecked, which throws, so a failure rolls back the
 * enclosing scope instead of looking like nothing to delete.
 */
#include "storage/RoiStateRows.h"

#include "storage/RowAccess.h"

using namespace rowaccess;

namespace {

// Relies on the column order roi_id, state_id, which each SELECT passed along with it must keep.
RoiStateRecord readLink(SQLite::Statement& st)
{
    return RoiStateRecord(columnInt(st, 0), columnInt(st, 1));
}

const char* const kDeleteLinksOfRoi = "DELETE FROM roi_states WHERE roi_id = ?";
const char* const kDeleteLinksOfState = "DELETE FROM roi_states WHERE state_id = ?";

} // namespace

RoiStateRecord* selectRoiStateOfRoi(int roi_id)
{
    return readLastRecord<RoiStateRecord>("SELECT roi_id, state_id FROM roi_states WHERE roi_id = ?",
                                          {roi_id}, readLink);
}

std::vector<RoiStateRecord*> selectRoiStatesOfRoi(int roi_id)
{
    return readRecords<RoiStateRecord>(
        "SELECT roi_id, state_id FROM roi_states WHERE roi_id = ? ORDER BY roi_id ASC", {roi_id},
        readLink);
}

std::vector<RoiStateRecord*> selectRoiStatesOfState(int state_id)
{
    return readRecords<RoiStateRecord>(
        "SELECT roi_id, state_id FROM roi_states WHERE state_id = ? ORDER BY state_id ASC",
        {state_id}, readLink);
}

int countRoiStatesOfState(int state_id)
{
    // The query yields one row even when no link matches, so a 0 may mean no links or a reported
    // error.
    return readOrReport(0, [&] {
        int count = 0;
        forEachRow("SELECT count(*) FROM roi_states WHERE state_id = ?", {state_id},
                   [&](SQLite::Statement& st) { count = columnInt(st, 0); });
        return count;
    });
}

bool insertRoiState(int roi_id, int state_id)
{
    return execSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi_id, state_id}) != 0;
}

bool updateRoiState(const RoiStateRecord* record)
{
    if (!record)
        return false;
    // SQLite counts matched rows, so naming the state the ROI already has still answers true; a
    // ROI without a link matches nothing and gets false, as no row is inserted.
    return execSql("UPDATE roi_states SET state_id = ? WHERE roi_id = ?",
                   {record->state_id, record->roi_id}) != 0;
}

bool deleteRoiState(const RoiStateRecord* record)
{
    if (!record)
        return false;
    // Both ids must match, so other links of the same ROI stay.
    return execSql("DELETE FROM roi_states WHERE roi_id = ? AND state_id = ?",
                   {record->roi_id, record->state_id}) != 0;
}

int deleteRoiStatesOfRoi(int roi_id)
{
    if (roi_id <= 0)
        return 0;
    return execSql(kDeleteLinksOfRoi, {roi_id});
}

bool deleteRoiStatesOfState(int state_id)
{
    if (state_id < 1)
        return false;
    return execSql(kDeleteLinksOfState, {state_id}) != 0;
}

namespace cascade {

int deleteRoiStatesOfRoi(int roi_id)
{
    // An id of 0 or less answers 0 without running SQL, so the cascade carries on; only a database
    // error throws.
    return roi_id <= 0 ? 0 : runChecked(kDeleteLinksOfRoi, {roi_id});
}

int deleteRoiStatesOfState(int state_id)
{
    return state_id < 1 ? 0 : runChecked(kDeleteLinksOfState, {state_id});
}

} // namespace cascade
