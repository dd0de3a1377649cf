// LabelMe import at scale: 2,000 JSON files with 10 polygons each, against
// the COCO import of the same pictures and polygons, per shape.
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>

namespace {

// Both benchmarks divide by kShapes, 2,000 * 10 = 20,000, so changing either factor rescales the
// datasets and the per-shape figures together.
constexpr int kFiles = 2000;
constexpr int kShapesPerFile = 10;
constexpr int kShapes = kFiles * kShapesPerFile;

using Clock = std::chrono::steady_clock;
// Set in main before makeDatasets runs; the dataset paths and both working folders are built from
// it.
QString g_root;
// Written by the COCO benchmark and read by the LabelMe one. It stays 0 when the COCO run is
// filtered out, and the ratio is then reported as 0.
double g_cocoSecondsPerShape = 0;

// Returns an open outline of five corners: the first point is not repeated at the end. Each call
// takes two numbers from rng, x before y, so the order of the calls decides which shape gets which
// polygon.
QJsonArray polygonPoints(std::mt19937& rng)
{
    std::uniform_real_distribution<double> coord(0.0, 40.0);
    const double x = coord(rng), y = coord(rng);
    return QJsonArray{QJsonArray{x, y}, QJsonArray{x + 12, y}, QJsonArray{x + 12, y + 7},
                      QJsonArray{x + 6, y + 9}, QJsonArray{x, y + 7}};
}

// Writes one set of pictures and polygons in both formats, so that the two imports differ in the
// format they read and not in the amount of work.
void makeDatasets()
{
    const QString labelme = g_root + "/labelme";
    const QString coco = g_root + "/coco";
    QDir().mkpath(labelme);
    QDir().mkpath(coco);
    // The fixed seed gives the same polygons on every run with the same standard library, which
    // keeps runs comparable.
    std::mt19937 rng(5);
    QJsonArray images, annotations;
    for (int i = 0; i < kFiles; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        // The mask keeps each channel within 0 to 255: at x = 63 red is 252 + i, which wraps to 0
        // at i = 4. Red and blue shift with i, so neighbouring files differ.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                picture.setPixel(x, y, qRgb((x * 4 + i) & 255, (y * 5) & 255, (i * 13) & 255));
        const QString name = QString::asprintf("img_%05d.jpg", i);
        picture.save(labelme + "/" + name, "JPG");
        // Copied rather than saved again, so both importers read byte-identical JPEG files.
        QFile::copy(labelme + "/" + name, coco + "/" + name);
        QJsonArray shapes;
        images.append(QJsonObject{{"id", i}, {"file_name", name}});
        for (int s = 0; s < kShapesPerFile; ++s) {
            const QJsonArray points = polygonPoints(rng);
            // Label and group follow s alone. As 6 is even, a label stays with one group: s = 7
            // gives defect_1 in part_1, and so does s = 1.
            shapes.append(QJsonObject{{"label", QString("defect_%1").arg(s % 6)},
                                      {"group_id", QString("part_%1").arg(s % 2)},
                                      {"shape_type", "polygon"},
                                      {"points", points},
                                      {"flags", QJsonObject()}});
            // COCO wants the corners as one flat list x, y, x, y, so five points become ten
            // numbers, wrapped in an outer array because a segmentation may hold several polygons.
            QJsonArray flat;
            for (const QJsonValue& p : points) {
                flat.append(p.toArray().at(0));
                flat.append(p.toArray().at(1));
            }
            annotations.append(QJsonObject{{"image_id", i}, {"category_id", s % 6},
                                           {"segmentation", QJsonArray{flat}}});
        }
        QFile f(labelme + QString::asprintf("/img_%05d.json", i));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"version", "5.2.1"}, {"imagePath", name},
                                          {"imageData", QJsonValue::Null}, {"shapes", shapes},
                                          {"imageWidth", 64}, {"imageHeight", 48},
                                          {"flags", QJsonObject()}})
                    .toJson());
    }
    // The same pairing as in the shapes above: category 3 is defect_3 under part_1, as s = 3 and s
    // = 9 are.
    QJsonArray categories;
    for (int c = 0; c < 6; ++c)
        categories.append(QJsonObject{{"id", c}, {"name", QString("defect_%1").arg(c)},
                                      {"supercategory", QString("part_%1").arg(c % 2)}});
    QFile f(coco + "/annotations.json");
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"images", images}, {"annotations", annotations},
                                      {"categories", categories}})
                .toJson());
}

// A fresh working folder with its store and an active session.
void freshStore(const QString& work)
{
    // The old store is closed before its folder is removed, and the new one is opened only after
    // the current folder has moved to the empty one.
    closeLocalDatabase();
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QDir::setCurrent(work);
    initializeLocalDatabase();
    ensureSessionsFolder();
    SessionRecord s(0, newKey(), "Bench", "Local", "Editor");
    // The record is made with id 0; the session folder's path needs the id that the insert
    // returns.
    s.id = insertSession(&s);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(s.id)));
    setActiveSession(s.key, s.name);
}

template <class Run>
double timed(Run&& run)
{
    // With failbit set, output to std::cout is dropped until clear() below. stderr still works, so
    // a failed import is reported, though its time is returned like any other.
    std::cout.setstate(std::ios::failbit); // the per-file console lines are not measured
    const auto start = Clock::now();
    const bool ok = run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout.clear();
    if (!ok)
        std::fprintf(stderr, "import failed\n");
    return seconds;
}

void BM_CocoImportSameShapes(benchmark::State& state)
{
    for (auto _ : state) {
        freshStore(g_root + "/work_coco");
        const double seconds = timed([] {
            ImportExport::CocoImporter importer;
            return importer.importFiles({g_root + "/coco/annotations.json"});
        });
        // An import of 10 s gives 10 / 20,000 = 0.0005 s, shown as 0.5 ms per shape.
        g_cocoSecondsPerShape = seconds / kShapes;
        state.SetIterationTime(seconds);
        state.counters["ms_per_shape"] = 1000.0 * seconds / kShapes;
    }
}

void BM_LabelMeImport(benchmark::State& state)
{
    QStringList files;
    // Built outside the timed part; the names must match the pattern makeDatasets writes.
    for (int i = 0; i < kFiles; ++i)
        files << g_root + QString::asprintf("/labelme/img_%05d.json", i);
    for (auto _ : state) {
        freshStore(g_root + "/work_labelme");
        const double seconds = timed([&] {
            ImportExport::LabelMeImporter importer;
            return importer.importFiles(files);
        });
        state.SetIterationTime(seconds);
        state.counters["ms_per_shape"] = 1000.0 * seconds / kShapes;
        state.counters["over_coco_per_shape"] =
            g_cocoSecondsPerShape > 0 ? seconds / kShapes / g_cocoSecondsPerShape : 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir temp;
    g_root = temp.path();
    std::fprintf(stderr, "generating the datasets in %s ...\n", g_root.toLocal8Bit().constData());
    makeDatasets();

    // COCO is registered first because the LabelMe benchmark needs its time per shape for the
    // ratio.
    benchmark::RegisterBenchmark("BM_CocoImportSameShapes", BM_CocoImportSameShapes)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_LabelMeImport", BM_LabelMeImport)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last store lies below temp, so it is closed before temp's destructor removes the folder.
    closeLocalDatabase();
    return 0;
}
