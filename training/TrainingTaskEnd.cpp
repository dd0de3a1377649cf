// The end of a followed task: the finished message, the stop button, the
// abort and the evaluation asked for after a training.
#include "training/TrainingTaskEnd.h"

#include "core/LoginState.h"
#include "core/Log.h"
#include "core/SharedConstants.h"
#include "models/ModelDialogs.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "shell/ShellState.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingPopupDialog.h"
#include "training/TrainingState.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxButtons.h"

#include <QDebug>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace oxel_train_gui {

namespace {

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TrainingTaskEnd::TrainingTaskEnd(TrainingParts& parts) : QObject(parts.host), m_parts(parts)
{
    m_evaluationPollTimer = new QTimer(this);
    m_evaluationPollTimer->setInterval(2000);
    m_clearMessagesTimer = new QTimer(this);
    m_clearMessagesTimer->setInterval(300000);
    m_errorPopup = new oxel_gui::TrainingPopupDialog(parts.host);
    connect(m_evaluationPollTimer, &QTimer::timeout, this, &TrainingTaskEnd::slotGetEvaluationDataAfterTraining);
    connect(m_clearMessagesTimer, &QTimer::timeout, this, &TrainingTaskEnd::slotClearMessages);
    connect(m_parts.header->stopButton(), &QPushButton::clicked, this, &TrainingTaskEnd::slotBtnStopButtonClicked);
    connect(m_parts.client, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this,
            &TrainingTaskEnd::slotAbortTaskCompleted);
}

FollowedTask TrainingTaskEnd::endingKind() const
{
    if (m_parts.follow->followedTask() != FollowedTask::None)
        return m_parts.follow->followedTask();
    // Nothing was started through followTask: read the end by the tab.
    switch (m_parts.header->currentTab()) {
    case 0: return FollowedTask::Training;
    case 2: return FollowedTask::Prediction;
    default: return FollowedTask::None;
    }
}

void TrainingTaskEnd::requestEvaluation()
{
    m_parts.client->SetMainServerUrl();
    m_parts.client->SendRequest(Http::RequestType::GetEvalDataWithFinalMetric, QByteArray::fromStdString(currentTaskKey),
                          QByteArray::fromStdString(LoginState.token));
}

void TrainingTaskEnd::slotTaskFinishedMessage(std::string msg)
{
    // Every iteration received before the end message counts in it.
    m_parts.follow->applyQueuedIterations();
    if (!activeTaskRunning && !jobInProgress)
        return;
    switch (endingKind()) {
    case FollowedTask::Training: finishTraining(msg); break;
    case FollowedTask::Prediction: finishPrediction(); break;
    case FollowedTask::None: break;
    }
}

void TrainingTaskEnd::finishTraining(const std::string& msg)
{
    m_parts.follow->setTaskAbortRequested(false);
    // Distinct epochs: a repeated epoch is one epoch trained.
    const float ratio = trainingEpochs > 0 ? float(m_parts.follow->iterationEpochCount()) / float(trainingEpochs) : 0.0f;
    const bool failed = contains(msg, "Failed");
    const bool aborted = contains(msg, "Aborted");
    if (failed || aborted)
        emit m_parts.notices->signalHideNotification();
    // A failure is never read as a finished training, even with every epoch in.
    const bool finished =
        !failed && (ratio == 1.0f || !m_parts.header->startButton()->isHidden() || aborted || contains(msg, "Completed"));
    if (finished) {
        m_parts.follow->endFollowing();
        if (m_parts.follow->trainingType() == TrainingType::AnomalyDetection) {
            emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
            emit m_parts.notices->signalUpdateStatusbarPercentage(
                1, QStringLiteral("Training Done. Model: ") + QString::fromStdString(trainingModelName));
            m_parts.notices->notify(QStringLiteral("Model training is done!"), 3000);
            m_parts.follow->setFinishOnLastIteration(true);
        } else {
            const QString preparing = QStringLiteral("Preparing Evaluation Data - This may take a while");
            emit m_parts.notices->signalRequestLockScreen(true);
            emit m_parts.notices->signalDisplayNotification(preparing, true, -1, QString());
            emit m_parts.notices->signalSetStatusbarLoadingMode(true, preparing);
            m_parts.follow->setFinishOnLastIteration(false);
            consoleLog("Preparing Evaluation Data", 1);
            m_evaluationPollTimer->start(2000);
        }
        return;
    }
    if (!failed) {
        // The last iteration message runs this again.
        m_parts.follow->setFinishOnLastIteration(true);
        return;
    }
    m_parts.follow->setFinishOnLastIteration(false);
    m_parts.follow->endFollowing();
    emit m_parts.notices->signalRequestLockScreen(true);
    modelDialogs().runDialog(m_errorPopup);
    emit m_parts.notices->signalRequestLockScreen(false);
    emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
}

void TrainingTaskEnd::finishPrediction()
{
    const bool aborted = !m_parts.header->startButton()->isHidden() && m_parts.follow->taskAbortRequested();
    if (!aborted) {
        if (m_parts.header->startButton()->isHidden() && m_parts.follow->taskAbortRequested()) {
            qDebug().nospace() << "Seeting taskAbortRequested to false...   buttonStart->isVisible(): "
                               << !m_parts.header->startButton()->isHidden() << " -- taskAbortRequested: " << m_parts.follow->taskAbortRequested();
            m_parts.follow->setTaskAbortRequested(false);
        }
        m_parts.client->SetMainServerUrl();
        const QByteArray key = QByteArray::fromStdString(currentTaskKey);
        const QByteArray token = QByteArray::fromStdString(LoginState.token);
        m_parts.client->SendRequest(Http::RequestType::GetEvalData, key, token);
        m_parts.client->SendRequest(Http::RequestType::GetPredictedRois, key, token);
    }
    m_parts.follow->setTaskAbortRequested(false);
    m_parts.broker->StopConsuming();
    m_parts.broker->RemoveQueues();
    m_parts.follow->queuePollTimer()->stop();
    emit m_parts.notices->signalSetSessionName(QString());
    // The server's task is over; only its results are still being fetched
    // and stored, so quitting has nothing left to wait for.
    markUserTaskRunning(UserTaskOwner::Training, false);
}

void TrainingTaskEnd::slotBtnStopButtonClicked()
{
    m_parts.header->stopButton()->hide();
    const bool pending = std::any_of(m_parts.follow->pendingTasks().begin(), m_parts.follow->pendingTasks().end(),
                                     [](const Http::DtoPendingTask& t) { return t.key == currentTaskKey; });
    // Before the first pending-task list the task may well be queued: ask
    // the server rather than telling the user it is gone.
    const bool unknownYet = activeTaskRunning && !m_parts.follow->pendingListReceived();
    if (pending || unknownYet) {
        emit m_parts.notices->signalDisplayNotification(QStringLiteral("Aborting Task, Please wait..."), true, -1, QString());
        m_parts.client->SetMainServerUrl();
        m_parts.client->SendRequest(Http::RequestType::AbortTask, QByteArray::fromStdString(currentTaskKey),
                              QByteArray::fromStdString(LoginState.token));
        return;
    }
    m_parts.notices->notify(QStringLiteral("Task Aborted."), 2000);
    if (m_parts.header->startButton()->isHidden())
        m_parts.header->startButton()->show();
}

void TrainingTaskEnd::slotAbortTaskCompleted()
{
    m_parts.follow->applyQueuedIterations();
    consoleLog("task aborted", 1);
    verboseLog("Task aborted. Response received.", 1);
    m_parts.prediction->showOuterPage(PredictionPage::PlaceholderPage);
    m_parts.header->startButton()->show();
    m_parts.header->stopButton()->hide();
    m_parts.header->startButton()->setEnabled(true);
    m_parts.header->stopButton()->setEnabled(true);
    emit m_parts.notices->signalRequestLockScreen(false);
    m_parts.prediction->setBottomControlsVisible(false);

    m_parts.broker->StopConsuming();
    if (TrainingWorker* worker = m_parts.prediction->worker())
        worker->cancelRequested = true;
    emit m_parts.notices->signalUpdateStatusbarPercentage(0, QString());
    m_parts.follow->setTaskAbortRequested(true);
    if (endingKind() == FollowedTask::Training) {
        // The poll (or a finished message) ends the training once the
        // server has let go of it.
        emit m_parts.notices->signalRequestLockScreen(true);
        m_clearMessagesTimer->start(300000);
        emit m_parts.notices->signalDisplayNotification(QStringLiteral("Task Aborted, Please wait..."), true, -1, QString());
    } else {
        setTrainingTaskRunning(false);
        // Nothing more is read of an aborted prediction.
        m_parts.broker->RemoveQueues();
        m_parts.follow->queuePollTimer()->stop();
        m_parts.notices->notify(QStringLiteral("The task is aborted"), 3000);
    }
    emit m_parts.notices->signalJobInProgress(false);
    jobInProgress = false;
}

void TrainingTaskEnd::slotClearMessages()
{
    verboseLog("slotClearMessages is called ", 1);
    emit m_parts.notices->signalHideNotification();
    emit m_parts.notices->signalRequestLockScreen(false);
}

void TrainingTaskEnd::slotGetEvaluationDataAfterTraining()
{
    qDebug() << "slotGetEvaluationDataAfterTraining()";
    consoleLog("slotGetEvaluationDataAfterTraining", 1);
    m_parts.follow->setTaskFinishedGetEvalData(true);
    m_parts.follow->sendPendingTasksRequest();
}

} // namespace oxel_train_gui
