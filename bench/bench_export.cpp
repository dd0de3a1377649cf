// Export of an imageset of 10,000 images (two polygons each) as LabelMe and
// COCO on the export dialog's worker thread: the time, how often and how far
// the progress moved, the longest gap of the GUI thread (ticking every 10 ms
// and reading the store, as the window does), a cancel at about a tenth and
// how soon it stops, and the round trip of each output through the importer.
// Then the same images as checked images through the gallery worker.
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "datasets/operations/dialogExportDataset.h"
#include "gallery/GalleryStore.h"
#include "gallery/GalleryWorker.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int kImages = 10000;
// Gives 20,000 annotations in all, one per ROI that the round trip is expected to count.
constexpr int kPolygonsPerImage = 2;

struct Counts
{
    int images = 0;
    int rois = 0;
};

// Both counts are taken under one lock, so they describe the same state of the store. COUNT gives
// exactly one row even when nothing matches, which is why the steps need no check and an unknown
// id yields zeros.
Counts countsOf(int imagesetId)
{
    LocalDbLock lock;
    SQLite::Statement images(localDatabase(), "SELECT COUNT(*) FROM images WHERE imageset_id = ?");
    images.bind(1, imagesetId);
    images.executeStep();
    SQLite::Statement rois(localDatabase(), "SELECT COUNT(*) FROM rois r JOIN images i ON r.image_id = i.id "
                                            "WHERE i.imageset_id = ?");
    rois.bind(1, imagesetId);
    rois.executeStep();
    return {images.getColumn(0).getInt(), rois.getColumn(0).getInt()};
}

// Ordering by id makes the gallery export receive the images in the same order on each run.
std::vector<int> imageIdsOf(int imagesetId)
{
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), "SELECT id FROM images WHERE imageset_id = ? ORDER BY id");
    st.bind(1, imagesetId);
    std::vector<int> ids;
    while (st.executeStep())
        ids.push_back(st.getColumn(0).getInt());
    return ids;
}

// The imageset the last import made.
std::unique_ptr<ImagesetRecord> lastImageset()
{
    // The newest imageset is taken to be the one with the highest id, so call this right after an
    // import and before anything else adds one. On an empty table MAX gives one row holding NULL,
    // which reads as 0. The lock covers only this query and is released before the record is
    // loaded; the caller owns the result.
    int id = 0;
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), "SELECT MAX(id) FROM imagesets");
        if (st.executeStep())
            id = st.getColumn(0).getInt();
    }
    return std::unique_ptr<ImagesetRecord>(selectImagesetById(id));
}

// Writes the small JPEG files and one COCO file describing them. The JSON is streamed record by
// record, with the comma put before each record except the first, so the arrays stay valid without
// knowing which record is last.
void makeDataset(const QString& folder)
{
    QDir().mkpath(folder);
    std::FILE* f = std::fopen(QString(folder + "/annotations.json").toLocal8Bit().constData(), "wb");
    std::fprintf(f, "{\"categories\": [{\"id\": 0, \"name\": \"scratch\", \"supercategory\": \"part_0\"}, "
                    "{\"id\": 1, \"name\": \"dent\", \"supercategory\": \"part_1\"}],\n\"images\": [\n");
    for (int i = 0; i < kImages; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(qRgb(i & 255, (i * 7) & 255, 90));
        const QString name = QString::asprintf("img_%05d.jpg", i);
        image.save(folder + "/" + name, "JPG");
        std::fprintf(f, "%s{\"id\": %d, \"file_name\": \"%s\", \"width\": 64, \"height\": 48}", i ? ",\n" : "", i,
                     qPrintable(name));
    }
    std::fprintf(f, "],\n\"annotations\": [\n");
    // Annotation a belongs to image a / 2 and has category a % 2, so image 3 gets annotations 6
    // and 7, one scratch and one dent. Changing kPolygonsPerImage shifts both the owner and the
    // category mix.
    for (int a = 0; a < kImages * kPolygonsPerImage; ++a) {
        // The offsets keep each 10 x 8 rectangle inside the 64 x 48 picture: x ends at 41 and y at
        // 30 at most. For a = 45 the corner is (17, 8) and the opposite one (27, 16).
        const int x = 2 + a % 30, y = 3 + a % 20;
        std::fprintf(f,
                     "%s{\"id\": %d, \"image_id\": %d, \"category_id\": %d, \"bbox\": [%d, %d, 10, 8], "
                     "\"segmentation\": [[%d, %d, %d, %d, %d, %d, %d, %d]]}",
                     a ? ",\n" : "", a, a / kPolygonsPerImage, a % 2, x, y, x, y, x + 10, y, x + 10, y + 8, x, y + 8);
    }
    std::fprintf(f, "]}\n");
    std::fclose(f);
}

// Runs the GUI thread's loop until done() while ticking every 10 ms.
struct GuiLoop
{
    // The longest time between two ticks, so an undisturbed loop already shows about 10 ms. Ticks
    // at 10, 20 and 65 ms give 45.
    qint64 longestGapMs = 0;
    void run(QEventLoop& loop, int imagesetId)
    {
        QElapsedTimer gap;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart returns the time since the previous tick and starts the next gap in one
            // step. The query below therefore counts towards the following gap, including any time
            // it waits for the store.
            longestGapMs = std::max(longestGapMs, gap.restart());
            countImagesOfImageset(imagesetId);
        });
        gap.start();
        tick.start();
        // Blocks until a signal of the worker quits the loop; the timer has no other way to end
        // it.
        loop.exec();
        tick.stop();
    }
};

// The result of one run, filled by lambdas on the GUI thread. Both export routes share it, but
// only the dialog route sets cancelled, failed and cancelToStopMs.
struct ExportRun
{
    double seconds = 0;
    int progressSignals = 0;
    int lastValue = 0, lastEnd = 0;
    bool finished = false, cancelled = false, failed = false;
    double cancelToStopMs = 0;
    qint64 longestGapMs = 0;
};

// One export through the dialog's worker; with cancelAt > 0 a cancel goes

// Ticks the GUI thread until the export ends, then stops the worker's thread.
void awaitExport(ExportRun& r, QEventLoop& loop, int imagesetId, const QElapsedTimer& clock, QThread& thread)
{
    GuiLoop gui;
    gui.run(loop, imagesetId);
    // The time is read before the thread is shut down, so the teardown is not counted. It does
    // include the wait for the queued start call, as the clock starts before that call is posted.
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.longestGapMs = gui.longestGapMs;
    thread.quit();
    // The callers keep the QThread on their stack, and destroying one that still runs aborts the
    // program, so the wait must come before they return.
    thread.wait();
}

// in once the progress passes that value.
ExportRun runDialogExport(ImportExport::Format format, const ImagesetRecord& set, const QString& out, int cancelAt)
{
    QDir().mkpath(out);
    QThread thread;
    // The worker has no parent, because an object with a parent cannot move to another thread. Its
    // deletion is tied to the end of the thread instead.
    auto* worker = new oxel_train_gui::ExportWorker();
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    ExportRun r;
    QEventLoop loop;
    QElapsedTimer clock, sinceCancel;
    // The loop object serves as the context and lives on the GUI thread, so signals from the
    // worker's thread are queued and these lambdas run inside loop.exec. They can write r without
    // a lock, and a signal sent before the loop starts is not lost.
    QObject::connect(worker, &oxel_train_gui::ExportWorker::SignalExportProgress, &loop, [&](int, int end, int value) {
        ++r.progressSignals;
        r.lastValue = value;
        r.lastEnd = end;
        // sinceCancel is invalid until started, so it also marks that the cancel was sent, and
        // later progress cannot send it again. The threshold is compared with the raw progress
        // value, not with a percentage. With cancelAt 0 no cancel is sent.
        if (cancelAt > 0 && value >= cancelAt && !sinceCancel.isValid()) {
            sinceCancel.start();
            emit worker->cancelRequested();
        }
    });
    QObject::connect(worker, &oxel_train_gui::ExportWorker::SignalExportFinished, &loop, [&] { r.finished = true; });
    QObject::connect(worker, &oxel_train_gui::ExportWorker::signalExportCancelled, &loop, [&] {
        r.cancelled = true;
        if (sinceCancel.isValid())
            r.cancelToStopMs = sinceCancel.nsecsElapsed() / 1e6;
    });
    QObject::connect(worker, &oxel_train_gui::ExportWorker::signalExportFailed, &loop, [&] { r.failed = true; });
    // Only this signal ends the wait; the finished, cancelled and failed handlers just set flags.
    // The worker has to emit it after every outcome, or the loop would run on.
    QObject::connect(worker, &oxel_train_gui::ExportWorker::signalExportIsDone, &loop, &QEventLoop::quit);
    clock.start();
    // Posting the call with the worker as context makes the export run on its thread, which leaves
    // the GUI thread free to tick. Key and folder are captured by value, as the lambda runs after
    // this statement has returned.
    QMetaObject::invokeMethod(
        worker,
        [worker, format, key = QString::fromStdString(set.key), out] {
            worker->onStartExport(format, key, {"part_0", "part_1"}, out, true);
        },
        Qt::QueuedConnection);
    awaitExport(r, loop, set.id, clock, thread);
    return r;
}

// The checked images through the gallery worker, as the items page sends them.
ExportRun runGalleryExport(ImportExport::Format format, const ImagesetRecord& set, const QString& out)
{
    QDir().mkpath(out);
    const std::vector<int> ids = imageIdsOf(set.id);
    QThread thread;
    auto* worker = new oxel_gui::GalleryWorker();
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    ExportRun r;
    QEventLoop loop;
    QObject::connect(worker, &oxel_gui::GalleryWorker::signalDisplayNotificationWithPercentage, &loop,
                     [&](QString, QString, float p, int) {
                         ++r.progressSignals;
                         // The progress arrives as a fraction and is stored in thousandths, so
                         // 0.25 becomes 250 of 1000.
                         r.lastValue = int(p * 1000);
                         r.lastEnd = 1000;
                     });
    QObject::connect(worker, &oxel_gui::GalleryWorker::signalDisplayNotification, &loop,
                     [&](QString text, bool, int, QString) {
                         // The first notification ends the run, and its text alone tells success
                         // from failure.
                         r.finished = text != QStringLiteral("Export failed");
                         loop.quit();
                     });
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(
        worker,
        [worker, format, ids = QVector<int>(ids.begin(), ids.end()), out, key = set.key] {
            // This slot takes the class names as one string with a bar after each name, where the
            // dialog worker takes a list.
            worker->onStartExportImages(ids, format, out, QStringLiteral("part_0|part_1|"), key, true);
        },
        Qt::QueuedConnection);
    awaitExport(r, loop, set.id, clock, thread);
    return r;
}

// Imports the output as a new imageset and counts it. A failed import returns zeros, which cannot
// match the source and so show up as a difference.
Counts reimport(ImportExport::Format format, const QString& out)
{
    bool ok = false;
    // A stream in the failed state drops what is written to it, which keeps the importer's console
    // output out of the results and the timing. clear must follow on every path, before the early
    // return too.
    std::cout.setstate(std::ios::failbit);
    if (format == ImportExport::COCO) {
        ImportExport::CocoImporter importer;
        ok = importer.importFiles({out + "/annotations.json"});
    } else {
        QStringList files;
        for (const QString& name : QDir(out).entryList({"*.json"}, QDir::Files, QDir::Name))
            files << out + "/" + name;
        ImportExport::LabelMeImporter importer;
        ok = importer.importFiles(files);
    }
    std::cout.clear();
    if (!ok)
        return {};
    std::unique_ptr<ImagesetRecord> set = lastImageset();
    return set ? countsOf(set->id) : Counts();
}

// Where the output lies: COCO writes into a folder below the target.
QString outputFolder(ImportExport::Format format, const QString& out)
{
    // LabelMe output lies directly in the target. For COCO the first subfolder holding
    // annotations.json is taken, and with none found the target itself is returned, so the import
    // that follows fails.
    if (format != ImportExport::COCO || QFileInfo::exists(out + "/annotations.json"))
        return out;
    for (const QFileInfo& sub : QDir(out).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo::exists(sub.filePath() + "/annotations.json"))
            return sub.filePath();
    return out;
}

void print(const char* what, const ExportRun& r)
{
    // The lower bound on the seconds avoids a division by zero for a run that ended at once.
    std::printf("%-34s %7.2f s %7.0f images/s  progress signals %5d, last %d/%d  %s  longest GUI gap %lld ms\n",
                what, r.seconds, kImages / std::max(r.seconds, 1e-9), r.progressSignals, r.lastValue, r.lastEnd,
                r.finished ? "finished" : r.cancelled ? "cancelled" : r.failed ? "FAILED" : "?",
                static_cast<long long>(r.longestGapMs));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Queued signals copy their arguments through Qt's meta-type system, where this makes the enum
    // known by name.
    qRegisterMetaType<ImportExport::Format>("ImportExport::Format");
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    ensureSessionsFolder();
    SessionRecord session(0, newKey(), "Bench", "Local", "Editor");
    session.id = insertSession(&session);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
    setActiveSession(session.key, session.name);

    std::fprintf(stderr, "generating %d images in %s ...\n", kImages, qPrintable(dir.path()));
    makeDataset(dir.path() + "/dataset");
    QElapsedTimer clock;
    clock.start();
    std::cout.setstate(std::ios::failbit);
    ImportExport::CocoImporter importer;
    const bool imported = importer.importFiles({dir.path() + "/dataset/annotations.json"});
    std::cout.clear();
    // This record stays the source of every export below. The round trips add further imagesets,
    // so lastImageset would return a different one later.
    std::unique_ptr<ImagesetRecord> set = lastImageset();
    if (!imported || !set) {
        std::printf("the imageset could not be made\n");
        return 1;
    }
    const Counts source = countsOf(set->id);
    std::printf("imageset of %d images, %d ROIs (imported in %.2f s)\n\n", source.images, source.rois,
                clock.nsecsElapsed() / 1e9);

    const struct
    {
        ImportExport::Format format;
        const char* name;
    } formats[] = {{ImportExport::LabelMe, "LabelMe"}, {ImportExport::COCO, "COCO"}};
    for (const auto& f : formats) {
        const QString out = dir.path() + "/out_" + f.name;
        const ExportRun whole = runDialogExport(f.format, *set, out, 0);
        print((std::string("dialog worker, ") + f.name).c_str(), whole);
        const Counts back = reimport(f.format, outputFolder(f.format, out));
        std::printf("%-34s %d of %d images, %d of %d ROIs  %s\n", "  round trip through the importer", back.images,
                    source.images, back.rois, source.rois,
                    back.images == source.images && back.rois == source.rois ? "match" : "DIFFER");

        // kImages / 10 sends the cancel at a progress value of 1000. Each run writes to a folder
        // of its own, so the partial output of this one does not mix with the others.
        const ExportRun cancelled = runDialogExport(f.format, *set, dir.path() + "/cancel_" + f.name, kImages / 10);
        print((std::string("dialog worker, cancel at 10%, ") + f.name).c_str(), cancelled);
        std::printf("%-34s stopped %.0f ms after the cancel, at %d of %d\n", "", cancelled.cancelToStopMs,
                    cancelled.lastValue, cancelled.lastEnd);

        const ExportRun checked = runGalleryExport(f.format, *set, dir.path() + "/checked_" + f.name);
        print((std::string("gallery worker, checked, ") + f.name).c_str(), checked);
        std::printf("\n");
    }
    closeLocalDatabase();
    return 0;
}
