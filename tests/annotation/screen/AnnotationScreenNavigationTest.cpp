/*
 * Checks how the annotation screen walks a list of images and what it does when an image is
 * deleted, missing, unreadable or filtered out. Tests seed rows and picture files, open one image,
 * then emit the released() signal of a tool button and compare the current image, the counter and
 * the page index. Page 0 shows an image and page 1 is the empty page. Several tests change the
 * database or the files behind the screen's back, so they also pin down when it reads them again.
 * Deletion asks a question first, which the tests answer through a hook: 1 confirms and 0 cancels.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "core/SharedConstants.h"
#include "storage/ImageRows.h"
#include "widgets/wxButtons.h"
#include "widgets/wxMenu.h"
#include "widgets/wxIconButton.h"

#include <QFile>
#include <QLabel>
#include <QStackedWidget>

#include <memory>

using oxel_train_gui::AnnotateScreen;

// Previous from index 0 of three wraps to the last image, so the counter goes from 1/3 to 3/3, and
// next wraps back to 1/3.
TEST_F(AnnotationScreenTest, NextAndPreviousWrapAroundWithTheCounter)
{
    const int a = addImage("a");
    addImage("b");
    const int c = addImage("c");
    makeScreen();
    open(a);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("1/3"));
    EXPECT_EQ(screen->imageCrumb()->text(), QStringLiteral("a.png"));
    EXPECT_EQ(screen->imagesetCrumb()->text(), QStringLiteral("Parts"));
    EXPECT_EQ(activeAnnotationImagesetId, imagesetId);

    screen->previousTool()->released();
    waitReady();
    EXPECT_EQ(screen->currentImage()->id, c);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("3/3"));

    screen->nextTool()->released();
    waitReady();
    EXPECT_EQ(screen->currentImage()->id, a);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("1/3"));
}

TEST_F(AnnotationScreenTest, MissingFileSaysImageIsNotReadyAndKeepsTheIndex)
{
    const int a = addImage("a");
    const int b = addImage("b");
    makeScreen();
    open(a);
    // The navigation list was filled when a was opened, so b is still listed after its file is
    // gone. The screen has to notice the missing file at the moment it navigates.
    QFile::remove(QString::fromStdString(screen->navigationList().at(1).path));
    QSignalSpy notes(screen.get(), SIGNAL(signalDisplayNotification(QString, bool, int, QString)));
    screen->nextTool()->released();
    // Checked without waiting: the refusal has to be reported before released() returns.
    ASSERT_GE(notes.count(), 1);
    EXPECT_EQ(notes.last().at(0).toString(), QStringLiteral("Image is not ready"));
    EXPECT_EQ(notes.last().at(2).toInt(), 2000);
    EXPECT_EQ(screen->currentImageIndex(), 0);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("1/2"));
    EXPECT_EQ(screen->currentImage()->id, a);
    (void)b;
}

// Starts on b of a, b, c. Deleting b shows a as 1/2, deleting a wraps to c, and deleting c leaves
// nothing to show.
TEST_F(AnnotationScreenTest, DeletingShowsThePreviousImageAndOneLeftStaysShown)
{
    const int a = addImage("a");
    const int b = addImage("b");
    const int c = addImage("c");
    makeScreen();
    screen->setDeleteImageQuestionForTests([] { return 1; });
    open(b);
    QSignalSpy deleted(screen.get(), &AnnotateScreen::signalImageDeleted);
    // Copied before the deletion, because currentImage() stands for another image afterwards.
    const QString bFile = QString::fromStdString(screen->currentImage()->path);

    screen->deleteImage()->released();
    waitReady();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toInt(), b);
    EXPECT_EQ(scalar("SELECT count(*) FROM images WHERE id = ?", {b}), 0);
    EXPECT_FALSE(QFile::exists(bFile));
    EXPECT_EQ(screen->currentImage()->id, a);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("1/2"));

    // The first one deleted: the last one is shown.
    screen->deleteImage()->released();
    waitReady();
    EXPECT_EQ(screen->currentImage()->id, c);
    EXPECT_EQ(screen->pages()->currentIndex(), 0);

    // One image left: previous keeps it shown.
    screen->previousTool()->released();
    waitReady();
    EXPECT_EQ(screen->pages()->currentIndex(), 0);
    EXPECT_EQ(screen->currentImage()->id, c);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("1/1"));

    // The last image goes: the empty page.
    screen->deleteImage()->released();
    EXPECT_EQ(screen->pages()->currentIndex(), 1);
    EXPECT_EQ(screen->currentImage(), nullptr);
}

TEST_F(AnnotationScreenTest, CancelledDeletionKeepsTheImage)
{
    const int a = addImage("a");
    makeScreen();
    screen->setDeleteImageQuestionForTests([] { return 0; });
    open(a);
    screen->deleteImage()->released();
    EXPECT_EQ(scalar("SELECT count(*) FROM images WHERE id = ?", {a}), 1);
    EXPECT_EQ(screen->currentImage()->id, a);
}

TEST_F(AnnotationScreenTest, MissingRowsShowTheEmptyPage)
{
    makeScreen();
    // No images row has this id. The two steps of open() are called without its wait, since there
    // is no picture whose scene could become ready.
    screen->setActiveImage(12345, true);
    screen->activate(false);
    EXPECT_EQ(screen->pages()->currentIndex(), 1);
    EXPECT_FALSE(screen->isImageShown());
    // Previous with nothing listed does not fail either.
    screen->previousTool()->released();
    EXPECT_EQ(screen->pages()->currentIndex(), 1);
}

// The filter holds a and c, so b is skipped and c counts as 2/2. Opening x from another imageset
// drops the filter, and the list then holds only x.
TEST_F(AnnotationScreenTest, FilterListIsWalkedAndDroppedOnAnotherImageset)
{
    const int a = addImage("a");
    addImage("b");
    const int c = addImage("c");
    // The second imageset belongs to the same session 1 that the fixture inserts, so only the
    // imageset differs between the two opens.
    const int other = static_cast<int>(
        execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('o', 'Other', 1)"));
    const int x = addImage("x", 40, 30, other);
    makeScreen();
    std::vector<ImageRecord*> filter{selectImageById(a), selectImageById(c)};
    screen->setImageFilter(std::move(filter));
    // Opening with the fresh flag set keeps the filter as long as the image belongs to the
    // filtered imageset.
    open(c);
    EXPECT_EQ(screen->navigationList().size(), 2u);
    EXPECT_FALSE(screen->filteredTag()->isHidden());
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("2/2"));

    open(x);
    EXPECT_TRUE(screen->filteredTag()->isHidden());
    EXPECT_EQ(screen->navigationList().size(), 1u);
}

// Usage type 2 allows shapes 1 and 3 and preselects 1. Type 1 preselects 0 and disables 1. Type 0
// enables all four and shows no tag picture.
TEST_F(AnnotationScreenTest, UsageTypeRulesForToolsAndTheTag)
{
    const int a = addImage("a");
    execSql("UPDATE imagesets SET usage_type = 2 WHERE id = ?", {imagesetId});
    makeScreen();
    open(a);
    EXPECT_EQ(screen->currentDrawShape(), 1);
    EXPECT_FALSE(screen->statusIcon()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(screen->shapeMenuWidget()->actionAt(0)->isEnabled());
    EXPECT_TRUE(screen->shapeMenuWidget()->actionAt(1)->isEnabled());
    EXPECT_FALSE(screen->shapeMenuWidget()->actionAt(2)->isEnabled());
    EXPECT_TRUE(screen->shapeMenuWidget()->actionAt(3)->isEnabled());

    execSql("UPDATE imagesets SET usage_type = 1 WHERE id = ?", {imagesetId});
    // The same image is opened again without the fresh flag, so the changed usage type must be
    // picked up on every such open, not just on the first.
    open(a, false);
    EXPECT_EQ(screen->currentDrawShape(), 0);
    EXPECT_TRUE(screen->shapeMenuWidget()->actionAt(0)->isEnabled());
    EXPECT_FALSE(screen->shapeMenuWidget()->actionAt(1)->isEnabled());

    execSql("UPDATE imagesets SET usage_type = 0 WHERE id = ?", {imagesetId});
    open(a, false);
    EXPECT_TRUE(screen->statusIcon()->pixmap(Qt::ReturnByValue).isNull());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(screen->shapeMenuWidget()->actionAt(i)->isEnabled());
}

TEST_F(AnnotationScreenTest, UnreadablePictureIsReportedAndBuildsNoShapes)
{
    const int a = addImage("a");
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    addRoi("r1", a, group, state, "rect", "POLYGON((2 2,12 2,12 12,2 12,2 2))");
    {
        // The images row stays valid and the file still exists, but its content cannot be decoded.
        // That sets this case apart from a missing file, which already stops navigation. The inner
        // scope closes the file, so the new content is on disk before the screen reads it.
        const std::unique_ptr<ImageRecord> image(selectImageById(a));
        ASSERT_TRUE(image);
        QFile file(QString::fromStdString(image->path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a picture");
    }
    makeScreen();
    QSignalSpy notes(screen.get(), SIGNAL(signalDisplayNotification(QString, bool, int, QString)));
    QSignalSpy locks(screen.get(), SIGNAL(signalRequestLockScreen(bool)));
    // open() also asserts that the scene becomes ready, so a failed load must not leave the screen
    // stuck.
    open(a);
    ASSERT_GE(notes.count(), 1);
    EXPECT_EQ(notes.last().at(0).toString(), QStringLiteral("cannot read image"));
    ASSERT_GE(locks.count(), 1);
    // The last lock request has to be a release; otherwise the window would stay locked after the
    // failed load.
    EXPECT_FALSE(locks.last().at(0).toBool());
    EXPECT_EQ(screen->findShape("r1"), nullptr);
    // Nothing of the image was touched.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 1);
}

TEST_F(AnnotationScreenTest, DeletingAnImageLeavesFilesOutsideTheSessionsTree)
{
    const int a = addImage("a");
    addImage("b");
    const QString outside = m_dir.file(QStringLiteral("outside.png"));
    QImage(10, 10, QImage::Format_RGB32).save(outside);
    // Points the row at a file outside sessions/. Deleting the image must then remove only the
    // row, whereas a picture under sessions/ loses its file as well.
    execSql("UPDATE images SET path = ? WHERE id = ?", {outside.toStdString(), a});
    makeScreen();
    screen->setDeleteImageQuestionForTests([] { return 1; });
    open(a);
    screen->deleteImage()->released();
    EXPECT_EQ(scalar("SELECT count(*) FROM images WHERE id = ?", {a}), 0);
    EXPECT_TRUE(QFile::exists(outside));
}
