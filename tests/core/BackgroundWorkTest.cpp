// The program's end in one place: the owners' ends, the global pool and the
// threads let go of, and the process-wide thumbnail queue's list.
#include "core/BackgroundWork.h"
#include "core/ThumbnailQueue.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::set<std::string> listedImageKeys()
{
    std::set<std::string> keys;
    QFile file(kThumbnailWorkFile);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 4)
            keys.insert(words[3].toStdString());
    }
    return keys;
}

} // namespace

// The ends run once, the last registered first; a second registration of a
// name does nothing; after the end a name registers again.
TEST(BackgroundWork, TheEndsRunOnceTheLastFirst)
{
    std::vector<std::string> ran;
    backgroundwork::atEnd("first owner", [&] { ran.push_back("first"); });
    backgroundwork::atEnd("second owner", [&] { ran.push_back("second"); });
    backgroundwork::atEnd("first owner", [&] { ran.push_back("first again"); });
    EXPECT_TRUE(backgroundwork::endBackgroundWork());
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
    EXPECT_TRUE(backgroundwork::endBackgroundWork());
    EXPECT_EQ(ran.size(), 2u);
    backgroundwork::atEnd("first owner", [&] { ran.push_back("first, next end"); });
    EXPECT_TRUE(backgroundwork::endBackgroundWork());
    EXPECT_EQ(ran.back(), "first, next end");
}

// A task of the global pool finishes before the end returns, and a thread
// whose owner let go of it is waited for and deleted with its worker.
TEST(BackgroundWork, PoolTasksAndThreadsLetGoOfAreWaitedFor)
{
    std::atomic<bool> taskDone{false};
    QThreadPool::globalInstance()->start([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        taskDone = true;
    });
    std::atomic<bool> threadDone{false};
    QThread* thread = QThread::create([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        threadDone = true;
    });
    auto* worker = new QObject;
    worker->moveToThread(thread);
    QPointer<QThread> watchedThread(thread);
    QPointer<QObject> watchedWorker(worker);
    thread->start();
    backgroundwork::outlivesItsOwner(thread, worker);
    EXPECT_TRUE(backgroundwork::endBackgroundWork());
    EXPECT_TRUE(taskDone);
    EXPECT_TRUE(threadDone);
    EXPECT_TRUE(watchedThread.isNull());
    EXPECT_TRUE(watchedWorker.isNull());
}

// A thread that does not end within the time: the end says so, and leaves
// it alone (the program then leaves without its static destructors).
TEST(BackgroundWork, AThreadThatDoesNotEndInTimeIsReported)
{
    std::atomic<bool> release{false};
    QThread* thread = QThread::create([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    thread->start();
    backgroundwork::outlivesItsOwner(thread, nullptr);
    EXPECT_FALSE(backgroundwork::endBackgroundWork(200));
    release = true;
    ASSERT_TRUE(thread->wait(5000));
    delete thread;
}

// The process-wide queue starts at its first use; the program's end stops
// its workers, and every job is then either made or in the list it wrote,
// never both. Its next use starts it again, the listed jobs first.
TEST(BackgroundWork, TheProcessWideQueuesEndListsWhatItDidNotMake)
{
    ScopedWorkDir dir;
    QDir().mkpath("sessions/ses_1/ist_1");
    QImage noise(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate();
    }
    const QString picture = QStringLiteral("sessions/ses_1/ist_1/noise.png");
    ASSERT_TRUE(noise.save(picture));
    const int jobs = 400;
    const auto thumb = [](int i) { return QStringLiteral("sessions/ses_1/ist_1/img_%1/th.png").arg(i); };
    for (int i = 0; i < jobs; ++i) {
        QDir().mkpath(QFileInfo(thumb(i)).path());
        thumbnailQueue.enqueue(picture.toStdString(), thumb(i).toStdString(), "s", "k" + std::to_string(i));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(backgroundwork::endBackgroundWork());

    const std::set<std::string> listed = listedImageKeys();
    int made = 0;
    int both = 0;
    int neither = 0;
    for (int i = 0; i < jobs; ++i) {
        const bool isMade = QFileInfo::exists(thumb(i));
        const bool isListed = listed.count("k" + std::to_string(i)) > 0;
        made += isMade ? 1 : 0;
        both += isMade && isListed ? 1 : 0;
        neither += !isMade && !isListed ? 1 : 0;
    }
    std::printf("%d of %d made before the end\n", made, jobs);
    EXPECT_GT(listed.size(), 0u) << "every job was made before the end";
    EXPECT_EQ(both, 0);
    EXPECT_EQ(neither, 0);

    // The next use: the list is taken and made.
    ASSERT_TRUE(thumbnailQueue.waitUntilIdle(120000));
    for (int i = 0; i < jobs; ++i)
        EXPECT_TRUE(QFileInfo::exists(thumb(i))) << i;
    EXPECT_TRUE(backgroundwork::endBackgroundWork());
    EXPECT_FALSE(QFileInfo::exists(kThumbnailWorkFile));
}
