/*
 * Keeps one mutex-guarded registry of named end callbacks and of threads handed over by their
 * owners, and drains it at shutdown. endBackgroundWork() runs the callbacks first, then waits for
 * the global pool, then joins the handed-over threads. Both waits draw on a single time budget.
 */
#include "core/BackgroundWork.h"
#include "core/Log.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace backgroundwork {
namespace {

struct End
{
    std::string name;
    std::function<void()> end;
};

struct LetGo
{
    // Both pointers turn null when their object is deleted, so an entry may stay behind after its
    // thread is gone.
    QPointer<QThread> thread;
    QPointer<QObject> worker;
};

// Never destroyed: nothing of it may run as a static destructor.
struct Registry
{
    std::mutex mutex;
    std::vector<End> ends;
    std::vector<LetGo> threads;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

} // namespace

void atEnd(const char* name, std::function<void()> end)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const End& e : r.ends)
        if (e.name == name)
            return;
    r.ends.push_back({name, std::move(end)});
}

void outlivesItsOwner(QThread* thread, QObject* worker)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.threads.erase(std::remove_if(r.threads.begin(), r.threads.end(), [](const LetGo& t) { return t.thread.isNull(); }),
                    r.threads.end());
    r.threads.push_back({thread, worker});
}

bool endBackgroundWork(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Clamped at 0 because a negative time would make the waits unlimited: with 30000 allowed and
    // 31000 elapsed it gives 0, not -1000. Time spent in the callbacks counts too, though they are
    // not cut short.
    const auto left = [&] { return int(std::max<qint64>(0, timeoutMs - clock.elapsed())); };
    Registry& r = registry();
    std::vector<End> ends;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Taken out under the lock but run without it, so a callback can call atEnd() or
        // outlivesItsOwner() without a deadlock.
        ends.swap(r.ends);
    }
    for (auto it = ends.rbegin(); it != ends.rend(); ++it)
        it->end();

    bool allJoined = true;
    // Pool tasks (reply decoding, picture reading, row writes) finish; the
    // pool lets go of its threads, so its own static end joins none.
    if (!QThreadPool::globalInstance()->waitForDone(left())) {
        consoleLog("Tasks of the global thread pool did not end in time", 3);
        allJoined = false;
    }
    std::vector<LetGo> threads;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Taken only now, so that threads handed over by the callbacks above are joined as well.
        threads.swap(r.threads);
    }
    for (LetGo& t : threads) {
        if (t.thread.isNull())
            continue; // ended and went by itself
        // A thread still running is not deleted, since destroying a running QThread aborts the
        // program; the loop goes on to the others.
        if (!t.thread->wait(left())) {
            consoleLog("The worker thread " + t.thread->objectName().toStdString() + " did not end in time", 3);
            allJoined = false;
            continue;
        }
        delete t.worker.data();
        delete t.thread.data();
    }
    return allJoined;
}

void endProcessNow(int exitCode)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace backgroundwork
