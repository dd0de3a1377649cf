#include "annotation/canvas/CopiedPolygonItem.h"

#include "annotation/canvas/ImageCoordinates.h"

#include <QDebug>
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
    keepCopyInside();
}

void CopiedPolygonItem::keepCopyInside()
{
    if (imageHalfSize(this).x() == 0) {
        qDebug() << "switching images";
        return;
    }
    if (!outline()) {
        qDebug() << "polygon does not exist";
        return;
    }
    keepInsideImage(outline()->boundingRect());
}

QVariant CopiedPolygonItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionHasChanged && scene())
        keepCopyInside();
    return QGraphicsItem::itemChange(change, value);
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
