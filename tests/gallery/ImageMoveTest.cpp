/*
 * Moves images from one imageset into another, first through moveImagesToImageset itself and then
 * through the worker's onMoveImages, whose outcome shows as signals. Each test builds a source and
 * a target, runs the move on its own thread, and then compares database rows with files on disk,
 * because the two have to stay in step. A move takes image ids, a map from image id to new name,
 * and a flag that says whether the sources are deleted. The store function takes the target's id,
 * the worker its key.
 */
#include "tests/gallery/GalleryTestSupport.h"

#include "gallery/GalleryStore.h"
#include "gallery/GalleryWorker.h"

#include <QDir>
#include <QFile>

class ImageMove : public GalleryStoreTest
{
protected:
    // The inner joins drop a ROI that has no state, so the answer comes from the lowest ROI id
    // that has one, written as component/state, for example "Screw/OK". An image without such a
    // ROI gives an empty string.
    std::string stateOfFirstRoi(int imageId)
    {
        // Locals are destroyed in reverse order, so the statement is finished before the lock is
        // released.
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(),
                             "SELECT g.name || '/' || s.name FROM rois r JOIN roi_states l ON l.roi_id = r.id "
                             "JOIN states s ON l.state_id = s.id JOIN roi_groups g ON r.roi_group_id = g.id "
                             "WHERE r.image_id = ? ORDER BY r.id");
        st.bind(1, imageId);
        return st.executeStep() ? st.getColumn(0).getString() : std::string();
    }
    // Gives 0 for a name the imageset lacks, which is why callers assert that the id is above 0
    // before they use it.
    int imageNamed(int imagesetId, const std::string& name)
    {
        std::unique_ptr<ImageRecord> image(selectImageByName(imagesetId, name));
        return image ? image->id : 0;
    }
};

// Components and states of the same name in the target take the ROIs; the
// others are made there.
TEST_F(ImageMove, ComponentsAndStatesAreFoundByName)
{
    const ImagesetRecord source = imageset("Source");
    const ImagesetRecord target = imageset("Target");
    const int a = addImage(source, "a.png");
    const int b = addImage(source, "b.png");
    const int screw = addGroup(source.id, "Screw");
    const int nut = addGroup(source.id, "Nut");
    addRoi(a, screw, addState(screw, "OK"));
    addRoi(b, nut, addState(nut, "Loose"));
    const int targetScrew = addGroup(target.id, "Screw");
    const int targetOk = addState(targetScrew, "OK");

    // Only b has an entry in the map, so a keeps its name while b arrives as b_Copy_1.png.
    const CopyReport report = moveImagesToImageset({a, b}, target.id, {{b, QStringLiteral("b_Copy_1.png")}}, false);
    ASSERT_TRUE(report.ok);
    const int movedA = imageNamed(target.id, "a.png");
    const int movedB = imageNamed(target.id, "b_Copy_1.png");
    ASSERT_GT(movedA, 0);
    ASSERT_GT(movedB, 0);
    EXPECT_EQ(stateOfFirstRoi(movedA), "Screw/OK");
    EXPECT_EQ(stateOfFirstRoi(movedB), "Nut/Loose");
    // Two and not three: Screw was there before the move, only Nut is added.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ?", {target.id}), 2);
    // Compares the state's id, since the label "Screw/OK" would also fit a second OK made beside
    // the first.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states l JOIN rois r ON l.roi_id = r.id WHERE r.image_id = ? AND "
                    "l.state_id = ?",
                    {movedA, targetOk}),
              1);
    // The new name is the file's and its thumbnail's.
    std::unique_ptr<ImageRecord> renamed(selectImageById(movedB));
    EXPECT_TRUE(QString::fromStdString(renamed->path).endsWith(QStringLiteral("/b_Copy_1.png")));
    EXPECT_TRUE(QString::fromStdString(renamed->th_path).endsWith(QStringLiteral("/th_b_Copy_1.png")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(renamed->path)));
    // Without deleting, the sources stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {source.id}), 2);
}

TEST_F(ImageMove, DeletingSourcesRemovesTheirRowsRoisAndFiles)
{
    const ImagesetRecord source = imageset("Source");
    const ImagesetRecord target = imageset("Target");
    const int a = addImage(source, "a.png");
    const int group = addGroup(source.id, "C");
    addRoi(a, group, addState(group, "S"));
    // Read before the move, because the row that holds the path is gone afterwards.
    std::unique_ptr<ImageRecord> original(selectImageById(a));
    ASSERT_TRUE(moveImagesToImageset({a}, target.id, {}, true).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE id = ?", {a}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE image_id = ?", {a}), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(original->path)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {target.id}), 1);
}

// A file that cannot be copied fails the whole move: the target gets
// nothing and no source is deleted.
TEST_F(ImageMove, ACopyThatFailsMovesAndDeletesNothing)
{
    const ImagesetRecord source = imageset("Source");
    const ImagesetRecord target = imageset("Target");
    const int a = addImage(source, "a.png");
    const int b = addImage(source, "b.png");
    std::unique_ptr<ImageRecord> broken(selectImageById(b));
    // A folder where the picture should be: it exists but cannot be copied.
    QFile::remove(QString::fromStdString(broken->path));
    // mkpath makes a folder at the picture's own path, so the file of that name has to go first.
    QDir().mkpath(QString::fromStdString(broken->path));

    oxel_gui::GalleryWorker worker;
    // A spy records only what is emitted after it is made, so the spies come before the call.
    QSignalSpy notices(&worker, &oxel_gui::GalleryWorker::signalDisplayNotification);
    QSignalSpy lock(&worker, &oxel_gui::GalleryWorker::signalRequestLockScreen);
    worker.onMoveImages({a, b}, target.key, {}, true);
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Operation Failed"));
    // The picture of a could be copied, so an empty target shows that b holds it back too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {target.id}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {source.id}), 2);
    const QDir folder(QString::fromStdString(imagesetFolderPath(session.id, target.id)));
    EXPECT_TRUE(folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // One lock and one unlock: the screen has to be released after a failure as well.
    ASSERT_EQ(lock.count(), 2);
    EXPECT_TRUE(lock.first().at(0).toBool());
    EXPECT_FALSE(lock.last().at(0).toBool());
}

TEST_F(ImageMove, TheJobReportsAndReloads)
{
    const ImagesetRecord source = imageset("Source");
    const ImagesetRecord target = imageset("Target");
    const int a = addImage(source, "a.png");
    oxel_gui::GalleryWorker worker;
    QSignalSpy notices(&worker, &oxel_gui::GalleryWorker::signalDisplayNotification);
    QSignalSpy reload(&worker, &oxel_gui::GalleryWorker::updateItemView);
    worker.onMoveImages({a}, target.key, {}, false);
    // Other notices may come in between, so only the first and the last are compared.
    ASSERT_GE(notices.count(), 2);
    EXPECT_EQ(notices.first().at(0).toString(), QStringLiteral("Processing Images..."));
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Operation Complete"));
    EXPECT_EQ(reload.count(), 1);
    notices.clear();
    // An unknown target key ends the job without a notice. The spy is cleared first so that the
    // notices of the run before do not count.
    worker.onMoveImages({a}, "no-such-key", {}, false);
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(ImageMove, ANameThatIsNoFileNameIsRefused)
{
    const ImagesetRecord source = imageset("Source");
    const ImagesetRecord target = imageset("Target");
    const int a = addImage(source, "a.png");
    // Deletion is asked for, so the row of a that is still found below shows that a refused name
    // also keeps the source.
    EXPECT_FALSE(moveImagesToImageset({a}, target.id, {{a, QStringLiteral("../../escape.png")}}, true).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE id = ?", {a}), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file("escape.png")));
}
