/*
 * Pins the look that the dark style sheet gives to the widgets. After a check of the sheet's text,
 * the tests put a widget on a host dressed by styledHost, then either grab the drawing and compare
 * pixels within a tolerance, or polish the widget and read its palette and font. Grabbing and
 * polishing work without a window on the screen, so just the switch test shows its host. Hosts
 * live on the stack and own the widgets made with new.
 */
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxToolTip.h"
#include "WidgetTestSupport.h"
#include "tests/support/Contrast.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {
const QColor kHostBackground(16, 19, 23);

// Background colour of a button drawn inside the styled host, taken near its
// left edge where no text lies.
QColor backgroundOf(QWidget* host, QPushButton* button)
{
    button->setGeometry(10, 10, 171, 40);
    host->resize(200, 70);
    const QImage img = host->grab().toImage();
    // The sample is at (175, 30): 165 px into a button 171 px wide, close to its right edge and at
    // half its height.
    return img.pixelColor(10 + 165, 10 + 20);
}
} // namespace

TEST(StyleSheet, IsInTheResources)
{
    const QString sheet = darkStyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    // Quotes in a name pin where it ends or the whole of it: icon_button" is not met by
    // icon_button2, and "button" is not met by green_button.
    for (const char* value : {"green_button", "red_button", "blue_button", "transparent_button", "\"button\"",
                              "icon_button\"", "icon_button2", "icon_button_transparent", "icon_button_checkable",
                              "prediction", "check_box", "highlight", "search_box", "toolTipTop", "toolTipBottom",
                              "\"white\"", "\"gray\"", "white-tasks", "gray-tasks", "gray-small", "main_window"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(value))) << value;
}

TEST(StyleSheet, ButtonBackgrounds)
{
    struct Case
    {
        const char* what;
        // A factory, because the button needs its host as parent and some states, such as down or
        // disabled, must be set before the grab.
        std::function<QPushButton*(QWidget*)> make;
        QColor expected;
    };
    // Translucent colours are expected as blends over the host: grey 224 at alpha 77 over (16, 19,
    // 23) gives 16 + 208 * 77 / 255 = 78, and (78, 80, 83) in full. The check box tint (5, 118,
    // 185) at alpha 34 comes to (15, 32, 44) in the same way. Where kHostBackground is expected,
    // the button must add no fill of its own.
    const Case cases[] = {
        {"green", [](QWidget* h) { return new wxButtonGreen("OK", h); }, QColor(67, 189, 67)},
        {"green pressed", [](QWidget* h) { auto* b = new wxButtonGreen("OK", h); b->setDown(true); return b; }, QColor(128, 210, 126)},
        // An alpha of 1 reads as a fraction: opaque.
        {"green disabled", [](QWidget* h) { auto* b = new wxButtonGreen("OK", h); b->setEnabled(false); return b; }, QColor(54, 57, 60)},
        {"red", [](QWidget* h) { auto* b = new wxButtonRed("No", h); b->setRed(true); return b; }, QColor(235, 87, 87)},
        {"red off", [](QWidget* h) { return new wxButtonRed("No", h); }, kHostBackground},
        {"blue", [](QWidget* h) { auto* b = new wxButtonBlue("Back", h); b->setBlue(true); return b; }, kHostBackground},
        {"transparent pressed", [](QWidget* h) { auto* b = new wxButtonBlue("Back", h); b->setDown(true); return b; },
         QColor(16 + (224 - 16) * 77 / 255, 19 + (224 - 19) * 77 / 255, 23 + (224 - 23) * 77 / 255)},
        {"icon_button", [](QWidget* h) { return new wxIconButton(h, QIcon(), 0, QSize(16, 16)); }, QColor(0, 100, 0)},
        {"prediction", [](QWidget* h) { return new wxIconButton(h, QIcon(), 4, QSize(16, 16)); }, QColor(0x1a, 0x1d, 0x21)},
        {"icon_button2", [](QWidget* h) { return new wxIconButton(h, QIcon(), 1, QSize(16, 16)); }, kHostBackground},
        {"checkable checked", [](QWidget* h) { auto* b = new wxIconButton(h, QIcon(), 3, QSize(16, 16)); b->setCheckable(true); b->setChecked(true); return b; }, QColor(67, 189, 67)},
        {"checkable pressed", [](QWidget* h) { auto* b = new wxIconButton(h, QIcon(), 3, QSize(16, 16)); b->setDown(true); return b; }, QColor(26, 29, 33)},
        {"text button", [](QWidget* h) { return new wxTextButton(h, "2", Qt::AlignCenter, "white"); }, kHostBackground},
        {"text button marked", [](QWidget* h) { auto* b = new wxTextButton(h, "2", Qt::AlignCenter, "white"); b->setBackgroundColor("#43bd43"); return b; }, QColor(0x43, 0xbd, 0x43)},
        {"check box", [](QWidget* h) { return new wxCheckBox(h, ""); }, kHostBackground},
        {"check box highlighted", [](QWidget* h) { auto* b = new wxCheckBox(h, ""); b->setHighlighted(true); b->setCheckedMode(true); return b; },
         QColor(16 + (5 - 16) * 34 / 255, 19 + (118 - 19) * 34 / 255, 23 + (185 - 23) * 34 / 255)},
        {"check box highlight removed", [](QWidget* h) { auto* b = new wxCheckBox(h, ""); b->setHighlighted(true); b->setHighlighted(false); b->setCheckedMode(true); return b; }, kHostBackground},
    };
    for (const Case& c : cases) {
        QWidget host;
        styledHost(&host);
        QPushButton* b = c.make(&host);
        const QColor got = backgroundOf(&host, b);
        EXPECT_TRUE(near(got, c.expected, 4)) << c.what << ": got " << got.name().toStdString() << " expected "
                                              << c.expected.name().toStdString();
    }
}

TEST(StyleSheet, SwitchTakesEffectAfterShow)
{
    QWidget host;
    styledHost(&host);
    auto* b = new wxButtonRed("Delete", &host);
    // Showing applies the sheet's rules to the button. Qt does not match property selectors again
    // by itself when a property changes after that, so a setter that just stored a value would
    // leave the old colour on the screen.
    host.show();
    EXPECT_TRUE(near(backgroundOf(&host, b), kHostBackground));
    b->setRed(true);
    EXPECT_TRUE(near(backgroundOf(&host, b), QColor(235, 87, 87)));
    b->setRed(false);
    EXPECT_TRUE(near(backgroundOf(&host, b), kHostBackground));
}

TEST(StyleSheet, LabelColoursAndFonts)
{
    // prop and value form the dynamic property the sheet selects on; a pixelSize of -1 means that
    // the size is not checked.
    struct Case { const char* prop; const char* value; QColor colour; int pixelSize; };
    const Case cases[] = {
        {"color", "white", QColor(255, 255, 255), -1},
        {"color", "gray", QColor(0xBD, 0xBD, 0xBD), -1},
        {"color", "white-tasks", QColor(255, 255, 255), 35},
        {"color", "gray-tasks", QColor(0xBD, 0xBD, 0xBD), 18},
        {"color", "gray-small", QColor(0xBD, 0xBD, 0xBD), 14},
        {"type", "toolTipTop", QColor(26, 29, 33), 24},
        {"type", "toolTipBottom", QColor(185, 185, 185), 13},
    };
    for (const Case& c : cases) {
        QWidget host;
        styledHost(&host);
        auto* label = new QLabel("Text", &host);
        label->setProperty(c.prop, c.value);
        // The label is not shown, so without this call its palette and font would not yet carry
        // the sheet's rules.
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour) << c.value;
        if (c.pixelSize > 0) {
            EXPECT_EQ(label->font().pixelSize(), c.pixelSize) << c.value;
        }
        // family() gives the name asked for, not the font the system found, so this holds without
        // Inter installed.
        EXPECT_EQ(label->font().family(), QString("Inter")) << c.value;
    }
}

TEST(StyleSheet, ToolTipWindowInheritsTheSheet)
{
    QWidget host;
    styledHost(&host);
    // Declared after the host, so it is destroyed first; otherwise the host would delete a child
    // that lives on the stack.
    wxToolTip tip("Title", "Text", &host, true);
    tip.topLabel()->ensurePolished();
    tip.bottomLabel()->ensurePolished();
    EXPECT_EQ(tip.topLabel()->font().pixelSize(), 24);
    EXPECT_EQ(tip.bottomLabel()->font().pixelSize(), 13);
    EXPECT_EQ(tip.topLabel()->palette().color(QPalette::WindowText), QColor(26, 29, 33));
}

TEST(StyleSheet, SearchBoxLook)
{
    QWidget host;
    styledHost(&host);
    auto* box = new wxSearchBox(&host, QSize(20, 20));
    box->setGeometry(10, 10, 300, 40);
    host.resize(320, 60);
    const QImage img = host.grab().toImage();
    EXPECT_TRUE(near(img.pixelColor(60, 30), QColor(26, 29, 33)));
    box->ensurePolished();
    // The 4.5 below is the WCAG AA minimum contrast for normal text, taken against the box's own
    // fill.
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(0xF2, 0xF2, 0xF2));
    // The style sheet leaves the box its readable placeholder colour.
    EXPECT_GE(contrast_support::contrast(box->palette().color(QPalette::PlaceholderText).rgb(), qRgb(26, 29, 33)), 4.5);
}

TEST(StyleSheet, MenuBackground)
{
    QWidget host;
    styledHost(&host);
    QMenu menu(&host);
    menu.addAction("Rename");
    menu.addAction("Delete");
    // Polishing comes before sizeHint so that fonts and paddings from the sheet count in the size.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage img = menu.grab().toImage();
    EXPECT_TRUE(near(img.pixelColor(img.width() / 2, img.height() / 2), QColor(16, 19, 23), 4));
}
