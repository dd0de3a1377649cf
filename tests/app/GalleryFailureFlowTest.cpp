/*
 * Provokes a failed duplicate by deleting the imageset's folder behind the program's back, then
 * checks both the notice and the database. The images must be selected before the folder goes, and
 * the folder must be gone before the menu entry is chosen.
 */
#include "tests/app/ProgramFlow.h"

#include "core/SharedConstants.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "widgets/wxNotification.h"

#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

// Two imported images, both checked on the items page, their imageset's
// folder gone meanwhile: the image menu's "Duplicate" makes no copy, and the
// window says so ("Duplicate failed!"), with how many were made and why.
TEST_F(ProgramFlow, ADuplicateThatMakesNoCopySaysWhy)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importPictures({"one.png", "two.png"})) << describeScreen().toStdString();
    ASSERT_TRUE(waitUntil([&] { return visible<oxel_gui::wxGalleryFolder>().size() == 1; }));
    oxel_gui::wxGalleryFolder* tile = visible<oxel_gui::wxGalleryFolder>().front();
    doubleClick(tile, tile->rect().center());
    oxel_gui::wxGalleryTableView* table = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The row count picks out the table that holds the two imported images.
        for (auto* v : visible<oxel_gui::wxGalleryTableView>())
            if (v->model() && v->model()->rowCount() == 2)
                table = v;
        return table != nullptr;
    })) << describeScreen().toStdString();
    step("the header's check box", [table] { return table->horizontalHeader()->viewport(); },
         [](QWidget* w) { click(w, kHeaderCheckBoxArea.center()); });
    stepMenuEntry("Select all images");
    ASSERT_TRUE(runSteps());
    // Waits until the header reports the selection, so that the menu entry later acts on both
    // images.
    ASSERT_TRUE(waitUntil([&] { return table->model()->headerData(0, Qt::Horizontal, Qt::EditRole).toInt() == 1; }));

    // Only the folder on disk is removed; the image rows stay in the database, so there are still
    // two images to duplicate.
    QDirIterator imagesets(work.file("sessions"), {"ist_*"}, QDir::Dirs, QDirIterator::Subdirectories);
    ASSERT_TRUE(imagesets.hasNext());
    ASSERT_TRUE(QDir(imagesets.next()).removeRecursively());

    step("a right click on the first image", [table] { return table->viewport(); },
         [table](QWidget* w) {
             // visualRect() gives viewport coordinates, which is why the click goes to the
             // viewport and not to the table.
             const QPoint at = table->visualRect(table->model()->index(0, 2)).center();
             QCursor::setPos(w->mapToGlobal(at));
             QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, at);
         });
    stepMenuEntry("Duplicate");
    ASSERT_TRUE(runSteps());
    oxel_gui::wxNotification* notice = window()->notificationWidget();
    ASSERT_NE(notice, nullptr);
    // The text is checked along with the visibility, as the same notice widget can show other
    // messages.
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible() && notice->leftLabel()->text() == "Duplicate failed!"; }))
        << describeScreen().toStdString();
    EXPECT_EQ(notice->rightLabel()->text(),
              "0 of 2 images duplicated. The picture \"one(1).png\" could not be stored in the imageset (No such "
              "file or directory).");
    // Still the two imported rows: a count of 3 or 4 would mean a failed copy had left its row
    // behind.
    EXPECT_EQ(count("SELECT count(*) FROM images"), 2);
}
