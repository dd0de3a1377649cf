#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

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
    // Whether p lies on a handle moved by offset.
    bool onBox(QPointF p, QPointF offset = QPointF()) const
    {
        for (const QRectF& box : boxes()) {
            if (box.translated(offset).contains(p))
                return true;
        }
        return false;
    }
    // Draws the four handles, white with a thin black border.
    void paintBoxes(QPainter* painter) const;

    QRectF topLeftBox;
    QRectF bottomLeftBox;
    QRectF topRightBox;
    QRectF bottomRightBox;
    bool showFilling = true;
};

} // namespace oxel_gui
