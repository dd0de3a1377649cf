#pragma once
#include "annotation/canvas/IMouseOperation.h"

#include <QPointF>

#include <string>

namespace oxel_gui {

class GraphicsScene;
class PolygonItem;

// Polygon edit mode: drags nodes, inserts a node next to an edge, toggles
// nodes into a selection and deletes them. Each change is stored at once and
// announced as the scene's polygonNodeCommand.
class PolygonEditOperation : public IMouseOperation
{
public:
    static constexpr int kIdle = 3;
    static constexpr int kMissed = 0;
    static constexpr int kCaught = 2;

    explicit PolygonEditOperation(GraphicsScene* scene);
    ~PolygonEditOperation() override;

    void pressButton(QGraphicsSceneMouseEvent* event) override;
    void moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly) override;
    void releaseButton(QGraphicsSceneMouseEvent* event) override;

    void setPolygon(PolygonItem* polygon);
    PolygonItem* polygon() const { return m_polygon; }
    void leave();
    void finishClick(QPointF point);
    void deleteNodes();
    // Forgets the polygon (it left the scene).
    void forget(const PolygonItem* polygon);

    int pressState() const { return m_pressState; }

private:
    void announce(const std::string& oldWkt);

    GraphicsScene* m_scene = nullptr;
    PolygonItem* m_polygon = nullptr;
    int m_pressState = kIdle;
    bool m_nodeMoved = false;
    int m_pressedNode = -1;
};

} // namespace oxel_gui
