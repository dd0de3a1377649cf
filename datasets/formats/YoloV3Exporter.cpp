#include "datasets/formats/YoloV3Exporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/YoloCommon.h"

#include <QDebug>
#include <QDir>

#include <iostream>

namespace ImportExport {

YoloV3Exporter::YoloV3Exporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloV3Exporter::writeObjNames(QStringList roiGroups, std::string targetPath,
                                          std::string imagesetKey, QVector<int> imageIds)
{
    const QStringList classes = yoloClassList(imagesetKey, roiGroups, imageIds);
    writeTextFile(outputPathInside(QString::fromStdString(targetPath), QStringLiteral("obj.names")),
                  classes.join(QLatin1Char('\n')));
    return classes;
}

void YoloV3Exporter::writeObjData(int classCount, std::string targetPath)
{
    writeTextFile(outputPathInside(QString::fromStdString(targetPath), QStringLiteral("obj.data")),
                  QStringLiteral("classes=%1\ntrain=train.txt\nvalid=valid.txt\nnames=obj.names\n"
                                 "backup=backup/")
                      .arg(classCount));
}

void YoloV3Exporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                         const QVector<int>& ids, bool restrict, const std::string& targetPath,
                         bool copy)
{
    const QStringList classes = writeObjNames(roiGroups, targetPath, imagesetKey, ids);
    writeObjData(classes.size(), targetPath);
    const QString target = QString::fromStdString(targetPath);
    if (QDir(target).exists())
        QDir(target).mkdir(QStringLiteral("backup"));

    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    QString train, valid;
    QSet<QString> taken;
    int written = 0;
    for (const auto& image : images) {
        if (exportStopRequested())
            break;
        const YoloOutputNames names = claimYoloNames(taken, QString::fromStdString(image->name));
        ++written;
        if (!names.labelName.isEmpty()) {
            const QString labelPath = outputPathInside(target, names.labelName);
            std::cout << "YOLO V3 Created file: " << labelPath.toStdString() << std::endl;
            QString text;
            for (const QString& line : yoloLabelLines(*image, roiGroups, classes))
                text += line + '\n';
            writeTextFile(labelPath, text);
            if (copy) {
                qDebug() << "YOLO v3 image path" << QDir(target).filePath(names.imageName);
                copyExportImage(*image, target, names.imageName);
            }
            QString& list = goesToValidation(image->assign_type) ? valid : train;
            list += names.imageName;
            if (written < total)
                list += '\n';
        }
        emit SignalExportProgress(0, total, written);
    }
    writeTextFile(outputPathInside(target, QStringLiteral("train.txt")), train);
    writeTextFile(outputPathInside(target, QStringLiteral("valid.txt")), valid);
    emit SignalExportFinished();
}

} // namespace ImportExport
