#include "annotation/canvas/CopiedRectangleItem.h"

#include "annotation/canvas/ImageCoordinates.h"

#include <QPainter>

namespace oxel_gui {

CopiedRectangleItem::CopiedRectangleItem(QGraphicsScene* scene, const RectangleItem& source)
    : RectangleItem(scene, source)
{
}

CopiedRectangleItem::~CopiedRectangleItem() = default;

void CopiedRectangleItem::moveCenterTo(QPointF p)
{
    const QPointF shift = p - rect().center();
    translate(shift.x(), shift.y());
    keepCopyInside();
}

void CopiedRectangleItem::keepCopyInside()
{
    if (imageHalfSize(this).x() == 0)
        return;
    keepInsideImage(rect());
}

QVariant CopiedRectangleItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionHasChanged && scene())
        keepCopyInside();
    return QGraphicsItem::itemChange(change, value);
}

void CopiedRectangleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QColor fill = color();
    fill.setAlpha(90);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRect(rect());
}

} // namespace oxel_gui
