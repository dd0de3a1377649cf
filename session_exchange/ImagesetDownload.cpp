/*
 * Runs an imageset download as a chain of asynchronous steps on the GUI thread, with the store
 * work on a worker thread. The record reply creates a local row, the list reply starts the file
 * transfers, and the stored images are followed by the annotations. commitImageset() then gives
 * the row its server key and end() closes the run. m_running gates the replies, m_run tells late
 * worker answers from current ones, and m_storing marks a job not yet answered. While m_journal is
 * set, the imageset is partial and has to be undone if the run ends.
 */
#include "session_exchange/ImagesetDownload.h"

#include "core/Keys.h"
#include "core/KillPoint.h"
#include "core/LoginState.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "gallery/GalleryStore.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "session_exchange/ServerFiles.h"
#include "shell/ShellState.h"
#include "storage/ChangeFailures.h"
#include "storage/ImagesetRows.h"
#include "storage/StoreFaults.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <iostream>

namespace oxel_gui {

const char* const ImagesetDownload::kConnectionLostText =
    "Connection lost unexpectedly.\nCheck the connection and try again";
const char* const ImagesetDownload::kLoggedOutText = "The download stopped at the log-out";
const char* const ImagesetDownload::kBusyText =
    "A download is still running or being undone: wait for it, or stop it, before starting another";

// Runs on the worker thread. A std::exception is turned into a failure text so that imagesStored
// still goes out: without an answer m_storing would stay set and start() would refuse new runs.
// The run number is handed back unchanged for the receiver to compare.
void ImagesetDownloadWorker::storeImages(int run, DownloadTarget target, std::vector<Http::DtoImageGet> images,
                                         bool readAssignType)
{
    const QString status = readAssignType ? QStringLiteral("Preparing images") : QStringLiteral("Adding Images");
    int stored = 0;
    QString failure;
    try {
        // The casts keep the division fractional: 3 of 12 images gives 0.25, where integer
        // division would give 0.
        stored = storeDownloadedImages(
            target, images, readAssignType,
            [&](int done, int total) { emit progress(status, float(done) / float(total)); }, m_cancel.get(), &failure);
    } catch (const std::exception& e) {
        std::cout << "Failed to import images: " << e.what() << std::endl;
        failure = QString::fromUtf8(e.what());
    }
    emit imagesStored(run, stored, failure);
}

void ImagesetDownloadWorker::storeAnnotations(int run, DownloadTarget target, std::vector<Http::DtoRoiGroup> groups,
                                              bool predictionGroups)
{
    const bool ok = storeDownloadedAnnotations(
        target, groups, predictionGroups,
        [&](int done, int total) { emit progress(QStringLiteral("Adding ROIs"), float(done) / float(total)); },
        m_cancel.get());
    emit annotationsStored(run, ok);
}

// Answers without a run number. After an exception the count stays 0, and auditStored is still
// emitted.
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
    // The worker is made without a parent because Qt does not move an object that has one to
    // another thread. It is deleted through deleteLater when the thread finishes.
    m_worker = new ImagesetDownloadWorker(m_cancel);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

DownloadWorkerThread::~DownloadWorkerThread()
{
    stop();
}

// The flag goes up first so that a job that reads it can end early; wait() then blocks the caller
// until the thread is done. A second call does no harm, which matters because end() may stop the
// store before the destructor does.
void DownloadWorkerThread::stop()
{
    m_cancel->store(true);
    m_thread.quit();
    m_thread.wait();
}

void DownloadWorkerThread::post(std::function<void(ImagesetDownloadWorker*)> job)
{
    ImagesetDownloadWorker* worker = m_worker;
    // Taken here, on the GUI thread: the job never reads LoginState.
    const std::string user = LoginState.user_key;
    // Queued on the worker, so jobs run one after another in its thread and post() returns at
    // once. The job and the user key are captured by value, and the scope object lasts as long as
    // the job.
    QMetaObject::invokeMethod(
        worker,
        [worker, job, user] {
            const JobUserScope scope(user);
            job(worker);
        },
        Qt::QueuedConnection);
}

ImagesetDownload::ImagesetDownload(QObject* parent, Variant variant) : QObject(parent), m_variant(variant)
{
    m_http = new Http::HttpConnectionManager();
    m_http->setParent(this);
    m_http->SetMainServerUrl();
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &ImagesetDownload::onPageHttpError);
    // The run has a connection manager of its own: end() can abandon all its requests without
    // touching those of m_http, whose errors go to onPageHttpError.
    m_runHttp = new Http::HttpConnectionManager();
    m_runHttp->setParent(this);
    m_runHttp->SetMainServerUrl();
    connect(m_runHttp, &Http::HttpConnectionManager::SignalGetImagesetByKeyCompleted, this,
            &ImagesetDownload::onImagesetRecord);
    connect(m_runHttp, &Http::HttpConnectionManager::SignalGetImagesCompleted, this, &ImagesetDownload::onImageList);
    connect(m_runHttp, &Http::HttpConnectionManager::SignalGetRoiGroupsByImagesetKey, this,
            &ImagesetDownload::onGroups);
    connect(m_runHttp, &Http::HttpConnectionManager::SignalErrorOccured, this, &ImagesetDownload::onRunHttpError);

    ImagesetDownloadWorker* worker = m_store.worker();
    // Progress is queued from the worker thread and can arrive after the run has ended; the check
    // keeps it from bringing a notification back.
    connect(worker, &ImagesetDownloadWorker::progress, this, [this](QString status, float fraction) {
        if (m_running && m_storing)
            emit signalDisplayNotificationWithPercentage(status, QString(), fraction, 2);
    });
    connect(worker, &ImagesetDownloadWorker::imagesStored, this, &ImagesetDownload::onImagesStored);
    connect(worker, &ImagesetDownloadWorker::annotationsStored, this, &ImagesetDownload::onAnnotationsStored);

    // The log-out drops the replies the run waits for: it ends the run.
    QPointer<ImagesetDownload> self(this);
    m_logOutHandler = registerLogOutHandler([self] {
        if (self)
            self->end(Ending::LoggedOut, QString(), QString::fromLatin1(kLoggedOutText));
    });
}

// The log-out handler goes first, so a log-out can no longer reach this object. end() then waits
// for the worker before the client is dropped.
ImagesetDownload::~ImagesetDownload()
{
    unregisterLogOutHandler(m_logOutHandler);
    end(Ending::Gone);
    m_sftp.reset();
}

// Closes the old channel before replacing the client, and connects the handlers before
// connectToHost() so that an early failure is not missed.
void ImagesetDownload::recreateSftpClient()
{
    closeSftpChannel(m_sftp.get());
    m_sftp = makeMainServerSftpClient();
    connect(m_sftp.get(), &SftpClient::fileDownloadCompleted, this, &ImagesetDownload::onImageDownloaded);
    connect(m_sftp.get(), &SftpClient::fileDownloadFailed, this, &ImagesetDownload::onImageDownloadFailed);
    connect(m_sftp.get(), &SftpClient::fileTransferProgress, this, [this](float progress, float total) {
        // Guards the division: 50 of 200 gives 0.5 / 2, that is 0.25, while a total of 0 reports
        // nothing.
        if (m_running && total > 0)
            emit setProgressBarImageProcessing(double(progress) / double(total));
    });
    connect(m_sftp.get(), &SftpClient::signalSSHErrorOccured, this, &ImagesetDownload::onSshError);
    m_sftp->connectToHost();
}

void ImagesetDownload::send(int type, const std::string& key)
{
    // Server address and login token are taken anew for each request, so a run does not hold on to
    // old values.
    m_runHttp->SetMainServerUrl();
    m_runHttp->SendRequest(Http::RequestType(type), QByteArray::fromStdString(key),
                           QByteArray::fromStdString(LoginState.token));
}

void ImagesetDownload::start(const std::string& imagesetKey)
{
    qDebug() << "void ImagesetDownload::start(const std::string&)";
    if (imagesetKey.empty())
        return;
    // m_storing can outlast m_running: after a stop, the worker may still be busy. A new run has
    // to wait for its answer, because clearing the shared cancel flag below would let the
    // cancelled job carry on, and m_target and m_journal still belong to the old run.
    if (m_running || m_storing) {
        emit signalDisplayNotification(QString::fromLatin1(kBusyText), false, 3000, QString());
        return;
    }
    recreateSftpClient();
    m_store.cancel().store(false);
    m_key = imagesetKey;
    m_images.clear();
    m_target.reset();
    m_transferred = 0;
    ++m_run;
    m_running = true;
    // The SFTP client holds transfers until its channel is open, so the
    // chain need not wait for it here.
    send(28, m_key);
}

void ImagesetDownload::stop()
{
    end(Ending::Stopped);
}

// The single way out of a run. Except for Gone, a call without a running download returns at once,
// so a failure that follows a stop changes nothing and emits nothing. Gone is carried out even
// without a run, because a cancelled job may still be writing, and it emits no signals.
void ImagesetDownload::end(Ending how, const QString& imageName, const QString& error)
{
    if (how == Ending::Gone) {
        // The page goes: what runs is cancelled and waited for, and what it
        // made of a partial imageset goes with it.
        m_running = false;
        ++m_run;
        m_runHttp->abandonRequests();
        // Blocks until the worker thread has ended, so the partial imageset can be dropped here
        // without waiting for an answer.
        m_store.stop();
        m_storing = false;
        dropPartialImageset();
        return;
    }
    if (!m_running)
        return;
    // Cleared before requests are abandoned and the channel is closed, so an error signal raised
    // by either finds no run and cannot end it twice.
    m_running = false;
    // Replies, transfers and stored answers of this run change nothing now.
    ++m_run;
    m_runHttp->abandonRequests();
    closeSftpChannel(m_sftp.get());
    // A run that ends as Done has been through commitImageset(), so there is nothing to undo.
    // Otherwise, if a job is still writing, the row stays until onImagesStored() or
    // onAnnotationsStored() sees the outdated run number and drops it.
    if (how != Ending::Done) {
        m_store.cancel().store(true);
        // Rows being written are removed once the worker has let go of them.
        if (!m_storing)
            dropPartialImageset();
    }
    switch (how) {
    case Ending::Done:
        emit setNextButtonEnabled(true);
        break;
    case Ending::Failed:
        emit signalFileDownloadFiled(imageName, error);
        break;
    case Ending::LoggedOut:
        emit signalHideNotification();
        emit signalFileDownloadFiled(imageName, error);
        break;
    case Ending::Stopped:
    case Ending::Gone:
        break;
    }
    emit signalSwitchSyncButtonState(false);
    // Comes last: DownloadImagesetStep hides both buttons in answer to it, after the view has
    // received its button state.
    if (how == Ending::Done)
        emit downloadDone();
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

// m_journal decides whether there is anything to undo, not m_target: commitImageset() resets the
// journal but leaves the target set.
void ImagesetDownload::dropPartialImageset()
{
    if (!m_journal) {
        // No note: nothing of an unfinished run is left (or the imageset is whole).
        return;
    }
    // Its own note names the imageset: undone by it, with nothing new
    // written first, so it goes on a full disk too. The note is cleared only
    // once what it names is gone; otherwise it stays for the next start.
    if (!m_journal->abandon() && m_target)
        std::cout << "The partial imageset " << m_target->imagesetId
                  << " could not be removed; the next start removes it" << std::endl;
    m_journal.reset();
    m_target.reset();
}

// The note is finished only after the row has been written with the server's key. On an earlier
// return journal and target are kept, so the caller's fail() can still undo the imageset.
bool ImagesetDownload::commitImageset()
{
    if (!m_target || !m_journal)
        return false;
    std::unique_ptr<ImagesetRecord> row;
    try {
        row.reset(selectImagesetById(m_target->imagesetId));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!row)
        return false;
    // Whole now: it takes the server's key, and the note goes.
    row->key = m_target->imagesetKey;
    if (!updateImageset(row.get(), row->name))
        return false;
    testKillPoint("download-key-set");
    m_journal->finish();
    m_journal.reset();
    return true;
}

void ImagesetDownload::fail(const QString& imageName, const QString& error)
{
    end(Ending::Failed, imageName, error);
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
            // The records belong to the caller, so the loop runs to the end and deletes each one,
            // even after a match.
            for (ImagesetRecord* local : selectAllImagesets()) {
                exists = exists || local->key == record.key;
                delete local;
            }
        } catch (const std::exception& e) {
            fail(QString::fromStdString(record.name), QString::fromUtf8(e.what()));
            return;
        }
        if (exists) {
            // The run is ended before the callback and the signal, so whoever reacts to them finds
            // no download running. Nothing has been created at this point.
            end(Ending::Stopped);
            if (onImagesetExists)
                onImagesetExists();
            emit signalStopImagesetSynch();
            return;
        }
    }
    // Keys form the remote file paths: refuse any that could leave them.
    if (!isSafeServerKey(record.key) || !isSafeServerKey(record.user_key)) {
        fail(QString::fromStdString(record.name), QStringLiteral("The server sent an imageset key that cannot be used"));
        return;
    }
    // Noted before the row exists, under the key it is made with: a crash
    // at any moment after finds it noted.
    m_journal = std::make_unique<ImportJournal>();
    const std::string madeKey = m_journal->recordNewImageset();
    if (madeKey.empty()) {
        // The error is read before the journal is finished and reset. With the journal gone,
        // fail() finds nothing to undo, which is right because no row was made.
        const int noteError = m_journal->writeError();
        m_journal->finish();
        m_journal.reset();
        fail(QString::fromStdString(record.name),
             failureWithCause(
                 QStringLiteral("The download could not be noted in the working folder, so nothing was made"),
                 noteRefusedText(QStringLiteral("the imageset was not downloaded"), noteError)));
        return;
    }
    testKillPoint("download-noted");
    const QString notCreated = QStringLiteral("The imageset could not be created in the active session");
    // The store's own reason (a full disk) where it gave one.
    const StoreFaultWatch faults;
    const std::string name = m_variant == Variant::RemoteList ? ImportExport::uniqueImagesetName(record.name) : record.name;
    // The row carries the made key until commitImageset() replaces it, so the key comparison for
    // RemoteList above does not take a partial imageset for a downloaded one.
    std::unique_ptr<ImagesetRecord> made(insertImageset(name, activeSessionKey(), madeKey));
    if (!made) {
        fail(QString::fromStdString(record.name), failureWithCause(notCreated, QString::fromStdString(faults.reason())));
        return;
    }
    testKillPoint("download-imageset-made");
    // The separator between day and time becomes a space: "T10:30:00" is stored as " 10:30:00".
    QString date = QString::fromStdString(record.created_date);
    date.replace(QLatin1Char('T'), QLatin1Char(' '));
    DownloadTarget target;
    target.imagesetId = made->id;
    target.sessionId = made->session_id;
    target.imagesetKey = record.key;
    target.userKey = record.user_key;
    // Set before the row update, so that if this fails and the removal fails too, the message can
    // name the imageset. The later handlers also refuse to work without a target.
    m_target = target;
    if (updateImagesetRow(made.get(), date.toStdString()) <= 0) {
        fail(QString::fromStdString(record.name), failureWithCause(notCreated, QString::fromStdString(faults.reason())));
        return;
    }
    if (record.usage_type > 0)
        setImagesetUsageType(record.usage_type, made->id);
    send(33, record.key);
}

// Refused images are left out without failing the run: with 10 listed and 2 refused, m_images
// holds 8 and progress counts to 8. If none is left, downloadImage(0) completes an imageset
// without images.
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

// Asks for one file; the next request follows from onImageDownloaded(). That method calls here
// only while files remain, so the branch below is reached only with an empty list, and such a run
// ends without asking for annotations.
void ImagesetDownload::downloadImage(int index)
{
    if (index >= int(m_images.size())) {
        // Nothing to transfer: the imageset stands as it is.
        emit setProgressBarDownload(1);
        emit setProgressBarImageProcessing(1);
        if (!commitImageset()) {
            fail(QString(), QStringLiteral("The imageset could not be completed in the store"));
            return;
        }
        end(Ending::Done);
        return;
    }
    const Http::DtoImageGet& image = m_images[index];
    // The image key goes along as the last argument; onImageDownloaded() compares the key it
    // receives with it.
    m_sftp->downloadFileByKey(remoteImagePath(*m_target, image), localImagesetFolder(*m_target),
                              downloadFileName(image.key, image.extension), image.key);
}

void ImagesetDownload::onImageDownloaded(const std::string& key)
{
    if (!m_running || !m_target)
        return;
    // Only the file this run asked for now counts.
    if (m_transferred >= int(m_images.size()) || m_images[m_transferred].key != key)
        return;
    testKillPoint("download-file-arrived");
    ++m_transferred;
    emit setProgressBarDownload(double(m_transferred) / double(m_images.size()));
    if (m_transferred < int(m_images.size())) {
        downloadImage(m_transferred);
        return;
    }
    m_storing = true;
    const bool readAssignType = m_variant == Variant::RemoteList;
    // The job works on copies, because end() and start() may change the members on the GUI thread
    // while the worker is writing.
    const DownloadTarget target = *m_target;
    const std::vector<Http::DtoImageGet> images = m_images;
    const int run = m_run;
    m_store.post([run, target, images, readAssignType](ImagesetDownloadWorker* worker) {
        worker->storeImages(run, target, images, readAssignType);
    });
}

void ImagesetDownload::onImageDownloadFailed(const QString& error)
{
    if (!m_running)
        return;
    // Once the last file has arrived m_transferred equals the list size, so the index is checked
    // and the name left empty.
    const QString name = m_transferred < int(m_images.size())
        ? QString::fromStdString(m_images[m_transferred].name) : QString();
    qDebug() << "Download image failed:" << m_transferred << name;
    fail(name, error);
}

// The detailed error goes to the log and the user gets the fixed text. A drop during storing also
// fails the run, since m_running is still set then.
void ImagesetDownload::onSshError(const QString& error)
{
    qDebug() << "void ImagesetDownload::onSshError(const QString&)" << "SSH connection dropped:" << error;
    if (!m_running)
        return;
    fail(QString(), QString::fromLatin1(kConnectionLostText));
}

void ImagesetDownload::onImagesStored(int run, int stored, const QString& failure)
{
    // Cleared before anything else: end() drops the partial imageset at once only when no job is
    // storing, and the failures below rely on that.
    m_storing = false;
    emit signalHideNotification();
    // start() refuses while m_storing is set, so an outdated number cannot mean that a newer run
    // is under way; the journal dropped here is the old run's.
    if (run != m_run || !m_running) {
        // The run ended while the worker wrote: what it made goes now.
        dropPartialImageset();
        return;
    }
    if (!failure.isEmpty()) {
        fail(QString(), failure);
        return;
    }
    // Only a count of 0 fails the run. If 7 of 8 images were stored and no failure text came back,
    // it goes on to the annotations.
    if (stored == 0) {
        fail(QString(), QStringLiteral("No image could be added to the imageset"));
        return;
    }
    send(8, m_key);
}

// An empty list is posted as well, so the run still finishes through onAnnotationsStored().
void ImagesetDownload::onGroups(const std::vector<Http::DtoRoiGroup>& groups)
{
    if (!m_running || !m_target)
        return;
    qDebug() << "void ImagesetDownload::onGroups(const std::vector<Http::DtoRoiGroup>&)" << int(groups.size());
    m_storing = true;
    const bool predictionGroups = m_variant == Variant::ByKey;
    const DownloadTarget target = *m_target;
    const int run = m_run;
    m_store.post([run, target, groups, predictionGroups](ImagesetDownloadWorker* worker) {
        worker->storeAnnotations(run, target, groups, predictionGroups);
    });
}

void ImagesetDownload::onAnnotationsStored(int run, bool ok)
{
    m_storing = false;
    emit signalHideNotification();
    if (run != m_run || !m_running) {
        dropPartialImageset();
        return;
    }
    if (!ok) {
        fail(QString(), QStringLiteral("The annotations could not be stored"));
        return;
    }
    testKillPoint("download-annotations-stored");
    // m_storing is already false, so if the commit fails, fail() removes the imageset straight
    // away.
    if (!commitImageset()) {
        fail(QString(), QStringLiteral("The imageset could not be completed in the store"));
        return;
    }
    end(Ending::Done);
}

// The notification is shown even when no run is on. For RemoteList the next button is disabled
// last, after fail() has sent its own signals.
void ImagesetDownload::onRunHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    emit signalDisplayNotification(QString::fromStdString(message), false, 2000, QString());
    if (m_running)
        fail(QString(), QString::fromStdString(message));
    if (m_variant == Variant::RemoteList)
        emit setNextButtonEnabled(false);
}

// Errors from m_http do not end a run. The buttons are reset only while none is running, as during
// a download their state follows the run.
void ImagesetDownload::onPageHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    emit signalDisplayNotification(QString::fromStdString(message), false, 2000, QString());
    if (m_variant == Variant::RemoteList && !m_running) {
        emit setNextButtonEnabled(false);
        emit signalSwitchSyncButtonState(false);
    }
}

} // namespace oxel_gui
