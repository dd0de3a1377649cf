#pragma once
#include "storage/Records.h"

#include <memory>
#include <string>
#include <vector>

// Rows of states: the labels a ROI of a component can carry. Readers answer
// records the caller owns and let SQLite::Exception through; writers answer
// 0 or false on failure.

StateRecord* selectStateById(int id);
StateRecord* selectStateByKey(std::string key);
StateRecord* findStateByKey(std::string key);
// No order: any one of equally named states.
StateRecord* selectStateByName(const std::string& name, int group_id);
// By ascending id: of equally named states the newest.
StateRecord* stateByNameAndGroup(const std::string& name, int group_id);
std::vector<StateRecord*> selectStatesOfRoiGroup(int group_id);
std::vector<StateRecord*> selectAllStates();

// The name itself when no state of the group has exactly that name (case
// counts), else the name with " (n)" for the first free n from 1.
std::string makeUniqueStateName(const std::string& name, int group_id);

// Always a record; its id is 0 when the insert failed.
StateRecord* insertState(int group_id, const std::string& name,
                                         const std::string& state_color);
int updateState(const StateRecord* record);

// The links of every state of the group, then the group's states; one unit.
// False for a negative group id.
bool deleteStatesOfRoiGroup(int group_id);
// The state's links, then the state row; one unit.
bool deleteStateRow(const StateRecord* record);

// Deletion script of the states of a group and their links.
std::string sqlDeleteStatesOfRoiGroup(int group_id);
