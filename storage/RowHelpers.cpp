/*
 * Checks column names and row keys against the store. Table names are matched against a fixed list
 * before they enter the key query's SQL text, while keys are bound. The one-off check reads
 * through forEachRow; KeyCheck instead keeps statements on the shared connection and takes the
 * database lock for each lookup.
 */
#include "storage/RowHelpers.h"
#include "storage/RowAccess.h"

namespace rowhelpers {

bool isColumnOf(const std::string& table, const std::string& column)
{
    if (column.empty())
        return false;
    bool found = false;
    // An unknown table yields no rows and so answers false.
    rowaccess::forEachRow("SELECT name FROM pragma_table_info(?)", {table}, [&](SQLite::Statement& st) {
        if (rowaccess::columnText(st, 0) == column)
            found = true;
    });
    return found;
}

namespace {

bool isKeyedTable(const std::string& table)
{
    static const char* const kKeyed[] = {"sessions", "imagesets", "images", "roi_groups",
                                         "rois", "geometries", "states"};
    for (const char* keyed : kKeyed)
        if (table == keyed)
            return true;
    return false;
}

// The table name is one of the fixed names above; the key is bound.
std::string keyQuery(const std::string& table)
{
    return "SELECT 1 FROM " + table + " WHERE key = ? LIMIT 1";
}

} // namespace

bool keyIsUsed(const std::string& table, const std::string& key)
{
    if (!isKeyedTable(table))
        return false;
    bool found = false;
    rowaccess::forEachRow(keyQuery(table).c_str(), {key}, [&](SQLite::Statement&) { found = true; });
    return found;
}

KeyCheck::KeyCheck() = default;

KeyCheck::~KeyCheck()
{
    // Finalizing statements touches the shared connection, so it happens under the lock.
    LocalDbLock lock;
    m_statements.clear();
}

bool KeyCheck::isUsed(const std::string& table, const std::string& key)
{
    if (!isKeyedTable(table))
        return false;
    LocalDbLock lock;
    SQLite::Database& db = localDatabase();
    // Statements belong to the connection they were prepared on; a changed generation discards
    // them all before one is reused.
    if (m_generation != localDatabaseGeneration()) {
        m_statements.clear();
        m_generation = localDatabaseGeneration();
    }
    std::unique_ptr<SQLite::Statement>& st = m_statements[table];
    if (!st)
        st = std::make_unique<SQLite::Statement>(db, keyQuery(table));
    // SQLite refuses to bind to a statement still in mid-step, which an earlier call that threw
    // may have left.
    st->reset();
    st->bind(1, key);
    const bool found = st->executeStep();
    // LIMIT 1 stops on a row, not at the end; without this reset the kept statement would hold its
    // read open.
    st->reset();
    return found;
}

} // namespace rowhelpers
