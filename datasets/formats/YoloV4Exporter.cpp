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

YoloV4Exporter::YoloV4Exporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloV4Exporter::writeClassesFile(QStringList roiGroups, std::string targetPath,
                                             std::string imagesetKey, QVector<int> imageIds)
{
    const QString path =
        outputPathInside(QString::fromStdString(targetPath), QStringLiteral("_classes.txt"));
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
    writeTextFile(path, classes.join(QLatin1Char('\n')));
    return classes;
}

QString YoloV4Exporter::boxText(std::string wkt)
{
    WktBounds b;
    if (!wktBounds(wkt, b))
        return QString();
    return shortNumber(b.left) + ',' + shortNumber(b.top) + ',' + shortNumber(b.right - b.left) +
           ',' + shortNumber(b.bottom - b.top) + ',';
}

void YoloV4Exporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                         const QVector<int>& ids, bool restrict, const std::string& targetPath,
                         bool copy)
{
    const QStringList classes = writeClassesFile(roiGroups, targetPath, imagesetKey, ids);
    const QString target = QString::fromStdString(targetPath);
    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    QString text;
    QSet<QString> taken;
    int written = 0;
    for (const auto& image : images) {
        if (exportStopRequested())
            break;
        QString name = QString::fromStdString(image->name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        // One line per image: a name met twice gets a suffix, as its copy does.
        const YoloOutputNames names = claimYoloNames(taken, name);
        if (!names.imageName.isEmpty()) {
            QString line = names.imageName;
            for (const ExportRoi& roi : exportRoisOfImage(image->id)) {
                if (!roi.groupExists || !roi.stateExists ||
                    !namesComponent(roiGroups, roi.groupName))
                    continue;
                if (!roi.hasGeometry || (roi.geometryType != "poly" && roi.geometryType != "rect"))
                    continue;
                const QString box = boxText(roi.wkt);
                if (box.isEmpty())
                    continue;
                line += ' ' + box +
                        QString::number(classes.indexOf(classNameOf(roi.groupName, roi.stateName)));
            }
            text += line + '\n';
            if (copy) {
                qDebug() << "YOLO V4 image path" << QDir(target).filePath(names.imageName);
                copyExportImage(*image, target, names.imageName);
            }
        }
        emit SignalExportProgress(0, total, ++written);
    }
    const QString annotations = outputPathInside(target, QStringLiteral("_annotations.txt"));
    writeTextFile(annotations, text);
    std::cout << "YOLO V4 Created file: " << annotations.toStdString() << std::endl;
    emit SignalExportFinished();
}

} // namespace ImportExport
