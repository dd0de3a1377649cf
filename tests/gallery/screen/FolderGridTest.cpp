/*
 * Checks the folder page of the gallery: how many tiles fit a window, how they are laid out,
 * ordered, filtered and searched, and which widgets show when no tile is left. A test usually puts
 * imageset rows into the store, makes the screen at a window size and calls reload(), which turns
 * the rows into tiles. Rows added or changed after a reload need another one before the grid shows
 * them. Results are read from the grid layout, from the order in gridOrder() and from the
 * visibility of the page's widgets.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/gallery/screen/GalleryScreenTestSupport.h"
#include "tests/support/ParamNames.h"

#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxSearchBox.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using oxel_gui::wxGalleryFolder;

// A window size and the whole columns and rows that must fit in it. For 1076 x 559 the screen is
// 1000 x 411: 1000 / 250 gives 4 columns, and 411 - 230 = 181 is one pixel short of a 182 pixel
// row, so 0 rows.
struct GridCase
{
    int windowWidth, windowHeight;
    int columns, rows;
};

class FolderGridSize : public GalleryTest, public ::testing::WithParamInterface<GridCase>
{
};

// The screen is the window less 76 x 148; a tile takes 250 across and 182
// down below 230 pixels of header and filters.
TEST_P(FolderGridSize, ColumnsAndRowsFollowTheWindow)
{
    const GridCase c = GetParam();
    makeScreen(c.windowWidth, c.windowHeight);
    EXPECT_EQ(screen->width(), c.windowWidth - 76);
    EXPECT_EQ(screen->height(), c.windowHeight - 148);
    EXPECT_EQ(folders().columns(), c.columns);
    EXPECT_EQ(folders().rows(), c.rows);
}

// The cases sit on and around the rounding edges. 1750 x 776 is an exact fit, 7 * 250 across and
// 230 + 3 * 182 down, while 1920 x 932 leaves 170 and 156 pixels over and still gives 7 and 3.
INSTANTIATE_TEST_SUITE_P(Windows, FolderGridSize,
                         ::testing::Values(GridCase{1076, 559, 4, 0},     // 1000 x 411
                                           GridCase{1826, 924, 7, 3},     // 1750 x 776
                                           GridCase{1280, 800, 4, 2},     // 1204 x 652
                                           GridCase{1996, 1080, 7, 3},    // 1920 x 932
                                           GridCase{2076, 1200, 8, 4},    // 2000 x 1052
                                           GridCase{1326, 558, 5, 0}),   // 1250 x 410
                         (NameByMembers<&GridCase::windowWidth, &GridCase::windowHeight>()));

class FolderGrid : public GalleryTest
{
};

// A screen that is made and closed without ever being laid out (log in, then
// quit) frees the grid's spacer with the grid: the grid holds it from the start.
TEST_F(FolderGrid, TheGridHoldsItsSpacerBeforeTheFirstLayout)
{
    // Declared before the screen, so it is destroyed after it. The other way round the parent
    // would delete a child that lives on the stack.
    QWidget parent;
    oxel_train_gui::GalleryScreen unshown(&parent, "scn_gallery", stateDistributionSteps);
    QGridLayout* grid = unshown.parts().folders->folderGridLayout();
    // Asserted before the item is read, because itemAt(0) answers null on an empty grid and the
    // next line would dereference it.
    ASSERT_EQ(grid->count(), 1);
    EXPECT_NE(grid->itemAt(0)->spacerItem(), nullptr);
}

// Six tiles fit in one row of seven columns, so the last one sits at (0, 5). On four columns the
// same index 5 falls to row 5 / 4 = 1, column 5 % 4 = 1.
TEST_F(FolderGrid, TheGridReflowsWhenTheWindowChanges)
{
    for (int i = 0; i < 6; ++i)
        imageset("set " + std::to_string(i));
    makeScreen(1826, 924);
    reload();
    EXPECT_EQ(folders().folderGridLayout()->itemAtPosition(0, 5) != nullptr, true);
    window->resize(1076, 924);
    // Called directly so that the screen has its new size, and the grid its new column count,
    // before the checks below.
    screen->resizeToParent();
    EXPECT_EQ(folders().columns(), 4);
    // Six tiles on four columns: the fifth and sixth go to the second row.
    ASSERT_NE(folders().folderGridLayout()->itemAtPosition(1, 1), nullptr);
    // The cast answers null for a spacer or another kind of widget, so this proves that a tile is
    // in the cell and not just some layout item.
    EXPECT_NE(qobject_cast<wxGalleryFolder*>(folders().folderGridLayout()->itemAtPosition(1, 1)->widget()), nullptr);
    EXPECT_EQ(gridOrder().size(), 6);
}

// 7 columns, 3 rows: 21 tiles fit, the 22nd needs the scroll bar.
TEST_F(FolderGrid, TheScrollBarComesWithTheRowBeyondTheView)
{
    // Exactly the capacity of this window, 7 * 3 = 21, so the last row is full and nothing lies
    // below the view.
    for (int i = 0; i < 21; ++i)
        imageset("set " + std::to_string(i));
    makeScreen(1826, 924);
    reload();
    QScrollArea* area = folders().folderScroll();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(area->verticalScrollBar()->isEnabled());
    // The view is capped at whole columns: 7 * 250 = 1750, which is also the full screen width of
    // 1826 - 76.
    EXPECT_EQ(area->maximumWidth(), 7 * 250);

    // The scroll area is the same object before and after the reload, so the pointer taken above
    // stays in use and only its policy changes.
    imageset("set 21");
    reload();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(area->verticalScrollBar()->isEnabled());
}

// With no row in view (a screen 411 high) any tile needs the scroll bar.
TEST_F(FolderGrid, NoRowInViewAlwaysScrolls)
{
    // The capacity is 4 columns * 0 rows = 0 tiles, so a single tile already exceeds it.
    imageset("only");
    makeScreen(1076, 559);
    reload();
    EXPECT_EQ(folders().folderScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(FolderGrid, CreationDateShowsTheNewestFirst)
{
    const ImagesetRecord old = imageset("Older");
    const ImagesetRecord mid = imageset("Middle");
    const ImagesetRecord young = imageset("Newest");
    // Fixed dates a month apart keep the order from depending on how quickly the rows were made.
    // The oldest row also has the lowest id, so an order by rising id would fail the check.
    execSql("UPDATE imagesets SET date = '2024-01-01 10:00:00' WHERE id = ?", {old.id});
    execSql("UPDATE imagesets SET date = '2024-02-01 10:00:00' WHERE id = ?", {mid.id});
    execSql("UPDATE imagesets SET date = '2024-03-01 10:00:00' WHERE id = ?", {young.id});
    makeScreen();
    reload();
    EXPECT_EQ(gridOrder(), QStringList({"Newest", "Middle", "Older"}));
    // Reads the layout itself besides gridOrder(): the newest set must be in the first cell.
    ASSERT_NE(folders().folderGridLayout()->itemAtPosition(0, 0), nullptr);
    EXPECT_EQ(static_cast<wxGalleryFolder*>(folders().folderGridLayout()->itemAtPosition(0, 0)->widget())->displayName,
              QStringLiteral("Newest"));
}

TEST_F(FolderGrid, NameOrderIgnoresCase)
{
    // Neither the order of creation nor a plain character order gives the expected result; the
    // latter would put the capitals first: Axles, Cams, bolts.
    imageset("bolts");
    imageset("Axles");
    imageset("Cams");
    makeScreen();
    folders().orderFilter()->setCurrentIndex(1);  // "Name" reloads
    QCoreApplication::processEvents();
    EXPECT_EQ(folders().orderFilter()->currentText(), QStringLiteral("Name"));
    EXPECT_EQ(gridOrder(), QStringList({"Axles", "bolts", "Cams"}));
}

// A position in the type combo and the sets that remain visible, listed in sorted order because
// the test sorts what it reads.
struct TypeCase
{
    int typeIndex;
    QStringList shown;
};

class FolderTypeFilter : public GalleryTest, public ::testing::WithParamInterface<TypeCase>
{
};

// Generated images (3) count as training sets; base images and defect
// samples (1, 2) are the GenAI sets.
TEST_P(FolderTypeFilter, ShowsTheUsageTypesOfTheChoice)
{
    // One set for each usage type, named after it, so the names in a failure tell which type was
    // wrongly shown or hidden.
    imageset("u0", 0);
    imageset("u1", 1);
    imageset("u2", 2);
    imageset("u3", 3);
    makeScreen();
    folders().typeFilter()->setCurrentIndex(GetParam().typeIndex);
    reload();
    QStringList shown = gridOrder();
    // Only membership matters here; sorting removes the influence of the creation date order.
    shown.sort();
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Types, FolderTypeFilter,
                         ::testing::Values(TypeCase{0, {"u0", "u1", "u2", "u3"}}, TypeCase{1, {"u0", "u3"}},
                                           TypeCase{2, {"u1", "u2"}}),
                         NameByMembers<&TypeCase::typeIndex>());

// The positions are part of the check, since other tests here choose by index: 1 in the order
// combo for "Name", 2 in the type combo for "GenAI Sets".
TEST_F(FolderGrid, TheTypeComboItems)
{
    makeScreen();
    QStringList items;
    for (int i = 0; i < folders().typeFilter()->count(); ++i)
        items << folders().typeFilter()->itemText(i);
    EXPECT_EQ(items, QStringList({"All Datasets", "Training Sets", "GenAI Sets"}));
    QStringList orders;
    for (int i = 0; i < folders().orderFilter()->count(); ++i)
        orders << folders().orderFilter()->itemText(i);
    EXPECT_EQ(orders, QStringList({"Creation Date", "Name"}));
}

// The search waits 600 ms after the last key, then matches ignoring case.
TEST_F(FolderGrid, SearchIsDelayedAndIgnoresCase)
{
    imageset("my set 2");
    imageset("other");
    makeScreen();
    reload();
    EXPECT_EQ(folders().folderSearchDelay()->interval(), 600);
    EXPECT_TRUE(folders().folderSearchDelay()->isSingleShot());

    QSignalSpy notices(screen.get(), QOverload<QString, bool, int, QString>::of(
                                         &oxel_train_gui::GalleryScreen::signalDisplayNotification));
    folders().folderSearch()->setText(QStringLiteral("SET"));
    QCoreApplication::processEvents();
    // One pass over the events takes far less than the 600 ms, so both tiles must still be there.
    EXPECT_EQ(gridOrder().size(), 2);  // not yet
    // Ends as soon as the filter has worked; the limit is only for failure and grows on slow
    // sanitizer runs. The same comparison follows as an expectation so that a failure prints the
    // actual tiles.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gridOrder() == QStringList({"my set 2"}); }, 5000 * kSanitizerTimeScale));
    EXPECT_EQ(gridOrder(), QStringList({"my set 2"}));
    // Ten tiles or fewer: no "Searching..." notice.
    for (const QList<QVariant>& n : notices)
        EXPECT_NE(n.at(0).toString(), QStringLiteral("Searching..."));
}

TEST_F(FolderGrid, AnEmptyGalleryOffersTheImport)
{
    makeScreen();
    reload();
    EXPECT_TRUE(folders().emptyGallery()->isVisible());
    EXPECT_FALSE(folders().noSearchResultsWidget()->isVisible());
    EXPECT_FALSE(folders().folderSearch()->isVisible());
    EXPECT_FALSE(folders().mergeImagesetsButton()->isVisible());
    EXPECT_FALSE(folders().importButton()->isVisible());
}

TEST_F(FolderGrid, ASearchWithoutMatchesSaysNoResults)
{
    imageset("Parts");
    makeScreen();
    reload();
    EXPECT_FALSE(folders().emptyGallery()->isVisible());
    EXPECT_TRUE(folders().folderSearch()->isVisible());
    EXPECT_TRUE(folders().importButton()->isVisible());

    folders().folderSearch()->setText(QStringLiteral("zzz"));
    // Applies the search text at once, without waiting for the delay timer.
    reload();
    EXPECT_TRUE(folders().noSearchResultsWidget()->isVisible());
    EXPECT_EQ(folders().noSearchResultsWidget()->titleLabel()->text(), QStringLiteral("No Results Found"));
    EXPECT_EQ(folders().noSearchResultsWidget()->subtitleLabel()->text(),
              QStringLiteral("You may search again with different keywords."));
    EXPECT_FALSE(folders().emptyGallery()->isVisible());
    EXPECT_TRUE(folders().folderSearch()->isVisible());
    EXPECT_FALSE(folders().importButton()->isVisible());
}

// Even when only the type filter hides every tile, an empty search shows
// the import call to action.
TEST_F(FolderGrid, ATypeThatHidesEverythingShowsTheEmptyGallery)
{
    // Usage type 0 is not among the GenAI sets, so choosing index 2 leaves no tile although the
    // store has a row.
    imageset("training", 0);
    makeScreen();
    folders().typeFilter()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gridOrder().isEmpty());
    EXPECT_TRUE(folders().emptyGallery()->isVisible());
    EXPECT_FALSE(folders().folderSearch()->isVisible());
}

TEST_F(FolderGrid, MergeNeedsTwoShownTiles)
{
    imageset("one");
    makeScreen();
    reload();
    EXPECT_FALSE(folders().mergeImagesetsButton()->isEnabled());
    // The button follows the tiles, not the store, so the second set counts only after the reload.
    imageset("two");
    reload();
    EXPECT_TRUE(folders().mergeImagesetsButton()->isEnabled());
}

TEST_F(FolderGrid, WithoutAnActiveSessionTheFolderPageIsEmpty)
{
    imageset("kept");
    // Cleared before the screen is made, so the page never has a session to read. The count at the
    // end shows that the row is still stored and only the tiles are absent.
    clearActiveSession();
    makeScreen();
    reload();
    EXPECT_TRUE(folders().tiles().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
}
