// Image intake: (1) the queued intake of 1,000 JPEG files, and the thumbnail
// queue alone, against a plain loop of the same OpenCV decode, resize and
// write; (2) the intake by copy, in files per second.
#include "core/ThumbnailQueue.h"
#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 1000;
// The registered functions receive nothing but the benchmark state, so main and makeSources leave
// their input in these globals. They must be filled before the benchmarks run.
std::vector<std::string> g_sources;
std::vector<std::string> g_base64;
int g_imagesetId = 0;
std::string g_imagesetFolder;
// Each function leaves its seconds here for the closing table in main, where the ratios need the
// results of two benchmarks at once.
double g_loopSeconds = 0, g_queueSeconds = 0, g_queuedIntakeSeconds = 0, g_copySeconds = 0;
double g_queuedBatchedSeconds = 0, g_copyBatchedSeconds = 0;
// Must divide kFiles evenly: the batched loops run to b + kBatch without checking the end of the
// sources.
constexpr int kBatch = 100;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps each file in two forms, the path for the intake by copy and the text for the queued
// intake. The noise is drawn anew per picture, so no two files are alike, and the fixed seed
// repeats them on the next run.
void makeSources()
{
    QDir().mkpath("src");
    cv::RNG rng(7);
    for (int i = 0; i < kFiles; ++i) {
        cv::Mat image(480, 640, CV_8UC3);
        rng.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(255));
        cv::GaussianBlur(image, image, cv::Size(9, 9), 3);
        const std::string path = "src/part_" + std::to_string(i) + ".jpg";
        cv::imwrite(path, image);
        g_sources.push_back(path);
        // The written file is read back instead of encoding the picture again, so both intakes get
        // the same JPEG bytes. Base64 makes four characters out of three bytes.
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::ReadOnly);
        g_base64.push_back(f.readAll().toBase64().toStdString());
    }
}

// The yardstick for the ratios: one file after another, without database rows.
void plainLoop(benchmark::State& state)
{
    for (auto _ : state) {
        // Made before the clock starts. imwrite creates no folders and would fail without it.
        QDir().mkpath(QString::fromStdString(g_imagesetFolder + "/loop"));
        const auto start = Clock::now();
        for (int i = 0; i < kFiles; ++i) {
            const cv::Mat image = cv::imread(g_sources[i], cv::IMREAD_COLOR);
            cv::Mat thumbnail;
            // The size is fixed, so the aspect ratio is not kept: 640 x 480 is squeezed into a
            // square. The two zeros are scale factors, which OpenCV ignores when a size is given.
            cv::resize(image, thumbnail, cv::Size(224, 224), 0, 0, cv::INTER_CUBIC);
            cv::imwrite(g_imagesetFolder + "/loop/th_" + std::to_string(i) + ".jpg", thumbnail);
        }
        g_loopSeconds = secondsSince(start);
        state.SetIterationTime(g_loopSeconds);
    }
}

// The same files as the plain loop, written to a folder of their own so that neither run
// overwrites the other's results.
void queueAlone(benchmark::State& state)
{
    for (auto _ : state) {
        QDir().mkpath(QString::fromStdString(g_imagesetFolder + "/queue"));
        const auto start = Clock::now();
        for (int i = 0; i < kFiles; ++i)
            thumbnailQueue.enqueue(g_sources[i], g_imagesetFolder + "/queue/th_" + std::to_string(i) + ".jpg",
                                   "set", std::to_string(i));
        // The clock is read after the wait, so it covers the thumbnails themselves and not just
        // handing them over.
        thumbnailQueue.waitUntilIdle(600000);
        g_queueSeconds = secondsSince(start);
        state.SetIterationTime(g_queueSeconds);
    }
}

// Takes the pictures as text, so decoding the Base64 is part of the time. The returned record is
// deleted at once, while the thumbnails are waited for at the end.
void queuedIntake(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kFiles; ++i)
            delete addImageToImagesetQueued("part_" + std::to_string(i) + ".jpg", g_base64[i], g_imagesetId);
        thumbnailQueue.waitUntilIdle(600000);
        g_queuedIntakeSeconds = secondsSince(start);
        state.SetIterationTime(g_queuedIntakeSeconds);
    }
}

// Here the time ends when the last call returns; there is no wait for the queue.
void intakeByCopy(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kFiles; ++i)
            delete addImageToImageset("part_" + std::to_string(i) + ".jpg", g_sources[i], g_imagesetId, 0);
        g_copySeconds = secondsSince(start);
        state.SetIterationTime(g_copySeconds);
        // 1,000 files in 4 s would show as 250.
        state.counters["files/s"] = kFiles / g_copySeconds;
    }
}

// The same two intakes with the rows committed 100 at a time, as an importer
// holding a LocalTransaction per batch would run them: the difference to the
// runs above is the cost of committing every row on its own.
void queuedIntakeBatched(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        // b takes the values 0, 100 and so on up to 900, which makes ten commits instead of a
        // thousand.
        for (int b = 0; b < kFiles; b += kBatch) {
            // Lives for one turn of the loop, so each batch has a transaction of its own and
            // commits before the next one opens.
            LocalTransaction tx;
            for (int i = b; i < b + kBatch; ++i)
                delete addImageToImagesetQueued("part_" + std::to_string(i) + ".jpg", g_base64[i], g_imagesetId);
            tx.commit();
        }
        // The wait comes after the last commit, inside the measured time, as in the run without
        // batches.
        thumbnailQueue.waitUntilIdle(600000);
        g_queuedBatchedSeconds = secondsSince(start);
        state.SetIterationTime(g_queuedBatchedSeconds);
    }
}

// Differs from intakeByCopy only in the transaction around each batch, so the two rates can be
// compared directly.
void intakeByCopyBatched(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int b = 0; b < kFiles; b += kBatch) {
            LocalTransaction tx;
            for (int i = b; i < b + kBatch; ++i)
                delete addImageToImageset("part_" + std::to_string(i) + ".jpg", g_sources[i], g_imagesetId, 0);
            tx.commit();
        }
        g_copyBatchedSeconds = secondsSince(start);
        state.SetIterationTime(g_copyBatchedSeconds);
        state.counters["files/s"] = kFiles / g_copyBatchedSeconds;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // The "src" folder and the other relative paths depend on this, so it comes before the
    // database and the sources.
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    ensureSessionsFolder();
    SessionRecord session(0, newKey(), "Bench", "Local", "Editor");
    // The record starts with id 0; the real id comes from the insert, and the folder paths below
    // need it.
    session.id = insertSession(&session);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
    std::unique_ptr<ImagesetRecord> set(insertImageset("bench", session.key));
    // All four intakes add to this one imageset, so each starts with 1,000 more rows in it than
    // the one before.
    g_imagesetId = set->id;
    g_imagesetFolder = imagesetFolderPath(session.id, set->id);
    makeSources();
    std::printf("%d JPEG files of 640 x 480 in %s\n", kFiles, qPrintable(dir.path()));

    // One iteration is enough and keeps the comparison even: another pass would add 1,000 more
    // rows and overwrite the stored seconds. Manual time leaves out the making of folders.
    benchmark::RegisterBenchmark("opencv loop/1000 files", plainLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("thumbnail queue/1000 files", queueAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("queued intake/1000 files", queuedIntake)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("intake by copy/1000 files", intakeByCopy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("queued intake, 100 rows per commit/1000 files", queuedIntakeBatched)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("intake by copy, 100 rows per commit/1000 files", intakeByCopyBatched)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nplain OpenCV loop          %8.2f s\n", g_loopSeconds);
    // The ratios are taken against the plain loop: 6 s over 5 s prints 1.20, just outside the
    // goal.
    std::printf("thumbnail queue alone      %8.2f s  ratio %.2f (goal < 1.2)\n", g_queueSeconds,
                g_queueSeconds / g_loopSeconds);
    std::printf("queued intake, until done  %8.2f s  ratio %.2f (one commit per row)\n", g_queuedIntakeSeconds,
                g_queuedIntakeSeconds / g_loopSeconds);
    std::printf("intake by copy             %8.2f s  %.0f files/s\n", g_copySeconds, kFiles / g_copySeconds);
    std::printf("queued intake, 100/commit  %8.2f s  ratio %.2f (goal < 1.2)\n", g_queuedBatchedSeconds,
                g_queuedBatchedSeconds / g_loopSeconds);
    std::printf("intake by copy, 100/commit %8.2f s  %.0f files/s\n", g_copyBatchedSeconds,
                kFiles / g_copyBatchedSeconds);
    // The last intake has returned and the queue was waited for, so the database is closed after
    // the work on it.
    closeLocalDatabase();
    return 0;
}
