#pragma once
#include "datasets/formats/DatasetExporter.h"

#include <QSet>
#include <QString>

namespace ImportExport {

// Writes one LabelMe JSON file per image, optionally with the image files.
class LabelMeExporter : public DatasetExporter
{
    Q_OBJECT
public:
    explicit LabelMeExporter(QObject* parent = nullptr);

    bool exportDataset(std::string imagesetKey, QStringList roiGroups, std::string targetPath,
                       bool copyImages) override;
    // Writes the one image; the gallery calls it once per selected image
    // with the same exporter.
    bool exportSelectedImages(int imageId, QStringList roiGroups, std::string targetPath,
                              bool copyImages);
    // Each listed image as above.
    bool exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                              QVector<int> imageIds, std::string targetPath,
                              bool copyImages) override;

private:
    struct Options
    {
        bool wholeImageset = false;
        int usageType = 0;
    };
    void writeImage(int imageId, const QStringList& roiGroups, const QString& target,
                    bool copyImages, const Options& options);

    // Names written by this exporter in each target folder, so that two
    // images never write the same output (a.jpg and a.png both give a.json).
    QSet<QString> m_written;
    QString m_writtenFolder;
};

} // namespace ImportExport
