#pragma once
#include "datasets/formats/FolderImporter.h"
#include "storage/ImageIntake.h"

#include <map>

namespace ImportExport {

// Most class folders one classification dataset may have.
inline constexpr int kMaxClassFolders = 50;

// Reads a folder with one subfolder per class into one new imageset: one
// component named after the dataset folder, one state per class folder, and
// for every image one locked whole-image ROI in the state of its class.
class ClsImporter : public FolderImporter
{
    Q_OBJECT
public:
    explicit ClsImporter(QObject* parent = nullptr);

    bool importFolder(QString folder) override;

    // Stores one image of a class with its whole-image ROI; false when the
    // image could not be stored (why tells it, when given).
    bool importImage(const QString& fileName, const QString& classFolder, int imagesetId,
                     int componentId, const std::map<int, int>& classStates, int classIndex,
                     IntakeError* why = nullptr);
};

} // namespace ImportExport
