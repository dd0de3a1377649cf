/*
 * Paints a shape's outline, inside and optional handles from plain data, and compares two such
 * bodies to tell whether they would draw the same.
 */
#include "annotation/canvas/ShapeBody.h"

#include "annotation/canvas/ResizeBoxes.h"

#include <QPainter>
#include <QPen>

namespace oxel_gui {

QRectF ShapeBody::bounds() const
{
    return kind == Polygon ? polygon.boundingRect() : rect.normalized();
}

bool ShapeBody::sameOutlineAs(const ShapeBody& other) const
{
    if (kind != other.kind || color != other.color || filled != other.filled)
        return false;
    if (kind == Rectangle)
        return rect == other.rect;
    // Comparing the node buffers' addresses avoids walking the nodes; equal coordinates in
    // separate buffers count as different.
    return polygon.constData() == other.polygon.constData() &&
           polygon.size() == other.polygon.size();
}

void paintShapeBody(QPainter* painter, const ShapeBody& body, double handleSide)
{
    QColor line = body.color;
    line.setAlpha(255);
    QPen pen(QBrush(line), kShapePenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width in screen pixels at any zoom.
    pen.setCosmetic(true);
    painter->setPen(pen);
    if (body.filled) {
        QColor fill = body.color;
        fill.setAlpha(60);
        painter->setBrush(fill);
    } else {
        painter->setBrush(Qt::NoBrush);
    }
    if (body.kind == ShapeBody::Polygon)
        painter->drawPolygon(body.polygon, Qt::OddEvenFill);
    else
        painter->drawRect(body.rect);
    // With the default handleSide of 0 no handles are drawn, even if the body asks for them.
    if (body.handles && handleSide > 0)
        paintHandleSquares(painter, handleSquares(body.bounds(), handleSide));
    painter->setPen(Qt::NoPen);
}

} // namespace oxel_gui
