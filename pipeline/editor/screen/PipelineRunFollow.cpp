// Following a submitted task and bringing its results in; the server's
// model and imageset lists.
#include "pipeline/editor/screen/PipelineRun.h"

#include "core/Log.h"
#include "core/LoginState.h"
#include "core/SharedConstants.h"
#include "models/PredictionContext.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/screen/PipelineCardPage.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/ParseIteration.h"
#include "server/RemoteLists.h"

#include <QApplication>
#include <QDebug>
#include <QStackedWidget>
#include <QTimer>

#include <map>

namespace oxel_train_gui {

namespace {

const char* const kOutcomeUnknownText =
    "Pipeline execution ended while the connection to the server was lost. Its outcome is unknown.";
const char* const kGoneText = "The pipeline task is no longer on the server.";

} // namespace

// Following the task ------------------------------------------------------------

void PipelineRun::slotIterationMessage(std::string msg)
{
    const Http::DtoIteration iteration = Http::ParseIteration(Http::IterationTextWithoutNonFinite(msg));
    if (finishReceived || m_runTaskKey.empty() || iteration.train_key != m_runTaskKey)
        return;
    if (!iteration.user_key.empty() && iteration.user_key != LoginState.user_key)
        return;
    // For pipeline tasks the server sends the percentage as the epoch.
    runProgress = iteration.epoch / 100.0;
    qDebug() << "Task _percentage:  " << runProgress;
    m_executionDialog->onImportProgressChange(static_cast<float>(runProgress));
    if (runProgress >= 1.0)
        m_window.notice(QStringLiteral("Preparing the results..."));
}

void PipelineRun::slotTaskFinishedMessage(std::string msg)
{
    qDebug() << "slotTaskFinishedMessage";
    qDebug() << QString::fromStdString(msg);
    // The broker client passes on only the followed task's messages.
    if (finishReceived || m_runTaskKey.empty())
        return;
    // A verdict in the message wins over the progress: a task that failed
    // after full progress has still failed.
    const bool failed = msg.find("Failed") != std::string::npos;
    const bool aborted = !failed && msg.find("Aborted") != std::string::npos;
    const bool completed = !failed && !aborted
        && (msg.find("Completed") != std::string::npos || runProgress >= 1.0);
    if (!failed && !aborted && !completed)
        return;
    if (completed) {
        m_resultsKey = m_runTaskKey;
        // Also when the finish overtook the reply to the submission.
        m_parts.editor->saveOpenGraph(false, true);
        predictionName = m_parts.editor->openPipeline() ? m_parts.editor->openPipeline()->name : std::string();
        showRunResults();
        return;
    }
    if (aborted) {
        // Also when the server ended it on its own: nothing is left to wait for.
        endRun(RunEnding::Aborted, QStringLiteral("Task aborted"));
        return;
    }
    // Nothing is left to abort: the run ends and says that it failed.
    taskFailed = true;
    endRun(RunEnding::Failed, QStringLiteral("Pipeline execution failed in the server."), 4000);
}

void PipelineRun::slotSetQueueData()
{
    const bool connected = m_broker->IsConnected();
    if (!connected && m_broker->IsConnecting()) {
        // Still reaching the broker: a slow one is given its time.
    } else if (!connected && !brokerLost) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
        brokerLost = true;
        m_window.lock(true);
        const QString text = QStringLiteral("Connection to the server is lost - Trying to reconnect");
        m_window.notice(text, false);
        m_brokerNoticeShown = true;
        verboseLog(text.toStdString(), 1);
        m_executionDialog->setStatusText(QStringLiteral("Connection lost. Trying to reconnect"));
    } else if (!connected) {
        brokerLost = false;
        setUpBroker();
        m_broker->Connect();
        m_broker->StartConsuming();
    } else if (m_brokerNoticeShown) {
        // The broker is back: its notice goes, no other.
        m_brokerNoticeShown = false;
        m_window.hideNotice();
    }
    // The server is asked whatever the broker does: a run that ends while
    // it is down is seen by the poll.
    m_poll.send();
    m_broker->SendHeartbeat();
}

void PipelineRun::pollFailed(const std::string& msg, bool first)
{
    // The run stays followed; a failure is said once until a poll gets through.
    if (finishReceived || !first)
        return;
    consoleLog("slotErrorOccured Msg " + msg, 3);
    notify(QString::fromStdString(msg), 3000);
}

void PipelineRun::slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks)
{
    if (finishReceived)
        return;
    lastPendingTasks = std::move(pending_tasks);
    const int order = m_listed.place(lastPendingTasks, m_runTaskKey);
    qDebug() << "pending tasks:" << lastPendingTasks.size() << "task order:" << order;
    // While the broker is away the dialog says so.
    if (order > 0 && !m_brokerNoticeShown)
        m_executionDialog->setStatusText(QStringLiteral("Your task in queue : %1").arg(order));
    if (order == 0 && !m_brokerNoticeShown) {
        if (runProgress == 0)
            m_executionDialog->setStatusText(QStringLiteral("Execution in progress"));
        else if (runProgress >= 1.0)
            m_window.notice(QStringLiteral("Preparing the results..."));
    }
    qDebug() << "forceStopConsume: " << brokerLost << " task_order: " << order << " _percentage: " << runProgress
             << " taskFinishedMessageReceived: " << finishReceived;
    if (order != -1)
        return;
    if (abortRequested) {
        endRun(RunEnding::Aborted, QStringLiteral("Task aborted"));
        return;
    }
    // Its finished message may still be on its way: a second list without
    // it ends the run.
    if (!m_listed.gone())
        return;
    if (runProgress > 0) {
        // The task left the server, part-way or after full progress, while
        // its finish message was lost: how it ended is not known here.
        verboseLog("Connection was lost and reconnected but the task is already", 1);
        endRun(RunEnding::OutcomeUnknown, QLatin1String(kOutcomeUnknownText), 3000);
    } else if (taskAccepted) {
        // Taken, then gone before any progress: nothing more comes for it.
        endRun(RunEnding::Gone, QLatin1String(kGoneText), 3000);
    }
}

void PipelineRun::slotAbortPipelineExecution()
{
    if (runBeforeTask) {
        // Nothing was submitted: the run ends here and sends nothing more.
        cancelRunBeforeTask();
        return;
    }
    if (finishReceived)
        return;
    // The poll goes on: a task that leaves the list ends the run even when
    // the abort is never answered.
    abortRequested = true;
    m_window.lock(true);
    m_window.notice(QStringLiteral("Aborting Task, Please wait..."));
    renewClient(m_abortHttp, this);
    connect(m_abortHttp, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this, [this] {
        dropClient(m_abortHttp);
        abortReplied();
    });
    connect(m_abortHttp, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& msg) {
        dropClient(m_abortHttp);
        abortFailed(msg);
    });
    sendToMainServer(m_abortHttp, int(Http::RequestType::AbortTask), QByteArray::fromStdString(m_runTaskKey));
}

void PipelineRun::abortReplied()
{
    qDebug() << "ABORT RESPONSE "
             << "_task_failed = " << taskFailed;
    // The server took the abort: the screen is free again whether or not
    // its "Aborted" message ever arrives.
    if (!finishReceived)
        endRun(RunEnding::Aborted, QStringLiteral("Task aborted"));
}

void PipelineRun::abortFailed(const std::string& msg)
{
    if (finishReceived)
        return;
    // The task goes on on the server: still followed, in view, and its
    // abort can be asked again.
    abortRequested = false;
    m_window.hideNotice();
    m_executionDialog->abortRefused();
    consoleLog("slotErrorOccured Msg " + msg, 3);
    notify(QStringLiteral("The task could not be aborted: ") + QString::fromStdString(msg), 3000);
}

// Results ---------------------------------------------------------------------

void PipelineRun::showRunResults()
{
    m_executionDialog->onImportDone(true, QString(), 100);
    // The task is over; what follows is its results, under the lock of
    // their own requests.
    endRun(RunEnding::Completed);
    if (runHasTarget) {
        m_resultsKey.clear();
        lock(true);
        notify(QStringLiteral("Getting the source imageset..."), -1, true);
        QApplication::processEvents();
        sendToMainServer(m_http, int(Http::RequestType::GetImagesets));
        return;
    }
    m_parts.editor->graphView()->setFocus();
    lock(false);
    m_parts.notices->hide();
    predictionModelType = "pipeline";
    if (runSourceKey.isEmpty()) {
        m_resultsKey.clear();
        notify(QStringLiteral("Source imageset cannot be located"), 300);
        return;
    }
    const std::string resultsKey = m_resultsKey;
    QTimer::singleShot(0, this, [this, resultsKey] {
        // A log-out (or a later run) since: nothing is asked for this one.
        if (resultsKey.empty() || resultsKey != m_resultsKey)
            return;
        // The run's own wait: its lock and its notice, until the regions
        // came or could not be fetched.
        m_window.lock(true);
        m_window.notice(QStringLiteral("Getting the results..."));
        renewClient(m_resultsHttp, this);
        connect(m_resultsHttp, &Http::HttpConnectionManager::SignalGetPredictedRois, this,
                &PipelineRun::slotGetPredictedRois);
        connect(m_resultsHttp, &Http::HttpConnectionManager::SignalErrorOccured, this, &PipelineRun::resultsFailed);
        sendToMainServer(m_resultsHttp, int(Http::RequestType::GetPredictedRois), QByteArray::fromStdString(resultsKey));
    });
}

void PipelineRun::resultsFailed(const std::string& msg)
{
    dropClient(m_resultsHttp);
    if (m_resultsKey.empty())
        return;
    m_resultsKey.clear();
    m_window.release();
    consoleLog("slotErrorOccured Msg " + msg, 3);
    notify(QStringLiteral("The results of the run could not be fetched: ") + QString::fromStdString(msg), 4000);
}

void PipelineRun::slotGetPredictedRois(std::vector<Http::DtoPredictionRoi> rois)
{
    dropClient(m_resultsHttp);
    // Only the regions asked for the run that completed last are looked at.
    const std::string resultsKey = m_resultsKey;
    m_resultsKey.clear();
    if (resultsKey.empty())
        return;
    m_window.release();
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
    if (most <= kPredictedRoisPerImageLimit) {
        emit m_parts.notices->signalGoToPredictionScreen(resultsKey, LoginState.user_key, runSourceKey.toStdString());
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

void PipelineRun::loadServerData()
{
    notify(QStringLiteral("Fetching Remote Imagesets..."), -1, true);
    lock(true);
    QApplication::processEvents();
    runTargetName.clear();
    sendToMainServer(m_http, int(Http::RequestType::GetModelsWithParams));
    m_imagesetFetchTimer->start();
    QTimer::singleShot(100, this, [this] { sendToMainServer(m_http, int(Http::RequestType::GetImagesets)); });
}

void PipelineRun::fetchRemoteImagesets()
{
    ++fetchRepeatCount;
    qDebug() << remoteImagesets.size() << "Repeat count:" << fetchRepeatCount;
    notify(QStringLiteral("Fetching Remote Imagesets..."), -1, true);
    lock(true);
    QApplication::processEvents();
    sendToMainServer(m_http, int(Http::RequestType::GetImagesets));
    m_imagesetFetchTimer->start();
}

void PipelineRun::imagesetFetchTick()
{
    qDebug() << "Calling Hide Notification Timer";
    if (fetchRepeatCount < kImagesetFetchAttempts) {
        fetchRemoteImagesets();
        return;
    }
    // A server that stays silent is not asked forever.
    fetchRepeatCount = 1;
    m_imagesetFetchTimer->stop();
    m_parts.notices->hide();
    lock(false);
    QApplication::processEvents();
    notify(QStringLiteral("The server did not send its imageset list. Try again later."), 3000);
}

void PipelineRun::slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets)
{
    lock(false);
    m_parts.notices->hide();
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
            m_parts.cards->reloadPipelineCards();
            m_parts.notices->hide();
            if (m_imagesetDownloader)
                m_imagesetDownloader(m_parts.host, key);
            else
                consoleLog("output imageset to download: " + key, 1);
            lock(false);
        } else {
            missingOutput = runTargetName;
        }
    } else if (m_parts.editor->openPipeline() && m_parts.pages->currentIndex() == 1) {
        // Its imageset and model nodes refill their lists.
        const std::string key = m_parts.editor->openPipeline()->key;
        m_parts.editor->slotShowNodeEditor(key);
    }

    runHasTarget = false;
    runTargetName.clear();
    fetchRepeatCount = 1;
    m_parts.notices->hide();
    lock(false);
    QApplication::processEvents();
    m_imagesetFetchTimer->stop();
    if (!missingOutput.isEmpty())
        notify(QStringLiteral("The output imageset \"%1\" was not found on the server.").arg(missingOutput), 3000);
}

} // namespace oxel_train_gui
