#pragma once
#include "datasets/formats/DatasetExporter.h"

namespace ImportExport {

// Writes a YOLOv3 training folder: "obj.names", "obj.data", "train.txt",
// "valid.txt", the folder "backup", a label file per image and, on request,
// the images.
class YoloV3Exporter : public DatasetExporter
{
    Q_OBJECT
public:
    explicit YoloV3Exporter(QObject* parent = nullptr);

    bool exportDataset(std::string imagesetKey, QStringList roiGroups, std::string targetPath,
                       bool copyImages) override;
    bool exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                              QVector<int> imageIds, std::string targetPath,
                              bool copyImages) override;

    QStringList writeObjNames(QStringList roiGroups, std::string targetPath,
                              std::string imagesetKey, QVector<int> imageIds);
    void writeObjData(int classCount, std::string targetPath);

private:
    void run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>& ids, bool restrict, const std::string& targetPath, bool copy);
};

} // namespace ImportExport
