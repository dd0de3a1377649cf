#pragma once
#include "datasets/formats/YoloCommon.h"

namespace ImportExport {

// Writes "data.yaml" and the splits train and valid, each with its images
// and labels folder.
class YoloV5Exporter : public YoloExporter
{
    Q_OBJECT
public:
    explicit YoloV5Exporter(QObject* parent = nullptr);

    // Creates the folder tree, writes "data.yaml" and returns the class list.
    QStringList writeDataYaml(QStringList roiGroups, std::string targetPath,
                              std::string imagesetKey, QVector<int> imageIds);

private:
    void run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>& ids, bool restrict, const std::string& targetPath,
             bool copy) override;
};

} // namespace ImportExport
