/*
 * Reads, inserts and deletes the geometries rows of a ROI. The reads turn rows into records, the
 * inserts share one statement text, and so do the two deletes, which differ in how the statement
 * is run.
 */
#include "storage/GeometryRows.h"

#include "core/Keys.h"
#include "storage/RowAccess.h"

#include <iostream>

using namespace rowaccess;

namespace {

// Values are bound in the order key, type, WKT, ROI id; SQLite sets the date itself, in UTC.
const char* const kInsertGeometry =
    "INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, ?, ?, ?, datetime('now'))";
const char* const kDeleteGeometriesOfRoi = "DELETE FROM geometries WHERE roi_id = ?";

} // namespace

GeometryRecord* selectGeometriesOfRoi(int roi_id)
{
    return readLastRecord<GeometryRecord>(
        "SELECT id, key, type, wkt, roi_id FROM geometries WHERE roi_id = ?", {roi_id},
        [](SQLite::Statement& st) {
            // The column numbers follow the SELECT list above, so a change there has to be made
            // here too.
            return GeometryRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2),
                                  columnText(st, 3), columnInt(st, 4));
        });
}

std::vector<GeometryRecord*> selectOrderedGeometriesOfRoi(int roi_id)
{
    try {
        return readRecords<GeometryRecord>(
            "SELECT id, key, type, wkt, roi_id FROM geometries WHERE roi_id = ? ORDER BY id", {roi_id},
            [](SQLite::Statement& st) {
                return GeometryRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2),
                                      columnText(st, 3), columnInt(st, 4));
            });
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return {};
    }
}

bool insertGeometry(int roi_id, const std::string& type, const std::string& wkt)
{
    if (roi_id < 1)
        return false;
    // execInsertSql answers 0 after an error, so an id above 0 means the row went in.
    return execInsertSql(kInsertGeometry, {newKey(), type, wkt, roi_id}) > 0;
}

int insertGeometryRecord(const GeometryRecord* record)
{
    if (!record)
        return 0;
    // Keeps the record's own key, where insertGeometry makes a new one.
    return static_cast<int>(
        execInsertSql(kInsertGeometry, {record->key, record->type, record->wkt, record->roi_id}));
}

int deleteGeometriesOfRoi(int roi_id)
{
    if (roi_id <= 0)
        return 0;
    return execSql(kDeleteGeometriesOfRoi, {roi_id});
}

namespace cascade {

int deleteGeometriesOfRoi(int roi_id)
{
    // Goes through runChecked in place of execSql, which prints a database error and answers 0.
    return roi_id <= 0 ? 0 : runChecked(kDeleteGeometriesOfRoi, {roi_id});
}

} // namespace cascade
