/*
 * Implements an icon button whose look follows a "type" property and which drives an attached tool
 * tip. Both constructors end in init(), which sets the sizes and the type. When the mouse enters,
 * event() asks toolTipPosition() for a place, moves the tip there and shows it; leaving hides it.
 */
#include "widgets/wxIconButton.h"

#include "widgets/StyleHelpers.h"
#include "widgets/wxToolTip.h"

#include <QVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace oxel_gui {

wxIconButton::wxIconButton(QWidget* parent, const QIcon& icon, int type, const QSize& iconSize)
    : QPushButton(parent)
{
    setIcon(icon);
    init(iconSize, type);
}

wxIconButton::wxIconButton(QWidget* parent, const QString& imageFile, int type,
                           const QSize& iconSize, const QString& disabledImageFile)
    : QPushButton(parent)
{
    QIcon icon;
    icon.addFile(imageFile, iconSize, QIcon::Normal);
    if (!disabledImageFile.isEmpty())
        icon.addFile(disabledImageFile, iconSize, QIcon::Disabled);
    setIcon(icon);
    init(iconSize, type);
}

void wxIconButton::init(const QSize& iconSize, int type)
{
    setIconSize(iconSize);
    setMinimumSize(28, 28);
    setType(type);
}

const char* wxIconButton::typeName(int type)
{
    switch (type) {
    case 1:
        return "icon_button2";
    case 2:
        return "icon_button_transparent";
    case 3:
        return "icon_button_checkable";
    case 4:
        return "prediction";
    default:
        return "icon_button";
    }
}

void wxIconButton::setType(int type)
{
    // A changed property does not restyle a widget by itself, hence the repolish after it.
    setProperty("type", typeName(type));
    repolish(this);
}

void wxIconButton::setToolTipWidget(wxToolTip* toolTip)
{
    // Held in a QPointer, so a deleted tip reads as null and hovering then does nothing extra.
    m_toolTip = toolTip;
}

wxToolTip* wxIconButton::toolTipWidget() const
{
    return m_toolTip;
}

// Works in global coordinates. A button 28 wide at x = 500 with a tip 120 wide and a limit of 600
// would end at 619, so x becomes 408 and the tip ends at 527, the button's last pixel.
QPoint wxIconButton::toolTipPosition() const
{
    QPoint p = mapToGlobal(QPoint(0, 0));
    p.ry() += height() + 10;
    if (!m_toolTip)
        return p;
    // A tip not shown yet has no size of its own: it takes its hint on show.
    const QSize tip = m_toolTip->testAttribute(Qt::WA_Resized)
                          ? m_toolTip->size()
                          : m_toolTip->sizeHint().expandedTo(m_toolTip->minimumSize());
    const QScreen* shown = screen();
    const QRect room = shown ? shown->availableGeometry() : QRect(p, tip);
    // QRect::right() is the last pixel inside, which explains the -1 and +1 in the sums below.
    int right = room.right();
    if (const QWidget* owner = m_toolTip->parentWidget())
        right = std::min(right, owner->mapToGlobal(owner->rect().topRight()).x());
    // Past the owner's right edge the tip ends where the button ends.
    if (p.x() + tip.width() - 1 > right)
        p.rx() += width() - tip.width();
    // Never off the screen: above the button when there is no room below.
    if (p.y() + tip.height() - 1 > room.bottom())
        p.ry() = mapToGlobal(QPoint(0, 0)).y() - 10 - tip.height();
    // A last clamp to the screen; for a tip wider than the screen the left edge wins.
    p.rx() = std::max(room.left(), std::min(p.x(), room.right() - tip.width() + 1));
    p.ry() = std::max(room.top(), std::min(p.y(), room.bottom() - tip.height() + 1));
    return p;
}

bool wxIconButton::event(QEvent* event)
{
    if (m_toolTip) {
        if (event->type() == QEvent::Enter) {
            // Placed anew on each entry, since the button may have moved.
            m_toolTip->move(toolTipPosition());
            m_toolTip->show();
        } else if (event->type() == QEvent::Leave) {
            m_toolTip->hide();
        }
    }
    return QPushButton::event(event);
}

} // namespace oxel_gui
