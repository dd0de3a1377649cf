#pragma once
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// Runs jobs on a pool of threads of its own, one per core, and hands their
// results out in the order the jobs were added, so that many threads make
// files while one thread writes their rows in order. Only the jobs added and
// not yet taken are held: the caller bounds its own distance ahead. A result
// that is never taken (a run that stopped or failed) goes to the discard
// function when the queue is cleared or goes; clearing drops the jobs not
// begun and waits for the running ones first.
template <typename Result>
class OrderedJobs
{
public:
    using Discard = std::function<void(Result&)>;

    explicit OrderedJobs(Discard discard = {}) : m_shared(std::make_shared<Shared>()), m_discard(std::move(discard))
    {
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    }
    ~OrderedJobs() { clear(); }
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    int threadCount() const { return m_pool.maxThreadCount(); }

    // Jobs added and not yet taken.
    size_t waiting() const
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        return m_shared->queue.size();
    }

    // Starts a job; answers its number, counted from 0. A job must not
    // touch what the adding thread uses; one that throws gives Result().
    size_t add(std::function<Result()> job)
    {
        size_t i = 0;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            i = m_shared->first + m_shared->queue.size();
            m_shared->queue.emplace_back();
        }
        std::shared_ptr<Shared> shared = m_shared;
        m_pool.start(QRunnable::create([shared, i, job = std::move(job)] {
            Result result;
            try {
                result = job();
            } catch (...) {
                result = Result();
            }
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                Slot& slot = shared->queue[i - shared->first];
                slot.result = std::move(result);
                slot.done = true;
            }
            shared->finished.notify_all();
        }));
        return i;
    }

    // The result of job i, once it is done. Take in rising order: jobs
    // passed over are waited for and discarded; a number already taken, or
    // not given yet, answers Result().
    Result take(size_t i)
    {
        Shared& s = *m_shared;
        std::unique_lock<std::mutex> lock(s.mutex);
        if (i < s.first || i >= s.first + s.queue.size())
            return Result();
        for (;;) {
            s.finished.wait(lock, [&] { return s.queue.front().done; });
            Result result = std::move(s.queue.front().result);
            s.queue.pop_front();
            if (s.first++ == i)
                return result;
            lock.unlock();
            discard(result);
            lock.lock();
        }
    }

    // Drops the jobs not begun, waits for the running ones and discards
    // every result not taken. Jobs may be added again afterwards.
    void clear()
    {
        m_pool.clear();
        m_pool.waitForDone();
        std::deque<Slot> left;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            left.swap(m_shared->queue);
            m_shared->first += left.size();
        }
        for (Slot& slot : left)
            if (slot.done)
                discard(slot.result);
    }

private:
    struct Slot
    {
        Result result{};
        bool done = false;
    };
    struct Shared
    {
        mutable std::mutex mutex;
        std::condition_variable finished;
        std::deque<Slot> queue; // job first + k is queue[k]
        size_t first = 0;
    };

    void discard(Result& result)
    {
        if (m_discard)
            m_discard(result);
    }

    std::shared_ptr<Shared> m_shared;
    Discard m_discard;
    QThreadPool m_pool;
};
