#include "storage/RowAccess.h"
#include "storage/StoreFaults.h"

#include <sqlite3.h>

namespace rowaccess {

// A store fault is noted before it goes on to the caller: a caller that
// takes the failure as "not done" and goes on still fails the work around it.
template <class Run>
static auto notingStoreFaults(Run&& run)
{
    try {
        return run();
    } catch (const SQLite::Exception& e) {
        noteStoreFault(e);
        throw;
    }
}

int runChecked(const char* sql, const SqlValues& values)
{
    return notingStoreFaults([&] {
        LocalDbLock lock;
        refuseOutsideRolledBackTransaction(localDatabase());
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.exec();
    });
}

std::int64_t runCheckedInsert(const char* sql, const SqlValues& values)
{
    return notingStoreFaults([&] {
        LocalDbLock lock;
        SQLite::Database& db = localDatabase();
        refuseOutsideRolledBackTransaction(db);
        SQLite::Statement st(db, sql);
        bindValues(st, values);
        st.exec();
        return db.getLastInsertRowid();
    });
}

namespace {
// Nesting depth of the scopes; only touched under the database lock.
int g_scopeDepth = 0;
} // namespace

AtomicScope::AtomicScope()
{
    // The name is ours alone (a fixed word and the depth), never outside text.
    m_name = "row_scope_" + std::to_string(g_scopeDepth + 1);
    SQLite::Database& db = localDatabase();
    refuseOutsideRolledBackTransaction(db);
    m_topLevel = sqlite3_get_autocommit(db.getHandle()) != 0;
    db.exec("SAVEPOINT " + m_name);
    ++g_scopeDepth;
}

AtomicScope::~AtomicScope()
{
    --g_scopeDepth;
    if (m_done)
        return;
    try {
        SQLite::Database& db = localDatabase();
        db.exec("ROLLBACK TO " + m_name);
        db.exec("RELEASE " + m_name);
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
    }
    // A scope that opened the transaction never leaves it open behind it.
    try {
        SQLite::Database& db = localDatabase();
        if (m_topLevel && sqlite3_get_autocommit(db.getHandle()) == 0)
            db.exec("ROLLBACK");
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
    }
}

void AtomicScope::release()
{
    localDatabase().exec("RELEASE " + m_name);
    m_done = true;
}

} // namespace rowaccess

bool runDeletionScript(const std::string& script)
{
    return rowaccess::runAtomically(false, [&] {
        LocalDbLock lock;
        localDatabase().exec(script);
        return true;
    });
}
