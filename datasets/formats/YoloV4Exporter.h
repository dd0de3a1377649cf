#pragma once
#include "datasets/formats/YoloCommon.h"

#include <QString>

namespace ImportExport {

// Writes "_classes.txt", "_annotations.txt" (boxes in pixels) and, on
// request, the images into one flat folder.
class YoloV4Exporter : public YoloExporter
{
    Q_OBJECT
public:
    explicit YoloV4Exporter(QObject* parent = nullptr);

    QStringList writeClassesFile(QStringList roiGroups, std::string targetPath,
                                 std::string imagesetKey, QVector<int> imageIds);
    // "x,y,w,h," of the bounding box of the WKT, in pixels; empty when a
    // coordinate is no usable number or the box has no area.
    QString boxText(std::string wkt);
    // The same with the box clamped to an image of that size (when valid).
    static QString boxText(const std::string& wkt, const QSize& imageSize);

private:
    void run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>& ids, bool restrict, const std::string& targetPath,
             bool copy) override;
};

} // namespace ImportExport
