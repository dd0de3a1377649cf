/*
 * Moves audit zips and test images between this machine and the file store over SFTP, and asks the
 * runtime over HTTP to pack, unpack and clean up. An export runs as request, reply, download to a
 * part file, rename, cleanup request; an import runs as upload, then import request. Both make a
 * fresh SFTP client first, while a test image upload uses the client already there, so
 * recreateSftpClient() must have run before it. The slots share a few flags that say what is under
 * way, and a generation number by which timers and late completions recognise a transfer that is
 * no longer current.
 */
#include "audit/AuditTransfers.h"

#include "audit/AuditListPage.h"
#include "audit/AuditModals.h"
#include "audit/AuditParts.h"
#include "audit/AuditServer.h"
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

namespace oxel_train_gui {

namespace {

const char* kNoSftp = "Client has no connection with SFTP. Please restart OxelUI.";

} // namespace

AuditTransfers::AuditTransfers(const AuditParts& parts, QObject* parent) : QObject(parent), m_parts(parts) {}

AuditTransfers::~AuditTransfers() = default;

void AuditTransfers::connectParts()
{
    connect(m_parts.client, &Http::HttpConnectionManager::SignalAuditExportCompleted, this,
            &AuditTransfers::onExportAuditCompleted);
}

QString AuditTransfers::auditExchangeFolder()
{
    // The parts are joined as plain text, so dataFolder() has to end in a slash, and so does the
    // result, since startAuditZipDownload() appends a file name straight to it.
    return audit::dataFolder() + QStringLiteral("export_import/audit/");
}

// ------------------------------------------------------------ SFTP client

void AuditTransfers::recreateSftpClient(bool recreate)
{
    m_transferActive = false;
    m_downloadActive = false;
    m_transferReports = 0;
    m_lastSshError.clear(); // the reason of an earlier client's failure
    // The flag only decides whether an open channel is closed first. The assignment below replaces
    // the client either way, so a pointer taken from sftpClient() must not be kept across this
    // call.
    if (recreate && m_sftpClient) {
        if (m_sftpClient->hasChannel())
            m_sftpClient->closeChannel();
        m_sftpClient.reset();
    }
    m_sftpClient = std::make_unique<SftpClient>();
    // Port and signal connections come before connectToHost(): connecting runs on the client's own
    // thread, and an early error would otherwise find no listener.
    m_sftpClient->setPort(m_sftpPort);
    connectSftpSignals();
    m_sftpClient->connectToHost();
}

void AuditTransfers::connectSftpSignals()
{
    SftpClient* client = m_sftpClient.get();
    // A direct connection runs the handler inside the emit, on the emitting thread. With the
    // client as context object, the connection ends when the client is destroyed.
    connect(client, &SftpClient::fileUploadCompleted, client,
            [this](std::string key) { onFileUploadCompleted(key); }, Qt::DirectConnection);
    connect(client, &SftpClient::fileDownloadCompleted, this, &AuditTransfers::onFileDownloadCompleted);
    connect(client, &SftpClient::fileTransferProgress, this, &AuditTransfers::onTransferProgress);
    connect(client, &SftpClient::fileDownloadFailed, this, &AuditTransfers::onFileDownloadFailed);
    connect(client, &SftpClient::statFileCompleted, this, [](bool done) { qDebug() << "statFileCompleted" << done; });
    // A refused or lost connection, a changed host key, a failed upload:
    // the transfer ends with the reason and the window unlocks.
    connect(client, &SftpClient::fileUploadFailed, this, &AuditTransfers::onFileUploadFailed);
    connect(client, &SftpClient::signalSSHErrorOccured, this, &AuditTransfers::onSshError);
}

void AuditTransfers::reportNoSftpConnection()
{
    QString text = QLatin1String(kNoSftp);
    if (!m_lastSshError.isEmpty())
        text += QLatin1Char('\n') + m_lastSshError;
    m_parts.notices->message(text, 3000);
    m_parts.notices->lock(false);
}

void AuditTransfers::endTransfer(const QString& text, int durationMs)
{
    // Marked before the signal goes out, so whoever reacts already finds this transfer stale. If
    // number 4 is given up, transferIsStale() holds until the next transfer takes number 5.
    m_abandonedGeneration = m_transferGeneration;
    // A test run stops with its upload.
    if (m_uploadingTestImages)
        emit signalTestImageUploadEnded();
    m_transferActive = false;
    m_downloadActive = false;
    m_uploadingAuditZip = false;
    m_parts.notices->message(text, durationMs);
    m_parts.notices->lock(false);
}

void AuditTransfers::requestFailed()
{
    // An upload that has shown no progress yet stays active, because the watchdog reports a stall
    // only while m_transferActive is set.
    if (m_transferSeen)
        m_transferActive = false;
}

void AuditTransfers::onSshError(const QString& error)
{
    qDebug() << "SSH error:" << error;
    // Only remembered here; reportNoSftpConnection() adds it as a second line when a transfer then
    // finds no channel.
    m_lastSshError = error;
}

void AuditTransfers::onTransferProgress(float progress, float total)
{
    // A zero total would make the fraction below a division by zero.
    if (total == 0)
        return;
    // Must come before the thinning below: the very first report has to count for the watchdog,
    // even though it is not displayed.
    if (m_transferActive)
        m_transferSeen = true;
    // Only reports 50, 100, 150 and so on reach the screen; the count restarts with each new
    // client.
    if (++m_transferReports % 50 != 0)
        return;
    AuditNotices* notices = m_parts.notices;
    notices->lock(true);
    // m_transferActive is set for uploads only, so the other branch is a download. A test image
    // upload shows no percentage and just keeps the window responsive. The value passed on is a
    // fraction: 30 of 120 gives 0.25.
    if (m_transferActive) {
        if (!m_uploadingAuditZip) {
            QApplication::processEvents();
            return;
        }
        emit notices->signalDisplayNotificationWithPercentage(QStringLiteral("Uploading Audit"), QString(),
                                                              progress / total, 2);
    } else {
        emit notices->signalDisplayNotificationWithPercentage(QStringLiteral("Downloading Audit"), QString(),
                                                              progress / total, 2);
    }
    QApplication::processEvents();
}

void AuditTransfers::armUploadWatchdog(bool firstAttempt)
{
    // Copied into the timer so that it judges only its own upload: armed for number 7, it does
    // nothing once number 8 has started. It also stays quiet if progress was seen or the upload
    // has already ended.
    const quint64 generation = m_transferGeneration;
    QTimer::singleShot(m_watchdogMs, this, [this, generation, firstAttempt] {
        if (firstAttempt)
            qDebug() << "_uploadStarted  " << m_transferSeen;
        if (generation != m_transferGeneration || m_transferSeen || !m_transferActive)
            return;
        // Given up: whatever it does later starts nothing.
        endTransfer(QStringLiteral("Permission denied on the SFTP server"), 2000);
    });
}

// ------------------------------------------------------------------ export

void AuditTransfers::exportAudit(int row)
{
    // The connection is started before the folder dialog opens, so it can come up while the user
    // is still choosing.
    recreateSftpClient(true);
    m_exportFolder = audit::chooseFolder(m_parts.host, QStringLiteral("Select a folder"), m_exportFolder);
    if (m_exportFolder.isEmpty())
        return;
    // The row is used as an index without a check, so the caller must pass a row of the list as it
    // stands now.
    const QString name = QString::fromStdString(m_parts.list->audits()[size_t(row)].name);
    // The name comes from the runtime: it must stay one file name in the
    // chosen folder, on the server and here.
    const QString target = QDir(m_exportFolder).filePath(name + QStringLiteral(".zip"));
    if (!isSafeFileNameComponent(name) || !pathLiesInside(target, m_exportFolder)) {
        m_parts.notices->message(QStringLiteral("The audit name \"%1\" cannot be used as a file name.").arg(name));
        return;
    }
    // Any answer but 1 ends the export. The existing file is not touched yet; it goes only when
    // the new zip has been downloaded whole.
    if (QFileInfo::exists(target) &&
        audit::askQuestion(m_parts.host, QStringLiteral("Replace File"),
                           QStringLiteral("%1 already exists in the folder. Do you want to replace it?")
                               .arg(name + QStringLiteral(".zip")),
                           QStringLiteral("Replace")) != 1)
        return;
    m_parts.notices->busy(QStringLiteral("Exporting the audit..."));
    // The reply slot takes no arguments, so the name and folder wait in members until
    // onExportAuditCompleted() builds the paths from them.
    m_exportAuditName = name;
    m_parts.client->SendRequest(Http::RequestType::ExportAudit, audit::jsonBody(QJsonObject{{"audit_name", name}}));
}

void AuditTransfers::onExportAuditCompleted()
{
    // For an audit "a1" and a new key starting with 3f9c12ab, the download goes to
    // ".a1.zip.3f9c12ab.part" and ends up as "a1.zip". Both lie in the same folder, so the last
    // step is a plain rename.
    m_exportZipPath = QDir(m_exportFolder).filePath(m_exportAuditName + QStringLiteral(".zip"));
    // Downloaded beside it first: the file of that name is only replaced by
    // a whole zip.
    m_exportPartPath = QDir(m_exportFolder)
                           .filePath(QStringLiteral(".%1.zip.%2.part")
                                         .arg(m_exportAuditName, QString::fromStdString(newKey()).left(8)));
    if (m_sftpClient->hasChannel()) {
        startAuditZipDownload(false);
        return;
    }
    // The client may still be connecting, so the download gets one second chance after the wait;
    // only that attempt reports a missing connection.
    QTimer::singleShot(m_channelRetryMs, this, [this] { startAuditZipDownload(true); });
}

void AuditTransfers::startAuditZipDownload(bool retry)
{
    if (!m_sftpClient->hasChannel()) {
        if (retry)
            reportNoSftpConnection();
        return;
    }
    // A new number also clears staleness left by an upload given up earlier; without it the
    // completion of this download would be ignored.
    ++m_transferGeneration;
    m_downloadActive = true;
    m_sftpClient->downloadFile(auditExchangeFolder() + m_exportAuditName + QStringLiteral(".zip"), m_exportPartPath);
}

void AuditTransfers::onFileDownloadCompleted(const std::string&)
{
    qDebug() << "fileDownloadCompleted";
    if (!m_downloadActive || transferIsStale())
        return;
    m_downloadActive = false;
    // QFile::rename() does not overwrite, so a file of that name has to be removed first.
    QFile::remove(m_exportZipPath);
    if (!QFile::rename(m_exportPartPath, m_exportZipPath)) {
        QFile::remove(m_exportPartPath);
        // The runtime keeps its copy: nothing is lost.
        m_parts.notices->message(QStringLiteral("Could not write %1").arg(m_exportZipPath));
        m_parts.notices->lock(false);
        return;
    }
    // Sent only once the zip has its final name; the failure branch above returns before it, so
    // the runtime's copy stays available.
    m_parts.client->SendRequest(Http::RequestType::AuditExportCleanup,
                                audit::jsonBody(QJsonObject{{"audit_name", m_exportAuditName}}));
    m_parts.notices->message(QStringLiteral("Audit exported."));
    m_parts.notices->lock(false);
    QApplication::processEvents();
}

void AuditTransfers::onFileDownloadFailed(const QString& error)
{
    qDebug() << "fileDownloadFailed";
    // Only the part file is removed, so an earlier zip with the final name survives a failed
    // download.
    m_downloadActive = false;
    if (!m_exportPartPath.isEmpty())
        QFile::remove(m_exportPartPath);
    m_parts.notices->message(error);
    m_parts.notices->lock(false);
    QApplication::processEvents();
}

// ------------------------------------------------------------------ import

void AuditTransfers::slotUploadAuditClicked()
{
    recreateSftpClient(true);
    const QString path = audit::chooseOpenFile(m_parts.host, QStringLiteral("Select a zip file"), QDir::homePath(),
                                               QStringLiteral("Zip File (*.zip)"));
    if (path.isEmpty())
        return;
    // baseName() stops at the first dot: "line.v2.zip" becomes the audit "line", while the
    // uploaded file keeps its full name. For ".zip" it is empty.
    const QString baseName = QFileInfo(path).baseName();
    // The base name is the audit's name on the server and the upload's name.
    if (!isSafeFileNameComponent(baseName)) {
        m_parts.notices->message(QStringLiteral("The zip file needs a name before its first dot."));
        return;
    }
    m_parts.notices->busy(QStringLiteral("Uploading Model..."));
    m_importPath = path;
    m_importedAuditName = baseName;
    // The state is set before a channel is known to exist, because the retry timer, the watchdog
    // and the progress slot all read it. A leftover m_transferSeen would keep the watchdog from
    // ever reporting this upload.
    m_uploadingAuditZip = true;
    m_transferActive = true;
    m_transferSeen = false;
    ++m_transferGeneration;
    qDebug() << auditExchangeFolder() << path << QFileInfo(path).fileName() << baseName;
    if (m_sftpClient->hasChannel()) {
        startAuditZipUpload(false);
        return;
    }
    const quint64 generation = m_transferGeneration;
    QTimer::singleShot(m_channelRetryMs, this, [this, generation] {
        // A second import started during the wait has raised the generation, so this timer does
        // not start the upload twice.
        if (generation == m_transferGeneration && m_transferActive)
            startAuditZipUpload(true);
    });
}

void AuditTransfers::startAuditZipUpload(bool retry)
{
    if (!m_sftpClient->hasChannel()) {
        m_transferActive = false;
        m_uploadingAuditZip = false;
        reportNoSftpConnection();
        return;
    }
    armUploadWatchdog(!retry);
    // The audit name travels as the key, and onFileUploadCompleted() takes the name for the import
    // request from the key it receives.
    m_sftpClient->uploadFileByKey(auditExchangeFolder(), m_importPath, QFileInfo(m_importPath).fileName(),
                                  m_importedAuditName);
}

void AuditTransfers::onFileUploadCompleted(const std::string& key)
{
    qDebug() << "fileUploadCompleted " << QString::fromStdString(key);
    if (transferIsStale()) {
        qDebug() << "a transfer given up after its stall finished late; nothing follows";
        return;
    }
    // A small file may finish without a single progress report; setting this here keeps the
    // watchdog from calling it stalled.
    m_transferSeen = true;
    if (m_uploadingAuditZip) {
        m_uploadingAuditZip = false;
        m_transferActive = false;
        m_parts.notices->busy(QStringLiteral("Extracting Audit"));
        m_importedAuditName = QString::fromStdString(key);
        m_parts.client->SendRequest(Http::RequestType::ImportAudit,
                                    audit::jsonBody(QJsonObject{{"audit_name", m_importedAuditName},
                                                         {"user_name", QString::fromStdString(LoginState.user_name)}}));
    }
    if (m_uploadingTestImages) {
        // Both flags are cleared before the signal, since a receiver may start the next image from
        // within it, and that upload sets them again.
        m_uploadingTestImages = false;
        m_transferActive = false;
        emit signalTestImageUploaded();
    }
}

void AuditTransfers::onFileUploadFailed(const QString& error)
{
    // A failure that arrives after the transfer has ended must not show a second notice or unlock
    // the window again.
    if (transferIsStale() || !m_transferActive)
        return;
    endTransfer(error, 2000);
}

// -------------------------------------------------------------- test images

void AuditTransfers::uploadTestImage(const QString& folder, const QString& path, const QString& key)
{
    m_uploadingAuditZip = false;
    m_uploadingTestImages = true;
    m_transferActive = true;
    m_transferSeen = false;
    ++m_transferGeneration;
    // Returns false only when the first attempt finds no channel, which leads to the single retry
    // below. Folder, path and key are captured by value because the retry runs after this method
    // has returned.
    auto start = [this, folder, path, key](bool first) {
        if (!m_sftpClient->hasChannel()) {
            if (first)
                return false;
            m_transferActive = false;
            m_uploadingTestImages = false;
            reportNoSftpConnection();
            emit signalTestImageUploadEnded();
            return true;
        }
        armUploadWatchdog(first);
        m_sftpClient->uploadFileByKey(folder, path, QFileInfo(path).fileName(), key);
        return true;
    };
    if (start(true))
        return;
    const quint64 generation = m_transferGeneration;
    QTimer::singleShot(m_channelRetryMs, this, [this, start, generation] {
        // dropTestImageUpload() clears the flag, so a test run stopped during the wait uploads
        // nothing.
        if (generation == m_transferGeneration && m_uploadingTestImages)
            start(false);
    });
}

void AuditTransfers::dropTestImageUpload()
{
    // The check leaves an audit zip's upload alone. The client is not told to stop: a late
    // completion simply finds no flag set and starts nothing.
    if (m_uploadingTestImages) {
        m_uploadingTestImages = false;
        m_transferActive = false;
    }
}

} // namespace oxel_train_gui
