// Crop, extract, merge, duplicate, move and the merge of annotation sets on a
// real file system with no room left: each fails and tells that the disk is
// full, not a bare "could not".
#include "annotation/screen/MergeComponentWorker.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/operations/dialogCropDataset.h"
#include "datasets/operations/dialogExtractDataset.h"
#include "datasets/operations/dialogMergeDataset.h"
#include "gallery/ComponentSelectionSteps.h"
#include "gallery/GalleryStore.h"
#include "gallery/wxRoiGroupLists.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/SessionFolders.h"
#include "tests/datasets/operations/ClickInFolder.h"
#include "tests/storage/SessionStoreFixture.h"
#include "tests/storage/StoreOnSmallDisk.h"
#include "tests/support/SmallDisk.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <optional>

using namespace oxel_train_gui;

namespace {

// Each test starts with an active session "S" whose imageset "Parts" holds one picture with one
// component, so that the operations have both an image and a region to work on.
class FullDiskOperations : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession("S");
        setActiveSession(session.key, session.name);
        set = makeImageset(session, "Parts");
        const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(100, 100));
        std::unique_ptr<ImageRecord> img(addImageToImageset("a.png", source, set.id, 1));
        const int group = addGroup(set.id, "Screw");
        const int roi = addRoi(img->id, group, addState(group, "OK"));
        // The rectangle runs from x 10 to 60 and y 20 to 80, 50 by 60 pixels, and lies wholly
        // inside the 100 by 100 picture. An UPDATE adds no row, so it has to come after addRoi.
        execSql("UPDATE geometries SET wkt = 'POLYGON((10 20,60 20,60 80,10 80,10 20))' WHERE roi_id = ?", {roi});
    }
    void TearDown() override
    {
        clearActiveSession();
        SessionStoreTest::TearDown();
    }
    SessionRecord session;
    ImagesetRecord set;
};

// Runs one table of cases through the same steps: ask for the folder, mount a small disk on it,
// prepare, fill the disk, run the operation and check the text it gives back.
TEST_F(FullDiskOperations, EachOperationTellsThatTheDiskIsFull)
{
    struct Case
    {
        const char* name;
        // The folder that is full (none: the case fills a disk of its own),
        // and the operation's message.
        std::function<QString()> fullFolder;
        // Returns the text the user would be told. An empty string means that no notice came, and
        // it fails the prefix check below just as a wrong text does.
        std::function<QString(const QString& folder)> run;
        // What is put on the disk while it still has room.
        std::function<void(const QString& folder)> prepare = {};
    };
    // The merge, the duplicate and the move share this output, and each gets its small disk
    // mounted on the output's folder. The disk is local to one pass of the loop, so it is gone
    // before the next case mounts its own there.
    const ImagesetRecord output = makeImageset(session, "Out");
    // The annotation sets are merged in a store of its own whose disk is full.
    std::optional<StoreOnSmallDisk> fullStore;
    // Set by the last case's prepare and read by its run, so they live outside the table and are
    // captured by reference.
    int merged = 0;
    int mergedInto = 0;
    int mergedImageset = 0;
    const Case cases[] = {
        {"crop", [&] { return dir.file("crop-disk"); },
         [&](const QString& folder) {
             dialogCropDataset dialog(nullptr);
             dialog.setImagesetKey(set.key);
             dialog.setImagesetName("Parts");
             QSignalSpy notices(&dialog,
                                QOverload<QString, bool, int, QString>::of(&dialogCropDataset::signalDisplayNotification));
             clickInFolderUntilNotice(dialog.processButton(), folder, notices);
             return notices.isEmpty() ? QString() : notices.at(0).at(0).toString();
         }},
        {"extract", [&] { return dir.file("extract-disk"); },
         [&](const QString& folder) {
             dialogExtractDataset dialog(nullptr);
             QSignalSpy notices(
                 &dialog, QOverload<QString, bool, int, QString>::of(&dialogExtractDataset::signalDisplayNotification));
             // The spy already listens when the key is set, so a notice sent while the dialog
             // loads its components would be recorded too, and would be the one returned.
             dialog.setImagesetKey(set.key);
             // Ticks the "Screw" component from SetUp; at(0) needs the list to be filled by the
             // time setImagesetKey returns.
             dialog.componentPage()->list()->items().at(0)->checkBox()->click();
             clickInFolderUntilNotice(dialog.extractButton(), folder, notices);
             return notices.isEmpty() ? QString() : notices.at(0).at(0).toString();
         }},
        {"merge", [&] { return QString::fromStdString(imagesetFolderPath(session.id, output.id)); },
         [&](const QString&) {
             MergeWorker worker;
             QSignalSpy done(&worker, &MergeWorker::signalMergeIsDone);
             // Called directly, the slot runs in the test's own thread, so the end signal can be
             // read on the next line without an event loop.
             worker.onStartMerge({QString::fromStdString(set.key)}, QString::fromStdString(output.key), false);
             // The signal carries success first and the message second. A success or a missing
             // signal becomes "merged", which cannot pass the prefix check.
             if (done.isEmpty() || done.at(0).at(0).toBool())
                 return QStringLiteral("merged");
             return done.at(0).at(1).toString();
         }},
        {"duplicate", [&] { return QString::fromStdString(imagesetFolderPath(session.id, output.id)); },
         [&](const QString&) { return duplicateImageset(set.id, output.id).failure; }},
        {"move", [&] { return QString::fromStdString(imagesetFolderPath(session.id, output.id)); },
         [&](const QString&) {
             // The records belong to the caller. Only the id is needed, so it is copied before
             // they are deleted. front() relies on the picture still being in "Parts" after the
             // cases before this one.
             std::vector<ImageRecord*> images = selectImagesOfImageset(set.id);
             const QVector<int> ids{images.front()->id};
             for (ImageRecord* image : images)
                 delete image;
             return moveImagesToImageset(ids, output.id, {}, true).failure;
         }},
        {"merge of annotation sets", [&] { return QString(); },
         [&](const QString&) {
             // The loop has no disk to fill for this case, because its folder is empty, so the
             // case fills its own.
             fullStore->fill();
             const QString told = MergeComponentWorker::mergeComponents({merged}, mergedImageset, mergedInto);
             // The group to be merged must outlive the failed merge. It is counted before reset()
             // because it was made in this store.
             EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE id = ?", {merged}), 1);
             fullStore.reset();
             return told;
         },
         [&](const QString&) {
             // The store comes first, so that the session, imageset and groups made below go into
             // it and not into the fixture's.
             fullStore.emplace(dir.file("store-disk"));
             ASSERT_TRUE(fullStore->mounted());
             const SessionRecord own = makeSession("Own");
             mergedImageset = makeImageset(own, "Parts").id;
             merged = addGroup(mergedImageset, "Screw");
             mergedInto = addGroup(mergedImageset, "Bolt");
             for (int i = 0; i < 20; ++i)
                 addRoi(i + 1, merged, addState(merged, "State " + std::to_string(i)));
         }},
    };
    for (const Case& c : cases) {
        const QString folder = c.fullFolder();
        std::optional<SmallDisk> disk;
        if (!folder.isEmpty()) {
            // The order matters: the disk is mounted before anything is prepared on it, and filled
            // only after prepare has had its room.
            disk.emplace(folder);
            ASSERT_TRUE(disk->mounted()) << c.name << ": a tmpfs could not be mounted (the tests run as root)";
        }
        if (c.prepare)
            c.prepare(folder);
        if (disk)
            disk->fill();
        const QString told = c.run(folder);
        EXPECT_TRUE(told.startsWith(QStringLiteral("The disk is full: "))) << c.name << ": " << told.toStdString();
        // Qt's errorString() says "Unknown error" when a device has recorded none, so finding it
        // here would mean that the real cause was lost on the way.
        EXPECT_FALSE(told.contains(QStringLiteral("Unknown error"))) << c.name;
    }
    // Nothing of the merge, the duplicate or the move stays in its output.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {output.id}), 0);
}

} // namespace
