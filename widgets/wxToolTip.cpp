/*
 * Shows one or two labels in a frameless tool tip window with a painted background. Both
 * constructors make their labels and call build(), which creates the layout they then fill. m_fill
 * chooses the background: a light rounded box, or whatever the style sheet says once setDark() or
 * setFilled(false) has turned the fill off.
 */
#include "widgets/wxToolTip.h"

#include <QVariant>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace oxel_gui {

wxToolTip::wxToolTip(const QString& title, const QString& text, QWidget* parent, bool translucent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    m_top = new QLabel(title, this);
    m_top->setProperty("type", "toolTipTop");
    m_bottom = new QLabel(text, this);
    m_bottom->setProperty("type", "toolTipBottom");
    build(translucent);
    // build() has to come first, as it creates m_layout.
    m_layout->addWidget(m_top);
    m_layout->addWidget(m_bottom);
    setMinimumSize(234, 84);
}

// No second label is made here, which is why setDark() tests m_bottom.
wxToolTip::wxToolTip(const QString& text, QWidget* parent, bool translucent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    m_top = new QLabel(text, this);
    m_top->setProperty("type", "toolTipTop");
    build(translucent);
    m_layout->addWidget(m_top);
    setMinimumSize(234, 54);
}

void wxToolTip::build(bool translucent)
{
    m_fill = true;
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 6, 16, 6);
    // Stays hidden until its user shows it.
    hide();
}

void wxToolTip::setFilled(bool fill)
{
    m_fill = fill;
    update();
}

void wxToolTip::setDark()
{
    // With the fill left on, paintEvent() would paint the light box and skip the style sheet's
    // background.
    setFilled(false);
    setStyleSheet(QStringLiteral("background-color: #101317"));
    m_top->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    if (m_bottom)
        m_bottom->setStyleSheet(QStringLiteral("color: #909193;"));
}

void wxToolTip::paintEvent(QPaintEvent* event)
{
    // A QWidget subclass with its own paintEvent() must draw PE_Widget itself for a style sheet
    // background to appear. The block ends this painter before the next one opens on the same
    // widget.
    if (!m_fill) {
        QStyleOption option;
        option.initFrom(this);
        QPainter sheet(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &sheet, this);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fill)
        painter.setBrush(QColor(250, 248, 240, 255));
    painter.setPen(Qt::transparent);
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 5, 5);
    painter.end();
    QWidget::paintEvent(event);
}

} // namespace oxel_gui
