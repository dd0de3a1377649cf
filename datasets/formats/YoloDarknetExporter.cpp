/*
 * Exports one flat folder: the class list first, then per image a label file and, if asked for, a
 * copy of the picture. Output names are claimed for all images before anything is written, so
 * mayReplace can judge the whole set of paths at once. The class list must be built before the
 * label lines, whose class numbers are positions in it. A failed write ends the run without the
 * finished signal.
 */
#include "datasets/formats/YoloDarknetExporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/YoloCommon.h"

#include <iostream>

namespace ImportExport {

namespace {
const char* const kLabelsFile = "darknet.labels";
}

YoloDarknetExporter::YoloDarknetExporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloDarknetExporter::writeDarknetLabels(QStringList roiGroups, std::string targetPath,
                                                    std::string imagesetKey,
                                                    QVector<int> imageIds)
{
    const QStringList classes = yoloClassList(imagesetKey, roiGroups, imageIds);
    // The result of writeFile is not looked at here; run() asks stopped() right after the call.
    writeFile(outputPathInside(QString::fromStdString(targetPath), kLabelsFile),
              classes.join(QLatin1Char('\n')).toUtf8());
    return classes;
}

void YoloDarknetExporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                              const QVector<int>& ids, bool restrict,
                              const std::string& targetPath, bool copy)
{
    const QString target = QString::fromStdString(targetPath);
    if (!checkTarget(target))
        return;
    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    const QSet<QString> reserved{QString(kLabelsFile)};
    QSet<QString> taken;
    std::vector<YoloOutputNames> names;
    QStringList outputs{outputPathInside(target, kLabelsFile)};
    for (const auto& image : images) {
        // A refused name still adds an empty entry, so names[i] always belongs to images[i].
        names.push_back(claimYoloNames(taken, reserved, QString::fromStdString(image->name)));
        if (names.back().labelName.isEmpty())
            continue;
        outputs << outputPathInside(target, names.back().labelName);
        if (copy)
            outputs << outputPathInside(target, names.back().imageName);
    }
    if (!mayReplace(target, outputs))
        return;

    const QStringList classes = writeDarknetLabels(roiGroups, targetPath, imagesetKey, ids);
    if (stopped())
        return;
    int written = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        if (exportStopRequested())
            break;
        const ImageRecord& image = *images[i];
        if (!names[i].labelName.isEmpty()) {
            const QString labelPath = outputPathInside(target, names[i].labelName);
            std::cout << "YOLO Created file: " << labelPath.toStdString()
                      << withoutExtension(names[i].labelName).toStdString() << std::endl;
            QString text;
            // yoloLabelLines gives an empty line for an unusable ROI, and it is written too.
            for (const QString& line : yoloLabelLines(image, roiGroups, classes))
                text += line + '\n';
            if (!writeFile(labelPath, text.toUtf8()))
                return;
            if (copy && !copyImage(image, outputPathInside(target, names[i].imageName)))
                return;
        }
        // Images with a refused name count as progress as well.
        emit SignalExportProgress(0, total, ++written);
    }
    // A stop request breaks out of the loop and still arrives here.
    emit SignalExportFinished();
}

} // namespace ImportExport
