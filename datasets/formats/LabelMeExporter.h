#pragma once
#include "datasets/formats/DatasetExporter.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

#include "storage/Records.h"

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
    // One image's outputs, named before anything is written.
    struct Planned
    {
        std::unique_ptr<ImageRecord> image;
        QString copyName; // empty without copying
        QString jsonName; // empty when the image's name is refused
    };
    Planned plan(int imageId, const QString& target, bool copyImages);
    QStringList outputsOf(const std::vector<Planned>& planned, const QString& target) const;
    bool writeImage(const Planned& planned, const QStringList& roiGroups, const QString& target,
                    const Options& options);
    // A new target folder starts a new export.
    void useTarget(const QString& target);

    // Names written by this exporter in each target folder, so that two
    // images never write the same output (a.jpg and a.png both give a.json).
    QSet<QString> m_written;
    QString m_writtenFolder;
    bool m_started = false;
};

} // namespace ImportExport
