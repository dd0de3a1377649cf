#pragma once
#include "annotation/canvas/RectangleItem.h"

namespace oxel_gui {

// The translucent floating copy of a rectangle while ROIs are copied.
class CopiedRectangleItem : public RectangleItem
{
public:
    CopiedRectangleItem(QGraphicsScene* scene, const RectangleItem& source);
    ~CopiedRectangleItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;
    // Floats over everything; never drawn by the view's shape layer.
    bool describeBody(ShapeBody*) const override { return false; }
    // Centres the rectangle on p (scene), kept inside the picture.
    void moveCenterTo(QPointF p);
};

} // namespace oxel_gui
