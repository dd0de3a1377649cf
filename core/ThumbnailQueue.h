#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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

// Background maker of 224 x 224 thumbnails: one worker thread, jobs made in
// the order queued. Jobs still queued when the queue is destroyed are kept in
// "thumbnail_work.txt" in the working folder and made first by the next
// queue built there.
class ThumbnailQueue
{
public:
    // imageset key, image key, thumbnail path. Runs on the worker thread.
    using CompletionCallback =
        std::function<void(const std::string&, const std::string&, const std::string&)>;

    ThumbnailQueue();
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // Never waits for a thumbnail: appends and wakes the worker.
    void enqueue(std::string imagePath, std::string thumbnailPath, std::string imagesetKey,
                 std::string imageKey);

    // An owner whose callback refers to itself puts a do-nothing callable
    // back before it is destroyed: the worker outlives the screens.
    void setCompletionCallback(CompletionCallback callback);

    // First half of the shutdown: the worker finishes the thumbnail in hand
    // (without its callback) and takes no further job. Queued jobs stay
    // queued and are saved by the destructor.
    void requestStop();

    // Waits until no job is queued or in hand, or the stop was requested, or
    // the time ran out; true when idle.
    bool waitUntilIdle(int timeoutMs);

    ThumbnailJob takeJob();
    void run();
    void loadPendingJobs();
    void savePendingJobs();

private:
    void makeThumbnail(const ThumbnailJob& job);

    CompletionCallback completionCallback;
    std::atomic<bool> stopRequested{false};
    std::thread worker;
    std::deque<ThumbnailJob> jobs;
    std::mutex mutex;
    std::condition_variable wakeup;
    std::condition_variable idle;
    bool jobInHand = false;
};

// The process-wide queue, built before main runs and destroyed at exit.
extern ThumbnailQueue thumbnailQueue;
