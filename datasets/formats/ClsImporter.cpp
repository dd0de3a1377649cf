/*
 * Turns a folder of class subfolders into an imageset in two passes. The first lists and checks
 * folders and files without storing anything. The second creates the imageset, its component and a
 * state per class, then stores each picture through importImage. Class folders, their file lists
 * and their states are tied together by position, so these must keep the same order. Failures
 * found once the imageset exists discard it again before they are reported.
 */
#include "datasets/formats/ClsImporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "storage/ChangeFailures.h"
#include "storage/ImageIntake.h"
#include "storage/RoiGroupRows.h"
#include "storage/StateRows.h"
#include "storage/StoreFaults.h"

#include <QScopeGuard>
#include <QDir>
#include <QStringList>
#include <QVector>

#include <iostream>
#include <memory>

namespace ImportExport {

ClsImporter::ClsImporter(QObject* parent) : FolderImporter(ImportReport::File, parent) {}

bool ClsImporter::importFolder(QString folder)
{
    const ImportCrashScope crashScope;
    // Releases the ROI helper on every way out, the early returns included.
    const auto releaseRois = qScopeGuard([this] { m_rois.release(); });
    if (folder.isEmpty()) {
        emit SignalImportFinished();
        return true;
    }
    // A chosen folder may come with a trailing separator; its name is still the dataset name.
    QString path = QDir::cleanPath(folder);
    const std::string datasetName = datasetNameOfFolder(path);
    if (datasetName.empty()) {
        emit SignalImportFinished();
        return true;
    }

    // A class folder reached through a link stays in when the link stays
    // inside the dataset folder; one that leads out is skipped.
    QStringList classFolders;
    for (const QString& cls :
         QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        if (leadsOutside(path + "/" + cls, path))
            m_report.skip(ImportReport::ClassFolder, skipReason::kLinkOutside, path + "/" + cls);
        else
            classFolders << cls;
    }
    if (classFolders.isEmpty()) {
        reportFailure(QStringLiteral("Error: No subfolders in the directory."), 100);
        return false;
    }
    // Counted after links that lead out were dropped: 50 folders pass, 51 fail. At this point no
    // imageset exists yet, so there is nothing to discard.
    if (classFolders.size() > kMaxClassFolders) {
        reportFailure(QStringLiteral("Error: There are too many subfolders in the directory."), 100);
        return false;
    }

    const QString notCreated = QStringLiteral("Error: The imageset could not be created.");
    QString cause;
    std::unique_ptr<ImagesetRecord> imageset(createImportImageset(datasetName, &cause));
    if (!imageset) {
        reportFailure(failureWithCause(notCreated, cause), 100);
        return false;
    }

    // Each class folder is listed once: the count and the import use the same list.
    QVector<QStringList> classFiles;
    int total = 0;
    // Kept apart from total to tell "no pictures" from "none usable". With 10 files of which 2 are
    // links leading out, total is 8 and offered is 10.
    int offered = 0; // links that lead out included
    for (const QString& cls : classFolders) {
        QStringList files;
        for (const QString& file : imageFilesOfFolder(path + "/" + cls)) {
            const QString filePath = path + "/" + cls + "/" + file;
            ++offered;
            if (leadsOutside(filePath, path))
                m_report.skip(ImportReport::File, skipReason::kLinkOutside, filePath);
            else
                files << file;
        }
        classFiles << files;
        total += files.size();
    }

    // Set up before the addRoiGroup call, whose failure reason is read from it below.
    const StoreFaultWatch componentFaults;
    std::unique_ptr<RoiGroupRecord> component(
        addRoiGroup(imageset->id, datasetName, nextPaletteColorName(), false, false));
    if (!component) {
        discardImportImageset(imageset->key);
        reportFailure(failureWithCause(notCreated, QString::fromStdString(componentFaults.reason())), 100);
        return false;
    }

    // Class position to state id. A state that could not be inserted is entered as 0, and the
    // images of that class are still imported with that id.
    std::map<int, int> classStates;
    int handled = 0;
    int classIndex = 0;
    QString failure;
    ImportBatch batch;
    for (const QString& cls : classFolders) {
        // A break in the file loop leaves only that loop; the failure test here ends the class
        // loop too. Cancelling is also looked at here, between class folders.
        if (cancelRequested() || !failure.isEmpty())
            break;
        std::unique_ptr<StateRecord> state(
            insertState(component->id, cls.toStdString(), nextPaletteColorName()));
        classStates[classIndex] = state ? state->id : 0;
        const QString classFolder = path + "/" + cls;
        for (const QString& file : classFiles[classIndex]) {
            batch.begin();
            IntakeError why;
            if (importImage(file, classFolder, imageset->id, component->id, classStates, classIndex, &why)) {
                m_report.imageStored();
            } else if (why.stopsImport()) {
                failure = why.text();
                break;
            } else {
                std::cout << file.toStdString() << " could not be imported." << std::endl;
                m_report.skip(ImportReport::File, skipReason::kUnreadable, classFolder + "/" + file);
            }
            // Skipped files count as handled too, so the progress reaches total when no failure or
            // cancel ends the loop.
            ++handled;
            if (!batch.tick()) {
                failure = batch.failure();
                break;
            }
            emit SignalImportProgress(0, total, handled);
        }
        ++classIndex;
    }
    // Runs after a failure or a cancel as well, to close the batch still open. If the commit
    // fails, its reason replaces the earlier one.
    if (!batch.commit())
        failure = batch.failure();
    m_report.writeVerboseLog();
    // A picture that could not be written: nothing of the import stays.
    if (!failure.isEmpty()) {
        discardImportImageset(imageset->key);
        reportFailure(failure, 100);
        return false;
    }
    // Pictures were there but none could be taken: a failure with its
    // reason, not an empty imageset.
    if (offered > 0 && m_report.imagesStored() == 0 && !cancelRequested()) {
        discardImportImageset(imageset->key);
        reportFailure(noImageTaken(m_report), 100);
        return false;
    }
    endImportNote();
    emit SignalImportFinished();
    return true;
}

bool ClsImporter::importImage(const QString& fileName, const QString& classFolder, int imagesetId,
                              int componentId, const std::map<int, int>& classStates,
                              int classIndex, IntakeError* why)
{
    const QString imagePath = classFolder + "/" + fileName;
    std::unique_ptr<ImageRecord> image(
        addImageToImageset(fileName.toStdString(), imagePath.toStdString(), imagesetId, 1, why));
    if (!image)
        return false;
    // A class position without an entry gets state id 0, the same as a state that could not be
    // inserted.
    const auto state = classStates.find(classIndex);
    const int stateId = state != classStates.end() ? state->second : 0;
    const double w = image->width;
    const double h = image->height;
    // The ROI covers the whole picture: 640 x 480 gives the corners (0,0), (640,0), (640,480) and
    // (0,480).
    const GeometryHelper::Polygon ring(
        {GeometryHelper::Point(0, 0), GeometryHelper::Point(w, 0), GeometryHelper::Point(w, h),
         GeometryHelper::Point(0, h)},
        GeometryHelper::kRectangle);
    return m_rois.add(image->id, componentId, stateId, "rect", ring, true, true) > 0;
}

} // namespace ImportExport
