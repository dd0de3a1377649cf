#pragma once
#include <QColor>
#include <QPolygonF>
#include <QRectF>

class QPainter;

namespace oxel_gui {

// What a shape draws while it is not being edited: its outline with the
// shape colour and, when the fill is on, the translucent inside; when it is
// selected, also its four handles. The items paint it, and the view's shape
// layer paints the same bodies into one image, so both draw exactly alike.
// Plain data: it may be copied to a drawing thread.
struct ShapeBody
{
    enum Kind { Polygon, Rectangle };

    Kind kind = Polygon;
    QPolygonF polygon;  // Polygon: the nodes, item coordinates
    QRectF rect;        // Rectangle: item coordinates
    QColor color;
    bool filled = true;
    bool handles = false;

    // The outline's bounds in item coordinates (the pen lies on them).
    QRectF bounds() const;
    // Whether both draw the same outline and inside, handles aside. A
    // polygon counts as the same only while it shares its nodes with the
    // other: any change of the item's outline makes its own copy of them.
    bool sameOutlineAs(const ShapeBody& other) const;
    // And the same handles.
    bool sameAs(const ShapeBody& other) const
    {
        return handles == other.handles && sameOutlineAs(other);
    }
};

// Outline pen width in screen pixels.
constexpr double kShapePenWidth = 3.0;

// handleSide: the side of the handles in item units.
void paintShapeBody(QPainter* painter, const ShapeBody& body, double handleSide = 0);

} // namespace oxel_gui
