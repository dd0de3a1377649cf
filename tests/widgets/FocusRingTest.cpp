#include "widgets/FocusRing.h"
#include "widgets/wxButtons.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

double luminance(const QColor& c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixels round a control (and a few beyond it), as the window shows them.
QImage around(QWidget* window, QWidget* control)
{
    const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-4, -4, 4, 4);
    return window->grab(area).toImage();
}

} // namespace

// The ring reads on the dark pages and on the light controls it surrounds.
TEST(FocusRing, ColoursReadOnTheDarkTheme)
{
    const QColor page(26, 29, 33);
    const QColor panel(34, 37, 41);
    const QColor green(67, 189, 67);
    EXPECT_GE(contrast(oxel_gui::FocusRing::outerColour(), page), 3.0);
    EXPECT_GE(contrast(oxel_gui::FocusRing::outerColour(), panel), 3.0);
    // On a light control the dark inner edge is the part that reads.
    EXPECT_GE(contrast(oxel_gui::FocusRing::innerColour(), green), 3.0);
    EXPECT_GE(contrast(oxel_gui::FocusRing::outerColour(), oxel_gui::FocusRing::innerColour()), 3.0);
}

// Tab draws the ring round the button it reaches; a click leaves none until
// the next key press.
TEST(FocusRing, DrawnRoundTheFocusedControl)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QWidget { background-color: rgb(26,29,33); }"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    auto* first = new oxel_gui::wxButtonGreen(QStringLiteral("Login"), &window);
    auto* second = new oxel_gui::wxButtonRed(QStringLiteral("Back"), &window);
    layout->addWidget(first);
    layout->addWidget(second);
    oxel_gui::FocusRing* ring = oxel_gui::FocusRing::install(&window);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring->shownRing() != nullptr; }));
    const QImage firstFocused = around(&window, first);
    const QImage secondUnfocused = around(&window, second);

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), second);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return ring->shownRing() && ring->shownRing()->geometry().contains(second->geometry());
    }));
    EXPECT_NE(around(&window, first), firstFocused) << "the ring left the first button";
    EXPECT_NE(around(&window, second), secondUnfocused) << "Tab changed no pixel round the second button";
    const QRect ringArea = ring->shownRing()->geometry();
    EXPECT_FALSE(ringArea.intersects(first->geometry()));

    // A click: no ring; a key press afterwards: the ring again.
    QTest::mouseClick(first, Qt::LeftButton);
    first->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring->shownRing() == nullptr; }));
    QTest::keyClick(first, Qt::Key_Shift);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring->shownRing() != nullptr; }));
}
