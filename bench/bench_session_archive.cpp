// Session archive of 10,000 images: export and import through the session
// exporter and importer, against zipping and unzipping the same files with
// the zip and unzip tools (deflate at their default level, as ours).
#include "core/Keys.h"
#include "session_exchange/OxelSessionExporter.h"
#include "session_exchange/OxelSessionImporter.h"
#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "storage/StateRows.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kImages = 10000;

// Distinct pictures so that deflate has real work: a gradient with noise.
QByteArray jpegBytes(int i)
{
    QImage image(320, 240, QImage::Format_RGB32);
    // Seeded by the picture number alone, so a given i yields the same pixels in each run. The
    // unsigned arithmetic wraps at 32 bits.
    quint32 seed = 2166136261u ^ quint32(i);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Red is a gradient shifted by i and green one over the rows. The shift by 26 leaves
            // the top six bits of the seed, so the noise in blue ranges from 0 to 63.
            image.setPixel(x, y, qRgb((x + i) & 255, (y * 2) & 255, int(seed >> 26)));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// A session of kImages images with one ROI each, written straight as rows.
int makeSession(qint64* bytes)
{
    // Parents come first: the imageset needs the session's key, the group the imageset's id, and
    // the state the group's id. The unique_ptrs free the returned records; the rows stay.
    const int sessionId = createLocalSession("Bench");
    std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
    std::unique_ptr<ImagesetRecord> set(insertImageset("parts", session->key));
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(set->id, "Screw", "#ff0000", false, false));
    std::unique_ptr<StateRecord> ok(insertState(group->id, "ok", "#00ff00"));
    const std::string folder = imagesetFolderPath(sessionId, set->id);
    *bytes = 0;
    // Spans all image and ROI inserts, so SQLite commits once and not for every row.
    LocalTransaction transaction;
    for (int i = 0; i < kImages; ++i) {
        const std::string key = newKey();
        const std::string name = "part_" + std::to_string(i) + ".jpg";
        const std::string imageFolder = folder + "/img_" + key;
        QDir().mkpath(QString::fromStdString(imageFolder));
        // 500 different pictures, each used 20 times: images 3 and 503 hold the same bytes. Zip
        // compresses every entry separately, so the repeats do not shrink the archive.
        const QByteArray picture = jpegBytes(i % 500);
        QFile file(QString::fromStdString(imageFolder + "/" + name));
        file.open(QIODevice::WriteOnly);
        file.write(picture);
        *bytes += picture.size();
        // Width and height must match the picture jpegBytes draws, 320 by 240.
        ImageRecord image(0, key, name, "", imageFolder + "/" + name, imageFolder + "/th_" + name, set->id, 1, 320,
                          240, 4);
        const int id = insertImage(&image);
        std::unique_ptr<RoiRecord> roi(addRoiWithGeometry("Roi", id, group->id, true, false, false, "rect",
                                                          "POLYGON((1 1,40 1,40 30,1 30,1 1))", ok->id));
    }
    transaction.commit();
    return sessionId;
}

// Runs a local event loop until the signal arrives or the time is up, and returns whether it
// arrived. A signal emitted before this call is missed, so the source must emit it later, while
// the loop is running.
template <class Source, class Signal>
bool waitForSignal(Source* source, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    bool fired = false;
    // The loop is the context object: the lambda runs on the loop's thread, and the connection
    // ends with the loop, so the captured locals cannot be used after return.
    QObject::connect(source, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    // Also tied to the loop, so a timer still pending when the signal came first does nothing
    // later.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// Returns the wall time in seconds, including the start of the process. A non-zero exit code is
// printed and leaves the returned time as it is.
double runTool(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    // -1 waits without a limit; the default would give up after 30 seconds.
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::printf("%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir work;
    // Must come before the database and the sessions folder are created, so that relative paths
    // land in the temporary folder. The zip call below relies on finding sessions/ there.
    QDir::setCurrent(work.path());
    initializeLocalDatabase();
    ensureSessionsFolder();

    std::printf("making %d images...\n", kImages);
    qint64 bytes = 0;
    const int sessionId = makeSession(&bytes);
    std::printf("%d images, %.1f MB of JPEG files\n", kImages, bytes / 1e6);
    const QString archive = work.filePath("bench.zip");

    ImportExport::OxelSessionExporter exporter;
    int exportReports = 0;
    QObject::connect(&exporter, &ImportExport::OxelSessionExporter::exportProgress, [&](float) { ++exportReports; });
    QElapsedTimer clock;
    // Started before the call, so work done inside exportSession itself counts too.
    clock.start();
    exporter.exportSession(sessionId, archive);
    bool ok = false;
    // Connected ahead of the connection in waitForSignal, so ok is set before the loop is told to
    // quit. The wait is limited to one hour.
    QObject::connect(&exporter, &ImportExport::OxelSessionExporter::exportDone, [&](bool s) { ok = s; });
    waitForSignal(&exporter, &ImportExport::OxelSessionExporter::exportDone, 3600000);
    const double exportSeconds = clock.elapsed() / 1000.0;
    std::printf("export: %.2f s (%s, %d progress reports, archive %.1f MB)\n", exportSeconds, ok ? "ok" : "FAILED",
                exportReports, QFileInfo(archive).size() / 1e6);

    // The relative path is resolved against the working directory passed as the last argument.
    const double zipSeconds =
        runTool("zip", {"-q", "-r", work.filePath("tool.zip"), QStringLiteral("sessions/ses_%1").arg(sessionId)},
                work.path());
    std::printf("zip -r of the same files: %.2f s (archive %.1f MB)\n", zipSeconds,
                QFileInfo(work.filePath("tool.zip")).size() / 1e6);

    ImportExport::OxelSessionImporter importer;
    int importReports = 0;
    bool imported = false;
    QObject::connect(&importer, &ImportExport::OxelSessionImporter::importProgress, [&](float) { ++importReports; });
    // Both connections are made before the clock restarts and the import begins, so they cost no
    // measured time and miss no report.
    QObject::connect(&importer, &ImportExport::OxelSessionImporter::importDone, [&](bool s) { imported = s; });
    clock.restart();
    importer.importArchive(archive);
    waitForSignal(&importer, &ImportExport::OxelSessionImporter::importDone, 3600000);
    const double importSeconds = clock.elapsed() / 1000.0;
    int readable = 0;
    // The import adds a session beside the exported one, so the original id is skipped and only
    // imported images are counted. The select functions hand over raw pointers, which are deleted
    // here at each level.
    for (SessionRecord* s : selectSessionsOrderedBy("id")) {
        if (s->id != sessionId)
            for (ImagesetRecord* set : selectImagesetsOfSession(s->id, "id")) {
                for (ImageRecord* image : selectImagesOfImageset(set->id)) {
                    // The condition adds 1 for an image with a positive width whose thumbnail file
                    // exists. A full import should reach kImages.
                    readable += image->width > 0 && QFileInfo::exists(QString::fromStdString(image->th_path));
                    delete image;
                }
                delete set;
            }
        delete s;
    }
    std::printf("import: %.2f s (%s, %d progress reports, %d pictures with thumbnails)\n", importSeconds,
                imported ? "ok" : "FAILED", importReports, readable);

    QDir().mkpath(work.filePath("unzipped"));
    // Unpacks the archive the importer has just read, so both times are for the same input.
    const double unzipSeconds = runTool("unzip", {"-q", archive, "-d", work.filePath("unzipped")}, work.path());
    std::printf("unzip of the archive: %.2f s\n", unzipSeconds);
    // Above 1 means slower than the tool: an export of 6 s against a zip of 3 s prints 2.00.
    std::printf("export / zip = %.2f, import / unzip = %.2f\n", exportSeconds / zipSeconds,
                importSeconds / unzipSeconds);
    // Closed while the temporary folder still exists; work removes it when main returns.
    closeLocalDatabase();
    // Success needs both done signals to report true. The tools' exit codes and the thumbnail
    // count are only printed.
    return ok && imported ? 0 : 1;
}
