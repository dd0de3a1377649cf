#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline constexpr const char* kThumbnailWorkFile = "thumbnail_work.txt";
inline constexpr int kQueuedThumbnailSize = 224;

struct ThumbnailJob
{
    std::string imagePath;
    std::string thumbnailPath;
    std::string imagesetKey;
    std::string imageKey;

    bool empty() const { return imagePath.empty() && thumbnailPath.empty(); }
};

// Background maker of 224 x 224 thumbnails. A few worker threads decode and
// scale side by side; the thumbnails are written, and their callbacks made,
// strictly in the order queued. Jobs still queued when the queue ends are
// kept in "thumbnail_work.txt" in the working folder and made first by the
// next queue started there.
class ThumbnailQueue
{
public:
    // The process-wide queue starts on start() or its first use, not while
    // the program's statics are made.
    enum class Start { Now, OnFirstUse };

    // imageset key, image key, thumbnail path. Runs on one of the worker
    // threads, one call at a time, in the order the jobs were queued.
    using CompletionCallback =
        std::function<void(const std::string&, const std::string&, const std::string&)>;

    explicit ThumbnailQueue(Start when = Start::Now);
    // end().
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // Never waits for a thumbnail: appends and wakes the worker.
    void enqueue(std::string imagePath, std::string thumbnailPath, std::string imagesetKey,
                 std::string imageKey);

    // An owner whose callback refers to itself puts a do-nothing callable
    // back before it is destroyed: the worker outlives the screens.
    void setCompletionCallback(CompletionCallback callback);

    // Starts the workers, after reading the list the last run left (its
    // jobs come first). Does nothing while they run. enqueue, requestStop and
    // waitUntilIdle start a queue that is not running.
    void start();

    // First half of the end: the worker finishes the thumbnail in hand
    // (without its callback) and takes no further job. Queued jobs stay
    // queued and are saved by end().
    void requestStop();

    // The whole end: requestStop, the workers joined, every job not made
    // written to the list. The process-wide queue's end is run by
    // endBackgroundWork(); its next use starts it again.
    void end();

    // Waits until no job is queued or in hand, or the stop was requested, or
    // the time ran out; true when idle.
    bool waitUntilIdle(int timeoutMs);

    void loadPendingJobs();
    void savePendingJobs();

    // Thumbnails whose write failed (a full disk) since the queue was built;
    // each is made again by the next run.
    int failedWrites() const;

private:
    // A job taken from the queue with its place in the order of writing.
    struct Taken
    {
        ThumbnailJob job;
        std::uint64_t turn = 0;
        bool stopped = false; // taken as the shutdown began
    };
    Taken takeJob();
    void run();
    // Under the mutex.
    void startLocked();
    void loadPendingJobsLocked();
    void savePendingJobsLocked();
    // Waits for the job's turn; false when the shutdown came first (the job
    // is then kept for the next run instead).
    bool awaitTurn(const Taken& taken);
    void endTurn();
    // Replaces the queue file by the jobs (none: removes it). Under the mutex.
    void storeWorkList(const std::deque<ThumbnailJob>& pending);

    CompletionCallback completionCallback;
    std::atomic<bool> stopRequested{false};
    std::vector<std::thread> workers;
    std::deque<ThumbnailJob> jobs;
    // Jobs taken but not made when the shutdown began, by turn: saved first.
    std::map<std::uint64_t, ThumbnailJob> unfinished;
    std::mutex mutex;
    std::condition_variable wakeup;
    std::condition_variable idle;
    std::condition_variable turnTaken;
    std::uint64_t nextTicket = 0; // turn of the next job taken
    std::uint64_t nextTurn = 0;   // turn of the next thumbnail written
    std::uint64_t stopTurn = 0;   // turn in progress when the stop came
    int inHand = 0;
    // Jobs whose thumbnail could not be written: saved for the next run.
    std::deque<ThumbnailJob> retry;
    std::atomic<int> failedWriteCount{0};
    // The queue file read at start still lists jobs not yet made.
    bool workListLoaded = false;
    enum class Phase { NotStarted, Running };
    Phase phase = Phase::NotStarted;
    bool processWide = false;
};

// The process-wide queue. It is never destroyed: its workers end, and its
// list is saved, in endBackgroundWork() (core/BackgroundWork.h), while
// OpenCV and Qt are whole.
extern ThumbnailQueue& thumbnailQueue;
