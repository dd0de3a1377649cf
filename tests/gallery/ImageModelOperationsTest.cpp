/*
 * Duplicating and deleting run here against a real store, and the outcome is read from rows, files
 * and signals, not from the model alone. Both operations take image ids, so the images need not be
 * rows of the model. The cases cover the naming of copies, which annotations a copy inherits, what
 * is reported when the disk or folder refuses a copy, and whether a long deletion keeps the event
 * loop turning. Copies and deletions report their progress through one signal whose third argument
 * is the fraction done.
 */
#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/ParamNames.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/ThreadCpuTime.h"

#include "gallery/GalleryStore.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <set>

using oxel_gui::ImageModel;

struct NameCase
{
    const char* name;
    // Names already used in the imageset, which the copy must not repeat.
    std::vector<std::string> taken;
    const char* copy;
};

class DuplicateName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(DuplicateName, TheFirstFreeNumber)
{
    const std::set<std::string> taken(GetParam().taken.begin(), GetParam().taken.end());
    EXPECT_EQ(ImageModel::uniqueDuplicateName(GetParam().name, taken), GetParam().copy);
}

// The number goes before the last dot, so x.tar.gz becomes x.tar(2).gz once x.tar(1).gz is taken.
// A leading dot starts no extension, hence .hidden(1). A number already in the name is not counted
// up but gets another behind it: a(1).png gives a(1)(1).png. Names are compared with their case,
// so a(1).png does not block A(1).PNG.
INSTANTIATE_TEST_SUITE_P(Names, DuplicateName,
                         ::testing::Values(NameCase{"a.png", {"a.png", "a(1).png"}, "a(2).png"},
                                           NameCase{"a(1).png", {"a.png", "a(1).png"}, "a(1)(1).png"},
                                           NameCase{"img", {"img"}, "img(1)"},
                                           NameCase{".hidden", {}, ".hidden(1)"},
                                           NameCase{"x.tar.gz", {"x.tar(1).gz"}, "x.tar(2).gz"},
                                           NameCase{"A.PNG", {"a(1).png"}, "A(1).PNG"}),
                         NameByMembers<&NameCase::name>());

class ImageModelOperations : public GalleryStoreTest
{
};

TEST_F(ImageModelOperations, DuplicateKeepsTheAnnotationsButNotTheFlags)
{
    const ImagesetRecord set = imageset("Parts");
    const int a = addImage(set, "a.png");
    // Takes the first free name in advance, so the two copies below have to become a(2).png and
    // a(3).png.
    addImage(set, "a(1).png");
    const int group = addGroup(set.id, "Screw");
    const int state = addState(group, "Scratch");
    const int roi = addRoi(a, group, state);
    // Sets on the source exactly the flags a copy must not inherit; without this the zeros checked
    // below would prove nothing.
    execSql("UPDATE rois SET is_locked = 1, is_whole_image_roi = 1 WHERE id = ?", {roi});
    execSql("UPDATE images SET assign_type = 2 WHERE id = ?", {a});

    ImageModel m;
    m.appendImage(selectImageById(a));
    // The row is checked beforehand to show that a finished duplication clears the checks.
    m.setData(m.index(0, 0), true, Qt::EditRole);
    QSignalSpy duplicated(&m, &ImageModel::imageDuplicated);
    QSignalSpy progress(&m, &ImageModel::signalDisplayNotificationWithPercentage);
    // The same id twice asks for two copies. They are announced by one imageDuplicated for the
    // whole batch, but with one progress signal for each copy.
    ASSERT_TRUE(m.duplicateImages({a, a}));
    EXPECT_EQ(duplicated.count(), 1);
    EXPECT_EQ(m.checkedCount(), 0);
    EXPECT_EQ(m.headerState(), 0);
    ASSERT_EQ(progress.count(), 2);
    EXPECT_EQ(progress.at(0).at(0).toString(), QStringLiteral("Duplicating images"));
    EXPECT_FLOAT_EQ(progress.at(1).at(2).toFloat(), 1.0f);

    // Two copies of one image get two names.
    for (const char* name : {"a(2).png", "a(3).png"}) {
        std::unique_ptr<ImageRecord> copy(selectImageByName(set.id, name));
        ASSERT_TRUE(copy) << name;
        EXPECT_EQ(copy->assign_type, 1);
        EXPECT_NE(copy->key, std::unique_ptr<ImageRecord>(selectImageById(a))->key);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(copy->path)));
        // The joins let a region count only if its state and its geometry were copied with it and
        // both flags are off. A result of 1 also rules out a region copied twice.
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois r JOIN roi_states l ON l.roi_id = r.id JOIN geometries g ON "
                        "g.roi_id = r.id WHERE r.image_id = ? AND r.roi_group_id = ? AND l.state_id = ? AND "
                        "r.is_locked = 0 AND r.is_whole_image_roi = 0",
                        {copy->id, group, state}),
                  1);
    }
    // The source is as it was.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE image_id = ? AND is_locked = 1", {a}), 1);
    EXPECT_EQ(count("SELECT assign_type FROM images WHERE id = ?", {a}), 2);
}

TEST_F(ImageModelOperations, EmptyListsAndMissingImages)
{
    ImageModel m;
    QSignalSpy deleted(&m, &ImageModel::imageDeleted);
    EXPECT_FALSE(m.deleteImages({}));
    EXPECT_FALSE(m.duplicateImages({}));
    // An id without a row yields no copy, so the answer is false just as for an empty list.
    EXPECT_FALSE(m.duplicateImages({987654}));
    EXPECT_EQ(deleted.count(), 0);
}

// A duplicate that makes fewer copies than it was asked for is no success:
// it tells how many it made and why it made no more, and stops at the first
// copy that the full disk or the missing folder refused.
TEST_F(ImageModelOperations, ADuplicateThatMakesNoCopyIsToldWithWhatItMade)
{
    struct Case
    {
        const char* what;
        bool fullDisk; // else the imageset's folder is gone
        // Copies that succeed before the refused one, which also sets the expected number of rows
        // and progress signals.
        int made;
        const char* told;
    };
    const Case cases[] = {
        {"imageset folder gone", false, 0,
         "0 of 2 images duplicated. The picture \"a(1).png\" could not be stored in the imageset (No such file or "
         "directory)."},
        {"full disk with room for one copy", true, 1,
         "1 of 2 images duplicated. The disk is full: the picture \"b(1).png\" could not be stored."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImagesetRecord set = imageset(c.what);
        const QString folder = QString::fromStdString(imagesetFolderPath(session.id, set.id));
        std::unique_ptr<SmallDisk> disk;
        if (c.fullDisk) {
            // The small disk takes the place of the imageset folder, so it has to be there before
            // the pictures are added; they would otherwise lie outside it.
            disk = std::make_unique<SmallDisk>(folder);
            ASSERT_TRUE(disk->mounted()) << "a tmpfs could not be mounted (the tests run as root)";
        }
        const int a = addImage(set, "a.png");
        const int b = addImage(set, "b.png");
        if (c.fullDisk) {
            // Room for the files of one copy: its picture and its thumbnail.
            int pages = 0;
            const QDir first(QFileInfo(QString::fromStdString(std::unique_ptr<ImageRecord>(selectImageById(a))->path)).path());
            // Rounds each file up to whole blocks of 4096 bytes, as a file occupies full pages:
            // 5000 bytes give (5000 + 4095) / 4096 = 2. Adding up the sizes first would give too
            // little room.
            for (const QFileInfo& file : first.entryInfoList(QDir::Files))
                pages += int((file.size() + 4095) / 4096);
            disk->fill(pages);
        } else {
            // The folder goes only after both images were stored, so their rows still exist while
            // their files do not.
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }

        ImageModel m;
        QSignalSpy progress(&m, &ImageModel::signalDisplayNotificationWithPercentage);
        QString failure;
        EXPECT_FALSE(m.duplicateImages({a, b}, &failure));
        EXPECT_EQ(failure, c.told);
        // The two sources are counted too: 2 rows when the folder is gone, 3 when one copy fitted
        // on the disk.
        EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set.id}), 2 + c.made);
        // It stopped at the refused copy: no further one was tried.
        EXPECT_EQ(progress.count(), c.made + 1);
        // What was made is kept and whole; nothing is left noted.
        if (c.made == 1) {
            std::unique_ptr<ImageRecord> copy(selectImageByName(set.id, "a(1).png"));
            ASSERT_TRUE(copy);
            EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(copy->path)));
        }
        EXPECT_FALSE(QFileInfo::exists(dir.file("imports_pending")));
    }
}

TEST_F(ImageModelOperations, DeleteRemovesRowsRoisAndFiles)
{
    const ImagesetRecord set = imageset("Parts");
    const int a = addImage(set, "a.png");
    const int b = addImage(set, "b.png");
    const int group = addGroup(set.id, "C");
    addRoi(a, group, addState(group, "S"));
    // The record is read before the deletion, because its path is needed afterwards to look for
    // the file.
    std::unique_ptr<ImageRecord> image(selectImageById(a));
    ImageModel m;
    QSignalSpy deleted(&m, &ImageModel::imageDeleted);
    QSignalSpy progress(&m, &ImageModel::signalDisplayNotificationWithPercentage);
    // The second id belongs to no image. It does not turn the result into a failure, and the
    // progress still has to end at 1.
    EXPECT_TRUE(m.deleteImages({a, 424242}));
    EXPECT_EQ(deleted.count(), 1);
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.last().at(2).toFloat(), 1.0f);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE id = ?", {a}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE image_id = ?", {a}), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(image->path)));
    // The other image of the same imageset must survive.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE id = ?", {b}), 1);
}

// Deleting many images leaves the window's event loop going: the rows are
// read and deleted beside the GUI thread, which only shows the progress.
TEST_F(ImageModelOperations, ManyImagesAreDeletedWithoutStallingTheWindow)
{
    const ImagesetRecord set = imageset("Parts");
    const std::vector<int> ids = addRows(set, 20000);
    QVector<int> doomed;
    // Every fifth row is picked, which makes 4000 of 20000 and leaves the 16000 expected at the
    // end.
    for (size_t i = 0; i < ids.size(); i += 5)
        doomed.append(ids[i]);
    ImageModel m;
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QTimer beat;
    // The timer can fire only while events are processed, so the time between two beats shows how
    // long the event loop stood still. restart returns that time and begins the next measurement.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceLast.restart());
    });
    beat.start(5);
    sinceLast.start();
    EXPECT_TRUE(m.deleteImages(doomed));
    // Adds the stretch after the last beat. If the loop never ran at all, no beat would have come
    // and longest would still be 0 without this line.
    longest = std::max(longest, sinceLast.elapsed());
    beat.stop();
    // The limit is 100 milliseconds, stretched by a factor for builds that run slower under a
    // sanitizer.
    EXPECT_LT(longest, 100 * kSanitizerTimeScale);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set.id}), 16000);
}
