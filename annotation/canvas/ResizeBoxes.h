#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>

#include <array>

class QPainter;

namespace oxel_gui {

// Side of a selection handle, screen pixels.
constexpr double kHandleSide = 10.0;
// The four handles of an outline with these bounds: squares of side e just
// outside its corners, top-left, top-right, bottom-left, bottom-right.
std::array<QRectF, 4> handleSquares(const QRectF& bounds, double e);
// White squares with a thin black border.
void paintHandleSquares(QPainter* painter, const std::array<QRectF, 4>& squares);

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
    void setBoxes(const std::array<QRectF, 4>& squares)
    {
        topLeftBox = squares[0];
        topRightBox = squares[1];
        bottomLeftBox = squares[2];
        bottomRightBox = squares[3];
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
