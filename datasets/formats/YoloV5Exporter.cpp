#include "datasets/formats/YoloV5Exporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/YoloCommon.h"
#include "datasets/formats/YoloV5Yaml.h"
#include "storage/ImagesetRows.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <iostream>

namespace ImportExport {

YoloV5Exporter::YoloV5Exporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloV5Exporter::writeDataYaml(QStringList roiGroups, std::string targetPath,
                                          std::string imagesetKey, QVector<int> imageIds)
{
    const QString target = QString::fromStdString(targetPath);
    const QString yamlPath = outputPathInside(target, QStringLiteral("data.yaml"));
    if (!yamlPath.isEmpty())
        QFile::remove(yamlPath);
    QDir dir(target);
    if (dir.exists())
        for (const char* sub : {"train", "train/images", "train/labels", "valid", "valid/images",
                                "valid/labels"})
            dir.mkdir(QString::fromLatin1(sub));
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetByKey(imagesetKey));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!imageset)
        return QStringList();
    QStringList roiNames;
    for (const QString& g : roiGroups)
        if (!g.isEmpty())
            roiNames << g;
    const QStringList classes = yoloClassList(imagesetKey, roiNames, imageIds);
    QStringList quoted;
    for (const QString& c : classes)
        quoted << yamlQuoted(c);
    writeTextFile(yamlPath, QStringLiteral("train: ../train/images\nval: ../valid/images\n\nnc: %1\n"
                                           "names: [%2]")
                                .arg(classes.size())
                                .arg(quoted.join(QStringLiteral(", "))));
    return classes;
}

void YoloV5Exporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                         const QVector<int>& ids, bool restrict, const std::string& targetPath,
                         bool copy)
{
    const QStringList classes = writeDataYaml(roiGroups, targetPath, imagesetKey, ids);
    const QString target = QString::fromStdString(targetPath);
    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    // Each split is its own pair of folders, so names only collide within one.
    QSet<QString> takenTrain, takenValid;
    int written = 0;
    for (const auto& image : images) {
        if (exportStopRequested())
            break;
        const bool valid = goesToValidation(image->assign_type);
        const QString split = valid ? QStringLiteral("valid") : QStringLiteral("train");
        const YoloOutputNames names =
            claimYoloNames(valid ? takenValid : takenTrain, QString::fromStdString(image->name));
        if (!names.labelName.isEmpty()) {
            const QString labelPath = outputPathInside(target + '/' + split + "/labels", names.labelName);
            std::cout << "YOLO V5 Created file: " << labelPath.toStdString() << std::endl;
            QString text;
            for (const QString& line : yoloLabelLines(*image, roiGroups, classes))
                text += line + '\n';
            writeTextFile(labelPath, text);
            if (copy) {
                const QString imageFolder = target + '/' + split + "/images";
                qDebug() << "YOLO v5 image path" << QDir(imageFolder).filePath(names.imageName);
                copyExportImage(*image, imageFolder, names.imageName);
            }
        }
        emit SignalExportProgress(0, total, ++written);
    }
    emit SignalExportFinished();
}

} // namespace ImportExport
