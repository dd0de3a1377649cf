#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>

namespace oxel_gui {

// The four corner handles of a shape and its fill switch. The owning shape
// recomputes the handles while it paints itself selected.
class ResizeBoxes
{
public:
    ResizeBoxes() = default;
    virtual ~ResizeBoxes() = default;

    // A handle drag from `from` to `to`, both in item coordinates.
    virtual void resize(QPointF from, QPointF to) = 0;

    // Top-left, top-right, bottom-left, bottom-right: the order in which
    // presses are tested against them.
    QList<QRectF> boxes() const { return {topLeftBox, topRightBox, bottomLeftBox, bottomRightBox}; }

    QRectF topLeftBox;
    QRectF bottomLeftBox;
    QRectF topRightBox;
    QRectF bottomRightBox;
    bool showFilling = true;
};

} // namespace oxel_gui
