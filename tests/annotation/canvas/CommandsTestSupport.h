#pragma once
#include "annotation/canvas/ScenePanels.h"
#include "storage/Database.h"
#include "storage/RoiRows.h"

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

// Every row of the annotation tables as text, ordered, dates left out: two
// equal snapshots mean nothing was written in between.
inline QString annotationSnapshot()
{
    const char* queries[] = {
        "SELECT id, key, name, imageset_id, parent_color, hide FROM roi_groups ORDER BY id",
        "SELECT id, key, name, group_id, state_color FROM states ORDER BY id",
        "SELECT id, key, name, image_id, roi_group_id, is_locked, is_whole_image_roi FROM rois "
        "ORDER BY id",
        "SELECT id, key, type, wkt, roi_id FROM geometries ORDER BY id",
        "SELECT roi_id, state_id FROM roi_states ORDER BY roi_id, state_id",
    };
    QStringList out;
    LocalDbLock lock;
    for (const char* sql : queries) {
        SQLite::Statement st(localDatabase(), sql);
        while (st.executeStep()) {
            QStringList row;
            for (int i = 0; i < st.getColumnCount(); ++i)
                row << QString::fromStdString(st.getColumn(i).getString());
            out << row.join('|');
        }
        out << "--";
    }
    return out.join('\n');
}

// Rows written by the connection so far (inserts, updates, deletes).
inline int totalChanges()
{
    LocalDbLock lock;
    return localDatabase().execAndGet("SELECT total_changes()").getInt();
}

// A ROI with a rectangle and, for a state id above 0, its state link; its key.
inline std::string addRectRoi(int imageId, int groupId, int stateId, int x = 0)
{
    const std::string wkt = "POLYGON((" + std::to_string(x) + " 0," + std::to_string(x + 10) +
                            " 0," + std::to_string(x + 10) + " 10," + std::to_string(x) +
                            " 10," + std::to_string(x) + " 0))";
    if (stateId > 0) {
        std::unique_ptr<RoiRecord> roi(
            addRoiWithGeometry(nextRoiName(), imageId, groupId, false, false, false, "rect", wkt,
                               stateId));
        return roi ? roi->key : std::string();
    }
    // A ROI without a link, as a failed state pick can leave one.
    std::unique_ptr<RoiRecord> roi(addRoi(nextRoiName(), imageId, groupId, false, false, false));
    if (!roi)
        return {};
    execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id) VALUES (?, 'rect', ?, ?)",
                  {roi->key + "-g", wkt, roi->id});
    return roi->key;
}

// A rectangle as the canvas stores it, corner first.
inline std::string rectWkt(int x, int y, int w, int h)
{
    const auto n = [](int v) { return std::to_string(v); };
    return "POLYGON((" + n(x) + " " + n(y) + "," + n(x + w) + " " + n(y) + "," + n(x + w) + " " +
           n(y + h) + "," + n(x) + " " + n(y + h) + "," + n(x) + " " + n(y) + "))";
}

// The ROI list as the real model removes a ROI: its rows as one unit, kept
// (with the list row) when that fails.
class CascadeRoiList : public QObject, public oxel_gui::IRoiListBackend
{
public:
    QModelIndex removeRoi(std::string, std::string, int, int roiId) override
    {
        deleteRoiCascade(roiId);
        return QModelIndex();
    }
};
