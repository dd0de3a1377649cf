// The gallery worker's imports into new imagesets: image files, crop and
// extraction results, GenAI images, and folders of images.
#include "gallery/GalleryWorker.h"
#include "gallery/GalleryStore.h"
#include "gallery/ImagesetXmlOP.h"

#include "core/Files.h"
#include "core/Keys.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportReport.h"
#include "datasets/formats/ImportSteps.h"
#include "storage/ChangeFailures.h"
#include "storage/GeometryRows.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/SessionFolders.h"
#include "storage/StateRows.h"
#include "storage/StoreFaults.h"
#include "storage/geometry/Geometry.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <iostream>
#include <map>
#include <memory>

namespace oxel_gui {

namespace {

constexpr int kLoadedMs = 3000;

void pumpEvents()
{
    QCoreApplication::processEvents();
}

void logVerbose(const std::string& line)
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile(line, 1, kVerboseLogFile);
}

// The folder's name up to its first "."; a name that starts with a dot
// would give nothing, so it falls back to a fixed one.
std::string imagesetNameOfFolder(const QString& folderPath)
{
    const QString base = QFileInfo(folderPath).baseName();
    return base.isEmpty() ? std::string("Imageset") : base.toStdString();
}

// The new imageset of the active session, as stored; none without a session
// or when the note or the insert failed, with why (the cause, for the user).
// Inside the import's ImportCrashScope, so a crash before the import ends
// takes it away at the next start.
std::unique_ptr<ImagesetRecord> createImageset(const std::string& name, QString& why)
{
    why = QStringLiteral("The imageset could not be created.");
    try {
        std::unique_ptr<ImagesetRecord> inserted(ImportExport::createImportImageset(name, &why));
        if (!inserted)
            return nullptr;
        return std::unique_ptr<ImagesetRecord>(selectImagesetByKey(inserted->key));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        noteStoreFault(e);
        if (const QString cause = changeFailureText(e); !cause.isEmpty())
            why = cause;
        return nullptr;
    }
}

// Counts a file the intake did not take that the import goes on without.
void countLeftOut(ImportExport::ImportReport& report, const IntakeError& why, const QString& path)
{
    using namespace ImportExport;
    report.skip(ImportReport::File,
                why.kind == IntakeError::Missing       ? QString(skipReason::kMissingFile)
                : why.kind == IntakeError::NameRefused ? QString(skipReason::kNameRefused)
                                                       : QString(skipReason::kUnreadable),
                path);
}

QString pathOfEntry(const QString& entry, bool fromExtraction)
{
    return fromExtraction ? entry.section(QLatin1Char('|'), 0, 0) : entry;
}

// Only a folder that a crop or extraction made is removed: a real folder,
// a direct child of the working folder named "<name>_processed" or
// "<name>_ext" with its six random characters. Answers its canonical path,
// the one checked and then removed, or "" for any other.
QString resultFolder(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("_(processed|ext)[A-Za-z0-9]{6}$"));
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return QString();
    const QString canonical = info.canonicalFilePath();
    const QFileInfo checked(canonical);
    return checked.path() == QDir::current().canonicalPath() && name.match(checked.fileName()).hasMatch()
               ? canonical
               : QString();
}

bool isResultFolder(const QString& folder)
{
    return !resultFolder(folder).isEmpty();
}

void removeResultFolder(const QString& firstEntry)
{
    const QString path = firstEntry.section(QLatin1Char('|'), 0, 0);
    if (path.isEmpty()) {
        qDebug() << "Extracted image file name could not be retrieved!";
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (folder.isEmpty()) {
        qDebug() << "Temporary extraction directory name could not be retrieved!";
        return;
    }
    if (!fileExists(folder)) {
        qDebug() << "Temporary extraction directory does not exist!";
        return;
    }
    const QString checked = resultFolder(folder);
    if (checked.isEmpty()) {
        qDebug() << "Temporary extraction directory refused:" << folder;
        return;
    }
    if (!removeDirectory(checked.toStdString()))
        qDebug() << "Temporary extraction directory can't be removed!";
}

bool isPlainAngle(const QString& rotation)
{
    return rotation == QLatin1String("0") || rotation == QLatin1String("90") || rotation == QLatin1String("180")
        || rotation == QLatin1String("270") || rotation == QLatin1String("360");
}

// The ROIs of one crop result from its XML ROI file: components and states
// found by name or made, one ROI with its geometry and state link each.
void importCropRois(const ImageRecord& image, const QString& imagePath, int imagesetId, int genAIType)
{
    ImagesetXmlOP xml;
    const QList<RoiMap> rois = xml.readRoisXml(imagePath + QStringLiteral(".xml"));
    for (const RoiMap& roi : rois) {
        const QString geo = roi.value(QStringLiteral("geo")).toString();
        if (ImagesetXmlOP::parsePolygonWkt(geo).isEmpty())
            continue;
        const std::string groupName = roi.value(QStringLiteral("groupName")).toString().toStdString();
        const std::string stateName = roi.value(QStringLiteral("stateName")).toString().toStdString();
        const std::string color = roi.value(QStringLiteral("color")).toString().toStdString();
        const bool wholeImage = roi.value(QStringLiteral("is_whole_image_roi")).toString() == QLatin1String("1");

        int groupId = 0;
        {
            std::unique_ptr<RoiGroupRecord> group(selectRoiGroupByName(groupName, imagesetId));
            if (!group) {
                group.reset(addRoiGroup(imagesetId, groupName, color, false, false));
                if (group && genAIType > 0)
                    setImagesetUsageType(genAIType, imagesetId);
            }
            if (!group)
                continue;
            groupId = group->id;
        }
        std::unique_ptr<RoiRecord> added(addRoi(nextRoiName(), image.id, groupId, false,
                                                roi.value(QStringLiteral("is_locked")).toString() == QLatin1String("1"),
                                                wholeImage));
        if (!added)
            continue;
        const QString rotation = roi.value(QStringLiteral("rotation")).toString();
        const std::string type = (isPlainAngle(rotation) || wholeImage)
            ? roi.value(QStringLiteral("type")).toString().toStdString()
            : std::string("poly");
        insertGeometry(added->id, type, geo.toStdString());
        std::unique_ptr<StateRecord> state(selectStateByName(stateName, groupId));
        if (!state)
            state.reset(insertState(groupId, stateName, color));
        if (state && state->id > 0)
            insertRoiState(added->id, state->id);
    }
}

// Working maps of one extraction import: source component and state ids to
// the new ones, so one source component (state) gives one new one.
struct ExtractionMaps
{
    std::map<int, int> components;
    std::map<int, int> states;
};

void importExtractedRoi(const ImageRecord& image, const std::string& roiKey, int imagesetId, ExtractionMaps& maps)
{
    std::unique_ptr<RoiRecord> source(selectRoiByKey(roiKey));
    if (!source) {
        qDebug() << "Original ROI can't be found!";
        return;
    }
    const auto mapped = maps.components.find(source->roi_group_id);
    std::unique_ptr<RoiGroupRecord> group(
        selectRoiGroupById(mapped != maps.components.end() ? mapped->second : source->roi_group_id));
    if (!group)
        return;
    int groupId = 0;
    if (mapped != maps.components.end()) {
        groupId = group->id;
    } else {
        std::unique_ptr<RoiGroupRecord> made(addRoiGroup(imagesetId, group->name, group->parent_color, false, false));
        groupId = made ? made->id : 0;
        if (groupId == 0) {
            qDebug() << "New ROI group can't be created!";
            return;
        }
        maps.components[source->roi_group_id] = groupId;
    }
    std::unique_ptr<RoiRecord> roi(addRoi(source->name + "_ext", image.id, groupId, true, true, true));
    if (!roi) {
        qDebug() << "New ROI can't be created!";
        return;
    }
    std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(source->id));
    std::unique_ptr<StateRecord> state(link ? selectStateById(link->state_id) : nullptr);
    if (link && state) {
        const auto known = maps.states.find(state->id);
        int stateId = known != maps.states.end() ? known->second : 0;
        if (stateId == 0) {
            std::unique_ptr<StateRecord> made(insertState(groupId, state->name, state->state_color));
            stateId = made ? made->id : 0;
            if (stateId == 0)
                qDebug() << "Can't create new state entry!";
            else
                maps.states[state->id] = stateId;
        }
        if (stateId > 0 && !insertRoiState(roi->id, stateId))
            qDebug() << "New ROI state entry can't be created!";
    }
    if (image.width <= 0 || image.height <= 0) {
        qDebug() << "Image for polygon can't be load!";
        return;
    }
    const double w = image.width, h = image.height;
    const GeometryHelper::Polygon whole({{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}});
    GeometryRecord geometry;
    geometry.key = newKey();
    geometry.type = "rect";
    geometry.wkt = whole.toWkt();
    geometry.roi_id = roi->id;
    if (insertGeometryRecord(&geometry) <= 0)
        qDebug() << "New ROI geometry entry can't be created!";
}

// A GenAI imageset: its "GenAI" component with the states of its type.
// False when the component cannot be made.
bool prepareGenAIImageset(int imagesetId, int genAIType)
{
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(imagesetId, "GenAI", "#FF0000", false, false));
    if (!group || group->id <= 0)
        return false;
    std::vector<std::string> wanted;
    if (genAIType == 1) {
        std::unique_ptr<StateRecord>(insertState(group->id, "Defect_Area", QColor("red").name().toStdString()));
        std::unique_ptr<StateRecord>(insertState(group->id, "No_Defect_Area", QColor("green").name().toStdString()));
        wanted = {"Defect_Area", "No_Defect_Area"};
    } else {
        std::unique_ptr<StateRecord>(insertState(group->id, "Defect", "#FF0000"));
        wanted = {"Defect"};
    }
    std::vector<StateRecord*> states = selectStatesOfRoiGroup(group->id);
    if (states.size() > wanted.size()) {
        qDebug().noquote() << QString(genAIType == 1 ? 38 : 37, QLatin1Char('!')) + QStringLiteral("STATES ARE WRONG")
                                  + QString(genAIType == 1 ? 58 : 59, QLatin1Char('!'));
        for (StateRecord* s : states) {
            qDebug().noquote() << QString::fromStdString(s->name);
            if (std::find(wanted.begin(), wanted.end(), s->name) == wanted.end())
                deleteStateRow(s);
        }
    }
    for (StateRecord* s : states)
        delete s;
    setImagesetUsageType(genAIType, imagesetId);
    return true;
}

} // namespace

void GalleryWorker::finishImport(int imported, int requested, bool failed, const QString& reason,
                                 const QString& leftOut)
{
    // What the import made is committed (or taken away): its note goes
    // before the outcome is told.
    if (failed)
        ImportExport::abandonImportNote();
    else
        ImportExport::endImportNote();
    emit importedCount(imported, requested, leftOut);
    emit dispalyGalleryScreen();
    emit syncImagesets();
    emit signalRequestLockScreen(false);
    if (failed)
        emit signalImportFailed(reason);
    else
        emit signalImportIsDone(!stopping());
    pumpEvents();
    cancelRequested = false;
}

void GalleryWorker::onStartImport(QStringList fileNames, bool fromExtraction, bool fromCroping, int genAIType)
{
    // A cancel meant for an earlier import never stops this one.
    cancelRequested = false;
    ImportExport::ImportCrashScope crashScope;
    emit signalRequestLockScreen(true);
    if (fromCroping)
        emit signalDisplayNotification(QStringLiteral("Loading Images"), true, -1, QString());
    if (fileNames.isEmpty()) {
        emit signalDisplayNotification(QStringLiteral("No images are loaded"), false, kLoadedMs, QString());
        finishImport(0, 0, true, QStringLiteral("No images are loaded"));
        return;
    }
    const QString firstPath = pathOfEntry(fileNames.first(), fromExtraction);
    const QString folder = QFileInfo(firstPath).absolutePath();
    // A result folder of a crop or extraction goes with the import, under the
    // note the crop or extraction handed over.
    if ((fromCroping || fromExtraction) && isResultFolder(folder))
        crashScope.recordFolder(folder);
    QString refused;
    std::unique_ptr<ImagesetRecord> imageset = createImageset(imagesetNameOfFolder(folder), refused);

    const int total = fileNames.size();
    int imported = 0;
    ImportExport::ImportReport leftOut(ImportExport::ImportReport::File);
    // The cause when the imageset was refused (its note or the store: a full disk).
    QString failure = imageset ? QString() : refused;
    if (imageset) {
        ImportExport::ImportBatch batch;
        ExtractionMaps maps;
        for (int n = 1; n <= total; ++n) {
            if (!batch.commit()) {
                failure = batch.failure();
                break;
            }
            pumpEvents();
            if (stopping())
                break;
            const QString& entry = fileNames.at(n - 1);
            const QString path = pathOfEntry(entry, fromExtraction);
            const std::string roiKey =
                fromExtraction ? entry.section(QLatin1Char('|'), 1, 1).toStdString() : std::string();
            try {
                // An image and its ROIs land in one transaction: whole or not at all.
                // A plain image is one row and needs none, so the store stays free
                // for the GUI while the file is copied and thumbnailed.
                if (fromCroping || fromExtraction)
                    batch.begin();
                IntakeError why;
                std::unique_ptr<ImageRecord> image(addImageToImageset(QFileInfo(path).fileName().toStdString(),
                                                                      path.toStdString(), imageset->id, 1, &why));
                if (image) {
                    ++imported;
                    if (fromCroping)
                        importCropRois(*image, path, imageset->id, genAIType);
                    if (fromExtraction && !roiKey.empty()) {
                        importExtractedRoi(*image, roiKey, imageset->id, maps);
                        emit signalDisplayNotificationWithPercentage(QStringLiteral("Storing Extracted Images"),
                                                                     QString(), float(n) / float(total), 2);
                    }
                } else if (why.stopsImport()) {
                    failure = why.text();
                    break;
                } else {
                    countLeftOut(leftOut, why, path);
                }
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
                noteStoreFault(e);
            }
            emit importProgress(float(n) / float(total));
        }
        if (!batch.commit())
            failure = batch.failure();
    }
    if (fromCroping || fromExtraction)
        removeResultFolder(fileNames.first());

    if (!failure.isEmpty()) {
        // A file that could not be written (a full disk): nothing of the
        // import stays, and the reason is told.
        if (imageset)
            ImportExport::discardImportImageset(imageset->key);
        emit signalDisplayNotification(failure, false, kLoadedMs, QString());
        finishImport(0, total, true, failure);
        return;
    }
    if (imported == 0) {
        // Nothing came in: the new imageset goes again, and a run that was
        // not stopped is a failure.
        if (imageset)
            ImportExport::discardImportImageset(imageset->key);
        if (!stopping()) {
            const QString why = leftOut.message().isEmpty()
                ? QStringLiteral("No images are loaded")
                : QStringLiteral("No images are loaded. ") + leftOut.message();
            emit signalDisplayNotification(QStringLiteral("No images are loaded"), false, kLoadedMs, QString());
            finishImport(0, total, true, why);
            return;
        }
        // Stopped before anything came in: nothing of it stays.
        ImportExport::abandonImportNote();
        finishImport(0, total, false, QString());
        return;
    }

    if (!fromCroping && genAIType > 0) {
        if (!prepareGenAIImageset(imageset->id, genAIType)) {
            finishImport(imported, total, false, QString());
            return;
        }
        if (genAIType == 1) {
            std::unique_ptr<ImageRecord> firstImage(firstImageOfImageset(imageset->id));
            const int first = firstImage ? firstImage->id : 0;
            ImportExport::endImportNote();
            emit importedCount(imported, total, leftOut.message());
            emit syncImagesets();
            emit signalRequestLockScreen(false);
            emit signalImportIsDone(!stopping());
            cancelRequested = false;
            emit signalGoToAnnotateTabImage(first, true);
            pumpEvents();
            return;
        }
    }
    emit signalDisplayNotification(QStringLiteral("Images are loaded"), false, kLoadedMs, leftOut.message());
    logVerbose("Adding images finished2 - RAW " + folder.toStdString());
    finishImport(imported, total, false, QString(), leftOut.message());
}

namespace {

// The image files directly in the folder (six types, any case), as paths.
QStringList imageFilesDirectlyIn(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString& name : ImportExport::imageFilesOfFolder(folder))
        files.append(dir.absoluteFilePath(name));
    return files;
}

} // namespace

void GalleryWorker::onStartImportFolders(QString directory, int totalImagesFound, bool includeSubDirs,
                                         bool includeEmptyDirs)
{
    cancelRequested = false;
    const ImportExport::ImportCrashScope crashScope;
    emit signalRequestLockScreen(true);
    logVerbose("Import Folder starts - " + directory.toStdString());
    const float denominator = float(totalImagesFound > 0 ? totalImagesFound : 1);
    int n = 0;
    int imported = 0;
    ImportExport::ImportReport leftOut(ImportExport::ImportReport::File);
    QString failure;
    std::vector<std::string> madeKeys;
    // A statement that failed on the store fails the whole import.
    const StoreFaultWatch storeFaults;
    auto storeFailure = [&] { return QString::fromStdString(storeFaults.reason()); };

    // False when the import must stop: a file or a row could not be written.
    auto importFilesOf = [&](const QString& folder, int imagesetId) {
        for (const QString& path : imageFilesDirectlyIn(folder)) {
            pumpEvents();
            if (stopping())
                return true;
            try {
                IntakeError why;
                std::unique_ptr<ImageRecord> image(addImageToImageset(QFileInfo(path).fileName().toStdString(),
                                                                      path.toStdString(), imagesetId, 1, &why));
                if (image) {
                    ++imported;
                } else if (why.stopsImport()) {
                    failure = storeFaults.failed() ? storeFailure() : why.text();
                    return false;
                } else {
                    countLeftOut(leftOut, why, path);
                }
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
                noteStoreFault(e);
            }
            if (storeFaults.failed()) {
                failure = storeFailure();
                return false;
            }
            ++n;
            emit importProgress(std::min(1.0f, float(n) / denominator));
        }
        return true;
    };
    // Ends a failed import: the imagesets it made go, the reason is told.
    auto failWith = [&](const QString& reason) {
        for (const std::string& key : madeKeys)
            ImportExport::discardImportImageset(key);
        emit signalDisplayNotification(reason, false, kLoadedMs, QString());
        finishImport(0, totalImagesFound, true, reason);
        logVerbose("Import Folder finished");
    };

    // A folder becomes an imageset when it holds images of its own, or when
    // empty folders were asked for: the chosen folder as well as the others.
    if (includeEmptyDirs || !imageFilesDirectlyIn(directory).isEmpty()) {
        QString refused;
        std::unique_ptr<ImagesetRecord> top = createImageset(imagesetNameOfFolder(directory), refused);
        if (!top) {
            finishImport(0, totalImagesFound, true, refused);
            logVerbose("Import Folder finished");
            return;
        }
        madeKeys.push_back(top->key);
        if (!importFilesOf(directory, top->id)) {
            failWith(failure);
            return;
        }
    }

    if (includeSubDirs && !stopping()) {
        QDirIterator it(directory, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString sub = it.next();
            pumpEvents();
            if (stopping())
                break;
            if (!includeEmptyDirs && imageFilesDirectlyIn(sub).isEmpty())
                continue;
            const QString ownName = QFileInfo(sub).fileName();
            QString refused;
            std::unique_ptr<ImagesetRecord> set =
                createImageset(ownName.isEmpty() ? std::string("Imageset") : ownName.toStdString(), refused);
            if (!set) {
                failWith(refused);
                return;
            }
            madeKeys.push_back(set->key);
            pumpEvents();
            if (!importFilesOf(sub, set->id)) {
                failWith(failure);
                return;
            }
            if (stopping())
                break;
        }
    }
    if (storeFaults.failed()) {
        failWith(storeFailure());
        return;
    }
    if (madeKeys.empty() && !stopping()) {
        emit signalDisplayNotification(QStringLiteral("No images are loaded"), false, kLoadedMs, QString());
        finishImport(0, totalImagesFound, true, QStringLiteral("No images are loaded"));
        logVerbose("Import Folder finished");
        return;
    }
    finishImport(imported, totalImagesFound, false, QString(), leftOut.message());
    logVerbose("Import Folder finished");
}

} // namespace oxel_gui
