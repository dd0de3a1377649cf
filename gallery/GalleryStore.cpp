/*
 * Reads, duplicates, moves, merges and deletes imagesets in the local database together with their
 * picture folders. A change that touches files first notes its folders in a StoreChangeNote, then
 * makes folders and copies files, then writes all rows in one LocalTransaction, and calls
 * committed() on the note last. That order matters because a database rollback does not undo work
 * on files. Copied rows get new ids and keys, so maps from old to new ids rebuild the links
 * between components, states, images, ROIs and geometries. Database exceptions end in the
 * functions offered to callers, which print them and return an empty value or a report.
 */
#include "gallery/GalleryStore.h"

#include "core/DiskWrites.h"
#include "core/Keys.h"
#include "core/KillPoint.h"
#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "datasets/formats/DatasetPaths.h"
#include "storage/ChangeFailures.h"
#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/RoiStateRows.h"
#include "storage/ImagesetCascade.h"
#include "storage/ImagesetRows.h"
#include "storage/ImportJournal.h"
#include "storage/RowAccess.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "storage/StoreFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <SQLiteCpp/Exception.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

using namespace rowaccess;

namespace {

// The rows a copied or merged imageset writes, prepared once per run.
const char* const kSqlInsertGroup =
    "INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, "
    "is_prediction, hide, parent_color, date) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))";
const char* const kSqlInsertState =
    "INSERT INTO states (key, name, date, group_id, state_color) "
    "VALUES (?, ?, datetime('now'), ?, ?)";
// Values are bound by position, so this column list and the brace lists in duplicateImageset,
// moveImagesToImageset and mergeByCopy must change together. The date comes from SQLite and takes
// no placeholder, which leaves ten values for eleven columns.
const char* const kSqlInsertImage =
    "INSERT INTO images (key, name, hash, path, th_path, imageset_id, "
    "assign_type, date, width, height, channel) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, datetime('now'), ?, ?, ?)";
const char* const kSqlInsertRoi =
    "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, "
    "group_key, is_locked, is_approved, is_whole_image_roi, date) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))";
const char* const kSqlInsertGeometry =
    "INSERT INTO geometries (key, type, wkt, roi_id, date) "
    "VALUES (?, ?, ?, ?, datetime('now'))";
const char* const kSqlInsertLink =
    "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)";

// The six statements of a copy, move or merge, prepared once per run.
struct CopyStatements
{
    // The callers make this object after their LocalTransaction. C++ destroys locals in reverse
    // order, so when an exception ends the run the statements are finalised before the transaction
    // object goes.
    explicit CopyStatements(SQLite::Database& db)
        : insertGroup(db, kSqlInsertGroup), insertState(db, kSqlInsertState), insertImage(db, kSqlInsertImage),
          insertRoi(db, kSqlInsertRoi), insertGeometry(db, kSqlInsertGeometry), insertLink(db, kSqlInsertLink)
    {
    }
    SQLite::Statement insertGroup, insertState, insertImage, insertRoi, insertGeometry, insertLink;
};

void printError(const char* prefix, const std::exception& e)
{
    std::cout << prefix << e.what() << std::endl;
}

const QString kMergeFailed = QStringLiteral("Merge failed");
const QString kDuplicationFailed = QStringLiteral("Duplication failed");
const QString kMoveFailed = QStringLiteral("Move failed");

// The copy of a file into a new name; the system's reason when it fails.
void copyIntoImageset(const QString& from, const QString& to, const QString& failed, const char* into)
{
    // A result of 0 means the file was copied; any other value is the system's error code and
    // travels in the ChangeFault. The message names the file without its directory.
    if (const int error = copyToNewFile(from, to))
        throw ChangeFault(failed,
                          QStringLiteral("\"%1\" could not be copied into the %2").arg(QFileInfo(from).fileName(), into),
                          error);
}

void copyForMerge(const QString& from, const QString& to)
{
    copyIntoImageset(from, to, kMergeFailed, "output");
}

void makeFolderOf(const QString& folder, const QString& failed)
{
    if (const int error = makeNewFolder(folder))
        throw ChangeFault(failed, QStringLiteral("the folder \"%1\" could not be made").arg(folder), error);
}

void makeFolderForMerge(const QString& folder)
{
    makeFolderOf(folder, kMergeFailed);
}

// The imageset's folder, made with its parents when it is missing.
void ensureImagesetFolder(const QString& folder, const QString& failed)
{
    // mkpath also returns true for a folder that already exists, so a target that has its folder
    // passes. It gives no error code, so after a failure makeNewFolder is tried on the same path
    // to get one for the message.
    if (!QDir().mkpath(folder))
        throw ChangeFault(failed, QStringLiteral("the folder \"%1\" could not be made").arg(folder),
                          makeNewFolder(folder));
}

// The images of one imageset, with the ROIs on them, as read for a copy.
struct SourceImage
{
    int id = 0;
    std::string name, hash, path, th_path;
    int assign_type = 0, width = 0, height = 0, channel = 0;
    std::string key;
};
// readSourceImageset and readRoisForMove fill this struct by position, so the order of the fields
// is part of their code. parent_color stands before the two numbers although both queries select
// it after them.
struct SourceGroup
{
    int id = 0;
    std::string name, user_key, group_key, parent_color;
    int is_prediction = 0, hide = 0;
};
struct SourceState
{
    int id = 0, group_id = 0;
    std::string name, state_color;
};
struct SourceRoi
{
    int id = 0, image_id = 0, group_id = 0;
    std::string name, user_key, group_key;
    int is_locked = 0, is_approved = 0, is_whole = 0;
};
struct SourceGeometry
{
    int roi_id = 0;
    std::string type, wkt;
};
struct SourceLink
{
    int roi_id = 0, state_id = 0;
};

// The lists refer to each other by the old database ids, not by index: a state names its group, a
// ROI its image and group, a geometry its ROI, a link its ROI and state. The index matters for
// images alone, because the copying functions keep vectors that run parallel to that list.
struct SourceImageset
{
    std::vector<SourceGroup> groups;
    std::vector<SourceState> states;
    std::vector<SourceImage> images;
    std::vector<SourceRoi> rois;
    std::vector<SourceGeometry> geometries;
    std::vector<SourceLink> links;
};

// One consistent reading of everything a copy of the imageset needs.
SourceImageset readSourceImageset(int imagesetId)
{
    SourceImageset src;
    // Held until the function returns, over all six queries. If the rows changed between two of
    // them, a ROI could name an image that was not read, and the imageMap.at() of a later copy
    // would throw.
    LocalDbLock lock;
    forEachRow("SELECT id, name, user_key, group_key, is_prediction, hide, parent_color FROM roi_groups "
               "WHERE imageset_id = ? ORDER BY id",
               {imagesetId}, [&](SQLite::Statement& st) {
                   // The fields are given in the order of SourceGroup, not of the query: column 6,
                   // parent_color, is the fifth field and so comes before columns 4 and 5.
                   src.groups.push_back({columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3),
                                         columnText(st, 6), columnInt(st, 4), columnInt(st, 5)});
               });
    forEachRow("SELECT s.id, s.group_id, s.name, s.state_color FROM states s JOIN roi_groups g ON s.group_id = g.id "
               "WHERE g.imageset_id = ? ORDER BY s.group_id, s.id",
               {imagesetId}, [&](SQLite::Statement& st) {
                   src.states.push_back({columnInt(st, 0), columnInt(st, 1), columnText(st, 2), columnText(st, 3)});
               });
    forEachRow("SELECT id, name, hash, path, th_path, assign_type, width, height, channel, key FROM images "
               "WHERE imageset_id = ? ORDER BY id",
               {imagesetId}, [&](SQLite::Statement& st) {
                   src.images.push_back({columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3),
                                         columnText(st, 4), columnInt(st, 5), columnInt(st, 6), columnInt(st, 7),
                                         columnInt(st, 8), columnText(st, 9)});
               });
    // ROIs are found through their images and not through their components. A ROI whose component
    // belongs to another imageset is therefore read as well, and the copying functions have to
    // leave it out when its group id is not in their map.
    forEachRow("SELECT r.id, r.image_id, r.roi_group_id, r.name, r.user_key, r.group_key, r.is_locked, "
               "r.is_approved, r.is_whole_image_roi FROM rois r JOIN images i ON r.image_id = i.id "
               "WHERE i.imageset_id = ? ORDER BY r.image_id, r.id",
               {imagesetId}, [&](SQLite::Statement& st) {
                   src.rois.push_back({columnInt(st, 0), columnInt(st, 1), columnInt(st, 2), columnText(st, 3),
                                       columnText(st, 4), columnText(st, 5), columnInt(st, 6), columnInt(st, 7),
                                       columnInt(st, 8)});
               });
    forEachRow("SELECT g.roi_id, g.type, g.wkt FROM geometries g JOIN rois r ON g.roi_id = r.id "
               "JOIN images i ON r.image_id = i.id WHERE i.imageset_id = ? ORDER BY g.id",
               {imagesetId}, [&](SQLite::Statement& st) {
                   src.geometries.push_back({columnInt(st, 0), columnText(st, 1), columnText(st, 2)});
               });
    // Within a ROI the link with the highest rowid comes last. mergeByCopy relies on this when it
    // keeps one state for each ROI by letting later links overwrite earlier ones.
    forEachRow("SELECT l.roi_id, l.state_id FROM roi_states l JOIN rois r ON l.roi_id = r.id "
               "JOIN images i ON r.image_id = i.id WHERE i.imageset_id = ? ORDER BY l.roi_id, l.rowid",
               {imagesetId}, [&](SQLite::Statement& st) {
                   src.links.push_back({columnInt(st, 0), columnInt(st, 1)});
               });
    return src;
}

// Runs a prepared INSERT again and returns the new row's id. reset() makes the statement ready for
// another run but keeps the old bindings, so the values must cover all placeholders, or one would
// carry over from the row before. The id is the last one inserted on this connection, so no other
// insert may come between exec() and the reading of it.
std::int64_t insertRow(SQLite::Statement& st, const SqlValues& values)
{
    st.reset();
    bindValues(st, values);
    st.exec();
    return localDatabase().getLastInsertRowid();
}

// Called when a run fails, with the image folders which that run made itself. The imageset's own
// folder is not put into the list, since it may have been there before and hold other images.
void removeCreatedFolders(const std::vector<QString>& folders)
{
    for (const QString& folder : folders)
        removeSessionTreeFolder(folder.toStdString());
}

} // namespace

// Returns 0 for an id that cannot be a row, for an empty imageset and for a failed query alike, so
// a caller must not take 0 as proof that the imageset has no images.
int countImagesOfImageset(int imagesetId)
{
    if (imagesetId <= 0)
        return 0;
    try {
        int n = 0;
        forEachRow("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {imagesetId},
                   [&](SQLite::Statement& st) { n = columnInt(st, 0); });
        return n < 0 ? 0 : n;
    } catch (const std::exception& e) {
        printError("", e);
        return 0;
    }
}

// The image with the smallest id counts as the first. A failed query gives nullptr after the error
// is printed, so callers have to test the pointer.
ImageRecord* firstImageOfImageset(int imagesetId)
{
    try {
        return readLastRecord<ImageRecord>(
            "SELECT id, key, name, hash, path, th_path, imageset_id, assign_type, width, height, channel "
            "FROM images WHERE imageset_id = ? ORDER BY id LIMIT 1",
            {imagesetId}, [](SQLite::Statement& st) {
                // The eleven columns go to the constructor by position. selectImageByName repeats
                // the same column list and the same call, so a change to ImageRecord has to be
                // made in both.
                return ImageRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3),
                                   columnText(st, 4), columnText(st, 5), columnInt(st, 6), columnInt(st, 7),
                                   columnInt(st, 8), columnInt(st, 9), columnInt(st, 10));
            });
    } catch (const std::exception& e) {
        printError("", e);
        return nullptr;
    }
}

// Builds the path from the session and imageset ids without looking at the disk, so a path that is
// returned does not mean the icon exists. An empty string means that the imageset was not found or
// the query failed.
QString imagesetIconPath(int imagesetId)
{
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(imagesetId));
        if (!imageset)
            return QString();
        return QString::fromStdString(imagesetFolderPath(imageset->session_id, imageset->id))
               + QStringLiteral("/icon.png");
    } catch (const std::exception& e) {
        printError("", e);
        return QString();
    }
}

// A failed query gives an empty page, which looks the same to the caller as an offset beyond the
// last image.
std::vector<ImageRecord*> loadImagesPage(int imagesetId, const std::string& pattern, int assignFilter, int status,
                                         int limit, int offset, bool byState)
{
    try {
        return queryImagesPage(imagesetId, pattern, assignFilter, status, limit, offset, byState);
    } catch (const std::exception& e) {
        printError("", e);
        return {};
    }
}

namespace {
// The middle part of a query: the callers put their SELECT list before it and ORDER BY after it,
// so the leading blank is needed. The joins repeat a state for each ROI that has it, which is why
// both callers select DISTINCT: three ROIs in the same state give one name. Components with hide
// set are left out.
const char* const kVisibleStatesOfImage =
    " FROM rois JOIN roi_states ON rois.id = roi_states.roi_id JOIN states ON roi_states.state_id = states.id "
    "JOIN roi_groups ON states.group_id = roi_groups.id WHERE rois.image_id = ? AND roi_groups.hide = 0";
} // namespace

// Names are compared without their component: if two visible components both have a state "ok",
// this list holds "ok" once, while imageGroupStatePairs returns one pair for each component. After
// a failure the names read so far are returned.
std::vector<std::string> imageStatesList(int imageId)
{
    std::vector<std::string> names;
    try {
        const std::string sql = std::string("SELECT DISTINCT states.name") + kVisibleStatesOfImage
                                + " ORDER BY states.name";
        forEachRow(sql.c_str(), {imageId}, [&](SQLite::Statement& st) { names.push_back(columnText(st, 0)); });
    } catch (const std::exception& e) {
        printError("", e);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> imageGroupStatePairs(int imageId)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    try {
        const std::string sql = std::string("SELECT DISTINCT roi_groups.name, states.name") + kVisibleStatesOfImage
                                + " ORDER BY roi_groups.name, states.name";
        forEachRow(sql.c_str(), {imageId},
                   [&](SQLite::Statement& st) { pairs.emplace_back(columnText(st, 0), columnText(st, 1)); });
    } catch (const std::exception& e) {
        printError("", e);
    }
    return pairs;
}

// Returns 0 when no imageset has the key or a query fails, otherwise whatever setImagesetUsageType
// returns for the row's id.
int setImagesetUsageTypeByKey(int usageType, const std::string& imagesetKey)
{
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
        return imageset ? setImagesetUsageType(usageType, imageset->id) : 0;
    } catch (const std::exception& e) {
        printError("", e);
        return 0;
    }
}

// why may be null. It is filled when the note is refused or an exception ends the deletion; when
// the imageset, its session or its row is not found, the function returns false and leaves why as
// it was.
bool deleteImagesetById(int imagesetId, QString* why)
{
    // The folder is noted before the rows go and removed after the commit,
    // so that a crash in between still takes it at the next start.
    StoreChangeNote note;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(imagesetId));
        if (!imageset)
            return false;
        std::unique_ptr<SessionRecord> session(selectSessionById(imageset->session_id));
        if (!session)
            return false;
        const QString folder = QString::fromStdString(imagesetFolderPath(session->id, imageset->id));
        // The witness is the absence of the imageset's row: once that row is gone, the folder in
        // the last list has to go too. The list before it, for newly made folders, is empty
        // because a deletion makes none.
        if (!note.begin("imagesets", imageset->key, imageset->id, ImportJournal::Witness::RowGone, {}, {folder})) {
            if (why)
                *why = noteRefusedText(QStringLiteral("the imageset could not be deleted"), note.writeError());
            return false;
        }
        LocalTransaction transaction;
        // ROIs hang on images as well as on components: take both ways.
        const char* const roisOfImages =
            "SELECT id FROM rois WHERE image_id IN (SELECT id FROM images WHERE imageset_id = ?)";
        // The dependent rows must go first. Geometries and state links are found through rois, and
        // ROIs through images, so deleting ROIs or images earlier would make these subqueries come
        // back empty and leave the dependent rows behind.
        runChecked(std::string("DELETE FROM geometries WHERE roi_id IN (") + roisOfImages + ")", {imagesetId});
        runChecked(std::string("DELETE FROM roi_states WHERE roi_id IN (") + roisOfImages + ")", {imagesetId});
        runChecked("DELETE FROM rois WHERE image_id IN (SELECT id FROM images WHERE imageset_id = ?)",
                   {imagesetId});
        runChecked("DELETE FROM images WHERE imageset_id = ?", {imagesetId});
        imagesetcascade::deleteRoiGroupsOfImagesetRows(imagesetId);
        // A count of 0 means that the imageset's row was already gone. The return comes before
        // commit(), so the deletions above are not committed either, and the note is not marked as
        // finished.
        if (runChecked("DELETE FROM imagesets WHERE id = ?", {imagesetId}) == 0)
            return false;
        // Each change in this code keeps the same order: markFinished() before commit(),
        // committed() after it. committed() must not come earlier, because the folder would then
        // be lost while the rows could still be rolled back.
        note.markFinished();
        transaction.commit();
    } catch (const std::exception& e) {
        printError("", e);
        if (why)
            *why = changeFailureText(e);
        return false;
    }
    note.committed();
    return true;
}

// Adds the count to a cause when more than one item was asked for. With done 3, asked 5, noun
// "image" and verb "deleted" the text is "3 of 5 images deleted." followed by a blank and the
// cause, if there is one. For a single item the cause is returned alone and may be empty. The noun
// is given in the singular, as the "s" is added here.
QString partialResultText(int done, int asked, const QString& noun, const QString& verb, const QString& cause)
{
    if (asked <= 1)
        return cause;
    const QString counted = QStringLiteral("%1 of %2 %3s %4.").arg(done).arg(asked).arg(noun, verb);
    return cause.isEmpty() ? counted : counted + QLatin1Char(' ') + cause;
}

// Makes the empty imageset that a later duplicateImageset fills, and returns its key. An empty
// string means that nothing can be filled; without an active session it comes back with no text in
// why.
std::string makeDuplicateTarget(const std::string& name, int usageType, QString* why)
{
    const std::string sessionKey = activeSessionKey();
    if (sessionKey.empty())
        return std::string();
    const StoreFaultWatch faults;
    try {
        // Noted under its key before the row exists; the note goes on to the
        // job that fills the imageset, and only its commit keeps it.
        auto journal = std::make_unique<ImportJournal>();
        const std::string key = journal->recordNewImageset();
        if (key.empty()) {
            if (why)
                *why = noteRefusedText(QStringLiteral("the imageset could not be duplicated"), journal->writeError());
            journal->abandon();
            return std::string();
        }
        // The row has to take the key that was just noted. With a key of its own, the journal
        // would name an imageset that does not exist, and the real one would not be covered by the
        // note.
        std::unique_ptr<ImagesetRecord> made(insertImageset(ImportExport::uniqueImagesetName(name), sessionKey, key));
        if (!made) {
            // insertImageset reports failure by a null pointer and not by an exception, so the
            // cause is taken from the StoreFaultWatch, which must therefore be made before the
            // insert.
            if (why && faults.failed())
                *why = QString::fromStdString(faults.reason());
            journal->abandon();
            return std::string();
        }
        // A usageType of 0 or less leaves the row with the usage type it was inserted with.
        if (usageType > 0)
            setImagesetUsageType(usageType, made->id);
        testKillPoint("imageset-made");
        journal->handOver(duplicateTag(made->key));
        return made->key;
    } catch (const std::exception& e) {
        printError("", e);
        if (why)
            *why = changeFailureText(e);
        return std::string();
    }
}

// Builds the name under which makeDuplicateTarget hands its journal over; for the key "k1" it is
// "duplicate:k1". Code that takes the journal up again needs exactly the same text, so it should
// be built here and not by hand.
QString duplicateTag(const std::string& imagesetKey)
{
    return QStringLiteral("duplicate:") + QString::fromStdString(imagesetKey);
}

// Copies the rows and files of one imageset into a target that must already exist; if it does not,
// nothing is made. All geometries and state links of a ROI are kept, and a ROI without either is
// copied too, which differs from mergeByCopy.
CopyReport duplicateImageset(int sourceImagesetId, int targetImagesetId)
{
    CopyReport report;
    std::vector<QString> createdFolders;
    StoreChangeNote note;
    try {
        std::unique_ptr<ImagesetRecord> target(selectImagesetById(targetImagesetId));
        if (!target)
            return report;
        const QString targetFolder =
            QString::fromStdString(imagesetFolderPath(target->session_id, target->id));
        ensureImagesetFolder(targetFolder, kDuplicationFailed);

        const SourceImageset src = readSourceImageset(sourceImagesetId);

        // Files first, outside the transaction, so the store stays free
        // while pictures are copied; their folders are noted before they are
        // made, and go again unless the rows are committed.
        struct NewImage
        {
            std::string key, path, th_path;
        };
        // Runs parallel to src.images: newImages[i] holds the new key and paths of image i. The
        // keys are drawn before any file work because the folder names contain them and must be
        // known for the note.
        std::vector<NewImage> newImages(src.images.size());
        QStringList madeFolders;
        for (NewImage& image : newImages) {
            image.key = newKey();
            madeFolders << targetFolder + QStringLiteral("/img_") + QString::fromStdString(image.key);
        }
        // The key of the first image can stand for the whole copy, since all rows are committed
        // together or not at all. Without images no folder is made, so there is nothing to note,
        // and the components and states are still copied.
        if (!newImages.empty()
            && !note.begin("images", newImages.front().key, 0, ImportJournal::Witness::RowMade, madeFolders, {}))
            throw ChangeFault(noteRefusedText(QStringLiteral("the imageset could not be duplicated"), note.writeError()));
        for (size_t i = 0; i < src.images.size(); ++i) {
            const SourceImage& image = src.images[i];
            // The name becomes the last part of a path in the new folder. One that is not a plain
            // file name ends the whole duplication instead of leaving that image out.
            if (!isSafeFileNameComponent(image.name))
                throw std::runtime_error("unsafe image name " + image.name);
            NewImage& made = newImages[i];
            const QString folder = targetFolder + QStringLiteral("/img_") + QString::fromStdString(made.key);
            makeFolderOf(folder, kDuplicationFailed);
            // Added after makeFolderOf has returned, so a folder that could not be made does not
            // get into the list that the catch block removes.
            createdFolders.push_back(folder);
            const QString name = QString::fromStdString(image.name);
            const QString imagePath = folder + QLatin1Char('/') + name;
            const QString thumbPath = folder + QLatin1Char('/') + thumbnailFileName(name);
            // A picture missing on disk is counted and does not stop the copy; its row is still
            // written, with the path the file would have had. A missing thumbnail is passed over
            // without being counted.
            if (QFileInfo::exists(QString::fromStdString(image.path))) {
                copyIntoImageset(QString::fromStdString(image.path), imagePath, kDuplicationFailed, "duplicate");
                testKillPoint("file-made");
            } else {
                ++report.missingFiles;
            }
            if (QFileInfo::exists(QString::fromStdString(image.th_path)))
                copyIntoImageset(QString::fromStdString(image.th_path), thumbPath, kDuplicationFailed, "duplicate");
            made.path = imagePath.toStdString();
            made.th_path = thumbPath.toStdString();
        }

        LocalTransaction transaction;
        SQLite::Database& db = localDatabase();
        CopyStatements st(db);

        // Old id to new id, filled from parents to children because a child row needs its parent's
        // new id. If component 4 is inserted as row 19, groupMap[4] is 19, and a state with
        // group_id 4 is written with group 19. The at() calls find their entry because the states
        // and ROIs were read through joins on these same components and images.
        std::map<int, int> groupMap, stateMap, imageMap, roiMap;
        for (const SourceGroup& g : src.groups)
            groupMap[g.id] = int(insertRow(st.insertGroup, {newKey(), g.name, target->id, g.user_key, g.group_key,
                                                         g.is_prediction, g.hide, g.parent_color}));
        for (const SourceState& s : src.states)
            stateMap[s.id] = int(insertRow(st.insertState, {newKey(), s.name, groupMap.at(s.group_id), s.state_color}));
        for (size_t i = 0; i < src.images.size(); ++i) {
            const SourceImage& image = src.images[i];
            const NewImage& made = newImages[i];
            imageMap[image.id] =
                int(insertRow(st.insertImage, {made.key, image.name, image.hash, made.path, made.th_path, target->id,
                                            image.assign_type, image.width, image.height, image.channel}));
        }
        for (const SourceRoi& r : src.rois) {
            const auto group = groupMap.find(r.group_id);
            if (group == groupMap.end())
                continue;  // its component belongs to another imageset
            roiMap[r.id] = int(insertRow(st.insertRoi, {newKey(), r.name, imageMap.at(r.image_id), group->second,
                                                     r.user_key, r.group_key, r.is_locked, r.is_approved,
                                                     r.is_whole}));
        }
        // A geometry follows its ROI: if the ROI was skipped above, its id is not in roiMap and
        // the geometry is skipped too.
        for (const SourceGeometry& g : src.geometries) {
            const auto roi = roiMap.find(g.roi_id);
            if (roi != roiMap.end())
                insertRow(st.insertGeometry, {newKey(), g.type, g.wkt, roi->second});
        }
        // A link needs both ends. The state can be missing from stateMap even when the ROI was
        // copied, namely when it belongs to a component of another imageset.
        for (const SourceLink& l : src.links) {
            const auto roi = roiMap.find(l.roi_id);
            const auto state = stateMap.find(l.state_id);
            if (roi != roiMap.end() && state != stateMap.end())
                insertRow(st.insertLink, {roi->second, state->second});
        }
        note.markFinished();
        transaction.commit();
        note.committed();
        report.ok = true;
        return report;
    } catch (const std::exception& e) {
        printError("Duplicate Error: ", e);
        // The rows were not committed, so the image folders made so far belong to nothing and are
        // removed. The target imageset and its own folder stay.
        removeCreatedFolders(createdFolders);
        report.ok = false;
        report.failure = changeFailureText(e);
        return report;
    }
}

// Several images of an imageset may share a name, as moveImagesToImageset does not make names
// unique; the highest id wins then, so the row added last is returned.
ImageRecord* selectImageByName(int imagesetId, const std::string& name)
{
    try {
        return readLastRecord<ImageRecord>(
            "SELECT id, key, name, hash, path, th_path, imageset_id, assign_type, width, height, channel "
            "FROM images WHERE imageset_id = ? AND name = ? ORDER BY id DESC LIMIT 1",
            {imagesetId, name}, [](SQLite::Statement& st) {
                return ImageRecord(columnInt(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3),
                                   columnText(st, 4), columnText(st, 5), columnInt(st, 6), columnInt(st, 7),
                                   columnInt(st, 8), columnInt(st, 9), columnInt(st, 10));
            });
    } catch (const std::exception& e) {
        printError("", e);
        return nullptr;
    }
}

// A null image gives an empty statement, which runInOneTransaction skips, so callers can add the
// result to their list without a test. The values follow the order of the placeholders, with the
// id last for the WHERE clause. Width, height and channel are not written.
BoundStatement imageUpdateStatement(const ImageRecord* image)
{
    if (!image)
        return {};
    return {"UPDATE images SET key = ?, name = ?, hash = ?, path = ?, th_path = ?, imageset_id = ?, "
            "assign_type = ? WHERE id = ?",
            {image->key, image->name, image->hash, image->path, image->th_path, image->imageset_id,
             image->assign_type, image->id}};
}

// Runs the statements in the given order. The first exception ends the run before commit(), so
// none of them takes effect. The row counts are not looked at: an update that matches no row still
// counts as success, and so does an empty list.
bool runInOneTransaction(const std::vector<BoundStatement>& statements)
{
    try {
        LocalTransaction transaction;
        for (const BoundStatement& statement : statements)
            if (!statement.sql.empty())
                runChecked(statement.sql, statement.values);
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        printError("", e);
        return false;
    }
}

namespace {

// One image of a move, read before anything is written.
struct MovedRoi
{
    // Holds at most one geometry and one state, unlike SourceImageset with its lists. The
    // component is stored with its full row because the target may lack it and then gets a copy of
    // it.
    int id = 0;
    std::string name, user_key, group_key;
    int is_locked = 0, is_approved = 0, is_whole = 0;
    SourceGroup group;
    bool hasGeometry = false;
    std::string geometryType, wkt;
    bool hasState = false;
    std::string stateName, stateColor;
};
struct MovedImage
{
    // image is the source row as it was read and is still needed for its id, file paths and sizes.
    // key, path and th_path describe the new row and stay empty until the key is drawn and the
    // files are copied.
    ImageRecord image;
    std::string newName;
    std::vector<MovedRoi> rois;
    std::string key, path, th_path;
};

// Collects the ROIs of one image with their component, geometry and state. Because of the join, a
// ROI whose component row does not exist is left out.
std::vector<MovedRoi> readRoisForMove(int imageId)
{
    std::vector<MovedRoi> rois;
    forEachRow("SELECT r.id, r.name, r.user_key, r.group_key, r.is_locked, r.is_approved, r.is_whole_image_roi, "
               "g.id, g.name, g.user_key, g.group_key, g.is_prediction, g.hide, g.parent_color "
               "FROM rois r JOIN roi_groups g ON r.roi_group_id = g.id WHERE r.image_id = ? ORDER BY r.id",
               {imageId}, [&](SQLite::Statement& st) {
                   MovedRoi roi;
                   roi.id = columnInt(st, 0);
                   roi.name = columnText(st, 1);
                   roi.user_key = columnText(st, 2);
                   roi.group_key = columnText(st, 3);
                   roi.is_locked = columnInt(st, 4);
                   roi.is_approved = columnInt(st, 5);
                   roi.is_whole = columnInt(st, 6);
                   // Filled by position as in readSourceImageset: parent_color, column 13, goes
                   // before is_prediction and hide, columns 11 and 12.
                   roi.group = {columnInt(st, 7), columnText(st, 8), columnText(st, 9), columnText(st, 10),
                                columnText(st, 13), columnInt(st, 11), columnInt(st, 12)};
                   rois.push_back(roi);
               });
    for (MovedRoi& roi : rois) {
        const int roiId = roi.id;
        // Each row overwrites the one before, so a ROI with several geometries keeps the one with
        // the highest id. The query for the states below works the same way with the rowid of the
        // link.
        forEachRow("SELECT type, wkt FROM geometries WHERE roi_id = ? ORDER BY id", {roiId},
                   [&](SQLite::Statement& st) {
                       roi.hasGeometry = true;
                       roi.geometryType = columnText(st, 0);
                       roi.wkt = columnText(st, 1);
                   });
        forEachRow("SELECT s.name, s.state_color FROM roi_states l JOIN states s ON l.state_id = s.id "
                   "WHERE l.roi_id = ? ORDER BY l.rowid",
                   {roiId}, [&](SQLite::Statement& st) {
                       roi.hasState = true;
                       roi.stateName = columnText(st, 0);
                       roi.stateColor = columnText(st, 1);
                   });
    }
    // A ROI without a state is left out, as the listings of the store do.
    rois.erase(std::remove_if(rois.begin(), rois.end(), [](const MovedRoi& r) { return !r.hasState; }), rois.end());
    return rois;
}

} // namespace

// Copies the images into the target with new keys and, with deleteSources, removes the source rows
// in the same transaction. A name the target already holds is kept, as each image gets a folder of
// its own and the files cannot collide.
CopyReport moveImagesToImageset(const QVector<int>& imageIds, int targetImagesetId,
                                const QMap<int, QString>& newNames, bool deleteSources)
{
    CopyReport report;
    std::vector<QString> createdFolders;
    std::vector<MovedImage> moved;
    StoreChangeNote note;
    try {
        std::unique_ptr<ImagesetRecord> target(selectImagesetById(targetImagesetId));
        if (!target)
            return report;
        const QString targetFolder =
            QString::fromStdString(imagesetFolderPath(target->session_id, target->id));
        ensureImagesetFolder(targetFolder, kMoveFailed);

        {
            // Covers the image rows and their ROIs together, so that no change falls between the
            // two readings. Ids that no longer exist are skipped; ids without an entry in newNames
            // keep their old name.
            LocalDbLock lock;
            for (int id : imageIds) {
                std::unique_ptr<ImageRecord> image(selectImageById(id));
                if (!image)
                    continue;
                MovedImage m;
                m.image = *image;
                m.newName = newNames.contains(id) ? newNames.value(id).toStdString() : image->name;
                m.rois = readRoisForMove(id);
                moved.push_back(std::move(m));
            }
        }

        // Noted before anything is made: the new folders go again unless the
        // rows are committed, and the sources' files (with deleteSources)
        // go only once they are.
        QStringList made, doomed;
        // The files to remove are collected here, from the source rows as read, because after the
        // commit those rows can no longer be asked for their paths.
        for (MovedImage& m : moved) {
            if (!isSafeFileNameComponent(m.newName))
                throw std::runtime_error("unsafe image name " + m.newName);
            m.key = newKey();
            made << targetFolder + QStringLiteral("/img_") + QString::fromStdString(m.key);
            if (deleteSources)
                doomed += imageFilesOfRow(m.image);
        }
        // If none of the ids exists there is nothing to move, and this counts as success. It also
        // keeps the note below from asking for the front of an empty list.
        if (moved.empty())
            return CopyReport{true, 0, QString()};
        if (!note.begin("images", moved.front().key, 0, ImportJournal::Witness::RowMade, made, doomed))
            throw ChangeFault(noteRefusedText(QStringLiteral("the images could not be moved"), note.writeError()));
        for (MovedImage& m : moved) {
            const QString folder = targetFolder + QStringLiteral("/img_") + QString::fromStdString(m.key);
            makeFolderOf(folder, kMoveFailed);
            createdFolders.push_back(folder);
            const QString name = QString::fromStdString(m.newName);
            const QString imagePath = folder + QLatin1Char('/') + name;
            const QString thumbPath = folder + QLatin1Char('/') + thumbnailFileName(name);
            if (QFileInfo::exists(QString::fromStdString(m.image.path))) {
                copyIntoImageset(QString::fromStdString(m.image.path), imagePath, kMoveFailed, "target imageset");
                testKillPoint("file-made");
            } else {
                ++report.missingFiles;
            }
            if (QFileInfo::exists(QString::fromStdString(m.image.th_path)))
                copyIntoImageset(QString::fromStdString(m.image.th_path), thumbPath, kMoveFailed, "target imageset");
            m.path = imagePath.toStdString();
            m.th_path = thumbPath.toStdString();
        }

        LocalTransaction transaction;
        SQLite::Database& db = localDatabase();
        CopyStatements st(db);

        // The target's components by name (the later row wins) and their states.
        std::map<std::string, int> components;
        // Component id, then state name, to state id. States are read just for the component that
        // won its name, since that is the one that receives the ROIs.
        std::map<int, std::map<std::string, int>> states;
        forEachRow("SELECT id, name FROM roi_groups WHERE imageset_id = ? ORDER BY id", {target->id},
                   [&](SQLite::Statement& st) { components[columnText(st, 1)] = columnInt(st, 0); });
        for (const auto& component : components)
            forEachRow("SELECT id, name FROM states WHERE group_id = ? ORDER BY id", {component.second},
                       [&](SQLite::Statement& st) { states[component.second][columnText(st, 1)] = columnInt(st, 0); });

        // The maps grow during this loop, so a missing component or state is inserted once. If two
        // ROIs belong to "cell" and the target has no such component, the first inserts it, say as
        // row 12, and the second finds 12 by name. When a component exists already, its own colour
        // and flags stay.
        for (const MovedImage& m : moved) {
            const int imageId = int(insertRow(st.insertImage, {m.key, m.newName, m.image.hash, m.path, m.th_path,
                                                            target->id, m.image.assign_type, m.image.width,
                                                            m.image.height, m.image.channel}));
            for (const MovedRoi& roi : m.rois) {
                auto component = components.find(roi.group.name);
                if (component == components.end())
                    component = components
                                    .emplace(roi.group.name,
                                             int(insertRow(st.insertGroup, {newKey(), roi.group.name, target->id,
                                                                         roi.group.user_key, roi.group.group_key,
                                                                         roi.group.is_prediction, roi.group.hide,
                                                                         roi.group.parent_color})))
                                    .first;
                const int groupId = component->second;
                const int roiId = int(insertRow(st.insertRoi, {newKey(), roi.name, imageId, groupId, roi.user_key,
                                                            roi.group_key, roi.is_locked, roi.is_approved,
                                                            roi.is_whole}));
                if (roi.hasGeometry)
                    insertRow(st.insertGeometry, {newKey(), roi.geometryType, roi.wkt, roiId});
                // operator[] makes an empty map for a component that was inserted just now, so the
                // first state looked up in it is reported as missing and gets inserted. It must be
                // a reference, or the new state would be forgotten before the next ROI.
                auto& groupStates = states[groupId];
                auto state = groupStates.find(roi.stateName);
                if (state == groupStates.end())
                    state = groupStates
                                .emplace(roi.stateName,
                                         int(insertRow(st.insertState, {newKey(), roi.stateName, groupId, roi.stateColor})))
                                .first;
                insertRow(st.insertLink, {roiId, state->second});
            }
        }
        // The sources go in the same transaction: no image is ever in both
        // imagesets, nor in neither.
        if (deleteSources)
            for (const MovedImage& m : moved)
                if (!deleteImageRows(m.image.id))
                    throw std::runtime_error("image " + m.image.key + " is gone");
        // Reached when each source row to be deleted was really there. If one had vanished, the
        // exception above skips commit(), and the copies written for the target are dropped with
        // it.
        note.markFinished();
        transaction.commit();
    } catch (const std::exception& e) {
        printError("Move Error: ", e);
        removeCreatedFolders(createdFolders);
        report.ok = false;
        report.failure = changeFailureText(e);
        return report;
    }
    report.ok = true;
    // Only after the commit: the sources' files.
    note.committed();
    return report;
}

namespace {

const QString kMergingStatus = QStringLiteral("Merging Datasets");
const QString kRemovingStatus = QStringLiteral("Removing input imagesets");

// The output's components by name (the later row wins), the states of those
// components by name, and its image names.
struct OutputNames
{
    // Maps a component's name to its id. It is extended while a merge runs, so later sources find
    // what earlier ones added.
    std::map<std::string, int> components;
    // (component id, state name) -> state id
    std::map<std::pair<int, std::string>, int> states;
    std::set<std::string> images;
};

// Reads without a lock of its own; mergeByCopy calls it once under LocalDbLock and once inside its
// transaction, mergeByMove inside its transaction.
OutputNames readOutputNames(int imagesetId)
{
    OutputNames out;
    forEachRow("SELECT id, name FROM roi_groups WHERE imageset_id = ? ORDER BY id", {imagesetId},
               [&](SQLite::Statement& st) { out.components[columnText(st, 1)] = columnInt(st, 0); });
    forEachRow("SELECT s.id, s.group_id, s.name FROM states s JOIN roi_groups g ON s.group_id = g.id "
               "WHERE g.imageset_id = ? ORDER BY s.id",
               {imagesetId},
               [&](SQLite::Statement& st) { out.states[{columnInt(st, 1), columnText(st, 2)}] = columnInt(st, 0); });
    forEachRow("SELECT name FROM images WHERE imageset_id = ?", {imagesetId},
               [&](SQLite::Statement& st) { out.images.insert(columnText(st, 0)); });
    return out;
}

// The name itself while the output does not hold it; otherwise "_" and a
// free number from 10000 to 99999 before its last "." (a name without "."
// stays as it is: every copy has a folder of its own).
std::string mergedImageName(const std::string& name, const std::set<std::string>& taken)
{
    const size_t dot = name.rfind('.');
    if (!taken.count(name) || dot == std::string::npos)
        return name;
    // Puts the number before the last dot: "a.b.png" with 48213 becomes "a.b_48213.png".
    auto numbered = [&](int n) { return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot); };
    // bounded(90000) gives 0 to 89999, so the numbers run from 10000 to 99999. Random tries find a
    // free name quickly while few are taken. If 64 tries fail, the loop below goes through all
    // 90000 numbers, so the exception is thrown when really none is free.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string candidate = numbered(10000 + int(QRandomGenerator::global()->bounded(90000)));
        if (!taken.count(candidate))
            return candidate;
    }
    for (int n = 10000; n <= 99999; ++n)
        if (!taken.count(numbered(n)))
            return numbered(n);
    throw std::runtime_error("no free name for " + name);
}

struct MergeSource
{
    // The source's own row and all its rows below, read before the merge writes anything. Both
    // ways of merging work from this reading and do not query the sources again.
    ImagesetRecord record;
    SourceImageset rows;
};

struct MergeRun
{
    // total is the number of images plus the number of components over all sources, and each merge
    // calls step() once for each of them. Two sources with 10 images and 1 component, and 5 images
    // and 2 components, give a total of 18, which done reaches once the files are finished.
    ImagesetRecord output;
    std::vector<MergeSource> sources;
    int total = 0;
    MergeProgress progress;
    int done = 0;

    // Counts even when no progress callback was given, so done is right in either case.
    void step()
    {
        ++done;
        if (progress)
            progress(kMergingStatus, done, total);
    }
    QString outputFolder() const
    {
        return QString::fromStdString(imagesetFolderPath(output.session_id, output.id));
    }
};

struct CopiedImage
{
    // name is the final file name, which may differ from the source's. path and th_path are filled
    // in a second pass, when the files are copied.
    std::string key, name, path, th_path;
};

// Gives the index of the first list that has an image: for sizes 0, 0 and 3 it is 2. If all lists
// are empty it returns the last index, so the caller has to make sure there is an image before it
// takes front().
size_t firstSourceWithImages(const std::vector<std::vector<CopiedImage>>& copies)
{
    size_t k = 0;
    while (k + 1 < copies.size() && copies[k].empty())
        ++k;
    return k;
}

// Builds new rows and files in the output and leaves the sources as they are. Components and
// states are joined by name, so the same name in several sources ends up as one row in the output.
MergeReport mergeByCopy(MergeRun& run)
{
    MergeReport report;
    std::vector<QString> createdFolders;
    StoreChangeNote note;
    try {
        const QString outputFolder = run.outputFolder();
        if (!QDir().mkpath(outputFolder))
            throw std::runtime_error("cannot create " + outputFolder.toStdString());
        std::set<std::string> names;
        {
            LocalDbLock lock;
            names = readOutputNames(run.output.id).images;
        }

        // Names and keys first, so that every folder the copy makes is noted
        // before it is made and goes again unless the rows are committed.
        std::vector<std::vector<CopiedImage>> copies(run.sources.size());
        QStringList made;
        for (size_t k = 0; k < run.sources.size(); ++k) {
            for (const SourceImage& image : run.sources[k].rows.images) {
                // Unlike duplicateImageset, a name that does not fit is converted here and not
                // refused; the merge stops just when nothing is left of it.
                const std::string safe = ImportExport::safeFileName(QString::fromStdString(image.name)).toStdString();
                if (safe.empty())
                    throw std::runtime_error("unsafe image name " + image.name);
                CopiedImage copy;
                copy.name = mergedImageName(safe, names);
                // The set holds the output's names and those given out in this run. If two sources
                // both have "a.png" and the output has none, the first keeps its name and the
                // second becomes something like "a_48213.png".
                names.insert(copy.name);
                copy.key = newKey();
                made << outputFolder + QStringLiteral("/img_") + QString::fromStdString(copy.key);
                // One entry for each image in the order of the source, so copies[k][i] belongs to
                // image i of source k. The file pass and the row pass below depend on this.
                copies[k].push_back(std::move(copy));
            }
        }
        if (!made.isEmpty()
            && !note.begin("images", copies[firstSourceWithImages(copies)].front().key, 0,
                           ImportJournal::Witness::RowMade, made, {}))
            throw ChangeFault(noteRefusedText(QStringLiteral("the imagesets could not be merged"), note.writeError()));

        // Files first, outside the transaction; the steps follow the work.
        for (size_t k = 0; k < run.sources.size(); ++k) {
            const SourceImageset& src = run.sources[k].rows;
            // The components are written further down, inside the transaction, but they are part
            // of run.total, so their steps are counted here with the files.
            for (size_t g = 0; g < src.groups.size(); ++g)
                run.step();
            for (size_t i = 0; i < src.images.size(); ++i) {
                const SourceImage& image = src.images[i];
                CopiedImage& copy = copies[k][i];
                const QString folder = outputFolder + QStringLiteral("/img_") + QString::fromStdString(copy.key);
                makeFolderForMerge(folder);
                createdFolders.push_back(folder);
                const QString name = QString::fromStdString(copy.name);
                const QString imagePath = folder + QLatin1Char('/') + name;
                const QString thumbPath = folder + QLatin1Char('/') + thumbnailFileName(name);
                if (QFileInfo::exists(QString::fromStdString(image.path))) {
                    copyForMerge(QString::fromStdString(image.path), imagePath);
                    testKillPoint("file-made");
                } else {
                    ++report.missingFiles;
                }
                if (QFileInfo::exists(QString::fromStdString(image.th_path)))
                    copyForMerge(QString::fromStdString(image.th_path), thumbPath);
                copy.path = imagePath.toStdString();
                copy.th_path = thumbPath.toStdString();
                run.step();
            }
        }

        LocalTransaction transaction;
        SQLite::Database& db = localDatabase();
        CopyStatements st(db);
        // Read a second time, now inside the transaction: the component and state ids used for the
        // new rows must be current, and copying the files may have taken long.
        OutputNames out = readOutputNames(run.output.id);
        // The user the merge was asked for, not whoever is signed in now.
        const std::string userKey = rowUserKey();

        for (size_t k = 0; k < run.sources.size(); ++k) {
            const SourceImageset& src = run.sources[k].rows;
            // New for each source. A ROI whose component belongs to a different source is thus not
            // found in groupMap and is left out, even if that component was merged as well.
            std::map<int, int> groupMap, stateMap, imageMap;
            for (const SourceGroup& g : src.groups) {
                auto component = out.components.find(g.name);
                if (component == out.components.end())
                    component = out.components
                                    .emplace(g.name, int(insertRow(st.insertGroup, {newKey(), g.name, run.output.id,
                                                                                 userKey, std::string(),
                                                                                 g.is_prediction, g.hide,
                                                                                 g.parent_color})))
                                    .first;
                groupMap[g.id] = component->second;
            }
            for (const SourceState& s : src.states) {
                const auto group = groupMap.find(s.group_id);
                if (group == groupMap.end())
                    continue;
                // A state is identified by its component's new id and its name. "ok" under two
                // components stays two states, while "ok" in the same component of two sources
                // becomes one.
                const auto name = std::make_pair(group->second, s.name);
                auto state = out.states.find(name);
                if (state == out.states.end())
                    state = out.states
                                .emplace(name, int(insertRow(st.insertState,
                                                             {newKey(), s.name, group->second, s.state_color})))
                                .first;
                stateMap[s.id] = state->second;
            }
            for (size_t i = 0; i < src.images.size(); ++i) {
                const SourceImage& image = src.images[i];
                const CopiedImage& copy = copies[k][i];
                imageMap[image.id] =
                    int(insertRow(st.insertImage, {copy.key, copy.name, image.hash, copy.path, copy.th_path,
                                                run.output.id, 1, image.width, image.height, image.channel}));
            }
            // Each ROI takes its last geometry and its last state link; one
            // without either is not copied, as the listings leave it out.
            std::map<int, const SourceGeometry*> geometryOf;
            for (const SourceGeometry& g : src.geometries)
                geometryOf[g.roi_id] = &g;
            std::map<int, int> linkOf;
            for (const SourceLink& l : src.links)
                linkOf[l.roi_id] = l.state_id;
            for (const SourceRoi& r : src.rois) {
                const auto group = groupMap.find(r.group_id);
                const auto geometry = geometryOf.find(r.id);
                const auto link = linkOf.find(r.id);
                if (group == groupMap.end() || geometry == geometryOf.end() || link == linkOf.end())
                    continue;
                // The state may belong to a component outside this source. This is tested before
                // the ROI is inserted, so that no ROI is written without its state.
                const auto state = stateMap.find(link->second);
                if (state == stateMap.end())
                    continue;
                // The copy does not take over the flags for locked, approved and whole image, nor
                // the group key. A ROI that had a user gets the user of this merge, and one that
                // had none stays without.
                const int roiId =
                    int(insertRow(st.insertRoi, {newKey(), r.name, imageMap.at(r.image_id), group->second,
                                              r.user_key.empty() ? std::string() : userKey, std::string(), 0, 0, 0}));
                insertRow(st.insertGeometry, {newKey(), geometry->second->type, geometry->second->wkt, roiId});
                insertRow(st.insertLink, {roiId, state->second});
            }
            report.images += int(src.images.size());
        }
        note.markFinished();
        transaction.commit();
        note.committed();
        report.ok = true;
        return report;
    } catch (const std::exception& e) {
        printError("Merge Error: ", e);
        removeCreatedFolders(createdFolders);
        // A fresh report, so the counts gathered before the failure do not reach the caller as if
        // those images had been merged.
        MergeReport failed;
        failed.failure = changeFailureText(e);
        return failed;
    }
}

struct MergedPaths
{
    int id = 0;
    std::string path, th_path;
};

// A second name for the file (a hard link, or a copy where the file system
// has none), so that the file stays under its old name until the rows that
// take it over are committed.
void linkOrCopy(const QString& from, const QString& to)
{
    // A hard link needs no second copy of the data, and the file stays alive until its last name
    // is removed. Removing the source folder after the commit therefore leaves the picture in the
    // output.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    // The new name is already taken, so the merge stops instead of using a file it did not put
    // there. Other errors, such as a target on a different file system, lead to a real copy.
    if (errno == EEXIST)
        throw std::runtime_error("cannot take over " + from.toStdString());
    copyForMerge(from, to);
}

// The files of one moved image: each that lies inside the source's folder
// gets a name in the image's new folder, made at the first file.
struct ImageFolderMove
{
    // createdFolders is a reference to the caller's list, so a folder made in move() is also
    // removed when the merge fails later.
    QString sourceFolder, folder;
    std::vector<QString>& createdFolders;

    // The new path, or the old one for a file that stays where it is.
    QString move(const QString& file)
    {
        // A file outside the source's folder is not affected when that folder is removed, so it
        // stays and the row keeps its old path. The same goes for a file that does not exist.
        if (!QFileInfo::exists(file) || !pathLiesInside(file, sourceFolder))
            return file;
        // The picture and its thumbnail share one folder, made for whichever comes first. An image
        // with no file to take over gets no folder.
        if (!QFileInfo::exists(folder)) {
            makeFolderForMerge(folder);
            createdFolders.push_back(folder);
        }
        const QString to = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        linkOrCopy(file, to);
        testKillPoint("file-made");
        return to;
    }
};

// Hands the source rows over to the output instead of writing new ones. Images keep their ids and
// keys, so their ROIs and geometries need no new image or ROI ids; what changes is the imageset,
// the paths, and the components and states whose names meet in the output.
MergeReport mergeByMove(MergeRun& run)
{
    MergeReport report;
    std::vector<QString> createdFolders;
    StoreChangeNote note;
    try {
        const QString outputFolder = run.outputFolder();
        if (!QDir().mkpath(outputFolder))
            throw std::runtime_error("cannot create " + outputFolder.toStdString());

        // Every folder the merge makes and every source folder that goes
        // once the rows are committed, noted before anything is made.
        std::vector<std::vector<QString>> folders(run.sources.size());
        QStringList made, doomed;
        for (size_t k = 0; k < run.sources.size(); ++k) {
            const MergeSource& source = run.sources[k];
            doomed << QString::fromStdString(imagesetFolderPath(source.record.session_id, source.record.id));
            for (const SourceImage& image : source.rows.images) {
                // The folder is normally named after the image's key. If the key cannot be a file
                // name, or the folder exists or is already planned for another image, a new key
                // names the folder, and the image's own key stays unchanged. The planned list has
                // to be searched as well, since no folder has been made yet.
                QString folder = outputFolder + QStringLiteral("/img_") + QString::fromStdString(image.key);
                if (!isSafeFileNameComponent(image.key) || QFileInfo::exists(folder) || made.contains(folder))
                    folder = outputFolder + QStringLiteral("/img_") + QString::fromStdString(newKey());
                folders[k].push_back(folder);
                made << folder;
            }
        }
        const MergeSource& first = run.sources.front();
        // All source rows are deleted in one transaction, so the absence of the first is enough to
        // show that the whole merge was committed. front() needs at least one source, which
        // mergeImagesets has made sure of.
        if (!note.begin("imagesets", first.record.key, first.record.id, ImportJournal::Witness::RowGone, made,
                        doomed))
            throw ChangeFault(noteRefusedText(QStringLiteral("the imagesets could not be merged"), note.writeError()));

        std::vector<std::vector<MergedPaths>> moved(run.sources.size());
        for (size_t k = 0; k < run.sources.size(); ++k) {
            const MergeSource& source = run.sources[k];
            const QString sourceFolder =
                QString::fromStdString(imagesetFolderPath(source.record.session_id, source.record.id));
            for (size_t i = 0; i < source.rows.images.size(); ++i) {
                const SourceImage& image = source.rows.images[i];
                ImageFolderMove files{sourceFolder, folders[k][i], createdFolders};
                const QString path = QString::fromStdString(image.path);
                // Counted here because move() returns the old path for a missing file just as it
                // does for one outside the source folder.
                if (!QFileInfo::exists(path))
                    ++report.missingFiles;
                MergedPaths m;
                m.id = image.id;
                m.path = files.move(path).toStdString();
                m.th_path = files.move(QString::fromStdString(image.th_path)).toStdString();
                moved[k].push_back(std::move(m));
                run.step();
            }
            for (size_t g = 0; g < source.rows.groups.size(); ++g)
                run.step();
        }

        LocalTransaction transaction;
        OutputNames out = readOutputNames(run.output.id);
        for (size_t k = 0; k < run.sources.size(); ++k) {
            const MergeSource& source = run.sources[k];
            // The name is not changed, so images with equal names can stand side by side in the
            // output; their files lie in separate folders.
            for (const MergedPaths& m : moved[k])
                runChecked("UPDATE images SET imageset_id = ?, path = ?, th_path = ? WHERE id = ?",
                           {run.output.id, m.path, m.th_path, m.id});
            for (const SourceGroup& g : source.rows.groups) {
                // A component the output lacks is handed over whole; any
                // other gives its ROIs and the states the output lacks to the
                // output's component of its name and then goes.
                auto component = out.components.find(g.name);
                // Taken before the map is changed: after the emplace below, the name would be
                // found in either case.
                const bool handedOver = component == out.components.end();
                if (handedOver) {
                    runChecked("UPDATE roi_groups SET imageset_id = ? WHERE id = ?", {run.output.id, g.id});
                    component = out.components.emplace(g.name, g.id).first;
                } else {
                    // If the output's "cell" is component 3 and the source's is 8, the ROIs of 8
                    // now point to 3. Their links still point to the states of 8, which the loop
                    // below sorts out.
                    runChecked("UPDATE rois SET roi_group_id = ? WHERE roi_group_id = ?", {component->second, g.id});
                }
                const int target = component->second;
                for (const SourceState& s : source.rows.states) {
                    if (s.group_id != g.id)
                        continue;
                    const auto name = std::make_pair(target, s.name);
                    const auto state = out.states.find(name);
                    if (state == out.states.end()) {
                        if (!handedOver)
                            runChecked("UPDATE states SET group_id = ? WHERE id = ?", {target, s.id});
                        // Entered for both cases, so that a later state of the same name, from
                        // this source or the next, is joined to this one. In a component handed
                        // over whole the state row already has the right group and needs no
                        // update.
                        out.states.emplace(name, s.id);
                    } else {
                        // OR IGNORE leaves a link unchanged where the update would break a
                        // uniqueness rule, for instance when the ROI already has the output's
                        // state. Such leftovers are removed by the next statement, before the
                        // state they point to.
                        runChecked("UPDATE OR IGNORE roi_states SET state_id = ? WHERE state_id = ?",
                                   {state->second, s.id});
                        runChecked("DELETE FROM roi_states WHERE state_id = ?", {s.id});
                        runChecked("DELETE FROM states WHERE id = ?", {s.id});
                    }
                }
                // Its ROIs and the states read with the source have been moved or joined above, so
                // the emptied component can go. One that was handed over is now the output's own
                // and must stay.
                if (!handedOver)
                    runChecked("DELETE FROM roi_groups WHERE id = ?", {g.id});
            }
            // If the source was deleted in the meantime, the exception prevents the commit, and
            // the hand-over of the earlier sources is undone as well.
            if (runChecked("DELETE FROM imagesets WHERE id = ?", {source.record.id}) == 0)
                throw std::runtime_error("imageset " + source.record.key + " is gone");
            report.images += int(source.rows.images.size());
        }
        note.markFinished();
        transaction.commit();
    } catch (const std::exception& e) {
        printError("Merge Error: ", e);
        // The sources' files were never moved away: the new names go.
        removeCreatedFolders(createdFolders);
        MergeReport failed;
        failed.failure = changeFailureText(e);
        return failed;
    }
    report.ok = true;
    // Only after the commit: the sources' folders, under sessions/ only.
    const int n = int(run.sources.size());
    for (int k = 0; k < n; ++k)
        if (run.progress)
            run.progress(kRemovingStatus, k + 1, n);
    note.committed();
    return report;
}

} // namespace

MergeReport mergeImagesets(const std::vector<std::string>& sourceKeys, const std::string& outputKey,
                           bool deleteSources, const MergeProgress& progress)
{
    // Made before the first query, so that it covers the whole run, including failures that
    // helpers report by a return value and not by an exception.
    const StoreFaultWatch faults;
    try {
        MergeRun run;
        run.progress = progress;
        std::unique_ptr<ImagesetRecord> output(selectImagesetByKey(outputKey));
        if (!output) {
            std::cout << "Merge: the output imageset does not exist" << std::endl;
            return MergeReport();
        }
        run.output = *output;
        // Starts with the output's key, so that the output is not merged into itself. With the
        // output O and the sources A, B, A and O, the merge takes A and B.
        std::set<std::string> seen{outputKey};
        for (const std::string& key : sourceKeys) {
            if (!seen.insert(key).second)
                continue;  // the output, or a source given twice
            std::unique_ptr<ImagesetRecord> source(selectImagesetByKey(key));
            if (!source) {
                std::cout << "Merge: a source imageset does not exist" << std::endl;
                // One unknown source ends the merge. Nothing has been written at this point,
                // because all sources are read before the first change.
                return MergeReport();
            }
            MergeSource s;
            s.record = *source;
            s.rows = readSourceImageset(source->id);
            // Must match the calls of step() in mergeByCopy and mergeByMove, one for each image
            // and one for each component, or the progress would not end at the total.
            run.total += int(s.rows.images.size() + s.rows.groups.size());
            run.sources.push_back(std::move(s));
        }
        if (run.sources.empty())
            return MergeReport();
        MergeReport report = deleteSources ? mergeByMove(run) : mergeByCopy(run);
        // A statement that failed inside (the note, a runner) tells its cause.
        if (!report.ok && report.failure.isEmpty() && faults.failed())
            report.failure = QString::fromStdString(faults.reason());
        return report;
    } catch (const std::exception& e) {
        printError("Merge Error: ", e);
        MergeReport failed;
        failed.failure = changeFailureText(e);
        if (failed.failure.isEmpty() && faults.failed())
            failed.failure = QString::fromStdString(faults.reason());
        return failed;
    }
}
