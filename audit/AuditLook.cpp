/*
 * Builds the fonts, name validators and plain text labels used by audit widgets.
 */
#include "audit/AuditLook.h"

#include "core/Fonts.h"

#include <QLabel>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QWidget>

namespace audit {

QFont interFont(int pointSize, int weight)
{
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QValidator* makeNameValidator(QObject* parent)
{
    // The validator matches the whole input: a 51st character is refused, while an empty field
    // counts as unfinished.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^*?<>|\"/\\:%&]{1,50}")), parent);
}

QLabel* plainLabel(const QString& text, QObject* parent)
{
    // A parent that is no widget casts to null, leaving the label unparented.
    auto* label = new QLabel(qobject_cast<QWidget*>(parent));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace audit
