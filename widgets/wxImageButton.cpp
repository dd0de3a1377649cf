/*
 * Shows one of up to three images on a flat tool button and swaps them as the mouse comes and
 * goes. The constructor loads the images and shows the normal one; afterwards event() chooses by
 * hover event and enabled state, and showIcon() applies the choice. Enabling or disabling the
 * button swaps nothing by itself, which is what refreshIcon() is for.
 */
#include "widgets/wxImageButton.h"

#include "core/Fonts.h"

#include <QEvent>
#include <QPixmap>

namespace oxel_gui {

namespace {
std::unique_ptr<QIcon> iconFromPath(const QString& path)
{
    // Only an empty path counts as absent: one that fails to load still gives a non-null pointer,
    // to an empty icon.
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<QIcon>(QPixmap(path));
}
} // namespace

wxImageButton::wxImageButton(const QSize& buttonSize, const QString& normalPath,
                             const QString& hoverPath, const QString& disabledPath,
                             const QSize& iconSize)
    : QToolButton(nullptr)
{
    setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(buttonSize);
    resize(buttonSize);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A thin frame while Tab has put the keyboard on it (a click leaves
    // the focus where it was).
    setStyleSheet(QStringLiteral("QToolButton { background-color: transparent; border: none; }"
                                 "QToolButton:focus { border: 1px solid rgb(5, 118, 185); border-radius: 4px; }"));
    // Hover enter, move and leave drive the image switch.
    setAttribute(Qt::WA_Hover);
    setIcons(normalPath, hoverPath, disabledPath);
    if (m_normal) {
        setIcon(*m_normal);
        setIconSize(iconSize);
    }
}

void wxImageButton::setIcons(const QString& normalPath, const QString& hoverPath,
                             const QString& disabledPath)
{
    // Frees the old icons, so pointers obtained from normalIcon(), hoverIcon() or disabledIcon()
    // must not be kept across this call.
    m_normal = iconFromPath(normalPath);
    m_hover = iconFromPath(hoverPath);
    m_disabled = iconFromPath(disabledPath);
}

void wxImageButton::showIcon(const QIcon* icon)
{
    // With a null icon the previous image stays, so a button without a disabled image keeps the
    // one it had.
    if (icon)
        setIcon(*icon);
}

void wxImageButton::refreshIcon()
{
    showIcon(isEnabled() ? m_normal.get() : m_disabled.get());
}

bool wxImageButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        showIcon(isEnabled() ? m_normal.get() : m_disabled.get());
        return true;
    case QEvent::HoverMove:
        showIcon(isEnabled() ? m_hover.get() : m_disabled.get());
        return true;
    default:
        return QToolButton::event(event);
    }
}

} // namespace oxel_gui
