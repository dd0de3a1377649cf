#pragma once

class QGraphicsSceneMouseEvent;

namespace oxel_gui {

// One mouse mode of the annotation scene. The scene routes the events of the
// picture to the active operation; each operation keeps a pointer to the
// scene it works on.
class IMouseOperation
{
public:
    virtual ~IMouseOperation() = default;
    virtual void pressButton(QGraphicsSceneMouseEvent* event) = 0;
    // leftOnly: the left button alone is held.
    virtual void moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly) = 0;
    virtual void releaseButton(QGraphicsSceneMouseEvent* event) = 0;
};

} // namespace oxel_gui
