#include "widgets/wxIconButton.h"

#include "widgets/StyleHelpers.h"
#include "widgets/wxToolTip.h"

#include <QVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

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
    setProperty("type", typeName(type));
    repolish(this);
}

void wxIconButton::setToolTipWidget(wxToolTip* toolTip)
{
    m_toolTip = toolTip;
}

wxToolTip* wxIconButton::toolTipWidget() const
{
    return m_toolTip;
}

QPoint wxIconButton::toolTipPosition() const
{
    QPoint p = mapToGlobal(QPoint(0, 0));
    p.ry() += height() + 10;
    if (!m_toolTip)
        return p;
    const QWidget* owner = m_toolTip->parentWidget();
    int right;
    int left;
    if (owner) {
        right = owner->mapToGlobal(owner->rect().topRight()).x();
        left = owner->mapToGlobal(pos()).x();
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        right = screen ? screen->geometry().right() : p.x() + m_toolTip->width();
        left = p.x();
    }
    if (left + m_toolTip->width() > right)
        p.rx() += width() - m_toolTip->width();
    return p;
}

bool wxIconButton::event(QEvent* event)
{
    if (m_toolTip) {
        if (event->type() == QEvent::Enter) {
            m_toolTip->move(toolTipPosition());
            m_toolTip->show();
        } else if (event->type() == QEvent::Leave) {
            m_toolTip->hide();
        }
    }
    return QPushButton::event(event);
}

} // namespace oxel_gui
