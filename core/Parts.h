#pragma once
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

// How many runs of at least minEach items count items make, at most one a
// core; one below twice minEach.
inline int partsOf(int count, int minEach)
{
    return count >= 2 * minEach ? std::max(1, std::min(QThread::idealThreadCount(), count / minEach)) : 1;
}

// Calls work(part, from, to) for each of `parts` consecutive runs of
// [0, count): the first on this thread, the others on the global pool, and
// returns once all are done, so work may take the caller's data by
// reference. A run not begun when it is waited for is run here. No parts
// count as one.
template <typename Work>
void runInParts(int count, int parts, const Work& work)
{
    parts = std::max(1, parts);
    std::vector<QFuture<void>> others;
    for (int p = 1; p < parts; ++p)
        others.push_back(QtConcurrent::run([&work, count, parts, p] {
            work(p, int(qint64(count) * p / parts), int(qint64(count) * (p + 1) / parts));
        }));
    work(0, 0, int(qint64(count) / parts));
    // Each wait ends on a look at the finished state: the hand-over of the
    // run's results that a thread checker follows.
    for (QFuture<void>& other : others) {
        while (!other.isFinished())
            other.waitForFinished();
    }
}
