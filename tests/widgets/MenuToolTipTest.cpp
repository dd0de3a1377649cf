/*
 * Drives popup menus through their blocking call and checks the size, setup and painting of
 * tooltips. A menu test schedules its keys or clicks on a timer first and then opens the menu,
 * whose own event loop runs them; the chosen index comes back once the menu closes. Indices count
 * separators and disabled entries, and -1 means that nothing was chosen. The tooltips are never
 * shown: those tested for painting are rendered into a transparent image and judged by single
 * pixels.
 */
#include "widgets/IconRegistry.h"
#include "widgets/wxMenu.h"
#include "widgets/wxToolTip.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace oxel_gui;

namespace {
// Runs `steps` on the open menu once it is shown, then answers execAt's result.
int runMenu(wxMenu& menu, std::function<void(wxMenu&)> steps)
{
    // Must be scheduled before execAt(), which does not return until the menu closes. Capturing by
    // reference works because menu and steps outlive that call.
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
        steps(menu);
        // Whatever the steps did, never leave a test hanging on an open menu.
        QTimer::singleShot(500, &menu, [&] { menu.close(); });
    });
    return menu.execAt(QPoint(200, 200));
}

void keys(wxMenu& menu, std::vector<Qt::Key> sequence)
{
    for (Qt::Key k : sequence)
        QTest::keyClick(&menu, k);
}

// Gives "Rename" index 0, the separator 1 and "Delete" 2.
void fill(wxMenu& menu)
{
    menu.addTextAction("Rename");
    menu.addSeparator();
    menu.addTextAction("Delete");
}
} // namespace

TEST(Menu, AnswersTheChosenIndexSeparatorsCounted)
{
    struct Case { const char* what; std::vector<Qt::Key> keys; int expected; };
    // Nothing is highlighted when the menu opens, so the first Down goes to index 0. The second
    // passes over the separator at 1 and lands on 2.
    const Case cases[] = {
        {"first entry", {Qt::Key_Down, Qt::Key_Return}, 0},
        {"entry after the separator", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 2},
        {"escape", {Qt::Key_Escape}, -1},
        {"escape after moving", {Qt::Key_Down, Qt::Key_Escape}, -1},
    };
    for (const Case& c : cases) {
        wxMenu menu;
        fill(menu);
        EXPECT_EQ(runMenu(menu, [&](wxMenu& m) { keys(m, c.keys); }), c.expected) << c.what;
    }
}

TEST(Menu, ClickChoosesAndClickOutsideCloses)
{
    {
        wxMenu menu;
        fill(menu);
        const int got = runMenu(menu, [](wxMenu& m) {
            // actionGeometry() is in the menu's own coordinates, as mouseClick() expects, and
            // needs the menu to be laid out, which it is once shown.
            QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, m.actionGeometry(m.actionAt(2)).center());
        });
        EXPECT_EQ(got, 2);
    }
    {
        wxMenu menu;
        fill(menu);
        const int got = runMenu(menu, [](wxMenu& m) {
            // Relative to the menu's top left corner, so the click falls above and to the left of
            // it.
            QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
        });
        EXPECT_EQ(got, -1);
    }
}

TEST(Menu, DisabledIconEntryIsCountedButNotChosen)
{
    wxMenu menu;
    menu.addTextAction("Open");
    QAction* locked = menu.addIconAction("Delete", *IconRegistry::instance()->trashGreenIcon(), false);
    menu.addIconAction("Export", *IconRegistry::instance()->exportIcon(), true);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actionAt(1), locked);
    EXPECT_FALSE(locked->isEnabled());
    EXPECT_FALSE(locked->icon().isNull());
    EXPECT_EQ(locked->text(), QString("Delete"));

    const int clicked = runMenu(menu, [locked](wxMenu& m) {
        QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, m.actionGeometry(locked).center());
        // A click on a disabled entry leaves the menu open, so Escape ends the run. Had the click
        // chosen the entry, the answer would be 1 and not -1.
        QTest::keyClick(&m, Qt::Key_Escape);
    });
    EXPECT_EQ(clicked, -1);

    // Keyboard navigation passes over it.
    const int keyed = runMenu(menu, [](wxMenu& m) { keys(m, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}); });
    EXPECT_EQ(keyed, 2);
}

TEST(Menu, Setup)
{
    wxMenu menu;
    const Qt::WindowFlags f = menu.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::Popup));
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(menu.font().family(), QString("Inter"));
    EXPECT_EQ(menu.font().pointSize(), 12);
    EXPECT_EQ(menu.font().weight(), 50);
    QAction* a = menu.addTextAction("Only");
    EXPECT_EQ(menu.actionAt(0), a);
    // One action is at index 0, so 1 is just past the end; both sides of the range give null.
    EXPECT_EQ(menu.actionAt(1), nullptr);
    EXPECT_EQ(menu.actionAt(-1), nullptr);
}

TEST(ToolTip, Sizes)
{
    QWidget parent;
    wxToolTip two("Rectangle", "Draw a rectangle ROI", &parent, true);
    wxToolTip one("Polygon", &parent, false);
    // A tooltip with a second text is at least 30 pixels higher than one with a title alone, 84
    // against 54.
    EXPECT_EQ(two.minimumSize(), QSize(234, 84));
    EXPECT_EQ(one.minimumSize(), QSize(234, 54));
    two.adjustSize();
    one.adjustSize();
    // Lower bounds only, since the fitted size depends on how wide and high the fonts make the
    // labels.
    EXPECT_GE(two.width(), 234);
    EXPECT_GE(two.height(), 84);
    EXPECT_GE(one.width(), 234);
    EXPECT_GE(one.height(), 54);
    one.resize(10, 10);
    // QWidget::resize() never goes below the minimum size, so the request for 10 x 10 ends at 234
    // x 54.
    EXPECT_EQ(one.size(), QSize(234, 54));
    EXPECT_EQ(two.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(two.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
}

TEST(ToolTip, Setup)
{
    QWidget parent;
    wxToolTip two("Rectangle", "Draw a rectangle ROI", &parent, true);
    wxToolTip one("Polygon", &parent, false);
    EXPECT_FALSE(two.isVisible());
    EXPECT_FALSE(one.isVisible());
    EXPECT_EQ(two.parentWidget(), &parent);
    // Still a window of its own despite the parent, because of the tooltip window type; the parent
    // gives ownership, not a place inside it.
    EXPECT_TRUE(two.isWindow());
    EXPECT_EQ(two.windowType(), Qt::ToolTip);
    EXPECT_TRUE(two.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(two.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(one.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(two.isFilled());
    EXPECT_EQ(two.topLabel()->text(), QString("Rectangle"));
    EXPECT_EQ(two.topLabel()->property("type").toString(), QString("toolTipTop"));
    ASSERT_NE(two.bottomLabel(), nullptr);
    EXPECT_EQ(two.bottomLabel()->text(), QString("Draw a rectangle ROI"));
    EXPECT_EQ(two.bottomLabel()->property("type").toString(), QString("toolTipBottom"));
    // Without a second text there is no bottom label at all, so users of this pointer must allow
    // for null.
    EXPECT_EQ(one.bottomLabel(), nullptr);
    EXPECT_EQ(two.layout()->contentsMargins(), QMargins(16, 6, 16, 6));
}

TEST(ToolTip, WithoutTheLightCardItsStyleSheetBackgroundShows)
{
    QWidget parent;
    wxToolTip tip("Title", "Text", &parent, false);
    tip.setStyleSheet("background-color: #101317");
    tip.setFilled(false);
    EXPECT_FALSE(tip.isFilled());
    tip.resize(234, 84);
    QImage img(tip.size(), QImage::Format_ARGB32);
    // Starts from full transparency, so a pixel that the tooltip leaves unpainted keeps alpha 0
    // and fails the colour check.
    img.fill(Qt::transparent);
    tip.render(&img);
    // The middle of the width, 234 / 2 = 117, and only 2 pixels down, within the top margin of 6,
    // so no label text can lie there.
    EXPECT_EQ(img.pixelColor(117, 2), QColor(0x10, 0x13, 0x17));
}

TEST(ToolTip, PaintsALightRoundedCard)
{
    QWidget parent;
    for (bool translucent : {true, false}) {
        wxToolTip tip("Title", &parent, translucent);
        tip.resize(234, 54);
        QImage img(tip.size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        tip.render(&img);
        // The centre of the card: 234 / 2 = 117 and 54 / 2 = 27.
        EXPECT_EQ(img.pixelColor(117, 27), QColor(250, 248, 240)) << translucent;
        // Outside the rounded corner: what lies behind when translucent.
        if (translucent)
            EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
        else
            EXPECT_EQ(img.pixelColor(0, 0).alpha(), 255);
    }
}
