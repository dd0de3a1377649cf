/*
 * Imports a flat folder in which one text file lists the classes and another names each image with
 * its pixel boxes. importFolder() reads the classes, creates the imageset and the class maps, then
 * lets importAnnotations() store images and boxes in batches, line by line. When that returns
 * false, importFolder() discards the imageset. m_failure carries the message between the two and
 * stays empty if importAnnotations() has already shown one. Cancelling is not a failure: what was
 * stored up to then is committed and kept.
 */
#include "datasets/formats/YoloV4Importer.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "datasets/formats/YoloCommon.h"
#include "storage/ImageIntake.h"
#include "storage/StateRows.h"

#include <QScopeGuard>
#include <QDebug>
#include <QDir>

#include <iostream>

namespace ImportExport {

YoloV4Importer::YoloV4Importer(QObject* parent) : FolderImporter(ImportReport::Box, parent) {}

bool YoloV4Importer::importFolder(QString folder)
{
    const ImportCrashScope crashScope;
    // The guard runs on every return below, so m_rois is released after a failed import as well.
    const auto releaseRois = qScopeGuard([this] { m_rois.release(); });
    // An empty folder string, like an empty dataset name below, counts as nothing to do: the
    // finished signal is sent and the result is true.
    if (folder.isEmpty()) {
        emit SignalImportFinished();
        return true;
    }
    const std::string datasetName = datasetNameOfFolder(folder);
    if (datasetName.empty()) {
        emit SignalImportFinished();
        return true;
    }
    QStringList classLines;
    if (!readTextLines(datasetFileNoCase(folder, QStringLiteral("_classes.txt")), classLines)) {
        std::cout << "Classes file can not be imported" << std::endl;
        const QString message = QStringLiteral("Error: '_classes.txt' file not found");
        emit signalDisplayNotification(message, false, 50, QString());
        emit signalErrorOccured(message);
        emit SignalImportFinished();
        return false;
    }
    // Maps the class number used in the annotation lines to a state id; m_componentOfState then
    // leads from that state id to its component.
    std::map<int, int> classStates;
    QString failure;
    std::unique_ptr<ImagesetRecord> imageset(
        createYoloImageset(datasetName, numberedClasses(classLines), classStates,
                           m_componentOfState, failure, &m_report));
    if (!imageset) {
        reportFailure(failure, 50);
        return false;
    }

    // Cleared so that a message from an earlier run on this object is not shown for this one.
    m_failure.clear();
    if (!importAnnotations(folder, imageset->id, classStates)) {
        std::cout << folder.toStdString() << " could not be imported." << std::endl;
        // A failed import leaves no imageset behind.
        discardImportImageset(imageset->key);
        emit SignalImportFinished();
        if (!m_failure.isEmpty()) {
            emit signalDisplayNotification(m_failure, false, 50, QString());
            emit signalErrorOccured(m_failure);
        }
        return false;
    }
    m_report.writeVerboseLog();
    endImportNote();
    emit SignalImportFinished();
    return true;
}

bool YoloV4Importer::importAnnotations(QString folder, int imagesetId,
                                       std::map<int, int>& classStates)
{
    const QString path = datasetFileNoCase(folder, QStringLiteral("_annotations.txt"));
    qDebug() << "Annotations File:" << path;
    QStringList lines;
    if (!readTextLines(path, lines)) {
        qDebug() << "Cannot open YOLO V4 Annotation txt file:" << path;
        const QString message = QStringLiteral("Error: '_annotations.txt' file not found");
        emit signalDisplayNotification(message, false, 10, QString());
        emit signalErrorOccured(message);
        return false;
    }
    // The folder does not change during the import: count its files once.
    const int fileCount =
        QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size();
    int reported = 0;
    int offered = 0;
    ImportBatch batch;
    for (const QString& line : lines) {
        if (cancelRequested())
            break;
        if (line.isEmpty())
            continue;
        // "a.jpg 10,20,100,50,1" gives the name and one box field. Keeping empty parts means a
        // line that starts with a space yields an empty name instead of taking a box for the name.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        const QString fileName = fields[0];
        // Counted before the file is looked up, so that the check after the loop can tell an empty
        // annotations file from one whose images all failed.
        ++offered;
        // Only a bare file name of this folder is taken.
        QString imagePath;
        if (safeFileName(fileName) == fileName &&
            locateInsideFolder(folder, fileName, imagePath) == DatasetFile::LinkOutside)
            m_report.skip(ImportReport::File, skipReason::kLinkOutside,
                          QDir(folder).filePath(fileName));
        // Also reached by a name with a path part: the lookup above was not run for it, so the
        // path is still empty.
        if (imagePath.isEmpty()) {
            std::cout << fileName.toStdString() << " could not be imported." << std::endl;
            continue;
        }
        batch.begin();
        IntakeError why;
        std::unique_ptr<ImageRecord> image(
            addImageToImageset(fileName.toStdString(), imagePath.toStdString(), imagesetId, 1, &why));
        if (!image) {
            // A picture that could not be written ends the import.
            if (why.stopsImport()) {
                // The open batch is committed although the import fails; if that fails too, its
                // message replaces the one about the picture.
                m_failure = batch.commit() ? why.text() : batch.failure();
                return false;
            }
            std::cout << fileName.toStdString() << " could not be imported." << std::endl;
            m_report.skip(ImportReport::File, skipReason::kUnreadable, imagePath);
            continue;
        }
        m_report.imageStored();
        if (fields.size() < 2) {
            if (!batch.tick()) {
                m_failure = batch.failure();
                return false;
            }
            continue;
        }
        const double W = image->width, H = image->height;
        for (int f = 1; f < fields.size(); ++f) {
            const QStringList parts = fields[f].split(QLatin1Char(','), Qt::KeepEmptyParts);
            // A trailing space, for example, yields an empty field with a single part. Such fields
            // are passed over before they count as given annotations.
            if (parts.size() != 5)
                continue;
            m_report.annotationGiven();
            double x = numberField(parts[0]), y = numberField(parts[1]);
            double w = numberField(parts[2]), h = numberField(parts[3]);
            const int c = integerField(parts[4]);
            // A box reaching past the right edge is moved, not cut: with W 640, x 600 and w 100 it
            // becomes x 540, w 100. Only a box at least as wide as the image is set to the full
            // width. The height is treated likewise.
            if (x + w > W) {
                if (w < W) {
                    x = W - w;
                } else {
                    x = 0;
                    w = W;
                }
            }
            if (y + h > H) {
                if (h < H) {
                    y = H - h;
                } else {
                    y = 0;
                    h = H;
                }
            }
            auto cls = classStates.find(c);
            // The class is checked before the shape, so an unknown number ends the whole import
            // even when the box itself would have been skipped.
            if (cls == classStates.end()) {
                m_failure = QStringLiteral("Error: %1: class %2 is not in '_classes.txt'")
                                .arg(fileName)
                                .arg(c);
                batch.commit(); // the caller removes the imageset
                return false;
            }
            // The corners run from top left by way of top right: 10,20,100,50 becomes (10,20),
            // (110,20), (110,70), (10,70).
            const GeometryHelper::Polygon ring({GeometryHelper::Point(x, y),
                                                GeometryHelper::Point(x + w, y),
                                                GeometryHelper::Point(x + w, y + h),
                                                GeometryHelper::Point(x, y + h)});
            const ShapeFault fault = shapeFault(ring);
            if (fault != ShapeFault::None) {
                m_report.skip(ImportReport::Box, shapeFaultReason(fault), path);
                continue;
            }
            if (m_rois.add(image->id, m_componentOfState[cls->second], cls->second, "poly",
                               ring, false, false) > 0)
                m_report.annotationStored();
        }
        if (!batch.tick()) {
            m_failure = batch.failure();
            return false;
        }
        // Two of the counted files are the classes and annotations files; the rest stands for the
        // number of images.
        emit SignalImportProgress(0, fileCount - 2, ++reported);
    }
    // A cancel only leaves the loop, so it comes through here and the images stored so far are
    // committed.
    if (!batch.commit()) {
        m_failure = batch.failure();
        return false;
    }
    // Lines named pictures but none could be taken: the caller removes the
    // imageset and says why.
    if (offered > 0 && m_report.imagesStored() == 0 && !cancelRequested()) {
        m_failure = noImageTaken(m_report);
        return false;
    }
    return true;
}

} // namespace ImportExport
