#pragma once
#include "storage/Records.h"

namespace oxel_gui {

// Writes key, type, wkt and roi_id of the geometries row with the record's id.
// The change count; 0 for no record.
int updateGeometryRow(const GeometryRecord* record);

} // namespace oxel_gui
