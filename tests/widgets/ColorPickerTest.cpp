/*
 * Tests a colour dialog and its parts: a saturation/value square, a hue slider, a text read-out
 * and a row of up to eight saved colours. Synthetic mouse events go straight to the child widgets,
 * and the effect is read from the dialog's current colour, the read-out and the swatches. Saved
 * colours live in QColorDialog's static store, shared by the whole process, so the fixture resets
 * them before each test. Tests that need saved colours write them to that store before they build
 * the dialog.
 */
#include "widgets/ColorPicker.h"
#include "DialogTestSupport.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QColor kWhite(QStringLiteral("#ffffff"));

// White marks a free place in the saved row, so filling the eight places with white empties it.
// Without this, colours saved by one test would show up in the next.
void clearSavedColors()
{
    for (int i = 0; i < 8; ++i)
        QColorDialog::setCustomColor(i, kWhite);
}

// The swatches of the row, left to right.
QList<QPushButton*> swatches(const CustomColorDialog& dialog)
{
    // The dialog is usually not shown here, so isVisible() would be false for its children;
    // isHidden() singles out those hidden on their own account. Sorting by x replaces the child
    // order with the order on screen.
    QList<QPushButton*> found;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->property("colorIndex").isValid() && !b->isHidden())
            found.append(b);
    std::sort(found.begin(), found.end(),
              [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return found;
}

QString text(const CustomColorDialog& dialog)
{
    return child<QLineEdit>(&dialog, "colorText")->text();
}

QPushButton* addRemove(const CustomColorDialog& dialog)
{
    return child<QPushButton>(&dialog, "addRemoveButton");
}

// Sends the event directly, so the point may lie outside the widget, which the clamping tests rely
// on. The button is the one that caused the event and the buttons are those still held: a release
// has none held, and a move has no causing button.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class ColorPicker : public ::testing::Test
{
protected:
    void SetUp() override { clearSavedColors(); }
};

} // namespace

TEST_F(ColorPicker, ReadOutSwitchesBetweenHexAndRgb)
{
    CustomColorDialog dialog(QColor(255, 136, 0), nullptr);
    EXPECT_EQ(text(dialog), QStringLiteral("#FF8800"));
    auto* box = child<QComboBox>(&dialog, "formatBox");
    box->setCurrentText(QStringLiteral("RGB"));
    EXPECT_EQ(text(dialog), QStringLiteral("255, 136, 0"));
    box->setCurrentText(QStringLiteral("HEX"));
    EXPECT_EQ(text(dialog), QStringLiteral("#FF8800"));
    EXPECT_EQ(dialog.currentColor(), QColor(255, 136, 0));
}

TEST_F(ColorPicker, TypingIntoTheReadOutChangesNoColour)
{
    CustomColorDialog dialog(QColor(255, 136, 0), nullptr);
    child<QLineEdit>(&dialog, "colorText")->setText(QStringLiteral("#000000"));
    EXPECT_EQ(dialog.currentColor(), QColor(255, 136, 0));
}

TEST_F(ColorPicker, PlusStoresTheCurrentColourInTheFirstFreePlace)
{
    CustomColorDialog dialog(QColor(255, 136, 0), nullptr);
    EXPECT_TRUE(swatches(dialog).isEmpty());
    EXPECT_EQ(addRemove(dialog)->text(), QStringLiteral("+"));
    addRemove(dialog)->click();
    EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 136, 0));
    const auto shown = swatches(dialog);
    ASSERT_EQ(shown.size(), 1);
    // The swatch stores the lower-case name that QColor gives, while the read-out shows upper
    // case.
    EXPECT_EQ(shown.first()->property("value").toString(), QStringLiteral("#ff8800"));
    EXPECT_EQ(shown.first()->property("colorIndex").toInt(), 0);
    EXPECT_EQ(shown.first()->size(), QSize(32, 32));
}

// Seven hues from 0 to 240 in steps of 40 fill places 0 to 6, none of them white, which leaves
// place 7 free. The second click also shows that adding selects nothing: a selected swatch would
// have been removed.
TEST_F(ColorPicker, EightSavedColoursAtMost)
{
    for (int i = 0; i < 7; ++i)
        QColorDialog::setCustomColor(i, QColor::fromHsv(i * 40, 255, 255));
    CustomColorDialog dialog(QColor(10, 20, 30), nullptr);
    EXPECT_EQ(swatches(dialog).size(), 7);
    addRemove(dialog)->click();
    EXPECT_EQ(swatches(dialog).size(), 8);
    EXPECT_EQ(QColorDialog::customColor(7), QColor(10, 20, 30));
    addRemove(dialog)->click();
    EXPECT_EQ(swatches(dialog).size(), 8) << "a ninth is refused";
}

// Places 0 and 2 are taken, so the new colour goes into place 1 and not after the last one. A
// second dialog finds all three.
TEST_F(ColorPicker, SavedColoursFillHolesAndOutliveTheDialog)
{
    QColorDialog::setCustomColor(0, QColor(1, 2, 3));
    QColorDialog::setCustomColor(2, QColor(4, 5, 6));
    {
        CustomColorDialog dialog(QColor(200, 0, 0), nullptr);
        EXPECT_EQ(swatches(dialog).size(), 2);
        addRemove(dialog)->click();
        EXPECT_EQ(QColorDialog::customColor(1), QColor(200, 0, 0));
    }
    CustomColorDialog next(QColor(0, 0, 0), nullptr);
    EXPECT_EQ(swatches(next).size(), 3);
}

// The one button adds while no swatch is selected and removes the selected swatch otherwise.
// Removal writes white to that place and leaves the current colour as it was, so the final click
// saves the same green in place 1 again.
TEST_F(ColorPicker, SwatchClickSelectsAndMinusRemoves)
{
    QColorDialog::setCustomColor(0, QColor(0, 0, 255));
    QColorDialog::setCustomColor(1, QColor(0, 200, 0));
    CustomColorDialog dialog(QColor(255, 136, 0), nullptr);
    auto shown = swatches(dialog);
    ASSERT_EQ(shown.size(), 2);

    shown.at(1)->click();
    EXPECT_EQ(text(dialog), QStringLiteral("#00C800")) << "the swatch's colour flows to the read-out";
    EXPECT_EQ(dialog.currentColor(), QColor(0, 200, 0));
    EXPECT_TRUE(shown.at(1)->styleSheet().contains(QStringLiteral("border: 3px solid white")));
    EXPECT_FALSE(shown.at(0)->styleSheet().contains(QStringLiteral("border:")));
    EXPECT_EQ(addRemove(dialog)->text(), QStringLiteral("-"));
    EXPECT_TRUE(addRemove(dialog)->styleSheet().contains(QStringLiteral("#FF0000")));

    addRemove(dialog)->click();
    EXPECT_EQ(QColorDialog::customColor(1), kWhite);
    EXPECT_EQ(QColorDialog::customColor(0), QColor(0, 0, 255));
    // The row is read again because the earlier list still holds the removed swatch's button.
    shown = swatches(dialog);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->property("colorIndex").toInt(), 0);
    EXPECT_EQ(addRemove(dialog)->text(), QStringLiteral("+"));
    EXPECT_TRUE(addRemove(dialog)->styleSheet().contains(QStringLiteral("#43bd43")));

    // The row still takes new colours after a removal.
    addRemove(dialog)->click();
    EXPECT_EQ(swatches(dialog).size(), 2);
    EXPECT_EQ(QColorDialog::customColor(1), QColor(0, 200, 0));
}

TEST_F(ColorPicker, AColourChangeClearsTheHighlight)
{
    QColorDialog::setCustomColor(0, QColor(0, 0, 255));
    CustomColorDialog dialog(QColor(255, 136, 0), nullptr);
    swatches(dialog).first()->click();
    ASSERT_EQ(addRemove(dialog)->text(), QStringLiteral("-"));
    auto* square = child<Color2DSlider>(&dialog, "ColorPickerWidget");
    // The release picks a new colour, which no longer belongs to the selected swatch, so the
    // button goes back to adding.
    sendMouse(square, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(addRemove(dialog)->text(), QStringLiteral("+"));
    EXPECT_FALSE(swatches(dialog).first()->styleSheet().contains(QStringLiteral("border:")));
}

// Saturation is x / 296 and value is 1 - y / 171, both clamped to 0 to 1. The point (148, 85)
// gives 0.5 and 1 - 85 / 171 = 0.503. Black has no hue of its own, so the last check also shows
// that the square kept 240 degrees while the colour was black.
TEST_F(ColorPicker, SquareMapsSaturationRightAndValueUp)
{
    CustomColorDialog dialog(QColor(0, 0, 255), nullptr); // hue 240
    auto* square = child<Color2DSlider>(&dialog, "ColorPickerWidget");
    ASSERT_EQ(square->size(), QSize(296, 171));

    // Top-right corner (and beyond, clamped): the full hue.
    sendMouse(square, QEvent::MouseButtonRelease, QPoint(300, -5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialog.currentColor(), QColor(0, 0, 255));
    EXPECT_EQ(text(dialog), QStringLiteral("#0000FF"));
    // Bottom: black.
    sendMouse(square, QEvent::MouseButtonRelease, QPoint(150, 171), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialog.currentColor(), QColor(0, 0, 0));
    // Middle: half saturation, half value.
    sendMouse(square, QEvent::MouseButtonRelease, QPoint(148, 85), Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(square->saturation(), 0.5, 0.01);
    EXPECT_NEAR(square->value(), 0.503, 0.01);
    EXPECT_NEAR(dialog.currentColor().hsvHueF(), 240.0 / 360, 0.01);
}

// Press and move each emit colorChanged, which the dialog's current colour does not follow. It
// changes with colorSelected, sent on release, so a drag takes effect once.
TEST_F(ColorPicker, SquareChangesTheColourOnlyOnRelease)
{
    CustomColorDialog dialog(QColor(0, 0, 255), nullptr);
    auto* square = child<Color2DSlider>(&dialog, "ColorPickerWidget");
    QSignalSpy changed(square, &Color2DSlider::colorChanged);
    QSignalSpy selected(square, &Color2DSlider::colorSelected);
    sendMouse(square, QEvent::MouseButtonPress, QPoint(0, 0), Qt::LeftButton, Qt::LeftButton);
    sendMouse(square, QEvent::MouseMove, QPoint(150, 171), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(selected.size(), 0);
    EXPECT_EQ(dialog.currentColor(), QColor(0, 0, 255));
    sendMouse(square, QEvent::MouseButtonRelease, QPoint(150, 171), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(dialog.currentColor(), QColor(0, 0, 0));
}

TEST_F(ColorPicker, SquareImageShowsTheStoredHue)
{
    Color2DSlider square(nullptr);
    square.resize(100, 50);
    square.setColor(QColor(0, 255, 0));
    const QImage& image = square.gradientImage();
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // A pixel at the edge of the image need not hit the exact end of the range, hence the
    // tolerances.
    EXPECT_TRUE(near(image.pixelColor(99, 0), QColor(0, 255, 0), 4)) << "top right: full green";
    EXPECT_TRUE(near(image.pixelColor(0, 0), QColor(255, 255, 255), 4)) << "top left: white";
    EXPECT_TRUE(near(image.pixelColor(50, 49), QColor(0, 0, 0), 8)) << "bottom: black";
    // A colour without hue renders only greys.
    square.setColor(QColor(128, 128, 128));
    const QColor c = square.gradientImage().pixelColor(90, 10);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
}

TEST_F(ColorPicker, HueSliderValueMapping)
{
    HueSlider slider(Qt::Horizontal, nullptr);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 359);
    const QColor any(Qt::red);
    slider.setColorHue(0.5, any);
    EXPECT_EQ(slider.value(), 179) << "truncated toward zero";
    slider.setColorHue(-1.0, any);
    EXPECT_EQ(slider.value(), 0);
    slider.setColorHue(1.0, any);
    EXPECT_EQ(slider.value(), 359);

    HueSlider vertical(Qt::Vertical, nullptr);
    vertical.setColorHue(0.25, any);
    EXPECT_EQ(vertical.value(), 269);
    QSignalSpy hue(&vertical, &HueSlider::colorHueChanged);
    vertical.setValue(0);
    ASSERT_EQ(hue.size(), 1);
    EXPECT_DOUBLE_EQ(hue.at(0).at(0).toDouble(), 1.0);
}

TEST_F(ColorPicker, HueSliderSetColorTakesSaturationAndValue)
{
    HueSlider slider(Qt::Horizontal, nullptr);
    QSignalSpy colour(&slider, &HueSlider::colorChanged);
    const QColor muted = QColor::fromHsvF(0.5, 0.5, 0.25);
    slider.setColor(muted);
    EXPECT_EQ(slider.value(), 179);
    ASSERT_FALSE(colour.isEmpty());
    // The signal carries the colour as it was given, not one rebuilt from the slider, where 179 /
    // 359 would be about 0.4986 instead of 0.5.
    EXPECT_EQ(colour.last().at(0).value<QColor>(), muted);
    const QGradientStops stops = slider.gradientStops();
    ASSERT_EQ(stops.size(), 7);
    // Stop 3 of 0 to 6 is the middle of the bar, hue 3 / 6 = 0.5, drawn with the saturation and
    // value of the colour that was set.
    EXPECT_NEAR(stops.at(3).second.hsvSaturationF(), 0.5, 0.01);
    EXPECT_NEAR(stops.at(3).second.valueF(), 0.25, 0.01);
    EXPECT_NEAR(stops.at(3).second.hsvHueF(), 0.5, 0.01);
}

TEST_F(ColorPicker, GradientColourAtHandle)
{
    GradientSlider slider(Qt::Horizontal, nullptr);
    slider.setGradientStops({{0.25, QColor(0, 0, 0)}, {0.75, QColor(200, 100, 0)}});
    EXPECT_EQ(slider.colorAt(0.0), QColor(0, 0, 0));
    EXPECT_EQ(slider.colorAt(0.75), QColor(200, 100, 0));
    EXPECT_EQ(slider.colorAt(1.0), QColor(200, 100, 0));
    EXPECT_TRUE(near(slider.colorAt(0.5), QColor(100, 50, 0), 1));
}

TEST_F(ColorPicker, DraggingTheHueToTheRightEndGivesRedAgain)
{
    CustomColorDialog dialog(QColor(0, 0, 255), nullptr);
    auto* slider = child<HueSlider>(&dialog, "hueSlider");
    ASSERT_EQ(slider->size(), QSize(296, 32));
    // Hue 240 / 360 times 359 is 239.33, cut to 239.
    EXPECT_EQ(slider->value(), 239);
    // The 291 is the width of 296 less 5, twice the 2.5 taken off at the left. A click rounds to
    // the nearest value, whereas setting a hue truncates.
    sendMouse(slider, QEvent::MouseButtonPress, QPoint(150, 16), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_EQ(slider->value(), 182); // (150 - 2.5) / 291 of 359, rounded
    EXPECT_NEAR(dialog.currentColor().hsvHueF(), 182.0 / 359, 0.01);
    EXPECT_EQ(dialog.currentColor().hsvSaturation(), 255) << "the pure hue";
    // x = 400 is past the right end and clamps to 359, which is hue 1.0. The hue circle closes
    // there, so the result is the same red as at 0.
    sendMouse(slider, QEvent::MouseMove, QPoint(400, 16), Qt::NoButton, Qt::LeftButton);
    sendMouse(slider, QEvent::MouseButtonRelease, QPoint(400, 16), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(slider->isSliderDown());
    EXPECT_EQ(slider->value(), 359);
    EXPECT_EQ(dialog.currentColor(), QColor(255, 0, 0));
    EXPECT_EQ(text(dialog), QStringLiteral("#FF0000"));
}

// Grey has no hue, and QColor reports -1 for it; the slider has to start at 0 while the colour
// itself stays grey.
TEST_F(ColorPicker, GreyStartsTheHueAtZero)
{
    CustomColorDialog dialog(QColor(128, 128, 128), nullptr);
    EXPECT_EQ(child<HueSlider>(&dialog, "hueSlider")->value(), 0);
    EXPECT_EQ(text(dialog), QStringLiteral("#808080"));
}

TEST_F(ColorPicker, ConfirmAcceptsWithTheShownColour)
{
    CustomColorDialog dialog(QColor(0, 0, 255), nullptr);
    // exec() blocks until the dialog closes, so the actions are scheduled first and run inside its
    // event loop. Releasing at x = 148 of 296 on the top edge gives saturation 0.5 at full value.
    later([&] {
        auto* square = child<Color2DSlider>(&dialog, "ColorPickerWidget");
        sendMouse(square, QEvent::MouseButtonRelease, QPoint(148, 0), Qt::LeftButton, Qt::NoButton);
        clickChild(&dialog, "confirmButton");
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.currentColor().name().toUpper(), text(dialog));
    EXPECT_NEAR(dialog.currentColor().hsvSaturationF(), 0.5, 0.01);
}

TEST_F(ColorPicker, CloseRejects)
{
    CustomColorDialog dialog(QColor(0, 0, 255), nullptr);
    later([&] { clickChild(&dialog, "closeButton"); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(ColorPicker, OnlyTheTitleBarMovesTheWindow)
{
    CustomColorDialog dialog(QColor(0, 0, 255), nullptr);
    dialog.move(100, 100);
    dialog.show();
    // Read after show(), since the window system may not place the window exactly at the requested
    // point.
    const QPoint start = dialog.pos();
    auto* title = child<QWidget>(&dialog, "TitleWidget");
    sendMouse(title, QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton, Qt::LeftButton);
    // The global position lies (40, 30) from the press, and the window has to move by just that
    // much.
    QMouseEvent move(QEvent::MouseMove, QPoint(60, 40), title->mapToGlobal(QPoint(20, 10)) + QPoint(40, 30),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 30));

    // Elsewhere in the dialog a drag does nothing.
    const QPoint moved = dialog.pos();
    // A label can pass mouse events it does not use up to its parent, so the drag is tried both on
    // a label and on the dialog itself.
    auto* label = child<QWidget>(&dialog, "savedColorsLabel");
    sendMouse(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    QMouseEvent other(QEvent::MouseMove, QPoint(55, 55), label->mapToGlobal(QPoint(55, 55)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &other);
    sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(5, 200), Qt::LeftButton, Qt::LeftButton);
    QMouseEvent onDialog(QEvent::MouseMove, QPoint(80, 260), dialog.mapToGlobal(QPoint(80, 260)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &onDialog);
    EXPECT_EQ(dialog.pos(), moved);
}

TEST_F(ColorPicker, FramelessToolWindow)
{
    // The window has no system frame, so moving and closing it depend on its own title bar and
    // close button.
    CustomColorDialog dialog(QColor(0, 0, 255), nullptr);
    EXPECT_EQ(dialog.size(), QSize(328, 447));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("CustomColorDialog"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
}
