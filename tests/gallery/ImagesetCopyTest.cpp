/*
 * Duplicates and deletes whole imagesets, through the store functions and through the worker's
 * jobs. The tests fill a source with components, states, images and ROIs, take a Snapshot of row
 * counts, run the operation and compare snapshots, keys and folders. Failures are forced with
 * SQLite triggers that abort one kind of statement, which shows whether the work done around it is
 * taken back. The worker tests call the slots directly and read the outcome from signal spies.
 */
#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/ParamNames.h"

#include "gallery/GalleryStore.h"
#include "gallery/GalleryWorker.h"
#include "storage/GeometryRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <set>

namespace {

// What the annotation rows of an imageset add up to, for comparisons.
struct Snapshot
{
    // The zeros matter: Snapshot() stands for an imageset without rows, and the tests for failed
    // copies and for deletion compare with it.
    int images = 0, groups = 0, states = 0, rois = 0, geometries = 0, links = 0;
    bool operator==(const Snapshot& o) const
    {
        return images == o.images && groups == o.groups && states == o.states && rois == o.rois
               && geometries == o.geometries && links == o.links;
    }
};

} // namespace

class ImagesetCopy : public GalleryStoreTest
{
protected:
    // States are counted through their component, ROIs through their image, and geometries and
    // links through ROI and image. A row whose parent is gone is therefore in no snapshot; the
    // deletion test counts whole tables to find such rows.
    Snapshot snapshot(int imagesetId)
    {
        Snapshot s;
        s.images = count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {imagesetId});
        s.groups = count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ?", {imagesetId});
        s.states = count("SELECT COUNT(*) FROM states WHERE group_id IN (SELECT id FROM roi_groups WHERE imageset_id = ?)",
                         {imagesetId});
        s.rois = count("SELECT COUNT(*) FROM rois WHERE image_id IN (SELECT id FROM images WHERE imageset_id = ?)",
                       {imagesetId});
        s.geometries = count("SELECT COUNT(*) FROM geometries WHERE roi_id IN (SELECT r.id FROM rois r JOIN images i "
                             "ON r.image_id = i.id WHERE i.imageset_id = ?)",
                             {imagesetId});
        s.links = count("SELECT COUNT(*) FROM roi_states WHERE roi_id IN (SELECT r.id FROM rois r JOIN images i ON "
                        "r.image_id = i.id WHERE i.imageset_id = ?)",
                        {imagesetId});
        return s;
    }
    // Table and condition are pasted into the SQL because only values can be bound; callers pass
    // literals. The condition needs exactly one placeholder, which takes the id.
    std::set<std::string> keys(const char* table, const char* where, int id)
    {
        std::set<std::string> out;
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), std::string("SELECT key FROM ") + table + " WHERE " + where);
        st.bind(1, id);
        while (st.executeStep())
            out.insert(st.getColumn(0).getString());
        return out;
    }

    // Two components, three states, five images; images 1..4 carry a ROI
    // each, image 1 a second one with two geometries.
    ImagesetRecord annotatedImageset()
    {
        // May be called once per test, as it appends to images and then uses the fixed indexes 0
        // to 3. Index and file name differ by one: images[0] is p1.png. The fifth image gets no
        // ROI, so a copy also has to cope with a bare image.
        const ImagesetRecord set = imageset("Source");
        for (int i = 1; i <= 5; ++i)
            images.push_back(addImage(set, "p" + std::to_string(i) + ".png"));
        const int screw = addGroup(set.id, "Screw");
        const int nut = addGroup(set.id, "Nut");
        const int ok = addState(screw, "OK");
        const int bad = addState(screw, "Bad");
        const int loose = addState(nut, "Loose");
        addRoi(images[0], screw, ok);
        addRoi(images[1], screw, bad);
        addRoi(images[2], nut, loose);
        addRoi(images[3], nut, loose);
        // The second ROI on p1.png belongs to the other component, so one image leads to both
        // Screw and Nut.
        const int twice = addRoi(images[0], nut, loose);
        // Adds a second outline to this ROI, which makes six geometries for five ROIs. A copy that
        // took one geometry per ROI would come out one short. The ring repeats its first point at
        // the end, as WKT polygons need.
        execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, 'poly', "
                      "'POLYGON((1 1,5 1,5 5,1 1))', ?, datetime('now'))",
                      {newKey(), twice});
        return set;
    }

    // Ids in the order of creation, filled by annotatedImageset and empty until then.
    std::vector<int> images;
};

TEST_F(ImagesetCopy, DuplicateCopiesEveryRowUnderNewKeys)
{
    const ImagesetRecord source = annotatedImageset();
    // Taken before the duplication, so that it can serve as the measure for both the copy and the
    // source.
    const Snapshot before = snapshot(source.id);
    const ImagesetRecord target = imageset("Source Copy (1)");
    const CopyReport report = duplicateImageset(source.id, target.id);
    ASSERT_TRUE(report.ok);
    EXPECT_EQ(report.missingFiles, 0);
    EXPECT_EQ(snapshot(target.id), before);
    EXPECT_EQ(snapshot(source.id), before);  // the source is unchanged
    // Guards the test data: without the ROI that has two geometries, equal snapshots would say
    // less.
    EXPECT_EQ(before.geometries, 6);

    for (const char* table : {"images", "roi_groups"}) {
        const auto a = keys(table, "imageset_id = ?", source.id);
        const auto b = keys(table, "imageset_id = ?", target.id);
        // Keys identify rows, so the copy must share none with the source. The table name in the
        // message tells which pass of the loop failed.
        for (const std::string& k : b)
            EXPECT_EQ(a.count(k), 0u) << table;
    }
    // ROIs point at the new images, components and states only.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN images i ON r.image_id = i.id JOIN roi_groups g ON "
                    "r.roi_group_id = g.id WHERE i.imageset_id = ? AND g.imageset_id = ?",
                    {target.id, target.id}),
              before.rois);
    // Starts from the target's own states. A copied ROI still linked to a state of the source
    // would be left out and the count would fall below before.links.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states l JOIN states s ON l.state_id = s.id JOIN roi_groups g ON "
                    "s.group_id = g.id WHERE g.imageset_id = ?",
                    {target.id}),
              before.links);
    // Files in new folders of the new imageset.
    std::vector<ImageRecord*> copies = selectImagesOfImageset(target.id);
    const QString folder = QString::fromStdString(imagesetFolderPath(session.id, target.id));
    for (ImageRecord* copy : copies) {
        const QString path = QString::fromStdString(copy->path);
        EXPECT_TRUE(path.startsWith(folder + QStringLiteral("/img_"))) << copy->path;
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(copy->th_path)));
        // The records come as raw pointers that the caller has to delete.
        delete copy;
    }
}

TEST_F(ImagesetCopy, AMissingFileIsCountedAndItsRowCopied)
{
    const ImagesetRecord source = imageset("Source");
    const int id = addImage(source, "a.png");
    addImage(source, "b.png");
    std::unique_ptr<ImageRecord> image(selectImageById(id));
    // Only the file goes; its row stays and still names the path.
    QFile::remove(QString::fromStdString(image->path));
    const ImagesetRecord target = imageset("Copy");
    const CopyReport report = duplicateImageset(source.id, target.id);
    EXPECT_TRUE(report.ok);
    // A lost picture is reported as a number and does not make the copy fail: ok stays true and
    // both rows arrive.
    EXPECT_EQ(report.missingFiles, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {target.id}), 2);
}

// Names as long as a file name may be: each copy keeps its picture and a
// thumbnail of its own beside it.
TEST_F(ImagesetCopy, LongNamesKeepTheirThumbnailApartFromThePicture)
{
    const ImagesetRecord source = imageset("Source");
    // 85 times three characters is 255, the longest name common file systems take; the other name
    // has 250 + 4 = 254. With "th_" in front, both are too long and have to be shortened. The
    // repeated name is the hard case: "th_" plus the name, cut back to 255 characters, is the very
    // same name, and the thumbnail would overwrite the picture.
    std::string repeated;
    for (int i = 0; i < 85; ++i)
        repeated += "th_";
    for (const std::string& name : {std::string(250, 'b') + ".png", repeated})
        ASSERT_GT(addImage(source, name, 100, 80), 0) << name;
    const ImagesetRecord target = imageset("Copy");
    ASSERT_TRUE(duplicateImageset(source.id, target.id).ok);
    for (const auto& copy : rowaccess::owned(selectImagesOfImageset(target.id))) {
        SCOPED_TRACE(copy->name);
        EXPECT_NE(copy->th_path, copy->path);
        EXPECT_EQ(QImage(QString::fromStdString(copy->path)).size(), QSize(100, 80));
        // The expected size is the picture fitted into 256 x 256: the width grows from 100 to 256
        // and the height to 256 * 80 / 100 = 204, rounded down. Comparing both sizes shows which
        // file holds the picture and which the thumbnail.
        EXPECT_EQ(QImage(QString::fromStdString(copy->th_path)).size(), QSize(100, 80).scaled(256, 256, Qt::KeepAspectRatio));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {target.id}), 2);
}

TEST_F(ImagesetCopy, AROIOfAComponentOfAnotherImagesetStays)
{
    const ImagesetRecord source = imageset("Source");
    const ImagesetRecord other = imageset("Other");
    const int id = addImage(source, "a.png");
    const int foreign = addGroup(other.id, "Foreign");
    // The image lies in the source but the ROI's component in another imageset, so the copy has no
    // component of its own to give that ROI. The image is copied without it.
    addRoi(id, foreign, addState(foreign, "S"));
    const ImagesetRecord target = imageset("Copy");
    ASSERT_TRUE(duplicateImageset(source.id, target.id).ok);
    EXPECT_EQ(snapshot(target.id).rois, 0);
    EXPECT_EQ(snapshot(target.id).images, 1);
}

TEST_F(ImagesetCopy, AFailedCopyLeavesTheTargetEmpty)
{
    const ImagesetRecord source = annotatedImageset();
    const ImagesetRecord target = imageset("Copy");
    // RAISE(ABORT) undoes only the statement that failed. Rows inserted before it stay unless
    // duplicateImageset rolls them back, and that is what the empty snapshot shows.
    execSql("CREATE TRIGGER no_states BEFORE INSERT ON states BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(duplicateImageset(source.id, target.id).ok);
    EXPECT_EQ(snapshot(target.id), Snapshot());
    // No copied files stay behind either.
    const QDir folder(QString::fromStdString(imagesetFolderPath(session.id, target.id)));
    EXPECT_TRUE(folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ImagesetCopy, DeleteByIdRemovesEveryRowAndTheFolder)
{
    const ImagesetRecord source = annotatedImageset();
    const ImagesetRecord kept = imageset("Kept");
    addImage(kept, "k.png");
    // Asked for while the imageset's row still exists, since the same path is needed after the
    // deletion.
    const std::string folder = imagesetFolderPath(session.id, source.id);
    ASSERT_TRUE(exists(folder));
    EXPECT_TRUE(deleteImagesetById(source.id));
    EXPECT_EQ(snapshot(source.id), Snapshot());
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE id = ?", {source.id}), 0);
    // Whole tables are counted here, so rows that lost their parent are found too. This works
    // because the kept imageset has an image but no components or ROIs.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 0);
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(snapshot(kept.id).images, 1);
    EXPECT_FALSE(deleteImagesetById(source.id));  // gone already
}

TEST_F(ImagesetCopy, AFailingStatementDeletesNothing)
{
    const ImagesetRecord source = annotatedImageset();
    const Snapshot before = snapshot(source.id);
    // The trigger fires at the imageset's own row, so the rows below it must come back as well if
    // they were deleted before. The folder must still be there too, as files cannot be rolled
    // back.
    execSql("CREATE TRIGGER keep BEFORE DELETE ON imagesets BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(deleteImagesetById(source.id));
    EXPECT_EQ(snapshot(source.id), before);
    EXPECT_TRUE(exists(imagesetFolderPath(session.id, source.id)));

    oxel_gui::GalleryWorker worker;
    QSignalSpy notices(&worker, &oxel_gui::GalleryWorker::signalDisplayNotification);
    // The trigger is still in place, so the worker meets the same failure.
    worker.onStartDeleteImageset({source.id});
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Deleting failed!"));
}

// One run of the delete job: how many imagesets it gets and the text it then shows, in the
// singular or the plural.
struct DeleteNoticeCase
{
    int count;
    const char* notice;
};

class ImagesetDeleteJob : public ImagesetCopy, public ::testing::WithParamInterface<DeleteNoticeCase>
{
};

TEST_P(ImagesetDeleteJob, ReportsAndUnlocks)
{
    std::vector<int> ids;
    for (int i = 0; i < GetParam().count; ++i) {
        const ImagesetRecord set = imageset("set " + std::to_string(i));
        addImage(set, "a.png");
        ids.push_back(set.id);
    }
    oxel_gui::GalleryWorker worker;
    QSignalSpy notices(&worker, &oxel_gui::GalleryWorker::signalDisplayNotification);
    QSignalSpy lock(&worker, &oxel_gui::GalleryWorker::signalRequestLockScreen);
    QSignalSpy sync(&worker, &oxel_gui::GalleryWorker::syncImagesets);
    worker.onStartDeleteImageset(ids);
    EXPECT_EQ(notices.at(0).at(0).toString(), QString::fromUtf8(GetParam().notice));
    EXPECT_EQ(notices.at(0).at(2).toInt(), 2000);
    // Unlike a move, this job emits only the unlock, so a single signal with false is expected.
    ASSERT_EQ(lock.count(), 1);
    EXPECT_FALSE(lock.at(0).at(0).toBool());
    EXPECT_EQ(sync.count(), 1);
    // Nothing but the job's own imagesets was created, so the whole table has to be empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 0);
    for (int id : ids)
        EXPECT_FALSE(exists(imagesetFolderPath(session.id, id)));
}

INSTANTIATE_TEST_SUITE_P(Counts, ImagesetDeleteJob,
                         ::testing::Values(DeleteNoticeCase{1, "Imageset is deleted"},
                                           DeleteNoticeCase{3, "Imagesets are deleted"}),
                         NameByMembers<&DeleteNoticeCase::count>());

TEST_F(ImagesetCopy, TheDuplicateJobReportsAndAFailedOneLeavesNoImageset)
{
    const ImagesetRecord source = annotatedImageset();
    const ImagesetRecord target = imageset("Copy");
    oxel_gui::GalleryWorker worker;
    QSignalSpy notices(&worker, &oxel_gui::GalleryWorker::signalDisplayNotification);
    QSignalSpy lock(&worker, &oxel_gui::GalleryWorker::signalRequestLockScreen);
    worker.onStartDuplicateImageset(target.key, source.id);
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Duplication Completed"));
    EXPECT_FALSE(lock.last().at(0).toBool());

    const ImagesetRecord second = imageset("Copy 2");
    // Made only now, because the first duplication has to insert its ROIs undisturbed.
    execSql("CREATE TRIGGER no_rois BEFORE INSERT ON rois BEGIN SELECT RAISE(ABORT, 'refused'); END");
    worker.onStartDuplicateImageset(second.key, source.id);
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Duplication Failed"));
    // The target existed before the job began, and a failed duplication removes it again, so no
    // empty imageset is left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE id = ?", {second.id}), 0);
    EXPECT_FALSE(lock.last().at(0).toBool());

    // Both spies still hold the signals of the two earlier jobs; clearing them makes the counts
    // below speak for the last call alone.
    lock.clear();
    notices.clear();
    worker.onStartDuplicateImageset("no-such-key", source.id);  // only the unlock
    EXPECT_EQ(notices.count(), 0);
    ASSERT_EQ(lock.count(), 1);
}
