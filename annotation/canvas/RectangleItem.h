#pragma once
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/ResizeBoxes.h"

#include <QRectF>

class QGraphicsScene;

namespace oxel_gui {

// A rectangle ROI, and the locked whole-image ROI. The rectangle is in item
// coordinates and kept normalised: no negative width or height is ever
// stored or painted.
class RectangleItem : public ResizeBoxes, public IShape
{
public:
    // A copy covering the same scene area as the source, at position (0, 0).
    RectangleItem(QGraphicsScene* scene, const RectangleItem& source);
    // From a row: spans the ring's first and third points. The flag makes it
    // locked and the whole-image ROI, neither movable nor selectable.
    RectangleItem(QGraphicsScene* scene, const GeometryRecord& row, bool flag);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

    void setWkt(std::string wkt) override;
    GeometryHelper::Polygon toGeometry() override;
    void translate(double dx, double dy) override;
    void resize(QPointF from, QPointF to) override;
    bool describeBody(ShapeBody* body) const override;

    QRectF rect() const { return m_rect; }
    void setRect(QRectF r);
    // The rectangle in image pixels.
    QRectF pixelRect();

    bool isLocked() const { return m_locked; }
    bool wholeImageRoi() const { return m_wholeImageRoi; }
    bool isResizing() const { return m_resizing; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // Shifts the rectangle back inside the picture; nothing while no picture
    // is shown.
    void keepRectInside();

private:
    QRectF m_rect;
    QPointF m_lastMouse;
    bool m_resizing = false;
    bool m_locked = false;
    bool m_wholeImageRoi = false;
};

// Whether the item is the whole-image ROI.
bool isWholeImageRectangle(const QGraphicsItem* item);
// Whether the item is a rectangle that never moves: whole-image or locked.
bool isFixedRectangle(const QGraphicsItem* item);

} // namespace oxel_gui
