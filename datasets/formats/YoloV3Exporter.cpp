/*
 * Exports the YOLOv3 folder: class names, a data file that points to the lists, a label file per
 * image with an optional copy, and last the training and validation lists. Names are claimed and
 * mayReplace is asked before the first write. The class list comes first because its size goes
 * into the data file and its order gives the class numbers in the label lines. The lists grow in
 * memory during the loop, so a failed write in it leaves them unwritten and the finished signal
 * unsent.
 */
#include "datasets/formats/YoloV3Exporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/YoloCommon.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace ImportExport {

namespace {
const char* const kNamesFile = "obj.names";
const char* const kDataFile = "obj.data";
const char* const kTrainList = "train.txt";
const char* const kValidList = "valid.txt";
const char* const kBackupFolder = "backup";
} // namespace

YoloV3Exporter::YoloV3Exporter(QObject* parent) : YoloExporter(parent) {}

QStringList YoloV3Exporter::writeObjNames(QStringList roiGroups, std::string targetPath,
                                          std::string imagesetKey, QVector<int> imageIds)
{
    const QStringList classes = yoloClassList(imagesetKey, roiGroups, imageIds);
    writeFile(outputPathInside(QString::fromStdString(targetPath), kNamesFile),
              classes.join(QLatin1Char('\n')).toUtf8());
    return classes;
}

void YoloV3Exporter::writeObjData(int classCount, std::string targetPath)
{
    // The list and class file names are spelled out in this text, so a change to the constants
    // above has to be made here too.
    writeFile(outputPathInside(QString::fromStdString(targetPath), kDataFile),
              QStringLiteral("classes=%1\ntrain=train.txt\nvalid=valid.txt\nnames=obj.names\n"
                             "backup=backup/")
                  .arg(classCount)
                  .toUtf8());
}

void YoloV3Exporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                         const QVector<int>& ids, bool restrict, const std::string& targetPath,
                         bool copy)
{
    const QString target = QString::fromStdString(targetPath);
    if (!checkTarget(target))
        return;
    int total = 0;
    const auto images = exportImages(imagesetKey, ids, restrict, &total);
    // The image lists are label-named files too: an image "train" must not
    // write its labels into them.
    const QSet<QString> reserved{kNamesFile, kDataFile, kTrainList, kValidList, kBackupFolder};
    QSet<QString> taken;
    std::vector<YoloOutputNames> names;
    QStringList outputs;
    for (const char* fixed : {kNamesFile, kDataFile, kTrainList, kValidList})
        outputs << outputPathInside(target, fixed);
    for (const auto& image : images) {
        // An image "backup" without an extension clashes with the folder name and becomes
        // "backup_2". A refused name still adds an empty entry, so names and images keep the same
        // index.
        names.push_back(claimYoloNames(taken, reserved, QString::fromStdString(image->name)));
        if (names.back().labelName.isEmpty())
            continue;
        outputs << outputPathInside(target, names.back().labelName);
        if (copy)
            outputs << outputPathInside(target, names.back().imageName);
    }
    if (!mayReplace(target, outputs))
        return;

    const QStringList classes = writeObjNames(roiGroups, targetPath, imagesetKey, ids);
    writeObjData(classes.size(), targetPath);
    if (!QFileInfo(QDir(target).filePath(kBackupFolder)).isDir()) // nothing is written into it
        makeFolder(outputPathInside(target, kBackupFolder));
    // The steps above do not hand back their results, so a failure in them is caught here, before
    // the loop.
    if (stopped())
        return;

    QString train, valid;
    int written = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        if (exportStopRequested())
            break;
        const ImageRecord& image = *images[i];
        ++written;
        if (!names[i].labelName.isEmpty()) {
            const QString labelPath = outputPathInside(target, names[i].labelName);
            std::cout << "YOLO V3 Created file: " << labelPath.toStdString() << std::endl;
            QString text;
            for (const QString& line : yoloLabelLines(image, roiGroups, classes))
                text += line + '\n';
            if (!writeFile(labelPath, text.toUtf8()))
                return;
            if (copy) {
                const QString copyPath = outputPathInside(target, names[i].imageName);
                qDebug() << "YOLO v3 image path" << copyPath;
                if (!copyImage(image, copyPath))
                    return;
            }
            // A reference, so the appends below go into train or valid itself; types 2 and 3 go to
            // valid, the rest to train.
            QString& list = goesToValidation(image.assign_type) ? valid : train;
            // Bare image name without a folder, listed even when the pictures are not copied.
            list += names[i].imageName;
            if (written < total)
                list += '\n';
        }
        emit SignalExportProgress(0, total, written);
    }
    // The validation list is tried only after the training list was written.
    if (writeFile(outputPathInside(target, kTrainList), train.toUtf8()) &&
        writeFile(outputPathInside(target, kValidList), valid.toUtf8()))
        emit SignalExportFinished();
}

} // namespace ImportExport
