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

// Runs jobs on a pool of threads and hands their results out in the order
// the jobs were added, so that many threads make files while one thread
// writes their rows in order. Only the jobs added and not yet taken are
// held: the caller bounds its own distance ahead. A result that is never
// taken (a run that stopped or failed) goes to the discard function when the
// queue is cleared or goes; clearing skips the jobs not begun and waits for
// the running ones first.
//
// Without a pool given, the jobs have a pool of their own, a thread per
// core. Several queues may share one pool (which must outlive them): the
// jobs of a higher priority are begun first.
template <typename Result>
class OrderedJobs
{
public:
    using Discard = std::function<void(Result&)>;

    explicit OrderedJobs(Discard discard = {}, QThreadPool* pool = nullptr, int priority = 0)
        : m_shared(std::make_shared<Shared>()), m_pool(pool), m_priority(priority)
    {
        m_shared->discard = std::move(discard);
        if (!m_pool) {
            m_ownPool = std::make_unique<QThreadPool>();
            m_ownPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
            m_pool = m_ownPool.get();
        }
    }
    ~OrderedJobs() { clear(); }
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    int threadCount() const { return m_pool->maxThreadCount(); }

    // Jobs added and not yet taken.
    size_t waiting() const
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        return m_shared->queue.size();
    }

    // Whether the oldest job not yet taken is done (false when none waits).
    bool nextDone() const
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        return !m_shared->queue.empty() && m_shared->queue.front().done;
    }

    // Starts a job; answers its number, counted from 0. A job must not
    // touch what the adding thread uses; one that throws gives Result().
    size_t add(std::function<Result()> job)
    {
        size_t i = 0;
        unsigned generation = 0;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            i = m_shared->first + m_shared->queue.size();
            m_shared->queue.emplace_back();
            generation = m_shared->generation;
        }
        std::shared_ptr<Shared> shared = m_shared;
        m_pool->start(QRunnable::create([shared, i, generation, job = std::move(job)] {
            bool wanted = false;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                wanted = generation == shared->generation;
                if (wanted)
                    ++shared->running;
            }
            // Cleared before it began: nothing of the caller's is touched.
            if (!wanted)
                return;
            Result result{};
            try {
                result = job();
            } catch (...) {
                result = Result();
            }
            bool late = false;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (generation == shared->generation) {
                    Slot& slot = shared->queue[i - shared->first];
                    slot.result = std::move(result);
                    slot.done = true;
                } else {
                    late = true;
                }
            }
            // Made while the queue was cleared: nobody will take it.
            if (late && shared->discard)
                shared->discard(result);
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                --shared->running;
            }
            shared->finished.notify_all();
        }),
                       m_priority);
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
            if (s.discard)
                s.discard(result);
            lock.lock();
        }
    }

    // Skips the jobs not begun (they leave the pool as they come up, doing
    // nothing), waits for the running ones and discards every result not
    // taken. Jobs may be added again afterwards.
    void clear()
    {
        Shared& s = *m_shared;
        std::deque<Slot> left;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            ++s.generation;
            left.swap(s.queue);
            s.first += left.size();
        }
        for (Slot& slot : left)
            if (slot.done && s.discard)
                s.discard(slot.result);
        std::unique_lock<std::mutex> lock(s.mutex);
        s.finished.wait(lock, [&] { return s.running == 0; });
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
        size_t running = 0;      // jobs begun and not ended
        unsigned generation = 0; // a clear makes the jobs handed out before it void
        Discard discard;
    };

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThreadPool> m_ownPool;
    QThreadPool* m_pool = nullptr;
    int m_priority = 0;
};
