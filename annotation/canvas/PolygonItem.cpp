/*
 * Keeps a polygon's nodes, paints them and turns mouse input into moving and resizing. The nodes
 * lie in m_outline in item coordinates; takeNodes converts image pixels on the way in, and
 * toGeometry adds the item position and converts back on the way out. While a polygon is drawn,
 * addPoint fills m_points and m_outline side by side until closeOutline; afterwards m_outline is
 * what gets painted and stored, and m_points serves the painting only as a sign that there are
 * nodes. Code that changes the extent calls prepareGeometryChange first, since the scene relies on
 * the old boundingRect until then.
 */
#include "annotation/canvas/PolygonItem.h"

#include "annotation/canvas/IPolygonEditScene.h"
#include "annotation/canvas/ImageCoordinates.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace oxel_gui {

namespace {

constexpr double kCloseDistance = 5.0;    // screen pixels to the first point
constexpr double kRefuseDistance = 8.0;   // screen pixels to any other point
constexpr double kNodePick = 6.0;         // half side of a node's pick square
// Must stay equal to the constant of the same name in PolygonEditOperation.cpp, or the preview
// node would appear where a click inserts nothing, or the other way round.
constexpr double kEdgePick = 6.0;         // detour allowed through an edge

// A cosmetic pen keeps its width in screen pixels at every zoom.
QPen cosmeticPen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Null, after a debug line, when there is no scene or it does not implement the interface; callers
// must test the result.
IPolygonEditScene* editScene(QGraphicsScene* scene)
{
    auto* host = dynamic_cast<IPolygonEditScene*>(scene);
    if (!host)
        qDebug() << "Invalid scene";
    return host;
}

} // namespace

// False for null and for items that are not polygons, as the cast then gives null.
bool isLockedPolygon(const QGraphicsItem* item)
{
    auto* polygon = dynamic_cast<const PolygonItem*>(item);
    return polygon && polygon->isLocked();
}

PolygonItem::PolygonItem(QGraphicsScene* scene) : m_outline(new QPolygonF)
{
    if (!scene) {
        qDebug() << "Invalid scene";
        return;
    }
    scene->addItem(this);
}

PolygonItem::PolygonItem(QGraphicsScene* scene, const PolygonItem& source)
{
    // Returning here leaves m_outline null, which is why the other methods test it before use.
    if (!scene) {
        qDebug() << "PolygonItem(copy CTOR) scene must be valid";
        return;
    }
    // Copies the nodes in item coordinates, but neither the position of the source nor its ROI
    // key. With the three flags off, the copy can be neither selected nor dragged.
    m_outline.reset(new QPolygonF(source.m_outline ? *source.m_outline : QPolygonF()));
    m_points = *m_outline;
    m_closed = true;
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setFlag(ItemSendsGeometryChanges, false);
    setColor(source.color());
    scene->addItem(this);
}

// Looks up the picture in the scene for its half size; the constructor below takes it ready made
// and spares that search for each of many shapes.
PolygonItem::PolygonItem(QGraphicsScene* scene, const GeometryRecord& row, bool locked)
    : PolygonItem(scene, row, locked, imageHalfSize(nullptr, scene))
{
}

PolygonItem::PolygonItem(QGraphicsScene* scene, const GeometryRecord& row, bool locked, QPoint pictureHalfSize)
    : m_outline(new QPolygonF), m_closed(true), m_locked(locked)
{
    takeNodesFromWkt(row.wkt, pictureHalfSize);
    setFlag(ItemIsMovable, !locked);
    setFlag(ItemIsSelectable, !locked);
    setFlag(ItemSendsGeometryChanges, !locked);
    if (scene)
        scene->addItem(this);
}

PolygonItem::PolygonItem(QGraphicsScene* scene, const GeometryHelper::Polygon& outline, bool locked,
                         QPoint pictureHalfSize)
    : IShape(withoutCache), m_outline(new QPolygonF), m_closed(true), m_locked(locked)
{
    takeNodes(outline.points, pictureHalfSize);
    // One change of flags, not three: each one goes through the scene.
    const GraphicsItemFlags moving = ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges;
    setFlags(locked ? flags() & ~moving : flags() | moving);
    if (scene)
        scene->addItem(this);
}

PolygonItem::~PolygonItem() = default;

void PolygonItem::takeNodesFromWkt(const std::string& wkt, const QPoint& half)
{
    GeometryHelper::Polygon polygon;
    polygon.fromWkt(wkt);
    takeNodes(std::move(polygon.points), half);
}

void PolygonItem::takeNodes(std::vector<GeometryHelper::Point> pts, const QPoint& half)
{
    // A stored ring repeats its first point at the end, but a node must exist only once, or
    // dragging it would tear the ring open. (0,0) (9,0) (9,9) (0,0) becomes three nodes;
    // toGeometry puts the fourth point back.
    if (pts.size() >= 3 && pts.back().x == pts.front().x && pts.back().y == pts.front().y)
        pts.pop_back();
    QPolygonF nodes;
    nodes.reserve(static_cast<int>(pts.size()));
    // For a picture of 101 x 50 pixels the half is (50, 25), so pixel (60, 30) becomes node (10,
    // 5).
    for (const GeometryHelper::Point& p : pts)
        nodes.append(imagePixelToScene(QPointF(p.x, p.y), half));
    setOutline(nodes);
    // Without this, paint and describeBody would take the polygon for an empty one.
    m_points = nodes;
}

void PolygonItem::setOutline(const QPolygonF& outline)
{
    prepareGeometryChange();
    *m_outline = outline;
}

// The box changes its rule with m_closed, hence the geometry notice. The flags make a freshly
// drawn polygon selectable and movable, and let itemChange hear of its moves.
void PolygonItem::closeOutline()
{
    prepareGeometryChange();
    m_closed = true;
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, true);
    setFlag(ItemSendsGeometryChanges, true);
}

const QRectF& PolygonItem::outlineBounds() const
{
    // The view asks for the bounds of every shape on every repaint; they are
    // worked out again only when the outline changed. The kept copy shares
    // the nodes, so a change of them always makes new ones.
    if (m_boundsOf.constData() != m_outline->constData() ||
        m_boundsOf.size() != m_outline->size()) {
        // Holding a shared copy makes the next write to m_outline detach to a new address, which
        // the test above then notices. Comparing addresses without holding the copy would miss
        // changes made in place.
        m_boundsOf = *m_outline;
        m_bounds = m_outline->boundingRect();
    }
    return m_bounds;
}

QRectF PolygonItem::boundingRect() const
{
    if (!m_outline || m_outline->isEmpty())
        return QRectF();
    const QRectF bounds = outlineBounds();
    if (!m_closed) {
        const QRectF band(m_rubberBand, QSizeF(0, 0));
        return bounds.united(band).normalized();
    }
    // Leaves room for the handles around the outline. Their size is fixed on the screen, so the
    // margin in scene units shrinks as the view zooms in.
    const double e = sceneLength(kHandleSide);
    return bounds.adjusted(-e, -e, e, e);
}

QPainterPath PolygonItem::shape() const
{
    QPainterPath path;
    if (!m_outline)
        return path;
    // A rectangle, not the outline: when selected it takes in the handles, so presses on them
    // arrive here. The mouse handlers sort out points beside the outline of an unselected polygon
    // themselves.
    path.addRect(isSelected() ? boundingRect() : outlineBounds());
    return path;
}

// Takes p in item coordinates. True means that p was added or that it closed the outline, in which
// case p itself is not stored; false means it was refused and nothing changed.
bool PolygonItem::addPoint(QPointF p)
{
    if (!m_outline)
        return false;
    // Tolerances are screen distances: at scale 2 the 5 pixels are 2.5 scene units.
    if (!m_points.isEmpty() && distance(m_points.first(), p) < sceneLength(kCloseDistance)) {
        closeOutline();
        return true;
    }
    const double refuse = sceneLength(kRefuseDistance);
    // Starts at 1 because the first point has its own, smaller distance above; a point 6 pixels
    // from the first is accepted, one 6 pixels from any other is refused.
    for (int i = 1; i < m_points.size(); ++i) {
        if (distance(m_points[i], p) < refuse)
            return false;
    }
    prepareGeometryChange();
    m_points.append(p);
    m_outline->append(p);
    return true;
}

bool PolygonItem::finishDrawing()
{
    // A closed outline needs three nodes at least.
    if (!m_outline || m_points.size() < 3)
        return false;
    closeOutline();
    return true;
}

// True while points remain. False means the drawing is now empty or was so before.
bool PolygonItem::removeLastPoint()
{
    if (m_points.isEmpty())
        return false;
    prepareGeometryChange();
    m_points.removeLast();
    if (m_outline && !m_outline->isEmpty())
        m_outline->removeLast();
    // Puts the loose end on the new last point, so no line to the old mouse position is painted
    // until the mouse moves.
    if (!m_points.isEmpty())
        m_rubberBand = m_points.last();
    update();
    return !m_points.isEmpty();
}

// In scene coordinates; (0, 0) also stands for no points, so the result alone does not tell
// whether there are any.
QPointF PolygonItem::firstPoint() const
{
    if (m_points.isEmpty())
        return QPointF(0, 0);
    return m_points.first() + scenePos();
}

void PolygonItem::setRubberBandPoint(QPointF p)
{
    if (!m_closed)
        prepareGeometryChange();
    m_rubberBand = p;
}

void PolygonItem::setCloseHint(bool show)
{
    if (m_closeHint == show)
        return;
    m_closeHint = show;
    update();
}

void PolygonItem::setBlockedNode(int index)
{
    if (m_blockedNode == index)
        return;
    m_blockedNode = index;
    update();
}

// Called on each hover move, so an unchanged index returns early and costs no repaint.
void PolygonItem::setHoveredNode(int index)
{
    if (m_hoveredNode == index)
        return;
    m_hoveredNode = index;
    update();
}

// Takes p in item coordinates, as paintNodes draws it without conversion.
void PolygonItem::setPreviewNode(QPointF p, bool visible)
{
    if (p == m_preview && visible == m_previewVisible)
        return;
    m_preview = p;
    m_previewVisible = visible;
    update();
}

// Finds the first node whose pick square, 6 screen pixels to each side, contains the point; where
// squares overlap, the lower index wins. The pointer leads straight into the node storage and
// lasts only until the outline changes. Writing through it would skip prepareGeometryChange, so
// moves go through moveNode.
QPointF* PolygonItem::nodeAt(QPointF scenePoint, int* index)
{
    if (!m_outline) {
        qDebug() << "polygon null";
        if (index)
            *index = 0;
        return nullptr;
    }
    const double h = sceneLength(kNodePick);
    const QPointF origin = scenePos();
    const QPolygonF& nodes = *m_outline;
    for (int i = 0; i < nodes.size(); ++i) {
        const QPointF node = nodes[i] + origin;
        if (std::abs(scenePoint.x() - node.x()) <= h && std::abs(scenePoint.y() - node.y()) <= h) {
            if (index)
                *index = i;
            return &(*m_outline)[i];
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

void PolygonItem::moveNode(int i, QPointF p)
{
    if (!m_outline || i < 0 || i >= m_outline->size())
        return;
    prepareGeometryChange();
    (*m_outline)[i] = p;
    // insertNodeOnEdge lengthens only m_outline, so i can lie past the end of m_points.
    if (i < m_points.size())
        m_points[i] = p;
}

bool PolygonItem::insertNodeOnEdge(QPointF scenePoint)
{
    if (!m_outline || m_outline->size() < 2)
        return false;
    const QPointF p = scenePoint - scenePos();
    const double tolerance = sceneLength(kEdgePick);
    const int n = m_outline->size();
    const QPolygonF& nodes = *m_outline;
    for (int i = 0; i < n; ++i) {
        const QPointF a = nodes[i];
        const QPointF b = nodes[(i + 1) % n];
        const double ab = distance(a, b);
        // The detour through p must stay below the tolerance. The first edge that passes is used,
        // even if a later one is nearer.
        if (distance(p, a) + distance(p, b) - ab >= tolerance)
            continue;
        // Foot of the perpendicular from p onto the line through a and b.
        QPointF foot = a;
        if (ab > 0) {
            const QPointF d = b - a;
            // t is the share of the way from a to b: for a = (0, 0), b = (10, 0) and p = (4, 1) it
            // is 40 / 100 = 0.4, so the node lands on (4, 0). The test on ab avoids a division by
            // zero when two nodes coincide.
            const double t = QPointF::dotProduct(p - a, d) / (ab * ab);
            foot = a + t * d;
        }
        prepareGeometryChange();
        // For the closing edge, from the last node to the first, i + 1 equals n and the node is
        // appended.
        m_outline->insert(i + 1, foot);
        // Selected nodes behind the new one move up by one to keep naming the same nodes: with i =
        // 1, {1, 3} becomes {1, 4}.
        std::set<int> shifted;
        for (int s : m_selectedNodes)
            shifted.insert(s > i ? s + 1 : s);
        m_selectedNodes = std::move(shifted);
        return true;
    }
    return false;
}

// Switches the delete button on with each node added and off only when the last one is taken out.
// Does not repaint; finishClick calls update afterwards.
void PolygonItem::toggleNodeSelection(int i)
{
    if (m_selectedNodes.count(i) == 0) {
        m_selectedNodes.insert(i);
        if (IPolygonEditScene* host = editScene(scene()))
            host->emitEnableNodeDeleteButton(true);
        return;
    }
    m_selectedNodes.erase(i);
    if (m_selectedNodes.empty()) {
        if (auto* host = dynamic_cast<IPolygonEditScene*>(scene()))
            host->emitEnableNodeDeleteButton(false);
    }
}

// Neither repaints nor tells the scene about the delete button.
void PolygonItem::clearNodeSelection()
{
    m_selectedNodes.clear();
}

void PolygonItem::deleteSelectedNodes()
{
    if (!m_outline || m_selectedNodes.empty())
        return;
    prepareGeometryChange();
    // Runs from the highest index down, so that a removal does not shift those still to come.
    // Removing {1, 3} from A B C D E takes D, then B; going upwards would take B, then E.
    for (auto it = m_selectedNodes.rbegin(); it != m_selectedNodes.rend(); ++it) {
        if (*it >= 0 && *it < m_outline->size())
            m_outline->remove(*it);
    }
    m_selectedNodes.clear();
    IPolygonEditScene* host = editScene(scene());
    if (host)
        host->emitEnableNodeDeleteButton(false);
    // Two nodes or fewer are not stored as an outline: PolygonEditOperation::deleteNodes then
    // removes the whole shape. Without a key there is no row to write.
    if (roiKey().empty() || m_outline->size() <= 2)
        return;
    const std::string old = commitGeometry();
    if (host)
        host->emitPolygonNodeCommand(this, old);
}

// In image pixels: the item position and the half picture size are added to the item coordinates.
QRectF PolygonItem::pixelBoundingRect()
{
    if (!m_outline)
        return QRectF();
    const QPoint half = imageHalfSize(this);
    return outlineBounds().translated(scenePos() + QPointF(half));
}

// Both points are in item coordinates. The quarter of the box in which from lies picks the dragged
// corner; on a centre line there is no such corner and nothing happens.
void PolygonItem::resize(QPointF from, QPointF to)
{
    if (!m_outline || m_outline->isEmpty())
        return;
    const QRectF b = m_outline->boundingRect();
    const QPointF c = b.center();
    if (from.x() == c.x() || from.y() == c.y())
        return;
    const bool left = from.x() < c.x();
    const bool top = from.y() < c.y();
    // The corner opposite the dragged one stays where it is.
    const double fixedX = left ? b.right() : b.left();
    const double fixedY = top ? b.bottom() : b.top();
    const double movedX = left ? b.left() : b.right();
    const double movedY = top ? b.top() : b.bottom();
    // For a box from (10, 10) to (20, 20) dragged at its lower right corner to (30, 25), sx = 20 /
    // 10 = 2 and sy = 15 / 10 = 1.5. A drag past the fixed corner gives a negative factor, which
    // mirrors the outline. A side without length keeps factor 1.
    const double sx = (movedX - fixedX) != 0 ? (to.x() - fixedX) / (movedX - fixedX) : 1.0;
    const double sy = (movedY - fixedY) != 0 ? (to.y() - fixedY) / (movedY - fixedY) : 1.0;

    QPolygonF scaled;
    scaled.reserve(m_outline->size());
    for (const QPointF& node : *m_outline)
        scaled.append(QPointF(node.x() * sx, node.y() * sy));
    // Where the fixed corner went under the scaling about the item origin;
    // a mirrored outline keeps its fixed edge where it was too.
    const QPointF fixedScaled(fixedX * sx, fixedY * sy);
    // In the example above the fixed corner went to (20, 15), so the outline shifts by (-10, -5)
    // and the dragged corner ends on (30, 25).
    scaled.translate(QPointF(fixedX, fixedY) - fixedScaled);
    setOutline(scaled);
}

void PolygonItem::setWkt(std::string wkt)
{
    if (!m_outline)
        return;
    // The nodes are replaced before the position, so that the check which a position change
    // triggers sees the new outline.
    takeNodesFromWkt(wkt, imageHalfSize(this));
    setPos(0, 0);
}

GeometryHelper::Polygon PolygonItem::toGeometry()
{
    return toGeometry(imageHalfSize(this));
}

GeometryHelper::Polygon PolygonItem::toGeometry(const QPoint& half) const
{
    GeometryHelper::Polygon polygon;
    polygon.type = GeometryHelper::kPolygon;
    if (!m_outline)
        return polygon;
    const QPointF origin = scenePos();
    // qAsConst keeps the loop from detaching the nodes shared with m_boundsOf, which would make
    // outlineBounds work them out again.
    for (const QPointF& node : qAsConst(*m_outline)) {
        const QPointF pixel = sceneToImagePixel(node + origin, half);
        polygon.points.emplace_back(pixel.x(), pixel.y());
    }
    auto& pts = polygon.points;
    if (!pts.empty()) {
        // Closes the ring by repeating the first point, unless the nodes already end on it. An
        // empty outline gives a polygon without points.
        const bool closed = pts.size() >= 3 && pts.back().x == pts.front().x &&
                            pts.back().y == pts.front().y;
        if (!closed)
            pts.push_back(pts.front());
    }
    return polygon;
}

// Leaves the item position alone and so sends no position change; a correction made this way
// during itemChange does not set off another.
void PolygonItem::translate(double dx, double dy)
{
    if (!m_outline)
        return;
    prepareGeometryChange();
    m_outline->translate(dx, dy);
}

bool PolygonItem::outsideOutline(const QPointF& scenePoint) const
{
    if (!m_outline)
        return true;
    // With the winding rule, parts that a self-crossing outline goes round twice in the same
    // direction count as inside.
    return !m_outline->containsPoint(scenePoint - scenePos(), Qt::WindingFill);
}

// Node indexes are dropped when the polygon is deselected. Position changes arrive only with
// ItemSendsGeometryChanges set, so a polygon built as locked is not corrected here. Each change is
// passed on, as the base class follows scene changes too.
QVariant PolygonItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (scene()) {
        if (change == ItemSelectedChange && !value.toBool()) {
            m_selectedNodes.clear();
        } else if (change == ItemPositionHasChanged) {
            keepOutlineInside();
        }
    }
    return IShape::itemChange(change, value);
}

void PolygonItem::keepOutlineInside()
{
    // A half width of 0 means no picture is shown, so there is nothing to keep the outline inside.
    if (imageHalfSize(this).x() == 0) {
        qDebug() << "switching images";
        return;
    }
    if (!m_outline) {
        qDebug() << "polygon does not exist";
        return;
    }
    keepInsideImage(outlineBounds());
}

void PolygonItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_locked) {
        // Not taken: a locked polygon never grabs the mouse.
        event->ignore();
        return;
    }
    if (m_editMode) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    if (!isSelected() && outsideOutline(event->scenePos()))
        return;
    // Tests against the handle squares kept by the last paint. The press is not passed to the base
    // class, so a resize does not also start a move.
    if (isSelected() && onBox(event->scenePos(), scenePos())) {
        m_lastMouse = event->scenePos();
        m_resizing = true;
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void PolygonItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_locked || (!isSelected() && outsideOutline(event->scenePos())))
        return;
    const QPointF at = event->scenePos();
    if (QGraphicsScene* s = scene()) {
        // Going more than 10 units beyond the scene rectangle ends the resize, not just this step.
        if (!s->sceneRect().adjusted(-10, -10, 10, 10).contains(at)) {
            m_resizing = false;
            return;
        }
    }
    if (!m_resizing) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    const QRectF area = scene() ? scene()->sceneRect() : QRectF();
    // Compares with half the scene's size, which fits a scene rectangle centred on (0, 0): for 200
    // x 100, x must lie within 100 and y within 50 of the centre. Between this limit and the one
    // above, the resize only pauses.
    if (std::abs(at.x()) < area.width() * 0.5 && std::abs(at.y()) < area.height() * 0.5) {
        resize(m_lastMouse - scenePos(), at - scenePos());
        // Each step starts from the last mouse position, so after the outline was mirrored the
        // next step picks the corner now under the mouse.
        m_lastMouse = at;
    }
}

void PolygonItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_locked || (!isSelected() && outsideOutline(event->scenePos())))
        return;
    if (m_resizing) {
        m_resizing = false;
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
}

bool PolygonItem::describeBody(ShapeBody* body) const
{
    // In these states the item paints things a ShapeBody does not hold, such as the rubber band
    // line or the nodes.
    if (!m_outline || m_points.isEmpty() || !m_closed || m_editMode || m_resizing)
        return false;
    body->kind = ShapeBody::Polygon;
    body->polygon = *m_outline;
    body->color = color();
    body->filled = showFilling;
    body->handles = isSelected();
    return true;
}

void PolygonItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget)
{
    if (!m_outline || m_points.isEmpty())
        return;
    if (!m_closed) {
        paintDrawing(painter);
        return;
    }
    if (bodyDrawnByLayer(widget)) {
        // The layer draws the handles too (never while nodes are edited);
        // they are kept for the presses on them.
        if (isSelected())
            setBoxes(handleSquares(outlineBounds(), sceneLength(kHandleSide)));
        return;
    }
    ShapeBody body;
    body.polygon = *m_outline;
    body.color = color();
    body.filled = showFilling;
    paintShapeBody(painter, body);
    if (!isSelected()) {
        // Painting ends the edit mode of a polygon that is no longer selected, so whoever starts
        // editing must select it too.
        m_editMode = false;
        return;
    }
    if (m_editMode)
        paintNodes(painter);
    else
        paintHandles(painter);
}

void PolygonItem::paintDrawing(QPainter* painter)
{
    painter->setPen(cosmeticPen(Qt::green, 3));
    painter->setBrush(Qt::NoBrush);
    for (int i = 1; i < m_points.size(); ++i)
        painter->drawLine(m_points[i - 1], m_points[i]);
    // Skips the loose line while the mouse is practically on the last point. paint has already
    // made sure that m_points is not empty.
    if (distance(m_points.last(), m_rubberBand) > 0.5)
        painter->drawLine(m_points.last(), m_rubberBand);
    const double radius = sceneLength(8);
    if (m_closeHint) {
        painter->setPen(cosmeticPen(QColor(255, 220, 50, 255), 2));
        painter->setBrush(QColor(255, 220, 50, 80));
        painter->drawEllipse(m_points.first(), radius, radius);
    }
    if (m_blockedNode >= 0 && m_blockedNode < m_points.size()) {
        painter->setPen(cosmeticPen(QColor(220, 50, 50, 255), 2));
        painter->setBrush(QColor(220, 50, 50, 80));
        painter->drawEllipse(m_points[m_blockedNode], radius, radius);
    }
}

void PolygonItem::paintHandles(QPainter* painter)
{
    // Keeps the same squares as the layer branch of paint, so presses find the handles whichever
    // of the two drew them.
    setBoxes(handleSquares(outlineBounds(), sceneLength(kHandleSide)));
    paintBoxes(painter);
}

void PolygonItem::paintNodes(QPainter* painter)
{
    const QPen black = cosmeticPen(QColor(0, 0, 0, 255), 1);
    painter->setPen(black);
    // On the screen a node has a radius of 1.2 x 6 = 7.2 pixels and its halo 10.2, at every zoom.
    const double r = 1.2 * sceneLength(kNodePick);
    const double big = 1.7 * sceneLength(kNodePick);
    for (int i = 0; i < m_outline->size(); ++i) {
        const QPointF node = (*m_outline)[i];
        const bool selected = m_selectedNodes.count(i) != 0;
        // The halo is drawn first and the node over it. A node both selected and hovered gets the
        // white halo of a selected one but the blue filling of a hovered one.
        if (selected) {
            painter->setBrush(Qt::white);
            painter->drawEllipse(node, big, big);
        } else if (i == m_hoveredNode) {
            painter->setPen(cosmeticPen(QColor(255, 255, 255, 255), 2));
            painter->setBrush(QColor(255, 255, 255, 120));
            painter->drawEllipse(node, big, big);
            // Goes back to the black pen, or this node and those after it would get the white
            // hover outline.
            painter->setPen(black);
        }
        painter->setBrush(i == m_hoveredNode ? QColor(180, 220, 255, 255)
                                             : QColor(205, 205, 205, 255));
        painter->drawEllipse(node, r, r);
    }
    if (m_previewVisible) {
        painter->setPen(cosmeticPen(QColor(100, 180, 255, 255), 2, Qt::DashLine));
        painter->setBrush(QColor(100, 180, 255, 100));
        painter->drawEllipse(m_preview, r, r);
    }
}

} // namespace oxel_gui
