/*
 * Keeps a checkable push button's icon in step with its state by two routes. setCheckedMode stores
 * the mode, moves the checked state and then picks the icon for the mode; a click arrives through
 * toggled and picks the icon from the checked state alone. Both record the state in
 * m_knownChecked, so checkStateSet can tell a real change from a repeated call.
 */
#include "widgets/wxCheckBox.h"
#include <QVariant>

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/StyleHelpers.h"

namespace oxel_gui {

wxCheckBox::wxCheckBox(QWidget* parent, const QString& text) : QPushButton(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    blue = false;
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setProperty("type", "check_box");
    // Must precede any setChecked(true), which Qt ignores on a button that is not checkable.
    setCheckable(true);
    setCheckedMode(Qt::Unchecked);
    connect(this, &QPushButton::toggled, this, &wxCheckBox::slotUpdateIcon);
    setIconSize(QSize(32, 32));
    setFont(fonts->interFontFamily(QFont::Normal, 10));
}

const QIcon& wxCheckBox::checkedIcon() const
{
    IconRegistry* icons = IconRegistry::instance();
    return blue ? *icons->checkboxSelectedBlueIcon() : *icons->checkboxSelectedIcon();
}

void wxCheckBox::showModeIcon(int mode)
{
    IconRegistry* icons = IconRegistry::instance();
    switch (mode) {
    case Qt::Unchecked:
        setIcon(*icons->checkboxUnselectedIcon());
        break;
    case Qt::PartiallyChecked:
        setIcon(*icons->checkboxHalfselectedIcon());
        break;
    case Qt::Checked:
        setIcon(checkedIcon());
        break;
    default:
        break;
    }
}

void wxCheckBox::setCheckedMode(bool state)
{
    setCheckedMode(state ? Qt::Checked : Qt::Unchecked);
}

void wxCheckBox::switchCheckedMode()
{
    // Goes by the checked state, not the mode: a partially checked box counts as unchecked, so it
    // turns to Checked first and to Unchecked on the next call.
    setCheckedMode(isChecked() ? Qt::Unchecked : Qt::Checked);
}

void wxCheckBox::setCheckedMode(Qt::CheckState state)
{
    m_mode = state;
    if (state == Qt::Unchecked || state == Qt::PartiallyChecked)
        setChecked(false);
    else if (state == Qt::Checked)
        setChecked(true);
    // After the toggled signal, so a partially checked box keeps the half icon.
    showModeIcon(state);
    m_knownChecked = isChecked();
}

void wxCheckBox::updateIcon()
{
    showModeIcon(m_mode);
}

void wxCheckBox::slotUpdateIcon(bool)
{
    if (isChecked())
        setIcon(checkedIcon());
    else
        setIcon(*IconRegistry::instance()->checkboxUnselectedIcon());
    m_knownChecked = isChecked();
}

void wxCheckBox::checkStateSet()
{
    // With the toggled signal blocked the icon would keep showing the old
    // state. A call that changes nothing keeps the icon (a half one too).
    if (isChecked() != m_knownChecked)
        slotUpdateIcon(isChecked());
}

void wxCheckBox::setHighlighted(bool highlighted)
{
    setProperty("selection", highlighted ? QStringLiteral("highlight") : QString());
    // Property selectors are not evaluated again by the property change alone.
    repolish(this);
}

} // namespace oxel_gui
