#pragma once
#include "datasets/formats/DatasetExporter.h"
#include "datasets/formats/DatasetFormat.h"

#include <memory>

namespace ImportExport {

// The writer of a dataset format; null for a value that names none.
std::unique_ptr<DatasetExporter> makeDatasetExporter(int format);

} // namespace ImportExport
