#pragma once
#include "storage/Records.h"

#include <string>
#include <vector>

// Row functions of the table "imagesets". Readers answer newly allocated
// records that the caller owns and let SQLite::Exception through, except
// selectImagesetsOfSession, which answers an empty vector on failure.

ImagesetRecord* selectImagesetById(int imagesetId);
ImagesetRecord* selectImagesetByKey(const std::string& imagesetKey);
ImagesetRecord* getImagesetByKey(const std::string& imagesetKey);
std::vector<ImagesetRecord*> selectAllImagesets();

// Ordered by the lower-cased text of the column, descending ("date":
// ascending). Numbers thus compare as text: ids come out 9, 8, ..., 2, 10, 1,
// so no caller may rely on it for numeric id order. A name that is not a
// column of "imagesets" answers an empty vector.
std::vector<ImagesetRecord*> selectImagesetsOfSession(int sessionId, const std::string& column);
std::vector<ImagesetRecord*> selectImagesetsOfSessionByKey(const std::string& sessionKey,
                                                           const std::string& column);

// Inserts the imageset into the session with that key and makes its folder
// when the session's folder exists. None when there is no such session or
// the insert failed. The row gets a new key, or the one given (chosen and
// written down before the row exists).
ImagesetRecord* insertImageset(const std::string& name, const std::string& sessionKey);
ImagesetRecord* insertImageset(const std::string& name, const std::string& sessionKey, const std::string& key);

// Sets the record's name first, then writes key, name and session id.
bool updateImageset(ImagesetRecord* imageset, const std::string& newName);
int setImagesetUsageType(int usageType, int imagesetId);
// Writes key, name, session id and date of the row with the record's id; the
// rows changed, 0 for a null record.
int updateImagesetRow(const ImagesetRecord* imageset, const std::string& date);
bool imagesetNameExists(const std::string& name);

// Statement texts of one batch; their only values are ids in decimal.
std::string sqlDeleteImagesOfImageset(int imagesetId);
std::string sqlDeleteImageset(const ImagesetRecord* imageset);

// Deletes the imageset row; with cascade also its images, components (with
// their ROIs, geometries, state links and states) and, after the commit, its
// folder. One transaction: a failure rolls everything back and answers false.
bool deleteImagesetByKey(const std::string& imagesetKey, bool cascade);

// Every imageset of the session with cascade, as one transaction; false
// when it failed and was rolled back.
bool deleteImagesetsOfSession(int sessionId);
