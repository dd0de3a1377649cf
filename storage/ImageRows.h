#pragma once
#include "storage/Records.h"

#include <QStringList>

#include <string>
#include <vector>

// Row functions of the table "images". Readers answer newly allocated
// records that the caller owns and let SQLite::Exception through.

// Annotation status of the page query.
inline constexpr int kImagesAnnotated = 1;
inline constexpr int kImagesNotAnnotated = 2;
// Assignment filter of the page query that takes every assign_type.
inline constexpr int kAnyAssignType = -1;

ImageRecord* selectImageById(int imageId);
// The rows whose ids lie in [firstId, lastId], by id.
std::vector<ImageRecord*> selectImagesWithIdsBetween(int firstId, int lastId);
std::vector<ImageRecord*> selectImagesOfImageset(int imagesetId);
// The imageset's image with the lowest id, read as one row; none when empty.
ImageRecord* selectFirstImageOfImageset(int imagesetId);
std::vector<ImageRecord*> selectImagesOfImagesetByKey(const std::string& imagesetKey);
std::vector<ImageRecord*> findImagesOfImagesetByKey(const std::string& imagesetKey);
// The newest row with that key.
ImageRecord* queryImageByKey(const std::string& imageKey);
ImageRecord* imageByKey(const std::string& imageKey);

// New row id, 0 on failure or for a null record; the record is not changed.
int insertImage(const ImageRecord* image);
// Writes key, name, hash, path, th_path, imageset_id, assign_type (not the
// size and channel); the change count, 0 for a null record.
int updateImage(const ImageRecord* image);

// Deletes the image's ROIs (with geometries and state links) and its row in
// one transaction, then its folder, under a note written first (see
// StoreChangeNote). The folder is removed only when it lies inside the
// working folder's sessions/ and is named "img_" + the image key; otherwise
// only the image and thumbnail files inside sessions/ are removed. False
// (and nothing deleted) when the row could not be deleted or the note not
// be written.
bool deleteImageCascade(const ImageRecord* image);
// The same for several images in one transaction under one note; the
// number deleted: all of them, or 0, with why (when given) telling the
// cause where it is known ("The disk is full: ...").
int deleteImagesCascade(const std::vector<ImageRecord>& images, QString* why = nullptr);
// The rows that deleteImageCascade deletes (ROIs, geometries, state links,
// the image), inside the caller's transaction; throws on a failed
// statement, false when there was no image row.
bool deleteImageRows(int imageId);
// The same for many images, a few statements per some hundred rows; the
// number of image rows deleted.
int deleteImageRowsOf(const std::vector<int>& imageIds);
// What deleting the image's row removes of the files: its own folder, or
// else its files inside the session tree.
QStringList imageFilesOfRow(const ImageRecord& image);

// The text-filter condition of the page query, with one "?" for the LIKE
// pattern: by image name, or (by-state flag and a pattern other than "%%")
// by the name of a state linked to one of the image's ROIs.
std::string buildImageFilterClause(const std::string& pattern, bool byState);

// One page of the imageset's images ordered by id. assignFilter -1 takes any
// assign_type; annotationStatus 1 keeps images with a ROI, 2 those without,
// anything else both. The pattern is bound, so quotes are plain text while
// "%" and "_" stay LIKE wildcards. A negative limit means no limit.
// The matching ids of a filter are kept until local.db changes, so further
// pages and the count of the same filter do not search again.
std::vector<ImageRecord*> queryImagesPage(int imagesetId, const std::string& pattern,
                                          int assignFilter, int annotationStatus, int limit,
                                          int offset, bool byState);
std::vector<ImageRecord*> selectImagesPage(int imagesetId, const std::string& pattern,
                                           int assignFilter, int annotationStatus, int limit,
                                           int offset, bool byState);

// The number of images the page query selects over all its pages; 0 when
// the database fails.
int countImagesPage(int imagesetId, int assignFilter, int annotationStatus,
                    const std::string& pattern, bool byState);

// The page query and its count as one statement each, searching afresh on
// every call: the reference that the two functions above answer alike.
std::vector<ImageRecord*> queryImagesPagePlain(int imagesetId, const std::string& pattern,
                                               int assignFilter, int annotationStatus, int limit,
                                               int offset, bool byState);
int countImagesPagePlain(int imagesetId, int assignFilter, int annotationStatus,
                         const std::string& pattern, bool byState);
