/*
 * Turns what the server sent into rows of local.db: downloaded files become images, ROI groups
 * become groups with ROIs, geometries, states and links, and audit replies become images with
 * predictions. For a normal download storeDownloadedImages has to run before
 * storeDownloadedAnnotations, because the annotations find their image by the server key written
 * on its row. The annotations go in as one transaction, whereas an audit is stored piece by piece
 * and keeps what it has when cancelled. The loops look at the cancel flag between items and report
 * progress as they go.
 */
#include "session_exchange/ImagesetDownloadStore.h"

#include "core/ColorPalette.h"
#include "core/KillPoint.h"
#include "core/Keys.h"
#include "core/SafePaths.h"
#include "core/Settings.h"
#include "core/TextBounds.h"
#include "gallery/ImagesetRecordHelpers.h"
#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/SessionFolders.h"
#include "storage/StateRows.h"
#include "storage/geometry/Geometry.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QStorageInfo>

#include <SQLiteCpp/Exception.h>

#include <iostream>
#include <map>
#include <memory>
#include <unordered_map>

namespace {

// A null flag stands for a job that cannot be cancelled.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Progress is optional: calling an empty std::function would throw std::bad_function_call.
void report(const StoreProgress& progress, int done, int total)
{
    if (progress)
        progress(done, total);
}

// Links the ROI to the state of that name in the group, made on first use.
// Names of the server longer than the program keeps are stored shortened.
struct GroupStates
{
    int groupId = 0;
    // Keyed by the name as received, before shortening, so that the next ROI with the same long
    // name finds its state again.
    std::map<std::string, int> ids;

    int stateFor(const std::string& name, const std::string& color)
    {
        const auto it = ids.find(name);
        if (it != ids.end())
            return it->second;
        std::unique_ptr<StateRecord> state(insertState(groupId, boundedText(name), boundedText(color)));
        // 0 tells the caller that the state could not be made. It is not remembered in the map, so
        // a failure is never mistaken for a known state.
        const int id = state ? state->id : 0;
        if (id > 0)
            ids[name] = id;
        return id;
    }
};

// Why a readable picture could not be stored: the disk is full, or the
// copy or its row could not be made.
QString notStoredReason(const QString& folder, const std::string& name)
{
    // Looked at only after the write has failed, so the reason is inferred from the space left:
    // under 1 MiB (1048576 bytes) counts as a full disk. A volume that cannot be queried gets the
    // general text.
    const QStorageInfo disk(folder);
    const QString image = QString::fromStdString(name);
    if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024)
        return QStringLiteral("The disk is full: the image %1 could not be stored").arg(image);
    return QStringLiteral("The image %1 could not be written into the imageset's folder").arg(image);
}

} // namespace

bool isSafeServerKey(const std::string& key)
{
    // Compiled once and kept for later calls. At least one character is needed, so an empty key is
    // refused, and neither a dot nor a slash matches, which keeps a key from naming another
    // folder.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(QString::fromStdString(key)).hasMatch();
}

bool isSafeExtension(const std::string& extension)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    return pattern.match(QString::fromStdString(extension)).hasMatch();
}

// The name is checked too, although the arriving file is named after the key, because
// storeDownloadedImages hands it to addImageToImageset.
bool isDownloadableImage(const Http::DtoImageGet& image)
{
    return isSafeFileNameComponent(image.name) && isSafeServerKey(image.key) && isSafeExtension(image.extension);
}

QString remoteImagePath(const DownloadTarget& target, const Http::DtoImageGet& image)
{
    QString root = QString::fromStdString(g_settings.sftp_target_path);
    if (root.isEmpty())
        root = QStringLiteral("/home/data/");
    // The setting may come with or without its closing slash: "/data" and "/data/" both give
    // "/data/u1/set1/img1.png" for user key u1, imageset key set1, image key img1 and extension
    // png.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + QString::fromStdString(target.userKey + "/" + target.imagesetKey + "/" + image.key + "." +
                                         image.extension);
}

QString localImagesetFolder(const DownloadTarget& target)
{
    return QString::fromStdString(imagesetFolderPath(target.sessionId, target.imagesetId));
}

// Key "a1" with "png" gives "dl_a1.png", and without an extension "dl_a1". storeDownloadedImages
// looks for the file under exactly this name, so whoever saves the download has to use this method
// as well.
QString downloadFileName(const std::string& key, const std::string& extension)
{
    QString name = QStringLiteral("dl_") + QString::fromStdString(key);
    if (!extension.empty())
        name += QLatin1Char('.') + QString::fromStdString(extension);
    return name;
}

std::pair<std::string, std::string> storedGeometry(const std::string& wkt)
{
    // "POLYGON ((0 0, 4 0, ..." becomes "POLYGON((0 0,4 0,..." before the rectangle test. The
    // compacted text serves that test and the "rect" result only; a polygon is returned from the
    // untouched wkt.
    QString compact = QString::fromStdString(wkt);
    compact.replace(QStringLiteral("POLYGON ("), QStringLiteral("POLYGON("));
    compact.replace(QStringLiteral(", "), QStringLiteral(","));
    const std::string canonical = canonicalRectangleWkt(compact).toStdString();
    if (isRectangleWkt(canonical))
        return {"rect", canonical};
    return {"poly", wkt};
}

// A cancel ends the loop like a normal finish, with the count so far and failure left unset, so a
// caller that must tell the two apart has to look at its flag. Rows already made stay in either
// case.
int storeDownloadedImages(const DownloadTarget& target, const std::vector<Http::DtoImageGet>& images,
                          bool readAssignType, const StoreProgress& progress, const std::atomic<bool>* cancel,
                          QString* failure)
{
    const QDir folder(localImagesetFolder(target));
    int stored = 0;
    const int total = static_cast<int>(images.size());
    for (int k = 0; k < total; ++k) {
        if (cancelled(cancel))
            break;
        const Http::DtoImageGet& image = images[k];
        const QString file = folder.filePath(downloadFileName(image.key, image.extension));
        if (!QFile::exists(file)) {
            std::cout << "Image file does not exist at: " << file.toStdString() << std::endl;
        } else if (QImageReader reader(file); !reader.canRead()) {
            // canRead() checks the format without decoding the whole picture. The unreadable file
            // is deleted so that it does not linger in the imageset's folder.
            std::cout << "Image is corrupt or unsupported: " << reader.errorString().toStdString() << std::endl;
            QFile::remove(file);
        } else {
            std::unique_ptr<ImageRecord> record(addImageToImageset(image.name, file.toStdString(), target.imagesetId, 1));
            if (record) {
                // The server's key goes onto the row here; storeDownloadedAnnotations later
                // matches each ROI's image_key against it.
                record->key = image.key;
                record->assign_type = readAssignType && image.assign_type == "2" ? 2 : 1;
                // The image counts as stored only once the key and assign type are written as
                // well.
                if (updateImage(record.get()) > 0)
                    ++stored;
                testKillPoint("download-image-stored");
            } else {
                // A picture that arrived and reads, but could not be taken in:
                // the download fails rather than keep a part of the imageset.
                QFile::remove(file);
                if (failure)
                    *failure = notStoredReason(folder.path(), image.name);
                // Leaves the whole loop, not just this image; the rows made before it remain for
                // the caller to remove.
                return stored;
            }
            QFile::remove(file);
        }
        // Skipped images count as done too, so a run that is not cut short ends at total of total.
        report(progress, k + 1, total);
    }
    return stored;
}

bool storeDownloadedAnnotations(const DownloadTarget& target, const std::vector<Http::DtoRoiGroup>& groups,
                                bool predictionGroups, const StoreProgress& progress,
                                const std::atomic<bool>* cancel)
{
    // Maps the server's image key to the local row id. Should two rows carry the same key, emplace
    // keeps the first.
    std::unordered_map<std::string, int> imageIds;
    try {
        for (ImageRecord* image : selectImagesOfImageset(target.imagesetId)) {
            imageIds.emplace(image->key, image->id);
            // The select hands over plain pointers that belong to this loop.
            delete image;
        }
    } catch (const SQLite::Exception& e) {
        std::cout << "Failed to import ROI groups: " << e.what() << std::endl;
        return false;
    }
    // Counts the ROIs of this imageset's groups only, since the loop below skips the other groups
    // without advancing done.
    int total = 0;
    for (const Http::DtoRoiGroup& group : groups)
        if (group.imageset_key == target.imagesetKey)
            total += static_cast<int>(group.rois.size());

    try {
        // Every "return false" below leaves this scope before commit(), which discards all groups,
        // ROIs and states written so far.
        LocalTransaction transaction;
        int done = 0;
        for (const Http::DtoRoiGroup& group : groups) {
            if (group.imageset_key != target.imagesetKey)
                continue;
            if (predictionGroups && group.rois.empty())
                continue;
            std::unique_ptr<RoiGroupRecord> made(
                addRoiGroup(target.imagesetId, boundedText(group.name), "#FF0000", predictionGroups, false));
            if (!made) {
                // The ROIs of a group that was not made still count as done. With 10 in total and
                // such a group of 4 first, the next ROI reports 5 of 10 and the last one reaches
                // 10.
                done += static_cast<int>(group.rois.size());
                continue;
            }
            // A fresh map for each group, because a state belongs to its group: the same name in
            // two groups makes two states.
            GroupStates states{made->id, {}};
            for (const Http::DtoRoi& roi : group.rois) {
                if (cancelled(cancel))
                    return false;
                ++done;
                const auto image = imageIds.find(roi.image_key);
                // A ROI whose image has no row, for example because its file was missing, is
                // passed over without failing the import.
                if (image != imageIds.end()) {
                    std::unique_ptr<RoiRecord> row(addRoi(boundedText(roi.name), image->second, made->id, false, roi.is_locked,
                                                          roi.is_whole_image_roi));
                    if (!row)
                        return false;
                    for (const Http::DtoGeom& geometry : roi.geoms) {
                        // Each geometry is classified by itself, so one ROI can hold both "rect"
                        // and "poly" rows.
                        const auto [type, wkt] = storedGeometry(geometry.wkt);
                        if (!insertGeometry(row->id, type, wkt))
                            return false;
                    }
                    for (const Http::DtoState& state : roi.states) {
                        if (state.name.empty())
                            continue;
                        const int stateId = states.stateFor(state.name, state.color);
                        if (stateId <= 0 || !insertRoiState(row->id, stateId))
                            return false;
                    }
                }
                report(progress, done, total);
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        // Catches database errors and other standard exceptions alike; the transaction has already
        // been unwound by then.
        std::cout << "Failed to import ROI groups: " << e.what() << std::endl;
        return false;
    }
    return true;
}

// The result has one entry for each input in the same order, which storeAuditImages needs to index
// it with the image's position. "a.png", "a.png", "b", "b" becomes "a.png", "a_2.png", "b", "b_2".
std::vector<std::string> distinctAuditImageNames(const std::vector<std::string>& names)
{
    std::map<std::string, int> seen;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        const int n = ++seen[name];
        if (n == 1) {
            out.push_back(name);
            continue;
        }
        // The last dot decides, so a second "scan.v1.png" becomes "scan.v1_2.png".
        const std::size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        out.push_back(stem + "_" + std::to_string(n) + extension);
    }
    return out;
}

namespace {

// Phase 1 of the audit store: one group per class list (pipeline "_" branch)
// with a state per further name; "_ocrreadout_" becomes neither.
void storeAuditClasses(int imagesetId, const std::vector<std::vector<std::string>>& classes)
{
    static const std::string kOcr = "_ocrreadout_";
    ColorPalette& palette = sharedColorPalette();
    for (const std::vector<std::string>& list : classes) {
        std::unique_ptr<RoiGroupRecord> group;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == kOcr)
                continue;
            // A colour is drawn before the entry's role is known, so the second entry uses one up
            // although it only lends its name to the group. Moving this line would shift the
            // colours of all later groups and states.
            const std::string color = palette.nextColor().name().toStdString();
            if (i == 0) {
                // The list "p", "b", "OK", "NG" makes the group "p_b" with the states "OK" and
                // "NG"; a list with one entry gives a group of just that name.
                const std::string name = list.size() >= 2 ? list[0] + "_" + list[1] : list[0];
                group.reset(addRoiGroup(imagesetId, name, color, false, false));
            } else if (i >= 2 && group) {
                std::unique_ptr<StateRecord> state(insertState(group->id, list[i], color));
            }
        }
    }
}

} // namespace

int storeAuditImages(int imagesetId, const std::vector<std::vector<std::string>>& classes,
                     const std::vector<AuditDownloadedImage>& images, const StoreProgress& progress,
                     const std::atomic<bool>* cancel)
{
    // The groups and states have to exist first, as the predictions below look them up by name and
    // do not create them.
    storeAuditClasses(imagesetId, classes);
    std::vector<std::string> names;
    names.reserve(images.size());
    for (const AuditDownloadedImage& entry : images)
        names.push_back(entry.image.name);
    const std::vector<std::string> storeNames = distinctAuditImageNames(names);
    int added = 0;
    const int total = static_cast<int>(images.size());
    for (int k = 0; k < total; ++k) {
        if (cancelled(cancel))
            break;
        const AuditDownloadedImage& entry = images[k];
        std::unique_ptr<ImageRecord> image(
            addImageToImageset(storeNames[k], entry.file.toStdString(), imagesetId, 1));
        // Done before the result is looked at, so the file goes even when no row could be made.
        QFile::remove(entry.file);
        if (image) {
            ++added;
            for (const auto& [roiKey, predictions] : entry.image.rois) {
                (void)roiKey;
                for (const Http::DtoAuditImageRoi& prediction : predictions) {
                    std::unique_ptr<RoiGroupRecord> group(
                        selectRoiGroupByName(prediction.pipeline_name + "_" + prediction.branch_name, imagesetId));
                    if (!group)
                        continue;
                    const auto [type, wkt] = storedGeometry(prediction.roi);
                    std::unique_ptr<StateRecord> state;
                    // An empty or unknown result leaves state null, and the ROI is then stored
                    // without a state link.
                    if (!prediction.pred_results.empty())
                        state.reset(selectStateByName(prediction.pred_results, group->id));
                    // The ROI, its geometry and its link as one unit.
                    LocalTransaction transaction;
                    std::unique_ptr<RoiRecord> roi(addRoi(nextRoiName(), image->id, group->id, true, false, false));
                    // Continuing here skips commit(), so this one ROI is discarded while the image
                    // and its other predictions stay.
                    if (!roi || !insertGeometry(roi->id, type, wkt))
                        continue;
                    if (state && !insertRoiState(roi->id, state->id))
                        continue;
                    transaction.commit();
                }
            }
        } else {
            std::cout << "Failed to create image: " << storeNames[k] << std::endl;
        }
        report(progress, k + 1, total);
    }
    return added;
}
