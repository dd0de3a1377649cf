/*
 * Reads a ROI with its geometry and state link into memory and can write the set back later as new
 * rows; it also inserts state rows. saveRoiRows has to run while the rows still exist, and
 * restoreRoiRows links the state its caller names, not the saved stateId.
 */
#include "annotation/canvas/CommandRows.h"

#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"

#include <iostream>

namespace oxel_gui {

std::unique_ptr<SavedRoiRows> saveRoiRows(const std::string& roiKey)
{
    if (roiKey.empty())
        return nullptr;
    return saveRoiRows(std::unique_ptr<RoiRecord>(selectRoiByKey(roiKey)));
}

std::unique_ptr<SavedRoiRows> saveRoiRows(std::unique_ptr<RoiRecord> roi)
{
    if (!roi)
        return nullptr;
    auto saved = std::make_unique<SavedRoiRows>();
    saved->geometry.reset(selectGeometriesOfRoi(roi->id));
    std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roi->id));
    saved->stateId = link ? link->state_id : 0;
    // Moved last, because the two lookups above still need roi->id.
    saved->roi = std::move(roi);
    return saved;
}

int restoreRoiRows(SavedRoiRows& rows, int stateId)
{
    if (!rows.roi)
        return 0;
    try {
        rowaccess::AtomicScope scope;
        const int id = insertRoi(rows.roi.get());
        if (id <= 0)
            return 0;
        if (rows.geometry && !insertGeometry(id, rows.geometry->type, rows.geometry->wkt))
            return 0;
        if (stateId > 0 && !insertRoiState(id, stateId))
            return 0;
        // A return or exception before this point leaves the scope unreleased, which is what keeps
        // the inserts all or nothing.
        scope.release();
        rows.roi->id = id;
        if (rows.geometry)
            rows.geometry->roi_id = id;
        return id;
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return 0;
    }
}

void insertStateRow(StateRecord* record)
{
    if (!record)
        return;
    // SQLite's datetime('now') stamps the row in UTC.
    record->id = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color, date) VALUES (?, ?, ?, ?, "
        "datetime('now'))",
        {record->key, record->name, record->group_id, record->state_color}));
}

} // namespace oxel_gui
