#pragma once
#include "datasets/formats/DatasetExporter.h"

namespace ImportExport {

// Writes "darknet.labels", a label file per image and, on request, the images.
class YoloDarknetExporter : public DatasetExporter
{
    Q_OBJECT
public:
    explicit YoloDarknetExporter(QObject* parent = nullptr);

    bool exportDataset(std::string imagesetKey, QStringList roiGroups, std::string targetPath,
                       bool copyImages) override;
    bool exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                              QVector<int> imageIds, std::string targetPath,
                              bool copyImages) override;

    // Builds the class list, writes it to "darknet.labels" and returns it.
    QStringList writeDarknetLabels(QStringList roiGroups, std::string targetPath,
                                   std::string imagesetKey, QVector<int> imageIds);

private:
    void run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>& ids, bool restrict, const std::string& targetPath, bool copy);
};

} // namespace ImportExport
