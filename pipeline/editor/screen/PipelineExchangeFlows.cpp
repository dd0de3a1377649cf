/*
 * Carries a stored pipeline out of the editor, either to the audit runtime (a move) or into a
 * local folder (an export). Both routes ask the main server to build a zip, check over SFTP that
 * the zip exists, and then part ways in onExportedPackageChecked according to m_deployPending and
 * m_exportForMove. The steps are chained by signals, so the name, key and flags of the running
 * flow live in members between one step and the next. One SFTP client is shared with the import
 * flow and replaced for each transfer step; a generation counter keeps callbacks of a replaced
 * client from acting.
 */
#include "pipeline/editor/screen/PipelineExchangeFlows.h"

#include "core/Keys.h"
#include "core/SafePaths.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineImportFlow.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/exchange/PipelineExchangeSteps.h"
#include "pipeline/exchange/PipelineNames.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "storage/PipelineRows.h"
#include "storage/SessionRows.h"
#include "widgets/FileDialogs.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxImageDialogs.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace oxel_train_gui {

namespace {

const char* const kNoSftpText = "Client has no connection with SFTP. Please restart OxelUI.";
const char* const kZipMissingText = "Cannot locate the exported file. Please restart OxelUI and try again";
const char* const kInvalidPipelineText = "Invalid Pipeline Selected!";

} // namespace

// ---------------------------------------------------------------------------

PipelineExchangeFlows::PipelineExchangeFlows(PipelineParts& parts) : QObject(parts.host), m_parts(parts)
{
    // The manager is held by a raw pointer and owned through its Qt parent, so it is destroyed
    // together with this object.
    m_mainHttp = new Http::HttpConnectionManager();
    m_mainHttp->setParent(this);
    connect(m_mainHttp, &Http::HttpConnectionManager::SignalErrorOccured, this, &PipelineExchangeFlows::onMainError);
    // The move and the local export send the same kind of request and share this completion slot;
    // the flags set before sending decide later which flow goes on.
    connect(m_mainHttp, &Http::HttpConnectionManager::SignalExportPipelineCompleted, this,
            &PipelineExchangeFlows::slotExportPipelineCompleted);

    // The runtime gets no login token: it is reached over plain HTTP.
    m_runtimeHttp = new Http::HttpConnectionManager();
    m_runtimeHttp->setParent(this);
    // This address is a starting value; sendRuntimeImport sets it again from the settings before
    // each request.
    m_runtimeHttp->SetHostUrl(QString::fromStdString(g_settings.audit_url), g_settings.audit_port);
    connect(m_runtimeHttp, &Http::HttpConnectionManager::SignalImportPipelineCompleted, this,
            &PipelineExchangeFlows::onRuntimeImportReplied);
    connect(m_runtimeHttp, &Http::HttpConnectionManager::SignalErrorOccured, this,
            &PipelineExchangeFlows::onRuntimeError);

    m_deployDialog = new oxel_gui::ImportPipelineProgress(m_parts.host);
    m_deployDialog->setExecuteMode(false);

    m_exportKindWizard = new oxel_gui::wxVirtualWizard(m_parts.host);
    m_exportKindPage = new ExportPipelineTypeSelectionStep(nullptr);
    m_exportKindWizard->addStep(m_exportKindPage, QStringLiteral("Select Export Type"));
    m_exportKindWizard->setFinishButtonText(QStringLiteral("Export"));
    connect(m_exportKindPage, &ExportPipelineTypeSelectionStep::setNextButtonEnabled, m_exportKindWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    // Key and choice are copied when the wizard finishes, so the delayed call does not depend on
    // members that may change in the meantime. The export starts from the event loop after this
    // handler has returned, and Qt drops the timer call if this object is destroyed first.
    connect(m_exportKindWizard, &oxel_gui::wxVirtualWizard::finished, this, [this](QStackedWidget*) {
        const std::string key = m_exportKey;
        const bool forAudit = m_exportKindPage->forAudit;
        QTimer::singleShot(100, this, [this, key, forAudit] { exportPipelineCard(key, forAudit); });
    });
    connect(m_exportKindWizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, m_parts.notices,
            &PipelineNotices::signalRequestLockScreen);

    m_downloadWizard = new oxel_gui::wxVirtualWizard(m_parts.host);
    m_downloadPage = new ExportPipelineDownloadProgress(nullptr);
    m_downloadWizard->addStep(m_downloadPage, QStringLiteral("Download Exported Pipeline"));
    m_downloadWizard->setFinishButtonText(QStringLiteral("Done"));
    connect(m_downloadPage, &ExportPipelineDownloadProgress::setNextButtonEnabled, m_downloadWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_downloadPage, &ExportPipelineDownloadProgress::setCloseButtonDisabled, m_downloadWizard,
            &oxel_gui::wxVirtualWizard::setCloseButtonDisabled);
    // The page picks the folder and starts the transfer; the results come back to it through
    // setProgressBarDownload and fileDownloadFailed.
    connect(m_downloadPage, &ExportPipelineDownloadProgress::startDownloadingZip, this,
            &PipelineExchangeFlows::downloadExportedPackage);
    // Only recorded: a running download is not interrupted.
    connect(m_downloadPage, &ExportPipelineDownloadProgress::stopImagesetSynch, this,
            [](bool stop) { qDebug() << "stopImagesetSynch" << stop; });
    connect(m_downloadWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { notify(QStringLiteral("Download Completed"), 2000); });
    connect(m_downloadWizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, m_parts.notices,
            &PipelineNotices::signalRequestLockScreen);

    // Not connected yet: every flow starts with a fresh connection, and a
    // client still connecting to a silent host would hold up its own
    // replacement on the GUI thread.
    resetSftpClient(false);
}

// Deleting the client held by m_sftp needs the complete SftpClient type, which is included here.
PipelineExchangeFlows::~PipelineExchangeFlows() = default;

void PipelineExchangeFlows::notify(const QString& text, int duration, bool progress, const QString& text2)
{
    m_parts.notices->notify(text, duration, progress, text2);
}

void PipelineExchangeFlows::lock(bool on)
{
    m_parts.notices->lock(on);
}

// A failed request ends the flow at this point, so the lock taken before sending is released here.
// The progress notice is hidden before the error is shown; the other way round, hide() would take
// the error away too.
void PipelineExchangeFlows::onMainError(const std::string& msg)
{
    lock(false);
    m_parts.notices->hide();
    notify(QString::fromStdString(msg), 3000);
}

// Move ---------------------------------------------------------------------

void PipelineExchangeFlows::movePipelineToAudit(const std::string& openPipelineKey)
{
    // The open pipeline's row as last stored, not the canvas.
    moveCard(openPipelineKey);
}

// Moves a pipeline by key in two stages: the zip is exported first, and m_deployPending then tells
// onExportedPackageChecked to go on with the runtime import. A pipeline without a stored row, or
// one not executed since its last change, is turned down before anything is sent.
void PipelineExchangeFlows::moveCard(const std::string& pipeline_key)
{
    m_deployPending = true;
    std::unique_ptr<PipelineRecord> row(selectPipelineByKey(pipeline_key));
    if (!row) {
        notify(QLatin1String(kInvalidPipelineText), 2000);
        return;
    }
    m_exportName = QString::fromStdString(row->name);
    if (!row->executed) {
        notify(QStringLiteral("Pipeline is modified. Run the Pipeline before deploying to OxelAudit"), 2000);
        return;
    }
    // The row just read, not the card's copy from when the cards were built.
    exportPipelineForAudit(QByteArray::fromStdString(row->pipeline_data), m_exportName);
}

// Sends the export request for a move and returns at once; the reply arrives in
// slotExportPipelineCompleted or onMainError. The graph is used just for the end-branch check, as
// the request carries the name and not the graph.
void PipelineExchangeFlows::exportPipelineForAudit(const QByteArray& graphJson, const QString& name)
{
    if (!m_parts.editor->confirmEndBranches(graphJson))
        return;
    // An empty remote path means the name cannot be turned into a zip path. Checking it before the
    // request avoids an export whose result could not be located afterwards.
    if (exportedZipRemotePath(name).isEmpty()) {
        notify(QStringLiteral("Invalid Name"), 2000);
        return;
    }
    m_exportForMove = true;
    m_exportName = name;
    notify(QStringLiteral("Exporting Pipeline"), -1, true);
    // The lock outlives this method. It is released when the request fails, when no SFTP channel
    // opens, or after the zip has been checked and the follow-up step has ended.
    lock(true);
    const QJsonObject body{{"name", name}, {"for_audit", true}};
    sendToMainServer(m_mainHttp, 64, QJsonDocument(body).toJson());
}

void PipelineExchangeFlows::slotExportPipelineCompleted()
{
    // The server's completion signal carries no path, so it is worked out again from m_exportName,
    // which has to stay unchanged while the request is running.
    const QString remote = exportedZipRemotePath(m_exportName);
    resetSftpClient();
    // The pointer is taken after the reset, because the reset destroys the previous client.
    // Capturing it raw works since whenChannelReady drops its callbacks once the client is
    // replaced.
    SftpClient* client = m_sftp.get();
    whenChannelReady([client, remote] { client->statFile(remote); },
                     [this](const QString& reason) { noSftpConnection(reason); });
}

// Receives the answer of statFile and picks the next step. With m_deployPending set, the runtime
// import follows whatever m_exportForMove says; with just m_exportForMove set, the zip stays on
// the server and the flow ends; with neither set, the download wizard opens.
void PipelineExchangeFlows::onExportedPackageChecked(bool successful)
{
    if (!successful) {
        // The deploy dialog is told about the failure just for a pending move; the flags are then
        // cleared so that the next export does not inherit this one's route.
        if (m_deployPending)
            m_deployDialog->onImportDone(false, QLatin1String(kZipMissingText), 0);
        m_deployPending = false;
        m_exportForMove = false;
        notify(QLatin1String(kZipMissingText), 3000);
        lock(false);
        return;
    }
    if (m_deployPending) {
        // Cleared before the import starts, because sendRuntimeImport can stay inside a modal
        // dialog whose event loop delivers further signals.
        m_deployPending = false;
        notify(QStringLiteral("Export Completed Successfully"), 2000);
        sendRuntimeImport();
        return;
    }
    notify(QStringLiteral("Export Completed Successfully"), 2000);
    if (m_exportForMove) {
        m_exportForMove = false;
        qDebug() << "Export only to remote";
    } else {
        lock(true);
        // Lets the pending notice and lock be painted before the wizard opens.
        QApplication::processEvents();
        // An earlier download may have left the close button disabled through the page's
        // setCloseButtonDisabled signal.
        m_downloadWizard->setCloseButtonDisabled(false);
        m_downloadWizard->run();
    }
    lock(false);
    QApplication::processEvents();
}

// Tells the runtime where to fetch the exported zip: the trainer's address as the runtime sees it,
// the port for moves and the pipeline name. The address is derived from the settings where
// possible and otherwise asked from the user.
void PipelineExchangeFlows::sendRuntimeImport()
{
    const QString trainer = QString::fromStdString(g_settings.base_url);
    const QString runtime = QString::fromStdString(g_settings.audit_url);
    const RuntimeTrainerAddress address = runtimeTrainerAddress(trainer, runtime, runtimeHostGateway());
    QString serverIp = address.serverIp;
    if (address.askUser) {
        lock(true);
        oxel_gui::wxDialogImageInput prompt(m_parts.host, *IconRegistry::instance()->warningCirclePixmap(), 88, 88);
        prompt.setFixedSize(432, 520);
        prompt.setConfirmButtonText(QStringLiteral("Save"));
        const int answer = prompt.run(QStringLiteral("Please enter the local IP"), trainer);
        // Any answer but 1 counts as cancelling: no import request is sent and the lock is
        // released.
        if (answer != 1) {
            lock(false);
            return;
        }
        QString refusal;
        // The text typed by the user is either accepted as an address or refused with a reason; a
        // non-empty reason ends the move before anything is sent.
        serverIp = acceptedLocalIp(prompt.text(), &refusal);
        if (!refusal.isEmpty()) {
            notify(refusal, 2000);
            lock(false);
            return;
        }
    }
    const QByteArray body = buildPipelineImportBody(serverIp, g_settings.audit_pipeline_move_port, m_exportName);
    // The settings may have changed since the screen was built.
    m_runtimeHttp->SetHostUrl(QString::fromStdString(g_settings.audit_url), g_settings.audit_port);
    // Sent before exec(), which blocks until the dialog closes. The reply is handled in the
    // dialog's own event loop, where onRuntimeImportReplied or onRuntimeError updates it.
    m_runtimeHttp->SendRequest(Http::RequestType::RuntimeImportPipeline, body);
    qDebug() << "Sending data:" << body;
    lock(true);
    m_deployDialog->exec();
    lock(false);
}

// Just the exact text "SUCCESS" counts as success; any other result is shown as a failure with the
// runtime's own message.
void PipelineExchangeFlows::onRuntimeImportReplied(const Http::DtoPipelineImportResult& result)
{
    if (result.result == "SUCCESS")
        m_deployDialog->onImportDone(true, QString(), 100);
    else
        m_deployDialog->onImportDone(false, QString::fromStdString(result.error_message), 0);
}

// The lock is left alone here, since sendRuntimeImport releases it once the dialog has closed.
void PipelineExchangeFlows::onRuntimeError(const std::string& msg)
{
    m_deployDialog->onImportDone(false, QString::fromStdString(msg), 0);
    notify(QString::fromStdString(msg), 3000);
}

// Export to local ------------------------------------------------------------

void PipelineExchangeFlows::exportCard(const std::string& pipeline_key)
{
    // Checks the row before the wizard opens; the export itself starts from the wizard's finished
    // handler, which calls exportPipelineCard with the remembered key.
    std::unique_ptr<PipelineRecord> row(selectPipelineByKey(pipeline_key));
    if (!row) {
        notify(QLatin1String(kInvalidPipelineText), 2000);
        return;
    }
    if (!row->executed) {
        notify(QStringLiteral("Pipeline is modified. Run the Pipeline before downloading to local"), 2000);
        return;
    }
    // The card is remembered by key: the card list may be rebuilt meanwhile.
    m_exportKey = pipeline_key;
    m_exportKindWizard->run();
    lock(false);
}

// Clearing both flags first is what makes onExportedPackageChecked open the download wizard, even
// if an earlier move left one of them set. The row is read again because it may have been renamed
// or deleted while the wizard was open.
void PipelineExchangeFlows::exportPipelineCard(const std::string& pipeline_key, bool forAudit)
{
    m_exportForMove = false;
    m_deployPending = false;
    std::unique_ptr<PipelineRecord> row(selectPipelineByKey(pipeline_key));
    if (!row) {
        notify(QLatin1String(kInvalidPipelineText), 2000);
        return;
    }
    m_exportName = QString::fromStdString(row->name);
    if (exportedZipRemotePath(m_exportName).isEmpty()) {
        notify(QStringLiteral("Invalid Name"), 2000);
        return;
    }
    notify(QStringLiteral("Preparing the Pipeline"), -1, true);
    lock(true);
    const QJsonObject body{{"name", m_exportName}, {"for_audit", forAudit}};
    sendToMainServer(m_mainHttp, 64, QJsonDocument(body).toJson());
}

// Fetches the zip named by m_exportName into the chosen folder. The remote path is the one already
// checked with statFile, while the local path also depends on the audit choice made in the first
// wizard.
void PipelineExchangeFlows::downloadExportedPackage(const QString& folder)
{
    const QString local = exportedZipLocalPath(folder, m_exportName, m_exportKindPage->forAudit);
    const QString remote = exportedZipRemotePath(m_exportName);
    qDebug() << "Download ZIP LocalPath:" << local;
    qDebug() << "Download ZIP RemotePath:" << remote;
    resetSftpClient();
    // Covers a name or folder that gives no usable path and a folder that no longer exists; the
    // page gets the error and no transfer is started.
    if (local.isEmpty() || remote.isEmpty() || !QDir(folder).exists()) {
        m_downloadPage->fileDownloadFailed(QString(),
                                           QStringLiteral("the pipeline cannot be saved in '%1'").arg(folder));
        return;
    }
    // Into a part file first: a failed download leaves an earlier copy alone.
    m_downloadTarget = local;
    // For a local path ending in "a.zip" the part file is ".a.zip.part" in the same folder, so the
    // final step is a rename within one directory.
    m_downloadPart = QDir(folder).filePath(QStringLiteral(".") + QFileInfo(local).fileName() + QStringLiteral(".part"));
    SftpClient* client = m_sftp.get();
    // Copied for the callback, so that a later change of m_downloadPart cannot redirect this
    // transfer.
    const QString part = m_downloadPart;
    whenChannelReady([client, remote, part] { client->downloadFile(remote, part); },
                     [this](const QString& reason) {
                         // The general handler releases the lock and shows the notice; the page is
                         // told as well, because the wizard is still waiting for the download's
                         // outcome.
                         noSftpConnection(reason);
                         m_downloadPage->fileDownloadFailed(QString(), QLatin1String(kNoSftpText));
                     });
}

// Turns the finished part file into the target file. A non-empty m_downloadPart doubles as the
// mark of a running download: it is cleared at once, so a repeated completion signal returns
// without touching the target.
void PipelineExchangeFlows::onDownloadCompleted()
{
    const QString part = m_downloadPart;
    const QString target = m_downloadTarget;
    m_downloadPart.clear();
    if (part.isEmpty())
        return;
    // QFile::rename does not overwrite an existing file, so an older copy has to go first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        m_downloadPage->fileDownloadFailed(QString(), QStringLiteral("the zip could not be saved as ") + target);
        return;
    }
    // Reported after the rename, so the page shows a finished download when the zip is already
    // under its final name.
    m_downloadPage->setProgressBarDownload(1.0);
    // Only a zip that arrived whole is deleted on the server.
    sendToMainServer(m_mainHttp, 86, m_exportName.toUtf8());
}

// The client's download failure signal also ends up here while an upload is running; m_uploadMode
// then passes it on to the import flow and leaves the download state untouched.
void PipelineExchangeFlows::onDownloadFailed(const QString& error)
{
    if (m_uploadMode) {
        m_parts.importFlow->onUploadFailed(error);
        return;
    }
    // The incomplete part file is deleted, and the cleared path makes a late completion signal
    // harmless.
    if (!m_downloadPart.isEmpty())
        QFile::remove(m_downloadPart);
    m_downloadPart.clear();
    m_downloadPage->fileDownloadFailed(QString(), error);
}

// Shared transfer handling -----------------------------------------------------

void PipelineExchangeFlows::resetSftpClient(bool startConnecting)
{
    // Per-transfer state goes back to its start: download mode and a progress count of zero. Code
    // that starts an upload therefore has to set m_uploadMode after this call, not before it.
    m_uploadMode = false;
    m_transferProgressCount = 0;
    if (m_parts.importFlow)
        m_parts.importFlow->transferReset();
    if (m_sftp && m_sftp->hasChannel())
        m_sftp->closeChannel();
    m_sftp.reset();
    // Marks every callback that whenChannelReady made for the old client as outdated.
    ++m_sftpGeneration;
    m_sftp = std::make_unique<SftpClient>();
    m_sftp->setPort(pipelineExchangeTarget().sftpPort);
    SftpClient* client = m_sftp.get();
    // The connections belong to this client object and vanish with it, so they are made anew for
    // each replacement.
    connect(client, &SftpClient::statFileCompleted, this, &PipelineExchangeFlows::onExportedPackageChecked);
    connect(client, &SftpClient::fileTransferProgress, this, &PipelineExchangeFlows::onTransferProgress);
    connect(client, &SftpClient::fileDownloadCompleted, this, [this](std::string) { onDownloadCompleted(); });
    connect(client, &SftpClient::fileDownloadFailed, this, &PipelineExchangeFlows::onDownloadFailed);
    // Upload results go straight to the import flow, without looking at m_uploadMode.
    connect(client, &SftpClient::fileUploadCompleted, this,
            [this](std::string key) { m_parts.importFlow->onUploadCompleted(key); });
    connect(client, &SftpClient::fileUploadFailed, this,
            [this](QString error) { m_parts.importFlow->onUploadFailed(error); });
    // The constructor passes false, which leaves a client that is wired up but idle.
    if (startConnecting)
        client->connectToHost();
}

// Runs one of the two callbacks for the current client. With a channel already open, ready() runs
// before this method returns; otherwise the outcome comes later from a signal, so callers must not
// rely on either order.
void PipelineExchangeFlows::whenChannelReady(std::function<void()> ready,
                                             std::function<void(const QString&)> failed)
{
    SftpClient* client = m_sftp.get();
    if (client->hasChannel()) {
        ready();
        return;
    }
    // One outcome only: the channel, the client's failure or the time-out,
    // and nothing once the client has been replaced.
    auto done = std::make_shared<bool>(false);
    // As a child of the client the timer dies with it, so a replaced client cannot time out.
    auto* timer = new QTimer(client);
    timer->setSingleShot(true);
    // Captured by value: if this is 3 and a reset raises the member to 4, a late signal for
    // generation 3 is ignored in finish.
    const int generation = m_sftpGeneration;
    auto finish = [this, done, timer, generation, ready, failed](bool ok, const QString& reason) {
        // The flag is shared by the copies of finish in the three connections, so the first
        // outcome blocks the other two. It is set before the callback runs, because the callback
        // may itself let further events through.
        if (*done || generation != m_sftpGeneration)
            return;
        *done = true;
        timer->stop();
        if (ok)
            ready();
        else
            failed(reason);
    };
    connect(client, &SftpClient::channelOpened, this, [finish] { finish(true, QString()); });
    connect(client, &SftpClient::channelFailed, this, [finish](const QString& reason) { finish(false, reason); });
    connect(timer, &QTimer::timeout, this,
            [finish] { finish(false, QStringLiteral("no SFTP channel within the waiting time")); });
    timer->start(pipelineExchangeTarget().channelWaitMs);
}

// The common end of a flow without a channel: the lock is released, the user gets the fixed text,
// and the technical reason goes along as the second text.
void PipelineExchangeFlows::noSftpConnection(const QString& reason)
{
    qDebug() << "No SFTP channel:" << reason;
    lock(false);
    notify(QLatin1String(kNoSftpText), 3000, false, reason);
}

void PipelineExchangeFlows::onTransferProgress(float progress, float total)
{
    // A transfer of unknown or zero size has no ratio, and dividing by it must be avoided.
    if (total == 0)
        return;
    ++m_transferProgressCount;
    const double ratio = static_cast<double>(progress) / static_cast<double>(total);
    // Thins out the updates: with 120 reports, the 50th and 100th pass on their ratio, and the
    // last one gets through by the separate check for progress equal to total.
    const bool fiftieth = m_transferProgressCount % 50 == 0;
    if (m_uploadMode) {
        // The import flow receives each report and decides for itself what to do with those that
        // are not a fiftieth.
        m_parts.importFlow->onUploadProgress(progress, total, fiftieth);
        return;
    }
    if (progress == total)
        m_downloadPage->setProgressBarImageProcessing(1.0);
    if (fiftieth)
        m_downloadPage->setProgressBarImageProcessing(ratio);
}

} // namespace oxel_train_gui
