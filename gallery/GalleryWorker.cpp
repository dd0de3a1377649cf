/*
 * Runs the gallery's jobs on stored imagesets and images: delete, duplicate, move, export and add
 * to an existing imageset. Each job slot calls the store or an exporter, turns the answer or a
 * caught std::exception into signals for the screen, and releases the screen lock on its way out.
 * Duplicating and adding also work under an ImportJournal, which is settled before the outcome is
 * told: finished to keep the work, abandoned to take it back. Export progress comes back through
 * onExportProgress, and a cancel reaches the adding loop through stopping().
 */
#include "gallery/GalleryWorker.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "datasets/formats/ExporterFactory.h"
#include "datasets/formats/LabelMeExporter.h"
#include "gallery/GalleryStore.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/ImportJournal.h"
#include "storage/StoreFaults.h"
#include "datasets/formats/ImportReport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <iostream>
#include <memory>

namespace oxel_gui {

namespace {
// Display time passed with the closing notification of each job; notifications sent while a job
// runs pass other values.
constexpr int kResultMs = 2000;
} // namespace

GalleryWorker::GalleryWorker(QObject* parent) : QObject(parent) {}

// Imagesets are deleted one by one, and a failure does not undo the ones already gone. That is why
// the closing text can report a partial result.
void GalleryWorker::onStartDeleteImageset(std::vector<int> selectedImagesets)
{
    int failed = 0;
    QString cause;
    for (int id : selectedImagesets) {
        // The try sits inside the loop so that an imageset that throws is counted and the next one
        // is still attempted.
        try {
            QString why;
            if (!deleteImagesetById(id, &why)) {
                ++failed;
                // Only the first reason given is kept for the user. With 5 selected and 2 failing,
                // the detail is built from 3 of 5 and the reason of the earlier failure.
                if (cause.isEmpty())
                    cause = why;
            }
        } catch (const std::exception& e) {
            // The exception text goes to the console only; cause stays as it was, so the detail
            // may carry no reason.
            std::cout << e.what() << std::endl;
            ++failed;
        }
    }
    emit syncImagesets();
    emit signalRequestLockScreen(false);
    QString text;
    QString detail;
    if (failed > 0) {
        text = QStringLiteral("Deleting failed!");
        // What was done and why the rest was not.
        detail = partialResultText(int(selectedImagesets.size()) - failed, int(selectedImagesets.size()),
                                   QStringLiteral("imageset"), QStringLiteral("deleted"), cause);
    } else if (selectedImagesets.size() == 1) {
        text = QStringLiteral("Imageset is deleted");
    } else {
        text = QStringLiteral("Imagesets are deleted");
    }
    emit signalDisplayNotification(text, false, kResultMs, detail);
}

// The target must already exist under newImagesetKey; this slot fills it and never creates it. The
// note may be null, so each use is guarded, and the copy runs with or without one.
void GalleryWorker::onStartDuplicateImageset(std::string newImagesetKey, int imagesetId)
{
    // The note under which the screen made the new imageset: it goes once
    // the copy is committed, and takes the imageset away when it is not.
    std::unique_ptr<ImportJournal> note = ImportJournal::takeOver(duplicateTag(newImagesetKey));
    try {
        std::unique_ptr<ImagesetRecord> target(getImagesetByKey(newImagesetKey));
        if (target) {
            const CopyReport report = duplicateImageset(imagesetId, target->id);
            if (report.ok) {
                if (note)
                    note->finish();
                emit syncImagesets();
                // Missing source files do not fail the copy, they are only mentioned: 0 gives an
                // empty detail, 1 the singular text, 3 gives "3 image files were missing".
                const QString missing =
                    report.missingFiles == 1 ? QStringLiteral("1 image file was missing")
                    : report.missingFiles > 1
                        ? QString::number(report.missingFiles) + QStringLiteral(" image files were missing")
                        : QString();
                emit signalDisplayNotification(QStringLiteral("Duplication Completed"), false, kResultMs, missing);
            } else {
                // The copy was made for this job: a failed one leaves no empty imageset.
                deleteImagesetById(target->id);
                if (note)
                    note->abandon();
                emit syncImagesets();
                emit signalDisplayNotification(QStringLiteral("Duplication Failed"), false, kResultMs, report.failure);
            }
        } else if (note) {
            // There is no imageset to fill, so the note is settled here too instead of being left
            // open.
            note->abandon();
        }
    } catch (const std::exception& e) {
        std::cout << "Duplicate Error: " << e.what() << std::endl;
        if (note)
            note->abandon();
        emit signalDisplayNotification(QStringLiteral("Duplication Failed"), false, kResultMs, QString());
    }
    // Reached after success, failure, a missing target and a caught exception alike. This slot
    // only releases the lock and does not take it.
    emit signalRequestLockScreen(false);
}

void GalleryWorker::onMoveImages(QVector<int> selected_image_ids, std::string destinationFolderKey,
                                 QMap<int, QString> imageIdToNewName, bool deleteImages)
{
    emit signalRequestLockScreen(true);
    try {
        std::unique_ptr<ImagesetRecord> target(getImagesetByKey(destinationFolderKey));
        if (target) {
            emit signalDisplayNotification(QStringLiteral("Processing Images..."), true, -1, QString());
            const CopyReport report =
                moveImagesToImageset(selected_image_ids, target->id, imageIdToNewName, deleteImages);
            // Views are refreshed only after a successful move; a failed one changed nothing they
            // show.
            if (report.ok) {
                emit updateItemView();
                emit syncImagesets();
                emit signalDisplayNotification(QStringLiteral("Operation Complete"), false, kResultMs, QString());
            } else {
                // Nothing moved: the move is all or nothing.
                emit signalDisplayNotification(QStringLiteral("Operation Failed"), false, kResultMs, report.failure);
            }
        }
    } catch (const std::exception& e) {
        std::cout << "Move Error: " << e.what() << std::endl;
        emit signalDisplayNotification(QStringLiteral("Operation Failed"), false, kResultMs, QString());
    }
    emit signalRequestLockScreen(false);
}

void GalleryWorker::onStartExportImages(QVector<int> selectedImageIds, ImportExport::Format format, QString pathDataset,
                                        QString roiGroupList, std::string selectedImageSetKey, bool isCopyImages)
{
    emit signalRequestLockScreen(true);
    const int total = selectedImageIds.size();
    // Each name is followed by "|", so "A|B|" becomes "A", "B" and a final empty entry, which the
    // exporters receive as well.
    const QStringList groups = roiGroupList.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    const std::string folder = pathDataset.toStdString();
    // Starts as false so that a format for which no exporter is made ends as a failed export.
    bool ok = false;
    try {
        std::unique_ptr<ImportExport::DatasetExporter> exporter = ImportExport::makeDatasetExporter(format);
        // LabelMe is exported image by image, with progress sent from this loop. Other exporters
        // take the whole selection in one call and report progress by signal.
        if (auto* labelMe = dynamic_cast<ImportExport::LabelMeExporter*>(exporter.get())) {
            ok = true;
            for (int n = 0; n < total; ++n) {
                // The export call stands before "&& ok" on purpose: the other way round, one
                // failed image would short-circuit the call and skip all later ones.
                ok = labelMe->exportSelectedImages(selectedImageIds.at(n), groups, folder, isCopyImages) && ok;
                emit signalDisplayNotificationWithPercentage(QStringLiteral("Exporting. Please wait"), QString(),
                                                             float(n + 1) / float(total), 2);
            }
        } else if (exporter) {
            // The connection must be made before the export starts, and it ends when the exporter
            // is destroyed at the close of the try block.
            connect(exporter.get(), &ImportExport::DatasetExporter::SignalExportProgress, this,
                    &GalleryWorker::onExportProgress);
            emit signalDisplayNotificationWithPercentage(QStringLiteral("Exporting. Please wait"), QString(), 0, 2);
            ok = exporter->exportSelectedImages(selectedImageSetKey, groups, selectedImageIds, folder, isCopyImages);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        ok = false;
    }
    emit signalRequestLockScreen(false);
    // The exporter's answer counts: a failed export is not reported as done.
    QString text;
    if (!ok)
        text = QStringLiteral("Export failed");
    else if (total == 1)
        text = QStringLiteral("The Image is exported");
    else
        text = QStringLiteral("Images are exported");
    emit signalDisplayNotification(text, false, kResultMs, QString());
    // Handles events already waiting for this thread. Other slots may run inside this call, so it
    // stays last, when the job has nothing left to do.
    QCoreApplication::processEvents();
}

void GalleryWorker::onExportProgress(int /*start*/, int end, int value)
{
    // Guards the division, since an exporter may report an end of 0. A value of 3 with an end of
    // 12 is sent as 0.25.
    if (end > 0)
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Exporting. Please wait"), QString(),
                                                     float(value) / float(end), 2);
}

void GalleryWorker::onStartImportImages(QStringList fileNames, QVector<QString> rowAlreadyExistingImage,
                                        int imageset_id, int dialogResult)
{
    // Must come before fileNames.first() below, which needs a non-empty list.
    if (fileNames.isEmpty()) {
        emit signalImagesImportCompleted();
        emit signalRequestLockScreen(false);
        emit signalDisplayNotification(QStringLiteral("Loading failed."), false, kResultMs, QString());
        return;
    }
    const std::string folder = QFileInfo(fileNames.first()).absolutePath().toStdString();
    if (g_settings.is_verbose_mode_on)
        appendLogFile("Adding Images starts1 - RAW " + folder, 1, kVerboseLogFile);
    emit signalRequestLockScreen(true);
    // The images go into an imageset that stays: each is noted before its
    // folder is made, so that a crash takes back the whole addition.
    ImportJournal journal;
    // Doubles as the outcome: empty means the journal is finished, any text means it is abandoned
    // and shown as the reason.
    QString failure;
    ImportExport::ImportReport leftOut(ImportExport::ImportReport::File);
    {
        // The inner block ends the lifetime of this object and of the fault watch before the
        // journal is settled below.
        const NotedImageAdditions noted(journal);
        // A statement that failed on the store fails the whole addition.
        const StoreFaultWatch storeFaults;
        const int total = fileNames.size();
        // Counts from 1 so that n / total reaches 1.0 at the last file. A stop leaves failure
        // empty, so the files added so far are kept.
        for (int n = 1; n <= total && !stopping(); ++n) {
            const QString& path = fileNames.at(n - 1);
            // Compares the full path text, so the screen must list existing files exactly as they
            // appear in fileNames. Files skipped here are not counted in leftOut.
            if (dialogResult != 1 && rowAlreadyExistingImage.contains(path)) {
                qDebug() << "Skip image:" << path;
                continue;
            }
            try {
                IntakeError why;
                std::unique_ptr<ImageRecord> image(addImageToImageset(QFileInfo(path).fileName().toStdString(),
                                                                      path.toStdString(), imageset_id, 1, &why));
                if (image) {
                    emit signalDisplayNotificationWithPercentage(QStringLiteral("Loading images"), QString(),
                                                                 float(n) / float(total), 2);
                } else if (why.stopsImport()) {
                    // Ends the whole addition, while the refusals handled below cost only their
                    // own file.
                    failure = why.text();
                } else {
                    leftOut.skip(ImportExport::ImportReport::File,
                                 why.kind == IntakeError::Missing ? ImportExport::skipReason::kMissingFile
                                                                  : ImportExport::skipReason::kUnreadable,
                                 path);
                }
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
                // The exception alone does not end the loop; the check of storeFaults that follows
                // decides whether the job goes on.
                noteStoreFault(e);
            }
            // Checked after an image that was added too, and its reason replaces one set by the
            // intake above.
            if (storeFaults.failed())
                failure = QString::fromStdString(storeFaults.reason());
            if (!failure.isEmpty())
                break;
        }
    }
    // A file that could not be written takes back what the job added.
    if (failure.isEmpty())
        journal.finish();
    else
        journal.abandon();
    // Sent only once the journal is settled, because the screen reloads its page on this signal
    // and must not read rows about to be taken back.
    emit signalImagesImportCompleted();
    emit signalRequestLockScreen(false);
    if (failure.isEmpty())
        emit signalDisplayNotification(QStringLiteral("Loading finished"), false, kResultMs, leftOut.message());
    else
        emit signalDisplayNotification(QStringLiteral("Loading failed."), false, kResultMs, failure);
    if (g_settings.is_verbose_mode_on)
        appendLogFile("Adding Images finished - RAW " + folder, 1, kVerboseLogFile);
}

void GalleryWorker::onCancelImport()
{
    // Only a request: loops test it between files, so the file in progress is still completed.
    // Imports into new imagesets clear it when they start.
    cancelRequested = true;
}

} // namespace oxel_gui
