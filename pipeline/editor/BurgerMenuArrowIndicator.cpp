/*
 * Shows a small arrow to the left of an anchor point, swinging sideways on a repeating timer until
 * a second, single-shot timer deletes the widget. Code that keeps a pointer to it must expect it
 * to vanish.
 */
#include "pipeline/editor/BurgerMenuArrowIndicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace oxel_train_gui {

BurgerMenuArrowIndicator::BurgerMenuArrowIndicator(QWidget* parent, const QPoint& anchor)
    : QWidget(parent), m_anchor(anchor)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(30, 20);
    // The tip ends 4 pixels left of the anchor: for (100, 50) the 30 by 20 widget sits at (66,
    // 40).
    move(m_anchor.x() - width() - 4, m_anchor.y() - height() / 2);
    m_animation = new QTimer(this);
    m_animation->setInterval(30);
    connect(m_animation, &QTimer::timeout, this, &BurgerMenuArrowIndicator::step);
    m_animation->start();
    m_lifetime = new QTimer(this);
    m_lifetime->setSingleShot(true);
    connect(m_lifetime, &QTimer::timeout, this, &QObject::deleteLater);
    m_lifetime->start(3000);
    show();
    raise();
}

void BurgerMenuArrowIndicator::step()
{
    m_phase = (m_phase + 1) % 20;
    // One swing takes 20 steps of 30 ms. The offset reaches 3 at phase 5 and -3 at phase 15; the
    // cast drops fractions, so phase 1 gives 0.
    const int dx = static_cast<int>(3 * std::sin(m_phase * M_PI / 10));
    move(m_anchor.x() + dx - width() - 4, m_anchor.y() - height() / 2);
}

void BurgerMenuArrowIndicator::paintEvent(QPaintEvent*)
{
    const qreal w = width(), h = height();
    QPainterPath arrow;
    arrow.moveTo(w, h / 2);
    arrow.lineTo(w / 2, 0);
    arrow.lineTo(w / 2, 0.3 * h);
    arrow.lineTo(0, 0.3 * h);
    arrow.lineTo(0, 0.7 * h);
    arrow.lineTo(w / 2, 0.7 * h);
    arrow.lineTo(w / 2, h);
    arrow.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(QStringLiteral("#E53935")));
    painter.drawPath(arrow);
}

} // namespace oxel_train_gui
