/*
 * Rebuilds a nested annotation record from the flat rows of one joined query. The row callback
 * collects ROIs, geometries, states and links once per row id; after the query, geometries and
 * states are attached to their ROIs. The ids matter because the joins multiply rows: a ROI with
 * two geometries and two state links arrives as four rows, yet yields one ROI, two geometries and
 * one state.
 */
#include "session_exchange/ImagesetAnnotations.h"

#include <SQLiteCpp/Exception.h>

#include <iostream>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/RowAccess.h"

namespace {

// One statement folds the whole set: the group left-joined to its ROIs, their
// geometries, state links and states, its imageset and the ROIs' images.
const char* const kAnnotationSetQuery =
    "SELECT g.id, g.key, g.name, "
    "r.id, r.key, r.name, r.is_locked, r.is_approved, r.is_whole_image_roi, "
    "ge.id, ge.key, ge.wkt, "
    "s.id AS s_id, s.key AS s_key, s.name AS s_name, s.state_color, "
    "i.key, im.key, rs.roi_id, rs.state_id "
    "FROM roi_groups g "
    "LEFT JOIN rois r ON r.roi_group_id = g.id "
    "LEFT JOIN geometries ge ON ge.roi_id = r.id "
    "LEFT JOIN roi_states rs ON rs.roi_id = r.id "
    "LEFT JOIN states s ON s.id = rs.state_id "
    "LEFT JOIN imagesets i ON i.id = g.imageset_id "
    "LEFT JOIN images im ON im.id = r.image_id "
    "WHERE g.key = ?";

struct Geometry
{
    int roiId;
    Http::DtoGeom geom;
};

} // namespace

Http::DtoRoiGroup* selectImagesetAnnotations(const std::string& roiGroupKey)
{
    using rowaccess::columnInt;
    using rowaccess::columnText;
    std::unique_ptr<Http::DtoRoiGroup> group;
    std::vector<std::pair<int, Http::DtoRoi>> rois;        // by first appearance
    std::vector<Geometry> geometries;                       // by first appearance
    std::unordered_map<int, Http::DtoState> states;         // by state id
    std::unordered_map<int, int> linkOf;                    // ROI id -> state id, first link met
    std::unordered_set<int> roiIds, geometryIds;
    try {
        rowaccess::forEachRow(kAnnotationSetQuery, {roiGroupKey}, [&](SQLite::Statement& st) {
            if (!group) {
                group = std::make_unique<Http::DtoRoiGroup>();
                // Column numbers are positions in the SELECT list: 1 and 2 the group, 3 to 8 the
                // ROI, 9 to 11 the geometry, 12 to 15 the state, 16 and 17 the imageset and image
                // keys, 18 and 19 the link. A column inserted in the middle shifts those after it.
                group->key = columnText(st, 1);
                group->name = columnText(st, 2);
                group->imageset_key = columnText(st, 16);
            }
            const int roiId = columnInt(st, 3);
            if (!roiIds.count(roiId)) {
                // The left joins still give a row when nothing matches; an empty key, not the id,
                // marks the absent ROI, geometry or state.
                if (columnText(st, 4).empty())
                    return; // a group without ROIs
                Http::DtoRoi roi;
                roi.key = columnText(st, 4);
                roi.name = columnText(st, 5);
                roi.image_key = columnText(st, 17);
                roi.is_locked = columnInt(st, 6) != 0;
                roi.is_approved = columnInt(st, 7) != 0;
                roi.is_whole_image_roi = columnInt(st, 8) != 0;
                rois.emplace_back(roiId, std::move(roi));
                roiIds.insert(roiId);
            }
            const int geometryId = columnInt(st, 9);
            if (!geometryIds.count(geometryId)) {
                if (columnText(st, 10).empty())
                    return; // no geometry: the ROI gets no state either
                geometries.push_back({roiId, Http::DtoGeom{columnText(st, 10), columnText(st, 11)}});
                geometryIds.insert(geometryId);
            }
            const int stateId = columnInt(st, 12);
            if (!states.count(stateId)) {
                if (columnText(st, 13).empty())
                    return;
                states[stateId] = Http::DtoState{columnText(st, 13), columnText(st, 14), columnText(st, 15)};
            }
            // Later links of the same ROI are ignored, so a ROI ends up with at most one state.
            const int linkedRoi = columnInt(st, 18);
            if (!linkOf.count(linkedRoi))
                linkOf[linkedRoi] = columnInt(st, 19);
        });
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return nullptr;
    }
    if (!group)
        return nullptr;
    // Geometries are grouped in the order they were collected, which keeps the query's order
    // within a ROI.
    std::unordered_map<int, std::vector<Http::DtoGeom>> geomsOf;
    for (Geometry& g : geometries)
        geomsOf[g.roiId].push_back(std::move(g.geom));
    for (auto& [id, roi] : rois) {
        // For a ROI without geometry, operator[] makes an empty vector here.
        roi.geoms = std::move(geomsOf[id]);
        const auto link = linkOf.find(id);
        if (link != linkOf.end()) {
            const auto state = states.find(link->second);
            if (state != states.end())
                roi.states.push_back(state->second);
        }
        group->rois.push_back(std::move(roi));
    }
    return group.release();
}
