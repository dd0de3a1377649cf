/*
 * Draws a polygon copy as a flat see-through fill with no border, and moves it so that its
 * bounding box is centred on a given point.
 */
#include "annotation/canvas/CopiedPolygonItem.h"

#include <QPainter>

namespace oxel_gui {

CopiedPolygonItem::CopiedPolygonItem(QGraphicsScene* scene, const PolygonItem& source)
    : PolygonItem(scene, source)
{
}

CopiedPolygonItem::~CopiedPolygonItem() = default;

void CopiedPolygonItem::moveCenterTo(QPointF p)
{
    if (const QPolygonF* nodes = outline()) {
        const QPointF shift = p - nodes->boundingRect().center();
        translate(shift.x(), shift.y());
    }
    // Runs after the shift, so near the picture's edge the centre can end up away from p.
    keepOutlineInside();
}

void CopiedPolygonItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!outline())
        return;
    QColor fill = color();
    fill.setAlpha(90);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawPolygon(*outline(), Qt::OddEvenFill);
}

} // namespace oxel_gui
