/*
 * Exports an imageset as a YOLOv5 tree with separate training and validation folders and a YAML
 * file naming the classes. run() first assigns each image to a split, claims its file names and
 * gathers all output paths for mayReplace(). Only then does writeDataYaml() create the folders and
 * return the class list, which the label lines of the second pass depend on. Both passes derive
 * the split from the same assign_type, and names are matched to images by index.
 */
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

namespace {
const char* const kYamlFile = "data.yaml";
}

YoloV5Exporter::YoloV5Exporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloV5Exporter::writeDataYaml(QStringList roiGroups, std::string targetPath,
                                          std::string imagesetKey, QVector<int> imageIds)
{
    const QString target = QString::fromStdString(targetPath);
    const QString yamlPath = outputPathInside(target, kYamlFile);
    if (!yamlPath.isEmpty())
        QFile::remove(yamlPath);
    const QDir dir(target);
    // Parents are listed before their children, so each folder is created inside one that already
    // exists. One failure returns an empty list before any YAML is written.
    for (const char* sub : {"train", "train/images", "train/labels", "valid", "valid/images",
                            "valid/labels"})
        if (!makeFolder(dir.filePath(QString::fromLatin1(sub))))
            return QStringList();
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
    // Each name is quoted because the list is written in brackets with commas between entries; a
    // comma inside a class name must not split it.
    QStringList quoted;
    for (const QString& c : classes)
        quoted << yamlQuoted(c);
    // The names are filled in by the last arg() call, so text such as "%1" in a class name is not
    // taken for a placeholder.
    writeFile(yamlPath, QStringLiteral("train: ../train/images\nval: ../valid/images\n\nnc: %1\n"
                                       "names: [%2]")
                            .arg(classes.size())
                            .arg(quoted.join(QStringLiteral(", ")))
                            .toUtf8());
    return classes;
}

void YoloV5Exporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                         const QVector<int>& ids, bool restrict, const std::string& targetPath,
                         bool copy)
{
    const QString target = QString::fromStdString(targetPath);
    if (!checkTarget(target))
        return;
    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    // Each split is its own pair of folders, so names only collide within one.
    QSet<QString> takenTrain, takenValid;
    std::vector<YoloOutputNames> names;
    QStringList outputs{outputPathInside(target, kYamlFile)};
    for (const auto& image : images) {
        if (exportStopRequested())
            break;
        const bool valid = goesToValidation(image->assign_type);
        const QString split = target + (valid ? QStringLiteral("/valid") : QStringLiteral("/train"));
        // An "a.jpg" in each split can keep its name in both. Nothing is reserved, since
        // "data.yaml" lies outside the label and image folders.
        names.push_back(claimYoloNames(valid ? takenValid : takenTrain, QSet<QString>(),
                                       QString::fromStdString(image->name)));
        // The entry stays in names although the image is left out, which keeps the index in step
        // with images for the second pass.
        if (names.back().labelName.isEmpty())
            continue;
        outputs << outputPathInside(split + "/labels", names.back().labelName);
        if (copy)
            outputs << outputPathInside(split + "/images", names.back().imageName);
    }
    // Asked before writeDataYaml(), whose first act is to delete the old YAML file.
    if (!mayReplace(target, outputs))
        return;

    const QStringList classes = writeDataYaml(roiGroups, targetPath, imagesetKey, ids);
    if (stopped())
        return;
    int written = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageRecord& image = *images[i];
        const QString split =
            target + (goesToValidation(image.assign_type) ? QStringLiteral("/valid")
                                                          : QStringLiteral("/train"));
        if (!names[i].labelName.isEmpty()) {
            const QString labelPath = outputPathInside(split + "/labels", names[i].labelName);
            std::cout << "YOLO V5 Created file: " << labelPath.toStdString() << std::endl;
            QString text;
            // When there are no label lines the file is still written, empty. YoloV5Importer
            // leaves out an image whose label file it cannot read.
            for (const QString& line : yoloLabelLines(image, roiGroups, classes))
                text += line + '\n';
            if (!writeFile(labelPath, text.toUtf8()))
                return;
            if (copy) {
                const QString copyPath = outputPathInside(split + "/images", names[i].imageName);
                qDebug() << "YOLO v5 image path" << copyPath;
                if (!copyImage(image, copyPath))
                    return;
            }
        }
        // Images left out for lack of a name count as well, so progress follows the position in
        // the list.
        emit SignalExportProgress(0, total, ++written);
    }
    emit SignalExportFinished();
}

} // namespace ImportExport
