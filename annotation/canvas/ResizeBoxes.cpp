/*
 * Computes and paints the four corner handles, which sit outside the outline so that they do not
 * cover it.
 */
#include "annotation/canvas/ResizeBoxes.h"

#include <QPainter>
#include <QPen>

namespace oxel_gui {

// Bounds from (0,0) to (100,50) with e = 10 put the top-left square at (-10,-10) to (0,0) and the
// bottom-right one at (100,50) to (110,60).
std::array<QRectF, 4> handleSquares(const QRectF& bounds, double e)
{
    const QRectF r = bounds.normalized();
    return {QRectF(r.topLeft() - QPointF(e, e), r.topLeft()),
            QRectF(r.topRight() + QPointF(0, -e), r.topRight() + QPointF(e, 0)),
            QRectF(r.bottomLeft() + QPointF(-e, 0), r.bottomLeft() + QPointF(0, e)),
            QRectF(r.bottomRight(), r.bottomRight() + QPointF(e, e))};
}

void paintHandleSquares(QPainter* painter, const std::array<QRectF, 4>& squares)
{
    QPen pen(QBrush(QColor(0, 0, 0, 255)), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::white);
    for (const QRectF& square : squares)
        painter->drawRect(square);
}

void ResizeBoxes::paintBoxes(QPainter* painter) const
{
    paintHandleSquares(painter, {topLeftBox, topRightBox, bottomLeftBox, bottomRightBox});
}

} // namespace oxel_gui
