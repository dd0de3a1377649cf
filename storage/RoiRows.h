#pragma once
#include "storage/Records.h"

#include <memory>
#include <string>
#include <vector>

// Rows of rois: the annotated regions of an image, one component each.
// Readers answer records made with new that the caller deletes (null when
// no row matched) and let SQLite::Exception through;
// writers answer 0 or false on failure. Cascades run as one unit: a failure
// anywhere rolls the whole deletion back and answers false.
//
// A ROI needs a state link: the listing of an image drops and deletes ROIs
// without one. Create a ROI, its geometry and its link together, with
// addRoiWithGeometry / insertRoiWithGeometry or inside a LocalTransaction,
// so that a listing on another thread never sees the ROI half made.

RoiRecord* selectRoiById(int id);
RoiRecord* selectRoiByKey(std::string key);
RoiRecord* findRoiByKey(std::string key);
// By ascending id; ROIs without a state link are left out and deleted with
// their geometries once the listing is read.
std::vector<RoiRecord*> selectRoisOfImage(int image_id);
std::vector<RoiRecord*> selectRoisOfRoiGroup(int group_id);
std::vector<RoiRecord*> selectRoisOfRoiGroupAndImage(int group_id, int image_id);
// Name of the ROI with the highest id of the whole table, or "".
std::string selectLastRoiName();
// ROIs of the image whose group is not hidden.
int countVisibleRoisOfImage(int image_id);

// ROIs of the group. A database error is printed and answers 0.
int countRoisOfRoiGroup(int group_id);

// A ROI that carries a state link, with its component, state and last
// geometry, as the exporters read it.
struct LinkedRoiRow
{
    int id = 0;
    int groupId = 0;
    std::string groupName;      // empty when the component row is gone
    bool groupExists = false;
    int stateId = 0;            // of the ROI's link (the last one)
    bool stateExists = false;
    std::string stateKey;
    std::string stateName;
    bool hasGeometry = false;
    std::string geometryType;
    std::string wkt;
};

// The ROIs of the image that carry a state link, in id order. ROIs without
// a link are left out but not deleted: nothing is written. A database error
// is printed and answers no rows.
std::vector<LinkedRoiRow> selectLinkedRoisOfImage(int image_id);

// "Roi n", n following the number of the last ROI made anywhere.
std::string nextRoiName();
// The name that follows a ROI named lastName ("Roi 1" after none).
std::string roiNameAfter(const std::string& lastName);

// New ROI (new key, today's date as "dd.MM.yyyy" in the record, the
// signed-in user's key unless without_user). None when the insert failed.
RoiRecord* addRoi(const std::string& name, int image_id, int group_id,
                                  bool without_user, bool locked, bool whole_image);
// Applies the whole-image rule, then inserts the record's columns; the rule
// and the insert are one unit. The new row id, 0 without a record or on
// failure.
int insertRoi(const RoiRecord* record);
// Key, name, group, image and the flags by id; user_key, group_key, date stay.
int updateRoi(const RoiRecord* record);

// addRoi, insertGeometry and insertRoiState as one unit. The record carries
// its geometry; none when any step failed (nothing is left behind) or the
// state id is below 1.
RoiRecord* addRoiWithGeometry(const std::string& name, int image_id, int group_id,
                                              bool without_user, bool locked, bool whole_image,
                                              const std::string& geometry_type,
                                              const std::string& wkt, int state_id);
// insertRoi (undo puts a ROI back under its old key), a geometry and the
// link as one unit; the new row id or 0.
int insertRoiWithGeometry(const RoiRecord* record, const std::string& geometry_type,
                          const std::string& wkt, int state_id);

// 0 for an id of 0 or less.
int deleteRoi(int roi_id);
// The ROI with its geometries and links; true when the rois row went.
bool deleteRoiCascade(int roi_id);
// Every ROI of the group with geometries and links; false for an id <= 0.
bool deleteRoisOfRoiGroup(int group_id);
// The ROIs of one image in one group with geometries and links; 0 for an
// image id of 0 or less, 0 after a failure (rolled back).
int deleteRoisOfImageInRoiGroup(int image_id, int group_id);

// Deletion script of the ROIs of a group with their geometries and links.
std::string sqlDeleteRoisOfRoiGroup(int group_id);
