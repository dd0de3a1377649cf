#pragma once
#include "datasets/formats/YoloCommon.h"

namespace ImportExport {

// A folder with a "*.labels" class file, the images and a label file each.
class YoloDarknetImporter : public YoloFlatImporter
{
    Q_OBJECT
public:
    explicit YoloDarknetImporter(QObject* parent = nullptr);
    bool importFolder(QString folder) override;

protected:
    bool readClassLines(const QString& folder, QStringList& lines) override;
};

} // namespace ImportExport
