#pragma once
#include "datasets/formats/DatasetExporter.h"
#include "datasets/formats/ExportRows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <climits>
#include <map>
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

private:
    bool run(const std::string& imagesetKey, const QStringList& roiGroups,
             const QVector<int>* selected, const std::string& targetPath, bool copyImages);
    void prepareFolder(const QString& target, bool copyImages);
    void appendImages(const std::string& imagesetKey, const QStringList& roiGroups,
                      const QVector<int>* selected, const QString& target, bool copyImages,
                      QJsonArray& images, QJsonArray& annotations);
    void appendAnnotations(int imageRowId, int imageId, const QStringList& roiGroups,
                           QJsonArray& annotations);
    QJsonArray appendGeometry(const ExportRoi& roi);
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
    QSet<QString> m_copiedNames;
};

} // namespace ImportExport
