#include "storage/Database.h"
#include "storage/StoreFaults.h"
#include "core/Log.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <iostream>

namespace {
std::unique_ptr<SQLite::Database>& connectionSlot()
{
    static std::unique_ptr<SQLite::Database> db;
    return db;
}
std::uint64_t g_generation = 0; // under the database lock

// The read-only connection beside the shared one. Its own lock is taken
// only by threads that do not hold the database lock.
std::recursive_mutex& besideMutex()
{
    static std::recursive_mutex m;
    return m;
}

std::unique_ptr<SQLite::Database>& besideSlot()
{
    static std::unique_ptr<SQLite::Database> db;
    return db;
}

// Set, with the file's full name, while the shared connection is open in
// write-ahead-log mode; only then can a reader go beside a writer.
std::atomic<bool> g_walOpen{false};
std::string g_walFile;  // read only under besideMutex while the flag is set

// Readers nested inside a read beside the writer stay there.
thread_local int t_besideDepth = 0;

// This thread's own read-only connection, while a LocalDbOwnReadConnection lives.
thread_local SQLite::Database* t_ownDb = nullptr;

// Write-ahead logging lets readers on another connection go on while a
// transaction is open. A file without tables (empty, or not ours) gets no
// header written into it.
bool switchToWal(SQLite::Database& db)
{
    try {
        if (db.execAndGet("SELECT count(*) FROM sqlite_master").getInt() == 0)
            return false;
        return db.execAndGet("PRAGMA journal_mode=WAL").getString() == "wal";
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
}

// The connection beside the writer; null when the store is not in WAL mode
// or it cannot be opened. Called under besideMutex.
SQLite::Database* besideDatabase()
{
    if (!g_walOpen.load())
        return nullptr;
    auto& slot = besideSlot();
    if (!slot) {
        try {
            auto db = std::make_unique<SQLite::Database>(g_walFile, SQLite::OPEN_READONLY);
            db->setBusyTimeout(200);
            slot = std::move(db);
        } catch (const SQLite::Exception& e) {
            std::cout << e.what() << std::endl;
            return nullptr;
        }
    }
    return slot.get();
}
} // namespace

int& localDbLocksHeld()
{
    thread_local int held = 0;
    return held;
}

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
        if (switchToWal(*db)) {
            // Written while no reader can look (the flag is still clear).
            const char* file = sqlite3_db_filename(db->getHandle(), "main");
            g_walFile = file ? file : kLocalDatabaseFile;
            g_walOpen = true;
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
    // Beside first: a reader there may be waiting for the shared lock.
    std::lock_guard<std::recursive_mutex> beside(besideMutex());
    LocalDbLock lock;
    g_walOpen = false;
    g_walFile.clear();
    besideSlot().reset();
    connectionSlot().reset();
}

LocalDbReader::LocalDbReader()
{
    // The thread's own connection is private to it; no lock is needed.
    if (t_ownDb && localDbLocksHeld() == 0) {
        m_db = t_ownDb;
        return;
    }
    // Nested readers keep to the state of the read around them, unless this
    // thread has taken the lock since (to write): then they see its writes.
    if (t_besideDepth == 0 || localDbLocksHeld() > 0) {
        std::unique_lock<std::recursive_mutex> shared(localDatabaseMutex(), std::try_to_lock);
        if (!shared.owns_lock() && !g_walOpen.load())
            shared.lock();
        if (shared.owns_lock()) {
            m_db = &localDatabase();
            m_lock = std::move(shared);
            return;
        }
    }
    std::unique_lock<std::recursive_mutex> beside(besideMutex());
    if (SQLite::Database* db = besideDatabase()) {
        m_db = db;
        m_lock = std::move(beside);
        m_beside = true;
        ++t_besideDepth;
        return;
    }
    beside.unlock();
    std::unique_lock<std::recursive_mutex> shared(localDatabaseMutex());
    m_db = &localDatabase();
    m_lock = std::move(shared);
}

LocalDbReader::~LocalDbReader()
{
    if (m_beside)
        --t_besideDepth;
}

LocalDbOwnReadConnection::LocalDbOwnReadConnection() : m_outer(t_ownDb)
{
    std::string file;
    {
        std::lock_guard<std::recursive_mutex> beside(besideMutex());
        if (g_walOpen.load())
            file = g_walFile;
    }
    if (file.empty())
        return;
    try {
        auto db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READONLY);
        db->setBusyTimeout(200);
        // The snapshot is taken at the first read and kept until the end.
        db->exec("BEGIN");
        m_db = std::move(db);
        t_ownDb = m_db.get();
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
    }
}

LocalDbOwnReadConnection::~LocalDbOwnReadConnection()
{
    if (!m_db)
        return;
    t_ownDb = m_outer;
    try {
        m_db->exec("COMMIT");
    } catch (const SQLite::Exception&) {
    }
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

namespace {
thread_local std::uint64_t t_storeFaults = 0;
thread_local std::string t_lastStoreFault;
// LocalTransactions of this thread begun and not yet committed or ended.
thread_local int t_openTransactions = 0;
} // namespace

void refuseOutsideRolledBackTransaction(SQLite::Database& db)
{
    if (t_openTransactions > 0 && sqlite3_get_autocommit(db.getHandle()))
        throw SQLite::Exception("the store rolled the transaction back; nothing more is written in it",
                                SQLITE_ABORT);
}

bool isStoreFault(int resultCode)
{
    switch (resultCode & 0xff) {
    case SQLITE_ABORT:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

std::string storeFaultText(const std::string& sqliteMessage, int resultCode)
{
    if ((resultCode & 0xff) == SQLITE_FULL)
        return "The disk is full: the local store could not be written (" + sqliteMessage + ").";
    return "The local store could not be written (" + sqliteMessage + ").";
}

void noteStoreFault(const std::exception& e)
{
    const auto* sql = dynamic_cast<const SQLite::Exception*>(&e);
    if (!sql || !isStoreFault(sql->getErrorCode()))
        return;
    ++t_storeFaults;
    // A refusal after a rollback keeps the reason of the fault that caused it.
    if ((sql->getErrorCode() & 0xff) != SQLITE_ABORT || t_lastStoreFault.empty())
        t_lastStoreFault = storeFaultText(sql->getErrorStr(), sql->getErrorCode());
}

StoreFaultWatch::StoreFaultWatch() : m_start(t_storeFaults) {}

bool StoreFaultWatch::failed() const
{
    return t_storeFaults != m_start;
}

std::string StoreFaultWatch::reason() const
{
    return failed() ? t_lastStoreFault : std::string();
}

bool localTransactionOpen()
{
    LocalDbLock lock;
    return sqlite3_get_autocommit(localDatabase().getHandle()) == 0;
}

static void printSqlError(const SQLite::Exception& e)
{
    // The runners report on the console and answer 0; nothing is thrown on.
    std::cout << e.what() << std::endl;
    noteStoreFault(e);
}

int execSql(const std::string& sql, const SqlValues& values)
{
    LocalDbLock lock;
    try {
        SQLite::Database& db = localDatabase();
        refuseOutsideRolledBackTransaction(db);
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
        refuseOutsideRolledBackTransaction(db);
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
    ++t_openTransactions;
}

LocalTransaction::~LocalTransaction()
{
    if (m_tx)
        --t_openTransactions;
}

void LocalTransaction::commit()
{
    m_tx->commit();
    m_tx.reset();
    --t_openTransactions;
}
