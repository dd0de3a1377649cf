#include "storage/ImageRows.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
#include "storage/RowHelpers.h"
#include "storage/SessionFolders.h"
#include "core/SafePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <memory>

using namespace rowaccess;
using namespace rowhelpers;

namespace {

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

ImageRecord* selectLastImage(const std::string& sql, const SqlValues& values)
{
    return readLastRecord<ImageRecord>(sql.c_str(), values, readImage);
}

// Removes a file only when it lies inside the session tree.
void removeSessionFile(const std::string& path)
{
    if (path.empty() || !pathLiesUnderSessions(path))
        return;
    const QFileInfo info(QString::fromStdString(path));
    if (info.isFile() || info.isSymLink())
        QFile::remove(info.filePath());
}

} // namespace

ImageRecord* selectImageById(int imageId)
{
    return selectLastImage(std::string(kImageColumns) + " WHERE id = ?", {imageId});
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

int updateImage(const ImageRecord* image)
{
    if (!image)
        return 0;
    return execSql("UPDATE images SET key = ?, name = ?, hash = ?, path = ?, th_path = ?, "
                   "imageset_id = ?, assign_type = ? WHERE id = ?",
                   {image->key, image->name, image->hash, image->path, image->th_path,
                    image->imageset_id, image->assign_type, image->id});
}

bool deleteImageCascade(const ImageRecord* image)
{
    if (!image)
        return false;
    std::cout << "Delete Image:" << image->id << " " << image->key << std::endl;
    try {
        LocalTransaction transaction;
        {
            LocalDbLock lock;
            SQLite::Statement st(localDatabase(),
                                 "SELECT id, key FROM rois WHERE image_id = ? ORDER BY id");
            st.bind(1, image->id);
            while (st.executeStep())
                std::cout << "Delete ROI:" << columnInt(st, 0) << " " << columnText(st, 1) << std::endl;
        }
        const char* const rois = "SELECT id FROM rois WHERE image_id = ?";
        runChecked(std::string("DELETE FROM geometries WHERE roi_id IN (") + rois + ")", {image->id});
        runChecked(std::string("DELETE FROM roi_states WHERE roi_id IN (") + rois + ")", {image->id});
        runChecked("DELETE FROM rois WHERE image_id = ?", {image->id});
        if (runChecked("DELETE FROM images WHERE id = ?", {image->id}) == 0)
            return false; // rolled back: the ROIs stay with their image
        transaction.commit();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }

    // The folder goes only when it is the image's own folder inside the
    // session tree; a path that points anywhere else loses just its files.
    const QFileInfo file(QString::fromStdString(image->path));
    const QString folder = file.absolutePath();
    const bool ownFolder = !image->path.empty() && !image->key.empty()
        && QFileInfo(folder).fileName() == QString::fromStdString("img_" + image->key)
        && pathLiesUnderSessions(folder);
    if (ownFolder) {
        if (QFileInfo(folder).isDir())
            removeSessionTreeFolder(folder.toStdString());
    } else {
        removeSessionFile(image->path);
        removeSessionFile(image->th_path);
    }
    return true;
}

std::string buildImageFilterClause(const std::string& pattern, bool byState)
{
    if (byState && pattern != "%%")
        return "images.id IN (SELECT rois.image_id FROM rois "
               "JOIN roi_states ON rois.id = roi_states.roi_id "
               "JOIN states ON roi_states.state_id = states.id "
               "WHERE states.name LIKE ?)";
    return "images.name LIKE ?";
}

std::vector<ImageRecord*> queryImagesPage(int imagesetId, const std::string& pattern,
                                          int assignFilter, int annotationStatus, int limit,
                                          int offset, bool byState)
{
    std::string sql = std::string(kImageColumns) + " WHERE imageset_id = ?";
    SqlValues values{imagesetId};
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
    sql += " ORDER BY id LIMIT ? OFFSET ?";
    values.emplace_back(limit);
    values.emplace_back(offset);
    return selectImages(sql, values);
}

std::vector<ImageRecord*> selectImagesPage(int imagesetId, const std::string& pattern,
                                           int assignFilter, int annotationStatus, int limit,
                                           int offset, bool byState)
{
    return queryImagesPage(imagesetId, pattern, assignFilter, annotationStatus, limit, offset,
                           byState);
}
