#include "tests/support/ThreadCpuTime.h"
#include "storage/GeometryRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/SessionRows.h"
#include "storage/StateRows.h"
#include "tests/storage/RoiTestSupport.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

const char* const kSquare = "POLYGON((0 0,10 0,10 10,0 10,0 0))";

class Concurrency : public RoiStoreTest
{
protected:
    void SetUp() override
    {
        RoiStoreTest::SetUp();
        m_image = addImage(1);
        m_group = owned(addRoiGroup(1, "Comp", "#1", false, false))->id;
        m_state = owned(insertState(m_group, "ok", "#2"))->id;
    }

    // Lists the image's ROIs on a worker thread in a loop while create()
    // makes ROIs on this (the GUI) thread; answers how many listings ran.
    int createWhileListing(int count, const std::function<bool(int)>& create)
    {
        std::atomic<bool> stop{false};
        std::atomic<int> listings{0};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            while (!stop.load()) {
                owned(selectRoisOfImage(m_image));
                ++listings;
            }
        }));
        worker->start();
        while (listings.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(create(i)) << i;
        stop = true;
        worker->wait();
        return listings.load();
    }

    int m_image = 0;
    int m_group = 0;
    int m_state = 0;
};

} // namespace

TEST_F(Concurrency, RoiMadeWithGeometryAndLinkIsNeverLostToAListing)
{
    const int n = 80;
    const int listings = createWhileListing(n, [&](int) {
        return owned(addRoiWithGeometry(nextRoiName(), m_image, m_group, false, false, false, "rect",
                                  kSquare, m_state)) != nullptr;
    });
    EXPECT_GT(listings, 1);
    EXPECT_EQ(owned(selectRoisOfImage(m_image)).size(), static_cast<size_t>(n));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), n);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), n);
}

TEST_F(Concurrency, StepsOfACallersTransactionAreNeverLostToAListing)
{
    const int n = 80;
    const int listings = createWhileListing(n, [&](int) {
        LocalTransaction tx;
        auto roi = owned(addRoi(nextRoiName(), m_image, m_group, false, false, false));
        if (!roi)
            return false;
        std::this_thread::yield();  // give the listing every chance to run in between
        if (!insertGeometry(roi->id, "rect", kSquare) || !insertRoiState(roi->id, m_state))
            return false;
        tx.commit();
        return true;
    });
    EXPECT_GT(listings, 1);
    EXPECT_EQ(owned(selectRoisOfImage(m_image)).size(), static_cast<size_t>(n));
}

namespace {

// Readers go on beside a writer of the write-ahead log. Another process
// that holds the file in exclusive locking mode shuts them out: it takes
// the file before our connection opens, so ours is closed first.
void holdExclusively(SQLite::Database& other)
{
    other.exec("PRAGMA locking_mode=EXCLUSIVE");
    other.exec("BEGIN EXCLUSIVE");
    other.exec("SELECT count(*) FROM sqlite_master");
}

} // namespace

TEST_F(Concurrency, ReaderFacingALockHeldPastTheBusyTimeoutThrows)
{
    closeLocalDatabase();
    auto other = std::make_unique<SQLite::Database>(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
    holdExclusively(*other);

    const auto start = std::chrono::steady_clock::now();
    try {
        owned(selectRoiGroupsOfImageset(1));
        ADD_FAILURE() << "the reader went through a held lock";
    } catch (const SQLite::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(180));

    // A writer reports it on standard output and answers its failure value.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(owned(addRoiGroup(1, "Blocked", "#1", false, false)));
    EXPECT_EQ(owned(insertState(m_group, "Blocked", "#1"))->id, 0);
    EXPECT_FALSE(deleteRoiCascade(1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("database is locked"), std::string::npos);

    other->exec("ROLLBACK");
    other.reset();  // exclusive locking mode keeps the lock until the close
    EXPECT_EQ(owned(selectRoiGroupsOfImageset(1)).size(), 1u);
}

TEST_F(Concurrency, ReaderWaitsOutAShortLock)
{
    std::atomic<bool> locked{false};
    closeLocalDatabase();
    std::thread holder([&] {
        SQLite::Database other(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
        holdExclusively(other);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        other.exec("ROLLBACK");
    });
    while (!locked.load())
        std::this_thread::yield();
    EXPECT_NO_THROW(EXPECT_EQ(owned(selectRoiGroupsOfImageset(1)).size(), 1u));
    holder.join();
}

namespace {

// Holds a transaction of this program on a worker thread until released,
// or for 2 s at most, so a reader that wrongly waits for it makes the test
// fail on its timing instead of hanging.
class HeldTransaction
{
public:
    explicit HeldTransaction(std::function<void()> inside, bool commit = true)
    {
        m_thread = std::thread([this, inside, commit] {
            LocalTransaction tx;
            inside();
            m_inside = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!m_release.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (commit)
                tx.commit();
        });
        while (!m_inside.load())
            std::this_thread::yield();
    }
    ~HeldTransaction() { end(); }
    void end()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_inside{false};
    std::atomic<bool> m_release{false};
};

double msOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// A reader does not wait for another thread's transaction: it reads the last
// committed state, never the rows of the open transaction.
TEST_F(Concurrency, ReaderGoesOnBesideAnotherThreadsTransaction)
{
    const int roi = owned(addRoiWithGeometry(nextRoiName(), m_image, m_group, false, false, false, "rect",
                                             kSquare, m_state))->id;
    const int session = static_cast<int>(
        execInsertSql("INSERT INTO sessions (key, name, type, role_type) VALUES ('s', 'S', 'Local', 'Editor')"));
    ASSERT_GT(execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('i', 'I', ?)", {session}), 0);
    HeldTransaction worker([&] {
        EXPECT_TRUE(owned(addRoiGroup(1, "Uncommitted", "#3", false, false)));
        EXPECT_TRUE(deleteRoiCascade(roi));
    });
    size_t groups = 0;
    size_t rois = 0;
    size_t sessions = 0;
    size_t imagesets = 0;
    const double ms = msOf([&] {
        groups = owned(selectRoiGroupsOfImageset(1)).size();
        rois = owned(selectRoisOfImage(m_image)).size();
        // The listings in a chosen order check their column first.
        sessions = owned(selectSessionsByColumn("name")).size();
        imagesets = owned(selectImagesetsOfSession(session, "name")).size();
    });
    EXPECT_LT(ms, 100.0 * kSanitizerTimeScale) << "the reader waited for the transaction";
    EXPECT_EQ(groups, 1u) << "a row of the open transaction was seen";
    EXPECT_EQ(rois, 1u) << "a deletion of the open transaction was seen";
    EXPECT_EQ(sessions, 1u);
    EXPECT_EQ(imagesets, 1u);
    {
        LocalDbReader reader;
        EXPECT_TRUE(reader.besideWriter());
    }
    worker.end();
    EXPECT_EQ(owned(selectRoiGroupsOfImageset(1)).size(), 2u);
    EXPECT_TRUE(owned(selectRoisOfImage(m_image)).empty());
    LocalDbReader reader;
    EXPECT_FALSE(reader.besideWriter());
}

// Writers still wait for the transaction and never join it: a write made
// meanwhile stays when the transaction is rolled back.
TEST_F(Concurrency, WriterWaitsForAnotherThreadsTransactionAndStaysOutOfIt)
{
    std::atomic<bool> written{false};
    std::thread gui;
    {
        HeldTransaction worker([&] { EXPECT_TRUE(owned(addRoiGroup(1, "Rolled back", "#3", false, false))); },
                               false);
        gui = std::thread([&] {
            EXPECT_TRUE(owned(addRoiGroup(1, "Kept", "#4", false, false)));
            written = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(written.load()) << "the write went into the open transaction";
    }
    gui.join();
    std::vector<std::string> names;
    for (const auto& g : owned(selectRoiGroupsOfImageset(1)))
        names.push_back(g->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Comp", "Kept"}));
}

// A ROI seen without its link while another thread links it is left alone:
// the listing neither waits nor deletes what the transaction keeps.
TEST_F(Concurrency, ListingBesideATransactionDeletesNothingItLinks)
{
    auto roi = owned(addRoi(nextRoiName(), m_image, m_group, false, false, false));
    ASSERT_TRUE(roi);
    ASSERT_TRUE(insertGeometry(roi->id, "rect", kSquare));
    HeldTransaction worker([&] { EXPECT_TRUE(insertRoiState(roi->id, m_state)); });
    size_t listed = 99;
    const double ms = msOf([&] { listed = owned(selectRoisOfImage(m_image)).size(); });
    EXPECT_LT(ms, 100.0 * kSanitizerTimeScale);
    EXPECT_EQ(listed, 0u);  // link-less as of the last commit: not shown
    worker.end();
    EXPECT_EQ(owned(selectRoisOfImage(m_image)).size(), 1u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 1);
}

// A write made while reading beside a transaction (it waits for the lock)
// is seen by the reads inside it, not hidden behind the outer read's state.
TEST_F(Concurrency, WriteInsideAReadBesideATransactionSeesItsOwnRows)
{
    auto worker = std::make_unique<HeldTransaction>([] {});
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        worker->end();
    });
    bool sawOwnRow = false;
    bool wasBeside = false;
    rowaccess::forEachRow("SELECT id FROM roi_groups", {}, [&](SQLite::Statement&) {
        {
            LocalDbReader probe;
            wasBeside = probe.besideWriter();
        }
        rowaccess::runAtomically(false, [&] {
            const auto group = owned(addRoiGroup(1, "Inner", "#5", false, false));
            sawOwnRow = group && owned(selectRoiGroupById(group->id)) != nullptr;
            return true;
        });
    });
    release.join();
    EXPECT_TRUE(wasBeside);
    EXPECT_TRUE(sawOwnRow);
}

// A worker's own read connection neither waits for a transaction held on
// another thread nor sees it, and its reads keep one state until it ends.
TEST_F(Concurrency, OwnReadConnectionKeepsOneCommittedStateAndNeverWaits)
{
    std::atomic<int> step{0};
    size_t first = 0, beside = 0, afterCommit = 0, afterEnd = 0;
    double besideMs = 0;
    bool active = false;
    std::thread worker([&] {
        {
            LocalDbOwnReadConnection own;
            active = own.active();
            first = owned(selectRoiGroupsOfImageset(1)).size();
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
            besideMs = msOf([&] { beside = owned(selectRoiGroupsOfImageset(1)).size(); });
            step = 3;
            while (step.load() != 4)
                std::this_thread::yield();
            afterCommit = owned(selectRoiGroupsOfImageset(1)).size();
        }
        afterEnd = owned(selectRoiGroupsOfImageset(1)).size();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    {
        LocalTransaction open;
        EXPECT_TRUE(owned(addRoiGroup(1, "Uncommitted", "#3", false, false)));
        step = 2;
        while (step.load() != 3)
            std::this_thread::yield();
    }
    EXPECT_TRUE(owned(addRoiGroup(1, "Committed", "#4", false, false)));
    step = 4;
    worker.join();
    EXPECT_TRUE(active);
    EXPECT_EQ(first, 1u);
    EXPECT_LT(besideMs, 100.0 * kSanitizerTimeScale) << "the own connection waited for the transaction";
    EXPECT_EQ(beside, 1u) << "a row of the open transaction was seen";
    EXPECT_EQ(afterCommit, 1u) << "the reads left their first state";
    EXPECT_EQ(afterEnd, 2u);
}
