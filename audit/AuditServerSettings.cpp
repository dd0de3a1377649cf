/*
 * Loads, edits and saves the runtime's address and the disk guard's settings as a chain of
 * requests and replies. slotSetIP asks the disk guard for its status; the reply, or its failure,
 * opens the wizard, and a finished wizard starts the save. The save stores the address, sends the
 * configuration and then stops or starts the guard, each reply setting off the next step, and ends
 * by fetching the pipelines and audits again. m_settingsSaving tells an error during a save from
 * one while loading, and m_saveStep tells which step it hit.
 */
#include "audit/AuditServerSettings.h"

#include "audit/AuditModals.h"
#include "audit/AuditParts.h"
#include "audit/AuditServer.h"
#include "audit/AuditSettings.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QJsonObject>
#include <QStackedWidget>
#include <QUrl>

namespace oxel_train_gui {

namespace {

// Text that is empty or no integer counts as 0, so the configuration gets a JSON number for each
// numeric field.
int number(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// The parts are kept by reference, so they must outlive this object. The disk guard has a client
// of its own, which brings its errors to onDiskGuardError apart from those of the audit API's
// client.
AuditServerSettings::AuditServerSettings(const AuditParts& parts, QObject* parent)
    : QObject(parent), m_parts(parts), m_diskGuardHttp(std::make_unique<Http::HttpConnectionManager>())
{
    using M = Http::HttpConnectionManager;
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    connect(m_diskGuardHttp.get(), &M::SignalErrorOccured, this, &AuditServerSettings::onDiskGuardError);
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardStatusCompleted, this, &AuditServerSettings::onDiskGuardStatus);
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardUpdateConfigCompleted, this,
            &AuditServerSettings::onDiskGuardConfigUpdated);
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardStopCompleted, this, &AuditServerSettings::onDiskGuardStopped);
    // A completed start ends the save, so it goes straight to the list; a completed stop may still
    // have a start to send.
    connect(m_diskGuardHttp.get(), &M::SignalDiskGuardStartCompleted, this,
            &AuditServerSettings::refreshPipelinesAndAudits);

    m_settingsWizard = new oxel_gui::wxVirtualWizard(m_parts.host);
    m_settingsWizard->setFinishButtonText(QStringLiteral("Save"));
    m_settingsPage = new oxel_gui::AuditSettings(m_settingsWizard);
    m_settingsWizard->addStep(m_settingsPage, QStringLiteral("OxelAudit Settings"));
    // The page has already announced its validity once in its constructor, before this connection
    // exists. The wizard learns the state when the page is shown and at each later change.
    connect(m_settingsPage, &oxel_gui::AuditSettings::setNextButtonEnabled, m_settingsWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    // Only a finished wizard sets the flag; runSettingsWizard reads it afterwards, so a cancelled
    // wizard saves nothing.
    connect(m_settingsWizard, &oxel_gui::wxVirtualWizard::finished, this, [this] { m_settingsFinished = true; });
}

// Defaulted here because the header only declares HttpConnectionManager, and the unique_ptr needs
// the full type to delete it.
AuditServerSettings::~AuditServerSettings() = default;

// The last step of a save, reached after success and after a refusal alike. It leaves
// m_settingsRefusal as it is, so that the text can be shown when the list has come.
void AuditServerSettings::refreshPipelinesAndAudits()
{
    m_settingsSaving = false;
    m_parts.notices->busy(QStringLiteral("Fetching Audits..."));
    audit::pointAtAuditServer(*m_parts.client);
    m_parts.client->SendRequest(Http::RequestType::GetAvailableAuditPipelines);
    m_parts.client->SendRequest(Http::RequestType::GetAudits);
}

// With m_settingsSaving off, an error of this request counts as a failed load and still opens the
// wizard. The client is pointed again because the address may have changed since the last request.
void AuditServerSettings::slotSetIP()
{
    m_settingsSaving = false;
    m_parts.notices->busy(QStringLiteral("Getting OxelAudit Settings..."));
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStatus);
}

// The address shown is the one the audit client uses now. m_settingsFinished is cleared before the
// wizard runs, or a finish from an earlier run would save a wizard that was cancelled this time.
void AuditServerSettings::runSettingsWizard()
{
    m_parts.notices->lock(true);
    m_settingsPage->setServerUrl(m_parts.client->GetBaseUrl());
    m_settingsFinished = false;
    audit::runWizard(m_settingsWizard);
    m_parts.notices->lock(false);
    // Saved once the wizard is closed, so the requests keep the lock.
    if (m_settingsFinished)
        saveAuditServerSettings();
}

// The page is filled before the wizard opens, so the user edits the values the guard has just
// reported.
void AuditServerSettings::onDiskGuardStatus(const Http::DtoDiskGuardStatus& status)
{
    m_parts.notices->hide();
    m_settingsPage->setDiskGuardStatus(status);
    runSettingsWizard();
}

// During a save the error is kept for later and the list is fetched; otherwise it is shown at once
// and the wizard opens, so that the address can be corrected.
void AuditServerSettings::onDiskGuardError(const std::string& error)
{
    if (m_settingsSaving) {
        // The address and port are stored already; only the disk guard's
        // part failed. Opening the settings again could not mend that (its
        // port is no field of the page), and would ask again at every Save.
        m_settingsSaving = false;
        m_restartDiskGuard = false;
        // The configuration goes first: a failed stop or start comes after it was saved.
        QString what = QStringLiteral("The disk guard settings were not saved.");
        if (m_saveStep == SaveStep::Stop)
            what = QStringLiteral("The disk guard settings were saved, but the disk guard could not be stopped.");
        else if (m_saveStep == SaveStep::Start)
            what = QStringLiteral("The disk guard settings were saved, but the disk guard could not be started.");
        // The refusal is stored before the list is requested. For example, when the configuration
        // was accepted and the stop failed, it says that the settings were saved but the guard
        // could not be stopped, followed by the server's words.
        m_settingsRefusal = what + QLatin1Char('\n') + audit::serverMessage(error);
        m_settingsRefusalDetail = QStringLiteral("Disk guard at %1:%2 (disk_guard_port in settings.json)")
                                      .arg(QString::fromStdString(g_settings.audit_url))
                                      .arg(g_settings.disk_guard_port);
        // The list comes from the saved address; the refusal follows it.
        refreshPipelinesAndAudits();
        return;
    }
    m_parts.notices->message(audit::serverMessage(error) + QStringLiteral("\nCannot Reach the server. Check the IP."));
    runSettingsWizard();
}

void AuditServerSettings::showSettingsRefusal()
{
    if (m_settingsRefusal.isEmpty())
        return;
    emit m_parts.notices->signalDisplayNotification(m_settingsRefusal, false, 3000, m_settingsRefusalDetail);
    // Cleared once sent, so a later fetch of the list does not show the same refusal again.
    m_settingsRefusal.clear();
    m_settingsRefusalDetail.clear();
}

bool AuditServerSettings::showRefusalAfter(const QString& listError)
{
    if (m_settingsRefusal.isEmpty())
        return false;
    // The list's error goes first and the refusal below it, in a single notification.
    m_settingsRefusal = listError + QLatin1Char('\n') + m_settingsRefusal;
    showSettingsRefusal();
    return true;
}

// The settings are changed before the clients are pointed, since pointing reads them as they
// stand. "Save" is enabled only for a valid page, so the port is a number from 1 to 65535.
void AuditServerSettings::saveAuditServerSettings()
{
    m_settingsFinished = false;
    // QUrl splits the entry back into its parts: "localhost" and "4013" give the host "localhost"
    // and the port 4013.
    const QUrl url(QStringLiteral("http://%1:%2").arg(m_settingsPage->serverAddress(), m_settingsPage->serverPort()));
    g_settings.audit_url = url.host().toStdString();
    g_settings.audit_port = url.port();
    audit::pointAtAuditServer(*m_parts.client);
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    const bool stored = storeRuntimeAddress(g_settings.audit_url, g_settings.audit_port);

    // The configuration carries no on/off choice. Whether the guard runs is settled by the later
    // stop or start, and FTP transfer by with_ftp in the start request.
    QJsonObject config;
    config.insert("check_interval", number(m_settingsPage->checkInterval()));
    config.insert("start_clean_percent", number(m_settingsPage->startCleanPercent()));
    config.insert("stop_clean_percent", number(m_settingsPage->stopCleanPercent()));
    config.insert("ftp_server", m_settingsPage->ftpServer());
    config.insert("ftp_port", number(m_settingsPage->ftpPort()));
    config.insert("ftp_user", m_settingsPage->ftpUser());
    config.insert("ftp_password", m_settingsPage->ftpPassword());
    // Not logged: it holds the FTP password. The runtime gets no login token.
    m_settingsSaving = true;
    // The step and the saving flag are set before the request goes out, so that its reply or error
    // finds them in place.
    m_saveStep = SaveStep::Config;
    m_settingsRefusal.clear();
    m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardUpdateConfig, audit::jsonBody(config));
    // The address works for this run even when the file could not be written.
    emit m_parts.notices->signalDisplayNotification(QStringLiteral("Updating OxelAudit..."), true, -1,
                                                    stored ? QString() : QStringLiteral("settings.json was not written"));
    m_parts.notices->lock(true);
    // Lets the notification be painted before control returns. Slots can run inside this call, so
    // code added after it must not assume unchanged members.
    QApplication::processEvents();
}

// Picks the next step from the state reported at loading and the box as it stands now: running and
// checked gives stop then start, running and unchecked a stop, not running and checked a start.
void AuditServerSettings::onDiskGuardConfigUpdated()
{
    audit::pointAtDiskGuard(*m_diskGuardHttp);
    const QByteArray start = audit::jsonBody(QJsonObject{{"with_ftp", m_settingsPage->isFtpTransferEnabled()}});
    if (m_settingsPage->diskGuardWasRunning()) {
        // A running guard is stopped first, then started again with the new
        // settings when its box is still checked.
        m_restartDiskGuard = m_settingsPage->isDiskGuardEnabled();
        m_saveStep = SaveStep::Stop;
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStop, audit::jsonBody(QJsonObject()));
        m_parts.notices->busy(QStringLiteral("Stoping Disk Guard..."));
    } else if (m_settingsPage->isDiskGuardEnabled()) {
        m_saveStep = SaveStep::Start;
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStart, start);
        m_parts.notices->busy(QStringLiteral("Starting Disk Guard..."));
    } else {
        // Not running and not wanted: a stop is sent all the same, and its reply leads through
        // onDiskGuardStopped to the list.
        m_restartDiskGuard = false;
        m_saveStep = SaveStep::Stop;
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStop, audit::jsonBody(QJsonObject()));
        m_parts.notices->busy(QStringLiteral("Stoping Disk Guard..."));
    }
}

void AuditServerSettings::onDiskGuardStopped()
{
    if (m_restartDiskGuard) {
        // The flag is used up before the start is sent, so one save restarts the guard at most
        // once.
        m_restartDiskGuard = false;
        m_saveStep = SaveStep::Start;
        m_diskGuardHttp->SendRequest(Http::RequestType::DiskGuardStart,
                                     audit::jsonBody(QJsonObject{{"with_ftp", m_settingsPage->isFtpTransferEnabled()}}));
        m_parts.notices->busy(QStringLiteral("Starting Disk Guard..."));
        return;
    }
    refreshPipelinesAndAudits();
}

} // namespace oxel_train_gui
