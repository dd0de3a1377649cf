#pragma once
#include "storage/Database.h"

#include <string>
#include <vector>

// Small pieces shared by the session, imageset and image row functions.
namespace rowhelpers {

// Text column as UTF-8; NULL reads as empty text.
std::string text(SQLite::Statement& st, int column);
// Integer column as a 32-bit int; NULL reads as 0.
int integer(SQLite::Statement& st, int column);

// Runs one statement with bound values on the shared connection and answers
// the rows it changed. Throws SQLite::Exception, so a cascade inside a
// LocalTransaction can roll back as a whole. Callers hold the database lock.
int runOrThrow(const std::string& sql, const SqlValues& values = {});

// True when column is exactly the name of a column of table, as the
// database itself lists them. Order columns come only through this check.
bool isColumnOf(const std::string& table, const std::string& column);

// Frees every record of a reader's vector (used when a reader drops what it
// read after a failure).
template <typename T>
void freeAll(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

} // namespace rowhelpers
