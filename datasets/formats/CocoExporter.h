#pragma once
#include "datasets/formats/DatasetExporter.h"
#include "datasets/formats/ExportRows.h"
#include "storage/Records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <climits>
#include <map>
#include <memory>
#include <vector>
#include <string>

namespace ImportExport {

// Writes an imageset, or some of its images, as a COCO dataset: one
// "annotations.json" and, on request, the images in "JPEGImages". One
// object serves one export: its category numbering is never reset.
class CocoExporter : public DatasetExporter
{
    Q_OBJECT
public:
    explicit CocoExporter(QObject* parent = nullptr);

    bool exportDataset(std::string imagesetKey, QStringList roiGroups, std::string targetPath,
                       bool copyImages) override;
    bool exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                              QVector<int> imageIds, std::string targetPath,
                              bool copyImages) override;

    // Polygons of fewer than three points left out of the file.
    int shortRingsSkipped() const { return m_shortRingsSkipped; }

private:
    bool run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>* selected, const std::string& targetPath, bool copyImages);
    // Asks before replacing what an earlier export left, then clears it.
    bool prepareFolder(const QString& target, bool copyImages, const std::vector<QString>& names);
    bool appendImages(const std::vector<std::unique_ptr<ImageRecord>>& rows,
                      const std::vector<QString>& names, const QStringList& roiGroups,
                      const QString& target, bool copyImages, QJsonArray& images,
                      QJsonArray& annotations);
    void appendAnnotations(int imageRowId, int imageId, const QSize& imageSize,
                           const QStringList& roiGroups, QJsonArray& annotations);
    // False when the ROI's coordinates are no usable numbers.
    bool appendGeometry(const ExportRoi& roi, const QSize& imageSize, QJsonArray& numbers);
    QJsonArray categoriesArray() const;
    static QJsonObject infoObject();
    static QJsonArray licencesArray();

    double m_area = 0.0;
    int m_maxX = INT_MIN;
    int m_minX = INT_MAX;
    int m_maxY = INT_MIN;
    int m_minY = INT_MAX;
    int m_categoryCounter = -1;

    std::map<std::string, int> m_categoryIds; // state key -> category id, one export
    int m_annotationId = 0;
    int m_shortRingsSkipped = 0;
    QSet<QString> m_copiedNames;
};

} // namespace ImportExport
