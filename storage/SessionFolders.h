#pragma once
#include <QString>
#include <string>

// The folder tree of the local store, relative to the working folder:
//   ./sessions/ses_<session id>/ist_<imageset id>/img_<image key>/<image name>
//   ./sessions/ses_<session id>/ist_<imageset id>/img_<image key>/th_<image name>

// "./sessions/ses_" + session id.
std::string sessionFolderPath(int sessionId);
// "./sessions/ses_" + session id + "/ist_" + imageset id.
std::string imagesetFolderPath(int sessionId, int imagesetId);

// Copies the source file to destinationFolder followed directly by fileName
// (the folder ends with a separator). False when the source is missing, the
// name is not one safe file-name component, the target exists, or the copy
// fails.
bool copyFileToFolder(const std::string& fileName, const std::string& sourcePath,
                      const std::string& destinationFolder);

// Removes the folder with everything in it; true when the folder existed.
// Symbolic links inside are removed, never followed.
bool removeDirectory(const std::string& folderPath);

// The bare name of the folder that holds the file (empty at the root).
std::string parentFolderName(const std::string& filePath);

// Makes the working folder's "sessions" folder when it is missing.
void ensureSessionsFolder();

// Removes a folder of the session tree: only a folder that lies inside the
// working folder's sessions/ (links resolved) is ever removed. Answers as
// removeDirectory; false also for a folder outside the tree.
bool removeSessionTreeFolder(const std::string& folderPath);
