/*
 * Checks the shared SQL helpers against a database in a scratch directory: the change counts and
 * row ids they answer, their zero on failure, the rollback of an uncommitted transaction, and two
 * threads using them at once. A DbDir at the top of each test gives it a fresh database. Where
 * stored rows matter, they are read back by a separate query under LocalDbLock, so a helper's
 * answer is compared with what the table holds.
 */
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// The connection must be closed before the directory goes: the destructor's body runs first, and
// the member dir is destroyed after it. The constructor closes first as well, so a connection left
// open earlier is not carried into the new directory.
struct DbDir
{
    ScopedWorkDir dir;
    DbDir()
    {
        closeLocalDatabase();
        initializeLocalDatabase();
    }
    ~DbDir() { closeLocalDatabase(); }
};

// Reads the first column of the first row, so it suits queries that answer exactly one row. The
// lock is declared before the statement and so outlives it.
long long count(const char* sql)
{
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), sql);
    st.executeStep();
    return st.getColumn(0).getInt64();
}

} // namespace

TEST(Database, ExecSqlAnswersItsOwnChangeCount)
{
    DbDir d;
    EXPECT_EQ(execSql("INSERT INTO sessions (key, name) VALUES (?, ?)", {"k1", "one"}), 1);
    EXPECT_EQ(execSql("INSERT INTO sessions (key, name) VALUES (?, ?)", {"k2", "two"}), 1);
    // Changes nothing after earlier changes: answers 0, not the total.
    EXPECT_EQ(execSql("UPDATE sessions SET name = ? WHERE key = ?", {"x", "missing"}), 0);
    EXPECT_EQ(execSql("UPDATE sessions SET name = ?", {"x"}), 2);
    // A batch answers the sum of its statements.
    EXPECT_EQ(execSql("DELETE FROM sessions WHERE id = 1; DELETE FROM sessions WHERE id = 2;"), 2);
}

TEST(Database, ErrorsAnswerZeroAndDoNotThrow)
{
    DbDir d;
    EXPECT_EQ(execSql("INSERT INTO nowhere VALUES (1)"), 0);
    EXPECT_EQ(execInsertSql("INSERT INTO nowhere VALUES (1)"), 0);
    EXPECT_EQ(execSql("INSERT INTO states (key, group_id) VALUES (?, ?)", {"dup", 1}), 1);
    EXPECT_EQ(execSql("INSERT INTO states (key, group_id) VALUES (?, ?)", {"dup", 1}), 0);
    // A value with quotes stays a value.
    const std::string tricky = "'); DROP TABLE rois; --";
    // Pasted into the statement text, the quote would end the literal and the rest would drop the
    // table; bound to the placeholder it is stored as text.
    EXPECT_GT(execInsertSql("INSERT INTO sessions (name) VALUES (?)", {tricky}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'rois'"), 1);
}

TEST(Database, TransactionRollsBackWhenNotCommitted)
{
    DbDir d;
    {
        LocalTransaction tx;
        execSql("INSERT INTO sessions (key) VALUES ('gone')");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
    {
        LocalTransaction tx;
        execSql("INSERT INTO sessions (key) VALUES ('kept')");
        tx.commit();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);
}

// A worker writes pairs of rows in transactions while the GUI thread reads and
// writes: the reader never sees half a pair, every new row id is the row that
// call inserted, and the change counts are each call's own.
TEST(Database, WorkerTransactionsAndGuiStatementsDoNotInterleave)
{
    DbDir d;
    constexpr int kPairs = 300;
    std::atomic<bool> done{false};
    std::atomic<int> workerIdErrors{0};

    std::thread worker([&] {
        for (int i = 0; i < kPairs; ++i) {
            LocalTransaction tx;
            const std::string key = "w" + std::to_string(i);
            const auto sessionId = execInsertSql("INSERT INTO sessions (key, name) VALUES (?, 'worker')", {key});
            const auto imagesetId = execInsertSql("INSERT INTO imagesets (key, session_id) VALUES (?, ?)",
                                                  {key, static_cast<long long>(sessionId)});
            {
                // Still inside the transaction, so the row must be read through the connection
                // that wrote it: another one would not see it before the commit.
                LocalDbLock lock;
                SQLite::Statement st(localDatabase(), "SELECT key FROM sessions WHERE id = ?");
                st.bind(1, static_cast<int64_t>(sessionId));
                if (!st.executeStep() || st.getColumn(0).getString() != key)
                    ++workerIdErrors;
            }
            if (imagesetId <= 0)
                ++workerIdErrors;
            std::this_thread::yield();
            tx.commit();
        }
        done = true;
    });

    int reads = 0;
    int guiIdErrors = 0;
    int countErrors = 0;
    int guiInserts = 0;
    // At least ten rounds run even if the worker finishes first, so the checks cannot pass for
    // want of a read.
    while (!done || reads < 10) {
        {
            // Both counts come from one statement and so from one state. This thread names its
            // rows 'gui', which keeps them out of the first count, and adds no imagesets.
            LocalDbLock lock;
            SQLite::Statement st(localDatabase(),
                                 "SELECT (SELECT COUNT(*) FROM sessions WHERE name = 'worker'), "
                                 "(SELECT COUNT(*) FROM imagesets)");
            ASSERT_TRUE(st.executeStep());
            EXPECT_EQ(st.getColumn(0).getInt(), st.getColumn(1).getInt()) << "half a pair seen";
        }
        const std::string key = "g" + std::to_string(guiInserts++);
        const auto id = execInsertSql("INSERT INTO sessions (key, name) VALUES (?, 'gui')", {key});
        {
            LocalDbLock lock;
            SQLite::Statement st(localDatabase(), "SELECT key FROM sessions WHERE id = ?");
            st.bind(1, static_cast<int64_t>(id));
            if (!st.executeStep() || st.getColumn(0).getString() != key)
                ++guiIdErrors;
        }
        // A count left over from another call, such as an insert of the worker, would show here as
        // 1 instead of 0.
        if (execSql("UPDATE sessions SET name = 'gui' WHERE key = 'no such key'") != 0)
            ++countErrors;
        if (execSql("UPDATE sessions SET date = datetime('now') WHERE key = ?", {key}) != 1)
            ++countErrors;
        ++reads;
    }
    worker.join();

    EXPECT_EQ(workerIdErrors, 0);
    EXPECT_EQ(guiIdErrors, 0);
    EXPECT_EQ(countErrors, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), kPairs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE name = 'gui'"), guiInserts);
    // Matching the keys as well as the ids shows that each imageset was linked to the session of
    // its own round, w5 to w5.
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets i JOIN sessions s ON s.id = i.session_id AND s.key = i.key"), kPairs);
}
