/*
 * Turns mouse presses, moves and releases into edits of one polygon's nodes. A press records
 * whether it caught a node; later moves drag that node, or show which node or edge lies under the
 * mouse; the release stores a drag, inserts a node on an edge, or ends the mode when the click
 * fell outside the polygon's box. m_pressState, m_pressedNode and m_nodeMoved carry this from call
 * to call, so finishClick belongs after the release. Events come in scene coordinates, while the
 * nodes are kept in item coordinates.
 */
#include "annotation/canvas/PolygonEditOperation.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QLineF>

namespace oxel_gui {

namespace {

constexpr double kEdgePick = 6.0;  // screen pixels of detour through an edge

double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

} // namespace

PolygonEditOperation::PolygonEditOperation(GraphicsScene* scene) : m_scene(scene) {}

PolygonEditOperation::~PolygonEditOperation() = default;

// Resets the press data too, so that a gesture begun on the previous polygon cannot act on the new
// one.
void PolygonEditOperation::setPolygon(PolygonItem* polygon)
{
    m_polygon = polygon;
    m_pressState = kIdle;
    m_nodeMoved = false;
    m_pressedNode = -1;
}

// Compares addresses only; a call for another polygon leaves the current edit alone.
void PolygonEditOperation::forget(const PolygonItem* polygon)
{
    if (polygon && polygon == m_polygon) {
        m_polygon = nullptr;
        m_pressState = kIdle;
        m_pressedNode = -1;
        m_nodeMoved = false;
    }
}

void PolygonEditOperation::announce(const std::string& oldWkt)
{
    if (m_scene)
        m_scene->emitPolygonNodeCommand(m_polygon, oldWkt);
}

void PolygonEditOperation::pressButton(QGraphicsSceneMouseEvent* event)
{
    if (!m_polygon)
        return;
    // A polygon that paints itself unselected drops its edit mode, so it is selected here when
    // nothing else is.
    if (m_scene && m_scene->selectedItems().isEmpty())
        m_polygon->setSelected(true);
    int index = -1;
    m_polygon->nodeAt(event->scenePos(), &index);
    m_pressedNode = index;
    m_pressState = index >= 0 ? kCaught : kMissed;
    m_nodeMoved = false;
}

void PolygonEditOperation::moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly)
{
    if (!m_polygon)
        return;
    const QPointF p = event->scenePos();
    // The buttons must equal the left one exactly; with a second button held the move counts as
    // hovering.
    if (event->buttons() == Qt::LeftButton && leftOnly) {
        if (m_pressState == kCaught && m_pressedNode != -1) {
            m_polygon->moveNode(m_pressedNode, p - m_polygon->scenePos());
            // Tells the release to store the outline and finishClick not to toggle the dragged
            // node.
            m_nodeMoved = true;
        }
        return;
    }
    int hovered = -1;
    m_polygon->nodeAt(p, &hovered);
    m_polygon->setHoveredNode(hovered);
    if (hovered >= 0) {
        m_polygon->setPreviewNode(QPointF(), false);
        return;
    }
    const QPolygonF* outline = m_polygon->outline();
    if (!outline || outline->size() < 2) {
        m_polygon->setPreviewNode(QPointF(), false);
        return;
    }
    const QPointF q = p - m_polygon->scenePos();
    const double tolerance = sceneLength(kEdgePick);
    const int n = outline->size();
    for (int i = 0; i < n; ++i) {
        const QPointF a = (*outline)[i];
        const QPointF b = (*outline)[(i + 1) % n];
        const double ab = distance(a, b);
        // Measures the detour from a to b through q. For an edge from (0, 0) to (100, 0) at scale
        // 1, q = (50, 10) costs about 102 - 100 = 2 and is near; (50, 20) costs about 7.7 and is
        // not.
        if (distance(a, q) + distance(q, b) - ab >= tolerance)
            continue;
        QPointF foot = a;
        if (ab > 0) {
            const QPointF d = b - a;
            foot = a + (QPointF::dotProduct(q - a, d) / (ab * ab)) * d;
        }
        // The first edge in node order wins, as in insertNodeOnEdge, so the preview marks where a
        // click would put the node.
        m_polygon->setPreviewNode(foot, true);
        return;
    }
    m_polygon->setPreviewNode(QPointF(), false);
}

void PolygonEditOperation::releaseButton(QGraphicsSceneMouseEvent* event)
{
    if (!m_polygon || m_polygon->isResizing())
        return;
    const QPointF p = event->scenePos();
    if (m_pressState == kMissed) {
        if (m_polygon->insertNodeOnEdge(p)) {
            m_polygon->setSelected(true);
            if (!m_polygon->roiKey().empty())
                announce(m_polygon->commitGeometry());
            int index = -1;
            m_polygon->nodeAt(p, &index);
            m_pressedNode = index;
            m_pressState = kCaught;
            // Keeps finishClick from selecting the node that this same click has just made.
            m_nodeMoved = true;
            return;
        }
        // A click inside the box that hits no edge changes nothing; one outside ends the edit
        // mode.
        if (!m_polygon->mapRectToScene(m_polygon->boundingRect()).contains(p)) {
            m_polygon->setEditMode(false);
            m_polygon->update();
            m_pressState = kMissed;
            GraphicsScene* scene = m_scene;
            if (!scene)
                return;
            scene->enterSelect();
            bool onPolygon = false;
            for (QGraphicsItem* item : scene->items()) {
                auto* other = dynamic_cast<PolygonItem*>(item);
                // Tests the boxes of the polygons, not their outlines, so a click beside a slanted
                // edge can still count as on a polygon.
                if (other && other->boundingRect().contains(other->mapFromScene(p))) {
                    onPolygon = true;
                    break;
                }
            }
            if (onPolygon)
                emit scene->leftPolygonEditingMode();
            else
                emit scene->enablePolygonEditingMode(false);
        }
        return;
    }
    if (m_pressState == kCaught && m_nodeMoved && !m_polygon->roiKey().empty())
        announce(m_polygon->commitGeometry());
}

void PolygonEditOperation::finishClick(QPointF point)
{
    if (!m_polygon || m_polygon->isResizing())
        return;
    int index = -1;
    m_polygon->nodeAt(point, &index);
    if (index < 0)
        return;
    if (!m_nodeMoved)
        m_polygon->toggleNodeSelection(index);
    m_polygon->setSelected(true);
    m_polygon->update();
    m_nodeMoved = false;
}

void PolygonEditOperation::deleteNodes()
{
    if (!m_polygon)
        return;
    m_polygon->deleteSelectedNodes();
    const QPolygonF* outline = m_polygon->outline();
    if (outline && outline->size() >= 3)
        return;
    // Fewer than three nodes enclose no area, so the whole shape goes. The pointers are copied
    // first because forget() clears m_polygon.
    GraphicsScene* scene = m_scene;
    PolygonItem* polygon = m_polygon;
    if (!scene)
        return;
    emit scene->clearUndoStack();
    scene->removeShape(polygon, true);
    scene->setOperation(SelectMode);
    // Nothing refers to the polygon any more: the undo history is gone.
    delete polygon;
}

// Leaves m_polygon set; setPolygon or forget must drop it.
void PolygonEditOperation::leave()
{
    if (!m_polygon)
        return;
    m_polygon->setEditMode(false);
    m_polygon->clearNodeSelection();
    m_polygon->setHoveredNode(-1);
    m_polygon->setPreviewNode(QPointF(), false);
    m_polygon->update();
}

} // namespace oxel_gui
