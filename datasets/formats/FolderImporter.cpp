#include "datasets/formats/FolderImporter.h"

namespace ImportExport {

FolderImporter::FolderImporter(ImportReport::Unit annotationUnit, QObject* parent)
    : QObject(parent), m_report(annotationUnit)
{
}

FolderImporter::~FolderImporter() = default;

void FolderImporter::cancelImport()
{
    m_cancel.store(true);
}

void FolderImporter::reportFailure(const QString& message, int duration)
{
    emit SignalImportFinished();
    emit signalDisplayNotification(message, false, duration, QString());
    emit signalErrorOccured(message);
}

} // namespace ImportExport
