#pragma once
#include <string>
#include <vector>

// The statement parts of the imageset and session deletions. They run inside
// the caller's LocalTransaction, throw SQLite::Exception on a failing
// statement, and collect the folders to remove once the caller committed.
namespace imagesetcascade {

// Deletes the components of the imageset with their ROIs, geometries, state
// links and states.
void deleteRoiGroupsOfImagesetRows(int imagesetId);

// False when the imageset or its session row is missing (nothing deleted).
bool deleteImagesetRows(const std::string& imagesetKey, bool cascade,
                        std::vector<std::string>& foldersToRemove);

void deleteImagesetsOfSessionRows(int sessionId, std::vector<std::string>& foldersToRemove);

// Removes the folders (only inside the session tree); false when one of them
// exists but is not a folder.
bool removeFolders(const std::vector<std::string>& folders);

} // namespace imagesetcascade
