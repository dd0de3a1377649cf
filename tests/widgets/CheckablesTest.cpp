/*
 * Tests three checkable Qt widgets: a check box with three modes, a sliding on/off switch, and a
 * card that is exclusive among its siblings. Check box tests change state by click, setCheckedMode
 * or setChecked and then compare the box's icon with the registry's. Switch tests read geometry
 * through getters and colours from grabbed pixels, and run the event loop where animation or
 * repainting is involved. Check boxes and switches are sized by hand before a simulated click,
 * because nothing else has laid them out.
 */
#include "widgets/IconRegistry.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImage.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxToggleButton.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {
enum class Shown { Unchecked, Half, Checked, Blue };

// Copies of a QIcon share one cache key, while icons built separately get different keys even if
// they look alike. A match therefore means the box holds the registry's own icon.
qint64 keyOf(Shown s)
{
    IconRegistry* r = IconRegistry::instance();
    switch (s) {
    case Shown::Unchecked:
        return r->checkboxUnselectedIcon()->cacheKey();
    case Shown::Half:
        return r->checkboxHalfselectedIcon()->cacheKey();
    case Shown::Checked:
        return r->checkboxSelectedIcon()->cacheKey();
    case Shown::Blue:
        return r->checkboxSelectedBlueIcon()->cacheKey();
    }
    return 0;
}

bool shows(const wxCheckBox& box, Shown s)
{
    return box.icon().cacheKey() == keyOf(s);
}

// Press and release are delivered before this returns. The point is in widget coordinates and has
// to lie inside the button.
void click(QAbstractButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}
} // namespace

TEST(CheckBox, Setup)
{
    wxCheckBox box(nullptr, "Select all");
    EXPECT_EQ(box.text(), QString("Select all"));
    EXPECT_EQ(box.property("type").toString(), QString("check_box"));
    EXPECT_TRUE(box.isCheckable());
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(box.blue);
    EXPECT_EQ(box.checkedMode(), Qt::Unchecked);
    EXPECT_TRUE(shows(box, Shown::Unchecked));
    EXPECT_EQ(box.iconSize(), QSize(32, 32));
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(box.font().family(), QString("Inter"));
    EXPECT_EQ(box.font().pointSize(), 10);
}

// Covers the nine pairs of start and target mode, including a mode set onto itself.
// PartiallyChecked counts as not checked, so going there from Unchecked changes the icon but not
// the flag.
TEST(CheckBox, ModesAndIcons)
{
    struct Case { int mode; bool checked; Shown icon; };
    const Case cases[] = {
        {Qt::Unchecked, false, Shown::Unchecked},
        {Qt::PartiallyChecked, false, Shown::Half},
        {Qt::Checked, true, Shown::Checked},
    };
    for (const Case& from : cases)
        for (const Case& to : cases) {
            wxCheckBox box(nullptr, "");
            box.setCheckedMode(Qt::CheckState(from.mode));
            box.setCheckedMode(Qt::CheckState(to.mode));
            EXPECT_EQ(box.isChecked(), to.checked) << from.mode << "->" << to.mode;
            EXPECT_TRUE(shows(box, to.icon)) << from.mode << "->" << to.mode;
            EXPECT_EQ(box.checkedMode(), to.mode);
        }
}

// The box keeps two states: Qt's checked flag, which a click flips, and the mode, which a click
// leaves alone. At PartiallyChecked the flag is false, so the first click turns it true and shows
// Checked.
TEST(CheckBox, ClickKeepsTheModeAndUpdateIconRestoresIt)
{
    wxCheckBox box(nullptr, "");
    box.resize(100, 32);
    box.setCheckedMode(Qt::PartiallyChecked);
    EXPECT_FALSE(box.isChecked());
    EXPECT_TRUE(shows(box, Shown::Half));
    click(&box);
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(shows(box, Shown::Checked));
    EXPECT_EQ(box.checkedMode(), Qt::PartiallyChecked);
    // Calling by name needs a slot or invokable method. The icon is picked from the mode, so Half
    // returns although the flag is still true; the next click therefore unchecks.
    QMetaObject::invokeMethod(&box, "updateIcon");
    EXPECT_TRUE(shows(box, Shown::Half));
    click(&box);
    EXPECT_FALSE(box.isChecked());
    EXPECT_TRUE(shows(box, Shown::Unchecked));
}

TEST(CheckBox, SwitchAndBoolForms)
{
    wxCheckBox box(nullptr, "");
    box.setCheckedMode(Qt::PartiallyChecked);
    box.switchCheckedMode();
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(box.checkedMode(), Qt::Checked);
    box.switchCheckedMode();
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(box.checkedMode(), Qt::Unchecked);
    box.setCheckedMode(true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(shows(box, Shown::Checked));
    box.setCheckedMode(false);
    EXPECT_FALSE(box.isChecked());
    EXPECT_TRUE(shows(box, Shown::Unchecked));
}

TEST(CheckBox, UnknownModeLeavesStateAndIcon)
{
    wxCheckBox box(nullptr, "");
    box.setCheckedMode(true);
    // 7 is none of the three Qt::CheckState values; the flag and icon from the call before have to
    // survive it.
    box.setCheckedMode(Qt::CheckState(7));
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(shows(box, Shown::Checked));
}

TEST(CheckBox, BlueLook)
{
    wxCheckBox clicked(nullptr, "");
    clicked.blue = true;
    clicked.resize(100, 32);
    click(&clicked);
    EXPECT_TRUE(shows(clicked, Shown::Blue));

    wxCheckBox set(nullptr, "");
    set.blue = true;
    set.setCheckedMode(true);
    EXPECT_TRUE(shows(set, Shown::Blue));
    // Clears the icon so that the next check proves updateIcon put the blue one back.
    set.setIcon(QIcon());
    QMetaObject::invokeMethod(&set, "updateIcon");
    EXPECT_TRUE(shows(set, Shown::Blue));
    set.setCheckedMode(Qt::PartiallyChecked);
    EXPECT_TRUE(shows(set, Shown::Half));
}

// With signals blocked, a slot on toggled cannot refresh the icon, so setChecked has to update it
// another way. From PartiallyChecked, setChecked(true) shows Checked, but setChecked(false) finds
// the flag already false and leaves Half.
TEST(CheckBox, SetCheckedWithSignalsBlockedShowsTheNewState)
{
    // Owners reset their boxes under a QSignalBlocker before showing a dialog.
    struct Case
    {
        Qt::CheckState start;
        bool blue;
        bool set;
        Shown icon;
    };
    const Case cases[] = {
        {Qt::Unchecked, false, true, Shown::Checked},
        {Qt::Unchecked, true, true, Shown::Blue},
        {Qt::Checked, false, false, Shown::Unchecked},
        {Qt::PartiallyChecked, false, true, Shown::Checked},
        {Qt::PartiallyChecked, false, false, Shown::Half}, // nothing changed
        {Qt::Checked, false, true, Shown::Checked},
    };
    for (const Case& c : cases) {
        wxCheckBox box(nullptr, "");
        box.blue = c.blue;
        box.setCheckedMode(c.start);
        QSignalSpy toggled(&box, &QAbstractButton::toggled);
        {
            const QSignalBlocker block(&box);
            box.setChecked(c.set);
        }
        EXPECT_EQ(box.isChecked(), c.set) << c.start << " -> " << c.set;
        EXPECT_TRUE(shows(box, c.icon)) << c.start << " -> " << c.set;
        EXPECT_EQ(box.checkedMode(), c.start) << "the mode follows setCheckedMode only";
        EXPECT_EQ(toggled.count(), 0);
    }
}

// The property does not exist before the first call. After switching off, an empty string and an
// invalid value both pass, as both convert to an empty string.
TEST(CheckBox, Highlight)
{
    wxCheckBox box(nullptr, "");
    EXPECT_FALSE(box.property("selection").isValid());
    box.setHighlighted(true);
    EXPECT_EQ(box.property("selection").toString(), QString("highlight"));
    box.setHighlighted(false);
    EXPECT_NE(box.property("selection").toString(), QString("highlight"));
    EXPECT_TRUE(box.property("selection").toString().isEmpty());
}

namespace {
// Renders off screen, so the widget need not be shown. Using the widget's point as an image point
// assumes a device pixel ratio of 1.
QColor pixel(QWidget* w, QPoint p)
{
    return w->grab().toImage().pixelColor(p);
}
const QColor kKnob(255, 255, 255);
const QColor kOn(67, 189, 67);
const QColor kOff(80, 82, 85);
} // namespace

// The knob's diameter is the height less 4, and its centre rests half a height from either end.
// For 40 x 20 that gives 16, off at x = 10 and on at x = 40 - 10 = 30. Both points are sampled in
// both states, as the one without the knob shows the track colour.
TEST(ToggleButton, Geometry)
{
    struct Case { QSize size; int d; QPoint on; QPoint off; };
    const Case cases[] = {
        {{40, 20}, 16, {30, 10}, {10, 10}},
        {{33, 16}, 12, {25, 8}, {8, 8}},
        {{60, 24}, 20, {48, 12}, {12, 12}},
    };
    for (const Case& c : cases) {
        wxToggleButton t(nullptr, c.size, kKnob, kOn, kOff);
        EXPECT_EQ(t.sizeHint(), c.size);
        EXPECT_EQ(t.knobDiameter(), c.d);
        EXPECT_EQ(t.offset(), c.d / 2);
        EXPECT_TRUE(t.isCheckable());
        EXPECT_FALSE(t.isChecked());
        EXPECT_EQ(t.knobCenter(), c.off);
        EXPECT_TRUE(near(pixel(&t, c.off), kKnob)) << c.size.width();
        EXPECT_TRUE(near(pixel(&t, c.on), kOff)) << c.size.width();
        t.setChecked(true);
        EXPECT_EQ(t.knobCenter(), c.on);
        // The knob is at its end position at once, whatever the animation does.
        EXPECT_TRUE(near(pixel(&t, c.on), kKnob)) << c.size.width();
        EXPECT_TRUE(near(pixel(&t, c.off), kOn)) << c.size.width();
    }
}

// The offset runs from half a knob to the width less half a knob: for 40 x 20 with a knob of 16,
// from 8 to 40 - 8 = 32. Each wait of 250 ms outlasts the 120 ms animation.
TEST(ToggleButton, AnimatesTheOffset)
{
    wxToggleButton t(nullptr, QSize(40, 20), kKnob, kOn, kOff);
    auto* anim = t.findChild<QPropertyAnimation*>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->targetObject(), &t);
    EXPECT_EQ(anim->propertyName(), QByteArray("offset"));
    t.setChecked(true);
    EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
    EXPECT_EQ(anim->duration(), 120);
    EXPECT_EQ(anim->startValue().toInt(), 8);
    EXPECT_EQ(anim->endValue().toInt(), 32);
    QTest::qWait(250);
    EXPECT_EQ(t.offset(), 32);
    // Moves the offset off its end value to show that a new animation starts from the current
    // offset, 20, and not from 32.
    t.setOffset(20);
    t.setChecked(false);
    EXPECT_EQ(anim->startValue().toInt(), 20);
    EXPECT_EQ(anim->endValue().toInt(), 8);
    QTest::qWait(250);
    EXPECT_EQ(t.offset(), 8);
}

// A click, setChecked and toggle() each have to emit once with the new state. The count is
// asserted first because the list is indexed afterwards.
TEST(ToggleButton, RepeatsEveryToggle)
{
    wxToggleButton t(nullptr, QSize(40, 20), kKnob, kOn, kOff);
    t.resize(40, 20);
    QSignalSpy spy(&t, &wxToggleButton::buttonToggled);
    click(&t);
    t.setChecked(false);
    t.toggle();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_TRUE(spy[2][0].toBool());
}

namespace {
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Adds 1 for a paint event and 0 otherwise; returning false lets the widget still handle
        // the event.
        paints += e->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

TEST(ToggleButton, BrushWriteDoesNotRepaintOffsetWriteDoes)
{
    wxToggleButton t(nullptr, QSize(40, 20), kKnob, kOn, kOff);
    t.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&t));
    // Lets the paints caused by showing the window finish before counting starts, or they would be
    // blamed on the brush write.
    QTest::qWait(50);
    PaintCounter counter;
    t.installEventFilter(&counter);
    // setProperty returns true for a declared property that was written; an unknown name would
    // become a dynamic property and give false.
    EXPECT_TRUE(t.setProperty("brush", QBrush(Qt::red)));
    QTest::qWait(50);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(t.property("brush").value<QBrush>().color(), QColor(Qt::red));
    EXPECT_TRUE(t.setProperty("offset", 15));
    QTest::qWait(50);
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(t.property("offset").toInt(), 15);
    // The new brush paints the track once the switch is on.
    t.setChecked(true);
    EXPECT_TRUE(near(pixel(&t, QPoint(10, 10)), QColor(Qt::red)));
}

// Equal minimum and maximum sizes fix a card's size. The cards are on the stack yet have a parent,
// so the parent is declared first: it is destroyed last and does not try to delete them.
TEST(SelectableCard, Sizes)
{
    QPixmap pm(100, 20);
    pm.fill(Qt::green);
    QWidget parent;
    wxSelectablePushButton full(pm, "Detection", "Find objects", &parent, true);
    wxSelectablePushButton row(pm, "YOLO", &parent);
    wxSelectablePushButton plain("Custom", "Write your own", &parent);
    struct Case { const char* what; wxSelectablePushButton* card; QSize size; bool image; bool info; };
    const Case cases[] = {
        {"full", &full, {533, 99}, true, true},
        {"row", &row, {533, 58}, true, false},
        {"plain", &plain, {533, 99}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.card->minimumSize(), c.size) << c.what;
        EXPECT_EQ(c.card->maximumSize(), c.size) << c.what;
        EXPECT_EQ(c.card->image() != nullptr, c.image) << c.what;
        EXPECT_EQ(c.card->infoImage() != nullptr, c.info) << c.what;
        if (c.info) {
            EXPECT_EQ(c.card->infoImage()->size(), QSize(18, 18)) << c.what;
        }
        EXPECT_TRUE(c.card->isCheckable()) << c.what;
        EXPECT_TRUE(c.card->autoExclusive()) << c.what;
        EXPECT_TRUE(c.card->isFlat()) << c.what;
        EXPECT_EQ(c.card->titleLabel()->property("color").toString(), QString("white")) << c.what;
    }
    EXPECT_EQ(full.image()->size(), QSize(48, 48));
    // The source pixmap is 100 x 20; fitting it with its proportions kept would give a height of
    // about 10, not 48.
    EXPECT_EQ(full.image()->pixmap(Qt::ReturnByValue).size(), QSize(48, 48));
    EXPECT_EQ(row.image()->size(), QSize(32, 32));
    EXPECT_EQ(full.descriptionLabel()->property("color").toString(), QString("gray"));
    EXPECT_EQ(full.titleLabel()->font().weight(), 63);
    EXPECT_EQ(full.titleLabel()->font().pointSize(), 11);
    EXPECT_EQ(full.descriptionLabel()->font().pointSize(), 8);
    EXPECT_EQ(row.titleLabel()->font().pointSize(), 9);
    // This attribute lets mouse events over the label through to the card beneath.
    EXPECT_TRUE(full.titleLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(plain.titleLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    wxSelectablePushButton noInfo(pm, "Detection", "Find objects", &parent, false);
    EXPECT_EQ(noInfo.infoImage(), nullptr);
}

TEST(SelectableCard, NullPixmapLeavesAnEmptyImageArea)
{
    QWidget parent;
    wxSelectablePushButton card(QPixmap(), "Classification", "Sort images", &parent);
    ASSERT_NE(card.image(), nullptr);
    EXPECT_EQ(card.image()->size(), QSize(48, 48));
    EXPECT_TRUE(card.image()->pixmap(Qt::ReturnByValue).isNull());
    card.setPixmap(QPixmap());
    EXPECT_TRUE(card.image()->pixmap(Qt::ReturnByValue).isNull());
    QPixmap tall(10, 80);
    tall.fill(Qt::blue);
    card.setPixmap(tall);
    EXPECT_EQ(card.image()->pixmap(Qt::ReturnByValue).size(), QSize(48, 48));
    // A null pixmap does not clear an existing picture: the 48 x 48 one made from the tall pixmap
    // stays.
    card.setPixmap(QPixmap());
    EXPECT_EQ(card.image()->pixmap(Qt::ReturnByValue).size(), QSize(48, 48));
    // Without a picture there is nothing to set.
    wxSelectablePushButton plain("Custom", "Write your own", &parent);
    plain.setPixmap(tall);
    EXPECT_EQ(plain.image(), nullptr);
}

// Auto-exclusive buttons are grouped by parent, so a click in one group leaves the other group's
// checked card alone. The parents own the cards and delete them.
TEST(SelectableCard, OneCheckedAmongSiblings)
{
    QWidget groupA, groupB;
    auto* a1 = new wxSelectablePushButton("One", "", &groupA);
    auto* a2 = new wxSelectablePushButton("Two", "", &groupA);
    auto* a3 = new wxSelectablePushButton(QPixmap(), "Three", &groupA);
    auto* b1 = new wxSelectablePushButton("Other", "", &groupB);
    EXPECT_FALSE(a1->isChecked() || a2->isChecked() || a3->isChecked());
    a1->setChecked(true);
    b1->setChecked(true);
    // The centre of a 533 x 58 card, the size of one with a picture and a title.
    QTest::mouseClick(a3, Qt::LeftButton, Qt::NoModifier, QPoint(266, 29));
    EXPECT_FALSE(a1->isChecked());
    EXPECT_FALSE(a2->isChecked());
    EXPECT_TRUE(a3->isChecked());
    EXPECT_TRUE(b1->isChecked());
    QTest::mouseClick(a3, Qt::LeftButton, Qt::NoModifier, QPoint(266, 29));
    EXPECT_TRUE(a3->isChecked()) << "an exclusive card stays checked when clicked again";
}

// Exactly one signal for the left button also shows that the single presses within a double click
// add none.
TEST(SelectableCard, LeftDoubleClickOnly)
{
    QWidget parent;
    wxSelectablePushButton card("Anomaly", "Find what differs", &parent);
    QSignalSpy spy(&card, &wxSelectablePushButton::doubleClicked);
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseDClick(&card, b, Qt::NoModifier, QPoint(100, 50));
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseDClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_EQ(spy.count(), 1);
}
