/*
 * Exercises the editor's entry menu: its width, section gaps, tooltips, removal of entries, and
 * the two-line wrapping of button labels. Most tests fill a BurgerMenu and then read its entry
 * layout by index, so the order of the add calls matters. Mouse presses go straight to the
 * buttons, and a recorder swaps the static drag runner of BurgerButton, because a real drag would
 * block in its own event loop.
 */
#include "pipeline/editor/BurgerMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>

#include <algorithm>
#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Records started drags instead of running them.
struct DragRecorder
{
    DragRecorder()
    {
        // The runner is static and the lambda captures this, so the destructor has to reset it
        // before the recorder goes. The formats are copied out during the call, so nothing here
        // depends on how long the QDrag lives.
        BurgerButton::setDragRunner([this](QDrag& drag) { formats.push_back(drag.mimeData()->formats()); });
    }
    ~DragRecorder() { BurgerButton::setDragRunner(nullptr); }
    std::vector<QStringList> formats;
};

// Finds the buttons by their shared object name, in child order. value() gives null for an index
// out of range, so callers that dereference the result need an existing entry.
BurgerButton* entry(BurgerMenu& menu, int i)
{
    return menu.findChildren<BurgerButton*>(QStringLiteral("BurgerButton")).value(i);
}

int spacers(const QVBoxLayout* l)
{
    int n = 0;
    // spacerItem() is null for widgets, so this counts section gaps and stretches alike.
    for (int i = 0; i < l->count(); ++i)
        n += l->itemAt(i)->spacerItem() ? 1 : 0;
    return n;
}

} // namespace

TEST(BurgerMenu, WidthIsFixedOnlyWhenItChanges)
{
    BurgerMenu menu;
    // On a new menu 200 counts as no change, so the maximum stays at Qt's default; 225 then pins
    // both limits.
    menu.setMenuWidth(200);
    EXPECT_EQ(menu.maximumWidth(), QWIDGETSIZE_MAX);
    menu.setMenuWidth(225);
    EXPECT_EQ(menu.minimumWidth(), 225);
    EXPECT_EQ(menu.maximumWidth(), 225);
    EXPECT_EQ(menu.objectName(), "BurgerMenu");
}

TEST(BurgerMenu, SectionsGetAGapExceptIO)
{
    BurgerMenu menu;
    menu.addSection("I/O");
    EXPECT_EQ(menu.entryLayout()->count(), 1);
    QLabel* ai = menu.addSection("AI MODELS");
    // One label for "I/O", then the gap at index 1 and the second label at index 2.
    ASSERT_EQ(menu.entryLayout()->count(), 3);
    QSpacerItem* gap = menu.entryLayout()->itemAt(1)->spacerItem();
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->sizeHint().height(), 10);
    EXPECT_EQ(ai->width(), 164);
}

TEST(BurgerMenu, PressDragsTheLabelRightClickReportsIt)
{
    DragRecorder drags;
    BurgerMenu menu;
    menu.addMenuAction(QIcon(), "End Branch", "");
    QAction fork("Fork");
    menu.addMenuAction(&fork);
    QSignalSpy right(&menu, &BurgerMenu::actionRightClicked);
    QSignalSpy triggered(&menu, &BurgerMenu::triggered);

    QTest::mousePress(entry(menu, 0), Qt::RightButton);
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.first().first().toString(), "End Branch");
    EXPECT_TRUE(drags.formats.empty());

    QTest::mousePress(entry(menu, 0), Qt::LeftButton);
    // The middle button drags like the left one. Each drag carries a single MIME format, the label
    // itself, which is how a drop is told apart; the action is neither triggered nor checked.
    QTest::mousePress(entry(menu, 1), Qt::MiddleButton);
    ASSERT_EQ(drags.formats.size(), 2u);
    EXPECT_EQ(drags.formats[0], QStringList{"End Branch"});
    EXPECT_EQ(drags.formats[1], QStringList{"Fork"});
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_FALSE(menu.actionGroup()->actions().first()->isChecked());
    EXPECT_EQ(entry(menu, 0)->height(), 24);
}

TEST(BurgerMenu, DescriptionsAreEscapedInTheToolTip)
{
    BurgerMenu menu;
    menu.addMenuAction(QIcon(), "node", "a < b & c");
    menu.addMenuAction(QIcon(), "plain", "");
    // The tooltip is rich text, so an unescaped "<" in a description would be read as markup.
    EXPECT_TRUE(entry(menu, 0)->toolTip().contains("a &lt; b &amp; c"));
    EXPECT_TRUE(entry(menu, 0)->toolTip().startsWith("<b>Description:</b>"));
    EXPECT_TRUE(entry(menu, 1)->toolTip().isEmpty());
}

TEST(BurgerMenu, StretchAndRemoval)
{
    BurgerMenu menu;
    menu.addSection("I/O");
    menu.addSection("AI MODELS");  // a gap
    auto* row = new QLabel("Add Custom Node");
    menu.moveWidgetBeforeStretch(row);  // no stretch: appended, the section gap is no stretch
    EXPECT_EQ(menu.entryLayout()->indexOf(row), menu.entryLayout()->count() - 1);
    menu.removeStretch();  // no stretch: the section gap stays
    EXPECT_EQ(spacers(menu.entryLayout()), 1);
    QLabel* section = menu.addSection("CUSTOM NODES");
    menu.removeSection(section);  // the label goes with its gap
    // Only the gap before "AI MODELS" is left; the one added with "CUSTOM NODES" went with its
    // label.
    EXPECT_EQ(spacers(menu.entryLayout()), 1);
    EXPECT_EQ(menu.entryLayout()->indexOf(row), menu.entryLayout()->count() - 1);

    QAction* a = menu.addMenuAction(QIcon(), "custom", "");
    menu.addStretch();
    menu.moveWidgetBeforeStretch(row);
    // The stretch holds the last index, so the row now sits one place before it.
    EXPECT_EQ(menu.entryLayout()->indexOf(row), menu.entryLayout()->count() - 2);
    menu.removeMenuAction(a);
    // The button must be gone from the menu's children as soon as the call returns, without an
    // event loop pass.
    EXPECT_TRUE(menu.findChildren<BurgerButton*>().isEmpty());
    EXPECT_FALSE(menu.actionGroup()->actions().contains(a));
    QAction stray("stray");
    menu.removeMenuAction(&stray);  // no entry: only the group changes
    // One section gap plus the stretch.
    EXPECT_EQ(spacers(menu.entryLayout()), 2);
}

// A label too long for its width goes on to a second line at a word break;
// only what two lines cannot hold is cut with "…".
TEST(BurgerButton, LongLabelsWrapToTwoLines)
{
    const QFontMetrics metrics(QApplication::font());
    // The width is measured in the font in use, so that "Classification" and "Serial Number" each
    // fit on one line whatever font the machine has.
    const int width = std::max(metrics.horizontalAdvance("Classification"), metrics.horizontalAdvance("Serial Number"));
    struct Case
    {
        const char* label;
        const char* shown;
    } cases[] = {
        {"Fork", "Fork"},
        {"Classification Model", "Classification\nModel"},
        {"Serial Number Branch", nullptr}, // "Serial Number", or "Serial" alone, on the first line
        {"Classificationnnnnnnnnnnnnnnnnn", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString shown = BurgerButton::wrappedLabel(c.label, metrics, width);
        // A null shown marks a case whose break depends on the font; only the line count and
        // widths are checked for it.
        if (c.shown) {
            EXPECT_EQ(shown, QString(c.shown));
        }
        const QStringList lines = shown.split('\n');
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    }
    // Turning the break back into a space must restore the label, wherever it was broken, so no
    // text was lost.
    EXPECT_EQ(BurgerButton::wrappedLabel("Serial Number Branch", metrics, width).replace('\n', ' '),
              "Serial Number Branch");
    EXPECT_TRUE(BurgerButton::wrappedLabel("Classificationnnnnnnnnnnnnnnnnn", metrics, width).endsWith(QChar(0x2026)));
    // Three lines' worth: the second line ends in "…".
    const QString three = BurgerButton::wrappedLabel("Classification Classification Classification", metrics, width);
    EXPECT_EQ(three.count('\n'), 1);
    EXPECT_TRUE(three.endsWith(QChar(0x2026))) << three.toStdString();
}
