#pragma once
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/ResizeBoxes.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>

#include <memory>
#include <set>
#include <utility>

class QGraphicsScene;

namespace oxel_gui {

// A polygon ROI: drawn point by point, then moved, scaled by its corner
// handles and edited node by node. The outline is in item coordinates.
class PolygonItem : public IShape, public ResizeBoxes
{
public:
    // An empty polygon to be drawn.
    explicit PolygonItem(QGraphicsScene* scene);
    // A copy of the source's outline, unchanged in item coordinates.
    PolygonItem(QGraphicsScene* scene, const PolygonItem& source);
    // From a stored row; movable and selectable unless locked.
    PolygonItem(QGraphicsScene* scene, const GeometryRecord& row, bool locked);
    // The same with the picture's half size given (imageHalfSize), for
    // callers that add many shapes to one picture.
    PolygonItem(QGraphicsScene* scene, const GeometryRecord& row, bool locked, QPoint pictureHalfSize);
    // The same from an outline in image pixels, without reading WKT and
    // without a device cache: for shapes made by the thousand.
    PolygonItem(QGraphicsScene* scene, const GeometryHelper::Polygon& outline, bool locked, QPoint pictureHalfSize);
    ~PolygonItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

    void setWkt(std::string wkt) override;
    GeometryHelper::Polygon toGeometry() override;
    // The same for a picture of that half size (imageHalfSize).
    GeometryHelper::Polygon toGeometry(const QPoint& pictureHalfSize) const;
    void translate(double dx, double dy) override;
    void resize(QPointF from, QPointF to) override;
    bool describeBody(ShapeBody* body) const override;

    // A click while drawing: closes near the first point, refuses a point
    // near another one, appends otherwise.
    bool addPoint(QPointF p);
    bool finishDrawing();
    bool removeLastPoint();
    QPointF firstPoint() const;
    void setRubberBandPoint(QPointF p);
    void setCloseHint(bool show);
    void setBlockedNode(int index);
    void setHoveredNode(int index);
    void setPreviewNode(QPointF p, bool visible);
    // The first node whose pick square contains the scene point.
    QPointF* nodeAt(QPointF scenePoint, int* index);
    void moveNode(int i, QPointF p);
    // Inserts a node on the first edge near the scene point.
    bool insertNodeOnEdge(QPointF scenePoint);
    void toggleNodeSelection(int i);
    void clearNodeSelection();
    void deleteSelectedNodes();
    QRectF pixelBoundingRect();
    bool isResizing() const { return m_resizing; }

    bool isClosed() const { return m_closed; }
    bool editMode() const { return m_editMode; }
    void setEditMode(bool on) { m_editMode = on; }
    bool isLocked() const { return m_locked; }
    const QPolygonF* outline() const { return m_outline.get(); }
    const QPolygonF& drawnPoints() const { return m_points; }
    const std::set<int>& selectedNodes() const { return m_selectedNodes; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // Shifts the outline back inside the picture; nothing while no picture
    // is shown.
    void keepOutlineInside();

private:
    void closeOutline();
    void setOutline(const QPolygonF& outline);
    void takeNodesFromWkt(const std::string& wkt, const QPoint& half);
    void takeNodes(std::vector<GeometryHelper::Point> pts, const QPoint& half);
    bool outsideOutline(const QPointF& scenePoint) const;
    const QRectF& outlineBounds() const;
    void paintDrawing(QPainter* painter);
    void paintHandles(QPainter* painter);
    void paintNodes(QPainter* painter);

    // Shares its nodes with the outline until either changes.
    QPolygonF m_points;
    std::unique_ptr<QPolygonF> m_outline;
    QPointF m_rubberBand;
    bool m_closed = false;
    bool m_editMode = false;
    bool m_locked = false;
    bool m_resizing = false;
    bool m_closeHint = false;
    int m_blockedNode = -1;
    int m_hoveredNode = -1;
    QPointF m_preview;
    bool m_previewVisible = false;
    std::set<int> m_selectedNodes;
    QPointF m_lastMouse;
    // The bounds of the outline this copy shares its nodes with.
    mutable QPolygonF m_boundsOf;
    mutable QRectF m_bounds;
};

bool isLockedPolygon(const QGraphicsItem* item);

} // namespace oxel_gui
