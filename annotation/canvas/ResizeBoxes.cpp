#include "annotation/canvas/ResizeBoxes.h"

#include <QPainter>
#include <QPen>

namespace oxel_gui {

void ResizeBoxes::paintBoxes(QPainter* painter) const
{
    QPen pen(QBrush(QColor(0, 0, 0, 255)), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::white);
    painter->drawRect(topLeftBox);
    painter->drawRect(topRightBox);
    painter->drawRect(bottomLeftBox);
    painter->drawRect(bottomRightBox);
}

} // namespace oxel_gui
