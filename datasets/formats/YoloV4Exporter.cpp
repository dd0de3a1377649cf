/*
 * Exports an imageset into one flat folder: a class list, an annotations file with pixel boxes
 * and, if wanted, image copies. run() makes two passes over the images: the first claims output
 * names and gathers the paths to be written, the second builds the annotation lines and copies.
 * Between them mayReplace() has to agree and writeClassesFile() returns the class list, whose
 * order gives the class numbers. Names and images are matched by index, so an entry is kept even
 * for an image that is left out.
 */
#include "datasets/formats/YoloV4Exporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ExportRows.h"
#include "datasets/formats/YoloCommon.h"
#include "storage/ImagesetRows.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <iostream>

namespace ImportExport {

namespace {
const char* const kClassesFile = "_classes.txt";
const char* const kAnnotationsFile = "_annotations.txt";
} // namespace

YoloV4Exporter::YoloV4Exporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloV4Exporter::writeClassesFile(QStringList roiGroups, std::string targetPath,
                                             std::string imagesetKey, QVector<int> imageIds)
{
    // The old list is removed before the imageset lookup, so a failed lookup does not leave
    // classes of an earlier export behind.
    const QString path = outputPathInside(QString::fromStdString(targetPath), kClassesFile);
    if (!path.isEmpty())
        QFile::remove(path);
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetByKey(imagesetKey));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!imageset)
        return QStringList();
    const QStringList classes = yoloClassList(imagesetKey, roiGroups, imageIds);
    writeFile(path, classes.join(QLatin1Char('\n')).toUtf8());
    return classes;
}

QString YoloV4Exporter::boxText(std::string wkt)
{
    return boxText(wkt, QSize());
}

QString YoloV4Exporter::boxText(const std::string& wkt, const QSize& imageSize)
{
    WktBounds b;
    if (!exportableBounds(wkt, imageSize, b))
        return QString();
    // Bounds from 10,20 to 110,70 give the parts 10, 20, 100 and 50. The trailing comma is wanted:
    // run() appends the class number directly.
    return shortNumber(b.left) + ',' + shortNumber(b.top) + ',' + shortNumber(b.right - b.left) +
           ',' + shortNumber(b.bottom - b.top) + ',';
}

void YoloV4Exporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                         const QVector<int>& ids, bool restrict, const std::string& targetPath,
                         bool copy)
{
    const QString target = QString::fromStdString(targetPath);
    if (!checkTarget(target))
        return;
    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    const QSet<QString> reserved{kClassesFile, kAnnotationsFile};
    QSet<QString> taken;
    std::vector<YoloOutputNames> names;
    QStringList outputs{outputPathInside(target, kClassesFile),
                        outputPathInside(target, kAnnotationsFile)};
    for (const auto& image : images) {
        if (exportStopRequested())
            break;
        QString name = QString::fromStdString(image->name);
        // Spaces separate the boxes of an annotation line, so a name containing one would be cut
        // there when the line is read back.
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        // One line per image: a name met twice gets a suffix, as its copy does.
        names.push_back(claimYoloNames(taken, reserved, name));
        if (copy && !names.back().imageName.isEmpty())
            outputs << outputPathInside(target, names.back().imageName);
    }
    // This has to come before writeClassesFile(), which already deletes the old classes file.
    if (!mayReplace(target, outputs))
        return;

    const QStringList classes = writeClassesFile(roiGroups, targetPath, imagesetKey, ids);
    if (stopped())
        return;
    QString text;
    int written = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageRecord& image = *images[i];
        if (!names[i].imageName.isEmpty()) {
            QString line = names[i].imageName;
            QSize size;
            bool sizeRead = false;
            for (const ExportRoi& roi : exportRoisOfImage(image.id)) {
                if (!roi.groupExists || !roi.stateExists ||
                    !namesComponent(roiGroups, roi.groupName))
                    continue;
                if (!roi.hasGeometry || (roi.geometryType != "poly" && roi.geometryType != "rect"))
                    continue;
                // The size is looked up once, at the first region that passes the filters; the
                // flag also prevents a second try after an unusable result.
                if (!sizeRead) {
                    size = imageFileSize(image.path); // clamps the boxes when known
                    sizeRead = true;
                }
                const QString box = boxText(roi.wkt, size);
                if (box.isEmpty())
                    continue;
                line += ' ' + box +
                        QString::number(classes.indexOf(classNameOf(roi.groupName, roi.stateName)));
            }
            // An image without exportable regions still gets a line with just its name, which the
            // importer takes as an image without boxes.
            text += line + '\n';
            if (copy) {
                const QString copyPath = outputPathInside(target, names[i].imageName);
                qDebug() << "YOLO V4 image path" << copyPath;
                if (!copyImage(image, copyPath))
                    return;
            }
        }
        emit SignalExportProgress(0, total, ++written);
    }
    // The lines are collected in memory and written last, so a failed image copy returns before
    // this file is touched.
    const QString annotations = outputPathInside(target, kAnnotationsFile);
    if (!writeFile(annotations, text.toUtf8()))
        return;
    std::cout << "YOLO V4 Created file: " << annotations.toStdString() << std::endl;
    emit SignalExportFinished();
}

} // namespace ImportExport
