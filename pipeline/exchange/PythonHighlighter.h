#pragma once
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

// Colours Python code line by line: an ordered list of single-line rules
// (a later rule wins where matches overlap), then a pass for triple-quoted
// strings whose open delimiter is carried from line to line in the block
// state: 0 outside, 1 inside ''' and 2 inside """.
class PythonHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    struct HighlightRule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    explicit PythonHighlighter(QTextDocument* parent);

    const QVector<HighlightRule>& rules() const { return m_rules; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void highlightMultiLineStrings(const QString& text);

    QVector<HighlightRule> m_rules;
    QTextCharFormat multiLineStringFormat;
};
