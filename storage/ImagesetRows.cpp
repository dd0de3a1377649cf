/*
 * Reads, writes and deletes rows of the imagesets table and looks after the folder that belongs to
 * an imageset. An insert writes the row first, because the folder path is built from the new id.
 * Deletion has two layers: the functions in imagesetcascade run the statements inside a caller's
 * transaction and gather folder paths, while the public functions note the folders, open the
 * transaction, commit, and only then remove anything from disk. Deleting a session's imagesets
 * repeats the single deletion for each of them under one transaction.
 */
#include "storage/ImagesetRows.h"
#include "storage/Database.h"
#include "storage/ImagesetCascade.h"
#include "storage/ImportJournal.h"
#include "storage/RowAccess.h"
#include "storage/RowHelpers.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "core/Keys.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <iostream>
#include <memory>

using namespace rowaccess;
using namespace rowhelpers;

namespace {

// readImageset relies on this column order, positions 0 to 4. The date is not read, which is why
// updateImagesetRow takes it as a separate argument.
const char* const kImagesetColumns = "SELECT id, key, name, session_id, usage_type FROM imagesets";

ImagesetRecord readImageset(SQLite::Statement& st)
{
    return ImagesetRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnInt(st, 3),
                          columnInt(st, 4));
}

// The condition becomes part of the SQL text, so it must be fixed text with exactly one "?"; the
// value itself is bound. The caller owns the record, and null means no row matched.
ImagesetRecord* selectOneImageset(const std::string& where, const SqlValue& value)
{
    const std::string sql = std::string(kImagesetColumns) + " WHERE " + where;
    return readLastRecord<ImagesetRecord>(sql.c_str(), {value}, readImageset);
}

} // namespace

ImagesetRecord* selectImagesetById(int imagesetId)
{
    return selectOneImageset("id = ?", imagesetId);
}

ImagesetRecord* selectImagesetByKey(const std::string& imagesetKey)
{
    return selectOneImageset("key = ?", imagesetKey);
}

ImagesetRecord* getImagesetByKey(const std::string& imagesetKey)
{
    return selectImagesetByKey(imagesetKey);
}

std::vector<ImagesetRecord*> selectAllImagesets()
{
    const std::string sql = std::string(kImagesetColumns) + " ORDER BY id";
    return readRecords<ImagesetRecord>(sql.c_str(), {}, readImageset);
}

// Failures are logged and answered with an empty list, so the caller cannot tell them from a
// session without imagesets. An unknown column name gives an empty list too.
std::vector<ImagesetRecord*> selectImagesetsOfSession(int sessionId, const std::string& column)
{
    std::vector<ImagesetRecord*> out;
    try {
        if (!isColumnOf("imagesets", column))
            return out;
        // The column name has passed the check above, so it can stand in the
        // statement as a quoted identifier.
        const std::string order = column == "date" ? " ASC" : " DESC";
        // lower() makes the order ignore the case of ASCII letters: descending by name, "Beta"
        // comes before "alpha". Dates run upwards, other columns downwards.
        const std::string sql = std::string(kImagesetColumns) + " WHERE session_id = ? ORDER BY lower(\""
                                + column + "\")" + order;
        out = readRecords<ImagesetRecord>(sql.c_str(), {sessionId}, readImageset);
    } catch (const std::exception& e) {
        qDebug() << "SQLite error: " << e.what();
    }
    return out;
}

std::vector<ImagesetRecord*> selectImagesetsOfSessionByKey(const std::string& sessionKey,
                                                           const std::string& column)
{
    std::unique_ptr<SessionRecord> session(findSessionByKey(sessionKey));
    if (!session)
        return {};
    return selectImagesetsOfSession(session->id, column);
}

ImagesetRecord* insertImageset(const std::string& name, const std::string& sessionKey)
{
    return insertImageset(name, sessionKey, newKey());
}

// Answers null when the session is unknown or no row id came back; otherwise the caller owns the
// new record.
ImagesetRecord* insertImageset(const std::string& name, const std::string& sessionKey, const std::string& key)
{
    std::unique_ptr<SessionRecord> session(selectSessionByKey(sessionKey));
    if (!session)
        return nullptr;
    // Starts with id 0, since the database assigns the id; the real one is filled in after the
    // insert and is needed for the folder path.
    auto record = std::make_unique<ImagesetRecord>(0, key, name, session->id, 0);
    const std::int64_t id = execInsertSql(
        "INSERT INTO imagesets (key, name, session_id, date) VALUES (?, ?, ?, datetime('now'))",
        {record->key, record->name, record->session_id});
    if (id <= 0)
        return nullptr;
    record->id = static_cast<int>(id);
    const QString sessionFolder = QString::fromStdString(sessionFolderPath(session->id));
    // mkdir creates one level only, so the session's folder has to exist already. Without it the
    // imageset is still inserted and just gets no folder, and the outcome of mkdir does not affect
    // the returned record either.
    if (QFileInfo(sessionFolder).isDir()) {
        const QString folder = QString::fromStdString(imagesetFolderPath(session->id, record->id));
        if (!QFileInfo::exists(folder))
            QDir().mkdir(folder);
    }
    return record.release();
}

// The caller's record is renamed first and the statement then writes from it, so the record
// carries the new name whatever the database answers. Key and session id are written along with
// the name.
bool updateImageset(ImagesetRecord* imageset, const std::string& newName)
{
    if (!imageset)
        return false;
    imageset->name = newName;
    return execSql("UPDATE imagesets SET key = ?, name = ?, session_id = ? WHERE id = ?",
                   {imageset->key, imageset->name, imageset->session_id, imageset->id})
        != 0;
}

// The other update statements here do not touch usage_type.
int setImagesetUsageType(int usageType, int imagesetId)
{
    return execSql("UPDATE imagesets SET usage_type = ? WHERE id = ?", {usageType, imagesetId});
}

// Unlike updateImageset it leaves the record alone, takes the name from it and also sets the date.
int updateImagesetRow(const ImagesetRecord* imageset, const std::string& date)
{
    if (!imageset)
        return 0;
    return execSql("UPDATE imagesets SET key = ?, name = ?, session_id = ?, date = ? WHERE id = ?",
                   {imageset->key, imageset->name, imageset->session_id, date, imageset->id});
}

// Looks through the imagesets of all sessions, comparing exactly and with regard to case.
bool imagesetNameExists(const std::string& name)
{
    std::vector<ImagesetRecord*> all = selectAllImagesets();
    // The loop collects the answer instead of returning at the first match, so the records are
    // freed on the way out.
    bool found = false;
    for (const ImagesetRecord* r : all)
        found = found || r->name == name;
    freeAll(all);
    return found;
}

// Only builds the statement and runs nothing. An id of 0 or less gives an empty text, which the
// caller must expect.
std::string sqlDeleteImagesOfImageset(int imagesetId)
{
    if (imagesetId <= 0)
        return std::string();
    return "DELETE FROM images WHERE imageset_id = " + std::to_string(imagesetId) + ";";
}

std::string sqlDeleteImageset(const ImagesetRecord* imageset)
{
    if (!imageset)
        return std::string();
    return "DELETE FROM imagesets WHERE id = " + std::to_string(imageset->id) + ";";
}

namespace imagesetcascade {

// Works from the leaves up: geometries and links, then ROIs, then the links of the states, the
// states, and the groups last. Every statement finds its rows through parents that are still
// there, so moving a parent's deletion forward would leave its children unreachable.
void deleteRoiGroupsOfImagesetRows(int imagesetId)
{
    // roi_groups.imageset_id is declared as text; the bound integer compares
    // equal to it through the column's affinity.
    const char* const groups = "SELECT id FROM roi_groups WHERE imageset_id = ?";
    const std::string rois = std::string("SELECT id FROM rois WHERE roi_group_id IN (") + groups + ")";
    runChecked("DELETE FROM geometries WHERE roi_id IN (" + rois + ")", {imagesetId});
    runChecked("DELETE FROM roi_states WHERE roi_id IN (" + rois + ")", {imagesetId});
    runChecked(std::string("DELETE FROM rois WHERE roi_group_id IN (") + groups + ")", {imagesetId});
    // The links removed earlier were found through the ROIs. This finds them through the states of
    // these groups, which also takes links whose ROI lies outside the groups.
    runChecked(std::string("DELETE FROM roi_states WHERE state_id IN (SELECT id FROM states WHERE "
                           "group_id IN (")
                   + groups + "))",
               {imagesetId});
    runChecked(std::string("DELETE FROM states WHERE group_id IN (") + groups + ")", {imagesetId});
    if (imagesetId > 0)
        runChecked("DELETE FROM roi_groups WHERE imageset_id = ?", {imagesetId});
}

// Both lookups come before the first statement, so false means nothing was changed. Folders are
// only added to the list, because the caller's transaction can still roll back and a removed
// folder could not be brought back.
bool deleteImagesetRows(const std::string& imagesetKey, bool cascade,
                        std::vector<std::string>& foldersToRemove)
{
    std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
    if (!imageset)
        return false;
    std::unique_ptr<SessionRecord> session(selectSessionById(imageset->session_id));
    if (!session)
        return false;
    // Without cascade only the imageset's own row goes; its images, components and folder stay.
    if (cascade) {
        if (imageset->id > 0)
            runChecked("DELETE FROM images WHERE imageset_id = ?", {imageset->id});
        deleteRoiGroupsOfImagesetRows(imageset->id);
    }
    runChecked("DELETE FROM imagesets WHERE id = ?", {imageset->id});
    if (cascade) {
        // Only a folder that exists now is listed.
        const QString sessionFolder = QString::fromStdString(sessionFolderPath(session->id));
        const std::string folder = imagesetFolderPath(session->id, imageset->id);
        if (QFileInfo::exists(sessionFolder) && QFileInfo::exists(QString::fromStdString(folder)))
            foldersToRemove.push_back(folder);
    }
    return true;
}

void deleteImagesetsOfSessionRows(int sessionId, std::vector<std::string>& foldersToRemove)
{
    // Read inside the transaction, so a failure here rolls back as well.
    const std::string sql = std::string(kImagesetColumns) + " WHERE session_id = ? ORDER BY lower(\"id\") DESC";
    // The full list is read before the first row is deleted, so the loop does not depend on rows
    // it is removing.
    const auto imagesets = owned(readRecords<ImagesetRecord>(sql.c_str(), {sessionId}, readImageset));
    for (const auto& imageset : imagesets) {
        deleteImagesetRows(imageset->key, true, foldersToRemove);
        // Clears the rows also when the imageset's session row is gone.
        if (imageset->id > 0) {
            runChecked("DELETE FROM images WHERE imageset_id = ?", {imageset->id});
            deleteRoiGroupsOfImagesetRows(imageset->id);
        }
    }
}

// A missing folder counts as done. Something that is not a folder makes the answer false, yet the
// loop goes on so that the remaining folders are still handled.
bool removeFolders(const std::vector<std::string>& folders)
{
    bool ok = true;
    for (const std::string& folder : folders) {
        const QFileInfo info(QString::fromStdString(folder));
        if (!info.exists())
            continue;
        if (!info.isDir()) {
            ok = false;
            continue;
        }
        removeSessionTreeFolder(folder);
    }
    return ok;
}

} // namespace imagesetcascade

bool deleteImagesetByKey(const std::string& imagesetKey, bool cascade)
{
    std::vector<std::string> folders;
    // What goes with the rows is noted first; the folder goes after the commit.
    StoreChangeNote note;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
        if (!imageset)
            return false;
        // Without cascade no folder is removed, so there is nothing to note. The note is written
        // before the transaction opens, so a rollback of the row deletion does not undo it.
        if (cascade) {
            const QString folder = QString::fromStdString(imagesetFolderPath(imageset->session_id, imageset->id));
            if (!note.begin("imagesets", imageset->key, imageset->id, ImportJournal::Witness::RowGone, {}, {folder}))
                return false;
        }
        LocalTransaction transaction;
        if (!imagesetcascade::deleteImagesetRows(imagesetKey, cascade, folders))
            return false; // rolled back; nothing was deleted
        note.markFinished();
        transaction.commit();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
    // The folders are touched only if the note answers true. The rows are already deleted here, so
    // false at this point concerns the files and does not mean that the imageset is still there.
    return note.committed() && imagesetcascade::removeFolders(folders);
}

// One note and one transaction cover all the imagesets, so a failing statement keeps every row. A
// session without imagesets writes no note and also ends as true.
bool deleteImagesetsOfSession(int sessionId)
{
    std::vector<std::string> folders;
    StoreChangeNote note;
    try {
        const std::string sql = std::string(kImagesetColumns) + " WHERE session_id = ? ORDER BY id";
        const auto imagesets = owned(readRecords<ImagesetRecord>(sql.c_str(), {sessionId}, readImageset));
        if (!imagesets.empty()) {
            QStringList doomed;
            // Lists the path of each imageset whether or not the folder exists, unlike the list
            // gathered during the deletion.
            for (const auto& imageset : imagesets)
                doomed << QString::fromStdString(imagesetFolderPath(sessionId, imageset->id));
            // The first imageset is the witness for all of them, which holds because their rows go
            // in the same transaction.
            if (!note.begin("imagesets", imagesets.front()->key, imagesets.front()->id,
                            ImportJournal::Witness::RowGone, {}, doomed))
                return false;
        }
        LocalTransaction transaction;
        imagesetcascade::deleteImagesetsOfSessionRows(sessionId, folders);
        note.markFinished();
        transaction.commit();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
    // The answers of these two calls are not used: once the rows are committed, the result is true
    // even if a folder remains.
    note.committed();
    imagesetcascade::removeFolders(folders);
    return true;
}
