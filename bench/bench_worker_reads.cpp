// GUI reads while the annotation worker removes a component of 10,000 ROIs
// (100 images of 100 ROIs, each with its geometry and state link) on its
// own thread: the longest time one read of the GUI thread takes, and
// whether any read saw the removal half done.
#include "annotation/screen/AnnotateWorker.h"
#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/Schema.h"
#include "storage/StateRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Measures how long database reads on the main thread are held up while another thread deletes
// from the same store. Each round fills the store with a new component, queues its removal to the
// worker and reads in a tight loop until the worker's signal sets an atomic flag. The main thread
// runs no event loop meanwhile, so the flag has to be set from the worker's side. The figures of a
// round travel back in a small result, and the worst of them decide the exit status.
constexpr int kImages = 100;
constexpr int kRoisPerImage = 100;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    // The conversion to a floating-point duration keeps fractions: 1,500,000 ns gives 1.5.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a round needs to know about its data: the key goes to the worker, the ids drive the reads.
struct Store
{
    int imagesetId = 0;
    std::string groupKey;
    std::vector<int> imageIds;
};

// A fresh component with its ROIs over the images of the imageset.
Store fillStore(int round)
{
    // The session, imageset and images are made in round 0 only and reused later; each round adds
    // its own component, state and ROIs. Everything is written in one transaction, which spares a
    // commit for each of the more than 30,000 rows.
    Store s;
    LocalTransaction tx;
    SQLite::Database& db = localDatabase();
    if (round == 0) {
        db.exec("INSERT INTO sessions (key, name, date, type, role_type) VALUES ('s', 'S', datetime('now'), 'Local', 'Editor')");
        db.exec("INSERT INTO imagesets (key, name, session_id, date) VALUES ('i', 'I', 1, datetime('now'))");
        SQLite::Statement image(db, "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, height, channel) "
                                    "VALUES (?, ?, 'h', 'p', 'p', 1, 0, datetime('now'), 640, 480, 3)");
        for (int i = 0; i < kImages; ++i) {
            image.bind(1, newKey());
            image.bind(2, "part_" + std::to_string(i) + ".jpg");
            image.exec();
            image.reset();
        }
    }
    // The literal ids here and in the SQL rely on a new, empty database, where the first imageset
    // gets id 1 and the images get 1 to 100.
    s.imagesetId = 1;
    for (int i = 1; i <= kImages; ++i)
        s.imageIds.push_back(i);
    s.groupKey = newKey();
    SQLite::Statement group(db, "INSERT INTO roi_groups (key, name, imageset_id, is_prediction, hide) VALUES (?, 'Component', 1, 0, 0)");
    group.bind(1, s.groupKey);
    group.exec();
    const long long groupId = db.getLastInsertRowid();
    SQLite::Statement state(db, "INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, 'OK', datetime('now'), ?, '#fff')");
    state.bind(1, newKey());
    state.bind(2, static_cast<int64_t>(groupId));
    state.exec();
    const long long stateId = db.getLastInsertRowid();
    SQLite::Statement roi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, is_approved, is_whole_image_roi, date) "
                              "VALUES (?, 'Roi 1', ?, ?, '', '', 0, 0, 0, datetime('now'))");
    SQLite::Statement geometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, '4', 'POLYGON((0 0,10 0,10 10,0 10,0 0))', ?, datetime('now'))");
    SQLite::Statement link(db, "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)");
    for (int imageId : s.imageIds) {
        for (int r = 0; r < kRoisPerImage; ++r) {
            roi.bind(1, newKey());
            roi.bind(2, imageId);
            roi.bind(3, static_cast<int64_t>(groupId));
            roi.exec();
            // A statement that has run must be reset before it can be bound again.
            roi.reset();
            // Has to be read before the geometry is inserted, because that insert replaces the
            // last row id.
            const long long roiId = db.getLastInsertRowid();
            geometry.bind(1, newKey());
            geometry.bind(2, static_cast<int64_t>(roiId));
            geometry.exec();
            geometry.reset();
            link.bind(1, static_cast<int64_t>(roiId));
            link.bind(2, static_cast<int64_t>(stateId));
            link.exec();
            link.reset();
        }
    }
    // Committed before the removal is queued, so the worker's thread finds the complete component.
    tx.commit();
    return s;
}

// Times are in milliseconds. The longest, the mean and the count cover only reads begun before the
// removal was seen to end, while half-done listings are counted over all reads of the loop.
struct Result
{
    double removalMs = 0;
    double longestReadMs = 0;
    double meanReadMs = 0;
    int reads = 0;
    int halfSeen = 0;
};

// What the annotation screen reads while it waits: the shown image's ROIs
// and the components of the imageset.
Result removeWhileReading(oxel_gui::AnnotateWorker* worker, const Store& s)
{
    Result r;
    std::atomic<bool> done{false};
    // The direct connection runs the lambda in the thread that emits the signal. Success and
    // failure both set the flag, or a failed removal would leave the loop running for ever.
    auto finished = QObject::connect(worker, &oxel_gui::AnnotateWorker::signalRemoveComponentRoisCompleted, worker,
                                     [&done] { done = true; }, Qt::DirectConnection);
    auto failed = QObject::connect(worker, &oxel_gui::AnnotateWorker::signalRemoveComponentRoisFailed, worker,
                                   [&done](QString) { done = true; }, Qt::DirectConnection);
    const auto start = Clock::now();
    // Queued, so the removal runs in the worker's thread and this call returns at once; the
    // removal time therefore includes the wait in the queue.
    QMetaObject::invokeMethod(worker, "RemoveComponentRois", Qt::QueuedConnection, Q_ARG(std::string, s.groupKey));
    double total = 0;
    size_t next = 0;
    while (!done.load()) {
        // Walks the images in turn and starts over: with 100 images, read 100 is image 0 of the
        // list again.
        const int imageId = s.imageIds[next++ % s.imageIds.size()];
        // Asked again just before the read, as the removal may have ended since the loop's test. A
        // read that begins during the removal and ends after it still counts in full.
        const bool during = !done.load();
        const auto readStart = Clock::now();
        std::vector<RoiRecord*> rois = selectRoisOfImage(imageId);
        std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(s.imagesetId);
        // One read is both queries together, the ROIs and the components.
        const double ms = msSince(readStart);
        if (during) {
            r.longestReadMs = std::max(r.longestReadMs, ms);
            total += ms;
            ++r.reads;
        }
        // All of the image's ROIs or none of them, never a part.
        if (rois.size() != 0 && rois.size() != static_cast<size_t>(kRoisPerImage))
            ++r.halfSeen;
        // The queries hand over plain pointers, so each listing is freed here before the next
        // read.
        for (RoiRecord* roi : rois)
            delete roi;
        for (RoiGroupRecord* group : groups)
            delete group;
    }
    // Taken once the loop has noticed the flag, so it can include the rest of the last read.
    r.removalMs = msSince(start);
    r.meanReadMs = r.reads > 0 ? total / r.reads : 0;
    // The lambdas refer to the local flag, so they must be disconnected before this function
    // returns and the flag is gone.
    QObject::disconnect(finished);
    QObject::disconnect(failed);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    oxel_gui::registerAnnotateWorkerTypes();

    QThread thread;
    auto* worker = new oxel_gui::AnnotateWorker();
    // Moving is possible because the worker has no parent; its queued calls then run in that
    // thread's event loop. It is deleted when the thread finishes.
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();

    double longest = 0;
    int halfSeen = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Store s = fillStore(round);
        const Result r = removeWhileReading(worker, s);
        std::printf("round %d: removal of %d ROIs %.1f ms; %d GUI reads, mean %.2f ms, longest %.1f ms; "
                    "half-done listings seen: %d\n",
                    round + 1, kImages * kRoisPerImage, r.removalMs, r.reads, r.meanReadMs, r.longestReadMs,
                    r.halfSeen);
        longest = std::max(longest, r.longestReadMs);
        halfSeen += r.halfSeen;
        // ROIs left over would also upset the next round: 100 old and 100 new make 200 for an
        // image, which the all-or-none check counts as half done.
        std::vector<RoiRecord*> left = selectRoisOfImage(s.imageIds.front());
        if (!left.empty())
            std::printf("round %d: %zu ROIs of the first image left after the removal\n", round + 1, left.size());
        for (RoiRecord* roi : left)
            delete roi;
    }
    std::printf("longest GUI read wait: %.1f ms (limit 100 ms); half-done listings: %d\n", longest, halfSeen);

    // The thread must have ended before its object is destroyed at the end of main, so quitting is
    // followed by a wait.
    thread.quit();
    thread.wait();
    // The limit is strict, so 99.9 ms passes and 100.0 ms does not. A single half-done listing in
    // any round is enough to fail.
    return longest < 100.0 && halfSeen == 0 ? 0 : 1;
}
