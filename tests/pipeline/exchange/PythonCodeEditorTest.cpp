/*
 * Checks the editing keys, the line number gutter, the current line band and the font of the
 * Python code editor. Most key tests write text and cursor as one string, which load() turns into
 * editor content before a single key is sent. The gutter and band tests set the text directly and
 * compare sizes or extra selections afterwards. The editor is shown before each fixture test, so
 * its geometry is real when margins are read.
 */
#include "pipeline/exchange/PythonCodeEditor.h"

#include <QFontInfo>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// Text with the cursor written as "|", or a selection from "[" (anchor) to
// "]" (cursor), put into the editor.
void load(PythonCodeEditor& editor, QString text)
{
    // Each text needs either "|" or a pair of brackets, and none of these can be part of the code
    // itself. "[" is removed before "]" is looked up, so both numbers are positions in the final
    // text: "a[bc]d" gives anchor 1 and cursor 3, which selects "bc".
    int anchor = text.indexOf('[');
    if (anchor >= 0) {
        text.remove(anchor, 1);
        const int pos = text.indexOf(']');
        text.remove(pos, 1);
        editor.setPlainText(text);
        QTextCursor c = editor.textCursor();
        c.setPosition(anchor);
        // The first setPosition moves anchor and cursor together; KeepAnchor then moves the cursor
        // alone and so makes the selection.
        c.setPosition(pos, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
        return;
    }
    const int pos = text.indexOf('|');
    text.remove(pos, 1);
    editor.setPlainText(text);
    QTextCursor c = editor.textCursor();
    c.setPosition(pos);
    editor.setTextCursor(c);
}

// The viewport's left margin: where the text area starts inside the frame.
int leftMargin(const PythonCodeEditor& editor)
{
    return editor.viewport()->geometry().left() - editor.contentsRect().left();
}

class PythonCodeEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.resize(400, 300);
        editor.show();
    }
    PythonCodeEditor editor;
};

} // namespace

TEST_F(PythonCodeEditorTest, KeyTable)
{
    // Tab fills up to the next multiple of four columns: from column 3 it adds one blank, from 2
    // two, from 4 four. With a selection it puts four blanks before each touched line. Shift+Tab
    // takes away up to four leading blanks, so two blanks vanish whole, six leave two, and a
    // leading tab stays.
    struct Case
    {
        const char* before;
        // Backspace removes four blanks only where nothing but blanks precede the cursor and its
        // column is a multiple of four: 8 becomes 4, but 6 becomes 5. Behind other text, or with a
        // selection, it works as usual.
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Return repeats the leading blanks and adds four if the line ends in a colon. A trailing
        // comment is ignored and a colon inside a string does not count. The whole line is judged,
        // not just the part before the cursor, as "if |x:" shows. A leading tab is not repeated.
        const char* after;
    } cases[] = {
        {"|x", Qt::Key_Tab, Qt::NoModifier, "    x"},
        {"abc|", Qt::Key_Tab, Qt::NoModifier, "abc "},
        {"abcd|", Qt::Key_Tab, Qt::NoModifier, "abcd    "},
        {"ab|cd", Qt::Key_Tab, Qt::NoModifier, "ab  cd"},
        // Lines 2 to 4 whole, the empty one included.
        {"l1\nli[ne2\n\nli]ne4\nl5", Qt::Key_Tab, Qt::NoModifier, "l1\n    line2\n    \n    line4\nl5"},
        // A selection ending at column 0 of a line takes that line too.
        {"a\n[b\nc\n]d", Qt::Key_Tab, Qt::NoModifier, "a\n    b\n    c\n    d"},
        {"    |x", Qt::Key_Backtab, Qt::ShiftModifier, "    x"},
        {"[  a\n      b\n\tc]", Qt::Key_Backtab, Qt::ShiftModifier, "a\n  b\n\tc"},
        {"        |x", Qt::Key_Backspace, Qt::NoModifier, "    x"},
        {"      |x", Qt::Key_Backspace, Qt::NoModifier, "     x"},
        {"a    |", Qt::Key_Backspace, Qt::NoModifier, "a   "},
        {"a\n|b", Qt::Key_Backspace, Qt::NoModifier, "ab"},
        {"a[bc]d", Qt::Key_Backspace, Qt::NoModifier, "ad"},
        {"    if x:  # note|", Qt::Key_Return, Qt::NoModifier, "    if x:  # note\n        "},
        {"    return x|", Qt::Key_Return, Qt::NoModifier, "    return x\n    "},
        {"    s = \"a#b:\"|", Qt::Key_Return, Qt::NoModifier, "    s = \"a#b:\"\n    "},
        {"if |x:", Qt::Key_Return, Qt::NoModifier, "if \n    x:"},
        {"\tif x:|", Qt::Key_Enter, Qt::KeypadModifier, "\tif x:\n    "},
        {"def f():|", Qt::Key_Enter, Qt::KeypadModifier, "def f():\n    "},
        {"a|", Qt::Key_B, Qt::NoModifier, "ab"},
    };
    for (const Case& c : cases) {
        load(editor, QString::fromUtf8(c.before));
        QTest::keyClick(&editor, c.key, c.modifiers);
        EXPECT_EQ(editor.toPlainText().toStdString(), std::string(c.after)) << c.before;
    }
}

TEST_F(PythonCodeEditorTest, ReadOnlyEditorLeavesTheTextAlone)
{
    const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Enter};
    for (const char* text : {"    |x", "[  a\n    b]", "if x:|"}) {
        for (Qt::Key key : keys) {
            load(editor, QString::fromUtf8(text));
            // Read back after load(), so the marks are already gone from the text compared.
            const QString before = editor.toPlainText();
            editor.setReadOnly(true);
            QTest::keyClick(&editor, key);
            EXPECT_EQ(editor.toPlainText(), before) << text << " key " << key;
            editor.setReadOnly(false);
        }
    }
}

TEST_F(PythonCodeEditorTest, GutterWidensAtTheTenthLine)
{
    const int nine = editor.fontMetrics().horizontalAdvance('9');
    editor.setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9");
    const int width9 = editor.lineNumberAreaWidth();
    EXPECT_EQ(width9, 16 + nine);
    EXPECT_EQ(leftMargin(editor), width9);
    // At the very end, so that Return appends a tenth line.
    QTextCursor c = editor.textCursor();
    c.movePosition(QTextCursor::End);
    editor.setTextCursor(c);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(editor.blockCount(), 10);
    EXPECT_EQ(editor.lineNumberAreaWidth(), width9 + nine);
    // The text area must move along with the gutter, or the numbers would cover the code.
    EXPECT_EQ(leftMargin(editor), width9 + nine);
    EXPECT_EQ(editor.lineNumberArea()->sizeHint().width(), width9 + nine);
}

TEST_F(PythonCodeEditorTest, CurrentLineBandFollowsTheCursorUntilReadOnly)
{
    editor.setPlainText("a\nb");
    ASSERT_EQ(editor.extraSelections().size(), 1);
    EXPECT_EQ(editor.extraSelections().at(0).format.background().color().name(), QString("#2a2d2e"));
    EXPECT_TRUE(editor.extraSelections().at(0).format.property(QTextFormat::FullWidthSelection).toBool());
    editor.setReadOnly(true);
    // Moves the cursor once the editor is read-only, as a move must not bring the band back.
    QTextCursor c = editor.textCursor();
    c.movePosition(QTextCursor::Down);
    editor.setTextCursor(c);
    EXPECT_TRUE(editor.extraSelections().isEmpty());
}

TEST_F(PythonCodeEditorTest, FontIsTheFirstFixedPitchFamily)
{
    // The project's scripts install JetBrains Mono, the first choice.
    EXPECT_EQ(PythonCodeEditor::preferredFontFamily(), QString("JetBrains Mono"));
    EXPECT_EQ(editor.font().family(), QString("JetBrains Mono"));
    EXPECT_EQ(editor.font().pointSize(), 11);
    EXPECT_TRUE(QFontInfo(editor.font()).fixedPitch());
    EXPECT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    // A tab character in the code is drawn as wide as four blanks, in step with the four columns
    // of the Tab key.
    EXPECT_DOUBLE_EQ(editor.tabStopDistance(), 4 * QFontMetricsF(editor.font()).horizontalAdvance(' '));
    EXPECT_EQ(editor.palette().color(QPalette::Base).name(), QString("#1e1e1e"));
}
