#pragma once
#include "storage/Records.h"

#include <memory>
#include <vector>

// Rows of roi_states: the link of a ROI to a state of its group. A ROI
// without a link is removed the next time the ROIs of its image are listed,
// so create a ROI and its link in one transaction (see addRoiWithGeometry).

// The last link stepped, or none.
RoiStateRecord* selectRoiStateOfRoi(int roi_id);
std::vector<RoiStateRecord*> selectRoiStatesOfRoi(int roi_id);
std::vector<RoiStateRecord*> selectRoiStatesOfState(int state_id);
// Links to the state. A database error is printed and answers 0.
int countRoiStatesOfState(int state_id);

// False when the link exists already or the insert failed.
bool insertRoiState(int roi_id, int state_id);
// Points every link of the record's ROI at the record's state.
bool updateRoiState(const RoiStateRecord* record);
bool deleteRoiState(const RoiStateRecord* record);
// 0 for an id of 0 or less.
int deleteRoiStatesOfRoi(int roi_id);
// False for an id below 1.
bool deleteRoiStatesOfState(int state_id);
