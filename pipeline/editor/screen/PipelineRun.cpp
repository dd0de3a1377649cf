// Running the open pipeline on the training server and bringing its results
// in: the run half of PipelineScreen.
#include "pipeline/editor/screen/PipelineScreen.h"

#include "core/Keys.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "models/PredictionContext.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/NodeRegistry.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/HttpClient.h"
#include "server/ImagesetBodies.h"
#include "server/Mbroker.h"
#include "server/ParseIteration.h"
#include "server/RemoteLists.h"
#include "server/TaskRequest.h"
#include "session_exchange/SynchData.h"
#include "storage/ImagesetRows.h"

#include <QApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTimer>

#include <map>
#include <memory>

namespace oxel_train_gui {

namespace {

const char* const kOutcomeUnknownText =
    "Pipeline execution ended while the connection to the server was lost. Its outcome is unknown.";

} // namespace

void PipelineScreen::buildRunParts()
{
    auto makeClient = [this] {
        auto* client = new Http::HttpConnectionManager();
        client->setParent(this);
        return client;
    };
    m_syncHttp = makeClient();
    m_taskHttp = makeClient();
    m_http = makeClient();
    connect(m_syncHttp, &Http::HttpConnectionManager::SignalSynchImagesetCompleted, this,
            &PipelineScreen::slotSynchImagesetCompleted);
    connect(m_syncHttp, &Http::HttpConnectionManager::SignalErrorOccured, this,
            [this](const std::string& msg) { resendOrFailSync(msg); });
    connect(m_taskHttp, &Http::HttpConnectionManager::SignalAddTaskCompleted, this, [this](bool) {
        if (finishReceived)
            return;
        taskAccepted = true;
        activeTaskRunning = true;
        saveOpenGraph(false, true);
    });
    connect(m_taskHttp, &Http::HttpConnectionManager::SignalErrorOccured, this,
            [this](const std::string& msg) { taskRefused(msg); });
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &PipelineScreen::slotErrorOccured);
    connect(m_http, &Http::HttpConnectionManager::SignalGetPendingTasksCompleted, this,
            &PipelineScreen::slotGetPendingTasksCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this, &PipelineScreen::abortReplied);
    connect(m_http, &Http::HttpConnectionManager::SignalGetImagesetsCompleted, this,
            &PipelineScreen::slotGetImagesetsCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalGetModelsWithParamsCompleted, this,
            [](const std::vector<Http::DtoModelWithParams>& models) { receiveModelsWithParams(models); });
    connect(m_http, &Http::HttpConnectionManager::SignalGetPredictedRois, this, &PipelineScreen::slotGetPredictedRois);

    m_queuePollTimer = new QTimer(this);
    m_queuePollTimer->setInterval(5000);
    connect(m_queuePollTimer, &QTimer::timeout, this, &PipelineScreen::slotSetQueueData);
    m_imagesetFetchTimer = new QTimer(this);
    m_imagesetFetchTimer->setInterval(30000);
    connect(m_imagesetFetchTimer, &QTimer::timeout, this, &PipelineScreen::imagesetFetchTick);

    m_executionDialog = new oxel_gui::ImportPipelineProgress(this);
    m_executionDialog->setExecuteMode(true);
    connect(m_executionDialog, &oxel_gui::ImportPipelineProgress::stopPipelineExecution, this,
            &PipelineScreen::slotAbortPipelineExecution);
    connect(m_executionDialog, &QDialog::finished, this, [this] { cancelRunBeforeTask(); });
    setUpBroker();
}

void PipelineScreen::setUpBroker()
{
    m_broker = std::make_shared<Mbroker>(g_settings.base_url, g_settings.mbroker_port, true, std::string(), true);
    connect(m_broker.get(), &Mbroker::SignalIterationMessage, this, &PipelineScreen::slotIterationMessage);
    connect(m_broker.get(), &Mbroker::SignalTaskFinishedMessage, this, &PipelineScreen::slotTaskFinishedMessage);
}

void PipelineScreen::sendMain(Http::HttpConnectionManager* client, int type, const QByteArray& bodyOrKey)
{
    client->SetMainServerUrl();
    client->SendRequest(static_cast<Http::RequestType>(type), bodyOrKey, QByteArray::fromStdString(LoginState.token));
}

void PipelineScreen::clearExecutedMark()
{
    saveOpenGraph(true, false);
}

// Starting a run ---------------------------------------------------------------

void PipelineScreen::runPipeline()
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
    if (!m_openPipeline || m_storeBlocked)
        return;
    if (!checkPipelineForRun())
        return;

    const QJsonObject document = m_graph->save();
    const QJsonArray nodes = document.value(QStringLiteral("nodes")).toArray();
    pipelineHasOcr = false;
    for (const QJsonValue& node : nodes)
        if (node.toObject().value(QStringLiteral("internal-data")).toObject().value(QStringLiteral("model-name"))
            == QLatin1String("OcrReadoutModel"))
            pipelineHasOcr = true;
    // The graph is stored as it runs; it counts as executed only once the
    // server has taken the task.
    saveOpenGraph(false, false);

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
            for (const Http::DtoImageset& remote : remoteImagesets) {
                if (QString::fromStdString(remote.name) == name) {
                    notify(QStringLiteral("Target Imageset name already exists!"), 2000);
                    clearExecutedMark();
                    return;
                }
            }
            if (!gallerySave)
                runTargetName.clear();
        }
    }

    notify(QStringLiteral("Sending pipeline data"), -1, true);
    lock(true);
    runBeforeTask = true;
    synchroniseRunImageset(runSourceKey.toStdString());
    // The run is followed in the execute dialog from here on: the body is
    // built and compared, the task submitted and its handlers run inside
    // this nested loop. Closing it before the submission cancels the run.
    QTimer::singleShot(0, m_executionDialog, [this] {
        if (runBeforeTask)
            m_executionDialog->setStatusText(QStringLiteral("Sending pipeline data"));
    });
    m_executionDialog->exec();
}

void PipelineScreen::synchroniseRunImageset(const std::string& imagesetKey)
{
    // A large imageset takes a while to read and write out: that happens on
    // a worker, and the body is sent once it is back here.
    dropSyncBodyBuild();
    m_syncBodyWatcher = new QFutureWatcher<ImagesetSynchBody>(this);
    QFutureWatcher<ImagesetSynchBody>* watcher = m_syncBodyWatcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (watcher != m_syncBodyWatcher)
            return;
        const ImagesetSynchBody built = watcher->result();
        dropSyncBodyBuild();
        syncBodyBuilt(built.body, built.error);
    });
    watcher->setFuture(
        buildImagesetSynchBody(imagesetKey, [](Http::ImagesetSynchRecord& record) { record.usage_type = 0; }));
}

void PipelineScreen::dropSyncBodyBuild()
{
    if (!m_syncBodyWatcher)
        return;
    // The worker cannot be stopped part-way; what it builds is thrown away.
    m_syncBodyWatcher->disconnect(this);
    m_syncBodyWatcher->deleteLater();
    m_syncBodyWatcher = nullptr;
}

void PipelineScreen::syncBodyBuilt(const QByteArray& body, const QString& error)
{
    if (!runBeforeTask)
        return;
    if (body.isEmpty()) {
        endRunBeforeTask();
        lock(false);
        emit signalHideNotification();
        notify(error, 3000);
        clearExecutedMark();
        return;
    }
    m_syncBody = body;
    syncInProgress = true;
    // The resend budget belongs to this run.
    syncRetryCount = 0;
    sendMain(m_syncHttp, int(Http::RequestType::SynchImageset), m_syncBody);
}

void PipelineScreen::endRunBeforeTask()
{
    runBeforeTask = false;
    syncInProgress = false;
    dropSyncBodyBuild();
    if (m_executionDialog->isVisible())
        m_executionDialog->close();
}

void PipelineScreen::cancelRunBeforeTask()
{
    if (!runBeforeTask)
        return;
    endRunBeforeTask();
    clearExecutedMark();
    emit signalHideNotification();
    lock(false);
}

void PipelineScreen::resendOrFailSync(const std::string& msg)
{
    if (!syncInProgress)
        return;
    if (syncRetryCount < syncRetryLimit) {
        qDebug() << "_imageSynchingTryCount " << syncRetryCount;
        verboseLog("Image sync failed. Trying again.", 1);
        ++syncRetryCount;
        sendMain(m_syncHttp, int(Http::RequestType::SynchImageset), m_syncBody);
        return;
    }
    endRunBeforeTask();
    clearExecutedMark();
    slotErrorOccured(msg);
}

void PipelineScreen::slotSynchImagesetCompleted(Http::DtoSynchImageResult synch_image_result)
{
    if (!syncInProgress)
        return;
    syncInProgress = false;
    if (!synch_image_result.uploaded.empty() || !synch_image_result.deleted.empty()) {
        qDebug() << "synch_image_result.uploaded.size() " << synch_image_result.uploaded.size();
        qDebug() << "synch_image_result.deleted.size() " << synch_image_result.deleted.size();
        endRunBeforeTask();
        notify(QStringLiteral("Source imageset is modified locally. Synchronize it again from the gallery."), 2000);
        lock(false);
        clearExecutedMark();
        return;
    }
    submitTask();
}

void PipelineScreen::submitTask()
{
    QJsonObject graph = m_graph->save();
    graph.insert(QStringLiteral("name"), QString::fromStdString(m_openPipeline->name));
    runProgress = 0;
    currentTaskKey = newKey();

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

    finishReceived = false;
    taskFailed = false;
    taskAccepted = false;
    brokerLost = false;
    sendMain(m_taskHttp, int(Http::RequestType::AddTask), body);

    // Queues are named after the task key, so every run gets a client of its own.
    setUpBroker();
    m_broker->Connect();
    m_broker->StartConsuming();

    m_queuePollTimer->start();
    emit signalHideNotification();
    lock(true);
    runBeforeTask = false;
    m_executionDialog->setStatusText(QStringLiteral("Execution in progress"));
}

void PipelineScreen::taskRefused(const std::string& msg)
{
    if (finishReceived)
        return;
    stopFollowingTask();
    finishReceived = true;
    activeTaskRunning = false;
    clearExecutedMark();
    if (m_executionDialog->isVisible())
        m_executionDialog->close();
    slotErrorOccured(msg);
}

void PipelineScreen::stopFollowingTask()
{
    m_broker->StopConsuming();
    m_broker->RemoveQueues();
    m_queuePollTimer->stop();
}

void PipelineScreen::slotErrorOccured(std::string msg)
{
    lock(false);
    emit signalHideNotification();
    consoleLog("slotErrorOccured Msg " + msg, 3);
    notify(QString::fromStdString(msg), 3000);
}

// Following the task ------------------------------------------------------------

void PipelineScreen::slotIterationMessage(std::string msg)
{
    const Http::DtoIteration iteration = Http::ParseIteration(Http::IterationTextWithoutNonFinite(msg));
    if (finishReceived || currentTaskKey.empty() || iteration.train_key != currentTaskKey)
        return;
    if (!iteration.user_key.empty() && iteration.user_key != LoginState.user_key)
        return;
    // For pipeline tasks the server sends the percentage as the epoch.
    runProgress = iteration.epoch / 100.0;
    qDebug() << "Task _percentage:  " << runProgress;
    m_executionDialog->onImportProgressChange(static_cast<float>(runProgress));
    if (runProgress >= 1.0)
        notify(QStringLiteral("Preparing the results..."), -1, true);
}

void PipelineScreen::slotTaskFinishedMessage(std::string msg)
{
    qDebug() << "slotTaskFinishedMessage";
    qDebug() << QString::fromStdString(msg);
    // The broker client passes on only the followed task's messages.
    if (finishReceived || currentTaskKey.empty())
        return;
    // A verdict in the message wins over the progress: a task that failed
    // after full progress has still failed.
    const bool failed = msg.find("Failed") != std::string::npos;
    const bool aborted = !failed && msg.find("Aborted") != std::string::npos;
    const bool completed = !failed && !aborted
        && (msg.find("Completed") != std::string::npos || runProgress >= 1.0);
    if (!failed && !aborted && !completed)
        return;
    stopFollowingTask();
    finishReceived = true;
    activeTaskRunning = false;
    if (completed) {
        // Also when the finish overtook the reply to the submission.
        saveOpenGraph(false, true);
        predictionName = m_openPipeline ? m_openPipeline->name : std::string();
        showRunResults();
        return;
    }
    clearExecutedMark();
    lock(false);
    if (aborted) {
        // Also when the server ended it on its own: nothing is left to wait for.
        if (m_executionDialog->isVisible())
            m_executionDialog->close();
        notify(QStringLiteral("Task aborted"), 2000);
        return;
    }
    taskFailed = true;
    notify(QStringLiteral("Pipeline execution failed in the server."), 4000);
}

void PipelineScreen::slotSetQueueData()
{
    const bool connected = m_broker->IsConnected();
    if (!connected && !brokerLost) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
        brokerLost = true;
        lock(true);
        const QString text = QStringLiteral("Connection to the server is lost - Trying to reconnect");
        notify(text, -1);
        verboseLog(text.toStdString(), 1);
        m_executionDialog->setStatusText(QStringLiteral("Connection lost. Trying to reconnect"));
        return;
    }
    if (!connected) {
        brokerLost = false;
        setUpBroker();
        m_broker->Connect();
        m_broker->StartConsuming();
        m_broker->SendHeartbeat();
        return;
    }
    emit signalHideNotification();
    sendMain(m_http, int(Http::RequestType::GetPendingTasks));
    m_broker->SendHeartbeat();
}

void PipelineScreen::slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks)
{
    if (finishReceived)
        return;
    lastPendingTasks = std::move(pending_tasks);
    int order = -1;
    for (size_t i = 0; i < lastPendingTasks.size(); ++i)
        if (lastPendingTasks[i].key == currentTaskKey)
            order = static_cast<int>(i);
    qDebug() << "pending tasks:" << lastPendingTasks.size() << "task order:" << order;
    if (order > 0)
        m_executionDialog->setStatusText(QStringLiteral("Your task in queue : %1").arg(order));
    if (order == 0) {
        if (runProgress == 0)
            m_executionDialog->setStatusText(QStringLiteral("Execution in progress"));
        else if (runProgress >= 1.0)
            notify(QStringLiteral("Preparing the results..."), -1, true);
    }
    qDebug() << "forceStopConsume: " << brokerLost << " task_order: " << order << " _percentage: " << runProgress
             << " taskFinishedMessageReceived: " << finishReceived;
    if (!brokerLost && order == -1 && runProgress > 0 && runProgress < 1.0) {
        // The task left the server while its finish message was lost: how
        // it ended is not known here.
        verboseLog("Connection was lost and reconnected but the task is already", 1);
        stopFollowingTask();
        finishReceived = true;
        activeTaskRunning = false;
        clearExecutedMark();
        if (m_executionDialog->isVisible())
            m_executionDialog->close();
        lock(false);
        notify(QLatin1String(kOutcomeUnknownText), 3000);
    }
}

void PipelineScreen::slotAbortPipelineExecution()
{
    if (runBeforeTask) {
        // Nothing was submitted: the run ends here and sends nothing more.
        cancelRunBeforeTask();
        return;
    }
    m_queuePollTimer->stop();
    lock(true);
    notify(QStringLiteral("Aborting Task, Please wait..."), -1, true);
    sendMain(m_http, int(Http::RequestType::AbortTask), QByteArray::fromStdString(currentTaskKey));
}

void PipelineScreen::abortReplied()
{
    qDebug() << "ABORT RESPONSE "
             << "_task_failed = " << taskFailed;
    // The server took the abort: the screen is free again whether or not
    // its "Aborted" message ever arrives.
    if (!taskFailed) {
        activeTaskRunning = false;
        clearExecutedMark();
    }
    emit signalHideNotification();
    lock(false);
}

// Results ---------------------------------------------------------------------

void PipelineScreen::showRunResults()
{
    m_executionDialog->onImportDone(true, QString(), 100);
    if (runHasTarget) {
        notify(QStringLiteral("Getting the source imageset..."), -1, true);
        QApplication::processEvents();
        sendMain(m_http, int(Http::RequestType::GetImagesets));
        return;
    }
    m_view->setFocus();
    lock(false);
    emit signalHideNotification();
    predictionModelType = "pipeline";
    if (runSourceKey.isEmpty()) {
        notify(QStringLiteral("Source imageset cannot be located"), 300);
        return;
    }
    const QByteArray taskKey = QByteArray::fromStdString(currentTaskKey);
    QTimer::singleShot(0, this, [this, taskKey] {
        lock(true);
        sendMain(m_http, int(Http::RequestType::GetPredictedRois), taskKey);
    });
}

void PipelineScreen::slotGetPredictedRois(std::vector<Http::DtoPredictionRoi> rois)
{
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    for (const Http::DtoPredictionRoi& roi : rois)
        if (counts[roi.image_key]++ == 0)
            order.push_back(roi.image_key);
    int most = 0;
    std::string busiest;
    for (const std::string& key : order)
        if (counts[key] > most) {
            most = counts[key];
            busiest = key;
        }
    lock(false);
    if (most <= kPredictedRoisPerImageLimit) {
        emit signalGoToPredictionScreen(currentTaskKey, LoginState.user_key, runSourceKey.toStdString());
        return;
    }
    consoleLog("slotGetPredictedRois - aborting, image '" + busiest + "' has " + std::to_string(most)
                   + " ROIs (limit " + std::to_string(kPredictedRoisPerImageLimit) + ")",
               1);
    notify(QStringLiteral("Prediction has too many detections on a single image (%1). \nTry adding an Output "
                          "Imageset in the pipeline to see the reuslts..")
               .arg(most),
           4000);
}

void PipelineScreen::loadServerData()
{
    notify(QStringLiteral("Fetching Remote Imagesets..."), -1, true);
    lock(true);
    QApplication::processEvents();
    runTargetName.clear();
    sendMain(m_http, int(Http::RequestType::GetModelsWithParams));
    m_imagesetFetchTimer->start();
    QTimer::singleShot(100, this, [this] { sendMain(m_http, int(Http::RequestType::GetImagesets)); });
}

void PipelineScreen::fetchRemoteImagesets()
{
    ++fetchRepeatCount;
    qDebug() << remoteImagesets.size() << "Repeat count:" << fetchRepeatCount;
    notify(QStringLiteral("Fetching Remote Imagesets..."), -1, true);
    lock(true);
    QApplication::processEvents();
    sendMain(m_http, int(Http::RequestType::GetImagesets));
    m_imagesetFetchTimer->start();
}

void PipelineScreen::imagesetFetchTick()
{
    qDebug() << "Calling Hide Notification Timer";
    if (fetchRepeatCount < kImagesetFetchAttempts) {
        fetchRemoteImagesets();
        return;
    }
    // A server that stays silent is not asked forever.
    fetchRepeatCount = 1;
    m_imagesetFetchTimer->stop();
    emit signalHideNotification();
    lock(false);
    QApplication::processEvents();
    notify(QStringLiteral("The server did not send its imageset list. Try again later."), 3000);
}

void PipelineScreen::slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets)
{
    lock(false);
    emit signalHideNotification();
    storeRemoteImagesets(std::move(imagesets));

    QString missingOutput;
    if (!runTargetName.isEmpty()) {
        std::string key;
        for (const Http::DtoImageset& remote : remoteImagesets)
            if (QString::fromStdString(remote.name) == runTargetName)
                key = remote.key;
        if (!key.empty()) {
            qDebug() << "Final imageset key to download:" << QString::fromStdString(key);
            lock(true);
            reloadPipelineCards();
            emit signalHideNotification();
            if (m_imagesetDownloader)
                m_imagesetDownloader(this, key);
            else
                consoleLog("output imageset to download: " + key, 1);
            lock(false);
        } else {
            missingOutput = runTargetName;
        }
    } else if (m_openPipeline && m_pageStack->currentIndex() == 1) {
        // Its imageset and model nodes refill their lists.
        const std::string key = m_openPipeline->key;
        slotShowNodeEditor(key);
    }

    runHasTarget = false;
    runTargetName.clear();
    fetchRepeatCount = 1;
    emit signalHideNotification();
    lock(false);
    QApplication::processEvents();
    m_imagesetFetchTimer->stop();
    if (!missingOutput.isEmpty())
        notify(QStringLiteral("The output imageset \"%1\" was not found on the server.").arg(missingOutput), 3000);
}

} // namespace oxel_train_gui
