#pragma once
#include "datasets/formats/YoloCommon.h"

namespace ImportExport {

// Writes "darknet.labels", a label file per image and, on request, the images.
class YoloDarknetExporter : public YoloExporter
{
    Q_OBJECT
public:
    explicit YoloDarknetExporter(QObject* parent = nullptr);

    // Builds the class list, writes it to "darknet.labels" and returns it.
    QStringList writeDarknetLabels(QStringList roiGroups, std::string targetPath,
                                   std::string imagesetKey, QVector<int> imageIds);

private:
    void run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>& ids, bool restrict, const std::string& targetPath,
             bool copy) override;
};

} // namespace ImportExport
