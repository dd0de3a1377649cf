#pragma once
#include "storage/Records.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// Read-only views of the store for the exporters: an export never deletes
// or changes a row.
namespace ImportExport {

struct ExportRoi
{
    int id = 0;
    int groupId = 0;
    std::string groupName;      // empty when the component row is gone
    bool groupExists = false;
    int stateId = 0;            // of the ROI's link (the last one)
    bool stateExists = false;
    std::string stateKey;
    std::string stateName;
    bool hasGeometry = false;
    std::string geometryType;
    std::string wkt;
};

// The ROIs of the image that carry a state link, in id order, with their
// component, state and last geometry. ROIs without a link are left out
// (they are never shown), but not deleted here.
std::vector<ExportRoi> exportRoisOfImage(int imageId);

bool namesComponent(const QStringList& roiGroups, const std::string& name);

} // namespace ImportExport
