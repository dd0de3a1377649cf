#pragma once
#include "datasets/formats/YoloCommon.h"

namespace ImportExport {

// Writes a YOLOv3 training folder: "obj.names", "obj.data", "train.txt",
// "valid.txt", the folder "backup", a label file per image and, on request,
// the images.
class YoloV3Exporter : public YoloExporter
{
    Q_OBJECT
public:
    explicit YoloV3Exporter(QObject* parent = nullptr);

    QStringList writeObjNames(QStringList roiGroups, std::string targetPath,
                              std::string imagesetKey, QVector<int> imageIds);
    void writeObjData(int classCount, std::string targetPath);

private:
    void run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>& ids, bool restrict, const std::string& targetPath,
             bool copy) override;
};

} // namespace ImportExport
