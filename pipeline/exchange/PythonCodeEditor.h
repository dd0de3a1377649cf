#pragma once
#include <QPlainTextEdit>
#include <QWidget>

class PythonCodeEditor;
class PythonHighlighter;

// The line-number gutter at the editor's left edge; the editor paints it.
class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(PythonCodeEditor* editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PythonCodeEditor* m_editor;
};

// Dark, monospaced, non-wrapping Python editor with a line-number gutter, a
// band on the cursor's line and indentation by blanks: Tab and Shift+Tab
// indent to the next step or shift selected lines, Backspace in leading
// blanks removes one level, Return keeps the indentation and adds a level
// after a colon. A read-only editor leaves every key to the base handling.
class PythonCodeEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PythonCodeEditor(QWidget* parent = nullptr);

    int lineNumberAreaWidth();
    void lineNumberAreaPaintEvent(QPaintEvent* event);

    int indentWidth = 4;

    LineNumberArea* lineNumberArea() const { return m_lineNumberArea; }
    PythonHighlighter* highlighter() const { return m_highlighter; }

    // The first of the preferred families that resolves to a fixed-pitch
    // font; "Monospace" when none does.
    static QString preferredFontFamily();

public slots:
    void updateLineNumberAreaWidth();
    void highlightCurrentLine();
    void updateLineNumberArea(QRect rect, int dy);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void shiftSelectedLines(bool indent);
    void backspace(QKeyEvent* event);
    void newLine();

    LineNumberArea* m_lineNumberArea = nullptr;
    PythonHighlighter* m_highlighter = nullptr;
};
