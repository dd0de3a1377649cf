#include "session_exchange/OxelSessionImporter.h"

#include "core/JobConnect.h"

namespace ImportExport {

void ImportWorker::onImportStop()
{
    m_stop = true;
}

OxelSessionImporter::OxelSessionImporter(QObject* parent) : QObject(parent)
{
    m_worker.moveToThread(&m_thread);
    // The import takes the signed-in user with it (its annotation sets carry it).
    connectJob(this, &OxelSessionImporter::startImport, &m_worker, &ImportWorker::work);
    // The flag is atomic: the request takes effect at the worker's next item
    // without waiting for its event loop.
    connect(this, &OxelSessionImporter::importStop, &m_worker, &ImportWorker::onImportStop,
            Qt::DirectConnection);
    connect(&m_worker, &ImportWorker::done, this, &OxelSessionImporter::handleImportResult);
    connect(&m_worker, &ImportWorker::importProgress, this, &OxelSessionImporter::importProgress);
    connect(&m_worker, &ImportWorker::importFailed, this, &OxelSessionImporter::importFailed);
    connect(&m_worker, &ImportWorker::importNotice, this, &OxelSessionImporter::importNotice);
    m_thread.start(QThread::InheritPriority);
}

OxelSessionImporter::~OxelSessionImporter()
{
    m_worker.onImportStop();
    m_thread.quit();
    m_thread.wait();
}

void OxelSessionImporter::importArchive(QString path)
{
    emit startImport(path);
}

void OxelSessionImporter::onImportStop()
{
    emit importStop();
}

void OxelSessionImporter::handleImportResult(bool success)
{
    emit importDone(success);
}

} // namespace ImportExport
