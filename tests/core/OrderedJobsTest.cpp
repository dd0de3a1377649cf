#include "core/OrderedJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Jobs that end in any order hand out their results in the order they were
// added; what is passed over or never taken is discarded, each result once,
// and a job that throws gives an empty result.
TEST(OrderedJobs, ResultsComeInTheOrderAddedAndWhatIsNotTakenIsDiscarded)
{
    std::mutex mutex;
    std::vector<int> discarded;
    std::atomic<int> ran{0};
    {
        OrderedJobs<int> jobs([&](int& value) {
            std::lock_guard<std::mutex> lock(mutex);
            discarded.push_back(value);
        });
        EXPECT_GE(jobs.threadCount(), 1);
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(jobs.add([i, &ran] {
                // Later jobs tend to end first.
                std::this_thread::sleep_for(std::chrono::milliseconds((40 - i) % 7));
                ++ran;
                if (i == 3)
                    throw std::runtime_error("no result");
                return i + 1;
            }),
                      size_t(i));
        }
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(jobs.take(size_t(i)), i == 3 ? 0 : i + 1) << i;
        EXPECT_EQ(jobs.take(12), 13); // 10 and 11 passed over
        EXPECT_EQ(jobs.take(5), 0);   // taken already
        EXPECT_EQ(jobs.take(40), 0);  // never added
        EXPECT_EQ(jobs.waiting(), 27u);

        // Jobs not begun would be dropped: let every one run first.
        while (ran.load() < 40)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        jobs.clear();
        EXPECT_EQ(jobs.waiting(), 0u);
        // Numbers go on after a clear.
        EXPECT_EQ(jobs.add([] { return 100; }), 40u);
        EXPECT_EQ(jobs.add([] { return 101; }), 41u);
        EXPECT_EQ(jobs.take(41), 101);
    }
    std::vector<int> expected{11, 12};
    for (int i = 14; i <= 40; ++i)
        expected.push_back(i);
    expected.push_back(100);
    std::sort(discarded.begin(), discarded.end());
    EXPECT_EQ(discarded, expected);
}

// Two queues on one pool: the jobs of the higher priority are begun first,
// and clearing one queue leaves the other's jobs to run.
TEST(OrderedJobs, QueuesSharingAPoolGoByPriorityAndClearOnlyTheirOwn)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::mutex mutex;
    std::vector<std::string> order;
    const auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(what);
    };
    std::atomic<bool> open{false};
    OrderedJobs<int> low({}, &pool, 0);
    OrderedJobs<int> high({}, &pool, 1);
    // Holds the one thread until every job below is queued.
    low.add([&] {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        note("first");
        return 1;
    });
    while (pool.activeThreadCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    low.add([&] {
        note("low");
        return 2;
    });
    high.add([&] {
        note("high");
        return 3;
    });
    OrderedJobs<int> cleared({}, &pool, 0);
    cleared.add([&] {
        note("cleared");
        return 4;
    });
    // Not begun: cleared without waiting for the busy pool.
    cleared.clear();
    open = true;
    EXPECT_EQ(low.take(0), 1);
    EXPECT_EQ(low.take(1), 2);
    EXPECT_EQ(high.take(0), 3);
    pool.waitForDone();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "high", "low"}));
}
