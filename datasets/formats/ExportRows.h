#pragma once
#include "storage/Records.h"
#include "storage/RoiRows.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// Read-only views of the store for the exporters: an export never deletes
// or changes a row.
namespace ImportExport {

using ExportRoi = LinkedRoiRow;

// The ROIs of the image that carry a state link, in id order, with their
// component, state and last geometry. ROIs without a link are left out
// (they are never shown), but not deleted here.
std::vector<ExportRoi> exportRoisOfImage(int imageId);

bool namesComponent(const QStringList& roiGroups, const std::string& name);

} // namespace ImportExport
