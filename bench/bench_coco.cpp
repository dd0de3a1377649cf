// COCO import at scale: a generated dataset of 10,000 small JPEG images and
// 100,000 polygons. (a) The whole import against a plain loop of the same
// image copies and thumbnails; (b) the import's peak memory (VmHWM of a
// child process, above its level before the import) against the size of
// the annotation file; (c) an annotation file of about 300 MB.
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/CocoImporter.h"
#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>

namespace {

// OXEL_BENCH_COCO_IMAGES gives a smaller size (for a run under callgrind);
// the polygons stay ten per image.
int imagesOfRun()
{
    // An unset variable or one that is not a number reads as 0 and, like a negative one, falls
    // back to 10,000.
    const int n = qEnvironmentVariableIntValue("OXEL_BENCH_COCO_IMAGES");
    return n > 0 ? n : 10000;
}
const int kImages = imagesOfRun();
const int kPolygons = 10 * kImages;
constexpr int kPointsPerPolygon = 8;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Skips the six characters of "VmHWM:"; stol passes over the blanks and stops at the unit, so
// "VmHWM:  5120 kB" gives 5120. The mark never falls while a process lives, which is why each
// import gets a process of its own.
long vmHwmKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

QString g_root;         // temp folder of the whole run
// Set by BM_PlainCopyAndThumbnail and read by BM_CocoImport; stays 0 when a filter leaves the
// former out.
double g_plainSeconds = 0;

// Writes the JSON piece by piece, so even the large file never sits in memory as a whole.
// Separators go before every element but the first, since JSON allows no trailing comma.
void writeAnnotations(const QString& path, int images, int polygons, int points, std::mt19937& rng)
{
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    std::uniform_real_distribution<double> coord(0.0, 60.0);
    std::fprintf(f, "{\"info\": {\"description\": null}, \"licences\": [], \"type\": \"instances\",\n"
                    "\"categories\": [");
    for (int c = 0; c < 6; ++c)
        std::fprintf(f, "%s{\"id\": %d, \"name\": \"defect_%d\", \"supercategory\": \"part_%d\"}",
                     c ? ", " : "", c, c, c % 2);
    std::fprintf(f, "],\n\"images\": [\n");
    // The four backslashes become two in the JSON and one in the parsed name, so the importer gets
    // Windows-style paths such as JPEGImages\img_00012.jpg.
    for (int i = 0; i < images; ++i)
        std::fprintf(f, "%s{\"id\": %d, \"file_name\": \"JPEGImages\\\\img_%05d.jpg\", \"width\": 64, "
                        "\"height\": 48, \"license\": 0}",
                     i ? ",\n" : "", i, i % kImages);
    std::fprintf(f, "],\n\"annotations\": [\n");
    for (int a = 0; a < polygons; ++a) {
        // The remainder deals the polygons out in turn: with 100,000 of them for 10,000 images,
        // image 7 gets number 7, 10007, 20007 and so on, ten in all.
        std::fprintf(f, "%s{\"id\": %d, \"image_id\": %d, \"category_id\": %d, \"iscrowd\": 0, "
                        "\"area\": 100.0, \"bbox\": [1, 2, 30, 40], \"segmentation\": [[",
                     a ? ",\n" : "", a, a % images, a % 6);
        for (int p = 0; p < points; ++p)
            std::fprintf(f, "%s%.2f, %.2f", p ? ", " : "", coord(rng), coord(rng));
        std::fprintf(f, "]]}");
    }
    std::fprintf(f, "]}\n");
    std::fclose(f);
}

void makeDataset()
{
    const QString images = g_root + "/dataset/JPEGImages";
    QDir().mkpath(images);
    // The fixed seed makes a newly generated dataset equal to the last one.
    std::mt19937 rng(11);
    for (int i = 0; i < kImages; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgb((x * 4 + i) & 255, (y * 5) & 255, (i * 13) & 255));
        image.save(images + QString::asprintf("/img_%05d.jpg", i), "JPG");
    }
    writeAnnotations(g_root + "/dataset/annotations.json", kImages, kPolygons, kPointsPerPolygon, rng);
    // About 300 MB: few images, long polygons.
    QDir().mkpath(g_root + "/large/JPEGImages");
    for (int i = 0; i < 100; ++i)
        QFile::copy(images + QString::asprintf("/img_%05d.jpg", i),
                    g_root + QString::asprintf("/large/JPEGImages/img_%05d.jpg", i));
    // 23,000 polygons of 1,000 points are 23 million points at up to 14 bytes each, a little over
    // 300 MB. This file has to be written last, because main takes its presence as the sign that
    // both datasets are complete.
    writeAnnotations(g_root + "/large/annotations.json", 100, 23000, 1000, rng);
}

// The same copies and thumbnails as the import, without anything else.
void BM_PlainCopyAndThumbnail(benchmark::State& state)
{
    for (auto _ : state) {
        const QString out = g_root + "/plain";
        // QFile::copy does not overwrite, so files of an earlier run would turn the copies into
        // failures. The clearing happens before the clock starts.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const auto start = Clock::now();
        for (int i = 0; i < kImages; ++i) {
            const QString name = QString::asprintf("img_%05d.jpg", i);
            const QString folder = out + "/img_" + QString::number(i);
            QDir().mkdir(folder);
            QFile::copy(g_root + "/dataset/JPEGImages/" + name, folder + "/" + name);
            const QImage image(folder + "/" + name);
            // Fits the image into 256 x 256 and keeps its shape: 64 x 48 becomes 256 x 192.
            image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .save(folder + "/th_" + name);
        }
        g_plainSeconds = secondsSince(start);
        state.SetIterationTime(g_plainSeconds);
    }
    state.counters["images"] = kImages;
}

// What the child's RESULT line says. The defaults stand for a failure, so a child that ends
// without that line counts as one.
struct ChildResult
{
    bool ok = false;
    double seconds = 0;
    long hwmBeforeKiB = 0;
    long hwmAfterKiB = 0;
    std::string message;
};

// Starts this same program again with --coco-import-child, which main passes on to childImport.
// The work folder is emptied before the run and removed after it, so no import finds the data of
// another.
ChildResult runChild(const QString& dataset)
{
    const QString work = g_root + "/work_" + QFileInfo(dataset).fileName();
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QProcess child;
    // The child reports its phases on stderr; kept apart, they cannot get into the RESULT line
    // read from stdout.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--coco-import-child", dataset + "/annotations.json", work});
    child.waitForFinished(-1);
    ChildResult r;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> f = line.mid(7).split(' ');
        // "RESULT 1 12.345 20480 51200 |" gives success, 12.345 seconds and the two peaks in KiB.
        // The message is taken from behind the bar instead of from these fields, because it may
        // contain blanks.
        if (f.size() >= 4) {
            r.ok = f[0] == "1";
            r.seconds = f[1].toDouble();
            r.hwmBeforeKiB = f[2].toLong();
            r.hwmAfterKiB = f[3].toLong();
            r.message = line.mid(7).split('|').value(1).toStdString();
        }
    }
    QDir(work).removeRecursively();
    return r;
}

void reportImport(benchmark::State& state, const ChildResult& r, const QString& file)
{
    const double fileMiB = QFileInfo(file).size() / 1048576.0;
    // The rise leaves out what the process needed before the import: from 20480 to 51200 KiB is 30
    // MiB, which for a file of 10 MiB gives a peak_over_file of 3.
    const double peakMiB = (r.hwmAfterKiB - r.hwmBeforeKiB) / 1024.0;
    state.counters["imported"] = r.ok ? 1 : 0;
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_rise_MiB"] = peakMiB;
    state.counters["peak_total_MiB"] = r.hwmAfterKiB / 1024.0;
    state.counters["peak_over_file"] = fileMiB > 0 ? peakMiB / fileMiB : 0;
    if (!r.ok)
        state.SetLabel("failed: " + r.message);
}

void BM_CocoImport(benchmark::State& state)
{
    for (auto _ : state) {
        const ChildResult r = runChild(g_root + "/dataset");
        state.SetIterationTime(r.seconds);
        reportImport(state, r, g_root + "/dataset/annotations.json");
        // Needs the plain loop to have run earlier in this process; without it the counter shows
        // 0.
        state.counters["over_plain_loop"] = g_plainSeconds > 0 ? r.seconds / g_plainSeconds : 0;
    }
}

void BM_CocoImport300MB(benchmark::State& state)
{
    for (auto _ : state) {
        const ChildResult r = runChild(g_root + "/large");
        state.SetIterationTime(r.seconds);
        reportImport(state, r, g_root + "/large/annotations.json");
    }
}

int childImport(const QString& annotations, const QString& work)
{
    // Comes first, so that whatever is stored under a relative path lands in the folder that
    // runChild removes.
    QDir::setCurrent(work);
    initializeLocalDatabase();
    ensureSessionsFolder();
    SessionRecord s(0, newKey(), "Bench", "Local", "Editor");
    // The id comes from the insert, and the session's folder is named by it, so the row has to
    // exist before the folder is made.
    s.id = insertSession(&s);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(s.id)));
    setActiveSession(s.key, s.name);

    ImportExport::CocoImporter importer;
    QString error;
    QObject::connect(&importer, &ImportExport::CocoImporter::signalErrorOccured,
                     [&](const QString& e) { error = e; });
    // Phases: reading the file (until the first image), then the images,
    // each with its annotations.
    const auto start = Clock::now();
    double firstImage = 0;
    QObject::connect(&importer, &ImportExport::CocoImporter::SignalImportProgress,
                     [&](int, int, int done) {
                         // The first finished image ends the reading phase. If none finishes,
                         // firstImage stays 0 and the whole time counts as images.
                         if (done == 1)
                             firstImage = secondsSince(start);
                     });
    // With the fail bit set, output to std::cout is dropped until clear() below. The RESULT line
    // uses printf and is not affected.
    std::cout.setstate(std::ios::failbit); // the per-image console lines are not measured
    const long before = vmHwmKiB();
    const bool ok = importer.importFiles({annotations});
    const double seconds = secondsSince(start);
    const long after = vmHwmKiB();
    std::cout.clear();
    std::fprintf(stderr, "phases: read %.2f s, images with their annotations %.2f s\n", firstImage,
                 seconds - firstImage);
    // runChild parses this line, so its fields and their order must change in both places
    // together. The exit code is 0 after a failed import too; the first field tells success.
    std::printf("RESULT %d %.3f %ld %ld |%s\n", ok ? 1 : 0, seconds, before, after,
                error.toStdString().c_str());
    std::fflush(stdout);
    closeLocalDatabase();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Handled before any benchmark set-up, so the child neither generates datasets nor runs
    // benchmarks.
    if (argc >= 4 && std::string(argv[1]) == "--coco-import-child")
        return childImport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    // OXEL_BENCH_COCO_DIR keeps the generated datasets in that folder for
    // the next run; by default they go into a temporary folder.
    QTemporaryDir temp;
    const QString keep = qEnvironmentVariable("OXEL_BENCH_COCO_DIR");
    // The temporary folder is deleted with `temp` at the end of main, so the object has to outlive
    // all benchmarks.
    g_root = keep.isEmpty() ? temp.path() : keep;
    // A kept dataset is used as it is, even when OXEL_BENCH_COCO_IMAGES now asks for another size.
    if (!QFileInfo::exists(g_root + "/large/annotations.json")) {
        std::fprintf(stderr, "generating the datasets in %s ...\n", g_root.toLocal8Bit().constData());
        QDir().mkpath(g_root);
        makeDataset();
    }

    // Registered first so that its time is known when BM_CocoImport divides by it. One iteration
    // each, as a single pass already covers thousands of files.
    benchmark::RegisterBenchmark("BM_PlainCopyAndThumbnail", BM_PlainCopyAndThumbnail)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_CocoImport", BM_CocoImport)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_CocoImport300MB", BM_CocoImport300MB)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
