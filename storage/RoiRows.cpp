/*
 * Stores ROIs with their geometries and state links, and applies the whole-image rule on insert:
 * in one group on one image, a whole-image ROI does not stand beside other ROIs. The inserts here
 * go through insertRoiChecked, which throws on errors, and their public callers wrap it in
 * runAtomically so that removals and new rows stand or fall together. The functions in namespace
 * cascade run bare inside a caller's transaction, while their namesakes outside open one. Listing
 * the ROIs of an image also deletes those without a state link, so a ROI should get its link
 * before the image is listed again.
 */
#include "storage/RoiRows.h"

#include "core/Keys.h"
#include "core/LoginState.h"
#include "storage/GeometryRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"

#include <QDate>
#include <QDebug>
#include <QString>
#include <QStringList>

using namespace rowaccess;

namespace {

// readRoi takes these columns by position, 0 for id up to 10 for date; change both together.
#define ROI_COLUMNS                                                                        \
    "SELECT id, key, name, image_id, roi_group_id, user_key, group_key, is_locked, "       \
    "is_approved, is_whole_image_roi, date FROM rois "

RoiRecord readRoi(SQLite::Statement& st)
{
    return RoiRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnInt(st, 3),
                     columnInt(st, 4), columnText(st, 5), columnText(st, 6), columnInt(st, 7),
                     columnInt(st, 8), columnInt(st, 9), columnText(st, 10));
}

// The date is set by the database in UTC and the record's own date is not bound, so a stored ROI
// reads back with another date text than newRoiRecord gave it.
const char* const kInsertRoi =
    "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, "
    "is_approved, is_whole_image_roi, date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))";
const char* const kInsertGeometry =
    "INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, ?, ?, ?, datetime('now'))";
const char* const kInsertLink = "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)";
const char* const kDeleteRoi = "DELETE FROM rois WHERE id = ?";
const char* const kDeleteRoisOfGroup = "DELETE FROM rois WHERE roi_group_id = ?";
const char* const kDeleteRoisOfImageInGroup =
    "DELETE FROM rois WHERE image_id = ? AND roi_group_id = ?";

// Any value above 0 counts as whole-image.
bool hasWholeImageRoi(int image_id, int group_id)
{
    bool found = false;
    forEachRow("SELECT id FROM rois WHERE image_id = ? AND roi_group_id = ? AND "
               "is_whole_image_roi > 0",
               {image_id, group_id}, [&](SQLite::Statement&) { found = true; });
    return found;
}

// The whole-image rule and the insert; throws on database errors.
int insertRoiChecked(const RoiRecord& r)
{
    // The old ROIs must go before the insert: the deletion matches on image and group, so
    // afterwards it would take the new ROI too. When an ordinary ROI meets a whole-image one,
    // everything the group has on that image goes, not just the whole-image ROI. Image id 0 is
    // exempt, since the deletion does nothing for ids of 0 or less.
    if (r.is_whole_image_roi)
        cascade::deleteRoisOfImageInRoiGroup(r.image_id, r.roi_group_id);
    else if (r.image_id != 0 && hasWholeImageRoi(r.image_id, r.roi_group_id))
        cascade::deleteRoisOfImageInRoiGroup(r.image_id, r.roi_group_id);
    return static_cast<int>(runCheckedInsert(
        kInsertRoi, {r.key, r.name, r.image_id, r.roi_group_id, r.user_key, r.group_key,
                     r.is_locked, r.is_approved, r.is_whole_image_roi}));
}

// Builds the record only and stores nothing: id 0, a new key, an empty group key and not approved.
// The date is the local day as day.month.year.
RoiRecord newRoiRecord(const std::string& name, int image_id, int group_id, bool without_user,
                       bool locked, bool whole_image)
{
    const std::string date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    const std::string user = without_user ? std::string() : rowUserKey();
    return RoiRecord(0, newKey(), name, image_id, group_id, user, std::string(), locked, false,
                     whole_image, date);
}

} // namespace

RoiRecord* selectRoiById(int id)
{
    return readLastRecord<RoiRecord>(ROI_COLUMNS "WHERE id = ?", {id}, readRoi);
}

RoiRecord* selectRoiByKey(std::string key)
{
    return readLastRecord<RoiRecord>(ROI_COLUMNS "WHERE key = ?", {std::move(key)}, readRoi);
}

RoiRecord* findRoiByKey(std::string key)
{
    return selectRoiByKey(key);
}

// A listing with a side effect: ROIs without a state link are left out of the answer and, if the
// lock is free, deleted. The records are held by unique_ptr until the end, so an exception on the
// way leaks none of them.
std::vector<RoiRecord*> selectRoisOfImage(int image_id)
{
    std::vector<std::unique_ptr<RoiRecord>> listed;
    std::vector<int> linkless;
    {
        // One reader for the listing and its link look-ups, so they read one
        // state of the store: a ROI that another thread makes with its link
        // in one transaction is either wholly there or not there yet.
        LocalDbReader reader;
        forEachRow(ROI_COLUMNS "WHERE image_id = ? ORDER BY id ASC", {image_id},
                   [&](SQLite::Statement& st) {
                       auto roi = std::make_unique<RoiRecord>(readRoi(st));
                       // Only the id of a link-less ROI is kept; its record is freed at the end of
                       // this row.
                       if (owned(selectRoiStatesOfRoi(roi->id)).empty())
                           linkless.push_back(roi->id);
                       else
                           listed.push_back(std::move(roi));
                   });
    }
    // Link-less ROIs are deleted after the statement is done, each only if
    // it is still without a link under the lock. The listing never waits for
    // that: with the lock busy, the next listing cleans up.
    std::unique_lock<std::recursive_mutex> lock(localDatabaseMutex(), std::defer_lock);
    if (!linkless.empty() && lock.try_lock()) {
        runAtomically(false, [&] {
            for (int id : linkless) {
                // Looks again, because another thread may have added the link after the reader
                // above was closed.
                if (id <= 0 || !owned(selectRoiStatesOfRoi(id)).empty())
                    continue;
                qDebug().noquote().nospace() << "ROI without a state deleting... " << id;
                cascade::deleteGeometriesOfRoi(id);
                cascade::deleteRoiStatesOfRoi(id);
                cascade::deleteRoi(id);
            }
            return true;
        });
    }
    std::vector<RoiRecord*> out;
    // With the room reserved, push_back cannot throw between release() and storing the pointer,
    // which would lose the record.
    out.reserve(listed.size());
    for (auto& roi : listed)
        out.push_back(roi.release());
    return out;
}

// Unlike selectRoisOfImage, this includes ROIs without a state link and deletes nothing. The group
// deletions rely on that to reach the geometries of each ROI.
std::vector<RoiRecord*> selectRoisOfRoiGroup(int group_id)
{
    return readRecords<RoiRecord>(ROI_COLUMNS "WHERE roi_group_id = ? ORDER BY id ASC", {group_id},
                                  readRoi);
}

std::vector<RoiRecord*> selectRoisOfRoiGroupAndImage(int group_id, int image_id)
{
    return readRecords<RoiRecord>(
        ROI_COLUMNS "WHERE roi_group_id = ? AND image_id = ? ORDER BY id ASC", {group_id, image_id},
        readRoi);
}

// The ROI with the highest id counts as the last one, whatever its image or group.
std::string selectLastRoiName()
{
    std::string name;
    forEachRow("SELECT name FROM rois ORDER BY id DESC LIMIT 1", {},
               [&](SQLite::Statement& st) { name = columnText(st, 0); });
    return name;
}

// The inner join also leaves out ROIs whose group row no longer exists.
int countVisibleRoisOfImage(int image_id)
{
    int count = 0;
    forEachRow("SELECT COUNT(*) FROM rois JOIN roi_groups ON rois.roi_group_id = roi_groups.id "
               "WHERE rois.image_id = ? AND roi_groups.hide = 0",
               {image_id}, [&](SQLite::Statement& st) { count = columnInt(st, 0); });
    return count;
}

int countRoisOfRoiGroup(int group_id)
{
    return readOrReport(0, [&] {
        int count = 0;
        forEachRow("SELECT count(*) FROM rois WHERE roi_group_id = ?", {group_id},
                   [&](SQLite::Statement& st) { count = columnInt(st, 0); });
        return count;
    });
}

// Reads in one query what the caller would otherwise fetch ROI by ROI. ROIs without a state link
// are skipped but, unlike in selectRoisOfImage, not deleted. Where a ROI has several links or
// geometries, the newest by rowid or id is taken; type and WKT use the same ordering, so they come
// from the same geometry.
std::vector<LinkedRoiRow> selectLinkedRoisOfImage(int image_id)
{
    static const char* const kSql =
        "SELECT r.id, r.roi_group_id, g.id, g.name, "
        "  (SELECT rs.state_id FROM roi_states rs WHERE rs.roi_id = r.id ORDER BY rs.rowid DESC LIMIT 1), "
        "  s.id, s.key, s.name, "
        "  (SELECT ge.type FROM geometries ge WHERE ge.roi_id = r.id ORDER BY ge.id DESC LIMIT 1), "
        "  (SELECT ge.wkt FROM geometries ge WHERE ge.roi_id = r.id ORDER BY ge.id DESC LIMIT 1), "
        "  (SELECT COUNT(*) FROM geometries ge WHERE ge.roi_id = r.id) "
        "FROM rois r "
        "LEFT JOIN roi_groups g ON g.id = r.roi_group_id "
        "LEFT JOIN states s ON s.id = (SELECT rs.state_id FROM roi_states rs WHERE rs.roi_id = r.id "
        "  ORDER BY rs.rowid DESC LIMIT 1) "
        "WHERE r.image_id = ? AND EXISTS (SELECT 1 FROM roi_states rs WHERE rs.roi_id = r.id) "
        "ORDER BY r.id";
    return readOrReport(std::vector<LinkedRoiRow>(), [&] {
        std::vector<LinkedRoiRow> out;
        forEachRow(kSql, {image_id}, [&](SQLite::Statement& st) {
            LinkedRoiRow roi;
            roi.id = columnInt(st, 0);
            roi.groupId = columnInt(st, 1);
            // Column 1 is the group id held by the ROI, column 2 the id of the group row found by
            // the left join. A ROI of group 5 whose row is gone has groupId 5 and groupExists
            // false. The state columns 4 and 5 work the same way.
            roi.groupExists = !st.getColumn(2).isNull();
            roi.groupName = columnText(st, 3);
            roi.stateId = columnInt(st, 4);
            roi.stateExists = !st.getColumn(5).isNull();
            roi.stateKey = columnText(st, 6);
            roi.stateName = columnText(st, 7);
            roi.geometryType = columnText(st, 8);
            roi.wkt = columnText(st, 9);
            // Taken from the count, so that a geometry with empty text still differs from no
            // geometry at all.
            roi.hasGeometry = columnInt(st, 10) > 0;
            out.push_back(std::move(roi));
        });
        return out;
    });
}

std::string nextRoiName()
{
    return roiNameAfter(selectLastRoiName());
}

// Only the second word counts: "Roi 12" gives "Roi 13", and so does "Roi 12 copy". "Lesion" has no
// second word and "Left lung" no number there, so both give "Roi 1". The result follows the last
// name and is not checked against existing ones.
std::string roiNameAfter(const std::string& lastName)
{
    const QString last = QString::fromStdString(lastName);
    if (last.isEmpty())
        return "Roi 1";
    // Empty parts are kept, so with two spaces before the number the second word is empty and
    // counting starts again at 1.
    const QStringList words = last.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    long long n = 1;
    // The sum is made in 64 bits, so the largest int, 2147483647, can still be raised by one.
    if (words.size() >= 2)
        n = static_cast<long long>(words[1].toInt()) + 1;  // not a number reads 0
    return "Roi " + std::to_string(n);
}

// The new ROI has no state link yet. Add one before selectRoisOfImage next lists its image, or
// that listing may delete the ROI.
RoiRecord* addRoi(const std::string& name, int image_id, int group_id,
                                  bool without_user, bool locked, bool whole_image)
{
    auto record = std::make_unique<RoiRecord>(
        newRoiRecord(name, image_id, group_id, without_user, locked, whole_image));
    const int id = insertRoi(record.get());
    if (id <= 0)
        return nullptr;
    record->id = id;
    return record.release();
}

int insertRoi(const RoiRecord* record)
{
    if (!record)
        return 0;
    // One transaction for the rule and the insert: if the insert fails, the ROIs that gave way
    // come back.
    return runAtomically(0, [&] { return insertRoiChecked(*record); });
}

// User key, group key and date stay as stored. The whole-image rule is not applied here, so
// setting the flag this way removes no other ROI.
int updateRoi(const RoiRecord* record)
{
    if (!record)
        return 0;
    return execSql("UPDATE rois SET key = ?, name = ?, roi_group_id = ?, image_id = ?, "
                   "is_locked = ?, is_approved = ?, is_whole_image_roi = ? WHERE id = ?",
                   {record->key, record->name, record->roi_group_id, record->image_id,
                    record->is_locked, record->is_approved, record->is_whole_image_roi,
                    record->id});
}

int insertRoiWithGeometry(const RoiRecord* record, const std::string& geometry_type,
                          const std::string& wkt, int state_id)
{
    // Refused before the transaction starts, so a call with a bad state id does not make any
    // existing ROI give way.
    if (!record || state_id < 1)
        return 0;
    return runAtomically(0, [&] {
        const int id = insertRoiChecked(*record);
        if (id <= 0)
            return 0;
        // The geometry gets a key of its own and the ROI's new id; geometries held by the record
        // itself are not written.
        runCheckedInsert(kInsertGeometry, {newKey(), geometry_type, wkt, id});
        runChecked(kInsertLink, {id, state_id});
        return id;
    });
}

RoiRecord* addRoiWithGeometry(const std::string& name, int image_id, int group_id,
                                              bool without_user, bool locked, bool whole_image,
                                              const std::string& geometry_type,
                                              const std::string& wkt, int state_id)
{
    if (state_id < 1)
        return nullptr;
    auto record = std::make_unique<RoiRecord>(
        newRoiRecord(name, image_id, group_id, without_user, locked, whole_image));
    // Both ids are still 0; they are filled in as the rows are inserted, the ROI first because the
    // geometry and the link refer to it.
    GeometryRecord geometry(0, newKey(), geometry_type, wkt, 0);
    const bool ok = runAtomically(false, [&] {
        record->id = insertRoiChecked(*record);
        if (record->id <= 0)
            return false;
        geometry.roi_id = record->id;
        geometry.id = static_cast<int>(runCheckedInsert(
            kInsertGeometry, {geometry.key, geometry.type, geometry.wkt, geometry.roi_id}));
        runChecked(kInsertLink, {record->id, state_id});
        return true;
    });
    if (!ok)
        return nullptr;
    // Attached only after the transaction went through, so the returned record shows what is
    // stored. On failure the record is dropped, even if it already had an id.
    record->geometries.push_back(std::move(geometry));
    return record.release();
}

// Takes only the ROI row; geometries and links stay. Use deleteRoiCascade to remove them too.
int deleteRoi(int roi_id)
{
    if (roi_id <= 0)
        return 0;
    return execSql(kDeleteRoi, {roi_id});
}

namespace cascade {

int deleteRoi(int roi_id)
{
    return roi_id <= 0 ? 0 : runChecked(kDeleteRoi, {roi_id});
}

// Geometries and links are cleared only if the ROI row exists.
bool deleteRoiCascade(int roi_id)
{
    if (owned(selectRoiById(roi_id))) {
        cascade::deleteGeometriesOfRoi(roi_id);
        cascade::deleteRoiStatesOfRoi(roi_id);
    }
    return cascade::deleteRoi(roi_id) != 0;
}

// Clears geometries and links ROI by ROI, then removes the ROI rows with one statement. The ROIs
// must go last, since the list of them is what leads to their geometries.
bool deleteRoisOfRoiGroup(int group_id)
{
    for (const auto& roi : owned(selectRoisOfRoiGroup(group_id))) {
        cascade::deleteGeometriesOfRoi(roi->id);
        cascade::deleteRoiStatesOfRoi(roi->id);
    }
    if (group_id <= 0)
        return false;
    return runChecked(kDeleteRoisOfGroup, {group_id}) != 0;
}

int deleteRoisOfImageInRoiGroup(int image_id, int group_id)
{
    // ROIs with an image id of 0 or less are left alone, which keeps the whole-image rule from
    // clearing them.
    if (image_id <= 0)
        return 0;
    // The select takes the group first and the image second, the reverse of this function. Both
    // are ints, so a swap would compile unnoticed.
    for (const auto& roi : owned(selectRoisOfRoiGroupAndImage(group_id, image_id))) {
        cascade::deleteGeometriesOfRoi(roi->id);
        cascade::deleteRoiStatesOfRoi(roi->id);
    }
    return runChecked(kDeleteRoisOfImageInGroup, {image_id, group_id});
}

} // namespace cascade

bool deleteRoiCascade(int roi_id)
{
    // The cascade:: prefix matters in these three wrappers: without it each would call itself
    // without end.
    return runAtomically(false, [&] { return cascade::deleteRoiCascade(roi_id); });
}

bool deleteRoisOfRoiGroup(int group_id)
{
    return runAtomically(false, [&] { return cascade::deleteRoisOfRoiGroup(group_id); });
}

int deleteRoisOfImageInRoiGroup(int image_id, int group_id)
{
    return runAtomically(0, [&] { return cascade::deleteRoisOfImageInRoiGroup(image_id, group_id); });
}

// Builds text and deletes nothing. For group 4 with ROI 8 it gives "DELETE FROM geometries WHERE
// roi_id = 8;DELETE FROM roi_states WHERE roi_id = 8;DELETE FROM rois WHERE roi_group_id = 4;".
// The closing semicolon is added in any case, so further statements can be appended directly, as
// sqlDeleteRoiGroupsOfImageset does.
std::string sqlDeleteRoisOfRoiGroup(int group_id)
{
    std::string sql;
    for (const auto& roi : owned(selectRoisOfRoiGroup(group_id))) {
        const std::string id = std::to_string(roi->id);
        if (roi->id > 0)
            sql += "DELETE FROM geometries WHERE roi_id = " + id;
        sql += ";";
        if (roi->id > 0)
            sql += "DELETE FROM roi_states WHERE roi_id = " + id;
        sql += ";";
    }
    if (group_id > 0)
        sql += "DELETE FROM rois WHERE roi_group_id = " + std::to_string(group_id);
    sql += ";";
    return sql;
}
