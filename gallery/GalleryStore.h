#pragma once
#include "storage/Database.h"
#include "storage/Records.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Store routines of the gallery: counts and pictures of the folder tiles, and
// the imageset copies and deletions that its worker runs. They run on the
// shared connection under its lock and never throw.

// Number of images rows of the imageset; 0 for an id of 0 or less or on a
// database error.
int countImagesOfImageset(int imagesetId);

// The imageset's image with the lowest id (the caller owns it), or none.
ImageRecord* firstImageOfImageset(int imagesetId);

// "icon.png" in the imageset's own folder, the tile's cached picture; empty
// when the imageset or its session is unknown.
QString imagesetIconPath(int imagesetId);

// The page query of the image table and the number of images it selects
// over all its pages, for the filters of the items page: assignFilter -1 any
// set, status 1 with a ROI, 2 without; the pattern is bound. Every page load
// goes through these two.
std::vector<ImageRecord*> loadImagesPage(int imagesetId, const std::string& pattern, int assignFilter, int status,
                                         int limit, int offset, bool byState);

// The distinct state names of the image's ROIs in components that are not
// hidden, by name; and the (component, state) pairs, by component then state.
std::vector<std::string> imageStatesList(int imageId);
std::vector<std::pair<std::string, std::string>> imageGroupStatePairs(int imageId);

// Sets the usage type of the imageset with that key; the rows changed, 0
// when there is no such imageset.
int setImagesetUsageTypeByKey(int usageType, const std::string& imagesetKey);

// Deletes the imageset's images, components (with their ROIs, geometries,
// state links and states) and its row in one transaction, then its folder,
// under a note written first. False, with nothing changed, when the imageset
// or its session does not exist, a statement fails or the note cannot be
// written; why (when given) tells the cause ("The disk is full: ...").
bool deleteImagesetById(int imagesetId, QString* why = nullptr);

// The second line of the message of a gallery operation that did less than
// it was asked: "<done> of <asked> <noun>s <verb>." and the cause when it is
// known (for one thing asked, the cause alone).
QString partialResultText(int done, int asked, const QString& noun, const QString& verb, const QString& cause);

// Makes the empty imageset of the active session that a duplicate goes into
// (named uniqueImagesetName(name), with the usage type), under a note handed
// over to the job that fills it under duplicateTag(key): a crash before that
// job has committed takes the imageset away at the next start. Its key, or
// "" when it cannot be made, with why (when given) telling the cause where
// it is known.
std::string makeDuplicateTarget(const std::string& name, int usageType, QString* why = nullptr);
QString duplicateTag(const std::string& imagesetKey);

struct CopyReport
{
    bool ok = false;
    // Source image files that did not exist; their rows are copied all the same.
    int missingFiles = 0;
    // Of a failed copy, the user's text of its cause ("The disk is full:
    // ..." or the system's or the store's reason); empty when none is known.
    QString failure;
};

// Copies every component, state, image (with its files), ROI, geometry and
// state link of the source into the existing target imageset, all rows in
// one transaction, the new folders noted before they are made. A failed
// file copy or statement, or a crash, leaves the target as it was (copied
// files removed) and answers ok false.
CopyReport duplicateImageset(int sourceImagesetId, int targetImagesetId);

// The image of the imageset with exactly that name (the caller owns it), or
// none.
ImageRecord* selectImageByName(int imagesetId, const std::string& name);

// The statement that writes every column of one images row by its id (key,
// name, hash, paths, imageset and assignment), values bound; an empty text
// for no record.
struct BoundStatement
{
    std::string sql;
    SqlValues values;
};
BoundStatement imageUpdateStatement(const ImageRecord* image);

// Runs the statements in one transaction: all of them or, when one fails,
// none (false).
bool runInOneTransaction(const std::vector<BoundStatement>& statements);

// Copies the images with their ROIs (last geometry, last state link;
// components and states found in the target by name or made there) into
// the target imageset, under the new name given for an id or their own. All
// rows in one transaction (with deleteSources the sources' rows go in it
// too, their files after the commit), the folders noted first; a file that
// cannot be copied, a failed statement or a crash before the commit leaves
// everything as it was.
CopyReport moveImagesToImageset(const QVector<int>& imageIds, int targetImagesetId,
                                const QMap<int, QString>& newNames, bool deleteSources);

// What a merge of imagesets reports while it runs: the status text
// ("Merging Datasets", then "Removing input imagesets" when the sources go),
// the steps done and the steps of that status.
using MergeProgress = std::function<void(const QString& status, int done, int total)>;

struct MergeReport
{
    bool ok = false;
    // Images written into the output (copied or moved).
    int images = 0;
    // Image files that did not exist; their rows are merged all the same.
    int missingFiles = 0;
    // Of a failed merge, the user's text of its cause ("The disk is full:
    // ..." or the system's or the store's reason); empty when none is known.
    QString failure;
};

// Merges the source imagesets into the output, in the given order.
// Components are matched by name, states by component and state name; what
// the output lacks is created (copy) or handed over (move). Copy (keep the
// sources): every image is copied with its files into a folder of its own
// in the output, a name the output already holds gets "_" and a free
// five-digit number before its last ".", and the ROIs with their last
// geometry and state link follow, neither locked nor whole-image. Move
// (delete the sources): the rows change imageset, each file gets a name in
// the output's folder (a hard link, or a copy) and the sources' rows go in
// the same transaction; their folders, with the old names, go after the
// commit. The steps of "Merging Datasets" are one per source image and one
// per source component. All rows in one transaction, the folders it makes
// and deletes noted first: a missing imageset, a failed file operation or
// statement, or a crash before the commit leaves everything as it was.
MergeReport mergeImagesets(const std::vector<std::string>& sourceKeys, const std::string& outputKey,
                           bool deleteSources, const MergeProgress& progress);
