#pragma once
#include "storage/Records.h"

#include <memory>
#include <string>
#include <vector>

// Rows of roi_groups: the components (annotation sets) of an imageset.
// Readers answer records made with new that the caller deletes (null when
// no row matched) and let SQLite::Exception through;
// writers answer 0 or false on failure. Cascades run as one unit: a failure
// anywhere rolls the whole deletion back and answers false.

RoiGroupRecord* selectRoiGroupById(int id);
RoiGroupRecord* selectRoiGroupByKey(std::string key);
RoiGroupRecord* findRoiGroupByKey(std::string key);
RoiGroupRecord* selectRoiGroupByName(const std::string& name, int imageset_id);
RoiGroupRecord* roiGroupByImagesetAndName(const std::string& name, int imageset_id);
std::vector<RoiGroupRecord*> selectRoiGroupsOfImageset(int imageset_id);
std::vector<RoiGroupRecord*> selectHiddenRoiGroups();
// Hidden groups with that key; every hidden group for an empty key.
int countHiddenRoiGroups(std::string key);

// The name itself when no group of the imageset has exactly that name (case
// counts), else the name with " (n)" for the first free n from 1.
std::string makeUniqueRoiGroupName(const std::string& name, int imageset_id);

// New group with a new key, a unique name and the signed-in user's key.
// None when the insert failed.
RoiGroupRecord* addRoiGroup(int imageset_id, const std::string& name,
                                            const std::string& parent_color, bool is_prediction,
                                            bool hidden);
// Inserts the record's columns (undo puts a group back under its old key).
// The new row id, 0 without a record or on failure.
int insertRoiGroup(const RoiGroupRecord* record);
// Key, name, imageset, user, group key and colour by id; hide and
// is_prediction stay.
int updateRoiGroup(const RoiGroupRecord* record);
int setRoiGroupHidden(std::string key, bool hidden);

// The group with its ROIs, their geometries and links, its states and their
// links; true when the group row went.
bool deleteRoiGroupRow(const RoiGroupRecord* record);
// Every group of the imageset the same way; false for an id of 0 or less.
bool deleteRoiGroupsOfImageset(int imageset_id);
// Every hidden group (of any imageset) with its ROIs, their geometries and
// links, and its states, as one unit; true when done or none was hidden.
bool deleteHiddenRoiGroups();
// Only the roi_groups row.
int deleteRoiGroupById(const RoiGroupRecord* record);

// Deletion script of every group of the imageset (run it with
// runDeletionScript or inside a transaction of the caller).
std::string sqlDeleteRoiGroupsOfImageset(int imageset_id);
