/*
 * Checks the side bar, status bar and title bar by building them under short-lived windows,
 * driving them with calls and synthetic events, and comparing geometry, colours, texts and
 * signals. Bars made with new belong to their window and go with it. Each bar takes its place when
 * fitToParent() runs, so a test calls that again after a resize. Tests that show a user or a host
 * write the global LoginState and g_settings, which outlive a single test. Menu and dialog tests
 * start their timers first, because showMenu() does not return until the picked entry has been
 * dealt with.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/wxMenu.h"
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Contrast.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "shell/wxSideBar.h"
#include "shell/wxStatusBar.h"
#include "shell/wxTitleBar.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxProgress.h"

using oxel_gui::wxSideBar;
using oxel_gui::wxStatusBar;
using oxel_gui::wxTitleBar;

TEST(SideBarButton, DerivesHoverAndCheckedPaths)
{
    // The suffix goes in front of the extension, so a.svg with "hover" becomes a_hover.svg. A path
    // without an extension has no place for it and comes back unchanged.
    EXPECT_EQ(wxSideBarButton::iconVariant(":/Main/a.svg", "hover"), ":/Main/a_hover.svg");
    EXPECT_EQ(wxSideBarButton::iconVariant(":/noext", "checked"), ":/noext");
    wxSideBarButton button(nullptr, "X", ":/Main/x.svg", Qt::AlignTop, 0);
    EXPECT_EQ(button.size(), QSize(76, 76));
    EXPECT_EQ(button.checkedIconPath(), ":/Main/x_checked.svg");
}

TEST(SideBarButton, CheckedWinsOverHover)
{
    wxSideBarButton button(nullptr, "X", ":/Main/x.svg", Qt::AlignTop, 0);
    QSignalSpy checked(&button, &wxSideBarButton::signalChecked);
    // The enter event is sent by hand, so the hover state does not depend on where the real
    // pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.currentTextColor(), QColor(222, 222, 222));
    // The button is still hovered here, so this is the case where both states compete: text colour
    // and icon must both come from the checked state.
    button.setActive(true);
    EXPECT_EQ(button.currentTextColor(), QColor(67, 189, 67));
    EXPECT_EQ(button.currentIconPath(), ":/Main/x_checked.svg");
    button.setActive(false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_NE(button.currentTextColor(), QColor(222, 222, 222)) << "left, the hover colour goes";
    EXPECT_NE(button.currentTextColor(), QColor(67, 189, 67));
    // A click just emits signalChecked. Whoever receives it has to call setActive(), which leaves
    // the choice of the selected button outside the button itself.
    button.click();
    ASSERT_EQ(checked.count(), 1);
    EXPECT_FALSE(button.isActive()) << "the button never checks itself";
}

TEST(SideBar, StacksTopDownAndBottomUp)
{
    QWidget window;
    window.resize(1280, 800);
    auto* bar = new wxSideBar(&window);
    QList<wxSideBarButton*> buttons;
    for (int i = 0; i < 5; ++i) {
        buttons << new wxSideBarButton(&window, QString::number(i), ":/x.svg",
                                       i < 3 ? Qt::AlignTop : Qt::AlignBottom, i);
        bar->addButton(buttons.last());
    }
    bar->fitToParent();
    // The bar starts below the 76 pixel title bar and reaches the window's lower edge: 800 - 76 =
    // 724. The button positions that follow are relative to the bar, not to the window.
    EXPECT_EQ(bar->geometry(), QRect(0, 76, 76, 724));
    EXPECT_EQ(buttons[0]->y(), 0);
    EXPECT_EQ(buttons[1]->y(), 76);
    EXPECT_EQ(buttons[2]->y(), 152);
    // The bottom group grows upwards in the order of adding: the first one sits at 724 - 76 = 648,
    // the next at 648 - 76 = 572.
    EXPECT_EQ(buttons[3]->y(), 648);
    EXPECT_EQ(buttons[4]->y(), 572);
    window.resize(1600, 1000);
    bar->fitToParent();
    EXPECT_EQ(buttons[3]->y(), 848) << "the bottom group follows the lower edge";
}

TEST(SideBar, TheProgramsTenButtonsNeverOverlapAndStayInsideTheBar)
{
    // Eight screens at the top, Tutorials and Users at the bottom, as the main window adds them.
    struct Case
    {
        int windowHeight;
        int buttonHeight;
    };
    // The height is a tenth of the bar, rounded down and held between 52 and 76. A window of 768
    // leaves a bar of 692, so 69 each; 836 leaves 760, just enough for 76. At 500 the bar is 424
    // and a tenth would be 42, so the lower limit of 52 applies.
    const Case cases[] = {{1080, 76}, {836, 76}, {768, 69}, {738, 66}, {600, 52}, {500, 52}};
    for (const Case& c : cases) {
        QWidget window;
        window.resize(1366, c.windowHeight);
        auto* bar = new wxSideBar(&window);
        QList<wxSideBarButton*> buttons;
        for (int i = 0; i < 10; ++i) {
            buttons << new wxSideBarButton(&window, QString::number(i), ":/x.svg",
                                           i < 8 ? Qt::AlignTop : Qt::AlignBottom, i);
            bar->addButton(buttons.last());
        }
        bar->fitToParent();
        for (int i = 0; i < buttons.size(); ++i) {
            const QRect r = buttons[i]->geometry();
            EXPECT_EQ(r.height(), c.buttonHeight) << c.windowHeight << " button " << i;
            EXPECT_EQ(r.width(), 76);
            // Below 600 the ten buttons need 520 pixels and the bar has fewer, so they may run
            // past its edge. They still must not overlap, which the inner loop checks for every
            // height.
            if (c.windowHeight >= 600) {
                EXPECT_GE(r.top(), 0) << c.windowHeight << " button " << i;
                EXPECT_LE(r.bottom(), bar->height() - 1) << c.windowHeight << " button " << i;
            }
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(buttons[j]->geometry()))
                    << c.windowHeight << ": button " << i << " covers button " << j;
        }
        // When the buttons fit, the lowest one ends on the bar's last row: 691 for a bar of 692.
        // At a window height of 500 the stack is taller than the bar, so the last row is 10 * 52 -
        // 1 = 519.
        EXPECT_EQ(buttons[8]->geometry().bottom(), std::max(bar->height(), 10 * c.buttonHeight) - 1)
            << c.windowHeight << ": Tutorials is the lowest";
        EXPECT_EQ(buttons[7]->y(), 7 * c.buttonHeight);
    }

    // Growing the window again gives the buttons back their full size.
    QWidget window;
    window.resize(1366, 768);
    auto* bar = new wxSideBar(&window);
    for (int i = 0; i < 10; ++i)
        bar->addButton(new wxSideBarButton(&window, QString::number(i), ":/x.svg",
                                           i < 8 ? Qt::AlignTop : Qt::AlignBottom, i));
    // This first layout shrinks the buttons to 69, so the next one has to work from the full size
    // and not from the current one.
    bar->fitToParent();
    window.resize(1366, 1080);
    bar->fitToParent();
    for (QWidget* button : bar->buttons())
        EXPECT_EQ(button->size(), QSize(76, 76));
    // The bar is 1080 - 76 = 1004 high, and the lowest button starts one button height above its
    // end, at 928.
    EXPECT_EQ(bar->buttons()[8]->y(), 1080 - 76 - 76);
}

TEST(StatusBar, HealthWordsAreMatchedWhole)
{
    wxStatusBar bar(nullptr);
    IconRegistry* icons = IconRegistry::instance();
    struct Case
    {
        const char* status;
        const QPixmap* pixmap;
        const char* tip;
    };
    // Words are matched in upper case and as a whole, and an underscore counts as part of a word:
    // NOT_BUSY and BUSY_2 are no match, while the signs around BUSY in "state=BUSY;" are. HEALTHY
    // wins when BUSY follows it. Whatever matches nothing, the empty text included, is shown as
    // unreachable.
    const Case cases[] = {
        {"HEALTHY", icons->checkCircleGreenPixmap(), "Healthy"},
        {"status: BUSY", icons->checkCircleYellowPixmap(), "Busy"},
        {"DEGRADED", icons->checkCircleOrangePixmap(), "Degraded"},
        {"UNREACHABLE", icons->checkCircleRedPixmap(), "Unreachable"},
        {"UNHEALTHY", icons->checkCircleRedPixmap(), "Unreachable"},
        {"", icons->checkCircleRedPixmap(), "Unreachable"},
        {"garbage", icons->checkCircleRedPixmap(), "Unreachable"},
        {"NOT_BUSY", icons->checkCircleRedPixmap(), "Unreachable"},
        {"BUSY_2", icons->checkCircleRedPixmap(), "Unreachable"},
        {"state=BUSY;", icons->checkCircleYellowPixmap(), "Busy"},
        {"HEALTHY, BUSY", icons->checkCircleGreenPixmap(), "Healthy"},
        {"NOT_HEALTHY DEGRADED", icons->checkCircleOrangePixmap(), "Degraded"},
        {"busy", icons->checkCircleRedPixmap(), "Unreachable"},
    };
    for (const Case& c : cases) {
        bar.setServerHealth(c.status);
        // Compares addresses, not pixels: the bar has to show the registry's own pixmap rather
        // than a copy.
        EXPECT_EQ(bar.healthPixmap(), c.pixmap) << c.status;
        EXPECT_EQ(bar.healthIcon()->toolTip(), c.tip) << c.status;
    }
}

TEST(StatusBar, GeometryLoadingAndRightTexts)
{
    QWidget window;
    window.resize(1600, 1000);
    auto* bar = new wxStatusBar(&window);
    bar->fitToParent();
    // The bar leaves the 76 pixel side bar free on the left and is 72 high: 1600 - 76 = 1524 wide,
    // starting at 1000 - 72 = 928.
    EXPECT_EQ(bar->geometry(), QRect(76, 928, 1524, 72));
    EXPECT_EQ(bar->statusLabel()->text(), "Remote Session");

    bar->setLoadingMode(true);
    EXPECT_TRUE(bar->progressRing()->isBusy());
    bar->setLoadingMode(false);
    EXPECT_FALSE(bar->progressRing()->isBusy());

    // The login state is global, so it is cleared before the first check and again at the end; a
    // name left over would change the texts. Without a user the host still appears.
    LoginState.clear();
    g_settings.base_url = "server.example";
    wxStatusBar::RightTexts before = bar->rightTexts();
    EXPECT_TRUE(before.name.isEmpty());
    EXPECT_EQ(before.host, "server.example");

    g_settings.base_url = std::string(80, 'w'); // wider than 212 pixels
    LoginState.user_name = "someone";
    // The user name gives way when the host takes too much room, even though a user is logged in.
    EXPECT_TRUE(bar->rightTexts().name.isEmpty());
    LoginState.clear();
}

// The ring shows only while something runs: busy, or a share done. 100 %
// is a full ring for a moment, then it goes; the status text keeps its place.
TEST(StatusBar, RingShowsWhileSomethingRunsAndFullAtTheEnd)
{
    QWidget window;
    window.resize(1366, 768);
    auto* bar = new wxStatusBar(&window);
    bar->fitToParent();
    window.show();
    // isVisible() is false for a child of a hidden window, so without the shown window the ring
    // checks would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    oxel_gui::wxPieProgress* ring = bar->progressRing();
    const int textX = bar->statusLabel()->x();
    EXPECT_FALSE(ring->isVisible()) << "nothing runs at start";

    struct Case
    {
        const char* what;
        std::function<void()> act;
        bool shown;
        float value;
        QString text;
    };
    // The rows run in order and each starts from the state the one before left. Ending the busy
    // state hides the ring at 0 but keeps it at 40 %, and a negative share counts as 0. The row
    // after 100 % follows at once, so it tests the reset and not the timed hiding.
    const Case cases[] = {
        {"busy", [&] { bar->setLoadingMode(true); }, true, 0.0f, ""},
        {"busy ends with nothing done", [&] { bar->setLoadingMode(false); }, false, 0.0f, ""},
        {"40 %", [&] { bar->setPercentage(0.4); }, true, 40.0f, "40%"},
        {"the busy flag ends, the share stays", [&] { bar->setLoadingMode(false); }, true, 40.0f, "40%"},
        {"100 %", [&] { bar->setPercentage(1.0); }, true, 100.0f, "100%"},
        {"back to 0", [&] { bar->setPercentage(0.0); }, false, 0.0f, ""},
        {"below 0", [&] { bar->setPercentage(-0.5); }, false, 0.0f, ""},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(ring->isVisible(), c.shown) << c.what;
        EXPECT_FLOAT_EQ(ring->value(), c.value) << c.what;
        EXPECT_EQ(ring->text(), c.text) << c.what;
        EXPECT_EQ(bar->statusLabel()->x(), textX) << c.what;
    }
    bar->setPercentage(1.0);
    // Qt measures arc spans in sixteenths of a degree, hence 360 * 16 for the whole circle.
    EXPECT_EQ(ring->spanAngle(), 360 * 16) << "a full ring at 100 %";
    // qWait() keeps the event loop running so that the hiding can happen; the extra 300 ms allow
    // for a late timer.
    QTest::qWait(wxStatusBar::kCompleteShownMs + 300);
    EXPECT_FALSE(ring->isVisible()) << "the full ring goes once the work is done";
    // A ring hidden after completion must come back for the next piece of work.
    bar->setLoadingMode(true);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isAnimating());
}

// The quiet texts of the bars read at 4.5 : 1 at least: an unselected
// side-bar caption, and the status bar's user name and server.
TEST(Bars, QuietTextsAreReadable)
{
    QWidget window;
    window.resize(1366, 768);
    auto* side = new wxSideBar(&window);
    auto* gallery = new wxSideBarButton(&window, "Gallery", ":/x.svg", Qt::AlignTop, 0);
    auto* training = new wxSideBarButton(&window, "Training", ":/x.svg", Qt::AlignTop, 1);
    side->addButton(gallery);
    side->addButton(training);
    // Selecting the first button leaves the second one unselected, and that is the caption
    // measured below.
    gallery->setActive(true);
    side->fitToParent();
    auto* status = new wxStatusBar(&window);
    status->fitToParent();
    LoginState.user_name = "alice.engineer";
    // A short host leaves room for the user name; a host that is too wide would drop it and there
    // would be nothing to measure.
    g_settings.base_url = "127.0.0.1";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);

    const QImage sideShot = side->grab().toImage();
    // Takes the part of the button from row 44 down, where the caption is, in the coordinates of
    // the grabbed bar. For a button 76 high that is 32 rows.
    const QRect caption(training->mapTo(side, QPoint(0, 44)), QSize(76, training->height() - 44));
    EXPECT_GE(contrast_support::textContrastIn(sideShot, caption), 4.5) << "unselected caption";

    const QImage statusShot = status->grab().toImage();
    const wxStatusBar::RightTexts texts = status->rightTexts();
    ASSERT_FALSE(texts.name.isEmpty());
    // The name's area stops 2 pixels before the host begins, so that each measurement sees one
    // text alone. Both areas skip the top row of the bar.
    const QRect name(texts.nameX, 1, texts.hostX - texts.nameX - 2, status->height() - 1);
    const QRect host(texts.hostX, 1, status->width() - texts.hostX, status->height() - 1);
    EXPECT_GE(contrast_support::textContrastIn(statusShot, name), 4.5) << "user name";
    EXPECT_GE(contrast_support::textContrastIn(statusShot, host), 4.5) << "server";
    LoginState.clear();
}

TEST(TitleBar, MenuVisibilityAndMaximiseToggle)
{
    QWidget window;
    auto* bar = new wxTitleBar(&window);
    window.resize(1280, 800);
    // The bar exists before the window is shown and so becomes visible with it. Qt does not show a
    // child added to a visible parent by itself, and the hidden checks below would then pass
    // without setMenuVisible().
    window.show();
    bar->fitToParent();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 1280, 76));
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->actions()[2]->text(), "Log Out OxelUI");
    bar->setMenuVisible(false);
    EXPECT_FALSE(bar->sessionLabel()->isVisible());
    EXPECT_FALSE(bar->menuButton()->isVisible());
    bar->setSwitchSessionEnabled(false);
    EXPECT_FALSE(bar->actions()[0]->isEnabled());

    // The flag starts as true although the window was opened with a plain show(), so do not read
    // it as the window's real state.
    EXPECT_TRUE(bar->isMaximizedFlag());
    bar->toggleMaximized();
    EXPECT_FALSE(bar->isMaximizedFlag());
    bar->toggleMaximized();
    EXPECT_TRUE(bar->isMaximizedFlag());
}

TEST(TitleBar, DragMovesOnlyARestoredWindow)
{
    QWidget window;
    auto* bar = new wxTitleBar(&window);
    window.resize(1280, 800);
    window.showMaximized();
    bar->fitToParent();
    // Lets the change of window state be processed before the position is recorded.
    QTest::qWait(20);
    const QPoint start = window.pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 10), bar->mapToGlobal(QPoint(100, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 60), QPointF(start + QPoint(300, 60)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    EXPECT_EQ(window.pos(), start);

    window.showNormal();
    QTest::qWait(20);
    QMouseEvent press2(QEvent::MouseButtonPress, QPointF(100, 10), QPointF(100, 10), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press2);
    // The local point stays (100, 10) and just the global one moves, as it does when a window
    // follows the pointer.
    QMouseEvent move2(QEvent::MouseMove, QPointF(100, 10), QPointF(350, 210), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move2);
    // The grabbed point stays under the pointer: 350 - 100 = 250 and 210 - 10 = 200.
    EXPECT_EQ(window.pos(), QPoint(250, 200));
}

namespace {

// Picks the menu entry of that index once the menu pops up.
void chooseMenuEntry(wxTitleBar* bar, int index)
{
    // Call this before showMenu(), which blocks while the menu is open; the timer then fires
    // inside the menu's event loop. It has no parent and goes on until the menu appears, so the
    // menu must open while the bar still exists.
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, bar, index] {
        QMenu* menu = bar->menu();
        if (!menu->isVisible())
            return;
        // Stopped before the key is sent, since the chosen entry may open a dialog with an event
        // loop of its own, where another tick could pick again. deleteLater() is used because the
        // timer is still in its own signal here.
        poll->stop();
        poll->deleteLater();
        // The index counts the bar's actions: 0 switches the session, 1 opens the about dialog, 2
        // logs out. Return triggers the highlighted one.
        menu->setActiveAction(bar->actions()[index]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll->start();
}

} // namespace

TEST(TitleBar, AboutLocksAndUnlocks)
{
    QWidget window;
    auto* bar = new wxTitleBar(&window);
    window.resize(1280, 800);
    window.show();
    QSignalSpy lock(bar, &wxTitleBar::signalLockScreen);
    bool lockedWhileOpen = false;
    auto* poll = new QTimer(&window);
    poll->setInterval(5);
    // Capturing locals by reference works because the timer fires while showMenu() below is still
    // running in this function.
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (!bar->aboutDialog()->isVisible())
            return;
        poll->stop();
        // Read while the dialog is open: exactly one signal, carrying true. Checking after the
        // return could not tell whether the lock came before or after the dialog.
        lockedWhileOpen = lock.count() == 1 && lock.at(0).at(0).toBool();
        // Closing the dialog brings the second signal, with false, and lets showMenu() return.
        bar->aboutDialog()->accept();
    });
    poll->start();
    chooseMenuEntry(bar, 1);
    bar->showMenu();
    EXPECT_TRUE(lockedWhileOpen);
    // An assertion, because the next line reads the second entry.
    ASSERT_EQ(lock.count(), 2);
    EXPECT_FALSE(lock.at(1).at(0).toBool());
}

TEST(TitleBar, LogOutQuestionAndDisabledMenu)
{
    QWidget window;
    auto* bar = new wxTitleBar(&window);
    window.resize(1280, 800);
    window.show();
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
    QSignalSpy logOut(bar, &wxTitleBar::signalLogOutSessionClicked);

    // Both helpers are set up before showMenu(): one answers the question box, the other picks the
    // entry that opens it.
    clickWhenShown(box, "cancelButton");
    chooseMenuEntry(bar, 2);
    bar->showMenu();
    EXPECT_EQ(logOut.count(), 0) << "Cancel emits nothing";
    EXPECT_EQ(box->findChild<QLabel*>("titleLabel")->text(), "Logout OxelRaroder");

    clickWhenShown(box, "confirmButton");
    chooseMenuEntry(bar, 2);
    bar->showMenu();
    // The spy counts over both rounds, so 1 means that the confirmed round alone emitted.
    EXPECT_EQ(logOut.count(), 1);

    bar->setMenuEnabled(false);
    bar->showMenu(); // returns at once: no menu to pick from
    EXPECT_FALSE(bar->menu()->isVisible());
}
