#include "datasets/formats/FolderImporter.h"

#include <QCoreApplication>

namespace ImportExport {

FolderImporter::FolderImporter(QObject* parent) : QObject(parent) {}

FolderImporter::~FolderImporter() = default;

void FolderImporter::cancelImport()
{
    m_cancel = true;
}

bool FolderImporter::cancelRequested()
{
    QCoreApplication::processEvents();
    return m_cancel;
}

void FolderImporter::reportFailure(const QString& message, int duration)
{
    emit SignalImportFinished();
    emit signalDisplayNotification(message, false, duration, QString());
    emit signalErrorOccured(message);
}

} // namespace ImportExport
