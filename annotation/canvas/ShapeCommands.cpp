#include "annotation/canvas/ShapeCommands.h"

#include "annotation/canvas/CommandFeedback.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/UpdateGeometryRow.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "storage/StoreFaults.h"
#include "core/KillPoint.h"

#include <QGraphicsItem>

#include <sqlite3.h>

#include <iostream>
#include <utility>
#include <vector>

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

void printFailure(const std::exception& e)
{
    std::cout << e.what() << std::endl;
}

// Whether the ROI's row is in local.db; a store that cannot answer counts
// as still holding it, so its shape stays shown.
bool stillStored(const std::string& key)
{
    try {
        return std::unique_ptr<RoiRecord>(selectRoiByKey(key)) != nullptr;
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        return true;
    }
}

// Writes, for each shape with a WKT to restore, that WKT as its stored
// outline, all or nothing; only then are the shapes changed and the WKTs
// they replaced kept as the next ones to restore. False, with nothing
// written or changed, when any row could not be written.
bool swapGeometries(const std::vector<IShape*>& shapes, std::map<std::string, std::string>& wkt)
{
    std::vector<std::pair<IShape*, std::string>> outlines;
    std::map<std::string, std::string> replaced;
    try {
        rowaccess::AtomicScope scope;
        for (IShape* shape : shapes) {
            const std::string key = shape->roiKey();
            auto it = wkt.find(key);
            if (it == wkt.end() || it->second.empty())
                continue;
            std::unique_ptr<RoiRecord> roi(selectRoiByKey(key));
            if (!roi)
                continue;
            std::unique_ptr<GeometryRecord> geometry(selectGeometriesOfRoi(roi->id));
            if (!geometry)
                continue;
            replaced[key] = geometry->wkt;
            geometry->wkt = it->second;
            if (updateGeometryRow(geometry.get()) <= 0)
                throw SQLite::Exception("geometry row could not be written");
            outlines.emplace_back(shape, it->second);
        }
        scope.release();
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        return false;
    }
    for (auto& [shape, outline] : outlines)
        shape->setWkt(outline);
    for (auto& [key, outline] : replaced)
        wkt[key] = outline;
    return true;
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
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    QGraphicsItem* item = m_item.get();
    if (IShape* shape = m_item.shape()) {
        const std::string key = shape->roiKey();
        auto it = m_saved.find(key);
        if (it != m_saved.end() && it->second) {
            try {
                // Rows the undo could not delete are still there: no second copy.
                std::unique_ptr<RoiRecord> present(selectRoiByKey(key));
                if (!present && restoreRoiRows(*it->second, it->second->stateId) <= 0)
                    throw SQLite::Exception("ROI could not be stored again");
            } catch (const SQLite::Exception& e) {
                // The shape stays away: it would stand for nothing in local.db.
                printFailure(e);
                m_saved.clear();
                dropFailedCommand(this, false);
                return;
            }
        }
        m_saved.clear();
        // Only a shape the undo took off the scene comes back.
        if (m_shownAtUndo && m_scene) {
            putBack(m_scene, shape);
            emit m_scene->newRoiAddedToBackend(QString::fromStdString(key));
        }
    } else if (item && m_scene && !item->scene()) {
        m_scene->addItem(item);
        m_scene->clearSelection();
        m_scene->update();
    }
}

void AddCommand::undo()
{
    m_saved.clear();
    QGraphicsItem* item = m_item.get();
    if (IShape* shape = m_item.shape()) {
        const std::string key = shape->roiKey();
        std::unique_ptr<SavedRoiRows> rows;
        try {
            rows = saveRoiRows(key);
        } catch (const SQLite::Exception& e) {
            printFailure(e);
            dropFailedCommand(this, true);
            return;
        }
        m_shownAtUndo = m_scene && shape->scene() == m_scene;
        if (m_scene)
            m_scene->removeShape(shape, true);
        if (rows && stillStored(key)) {
            // Its rows could not be deleted: the shape stays with them.
            putBack(m_scene, shape);
            dropFailedCommand(this, true);
            return;
        }
        if (rows)
            m_saved[key] = std::move(rows);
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
    // The edit runs through without letting events in: a click or another
    // undo meanwhile would act on a selection half deleted.
    m_saved.clear();
    const bool first = firstRedoPending;
    firstRedoPending = false;
    bool failed = false;
    std::vector<IShape*> removed;
    try {
        // All the ROIs go in one transaction: a failure or a kill part-way
        // leaves every one of them stored.
        std::unique_ptr<rowaccess::AtomicScope> scope;
        if (!first && m_scene)
            scope = std::make_unique<rowaccess::AtomicScope>();
        const StoreFaultWatch storeFaults;
        for (const HeldItem& held : m_items) {
            IShape* shape = held.shape();
            if (!shape)
                continue;
            const std::string key = shape->roiKey();
            std::unique_ptr<SavedRoiRows> rows;
            try {
                rows = saveRoiRows(key);
            } catch (const SQLite::Exception& e) {
                printFailure(e);
                failed = true;
                continue;  // what cannot be kept for undo is not deleted again
            }
            if (scope) {
                m_scene->removeShape(shape, true);
                removed.push_back(shape);
                testKillPoint("roi-deleted");
                if (!localTransactionOpen())
                    throw SQLite::Exception("the store rolled the delete back", SQLITE_ABORT);
                if (rows && stillStored(key)) {
                    putBack(m_scene, shape);
                    failed = true;
                    continue;
                }
            }
            if (rows)
                m_saved[key] = std::move(rows);
        }
        if (scope) {
            if (storeFaults.failed())
                throw SQLite::Exception(storeFaults.reason(), SQLITE_ABORT);
            scope->release();
        }
    } catch (const SQLite::Exception& e) {
        // Rolled back: every ROI is stored as before, and its shape shows again.
        printFailure(e);
        m_saved.clear();
        putBackStored(removed);
        dropFailedCommand(this, false);
        return;
    }
    // Shapes whose rows stayed are still shown; the ones that went can be
    // brought back, so the command stays.
    if (failed && !first)
        reportStoreFailure(false);
}

void DeleteCommand::putBackStored(const std::vector<IShape*>& shapes)
{
    if (!m_scene)
        return;
    for (IShape* shape : shapes) {
        const std::string key = shape->roiKey();
        if (shape->scene() || !stillStored(key))
            continue;
        putBack(m_scene, shape);
        emit m_scene->newRoiAddedToBackend(QString::fromStdString(key));
    }
}

void DeleteCommand::undo()
{
    // Every ROI comes back in one unit, and only then its shape.
    std::vector<IShape*> back;
    try {
        rowaccess::AtomicScope scope;
        for (const HeldItem& held : m_items) {
            IShape* shape = held.shape();
            if (!shape || shape->scene())
                continue;  // never left the scene
            const std::string key = shape->roiKey();
            auto it = m_saved.find(key);
            if (it != m_saved.end() && it->second) {
                // Never a second row under one key (the screen may not have
                // deleted it after all).
                std::unique_ptr<RoiRecord> present(selectRoiByKey(key));
                if (!present && restoreRoiRows(*it->second, it->second->stateId) <= 0)
                    throw SQLite::Exception("ROI could not be stored again");
            }
            back.push_back(shape);
        }
        scope.release();
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        dropFailedCommand(this, true);
        return;
    }
    for (IShape* shape : back) {
        if (!m_scene)
            break;
        putBack(m_scene, shape);
        emit m_scene->newRoiAddedToBackend(QString::fromStdString(shape->roiKey()));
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

bool ShapeChangeCommand::swap()
{
    std::vector<IShape*> shapes;
    for (const HeldItem& held : m_items)
        if (IShape* shape = held.shape())
            shapes.push_back(shape);
    if (!swapGeometries(shapes, m_wkt))
        return false;
    if (!m_items.isEmpty())
        if (QGraphicsItem* first = m_items.first().get())
            if (QGraphicsScene* scene = first->scene())
                scene->update();
    return true;
}

void ShapeChangeCommand::redo()
{
    if (!firstRedoPending && !swap())
        dropFailedCommand(this, false);
    firstRedoPending = false;
}

void ShapeChangeCommand::undo()
{
    if (!swap())
        dropFailedCommand(this, true);
}

// ------------------------------------------------------------- polygon_node

PolygonNodeCommand::PolygonNodeCommand(IShape* item, std::string oldWkt, QUndoCommand* parent)
    : QUndoCommand(parent), m_item(item), m_wkt(std::move(oldWkt))
{
    setText(QStringLiteral("polygon_node"));
}

bool PolygonNodeCommand::swap()
{
    IShape* shape = m_item.shape();
    if (!shape)
        return true;
    std::map<std::string, std::string> wkt{{shape->roiKey(), m_wkt}};
    if (!swapGeometries({shape}, wkt))
        return false;
    m_wkt = wkt.begin()->second;

    auto* scene = qobject_cast<GraphicsScene*>(shape->scene());
    if (!scene)
        return true;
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
    return true;
}

void PolygonNodeCommand::redo()
{
    if (!firstRedoPending && !swap())
        dropFailedCommand(this, false);
    firstRedoPending = false;
}

void PolygonNodeCommand::undo()
{
    if (!swap())
        dropFailedCommand(this, true);
}

// ------------------------------------------------------------- color_change

ShapeColorChangeCommand::ShapeColorChangeCommand(IShape* item, std::string oldGroup,
                                                 int oldState, QUndoCommand* parent)
    : QUndoCommand(parent), m_item(item), m_oldGroup(std::move(oldGroup)), m_oldState(oldState)
{
    setText(QStringLiteral("color_change"));
    if (!item)
        return;
    try {
        std::unique_ptr<RoiRecord> roi(findRoiByKey(item->roiKey()));
        if (!roi)
            return;
        if (std::unique_ptr<RoiGroupRecord> group{selectRoiGroupById(roi->roi_group_id)})
            m_newGroup = group->key;
        if (std::unique_ptr<RoiStateRecord> link{selectRoiStateOfRoi(roi->id)})
            m_newState = link->state_id;
    } catch (const SQLite::Exception& e) {
        printFailure(e);
    }
}

bool ShapeColorChangeCommand::apply(const std::string& groupKey, int stateId)
{
    IShape* shape = m_item.shape();
    if (!shape)
        return true;
    QColor color;
    try {
        // The ROI's component and its link change together.
        rowaccess::AtomicScope scope;
        std::unique_ptr<RoiRecord> roi(findRoiByKey(shape->roiKey()));
        if (stateId == -1) {
            if (!roi)
                return true;
            if (std::unique_ptr<RoiStateRecord> link{selectRoiStateOfRoi(roi->id)})
                if (!deleteRoiState(link.get()))
                    throw SQLite::Exception("state link could not be deleted");
            // An unknown component leaves the ROI where it is rather than nowhere.
            if (std::unique_ptr<RoiGroupRecord> group{findRoiGroupByKey(groupKey)})
                roi->roi_group_id = group->id;
            if (updateRoi(roi.get()) <= 0)
                throw SQLite::Exception("ROI could not be written");
            color = QColor(128, 128, 128, 128);
        } else {
            std::unique_ptr<StateRecord> state(selectStateById(stateId));
            if (!state || !roi)
                return true;
            roi->roi_group_id = state->group_id;
            if (updateRoi(roi.get()) <= 0)
                throw SQLite::Exception("ROI could not be written");
            if (std::unique_ptr<RoiStateRecord> link{selectRoiStateOfRoi(roi->id)}) {
                link->state_id = stateId;
                if (!updateRoiState(link.get()))
                    throw SQLite::Exception("state link could not be written");
            } else if (!insertRoiState(roi->id, stateId)) {
                throw SQLite::Exception("state link could not be written");
            }
            color = QColor(QString::fromStdString(state->state_color));
            color.setAlpha(128);
        }
        scope.release();
    } catch (const SQLite::Exception& e) {
        printFailure(e);
        return false;
    }
    shape->setColor(color);
    shape->update();
    return true;
}

void ShapeColorChangeCommand::redo()
{
    if (!firstRedoPending && !apply(m_newGroup, m_newState))
        dropFailedCommand(this, false);
    firstRedoPending = false;
}

void ShapeColorChangeCommand::undo()
{
    if (!apply(m_oldGroup, m_oldState))
        dropFailedCommand(this, true);
}

} // namespace oxel_gui
