/*
 * Checks two table delegates that act as buttons inside a cell, and a panel showing a title, a
 * subtitle and optional buttons. Most delegate tests skip the view: the fixture hands a
 * synthesized mouse event, or the test hands a painter, straight to the delegate, so the cell
 * geometry is exact and pixel edges can be tested. One test goes through a shown table view to
 * prove the same path from a click to the signal. Results are read mainly from signal spies and
 * from pixels painted into an image.
 */
#include "widgets/wxButtonDelegates.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {

// gtest builds a new fixture for each test, so changes to the model or option never leak between
// tests. Row 0 carries a key in column 2 and row 1 carries none, which gives the tests both a
// filled and an empty key.
struct DelegateFixture : ::testing::Test
{
    DelegateFixture() : model(2, 3)
    {
        model.setData(model.index(0, 2), "key-0", Qt::UserRole);
        // row 1 has no user data
        option.rect = QRect(0, 0, 100, 30);
    }

    // Sends one synthesized mouse event to the delegate for the cell.
    template <class D>
    bool send(D& delegate, QEvent::Type type, QPoint pos, Qt::MouseButton button, QModelIndex index)
    {
        // Qt's fourth argument is the set of buttons still held after the event. The releasing
        // button is no longer down, so a release passes NoButton, while a press lists its own
        // button.
        QMouseEvent event(type, pos, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        // The returned flag says whether the delegate handled the event. Most tests ignore it and
        // count signals instead.
        return delegate.editorEvent(&event, &model, option, index);
    }

    QStandardItemModel model;
    QStyleOptionViewItem option;
};

} // namespace

TEST_F(DelegateFixture, MoreCellReleasesInsideButNotOnTheBorder)
{
    // The 2 is the column this delegate answers for, the same column where the fixture stores its
    // key.
    wxButtonDelegate delegate(nullptr, 2);
    QSignalSpy clicked(&delegate, &wxButtonDelegate::signalClicked);
    struct Case {
        QPoint pos;
        bool emits;
    };
    // The cell covers x 0..99, y 0..29; its border pixels do not count.
    const Case cases[] = {{{50, 15}, true}, {{1, 1}, true},    {{98, 28}, true},  {{0, 15}, false},
                          {{99, 15}, false}, {{50, 0}, false}, {{50, 29}, false}, {{150, 15}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        // The spy keeps adding up, so it is emptied before each position and the count below
        // belongs to one release only.
        clicked.clear();
        send(delegate, QEvent::MouseButtonRelease, c.pos, Qt::LeftButton, model.index(0, 2));
        EXPECT_EQ(clicked.count(), c.emits ? 1 : 0);
    }
}

TEST_F(DelegateFixture, MoreCellIgnoresPressesRightButtonsOtherColumnsAndInvalidIndexes)
{
    wxButtonDelegate delegate(nullptr, 2);
    QSignalSpy clicked(&delegate, &wxButtonDelegate::signalClicked);
    // Each of these four events breaks one condition only: the event type, the mouse button, the
    // column, then the index. The position stays in the middle of the cell, so it can't be the
    // reason for silence.
    send(delegate, QEvent::MouseButtonPress, {50, 15}, Qt::LeftButton, model.index(0, 2));
    send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::RightButton, model.index(0, 2));
    send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, model.index(0, 1));
    // An invalid index has column -1, so it can never match column 2, and the delegate must also
    // report the event as not handled.
    EXPECT_FALSE(send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, QModelIndex()));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(DelegateFixture, MoreIconSitsAtTheLeftOfItsCellOnly)
{
    wxButtonDelegate delegate(nullptr, 2);
    // Paints one cell on a black image larger than the cell. The cell starts at (50, 10) rather
    // than at the origin, so painting that ignored the rectangle's offset would light pixels left
    // of x 50.
    auto paintCell = [&](QModelIndex index) {
        QImage image(200, 60, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem cell;
        cell.rect = QRect(50, 10, 100, 40);
        delegate.paint(&painter, cell, index);
        // The painter has to let go of the image before the image is handed back to the caller.
        painter.end();
        return image;
    };
    // Returns the leftmost and rightmost columns holding a pixel brighter than 100. The start
    // values are reversed on purpose: an image with no lit pixel gives (width, -1), here (200,
    // -1), so a second value of -1 means nothing was drawn.
    auto litColumns = [](const QImage& image) {
        int minX = image.width(), maxX = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 100) {
                    minX = qMin(minX, x);
                    maxX = qMax(maxX, x);
                }
        return std::make_pair(minX, maxX);
    };
    const auto [minX, maxX] = litColumns(paintCell(model.index(0, 2)));
    EXPECT_GE(minX, 50);      // drawn from the cell's left edge
    EXPECT_LT(maxX, 50 + 36); // within the 36-pixel icon
    EXPECT_EQ(litColumns(paintCell(model.index(0, 1))).second, -1); // other columns: no icon
}

TEST(Delegate, TextButtonRectangle)
{
    // The button is 70 by 24 and centred: (100 - 70) / 2 = 15 and (30 - 24) / 2 = 3.
    EXPECT_EQ(wxButtonTextDelegate::buttonRect(QRect(0, 0, 100, 30)), QRect(15, 3, 70, 24));
    // Odd leftovers round down: 31 / 2 gives 15 and 7 / 2 gives 3. The cell's own origin is then
    // added, so x is 200 + 15 and y is 40 + 3.
    EXPECT_EQ(wxButtonTextDelegate::buttonRect(QRect(200, 40, 101, 31)), QRect(215, 43, 70, 24));
}

TEST_F(DelegateFixture, TextButtonReleasesIncludingItsEdges)
{
    // Unlike the other delegate, which leaves out its border pixels, this one accepts the
    // outermost pixels of the button. A 70-wide button at x 15 ends at 84, so 84 presses and 85
    // does not.
    wxButtonTextDelegate delegate(nullptr, 2);
    delegate.buttonText = "Edit";
    QSignalSpy pressed(&delegate, &wxButtonTextDelegate::buttonPressed);
    struct Case {
        QPoint pos;
        bool emits;
    };
    // The button covers x 15..84, y 3..26.
    const Case cases[] = {{{50, 15}, true},  {{15, 3}, true},   {{84, 26}, true},  {{15, 26}, true},
                          {{14, 15}, false}, {{85, 15}, false}, {{50, 2}, false},  {{50, 27}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        pressed.clear();
        send(delegate, QEvent::MouseButtonRelease, c.pos, Qt::LeftButton, model.index(0, 2));
        EXPECT_EQ(pressed.count(), c.emits ? 1 : 0);
    }
}

TEST_F(DelegateFixture, TextButtonSignalsCarryTheRowInOrder)
{
    wxButtonTextDelegate delegate(nullptr, 2);
    // Both lambdas run inside the emit call, so the list shows the true order of the two signals
    // and every value is set by the time send() returns.
    QStringList order;
    QString role = "unset";
    QModelIndex reported;
    QObject::connect(&delegate, &wxButtonTextDelegate::buttonPressed, [&](QString r) {
        order << "pressed";
        role = r;
    });
    QObject::connect(&delegate, &wxButtonTextDelegate::buttonPressedIndex, [&](QModelIndex i) {
        order << "index";
        reported = i;
    });
    send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, model.index(0, 2));
    EXPECT_EQ(order, QStringList({"pressed", "index"}));
    EXPECT_EQ(role, "key-0");
    EXPECT_EQ(reported, model.index(0, 2));

    // Row 1 has no user data, so its key arrives as an empty string and both signals still fire.
    // The role still holds "key-0" from the first click, so an empty value proves that it was
    // delivered anew.
    order.clear();
    send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, model.index(1, 2));
    EXPECT_EQ(order, QStringList({"pressed", "index"}));
    EXPECT_EQ(role, "");
    EXPECT_EQ(reported, model.index(1, 2));
}

TEST_F(DelegateFixture, TextButtonIgnoresPressesRightButtonsAndOtherColumns)
{
    wxButtonTextDelegate delegate(nullptr, 2);
    // Both signals are watched, because an ignored event must leave the second one silent as well
    // as the first.
    QSignalSpy pressed(&delegate, &wxButtonTextDelegate::buttonPressed);
    QSignalSpy pressedIndex(&delegate, &wxButtonTextDelegate::buttonPressedIndex);
    send(delegate, QEvent::MouseButtonPress, {50, 15}, Qt::LeftButton, model.index(0, 2));
    send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::RightButton, model.index(0, 2));
    send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, model.index(0, 0));
    EXPECT_FALSE(send(delegate, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, QModelIndex()));
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(pressedIndex.count(), 0);
}

TEST(Delegate, ClicksThroughATableView)
{
    QStandardItemModel model(3, 2);
    for (int r = 0; r < 3; ++r)
        model.setData(model.index(r, 1), QString("user-%1").arg(r), Qt::UserRole);
    QTableView view;
    view.setModel(&model);
    // The view does not take ownership of delegates set per column, so they are parented to it and
    // die with it. The model is declared before the view and therefore outlives it.
    auto* more = new wxButtonDelegate(&view, 0);
    auto* edit = new wxButtonTextDelegate(&view, 1);
    edit->buttonText = "Edit";
    view.setItemDelegateForColumn(0, more);
    view.setItemDelegateForColumn(1, edit);
    view.resize(400, 300);
    view.show();
    // Cell rectangles are only meaningful once the view has been laid out, so the test waits for
    // the window first and stops here if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QSignalSpy moreClicked(more, &wxButtonDelegate::signalClicked);
    QSignalSpy editPressed(edit, &wxButtonTextDelegate::buttonPressed);
    const QRect cell0 = view.visualRect(model.index(2, 0));
    const QRect cell1 = view.visualRect(model.index(1, 1));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // view itself. mouseClick sends a press and a release, and only the release may count, hence
    // one signal per click.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell0.center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell1.center());
    EXPECT_EQ(moreClicked.count(), 1);
    // An assert, because the next line reads the first recorded signal and needs it to exist. The
    // click was in row 1, whose key is "user-1".
    ASSERT_EQ(editPressed.count(), 1);
    EXPECT_EQ(editPressed.at(0).at(0).toString(), "user-1");
    // Painting the cells runs without trouble.
    EXPECT_FALSE(view.viewport()->grab().isNull());
}

TEST(FirstAction, SizesAndSpacing)
{
    QPixmap icon(10, 10);
    icon.fill(Qt::red);
    // The last flag decides whether there is an action button. Without it the panel is 190 high
    // instead of 360, actionButton() is null, and the gap at layout position 1 is 25 instead of
    // 42.
    wxFirstActionWidget without("No Audits Available", "Nothing here", "", icon, false);
    EXPECT_EQ(without.size(), QSize(700, 190));
    EXPECT_EQ(without.actionButton(), nullptr);
    auto* layout = qobject_cast<QVBoxLayout*>(without.layout());
    // These asserts stop the test before a null layout or a non-spacer item is dereferenced. They
    // also pin the order in the layout: position 1 must stay a spacer.
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(layout->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(layout->itemAt(1)->spacerItem()->sizeHint().height(), 25);

    wxFirstActionWidget with("There are no models", "Train one", "Create", icon, true);
    EXPECT_EQ(with.size(), QSize(700, 360));
    auto* withLayout = qobject_cast<QVBoxLayout*>(with.layout());
    EXPECT_EQ(withLayout->itemAt(1)->spacerItem()->sizeHint().height(), 42);
    ASSERT_NE(with.actionButton(), nullptr);
    EXPECT_EQ(with.actionButton()->text(), "Create");
    EXPECT_EQ(with.actionButton()->width(), 215);
    EXPECT_EQ(with.titleLabel()->text(), "There are no models");
    EXPECT_EQ(with.subtitleLabel()->text(), "Train one");
    // The secondary button exists only when asked for, so callers must expect null here.
    EXPECT_EQ(with.secondaryButton(), nullptr);
}

TEST(FirstAction, ButtonsEmitTheirSignals)
{
    wxFirstActionWidget panel("There is no available session yet.", "Please create a new session or import session.",
                              "Create New Session", QPixmap(), true, nullptr, "Import Session", true);
    panel.show();
    ASSERT_NE(panel.secondaryButton(), nullptr);
    EXPECT_EQ(panel.secondaryButton()->size(), QSize(156, 40));
    EXPECT_EQ(panel.secondaryButton()->property("type").toString(), "transparent_button");
    // Separate spies show that the buttons are not cross-wired: after the first click the
    // secondary count must still be 0.
    QSignalSpy action(&panel, &wxFirstActionWidget::signalActionButtonClicked);
    QSignalSpy secondary(&panel, &wxFirstActionWidget::signalSecondaryButtonClicked);
    QTest::mouseClick(panel.actionButton(), Qt::LeftButton);
    EXPECT_EQ(action.count(), 1);
    EXPECT_EQ(secondary.count(), 0);
    QTest::mouseClick(panel.secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(secondary.count(), 1);
}

TEST(FirstAction, CenterInIgnoresTheAreaPosition)
{
    wxFirstActionWidget panel("t", "s", "a", QPixmap(), true);
    panel.centerIn(QRect(0, 0, 1000, 600));
    // The panel is 700 by 360, so it lands at (1000 - 700) / 2 = 150 and (600 - 360) / 2 = 120.
    // The 1001-wide area below leaves 301, which halves to 150 again.
    EXPECT_EQ(panel.pos(), QPoint(150, 120));
    panel.centerIn(QRect(0, 0, 1001, 600));
    EXPECT_EQ(panel.pos(), QPoint(150, 120));
    // Same size at another origin: the 300 and 200 are not added, so the position is relative to
    // the area's own corner.
    panel.centerIn(QRect(300, 200, 1000, 600));
    EXPECT_EQ(panel.pos(), QPoint(150, 120));
    // Negative leftovers are kept and not clamped to zero: (500 - 700) / 2 = -100 and (300 - 360)
    // / 2 = -30, so the panel overhangs evenly on both sides.
    panel.centerIn(QRect(0, 0, 500, 300)); // smaller than the panel
    EXPECT_EQ(panel.pos(), QPoint(-100, -30));
}

// The outlined button is drawn in the selection's colour's opposite: white
// on the selected row, its own blue elsewhere, so the current row's button
// stays in sight.
TEST_F(DelegateFixture, OutlinedButtonStaysInSightOnTheSelectedRow)
{
    wxButtonTextDelegate delegate(nullptr, 2);
    delegate.buttonText = "Edit";
    auto outlineAt = [&](bool selected) {
        QImage image(100, 30, QImage::Format_ARGB32);
        // The background has a gray value of 89 by qGray, which lies below both limits used at the
        // end. Only a clearly lighter outline can pass 150, and an outline that stays under 120 is
        // not the white one.
        image.fill(QColor("#0576B9"));
        QPainter painter(&image);
        QStyleOptionViewItem cell;
        cell.rect = QRect(0, 0, 100, 30);
        cell.state = selected ? QStyle::State_Selected : QStyle::State_None;
        delegate.paint(&painter, cell, model.index(0, 2));
        painter.end();
        // The brightest pixel round the button's left edge, half way down
        // (the button is 15..84 x 3..26; the smoothed line spreads).
        QColor brightest = QColor(image.pixel(14, 15));
        for (int x = 14; x <= 16; ++x)
            if (qGray(image.pixel(x, 15)) > qGray(brightest.rgb()))
                brightest = QColor(image.pixel(x, 15));
        return brightest;
    };
    EXPECT_GT(qGray(outlineAt(true).rgb()), 150);
    const QColor plain = outlineAt(false);
    EXPECT_LT(qGray(plain.rgb()), 120) << "the blue outline on the blue selection";
}

// A key on any cell of a row presses that row's button, with what a click
// on the button reports.
TEST_F(DelegateFixture, PressReportsTheRowsButton)
{
    wxButtonTextDelegate delegate(nullptr, 2);
    QSignalSpy keys(&delegate, &wxButtonTextDelegate::buttonPressed);
    QSignalSpy indexes(&delegate, &wxButtonTextDelegate::buttonPressedIndex);
    // The index given is in column 0, yet the key and the reported index come from column 2. The
    // press keeps the row and moves to the delegate's own column.
    delegate.press(model.index(0, 0));
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).toString(), "key-0");
    EXPECT_EQ(indexes.at(0).at(0).value<QModelIndex>(), model.index(0, 2));
    // An invalid index has no row to press, so the count stays at the 1 from before.
    delegate.press(QModelIndex());
    EXPECT_EQ(keys.count(), 1);
}
