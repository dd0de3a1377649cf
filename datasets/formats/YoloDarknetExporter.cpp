#include "datasets/formats/YoloDarknetExporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/YoloCommon.h"

#include <iostream>

namespace ImportExport {

YoloDarknetExporter::YoloDarknetExporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloDarknetExporter::writeDarknetLabels(QStringList roiGroups, std::string targetPath,
                                                    std::string imagesetKey,
                                                    QVector<int> imageIds)
{
    const QStringList classes = yoloClassList(imagesetKey, roiGroups, imageIds);
    writeTextFile(outputPathInside(QString::fromStdString(targetPath),
                                   QStringLiteral("darknet.labels")),
                  classes.join(QLatin1Char('\n')));
    return classes;
}

void YoloDarknetExporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                              const QVector<int>& ids, bool restrict,
                              const std::string& targetPath, bool copy)
{
    const QStringList classes = writeDarknetLabels(roiGroups, targetPath, imagesetKey, ids);
    const QString target = QString::fromStdString(targetPath);
    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    QSet<QString> taken;
    int written = 0;
    for (const auto& image : images) {
        if (exportStopRequested())
            break;
        const YoloOutputNames names = claimYoloNames(taken, QString::fromStdString(image->name));
        if (!names.labelName.isEmpty()) {
            const QString labelPath = outputPathInside(target, names.labelName);
            std::cout << "YOLO Created file: " << labelPath.toStdString()
                      << withoutExtension(names.labelName).toStdString() << std::endl;
            QString text;
            for (const QString& line : yoloLabelLines(*image, roiGroups, classes))
                text += line + '\n';
            writeTextFile(labelPath, text);
            if (copy)
                copyExportImage(*image, target, names.imageName);
        }
        emit SignalExportProgress(0, total, ++written);
    }
    emit SignalExportFinished();
}

} // namespace ImportExport
