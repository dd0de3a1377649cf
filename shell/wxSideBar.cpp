/*
 * Paints the side bar's buttons and stacks them in two groups inside the column. A button picks
 * its icon and caption colour from two flags, checked and hovered; a click only emits
 * signalChecked, and the look changes when setActive is called back. The bar keeps its widgets in
 * m_buttons and works out their heights and places from the parent's height, both when a widget is
 * added and in fitToParent. The order of adding is therefore the order of stacking.
 */
#include "shell/wxSideBar.h"

#include <QPainter>
#include <algorithm>
#include <QSvgRenderer>

#include "core/Fonts.h"

namespace {
constexpr int kBarWidth = 76;
// The part of the parent's height that lies above the bar. wxTitleBar fixes its own height to the
// same 76, so the two have to change together.
constexpr int kTitleHeight = 76;
constexpr int kButtonSize = 76;
// Below this a button's icon and caption no longer fit one above the other.
constexpr int kMinButtonHeight = 52;
} // namespace

wxSideBarButton::wxSideBarButton(QWidget* parent, const QString& caption, const QString& iconPath,
                                 int alignment, int index)
    : QPushButton(parent),
      m_caption(caption),
      m_normalIcon(iconPath),
      m_hoverIcon(iconVariant(iconPath, QStringLiteral("hover"))),
      m_checkedIcon(iconVariant(iconPath, QStringLiteral("checked"))),
      m_alignment(alignment),
      m_index(index)
{
    // The width stays at 76 for good, but layoutButtons may later replace the height with a
    // smaller fixed one.
    setFixedSize(76, 76);
    setContentsMargins(0, 0, 0, 0);
    setObjectName(QStringLiteral("sideBarButton_") + caption);
    connect(this, &QPushButton::clicked, this, &wxSideBarButton::slotOnClicked);
}

// "home.svg" with the suffix "hover" gives "home_hover.svg". The first dot counts, so a path with
// an earlier dot, as in "a.b.svg", gives "a_hover.b.svg".
QString wxSideBarButton::iconVariant(const QString& path, const QString& suffix)
{
    const int dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return path;
    QString result = path;
    result.insert(dot, QLatin1Char('_') + suffix);
    return result;
}

// Touches this button alone: whoever activates one button has to deactivate the one before it.
void wxSideBarButton::setActive(bool active)
{
    m_checked = active;
    update();
}

QString wxSideBarButton::currentIconPath() const
{
    // Checked is tested before hovered, so the active button keeps its look under the mouse.
    // currentTextColor tests in the same order, which keeps icon and caption in step.
    if (m_checked)
        return m_checkedIcon;
    if (m_hovered)
        return m_hoverIcon;
    return m_normalIcon;
}

QColor wxSideBarButton::currentTextColor() const
{
    if (m_checked)
        return QColor(67, 189, 67);
    if (m_hovered)
        return QColor(222, 222, 222);
    return QColor(154, 157, 161);
}

void wxSideBarButton::slotOnClicked()
{
    // Passes the button itself, so one slot can serve the whole bar and tell the buttons apart by
    // index().
    emit signalChecked(this);
}

void wxSideBarButton::enterEvent(QEvent*)
{
    m_hovered = true;
    update();
}

void wxSideBarButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void wxSideBarButton::paintEvent(QPaintEvent*)
{
    // The base class does not paint here, so the button has no frame or background of its own and
    // the bar's colour shows through.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = loadInterFonts()->interFontFamily(63, 6);
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(font);

    // A button the bar had to shorten keeps icon and caption centred.
    const int shift = (height() - kButtonSize) / 2;
    // The file is loaded again at each paint, which is why a change of state needs no more than
    // update().
    QSvgRenderer renderer(currentIconPath());
    // At full height shift is 0 and the icon covers y 18 to 44. At 52 pixels shift is -12: the
    // icon covers 6 to 32 and the caption is centred on y 40 instead of 52.
    renderer.render(&painter, QRectF(width() / 2 - 13, 18 + shift, 26, 26));

    painter.setPen(currentTextColor());
    painter.drawText(QRect(0, 27 + shift, 76, 50), Qt::AlignCenter, m_caption);
}

namespace oxel_gui {

wxSideBar::wxSideBar(QWidget* parent) : wxBar(parent)
{
    setObjectName(QStringLiteral("sideBar"));
    setFixedWidth(kBarWidth);
    m_backgroundColor = QColor(28, 31, 35);
}

wxSideBar::~wxSideBar()
{
    for (QWidget* button : m_buttons)
        button->deleteLater();
    m_buttons.clear();
}

// Takes the widget over as a child; null is ignored. Qt hides a widget when its parent changes,
// hence the show() before the layout.
void wxSideBar::addButton(QWidget* button)
{
    if (!button)
        return;
    button->setParent(this);
    button->show();
    m_buttons.append(button);
    layoutButtons();
}

void wxSideBar::layoutButtons()
{
    if (m_buttons.isEmpty())
        return;
    // Without a parent the title height is added here and taken off again below, so the room is
    // just the bar's own height.
    const int parentHeight = parentWidget() ? parentWidget()->height() : height() + kTitleHeight;
    const int room = parentHeight - kTitleHeight;

    // When the full-size buttons do not fit (1366 x 768 has room for nine of
    // them), every side-bar button gets the same shorter height, so the two
    // groups never meet.
    int sideBarButtons = 0;
    int otherHeight = 0;
    for (QWidget* widget : m_buttons) {
        if (qobject_cast<wxSideBarButton*>(widget))
            ++sideBarButtons;
        else
            otherHeight += widget->height();
    }
    if (sideBarButtons > 0) {
        // Starts from the full size each time, so shortened buttons grow back when the window
        // does.
        int buttonHeight = kButtonSize;
        // At a parent height of 768 the room is 692. Ten buttons would need 760, so each gets 692
        // / 10 = 69; rounding down keeps their sum within the room.
        if (otherHeight + sideBarButtons * kButtonSize > room)
            buttonHeight = std::max(kMinButtonHeight, (room - otherHeight) / sideBarButtons);
        for (QWidget* widget : m_buttons)
            if (qobject_cast<wxSideBarButton*>(widget) && widget->height() != buttonHeight)
                widget->setFixedHeight(buttonHeight);
    }

    int bottom = parentHeight - m_buttons.first()->height() - kTitleHeight;
    int top = 0;
    for (QWidget* widget : m_buttons) {
        auto* button = qobject_cast<wxSideBarButton*>(widget);
        // A widget that is not a wxSideBarButton goes to the top group and keeps its own height.
        const bool inTopGroup = !button || button->alignment() != Qt::AlignBottom;
        if (inTopGroup) {
            widget->move(0, top);
            top += widget->height();
        }
    }
    // In a window too low even for the shortened buttons the bottom group
    // follows the top one rather than covering it.
    int bottomGroupHeight = 0;
    for (QWidget* widget : m_buttons) {
        auto* button = qobject_cast<wxSideBarButton*>(widget);
        if (button && button->alignment() == Qt::AlignBottom)
            bottomGroupHeight += widget->height();
    }
    // The sum of bottom and the first height is the room. With a room of 400, six top and four
    // bottom buttons of 52, 400 - 208 = 192 lies above the top group's end at 312. So bottom
    // becomes 312 + 208 - 52 = 468, and the four land at 468, 416, 364 and 312.
    if (bottomGroupHeight > 0 && bottom + m_buttons.first()->height() - bottomGroupHeight < top)
        bottom = top + bottomGroupHeight - m_buttons.first()->height();
    for (QWidget* widget : m_buttons) {
        auto* button = qobject_cast<wxSideBarButton*>(widget);
        if (button && button->alignment() == Qt::AlignBottom) {
            widget->move(0, bottom);
            bottom -= widget->height();
        }
    }
}

void wxSideBar::fitToParent()
{
    if (QWidget* parent = parentWidget()) {
        move(0, kTitleHeight);
        resize(kBarWidth, parent->height() - kTitleHeight);
    }
    layoutButtons();
}

void wxSideBar::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    wxBar::mousePressEvent(event);
}

void wxSideBar::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class gets the event, as a widget
        // takes only one active painter at a time.
        QPainter painter(this);
        painter.fillRect(rect(), QColor(28, 31, 35));
        painter.setPen(QColor(55, 58, 61));
        painter.drawLine(rect().topRight(), rect().bottomRight());
    }
    QWidget::paintEvent(event);
}

} // namespace oxel_gui
