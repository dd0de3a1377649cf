// Folder import of 5,000 JPEG files through the gallery worker on its own
// thread, against the plain copy-and-thumbnail loop of the intake benchmark
// (addImageToImageset per file). While the worker runs, the GUI thread ticks
// every 10 ms and reads the store (as the tiles do): the longest gap between
// two ticks shows whether the window stays responsive.
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryStore.h"
#include "gallery/GalleryWorker.h"
#include "storage/Database.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 5000;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start)
{
    // A duration of double counts in seconds, so fractions survive without a cast.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes into the current directory, so main must have moved to the temporary directory first. The
// fixed seed gives the same pictures on each run, and the number drawn on each copy makes the
// files differ from one another.
std::vector<std::string> makeSources()
{
    QDir().mkpath("folder");
    std::vector<std::string> sources;
    cv::RNG rng(7);
    cv::Mat base(480, 640, CV_8UC3);
    rng.fill(base, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(base, base, cv::Size(9, 9), 3);
    for (int i = 0; i < kFiles; ++i) {
        cv::Mat image = base.clone();
        cv::putText(image, std::to_string(i), cv::Point(40, 240), cv::FONT_HERSHEY_SIMPLEX, 4, cv::Scalar(255, 255, 255), 6);
        const std::string path = "folder/part_" + std::to_string(i) + ".jpg";
        cv::imwrite(path, image);
        sources.push_back(path);
    }
    return sources;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // Relative paths such as "folder" resolve against the current directory, so it has to change
    // before the store and the sources are made. QTemporaryDir removes its content when main ends.
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    ensureSessionsFolder();
    SessionRecord session(0, newKey(), "Bench", "Local", "Editor");
    session.id = insertSession(&session);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
    setActiveSession(session.key, session.name);
    const std::vector<std::string> sources = makeSources();
    std::printf("%d JPEG files of 640 x 480 in %s\n", kFiles, qPrintable(dir.path()));

    // The plain loop.
    std::unique_ptr<ImagesetRecord> plain(insertImageset("plain", session.key));
    auto start = Clock::now();
    // The caller owns the record that comes back and has no use for it, so it is deleted at once.
    for (int i = 0; i < kFiles; ++i)
        delete addImageToImageset("part_" + std::to_string(i) + ".jpg", sources[i], plain->id, 1);
    const double loopSeconds = secondsSince(start);

    // The worker, on its thread, with the GUI thread ticking.
    QThread thread;
    // The worker has no parent, because moveToThread refuses an object that has one. Its deletion
    // hangs on the thread's finished signal instead.
    auto* worker = new oxel_gui::GalleryWorker();
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    int progressSignals = 0;
    float lastProgress = 0;
    // The context object app lives in the GUI thread, so the lambda is queued there. The two
    // counters are then touched by one thread and need no lock.
    QObject::connect(worker, &oxel_gui::GalleryWorker::importProgress, &app, [&](float p) {
        ++progressSignals;
        lastProgress = p;
    });
    QEventLoop loop;
    bool success = false;
    // Connected before the import is requested, so the end cannot be missed. It too runs in the
    // GUI thread, where it may quit the loop.
    QObject::connect(worker, &oxel_gui::GalleryWorker::signalImportIsDone, &app, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    QElapsedTimer gap;
    qint64 longestGap = 0;
    qint64 ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        // restart returns the milliseconds since the last tick and starts again from zero. Ticks
        // at 10, 20 and 65 ms give a longest gap of 45. The store read below comes after the
        // restart, so its time counts in the following gap.
        longestGap = std::max(longestGap, gap.restart());
        ++ticks;
        countImagesOfImageset(plain->id);
    });
    start = Clock::now();
    // The gap clock must run before the first tick, since restart needs a started timer.
    gap.start();
    tick.start();
    // The queued call runs in the event loop of the worker's thread; a direct call would import on
    // the GUI thread. The absolute path is worked out here, before the call is posted.
    QMetaObject::invokeMethod(worker, [worker, dir = QDir::current().absoluteFilePath("folder")] {
        worker->onStartImportFolders(dir, kFiles, false, false);
    }, Qt::QueuedConnection);
    loop.exec();
    const double workerSeconds = secondsSince(start);
    tick.stop();
    // quit ends the thread's event loop and wait blocks until it is over. A QThread must not be
    // destroyed while it still runs, and the store is closed only afterwards.
    thread.quit();
    thread.wait();

    std::printf("\nplain copy-and-thumbnail loop %8.2f s  %6.0f images/s\n", loopSeconds, kFiles / loopSeconds);
    // The ratio is worker time over loop time: 30 s against 40 s prints 0.75, so below 1 the
    // worker is the faster one.
    std::printf("gallery worker folder import  %8.2f s  %6.0f images/s  ratio %.2f  (%s)\n", workerSeconds,
                kFiles / workerSeconds, workerSeconds / loopSeconds, success ? "done" : "not done");
    std::printf("progress signals %d, last %.3f; GUI ticks %lld, longest gap %lld ms\n", progressSignals,
                double(lastProgress), ticks, longestGap);
    closeLocalDatabase();
    return 0;
}
