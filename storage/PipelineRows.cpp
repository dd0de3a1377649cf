/*
 * Turns rows of "pipelines" into heap records and writes records back. Callers name a session by
 * its key while the table holds its id, so insertPipeline() and selectPipelinesBySessionKey() look
 * the session up first and stop when there is none. The readers share one column list and one row
 * reader. They turn a database exception into a console line and a null or empty answer, so a
 * caller cannot tell a failure from no match.
 */
#include "storage/PipelineRows.h"

#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/RowAccess.h"
#include "storage/SessionRows.h"

#include <QDate>

#include <iostream>
#include <memory>

using namespace rowaccess;

namespace {

// readPipeline() takes these columns by position, so one added or moved here has to be matched
// there.
const char* const kPipelineColumns =
    "SELECT id, key, name, session_id, pipeline_data, purpose, executed, date FROM pipelines";

PipelineRecord readPipeline(SQLite::Statement& st)
{
    // The arguments follow the constructor, not the SELECT: session_id (3) and executed (6) come
    // last, after date (7).
    return PipelineRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 4),
                          columnText(st, 5), columnText(st, 7), columnInt(st, 3), columnInt(st, 6) != 0);
}

std::unique_ptr<SessionRecord> sessionWithKey(const std::string& key)
{
    try {
        return std::unique_ptr<SessionRecord>(selectSessionByKey(key));
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return nullptr;
    }
}

} // namespace

int insertPipelineRow(const PipelineRecord* record)
{
    if (!record)
        return 0;
    // executed is not among the columns, so the new row gets the table's default whatever the
    // record says.
    return static_cast<int>(execInsertSql(
        "INSERT INTO pipelines (key, name, session_id, pipeline_data, purpose, date) VALUES (?, ?, ?, ?, ?, ?)",
        {record->key, record->name, record->session_id, record->pipeline_data, record->purpose, record->date}));
}

PipelineRecord* insertPipeline(const std::string& name, const std::string& purpose,
                               const std::string& sessionKey)
{
    std::unique_ptr<SessionRecord> session = sessionWithKey(sessionKey);
    if (!session)
        return nullptr;
    // The id stays 0 until the insert answers the real one. 5 March 2024 is stored as
    // "05.03.2024", a text that does not sort by day.
    auto record = std::make_unique<PipelineRecord>(
        0, newKey(), name, "{}", purpose, QDate::currentDate().toString("dd.MM.yyyy").toStdString(),
        session->id, false);
    record->id = insertPipelineRow(record.get());
    // The unique_ptr frees the record on this path; only release() below hands it to the caller.
    if (record->id <= 0)
        return nullptr;
    return record.release();
}

PipelineRecord* selectPipelineByKey(const std::string& key)
{
    try {
        const std::string sql = std::string(kPipelineColumns) + " WHERE key = ?";
        return readLastRecord<PipelineRecord>(sql.c_str(), {key}, readPipeline);
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return nullptr;
    }
}

std::vector<PipelineRecord*> selectPipelinesBySession(int sessionId)
{
    try {
        const std::string sql = std::string(kPipelineColumns) + " WHERE session_id = ? ORDER BY id ASC";
        return readRecords<PipelineRecord>(sql.c_str(), {sessionId}, readPipeline);
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return {};
    }
}

std::vector<PipelineRecord*> selectPipelinesBySessionKey(const std::string& sessionKey)
{
    std::unique_ptr<SessionRecord> session = sessionWithKey(sessionKey);
    if (!session)
        return {};
    return selectPipelinesBySession(session->id);
}

int updatePipeline(const PipelineRecord* record)
{
    if (!record)
        return 0;
    // The id picks the row; key, session_id and date stay as they were inserted.
    return execSql("UPDATE pipelines SET name = ?, pipeline_data = ?, purpose = ?, executed = ? WHERE id = ?",
                   {record->name, record->pipeline_data, record->purpose, record->executed ? 1 : 0, record->id});
}

bool deletePipeline(const std::string& key)
{
    return runAtomically(false, [&] {
        // The lookups sit inside the transaction with the delete, so all three see the same state.
        // The unique_ptrs free the raw records on every return.
        std::unique_ptr<PipelineRecord> row(selectPipelineByKey(key));
        if (!row)
            return false;
        std::unique_ptr<SessionRecord> session(selectSessionById(row->session_id));
        if (!session)
            return false;
        return runChecked("DELETE FROM pipelines WHERE id = ?", {row->id}) > 0;
    });
}
