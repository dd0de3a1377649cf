#include "datasets/formats/ExportRows.h"

namespace ImportExport {

std::vector<ExportRoi> exportRoisOfImage(int imageId)
{
    return selectLinkedRoisOfImage(imageId);
}

bool namesComponent(const QStringList& roiGroups, const std::string& name)
{
    return roiGroups.contains(QString::fromStdString(name), Qt::CaseSensitive);
}

} // namespace ImportExport
