#include "annotation/canvas/ShapeCommands.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/UpdateGeometryRow.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"

#include <QCoreApplication>
#include <QGraphicsItem>

namespace oxel_gui {

namespace {

QList<HeldItem> hold(const QList<QGraphicsItem*>& items)
{
    QList<HeldItem> out;
    for (QGraphicsItem* item : items)
        out.append(HeldItem(item));
    return out;
}

// Puts a shape back on the scene unless it is on one already.
void putBack(GraphicsScene* scene, QGraphicsItem* item)
{
    if (scene && item && !item->scene())
        scene->addItem(item);
}

// Writes w as the shape's stored and shown outline; answers the WKT it
// replaced, or "" when nothing was swapped.
std::string swapGeometry(IShape* shape, const std::string& w)
{
    if (!shape || w.empty())
        return {};
    std::unique_ptr<RoiRecord> roi(selectRoiByKey(shape->roiKey()));
    if (!roi)
        return {};
    std::unique_ptr<GeometryRecord> geometry(selectGeometriesOfRoi(roi->id));
    if (!geometry)
        return {};
    std::string previous = geometry->wkt;
    geometry->wkt = w;
    updateGeometryRow(geometry.get());
    shape->setWkt(w);
    return previous;
}

} // namespace

// ------------------------------------------------------------------ add_roi

AddCommand::AddCommand(QGraphicsItem* item, GraphicsScene* scene, QUndoCommand* parent)
    : QUndoCommand(parent), m_item(item), m_scene(scene)
{
    setText(QStringLiteral("add_roi"));
}

void AddCommand::redo()
{
    QGraphicsItem* item = m_item.get();
    if (IShape* shape = m_item.shape()) {
        const std::string key = shape->roiKey();
        bool rowsBack = true;
        auto it = m_saved.find(key);
        if (it != m_saved.end() && it->second) {
            // Rows the undo could not delete are still there: no second copy.
            std::unique_ptr<RoiRecord> present(selectRoiByKey(key));
            rowsBack = present || restoreRoiRows(*it->second, it->second->stateId) > 0;
        }
        m_saved.clear();
        // A shape whose rows could not come back stays away: it would stand
        // for nothing in local.db.
        if (!firstRedoPending && rowsBack && m_scene) {
            putBack(m_scene, shape);
            emit m_scene->newRoiAddedToBackend(QString::fromStdString(key));
        }
    } else if (item && m_scene && !item->scene()) {
        m_scene->addItem(item);
        m_scene->clearSelection();
        m_scene->update();
    }
    firstRedoPending = false;
}

void AddCommand::undo()
{
    m_saved.clear();
    QGraphicsItem* item = m_item.get();
    if (IShape* shape = m_item.shape()) {
        const std::string key = shape->roiKey();
        if (auto rows = saveRoiRows(key))
            m_saved[key] = std::move(rows);
        if (m_scene)
            m_scene->removeShape(shape, true);
    } else if (item && m_scene) {
        if (item->scene() == m_scene)
            m_scene->removeItem(item);
        m_scene->clearSelection();
        m_scene->update();
    }
}

// --------------------------------------------------------------- delete_roi

DeleteCommand::DeleteCommand(QList<QGraphicsItem*> items, GraphicsScene* scene,
                             QUndoCommand* parent)
    : QUndoCommand(parent), m_items(hold(items)), m_scene(scene)
{
    setText(QStringLiteral("delete_roi"));
}

void DeleteCommand::redo()
{
    m_saved.clear();
    for (const HeldItem& held : m_items) {
        IShape* shape = held.shape();
        if (!shape)
            continue;
        const std::string key = shape->roiKey();
        if (auto rows = saveRoiRows(key))
            m_saved[key] = std::move(rows);
        if (!firstRedoPending && m_scene)
            m_scene->removeShape(shape, true);
        QCoreApplication::processEvents();
    }
    firstRedoPending = false;
}

void DeleteCommand::undo()
{
    for (const HeldItem& held : m_items) {
        IShape* shape = held.shape();
        if (!shape)
            continue;
        const std::string key = shape->roiKey();
        auto it = m_saved.find(key);
        if (it != m_saved.end() && it->second) {
            std::unique_ptr<RoiRecord> present(selectRoiByKey(key));
            // Never a second row under one key (the screen may not have
            // deleted it after all).
            if (!present && restoreRoiRows(*it->second, it->second->stateId) <= 0)
                continue;
        }
        if (m_scene) {
            putBack(m_scene, shape);
            emit m_scene->newRoiAddedToBackend(QString::fromStdString(key));
        }
        QCoreApplication::processEvents();
    }
    m_saved.clear();
}

// ----------------------------------------------------- shape_move / _resize

ShapeChangeCommand::ShapeChangeCommand(QList<QGraphicsItem*> items,
                                       std::map<std::string, std::string> oldWkt,
                                       QUndoCommand* parent)
    : QUndoCommand(parent), m_items(hold(items)), m_wkt(std::move(oldWkt))
{
    setText(items.size() < 2 ? QStringLiteral("shape_resize") : QStringLiteral("shape_move"));
}

void ShapeChangeCommand::swap()
{
    for (const HeldItem& held : m_items) {
        IShape* shape = held.shape();
        if (!shape)
            continue;
        auto it = m_wkt.find(shape->roiKey());
        if (it == m_wkt.end())
            continue;
        std::string previous = swapGeometry(shape, it->second);
        if (!previous.empty())
            it->second = std::move(previous);
        QCoreApplication::processEvents();
    }
    if (!m_items.isEmpty())
        if (QGraphicsItem* first = m_items.first().get())
            if (QGraphicsScene* scene = first->scene())
                scene->update();
}

void ShapeChangeCommand::redo()
{
    if (!firstRedoPending)
        swap();
    firstRedoPending = false;
}

void ShapeChangeCommand::undo()
{
    swap();
}

// ------------------------------------------------------------- polygon_node

PolygonNodeCommand::PolygonNodeCommand(IShape* item, std::string oldWkt, QUndoCommand* parent)
    : QUndoCommand(parent), m_item(item), m_wkt(std::move(oldWkt))
{
    setText(QStringLiteral("polygon_node"));
}

void PolygonNodeCommand::swap()
{
    IShape* shape = m_item.shape();
    if (!shape)
        return;
    std::string previous = swapGeometry(shape, m_wkt);
    if (!previous.empty())
        m_wkt = std::move(previous);

    auto* scene = qobject_cast<GraphicsScene*>(shape->scene());
    if (!scene)
        return;
    // Polygon editing works on exactly one selected polygon; leave it first
    // when it is on, so it starts again on this one.
    if (scene->currentOperation() != SelectMode)
        scene->setOperation(SelectMode);
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    if (selected.size() != 1 || selected.first() != shape) {
        scene->clearSelection();
        shape->setSelected(true);
    }
    scene->setOperation(PolygonEditMode);
    scene->update();
}

void PolygonNodeCommand::redo()
{
    if (!firstRedoPending)
        swap();
    firstRedoPending = false;
}

void PolygonNodeCommand::undo()
{
    swap();
}

// ------------------------------------------------------------- color_change

ShapeColorChangeCommand::ShapeColorChangeCommand(IShape* item, std::string oldGroup,
                                                 int oldState, QUndoCommand* parent)
    : QUndoCommand(parent), m_item(item), m_oldGroup(std::move(oldGroup)), m_oldState(oldState)
{
    setText(QStringLiteral("color_change"));
    if (!item)
        return;
    std::unique_ptr<RoiRecord> roi(findRoiByKey(item->roiKey()));
    if (!roi)
        return;
    if (std::unique_ptr<RoiGroupRecord> group{selectRoiGroupById(roi->roi_group_id)})
        m_newGroup = group->key;
    if (std::unique_ptr<RoiStateRecord> link{selectRoiStateOfRoi(roi->id)})
        m_newState = link->state_id;
}

void ShapeColorChangeCommand::apply(const std::string& groupKey, int stateId)
{
    IShape* shape = m_item.shape();
    if (!shape)
        return;
    std::unique_ptr<RoiRecord> roi(findRoiByKey(shape->roiKey()));
    if (stateId == -1) {
        if (!roi)
            return;
        if (std::unique_ptr<RoiStateRecord> link{selectRoiStateOfRoi(roi->id)})
            deleteRoiState(link.get());
        // An unknown component leaves the ROI where it is rather than nowhere.
        if (std::unique_ptr<RoiGroupRecord> group{findRoiGroupByKey(groupKey)})
            roi->roi_group_id = group->id;
        updateRoi(roi.get());
        shape->setColor(QColor(128, 128, 128, 128));
        shape->update();
        return;
    }
    std::unique_ptr<StateRecord> state(selectStateById(stateId));
    if (!state || !roi)
        return;
    roi->roi_group_id = state->group_id;
    updateRoi(roi.get());
    if (std::unique_ptr<RoiStateRecord> link{selectRoiStateOfRoi(roi->id)}) {
        link->state_id = stateId;
        updateRoiState(link.get());
    } else {
        insertRoiState(roi->id, stateId);
    }
    QColor color(QString::fromStdString(state->state_color));
    color.setAlpha(128);
    shape->setColor(color);
    shape->update();
}

void ShapeColorChangeCommand::redo()
{
    if (!firstRedoPending)
        apply(m_newGroup, m_newState);
    firstRedoPending = false;
}

void ShapeColorChangeCommand::undo()
{
    apply(m_oldGroup, m_oldState);
}

} // namespace oxel_gui
