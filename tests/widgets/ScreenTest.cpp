/*
 * Checks the base screen and the bar: how a screen places itself inside its parent, shows, hides
 * and fills its background. Painting is judged from pixels that grab() renders, so those tests
 * need no window on the display.
 */
#include "widgets/scrScreenQt.h"
#include "widgets/wxBar.h"

#include <QImage>
#include <gtest/gtest.h>

using oxel_gui::scrScreenQt;

TEST(Screen, ResizeToParentLeavesRoomForTheBars)
{
    QWidget parent;
    parent.resize(1280, 800);
    scrScreenQt screen(&parent);
    screen.resizeToParent();
    // The screen starts 76 px from the left and the top: 1280 - 76 = 1204 wide. 652 high ends it
    // at y 728, which leaves 72 px below.
    EXPECT_EQ(screen.geometry(), QRect(76, 76, 1204, 652));
}

TEST(Screen, ResizeToParentWithoutParentDoesNothing)
{
    scrScreenQt screen;
    screen.resize(300, 200);
    screen.resizeToParent();
    EXPECT_EQ(screen.size(), QSize(300, 200));
    EXPECT_EQ(screen.pos(), QPoint(76, 76));
}

TEST(Screen, ShowAndHideScreen)
{
    QWidget parent;
    scrScreenQt screen(&parent);
    parent.show();
    screen.hideScreen();
    EXPECT_FALSE(screen.isVisible());
    screen.showScreen();
    EXPECT_TRUE(screen.isVisible());
    screen.activate(true); // base does nothing
    EXPECT_TRUE(screen.isVisible());
}

TEST(Screen, PaintsBlackUntilAColourIsSet)
{
    scrScreenQt screen;
    screen.resize(40, 30);
    QImage unset = screen.grab().toImage();
    EXPECT_EQ(unset.pixelColor(5, 5), QColor(0, 0, 0));
    EXPECT_EQ(unset.pixelColor(39, 29), QColor(0, 0, 0));

    screen.setBackgroundColor(QColor(26, 29, 33));
    QImage set = screen.grab().toImage();
    EXPECT_EQ(set.pixelColor(20, 15), QColor(26, 29, 33));
}

namespace {
// The using declaration makes the colour field public, so the test can set it directly.
class TestBar : public oxel_gui::wxBar
{
public:
    using wxBar::m_backgroundColor;
};
} // namespace

TEST(Screen, BarPaintsItsColour)
{
    TestBar bar;
    bar.resize(20, 20);
    EXPECT_EQ(bar.grab().toImage().pixelColor(10, 10), QColor(0, 0, 0));
    bar.m_backgroundColor = QColor(10, 200, 30);
    // No update() is needed after the assignment, as grab() paints the bar afresh.
    EXPECT_EQ(bar.grab().toImage().pixelColor(10, 10), QColor(10, 200, 30));
}
