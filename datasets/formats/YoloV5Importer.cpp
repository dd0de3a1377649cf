/*
 * Imports a YOLOv5 dataset: class names from a YAML file, images from the split folders and one
 * label file per image in a parallel folder. importFolder() checks the YAML and folders, creates
 * the imageset, lists the image paths and calls importImage() for each within a batch.
 * importImage() finds the label file, stores the image and then its boxes. Its false result has
 * two meanings, told apart by m_failure: with a message the import ends and the imageset is
 * discarded, without one just this image is left out. A cancel keeps what was stored so far.
 */
#include "datasets/formats/YoloV5Importer.h"
#include "datasets/formats/DatasetPaths.h"
#include "core/SafePaths.h"
#include "datasets/formats/ImportSteps.h"
#include "datasets/formats/YoloCommon.h"
#include "datasets/formats/YoloV5Yaml.h"
#include "storage/ImageIntake.h"
#include "storage/StateRows.h"

#include <QScopeGuard>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace ImportExport {

namespace {

// The image folders of the dataset, relative to it ("/train/images", ...):
// the exported tree first, else the images/<split> tree of training tools.
QStringList imageFolders(const QString& folder)
{
    const QDir dir(folder);
    QStringList found;
    for (const char* rel : {"train/images", "valid/images"})
        if (QFileInfo(dir.filePath(rel)).isDir())
            found << QStringLiteral("/") + rel;
    // One folder of the first tree is enough to settle the choice: with "train/images" and
    // "images/test" both present, only the former is read.
    if (!found.isEmpty())
        return found;
    for (const char* rel : {"images/train", "images/val", "images/valid", "images/test"})
        if (QFileInfo(dir.filePath(rel)).isDir())
            found << QStringLiteral("/") + rel;
    return found;
}

// "/train/images/a.jpg" -> "/train/labels/a.txt", "/images/val/a.jpg" -> "/labels/val/a.txt".
QString labelPathOf(const QString& relativePath)
{
    QStringList parts = relativePath.split(QLatin1Char('/'));
    // The search starts before the file name, so a file called "images" is not mistaken for the
    // folder, and runs backwards to change the nearest such folder only. The leading slash
    // survives because split() keeps it as an empty first part.
    for (int i = parts.size() - 2; i >= 0; --i) {
        if (parts[i] == QLatin1String("images")) {
            parts[i] = QStringLiteral("labels");
            break;
        }
    }
    parts.last() = withoutExtension(parts.last()) + QStringLiteral(".txt");
    return parts.join(QLatin1Char('/'));
}

} // namespace

YoloV5Importer::YoloV5Importer(QObject* parent) : FolderImporter(ImportReport::LabelLine, parent) {}

bool YoloV5Importer::importFolder(QString folder)
{
    const ImportCrashScope crashScope;
    // Releases m_rois on every way out, including the early returns and failures below.
    const auto releaseRois = qScopeGuard([this] { m_rois.release(); });
    if (folder.isEmpty()) {
        emit SignalImportFinished();
        return true;
    }
    const std::string datasetName = datasetNameOfFolder(folder);
    if (datasetName.empty()) {
        emit SignalImportFinished();
        return true;
    }
    QStringList lines;
    if (!readTextLines(datasetFileNoCase(folder, QStringLiteral("data.yaml")), lines)) {
        std::cout << folder.toStdString() << "/data.yaml could not be imported." << std::endl;
        reportFailure(QStringLiteral("Error: 'data.yaml' file not found"), 50);
        return false;
    }
    // The YAML and the folders are checked before the imageset is created, so these failures have
    // nothing to discard.
    const YoloYaml yaml = parseYoloYaml(lines);
    if (!yaml.error.isEmpty()) {
        reportFailure(yaml.error, 50);
        return false;
    }
    const QStringList folders = imageFolders(folder);
    if (folders.isEmpty()) {
        reportFailure(QStringLiteral("Error: no 'train/images' or 'valid/images' folder found"), 50);
        return false;
    }

    // Filled by createYoloImageset(): class number to state id here, state id to component in
    // m_componentOfState. importImage() needs both to store a box.
    std::map<int, int> classStates;
    QString failure;
    std::unique_ptr<ImagesetRecord> imageset(
        createYoloImageset(datasetName, yaml.names, classStates, m_componentOfState, failure, &m_report));
    if (!imageset) {
        reportFailure(failure, 50);
        return false;
    }

    // All paths are collected up front, which gives the progress signal a fixed total. They are
    // relative to the dataset and start with a slash, as importImage() expects.
    QStringList paths;
    for (const QString& rel : folders)
        for (const QString& f : QDir(folder + rel).entryList(QDir::Files | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase))
            paths << rel + QLatin1Char('/') + f;
    qDebug() << "Images count:" << paths.size();

    m_failure.clear();
    ImportBatch batch;
    for (int i = 0; i < paths.size(); ++i) {
        if (cancelRequested())
            break;
        batch.begin();
        if (!importImage(paths[i], folder, imageset->id, classStates)) {
            // An empty message means that only this image was left out; the loop goes on and the
            // batch still ticks.
            if (!m_failure.isEmpty()) {
                // The open batch is committed before the imageset is discarded; if the commit
                // fails, its error is the one reported.
                if (!batch.commit())
                    m_failure = batch.failure();
                // A failed import leaves no imageset behind.
                discardImportImageset(imageset->key);
                reportFailure(m_failure, 50);
                return false;
            }
            std::cout << paths[i].toStdString() << " could not be imported." << std::endl;
        }
        if (!batch.tick()) {
            discardImportImageset(imageset->key);
            reportFailure(batch.failure(), 50);
            return false;
        }
        emit SignalImportProgress(0, paths.size(), i + 1);
    }
    // Also reached after a cancel, so the images imported up to then are committed.
    if (!batch.commit()) {
        discardImportImageset(imageset->key);
        reportFailure(batch.failure(), 50);
        return false;
    }
    m_report.writeVerboseLog();
    // Fails only when there were files and none could be stored. Folders without files, or a
    // cancel before the first image, still end as a success.
    if (!paths.isEmpty() && m_report.imagesStored() == 0 && !cancelRequested()) {
        discardImportImageset(imageset->key);
        reportFailure(noImageTaken(m_report), 50);
        return false;
    }
    endImportNote();
    emit SignalImportFinished();
    return true;
}

bool YoloV5Importer::importImage(QString relativePath, QString folder, int imagesetId,
                                 std::map<int, int>& classStates)
{
    // The leading slash must go: QDir::filePath() returns an absolute path unchanged instead of
    // joining it to the folder.
    const QString rel = relativePath.mid(1);
    QString imagePath;
    if (locateInsideFolder(folder, rel, imagePath) == DatasetFile::LinkOutside) {
        m_report.skip(ImportReport::File, skipReason::kLinkOutside, QDir(folder).filePath(rel));
        return false;
    }
    const QString labelRel = labelPathOf(relativePath).mid(1);
    QString labelPath;
    DatasetFile label = locateInsideFolder(folder, labelRel, labelPath);
    if (label == DatasetFile::Missing) {
        // Fixed suffixes match without case too.
        const QFileInfo wanted(QDir(folder).filePath(labelRel));
        const QString found = findFileNoCase(wanted.path(), wanted.fileName());
        // This file was found without locateInsideFolder(), so its location has to be checked here
        // before its path is used.
        if (!found.isEmpty())
            label = pathLiesInside(found, folder) ? DatasetFile::Found : DatasetFile::LinkOutside;
        if (label == DatasetFile::Found)
            labelPath = found;
    }
    if (label == DatasetFile::LinkOutside) {
        m_report.skip(ImportReport::File, skipReason::kLinkOutside,
                      QDir(folder).filePath(labelRel));
        return false;
    }
    QStringList lines;
    // The labels are read before the image is stored, so an image without a readable label file
    // leaves nothing in the imageset.
    if (imagePath.isEmpty() || !readTextLines(labelPath, lines)) {
        qDebug() << "Cannot open YOLO V5 Annotation txt file:" << labelPath;
        return false;
    }
    const QString name = relativePath.mid(relativePath.lastIndexOf(QLatin1Char('/')) + 1);
    IntakeError why;
    std::unique_ptr<ImageRecord> image(
        addImageToImageset(name.toStdString(), imagePath.toStdString(), imagesetId, 1, &why));
    if (!image) {
        // A picture that could not be written ends the import; one that is
        // no picture is left out with its boxes, and told.
        if (why.stopsImport()) {
            m_failure = why.text();
            return false;
        }
        m_report.skip(ImportReport::File, skipReason::kUnreadable, imagePath);
        // The skip is already in the report; true keeps the caller from logging this image a
        // second time.
        return true;
    }
    m_report.imageStored();
    const double W = image->width, H = image->height;
    for (const QString& line : lines) {
        YoloBox box;
        // Lines that do not parse are passed over before counting, so they do not appear as given
        // annotations.
        if (!parseYoloLine(line, box))
            continue;
        m_report.annotationGiven();
        auto cls = classStates.find(box.cls);
        // The image is already stored at this point; setting m_failure makes the caller discard
        // the whole imageset, not just this image.
        if (cls == classStates.end()) {
            m_failure = QStringLiteral("Error: %1: class %2 is not in 'data.yaml'")
                            .arg(relativePath.mid(1))
                            .arg(box.cls);
            return false;
        }
        std::vector<GeometryHelper::Point> ring;
        for (const auto& c : yoloCorners(box, W, H))
            ring.emplace_back(c.first, c.second);
        const GeometryHelper::Polygon polygon(ring);
        const ShapeFault fault = shapeFault(polygon);
        // A faulty shape costs only its own line; the image and its other boxes stay.
        if (fault != ShapeFault::None) {
            m_report.skip(ImportReport::LabelLine, shapeFaultReason(fault), labelPath);
            continue;
        }
        // Only a positive result counts as stored, so the report can show fewer boxes stored than
        // given.
        if (m_rois.add(image->id, m_componentOfState[cls->second], cls->second, "poly",
                           polygon, false, false) > 0)
            m_report.annotationStored();
    }
    return true;
}

} // namespace ImportExport
