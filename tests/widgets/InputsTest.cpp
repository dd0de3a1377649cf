/*
 * Exercises the text inputs, combo box, list and slider through real key, mouse and focus events,
 * and reads painted results back from grabbed images. Tests that depend on focus put the widget
 * into a window and activate it first, because Qt hands out keyboard focus only within the active
 * window. Many tests run a table of cases and print the case with a failure, so a new rule is
 * usually added as a new row. The painting tests look for exact or nearly exact colours, which
 * ties them to the style applied to the host.
 */
#include "core/Fonts.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxLineEdit.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxSlider.h"
#include "widgets/wxTextBox.h"
#include "WidgetTestSupport.h"
#include "tests/support/Contrast.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QValidator>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace oxel_gui;

namespace {
// Takes the text by value because QValidator::validate wants references it may write to. The
// cursor is put at the end, as after typing. The edit must have a validator, since it is used
// without a check.
QValidator::State validate(const QLineEdit& edit, QString text)
{
    int pos = text.size();
    return edit.validator()->validate(text, pos);
}

// Shows the widget in an active window so focus changes really happen.
void showActive(QWidget* window)
{
    // Activation is asked for only after show(), as a hidden window cannot become active. The wait
    // is an EXPECT, so a failure is recorded here and the calling test still goes on.
    window->show();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}
} // namespace

TEST(SearchBox, Validator)
{
    wxSearchBox box(nullptr, QSize(20, 20));
    ASSERT_NE(box.validator(), nullptr);
    struct Case { QString text; bool accepted; };
    // The length limit lies between the rows of 150 and 151 characters. The backslash row is the
    // text a\b, which is accepted although the forward slash is not.
    const std::vector<Case> cases = {
        {"bolt", true},
        {"a\\b", true},
        {"top-left_2.png", true},
        {"with blanks and (parentheses) [1] #3 $ + = ; , ' !", true},
        {"Äpfel und Öl", true},
        {QString(150, 'x'), true},
        {QString(151, 'x'), false},
        {"*", false}, {"a?b", false}, {"<", false}, {">", false}, {"|", false},
        {"\"", false}, {"a/b", false}, {"C:", false}, {"50%", false}, {"R&D", false},
    };
    for (const Case& c : cases) {
        const QValidator::State st = validate(box, c.text);
        if (c.accepted)
            EXPECT_EQ(st, QValidator::Acceptable) << c.text.toStdString();
        else
            EXPECT_EQ(st, QValidator::Invalid) << c.text.toStdString();
    }
}

TEST(SearchBox, TypedForbiddenCharactersDoNotAppear)
{
    QWidget window;
    auto* box = new wxSearchBox(&window, QSize(20, 20));
    showActive(&window);
    box->setFocus();
    // Each key is validated by itself, so a refused one is dropped and typing goes on: of
    // a:b%c&d\e*f the characters : % & * vanish and abcd\ef remains.
    QTest::keyClicks(box, "a:b%c&d\\e*f");
    EXPECT_EQ(box->text(), QString("abcd\\ef"));
    box->setText(QString());
    QTest::keyClicks(box, QString(160, 'y'));
    // Keys 151 to 160 are refused one by one, which leaves the first 150.
    EXPECT_EQ(box->text().size(), 150);
}

TEST(TextInputs, LineEditAndTextBoxTakeAnyText)
{
    wxLineEdit line("", nullptr);
    wxTextBox name(nullptr, "Name", "white", "rgb(86, 88, 91)");
    EXPECT_EQ(line.validator(), nullptr);
    EXPECT_EQ(name.validator(), nullptr);
    // Holds the characters that the search box refuses, to show that the restriction belongs to
    // that box and not to text inputs in general.
    const QString any = "a:b%c&d*e?f<g>h|i\"j/k";
    // Both are cast to the base class so that the braces form a list of one type.
    for (QLineEdit* e : {static_cast<QLineEdit*>(&line), static_cast<QLineEdit*>(&name)}) {
        QTest::keyClicks(e, any);
        EXPECT_EQ(e->text(), any);
        e->setText(QString(1000, 'z'));
        EXPECT_EQ(e->text().size(), 1000);
    }
}

TEST(SearchBox, Setup)
{
    wxSearchBox box(nullptr, QSize(20, 20));
    EXPECT_EQ(box.placeholderText(), QString("Search here"));
    EXPECT_EQ(box.property("type").toString(), QString("search_box"));
    EXPECT_EQ(box.contextMenuPolicy(), Qt::PreventContextMenu);
    const QColor placeholder = box.palette().color(QPalette::Active, QPalette::PlaceholderText);
    // The active colour is the yardstick for the other two groups, so the hint must not change
    // when the window loses activation or the box is disabled.
    for (QPalette::ColorGroup g : {QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(box.palette().color(g, QPalette::PlaceholderText), placeholder);
}

// "Search here" reads on the dark style's search box, at 4.5 : 1 at least.
TEST(SearchBox, PlaceholderIsReadable)
{
    QWidget host;
    styledHost(&host);
    host.resize(400, 80);
    auto* box = new wxSearchBox(&host, QSize(20, 20));
    box->setGeometry(10, 10, 300, 48);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Lets pending events, such as a late layout or repaint, run before the picture is taken.
    QTest::qWait(20);
    const QImage shot = box->grab().toImage();
    // The text's part of the box, left of the magnifier.
    const QRect text(0, 0, box->width() - 40, box->height());
    EXPECT_GE(contrast_support::textContrastIn(shot, text), 4.5);
}

TEST(SearchBox, ClearSquareTakesLeftReleaseOnly)
{
    // Each case is one release at a position, with the focus either in the box or in a second
    // field. The corner values lie 40 back from the last column and row: 299 - 40 = 259 and 39 -
    // 40 = -1, so x = 259 clears and x = 258 does not.
    struct Case { const char* what; Qt::MouseButton button; QPoint pos; bool focused; bool cleared; };
    // Box of 300 x 40: the square is x >= 259, y >= -1.
    const Case cases[] = {
        {"left in square", Qt::LeftButton, QPoint(280, 20), true, true},
        {"left at square corner", Qt::LeftButton, QPoint(259, 0), true, true},
        {"right in square", Qt::RightButton, QPoint(280, 20), true, false},
        {"middle in square", Qt::MiddleButton, QPoint(280, 20), true, false},
        {"left outside square", Qt::LeftButton, QPoint(100, 20), true, false},
        {"left just outside", Qt::LeftButton, QPoint(258, 20), true, false},
        {"left in square, no focus", Qt::LeftButton, QPoint(280, 20), false, false},
    };
    for (const Case& c : cases) {
        // A new window for each case, so neither text nor focus carries over from the one before.
        QWidget window;
        auto* box = new wxSearchBox(&window, QSize(20, 20));
        auto* other = new QLineEdit(&window);
        box->setGeometry(0, 0, 300, 40);
        other->setGeometry(0, 50, 100, 30);
        showActive(&window);
        box->setText("bolts");
        (c.focused ? static_cast<QWidget*>(box) : other)->setFocus();
        // Checked before the event is sent; otherwise the case without focus could pass or fail
        // for the wrong reason.
        ASSERT_EQ(box->hasFocus(), c.focused) << c.what;
        // No press comes before it, so the release alone must do the clearing. The held buttons
        // are empty because the button is already up at a release.
        QMouseEvent release(QEvent::MouseButtonRelease, c.pos, c.button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &release);
        EXPECT_EQ(box->text().isEmpty(), c.cleared) << c.what;
    }
}

TEST(SearchBox, MagnifierTurnsIntoCross)
{
    QWidget window;
    auto* box = new wxSearchBox(&window, QSize(20, 20));
    box->setGeometry(0, 0, 300, 40);
    showActive(&window);
    EXPECT_FALSE(box->showsClearImage());
    // For a box of 300 x 40 the last column is 299 and the last row 39. That gives x = 299 - 34 =
    // 265 and, in whole numbers, y = 19 - 10 = 9, half the 20 pixel picture above the middle.
    EXPECT_EQ(box->imageRect(), QRect(299 - 34, 39 / 2 - 10, 20, 20));
    box->setFocus();
    EXPECT_FALSE(box->showsClearImage());
    box->setText("x");
    // The cross needs focus and text together: focus alone kept the magnifier above, and losing
    // the focus below brings it back although the text stays.
    EXPECT_TRUE(box->showsClearImage());
    // The cross is 14 pixels high, so its top moves to 19 - 7 = 12 while the left edge stays at
    // 265.
    EXPECT_EQ(box->imageRect(), QRect(299 - 34, 39 / 2 - 7, 14, 14));
    box->clearFocus();
    EXPECT_FALSE(box->showsClearImage());
}

TEST(LineEdit, LeavingEmptyFinishesEditingFirst)
{
    QWidget window;
    auto* edit = new wxLineEdit("", &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    std::vector<std::string> events;
    QObject::connect(edit, &wxLineEdit::focusGained, [&] { events.push_back("gained"); });
    QObject::connect(edit, &wxLineEdit::focusLost, [&] { events.push_back("lost"); });
    QObject::connect(edit, &QLineEdit::editingFinished, [&] { events.push_back("finished"); });
    showActive(&window);
    other->setFocus();
    // Activating the window may already have moved the focus through the edit, so the record
    // starts only once the other field has it.
    events.clear();
    edit->onGiveFocus();
    EXPECT_TRUE(edit->hasFocus());
    other->setFocus();
    // QLineEdit itself finishes only an edited field, so an untouched empty
    // one is reported once, before focusLost.
    EXPECT_EQ(events, (std::vector<std::string>{"gained", "finished", "lost"}));
}

TEST(LineEdit, LeavingWithTextDoesNotForceFinish)
{
    QWidget window;
    auto* edit = new wxLineEdit("", &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    showActive(&window);
    edit->setFocus();
    edit->setText("name");
    QSignalSpy lost(edit, &wxLineEdit::focusLost);
    // Both spies are made after setText(), so they count only what leaving the field sends. A
    // forced finish on top of Qt's own would make this count 2.
    QSignalSpy finished(edit, &QLineEdit::editingFinished);
    other->setFocus();
    EXPECT_EQ(lost.count(), 1);
    // QLineEdit itself finishes an edit with acceptable text on focus-out.
    EXPECT_EQ(finished.count(), 1);
}

TEST(LineEdit, Setup)
{
    wxLineEdit edit("user", nullptr);
    EXPECT_EQ(edit.text(), QString("user"));
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::PreventContextMenu);
    // Compared as a whole, so even a changed blank in the style text fails.
    EXPECT_EQ(edit.styleSheet(), QString("background: rgb(34,37,41); border: none; color: white; "
                                         "selection-background-color: rgb(14, 34, 47);"));
}

TEST(TextBox, AppliesItsColours)
{
    QWidget host;
    styledHost(&host);
    auto* box = new wxTextBox(&host, "Session name", "white", "rgb(86, 88, 91)");
    // Qt leaves polishing until a widget is first shown. Forcing it here lets the style act before
    // the palette is read, so the colours checked are those that remain after it.
    box->ensurePolished();
    EXPECT_EQ(box->placeholderText(), QString("Session name"));
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(255, 255, 255));
    EXPECT_EQ(box->palette().color(QPalette::PlaceholderText), QColor(86, 88, 91));
}

TEST(TextBox, ColourTexts)
{
    // Alpha comes in two notations: 34 is taken as it stands on the scale to 255, while 0.5 is a
    // fraction, 0.5 * 255 = 127.5, rounded to 128. The channel 300 is cut to 255; passed on as it
    // is, it would make an invalid QColor.
    const std::pair<const char*, QColor> cases[] = {
        {"white", QColor(255, 255, 255)},
        {"#56585b", QColor(0x56, 0x58, 0x5b)},
        {"rgb(86, 88, 91)", QColor(86, 88, 91)},
        {"RGB(1,2,3)", QColor(1, 2, 3)},
        {"rgba(5, 118, 185, 34)", QColor(5, 118, 185, 34)},
        {"rgba(224, 224, 224, 0.5)", QColor(224, 224, 224, 128)},
        {"rgb(300, 0, 0)", QColor(255, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromStyleText(c.first), c.second) << c.first;
    // Text that cannot be read gives an invalid colour rather than black, so callers can tell the
    // two apart with isValid().
    EXPECT_FALSE(colorFromStyleText("no colour").isValid());
    EXPECT_FALSE(colorFromStyleText("").isValid());
}

TEST(ComboBox, PopupIsMadeWhenFirstNeeded)
{
    // Tables hold many boxes: building one must not build its popup.
    QWidget parent;
    parent.setFont(loadInterFonts()->interFontFamily(QFont::Normal, 11));
    wxComboBox combo(&parent, QSize(24, 24), QSize(24, 24));
    combo.addItems({"=", ">", "<"});
    // Must come before the first call of view() or popupView(), since asking for the popup is what
    // creates it.
    EXPECT_TRUE(combo.findChildren<QListView*>().isEmpty());
    EXPECT_EQ(combo.font().family(), QString("Inter"));
    QListView* list = combo.popupView();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(combo.view(), list);
    EXPECT_EQ(combo.popupView(), list);
    // The items were added while there was no popup, yet it shows all three of them through its
    // model.
    EXPECT_EQ(list->model()->rowCount(), 3);
}

TEST(ComboBox, Setup)
{
    // The two sizes differ on purpose of the check: 16 must reach the box itself and 24 the
    // entries of the popup.
    wxComboBox combo(nullptr, QSize(16, 16), QSize(24, 24));
    ASSERT_NE(combo.popupView(), nullptr);
    EXPECT_EQ(combo.view(), combo.popupView());
    EXPECT_EQ(combo.iconSize(), QSize(16, 16));
    EXPECT_EQ(combo.popupView()->iconSize(), QSize(24, 24));
    EXPECT_EQ(combo.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(combo.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(combo.font().family(), QString("Inter"));
    EXPECT_EQ(combo.font().pointSize(), 11);
    EXPECT_EQ(combo.popupView()->font().pointSize(), 11);
    QFont big("Inter", 14, 63);
    // The popup already exists at this point, so the new font has to be passed on to it as well as
    // set on the box.
    combo.setComboFont(big);
    for (const QFont& f : {combo.font(), combo.popupView()->font()}) {
        EXPECT_EQ(f.family(), QString("Inter"));
        EXPECT_EQ(f.pointSize(), 14);
        EXPECT_EQ(f.weight(), 63);
    }
}

TEST(ListWidget, KeyMaps)
{
    wxListWidget list;
    // Must precede addItem(), because the item's size hint checked below takes its width, 240,
    // from the list.
    list.resize(240, 300);
    auto* a = new QListWidgetItem("first");
    auto* b = new QListWidgetItem("second");
    auto* c = new QListWidgetItem("third");
    list.addItem(a, "k1");
    list.addItem(b, "k2");
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1), b);
    EXPECT_EQ(a->sizeHint(), QSize(240, 50));

    struct Case { std::string key; QListWidgetItem* item; };
    // An unknown key and an empty one both give null, so callers have to check the result before
    // using it.
    for (const Case& k : {Case{"k1", a}, Case{"k2", b}, Case{"nope", nullptr}, Case{"", nullptr}})
        EXPECT_EQ(list.itemByKey(k.key), k.item) << k.key;

    // The same key again: the key points at the newer item, both keep it.
    list.addItem(c, "k1");
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemByKey("k1"), c);
    EXPECT_EQ(list.keyOfItem(a), "k1");
    EXPECT_EQ(list.keyOfItem(c), "k1");
    EXPECT_EQ(list.keyOfItem(b), "k2");
    // Never added to the list. Such an item and a null pointer both answer with an empty key
    // instead of failing.
    QListWidgetItem stranger("not in the list");
    EXPECT_EQ(list.keyOfItem(&stranger), "");
    EXPECT_EQ(list.keyOfItem(nullptr), "");

    list.clearItems();
    EXPECT_EQ(list.count(), 0);
    // Clearing must empty the key lookup too, or it would go on returning items that are no longer
    // in the list.
    EXPECT_EQ(list.itemByKey("k1"), nullptr);
    EXPECT_EQ(list.itemByKey("k2"), nullptr);
}

TEST(ListWidget, Setup)
{
    wxListWidget list;
    EXPECT_EQ(list.textElideMode(), Qt::ElideRight);
    EXPECT_EQ(list.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(list.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(list.font().family(), QString("Inter"));
    EXPECT_TRUE(list.styleSheet().startsWith("QListView{  border-radius: 4px;"));
    EXPECT_TRUE(list.styleSheet().contains("QListView::item:hover{  background: rgba(255,255,255,60);  color: rgb(87, 199, 87);}"));
}

TEST(Slider, TickValues)
{
    struct Case { int min, max, interval; QVector<int> ticks; };
    // Ticks are counted from the minimum, and both ends stay free. The lists hold (max - min) /
    // interval - 1 values in whole numbers: 100 / 25 = 4 gives three ticks, and 100 / 30 = 3 gives
    // two, 30 and 60, so 90 is not among them. An interval of zero or less gives none.
    const Case cases[] = {
        {0, 100, 25, {25, 50, 75}},
        {0, 100, 100, {}},
        {0, 100, 0, {}},
        {0, 100, -5, {}},
        {0, 100, 50, {50}},
        {0, 100, 30, {30, 60}},
        {10, 50, 10, {20, 30, 40}},
        {-50, 50, 25, {-25, 0, 25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wxSlider::tickValues(c.min, c.max, c.interval), c.ticks) << c.min << ".." << c.max << "/" << c.interval;
}

TEST(Slider, TicksOnlyBelow)
{
    wxSlider slider(nullptr, true);
    EXPECT_EQ(slider.orientation(), Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setTickInterval(25);
    // A range and an interval are not enough: a QSlider starts without a tick position, and only
    // TicksBelow yields values.
    EXPECT_TRUE(slider.tickValues().isEmpty());
    slider.setTickPosition(QSlider::TicksAbove);
    EXPECT_TRUE(slider.tickValues().isEmpty());
    slider.setTickPosition(QSlider::TicksBelow);
    EXPECT_EQ(slider.tickValues(), (QVector<int>{25, 50, 75}));
    wxSlider vertical(nullptr, false);
    EXPECT_EQ(vertical.orientation(), Qt::Vertical);
}

namespace {
// Columns holding a pixel of the tick colour #666.
int tickColumns(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int columns = 0;
    for (int x = 0; x < img.width(); ++x) {
        bool hit = false;
        for (int y = 0; y < img.height() && !hit; ++y)
            hit = img.pixelColor(x, y) == QColor(0x66, 0x66, 0x66);
        columns += hit;
    }
    return columns;
}
} // namespace

TEST(Slider, PaintsTheInnerTicks)
{
    struct Case { int interval; int columns; };
    // The expected columns equal the number of inner ticks: an interval of 20 over 0 to 100 gives
    // 20, 40, 60 and 80, so four.
    for (const Case& c : {Case{25, 3}, Case{100, 0}, Case{0, 0}, Case{20, 4}}) {
        QWidget host;
        styledHost(&host);
        auto* slider = new wxSlider(&host, true);
        slider->setGeometry(0, 0, 300, 24);
        slider->setRange(0, 100);
        // Sends the handle to the right end, away from the inner ticks; at 50 it would stand where
        // the middle tick of interval 25 belongs.
        slider->setValue(100);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(c.interval);
        EXPECT_EQ(tickColumns(slider), c.columns) << c.interval;
    }
}

TEST(Slider, PaintsARoundBlueHandle)
{
    QWidget host;
    styledHost(&host);
    auto* slider = new wxSlider(&host, true);
    slider->setGeometry(0, 0, 300, 24);
    slider->setRange(0, 100);
    slider->setValue(50);
    const QImage img = slider->grab().toImage();
    int blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            blue += near(img.pixelColor(x, y), QColor(0x05, 0x76, 0xB9), 2);
    // The count shows only that the blue is there. The check after it fixes the place, at 300 / 2
    // = 150 and 24 / 2 = 12.
    EXPECT_GT(blue, 20);
    // The handle sits in the middle of the slider for the middle value.
    EXPECT_TRUE(near(img.pixelColor(150, 12), QColor(0x05, 0x76, 0xB9), 10));
}

// The lists filtered by a search box show a name when the text, without the
// blanks round it, is in the name whatever its case; blanks alone show all.
TEST(SearchBox, MatchesIgnoreCaseAndSurroundingBlanks)
{
    struct Case {
        const char* name;
        const char* text;
        bool shown;
    };
    // Blanks are dropped at the ends only: " line " finds the name, while the two blanks inside
    // "line  det" stay part of the text and match nothing. A text of blanks shrinks to the empty
    // text, which every name contains.
    const Case cases[] = {
        {"line-detector", "", true},       {"line-detector", " ", true},
        {"line-detector", "   ", true},    {"line-detector", "DETECT", true},
        {"line-detector", " line ", true}, {"line-detector", "scratch", false},
        {"line-detector", "line  det", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oxel_gui::wxSearchBox::matches(QString::fromLatin1(c.name), QString::fromLatin1(c.text)), c.shown)
            << "\"" << c.text << "\" in " << c.name;
}
