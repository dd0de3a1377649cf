/*
 * Reads, writes and deletes rows of the images table and answers the gallery's filtered pages. The
 * readers share one column list and one row reader and hand out records the caller must free.
 * Deleting several images notes their files first, then removes dependent rows and image rows in
 * one transaction, and reports to the note after the commit. A page is cut out of the id list kept
 * by imagepage::matchingIds, and only the rows of that slice are read; the Plain variants put the
 * whole filter into a single statement instead.
 */
#include "storage/ImageRows.h"
#include "storage/ChangeFailures.h"
#include "storage/Database.h"
#include "storage/ImagePageIndex.h"
#include "storage/ImagesetRows.h"
#include "storage/ImportJournal.h"
#include "storage/RowAccess.h"
#include "storage/RowHelpers.h"
#include "storage/SessionFolders.h"
#include "core/SafePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <memory>
#include <map>
#include <set>

using namespace rowaccess;
using namespace rowhelpers;

namespace {

// readImage picks these columns by position, 0 to 10, so a change of order or a column inserted in
// the middle must be made in both places. Callers append WHERE and ORDER BY straight after it, so
// the text has to end with the table name.
const char* const kImageColumns =
    "SELECT id, key, name, hash, path, th_path, imageset_id, assign_type, width, height, channel "
    "FROM images";

ImageRecord readImage(SQLite::Statement& st)
{
    return ImageRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3), columnText(st, 4),
                       columnText(st, 5), columnInt(st, 6), columnInt(st, 7), columnInt(st, 8),
                       columnInt(st, 9), columnInt(st, 10));
}

std::vector<ImageRecord*> selectImages(const std::string& sql, const SqlValues& values)
{
    return readRecords<ImageRecord>(sql.c_str(), values, readImage);
}

// Callers whose condition can match several rows add an order and LIMIT 1, so the SQL decides
// which record comes back.
ImageRecord* selectLastImage(const std::string& sql, const SqlValues& values)
{
    return readLastRecord<ImageRecord>(sql.c_str(), values, readImage);
}

} // namespace

ImageRecord* selectImageById(int imageId)
{
    return selectLastImage(std::string(kImageColumns) + " WHERE id = ?", {imageId});
}

std::vector<ImageRecord*> selectImagesWithIdsBetween(int firstId, int lastId)
{
    return selectImages(std::string(kImageColumns) + " WHERE id BETWEEN ? AND ? ORDER BY id", {firstId, lastId});
}

std::vector<ImageRecord*> selectImagesOfImageset(int imagesetId)
{
    return selectImages(std::string(kImageColumns) + " WHERE imageset_id = ? ORDER BY id",
                        {imagesetId});
}

ImageRecord* selectFirstImageOfImageset(int imagesetId)
{
    return selectLastImage(std::string(kImageColumns) + " WHERE imageset_id = ? ORDER BY id LIMIT 1",
                           {imagesetId});
}

// Takes two steps, key to imageset id and id to images. An unknown key gives the same empty list
// as an imageset without images.
std::vector<ImageRecord*> selectImagesOfImagesetByKey(const std::string& imagesetKey)
{
    std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
    if (!imageset)
        return {};
    return selectImagesOfImageset(imageset->id);
}

std::vector<ImageRecord*> findImagesOfImagesetByKey(const std::string& imagesetKey)
{
    return selectImagesOfImagesetByKey(imagesetKey);
}

ImageRecord* queryImageByKey(const std::string& imageKey)
{
    return selectLastImage(std::string(kImageColumns) + " WHERE key = ? ORDER BY id DESC LIMIT 1",
                           {imageKey});
}

ImageRecord* imageByKey(const std::string& imageKey)
{
    return queryImageByKey(imageKey);
}

// The id inside the record is ignored; the caller has to keep the returned one. The date comes
// from SQLite's datetime('now'), which is UTC.
int insertImage(const ImageRecord* image)
{
    if (!image)
        return 0;
    return static_cast<int>(execInsertSql(
        "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, "
        "height, channel) VALUES (?, ?, ?, ?, ?, ?, ?, datetime('now'), ?, ?, ?)",
        {image->key, image->name, image->hash, image->path, image->th_path, image->imageset_id,
         image->assign_type, image->width, image->height, image->channel}));
}

// The row is found by the record's id. The date also stays as it was inserted.
int updateImage(const ImageRecord* image)
{
    if (!image)
        return 0;
    return execSql("UPDATE images SET key = ?, name = ?, hash = ?, path = ?, th_path = ?, "
                   "imageset_id = ?, assign_type = ? WHERE id = ?",
                   {image->key, image->name, image->hash, image->path, image->th_path,
                    image->imageset_id, image->assign_type, image->id});
}

// Only builds the list and removes nothing. With key "ab12", a path ending in "img_ab12/x.png"
// inside the session tree yields the folder; with key "ab13" the same path yields the single
// files.
QStringList imageFilesOfRow(const ImageRecord& image)
{
    // The folder goes only when it is the image's own folder inside the
    // session tree; a path that points anywhere else loses just its files.
    const QString folder = QFileInfo(QString::fromStdString(image.path)).path();
    // The key must not be empty, or a folder named just "img_" would count as the image's own.
    const bool ownFolder = !image.path.empty() && !image.key.empty()
        && QFileInfo(folder).fileName() == QString::fromStdString("img_" + image.key)
        && pathLiesUnderSessions(folder);
    // One entry stands for everything in the folder, so th_path is not looked at in this case.
    if (ownFolder)
        return {folder};
    QStringList files;
    for (const std::string& path : {image.path, image.th_path})
        if (!path.empty() && pathLiesUnderSessions(path))
            files << QString::fromStdString(path);
    return files;
}

// Geometries and state links are found through the image's ROI rows, so those rows must still
// exist when the first two statements run. Deleting the ROIs earlier would leave both kinds of
// rows behind with nothing pointing to them.
bool deleteImageRows(int imageId)
{
    const char* const rois = "SELECT id FROM rois WHERE image_id = ?";
    runChecked(std::string("DELETE FROM geometries WHERE roi_id IN (") + rois + ")", {imageId});
    runChecked(std::string("DELETE FROM roi_states WHERE roi_id IN (") + rois + ")", {imageId});
    runChecked("DELETE FROM rois WHERE image_id = ?", {imageId});
    // Only this last count decides the answer: an image without ROIs still gives true, and ROIs
    // without an image row give false.
    return runChecked("DELETE FROM images WHERE id = ?", {imageId}) > 0;
}

// Opens no transaction itself, so the caller's must span all the rounds. An id given twice deletes
// one row and is counted once, which matters to callers that compare the result with the size of
// the list.
int deleteImageRowsOf(const std::vector<int>& imageIds)
{
    // Each id takes one bound parameter and SQLite limits these per statement, so the ids go in
    // blocks: 1200 ids make rounds of 500, 500 and 200.
    constexpr size_t kPerStatement = 500;
    int deleted = 0;
    for (size_t at = 0; at < imageIds.size(); at += kPerStatement) {
        const size_t end = std::min(imageIds.size(), at + kPerStatement);
        std::string list;
        SqlValues values;
        for (size_t i = at; i < end; ++i) {
            // Builds the placeholders in step with the values; three ids give "?,?,?".
            list += i == at ? "?" : ",?";
            values.push_back(imageIds[i]);
        }
        // The placeholder list occurs once in each of the four statements, so the same values can
        // be bound to all of them. The order is that of deleteImageRows, for the same reason.
        const std::string rois = "SELECT id FROM rois WHERE image_id IN (" + list + ")";
        runChecked("DELETE FROM geometries WHERE roi_id IN (" + rois + ")", values);
        runChecked("DELETE FROM roi_states WHERE roi_id IN (" + rois + ")", values);
        runChecked("DELETE FROM rois WHERE image_id IN (" + list + ")", values);
        deleted += runChecked("DELETE FROM images WHERE id IN (" + list + ")", values);
    }
    return deleted;
}

int deleteImagesCascade(const std::vector<ImageRecord>& images, QString* why)
{
    // These point into the caller's vector, which is only read here and so keeps them valid until
    // the end.
    std::vector<const ImageRecord*> rows;
    std::vector<int> ids;
    std::set<int> seen;
    QStringList files;
    for (const ImageRecord& image : images) {
        // Ids without a row number and repeats are dropped, because the number of deleted rows is
        // later compared with the number of ids. Ids 7, 7 and 9 leave 7 and 9, and the deletion
        // must then count 2.
        if (image.id <= 0 || !seen.insert(image.id).second)
            continue;
        rows.push_back(&image);
        ids.push_back(image.id);
        files += imageFilesOfRow(image);
    }
    if (rows.empty())
        return 0;
    // Noted first: the files go only once the rows are gone, and a crash
    // after the commit still takes them at the next start.
    StoreChangeNote note;
    // The first image serves as witness for the whole batch. That is enough because the
    // transaction deletes all the rows or none, so its missing row tells that the others are gone
    // too.
    if (!note.begin("images", rows.front()->key, rows.front()->id, ImportJournal::Witness::RowGone, {}, files)) {
        if (why)
            *why = noteRefusedText(QStringLiteral("the images could not be deleted"), note.writeError());
        return 0;
    }
    // The transaction lives inside this block: a return or an exception before the commit destroys
    // it uncommitted, and the handler runs after that.
    try {
        LocalTransaction transaction;
        // The console lines of each image and its ROIs, read a few hundred
        // images a statement.
        std::map<int, std::string> roiLines;
        // Must come before the deletion, since the ROI rows are gone afterwards. The lines are
        // gathered per image id, so they can be printed beneath their image although one statement
        // reads many images.
        for (size_t at = 0; at < ids.size(); at += 500) {
            std::string list;
            SqlValues values;
            for (size_t i = at; i < std::min(ids.size(), at + 500); ++i) {
                list += i == at ? "?" : ",?";
                values.push_back(ids[i]);
            }
            LocalDbLock lock;
            forEachRow(("SELECT image_id, id, key FROM rois WHERE image_id IN (" + list + ") ORDER BY id").c_str(), values,
                       [&](SQLite::Statement& st) {
                           roiLines[columnInt(st, 0)] += "Delete ROI:" + std::to_string(columnInt(st, 1)) + " "
                                                         + columnText(st, 2) + "\n";
                       });
        }
        std::string lines;
        for (const ImageRecord* image : rows)
            lines += "Delete Image:" + std::to_string(image->id) + " " + image->key + "\n" + roiLines[image->id];
        std::cout << lines << std::flush;
        // All or none: a row already gone rolls the whole deletion back.
        if (deleteImageRowsOf(ids) != int(ids.size()))
            return 0;
        // Reached only when the count was right, and still ahead of the commit, so a deletion that
        // rolls back is not marked.
        note.markFinished();
        transaction.commit();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        // Only an exception supplies a text here; a wrong row count returns 0 and leaves the
        // string as the caller passed it.
        if (why)
            *why = changeFailureText(e);
        return 0;
    }
    // The rows are deleted for good at this point, so the answer of this call does not alter the
    // returned number.
    note.committed();
    return int(rows.size());
}

// Works on a copy of the record. An id of 0 or less is skipped by the batch function and so ends
// as false.
bool deleteImageCascade(const ImageRecord* image)
{
    if (!image)
        return false;
    return deleteImagesCascade({*image}) == 1;
}

// Both forms hold exactly one "?", so the caller binds the pattern once either way. The empty
// search "%%" goes by name even in state mode, because the state subquery would leave out images
// that have no state at all.
std::string buildImageFilterClause(const std::string& pattern, bool byState)
{
    if (byState && pattern != "%%")
        return "images.id IN (SELECT rois.image_id FROM rois "
               "JOIN roi_states ON rois.id = roi_states.roi_id "
               "JOIN states ON roi_states.state_id = states.id "
               "WHERE states.name LIKE ?)";
    return "images.name LIKE ?";
}

namespace {

// The filter as the single statement of the page query and of its count:
// what follows "FROM images", and the values in binding order.
std::string plainPageCondition(int imagesetId, const std::string& pattern, int assignFilter,
                               int annotationStatus, bool byState, SqlValues& values)
{
    // Each value is added right beside its "?", and the two orders must stay equal. Imageset 3,
    // assign type 1 and pattern "%a%" bind as 3, 1, "%a%"; with kAnyAssignType the middle one is
    // missing from both.
    std::string sql = " WHERE imageset_id = ?";
    values.emplace_back(imagesetId);
    if (assignFilter != kAnyAssignType) {
        sql += " AND assign_type = ?";
        values.emplace_back(assignFilter);
    }
    sql += " AND " + buildImageFilterClause(pattern, byState);
    values.emplace_back(pattern);
    // EXISTS over the rois index rather than IN over the whole table: the same
    // images, found per row, and a ROI row without an image id cannot empty
    // the "not annotated" list.
    if (annotationStatus == kImagesAnnotated)
        sql += " AND EXISTS (SELECT 1 FROM rois WHERE rois.image_id = images.id)";
    else if (annotationStatus == kImagesNotAnnotated)
        sql += " AND NOT EXISTS (SELECT 1 FROM rois WHERE rois.image_id = images.id)";
    return sql;
}

// The rows of the given ids (ascending), in that order. Runs of close ids
// are read as one id range; scattered ids through a list bound as JSON.
std::vector<ImageRecord*> selectImagesWithIds(const int* ids, std::size_t n)
{
    constexpr std::size_t kChunk = 500;
    // Held by smart pointers until everything is read, so an exception in a later block frees the
    // records of the earlier ones.
    std::vector<std::unique_ptr<ImageRecord>> rows;
    rows.reserve(n);
    for (std::size_t begin = 0; begin < n; begin += kChunk) {
        const std::size_t m = std::min(kChunk, n - begin);
        const int* chunk = ids + begin;
        // Compares the width of the id range with the number wanted. Ids 10, 11, 13 span 4, at
        // most 2 * 3, and are read as a range; 10, 500, 900 span 891 and go through the list. The
        // subtraction is done in long long so that distant ids cannot overflow int.
        const long long span = static_cast<long long>(chunk[m - 1]) - chunk[0] + 1;
        if (span <= static_cast<long long>(2 * m)) {
            // The range can return rows nobody asked for, and wanted rows may be missing. Both
            // sides ascend, so one index suffices: with 10, 11, 13 wanted, row 12 finds 13 waiting
            // and is passed over; if row 11 is missing, row 13 moves the index past it.
            std::size_t next = 0;
            forEachRow((std::string(kImageColumns) + " WHERE id BETWEEN ? AND ? ORDER BY id").c_str(),
                       {chunk[0], chunk[m - 1]}, [&](SQLite::Statement& st) {
                           const int id = columnInt(st, 0);
                           while (next < m && chunk[next] < id)
                               ++next;
                           if (next < m && chunk[next] == id) {
                               rows.push_back(std::make_unique<ImageRecord>(readImage(st)));
                               ++next;
                           }
                       });
        } else {
            std::string list = "[";
            for (std::size_t i = 0; i < m; ++i) {
                if (i > 0)
                    list += ',';
                list += std::to_string(chunk[i]);
            }
            list += ']';
            // The whole list is one bound value such as "[10,500,900]", so the statement text does
            // not depend on the number of ids. IN promises no order, hence the ORDER BY; blocks
            // that ascend in turn keep the full result ascending.
            forEachRow((std::string(kImageColumns)
                        + " WHERE id IN (SELECT value FROM json_each(?)) ORDER BY id")
                           .c_str(),
                       {list}, [&](SQLite::Statement& st) {
                           rows.push_back(std::make_unique<ImageRecord>(readImage(st)));
                       });
        }
    }
    std::vector<ImageRecord*> out;
    out.reserve(rows.size());
    // Ownership passes to the caller only here. The space is already reserved, so no push_back can
    // throw with a released record in hand.
    for (auto& row : rows)
        out.push_back(row.release());
    return out;
}

} // namespace

std::vector<ImageRecord*> queryImagesPage(int imagesetId, const std::string& pattern,
                                          int assignFilter, int annotationStatus, int limit,
                                          int offset, bool byState)
{
    // matchingIds needs the lock held, and it stays held while the rows are read, so the ids and
    // their rows belong together.
    LocalDbLock lock;
    const auto ids = imagepage::matchingIds({imagesetId, pattern, assignFilter, annotationStatus, byState});
    // LIMIT and OFFSET as SQLite reads them: a negative limit takes every row,
    // a negative offset is 0.
    const std::size_t begin = offset > 0 ? static_cast<std::size_t>(offset) : 0;
    if (begin >= ids->size() || limit == 0)
        return {};
    const std::size_t available = ids->size() - begin;
    // With 120 ids, offset 100 and limit 50, 20 are available and 20 are read. The negative limit
    // is tested before the cast, which would turn it into a huge number.
    const std::size_t n = limit < 0 ? available : std::min(available, static_cast<std::size_t>(limit));
    return selectImagesWithIds(ids->data() + begin, n);
}

// Uses the same id list as the page query, so both agree on what matches.
int countImagesPage(int imagesetId, int assignFilter, int annotationStatus,
                    const std::string& pattern, bool byState)
{
    try {
        LocalDbLock lock;
        return static_cast<int>(
            imagepage::matchingIds({imagesetId, pattern, assignFilter, annotationStatus, byState})->size());
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return 0;
    }
}

std::vector<ImageRecord*> queryImagesPagePlain(int imagesetId, const std::string& pattern,
                                               int assignFilter, int annotationStatus, int limit,
                                               int offset, bool byState)
{
    SqlValues values;
    const std::string sql = std::string(kImageColumns)
        + plainPageCondition(imagesetId, pattern, assignFilter, annotationStatus, byState, values)
        + " ORDER BY id LIMIT ? OFFSET ?";
    // The last two placeholders follow those of the condition, so these must be added after
    // plainPageCondition has filled the values. Negative numbers are passed on for SQLite to
    // interpret.
    values.emplace_back(limit);
    values.emplace_back(offset);
    return selectImages(sql, values);
}

int countImagesPagePlain(int imagesetId, int assignFilter, int annotationStatus,
                         const std::string& pattern, bool byState)
{
    SqlValues values;
    const std::string sql = "SELECT COUNT(*) FROM images"
        + plainPageCondition(imagesetId, pattern, assignFilter, annotationStatus, byState, values);
    // COUNT(*) yields a single row, which the callback stores. Database errors pass to the caller
    // here, while countImagesPage turns them into 0.
    int n = 0;
    forEachRow(sql.c_str(), values, [&](SQLite::Statement& st) { n = columnInt(st, 0); });
    return n;
}

std::vector<ImageRecord*> selectImagesPage(int imagesetId, const std::string& pattern,
                                           int assignFilter, int annotationStatus, int limit,
                                           int offset, bool byState)
{
    return queryImagesPage(imagesetId, pattern, assignFilter, annotationStatus, limit, offset,
                           byState);
}
