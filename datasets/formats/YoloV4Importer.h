#pragma once
#include "datasets/formats/FolderImporter.h"

#include <map>

namespace ImportExport {

// A flat folder with "_classes.txt", "_annotations.txt" (one line per image,
// boxes in pixels) and the images.
class YoloV4Importer : public FolderImporter
{
    Q_OBJECT
public:
    explicit YoloV4Importer(QObject* parent = nullptr);
    bool importFolder(QString folder) override;

    // Reads the annotation lines into the imageset; false when the file
    // cannot be opened or a box names a class that does not exist.
    bool importAnnotations(QString folder, int imagesetId, std::map<int, int>& classStates);

private:
    std::map<int, int> m_componentOfState;
    QString m_failure;
};

} // namespace ImportExport
