/*
 * Runs the gallery's long jobs on a thread of their own, so that the screen stays responsive. A
 * part emits one of the job signals, the worker's slot runs it on the worker thread, and the
 * worker's signals carry progress and results back to the folder page, the items page, the image
 * operations and the notices. The table of parts must be filled before build(), which reads its
 * pointers to make the connections. stop() ends the thread, and the destructor calls it too.
 */
#include "gallery/screen/GalleryJobs.h"

#include "core/JobConnect.h"
#include "gallery/GalleryWorker.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryImageOperations.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryParts.h"

namespace oxel_train_gui {

using oxel_gui::GalleryWorker;

GalleryJobs::GalleryJobs(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

// Destroying a QThread that still runs aborts the program, so the thread is always ended before
// m_thread goes. A second stop() after an earlier one does no harm.
GalleryJobs::~GalleryJobs()
{
    stop();
}

void GalleryJobs::stop()
{
    // An addition or import under way keeps what came in; other jobs finish.
    if (m_worker && m_thread.isRunning())
        m_worker->endSoon();
    // quit() ends the event loop only once the running job has returned to it, and wait() blocks
    // the caller until then, so a long job delays the closing.
    m_thread.quit();
    m_thread.wait();
}

void GalleryJobs::build()
{
    // Arguments that cross threads are copied into an event through Qt's metatype system, so these
    // types are registered before the first job can be sent.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<int>>("std::vector<int>");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<QString>>("QVector<QString>");
    qRegisterMetaType<QMap<int, QString>>("QMap<int, QString>");
    qRegisterMetaType<ImportExport::Format>("Format");

    // Created without a parent, because moveToThread() refuses an object that has one. Its
    // deletion is tied to the thread's end instead; after that m_worker is not cleared, which is
    // why stop() asks isRunning() before using it.
    m_worker = new GalleryWorker();
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);

    // Each job takes the signed-in user with it: the rows it writes carry
    // that user whatever LoginState holds meanwhile.
    connectJob(this, &GalleryJobs::startDeleteImageset, m_worker, &GalleryWorker::onStartDeleteImageset);
    connectJob(this, &GalleryJobs::signalStartDuplicateDataset, m_worker, &GalleryWorker::onStartDuplicateImageset);
    connectJob(this, &GalleryJobs::startImportImages, m_worker, &GalleryWorker::onStartImportImages);
    connectJob(this, &GalleryJobs::moveImages, m_worker, &GalleryWorker::onMoveImages);
    connectJob(this, &GalleryJobs::startImport, m_worker, &GalleryWorker::onStartImport);
    connectJob(this, &GalleryJobs::startImportFolders, m_worker, &GalleryWorker::onStartImportFolders);
    connectJob(this, &GalleryJobs::startExportImages, m_worker, &GalleryWorker::onStartExportImages);

    GalleryNotices* notices = p.notices;
    // Connections without a type are queued as well when the worker emits from its own thread, so
    // the receivers run on the thread they live in.
    connect(m_worker, &GalleryWorker::syncImagesets, p.folders, &GalleryFolderPage::syncImagesets);
    connect(m_worker, &GalleryWorker::signalRequestLockScreen, notices, &GalleryNotices::signalRequestLockScreen);
    connect(m_worker, &GalleryWorker::dispalyGalleryScreen, p.folders, &GalleryFolderPage::onDispalyGalleryScreen);
    connect(m_worker, &GalleryWorker::signalImagesImportCompleted, p.operations,
            &GalleryImageOperations::onSignalImagesImportCompleted);
    connect(m_worker, &GalleryWorker::signalDisplayNotificationWithPercentage, notices,
            &GalleryNotices::signalDisplayNotificationWithPercentage, Qt::QueuedConnection);
    connect(m_worker, &GalleryWorker::signalDisplayNotification, notices, &GalleryNotices::signalDisplayNotification,
            Qt::QueuedConnection);
    connect(m_worker, &GalleryWorker::signalHideNotification, notices, &GalleryNotices::signalHideNotification,
            Qt::QueuedConnection);
    connect(m_worker, &GalleryWorker::updateItemView, p.items, &GalleryItemsPage::updateItemView,
            Qt::QueuedConnection);
    connect(m_worker, &GalleryWorker::slotGoToPageFolderView, p.folders, &GalleryFolderPage::slotGoToPageFolderView,
            Qt::QueuedConnection);
    connect(m_worker, &GalleryWorker::signalGoToAnnotateTabImage, notices, &GalleryNotices::signalGoToAnnotateTabImage,
            Qt::QueuedConnection);

    // Started last, when both directions are connected, so that no answer can come before its
    // receiver is connected.
    m_thread.start(QThread::InheritPriority);
}

} // namespace oxel_train_gui
