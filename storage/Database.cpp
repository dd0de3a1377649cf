#include "storage/Database.h"
#include "core/Log.h"

#include <cstdio>
#include <iostream>

namespace {
std::unique_ptr<SQLite::Database>& connectionSlot()
{
    static std::unique_ptr<SQLite::Database> db;
    return db;
}
std::uint64_t g_generation = 0; // under the database lock
} // namespace

std::recursive_mutex& localDatabaseMutex()
{
    static std::recursive_mutex m;
    return m;
}

SQLite::Database& localDatabase()
{
    LocalDbLock lock;
    auto& slot = connectionSlot();
    if (!slot) {
        consoleLog("Setting up database connection", 0);
        auto db = std::make_unique<SQLite::Database>(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
        db->setBusyTimeout(200);
        // A page cache that holds the indexes of a large imageset, so that
        // paging and counting read them from memory, not the file. It changes
        // nothing in the file. A file that is not a database refuses the
        // pragma; it then fails at its first statement, as without it.
        try {
            db->exec("PRAGMA cache_size = -65536");
        } catch (const SQLite::Exception&) {
        }
        slot = std::move(db);
        ++g_generation;
    }
    return *slot;
}

std::uint64_t localDatabaseGeneration()
{
    LocalDbLock lock;
    return g_generation;
}

void closeLocalDatabase()
{
    LocalDbLock lock;
    connectionSlot().reset();
}

void bindValues(SQLite::Statement& st, const SqlValues& values)
{
    int index = 1;
    for (const SqlValue& value : values) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    st.bind(index);
                else if constexpr (std::is_same_v<T, long long>)
                    st.bind(index, static_cast<int64_t>(x));
                else
                    st.bind(index, x);
            },
            value.v);
        ++index;
    }
}

static void printSqlError(const SQLite::Exception& e)
{
    // The runners report on the console and answer 0; nothing is thrown on.
    std::cout << e.what() << std::endl;
}

int execSql(const std::string& sql, const SqlValues& values)
{
    LocalDbLock lock;
    try {
        SQLite::Database& db = localDatabase();
        const int before = db.getTotalChanges();
        if (values.empty()) {
            db.exec(sql);
        } else {
            SQLite::Statement st(db, sql);
            bindValues(st, values);
            st.exec();
        }
        return db.getTotalChanges() - before;
    } catch (const SQLite::Exception& e) {
        printSqlError(e);
        return 0;
    }
}

std::int64_t execInsertSql(const std::string& sql, const SqlValues& values)
{
    LocalDbLock lock;
    try {
        SQLite::Database& db = localDatabase();
        SQLite::Statement st(db, sql);
        bindValues(st, values);
        st.exec();
        return db.getLastInsertRowid();
    } catch (const SQLite::Exception& e) {
        printSqlError(e);
        return 0;
    }
}

LocalTransaction::LocalTransaction()
    : m_tx(std::make_unique<SQLite::Transaction>(localDatabase()))
{
}

LocalTransaction::~LocalTransaction() = default;

void LocalTransaction::commit()
{
    m_tx->commit();
}
