#pragma once
#include "annotation/canvas/wxBaseGraphicsScene.h"

class QGraphicsItem;

namespace oxel_gui {

// The scene of the prediction viewer: a click selects the topmost shape
// under the mouse and announces it; nothing else reacts to the mouse.
class PredictionScene : public wxBaseGraphicsScene
{
    Q_OBJECT
public:
    explicit PredictionScene(QObject* parent = nullptr);

signals:
    void selected(QGraphicsItem* item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
};

} // namespace oxel_gui
