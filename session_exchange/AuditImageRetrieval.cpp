/*
 * Fetches audit images from a runtime and stores them as a new imageset, as a chain of callbacks.
 * start() opens the SFTP client and sends the HTTP request, the reply creates the imageset and
 * queues one transfer per image, and the last transfer to finish hands the arrived files to the
 * store worker, whose answer ends the run. m_running says that a run is wanted and m_storing that
 * the worker is busy with its imageset; callbacks check them because they can arrive after a stop
 * or failure. While the worker is busy, nobody else removes the imageset: onStored does it
 * afterwards.
 */
#include "session_exchange/AuditImageRetrieval.h"

#include "core/SafePaths.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "gallery/GalleryStore.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "session_exchange/AuditImportPages.h"
#include "session_exchange/ServerFiles.h"
#include "storage/ChangeFailures.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionFolders.h"
#include "storage/StoreFaults.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <iostream>

QByteArray exportImagesRequestBody(const AuditImagesRequest& request)
{
    QJsonObject body;
    body.insert("audit_name", QString::fromStdString(request.audit_name));
    body.insert("after_date", QString::fromStdString(request.after_date));
    body.insert("before_date", QString::fromStdString(request.before_date));
    if (!request.inspection_points.empty()) {
        QJsonArray points;
        for (int point : request.inspection_points)
            points.append(point);
        body.insert("inspection_points", points);
    }
    body.insert("disputed_only", request.disputed_only);
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

std::string auditImagesetName(const std::string& auditName, const std::vector<std::string>& pointNames)
{
    return pointNames.size() == 1 ? auditName + "_" + pointNames.front() : auditName;
}

QString auditRemotePath(const std::string& path)
{
    QString relative = QString::fromStdString(path);
    // Done before the checks, so that "..\x" is split at its separator and refused like "../x".
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return QString();
    // An empty part comes from a doubled or trailing slash, so "a//b.png" and "a/" are refused
    // too.
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part == QLatin1String("..") || part.isEmpty())
            return QString();
    return auditDataFolder() + relative;
}

namespace oxel_gui {

AuditImageRetrieval::AuditImageRetrieval(QObject* parent) : QObject(parent)
{
    m_http = new Http::HttpConnectionManager();
    m_http->setParent(this);
    m_http->SetHostUrl(QString::fromStdString(g_settings.audit_url), g_settings.audit_port);
    connect(m_http, &Http::HttpConnectionManager::SignalExportImagesAuditManager, this,
            &AuditImageRetrieval::fetchAuditImages);
    // Each HTTP error is shown as a notification, but it ends a retrieval only while one is
    // running.
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& message) {
        qDebug() << "Galelry Screen, HTTP Error occured:" << QString::fromStdString(message);
        emit signalDisplayNotification(QString::fromStdString(message), false, 3000, QString());
        if (m_running)
            fail(QString(), QString::fromStdString(message));
    });
    ImagesetDownloadWorker* worker = m_store.worker();
    connect(worker, &ImagesetDownloadWorker::progress, this,
            [this](QString, float fraction) { emit setProgressBarImageProcessing(fraction); });
    connect(worker, &ImagesetDownloadWorker::auditStored, this, &AuditImageRetrieval::onStored);
}

AuditImageRetrieval::~AuditImageRetrieval()
{
    // The client goes first, while the vectors its handlers use still exist. Left to member
    // destruction it would outlive them, as they are declared after it.
    m_sftp.reset();
}

bool AuditImageRetrieval::start(const QString& url, const AuditImagesRequest& request,
                                const std::vector<std::string>& pointNames)
{
    // After a stop the worker may still be storing the old imageset. A new run has to wait for
    // onStored, since both use m_imagesetId.
    if (m_running || m_storing)
        return false;
    QString host;
    int port = 0;
    if (!parseRuntimeUrl(url, &host, &port)) {
        // Nothing is stored for an address that does not parse.
        emit fileDownloadFailed(url, QStringLiteral("The server URL is not a valid http address with a port"));
        return false;
    }
    g_settings.audit_url = host.toStdString();
    g_settings.audit_port = port;
    m_http->SetHostUrl(host, port);
    if (!storeRuntimeAddress(g_settings.audit_url, g_settings.audit_port))
        std::cout << "settings.json was not written: the runtime address holds for this run only" << std::endl;

    closeSftpChannel(m_sftp.get());
    // The old client is destroyed here and its connections go with it, so each run connects its
    // handlers anew.
    m_sftp = makeAuditSftpClient();
    connect(m_sftp.get(), &SftpClient::fileDownloadCompleted, this,
            [this](std::string key) { onFileDone(key, true); });
    // The failure signal names no file, so an empty key is passed and onFileDone works out which
    // image it was.
    connect(m_sftp.get(), &SftpClient::fileDownloadFailed, this, [this](QString error) {
        std::cout << "Audit image download failed: " << error.toStdString() << std::endl;
        onFileDone(std::string(), false);
    });
    connect(m_sftp.get(), &SftpClient::signalSSHErrorOccured, this, [this](QString error) {
        qDebug() << "SSH connection dropped:" << error;
        if (m_running)
            fail(QString(), QStringLiteral("SFTP Client not available!"));
    });
    m_sftp->connectToAuditHost();

    m_request = request;
    m_pointNames = pointNames;
    m_images.clear();
    m_classes.clear();
    m_imagesetId.reset();
    // stop() leaves the flag set; without this reset the next store would start out cancelled.
    m_store.cancel().store(false);
    // Set before the request goes out, because the reply and error handlers ignore what comes in
    // while it is false.
    m_running = true;
    // Transfers wait in the SFTP client until its channel is open.
    m_http->SendRequest(Http::RequestType::AuditManagerExportImages, exportImagesRequestBody(request));
    return true;
}

void AuditImageRetrieval::stop()
{
    if (!m_running)
        return;
    // Cleared before the channel is closed, so that failures reported by the closing are ignored
    // by onFileDone and the SSH error handler.
    m_running = false;
    m_store.cancel().store(true);
    closeSftpChannel(m_sftp.get());
    // A busy worker may still be adding to the imageset; onStored then sees m_running false and
    // removes it.
    if (!m_storing)
        removeImageset();
}

void AuditImageRetrieval::removeImageset()
{
    if (m_imagesetId)
        removePartialImageset(*m_imagesetId);
    // Forgetting the id makes a second call do nothing.
    m_imagesetId.reset();
}

// Ends the run and drops its imageset, unless the worker is storing, in which case onStored
// removes it. The signal comes last, so its receivers find m_running already false.
void AuditImageRetrieval::fail(const QString& imageName, const QString& error)
{
    m_running = false;
    closeSftpChannel(m_sftp.get());
    if (!m_storing)
        removeImageset();
    emit fileDownloadFailed(imageName, error);
}

void AuditImageRetrieval::fetchAuditImages(const Http::ExportedImages& reply)
{
    if (!m_running)
        return;
    if (reply.second.empty()) {
        m_running = false;
        emit fileDownloadFailed(QStringLiteral("There are no images for the selected criteria!"),
                                QStringLiteral("Empty imageset received"));
        return;
    }
    const std::string name = ImportExport::uniqueImagesetName(auditImagesetName(m_request.audit_name, m_pointNames));
    // Set up before the insert, so that its reason can explain a failed one.
    const StoreFaultWatch faults;
    std::unique_ptr<ImagesetRecord> imageset(insertImageset(name, activeSessionKey()));
    if (!imageset) {
        // The store's own reason (a full disk) where it gave one.
        fail(QString(), failureWithCause(QStringLiteral("The imageset could not be created in the active session"),
                                         QString::fromStdString(faults.reason())));
        return;
    }
    // onFileDone ignores transfers until this is set, so it has to come before the first download
    // is queued.
    m_imagesetId = imageset->id;
    m_sessionId = imageset->session_id;
    m_images = reply.second;
    m_classes = reply.first;
    // m_files and m_arrived run parallel to m_images. An image is still open while its file name
    // is set and it has not arrived. m_finished counts arrived, failed and refused images alike,
    // and the run moves on when it reaches the image count.
    m_files.assign(m_images.size(), QString());
    m_arrived.assign(m_images.size(), false);
    m_failedNames.clear();
    m_finished = 0;
    const QString folder = QString::fromStdString(imagesetFolderPath(m_sessionId, *m_imagesetId));
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        const Http::DtoAuditImportImage& image = m_images[i];
        const QString remote = auditRemotePath(image.path);
        // Name and path come from the server, so both are checked before use. A refused image
        // counts as finished at once, since no transfer will ever report it.
        if (!isSafeFileNameComponent(image.name) || remote.isEmpty()) {
            std::cout << "Refused audit image: " << image.name << " at " << image.path << std::endl;
            m_failedNames.push_back(QString::fromStdString(image.name));
            ++m_finished;
            continue;
        }
        // Each file gets a name of its own, so same-named images keep
        // their own pixels.
        QString local = QStringLiteral("audit_%1").arg(i);
        // Only the last extension is taken over: "a.b.png" at index 2 is stored as "audit_2.png".
        const QString suffix = QFileInfo(QString::fromStdString(image.name)).suffix();
        if (!suffix.isEmpty())
            local += QLatin1Char('.') + suffix;
        m_files[i] = QDir(folder).filePath(local);
        // The index travels as the key and leads onFileDone back to the image.
        m_sftp->downloadFileByKey(remote, folder, local, std::to_string(i));
    }
    // With every image refused no transfer will signal, so the end is triggered here. The count is
    // already full, so onFileDone charges no further image and goes on to report the failure.
    if (m_finished == int(m_images.size()))
        onFileDone(std::string(), false);
}

void AuditImageRetrieval::onFileDone(const std::string& key, bool ok)
{
    if (!m_running || !m_imagesetId)
        return;
    if (ok) {
        bool known = false;
        const std::size_t index = std::strtoul(key.c_str(), nullptr, 10);
        // A repeated key, or one whose image has failed or was refused, is dropped, so no image is
        // counted twice.
        if (index < m_arrived.size() && !m_arrived[index] && !m_files[index].isEmpty()) {
            m_arrived[index] = true;
            known = true;
        }
        if (!known)
            return;
        ++m_finished;
    } else if (!key.empty() || m_finished < int(m_images.size())) {
        // Transfers run in order: the failed one is the first still open.
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            // With image 0 arrived and 1 and 2 open, the failure is charged to 1. Clearing its
            // file name makes the next failure fall on 2.
            if (!m_arrived[i] && !m_files[i].isEmpty()) {
                m_files[i].clear();
                m_failedNames.push_back(QString::fromStdString(m_images[i].name));
                ++m_finished;
                break;
            }
        }
    }
    int arrivedCount = 0;
    for (bool arrived : m_arrived)
        arrivedCount += arrived ? 1 : 0;
    // Only arrived images move the bar: 3 of 4 with one failed ends at 0.75. The divisor is not
    // zero, because an empty reply never gets an imageset.
    emit setProgressBarDownload(double(arrivedCount) / double(m_images.size()));
    if (m_finished < int(m_images.size()))
        return;
    if (arrivedCount == 0) {
        fail(m_failedNames.empty() ? QString() : m_failedNames.front(), QStringLiteral("No image could be downloaded"));
        return;
    }
    std::vector<AuditDownloadedImage> arrived;
    for (std::size_t i = 0; i < m_images.size(); ++i)
        if (m_arrived[i])
            arrived.push_back({m_images[i], m_files[i]});
    // Set before posting, so that a stop from here on leaves the imageset to onStored.
    m_storing = true;
    const int imagesetId = *m_imagesetId;
    // The job gets copies of its own, as it runs on the worker thread while the members stay in
    // use here.
    const std::vector<std::vector<std::string>> classes = m_classes;
    m_store.post([imagesetId, classes, arrived](ImagesetDownloadWorker* worker) {
        worker->storeAudit(imagesetId, classes, arrived);
    });
}

void AuditImageRetrieval::onStored(int added)
{
    // Cleared first, because fail() below removes the imageset only when no store is under way.
    m_storing = false;
    // The run was stopped or failed while the worker was storing; its imageset is removed now.
    if (!m_running) {
        removeImageset();
        return;
    }
    if (added == 0) {
        fail(QString(), QStringLiteral("No image could be added to the imageset"));
        return;
    }
    // m_imagesetId stays set, so imagesetId() still answers after success. With m_running false, a
    // later stop() leaves the finished imageset alone.
    m_running = false;
    emit setProgressBarImageProcessing(1.0);
    // A partial loss keeps the imageset: the failed and refused names are reported together, for
    // example "2 of 10 images could not be downloaded", and retrievalDone still follows.
    if (!m_failedNames.empty()) {
        QStringList names;
        for (const QString& n : m_failedNames)
            names << n;
        emit fileDownloadFailed(names.join(QStringLiteral(", ")),
                                QStringLiteral("%1 of %2 images could not be downloaded")
                                    .arg(m_failedNames.size())
                                    .arg(m_images.size()));
    }
    emit retrievalDone(added);
}

} // namespace oxel_gui
