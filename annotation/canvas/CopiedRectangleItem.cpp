/*
 * Draws a rectangle copy as a borderless tinted fill and moves it by its centre.
 */
#include "annotation/canvas/CopiedRectangleItem.h"

#include <QPainter>

namespace oxel_gui {

CopiedRectangleItem::CopiedRectangleItem(QGraphicsScene* scene, const RectangleItem& source)
    : RectangleItem(scene, source)
{
}

CopiedRectangleItem::~CopiedRectangleItem() = default;

void CopiedRectangleItem::moveCenterTo(QPointF p)
{
    // A centre at (10, 20) and p at (15, 18) give a shift of (5, -2).
    const QPointF shift = p - rect().center();
    translate(shift.x(), shift.y());
    keepRectInside();
}

void CopiedRectangleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QColor fill = color();
    // Alpha 90 of 255 is about 35 percent, so what lies beneath stays visible.
    fill.setAlpha(90);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRect(rect());
}

} // namespace oxel_gui
