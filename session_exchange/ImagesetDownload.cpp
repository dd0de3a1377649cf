#include "session_exchange/ImagesetDownload.h"

#include "core/LoginState.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "gallery/GalleryStore.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "session_exchange/ServerFiles.h"
#include "storage/ImagesetRows.h"

#include <QDebug>
#include <QMetaObject>

#include <iostream>

namespace oxel_gui {

const char* const ImagesetDownload::kConnectionLostText =
    "Connection lost unexpectedly.\nCheck the connection and try again";

void ImagesetDownloadWorker::storeImages(DownloadTarget target, std::vector<Http::DtoImageGet> images,
                                         bool readAssignType)
{
    const QString status = readAssignType ? QStringLiteral("Preparing images") : QStringLiteral("Adding Images");
    int stored = 0;
    try {
        stored = storeDownloadedImages(
            target, images, readAssignType,
            [&](int done, int total) { emit progress(status, float(done) / float(total)); }, m_cancel.get());
    } catch (const std::exception& e) {
        std::cout << "Failed to import images: " << e.what() << std::endl;
    }
    emit imagesStored(stored);
}

void ImagesetDownloadWorker::storeAnnotations(DownloadTarget target, std::vector<Http::DtoRoiGroup> groups,
                                              bool predictionGroups)
{
    const bool ok = storeDownloadedAnnotations(
        target, groups, predictionGroups,
        [&](int done, int total) { emit progress(QStringLiteral("Adding ROIs"), float(done) / float(total)); },
        m_cancel.get());
    emit annotationsStored(ok);
}

void ImagesetDownloadWorker::storeAudit(int imagesetId, std::vector<std::vector<std::string>> classes,
                                        std::vector<AuditDownloadedImage> images)
{
    int added = 0;
    try {
        added = storeAuditImages(
            imagesetId, classes, images,
            [&](int done, int total) { emit progress(QString(), float(done) / float(total)); }, m_cancel.get());
    } catch (const std::exception& e) {
        std::cout << "Failed to import images: " << e.what() << std::endl;
    }
    emit auditStored(added);
}

DownloadWorkerThread::DownloadWorkerThread() : m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    m_worker = new ImagesetDownloadWorker(m_cancel);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

DownloadWorkerThread::~DownloadWorkerThread()
{
    m_cancel->store(true);
    m_thread.quit();
    m_thread.wait();
}

void DownloadWorkerThread::post(std::function<void(ImagesetDownloadWorker*)> job)
{
    ImagesetDownloadWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, job] { job(worker); }, Qt::QueuedConnection);
}

ImagesetDownload::ImagesetDownload(QObject* parent, Variant variant) : QObject(parent), m_variant(variant)
{
    m_http = new Http::HttpConnectionManager();
    m_http->setParent(this);
    m_http->SetMainServerUrl();
    connect(m_http, &Http::HttpConnectionManager::SignalGetImagesetByKeyCompleted, this,
            &ImagesetDownload::onImagesetRecord);
    connect(m_http, &Http::HttpConnectionManager::SignalGetImagesCompleted, this, &ImagesetDownload::onImageList);
    connect(m_http, &Http::HttpConnectionManager::SignalGetRoiGroupsByImagesetKey, this, &ImagesetDownload::onGroups);
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &ImagesetDownload::onHttpError);

    ImagesetDownloadWorker* worker = m_store.worker();
    connect(worker, &ImagesetDownloadWorker::progress, this, [this](QString status, float fraction) {
        emit signalDisplayNotificationWithPercentage(status, QString(), fraction, 2);
    });
    connect(worker, &ImagesetDownloadWorker::imagesStored, this, &ImagesetDownload::onImagesStored);
    connect(worker, &ImagesetDownloadWorker::annotationsStored, this, &ImagesetDownload::onAnnotationsStored);
}

ImagesetDownload::~ImagesetDownload()
{
    m_sftp.reset();
}

void ImagesetDownload::recreateSftpClient()
{
    closeSftpChannel(m_sftp.get());
    m_sftp = makeMainServerSftpClient();
    connect(m_sftp.get(), &SftpClient::fileDownloadCompleted, this, &ImagesetDownload::onImageDownloaded);
    connect(m_sftp.get(), &SftpClient::fileDownloadFailed, this, &ImagesetDownload::onImageDownloadFailed);
    connect(m_sftp.get(), &SftpClient::fileTransferProgress, this, [this](float progress, float total) {
        if (total > 0)
            emit setProgressBarImageProcessing(double(progress) / double(total));
    });
    connect(m_sftp.get(), &SftpClient::signalSSHErrorOccured, this, &ImagesetDownload::onSshError);
    m_sftp->connectToHost();
}

void ImagesetDownload::send(int type, const std::string& key)
{
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType(type), QByteArray::fromStdString(key),
                        QByteArray::fromStdString(LoginState.token));
}

void ImagesetDownload::start(const std::string& imagesetKey)
{
    qDebug() << "void ImagesetDownload::start(const std::string&)";
    if (imagesetKey.empty() || m_running || m_storing)
        return;
    recreateSftpClient();
    m_store.cancel().store(false);
    m_key = imagesetKey;
    m_images.clear();
    m_transferred = 0;
    m_running = true;
    // The SFTP client holds transfers until its channel is open, so the
    // chain need not wait for it here.
    send(28, m_key);
}

void ImagesetDownload::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_store.cancel().store(true);
    closeSftpChannel(m_sftp.get());
    // Rows being written are removed once the worker has let go of them.
    if (!m_storing)
        dropPartialImageset();
    emit signalSwitchSyncButtonState(false);
}

void closeSftpChannel(SftpClient* client)
{
    if (client && client->hasChannel())
        client->closeChannel();
}

void removePartialImageset(int imagesetId)
{
    if (!deleteImagesetById(imagesetId))
        std::cout << "The partial imageset " << imagesetId << " could not be removed" << std::endl;
}

void ImagesetDownload::dropPartialImageset()
{
    if (m_target)
        removePartialImageset(m_target->imagesetId);
    m_target.reset();
}

void ImagesetDownload::fail(const QString& imageName, const QString& error)
{
    m_running = false;
    closeSftpChannel(m_sftp.get());
    if (!m_storing)
        dropPartialImageset();
    emit signalFileDownloadFiled(imageName, error);
    emit signalSwitchSyncButtonState(false);
}

void ImagesetDownload::onImagesetRecord(const Http::DtoImageset& record)
{
    if (!m_running)
        return;
    qDebug() << "void ImagesetDownload::onImagesetRecord(const Http::DtoImageset&)"
             << QString::fromStdString(record.name) << QString::fromStdString(record.key);
    if (m_variant == Variant::ByKey)
        emit setNextButtonEnabled(false);
    if (m_variant == Variant::RemoteList) {
        bool exists = false;
        try {
            for (ImagesetRecord* local : selectAllImagesets()) {
                exists = exists || local->key == record.key;
                delete local;
            }
        } catch (const std::exception& e) {
            fail(QString::fromStdString(record.name), QString::fromUtf8(e.what()));
            return;
        }
        if (exists) {
            m_running = false;
            if (onImagesetExists)
                onImagesetExists();
            emit signalStopImagesetSynch();
            emit signalSwitchSyncButtonState(false);
            return;
        }
    }
    // Keys form the remote file paths: refuse any that could leave them.
    if (!isSafeServerKey(record.key) || !isSafeServerKey(record.user_key)) {
        fail(QString::fromStdString(record.name), QStringLiteral("The server sent an imageset key that cannot be used"));
        return;
    }
    const std::string name = m_variant == Variant::RemoteList ? ImportExport::uniqueImagesetName(record.name) : record.name;
    std::unique_ptr<ImagesetRecord> made(insertImageset(name, activeSessionKey()));
    if (!made) {
        fail(QString::fromStdString(record.name),
             QStringLiteral("The imageset could not be created in the active session"));
        return;
    }
    made->key = record.key;
    QString date = QString::fromStdString(record.created_date);
    date.replace(QLatin1Char('T'), QLatin1Char(' '));
    DownloadTarget target;
    target.imagesetId = made->id;
    target.sessionId = made->session_id;
    target.imagesetKey = record.key;
    target.userKey = record.user_key;
    m_target = target;
    if (updateImagesetRow(made.get(), date.toStdString()) <= 0) {
        fail(QString::fromStdString(record.name), QStringLiteral("The imageset could not be created in the active session"));
        return;
    }
    if (record.usage_type > 0)
        setImagesetUsageType(record.usage_type, made->id);
    send(33, record.key);
}

void ImagesetDownload::onImageList(const std::vector<Http::DtoImageGet>& images)
{
    if (!m_running || !m_target)
        return;
    qDebug() << "void ImagesetDownload::onImageList(const std::vector<Http::DtoImageGet>&)" << int(images.size());
    m_images.clear();
    int refused = 0;
    for (const Http::DtoImageGet& image : images) {
        if (isDownloadableImage(image)) {
            m_images.push_back(image);
        } else {
            ++refused;
            std::cout << "Refused server image name: " << image.name << std::endl;
        }
    }
    if (refused > 0)
        emit signalDisplayNotification(QStringLiteral("%1 images with unusable names were skipped").arg(refused),
                                       false, 3000, QString());
    m_transferred = 0;
    if (m_variant == Variant::ByKey)
        emit setNextButtonEnabled(false);
    downloadImage(0);
}

void ImagesetDownload::downloadImage(int index)
{
    if (index >= int(m_images.size())) {
        // Nothing to transfer: the imageset stands as it is.
        emit setProgressBarDownload(1);
        emit setProgressBarImageProcessing(1);
        m_running = false;
        emit setNextButtonEnabled(true);
        emit signalSwitchSyncButtonState(false);
        emit downloadDone();
        return;
    }
    const Http::DtoImageGet& image = m_images[index];
    m_sftp->downloadFileByKey(remoteImagePath(*m_target, image), localImagesetFolder(*m_target),
                              downloadFileName(image.key, image.extension), image.key);
}

void ImagesetDownload::onImageDownloaded()
{
    if (!m_running || !m_target)
        return;
    ++m_transferred;
    emit setProgressBarDownload(double(m_transferred) / double(m_images.size()));
    if (m_transferred < int(m_images.size())) {
        downloadImage(m_transferred);
        return;
    }
    m_storing = true;
    const bool readAssignType = m_variant == Variant::RemoteList;
    const DownloadTarget target = *m_target;
    const std::vector<Http::DtoImageGet> images = m_images;
    m_store.post([target, images, readAssignType](ImagesetDownloadWorker* worker) {
        worker->storeImages(target, images, readAssignType);
    });
}

void ImagesetDownload::onImageDownloadFailed(const QString& error)
{
    if (!m_running)
        return;
    const QString name = m_transferred < int(m_images.size())
        ? QString::fromStdString(m_images[m_transferred].name) : QString();
    qDebug() << "Download image failed:" << m_transferred << name;
    fail(name, error);
}

void ImagesetDownload::onSshError(const QString& error)
{
    qDebug() << "void ImagesetDownload::onSshError(const QString&)" << "SSH connection dropped:" << error;
    if (!m_running)
        return;
    fail(QString(), QString::fromLatin1(kConnectionLostText));
}

void ImagesetDownload::onImagesStored(int stored)
{
    m_storing = false;
    emit signalHideNotification();
    if (!m_running) {
        dropPartialImageset();
        return;
    }
    if (stored == 0) {
        fail(QString(), QStringLiteral("No image could be added to the imageset"));
        return;
    }
    send(8, m_key);
}

void ImagesetDownload::onGroups(const std::vector<Http::DtoRoiGroup>& groups)
{
    if (!m_running || !m_target)
        return;
    qDebug() << "void ImagesetDownload::onGroups(const std::vector<Http::DtoRoiGroup>&)" << int(groups.size());
    m_storing = true;
    const bool predictionGroups = m_variant == Variant::ByKey;
    const DownloadTarget target = *m_target;
    m_store.post([target, groups, predictionGroups](ImagesetDownloadWorker* worker) {
        worker->storeAnnotations(target, groups, predictionGroups);
    });
}

void ImagesetDownload::onAnnotationsStored(bool ok)
{
    m_storing = false;
    emit signalHideNotification();
    if (!m_running) {
        dropPartialImageset();
        return;
    }
    if (!ok) {
        fail(QString(), QStringLiteral("The annotations could not be stored"));
        return;
    }
    m_running = false;
    emit setNextButtonEnabled(true);
    emit signalSwitchSyncButtonState(false);
    emit downloadDone();
}

void ImagesetDownload::onHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    emit signalDisplayNotification(QString::fromStdString(message), false, 2000, QString());
    if (m_running)
        fail(QString(), QString::fromStdString(message));
    if (m_variant == Variant::RemoteList) {
        emit setNextButtonEnabled(false);
        emit signalSwitchSyncButtonState(false);
    }
}

} // namespace oxel_gui
