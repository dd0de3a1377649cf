#pragma once
#include "annotation/canvas/IMouseOperation.h"

#include <QPointF>

class QGraphicsRectItem;

namespace oxel_gui {

class GraphicsScene;

// Select mode: picks the shape under a press, drags the selection band and
// opens the state picker on a right click. Moving and resizing are left to
// the default scene handling and the shapes.
class SelectOperation : public IMouseOperation
{
public:
    static constexpr int kIdle = 3;
    static constexpr int kHit = 0;
    static constexpr int kBand = 1;

    explicit SelectOperation(GraphicsScene* scene);
    ~SelectOperation() override;

    void pressButton(QGraphicsSceneMouseEvent* event) override;
    void moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly) override;
    void releaseButton(QGraphicsSceneMouseEvent* event) override;

    // Drops the band.
    void reset();
    void openStatePicker(QPointF point);

    int selectState() const { return m_selectState; }
    QGraphicsRectItem* rubberBand() const { return m_rubberBand; }
    // The press ended the scene's handling at once (a resize handle).
    bool pressConsumed() const { return m_pressConsumed; }

private:
    void dropBand();

    GraphicsScene* m_scene = nullptr;
    int m_selectState = kIdle;
    QGraphicsRectItem* m_rubberBand = nullptr;
    QPointF m_anchor;
    bool m_pressConsumed = false;
};

} // namespace oxel_gui
