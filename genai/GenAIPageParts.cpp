/*
 * Builds the small widgets the GenAI pages share and holds their common rules for names, keys and
 * number fields. In an "Advanced Settings" header the chevron carries the open or closed state:
 * the text button only flips it, and setAdvancedPanelVisible brings the icon and the panel in
 * line. Both number readers go through genAINumberLocale, so they accept the same notation.
 */
#include "genai/GenAIPageParts.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QWidget>

namespace oxel_gui {

QRegularExpressionValidator* newGenAINameValidator(int maxLength, QObject* parent)
{
    // arg() replaces only the %1 in the braces, since the % in the character class has no digit
    // after it; a maxLength of 20 gives {1,20}.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[^*?<>|\"/:%&]{1,%1}$").arg(maxLength)), parent);
}

QFont genAIFont(int pointSize, int weight)
{
    // interFontFamily takes the weight first, the reverse of this function's own order.
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

wxIconButton* newAdvancedChevron(QWidget* parent)
{
    auto* chevron = new wxIconButton(parent, *IconRegistry::instance()->chevronRightIcon(), 1, QSize(60, 60));
    chevron->setFixedSize(24, 24);
    // Without being checkable the chevron would keep no state and send no toggled signal.
    chevron->setCheckable(true);
    chevron->setChecked(false);
    return chevron;
}

QPushButton* newAdvancedButton(QWidget* parent, wxIconButton* chevron)
{
    // A click negates the chevron's state, not the button's, so the header stays right after the
    // chevron itself was clicked. The chevron is also the connection's context, so the connection
    // ends with it.
    auto* button = new QPushButton(QStringLiteral("Advanced Settings"), parent);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{ color: white; border: none; text-align: left; } QPushButton:hover { color: #cccccc; }"));
    button->setFont(genAIFont(10, 75));
    button->setCheckable(true);
    button->setChecked(false);
    // The chevron's toggled signal opens or closes the panel.
    QObject::connect(button, &QPushButton::clicked, chevron, [chevron] { chevron->setChecked(!chevron->isChecked()); });
    return button;
}

void setAdvancedPanelVisible(wxIconButton* chevron, QWidget* panel, bool expanded)
{
    IconRegistry* icons = IconRegistry::instance();
    chevron->setIcon(expanded ? *icons->chevronDownIcon() : *icons->chevronRightIcon());
    panel->setVisible(expanded);
}

wxIconButton* newInfoButton(QWidget* parent, const QStringList& toolTipLines)
{
    auto* info = new wxIconButton(parent, QStringLiteral(":/Icons/Assets/Icons/Training/info.svg"), 1, QSize(20, 20));
    info->setFixedSize(20, 20);
    info->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    info->setToolTip(toolTipLines.join(QLatin1Char('\n')));
    return info;
}

void handleGenAIPageKey(QKeyEvent* event, const char* pageName)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug().noquote() << QStringLiteral("Enter key pressed in %1!").arg(QLatin1String(pageName));
        event->ignore();
        return;
    }
    event->accept();
}

QLocale genAINumberLocale()
{
    // Rejecting separators makes 1,234 unreadable instead of 1234; omitting them keeps written
    // numbers readable by the same locale.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

int readIntField(const QString& text)
{
    bool ok = false;
    // A text such as 1.5 is no integer and gives 0, which a caller cannot tell from a typed 0.
    const int value = genAINumberLocale().toInt(text, &ok);
    return ok ? value : 0;
}

double readDoubleField(const QString& text, bool* ok)
{
    bool read = false;
    const double value = genAINumberLocale().toDouble(text, &read);
    if (ok)
        *ok = read;
    return read ? value : 0.0;
}

} // namespace oxel_gui
