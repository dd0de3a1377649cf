// Process Images on 1,000 JPEG files of 2,000 x 1,500 with one ROI each:
// the crop worker (margins of 50 px, its XML ROI files included) against a
// plain OpenCV loop that reads, crops and writes the same files.
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/operations/dialogCropDataset.h"
#include "storage/Database.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {
constexpr int kFiles = 1000;
using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initializeLocalDatabase();
    ensureSessionsFolder();
    SessionRecord session(0, newKey(), "Bench", "Local", "Editor");
    // The record starts with id 0; the folder path below needs the id that the insert returns.
    session.id = insertSession(&session);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
    setActiveSession(session.key, session.name);
    std::unique_ptr<ImagesetRecord> set(insertImageset("Parts", session.key));

    cv::Mat base(1500, 2000, CV_8UC3);
    cv::randu(base, cv::Scalar::all(0), cv::Scalar::all(255));
    // Blurring the random pixels leaves soft structure instead of raw noise, which JPEG would
    // compress poorly. Every source file holds this same picture.
    cv::GaussianBlur(base, base, cv::Size(31, 31), 9);
    QDir().mkpath("src");
    const int group = static_cast<int>(execInsertSql(
        "INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, hide, parent_color, date) "
        "VALUES (?, 'Screw', ?, '', '', 0, 0, '#ffffff', datetime('now'))",
        {newKey(), set->id}));
    const int state = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, 'OK', datetime('now'), ?, '#00ff00')",
        {newKey(), group}));
    std::vector<std::string> paths;
    {
        // One transaction spans the rows of all the images, so SQLite does not have to commit
        // after each insert.
        LocalTransaction tx;
        for (int i = 0; i < kFiles; ++i) {
            const std::string src = "src/part_" + std::to_string(i) + ".jpg";
            cv::imwrite(src, base);
            std::unique_ptr<ImageRecord> image(
                addImageToImageset("part_" + std::to_string(i) + ".jpg", src, set->id, 1));
            // Keeps the path of the stored image rather than of the file in src, so the plain loop
            // reads what was taken into the store.
            paths.push_back(image->path);
            const int roi = static_cast<int>(execInsertSql(
                "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, is_approved, "
                "is_whole_image_roi, date) VALUES (?, 'Roi', ?, ?, '', '', 0, 0, 0, datetime('now'))",
                {newKey(), image->id, group}));
            // The ROI is a closed ring of five points, the last repeating the first: 500 px wide
            // and 300 px high. After a crop of 50 px per side its corner at (100, 100) lies at
            // (50, 50).
            execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, 'rect', "
                          "'POLYGON((100 100,600 100,600 400,100 400,100 100))', ?, datetime('now'))",
                          {newKey(), roi});
            execInsertSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, state});
        }
        tx.commit();
    }
    std::printf("%d JPEG files of 2000 x 1500 in %s\n", kFiles, qPrintable(dir.path()));

    QDir().mkpath("plain");
    auto start = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
        const cv::Mat image = cv::imread(paths[i], cv::IMREAD_COLOR);
        // Selecting a rectangle only makes a view into the picture, and clone copies its pixels. A
        // 2000 x 1500 picture gives 1900 x 1400 starting at (50, 50). If imread failed, the empty
        // picture would ask for a width of -100 and OpenCV would throw.
        const cv::Mat cropped = image(cv::Rect(50, 50, image.cols - 100, image.rows - 100)).clone();
        cv::imwrite("plain/p_part_" + std::to_string(i) + ".jpg", cropped);
    }
    const double plainSeconds = secondsSince(start);

    oxel_train_gui::CropWorker worker;
    int written = 0;
    // With no receiver object given, the lambda runs directly in the thread that emits the signal.
    // It writes a local variable, so worker must not emit after main has left this scope.
    QObject::connect(&worker, &oxel_train_gui::CropWorker::signalCropFinished,
                     [&](const QStringList& files) { written = files.size(); });
    start = Clock::now();
    // The slot is called as a plain function, without a thread or an event loop, so the clock
    // stops when it returns. The margins of 50 match the rectangle of the plain loop.
    worker.onStartCrop(QString::fromStdString(set->key), QStringLiteral("Parts"), 50, 50, 50, 50, 0, 100, false,
                       false);
    const double workerSeconds = secondsSince(start);

    std::printf("\nplain OpenCV crop loop %8.2f s  %6.1f images/s\n", plainSeconds, kFiles / plainSeconds);
    // The ratio is worker time over plain time: 24 s against 20 s prints 1.20, which meets the
    // goal. The goal is only printed and does not change the exit code.
    std::printf("crop worker            %8.2f s  %6.1f images/s  ratio %.2f (goal < 1.3), %d written\n",
                workerSeconds, kFiles / workerSeconds, workerSeconds / plainSeconds, written);
    closeLocalDatabase();
    return 0;
}
