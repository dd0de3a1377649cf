/*
 * Paints a switch whose look follows the checked state inherited from QAbstractButton. A change of
 * state emits toggled, which first starts the animation in onToggled() and is then passed on as
 * buttonToggled. The animation writes the offset property, and each write asks for a repaint;
 * paintEvent() takes the knob's place from knobCenter(), not from the offset.
 */
#include "widgets/wxToggleButton.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace oxel_gui {

wxToggleButton::wxToggleButton(QWidget* parent, const QSize& size, const QColor& knobColor,
                               const QColor& onColor, const QColor& offColor)
    : QAbstractButton(parent),
      m_diameter(qMin(size.width(), size.height()) - 4),
      m_size(size),
      m_knobBrush(knobColor, Qt::SolidPattern),
      m_onBrush(onColor, Qt::SolidPattern),
      m_onColor(onColor),
      m_offColor(offColor),
      m_animation(new QPropertyAnimation(this, "offset", this))
{
    m_offset = m_diameter / 2;
    // The drawing is laid out on the given size, before any layout runs.
    resize(size);
    update();
    setCheckable(true);
    // Connected before the forwarding signal, so the animation is already running when receivers
    // of buttonToggled are called.
    connect(this, &QAbstractButton::toggled, this, &wxToggleButton::onToggled);
    connect(this, &QAbstractButton::toggled, this, &wxToggleButton::buttonToggled);
}

void wxToggleButton::setOffset(int offset)
{
    m_offset = offset;
    update();
}

// The on state alone uses this brush; the off track is painted from m_offColor.
void wxToggleButton::setBrush(const QBrush& brush)
{
    m_onBrush = brush;
}

QSize wxToggleButton::sizeHint() const
{
    return m_size;
}

QPoint wxToggleButton::knobCenter() const
{
    // For a 50 x 24 switch the diameter is 20 and r is 10: the centre is at x 38 when on and 12
    // when off, leaving 2 pixels round the knob.
    const int r = m_diameter / 2;
    return isChecked() ? QPoint(width() - 2 - r, height() / 2) : QPoint(r + 2, height() / 2);
}

void wxToggleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int r = height() / 2;
    painter.setBrush(isChecked() ? m_onBrush : QBrush(m_offColor, Qt::SolidPattern));
    painter.drawRoundedRect(QRect(0, 0, width(), height()), r, r);
    // The knob sits at its end position as soon as the state changes; the
    // animation of `offset` only drives repaints.
    painter.setBrush(m_knobBrush);
    const int k = m_diameter / 2;
    painter.drawEllipse(knobCenter(), k, k);
}

void wxToggleButton::onToggled(bool checked)
{
    // A quick second toggle can arrive within the 120 ms, so the running animation is stopped
    // before it gets new end points.
    m_animation->stop();
    m_animation->setDuration(120);
    if (checked) {
        m_animation->setStartValue(m_diameter / 2);
        m_animation->setEndValue(width() - m_diameter / 2);
    } else {
        m_animation->setStartValue(m_offset);
        m_animation->setEndValue(m_diameter / 2);
    }
    m_animation->start();
}

} // namespace oxel_gui
