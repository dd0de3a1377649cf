#pragma once
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

inline constexpr const char* kLocalDatabaseFile = "local.db";

// One bound value of a statement. Values never go into the statement text.
struct SqlValue
{
    std::variant<std::monostate, long long, double, std::string> v;
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(int x) : v(static_cast<long long>(x)) {}
    SqlValue(long x) : v(static_cast<long long>(x)) {}
    SqlValue(long long x) : v(x) {}
    SqlValue(unsigned x) : v(static_cast<long long>(x)) {}
    SqlValue(bool x) : v(static_cast<long long>(x ? 1 : 0)) {}
    SqlValue(double x) : v(x) {}
    SqlValue(const char* s) : v(std::string(s)) {}
    SqlValue(std::string s) : v(std::move(s)) {}
};
using SqlValues = std::vector<SqlValue>;

// The one process-wide lock of local.db. Every runner, every reader and every
// transaction scope holds it, so a worker's transaction and a GUI statement
// never interleave on the shared connection. It is recursive: a transaction
// scope can call the runners.
std::recursive_mutex& localDatabaseMutex();

// How many LocalDbLocks this thread holds just now.
int& localDbLocksHeld();

// Held by writers, and by readers that must see this thread's own open
// transaction, for as long as they step through a statement.
class LocalDbLock
{
public:
    LocalDbLock() : m_lock(localDatabaseMutex()) { ++localDbLocksHeld(); }
    ~LocalDbLock() { --localDbLocksHeld(); }
    LocalDbLock(const LocalDbLock&) = delete;
    LocalDbLock& operator=(const LocalDbLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// The process-wide connection, opened read-write (never created) on first use
// with a 200 ms busy timeout, and switched to write-ahead logging when the
// file holds a schema (an empty or foreign file is left as it is). Throws
// SQLite::Exception when the open fails; the next call tries again. Callers
// must hold LocalDbLock.
SQLite::Database& localDatabase();

// Closes the shared connection (and the reading one beside it) so the next
// call opens local.db of the current working folder again (tests that
// switch folders).
void closeLocalDatabase();

// Counts the opens of the shared connection: what was read through an
// earlier connection (another file, perhaps) is not taken for this one.
std::uint64_t localDatabaseGeneration();

// Held by readers while they prepare and step through a statement. A thread
// that holds the database lock, or can take it at once, reads on the shared
// connection under it. While another thread holds the lock (a worker inside
// a long transaction) the reader does not wait: it reads on a read-only
// connection beside it, which sees the store as of the last commit, never a
// transaction half done. Without write-ahead logging it waits for the lock.
class LocalDbReader
{
public:
    LocalDbReader();
    ~LocalDbReader();
    LocalDbReader(const LocalDbReader&) = delete;
    LocalDbReader& operator=(const LocalDbReader&) = delete;

    SQLite::Database& database() const { return *m_db; }
    // Whether this read goes to the last committed state beside a writer.
    bool besideWriter() const { return m_beside; }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    SQLite::Database* m_db = nullptr;
    bool m_beside = false;
};

// For a worker thread's long read. While it lives, the LocalDbReaders of
// this thread (those not inside its own writes) read on a read-only
// connection of their own, inside one read transaction: no other thread
// waits for them, and all their reads see the same committed state. Without
// write-ahead logging nothing changes (readers take the shared lock).
class LocalDbOwnReadConnection
{
public:
    LocalDbOwnReadConnection();
    ~LocalDbOwnReadConnection();
    LocalDbOwnReadConnection(const LocalDbOwnReadConnection&) = delete;
    LocalDbOwnReadConnection& operator=(const LocalDbOwnReadConnection&) = delete;

    // Whether this thread's readers now use the own connection.
    bool active() const { return m_db != nullptr; }

private:
    std::unique_ptr<SQLite::Database> m_db;
    SQLite::Database* m_outer = nullptr;
};

// Binds values to a prepared statement in order (1-based).
void bindValues(SQLite::Statement& st, const SqlValues& values);

// Runs one statement with bound values, or a batch of ";"-ended statements
// without values. Answers the number of rows changed by this call; 0 after
// printing the SQLite error text. Never throws.
int execSql(const std::string& sql, const SqlValues& values = {});

// Like execSql for an INSERT; answers the new row id, or 0 after an error.
std::int64_t execInsertSql(const std::string& sql, const SqlValues& values = {});

// BEGIN on construction, COMMIT on commit(), ROLLBACK when left uncommitted.
// Holds the database lock for its whole life.
class LocalTransaction
{
public:
    LocalTransaction();
    ~LocalTransaction();
    LocalTransaction(const LocalTransaction&) = delete;
    LocalTransaction& operator=(const LocalTransaction&) = delete;
    void commit();

private:
    LocalDbLock m_lock;
    std::unique_ptr<SQLite::Transaction> m_tx;
};
