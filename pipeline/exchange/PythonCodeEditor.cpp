/*
 * A plain text editor for Python code with line numbers, a band on the current line and
 * indentation made of blanks. The number column is a child widget lying in the left viewport
 * margin; it hands its painting back to the editor, and signals for block count, scrolling and
 * cursor moves keep it in step with the text. Key presses are sorted in keyPressEvent, which sends
 * Tab, Backspace and Enter to the indentation helpers and the rest to the base class. A read-only
 * editor skips these helpers and shows no band.
 */
#include "pipeline/exchange/PythonCodeEditor.h"

#include "pipeline/exchange/PythonHighlighter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>

LineNumberArea::LineNumberArea(PythonCodeEditor* editor) : QWidget(editor), m_editor(editor) {}

QSize LineNumberArea::sizeHint() const
{
    return QSize(m_editor->lineNumberAreaWidth(), 0);
}

// The editor does the painting because the block geometry it needs is protected in QPlainTextEdit.
void LineNumberArea::paintEvent(QPaintEvent* event)
{
    m_editor->lineNumberAreaPaintEvent(event);
}

QString PythonCodeEditor::preferredFontFamily()
{
    static const char* const families[] = {"JetBrains Mono", "Fira Code", "Cascadia Code",
                                           "Consolas",       "Courier New", "Monospace"};
    for (const char* family : families) {
        const QFont font{QLatin1String(family)};
        // QFontInfo describes the font really found, not the one asked for. A missing family that
        // is replaced by a proportional font is therefore passed over.
        if (QFontInfo(font).fixedPitch())
            return QLatin1String(family);
    }
    return QStringLiteral("Monospace");
}

PythonCodeEditor::PythonCodeEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    QFont font(preferredFontFamily());
    font.setPointSize(11);
    font.setFixedPitch(true);
    // Ligatures would draw ">=" as one sign; code is shown as typed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    setFont(font);

    QPalette p = palette();
    // All three groups are set, so the colours stay the same when the editor loses focus or is
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, QColor(QStringLiteral("#1E1E1E")));
        p.setColor(group, QPalette::Text, QColor(QStringLiteral("#D4D4D4")));
        p.setColor(group, QPalette::Highlight, QColor(QStringLiteral("#264F78")));
        p.setColor(group, QPalette::HighlightedText, QColor(QStringLiteral("#FFFFFF")));
    }
    setPalette(p);

    // Without wrapping, a block is exactly one line on screen. The line numbers and the start and
    // end moves in shiftSelectedLines build on that.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(indentWidth * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));

    // Must exist before the connections and calls below, as their handlers use it without a null
    // check.
    m_lineNumberArea = new LineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &PythonCodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &PythonCodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PythonCodeEditor::highlightCurrentLine);

    updateLineNumberAreaWidth();
    highlightCurrentLine();
    m_highlighter = new PythonHighlighter(document());
}

int PythonCodeEditor::lineNumberAreaWidth()
{
    // Counts the digits of the highest line number: 120 is divided to 12 and then 1, which gives
    // 3. The fixed 16 pixels leave room beside the digits, 8 of them on the right when painting.
    int digits = 1;
    for (int n = qMax(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 16 + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void PythonCodeEditor::updateLineNumberAreaWidth()
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void PythonCodeEditor::updateLineNumberArea(QRect rect, int dy)
{
    // Scrolling moves the pixels already drawn; any other request repaints just the rows it
    // touches.
    if (dy != 0)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth();
}

void PythonCodeEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void PythonCodeEditor::lineNumberAreaPaintEvent(QPaintEvent* event)
{
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), QColor(QStringLiteral("#252526")));
    const int width = lineNumberAreaWidth();
    painter.setPen(QColor(QStringLiteral("#3C3C3C")));
    painter.drawLine(width - 1, event->rect().top(), width - 1, event->rect().bottom());

    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // Block geometry is in content coordinates; contentOffset turns it into the viewport's, which
    // accounts for scrolling.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int current = textCursor().blockNumber();
    QFont plain = font();
    plain.setBold(false);
    QFont bold = font();
    bold.setBold(true);
    const int lineHeight = fontMetrics().height();

    // Walks down from the first visible block and stops below the area to repaint. Blocks above
    // that area are not drawn but still advance top and number, or later numbers would be
    // misplaced.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const bool isCurrent = number == current;
            painter.setFont(isCurrent ? bold : plain);
            painter.setPen(QColor(isCurrent ? QStringLiteral("#C6C6C6") : QStringLiteral("#858585")));
            painter.drawText(0, top, width - 8, lineHeight, Qt::AlignRight, QString::number(number + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

void PythonCodeEditor::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection band;
        band.format.setBackground(QColor(QStringLiteral("#2A2D2E")));
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        band.cursor = textCursor();
        // The band needs a cursor without a selection, so that it covers the cursor's line alone.
        band.cursor.clearSelection();
        selections.append(band);
    }
    setExtraSelections(selections);
    // Repaints the column, as the bold number moves along with the cursor.
    m_lineNumberArea->update();
}

void PythonCodeEditor::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor cursor = textCursor();
    // Only the key is compared, not the modifiers, so Shift+Enter takes the same path as Enter.
    switch (event->key()) {
    case Qt::Key_Tab:
        if (cursor.hasSelection())
            shiftSelectedLines(true);
        else {
            // Fills up to the next indent stop. With an indentWidth of 4, column 6 gets 2 blanks
            // and column 8 gets a full 4.
            cursor.insertText(QString(indentWidth - cursor.positionInBlock() % indentWidth, QLatin1Char(' ')));
            setTextCursor(cursor);
        }
        return;
    case Qt::Key_Backtab:
        if (cursor.hasSelection())
            shiftSelectedLines(false);
        return;
    case Qt::Key_Backspace:
        backspace(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        newLine();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void PythonCodeEditor::shiftSelectedLines(bool indent)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Widens the selection to whole lines, so a line selected in part is shifted from its true
    // start.
    cursor.setPosition(start);
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);

    QString selected = cursor.selectedText();
    // Qt separates blocks in selectedText with U+2029 rather than a newline, so without this the
    // split would find a single line.
    selected.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    QStringList lines = selected.split(QLatin1Char('\n'));
    const QString step(indentWidth, QLatin1Char(' '));
    for (QString& line : lines) {
        if (indent) {
            line.prepend(step);
        } else {
            // Removes at most one step and stops at the first other character: with a width of 4,
            // a line with 2 leading blanks loses just those 2.
            int blanks = 0;
            while (blanks < indentWidth && blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
                ++blanks;
            line.remove(0, blanks);
        }
    }
    // Replacing all lines in a single insert makes the shift one undo step.
    cursor.insertText(lines.join(QLatin1Char('\n')));
    setTextCursor(cursor);
}

void PythonCodeEditor::backspace(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
        return;
    }
    const int column = cursor.positionInBlock();
    if (column > 0 && column % indentWidth == 0) {
        const QString left = cursor.block().text().left(column);
        // A full step is removed only when everything left of the cursor is blank and the column
        // is an indent stop. With a width of 4, column 8 goes back to 4, while column 6 loses one
        // character in the base class.
        if (left.count(QLatin1Char(' ')) == column) {
            cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, indentWidth);
            cursor.removeSelectedText();
            setTextCursor(cursor);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PythonCodeEditor::newLine()
{
    QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    int blanks = 0;
    while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
        ++blanks;
    const int hash = line.indexOf(QLatin1Char('#'));
    // A trailing comment is cut off first, so "if x:  # note" still counts as ending in a colon
    // and the new line goes one step deeper than the current one.
    const QString code = (hash < 0 ? line : line.left(hash)).trimmed();
    if (code.endsWith(QLatin1Char(':')))
        blanks += indentWidth;
    cursor.insertText(QLatin1Char('\n') + QString(blanks, QLatin1Char(' ')));
    setTextCursor(cursor);
}
