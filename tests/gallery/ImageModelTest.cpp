/*
 * The image table is checked in two parts. Paging and filters are pure state of the model and run
 * without a store: the total and the page size give the page count, and a changed filter sends the
 * reader back to page 1. The cell cases append records from a real store and read texts, icons,
 * checks and thumbnails back by role. Thumbnails arrive later from a pool, so those cases first
 * wait for the pool and then process events before they look at a picture.
 */
#include "tests/gallery/GalleryTestSupport.h"
#include "tests/support/ParamNames.h"

#include "core/ThumbnailQueue.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "tests/support/ShownToolTip.h"

#include <QAbstractItemModelTester>

using oxel_gui::ImageModel;

// Needs no store, as the cases set the total by hand instead of counting images.
class ImageModelPaging : public ::testing::Test
{
};

struct PageCountCase
{
    int total, pageSize, pages;
};

class ImageModelPageCount : public ::testing::TestWithParam<PageCountCase>
{
};

TEST_P(ImageModelPageCount, RoundsUpAndIsAtLeastOne)
{
    ImageModel m;
    m.setPageSize(GetParam().pageSize);
    m.setTotalImages(GetParam().total);
    EXPECT_EQ(m.pageCount(), GetParam().pages);
}

// 21 images at 20 a page need 2 pages and 45 at 30 also need 2, while exactly 20 still fit on one.
// No images at all still make one page, so the current page always has a valid number.
INSTANTIATE_TEST_SUITE_P(Counts, ImageModelPageCount,
                         ::testing::Values(PageCountCase{0, 20, 1}, PageCountCase{19, 20, 1}, PageCountCase{20, 20, 1},
                                           PageCountCase{21, 20, 2}, PageCountCase{41, 20, 3},
                                           PageCountCase{100000, 40, 2500}, PageCountCase{45, 30, 2}),
                         (NameByMembers<&PageCountCase::total, &PageCountCase::pageSize>()));

struct CapacityCase
{
    // from and to are the rows per page before and after the change; page and expectedPage count
    // from 1.
    int total, page, from, to, expectedPage;
};

class ImageModelCapacity : public ::testing::TestWithParam<CapacityCase>
{
};

// The reader stays near the same images: the nearest page, halves up.
TEST_P(ImageModelCapacity, KeepsThePlaceWhenTheRowsPerPageChange)
{
    const CapacityCase c = GetParam();
    ImageModel m;
    m.setPageSize(c.from);
    m.setTotalImages(c.total);
    // goToPage answers false for the page already shown, so a case that starts on page 1 must not
    // call for it. The total has to be set first, or the page would not exist yet.
    ASSERT_TRUE(c.page == 1 || m.goToPage(c.page));
    m.setPageSize(c.to);
    EXPECT_EQ(m.currentPage(), c.expectedPage);
    EXPECT_EQ(m.pageSize(), c.to);
}

// The expected pages agree with page * new count / old count, rounded with halves up. Page 2 of 4
// becomes 2 * 3 / 4 = 1.5 and so 2; page 4 of 5 becomes 4 * 3 / 5 = 2.4 and so 2. The last page
// thus stays the last and page 1 stays page 1 in these cases.
INSTANTIATE_TEST_SUITE_P(Cases, ImageModelCapacity,
                         ::testing::Values(CapacityCase{60, 3, 20, 40, 2},   // page 3 of 3 -> 2 of 2
                                           CapacityCase{80, 2, 20, 30, 2},   // page 2 of 4 -> 2 of 3
                                           CapacityCase{90, 4, 20, 30, 2},   // page 4 of 5 -> 2 of 3
                                           CapacityCase{90, 5, 20, 40, 3},   // last page stays last
                                           CapacityCase{45, 1, 20, 40, 1},
                                           CapacityCase{10, 1, 20, 30, 1}),
                         (NameByMembers<&CapacityCase::total, &CapacityCase::page>()));

TEST_F(ImageModelPaging, ACapacityOfZeroOrLessIsIgnored)
{
    ImageModel m;
    m.setTotalImages(100);
    // A new model shows 20 rows a page, so 100 images make 5 pages and page 4 can be reached.
    ASSERT_TRUE(m.goToPage(4));
    m.setPageSize(0);
    m.setPageSize(-5);
    EXPECT_EQ(m.pageSize(), 20);
    EXPECT_EQ(m.currentPage(), 4);
}

TEST_F(ImageModelPaging, PageMovesStayInsideTheCount)
{
    ImageModel m;
    m.setTotalImages(41);  // 3 pages
    // The page moves answer true only when the page really changes. At either end, outside the
    // range and for the page already shown they answer false and leave the page alone.
    EXPECT_FALSE(m.firstPage());
    EXPECT_FALSE(m.previousPage());
    EXPECT_FALSE(m.goToPage(0));
    EXPECT_FALSE(m.goToPage(4));
    EXPECT_FALSE(m.goToPage(1));  // the current page
    EXPECT_EQ(m.currentPage(), 1);
    EXPECT_TRUE(m.nextPage());
    EXPECT_TRUE(m.lastPage());
    EXPECT_EQ(m.currentPage(), 3);
    EXPECT_FALSE(m.nextPage());
    EXPECT_FALSE(m.lastPage());
    EXPECT_TRUE(m.goToPage(2));
    EXPECT_TRUE(m.firstPage());
}

struct StatusCase
{
    const char* text;
    // The filter before and after the call: 0 for all, 1 for annotated, 2 for not annotated.
    int before, after;
    bool reload;
};

class ImageModelStatus : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(ImageModelStatus, TextsAndTheirAnswers)
{
    ImageModel m;
    const StatusCase c = GetParam();
    // The starting filter is set before the page, because a changed filter would send the model
    // back to page 1. Only 0, the default, and 1 occur as starting values.
    if (c.before == 1)
        m.setStatusFilter(QStringLiteral("annotated"));
    m.setTotalImages(100);
    m.goToPage(3);
    EXPECT_EQ(m.setStatusFilter(QString::fromUtf8(c.text)), c.reload);
    EXPECT_EQ(m.statusFilter(), c.after);
    // The answer and the page go together: true comes with a return to page 1, false leaves the
    // reader on page 3.
    EXPECT_EQ(m.currentPage(), c.reload ? 1 : 3);
}

// Texts are matched without regard to case. Choosing the filter already in force answers false. An
// unknown text keeps the filter but still answers true and goes back to page 1.
INSTANTIATE_TEST_SUITE_P(Texts, ImageModelStatus,
                         ::testing::Values(StatusCase{"Annotated", 0, 1, true},
                                           StatusCase{"Not Annotated", 0, 2, true},
                                           StatusCase{"All Statuses", 0, 0, false},
                                           StatusCase{"ALL STATUSES", 1, 0, true},
                                           StatusCase{"annotated", 1, 1, false},
                                           StatusCase{"something else", 1, 1, true}),
                         NameByMembers<&StatusCase::text>());

TEST_F(ImageModelPaging, SetComboIndexesAndSearch)
{
    ImageModel m;
    // Assign types for the combo entries 0 to 3: no filter, train, test, unassigned. Unassigned
    // images are stored as 0, so "no filter" has to be -1.
    const int expected[] = {-1, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        m.setTotalImages(100);
        // Leaves page 1 in every round, so that the return to it can be seen.
        m.goToPage(2);
        m.setAssignTypeFilter(i);
        EXPECT_EQ(m.assignTypeFilter(), expected[i]);
        EXPECT_EQ(m.currentPage(), 1);
    }
    // The last entry chose type 0, which is a filter like the others and must not be mistaken for
    // none.
    EXPECT_TRUE(m.isAnyFilterActive());  // unassigned
    m.setAssignTypeFilter(0);
    EXPECT_FALSE(m.isAnyFilterActive());

    m.setTotalImages(100);
    m.goToPage(3);
    m.setSearchText(QStringLiteral("ABC"));
    EXPECT_EQ(m.searchText(), QStringLiteral("abc"));
    EXPECT_EQ(m.currentPage(), 1);
    // The text is kept in lower case and wrapped in % signs, so that an SQL LIKE finds it anywhere
    // in a name.
    EXPECT_EQ(m.searchPattern(), "%abc%");
    m.goToPage(3);
    m.setSearchText(QStringLiteral("abc"));  // unchanged: the page stays
    EXPECT_EQ(m.currentPage(), 3);
    EXPECT_TRUE(m.isAnyFilterActive());

    // Changing what is searched also changes the result, so the page goes back to 1 although the
    // text is the same.
    m.setSearchByState(true);
    EXPECT_EQ(m.currentPage(), 1);
    m.goToPage(3);
    m.setPageSize(40);
    // Resets more than the filters: the page size also returns from 40 to 20.
    m.resetFilters();
    EXPECT_TRUE(m.searchText().isEmpty());
    EXPECT_FALSE(m.isSearchByState());
    EXPECT_EQ(m.assignTypeFilter(), -1);
    EXPECT_EQ(m.statusFilter(), 0);
    EXPECT_EQ(m.pageSize(), 20);
}

TEST_F(ImageModelPaging, HeaderTexts)
{
    ImageModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList titles;
    for (int s = 0; s < 10; ++s)
        titles << m.headerData(s, Qt::Horizontal).toString();
    // Sections 0, 4 and 9 have no title, but they count as columns all the same and keep the later
    // ones at their numbers.
    EXPECT_EQ(titles, QStringList({"", "ID", "IMAGE", "NAME", "", "STATUS", "SET", "DATE", "STATES", ""}));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_FALSE(m.headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(m.headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_FALSE(m.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(m.setHeaderData(0, Qt::Horizontal, 2, Qt::EditRole));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::EditRole).toInt(), 2);
    EXPECT_EQ(m.columnCount(), 10);
    EXPECT_EQ(m.rowCount(), 0);
}

class ImageModelRows : public GalleryStoreTest
{
};

TEST_F(ImageModelRows, CellsOfARow)
{
    const ImagesetRecord set = imageset("Parts");
    const int id = addImage(set, "a.png", 40, 30);
    const int group = addGroup(set.id, "Screw");
    // The last argument hides this component, so its state "Secret" must appear in neither the
    // cell nor the tip.
    const int hiddenGroup = addGroup(set.id, "Hidden", true);
    addRoi(id, group, addState(group, "Scratch"));
    addRoi(id, group, addState(group, "Dent"));
    addRoi(id, hiddenGroup, addState(hiddenGroup, "Secret"));

    ImageModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // With 20 rows a page, page 3 starts after 2 * 20 = 40 images, so its first row carries the
    // running number 41.
    m.setTotalImages(45);
    m.goToPage(3);
    m.appendImage(selectImageById(id));
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.data(m.index(0, 1)).toInt(), 41);  // running number on page 3
    // The two leading blanks are part of the cell's text.
    EXPECT_EQ(m.data(m.index(0, 3)).toString(), QStringLiteral("  a.png"));
    // Scratch was added first, yet Dent stands in front: the states are not listed in the order
    // they were added.
    EXPECT_EQ(m.data(m.index(0, 8)).toString(), QStringLiteral("Dent, Scratch"));  // hidden component left out
    EXPECT_EQ(m.data(m.index(0, 8), Qt::ToolTipRole).toString(), QStringLiteral("Screw: Dent\nScrew: Scratch"));
    EXPECT_FALSE(m.data(m.index(0, 7)).toString().isEmpty());
    EXPECT_EQ(m.data(m.index(0, 1), Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_EQ(m.data(m.index(0, 3), Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_FALSE(m.data(m.index(0, 0)).isValid());
    EXPECT_EQ(m.data(m.index(0, 5)).toString(), QString());
    // There is no row 5, so the index is invalid and data must answer with an empty variant.
    EXPECT_FALSE(m.data(m.index(5, 3)).isValid());
    EXPECT_FALSE(m.data(m.index(0, 3), Qt::BackgroundRole).isValid());
    // The mouse enters column 4, but the colour is read in column 3: the whole row is highlighted,
    // not just the cell.
    m.updateMouseEnteredOnItem(m.index(0, 4));
    EXPECT_EQ(m.data(m.index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(45, 48, 53));
    m.clearMouseEnteredOnItem();
    EXPECT_FALSE(m.hasHoveredRow());
}

// Component and state names are the user's: the states tip shows them as
// typed, whatever markup they hold.
TEST_F(ImageModelRows, TheStatesTipShowsNamesAsTyped)
{
    // The fourth name already contains entities. Its tip has to show them as the letters that were
    // typed and not turn them into angle brackets.
    const char* const names[] = {"<img src='x'>cam", "<b>Bold</b>", "a < b & c > d", "&lt;b&gt;",
                                 "<p style='white-space:pre'>x</p>", "plain"};
    const ImagesetRecord set = imageset("Parts");
    int n = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The counter gives each picture its own file name, since all of them go into the same
        // imageset.
        const int id = addImage(set, "image" + std::to_string(++n) + ".png");
        const int group = addGroup(set.id, name);
        addRoi(id, group, addState(group, name));
        ImageModel m;
        m.appendImage(selectImageById(id));
        const QString tip = m.data(m.index(0, 8), Qt::ToolTipRole).toString();
        // The tip holds one line of the form "component: state". It is compared as displayed,
        // while the cell below must return the name unchanged.
        EXPECT_EQ(shownToolTip(tip), QString::fromUtf8(name) + ": " + QString::fromUtf8(name)) << tip.toStdString();
        EXPECT_EQ(m.data(m.index(0, 8)).toString(), QString::fromUtf8(name));
    }
}

TEST_F(ImageModelRows, StatusSetAndMissingFiles)
{
    const ImagesetRecord set = imageset("Parts");
    // addRows counts from 1, so i - 1 gives the three images the types 0, 1 and 2 in row order.
    const std::vector<int> ids = addRows(set, 3, [](int i) { return i - 1; });  // 0, 1, 2
    const int group = addGroup(set.id, "C");
    // Only the second image gets a region, which makes row 1 annotated and row 0 the one to
    // compare it with.
    addRoi(ids[1], group, addState(group, "S"));
    ImageModel m;
    for (int id : ids)
        m.appendImage(selectImageById(id));
    const QImage annotated = m.data(m.index(1, 5), Qt::DecorationRole).value<QPixmap>().toImage();
    const QImage notAnnotated = m.data(m.index(0, 5), Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_EQ(annotated.size(), QSize(107, 72));
    EXPECT_NE(annotated, notAnnotated);
    // Equal cache keys mean the same shared icon, so the cell must hand out the registry's own
    // icon and not one that merely looks like it.
    auto setIcon = [&](int row) { return m.data(m.index(row, 6), Qt::DecorationRole).value<QIcon>().cacheKey(); };
    IconRegistry* icons = IconRegistry::instance();
    EXPECT_EQ(setIcon(0), icons->unassignedIcon()->cacheKey());
    EXPECT_EQ(setIcon(1), icons->trainIcon()->cacheKey());
    EXPECT_EQ(setIcon(2), icons->testIcon()->cacheKey());
    // No file: an empty date, the fallback thumbnail, "-" for no states.
    EXPECT_EQ(m.data(m.index(0, 7)).toString(), QString());
    EXPECT_EQ(m.data(m.index(0, 8)).toString(), QStringLiteral("-"));
    EXPECT_FALSE(m.data(m.index(0, 8), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(m.thumbnailAt(0).isNull());
}

TEST_F(ImageModelRows, NewRowsStartUncheckedAndChecksFollowSetData)
{
    const ImagesetRecord set = imageset("Parts");
    const std::vector<int> ids = addRows(set, 2);
    ImageModel m;
    m.appendImage(selectImageById(ids[0]));
    EXPECT_TRUE(m.setData(m.index(0, 0), true, Qt::EditRole));
    EXPECT_EQ(m.checkedCount(), 1);
    // The same image appended again (a reload) starts unchecked.
    m.appendImage(selectImageById(ids[0]));
    EXPECT_EQ(m.checkedCount(), 0);
    // Checks live in column 0 under the edit role. Another column or the display role is refused.
    EXPECT_FALSE(m.setData(m.index(0, 1), true, Qt::EditRole));
    EXPECT_FALSE(m.setData(m.index(0, 0), true, Qt::DisplayRole));
    // The user role holds the selection, which is counted apart from the checks.
    EXPECT_TRUE(m.setData(m.index(0, 0), true, Qt::UserRole));
    EXPECT_EQ(m.selectedCount(), 1);
    EXPECT_TRUE(m.data(m.index(1, 0), Qt::UserRole).toBool());  // same image id
}

// Rows come at once with the fallback picture; the thumbnails follow from
// the pool without holding the GUI thread.
TEST_F(ImageModelRows, ThumbnailsArriveAfterTheRows)
{
    const ImagesetRecord set = imageset("Parts");
    const int id = addImage(set, "a.png", 200, 100);
    ImageModel m;
    m.appendImage(selectImageById(id));
    // Taken before events are processed, so this is still the fallback, whatever the pool has
    // finished by now.
    const QImage fallback = m.thumbnailAt(0).toImage();
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // Two steps are needed: the wait lets the pool finish, and processing events then brings the
    // finished picture into the model on this thread.
    m.waitForThumbnails();
    QCoreApplication::processEvents();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex().column(), 2);
    const QImage shown = m.thumbnailAt(0).toImage();
    // The source is 200 by 100, yet the shown thumbnail is a square of 48 pixels.
    EXPECT_EQ(shown.size(), QSize(48, 48));
    EXPECT_NE(shown, fallback);
}

TEST_F(ImageModelRows, ThumbnailsOfAnEarlierPageAreDropped)
{
    const ImagesetRecord set = imageset("Parts");
    const int id = addImage(set, "a.png", 200, 100);
    ImageModel m;
    m.appendImage(selectImageById(id));
    // The table is emptied while the first thumbnail may still be on its way. Its result must not
    // find its way into the row appended next.
    m.clear();
    m.appendImage(selectImageById(id));
    const QImage before = m.thumbnailAt(0).toImage();
    m.waitForThumbnails();
    QCoreApplication::processEvents();
    // One picture landed, in the row of the current page.
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_NE(m.thumbnailAt(0).toImage(), before);
}

TEST_F(ImageModelRows, RefreshThumbnailTakesTheStoredPathWhenNoneIsGiven)
{
    const ImagesetRecord set = imageset("Parts");
    const int id = addImage(set, "a.png", 200, 100);
    ImageModel m;
    m.appendImage(selectImageById(id));
    // The regular thumbnail has to land first; arriving later, it would cover the red picture set
    // below.
    m.waitForThumbnails();
    QCoreApplication::processEvents();
    std::unique_ptr<ImageRecord> image(selectImageById(id));
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString other = dir.file("red.png");
    red.save(other);
    // The picture is replaced within the call itself, so no events are processed before the pixel
    // is checked.
    m.refreshThumbnail(image->key, other.toStdString());
    EXPECT_EQ(QColor(m.thumbnailAt(0).toImage().pixel(10, 10)), QColor(Qt::red));
    // An empty path makes the model load the image's stored thumbnail again, and the red picture
    // goes away.
    m.refreshThumbnail(image->key, std::string());
    EXPECT_NE(QColor(m.thumbnailAt(0).toImage().pixel(10, 10)), QColor(Qt::red));
    m.refreshThumbnail(image->key, dir.file("missing.png").toStdString());  // keeps the picture
    EXPECT_NE(QColor(m.thumbnailAt(0).toImage().pixel(10, 10)), QColor(Qt::red));
}

// A thumbnail lost or cut (a full disk, a kill mid-write) is made again
// from its picture when its row is shown, and then shown in place of the
// fallback picture.
TEST_F(ImageModelRows, AMissingOrCutThumbnailIsMadeAgainWhenShown)
{
    struct Case
    {
        const char* name;
        // Damages the stored thumbnail at the given path, so that it can no longer be loaded.
        std::function<void(const QString& thumbnail)> spoil;
    };
    const Case cases[] = {
        {"missing", [](const QString& thumbnail) { QFile::remove(thumbnail); }},
        {"cut", [](const QString& thumbnail) {
             QFile f(thumbnail);
             f.open(QIODevice::ReadWrite);
             // The file still exists but ends after a third of its bytes, so checking for its
             // existence alone would not notice the damage.
             f.resize(f.size() / 3);
         }},
    };
    const ImagesetRecord set = imageset("Parts");
    int n = 0;
    for (const Case& c : cases) {
        const int id = addImage(set, "p" + std::to_string(++n) + ".png", 200, 100);
        // The queue must have written the thumbnail before it is spoiled, or a late write would
        // repair it unnoticed.
        ASSERT_TRUE(thumbnailQueue.waitUntilIdle(30000));
        std::unique_ptr<ImageRecord> image(selectImageById(id));
        const QString thumbnail = QString::fromStdString(image->th_path);
        ASSERT_FALSE(QImage(thumbnail).isNull()) << c.name;
        c.spoil(thumbnail);
        // Confirms that the damage is real; otherwise the case would pass without anything being
        // made again.
        ASSERT_TRUE(QImage(thumbnail).isNull()) << c.name;

        ImageModel m;
        m.appendImage(selectImageById(id));
        const QImage fallback = m.thumbnailAt(0).toImage();
        m.waitForThumbnails();
        QCoreApplication::processEvents();
        // Showing the row has to bring the thumbnail back into the queue. Once the queue is idle,
        // the file must be readable again in its full size.
        ASSERT_TRUE(thumbnailQueue.waitUntilIdle(30000));
        EXPECT_EQ(QImage(thumbnail).size(), QSize(kQueuedThumbnailSize, kQueuedThumbnailSize)) << c.name;
        // As the gallery screen does when the queue tells it is written.
        m.refreshThumbnail(image->key, image->th_path);
        EXPECT_NE(m.thumbnailAt(0).toImage(), fallback) << c.name;
    }
}

TEST_F(ImageModelRows, AssignSetWritesSelectedRowsAndCheckedImages)
{
    const ImagesetRecord set = imageset("Parts");
    const std::vector<int> ids = addRows(set, 4);
    ImageModel m;
    m.appendImage(selectImageById(ids[0]));
    m.appendImage(selectImageById(ids[1]));
    // The first image is both selected and checked, and the third is not in the table at all:
    // checked images are reached by their ids. The second has a row but was neither selected nor
    // checked, so it keeps type 0.
    m.assignSet({m.index(0, 0)}, {ids[0], ids[2]}, "test");
    auto typeOf = [&](int id) { return count("SELECT assign_type FROM images WHERE id = ?", {id}); };
    EXPECT_EQ(typeOf(ids[0]), 2);
    EXPECT_EQ(typeOf(ids[2]), 2);
    EXPECT_EQ(typeOf(ids[1]), 0);
    EXPECT_EQ(typeOf(ids[3]), 0);
    // assignSetAt returns the id of the image it changed, or -1 when the image is already in that
    // set, so a caller can tell whether anything was written.
    EXPECT_EQ(m.assignSetAt(m.index(0, 0), "test"), -1);  // already there
    EXPECT_EQ(m.assignSetAt(m.index(1, 0), "train"), ids[1]);
    EXPECT_EQ(typeOf(ids[1]), 1);
    // A name other than the known sets must leave the image unassigned, with the type 0 it had
    // before.
    m.assignSet({}, {ids[3]}, "anything");
    EXPECT_EQ(typeOf(ids[3]), 0);
}
