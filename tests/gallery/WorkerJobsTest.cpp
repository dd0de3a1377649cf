/*
 * Checks two other jobs of GalleryWorker: exporting images and adding files to an existing
 * imageset. Each test calls the slot directly and then reads the recorded progress, notice and
 * lock signals, along with the image rows or exported files. Every job has to leave the screen
 * unlocked, and adding files reports completion even when it fails.
 */
#include "tests/gallery/GalleryTestSupport.h"

#include "gallery/GalleryWorker.h"

#include <QDir>

using oxel_gui::GalleryWorker;

// Adds nothing to the store fixture; it only gives these tests their own suite name.
class WorkerJobs : public GalleryStoreTest
{
};

// LabelMe is written image by image, with a step of progress after each.
TEST_F(WorkerJobs, LabelMeExportProgressAndNotice)
{
    const ImagesetRecord set = imageset("Parts");
    std::vector<int> ids;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        ids.push_back(addImage(set, name));
    const int group = addGroup(set.id, "Screw");
    // Only a.png gets a ROI. The other three images have none and still count as a step of
    // progress each.
    addRoi(ids[0], group, addState(group, "OK"));
    const QString out = dir.file("out");
    QDir().mkpath(out);

    GalleryWorker worker;
    QSignalSpy progress(&worker, &GalleryWorker::signalDisplayNotificationWithPercentage);
    QSignalSpy notices(&worker, &GalleryWorker::signalDisplayNotification);
    QSignalSpy lock(&worker, &GalleryWorker::signalRequestLockScreen);
    worker.onStartExportImages(QVector<int>(ids.begin(), ids.end()), ImportExport::LabelMe, out,
                               QStringLiteral("Screw|"), set.key, false);
    ASSERT_EQ(progress.count(), 4);
    // After image k of 4 the fraction is k / 4, so the last step reaches exactly 1.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress.at(i).at(0).toString(), QStringLiteral("Exporting. Please wait"));
        EXPECT_FLOAT_EQ(progress.at(i).at(2).toFloat(), expected[i]);
        EXPECT_EQ(progress.at(i).at(3).toInt(), 2);
    }
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Images are exported"));
    // Exactly one lock and one unlock, with the unlock last.
    ASSERT_EQ(lock.count(), 2);
    EXPECT_FALSE(lock.last().at(0).toBool());
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/a.json")));
}

TEST_F(WorkerJobs, OneImageIsTheImage)
{
    const ImagesetRecord set = imageset("Parts");
    const int a = addImage(set, "a.png");
    const QString out = dir.file("out");
    QDir().mkpath(out);
    GalleryWorker worker;
    QSignalSpy notices(&worker, &GalleryWorker::signalDisplayNotification);
    // With a single id the notice uses the singular wording, unlike the export of four images
    // above.
    worker.onStartExportImages({a}, ImportExport::COCO, out, QString(), set.key, true);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("The Image is exported"));
}

TEST_F(WorkerJobs, AddingFilesSkipsOrReplacesTheClashes)
{
    const ImagesetRecord set = imageset("Parts");
    const std::string a = writeFile(dir.file("in/a.png"), pictureBytes(20, 20));
    const std::string b = writeFile(dir.file("in/b.png"), pictureBytes(20, 20));
    const QStringList files = {QString::fromStdString(a), QString::fromStdString(b)};
    GalleryWorker worker;
    QSignalSpy done(&worker, &GalleryWorker::signalImagesImportCompleted);
    QSignalSpy notices(&worker, &GalleryWorker::signalDisplayNotification);
    QSignalSpy progress(&worker, &GalleryWorker::signalDisplayNotificationWithPercentage);

    // The second list names the files that clash, and mode 0 leaves those out, so only b.png is
    // added.
    worker.onStartImportImages(files, {QString::fromStdString(a)}, set.id, 0);  // skip a
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set.id}), 1);
    // Only the file taken in sends a step, and it reads 2 / 2 and not 1 / 2.
    ASSERT_EQ(progress.count(), 1);
    EXPECT_FLOAT_EQ(progress.at(0).at(2).toFloat(), 1.0f);  // skipped files count too
    // Mode 1 takes in both files. a.png was skipped before, so there is no earlier row of it to
    // replace, and b.png is not listed as a clash and is added a second time: 1 + 2 = 3 rows.
    worker.onStartImportImages(files, {QString::fromStdString(a)}, set.id, 1);  // every file
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set.id}), 3);
    EXPECT_EQ(done.count(), 2);
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Loading finished"));
}

TEST_F(WorkerJobs, AddingNoFilesFailsWithoutLocking)
{
    GalleryWorker worker;
    QSignalSpy lock(&worker, &GalleryWorker::signalRequestLockScreen);
    QSignalSpy notices(&worker, &GalleryWorker::signalDisplayNotification);
    QSignalSpy done(&worker, &GalleryWorker::signalImagesImportCompleted);
    worker.onStartImportImages({}, {}, 1, 0);
    // The single lock signal is an unlock: the job gives up before it ever locks the screen.
    ASSERT_EQ(lock.count(), 1);
    EXPECT_FALSE(lock.at(0).at(0).toBool());
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Loading failed."));
    // Completion is signalled after a failure too, so a listener waiting for the end of the job is
    // not left hanging.
    EXPECT_EQ(done.count(), 1);
}
