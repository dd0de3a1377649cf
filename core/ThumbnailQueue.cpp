#include "core/ThumbnailQueue.h"
#include "core/BackgroundWork.h"
#include "core/ImageCodecs.h"
#include "core/DiskWrites.h"
#include "core/Log.h"
#include "core/SafePaths.h"

#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

ThumbnailQueue& thumbnailQueue = *new ThumbnailQueue(ThumbnailQueue::Start::OnFirstUse);

namespace {

// Fields of the queue file are separated by single blanks and read back as
// white-space separated words, so white space (and "%", the escape itself)
// inside a field is written as %XX. Fields without such characters are
// written as they are, so ordinary lines keep the plain layout.
std::string encodeField(const std::string& text)
{
    // A lone "%" stands for an empty field, which would otherwise vanish
    // between two blanks.
    if (text.empty())
        return "%";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case ' ': out += "%20"; break;
        case '\t': out += "%09"; break;
        case '\n': out += "%0A"; break;
        case '\v': out += "%0B"; break;
        case '\f': out += "%0C"; break;
        case '\r': out += "%0D"; break;
        case '%': out += "%25"; break;
        default: out += c;
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes only the escapes encodeField writes; any other "%" stays as it is.
std::string decodeField(const std::string& text)
{
    if (text == "%")
        return std::string();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const char c = static_cast<char>(hi * 16 + lo);
                if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'
                    || c == '%') {
                    out += c;
                    i += 2;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

void reportFailedWrite(const std::string& thumbnailPath)
{
    std::cerr << "Failed writing " << thumbnailPath << std::endl;
}

} // namespace

namespace {

// Decoding dominates; the writes stay in order on top of it.
int workerCount()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, 4);
}

// The scaled picture of a job, or nothing when it cannot be made.
bool scaleImage(const ThumbnailJob& job, cv::Mat& thumbnail)
{
    try {
        // Only thumbnails inside the session tree are ever written, whatever a
        // queue file or a caller names.
        if (!pathLiesUnderSessions(job.thumbnailPath))
            return false;
        const cv::Mat image = imagecodecs::imread(job.imagePath, cv::IMREAD_COLOR);
        cv::resize(image, thumbnail, cv::Size(kQueuedThumbnailSize, kQueuedThumbnailSize), 0, 0,
                   cv::INTER_CUBIC);
        return true;
    } catch (...) {
        return false; // an unreadable image is empty, which resize refuses
    }
}

constexpr int kNotEncoded = -1;

// 0, kNotEncoded when no encoder takes the extension, or the errno of the
// failed write. Written beside and renamed, so a cut thumbnail never has the
// final name.
int writeThumbnail(const ThumbnailJob& job, const cv::Mat& thumbnail)
{
    std::vector<uchar> bytes;
    try {
        const std::size_t dot = job.thumbnailPath.find_last_of('.');
        const std::size_t slash = job.thumbnailPath.find_last_of('/');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return kNotEncoded;
        if (!imagecodecs::imencode(job.thumbnailPath.substr(dot), thumbnail, bytes))
            return kNotEncoded;
    } catch (...) {
        return kNotEncoded;
    }
    return replaceFile(QString::fromStdString(job.thumbnailPath),
                       QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())), false,
                       FileKind::Remade);
}

// The queue file's text of the jobs.
std::string workListText(const std::deque<ThumbnailJob>& jobs)
{
    std::string out;
    for (const ThumbnailJob& job : jobs)
        out += encodeField(job.imagePath) + ' ' + encodeField(job.thumbnailPath) + ' '
               + encodeField(job.imagesetKey) + ' ' + encodeField(job.imageKey) + '\n';
    return out;
}

} // namespace

ThumbnailQueue::ThumbnailQueue(Start when) : processWide(when == Start::OnFirstUse)
{
    completionCallback = [](const std::string&, const std::string&, const std::string&) {};
    if (when == Start::Now)
        start();
}

ThumbnailQueue::~ThumbnailQueue()
{
    end();
}

void ThumbnailQueue::start()
{
    std::lock_guard<std::mutex> lock(mutex);
    startLocked();
}

void ThumbnailQueue::startLocked()
{
    if (phase == Phase::Running)
        return;
    phase = Phase::Running;
    stopRequested = false;
    nextTicket = nextTurn = stopTurn = 0;
    // The last run's jobs are queued before any new one can be.
    loadPendingJobsLocked();
    for (int i = workerCount(); i > 0; --i)
        workers.emplace_back([this] { run(); });
    if (processWide)
        backgroundwork::atEnd("thumbnail queue", [this] { end(); });
}

void ThumbnailQueue::end()
{
    std::vector<std::thread> joined;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (phase != Phase::Running)
            return;
        // Started again by its next use (a test program that goes on).
        phase = Phase::NotStarted;
        if (!stopRequested)
            stopTurn = nextTurn;
        stopRequested = true;
        wakeup.notify_all();
        turnTaken.notify_all();
        idle.notify_all();
        joined.swap(workers);
    }
    for (std::thread& worker : joined)
        worker.join();
    savePendingJobs();
}

void ThumbnailQueue::enqueue(std::string imagePath, std::string thumbnailPath,
                             std::string imagesetKey, std::string imageKey)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (phase == Phase::NotStarted)
        startLocked();
    jobs.push_back(ThumbnailJob{std::move(imagePath), std::move(thumbnailPath),
                                std::move(imagesetKey), std::move(imageKey)});
    wakeup.notify_one();
}

void ThumbnailQueue::setCompletionCallback(CompletionCallback callback)
{
    if (!callback)
        callback = [](const std::string&, const std::string&, const std::string&) {};
    std::lock_guard<std::mutex> lock(mutex);
    completionCallback = std::move(callback);
}

void ThumbnailQueue::requestStop()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (phase == Phase::NotStarted)
        startLocked();
    if (!stopRequested)
        stopTurn = nextTurn; // the one thumbnail that is still finished
    stopRequested = true;
    wakeup.notify_all();
    turnTaken.notify_all();
    idle.notify_all();
}

bool ThumbnailQueue::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (phase == Phase::NotStarted)
        startLocked();
    return idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return stopRequested || (jobs.empty() && inHand == 0);
    }) && jobs.empty() && inHand == 0;
}

ThumbnailQueue::Taken ThumbnailQueue::takeJob()
{
    std::unique_lock<std::mutex> lock(mutex);
    wakeup.wait(lock, [this] { return stopRequested || !jobs.empty(); });
    Taken taken;
    if (stopRequested) {
        taken.stopped = true;
        return taken;
    }
    taken.job = std::move(jobs.front());
    jobs.pop_front();
    taken.turn = nextTicket++;
    ++inHand;
    return taken;
}

bool ThumbnailQueue::awaitTurn(const Taken& taken)
{
    std::unique_lock<std::mutex> lock(mutex);
    turnTaken.wait(lock, [&] { return stopRequested || nextTurn == taken.turn; });
    if (!stopRequested || taken.turn == stopTurn)
        return true; // the thumbnail in progress is finished, stop or not
    // Not made yet when the shutdown began: kept for the next run, in order.
    unfinished.emplace(taken.turn, taken.job);
    --inHand;
    return false;
}

void ThumbnailQueue::endTurn()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++nextTurn;
    --inHand;
    turnTaken.notify_all();
    if (jobs.empty() && inHand == 0) {
        if (workListLoaded) {
            // Every job of the last run's list is made: the list goes now, not
            // when it was read, so a kill before this point loses none.
            workListLoaded = false;
            storeWorkList(retry);
        }
        idle.notify_all();
    }
}

int ThumbnailQueue::failedWrites() const
{
    return failedWriteCount.load();
}

void ThumbnailQueue::storeWorkList(const std::deque<ThumbnailJob>& pending)
{
    if (pending.empty()) {
        std::remove(kThumbnailWorkFile);
        return;
    }
    // Whole or not at all: the old list stays until the new one is complete.
    const QString path = QString::fromLatin1(kThumbnailWorkFile);
    PendingFile file(path);
    if (QFileInfo(path).isDir() || file.create() != 0) {
        std::cout << "Failed to open file" << std::endl;
        return;
    }
    const std::string text = workListText(pending);
    file.write(text.data(), qint64(text.size()));
    if (const int error = file.commit())
        consoleLog(std::string("Failed writing ") + kThumbnailWorkFile + ": " + std::to_string(pending.size())
                       + " queued thumbnails are not kept (" + writeErrorReason(error).toStdString() + ")",
                   3);
}

void ThumbnailQueue::run()
{
    for (;;) {
        Taken taken = takeJob();
        if (taken.stopped)
            return;
        cv::Mat thumbnail;
        const bool scaled = scaleImage(taken.job, thumbnail);
        if (!awaitTurn(taken))
            return;
        const ThumbnailJob& job = taken.job;
        const int written = scaled ? writeThumbnail(job, thumbnail) : 0;
        if (!scaled || written != 0) {
            // No callback: the owner would look for a file that is not there.
            reportFailedWrite(job.thumbnailPath);
            if (written != 0 && written != kNotEncoded) {
                std::lock_guard<std::mutex> lock(mutex);
                ++failedWriteCount;
                // The picture is good, the disk was full: made again next run.
                if (isDiskFullError(written))
                    retry.push_back(job);
            }
        } else if (!stopRequested) {
            CompletionCallback callback;
            {
                std::lock_guard<std::mutex> lock(mutex);
                callback = completionCallback;
            }
            try {
                callback(job.imagesetKey, job.imageKey, job.thumbnailPath);
            } catch (...) {
                reportFailedWrite(job.thumbnailPath);
            }
        }
        endTurn();
    }
}

void ThumbnailQueue::loadPendingJobs()
{
    std::lock_guard<std::mutex> lock(mutex);
    loadPendingJobsLocked();
}

void ThumbnailQueue::loadPendingJobsLocked()
{
    std::ifstream in(kThumbnailWorkFile, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return;
    try {
        std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                       std::istream_iterator<std::string>()};
        for (std::size_t i = 0; i + 3 < words.size(); i += 4) {
            ThumbnailJob job{decodeField(words[i]), decodeField(words[i + 1]),
                             decodeField(words[i + 2]), decodeField(words[i + 3])};
            // A line naming a thumbnail outside the session tree is skipped.
            if (!pathLiesUnderSessions(job.thumbnailPath))
                continue;
            jobs.push_back(std::move(job));
        }
        wakeup.notify_one();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "Unknown exception" << std::endl;
    }
    in.close();
    // Kept until its jobs are made (endTurn) or saved again at exit.
    workListLoaded = !jobs.empty();
    if (!workListLoaded)
        std::remove(kThumbnailWorkFile);
}

void ThumbnailQueue::savePendingJobs()
{
    std::lock_guard<std::mutex> lock(mutex);
    savePendingJobsLocked();
}

void ThumbnailQueue::savePendingJobsLocked()
{
    for (auto it = unfinished.rbegin(); it != unfinished.rend(); ++it)
        jobs.push_front(std::move(it->second));
    unfinished.clear();
    for (ThumbnailJob& job : retry)
        jobs.push_back(std::move(job));
    retry.clear();
    if (jobs.empty() && !workListLoaded)
        return;
    try {
        storeWorkList(jobs);
        jobs.clear();
        workListLoaded = false;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "Unknown exception" << std::endl;
    }
}
