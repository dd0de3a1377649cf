/*
 * Checks a pager that shows page numbers in blocks of five, with an ellipsis on either side and
 * four buttons to step or jump. setPages() relabels, shows, hides and marks a fixed set of
 * buttons, so the tests look for state left over from an earlier call. A click on a page button
 * reports the number in its text through pageChanged, while the four navigation buttons only emit
 * signals of their own. The last tests cover sizes and the icons that have to be in the resources.
 */
#include "widgets/wxPageSelection.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using oxel_gui::wxPageSelection;
using oxel_gui::wxTextButton;

namespace {

// One call of setPages() and the full state expected after it.
struct PagesCase {
    int current;
    int total;
    QStringList shown; // texts of the visible page buttons, in order
    QString green;     // text of the marked button, empty for none
    bool leftEllipsis;
    bool rightEllipsis;
};

// The mark of the current page exists only as a colour in the button's style sheet, so a change of
// that colour has to be made here too.
bool isGreen(wxTextButton* b)
{
    return b->styleSheet().contains("#43bd43");
}

} // namespace

TEST(PageSelection, SetPagesTable)
{
    // The block holding the current page starts at (current - 1) / 5 * 5 + 1 in whole numbers:
    // page 7 gives 6, page 5 gives 1 and page 11 gives 11. The left ellipsis shows when that start
    // is above 1, the right one when pages follow the block, as with 5 of 6. With no pages at all,
    // no button shows and both ellipses do.
    const PagesCase cases[] = {
        {7, 12, {"6", "7", "8", "9", "10"}, "7", true, true},
        {1, 3, {"1", "2", "3"}, "1", false, false},
        {11, 12, {"11", "12"}, "11", true, false},
        {5, 5, {"1", "2", "3", "4", "5"}, "5", false, false},
        {1, 0, {}, "", true, true},
        {6, 10, {"6", "7", "8", "9", "10"}, "6", true, false},
        {5, 6, {"1", "2", "3", "4", "5"}, "5", false, true},
        {1, 1, {"1"}, "1", false, false},
        {12, 12, {"11", "12"}, "12", true, false},
    };
    // One pager serves all the cases, so buttons hidden or marked by one row must be put right by
    // the next.
    wxPageSelection pages;
    for (const PagesCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "setPages(" << c.current << ", " << c.total << ")");
        pages.setPages(c.current, c.total);
        QStringList shown;
        QStringList green;
        for (wxTextButton* b : pages.pageButtons()) {
            if (!b->isHidden())
                shown << b->text();
            if (!b->isHidden() && isGreen(b))
                green << b->text();
            // A hidden button must have lost its mark as well, or it would come back green when a
            // later block shows it again.
            if (b->isHidden()) {
                EXPECT_TRUE(b->styleSheet().contains("background-color: transparent")) << b->text().toStdString();
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(green, c.green.isEmpty() ? QStringList() : QStringList{c.green});
        EXPECT_EQ(!pages.leftEllipsis()->isHidden(), c.leftEllipsis);
        EXPECT_EQ(!pages.rightEllipsis()->isHidden(), c.rightEllipsis);
    }
}

TEST(PageSelection, ReusedButtonsLoseTheirMark)
{
    wxPageSelection pages;
    // Pages 3 and 4 lie in the same block, so both calls use the same buttons and the mark has to
    // move from index 2 to index 3.
    pages.setPages(3, 20);
    pages.setPages(4, 20);
    int marked = 0;
    for (wxTextButton* b : pages.pageButtons())
        marked += isGreen(b) ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(isGreen(pages.pageButtons().at(3)));
}

TEST(PageSelection, PageButtonEmitsItsNumber)
{
    wxPageSelection pages;
    pages.setPages(7, 12);
    pages.show();
    QSignalSpy changed(&pages, &wxPageSelection::pageChanged);
    // In the block 6 to 10 the button at index 3 stands for page 9, so the signal must carry the
    // page number and not the index.
    QTest::mouseClick(pages.pageButtons().at(3), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 9);
}

TEST(PageSelection, NonNumericPageTextEmitsNothing)
{
    wxPageSelection pages;
    pages.show();
    // The page number is read from the button's text when it is clicked. A text that is no number
    // must emit nothing, not a page 0.
    pages.pageButtons().at(0)->setText("x");
    QSignalSpy changed(&pages, &wxPageSelection::pageChanged);
    QTest::mouseClick(pages.pageButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
}

TEST(PageSelection, NavigationButtonsEmitTheirSignals)
{
    wxPageSelection pages;
    pages.show();
    QStringList order;
    QObject::connect(&pages, &wxPageSelection::gotoFirstPageButtonClicked, [&] { order << "first"; });
    QObject::connect(&pages, &wxPageSelection::previousPageButtonClicked, [&] { order << "previous"; });
    QObject::connect(&pages, &wxPageSelection::nextPageButtonClicked, [&] { order << "next"; });
    QObject::connect(&pages, &wxPageSelection::gotoLastPageButtonClicked, [&] { order << "last"; });
    // The clicks do not follow the order in which the signals were connected, so two buttons wired
    // to each other's signals would change the recorded list.
    QTest::mouseClick(pages.lastButton(), Qt::LeftButton);
    QTest::mouseClick(pages.firstButton(), Qt::LeftButton);
    QTest::mouseClick(pages.nextButton(), Qt::LeftButton);
    QTest::mouseClick(pages.previousButton(), Qt::LeftButton);
    EXPECT_EQ(order, QStringList({"last", "first", "next", "previous"}));
}

TEST(PageSelection, Geometry)
{
    wxPageSelection pages;
    EXPECT_EQ(pages.maximumHeight(), 24);
    EXPECT_EQ(pages.minimumHeight(), 24);
    for (wxTextButton* b : pages.pageButtons())
        EXPECT_EQ(b->size(), QSize(32, 24));
    EXPECT_EQ(pages.firstButton()->size(), QSize(24, 24));
    EXPECT_EQ(pages.leftEllipsis()->text(), "...");
    for (oxel_gui::wxImageButton* b :
         {pages.firstButton(), pages.previousButton(), pages.nextButton(), pages.lastButton()}) {
        // These checks stop the test at a missing icon; a button needs all three for its normal,
        // hovered and disabled states.
        ASSERT_NE(b->normalIcon(), nullptr);
        ASSERT_NE(b->hoverIcon(), nullptr);
        ASSERT_NE(b->disabledIcon(), nullptr);
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->iconSize(), QSize(24, 24));
    }
    EXPECT_EQ(pages.pageButtons().at(0)->property("type").toString(), "button");
    EXPECT_TRUE(pages.pageButtons().at(0)->styleSheet().startsWith("QPushButton{text-align: center;"));
}

TEST(PageSelection, NavigatorArtworkIsInTheResources)
{
    // Four names with three endings make twelve files. A pixmap that fails to load is 0 x 0, so
    // the size check also catches a missing or misspelt resource.
    for (const char* name : {"ToStart", "Previous", "Next", "ToEnd"}) {
        for (const char* state : {"", "Hovered", "Disabled"}) {
            const QString path =
                QString(":/Icons/Assets/Icons/Shared/Navbar Icons/%1%2.svg").arg(name).arg(state);
            QPixmap pixmap(path);
            EXPECT_EQ(pixmap.size(), QSize(24, 24)) << path.toStdString();
        }
    }
}
