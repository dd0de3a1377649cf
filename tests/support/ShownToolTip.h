#pragma once
#include <QString>
#include <QTextDocument>

// The text a tool tip shows: Qt reads it as rich text when it looks like
// markup, as plain text otherwise.
inline QString shownToolTip(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument doc;
    doc.setHtml(toolTip);
    return doc.toPlainText();
}
