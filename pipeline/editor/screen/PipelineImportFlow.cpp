/*
 * Brings a pipeline in by one of two ways and stores it as a row of the active session. The
 * wizard's type page chooses between a local zip, which goes up over the exchange's SFTP client
 * and is then extracted on request, and a server pipeline fetched by name. Both replies arrive as
 * signals of the shared HTTP client and meet in storeImportedPipeline. The lock taken for the
 * transfer or request is released by the storing step, by a failed upload or by the silence timer.
 * Members hold the pending name and the upload's state between these callbacks.
 */
#include "pipeline/editor/screen/PipelineImportFlow.h"

#include "core/Keys.h"
#include "core/SafePaths.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/screen/PipelineCardPage.h"
#include "pipeline/editor/screen/PipelineCustomNodes.h"
#include "pipeline/editor/screen/PipelineExchangeFlows.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/exchange/PipelineExchangeSteps.h"
#include "pipeline/exchange/PipelineNames.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "storage/PipelineRows.h"
#include "storage/SessionRows.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTimer>

namespace oxel_train_gui {

namespace {

const char* const kPermissionDeniedText = "Permission denied on the SFTP server";
const char* const kUnusableZipNameText =
    "The zip file name cannot be used as a pipeline name (1 to 50 characters, none of * ? < > | \" / \\ : % &)";

} // namespace

PipelineImportFlow::PipelineImportFlow(PipelineParts& parts) : QObject(parts.host), m_parts(parts)
{
    // The exchange's main-server client, built before this flow, carries the
    // import's requests too; it alone handles their errors.
    Http::HttpConnectionManager* mainHttp = m_parts.exchange->mainHttp();
    // The reply carries only the JSON, so the name comes from the member that
    // slotImportPipelineRaroder set before the upload.
    connect(mainHttp, &Http::HttpConnectionManager::SignalImportPipelineRaroderCompleted, this,
            [this](const QString& json) { storeImportedPipeline(importedPipelineName(m_importZipBaseName), json); });
    connect(mainHttp, &Http::HttpConnectionManager::SignalGetPipelineJsonCompleted, this,
            [this](const std::string& json) {
                storeImportedPipeline(m_requestedServerPipeline.isEmpty() ? QStringLiteral("Imported")
                                                                          : m_requestedServerPipeline,
                                      QString::fromStdString(json));
            });

    m_importWizard = new oxel_gui::wxVirtualWizard(m_parts.host);
    m_importTypePage = new ImportPipelineTypeSelectionStep(nullptr);
    m_importSelectPage = new oxel_gui::ImportPipelineSelectStep(nullptr);
    m_importWizard->addStep(m_importTypePage, QStringLiteral("Select Import Type"));
    m_importWizard->addStep(m_importSelectPage, QStringLiteral("Select Pipeline"));
    m_importWizard->setFinishButtonText(QStringLiteral("Import"));
    connect(m_importTypePage, &ImportPipelineTypeSelectionStep::setNextButtonEnabled, m_importWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_importSelectPage, &oxel_gui::ImportPipelineSelectStep::setNextButtonEnabled, m_importWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_importTypePage, &ImportPipelineTypeSelectionStep::setType, this, [this](bool is_local) {
        // Removed first in either case, so choosing the server type twice leaves the page in the
        // wizard once. A local import needs no second page, since its file dialog opens after the
        // wizard finishes.
        m_importWizard->removeStep(m_importSelectPage);
        if (!is_local)
            m_importWizard->addStep(m_importSelectPage, QStringLiteral("Select Pipeline"));
    });
    connect(m_importSelectPage,
            qOverload<QString, bool, int, QString>(&oxel_gui::ImportPipelineSelectStep::signalDisplayNotification),
            m_parts.notices, &PipelineNotices::signalDisplayNotification);
    connect(m_importSelectPage, &oxel_gui::ImportPipelineSelectStep::signalHideNotification, m_parts.notices,
            &PipelineNotices::signalHideNotification);
    connect(m_importSelectPage, &oxel_gui::ImportPipelineSelectStep::signalRequestLockScreen, m_parts.notices,
            &PipelineNotices::signalRequestLockScreen);
    connect(m_importSelectPage, &oxel_gui::ImportPipelineSelectStep::signalDisableWizard, m_importSelectPage,
            [this](bool disable) { m_importSelectPage->setDisabled(disable); });
    connect(m_importWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { startPipelineImport(); });
    connect(m_importWizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, m_parts.notices,
            &PipelineNotices::signalRequestLockScreen);

    m_uploadSilenceTimer = new QTimer(this);
    m_uploadSilenceTimer->setSingleShot(true);
    connect(m_uploadSilenceTimer, &QTimer::timeout, this, &PipelineImportFlow::onUploadSilence);
}

PipelineImportFlow::~PipelineImportFlow()
{
    // The pages were handed to the wizard's stack, except a removed one.
    if (m_importSelectPage && !m_importSelectPage->parent())
        delete m_importSelectPage;
}

void PipelineImportFlow::notify(const QString& text, int duration, bool progress)
{
    m_parts.notices->notify(text, duration, progress);
}

void PipelineImportFlow::lock(bool on)
{
    m_parts.notices->lock(on);
}

void PipelineImportFlow::transferReset()
{
    // Without this stop, a timeout meant for the dropped transfer could report the next upload as
    // refused.
    m_uploadSilenceTimer->stop();
}

void PipelineImportFlow::onUploadProgress(float progress, float total, bool fiftieth)
{
    const double ratio = static_cast<double>(progress) / static_cast<double>(total);
    m_uploadProgressSeen = true;
    if (progress == total)
        emit m_parts.notices->signalDisplayNotificationWithPercentage(QStringLiteral("Uploading Model"), QString(), 1.0f, 2);
    // Before the end, only a call marked fiftieth updates the notice, as with 50 of 200, which
    // shows 0.25, and lets the window repaint during the transfer.
    if (fiftieth) {
        emit m_parts.notices->signalDisplayNotificationWithPercentage(QStringLiteral("Uploading Model"), QString(),
                                                                     static_cast<float>(ratio), 2);
        QApplication::processEvents();
    }
}

void PipelineImportFlow::runImportWizard()
{
    lock(true);
    m_importWizard->run();
    lock(false);
}

void PipelineImportFlow::startPipelineImport()
{
    if (m_importTypePage->isLocal) {
        slotImportPipelineRaroder();
        return;
    }
    const QString name = QString::fromStdString(m_importSelectPage->getSelectedPipeline());
    qDebug() << "Selected " << name;
    slotGetPipelineFromRaroder(name);
}

void PipelineImportFlow::slotGetPipelineFromRaroder(const QString& pipeline_name)
{
    // A server's name becomes a request path and a pipeline name here.
    if (!isValidPipelineName(pipeline_name)) {
        notify(QStringLiteral("Invalid Name"), 2000);
        return;
    }
    // Kept before the request goes out, because the reply's handler takes the pipeline's name from
    // here.
    m_requestedServerPipeline = pipeline_name;
    notify(QStringLiteral("Getting Pipeline"), -1, true);
    lock(true);
    sendToMainServer(m_parts.exchange->mainHttp(), 95, pipeline_name.toUtf8());
}

void PipelineImportFlow::slotImportPipelineRaroder()
{
    // A fresh client starts connecting while the user is still choosing a file, which uses the
    // dialog's time for the connection. The former client's transfer is dropped even if the dialog
    // is then cancelled.
    m_parts.exchange->resetSftpClient();
    const QString path = oxel_gui::chooseOpenFile(m_parts.host, tr("Select a zip file"), QDir::homePath(),
                                                  tr("Zip File (*.zip)"));
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // baseName stops at the first dot: "Crack.v2.zip" gives "Crack".
    const QString baseName = info.baseName();
    // An empty base name would upload a hidden ".zip"; the zip goes up under
    // the name that the pipeline will bear.
    const QString key = baseName.isEmpty() ? importedPipelineName(baseName) : baseName;
    // Two names are at stake: the pipeline's, with export suffixes stripped, and key, under which
    // the zip is uploaded. "Crackfor_OxelAudit.zip" has the key "Crackfor_OxelAudit" and the
    // pipeline name "Crack"; both must pass before the lock is taken.
    if (!isValidPipelineName(importedPipelineName(baseName)) || !isSafeFileNameComponent(key)) {
        notify(QLatin1String(kUnusableZipNameText), 3000);
        return;
    }
    notify(QStringLiteral("Uploading Pipeline..."), -1, true);
    lock(true);
    QApplication::processEvents();
    m_parts.exchange->setUploadMode(true);
    // Both flags are cleared before the wait begins, so what an earlier upload left in them can't
    // suppress the reports of this one.
    m_uploadProgressSeen = false;
    m_uploadAbandoned = false;
    m_importZipBaseName = baseName;
    SftpClient* client = m_parts.exchange->sftpClient();
    const QString folder = pipelineExchangeTarget().folder;
    m_parts.exchange->whenChannelReady(
        [this, client, folder, path, key, info] {
            // The silence clock starts only here, so time spent connecting isn't counted; with the
            // default 5000 ms, an upload without progress for five seconds is reported as refused.
            m_uploadSilenceTimer->start(pipelineExchangeTarget().uploadSilenceMs);
            client->uploadFileByKey(folder, path, info.fileName(), key);
        },
        [this](const QString& reason) { m_parts.exchange->noSftpConnection(reason); });
}

void PipelineImportFlow::onUploadSilence()
{
    // Leaves when the client no longer serves an upload or progress has come; the timer looks only
    // for a complete lack of progress, not for a stall later on.
    if (!m_parts.exchange->uploadMode() || m_uploadProgressSeen)
        return;
    // Set so that a completion or failure arriving after this report is ignored instead of being
    // reported as well.
    m_uploadAbandoned = true;
    notify(QLatin1String(kPermissionDeniedText), 2000);
    lock(false);
}

void PipelineImportFlow::onUploadFailed(const QString& error)
{
    m_uploadSilenceTimer->stop();
    if (m_uploadAbandoned)
        return;
    m_uploadAbandoned = true;
    qDebug() << "Pipeline upload failed:" << error;
    // Both routes to a refusal, this one and the silence timer, show the same text; other errors
    // appear as received.
    notify(error.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive) ? QLatin1String(kPermissionDeniedText)
                                                                                   : error,
           2000);
    lock(false);
    QApplication::processEvents();
}

void PipelineImportFlow::onUploadCompleted(const std::string& key)
{
    m_uploadSilenceTimer->stop();
    // Already reported as refused and unlocked: a late completion starts nothing.
    if (m_uploadAbandoned || !m_parts.exchange->uploadMode()) {
        qDebug() << "Late upload completion ignored:" << QString::fromStdString(key);
        return;
    }
    notify(QStringLiteral("Uploading is done"), 1000);
    notify(QStringLiteral("Extracting Pipeline"), -1, true);
    QApplication::processEvents();
    // Names the uploaded zip by its transfer key, not by the pipeline's name, because an export
    // suffix may still be part of it.
    const QJsonObject body{{"name", QString::fromStdString(key)}};
    sendToMainServer(m_parts.exchange->mainHttp(), 91, QJsonDocument(body).toJson());
}

void PipelineImportFlow::storeImportedPipeline(const QString& name, const QString& pipeline_json)
{
    // Looked up on arrival, so the pipeline goes into the session active now, not the one active
    // when the import began.
    std::unique_ptr<SessionRecord> session(selectSessionByKey(activeSessionKey()));
    if (!session) {
        notify(QStringLiteral("Cannot locate the session."), 2000);
        lock(false);
        return;
    }
    PipelineRecord record;
    record.key = newKey();
    record.name = uniquePipelineName(name).toStdString();
    record.pipeline_data = pipeline_json.toStdString();
    record.purpose = std::string();
    record.date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    record.session_id = session->id;
    record.executed = false;
    // Checked again because uniquePipelineName may add a suffix: 48 characters plus " (1)" make
    // 52, over the 50 that the zip notice names. An invalid name gets id 0 and shares the path of
    // a failed insert.
    const int id = isValidPipelineName(QString::fromStdString(record.name)) ? insertPipelineRow(&record) : 0;
    if (id <= 0) {
        notify(QStringLiteral("Importing failed. Pipeline couldnt be recontructed."), 2000);
        lock(false);
        return;
    }
    record.id = id;
    notify(QStringLiteral("Importing is done."), 2000);
    lock(false);
    // Reloaded after the insert, so the new row is there to be shown as a card.
    m_parts.cards->reloadPipelineCards();
    m_parts.customNodes->fetchCustomNodes();
}

} // namespace oxel_train_gui
