#pragma once
#include "storage/Database.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Shared plumbing of the row functions: readers that step under the database
// lock, and all-or-nothing scopes for cascades and deletion scripts.

namespace rowaccess {

inline int columnInt(SQLite::Statement& st, int index)
{
    return st.getColumn(index).getInt();  // NULL reads 0
}

inline std::string columnText(SQLite::Statement& st, int index)
{
    return std::string(st.getColumn(index).getText(""));  // NULL reads ""
}

// Prepares sql with values bound and calls onRow for each row, all under a
// LocalDbReader: while another thread is inside a transaction the rows come
// from the last committed state instead of waiting for it. Database errors
// reach the caller.
template <class OnRow>
void forEachRow(const char* sql, const SqlValues& values, OnRow&& onRow)
{
    LocalDbReader reader;
    SQLite::Statement st(reader.database(), sql);
    bindValues(st, values);
    while (st.executeStep())
        onRow(st);
}

// One newly allocated record per row, in the statement's order; the caller
// owns them. Nothing leaks when a step throws.
template <class Record, class Make>
std::vector<Record*> readRecords(const char* sql, const SqlValues& values, Make&& make)
{
    std::vector<std::unique_ptr<Record>> rows;
    forEachRow(sql, values, [&](SQLite::Statement& st) {
        rows.push_back(std::make_unique<Record>(make(st)));
    });
    std::vector<Record*> out;
    out.reserve(rows.size());
    for (auto& row : rows)
        out.push_back(row.release());
    return out;
}

// The record of the last row stepped (the caller owns it), or null.
template <class Record, class Make>
Record* readLastRecord(const char* sql, const SqlValues& values, Make&& make)
{
    std::unique_ptr<Record> last;
    forEachRow(sql, values, [&](SQLite::Statement& st) {
        last = std::make_unique<Record>(make(st));
    });
    return last.release();
}

// Takes ownership of what a reader answered.
template <class Record>
std::unique_ptr<Record> owned(Record* record)
{
    return std::unique_ptr<Record>(record);
}

template <class Record>
std::vector<std::unique_ptr<Record>> owned(std::vector<Record*> records)
{
    std::vector<std::unique_ptr<Record>> out;
    out.reserve(records.size());
    for (Record* r : records)
        out.emplace_back(r);
    return out;
}

// Runs one statement on the shared connection and answers the rows it
// changed. Unlike execSql it throws SQLite::Exception, so a cascade can tell
// a failure from "nothing to delete". Callers hold the lock.
int runChecked(const char* sql, const SqlValues& values = {});
inline int runChecked(const std::string& sql, const SqlValues& values = {})
{
    return runChecked(sql.c_str(), values);
}

// Same for an INSERT; answers the new row id.
std::int64_t runCheckedInsert(const char* sql, const SqlValues& values = {});

// A savepoint: alone it is a transaction of its own, inside a caller's
// LocalTransaction it nests. Left without release() it rolls everything back
// to where it started. Holds the database lock for its life.
class AtomicScope
{
public:
    AtomicScope();
    ~AtomicScope();
    AtomicScope(const AtomicScope&) = delete;
    AtomicScope& operator=(const AtomicScope&) = delete;
    void release();

private:
    LocalDbLock m_lock;
    std::string m_name;
    bool m_topLevel = false;
    bool m_done = false;
};

// Runs a reader and answers what it read; a database error is printed and
// answers fallback (for callers that must not see the exception).
template <class Result, class Body>
Result readOrReport(Result fallback, Body&& body)
{
    try {
        return body();
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return fallback;
    }
}

// Runs body inside an AtomicScope. A database error anywhere in it rolls the
// whole scope back, prints the library's message and answers fallback.
template <class Result, class Body>
Result runAtomically(Result fallback, Body&& body)
{
    try {
        AtomicScope scope;
        Result result = body();
        scope.release();
        return result;
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return fallback;
    }
}

} // namespace rowaccess

// Runs a deletion script (";"-ended statements, ids only) as one unit:
// everything or nothing. False, with everything rolled back, when any
// statement fails.
bool runDeletionScript(const std::string& script);

// Cascade steps that throw on database errors; the public cascades run them
// inside one atomic scope. Answers follow the public functions of the same name.
namespace cascade {
int deleteGeometriesOfRoi(int roi_id);
int deleteRoiStatesOfRoi(int roi_id);
int deleteRoiStatesOfState(int state_id);
int deleteRoi(int roi_id);
bool deleteRoiCascade(int roi_id);
bool deleteRoisOfRoiGroup(int group_id);
int deleteRoisOfImageInRoiGroup(int image_id, int group_id);
bool deleteStatesOfRoiGroup(int group_id);
bool deleteRoiGroupRow(int group_id);
} // namespace cascade
