// Following a task: iteration messages and curves, the pending-task poll
// with its queue texts, the broker watch, and adopting a running training.
#include "training/TrainingFollow.h"

#include "core/LoginState.h"
#include "core/Log.h"
#include "core/SharedConstants.h"
#include "datasets/formats/ActiveSession.h"
#include "models/EvaluationTable.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "core/Settings.h"
#include "models/ModelDialogs.h"
#include "shell/LoginScreen.h"
#include "training/EvaluationPage.h"
#include "training/TrainingHeader.h"
#include "training/TrainingStatusPage.h"
#include "training/TrainingResults.h"
#include "training/TrainingTaskEnd.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogs.h"
#include "training/TrainingState.h"
#include "training/plot/TrainingCurvePlot.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxProgress.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace oxel_train_gui {

namespace {

// Types without a metric curve title, anomaly detection among them, give nullptr; applyMetricTexts
// then leaves the plot's title as it is.
const char* metricPlotTitle(int type)
{
    switch (type) {
    case TrainingType::Detection: return "Mean Average Precision (mAP)";
    case TrainingType::Classification: return "Model Accuracy";
    case TrainingType::SemanticSegmentation: return "Intersection Over Union (IoU)";
    default: return nullptr;
    }
}

// "<text>. Model: <name>", or "<text>." without a name.
QString withModelName(const QString& text)
{
    if (trainingModelName.empty())
        return text + QLatin1Char('.');
    return text + QStringLiteral(". Model: ") + QString::fromStdString(trainingModelName);
}

// Work done per turn of the event loop while iteration messages wait.
constexpr qint64 kIterationSliceNs = 8 * 1000 * 1000;

} // namespace

// Needs the header, the client and the task end in parts to exist already, since their signals and
// slots are connected here. Neither timer is started: followTask starts the poll and the first
// queued message starts the drain.
TrainingFollow::TrainingFollow(TrainingParts& parts) : QObject(parts.host), m_parts(parts)
{
    m_queuePollTimer = new QTimer(this);
    m_queuePollTimer->setInterval(5000);
    subscribeBroker();
    m_iterationDrain = new QTimer(this);
    // An interval of 0 fires once per pass of the event loop, so other events get their turn
    // between two slices of 8 ms.
    m_iterationDrain->setInterval(0);
    connect(m_iterationDrain, &QTimer::timeout, this, [this] { applyQueuedIterations(kIterationSliceNs); });
    connect(m_queuePollTimer, &QTimer::timeout, this, &TrainingFollow::slotSetQueueData);
    connect(m_parts.header->reconnectButton(), &QPushButton::clicked, this, &TrainingFollow::slotBtnReconnectClicked);
    connect(m_parts.client, &Http::HttpConnectionManager::SignalErrorOccured, this, &TrainingFollow::onHttpError);
}

// A reconnect request travels through the same m_poll. followTask, stopServerPart and
// stopFollowing therefore skip this while m_reconnectRequested is set; otherwise its answer would
// be lost and the reconnect button would stay disabled.
void TrainingFollow::dropPolls()
{
    m_poll.restart();
}

// Puts a new Mbroker in place of the one held until now. The signal connections belong to the
// object, so they are made again for each new one. It does not connect to the server: the caller
// follows up with Connect and StartConsuming.
void TrainingFollow::subscribeBroker()
{
    m_parts.broker = std::make_shared<Mbroker>(g_settings.base_url, g_settings.mbroker_port, true, std::string(), true);
    connect(m_parts.broker.get(), &Mbroker::SignalIterationMessage, this, &TrainingFollow::slotIterationMessage);
    connect(m_parts.broker.get(), &Mbroker::SignalTaskFinishedMessage, m_parts.end,
            &TrainingTaskEnd::slotTaskFinishedMessage);
}

// m_brokerNoticeShown is left out on purpose of this list: the lost-connection text may still be
// on screen, and the flag is what lets slotSetQueueData or stopFollowing take it down.
void TrainingFollow::forgetTaskFlags()
{
    m_pendingTasks.clear();
    m_pendingListReceived = false;
    m_brokerLost = false;
    m_taskAbortRequested = false;
    m_taskFinishedGetEvalData = false;
    m_finishOnLastIteration = false;
    m_progressFraction = 0.0;
    m_listed.reset();
}

void TrainingFollow::followTask(FollowedTask kind)
{
    // Messages that came before belong to what was followed until now.
    applyQueuedIterations();
    // What an earlier task still had on its way is not this one's.
    m_parts.results->dropResults();
    m_followedTask = kind;
    m_taskKey = currentTaskKey;
    // A list asked for by an earlier task is not this one's.
    if (!m_reconnectRequested)
        dropPolls();
    forgetTaskFlags();
    // From here applyIteration accepts messages for the key, and a pending list without the task
    // can end it.
    m_serverPart = true;
    jobInProgress = true;
    emit m_parts.notices->signalJobInProgress(true);
    // A prediction keeps the iterations and curves of the training before it.
    if (kind == FollowedTask::Training) {
        m_iterations.clear();
        clearCurves();
    }
    m_parts.header->startButton()->hide();
    m_parts.header->stopButton()->show();
    m_parts.header->startButton()->setEnabled(true);
    m_parts.header->stopButton()->setEnabled(true);
    m_parts.broker->Connect();
    m_parts.broker->StartConsuming();
    // The first poll goes out 5 seconds from now, not at once.
    m_queuePollTimer->start(5000);
}

// With m_serverPart false, applyIteration drops messages and a list without this task does not end
// it. Iterations and curves already received are kept.
void TrainingFollow::followResults(FollowedTask kind, const std::string& taskKey)
{
    m_followedTask = kind;
    m_taskKey = taskKey;
    dropPolls();
    forgetTaskFlags();
    m_serverPart = false;
}

void TrainingFollow::applyMetricTexts(int type)
{
    if (const char* title = metricPlotTitle(type))
        setTrainingPlotTopTitle(m_parts.status->metricPlot(), QString::fromLatin1(title));
    m_parts.evaluation->setTrainingType(type);
}

void TrainingFollow::slotIterationMessage(std::string msg)
{
    // Only queued here: a burst of messages is worked off in slices.
    m_queuedIterations.push_back(std::move(msg));
    // The drain timer runs just while there is work; applyQueuedIterations stops it once the queue
    // is empty.
    if (!m_iterationDrain->isActive())
        m_iterationDrain->start();
}

// Works in the order: apply messages, show one progress text for the whole slice, refresh the
// status page, then hand over a pending-task list that had to wait. The budget is tested between
// messages, so a slow message overruns it and is not cut short.
void TrainingFollow::applyQueuedIterations(qint64 budgetNs)
{
    // An end reached while applying (the last epoch after a finished
    // message) leaves the later messages to the loop that is running.
    if (m_applyingIterations)
        return;
    m_applyingIterations = true;
    const HeldReplot held{m_parts.status->lossPlot(), m_parts.status->metricPlot()};
    QElapsedTimer slice;
    slice.start();
    while (!m_queuedIterations.empty() && (budgetNs < 0 || slice.nsecsElapsed() < budgetNs)) {
        // The message is moved out and removed before it is applied. Applying it can end the task,
        // and stopFollowing clears this queue, which would leave a reference to the front
        // dangling.
        const std::string msg = std::move(m_queuedIterations.front());
        m_queuedIterations.pop_front();
        applyIteration(msg);
    }
    m_applyingIterations = false;
    showIterationStatus();
    const bool drained = m_queuedIterations.empty();
    if (drained)
        m_iterationDrain->stop();
    m_parts.status->refreshIfDue(drained);
    // The flag is cleared before the call, so that the slot can defer a list again if new messages
    // have come. stopFollowing also clears it, and the list of an ended task is then not
    // delivered.
    if (drained && m_pendingTasksDeferred) {
        m_pendingTasksDeferred = false;
        slotGetPendingTasksCompleted(std::move(m_deferredPendingTasks));
    }
}

void TrainingFollow::applyIteration(const std::string& msg)
{
    const Http::DtoIteration iteration = Http::ParseIteration(Http::IterationTextWithoutNonFinite(msg));
    // Only the followed task of the signed-in user moves the curves, and
    // only while it is followed.
    if (m_taskKey.empty() || iteration.train_key != m_taskKey || iteration.user_key != LoginState.user_key)
        return;
    // A matching key is not enough: once stopServerPart has run, messages still in the queue are
    // taken out without effect. An end that waits for the last iteration therefore needs the
    // server part to be still running.
    if (!m_serverPart || !taskRunningFor(UserTaskOwner::Training))
        return;
    // m_iterations keeps each accepted message, while the set counts an epoch once. Epochs 0, 1, 1
    // give three iterations but an epoch count of 2.
    m_iterations.push_back(iteration);
    m_iterationEpochs.insert(iteration.epoch);
    const bool anomaly = m_trainingType == TrainingType::AnomalyDetection;
    if (!anomaly)
        m_parts.status->updatePlots(iteration, m_trainingType);
    // An adopted task may report no epoch count: then there is no share.
    m_progressFraction = trainingEpochs > 0 ? double(float(iteration.epoch + 1) / float(trainingEpochs)) : 0.0;
    // For anomaly detection the epoch field carries the percentage; 111 is the last step.
    if (anomaly && iteration.epoch != 111)
        m_progressFraction = double(float(iteration.epoch) / 100.0f);
    // Kept for showIterationStatus, which runs after the slice and no longer has the message.
    m_lastIterationEpoch = iteration.epoch;
    m_iterationStatusDue = true;
    // Epochs count from 0: with 100 epochs, epoch 49 gives 50/100 = 0.5 and epoch 99 gives
    // 100/100. Two equal floats divide to exactly 1, so the plain comparison holds.
    if (m_progressFraction == 1.0 && m_finishOnLastIteration) {
        // Showing the progress first also clears m_iterationStatusDue. Otherwise the call after
        // the loop in applyQueuedIterations would write the progress text over whatever the end
        // has shown.
        showIterationStatus();
        m_parts.end->slotTaskFinishedMessage(std::string());
        m_finishOnLastIteration = false;
    }
}

// The due flag makes one text out of a slice: fifty messages applied together give a single update
// with the last one's numbers.
void TrainingFollow::showIterationStatus()
{
    if (!m_iterationStatusDue)
        return;
    m_iterationStatusDue = false;
    if (m_trainingType == TrainingType::AnomalyDetection) {
        emit m_parts.notices->signalSetStatusbarLoadingMode(true, QStringLiteral("Your task is processing"));
        TaskWindowShare& window = m_parts.end->window();
        window.lock(true);
        // Step 111 is no percentage, so it gets a text of its own instead of a bar.
        if (m_lastIterationEpoch == 111)
            window.notice(QStringLiteral("Optimizing the Model"));
        else
            window.percentage(QStringLiteral("Anomaly Model Training"), float(m_progressFraction), 2);
    } else {
        emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
        // Without an epoch count there is no share to show, and the percentage is left out.
        if (trainingEpochs > 0) {
            const QString text = trainingModelName.empty()
                ? QStringLiteral("Training in Progress")
                : QStringLiteral("Training in Progress. Model: ") + QString::fromStdString(trainingModelName);
            emit m_parts.notices->signalUpdateStatusbarPercentage(float(m_progressFraction), text);
        }
    }
    // slotGetPendingTasksCompleted hides the stop button while the environment is set up or the
    // first epoch runs; the first progress brings it back. isHidden asks whether the button itself
    // was hidden, so the test also holds while its page is not on screen.
    if (m_parts.header->stopButton()->isHidden()) {
        m_parts.header->stopButton()->show();
        m_parts.header->startButton()->hide();
    }
}




// Does not touch m_iterations; followTask and forgetUser clear that list themselves just before.
void TrainingFollow::clearCurves()
{
    m_iterationEpochs.clear();
    m_parts.status->clearCurves();
    m_parts.evaluation->evaluationModel()->clear();
}

// Serves the timer and the reconnect button alike. The answer arrives in
// slotGetPendingTasksCompleted or onPollFailed, where m_reconnectRequested tells which of the two
// is being answered.
void TrainingFollow::sendPendingTasksRequest()
{
    m_poll.send();
}

void TrainingFollow::onPollFailed(const std::string& message, bool first)
{
    qDebug() << "Pending-task poll failed:" << QString::fromStdString(message);
    // The user is waiting for this answer, so it is said even if an earlier poll has already
    // failed, and the button is given back.
    if (m_reconnectRequested) {
        m_reconnectRequested = false;
        m_parts.header->reconnectButton()->setEnabled(true);
        m_parts.notices->notify(QString::fromStdString(message), 2000);
        return;
    }
    // The task stays followed; the next poll may well get through.
    if (first)
        m_parts.notices->notify(QString::fromStdString(message), 2000);
}

// One tick of the broker watch, then the poll. A lost connection takes two ticks: the first stops
// consuming and shows the notice, the next, 5 seconds later, builds a new broker and connects.
// While that is still connecting, ticks leave it alone; if it fails, the pair of steps starts
// over. Once connected, the notice is taken down.
void TrainingFollow::slotSetQueueData()
{
    const bool connected = m_parts.broker->IsConnected();
    if (!connected && m_parts.broker->IsConnecting()) {
        // Still reaching the broker: a slow one is given its time.
    } else if (!connected && !m_brokerLost) {
        m_parts.broker->StopConsuming();
        m_parts.broker->RemoveQueues();
        m_brokerLost = true;
        m_brokerNoticeShown = true;
        emit m_parts.notices->signalSetStatusbarLoadingMode(true,
                                           QStringLiteral("Connection to the server is lost - Trying to reconnect"));
    } else if (!connected) {
        // Cleared at the attempt, not at its success, so that a failed attempt counts as a new
        // loss on a later tick. That the notice is still showing is remembered apart, in
        // m_brokerNoticeShown.
        m_brokerLost = false;
        subscribeBroker();
        m_parts.broker->Connect();
        m_parts.broker->StartConsuming();
    } else if (m_brokerNoticeShown) {
        // The broker is back: its notice goes.
        m_brokerNoticeShown = false;
        emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
    }
    // The server is asked whatever the broker does: a task that ends while
    // it is down is seen by the poll.
    sendPendingTasksRequest();
    // After a reconnect step this already goes to the new broker object.
    m_parts.broker->SendHeartbeat();
}

void TrainingFollow::slotBtnReconnectClicked()
{
    if (activeTaskRunning) {
        m_parts.notices->notify(QStringLiteral("There is already an active task in OxelUI."), 2000);
        return;
    }
    m_parts.header->reconnectButton()->setEnabled(false);
    emit m_parts.notices->signalDisplayNotification(QStringLiteral("Getting the active tasks..."), true, -1, QString());
    // Set before sending, because the handlers route the answer by this flag.
    m_reconnectRequested = true;
    sendPendingTasksRequest();
}

// Turns a pending-task entry into the followed task: it fills the training globals from the entry
// and then calls followTask. If the user's first entry is an anomaly training and the second a
// detection training, nothing is adopted.
void TrainingFollow::adoptPendingTraining(const std::vector<Http::DtoPendingTask>& pending_tasks)
{
    const auto own = std::find_if(pending_tasks.begin(), pending_tasks.end(), [](const Http::DtoPendingTask& t) {
        return t.user_key == LoginState.user_key;
    });
    // Only the user's first listed task is looked at.
    const bool adoptable = own != pending_tasks.end() && own->type == "train"
        && own->model_type != "anomaly_detection" && own->model_type != "genai";
    // Cleared before followTask, which can then drop what is left of the polls, and before the
    // early return, so that later lists are read as ordinary polls.
    m_reconnectRequested = false;
    m_parts.header->reconnectButton()->setEnabled(true);
    if (!adoptable) {
        m_parts.notices->notify(QStringLiteral("There are no active training tasks to connect."), 3000);
        return;
    }
    // Must be set before followTask, which copies it into m_taskKey.
    currentTaskKey = own->key;
    emit m_parts.notices->signalDisplayNotification(QStringLiteral("Getting the training details..."), true, 6000, QString());
    setTrainingTaskRunning(true);
    trainingEpochs = own->epoch;
    m_parts.status->setEpochCount(own->epoch);
    if (own->model_type == "detection")
        m_trainingType = TrainingType::Detection;
    else if (own->model_type == "classification")
        m_trainingType = TrainingType::Classification;
    else if (own->model_type == "semseg")
        m_trainingType = TrainingType::SemanticSegmentation;
    applyMetricTexts(m_trainingType);
    trainingImagesetKey = own->imageset_key;
    // No name is taken from the entry, so the status texts appear without their model part.
    trainingModelName.clear();
    followTask(FollowedTask::Training);
}

// Reads one pending-task list. It answers a reconnect request, or places the followed task in the
// list and acts on that: gone after finishing means the evaluation is fetched, further back shows
// the queue position, first shows the starting state, and missing without a finished message ends
// the task.
void TrainingFollow::slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks)
{
    // The texts below and the end of a task gone read the curves as
    // received: a list that comes while iterations wait is read after them.
    if (!m_queuedIterations.empty()) {
        // A later list replaces one already waiting, so the newest is what gets read.
        m_deferredPendingTasks = std::move(pending_tasks);
        m_pendingTasksDeferred = true;
        return;
    }
    if (m_reconnectRequested) {
        m_pendingTasks = pending_tasks;
        m_pendingListReceived = true;
        adoptPendingTraining(pending_tasks);
        return;
    }
    // A list asked for by a task that has ended since tells nothing.
    if (m_followedTask != FollowedTask::Training && m_followedTask != FollowedTask::Prediction)
        return;
    m_pendingTasks = pending_tasks;
    m_pendingListReceived = true;

    // -1 means the list does not hold the task, 0 that it is first, and a higher number how many
    // entries stand before it.
    const int position = m_listed.place(pending_tasks, m_taskKey);
    verboseLog(m_taskFinishedGetEvalData ? "taskFinishedGetEvalData true" : "taskFinishedGetEvalData false", 1);

    if (m_taskFinishedGetEvalData && position == -1) {
        // The finished task has left the list: its evaluation is ready.
        m_taskFinishedGetEvalData = false;
        m_parts.end->requestEvaluation();
        m_parts.header->stopButton()->hide();
        if (m_parts.header->currentTab() != 1)
            m_parts.header->startButton()->show();
        m_parts.end->evaluationPollTimer()->stop();
        return;
    }
    if (position > 0) {
        // With position 2 and the stop button showing, the text reads "Your task in queue : 2".
        // With the button hidden, a requested abort is answered once and its flag cleared;
        // otherwise the session name is put back.
        if (!m_parts.header->stopButton()->isHidden()) {
            emit m_parts.notices->signalSetSessionName(QStringLiteral("Your task in queue : %1").arg(position));
        } else if (m_taskAbortRequested) {
            m_parts.notices->notify(QStringLiteral("The task cannot be cancled while in queue!"), 3000);
            m_taskAbortRequested = false;
        } else {
            emit m_parts.notices->signalSetSessionName(QString::fromStdString(activeSession().name));
        }
    } else if (position == 0 && (pending_tasks[0].type == "train" || pending_tasks[0].type == "retrain")) {
        // Position 0 means the list is not empty and its first entry is the followed task, so
        // index 0 can be read.
        if (pending_tasks[0].status == "Pending") {
            emit m_parts.notices->signalSetStatusbarLoadingMode(true,
                                               QStringLiteral("Setting up the environment - This may take a while"));
            m_parts.header->stopButton()->hide();
        } else if (m_parts.status->trainLossPoints().isEmpty()) {
            // Anomaly messages do not reach updatePlots, so the loss curve stays empty and this
            // branch is taken at each list for as long as such a training runs.
            if (m_trainingType == TrainingType::AnomalyDetection) {
                emit m_parts.notices->signalSetStatusbarLoadingMode(true, withModelName(QStringLiteral("Your task is processing")));
                // The share is a float widened to double: 99/100 becomes slightly more than 0.99,
                // times 100 slightly more than 99, and cutting the decimals gives 99.
                if (int(m_progressFraction * 100) == 99)
                    m_parts.end->window().notice(QStringLiteral("Constructing the final model"));
            } else {
                emit m_parts.notices->signalSetStatusbarLoadingMode(
                    true, withModelName(QStringLiteral("Your task is processing - First epoch is being trained")));
                // Shown again at each list until there is progress; its 7 seconds outlast the 5
                // seconds between polls, so it does not flicker.
                if (trainingTiling && m_progressFraction == 0)
                    emit m_parts.notices->signalDisplayNotification(QStringLiteral("Training with tiling in progress"), true, 7000,
                                                   QString());
            }
            m_parts.header->stopButton()->hide();
        }
    }

    if (position == -1 && m_serverPart && !m_taskFinishedGetEvalData) {
        // The task left the list without a finished message (refused,
        // failed or aborted on the server). Its message may still be on its
        // way: only a second list without it, or a taken abort, ends it.
        if (!m_taskAbortRequested && !m_listed.gone())
            return;
        if (m_followedTask == FollowedTask::Prediction) {
            // A prediction that ends so has no results to wait for.
            m_parts.end->endTask(TaskEnding::Gone, QStringLiteral("The task is no longer on the server."));
            return;
        }
        // A training's evaluation says what it left; after a taken abort
        // the user waits for it under the abort's notice.
        m_parts.end->endServerPart();
        m_parts.end->requestEvaluation();
        m_parts.end->evaluationPollTimer()->stop();
        // After an abort the window lock is kept, so that the abort's notice stays until the
        // evaluation has come.
        endFollowing(m_taskAbortRequested);
    }
}

// Leaves m_followedTask and m_taskKey as they are, because replies about the evaluation are still
// matched against them. stopFollowing is what forgets the task itself.
void TrainingFollow::endFollowing(bool keepWindow)
{
    m_parts.header->showIdleTaskButtons();
    // The lock is released just when this window share holds it, so that a lock taken elsewhere is
    // left in place.
    if (!keepWindow && m_parts.end->window().holdsLock())
        m_parts.end->window().lock(false);
    emit m_parts.notices->signalJobInProgress(false);
    jobInProgress = false;
    setTrainingTaskRunning(false);
    stopServerPart();
}

void TrainingFollow::stopServerPart()
{
    // Goes first, so that messages still queued are ignored by applyIteration from here on.
    m_serverPart = false;
    m_parts.broker->StopConsuming();
    m_parts.broker->RemoveQueues();
    m_queuePollTimer->stop();
    if (!m_reconnectRequested)
        dropPolls();
}

// Goes further than stopServerPart: the queue, a deferred list and the task's identity go too. It
// can run from inside the loop of applyQueuedIterations, which then finds the queue empty and
// ends. The job flags and the task buttons are not handled here.
void TrainingFollow::stopFollowing()
{
    m_queuePollTimer->stop();
    m_iterationDrain->stop();
    m_parts.broker->StopConsuming();
    m_parts.broker->RemoveQueues();
    m_queuedIterations.clear();
    m_deferredPendingTasks.clear();
    m_pendingTasksDeferred = false;
    m_iterationStatusDue = false;
    m_followedTask = FollowedTask::None;
    m_taskKey.clear();
    m_serverPart = false;
    if (!m_reconnectRequested)
        dropPolls();
    // The poll timer is stopped, so slotSetQueueData will no longer take the lost-connection text
    // down; it has to be done here.
    if (m_brokerNoticeShown) {
        m_brokerNoticeShown = false;
        emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
    }
    forgetTaskFlags();
}

void TrainingFollow::forgetUser()
{
    // Cleared before stopFollowing, which would otherwise spare the polls, and the answer for the
    // user who has left could still arrive.
    m_reconnectRequested = false;
    stopFollowing();
    m_iterations.clear();
    m_lastIterationEpoch = 0;
    clearCurves();
    trainingEpochs = 0;
    trainingModelName.clear();
    trainingImagesetKey.clear();
    trainingImageset.reset();
    // The answer that would have enabled the button again has just been dropped.
    m_parts.header->reconnectButton()->setEnabled(true);
}

void TrainingFollow::onHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    m_parts.notices->notify(QString::fromStdString(message), 2000);
    emit m_parts.notices->signalRequestLockScreen(false);
    // A failed reconnect request gives the button (and the start) back.
    if (m_reconnectRequested) {
        m_reconnectRequested = false;
        m_parts.header->reconnectButton()->setEnabled(true);
    }
    // Comes last because it can run other slots right here; by then the reconnect state has been
    // settled.
    QCoreApplication::processEvents();
}

void TrainingFollow::offerActiveTraining()
{
    if (!activeTrainingAtLogin)
        return;
    // Cleared before the dialog opens, so the question is asked once per login even if this is
    // called again while the dialog is up.
    activeTrainingAtLogin = false;
    emit m_parts.notices->signalRequestLockScreen(true);
    oxel_gui::wxFramelessDialog dialog(*IconRegistry::instance()->warningCirclePixmap(),
                                       QStringLiteral("Active Training"),
                                       QStringLiteral("There is an active training.\nDo you want to connect to it?"),
                                       m_parts.host, true, true, true, nullptr);
    dialog.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(26,29,33);}"));
    dialog.setConfirmButtonText(QStringLiteral("Connect"));
    dialog.setCancelButtonText(QStringLiteral("Ignore"));
    const int result = modelDialogs().runDialog(&dialog);
    emit m_parts.notices->signalRequestLockScreen(false);
    // Goes through the button, so the check for a running task and the waiting notice of
    // slotBtnReconnectClicked apply here too. A disabled button ignores click().
    if (result == QDialog::Accepted)
        m_parts.header->reconnectButton()->click();
}

} // namespace oxel_train_gui
