#pragma once
#include "datasets/formats/YoloCommon.h"

namespace ImportExport {

// A YOLOv3 training folder: "obj.names" (or "classes.txt"), the images and
// a label file each.
class YoloV3Importer : public YoloFlatImporter
{
    Q_OBJECT
public:
    explicit YoloV3Importer(QObject* parent = nullptr);
    bool importFolder(QString folder) override;

protected:
    bool readClassLines(const QString& folder, QStringList& lines) override;
};

} // namespace ImportExport
