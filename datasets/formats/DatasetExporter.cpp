#include "datasets/formats/DatasetExporter.h"

#include <QCoreApplication>

namespace ImportExport {

DatasetExporter::DatasetExporter(QObject* parent) : QObject(parent) {}

DatasetExporter::~DatasetExporter() = default;

void DatasetExporter::cancelExport()
{
    m_cancel = true;
}

bool DatasetExporter::exportStopRequested()
{
    QCoreApplication::processEvents();
    return m_cancel;
}

} // namespace ImportExport
