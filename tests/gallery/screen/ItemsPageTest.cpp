/*
 * Checks the gallery's items page through its own widgets: paging, filters, search, checks,
 * selection, context menu, shortcuts and tool tips, and the range dialog by itself. A test usually
 * starts with openWith, which stores rows, builds the screen and opens the imageset; it then works
 * the widgets and compares the model, the labels and the table's selection. Two states run side by
 * side: the model's checks reach over the pages of the filtered list, while the table's selection
 * covers only the rows of the page in view. Work that locks the screen announces both the lock and
 * its release by signalRequestLockScreen, which several tests count.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/gallery/screen/GalleryScreenTestSupport.h"
#include "tests/support/ParamNames.h"

#include "gallery/DialogImageIdRangeSelection.h"
#include "gallery/wxGalleryTableView.h"
#include "widgets/wxButtons.h"
#include <QLineEdit>
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxMenu.h"
#include "widgets/wxPageSelection.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"
#include "tests/support/ToolTipLook.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using oxel_gui::ImageModel;
using oxel_gui::wxGalleryTableView;
using oxel_train_gui::GalleryScreen;

// Fixture for the items page. Its accessors ask items() anew at each call, so they are of use only
// after openWith or makeScreen has built the screen.
class ItemsPage : public GalleryTest
{
protected:
    // An imageset of n rows opened on the items page.
    ImagesetRecord openWith(int n, std::function<int(int)> assignOf = {})
    {
        const ImagesetRecord set = imageset("Parts");
        // assignOf gets image numbers that start at 1 and returns the set: 1 is train, 2 is test,
        // 0 is unassigned. With i % 3 and 12 images, 1, 4, 7 and 10 become train. The rows must be
        // stored before reload() so that the screen finds them.
        ids = addRows(set, n, std::move(assignOf));
        makeScreen();
        reload();
        openImageset(QStringLiteral("Parts"));
        return set;
    }
    QString rangeText() const { return items().pageRangeLabel()->text(); }
    ImageModel* model() const { return items().model(); }
    QItemSelectionModel* selection() const { return items().table()->selectionModel(); }
    // Selects the whole row and keeps the rows selected before. The page ties selection to checks,
    // so this also checks the image.
    void selectRow(int row)
    {
        selection()->select(model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Takes one row out of the selection and leaves the others; the image loses its check with it.
    void deselectRow(int row)
    {
        selection()->select(model()->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    // Counts within the page in view, since the model holds one page of rows at a time; use
    // checkedCount() for the whole list.
    int selectedRows() const { return selection()->selectedRows().size(); }

    // Database ids in the order of creation: ids[0] belongs to img_1, so image n is at ids[n - 1].
    std::vector<int> ids;
};

// One paging case: how many images, rows per page and the page to open, counted from 1, followed
// by the expected range text and whether the paging bar shows.
struct PagingCase
{
    int images;
    int capacity;
    int page;
    const char* range;
    bool pagingBar;
};

class ItemsPaging : public ItemsPage, public ::testing::WithParamInterface<PagingCase>
{
};

TEST_P(ItemsPaging, RangeTextAndPagingBar)
{
    const PagingCase c = GetParam();
    openWith(c.images);
    // The combo starts at 20, so cases with that capacity test the untouched page.
    if (c.capacity != 20)
        items().rowsPerPageCombo()->setCurrentText(QString::number(c.capacity));
    items().pageButtons()->pageChanged(c.page);
    EXPECT_EQ(model()->currentPage(), c.page);
    EXPECT_EQ(rangeText(), QString::fromUtf8(c.range));
    EXPECT_EQ(items().pagingBarWidget()->isVisible(), c.pagingBar);
    // The last page holds what is left: 45 images at 20 a page give min(20, 45 - 40) = 5 rows on
    // page 3.
    EXPECT_EQ(model()->rowCount(), std::min(c.capacity, c.images - (c.page - 1) * c.capacity));
    if (model()->rowCount() > 0) {
        // Column 1 carries the running number through the whole list, not within the page: page 3
        // at 20 a page starts with 41.
        EXPECT_EQ(model()->data(model()->index(0, 1)).toInt(), (c.page - 1) * c.capacity + 1);
    }
}

// 19 and 20 images mark the border for the paging bar. 95 images cover a short last page, 3 * 30 +
// 1 = 91 to 95, and a full middle one, 41 to 80.
INSTANTIATE_TEST_SUITE_P(Pages, ItemsPaging,
                         ::testing::Values(PagingCase{45, 20, 3, "41-45 of 45", true},
                                           PagingCase{45, 20, 1, "1-20 of 45", true},
                                           PagingCase{19, 20, 1, "1-19 of 19", false},
                                           PagingCase{20, 20, 1, "1-20 of 20", true},
                                           PagingCase{20, 30, 1, "1-20 of 20", true},   // at least 20, any capacity
                                           PagingCase{20, 40, 1, "1-20 of 20", true},
                                           PagingCase{95, 30, 4, "91-95 of 95", true},
                                           PagingCase{95, 40, 2, "41-80 of 95", true}),
                         (NameByMembers<&PagingCase::images, &PagingCase::capacity, &PagingCase::page>()));

TEST_F(ItemsPage, RowsPerPageOnALatePage)
{
    openWith(60);
    items().pageButtons()->gotoLastPageButtonClicked();
    EXPECT_EQ(model()->currentPage(), 3);
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    items().rowsPerPageCombo()->setCurrentText(QStringLiteral("40"));
    // 60 images fill three pages of 20 but only two of 40, so page 3 is gone and the page with
    // images 41 to 60 takes its place.
    EXPECT_EQ(model()->currentPage(), 2);
    EXPECT_EQ(rangeText(), QStringLiteral("41-60 of 60"));
    // One notice before the change and one after it. The notice's third argument, its int, is
    // checked on the second only.
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Changing page capacity"));
    EXPECT_EQ(notices.at(1).at(0).toString(), QStringLiteral("Page capacity changed"));
    EXPECT_EQ(notices.at(1).at(2).toInt(), 2000);
}

TEST_F(ItemsPage, PagingButtonsMoveWithinThePages)
{
    // 41 images make three pages, the last with a single row, so page 2 is a full page with
    // neighbours on both sides.
    openWith(41);
    items().pageButtons()->previousPageButtonClicked();
    EXPECT_EQ(model()->currentPage(), 1);
    items().pageButtons()->nextPageButtonClicked();
    EXPECT_EQ(model()->currentPage(), 2);
    items().pageButtons()->pageChanged(7);  // out of range: ignored
    EXPECT_EQ(model()->currentPage(), 2);
    items().pageButtons()->gotoFirstPageButtonClicked();
    EXPECT_EQ(model()->currentPage(), 1);
    EXPECT_EQ(model()->rowCount(), 20);
}

// When images of the last page are gone, the next load lands on the last
// page that exists, in one step.
TEST_F(ItemsPage, ALostPageFallsBackToTheLastOne)
{
    const ImagesetRecord set = openWith(90);
    items().pageButtons()->gotoLastPageButtonClicked();
    ASSERT_EQ(model()->currentPage(), 5);
    // ids[44] is image 45, so 45 of 90 images stay and the open page 5 lies two pages past the new
    // end.
    execSql("DELETE FROM images WHERE id > ?", {ids[44]});
    int loads = 0;
    QObject::connect(model(), &QAbstractItemModel::modelReset, [&] { ++loads; });
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
    // The first load asks for page 5 and finds it gone, the second goes straight to page 3 without
    // stopping at page 4. Each load locks and unlocks the screen, which gives the four signals
    // counted below.
    items().updateItemView();
    EXPECT_EQ(model()->currentPage(), 3);
    EXPECT_EQ(rangeText(), QStringLiteral("41-45 of 45"));
    EXPECT_EQ(model()->rowCount(), 5);
    EXPECT_EQ(lock.count(), 4);  // two loads
    EXPECT_EQ(set.id > 0, true);
}

TEST_F(ItemsPage, SetAndStatusFilters)
{
    const ImagesetRecord set = openWith(12, [](int i) { return i % 3; });  // 4 each of 0, 1, 2
    const int group = addGroup(set.id, "C");
    const int state = addState(group, "Scratch");
    for (int i = 0; i < 5; ++i)
        addRoi(ids[size_t(i)], group, state);  // images 1..5 annotated

    // Sets both filters at every call, so no check depends on the one before it. total() counts
    // the filtered list over all its pages.
    auto show = [&](int setIndex, const char* status) {
        items().setFilterCombo()->setCurrentIndex(setIndex);
        items().statusFilterCombo()->setCurrentText(QString::fromUtf8(status));
        return model()->total();
    };
    EXPECT_EQ(show(1, "All Statuses"), 4);   // train (i % 3 == 1)
    EXPECT_EQ(show(2, "All Statuses"), 4);   // test
    EXPECT_EQ(show(3, "All Statuses"), 4);   // unassigned
    EXPECT_EQ(show(0, "Annotated"), 5);
    // The other side of the annotated five: 12 - 5 = 7.
    EXPECT_EQ(show(0, "Not Annotated"), 7);
    EXPECT_EQ(show(1, "Annotated"), 2);      // images 1 and 4
    EXPECT_EQ(show(0, "All Statuses"), 12);
    EXPECT_FALSE(items().filtersLabel()->isVisible());
}

TEST_F(ItemsPage, SearchByNameAndByStateWaitsForTheTyping)
{
    const ImagesetRecord set = openWith(30);
    const int group = addGroup(set.id, "C");
    // The two state names differ in case and ending, so the later search for "scratch" finds both
    // only if it ignores case and matches parts of a name.
    addRoi(ids[2], group, addState(group, "Scratch"));
    addRoi(ids[3], group, addState(group, "scratched"));
    // The delay is a single-shot timer of 600 ms, so the search runs once after a pause in typing.
    EXPECT_EQ(items().itemSearchDelay()->interval(), 600);
    EXPECT_TRUE(items().itemSearchDelay()->isSingleShot());

    items().itemSearch()->setText(QStringLiteral("IMG_1"));
    QCoreApplication::processEvents();
    // Processing events once is not enough to run out the delay, so the unfiltered first page of
    // 20 is still shown.
    EXPECT_EQ(model()->rowCount(), 20);  // not yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return model()->total() == 11; }, 5000 * kSanitizerTimeScale));
    EXPECT_EQ(model()->total(), 11);      // img_1, img_10 .. img_19
    // The search text counts as a filter too, although both combos stand at their first entry.
    EXPECT_EQ(items().filtersLabel()->text().contains(QStringLiteral("1 filter active")), true);

    items().searchStatesBox()->setChecked(true);
    EXPECT_EQ(items().itemSearch()->placeholderText(), QStringLiteral("Search by state name"));
    items().itemSearch()->setText(QStringLiteral("scratch"));
    // Loads at once with the text as it is now, so the test need not sit out the delay.
    items().updateItemView();
    EXPECT_EQ(model()->total(), 2);
    // An empty text searches names again and matches every image.
    items().itemSearch()->setText(QString());
    items().updateItemView();
    EXPECT_EQ(model()->total(), 30);
    items().searchStatesBox()->setChecked(false);
    EXPECT_EQ(items().itemSearch()->placeholderText(), QStringLiteral("Search by image name"));
}

TEST_F(ItemsPage, NoMatchesNameTheirCause)
{
    // Every image is train, which leaves the test filter further down without a match.
    openWith(5, [](int) { return 1; });
    items().itemSearch()->setText(QStringLiteral("zzz"));
    items().updateItemView();
    EXPECT_EQ(rangeText(), QStringLiteral("0-0 of 0"));
    // The two widgets exclude each other: a search without a match shows this one, a filter
    // without a match shows the other.
    EXPECT_TRUE(folders().noSearchResultsWidget()->isVisible());
    EXPECT_FALSE(folders().noFilterResultsWidget()->isVisible());
    EXPECT_FALSE(items().pagingBarWidget()->isVisible());

    // The text has to go first, or the empty list could still be put down to the search.
    items().itemSearch()->setText(QString());
    items().setFilterCombo()->setCurrentIndex(2);  // test: none
    EXPECT_TRUE(folders().noFilterResultsWidget()->isVisible());
    EXPECT_FALSE(folders().noSearchResultsWidget()->isVisible());
    EXPECT_EQ(folders().noFilterResultsWidget()->subtitleLabel()->text(),
              QStringLiteral("You may change filter options to see results."));
}

TEST_F(ItemsPage, FilterLabelCountsAndClearAll)
{
    openWith(25, [](int i) { return i % 2; });
    // The page size is no filter: the label below counts three, for set, status and search. Clear
    // all nevertheless puts the size back to 20.
    items().rowsPerPageCombo()->setCurrentText(QStringLiteral("30"));
    items().setFilterCombo()->setCurrentIndex(1);
    items().statusFilterCombo()->setCurrentText(QStringLiteral("Not Annotated"));
    items().itemSearch()->setText(QStringLiteral("img"));
    items().updateItemView();
    const QString text = items().filtersLabel()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<span style=\"color:#9aa0a6;\">3 filters active</span>")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("&nbsp;&middot;&nbsp;<a href=\"clear\" style=\"color:#5b9bd5; "
                                             "text-decoration:none;\">Clear all</a>")));
    EXPECT_TRUE(items().filtersLabel()->isVisible());

    QSignalSpy cleared(screen.get(), &GalleryScreen::signalClearImageFilter);
    // Stands for a click on the label's link; "clear" is the href in the text checked above.
    emit items().filtersLabel()->linkActivated(QStringLiteral("clear"));
    EXPECT_EQ(items().setFilterCombo()->currentIndex(), 0);
    EXPECT_EQ(items().statusFilterCombo()->currentText(), QStringLiteral("All Statuses"));
    EXPECT_EQ(items().rowsPerPageCombo()->currentText(), QStringLiteral("20"));
    EXPECT_TRUE(items().itemSearch()->text().isEmpty());
    // The list is already complete again here, with no call to updateItemView in between.
    EXPECT_EQ(model()->total(), 25);
    EXPECT_EQ(model()->pageSize(), 20);
    EXPECT_FALSE(items().filtersLabel()->isVisible());
    EXPECT_GE(cleared.count(), 1);
}

TEST_F(ItemsPage, OneFilterIsSingular)
{
    openWith(4, [](int) { return 1; });
    items().setFilterCombo()->setCurrentIndex(1);
    // The angle brackets are the ends of the surrounding tags, so the check also fails on a plural
    // "filters".
    EXPECT_TRUE(items().filtersLabel()->text().contains(QStringLiteral(">1 filter active<")));
}

TEST_F(ItemsPage, AnEmptyImagesetShowsNoAssets)
{
    // Made without openWith, because this imageset must have no rows at all.
    imageset("Empty");
    makeScreen();
    reload();
    openImageset(QStringLiteral("Empty"));
    // The stack shows its second page, the one for an imageset without images, instead of the
    // table.
    EXPECT_EQ(items().itemsContent()->currentIndex(), 1);
    EXPECT_FALSE(items().setFilterCombo()->isEnabled());
    EXPECT_FALSE(items().itemSearch()->isEnabled());
    EXPECT_FALSE(items().pagingBarWidget()->isVisible());
}

// Checks under a filter: all of them, one off and on again.
TEST_F(ItemsPage, CheckAllUnderAFilterAndTheHeaderState)
{
    openWith(50, [](int i) { return i <= 30 ? 1 : 2; });  // 30 train
    items().setFilterCombo()->setCurrentIndex(1);
    ASSERT_EQ(model()->total(), 30);
    // Checks the whole filtered list, so 30 images are checked although the page in view has only
    // 20 rows to select.
    items().table()->imageCheckAllChanged(true);
    EXPECT_EQ(model()->checkedCount(), 30);
    // The header state is 0 for nothing checked, 1 for everything in the filtered list and 2 for a
    // part of it.
    EXPECT_EQ(model()->headerState(), 1);
    EXPECT_EQ(selectedRows(), 20);  // the page's rows

    // Dropping one row from the selection unchecks its image, and with 29 of 30 the header goes
    // from all to part.
    deselectRow(3);
    EXPECT_EQ(model()->checkedCount(), 29);
    EXPECT_EQ(model()->headerState(), 2);
    // Column 0 holds the check, so writing true there is the same as ticking the row's box.
    model()->setData(model()->index(3, 0), true, Qt::EditRole);
    EXPECT_EQ(model()->checkedCount(), 30);
    EXPECT_EQ(model()->headerState(), 1);

    // Paging keeps the checks and the header says "all" again.
    items().pageButtons()->nextPageButtonClicked();
    EXPECT_EQ(model()->rowCount(), 10);
    EXPECT_EQ(model()->checkedCount(), 30);
    EXPECT_EQ(model()->headerState(), 1);
    // The rows of the new page are selected from the checks, although they were not loaded when
    // the images were checked.
    EXPECT_EQ(selectedRows(), 10);

    items().table()->imageCheckAllChanged(false);
    EXPECT_EQ(model()->checkedCount(), 0);
    EXPECT_EQ(model()->headerState(), 0);
    EXPECT_EQ(selectedRows(), 0);
}

// A range as typed into the dialog, both ends included, with the number of checks and the header
// state it should leave.
struct RangeCase
{
    int start, end;
    int checked;
    int headerState;
};

class ItemsRange : public ItemsPage, public ::testing::WithParamInterface<RangeCase>
{
};

// Running numbers of the filtered list (train images only: every other one).
TEST_P(ItemsRange, ChecksTheNumbersOfTheFilteredList)
{
    openWith(40, [](int i) { return i % 2; });
    items().setFilterCombo()->setCurrentIndex(1);
    ASSERT_EQ(model()->total(), 20);
    // Takes the place of the dialog: it writes both ends through the pointers, and returning true
    // means that the user accepted.
    items().table()->runners().rangeDialog = [&](QWidget*, int* start, int* end) {
        *start = GetParam().start;
        *end = GetParam().end;
        return true;
    };
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
    items().table()->checkHeader()->checkBoxRangeClicked();
    EXPECT_EQ(model()->checkedCount(), GetParam().checked);
    EXPECT_EQ(model()->headerState(), GetParam().headerState);
    // The last signal has to carry false, the release of the lock, or the screen would stay locked
    // after the range was checked.
    ASSERT_GE(lock.count(), 2);
    EXPECT_FALSE(lock.last().at(0).toBool());
    if (GetParam().start == 5 && GetParam().end == 5) {
        // The fifth train image is img_9.
        ASSERT_EQ(model()->checkedImageIds().size(), 1);
        // selectImageById hands over the record, and the unique_ptr frees it.
        std::unique_ptr<ImageRecord> image(selectImageById(model()->checkedImageIds().first()));
        EXPECT_EQ(image->name, "img_9.png");
        EXPECT_EQ(selectedRows(), 1);
    }
}

// The list has 20 entries, so 18 to 40 is cut to 18, 19 and 20, which makes 3 checks, and 21 to 30
// lies past the end and checks nothing.
INSTANTIATE_TEST_SUITE_P(Ranges, ItemsRange,
                         ::testing::Values(RangeCase{5, 5, 1, 2},
                                           RangeCase{1, 20, 20, 1},  // every one: the header says all
                                           RangeCase{18, 40, 3, 2}, RangeCase{21, 30, 0, 0}),
                         (NameByMembers<&RangeCase::start, &RangeCase::end>()));

TEST_F(ItemsPage, ACancelledRangeChecksNothing)
{
    openWith(5);
    items().table()->runners().rangeDialog = [](QWidget*, int*, int*) { return false; };
    QSignalSpy ranges(items().table(), &wxGalleryTableView::imageCheckRangeID);
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
    items().table()->checkHeader()->checkBoxRangeClicked();
    EXPECT_EQ(ranges.count(), 0);
    // The screen is locked before the dialog has answered, so a cancel also has to release it.
    ASSERT_EQ(lock.count(), 2);
    EXPECT_FALSE(lock.last().at(0).toBool());
}

TEST_F(ItemsPage, CheckThisPageOnly)
{
    openWith(45);
    items().table()->imageCheckAllOnCurrentPage(true);
    EXPECT_EQ(model()->checkedCount(), 20);
    // 20 of 45 are checked, so the header shows a part even though every row in view is checked.
    EXPECT_EQ(model()->headerState(), 2);
    EXPECT_EQ(selectedRows(), 20);
}

TEST_F(ItemsPage, SelectingARowChecksItAndDeselectingUnchecksIt)
{
    openWith(5);
    selectRow(2);
    EXPECT_EQ(model()->checkedImageIds(), QVector<int>({ids[2]}));
    // The check and the selection are kept as two lists in the model; with a single selected row
    // both hold the same id.
    EXPECT_EQ(model()->selectedImageIds(), QVector<int>({ids[2]}));
    EXPECT_TRUE(items().applyButton()->isEnabled());
    model()->updateMouseEnteredOnItem(model()->index(2, 3));  // the pointer is on the table
    deselectRow(2);
    EXPECT_EQ(model()->checkedCount(), 0);
    EXPECT_EQ(model()->selectedCount(), 0);
    EXPECT_FALSE(items().applyButton()->isEnabled());
}

TEST_F(ItemsPage, HeaderBoxClearsOrOffersTheMenu)
{
    openWith(25);
    // The menu entry that the test picks when the header opens its menu; entry 0 is only the title
    // and cannot be chosen.
    menuChoice = 2;  // "Select all images"
    items().table()->checkHeader()->slotCheckAll();
    ASSERT_NE(lastMenu, nullptr);
    EXPECT_FALSE(lastMenu->actionAt(0)->isEnabled());  // the title
    EXPECT_EQ(model()->checkedCount(), 25);
    // Shown checked: a click clears every check and opens no menu.
    items().table()->checkHeader()->viewport()->repaint();
    // Forgets the menu opened before, so that a non-null pointer afterwards would mean a new one.
    lastMenu = nullptr;
    items().table()->checkHeader()->slotCheckAll();
    EXPECT_EQ(lastMenu, nullptr);
    EXPECT_EQ(model()->checkedCount(), 0);

    // After "Select only this page" a row checked by hand makes the next
    // click a plain clear-all.
    menuChoice = 1;
    items().table()->checkHeader()->slotCheckAll();
    EXPECT_EQ(model()->checkedCount(), 20);
    // The header remembers that the checks come from its menu. Unchecking one row by hand ends
    // that, and the next click then clears the 19 checks left.
    EXPECT_TRUE(items().table()->checkHeader()->isMenuSelectionActive());
    model()->setData(model()->index(0, 0), false, Qt::EditRole);
    EXPECT_FALSE(items().table()->checkHeader()->isMenuSelectionActive());
    // repaint() paints at once instead of queueing, so the header has drawn its new state before
    // the next click.
    items().table()->checkHeader()->viewport()->repaint();
    lastMenu = nullptr;
    items().table()->checkHeader()->slotCheckAll();
    EXPECT_EQ(lastMenu, nullptr);
    EXPECT_EQ(model()->checkedCount(), 0);
}

TEST_F(ItemsPage, HeaderClicksOutsideTheBoxDoNothing)
{
    openWith(5);
    // If one of the outside clicks did open the menu, this choice would check all five images and
    // the test would notice it.
    menuChoice = 2;
    oxel_gui::CheckBoxHeader* header = items().table()->checkHeader();
    // Sets up the columns first, because the click positions depend on where the sections lie.
    items().table()->setupColumns();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));  // on the box's edge
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionPosition(3) + 10, 20));  // another section
    EXPECT_EQ(model()->checkedCount(), 0);
    // A point inside the box, to prove that the same kind of click does work there.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 25));
    EXPECT_EQ(model()->checkedCount(), 5);
}

TEST_F(ItemsPage, ContextMenuRules)
{
    openWith(3);
    QTableView* view = items().table();
    // Gives the rows room in the viewport, so visualRect returns a place that can be clicked.
    view->resize(1200, 600);
    const QRect second = view->visualRect(model()->index(1, 3));
    QSignalSpy chosen(items().table(), &wxGalleryTableView::signalApplyMenuSelected);
    // The row under the pointer is selected first and the menu is then built for that selection.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, second.center());
    ASSERT_NE(lastMenu, nullptr);
    EXPECT_TRUE(selection()->isRowSelected(1, QModelIndex()));
    EXPECT_TRUE(lastMenu->actionAt(wxGalleryTableView::MenuAnnotate)->isEnabled());
    // One imageset in the session: nowhere to move to.
    EXPECT_FALSE(lastMenu->actionAt(wxGalleryTableView::MenuMove)->isEnabled());
    ASSERT_EQ(chosen.count(), 1);
    // This test sets no menuChoice; the signal still comes once and carries -1.
    EXPECT_EQ(chosen.at(0).at(0).toInt(), -1);

    // Two rows: ticked in the check column, so each adds to the selection.
    for (int row : {0, 1}) {
        model()->setData(model()->index(row, 0), true, Qt::EditRole);
        selectRow(row);
    }
    ASSERT_EQ(selectedRows(), 2);
    // A second imageset is a place to move images to, so the Move entry becomes available, while
    // Annotate needs a single selected row.
    imageset("Other");
    items().table()->showContextMenu();
    EXPECT_FALSE(lastMenu->actionAt(wxGalleryTableView::MenuAnnotate)->isEnabled());
    EXPECT_TRUE(lastMenu->actionAt(wxGalleryTableView::MenuMove)->isEnabled());

    items().table()->clearSelection();
    lastMenu = nullptr;
    items().table()->showContextMenu();  // nothing selected: no menu
    EXPECT_EQ(lastMenu, nullptr);
}

TEST_F(ItemsPage, ALeftDragTogglesOnlyTheRowUnderThePress)
{
    openWith(5);
    QTableView* view = items().table();
    view->resize(1200, 600);
    const QPoint first = view->visualRect(model()->index(0, 3)).center();
    const QPoint third = view->visualRect(model()->index(2, 3)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    // QTest::mouseMove takes no button, so the move is built by hand with the left button held
    // down, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, third, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    // The press has toggled the first row. Neither the row passed on the way nor the one under the
    // release is added.
    EXPECT_EQ(selectedRows(), 1);
    EXPECT_TRUE(selection()->isRowSelected(0, QModelIndex()));
}

TEST_F(ItemsPage, AClickBelowTheRowsClearsTheSelection)
{
    openWith(2);
    QTableView* view = items().table();
    view->resize(1200, 600);
    selectRow(0);
    // Two rows fill only the top of the table, so this point lies below them but still inside the
    // viewport.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 500));
    EXPECT_EQ(selectedRows(), 0);
    EXPECT_EQ(model()->headerState(), 0);
}

// Back on the screen: the same page, the same filters, nothing selected.
TEST_F(ItemsPage, ActivationRestoresPageAndFilters)
{
    openWith(100, [](int i) { return i % 2; });
    items().setFilterCombo()->setCurrentIndex(1);      // 50 train
    items().statusFilterCombo()->setCurrentText(QStringLiteral("Not Annotated"));
    // 50 train images at 20 a page make three pages; the middle one is opened, so a fall back to
    // the first or last page would show.
    items().pageButtons()->pageChanged(2);
    selectRow(1);
    ASSERT_EQ(model()->currentPage(), 2);

    screen->activate(false);
    EXPECT_EQ(pages()->currentIndex(), 1);
    EXPECT_EQ(model()->currentPage(), 2);
    // The model has to keep the filters as well as the combos: 1 stands for train, and 2 is the
    // status "Not Annotated".
    EXPECT_EQ(model()->assignTypeFilter(), 1);
    EXPECT_EQ(model()->statusFilter(), 2);
    EXPECT_EQ(items().setFilterCombo()->currentIndex(), 1);
    EXPECT_EQ(items().statusFilterCombo()->currentText(), QStringLiteral("Not Annotated"));
    EXPECT_EQ(rangeText(), QStringLiteral("21-40 of 50"));
    EXPECT_EQ(selectedRows(), 0);
}

TEST_F(ItemsPage, CtrlFFocusesTheImageSearch)
{
    openWith(3);
    // A widget reports focus only in the active window, so the window is made active before the
    // shortcut is sent.
    QApplication::setActiveWindow(window.get());
    QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::sendEvent(screen.get(), &ctrlF);
    EXPECT_TRUE(items().itemSearch()->hasFocus());
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(screen.get(), &ctrlA);
    // Ctrl+A goes to the imageset tiles and ticks them, even while the items page is open.
    EXPECT_TRUE(folders().tiles().first()->isChecked());
}

TEST_F(ItemsPage, AnImageAddedElsewhereMakesItsTileBusy)
{
    // Has to exist before openWith, whose reload() builds the tiles; tileNamed would not find it
    // otherwise.
    const ImagesetRecord other = imageset("Other");
    openWith(2);
    oxel_gui::wxGalleryFolder* tile = tileNamed(QStringLiteral("Other"));
    ASSERT_NE(tile, nullptr);
    // The rows go straight into the database, so the tile learns of them only through the event
    // that follows.
    addRows(other, 3);
    emit items().imageAddedEvent(QString::fromStdString(other.key), QStringLiteral("img"));
    // The new count is looked for after one round of events, which leaves room for a handler that
    // is queued.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tile->isBusy);
    EXPECT_EQ(tile->imageCount, 3);
    emit items().imageAddedEvent(QString(), QStringLiteral("img"));  // ignored
    QCoreApplication::processEvents();
}

// Needs neither screen nor database, so it is a plain TEST with the dialog on the stack and
// without a parent.
TEST(RangeDialog, SelectNeedsAnOrderedRange)
{
    oxel_gui::DialogImageIdRangeSelection dialog(nullptr);
    // Fills both fields and tells whether Select can be pressed. That takes two numbers with the
    // start not above the end, so 7 to 7 is fine and 8 to 7 is not.
    auto set = [&](const char* a, const char* b) {
        dialog.startField()->setText(QString::fromUtf8(a));
        dialog.endField()->setText(QString::fromUtf8(b));
        return dialog.selectButton()->isEnabled();
    };
    EXPECT_TRUE(set("7", "7"));
    EXPECT_FALSE(set("8", "7"));
    EXPECT_FALSE(set("", "7"));
    EXPECT_FALSE(set("7", ""));
    EXPECT_TRUE(set("1", "999999999"));
    dialog.show();
    dialog.startField()->clear();
    // Typed key by key, because setText() passes by a line edit's validator. The tenth digit would
    // go past the limit and is dropped, while the nine before it stay.
    QTest::keyClicks(dialog.startField(), QStringLiteral("1234567890"));  // past 999999999: refused
    EXPECT_EQ(dialog.startField()->text(), QStringLiteral("123456789"));
    dialog.startField()->clear();
    QTest::keyClicks(dialog.startField(), QStringLiteral("0"));
    // The end field still holds 999999999, so the order is not the reason: a start of 0 is no
    // valid number, as counting begins at 1.
    EXPECT_FALSE(dialog.selectButton()->isEnabled());
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

// The items page's tool tips are the program's dark cards, readable.
TEST_F(ItemsPage, ToolTipsAreReadableDarkCards)
{
    openWith(3);
    int seen = 0;
    for (oxel_gui::wxIconButton* button : {items().roiStatesButton(), items().applyButton()}) {
        oxel_gui::wxToolTip* tip = button->toolTipWidget();
        // Asserted, since the checks below use the pointer.
        ASSERT_NE(tip, nullptr);
        ++seen;
        EXPECT_TRUE(tooltip_look::isDarkCard(tip)) << tip->topLabel()->text().toStdString();
        // The worst contrast of the card's texts is taken, so a single faint line is enough to
        // fail the button. The top label's text in the message tells which card it was.
        EXPECT_GE(tooltip_look::worstTextContrast(tip), 4.5) << tip->topLabel()->text().toStdString();
    }
    EXPECT_EQ(seen, 2);
}
