/*
 * Rewrites one geometries row with a parameterised UPDATE; the bound values must keep the
 * placeholders' order, with the id last.
 */
#include "annotation/canvas/UpdateGeometryRow.h"

#include "storage/Database.h"

namespace oxel_gui {

int updateGeometryRow(const GeometryRecord* record)
{
    if (!record)
        return 0;
    return execSql("UPDATE geometries SET key = ?, type = ?, wkt = ?, roi_id = ? WHERE id = ?",
                   {record->key, record->type, record->wkt, record->roi_id, record->id});
}

} // namespace oxel_gui
