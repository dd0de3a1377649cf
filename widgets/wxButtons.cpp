/*
 * Buttons that differ mainly in how they are styled. The dialog buttons pick their look through
 * the dynamic property "type", which style sheet rules can select on; Qt does not reapply such
 * rules when a property changes, so the setters call repolish after writing it. wxTextButton
 * instead builds a sheet of its own from its text colour and alignment.
 */
#include "widgets/wxButtons.h"
#include <QVariant>

#include "core/Fonts.h"
#include "widgets/StyleHelpers.h"

namespace oxel_gui {

wxButtonGreen::wxButtonGreen(const QString& text, QWidget* parent) : QPushButton(parent)
{
    setProperty("type", "green_button");
    setText(text);
    setMinimumSize(171, 40);
}

wxButtonRed::wxButtonRed(const QString& text, QWidget* parent) : QPushButton(parent)
{
    setProperty("type", "transparent_button");
    setText(text);
    setFixedSize(171, 40);
}

void wxButtonRed::setRed(bool red)
{
    setProperty("type", red ? "red_button" : "transparent_button");
    repolish(this);
}

wxButtonBlue::wxButtonBlue(const QString& text, QWidget* parent) : QPushButton(parent)
{
    setProperty("type", "transparent_button");
    setText(text);
}

void wxButtonBlue::setBlue(bool blue)
{
    setProperty("type", blue ? "blue_button" : "transparent_button");
    repolish(this);
}

wxButton::wxButton(QWidget* parent, const QString& text) : QPushButton(parent)
{
    setText(text);
    setFont(loadInterFonts()->interFontFamily(QFont::Normal, 11));
    setFixedHeight(50);
    setMinimumWidth(171);
    setFlat(true);
}

wxTextButton::wxTextButton(QWidget* parent, const QString& text, Qt::Alignment alignment,
                           const QString& textColor)
    : QPushButton(parent), m_textColor(textColor), m_alignment(alignment)
{
    setText(text);
    setProperty("type", "button");
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab like every other button, but a click leaves the focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    // Builds the first sheet from m_textColor and m_alignment, which the initialiser list has
    // already set.
    setBackgroundColor(QStringLiteral("transparent"));
}

QString wxTextButton::alignmentWord(Qt::Alignment alignment)
{
    // The whole flag value is compared; 132 is AlignCenter (AlignHCenter 4 + AlignVCenter 128). A
    // combination such as AlignRight with AlignVCenter, 130, therefore falls to the default.
    switch (int(alignment)) {
    case 1:
        return QStringLiteral("left");
    case 2:
        return QStringLiteral("right");
    case 132:
        return QStringLiteral("center");
    default:
        return QStringLiteral("left");
    }
}

void wxTextButton::setBackgroundColor(const QString& color)
{
    const QString a = alignmentWord(m_alignment);
    // Replaces the whole sheet, with both colours pasted in as written, so they must be valid
    // style sheet colours. The pressed rule follows the hover rule because a button pressed by
    // mouse is hovered too and, at equal weight, the later rule wins.
    setStyleSheet(QStringLiteral("QPushButton{text-align: ") + a + QStringLiteral(";background-color: ")
                  + color + QStringLiteral(";color: ") + m_textColor
                  + QStringLiteral(";}QPushButton::hover{text-align: ") + a
                  + QStringLiteral(";background-color: ") + color
                  + QStringLiteral(";color: rgb(212,212,212);}QPushButton::pressed{text-align: ") + a
                  + QStringLiteral(";background-color: ") + color
                  + QStringLiteral(";color: rgb(170,170,170);}")
                  // Where Tab has put the keyboard.
                  + QStringLiteral("QPushButton:focus{text-decoration: underline;}"));
}

} // namespace oxel_gui
