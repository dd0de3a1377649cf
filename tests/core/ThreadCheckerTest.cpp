// The thread checker (scripts/test --thread) must still see a race of the
// kind workers make once the hand-overs inside Qt are told to it
// (tests/support/ThreadSanitizerHandOvers.cpp): each case runs as a child of
// this program, and a race planted on purpose must be reported, while the
// same data handed over the way the program does it must not be.
#include "tests/support/TestChild.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void ping();
};

// Written by one thread, read by another: plain, on purpose.
int plantedValue = 0;

// Tells that the other side has written, without ordering anything (a
// relaxed atomic is no hand-over to the sanitizer).
std::atomic<bool> written{false};
std::atomic<bool> released{false};

void holdUntilReleased()
{
    while (!released.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
}

// Runs the event loop until done says so, at most 20 s: 0, or 5 when it
// timed out.
int runUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer limit;
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    limit.start(20000);
    loop.exec();
    return timedOut ? 5 : 0;
}

// The GUI thread reads the value in a timer event, one that comes after the
// other side wrote but that nothing the other side did leads to.
int readInALaterEvent()
{
    int seen = 0;
    const int timedOut = runUntil([&] {
        if (!written.load(std::memory_order_relaxed))
            return false;
        seen = plantedValue;
        return true;
    });
    released = true;
    return timedOut ? timedOut : (seen == 42 ? 0 : 6);
}

// --- races, each to be reported

// A worker of the program's kind: an object moved to a thread of its own,
// whose work is queued to it.
class Worker
{
public:
    Worker()
    {
        m_object->moveToThread(&m_thread);
        m_thread.start();
    }
    ~Worker()
    {
        QObject::connect(&m_thread, &QThread::finished, m_object, &QObject::deleteLater);
        m_thread.quit();
        m_thread.wait();
    }
    void run(std::function<void()> work) { QMetaObject::invokeMethod(m_object, std::move(work), Qt::QueuedConnection); }

private:
    QThread m_thread;
    QObject* m_object = new QObject;
};

// Runs the work on a worker, which then holds on while the GUI thread reads
// in a later event.
int plantOnAWorker(const std::function<void()>& work)
{
    Worker worker;
    std::atomic<bool> done{false};
    worker.run([&] {
        work();
        written = true;
        holdUntilReleased();
        done = true;
    });
    const int result = readInALaterEvent();
    while (!done)
        QThread::yieldCurrentThread();
    return result;
}

// A worker writes, then emits a signal that reaches no one on the GUI thread.
int workerEmitsAnySignal()
{
    Emitter emitter;
    return plantOnAWorker([&] {
        plantedValue = 42;
        emit emitter.ping();
    });
}

// A worker writes, then queues an empty call to an object of a third thread.
int workerQueuesACallToAThirdThread()
{
    Worker third;
    return plantOnAWorker([&] {
        plantedValue = 42;
        third.run([] {});
    });
}

// A pool task writes; the GUI thread reads without looking at its future.
int concurrentTaskWrites()
{
    QFuture<void> task = QtConcurrent::run([] {
        plantedValue = 42;
        written = true;
    });
    const int result = readInALaterEvent();
    task.waitForFinished();
    return result;
}

// A thread of QThread::create writes (its function runs inside
// std::call_once); the GUI thread reads while it still runs.
int createdThreadWrites()
{
    std::unique_ptr<QThread> thread(QThread::create([] {
        plantedValue = 42;
        written = true;
        holdUntilReleased();
    }));
    thread->start();
    const int result = readInALaterEvent();
    thread->wait();
    return result;
}

// --- hand-overs, each to pass unreported

// A worker writes, then hands the value to the GUI thread, which sets seen
// from it once it got it.
int handFromAWorker(const int& seen, const std::function<void()>& handOver)
{
    Worker worker;
    worker.run([&] {
        plantedValue = 42;
        handOver();
    });
    const int timedOut = runUntil([&] { return seen != 0; });
    return timedOut ? timedOut : (seen == 42 ? 0 : 6);
}

// ... by a signal queued to an object of the GUI thread.
int workerSignalsTheGuiThread()
{
    Emitter emitter;
    QObject receiver;
    int seen = 0;
    QObject::connect(&emitter, &Emitter::ping, &receiver, [&] { seen = plantedValue; });
    return handFromAWorker(seen, [&] { emit emitter.ping(); });
}

// ... by a call queued to an object of the GUI thread.
int workerQueuesACallToTheGuiThread()
{
    QObject receiver;
    int seen = 0;
    return handFromAWorker(seen, [&] {
        QMetaObject::invokeMethod(&receiver, [&] { seen = plantedValue; }, Qt::QueuedConnection);
    });
}

// The GUI thread calls an object of another thread and waits for the call
// (Qt::BlockingQueuedConnection): the call reads what the GUI thread wrote
// and writes what it reads after.
int blockingCallToAnotherThread()
{
    QThread other;
    auto* target = new QObject;
    target->moveToThread(&other);
    other.start();
    int seen = 0;
    for (int round = 0; round < 20; ++round) {
        const std::string text = "written on the GUI thread, round " + std::to_string(round);
        std::size_t length = 0;
        plantedValue = round;
        QMetaObject::invokeMethod(
            target,
            [&seen, &length, text] {
                seen = plantedValue;
                length = text.size();
            },
            Qt::BlockingQueuedConnection);
        if (seen != round || length != text.size())
            return 6;
    }
    QObject::connect(&other, &QThread::finished, target, &QObject::deleteLater);
    other.quit();
    other.wait();
    return 0;
}

// A pool task writes and gives back a result; the GUI thread reads both once
// the task's watcher tells it finished, and another result seen finished.
int watcherTellsTheTaskFinished()
{
    QFutureWatcher<QString> watcher;
    int seen = 0;
    QString result;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, [&] {
        seen = plantedValue;
        result = watcher.result();
    });
    watcher.setFuture(QtConcurrent::run([] {
        plantedValue = 42;
        return QStringLiteral("made on the pool");
    }));
    const int timedOut = runUntil([&] { return seen != 0; });
    if (timedOut)
        return timedOut;
    if (seen != 42 || result != QLatin1String("made on the pool"))
        return 6;
    QFuture<int> other = QtConcurrent::run([] { return plantedValue + 1; });
    const int otherTimedOut = runUntil([&] { return other.isFinished(); });
    return otherTimedOut ? otherTimedOut : (other.result() == 43 ? 0 : 7);
}

// A worker thread writes and ends; the GUI thread reads once it has waited
// for it, or once it saw it finished.
int threadEndSeen()
{
    for (const bool wait : {true, false}) {
        plantedValue = 0;
        std::unique_ptr<QThread> worker(QThread::create([] { plantedValue = 42; }));
        worker->start();
        if (wait) {
            worker->wait();
        } else if (const int timedOut = runUntil([&] { return worker->isFinished(); })) {
            return timedOut;
        }
        if (plantedValue != 42)
            return 6;
        worker->wait();
    }
    return 0;
}

// The GUI thread writes, starts a thread and at once emits a signal queued
// to an object of that thread, which reads.
class Reader : public QObject
{
public:
    std::atomic<int> seen{0};
    void read() { seen = plantedValue; }
};

int queuedToAThreadJustStarted()
{
    QThread thread;
    auto* reader = new Reader;
    reader->moveToThread(&thread);
    Emitter emitter;
    QObject::connect(&emitter, &Emitter::ping, reader, &Reader::read);
    plantedValue = 42;
    thread.start();
    emit emitter.ping();
    const int timedOut = runUntil([&] { return reader->seen.load() != 0; });
    QObject::connect(&thread, &QThread::finished, reader, &QObject::deleteLater);
    const bool right = reader->seen.load() == 42;
    thread.quit();
    thread.wait();
    return timedOut ? timedOut : (right ? 0 : 6);
}

struct Case
{
    const char* name;
    TestChildRoutine routine;
    bool race;
};

const Case kCases[] = {
    {"planted-any-signal", workerEmitsAnySignal, true},
    {"planted-call-to-a-third-thread", workerQueuesACallToAThirdThread, true},
    {"planted-concurrent-task", concurrentTaskWrites, true},
    {"planted-created-thread", createdThreadWrites, true},
    {"handed-queued-signal", workerSignalsTheGuiThread, false},
    {"handed-queued-call", workerQueuesACallToTheGuiThread, false},
    {"handed-blocking-call", blockingCallToAnotherThread, false},
    {"handed-future-watcher", watcherTellsTheTaskFinished, false},
    {"handed-thread-end", threadEndSeen, false},
    {"handed-to-a-thread-just-started", queuedToAThreadJustStarted, false},
};

const bool kRegistered = [] {
    for (const Case& c : kCases)
        registerTestChild(c.name, c.routine);
    return true;
}();

} // namespace

#if defined(__SANITIZE_THREAD__)
TEST(ThreadChecker, ReportsPlantedRacesAndNotTheHandOvers)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TestChildResult child = runTestChild(c.name, QCoreApplication::applicationDirPath(), {});
        ASSERT_TRUE(child.started);
        ASSERT_FALSE(child.crashed) << child.output.toStdString();
        const bool reported = child.output.contains("WARNING: ThreadSanitizer: data race");
        if (c.race) {
            // The report names the planted value and its place here.
            EXPECT_EQ(child.exitCode, 66) << child.output.toStdString();
            EXPECT_TRUE(reported) << child.output.toStdString();
            EXPECT_TRUE(child.output.contains("plantedValue")) << child.output.toStdString();
            EXPECT_TRUE(child.output.contains("ThreadCheckerTest.cpp")) << child.output.toStdString();
        } else {
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            EXPECT_FALSE(child.output.contains("ThreadSanitizer")) << child.output.toStdString();
        }
    }
}
#endif

#include "ThreadCheckerTest.moc"
