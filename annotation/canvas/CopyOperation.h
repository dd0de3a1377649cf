#pragma once
#include "annotation/canvas/IMouseOperation.h"

#include <QList>
#include <QMetaObject>
#include <QPointF>

#include <memory>
#include <vector>

class QGraphicsItem;

namespace oxel_gui {

class GraphicsScene;
class IShape;

// Copy mode: floating copies of the selected shapes follow the mouse as a
// group; every click places a new ROI per copy, with its source's component
// and state, on the image shown.
class CopyOperation : public IMouseOperation
{
public:
    struct CopyEntry
    {
        IShape* copy = nullptr;
        QPointF offset;
    };

    explicit CopyOperation(GraphicsScene* scene);
    ~CopyOperation() override;

    void pressButton(QGraphicsSceneMouseEvent* event) override;
    void moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly) override;
    void releaseButton(QGraphicsSceneMouseEvent* event) override;

    void startCopy(QList<QGraphicsItem*> selected);
    // The floating copies; the scene deletes them when copy mode is left.
    QList<QGraphicsItem*> copyItems() const;
    void clear();
    void showCopies();
    void moveGroupTo(QPointF p);
    const std::vector<QGraphicsItem*>& placed() const { return m_placed; }

private:
    void placeCopy(IShape* copy);
    void dropCopy(IShape* copy);

    QList<QMetaObject::Connection> m_sourceLinks;
    GraphicsScene* m_scene = nullptr;
    std::vector<std::unique_ptr<CopyEntry>> m_copies;
    std::vector<QGraphicsItem*> m_placed;
};

} // namespace oxel_gui
