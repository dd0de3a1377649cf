#include "datasets/formats/DatasetExporter.h"

namespace ImportExport {

DatasetExporter::DatasetExporter(QObject* parent) : QObject(parent) {}

DatasetExporter::~DatasetExporter() = default;

} // namespace ImportExport
