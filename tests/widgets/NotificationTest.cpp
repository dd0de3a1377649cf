/*
 * Exercises a frameless pop-up notice: where it places itself over its parent window, how it sizes
 * and wraps its texts, how it shows progress, and how it fades and hides. The fixture pairs one
 * parent with one popup, while tests that need dialogs or other window sizes build their own. A
 * call to show() sets texts, colour, location and display time, and updatePosition() works the
 * place out again from the popup's current size and the parent's current geometry. Tests of place
 * and layout pass a display time of 0, so no timer or fade runs while they measure.
 */
#include "widgets/wxImage.h"
#include "widgets/wxNotification.h"
#include "widgets/wxProgress.h"
#include "widgets/wxPageSelection.h"
#include "tests/support/Contrast.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace oxel_gui;
using Loc = NotificationLocation;
using Type = NotificationType;

namespace {

// Holds one parent of 1280 x 800 at the screen origin, so the popup's global position can be read
// as an offset within the parent.
struct NotificationFixture : ::testing::Test
{
    NotificationFixture() : popup(&parent) { parent.setGeometry(0, 0, 1280, 800); }

    // Shows at a location, then gives the pop-up the size of the worked
    // example (400 x 60) and places it again.
    QPoint placedAt(Loc location)
    {
        // The resize has to come after show(), which fits the popup to its text, and before
        // updatePosition(), which reads the size. In any other order the result would depend on
        // the font of the machine.
        popup.show("text", Type::Info, location, 0);
        popup.resize(400, 60);
        popup.updatePosition();
        return popup.pos();
    }

    // The parent is declared before the popup because members are built in this order and
    // destroyed in reverse. The popup thus removes itself from the parent's children first;
    // otherwise the parent would try to delete a member that was never allocated on its own.
    QWidget parent;
    wxNotification popup;
};

} // namespace

TEST_F(NotificationFixture, PositionForEveryLocation)
{
    struct Case {
        Loc location;
        QPoint pos;
    };
    // With the parent's centre at (639, 399) and the popup's at (199, 29), the centred position is
    // (440, 370). The side locations shift x by (640 - 200) - 20 = 420, giving 20 or 860. Top and
    // bottom shift y by (400 - 60) - 80 = 260, giving 110 or 630.
    const Case cases[] = {
        {Loc::TopLeft, {20, 110}},     {Loc::BottomLeft, {20, 630}}, {Loc::TopRight, {860, 110}},
        {Loc::BottomRight, {860, 630}}, {Loc::TopCenter, {440, 110}}, {Loc::BottomCenter, {440, 630}},
    };
    // One popup goes through all six locations, so a place that depended on the previous one would
    // show up here.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.location));
        EXPECT_EQ(placedAt(c.location), c.pos);
        EXPECT_EQ(popup.location(), c.location);
    }
}

TEST_F(NotificationFixture, PositionFollowsTheParentAndOddSizes)
{
    // Odd sizes fix the rounding: 1001 / 2 and 701 / 2 are cut to 500 and 350, and the offset
    // origin proves that the parent's position is added.
    parent.setGeometry(100, 50, 1001, 701);
    popup.show("text", Type::Info, Loc::BottomRight, 0);
    popup.resize(301, 61);
    popup.updatePosition();
    // If the window system had changed either size, the worked figures below would not apply, so
    // the test stops here instead of reporting a wrong position.
    ASSERT_EQ(parent.geometry(), QRect(100, 50, 1001, 701));
    ASSERT_EQ(popup.size(), QSize(301, 61));
    // c(P) = (600, 400), c(N) = (150, 30): x0 = 450, y0 = 370;
    // dx = (500 - 150) - 20 = 330, dy = (350 - 61) - 80 = 209.
    EXPECT_EQ(popup.pos(), QPoint(780, 579));
}

TEST_F(NotificationFixture, ReplacedByItsStoredLocationWhenTheParentChanges)
{
    EXPECT_EQ(placedAt(Loc::TopRight), QPoint(860, 110));
    // A moved parent of the same size shifts the popup by the same amount: 860 + 200 = 1060 and
    // 110 + 100 = 210. The location is not passed again; updatePosition() takes it from the last
    // show().
    parent.setGeometry(200, 100, 1280, 800);
    popup.updatePosition();
    EXPECT_EQ(popup.pos(), QPoint(1060, 210));
    parent.setGeometry(0, 0, 1000, 700);
    popup.updatePosition();
    // x0 = 499 - 199 = 300, dx = (500 - 200) - 20 = 280; y0 = 349 - 29 = 320, dy = (350 - 60) - 80 = 210
    EXPECT_EQ(popup.pos(), QPoint(580, 110));
}

TEST_F(NotificationFixture, UnknownLocationLeavesThePopupInPlace)
{
    placedAt(Loc::TopLeft);
    // The value 9 matches none of the six locations in the position table. Such a value must leave
    // the popup where it stands, so the move to (5, 6) below has to survive updatePosition().
    popup.show("text", Type::Info, static_cast<Loc>(9), 0);
    popup.resize(400, 60);
    popup.move(5, 6);
    popup.updatePosition();
    EXPECT_EQ(popup.pos(), QPoint(5, 6));
}

TEST_F(NotificationFixture, BackgroundByType)
{
    struct Case {
        int type;
        QColor colour;
    };
    // Types 0, 1 and 3 have colours of their own. Type 2 and the values 7 and -1 all come out
    // black, so a number outside the known types still gives a defined background.
    const Case cases[] = {{0, QColor(116, 181, 116)}, {1, QColor(249, 169, 56)}, {2, QColor(0, 0, 0)},
                          {3, QColor(202, 94, 89)},   {7, QColor(0, 0, 0)},      {-1, QColor(0, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        popup.show("text", "more", static_cast<Type>(c.type), Loc::BottomCenter, false, 0);
        EXPECT_EQ(popup.backgroundColor(), c.colour);
    }
}

TEST_F(NotificationFixture, PaintsARoundedBoxInTheTypeColour)
{
    popup.show("text", Type::Error, Loc::BottomCenter, 0);
    QImage image = popup.grab().toImage();
    // The sample lies two rows below the top edge, inside the outline. QColor::rgb() reports full
    // opacity whatever the alpha, so this compares the colour alone; the next check deals with
    // transparency.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).rgb(), QColor(202, 94, 89).rgb());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // rounded corner stays transparent
}

// A notice has an edge that stands out (3 : 1, as for any control's outline)
// from black, the pipeline canvas, and from the screens' dark greys.
TEST_F(NotificationFixture, EdgeShowsOnEveryBackground)
{
    const QColor backgrounds[] = {QColor(0, 0, 0), QColor(16, 19, 23), QColor(26, 29, 33), QColor(34, 37, 41)};
    for (Type type : {Type::Info, Type::Error}) {
        popup.show("There is no node", type, Loc::BottomCenter, 0);
        // The grab keeps its alpha channel. Laying it over each background afterwards gives the
        // colours a viewer would see, including where the outline is partly transparent.
        const QImage shot = popup.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QColor& background : backgrounds) {
            SCOPED_TRACE(background.name().toStdString());
            QImage seen(shot.size(), QImage::Format_ARGB32);
            seen.fill(background);
            // The painter is a temporary, so it ends at this semicolon and the image is free to be
            // read by the checks that follow.
            QPainter(&seen).drawImage(0, 0, shot);
            // The middles of the four sides are sampled because the corners are rounded and would
            // show only the background.
            for (const QPoint& p : {QPoint(shot.width() / 2, 0), QPoint(0, shot.height() / 2),
                                    QPoint(shot.width() - 1, shot.height() / 2), QPoint(shot.width() / 2, shot.height() - 1)})
                EXPECT_GE(contrast_support::contrast(seen.pixel(p), background.rgb()), 3.0)
                    << "edge at " << p.x() << "," << p.y();
        }
    }
}

// A widget of the window marked to stay clear (a plot's axes) is never
// covered: the notice goes below it, or above it without room below.
TEST_F(NotificationFixture, KeepsClearOfMarkedWidgets)
{
    // The parent must really be on screen here, since the notice looks at which widgets are
    // visible. A window manager may also move it, so the positions below are taken from
    // mapToGlobal() and parent.geometry() and not from fixed numbers.
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QWidget marked(&parent);
    marked.setProperty(wxNotification::kKeepClearProperty, true);
    struct Case
    {
        const char* what;
        QRect area;
        bool below;
    } cases[] = {
        {"room below", QRect(100, 300, 1000, 340), true},
        {"no room below", QRect(100, 300, 1000, 480), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        marked.setGeometry(c.area);
        marked.show();
        popup.show("Connection refused by 127.0.0.1:5002", Type::Info, Loc::BottomCenter, 0);
        const QRect seen(marked.mapToGlobal(QPoint(0, 0)), marked.size());
        EXPECT_FALSE(popup.geometry().intersects(seen));
        EXPECT_EQ(popup.geometry().top() > seen.bottom(), c.below);
        EXPECT_TRUE(parent.geometry().contains(popup.geometry()));
    }
    // Hidden, it does not count.
    marked.hide();
    // With the marked widget hidden, the 400 x 60 popup must return to the (440, 630) of the
    // position table, counted from the parent's actual corner.
    popup.show("text", Type::Info, Loc::BottomCenter, 0);
    popup.resize(400, 60);
    popup.updatePosition();
    EXPECT_EQ(popup.pos(), parent.geometry().topLeft() + QPoint(440, 630));
}

TEST_F(NotificationFixture, OneTextFormShowsTheIcon)
{
    // No display time is given, so the default of 2000 ms applies, as the interval below confirms.
    popup.show("Saved", Type::Success, Loc::TopCenter);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_FALSE(popup.iconLabel()->isHidden());
    EXPECT_FALSE(popup.leftLabel()->isHidden());
    EXPECT_TRUE(popup.rightLabel()->isHidden());
    EXPECT_EQ(popup.leftLabel()->text(), "Saved");
    EXPECT_EQ(popup.displayTimer()->interval(), 2000);
    EXPECT_TRUE(popup.displayTimer()->isActive());
    EXPECT_FLOAT_EQ(popup.popupOpacity(), 1.0f);
}

TEST_F(NotificationFixture, OneTextFormDropsAnEarlierProgress)
{
    // The busy chart from the first call has to be both hidden and stopped by the second. Hiding
    // it alone would leave isBusy() true for the next notice.
    popup.show("Working", "", Type::Info, Loc::BottomCenter, true, 0);
    ASSERT_TRUE(popup.progressChart()->isBusy());
    popup.show("Done", Type::Success, Loc::BottomCenter);
    EXPECT_TRUE(popup.progressChart()->isHidden());
    EXPECT_FALSE(popup.progressChart()->isBusy());
}

TEST_F(NotificationFixture, TwoTextFormsHideEmptyLabels)
{
    // In the two-text form the fifth argument switches the busy chart on or off and the sixth is
    // the display time. The chart takes the place of the icon.
    popup.show("Left", "", Type::Info, Loc::BottomCenter, true);
    EXPECT_TRUE(popup.iconLabel()->isHidden());
    EXPECT_FALSE(popup.leftLabel()->isHidden());
    EXPECT_TRUE(popup.rightLabel()->isHidden());
    EXPECT_FALSE(popup.progressChart()->isHidden());
    EXPECT_TRUE(popup.progressChart()->isBusy());
    EXPECT_EQ(popup.displayTimer()->interval(), 2000);

    // The second call reverses which label is used and turns the chart off, so it also proves that
    // visibility is set anew on each show() and not carried over.
    popup.show("", "Right", Type::Info, Loc::BottomCenter, false, 500);
    EXPECT_TRUE(popup.leftLabel()->isHidden());
    EXPECT_FALSE(popup.rightLabel()->isHidden());
    EXPECT_EQ(popup.rightLabel()->text(), "Right");
    EXPECT_TRUE(popup.progressChart()->isHidden());
    EXPECT_FALSE(popup.progressChart()->isBusy());
    EXPECT_EQ(popup.displayTimer()->interval(), 500);
}

TEST_F(NotificationFixture, ServerTextsAreShownAsTyped)
{
    popup.show("<b>disk</b> full", "<a href='http://x'>x</a>", Type::Error, Loc::BottomCenter, false, 100);
    // A QLabel guesses the format by default and would render these tags as markup. Setting plain
    // text on both labels keeps texts from outside literal.
    EXPECT_EQ(popup.leftLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(popup.rightLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(popup.leftLabel()->text(), "<b>disk</b> full");
}

TEST_F(NotificationFixture, PercentageFormStaysUntilHidden)
{
    // A fraction as fifth argument selects the percentage form. It starts no display timer, so the
    // notice stays until the caller hides it or shows another.
    popup.show("Uploading", "3 of 10", Type::Info, Loc::BottomCenter, 0.3f);
    EXPECT_TRUE(popup.iconLabel()->isHidden());
    EXPECT_FALSE(popup.progressChart()->isHidden());
    EXPECT_EQ(popup.progressChart()->label()->text(), "30%");
    EXPECT_FALSE(popup.displayTimer()->isActive());
    popup.hide();
    EXPECT_FALSE(popup.isVisible());
}

TEST_F(NotificationFixture, ZeroDisplayTimeStays)
{
    popup.show("Stays", Type::Info, Loc::BottomCenter, 0);
    EXPECT_FALSE(popup.displayTimer()->isActive());
    // The event loop has to run for a stray timer to fire, hence qWait() and not a plain sleep.
    QTest::qWait(150);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.fadeAnimation()->state(), QAbstractAnimation::Stopped);
}

TEST_F(NotificationFixture, DisplayThenFadeThenHide)
{
    EXPECT_EQ(wxNotification::kFadeMsecs, 1500);
    QElapsedTimer clock;
    // The clock starts before show(), so the elapsed times below cover the whole display time and
    // the whole fade.
    clock.start();
    popup.show("Short", Type::Info, Loc::BottomCenter, 100);
    EXPECT_TRUE(popup.displayTimer()->isActive());
    EXPECT_EQ(popup.fadeAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_FLOAT_EQ(popup.popupOpacity(), 1.0f);
    // Waiting on the state of the animation, with a limit of 1000 ms, lets a slow machine begin
    // the fade late without failing the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.fadeAnimation()->state() == QAbstractAnimation::Running; }, 1000));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(popup.fadeAnimation()->duration(), 1500);
    // The repeating display timer must not restart the fade on its later
    // ticks: the pop-up fades steadily and is gone 1.5 s after the fade began.
    // A restarted fade would keep the opacity above 0.9 and never end.
    QTest::qWait(700);
    // After 700 of 1500 ms a steady fade has come down to about 1 - 700 / 1500 = 0.53. The limit
    // of 0.65 leaves some slack and still lies well under the 0.9 of a fade that keeps restarting.
    EXPECT_LT(popup.popupOpacity(), 0.65f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup.isVisible(); }, 3000));
    EXPECT_GE(clock.elapsed(), 100 + 1500);
    EXPECT_FLOAT_EQ(popup.popupOpacity(), 0.0f);
    EXPECT_FALSE(popup.displayTimer()->isActive());
}

TEST_F(NotificationFixture, ShowDuringAFadeStaysOpaque)
{
    popup.show("First", Type::Info, Loc::BottomCenter, 50);
    // Opacity below 0.9 proves the fade is under way, about 150 ms in, and not merely due. The
    // second show() therefore interrupts a running animation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.popupOpacity() < 0.9f; }, 1500));
    // The display time of 0 means that only the first notice's timer or fade could dim or hide the
    // popup during the wait below.
    popup.show("Second", Type::Success, Loc::TopCenter, 0);
    EXPECT_FLOAT_EQ(popup.popupOpacity(), 1.0f);
    EXPECT_EQ(popup.fadeAnimation()->state(), QAbstractAnimation::Stopped);
    QTest::qWait(1600); // longer than the rest of the old fade
    EXPECT_TRUE(popup.isVisible());
    EXPECT_FLOAT_EQ(popup.popupOpacity(), 1.0f);
    EXPECT_EQ(popup.leftLabel()->text(), "Second");
}

TEST(Notification, OpacityPropertySetsTheWindowOpacity)
{
    wxNotification popup;
    // The property is set by name through Qt's meta-object system, the way a QPropertyAnimation
    // sets it, so its spelling is part of the contract.
    popup.setProperty("popupOpacity", 0.25f);
    EXPECT_FLOAT_EQ(popup.popupOpacity(), 0.25f);
    // Qt may hold a window's opacity in coarser steps than a float, so this comparison has a
    // tolerance while the popup's own value is compared as a float.
    EXPECT_NEAR(popup.windowOpacity(), 0.25, 0.01);
}

TEST(Notification, FreshPopup)
{
    QWidget parent;
    wxNotification popup(&parent);
    EXPECT_TRUE(popup.isHidden());
    EXPECT_EQ(popup.location(), Loc::BottomCenter);
    EXPECT_EQ(popup.backgroundColor(), QColor(0, 0, 0));
    // Although it has a parent, the popup is a top-level window. Its position is therefore in
    // screen coordinates, which the position tests rely on.
    EXPECT_TRUE(popup.isWindow());
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(popup.progressChart()->size(), QSize(30, 30));
    EXPECT_EQ(popup.iconLabel()->size(), QSize(24, 24));
    EXPECT_FALSE(popup.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
}

TEST(NotificationFit, LongTextsWrapWithinTheWindow)
{
    const QString certificate = QStringLiteral(
        "The secure connection to 127.0.0.1:5004 failed: the server's certificate is not trusted (The issuer "
        "certificate of a locally looked up certificate could not be found). If the server uses a private "
        "certificate authority, name its PEM file in OXEL_CA_FILE.");
    struct Case
    {
        const char* name;
        int windowWidth;
        QString left;
        QString right;
        int maxWidth;
        bool leftWraps;
    };
    // The width limit is 760 px or the window's width less 20 px on each side, whichever is
    // smaller: 600 - 40 = 560 for the narrow window. The last case shows that each label wraps for
    // its own text, since a short first text stays on one line beside a long second one.
    const Case cases[] = {
        {"short", 1366, "Saved", "", 760, false},
        {"certificate at 1366", 1366, certificate, "", 760, true},
        {"certificate at 1920", 1920, certificate, "", 760, true},
        {"narrow window", 600, certificate, "", 560, true},
        {"two long texts", 1366, certificate, certificate, 760, true},
        {"long second text", 1366, "Import failed", certificate, 760, false},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setGeometry(0, 0, c.windowWidth, 768);
        wxNotification popup(&window);
        if (c.right.isEmpty())
            popup.show(c.left, Type::Error, Loc::BottomCenter, 0);
        else
            popup.show(c.left, c.right, Type::Error, Loc::BottomCenter, false, 0);
        // The window sits at the origin, so the popup's screen geometry can be compared with
        // window sizes directly; the last row of a 768 px window is 767.
        const QRect r = popup.geometry();
        EXPECT_LE(r.width(), c.maxWidth) << c.name;
        EXPECT_GE(r.left(), 20) << c.name;
        EXPECT_LE(r.right(), c.windowWidth - 20) << c.name;
        EXPECT_GE(r.top(), 0) << c.name;
        EXPECT_LE(r.bottom(), 767) << c.name;
        for (QLabel* label : {popup.leftLabel(), popup.rightLabel()}) {
            // isVisibleTo() asks whether the label would show along with the popup, which skips a
            // label hidden for want of text.
            if (!label->isVisibleTo(&popup))
                continue;
            // Every line of the text lies inside the pop-up and the label shows it whole.
            EXPECT_GE(label->x(), 0) << c.name;
            EXPECT_LE(label->geometry().right(), r.width() - 1) << c.name;
            // A wrapped label's height depends on the width it was given, so its size hint alone
            // would not tell how much it needs.
            const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                          : label->sizeHint().height();
            EXPECT_GE(label->height(), needed) << c.name;
            const QFontMetrics metrics(label->font());
            // The height of 10000 leaves only the width as a limit. A single word too long to
            // break would make the measured lines wider than the label and fail the check.
            const QRect lines = metrics.boundingRect(QRect(0, 0, label->width(), 10000),
                                                     Qt::TextWordWrap, label->text());
            EXPECT_LE(lines.width(), label->width()) << c.name;
        }
        EXPECT_EQ(popup.leftLabel()->wordWrap(), c.leftWraps) << c.name;
        EXPECT_EQ(popup.leftLabel()->text(), c.left) << "the text itself is never cut";
    }

    // A short text after a long one takes its own, smaller size again.
    QWidget window;
    window.setGeometry(0, 0, 1366, 768);
    wxNotification popup(&window);
    // The same popup is used twice on purpose: wrapping and any size set for the long text must be
    // undone before the short one is measured.
    popup.show(certificate, Type::Error, Loc::BottomCenter, 0);
    const int wrappedHeight = popup.height();
    popup.show("Saved", Type::Success, Loc::BottomCenter, 0);
    EXPECT_LT(popup.width(), 400);
    EXPECT_LT(popup.height(), wrappedHeight);
    EXPECT_FALSE(popup.leftLabel()->wordWrap());
}

TEST(NotificationFit, StaysOffTheButtonsOfAnOpenDialog)
{
    QWidget window;
    window.setGeometry(0, 0, 1366, 768);
    window.show();
    struct Case
    {
        const char* name;
        QRect dialog;
    };
    // The usual place of a notice is about y 620..680 of a 768 px window.
    const Case cases[] = {
        {"dialog down to the notice's place", QRect(383, 200, 600, 460)},
        {"tall dialog", QRect(383, 100, 600, 640)},
        {"dialog over the whole window", QRect(283, 10, 800, 750)},
    };
    for (const Case& c : cases) {
        wxNotification popup(&window);
        popup.show("Imageset saved", Type::Success, Loc::BottomCenter, 0);
        // The place is recorded before any dialog exists and is compared again once the dialog is
        // hidden.
        const QPoint home = popup.pos();
        QDialog dialog(&window);
        // Without a frame the dialog's geometry is also its outer edge, so the rectangle of the
        // case describes all that is on screen.
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        dialog.setGeometry(c.dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The buttons of a dialog lie along its lower edge.
        const QRect buttons(c.dialog.left(), c.dialog.bottom() - 80, c.dialog.width(), 80);
        popup.show("Imageset saved", Type::Success, Loc::BottomCenter, 0);
        EXPECT_FALSE(popup.geometry().intersects(buttons)) << c.name << " at " << popup.y();
        EXPECT_GE(popup.y(), 0) << c.name;
        EXPECT_LE(popup.geometry().bottom(), 767) << c.name;
        dialog.hide();
        popup.updatePosition();
        EXPECT_EQ(popup.pos(), home) << "without the dialog the notice goes back to its place";
    }
}

// A dialog as high as the window (the SFTP form at 1366 x 768): the notice
// goes beside it, wrapped to the room there, and lies on no part of it; a
// dialog that leaves no room at its sides either makes the notice wait,
// hidden with its display time held, until the dialog closes.
TEST(NotificationFit, GoesBesideAFullHeightDialogOrWaitsForIt)
{
    QWidget window;
    window.setGeometry(0, 0, 1366, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString text = QStringLiteral("Server credentials are updated! The next transfer uses them.");
    {
        wxNotification popup(&window);
        QDialog dialog(&window);
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        // The dialog leaves 13 px above and 14 px below, but 467 px on each side (1366 - 467 - 432
        // = 467), so only the sides can take the notice.
        dialog.setGeometry(467, 13, 432, 741);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        popup.show(text, Type::Info, Loc::BottomCenter, 0);
        EXPECT_TRUE(popup.isVisible());
        EXPECT_FALSE(popup.geometry().intersects(dialog.frameGeometry())) << "notice at x " << popup.x();
        EXPECT_TRUE(window.geometry().contains(popup.geometry()));
        EXPECT_EQ(popup.leftLabel()->text(), text) << "wrapped, never cut";
        dialog.hide();
        // Nothing calls updatePosition() here. The notice has to react to the closing dialog by
        // itself, and the short wait gives the event loop time for that.
        QTest::qWait(50);
        EXPECT_LE(popup.geometry().center().x() - window.geometry().center().x(), 1) << "back in the middle";
        EXPECT_FALSE(popup.leftLabel()->wordWrap()) << "and as wide as it was";
    }
    {
        wxNotification popup(&window);
        QDialog dialog(&window);
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        // This dialog leaves 100 px at each side and 10 px above and below, too little for the
        // notice anywhere.
        dialog.setGeometry(100, 10, 1166, 748);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        popup.show(text, Type::Info, Loc::BottomCenter, 300);
        EXPECT_FALSE(popup.isVisible()) << "no place clear of the dialog";
        // The wait is twice the display time of 300 ms. If the time ran while the notice was held
        // back, it would be used up here and the notice would not appear after the dialog closes.
        QTest::qWait(600);
        EXPECT_FALSE(popup.isVisible());
        dialog.hide();
        QTest::qWait(50);
        EXPECT_TRUE(popup.isVisible()) << "shown once the dialog is closed";
        EXPECT_TRUE(popup.displayTimer()->isActive()) << "with its display time still to run";
        popup.hide();
    }
}

// A dialog that opens while a notice is up, as the window's own question box
// (a frameless child of the window) or as a window of its own: the notice
// moves off its buttons by itself, and back once the dialog is gone.
TEST(NotificationFit, MovesOffTheButtonsOfADialogOpenedAfterIt)
{
    QWidget window;
    window.setGeometry(0, 0, 1366, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool child : {true, false}) {
        SCOPED_TRACE(child ? "child of the window" : "window of its own");
        wxNotification popup(&window);
        // The percentage form has no display timer, so the notice stays up for the whole test and
        // each move comes from the dialog.
        popup.show("Selecting images", "", Type::Info, Loc::BottomCenter, 0.5f);
        const QPoint home = popup.pos();
        // Made without a parent and adopted, as the main window does.
        QDialog dialog(child ? nullptr : &window);
        if (child)
            dialog.setParent(&window);
        else
            dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        const QRect area(383, 250, 600, 460);
        dialog.setGeometry(area);
        dialog.show();
        ASSERT_EQ(dialog.isWindow(), !child);
        QTest::qWait(50);
        // Cutting 380 of the 460 rows from the top leaves the lowest 80, where the buttons lie.
        // The mapping to global coordinates is needed because a child's own geometry is relative
        // to the window.
        const QRect buttons(QRect(dialog.mapToGlobal(QPoint(0, 0)), dialog.size()).adjusted(0, 380, 0, 0));
        EXPECT_FALSE(popup.geometry().intersects(buttons)) << "notice at y " << popup.y();
        EXPECT_TRUE(window.geometry().contains(popup.geometry()));
        dialog.hide();
        QTest::qWait(50);
        EXPECT_EQ(popup.pos(), home);
    }
}

// A pager stays free to click: a short notice at its place goes above it.
TEST_F(NotificationFixture, LeavesAPagerFree)
{
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // The pager is made without a parent and then adopted, so the fixture's parent owns it and
    // deletes it.
    auto* pager = new oxel_gui::wxPageSelection();
    pager->setParent(&parent);
    // The pager covers y 690 to 713. A notice 60 px high would end at 689 and miss it, but one 40
    // px high would by the same formula span 660 to 699 and overlap, so short notices are the ones
    // that must move up.
    pager->setGeometry(440, 690, 400, 24);
    pager->show();
    for (const char* text : {"Saved", "Connection refused by 127.0.0.1:5002"}) {
        popup.show(text, Type::Info, Loc::BottomCenter, 0);
        const QRect seen(pager->mapToGlobal(QPoint(0, 0)), pager->size());
        EXPECT_FALSE(popup.geometry().intersects(seen)) << text;
        EXPECT_TRUE(parent.geometry().contains(popup.geometry())) << text;
    }
}
