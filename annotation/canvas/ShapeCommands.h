#pragma once
#include "annotation/canvas/CommandRows.h"
#include "annotation/canvas/HeldItem.h"

#include <QList>
#include <QPointer>
#include <QUndoCommand>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QGraphicsItem;

namespace oxel_gui {

class GraphicsScene;
class IShape;

// Undo commands of the canvas shapes. The caller has made the change when it
// pushes; the first redo only records what undo needs. Shapes are held
// through HeldItem: one that a command took out of the scene is freed when
// the last command holding it goes. A ROI that comes back keeps its key and
// gets a new id, with its geometry and state link in the same unit. A step
// whose rows cannot be written changes nothing, says so and leaves the undo
// history; the scene always shows what local.db holds. No step lets events
// run in its middle.

// A shape that was drawn; its rows appear when a state is picked for it.
class AddCommand : public QUndoCommand
{
public:
    AddCommand(QGraphicsItem* item, GraphicsScene* scene, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    HeldItem m_item;
    QPointer<GraphicsScene> m_scene;
    std::map<std::string, std::unique_ptr<SavedRoiRows>> m_saved;  // by ROI key
    bool m_shownAtUndo = false;  // the undo took the shape off the scene
    bool firstRedoPending = true;
};

// The selected shapes the user deletes; the screen removes them after the
// push, so the first redo records their rows.
class DeleteCommand : public QUndoCommand
{
public:
    DeleteCommand(QList<QGraphicsItem*> items, GraphicsScene* scene,
                  QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    // Shows again, and lists again, the shapes whose ROIs are still stored.
    void putBackStored(const std::vector<IShape*>& shapes);

    QList<HeldItem> m_items;
    QPointer<GraphicsScene> m_scene;
    std::map<std::string, std::unique_ptr<SavedRoiRows>> m_saved;  // by ROI key
    bool firstRedoPending = true;
};

// Moved or resized shapes; "shape_resize" for fewer than two items,
// "shape_move" otherwise.
class ShapeChangeCommand : public QUndoCommand
{
public:
    ShapeChangeCommand(QList<QGraphicsItem*> items, std::map<std::string, std::string> oldWkt,
                       QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    bool swap();

    QList<HeldItem> m_items;
    std::map<std::string, std::string> m_wkt;  // ROI key -> WKT to restore
    bool firstRedoPending = true;
};

// Moved, added or deleted nodes of one polygon.
class PolygonNodeCommand : public QUndoCommand
{
public:
    PolygonNodeCommand(IShape* item, std::string oldWkt, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    bool swap();

    HeldItem m_item;
    std::string m_wkt;
    bool firstRedoPending = true;
};

// A shape moved to another state or component; the new assignment is stored
// already and read by the constructor.
class ShapeColorChangeCommand : public QUndoCommand
{
public:
    ShapeColorChangeCommand(IShape* item, std::string oldGroup, int oldState,
                            QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    bool apply(const std::string& groupKey, int stateId);

    HeldItem m_item;
    std::string m_oldGroup;
    int m_oldState = -1;
    std::string m_newGroup;
    int m_newState = -1;
    bool firstRedoPending = true;
};

} // namespace oxel_gui
