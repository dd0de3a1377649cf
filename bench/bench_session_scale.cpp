// A session at the store-at-scale size (100,000 images, 300,000 ROIs on
// 60,000 of them, one annotation set of three states) exported as a session
// archive and imported again into a fresh store: the row counts of both
// sides must agree. Each side runs in a process of its own, which reports
// its time and peak resident memory; the last lines give the import's time
// against the export's, the cores and the load. A first argument sets the
// number of images (the ROIs follow in proportion), e.g.
//   scripts/bench session_scale 20000
#include "bench/BenchMemory.h"
#include "bench/BenchSessionImport.h"
#include "core/Keys.h"
#include "session_exchange/OxelSessionExporter.h"
#include "session_exchange/OxelSessionImporter.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Plays parent and child in one program: the parent starts itself again for each step, with --fill
// to write a session's rows and pictures into a store, --export to pack that session and --import
// to read the archive into a second store. The steps run in that order, and a failed one ends the
// run, since the next needs its result. Figures get back to the parent as printed lines, so the
// children's wording and the prefixes and pattern searched for here must change together.
constexpr int kImages = 100000;
constexpr int kRoisPerAnnotatedImage = 5;
// Compared with the peaks of both export and import; 256 * 1024 = 262144 KiB. The last printed
// line names the limit as 256 MiB in its own text, so change both together.
constexpr qint64 kPeakLimitKiB = 256 * 1024;

QByteArray png(int i)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(i % 256, (i / 256) % 256, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The rows of one session, as both sides count them.
std::string countsOf(int sessionId)
{
    // Each condition wraps the one before, from session to imagesets, annotation sets and ROIs, so
    // rows of other sessions in the same store are not counted.
    const std::string in = " IN (SELECT id FROM imagesets WHERE session_id = " + std::to_string(sessionId) + ")";
    const std::string groups = " IN (SELECT id FROM roi_groups WHERE imageset_id" + in + ")";
    const std::string rois = " IN (SELECT id FROM rois WHERE roi_group_id" + groups + ")";
    const std::pair<const char*, std::string> counts[] = {
        {"imagesets", "SELECT COUNT(*) FROM imagesets WHERE session_id = " + std::to_string(sessionId)},
        {"images", "SELECT COUNT(*) FROM images WHERE imageset_id" + in},
        {"annotation sets", "SELECT COUNT(*) FROM roi_groups WHERE imageset_id" + in},
        {"states", "SELECT COUNT(*) FROM states WHERE group_id" + groups},
        {"ROIs", "SELECT COUNT(*) FROM rois WHERE roi_group_id" + groups},
        {"geometries", "SELECT COUNT(*) FROM geometries WHERE roi_id" + rois},
        {"state links", "SELECT COUNT(*) FROM roi_states WHERE roi_id" + rois},
    };
    // One line of text, since main compares the sides as strings; ids stay out of it. Five images
    // give: imagesets 1, images 5, annotation sets 1, states 3, ROIs 15, geometries 15, state
    // links 15.
    std::string text;
    for (const auto& [what, sql] : counts)
        text += std::string(text.empty() ? "" : ", ") + what + " "
                + std::to_string(localDatabase().execAndGet(sql).getInt());
    return text;
}

// The session as rows and picture files, written straight into the store.
int fillStore(int images)
{
    LocalTransaction tx;
    SQLite::Database& db = localDatabase();
    db.exec("INSERT INTO sessions (key, name, date, type, role_type) VALUES ('s', 'Scale', datetime('now'), 'Local', 'Editor')");
    const int sessionId = static_cast<int>(db.getLastInsertRowid());
    // The literal 1 here and in the inserts below counts on empty tables, where the first row gets
    // id 1. In a store with older rows it would name the wrong parent.
    db.exec("INSERT INTO imagesets (key, name, session_id, date) VALUES ('i', 'parts', 1, datetime('now'))");
    const int imagesetId = static_cast<int>(db.getLastInsertRowid());
    db.exec("INSERT INTO roi_groups (key, name, imageset_id, is_prediction, hide, parent_color) "
            "VALUES ('g', 'Component', 1, 0, 0, '#ff0000')");
    const char* states[] = {"OK", "Scratch", "Dent"};
    for (const char* state : states) {
        SQLite::Statement st(db, "INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, ?, datetime('now'), 1, '#ffffff')");
        st.bind(1, newKey());
        st.bind(2, state);
        st.exec();
    }
    SQLite::Statement image(db, "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, height, channel) "
                                "VALUES (?, ?, 'h', ?, ?, ?, ?, datetime('now'), 64, 48, 4)");
    SQLite::Statement roi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, is_approved, is_whole_image_roi, date) "
                              "VALUES (?, ?, ?, 1, '', '', 0, 0, 0, datetime('now'))");
    SQLite::Statement geometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, 'rect', ?, ?, datetime('now'))");
    SQLite::Statement link(db, "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)");
    const std::string folder = imagesetFolderPath(sessionId, imagesetId);
    for (int i = 1; i <= images; ++i) {
        const std::string key = newKey();
        const std::string name = "part_" + std::to_string(i) + ".png";
        const std::string imageFolder = folder + "/img_" + key;
        QDir().mkpath(QString::fromStdString(imageFolder));
        QFile file(QString::fromStdString(imageFolder + "/" + name));
        file.open(QIODevice::WriteOnly);
        file.write(png(i));
        file.close();
        image.bind(1, key);
        image.bind(2, name);
        image.bind(3, imageFolder + "/" + name);
        image.bind(4, imageFolder + "/th_" + name);
        image.bind(5, imagesetId);
        image.bind(6, i % 4);
        image.exec();
        // SQLite takes new values for a statement only after a reset, so every exec in this loop
        // is followed by one.
        image.reset();
        // Has to be read before the ROI inserts, each of which replaces the connection's last row
        // id.
        const int imageId = static_cast<int>(db.getLastInsertRowid());
        // Leaves out numbers with a remainder of 3 or 4, so three images in five get ROIs: of 1 to
        // 5 these are 1, 2 and 5. The total printed by main rests on this rule.
        if (i % 5 >= 3)
            continue;
        for (int r = 0; r < kRoisPerAnnotatedImage; ++r) {
            roi.bind(1, newKey());
            roi.bind(2, "Roi " + std::to_string(r + 1));
            roi.bind(3, imageId);
            roi.exec();
            roi.reset();
            const long long roiId = db.getLastInsertRowid();
            // Sets the rectangles side by side, 8 wide and 2 apart: x is 2, 12, 22, 32, 42, and
            // the last one ends at 50, inside the width of 64. The ring repeats its first point,
            // as a WKT polygon must be closed.
            const int x = 2 + 10 * r;
            geometry.bind(1, newKey());
            geometry.bind(2, "POLYGON((" + std::to_string(x) + " 2," + std::to_string(x + 8) + " 2," + std::to_string(x + 8)
                                 + " 30," + std::to_string(x) + " 30," + std::to_string(x) + " 2))");
            geometry.bind(3, static_cast<int64_t>(roiId));
            geometry.exec();
            geometry.reset();
            link.bind(1, static_cast<int64_t>(roiId));
            // Goes round the state ids 1 to 3: the five ROIs of image 1 get 2, 3, 1, 2, 3.
            link.bind(2, 1 + (i + r) % 3);
            link.exec();
            link.reset();
        }
    }
    tx.commit();
    return sessionId;
}

int fillChild(int images)
{
    initializeLocalDatabase();
    ensureSessionsFolder();
    QElapsedTimer timer;
    timer.start();
    const int sessionId = fillStore(images);
    std::printf("store filled in %.1f s: %s\n", timer.elapsed() / 1000.0, countsOf(sessionId).c_str());
    closeLocalDatabase();
    return 0;
}

// Session 1 is the one the fill child left in this same folder. The worker is called directly, and
// ok stays false unless done reports success before work returns.
int exportChild(const QString& archive)
{
    initializeLocalDatabase();
    ImportExport::ExportWorker worker;
    bool ok = false;
    QString reason;
    QObject::connect(&worker, &ImportExport::ExportWorker::done, [&](bool success) { ok = success; });
    QObject::connect(&worker, &ImportExport::ExportWorker::exportFailed, [&](const QString& r) { reason = r; });
    QElapsedTimer timer;
    timer.start();
    worker.work(1, archive);
    std::printf("export %s in %.1f s, peak resident %lld KiB, archive %.1f MiB%s%s\n", ok ? "done" : "FAILED",
                timer.elapsed() / 1000.0, peakResidentKiB(), QFileInfo(archive).size() / 1048576.0,
                reason.isEmpty() ? "" : ": ", qPrintable(reason));
    std::printf("exported: %s\n", countsOf(1).c_str());
    closeLocalDatabase();
    return ok ? 0 : 1;
}

// Prints only the counts itself; the line with time and peak that sideFigures looks for has to
// come from runSessionImport.
int importChild(const QString& archive)
{
    initializeLocalDatabase();
    ensureSessionsFolder();
    const bool ok = runSessionImport(archive);
    // The newest session is taken as the one just imported; without any, COALESCE turns the NULL
    // of MAX into 0.
    const int sessionId = localDatabase().execAndGet("SELECT COALESCE(MAX(id), 0) FROM sessions").getInt();
    std::printf("imported: %s\n", countsOf(sessionId).c_str());
    closeLocalDatabase();
    return ok ? 0 : 1;
}

// Runs this program as a child in folder; its output, or "" when it failed.
QString runChild(const QString& folder, const QStringList& args)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    // Error messages join the normal output. The wait below has no time limit, and the text
    // appears only once the child has ended.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(child.readAll());
    std::printf("%s", qPrintable(out));
    std::fflush(stdout);
    // Empty means failure to the callers; a child that succeeds has printed at least its counts,
    // so its output is not empty.
    return child.exitCode() == 0 ? out : QString();
}

QString countsLine(const QString& out, const QString& prefix)
{
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

// Seconds and peak KiB of the child's "export done in …" or "import done in …" line.
bool sideFigures(const QString& out, const QString& side, double* seconds, qint64* peakKiB)
{
    // The multiline option lets ^ match at each line's start, as the figures may follow other
    // output. Without a match both results keep their old values.
    const QRegularExpression line(QLatin1Char('^') + side
                                  + QStringLiteral(" done in ([0-9.]+) s, peak resident ([0-9]+) KiB"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(out);
    if (!m.hasMatch())
        return false;
    *seconds = m.captured(1).toDouble();
    *peakKiB = m.captured(2).toLongLong();
    return true;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Child modes come first and need exactly one more argument. Anything else must be a positive
    // number, so abc, 0 or a lone --fill leads to the usage text and exit code 2.
    const QString mode = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc == 3 && mode == QLatin1String("--fill"))
        return fillChild(QString::fromLocal8Bit(argv[2]).toInt());
    if (argc == 3 && mode == QLatin1String("--export"))
        return exportChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && mode == QLatin1String("--import"))
        return importChild(QString::fromLocal8Bit(argv[2]));
    bool sized = true;
    const int images = argc >= 2 ? mode.toInt(&sized) : kImages;
    if (!sized || images <= 0) {
        std::fprintf(stderr, "usage: %s [number of images, default %d]\n", argv[0], kImages);
        return 2;
    }
    // Counts as fillStore does: three annotated images for each full five, at most two from the
    // rest. Seven images give 3 + 2 = 5, so 25 ROIs.
    std::printf("session of %d images, %d ROIs; %d cores, load %s\n", images,
                (images / 5 * 3 + std::min(images % 5, 2)) * kRoisPerAnnotatedImage, QThread::idealThreadCount(),
                qPrintable(loadAverage()));
    std::fflush(stdout);

    QTemporaryDir work;
    const QString source = QDir(work.path()).filePath(QStringLiteral("source"));
    const QString target = QDir(work.path()).filePath(QStringLiteral("target"));
    QDir().mkpath(source);
    QDir().mkpath(target);
    const QString archive = QDir(work.path()).filePath(QStringLiteral("scale.zip"));
    if (runChild(source, {QStringLiteral("--fill"), QString::number(images)}).isEmpty())
        return 1;
    const QString exported = runChild(source, {QStringLiteral("--export"), archive});
    if (exported.isEmpty())
        return 1;
    const QString imported = runChild(target, {QStringLiteral("--import"), archive});
    if (imported.isEmpty())
        return 1;
    const QString before = countsLine(exported, QStringLiteral("exported: "));
    const QString after = countsLine(imported, QStringLiteral("imported: "));
    // Two missing lines would compare equal, hence the test for an empty one.
    const bool same = !before.isEmpty() && before == after;
    std::printf("counts %s\n", same ? "equal" : "DIFFER");
    double exportSeconds = 0, importSeconds = 0;
    qint64 exportPeak = 0, importPeak = 0;
    // Times are printed with one decimal, so a very short export reads as 0.0 and is turned down
    // before the division below.
    if (!sideFigures(exported, QStringLiteral("export"), &exportSeconds, &exportPeak)
        || !sideFigures(imported, QStringLiteral("import"), &importSeconds, &importPeak) || exportSeconds <= 0)
        return 1;
    // A ratio above 1 means the import took longer. A peak over the limit changes only this text;
    // the exit code depends on the counts.
    std::printf("import/export time %.2f (import %.1f s, export %.1f s); peak resident import %lld KiB, "
                "export %lld KiB (%s 256 MiB); %d cores, load %s\n",
                importSeconds / exportSeconds, importSeconds, exportSeconds, importPeak, exportPeak,
                importPeak < kPeakLimitKiB && exportPeak < kPeakLimitKiB ? "both under" : "NOT both under",
                QThread::idealThreadCount(), qPrintable(loadAverage()));
    return same ? 0 : 1;
}
