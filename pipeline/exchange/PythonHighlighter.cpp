/*
 * Turns each line of Python text into coloured ranges. The constructor fills m_rules once, and Qt
 * then calls highlightBlock for a line whenever it needs colouring. That method applies the rules
 * in order and hands the same line to highlightMultiLineStrings, which overwrites their colours
 * inside triple quotes. The block state is all that passes from one line to the next.
 */
#include "pipeline/exchange/PythonHighlighter.h"

#include <QColor>
#include <QFont>
#include <QLatin1String>

namespace {

QTextCharFormat colour(const char* name)
{
    QTextCharFormat f;
    f.setForeground(QColor(QLatin1String(name)));
    return f;
}

// Each entry goes unescaped into a regular expression between two word boundaries, so it must not
// contain pattern characters.
const char* const kKeywords[] = {"False", "None", "True", "and", "as", "assert", "async", "await", "break",
                                 "class", "continue", "def", "del", "elif", "else", "except", "finally", "for",
                                 "from", "global", "if", "import", "in", "is", "lambda", "nonlocal", "not",
                                 "or", "pass", "raise", "return", "try", "while", "with", "yield"};

const char* const kBuiltins[] = {
    "abs", "all", "any", "bin", "bool", "bytes", "callable", "chr", "dict", "dir", "divmod", "enumerate",
    "eval", "exec", "filter", "float", "format", "frozenset", "getattr", "globals", "hasattr", "hash",
    "help", "hex", "id", "input", "int", "isinstance", "issubclass", "iter", "len", "list", "locals",
    "map", "max", "min", "next", "object", "oct", "open", "ord", "pow", "print", "property", "range",
    "repr", "reversed", "round", "set", "setattr", "slice", "sorted", "staticmethod", "str", "sum",
    "super", "tuple", "type", "vars", "zip"};

const QLatin1String kTripleSingle("'''");
const QLatin1String kTripleDouble("\"\"\"");

} // namespace

PythonHighlighter::PythonHighlighter(QTextDocument* parent) : QSyntaxHighlighter(parent)
{
    QTextCharFormat keyword = colour("#569CD6");
    keyword.setFontWeight(QFont::Bold);
    const QTextCharFormat builtin = colour("#4EC9B0");
    const QTextCharFormat decorator = colour("#DCDCAA");
    const QTextCharFormat number = colour("#B5CEA8");
    const QTextCharFormat string = colour("#CE9178");
    QTextCharFormat comment = colour("#6A9955");
    comment.setFontItalic(true);
    const QTextCharFormat selfFormat = colour("#9CDCFE");
    multiLineStringFormat = colour("#CE9178");

    auto add = [this](const QString& pattern, const QTextCharFormat& format) {
        m_rules.append({QRegularExpression(pattern), format});
    };
    for (const char* word : kKeywords)
        add(QStringLiteral("\\b%1\\b").arg(QLatin1String(word)), keyword);
    for (const char* name : kBuiltins)
        add(QStringLiteral("\\b%1\\b").arg(QLatin1String(name)), builtin);
    add(QStringLiteral("@[A-Za-z_][A-Za-z0-9_.]*"), decorator);
    // Takes 0x1F through the first alternative and 1.5e-3 as one number through the last. The word
    // boundaries keep the 2 in x2 uncoloured.
    add(QStringLiteral("\\b(0[xX][0-9A-Fa-f]+|0[bB][01]+|0[oO][0-7]+|\\d+\\.?\\d*([eE][+-]?\\d+)?[jJ]?)\\b"), number);
    // A backslash consumes the character after it, so the escaped quote in "a\"b" does not end the
    // match. A quote left open on the line matches nothing.
    add(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""), string);
    add(QStringLiteral("'(?:[^'\\\\]|\\\\.)*'"), string);
    // The lookahead leaves the quote out of the match, so only the f of f"x" gets the keyword
    // colour.
    add(QStringLiteral("\\b[fFrRbBuU]+(?=[\"'])"), keyword);
    add(QStringLiteral("#[^\n]*"), comment);
    add(QStringLiteral("\\b(self|cls)\\b"), selfFormat);
}

void PythonHighlighter::highlightBlock(const QString& text)
{
    for (const HighlightRule& rule : qAsConst(m_rules)) {
        QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            setFormat(m.capturedStart(), m.capturedLength(), rule.format);
        }
    }
    // Must run after the rules, because setFormat replaces what they put on the same characters.
    highlightMultiLineStrings(text);
}

void PythonHighlighter::highlightMultiLineStrings(const QString& text)
{
    // Qt reports -1 when there is no earlier line or it has no state yet; that counts as outside a
    // string.
    int state = previousBlockState();
    if (state < 0)
        state = 0;
    // Stays 0 when the line begins inside a string, so the colour then starts at the first column.
    int start = 0;
    int pos = 0;
    const int length = text.length();
    while (pos < length) {
        if (state == 0) {
            const int single = text.indexOf(kTripleSingle, pos);
            const int dbl = text.indexOf(kTripleDouble, pos);
            if (single < 0 && dbl < 0)
                break;
            // The earlier delimiter opens the string and the other kind is plain text within it.
            // In x = '''a""" b''' the opener is at 4 and the closer at 13, so 13 + 3 - 4 = 12
            // characters are coloured.
            const bool singleFirst = single >= 0 && (dbl < 0 || single < dbl);
            start = singleFirst ? single : dbl;
            state = singleFirst ? 1 : 2;
            pos = start + 3;
        } else {
            const int close = text.indexOf(state == 1 ? kTripleSingle : kTripleDouble, pos);
            if (close < 0)
                break;
            setFormat(start, close + 3 - start, multiLineStringFormat);
            state = 0;
            pos = close + 3;
        }
    }
    // Still inside a string: it runs to the end of the line, also when the
    // opening delimiter was the last thing on it.
    if (state != 0)
        setFormat(start, length - start, multiLineStringFormat);
    // Set on every path, also for an empty line, which passes an open string on. A changed state
    // makes Qt highlight the next line again.
    setCurrentBlockState(state);
}
