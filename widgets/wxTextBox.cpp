/*
 * Turns style-sheet colour texts into colours and applies them to a line edit, the text through a
 * style sheet and the placeholder through keepPlaceholderColor(). A text that can't be read leaves
 * that default colour alone.
 */
#include "widgets/wxTextBox.h"

#include "widgets/StyleHelpers.h"

#include <QColor>
#include <QPalette>
#include <QRegularExpression>

namespace oxel_gui {

QColor colorFromStyleText(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression rgb(
        QStringLiteral("^rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*(?:,\\s*([\\d.]+)\\s*)?\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = rgb.match(t);
    if (m.hasMatch()) {
        // Channels above 255 are cut: "rgb(300, 0, 0)" gives a red of 255.
        QColor c(qBound(0, m.captured(1).toInt(), 255), qBound(0, m.captured(2).toInt(), 255),
                 qBound(0, m.captured(3).toInt(), 255));
        if (!m.captured(4).isEmpty()) {
            // The dot decides: "0.5" becomes 128 and "1.0" becomes 255, but "1" stays 1 of 255,
            // almost transparent.
            const double a = m.captured(4).toDouble();
            // Style sheets write alpha either as 0..255 or as a fraction.
            c.setAlpha(a <= 1.0 && m.captured(4).contains('.') ? int(a * 255 + 0.5)
                                                              : qBound(0, int(a), 255));
        }
        return c;
    }
    return QColor(t);
}

wxTextBox::wxTextBox(QWidget* parent, const QString& placeholder, const QString& textColor,
                     const QString& placeholderColor)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    const QColor text = colorFromStyleText(textColor);
    // HexArgb keeps the alpha: "rgb(86, 88, 91)" is written as "#ff56585b".
    if (text.isValid())
        setStyleSheet(QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb)));
    const QColor hint = colorFromStyleText(placeholderColor);
    if (hint.isValid())
        keepPlaceholderColor(this, hint);
    update();
}

} // namespace oxel_gui
