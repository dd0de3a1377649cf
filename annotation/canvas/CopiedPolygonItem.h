#pragma once
#include "annotation/canvas/PolygonItem.h"

namespace oxel_gui {

// The translucent floating copy of a polygon while ROIs are copied. Never
// stored, never selectable; the copy operation moves it.
class CopiedPolygonItem : public PolygonItem
{
public:
    CopiedPolygonItem(QGraphicsScene* scene, const PolygonItem& source);
    ~CopiedPolygonItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;
    // Floats over everything; never drawn by the view's shape layer.
    bool describeBody(ShapeBody*) const override { return false; }
    // Centres the outline on p (scene), kept inside the picture.
    void moveCenterTo(QPointF p);
};

} // namespace oxel_gui
