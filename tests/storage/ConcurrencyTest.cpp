#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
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

TEST_F(Concurrency, ReaderFacingALockHeldPastTheBusyTimeoutThrows)
{
    SQLite::Database other(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");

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

    other.exec("ROLLBACK");
    EXPECT_EQ(owned(selectRoiGroupsOfImageset(1)).size(), 1u);
}

TEST_F(Concurrency, ReaderWaitsOutAShortLock)
{
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        SQLite::Database other(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        other.exec("ROLLBACK");
    });
    while (!locked.load())
        std::this_thread::yield();
    EXPECT_NO_THROW(EXPECT_EQ(owned(selectRoiGroupsOfImageset(1)).size(), 1u));
    holder.join();
}
