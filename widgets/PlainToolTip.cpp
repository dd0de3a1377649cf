/*
 * Escapes tool tip texts that Qt would take for markup and returns others unchanged.
 */
#include "widgets/PlainToolTip.h"

#include <QTextDocument>

namespace oxel_gui {

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace oxel_gui
