/*
 * Drives a list of row widgets by mouse, keyboard and direct calls, and checks that its one
 * selection stays in step with the rows, the signals and the separator bars. The fixture shows a
 * 300 x 400 list with three rows 40 px high, so the rows start at y 0, 40 and 80 and nothing lies
 * below y 120. Mouse tests send a lone release, which is enough for the list to act on. Signal
 * spies are made after any set-up selection, so they count just what the tested step emits.
 */
#include "widgets/wxWidgetList.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using oxel_gui::wxWidgetList;
using oxel_gui::wxWidgetListItem;

namespace {

// A row with a label inside, as the screens' rows have.
class Row : public wxWidgetListItem
{
public:
    explicit Row(const QString& text)
    {
        setFixedHeight(40);
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(text, this);
        layout->addWidget(label);
    }
    QLabel* label;
};

// rows keeps bare pointers to rows that the list takes over: after list.clear() they must not be
// used again.
struct ListFixture : ::testing::Test
{
    void SetUp() override
    {
        list.resize(300, 400);
        for (int i = 0; i < 3; ++i) {
            rows.append(new Row(QString("row %1").arg(i)));
            list.addItem(rows.last());
        }
        list.show();
        // The mouse and separator tests rely on the geometry the rows get when shown. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    wxWidgetList list;
    QList<Row*> rows;
};

} // namespace

TEST_F(ListFixture, LeftReleaseOnARowChildSelectsIt)
{
    QSignalSpy selected(&list, &wxWidgetList::selected);
    QSignalSpy right(&list, &wxWidgetList::signalItemRightClicked);
    // The release goes to the label, which ignores it, so Qt passes it up to the row: a click on a
    // row's content has to count as one on the row.
    QTest::mouseRelease(rows[1]->label, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(right.count(), 0);
    EXPECT_EQ(list.selectedItem(), rows[1]);
    EXPECT_TRUE(rows[1]->isSelected());
    EXPECT_FALSE(rows[0]->isSelected());
    EXPECT_TRUE(rows[1]->autoFillBackground());
    EXPECT_EQ(rows[1]->palette().color(QPalette::Window), QColor(5, 118, 185, 34));
}

TEST_F(ListFixture, RightClickSelectsFirstThenReportsTheListPosition)
{
    QStringList order;
    wxWidgetListItem* reportedRow = nullptr;
    QPoint reportedPos;
    QObject::connect(&list, &wxWidgetList::selected, [&] { order << "selected"; });
    QObject::connect(&list, &wxWidgetList::signalItemRightClicked, [&](wxWidgetListItem* row, QPoint pos) {
        order << "right";
        reportedRow = row;
        reportedPos = pos;
    });
    // The third row starts at y 80, so y 5 in it must be reported as y 85 of the list.
    const QPoint inRow(10, 5);
    QTest::mouseRelease(rows[2], Qt::RightButton, {}, inRow);
    EXPECT_EQ(order, QStringList({"selected", "right"}));
    EXPECT_EQ(reportedRow, rows[2]);
    EXPECT_EQ(reportedPos, rows[2]->mapTo(&list, inRow));
    EXPECT_EQ(list.selectedIndex(), 2);
}

TEST_F(ListFixture, SelectedIsEmittedBeforeLaterRowsAreDeselected)
{
    list.selectItem(rows[2]);
    bool laterStillSelected = false;
    // Row 0 is reported before row 2 is deselected, so a handler that asks the rows themselves can
    // still find row 2 selected.
    QObject::connect(&list, &wxWidgetList::selected, [&] { laterStillSelected = rows[2]->isSelected(); });
    list.selectItem(rows[0]);
    EXPECT_TRUE(laterStillSelected);
    EXPECT_FALSE(rows[2]->isSelected());
    EXPECT_EQ(list.selectedIndex(), 0);
}

TEST_F(ListFixture, ReleaseBelowTheLastRowDoesNothing)
{
    list.selectItem(rows[0]);
    QSignalSpy selected(&list, &wxWidgetList::selected);
    QSignalSpy right(&list, &wxWidgetList::signalItemRightClicked);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(50, 350));
    QTest::mouseRelease(&list, Qt::RightButton, {}, QPoint(50, 350));
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(right.count(), 0);
    EXPECT_EQ(list.selectedItem(), rows[0]);
}

TEST_F(ListFixture, DisabledSelectionIgnoresClicks)
{
    list.setSelectionEnabled(false);
    QSignalSpy selected(&list, &wxWidgetList::selected);
    QSignalSpy right(&list, &wxWidgetList::signalItemRightClicked);
    QTest::mouseRelease(rows[1], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(rows[1], Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(right.count(), 0);
    EXPECT_FALSE(list.hasSelection());
    EXPECT_FALSE(rows[1]->isSelected());
}

TEST_F(ListFixture, RemoveItemKeepsTheSelectionOnItsRow)
{
    struct Case {
        int selected;
        int removed;
        int expectedIndex; // -1: cleared
    };
    // With row 2 selected, removing row 0 moves it down to index 1. With row 0 selected, removing
    // row 2 shifts nothing. Removing the selected row itself clears the selection to -1.
    const Case cases[] = {{2, 0, 1}, {2, 1, 1}, {0, 2, 0}, {1, 1, -1}, {2, 2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << " removed " << c.removed);
        wxWidgetList l;
        QList<wxWidgetListItem*> r;
        for (int i = 0; i < 3; ++i) {
            r.append(new wxWidgetListItem);
            l.addItem(r.last());
        }
        l.selectItem(r[c.selected]);
        wxWidgetListItem* selectedRow = r[c.selected];
        wxWidgetListItem* removedRow = r[c.removed];
        l.removeItem(removedRow);
        EXPECT_EQ(l.items().size(), 2);
        EXPECT_FALSE(l.items().contains(removedRow));
        EXPECT_EQ(l.selectedIndex(), c.expectedIndex);
        if (c.expectedIndex == -1) {
            EXPECT_FALSE(l.hasSelection());
            EXPECT_EQ(l.selectedItem(), nullptr);
            EXPECT_FALSE(removedRow->isSelected());
        } else {
            EXPECT_EQ(l.selectedItem(), selectedRow);
        }
        delete removedRow; // handed back to the caller
    }
}

TEST_F(ListFixture, ClearDeletesRowsAndKeepsTheStretch)
{
    // QPointer turns null when its object is destroyed; as no event loop runs before the check,
    // clear has to delete the rows at once.
    QPointer<Row> first(rows[0]);
    list.selectItem(rows[1]);
    list.clear();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(list.items().isEmpty());
    EXPECT_FALSE(list.hasSelection());
    // The item left over is the stretch, which a row added later must go in front of. Fatal,
    // because itemAt(0) is null in an empty layout.
    ASSERT_EQ(list.layout()->count(), 1);
    EXPECT_NE(list.layout()->itemAt(0)->spacerItem(), nullptr);

    auto* again = new wxWidgetListItem;
    list.addItem(again);
    EXPECT_EQ(list.layout()->indexOf(again), 0);
}

TEST_F(ListFixture, ClearSelectionDeselectsEveryRow)
{
    list.selectItem(rows[1]);
    list.clearSelection();
    EXPECT_FALSE(list.hasSelection());
    for (Row* r : rows)
        EXPECT_FALSE(r->isSelected());
}

TEST_F(ListFixture, SelectingARowOfAnotherListChangesNothing)
{
    list.selectItem(rows[1]);
    wxWidgetListItem stranger;
    QSignalSpy selected(&list, &wxWidgetList::selected);
    // This row was not added to the list, so asking for it must neither emit the signal nor drop
    // the present selection.
    list.selectItem(&stranger);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(list.selectedItem(), rows[1]);
    EXPECT_TRUE(rows[1]->isSelected());
}

TEST_F(ListFixture, SeparatorsNeverTouchTheSelectedRow)
{
    // Rows are 40 high and 300 wide: bars at y 0, 38, 78, 118.
    auto ys = [&] {
        QList<int> out;
        for (const QRect& r : list.separatorRects()) {
            EXPECT_EQ(r.height(), 2);
            EXPECT_EQ(r.width(), 299);
            out << r.y();
        }
        return out;
    };
    // Bars lie on the last 2 px of a row, at 40 * (i + 1) - 2, and one more at the top. Selecting
    // row 1 takes away 38 and 78, the bars at its two edges; selecting row 0 takes away 38 while
    // the one at y 0 stays.
    EXPECT_EQ(ys(), QList<int>({0, 38, 78, 118}));
    list.selectItem(rows[1]);
    EXPECT_EQ(ys(), QList<int>({0, 118}));
    list.selectItem(rows[0]);
    EXPECT_EQ(ys(), QList<int>({0, 78, 118}));
    list.setSeparatorsVisible(false);
    EXPECT_TRUE(list.separatorRects().isEmpty());
}

TEST(WidgetList, SingleSelectedRowHasNoTopBar)
{
    wxWidgetList list;
    list.resize(200, 200);
    auto* row = new wxWidgetListItem;
    row->setFixedHeight(30);
    list.addItem(row);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.separatorRects().size(), 2);
    list.selectItem(row);
    // With a single row the top bar goes too, unlike in the three-row list with its first row
    // selected.
    EXPECT_TRUE(list.separatorRects().isEmpty());
}

// From the keyboard: Up, Down, Home and End select rows as a click does,
// skip hidden rows and stop at the ends; other keys go on to the parent.
TEST_F(ListFixture, KeysSelectRowsAsAClickDoes)
{
    rows[1]->hide();
    list.setFocus();
    QSignalSpy selected(&list, &wxWidgetList::selected);
    // Row 1 is hidden, so Down goes from no selection to row 0, then to row 2, then stays there.
    // The seven keys make five changes: 0, 2, 0, 2, 0.
    const struct
    {
        int key;
        int row; // selected afterwards
    } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 0},
                 {Qt::Key_Up, 0},   {Qt::Key_End, 2},  {Qt::Key_Home, 0}};
    int changes = 0;
    int last = -1;
    for (const auto& step : steps) {
        QTest::keyClick(&list, Qt::Key(step.key));
        ASSERT_EQ(list.selectedItem(), rows[step.row]) << step.key;
        changes += step.row != last ? 1 : 0;
        last = step.row;
    }
    EXPECT_EQ(selected.count(), changes) << "a key that moves nowhere reports nothing";
    EXPECT_EQ(list.focusPolicy(), Qt::StrongFocus);

    // Down would otherwise move from row 0 to row 2; switching selection off stops the keys but
    // keeps the row selected before.
    list.setSelectionEnabled(false);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.selectedItem(), rows[0]);
}
