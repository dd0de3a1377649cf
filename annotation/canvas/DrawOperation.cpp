#include "annotation/canvas/DrawOperation.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>

#include <cmath>

namespace oxel_gui {

namespace {

constexpr double kCloseHint = 10.0;  // screen pixels around the first node
constexpr double kBlocked = 8.0;     // screen pixels around the other nodes
constexpr double kMinSide = 0.01;    // scene units

double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

} // namespace

DrawOperation::DrawOperation(GraphicsScene* scene) : m_scene(scene)
{
    if (scene)
        connect(this, &DrawOperation::drawingFinished, scene, &GraphicsScene::newItemAdded);
}

DrawOperation::~DrawOperation() = default;

QGraphicsItem* DrawOperation::lastItem() const
{
    if (!m_scene) {
        qDebug() << "Scene not set";
        return nullptr;
    }
    // The item this operation added last, while it is still in the scene.
    if (!currentInScene()) {
        qDebug() << "No items in scene!";
        return nullptr;
    }
    return m_current;
}

bool DrawOperation::currentInScene() const
{
    // Compared, not asked: an item deleted behind the operation's back must
    // not be touched.
    return m_current && m_scene && m_scene->items().contains(m_current);
}

void DrawOperation::forget(const QGraphicsItem* item)
{
    if (item && item == m_current) {
        m_current = nullptr;
        m_drawing = false;
        m_startNewPolygon = true;
    }
}

void DrawOperation::dropCurrent()
{
    // An item that left the scene some other way belongs to whoever took it.
    if (currentInScene()) {
        m_scene->removeItem(m_current);
        delete m_current;
    }
    m_current = nullptr;
}

void DrawOperation::pressButton(QGraphicsSceneMouseEvent* event)
{
    if (!m_scene)
        return;
    if (m_shape == kRectangle) {
        m_origin = event->scenePos();
        const QPoint half = imageHalfSize(nullptr, m_scene);
        const QPointF pixel = sceneToImagePixel(m_origin, half);
        const GeometryHelper::Polygon corners =
            GeometryHelper::makeRectangle(pixel.x(), pixel.y(), pixel.x(), pixel.y());
        const GeometryRecord row(0, "", "RECTANGLE", corners.toWkt(), 0);
        auto* rect = new RectangleItem(m_scene, row, false);
        // Shapes stay put while drawing; the default press handling that
        // follows must not grab the new rectangle.
        rect->setFlag(QGraphicsItem::ItemIsMovable, false);
        rect->setFlag(QGraphicsItem::ItemIsSelectable, false);
        m_current = rect;
        qDebug() << "drawOperation: Adding RectangleItem to scene";
        m_drawing = true;
    } else if (m_shape == kPolygon) {
        m_drawing = true;
    }
}

void DrawOperation::moveButton(QGraphicsSceneMouseEvent* event, bool)
{
    m_cursor = event->scenePos();
    const bool leftHeld = (event->buttons() & Qt::LeftButton) != 0;
    if (m_shape == kRectangle) {
        if (!leftHeld || !m_drawing)
            return;
        auto* rect = dynamic_cast<RectangleItem*>(lastItem());
        if (!rect) {
            qDebug() << "moveButton:rect:Last item is not RectangleItem";
            return;
        }
        // Kept as spanned while dragging; the finish turns it the right way.
        rect->setRect(QRectF(m_origin, m_cursor));
        return;
    }
    if (m_shape != kPolygon || leftHeld || m_startNewPolygon)
        return;
    auto* polygon = dynamic_cast<PolygonItem*>(lastItem());
    if (!polygon) {
        qDebug() << "moveButton:polygon:Lastitem is not polygonitem!";
        return;
    }
    const QPointF first = polygon->firstPoint();
    const bool near = polygon->drawnPoints().size() >= 2 &&
                      distance(m_cursor, first) < sceneLength(kCloseHint);
    polygon->setCloseHint(near);
    polygon->setRubberBandPoint(near ? first : m_cursor);
    int blocked = -1;
    if (!near) {
        const QPolygonF& nodes = polygon->drawnPoints();
        const QPointF origin = polygon->scenePos();
        for (int i = 1; i < nodes.size(); ++i) {
            if (distance(nodes[i] + origin, m_cursor) < sceneLength(kBlocked)) {
                blocked = i;
                break;
            }
        }
    }
    polygon->setBlockedNode(blocked);
}

void DrawOperation::releaseButton(QGraphicsSceneMouseEvent* event)
{
    if (!m_scene) {
        qDebug() << "Warning: DrawOperation:releaseButton:No scene!";
        return;
    }
    if (m_shape == kRectangle) {
        if (m_drawing)
            finishRectangle();
    } else if (m_shape == kPolygon) {
        addPolygonPoint(event->scenePos());
    }
}

void DrawOperation::finishOnLeave()
{
    if (m_shape == kRectangle && m_drawing)
        finishRectangle();
}

void DrawOperation::finishRectangle()
{
    auto* rect = dynamic_cast<RectangleItem*>(lastItem());
    if (!rect) {
        qDebug() << "Last item was not RectangleItem!";
        return;
    }
    IShape* result = rect;
    const QRectF r = rect->rect();
    if (std::abs(r.width()) < kMinSide || std::abs(r.height()) < kMinSide) {
        dropCurrent();
        result = nullptr;
    } else {
        rect->setRect(r.normalized());
        // Finished, it is a shape like any other: the screen selects it.
        rect->setFlag(QGraphicsItem::ItemIsMovable, true);
        rect->setFlag(QGraphicsItem::ItemIsSelectable, true);
    }
    m_drawing = false;
    m_current = result ? m_current : nullptr;
    emit drawingFinished(result);
}

void DrawOperation::addPolygonPoint(QPointF p)
{
    if (m_doubleClicked) {
        auto* polygon = dynamic_cast<PolygonItem*>(currentInScene() ? m_current : nullptr);
        if (polygon && !m_drawing)
            emit drawingFinished(polygon);
        m_doubleClicked = false;
        return;
    }
    if (m_startNewPolygon) {
        m_current = new PolygonItem(m_scene);
        m_startNewPolygon = false;
        m_origin = p;
        m_drawing = true;
    }
    QGraphicsItem* last = lastItem();
    auto* polygon = dynamic_cast<PolygonItem*>(last);
    if (!polygon) {
        qDebug() << "Lastitem was not polygonitem!:" << last << " item=" << last;
        m_startNewPolygon = true;
        emit drawingFinished(nullptr);
        return;
    }
    // A click while the close hint shows lands on the first node.
    const QPointF first = polygon->firstPoint();
    const bool hint = polygon->drawnPoints().size() >= 2 &&
                      distance(p, first) < sceneLength(kCloseHint);
    if (hint)
        p = first;
    polygon->addPoint(p - polygon->scenePos());
    if (polygon->isClosed()) {
        m_startNewPolygon = true;
        m_drawing = false;
        polygon->setCloseHint(false);
        polygon->setBlockedNode(-1);
        if (polygon->drawnPoints().size() < 3) {
            dropCurrent();
            emit drawingFinished(nullptr);
            return;
        }
        // The shape is the screen's from here on.
        emit drawingFinished(polygon);
        return;
    }
    polygon->setRubberBandPoint(p);
}

void DrawOperation::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*)
{
    if (!m_scene) {
        qDebug() << "Warning: DrawOperation:mouseDoubleClickEvent: No scene!";
        return;
    }
    if (m_shape != kPolygon || m_startNewPolygon)
        return;
    QGraphicsItem* last = lastItem();
    auto* polygon = dynamic_cast<PolygonItem*>(last);
    if (!polygon) {
        qDebug() << "Last item was not polygon item!:" << last << " item=" << last;
        m_startNewPolygon = true;
        emit drawingFinished(nullptr);
        return;
    }
    const bool closed = polygon->finishDrawing();
    m_doubleClicked = true;
    if (closed) {
        polygon->setCloseHint(false);
        polygon->setBlockedNode(-1);
        m_startNewPolygon = true;
        m_drawing = false;
    }
}

void DrawOperation::removeLastPolygonNode()
{
    if (m_shape != kPolygon || !m_drawing)
        return;
    auto* polygon = dynamic_cast<PolygonItem*>(lastItem());
    if (!polygon || polygon->isClosed())
        return;
    polygon->setCloseHint(false);
    polygon->setBlockedNode(-1);
    if (!polygon->removeLastPoint()) {
        dropCurrent();
        m_startNewPolygon = true;
        m_drawing = false;
        emit drawingFinished(nullptr);
        return;
    }
    polygon->setRubberBandPoint(m_cursor);
}

void DrawOperation::cancel()
{
    if (m_shape == kPolygon)
        m_startNewPolygon = true;
    // Only a shape still being drawn goes; a finished one belongs to the
    // screen now.
    if (currentInScene()) {
        auto* polygon = dynamic_cast<PolygonItem*>(m_current);
        const bool open = polygon ? !polygon->isClosed() : m_drawing;
        if (open)
            dropCurrent();
    }
    m_drawing = false;
    emit drawingFinished(nullptr);
}

} // namespace oxel_gui
