/*
 * Checks the small button, label, image and tool tip widgets: the "type" property that names their
 * style, their sizes, the style sheets they generate, and the way icons and tool tips follow the
 * mouse. Hover, enter and leave events are built by hand and sent straight to the widget, so the
 * real pointer plays no part. The icon tests load their pictures by resource path.
 */
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxClickableLabel.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxToolTip.h"
#include "WidgetTestSupport.h"

#include <QHBoxLayout>
#include <QHoverEvent>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace oxel_gui;

namespace {
// A property that was never set reads as an empty string, the same result the plain wxButton is
// expected to give.
QString typeOf(const QWidget& w)
{
    return w.property("type").toString();
}
} // namespace

TEST(Buttons, StyleTypes)
{
    // Each case builds its own widget inside the function, so no state carries over from one row
    // to the next.
    struct Case { const char* what; std::function<QString()> type; const char* expected; };
    const Case cases[] = {
        {"green", [] { wxButtonGreen b("OK"); return typeOf(b); }, "green_button"},
        {"red at start", [] { wxButtonRed b("Cancel"); return typeOf(b); }, "transparent_button"},
        {"red on", [] { wxButtonRed b("Cancel"); b.setRed(true); return typeOf(b); }, "red_button"},
        {"red off again", [] { wxButtonRed b("Cancel"); b.setRed(true); b.setRed(false); return typeOf(b); }, "transparent_button"},
        {"blue at start", [] { wxButtonBlue b("Back"); return typeOf(b); }, "transparent_button"},
        {"blue on", [] { wxButtonBlue b("Back"); b.setBlue(true); return typeOf(b); }, "blue_button"},
        {"blue off again", [] { wxButtonBlue b("Back"); b.setBlue(true); b.setBlue(false); return typeOf(b); }, "transparent_button"},
        {"plain", [] { wxButton b(nullptr, "x"); return typeOf(b); }, ""},
        {"text", [] { wxTextButton b(nullptr, "1", Qt::AlignLeft, "white"); return typeOf(b); }, "button"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type(), QString::fromLatin1(c.expected)) << c.what;
}

TEST(Buttons, IconButtonTypeNumbers)
{
    // The numbers 1 to 4 have names of their own; zero, negative and larger numbers fall back to
    // "icon_button".
    const std::pair<int, const char*> cases[] = {
        {1, "icon_button2"}, {2, "icon_button_transparent"}, {3, "icon_button_checkable"},
        {4, "prediction"},   {0, "icon_button"},             {5, "icon_button"},
        {-1, "icon_button"}, {100, "icon_button"},
    };
    for (const auto& c : cases) {
        wxIconButton fromConstructor(nullptr, QIcon(), c.first, QSize(20, 20));
        EXPECT_EQ(typeOf(fromConstructor), QString::fromLatin1(c.second)) << c.first;
        // Starts as type 1, so for the other numbers setType has to replace a name that is already
        // there.
        wxIconButton switched(nullptr, QIcon(), 1, QSize(20, 20));
        switched.setType(c.first);
        EXPECT_EQ(typeOf(switched), QString::fromLatin1(c.second)) << c.first;
    }
}

TEST(Buttons, Sizes)
{
    wxButtonRed red("Cancel");
    EXPECT_EQ(red.minimumSize(), QSize(171, 40));
    EXPECT_EQ(red.maximumSize(), QSize(171, 40));

    // The host owns the layout and the button, so both go with it at the end of the test. The red
    // button above is fixed at 171 x 40, while the green one has that size as its minimum and may
    // grow.
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* green = new wxButtonGreen("A much longer confirmation text than fits", &host);
    layout->addWidget(green);
    EXPECT_EQ(green->minimumSize(), QSize(171, 40));
    host.resize(600, 100);
    host.show();
    EXPECT_GT(green->width(), 171);
    // The layout passes the button's minimum on to the window, so a request for 50 x 20 cannot
    // squeeze the button below 171 x 40.
    host.resize(50, 20);
    EXPECT_GE(green->width(), 171);
    EXPECT_GE(green->height(), 40);

    wxButtonBlue blue("Back");
    EXPECT_EQ(blue.minimumSize(), QSize(0, 0));

    wxButton plain(nullptr, "Plain");
    EXPECT_EQ(plain.minimumHeight(), 50);
    EXPECT_EQ(plain.maximumHeight(), 50);
    EXPECT_EQ(plain.minimumWidth(), 171);
    EXPECT_TRUE(plain.isFlat());
    EXPECT_EQ(plain.font().family(), QString("Inter"));
    EXPECT_EQ(plain.font().pointSize(), 11);
    EXPECT_EQ(plain.font().weight(), 50);

    wxIconButton icon(nullptr, QIcon(), 0, QSize(16, 16));
    EXPECT_EQ(icon.minimumSize(), QSize(28, 28));
    EXPECT_EQ(icon.iconSize(), QSize(16, 16));
}

TEST(Buttons, TextButtonAlignmentWords)
{
    // 132 is Qt::AlignCenter, that is AlignHCenter (4) plus AlignVCenter (128). Just the full pair
    // gives "center"; 4 or 128 alone falls back to "left", as does 0.
    const std::pair<int, const char*> cases[] = {
        {1, "left"}, {2, "right"}, {132, "center"}, {4, "left"}, {0x20 | 0x1, "left"}, {0, "left"}, {0x80, "left"},
    };
    for (const auto& c : cases) {
        wxTextButton b(nullptr, "7", Qt::Alignment(c.first), "rgb(1,2,3)");
        const QString a = QString::fromLatin1(c.second);
        // Three, for the normal, hover and pressed rules. The second count shows that no rule
        // carries a different alignment word.
        EXPECT_EQ(b.styleSheet().count("text-align: " + a + ";"), 3) << c.first;
        EXPECT_EQ(b.styleSheet().count("text-align:"), 3) << c.first;
    }
}

TEST(Buttons, TextButtonSheet)
{
    wxTextButton b(nullptr, "3", Qt::AlignRight, "#BDBDBD");
    // #BDBDBD is 189 in each channel. Hovering brightens it to 212 and pressing darkens it to 170,
    // both derived from the one colour passed in.
    EXPECT_EQ(b.styleSheet(),
              QString("QPushButton{text-align: right;background-color: transparent;color: #BDBDBD;}"
                      "QPushButton::hover{text-align: right;background-color: transparent;color: rgb(212,212,212);}"
                      "QPushButton::pressed{text-align: right;background-color: transparent;color: rgb(170,170,170);}"
                      "QPushButton:focus{text-decoration: underline;}"));
    // The background replaces "transparent" in all three rules, so it does not vanish on hover or
    // press.
    b.setBackgroundColor("#43bd43");
    EXPECT_EQ(b.styleSheet().count("background-color: #43bd43;"), 3);
    // Tab reaches it; a click does not take the focus.
    EXPECT_EQ(b.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
}

TEST(Buttons, ImageSqueezesItsPixmap)
{
    QPixmap wide(100, 50);
    wide.fill(Qt::red);
    wxImage image(nullptr, wide, 48, 48);
    ASSERT_FALSE(image.pixmap(Qt::ReturnByValue).isNull());
    // The 100 x 50 picture becomes 48 x 48: the proportions are not kept, and the stored pixmap
    // itself is resized rather than just its display.
    EXPECT_EQ(image.pixmap(Qt::ReturnByValue).size(), QSize(48, 48));
    EXPECT_EQ(image.size(), QSize(48, 48));
    EXPECT_TRUE(image.hasScaledContents());
    EXPECT_EQ(image.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(image.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    // A null pixmap stays null, but the label still takes the requested size, so its place in a
    // layout is kept.
    wxImage empty(nullptr, QPixmap(), 32, 20);
    EXPECT_TRUE(empty.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(empty.size(), QSize(32, 20));
}

namespace {
void hover(QWidget* w, QEvent::Type type)
{
    QHoverEvent e(type, QPointF(5, 5), QPointF(4, 4));
    QCoreApplication::sendEvent(w, &e);
}
const char* kNormal = ":/Icons/Assets/Icons/Shared/ChevronLeft.svg";
const char* kHover = ":/Icons/Assets/Icons/Shared/ArrowLeft.svg";
const char* kDisabled = ":/Icons/Assets/Icons/Shared/TrashDisabledIcon.svg";
} // namespace

TEST(Buttons, ImageButtonFollowsTheMouse)
{
    wxImageButton b(QSize(32, 30), kNormal, kHover, kDisabled, QSize(20, 20));
    EXPECT_EQ(b.size(), QSize(32, 30));
    EXPECT_EQ(b.minimumSize(), QSize(32, 30));
    EXPECT_EQ(b.maximumSize(), QSize(32, 30));
    EXPECT_EQ(b.iconSize(), QSize(20, 20));
    EXPECT_EQ(b.toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(b.parentWidget(), nullptr);
    ASSERT_TRUE(b.normalIcon() && b.hoverIcon() && b.disabledIcon());
    // Copies of a QIcon share one cache key, so equal keys mean the button shows that very icon.
    // No pixels need comparing.
    EXPECT_EQ(b.icon().cacheKey(), b.normalIcon()->cacheKey());

    // Entering alone changes nothing; the hover icon comes with the first move.
    hover(&b, QEvent::HoverEnter);
    EXPECT_EQ(b.icon().cacheKey(), b.normalIcon()->cacheKey());
    hover(&b, QEvent::HoverMove);
    EXPECT_EQ(b.icon().cacheKey(), b.hoverIcon()->cacheKey());
    hover(&b, QEvent::HoverLeave);
    EXPECT_EQ(b.icon().cacheKey(), b.normalIcon()->cacheKey());

    b.setEnabled(false);
    // While the button is disabled, the disabled icon wins over each of the hover events, moves
    // included.
    for (QEvent::Type t : {QEvent::HoverEnter, QEvent::HoverMove, QEvent::HoverLeave}) {
        hover(&b, t);
        EXPECT_EQ(b.icon().cacheKey(), b.disabledIcon()->cacheKey()) << t;
    }
    b.setEnabled(true);
    // Updates the shown icon from the enabled state without waiting for a mouse event.
    b.refreshIcon();
    EXPECT_EQ(b.icon().cacheKey(), b.normalIcon()->cacheKey());
}

TEST(Buttons, ImageButtonWithoutDisabledImageKeepsItsIcon)
{
    // An empty path leaves no icon object at all, hence the null pointer checked next.
    wxImageButton b(QSize(30, 30), kNormal, kHover, "", QSize(20, 20));
    EXPECT_EQ(b.disabledIcon(), nullptr);
    b.setEnabled(false);
    // Taken after disabling, so the events that follow must neither bring in the hover icon nor
    // clear the one shown.
    const qint64 shown = b.icon().cacheKey();
    hover(&b, QEvent::HoverMove);
    hover(&b, QEvent::HoverLeave);
    b.refreshIcon();
    EXPECT_EQ(b.icon().cacheKey(), shown);
}

TEST(Buttons, ImageButtonSetIconsKeepsTheShownIcon)
{
    wxImageButton b(QSize(30, 30), kNormal, "", "", QSize(20, 20));
    EXPECT_EQ(b.hoverIcon(), nullptr);
    const qint64 shown = b.icon().cacheKey();
    // Swaps the stored icons only. The button goes on showing the old one until refreshIcon()
    // picks from the new set.
    b.setIcons(kHover, kNormal, kDisabled);
    EXPECT_EQ(b.icon().cacheKey(), shown);
    b.refreshIcon();
    EXPECT_EQ(b.icon().cacheKey(), b.normalIcon()->cacheKey());
    // A path naming no resource gives an empty icon, not an absent one.
    b.setIcons(":/nothing/here.svg", "", "");
    ASSERT_NE(b.normalIcon(), nullptr);
    EXPECT_TRUE(b.normalIcon()->isNull());
}

TEST(Buttons, ClickableLabelReportsEveryPress)
{
    wxClickableLabel label("Forgot password?");
    label.resize(100, 20);
    QSignalSpy spy(&label, &wxClickableLabel::clicked);
    // No release is sent, so the signal must come on the press itself, and from any of the three
    // buttons.
    QTest::mousePress(&label, Qt::LeftButton);
    QTest::mousePress(&label, Qt::RightButton);
    QTest::mousePress(&label, Qt::MiddleButton);
    EXPECT_EQ(spy.count(), 3);
}

namespace {
// A 28 x 28 button at a chosen x in a 400 px wide window, with a tool tip 234 px wide. The
// expected positions below are worked out from these numbers. Button and tip are created with the
// window as parent, so the pointers are good as long as the fixture lives.
struct TipFixture
{
    QWidget parent;
    wxIconButton* button;
    wxToolTip* tip;
    TipFixture(int buttonX)
    {
        parent.setGeometry(100, 100, 400, 200);
        button = new wxIconButton(&parent, QIcon(), 0, QSize(20, 20));
        button->setGeometry(buttonX, 30, 28, 28);
        tip = new wxToolTip("Draw", "Rectangle tool", &parent, true);
        tip->resize(234, 84);
        button->setToolTipWidget(tip);
        parent.show();
        // Global positions can still change until the window is on screen. EXPECT is used because
        // a fatal ASSERT cannot return from a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
};
void enter(QWidget* w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(w, &e);
}
void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}
} // namespace

TEST(Buttons, IconButtonToolTipBelowTheButton)
{
    TipFixture f(20);
    EXPECT_FALSE(f.tip->isVisible());
    enter(f.button);
    EXPECT_TRUE(f.tip->isVisible());
    const QPoint b = f.button->mapToGlobal(QPoint(0, 0));
    // From x = 20 the tip ends at 254, inside the 400 px window, so the left edges line up.
    // Vertically it sits below the 28 px button with a gap of 10.
    EXPECT_EQ(f.tip->pos(), QPoint(b.x(), b.y() + 28 + 10));
    leave(f.button);
    EXPECT_FALSE(f.tip->isVisible());
}

TEST(Buttons, IconButtonToolTipRightAlignedNearTheRightEdge)
{
    // The button starts at x = 368, so a left-aligned tip would end at 602, far outside the
    // window. Its right edge is lined up with the button's instead, putting the tip at 368 + 28 -
    // 234 = 162.
    TipFixture f(400 - 28 - 4);
    enter(f.button);
    const QPoint b = f.button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(f.tip->pos(), QPoint(b.x() + 28 - 234, b.y() + 38));
    // QRect's right() and topRight() both name the last pixel inside, so they can be compared
    // without adding or taking away one.
    EXPECT_EQ(f.tip->geometry().right(), f.button->mapToGlobal(f.button->rect().topRight()).x());
    leave(f.button);
}

TEST(Buttons, IconButtonWithoutToolTipShowsNothing)
{
    QWidget parent;
    auto* button = new wxIconButton(&parent, QIcon(), 0, QSize(20, 20));
    button->setToolTip("Plain tool tip");
    parent.show();
    // With no tool tip widget set, both events must pass without touching a null pointer, and the
    // ordinary Qt tool tip text must survive them.
    enter(button);
    leave(button);
    EXPECT_EQ(button->toolTipWidget(), nullptr);
    EXPECT_EQ(button->toolTip(), QString("Plain tool tip"));
}

TEST(Buttons, IconButtonFromFilesHasADisabledLook)
{
    wxIconButton b(nullptr, ":/Icons/Assets/Icons/Gallery/Split.svg", 2, QSize(28, 28),
                   ":/Icons/Assets/Icons/Gallery/SplitDisabled.svg");
    const QImage normal = b.icon().pixmap(QSize(28, 28), QIcon::Normal).toImage();
    const QImage disabled = b.icon().pixmap(QSize(28, 28), QIcon::Disabled).toImage();
    // The reference is drawn from the disabled file directly, at the same 28 x 28 size as the
    // button's icon.
    const QImage disabledFile = QIcon(":/Icons/Assets/Icons/Gallery/SplitDisabled.svg").pixmap(28, 28).toImage();
    // The limit leaves room for small drawing differences. The next check uses the same limit the
    // other way round: if the two looks were nearly alike, this one would prove nothing.
    EXPECT_LT(meanDifference(disabled, disabledFile), 6.0);
    EXPECT_GT(meanDifference(normal, disabled), 6.0);
    EXPECT_EQ(typeOf(b), QString("icon_button_transparent"));
}
