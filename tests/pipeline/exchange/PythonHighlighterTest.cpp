/*
 * Checks which colour, weight and slant the Python highlighter gives to single characters, and
 * which state it leaves on each line. A Doc joins a document with a highlighter, and formatAt()
 * and colourAt() read the result for a line and column, both counted from 0. Single lines test the
 * rules and which of them wins where they overlap. The tests with several lines follow
 * triple-quoted strings, whose state passes from one line to the next.
 */
#include "pipeline/exchange/PythonHighlighter.h"

#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The format the highlighter gave one character.
QTextCharFormat formatAt(const QTextDocument& doc, int line, int column)
{
    // A syntax highlighter puts its formats on the block's layout and not into the document's
    // character formats, so they are read there. A column outside all ranges gives an empty
    // format; if ranges overlapped, the last would count.
    const QTextBlock block = doc.findBlockByNumber(line);
    QTextCharFormat out;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length)
            out = r.format;
    return out;
}

QString colourAt(const QTextDocument& doc, int line, int column)
{
    const QTextCharFormat f = formatAt(doc, line, column);
    // No foreground gives a null string, which equals kPlain. QColor::name() writes hex digits in
    // lower case, hence toUpper() to match the constants.
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name().toUpper() : QString();
}

struct Doc
{
    explicit Doc(const QString& text)
    {
        // As in an editor: the document has its layout before the text comes.
        doc.documentLayout();
        // Attached while the document is still empty, so the text is coloured as it is set. The
        // tests read formats right after this, with no run of the event loop.
        highlighter = new PythonHighlighter(&doc);
        doc.setPlainText(text);
    }
    QTextDocument doc;
    PythonHighlighter* highlighter;
};

const QString kPlain;
const QString kKeyword = "#569CD6";
const QString kBuiltin = "#4EC9B0";
const QString kDecorator = "#DCDCAA";
const QString kNumber = "#B5CEA8";
const QString kString = "#CE9178";
const QString kComment = "#6A9955";
const QString kSelf = "#9CDCFE";

} // namespace

TEST(PythonHighlighter, HasTheRuleListOnce)
{
    Doc d("x");
    // Counts the whole list, so a rule added or built twice shows here; the number has to change
    // with the list.
    EXPECT_EQ(d.highlighter->rules().size(), 102);
}

TEST(PythonHighlighter, SingleLineTable)
{
    // Keywords and builtins match as whole words only: "print" is coloured in "print(x)" but not
    // in "print_value", and "self" not in "myself". A string prefix such as f or rb is coloured as
    // a keyword, and the string colour starts at its quote.
    struct Case
    {
        const char* line;
        int column;
        // Where rules overlap one colour wins. "self" keeps its own colour inside comments and
        // strings, while "print" and "1" in a comment take the comment's. A "#" within a string
        // starts the comment colour there, up to and including the closing quote.
        QString colour;
        bool bold;
        // Only comment text is slanted; "self" inside a comment loses the slant along with the
        // comment colour.
        bool italic;
    } cases[] = {
        {"print_value = 1", 0, kPlain, false, false},
        {"print_value = 1", 6, kPlain, false, false},
        {"classic = format_x", 0, kPlain, false, false},
        {"classic = format_x", 10, kPlain, false, false},
        {"print(x)", 0, kBuiltin, false, false},
        {"print(x)", 4, kBuiltin, false, false},
        {"def f(): return None", 0, kKeyword, true, false},
        {"def f(): return None", 16, kKeyword, true, false},
        {"@app.route", 0, kDecorator, false, false},
        {"@app.route", 9, kDecorator, false, false},
        {"x = f\"v{a}\"", 4, kKeyword, true, false},
        {"x = f\"v{a}\"", 5, kString, false, false},
        {"x = rb'\\x00'", 4, kKeyword, true, false},
        {"x = rb'\\x00'", 5, kKeyword, true, false},
        {"x = rb'\\x00'", 6, kString, false, false},
        {"x = rb'\\x00'", 11, kString, false, false},
        {"s = 'it\\'s'", 10, kString, false, false},
        {"n = 0x1F", 4, kNumber, false, false},
        {"n = 0x1F", 7, kNumber, false, false},
        {"n = 0b101", 8, kNumber, false, false},
        {"n = 0o17", 7, kNumber, false, false},
        {"n = 1.5e-3", 4, kNumber, false, false},
        {"n = 1.5e-3", 9, kNumber, false, false},
        {"n = 3j", 5, kNumber, false, false},
        {"# check self here", 0, kComment, false, true},
        {"# check self here", 8, kSelf, false, false},
        {"# check self here", 11, kSelf, false, false},
        {"# check self here", 13, kComment, false, true},
        {"# print if 1", 2, kComment, false, true},
        {"# print if 1", 11, kComment, false, true},
        {"x = \"a # b\"", 4, kString, false, false},
        {"x = \"a # b\"", 7, kComment, false, true},
        {"x = \"a # b\"", 10, kComment, false, true},
        {"x = 'self'", 5, kSelf, false, false},
        {"cls.value", 0, kSelf, false, false},
        {"myself = 1", 2, kPlain, false, false},
    };
    for (const Case& c : cases) {
        Doc d(QString::fromUtf8(c.line));
        const QTextCharFormat f = formatAt(d.doc, 0, c.column);
        EXPECT_EQ(colourAt(d.doc, 0, c.column), c.colour) << c.line << " @" << c.column;
        EXPECT_EQ(f.fontWeight() == QFont::Bold, c.bold) << c.line << " @" << c.column;
        EXPECT_EQ(f.fontItalic(), c.italic) << c.line << " @" << c.column;
    }
}

TEST(PythonHighlighter, TripleQuotedStringsAcrossLines)
{
    struct Case
    {
        QStringList lines;
        QList<int> states;
        // line, column, colour
        QList<std::tuple<int, int, QString>> checks;
    } cases[] = {
        // A docstring opened at the end of a line, two text lines, then the close.
        {{"def f():", "    \"\"\"", "    text one", "    text two", "    \"\"\"; print(1)"},
         {0, 2, 2, 2, 0},
         {{0, 0, kKeyword},
          {1, 4, kString},
          {1, 6, kString},
          {2, 0, kString},
          {2, 11, kString},
          {3, 5, kString},
          {4, 6, kString},
          {4, 9, kBuiltin},
          {4, 15, kNumber}}},
        // ''' inside a string opened with three double quotes does not close it.
        {{"x = \"\"\" a ''' b", "y = 1", "\"\"\" + 2"},
         {2, 2, 0},
         {{0, 4, kString}, {1, 0, kString}, {1, 4, kString}, {2, 2, kString}, {2, 6, kNumber}}},
        // Opened and closed on one line, the rest searched again.
        {{"a = '''x''' + '''y'''", "b = 2"},
         {0, 0},
         {{0, 4, kString}, {0, 10, kString}, {0, 12, kPlain}, {0, 14, kString}, {0, 20, kString}, {1, 4, kNumber}}},
        // An empty line inside a string keeps the state.
        {{"'''", "", "still", "'''"}, {1, 1, 1, 0}, {{2, 0, kString}}},
    };
    for (const Case& c : cases) {
        // Each entry becomes one text block, so its index in the list is the block number used
        // below.
        Doc d(c.lines.join('\n'));
        for (int i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(d.doc.findBlockByNumber(i).userState(), c.states[i]) << c.lines.join("|").toStdString() << " line " << i;
        for (const auto& [line, column, colour] : c.checks)
            EXPECT_EQ(colourAt(d.doc, line, column), colour)
                << c.lines.join("|").toStdString() << " line " << line << " @" << column;
    }
}

TEST(PythonHighlighter, ClosingALaterDocstringRecoloursTheFollowingLines)
{
    Doc d("\"\"\"\nx = 1\ny = 2");
    EXPECT_EQ(colourAt(d.doc, 2, 4), kString);
    QTextCursor cursor(d.doc.findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText("\"\"\"");
    EXPECT_EQ(d.doc.findBlockByNumber(0).userState(), 0);
    EXPECT_EQ(colourAt(d.doc, 2, 4), kNumber);
}
