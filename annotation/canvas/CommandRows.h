#pragma once
#include "storage/Records.h"

#include <map>
#include <memory>
#include <string>

// Row work shared by the undo commands: a ROI is always put back together
// with its geometry and its state link, so no listing ever sees it half made
// (and drops it for want of a link).

namespace oxel_gui {

// A ROI's rows as a command keeps them while the ROI is away.
struct SavedRoiRows
{
    std::unique_ptr<RoiRecord> roi;
    std::unique_ptr<GeometryRecord> geometry;  // none when the ROI had none
    int stateId = 0;                           // 0 when the ROI had no link
};

// Reads the rois row by key with its geometry and state link; none when the
// ROI row is missing.
std::unique_ptr<SavedRoiRows> saveRoiRows(const std::string& roiKey);
// Same for a record already read; takes ownership of it.
std::unique_ptr<SavedRoiRows> saveRoiRows(std::unique_ptr<RoiRecord> roi);

// Inserts the saved ROI again under its key, with its geometry (new geometry
// key) and, for a state id above 0, the link, all or nothing. The new id
// goes into the record; answers it, or 0 (nothing written).
int restoreRoiRows(SavedRoiRows& rows, int stateId);

// Inserts a states row with the record's key, name, group id and colour and
// today's date; the new id (0 on failure) goes into the record. Nothing for
// no record.
void insertStateRow(StateRecord* record);

} // namespace oxel_gui
