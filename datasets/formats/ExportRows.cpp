#include "datasets/formats/ExportRows.h"
#include "storage/Database.h"

#include <iostream>

namespace ImportExport {

std::vector<ExportRoi> exportRoisOfImage(int imageId)
{
    static const char* kSql =
        "SELECT r.id, r.roi_group_id, g.id, g.name, "
        "  (SELECT rs.state_id FROM roi_states rs WHERE rs.roi_id = r.id ORDER BY rs.rowid DESC LIMIT 1), "
        "  s.id, s.key, s.name, "
        "  (SELECT ge.type FROM geometries ge WHERE ge.roi_id = r.id ORDER BY ge.id DESC LIMIT 1), "
        "  (SELECT ge.wkt FROM geometries ge WHERE ge.roi_id = r.id ORDER BY ge.id DESC LIMIT 1), "
        "  (SELECT COUNT(*) FROM geometries ge WHERE ge.roi_id = r.id) "
        "FROM rois r "
        "LEFT JOIN roi_groups g ON g.id = r.roi_group_id "
        "LEFT JOIN states s ON s.id = (SELECT rs.state_id FROM roi_states rs WHERE rs.roi_id = r.id "
        "  ORDER BY rs.rowid DESC LIMIT 1) "
        "WHERE r.image_id = ? AND EXISTS (SELECT 1 FROM roi_states rs WHERE rs.roi_id = r.id) "
        "ORDER BY r.id";
    std::vector<ExportRoi> out;
    try {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), kSql);
        st.bind(1, imageId);
        while (st.executeStep()) {
            ExportRoi roi;
            roi.id = st.getColumn(0).getInt();
            roi.groupId = st.getColumn(1).getInt();
            roi.groupExists = !st.getColumn(2).isNull();
            roi.groupName = st.getColumn(3).getText("");
            roi.stateId = st.getColumn(4).getInt();
            roi.stateExists = !st.getColumn(5).isNull();
            roi.stateKey = st.getColumn(6).getText("");
            roi.stateName = st.getColumn(7).getText("");
            roi.geometryType = st.getColumn(8).getText("");
            roi.wkt = st.getColumn(9).getText("");
            roi.hasGeometry = st.getColumn(10).getInt() > 0;
            out.push_back(std::move(roi));
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return out;
}

bool namesComponent(const QStringList& roiGroups, const std::string& name)
{
    return roiGroups.contains(QString::fromStdString(name), Qt::CaseSensitive);
}

} // namespace ImportExport
