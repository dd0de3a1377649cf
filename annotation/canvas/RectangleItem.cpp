/*
 * Holds a rectangle in item coordinates with the scene origin at the centre of the picture. WKT
 * comes in through the constructor or setWkt, which shift it by minus half the picture size;
 * toGeometry and pixelRect add that half and the item's position back. Dragging the item changes
 * its position, while handle drags and translate change m_rect, so the real place is the sum of
 * both. The handle squares saved by paint are what the next press is tested against.
 */
#include "annotation/canvas/RectangleItem.h"

#include "annotation/canvas/ImageCoordinates.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace oxel_gui {

namespace {

// Spans the first and the third point of a WKT ring (opposite corners),
// normalised whichever corner the ring starts at.
QRectF rectOfWkt(const std::string& wkt)
{
    GeometryHelper::Polygon ring;
    ring.fromWkt(wkt);
    if (ring.points.size() < 3)
        return QRectF();
    const GeometryHelper::Point& a = ring.points[0];
    const GeometryHelper::Point& c = ring.points[2];
    // The ring (10,0), (0,0), (0,5), (10,5) gives the corners (10,0) and (0,5), which normalise to
    // x 0 to 10 and y 0 to 5.
    return QRectF(QPointF(a.x, a.y), QPointF(c.x, c.y)).normalized();
}

// Below one unit a side keeps its sign and becomes one unit long.
double atLeastOne(double v)
{
    if (v >= 0 && v < 1)
        return 1;
    if (v < 0 && v > -1)
        return -1;
    return v;
}

} // namespace

RectangleItem::RectangleItem(QGraphicsScene* scene, const RectangleItem& source)
{
    if (!scene) {
        qDebug() << "RectangleItem(copy CTOR) scene must be valid";
        return;
    }
    m_rect = source.m_rect.translated(source.scenePos());
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setFlag(ItemSendsGeometryChanges, false);
    setColor(source.color());
    scene->addItem(this);
}

RectangleItem::RectangleItem(QGraphicsScene* scene, const GeometryRecord& row, bool flag)
{
    if (!scene) {
        qDebug() << "RectangleItem(CTOR) WARNING: scene must be valid!";
        return;
    }
    // The item has no scene of its own before addItem, so the scene is passed in. With a half size
    // of (100, 50), pixel (0, 0) lands at (-100, -50).
    const QPoint half = imageHalfSize(nullptr, scene);
    m_rect = rectOfWkt(row.wkt).translated(-QPointF(half));
    m_locked = flag;
    m_wholeImageRoi = flag;
    setFlag(ItemIsMovable, !flag);
    setFlag(ItemIsSelectable, !flag);
    setFlag(ItemSendsGeometryChanges, !flag);
    scene->addItem(this);
}

bool isWholeImageRectangle(const QGraphicsItem* item)
{
    auto* rect = dynamic_cast<const RectangleItem*>(item);
    return rect && rect->wholeImageRoi();
}

bool isFixedRectangle(const QGraphicsItem* item)
{
    auto* rect = dynamic_cast<const RectangleItem*>(item);
    return rect && (rect->wholeImageRoi() || rect->isLocked());
}

void RectangleItem::setRect(QRectF r)
{
    prepareGeometryChange();
    m_rect = r.normalized();
}

QRectF RectangleItem::pixelRect()
{
    const QPoint half = imageHalfSize(this);
    return m_rect.normalized().translated(scenePos() + QPointF(half));
}

QRectF RectangleItem::boundingRect() const
{
    // The margin is there whether or not the item is selected, so the handles outside the corners
    // stay within the bounds and selecting does not alter them.
    const double e = sceneLength(kHandleSide);
    return m_rect.normalized().adjusted(-e, -e, e, e);
}

QPainterPath RectangleItem::shape() const
{
    QPainterPath path;
    path.addRect(m_rect.normalized());
    // The handles lie outside the rectangle, so they must be part of the shape for presses on them
    // to reach this item.
    if (isSelected()) {
        for (const QRectF& square : handleSquares(m_rect, sceneLength(kHandleSide)))
            path.addRect(square);
    }
    return path;
}

void RectangleItem::resize(QPointF from, QPointF to)
{
    const QRectF old = m_rect;
    const QPointF c = old.center();
    // The side of the centre on which the drag starts picks the corner; a start exactly on a
    // centre line picks none.
    if (from.x() == c.x() || from.y() == c.y())
        return;
    const bool left = from.x() < c.x();
    const bool top = from.y() < c.y();
    // Sizes run from the fixed side to the cursor and may be negative. With x and y both 0 to 10,
    // dragging (10,10) to (-5,4) gives w = -5 and h = 4, so the box becomes x -5 to 0 and y 0 to
    // 4.
    const double w = atLeastOne(left ? old.right() - to.x() : to.x() - old.left());
    const double h = atLeastOne(top ? old.bottom() - to.y() : to.y() - old.top());
    // The fixed corner is the one opposite the dragged corner.
    const double fixedX = left ? old.right() : old.left();
    const double fixedY = top ? old.bottom() : old.top();
    const double movedX = left ? fixedX - w : fixedX + w;
    const double movedY = top ? fixedY - h : fixedY + h;
    // A drag past the fixed corner turns the box over; it is stored and kept
    // the right way round, the fixed corner staying where it was.
    setRect(QRectF(QPointF(fixedX, fixedY), QPointF(movedX, movedY)).normalized());
}

void RectangleItem::setWkt(std::string wkt)
{
    if (!scene()) {
        qDebug() << "Warning: Item has been removed from scene!";
        setRect(QRectF());
    } else {
        const QPoint half = imageHalfSize(this);
        setRect(rectOfWkt(wkt).translated(-QPointF(half)));
    }
    // The new rectangle already holds the full place, so an offset left by an earlier move must
    // go.
    setPos(0, 0);
}

GeometryHelper::Polygon RectangleItem::toGeometry()
{
    if (!scene()) {
        qDebug() << "Warning: Item has been removed from scene!";
        return GeometryHelper::Polygon({}, GeometryHelper::kPolygon);
    }
    const QPoint half = imageHalfSize(this);
    const QRectF p = m_rect.normalized().translated(scenePos() + QPointF(half));
    // Corners top-left, top-right, bottom-right, bottom-left.
    return GeometryHelper::makeRectangle(p.left(), p.top(), p.right(), p.bottom());
}

void RectangleItem::translate(double dx, double dy)
{
    prepareGeometryChange();
    m_rect.translate(dx, dy);
}

QVariant RectangleItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Qt sends this change only while ItemSendsGeometryChanges is set, which the constructors
    // leave off for copies and whole-image rectangles.
    if (scene() && change == ItemPositionHasChanged)
        keepRectInside();
    return IShape::itemChange(change, value);
}

void RectangleItem::keepRectInside()
{
    if (imageHalfSize(this).x() != 0)
        keepInsideImage(m_rect);
}

void RectangleItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The squares are in item coordinates, so they are shifted by the position to meet the scene
    // point. Skipping the base handler keeps Qt from starting a move.
    if (isSelected() && onBox(event->scenePos(), scenePos())) {
        m_lastMouse = event->scenePos();
        m_resizing = true;
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void RectangleItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_resizing) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    const QPointF at = event->scenePos();
    const QRectF area = scene() ? scene()->sceneRect() : QRectF();
    // Half the extent is the limit because the scene is taken as centred on the origin. Positions
    // outside are ignored, and without a scene the area is empty and nothing passes.
    if (std::abs(at.x()) < area.width() * 0.5 && std::abs(at.y()) < area.height() * 0.5) {
        resize(m_lastMouse - scenePos(), at - scenePos());
        // The next step picks its corner from this point, so the drag stays on the right corner
        // after the box has turned over.
        m_lastMouse = at;
    }
}

void RectangleItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_resizing) {
        m_resizing = false;
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
}

bool RectangleItem::describeBody(ShapeBody* body) const
{
    if (m_resizing)
        return false;
    body->kind = ShapeBody::Rectangle;
    body->rect = m_rect;
    body->color = color();
    body->filled = showFilling;
    body->handles = isSelected();
    return true;
}

void RectangleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget)
{
    const bool layered = bodyDrawnByLayer(widget);
    if (!layered) {
        ShapeBody body;
        body.kind = ShapeBody::Rectangle;
        body.rect = m_rect;
        body.color = color();
        body.filled = showFilling;
        paintShapeBody(painter, body);
    }
    if (!isSelected())
        return;
    // Kept for the presses on them, also while the layer draws them.
    setBoxes(handleSquares(m_rect, sceneLength(kHandleSide)));
    if (!layered)
        paintBoxes(painter);
}

} // namespace oxel_gui
