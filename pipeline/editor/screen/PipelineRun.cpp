// Starting a run: the guards and checks, the comparison of the source
// imageset with the server's copy and the submission of the task.
#include "pipeline/editor/screen/PipelineRun.h"

#include "core/Keys.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "models/PredictionContext.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/NodeRegistry.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/HttpClient.h"
#include "server/ImagesetBodies.h"
#include "server/Mbroker.h"
#include "server/RemoteLists.h"
#include "server/TaskRequest.h"
#include "session_exchange/SynchData.h"
#include "storage/ImagesetRows.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace oxel_train_gui {

// Takes the open pipeline from the run button to a task on the training server. A run passes
// through runPipeline, a worker that builds the comparison body, the synch request and submitTask,
// each stage started by the signal that ends the one before, while the execute dialog's modal loop
// keeps those signals flowing. The flags runBeforeTask, syncInProgress and finishReceived say
// which stage is current, and handlers test them so that late replies are dropped. Whatever stops
// a run leads to endRun, which resets this shared state, so a new way of ending should go through
// it too.
PipelineRun::PipelineRun(PipelineParts& parts, ImagesetDownloader imagesetDownloader)
    : QObject(parts.host), m_parts(parts), m_imagesetDownloader(std::move(imagesetDownloader)),
      m_window(parts.notices)
{
    // These clients are children of this object and outlive single runs, so their handlers need
    // flags to tell whether a reply still matters. The task, abort and results clients are instead
    // renewed when needed and dropped in endRun.
    auto makeClient = [this] {
        auto* client = new Http::HttpConnectionManager();
        client->setParent(this);
        return client;
    };
    m_syncHttp = makeClient();
    m_http = makeClient();
    connect(m_syncHttp, &Http::HttpConnectionManager::SignalSynchImagesetCompleted, this,
            &PipelineRun::slotSynchImagesetCompleted);
    connect(m_syncHttp, &Http::HttpConnectionManager::SignalErrorOccured, this,
            [this](const std::string& msg) { resendOrFailSync(msg); });
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &PipelineRun::slotErrorOccured);
    connect(m_http, &Http::HttpConnectionManager::SignalGetImagesetsCompleted, this,
            &PipelineRun::slotGetImagesetsCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalGetModelsWithParamsCompleted, this,
            [](const std::vector<Http::DtoModelWithParams>& models) { receiveModelsWithParams(models); });

    // One poll every 5 seconds, but only between submitTask, which starts the timer, and
    // stopFollowingTask.
    m_queuePollTimer = new QTimer(this);
    m_queuePollTimer->setInterval(5000);
    connect(m_queuePollTimer, &QTimer::timeout, this, &PipelineRun::slotSetQueueData);
    m_imagesetFetchTimer = new QTimer(this);
    // With kImagesetFetchAttempts at 3 and the counter starting at 1, a silent server gets the
    // first request, then one more at 30 and at 60 seconds; the tick at 90 seconds gives up.
    m_imagesetFetchTimer->setInterval(30000);
    connect(m_imagesetFetchTimer, &QTimer::timeout, this, &PipelineRun::imagesetFetchTick);

    m_executionDialog = new oxel_gui::ImportPipelineProgress(m_parts.host);
    m_executionDialog->setExecuteMode(true);
    connect(m_executionDialog, &oxel_gui::ImportPipelineProgress::stopPipelineExecution, this,
            &PipelineRun::slotAbortPipelineExecution);
    // This also fires when endRun itself closes the dialog; runBeforeTask is already false by
    // then, so the call does nothing.
    connect(m_executionDialog, &QDialog::finished, this, [this] { cancelRunBeforeTask(); });
    // A broker client must exist from the start, because endRun stops it without a null check even
    // when a run ends before anything was submitted.
    setUpBroker();
    connect(m_parts.editor->runButton(), &QPushButton::clicked, this, &PipelineRun::runPipeline);
}

PipelineRun::~PipelineRun() = default;

void PipelineRun::notify(const QString& text, int duration, bool progress)
{
    m_parts.notices->notify(text, duration, progress);
}

void PipelineRun::lock(bool on)
{
    m_parts.notices->lock(on);
}

void PipelineRun::setUpBroker()
{
    // Assigning here lets go of the previous client, and the signal connections belong to the
    // object, so they have to be made again for each new one.
    m_broker = std::make_shared<Mbroker>(g_settings.base_url, g_settings.mbroker_port, true, std::string(), true);
    connect(m_broker.get(), &Mbroker::SignalIterationMessage, this, &PipelineRun::slotIterationMessage);
    connect(m_broker.get(), &Mbroker::SignalTaskFinishedMessage, this, &PipelineRun::slotTaskFinishedMessage);
}

void PipelineRun::clearExecutedMark()
{
    m_parts.editor->saveOpenGraph(true, false);
}

// Starting a run ---------------------------------------------------------------

void PipelineRun::runPipeline()
{
    if (jobInProgress) {
        notify(QStringLiteral("You cannot execute a pipeline during an active training."), 2000);
        return;
    }
    if (activeTaskRunning) {
        notify(QStringLiteral("There is an active task. \nTo execute the pipeline wait until the current task is "
                              "finished."),
               2000);
        return;
    }
    // submitTask later reads the open pipeline's name, so a run must not get past this point
    // without one.
    if (!m_parts.editor->openPipeline() || m_parts.editor->storingBlocked())
        return;
    if (!m_parts.editor->checkPipelineForRun())
        return;

    const QJsonObject document = m_parts.editor->graphModel()->save();
    const QJsonArray nodes = document.value(QStringLiteral("nodes")).toArray();
    pipelineHasOcr = false;
    for (const QJsonValue& node : nodes)
        if (node.toObject().value(QStringLiteral("internal-data")).toObject().value(QStringLiteral("model-name"))
            == QLatin1String("OcrReadoutModel"))
            pipelineHasOcr = true;
    // The graph is stored as it runs; it counts as executed only once the
    // server has taken the task.
    m_parts.editor->saveOpenGraph(false, false);

    // A graph without a source or target node sets none of these in the loop below, so values from
    // the previous run would otherwise decide how this one's results are handled.
    runHasTarget = false;
    runTargetName.clear();
    runSourceKey.clear();
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        if (!node.contains(QStringLiteral("internal-data")))
            continue;
        const QJsonObject data = node.value(QStringLiteral("internal-data")).toObject();
        const QString model = data.value(QStringLiteral("model-name")).toString();
        if (data.contains(QStringLiteral("imageset-key")) && data.contains(QStringLiteral("model-name"))
            && model == QLatin1String("SourceImagesetModel")) {
            // With several source nodes each is checked for a local record, but the key of the
            // last one is what gets compared and submitted.
            runSourceKey = data.value(QStringLiteral("imageset-key")).toString();
            std::unique_ptr<ImagesetRecord> local(selectImagesetByKey(runSourceKey.toStdString()));
            if (!local) {
                notify(QStringLiteral("Selected source imageset missing from local machine!\n             Download "
                                      "it first from the gallery!"),
                       2000);
                clearExecutedMark();
                return;
            }
        }
        if (data.contains(QStringLiteral("type")) && data.contains(QStringLiteral("imageset-name"))
            && data.contains(QStringLiteral("model-name")) && data.value(QStringLiteral("type")).toInt() == 1
            && model == QLatin1String("TargetImagesetModel")) {
            const QString name = data.value(QStringLiteral("imageset-name")).toString();
            const bool gallerySave = data.value(QStringLiteral("gallery-save")).toBool(false);
            runHasTarget = true;
            runTargetName = name;
            // The comparison is exact, case included, and runs against the list last received from
            // the server, not a fresh one.
            for (const Http::DtoImageset& remote : remoteImagesets) {
                if (QString::fromStdString(remote.name) == name) {
                    notify(QStringLiteral("Target Imageset name already exists!"), 2000);
                    clearExecutedMark();
                    return;
                }
            }
            // runHasTarget stays true here. The results step then refreshes the imageset list
            // instead of fetching regions, and the empty name keeps slotGetImagesetsCompleted from
            // downloading the output.
            if (!gallerySave)
                runTargetName.clear();
        }
    }

    m_window.notice(QStringLiteral("Sending pipeline data"));
    m_window.lock(true);
    // Must be set before the body is built: syncBodyBuilt discards its result when this is false.
    runBeforeTask = true;
    synchroniseRunImageset(runSourceKey.toStdString());
    // The run is followed in the execute dialog from here on: the body is
    // built and compared, the task submitted and its handlers run inside
    // this nested loop. Closing it before the submission cancels the run.
    QTimer::singleShot(0, m_executionDialog, [this] {
        // By the time this fires the run may have moved on, and the text would then overwrite a
        // later status.
        if (runBeforeTask)
            m_executionDialog->setStatusText(QStringLiteral("Sending pipeline data"));
    });
    m_executionDialog->exec();
}

void PipelineRun::synchroniseRunImageset(const std::string& imagesetKey)
{
    // A large imageset takes a while to read and write out: that happens on
    // a worker, and the body is sent once it is back here.
    dropSyncBodyBuild();
    m_syncBodyWatcher = new QFutureWatcher<ImagesetSynchBody>(this);
    QFutureWatcher<ImagesetSynchBody>* watcher = m_syncBodyWatcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // A newer build may have taken the member over; only the current watcher may deliver its
        // body.
        if (watcher != m_syncBodyWatcher)
            return;
        // The result is copied out first because the next call gives the watcher up for deletion.
        const ImagesetSynchBody built = watcher->result();
        dropSyncBodyBuild();
        syncBodyBuilt(built.body, built.error);
    });
    // The future is set only after the connection above, so that a build that finishes at once is
    // still noticed.
    watcher->setFuture(
        buildImagesetSynchBody(imagesetKey, [](Http::ImagesetSynchRecord& record) { record.usage_type = 0; }));
}

void PipelineRun::dropSyncBodyBuild()
{
    if (!m_syncBodyWatcher)
        return;
    // The worker cannot be stopped part-way; what it builds is thrown away.
    m_syncBodyWatcher->disconnect(this);
    // Deletion is deferred because this can run inside the watcher's own finished signal, where
    // deleting the sender directly would be invalid.
    m_syncBodyWatcher->deleteLater();
    m_syncBodyWatcher = nullptr;
}

void PipelineRun::syncBodyBuilt(const QByteArray& body, const QString& error)
{
    if (!runBeforeTask)
        return;
    // An empty body is how a failed build shows itself; the error text then becomes the notice of
    // the ending.
    if (body.isEmpty()) {
        endRun(RunEnding::Refused, error, 3000);
        return;
    }
    // Kept as a member so that resendOrFailSync can send the same bytes again without another
    // build.
    m_syncBody = body;
    syncInProgress = true;
    // The resend budget belongs to this run.
    syncRetryCount = 0;
    sendToMainServer(m_syncHttp, int(Http::RequestType::SynchImageset), m_syncBody);
}

void PipelineRun::cancelRunBeforeTask()
{
    // Reached both from the dialog closing and from its abort request; the first call clears the
    // flag through endRun, so a second one is harmless.
    if (!runBeforeTask)
        return;
    endRun(RunEnding::Aborted);
}

void PipelineRun::resendOrFailSync(const std::string& msg)
{
    if (!syncInProgress)
        return;
    // The count runs from 0 to 9 for resends, so with a limit of 10 the body goes out at most 11
    // times; the eleventh failure ends the run. Resends follow at once, without a delay.
    if (syncRetryCount < syncRetryLimit) {
        qDebug() << "_imageSynchingTryCount " << syncRetryCount;
        verboseLog("Image sync failed. Trying again.", 1);
        ++syncRetryCount;
        sendToMainServer(m_syncHttp, int(Http::RequestType::SynchImageset), m_syncBody);
        return;
    }
    endRun(RunEnding::Refused);
    slotErrorOccured(msg);
}

void PipelineRun::slotSynchImagesetCompleted(Http::DtoSynchImageResult synch_image_result)
{
    if (!syncInProgress)
        return;
    syncInProgress = false;
    // Anything the server lists as uploaded or deleted means that the two copies differ. Only when
    // both lists are empty does the task go out.
    if (!synch_image_result.uploaded.empty() || !synch_image_result.deleted.empty()) {
        qDebug() << "synch_image_result.uploaded.size() " << synch_image_result.uploaded.size();
        qDebug() << "synch_image_result.deleted.size() " << synch_image_result.deleted.size();
        endRun(RunEnding::Refused,
               QStringLiteral("Source imageset is modified locally. Synchronize it again from the gallery."), 2000);
        return;
    }
    submitTask();
}

void PipelineRun::submitTask()
{
    // The graph is read again here, so the task carries its state at submission and not the copy
    // that runPipeline checked.
    QJsonObject graph = m_parts.editor->graphModel()->save();
    graph.insert(QStringLiteral("name"), QString::fromStdString(m_parts.editor->openPipeline()->name));
    runProgress = 0;
    currentTaskKey = newKey();
    // currentTaskKey is shared with other code. This private copy lets endRun clear the shared key
    // only while it still names this run's task.
    m_runTaskKey = currentTaskKey;

    Http::DtoTaskRequest request;
    request.key = currentTaskKey;
    request.operation_type = "pred";
    request.model_type = "pipeline";
    request.model_arch = "pipeline";
    request.imageset_key = runSourceKey.toStdString();
    request.pipeline = graph;
    const QByteArray body = Http::taskRequestToJson(request);
    qDebug().noquote() << body;
    verboseLog("Task: " + body.toStdString(), 1);

    // endRun leaves this true, which silences the handlers. It has to be false before the request
    // is sent, or this run's own replies would be ignored.
    finishReceived = false;
    taskFailed = false;
    taskAccepted = false;
    abortRequested = false;
    brokerLost = false;
    // The replies on these clients are this run's.
    renewClient(m_taskHttp, this);
    m_poll.restart();
    m_listed.reset();
    connect(m_taskHttp, &Http::HttpConnectionManager::SignalAddTaskCompleted, this, [this](bool) {
        // The finish message can arrive before this reply. endRun has then already cleared the
        // running state, and setting it again would leave a finished task marked as running.
        if (finishReceived)
            return;
        // Lets the poll end the run as gone when the task leaves the list without having made
        // progress.
        taskAccepted = true;
        setTaskRunning(UserTaskOwner::Pipeline, true);
        markUserTaskRunning(UserTaskOwner::Pipeline, true);
        m_parts.editor->saveOpenGraph(false, true);
    });
    connect(m_taskHttp, &Http::HttpConnectionManager::SignalErrorOccured, this,
            [this](const std::string& msg) { taskRefused(msg); });
    sendToMainServer(m_taskHttp, int(Http::RequestType::AddTask), body);

    // Queues are named after the task key, so every run gets a client of its own.
    setUpBroker();
    m_broker->Connect();
    m_broker->StartConsuming();

    m_queuePollTimer->start();
    m_window.hideNotice();
    m_window.lock(true);
    // From here on closing the dialog no longer cancels the run, and an abort has to be asked of
    // the server.
    runBeforeTask = false;
    m_executionDialog->setStatusText(QStringLiteral("Execution in progress"));
}

void PipelineRun::taskRefused(const std::string& msg)
{
    if (finishReceived)
        return;
    endRun(RunEnding::Refused);
    slotErrorOccured(msg);
}

void PipelineRun::endRun(RunEnding ending, const QString& notice, int durationMs)
{
    // Cleared before the dialog is closed further down: closing emits finished, and
    // cancelRunBeforeTask would otherwise enter endRun a second time.
    runBeforeTask = false;
    syncInProgress = false;
    dropSyncBodyBuild();
    stopFollowingTask();
    dropClient(m_taskHttp);
    m_poll.restart();
    dropClient(m_abortHttp);
    dropClient(m_resultsHttp);
    // Only a completed run goes on to its regions.
    if (ending != RunEnding::Completed)
        m_resultsKey.clear();
    if (m_brokerNoticeShown) {
        m_brokerNoticeShown = false;
        m_window.hideNotice();
    }
    // From here the iteration, finish, poll and abort handlers return early, so messages still on
    // their way cannot revive or end the run again.
    finishReceived = true;
    brokerLost = false;
    setTaskRunning(UserTaskOwner::Pipeline, false);
    markUserTaskRunning(UserTaskOwner::Pipeline, false);
    if (!m_runTaskKey.empty() && currentTaskKey == m_runTaskKey)
        currentTaskKey.clear();
    m_runTaskKey.clear();
    if (ending != RunEnding::Completed && ending != RunEnding::LoggedOut && ending != RunEnding::Quit)
        clearExecutedMark();
    // Closing it ends its modal loop; a run that is over cancels nothing.
    if (m_executionDialog->isVisible())
        m_executionDialog->close();
    m_window.release();
    // Shown last, after the run's own notice and lock were given back, so that the release does
    // not take it away.
    if (!notice.isEmpty())
        notify(notice, durationMs);
}

void PipelineRun::stopFollowingTask()
{
    m_broker->StopConsuming();
    m_broker->RemoveQueues();
    m_queuePollTimer->stop();
}

void PipelineRun::stopForQuit()
{
    // The imageset list timer is not part of a run, so endRun leaves it alone and it is stopped
    // separately.
    m_imagesetFetchTimer->stop();
    endRun(RunEnding::Quit);
}

void PipelineRun::stopForLogOut()
{
    m_imagesetFetchTimer->stop();
    // Back to its starting value, so that the next session gets its full number of attempts.
    fetchRepeatCount = 1;
    endRun(RunEnding::LoggedOut);
    m_resultsKey.clear();
    taskFailed = false;
    taskAccepted = false;
    runProgress = 0;
    runHasTarget = false;
    // An imageset list may still arrive after the log-out; with no target name left it cannot
    // start a download.
    runTargetName.clear();
    runSourceKey.clear();
    lastPendingTasks.clear();
}

void PipelineRun::slotErrorOccured(std::string msg)
{
    m_parts.notices->requestFailed(msg);
}


} // namespace oxel_train_gui
