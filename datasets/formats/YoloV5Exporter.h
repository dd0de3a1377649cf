#pragma once
#include "datasets/formats/DatasetExporter.h"

namespace ImportExport {

// Writes "data.yaml" and the splits train and valid, each with its images
// and labels folder.
class YoloV5Exporter : public DatasetExporter
{
    Q_OBJECT
public:
    explicit YoloV5Exporter(QObject* parent = nullptr);

    bool exportDataset(std::string imagesetKey, QStringList roiGroups, std::string targetPath,
                       bool copyImages) override;
    bool exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                              QVector<int> imageIds, std::string targetPath,
                              bool copyImages) override;

    // Creates the folder tree, writes "data.yaml" and returns the class list.
    QStringList writeDataYaml(QStringList roiGroups, std::string targetPath,
                              std::string imagesetKey, QVector<int> imageIds);

private:
    void run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>& ids, bool restrict, const std::string& targetPath, bool copy);
};

} // namespace ImportExport
