#pragma once
#include "datasets/formats/FolderImporter.h"

#include <map>

namespace ImportExport {

// A folder with "data.yaml" and the splits train and valid, each with an
// images and a labels folder (or images/<split> beside labels/<split>).
class YoloV5Importer : public FolderImporter
{
    Q_OBJECT
public:
    explicit YoloV5Importer(QObject* parent = nullptr);
    bool importFolder(QString folder) override;

    // One image (path relative to the folder, such as "/train/images/a.jpg")
    // with the boxes of its label file; false when there is no label file.
    bool importImage(QString relativePath, QString folder, int imagesetId,
                     std::map<int, int>& classStates);

private:
    std::map<int, int> m_componentOfState;
    QString m_failure;
};

} // namespace ImportExport
