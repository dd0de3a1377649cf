// The audit screen's server settings with the disk guard, and its file
// transfers: audit export and import through the main server's file store.
#include "audit/AuditConfigurationScreen.h"

#include "audit/AuditModals.h"
#include "audit/AuditServer.h"
#include "audit/AuditSettings.h"
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

namespace oxel_train_gui {

namespace {

// Fallback text for a transfer that finds no channel; reportNoSftpConnection adds the last SSH
// error below it when there is one.
const char* kNoSftp = "Client has no connection with SFTP. Please restart OxelUI.";

QByteArray jsonBody(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Turns a settings field into an int without failing: "15" gives 15, while "15%" or an empty field
// gives 0.
int number(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

// Root of the file store's folders, always ending in a slash, since callers append relative paths
// directly. A setting of "/srv/store" gives "/srv/store/"; an empty one falls back to the built-in
// default.
QString dataFolder()
{
    QString root = QString::fromStdString(g_settings.sftp_target_path);
    if (root.isEmpty())
        root = QStringLiteral("/home/data/");
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

} // namespace

// With the default root this is "/home/data/export_import/audit/". Export reads its zip from here
// and import uploads to it, so both depend on the trailing slash when they append or pass a file
// name.
QString AuditConfigurationScreen::auditExchangeFolder()
{
    return dataFolder() + QStringLiteral("export_import/audit/");
}

QString AuditConfigurationScreen::testImageFolder()
{
    return dataFolder() + QStringLiteral("audit_input/");
}

// ------------------------------------------------------ settings, disk guard

void AuditConfigurationScreen::buildDiskGuardClient()
{
    using M = Http::HttpConnectionManager;
    // The disk guard gets its own client, apart from m_auditHttp, because it listens on another
    // port of the same host. Replies arrive as signals, and each handler sends the next request of
    // the chain.
    m_diskGuardHttp = std::make_unique<M>();
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    connect(m_diskGuardHttp.get(), &M::SignalErrorOccured, this, &AuditConfigurationScreen::onDiskGuardError);
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardStatusCompleted, this,
            &AuditConfigurationScreen::onDiskGuardStatus);
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardUpdateConfigCompleted, this,
            &AuditConfigurationScreen::onDiskGuardConfigUpdated);
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardStopCompleted, this,
            &AuditConfigurationScreen::onDiskGuardStopped);
    // A completed start is the last step of saving, so it goes straight to the reload of pipelines
    // and audits.
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardStartCompleted, this,
            &AuditConfigurationScreen::refreshPipelinesAndAudits);
}

void AuditConfigurationScreen::buildSettingsWizard()
{
    m_settingsWizard = new oxel_gui::wxVirtualWizard(this);
    m_settingsWizard->setFinishButtonText(QStringLiteral("Save"));
    m_settingsPage = new oxel_gui::AuditSettings(m_settingsWizard);
    m_settingsWizard->addStep(m_settingsPage, QStringLiteral("OxelAudit Settings"));
    connect(m_settingsPage, &oxel_gui::AuditSettings::setNextButtonEnabled, m_settingsWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    // Finishing only sets a flag. runSettingsWizard reads it after the wizard has closed and does
    // the saving then, so a cancelled wizard leaves the flag false and saves nothing.
    connect(m_settingsWizard, &oxel_gui::wxVirtualWizard::finished, this, [this] { m_settingsFinished = true; });
}

// Common end of each way through a save, successful or refused. It closes the saving phase, so a
// later disk guard error is handled as a failed status query again.
void AuditConfigurationScreen::refreshPipelinesAndAudits()
{
    m_settingsSaving = false;
    busy(QStringLiteral("Fetching Audits..."));
    // The address may have just changed in the settings, so the client is pointed anew before the
    // two requests go out.
    audit::pointAtAuditServer(*m_auditHttp);
    m_auditHttp->SendRequest(Http::RequestType::GetAvailableAuditPipelines);
    m_auditHttp->SendRequest(Http::RequestType::GetAudits);
}

// Asks for the disk guard's status first; the settings page opens from the reply. It opens on an
// error too, because a wrong address can only be corrected there.
void AuditConfigurationScreen::slotSetIP()
{
    // With the flag down, onDiskGuardError takes a failure of this query as a reason to open the
    // page, not as a failed save.
    m_settingsSaving = false;
    busy(QStringLiteral("Getting OxelAudit Settings..."));
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStatus);
}

void AuditConfigurationScreen::runSettingsWizard()
{
    emit signalRequestLockScreen(true);
    m_settingsPage->setServerUrl(m_auditHttp->GetBaseUrl());
    // Must be cleared before the wizard runs, or the finish of an earlier run would save this one
    // even when it is cancelled.
    m_settingsFinished = false;
    audit::runWizard(m_settingsWizard);
    emit signalRequestLockScreen(false);
    // Saved once the wizard is closed, so the requests keep the lock.
    if (m_settingsFinished)
        saveAuditServerSettings();
}

void AuditConfigurationScreen::onDiskGuardStatus(const Http::DtoDiskGuardStatus& status)
{
    emit signalHideNotification();
    m_settingsPage->setDiskGuardStatus(status);
    runSettingsWizard();
}

// Handles two different moments, told apart by m_settingsSaving. During a save (config update,
// stop or start) the refusal is kept for later and the audits are reloaded; otherwise the status
// query failed, and the user gets the message and then the settings page.
void AuditConfigurationScreen::onDiskGuardError(const std::string& error)
{
    if (m_settingsSaving) {
        // The address and port are stored already; only the disk guard's
        // part failed. Opening the settings again could not mend that (its
        // port is no field of the page), and would ask again at every Save.
        m_settingsSaving = false;
        // Drops a restart still waiting for its stop, so that a later stop does not start the
        // guard unasked.
        m_restartDiskGuard = false;
        m_settingsRefusal = QStringLiteral("The disk guard settings were not saved.\n") + audit::serverMessage(error);
        m_settingsRefusalDetail = QStringLiteral("Disk guard at %1:%2 (disk_guard_port in settings.json)")
                                      .arg(QString::fromStdString(g_settings.audit_url))
                                      .arg(g_settings.disk_guard_port);
        // The list comes from the saved address; the refusal follows it.
        refreshPipelinesAndAudits();
        return;
    }
    message(audit::serverMessage(error) + QStringLiteral("\nCannot Reach the server. Check the IP."));
    runSettingsWizard();
}

// Shows a refusal kept by onDiskGuardError, once: both texts are cleared afterwards, and an empty
// one means there is nothing to report.
void AuditConfigurationScreen::showSettingsRefusal()
{
    if (m_settingsRefusal.isEmpty())
        return;
    emit signalDisplayNotification(m_settingsRefusal, false, 3000, m_settingsRefusalDetail);
    m_settingsRefusal.clear();
    m_settingsRefusalDetail.clear();
}

// Stores the address first, then sends the disk guard its configuration. The rest follows from the
// replies: onDiskGuardConfigUpdated stops or starts the guard, and the audits are reloaded at the
// end.
void AuditConfigurationScreen::saveAuditServerSettings()
{
    m_settingsFinished = false;
    const QUrl url(QStringLiteral("http://%1:%2").arg(m_settingsPage->serverAddress(), m_settingsPage->serverPort()));
    g_settings.audit_url = url.host().toStdString();
    g_settings.audit_port = url.port();
    // Both clients read g_settings when they are pointed, so this has to come after the new host
    // and port are assigned.
    audit::pointAtAuditServer(*m_auditHttp);
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    const bool stored = storeRuntimeAddress(g_settings.audit_url, g_settings.audit_port);

    QJsonObject config;
    // Numeric fields pass through number(), so text that is no integer is sent as 0.
    config.insert("check_interval", number(m_settingsPage->checkInterval()));
    config.insert("start_clean_percent", number(m_settingsPage->startCleanPercent()));
    config.insert("stop_clean_percent", number(m_settingsPage->stopCleanPercent()));
    config.insert("ftp_server", m_settingsPage->ftpServer());
    config.insert("ftp_port", number(m_settingsPage->ftpPort()));
    config.insert("ftp_user", m_settingsPage->ftpUser());
    config.insert("ftp_password", m_settingsPage->ftpPassword());
    // Not logged: it holds the FTP password. The runtime gets no login token.
    m_settingsSaving = true;
    // A refusal left from an earlier save must not appear after this one.
    m_settingsRefusal.clear();
    m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardUpdateConfig, jsonBody(config));
    // The address works for this run even when the file could not be written.
    emit signalDisplayNotification(QStringLiteral("Updating OxelAudit..."), true, -1,
                                   stored ? QString() : QStringLiteral("settings.json was not written"));
    // runSettingsWizard released the lock when the wizard closed; it is taken again here for the
    // requests that now run.
    emit signalRequestLockScreen(true);
    QApplication::processEvents();
}

// Brings the guard to the state chosen on the page. Running and checked: stop, then start. Running
// and unchecked: stop. Not running but checked: start. Neither: a stop is still sent, and its
// reply leads on to the reload of the audits.
void AuditConfigurationScreen::onDiskGuardConfigUpdated()
{
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    const QByteArray start = jsonBody(QJsonObject{{"with_ftp", m_settingsPage->isFtpTransferEnabled()}});
    if (m_settingsPage->diskGuardWasRunning()) {
        // A running guard is stopped first, then started again with the new
        // settings when its box is still checked.
        m_restartDiskGuard = m_settingsPage->isDiskGuardEnabled();
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStop, jsonBody(QJsonObject()));
        busy(QStringLiteral("Stoping Disk Guard..."));
    } else if (m_settingsPage->isDiskGuardEnabled()) {
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStart, start);
        busy(QStringLiteral("Starting Disk Guard..."));
    } else {
        m_restartDiskGuard = false;
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStop, jsonBody(QJsonObject()));
        busy(QStringLiteral("Stoping Disk Guard..."));
    }
}

// Second half of a restart, or the end of a plain stop. The flag is cleared before the start is
// sent, so one stop leads to at most one start.
void AuditConfigurationScreen::onDiskGuardStopped()
{
    if (m_restartDiskGuard) {
        m_restartDiskGuard = false;
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStart,
                                     jsonBody(QJsonObject{{"with_ftp", m_settingsPage->isFtpTransferEnabled()}}));
        busy(QStringLiteral("Starting Disk Guard..."));
        return;
    }
    refreshPipelinesAndAudits();
}

// ------------------------------------------------------------ SFTP client

void AuditConfigurationScreen::recreateSftpClient(bool recreate)
{
    // A new client begins with no transfer under way. The report counter restarts as well, since
    // the throttle in onTransferProgress counts from here.
    m_transferActive = false;
    m_downloadActive = false;
    m_transferReports = 0;
    m_lastSshError.clear(); // the reason of an earlier client's failure
    // The old client's channel is closed before the object goes. When recreate is false this step
    // is skipped, but the assignment below still replaces any client held.
    if (recreate && m_sftpClient) {
        if (m_sftpClient->hasChannel())
            m_sftpClient->closeChannel();
        m_sftpClient.reset();
    }
    m_sftpClient = std::make_unique<SftpClient>();
    m_sftpClient->setPort(m_sftpPort);
    // Connected before connectToHost, so that an error raised while connecting already reaches
    // onSshError.
    connectSftpSignals();
    m_sftpClient->connectToHost();
}

void AuditConfigurationScreen::connectSftpSignals()
{
    SftpClient* client = m_sftpClient.get();
    connect(client, &SftpClient::fileUploadCompleted, client,
            [this](std::string key) { onFileUploadCompleted(key); }, Qt::DirectConnection);
    connect(client, &SftpClient::fileDownloadCompleted, this, &AuditConfigurationScreen::onFileDownloadCompleted);
    connect(client, &SftpClient::fileTransferProgress, this, &AuditConfigurationScreen::onTransferProgress);
    connect(client, &SftpClient::fileDownloadFailed, this, &AuditConfigurationScreen::onFileDownloadFailed);
    connect(client, &SftpClient::statFileCompleted, this,
            [](bool done) { qDebug() << "statFileCompleted" << done; });
    // A refused or lost connection, a changed host key, a failed upload:
    // the transfer ends with the reason and the window unlocks.
    connect(client, &SftpClient::fileUploadFailed, this, &AuditConfigurationScreen::onFileUploadFailed);
    connect(client, &SftpClient::signalSSHErrorOccured, this, &AuditConfigurationScreen::onSshError);
}

// Called when a transfer finds no channel. It adds the reason last stored by onSshError, if any,
// and unlocks the window, as no transfer will follow to do it.
void AuditConfigurationScreen::reportNoSftpConnection()
{
    QString text = QLatin1String(kNoSftp);
    if (!m_lastSshError.isEmpty())
        text += QLatin1Char('\n') + m_lastSshError;
    message(text, 3000);
    emit signalRequestLockScreen(false);
}

// Ends a transfer that failed or stalled: its number is noted as given up, the flags are cleared,
// the text is shown and the window is unlocked. The number must be noted here because the client
// itself is not stopped and may still report later.
void AuditConfigurationScreen::endTransfer(const QString& text, int durationMs)
{
    m_abandonedGeneration = m_transferGeneration;
    // A test run stops with its upload.
    if (m_uploadingTestImages)
        resetTestRun();
    m_transferActive = false;
    m_downloadActive = false;
    m_uploadingAuditZip = false;
    message(text, durationMs);
    emit signalRequestLockScreen(false);
}

// Only keeps the reason; reportNoSftpConnection shows it if the channel is still missing when a
// transfer wants to start.
void AuditConfigurationScreen::onSshError(const QString& error)
{
    qDebug() << "SSH error:" << error;
    m_lastSshError = error;
}

void AuditConfigurationScreen::onTransferProgress(float progress, float total)
{
    // The total is the divisor of the percentage below.
    if (total == 0)
        return;
    // Set ahead of the throttle, so that the very first report of an upload already satisfies the
    // watchdog.
    if (m_transferActive)
        m_transferSeen = true;
    // Only every 50th report reaches the window: 1 to 49 return here, 50 goes on, then 100. The
    // limit keeps a fast transfer from flooding the event loop.
    if (++m_transferReports % 50 != 0)
        return;
    emit signalRequestLockScreen(true);
    if (m_transferActive) {
        // An upload that is not an audit zip gets no percentage here; pending events are still
        // handled so the window stays responsive.
        if (!m_uploadingAuditZip) {
            QApplication::processEvents();
            return;
        }
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Uploading Audit"), QString(), progress / total, 2);
    } else {
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Downloading Audit"), QString(), progress / total,
                                                     2);
    }
    QApplication::processEvents();
}

// Gives up an upload that shows no sign of life within m_watchdogMs. firstAttempt only decides
// whether the check is logged.
void AuditConfigurationScreen::armUploadWatchdog(bool firstAttempt)
{
    // Captured by value, so the timer knows which transfer it was set for. If it was armed for
    // number 7 and number 8 has begun meanwhile, it does nothing; the same holds once progress was
    // seen or the transfer has ended.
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

void AuditConfigurationScreen::exportAudit(int row)
{
    // The client is renewed before the dialog opens. Whether it has a channel is checked only
    // later, in onExportAuditCompleted, after the server has built the zip.
    recreateSftpClient(true);
    m_exportFolder = audit::chooseFolder(this, QStringLiteral("Select a folder"), m_exportFolder);
    if (m_exportFolder.isEmpty())
        return;
    // The row must be a valid index into m_audits.
    const QString name = QString::fromStdString(m_audits[size_t(row)].name);
    // The name comes from the runtime: it must stay one file name in the
    // chosen folder, on the server and here.
    const QString target = QDir(m_exportFolder).filePath(name + QStringLiteral(".zip"));
    if (!isSafeFileNameComponent(name) || !pathLiesInside(target, m_exportFolder)) {
        message(QStringLiteral("The audit name \"%1\" cannot be used as a file name.").arg(name));
        return;
    }
    // The question appears only when the file exists, and any answer but 1 ends the export before
    // the server is asked for anything.
    if (QFileInfo::exists(target) &&
        audit::askQuestion(this, QStringLiteral("Replace File"),
                           QStringLiteral("%1 already exists in the folder. Do you want to replace it?")
                               .arg(name + QStringLiteral(".zip")),
                           QStringLiteral("Replace")) != 1)
        return;
    busy(QStringLiteral("Exporting the audit..."));
    // Kept for the reply: onExportAuditCompleted builds the local paths from this name and
    // m_exportFolder, so neither may change while the request runs.
    m_exportAuditName = name;
    m_auditHttp->SendRequest(Http::RequestType::ExportAudit, jsonBody(QJsonObject{{"audit_name", name}}));
}

void AuditConfigurationScreen::onExportAuditCompleted()
{
    // The final path is worked out now but stays untouched until the download is complete.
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
    // Without a channel yet, the connection gets one more wait of m_channelRetryMs; the second
    // attempt reports its failure.
    QTimer::singleShot(m_channelRetryMs, this, [this] { startAuditZipDownload(true); });
}

// retry marks the last attempt: if the channel is still missing then, the user is told and the
// window unlocked.
void AuditConfigurationScreen::startAuditZipDownload(bool retry)
{
    if (!m_sftpClient->hasChannel()) {
        if (retry)
            reportNoSftpConnection();
        return;
    }
    // A new number sets this download apart from a transfer given up earlier, whose number
    // endTransfer has noted.
    ++m_transferGeneration;
    m_downloadActive = true;
    m_sftpClient->downloadFile(auditExchangeFolder() + m_exportAuditName + QStringLiteral(".zip"), m_exportPartPath);
}

void AuditConfigurationScreen::onFileDownloadCompleted(const std::string&)
{
    qDebug() << "fileDownloadCompleted";
    // A completion counts only while a download is expected, so a late or repeated signal cannot
    // replace the zip again.
    if (!m_downloadActive || transferIsStale())
        return;
    m_downloadActive = false;
    // QFile::rename does not overwrite an existing file, so the old zip has to go first. By now
    // the new one is fully downloaded.
    QFile::remove(m_exportZipPath);
    if (!QFile::rename(m_exportPartPath, m_exportZipPath)) {
        QFile::remove(m_exportPartPath);
        // The runtime keeps its copy: nothing is lost.
        message(QStringLiteral("Could not write %1").arg(m_exportZipPath));
        emit signalRequestLockScreen(false);
        return;
    }
    // The server is told to clean up only after the zip stands under its final name; until then
    // its copy may still be needed.
    m_auditHttp->SendRequest(Http::RequestType::AuditExportCleanup,
                             jsonBody(QJsonObject{{"audit_name", m_exportAuditName}}));
    message(QStringLiteral("Audit exported."));
    emit signalRequestLockScreen(false);
    QApplication::processEvents();
}

// Removes the partial file only. The zip that had the audit's name before the export has not been
// touched at this point.
void AuditConfigurationScreen::onFileDownloadFailed(const QString& error)
{
    qDebug() << "fileDownloadFailed";
    m_downloadActive = false;
    if (!m_exportPartPath.isEmpty())
        QFile::remove(m_exportPartPath);
    message(error);
    emit signalRequestLockScreen(false);
    QApplication::processEvents();
}

// ------------------------------------------------------------------ import

void AuditConfigurationScreen::slotUploadAuditClicked()
{
    recreateSftpClient(true);
    const QString path = audit::chooseOpenFile(this, QStringLiteral("Select a zip file"), QDir::homePath(),
                                               QStringLiteral("Zip File (*.zip)"));
    if (path.isEmpty())
        return;
    // baseName stops at the first dot: "line1.v2.zip" gives "line1", and ".zip" gives an empty
    // name.
    const QString baseName = QFileInfo(path).baseName();
    // The base name is the audit's name on the server and the upload's name.
    if (!isSafeFileNameComponent(baseName)) {
        message(QStringLiteral("The zip file needs a name before its first dot."));
        return;
    }
    busy(QStringLiteral("Uploading Model..."));
    m_importPath = path;
    m_importedAuditName = baseName;
    // The state is set before the channel is checked, because the delayed attempt below tests
    // m_transferActive and the generation before it starts.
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
        // Skipped when the transfer has ended or a newer one has begun during the wait.
        if (generation == m_transferGeneration && m_transferActive)
            startAuditZipUpload(true);
    });
}

// Starts the upload, or clears the transfer flags and reports when there is no channel. Unlike in
// the download, retry does not change that; it only tells the watchdog whether to log.
void AuditConfigurationScreen::startAuditZipUpload(bool retry)
{
    if (!m_sftpClient->hasChannel()) {
        m_transferActive = false;
        m_uploadingAuditZip = false;
        reportNoSftpConnection();
        return;
    }
    // Armed before the upload begins, so that an upload which never reports anything is caught as
    // well.
    armUploadWatchdog(!retry);
    // The file keeps its full name, while the audit's name travels as the key that identifies the
    // upload.
    m_sftpClient->uploadFileByKey(auditExchangeFolder(), m_importPath, QFileInfo(m_importPath).fileName(),
                                  m_importedAuditName);
}

void AuditConfigurationScreen::onFileUploadCompleted(const std::string& key)
{
    qDebug() << "fileUploadCompleted " << QString::fromStdString(key);
    // Tested before any state changes, so a late completion cannot disturb a newer transfer or
    // send an import request.
    if (transferIsStale()) {
        qDebug() << "a transfer given up after its stall finished late; nothing follows";
        return;
    }
    // A small file may finish without a progress report; completion counts as a sign of life too,
    // which keeps the watchdog quiet.
    m_transferSeen = true;
    if (m_uploadingAuditZip) {
        m_uploadingAuditZip = false;
        m_transferActive = false;
        busy(QStringLiteral("Extracting Audit"));
        // The key is taken as the audit's name; startAuditZipUpload passed that name as its last
        // argument.
        m_importedAuditName = QString::fromStdString(key);
        m_auditHttp->SendRequest(Http::RequestType::ImportAudit,
                                 jsonBody(QJsonObject{{"audit_name", m_importedAuditName},
                                                      {"user_name", QString::fromStdString(LoginState.user_name)}}));
    }
    onTestImageUploaded();
}

// A failure after the transfer has ended, for instance through the watchdog, is ignored, so the
// user gets one message and not two.
void AuditConfigurationScreen::onFileUploadFailed(const QString& error)
{
    if (transferIsStale() || !m_transferActive)
        return;
    endTransfer(error, 2000);
}

} // namespace oxel_train_gui
