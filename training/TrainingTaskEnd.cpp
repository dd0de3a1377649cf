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
#include "training/TrainingResults.h"
#include "training/TrainingState.h"
#include "training/TrainingTaskStart.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxButtons.h"
#include "widgets/wxProgress.h"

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

TrainingTaskEnd::TrainingTaskEnd(TrainingParts& parts) : QObject(parts.host), m_parts(parts), m_window(parts.notices)
{
    m_evaluationPollTimer = new QTimer(this);
    m_evaluationPollTimer->setInterval(2000);
    m_clearMessagesTimer = new QTimer(this);
    m_clearMessagesTimer->setInterval(300000);
    m_errorPopup = new oxel_gui::TrainingPopupDialog(parts.host);
    connect(m_evaluationPollTimer, &QTimer::timeout, this, &TrainingTaskEnd::slotGetEvaluationDataAfterTraining);
    connect(m_clearMessagesTimer, &QTimer::timeout, this, &TrainingTaskEnd::slotClearMessages);
    connect(m_parts.header->stopButton(), &QPushButton::clicked, this, &TrainingTaskEnd::slotBtnStopButtonClicked);
}

FollowedTask TrainingTaskEnd::endingKind() const
{
    return m_parts.follow->followedTask();
}

void TrainingTaskEnd::requestEvaluation()
{
    m_parts.results->requestTrainingEvaluation(m_parts.follow->taskKey());
}

void TrainingTaskEnd::endTask(TaskEnding ending, const QString& notice, int durationMs)
{
    const FollowedTask kind = m_parts.follow->followedTask();
    const std::string key = m_parts.follow->taskKey();
    m_parts.follow->stopFollowing();
    dropClient(m_abortClient);
    m_parts.start->dropAddTaskReply();
    m_evaluationPollTimer->stop();
    m_clearMessagesTimer->stop();
    // Shown results keep their last replies (a prediction's evaluation data
    // may come after its rows); any other end drops what is on its way.
    if (ending != TaskEnding::Done)
        m_parts.results->dropResults();
    jobInProgress = false;
    setTrainingTaskRunning(false);
    if (!key.empty() && currentTaskKey == key)
        currentTaskKey.clear();
    if (ending == TaskEnding::Quit)
        return;

    emit m_parts.notices->signalJobInProgress(false);
    m_parts.header->showIdleTaskButtons();
    PredictionPage* page = m_parts.prediction;
    if (ending != TaskEnding::Done && (kind == FollowedTask::Prediction || kind == FollowedTask::PipelineResults)) {
        // Nothing more comes for the page: it stops waiting, and what the
        // worker was storing of it is undone.
        if (TrainingWorker* worker = page->worker())
            worker->cancelRequested = true;
        page->pipelinePrediction = false;
        page->predictionProgressChart()->stopBusy();
        page->setBottomControlsVisible(false);
        page->showOuterPage(PredictionPage::PlaceholderPage);
    }
    m_window.release();
    if (ending != TaskEnding::Done) {
        emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
        // An aborted training says so where a finished one says "Training Done".
        QString status;
        if (ending == TaskEnding::Aborted && kind == FollowedTask::Training)
            status = trainingModelName.empty()
                ? QStringLiteral("Training Aborted.")
                : QStringLiteral("Training Aborted. Model: ") + QString::fromStdString(trainingModelName);
        emit m_parts.notices->signalUpdateStatusbarPercentage(0, status);
        emit m_parts.notices->signalSetSessionName(QString());
    }
    if (ending == TaskEnding::Failed && kind == FollowedTask::Training) {
        emit m_parts.notices->signalRequestLockScreen(true);
        modelDialogs().runDialog(m_errorPopup);
        emit m_parts.notices->signalRequestLockScreen(false);
        return;
    }
    if (!notice.isEmpty())
        m_parts.notices->notify(notice, durationMs);
}

void TrainingTaskEnd::endServerPart()
{
    m_parts.follow->stopServerPart();
    dropClient(m_abortClient);
    m_parts.start->dropAddTaskReply();
}

void TrainingTaskEnd::slotTaskFinishedMessage(std::string msg)
{
    // Every iteration received before the end message counts in it.
    m_parts.follow->applyQueuedIterations();
    // Only the task whose server part runs ends here; a message after that
    // (or of an earlier task) changes nothing.
    if (!m_parts.follow->serverPartRunning())
        return;
    switch (endingKind()) {
    case FollowedTask::Training: finishTraining(msg); break;
    case FollowedTask::Prediction: finishPrediction(msg); break;
    case FollowedTask::PipelineResults:
    case FollowedTask::None: break;
    }
}

void TrainingTaskEnd::finishTraining(const std::string& msg)
{
    const bool abortTaken = m_parts.follow->taskAbortRequested();
    m_parts.follow->setTaskAbortRequested(false);
    // Distinct epochs: a repeated epoch is one epoch trained.
    const float ratio = trainingEpochs > 0 ? float(m_parts.follow->iterationEpochCount()) / float(trainingEpochs) : 0.0f;
    const bool failed = contains(msg, "Failed");
    const bool completed = contains(msg, "Completed");
    // Aborted on the server, asked for or not: it has nothing to evaluate,
    // and it is never told as a finished training.
    const bool aborted = !failed && (contains(msg, "Aborted") || (abortTaken && !completed));
    if (failed || aborted)
        m_window.hideNotice();
    if (aborted) {
        m_parts.follow->setFinishOnLastIteration(false);
        endTask(TaskEnding::Aborted, QStringLiteral("The task is aborted"));
        return;
    }
    // A failure is never read as a finished training, even with every epoch in.
    const bool finished = !failed && (ratio == 1.0f || !m_parts.header->startButton()->isHidden() || completed);
    if (finished) {
        // Only the end's own polls and its evaluation are asked for from here.
        endServerPart();
        m_parts.follow->endFollowing();
        if (m_parts.follow->trainingType() == TrainingType::AnomalyDetection) {
            emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
            emit m_parts.notices->signalUpdateStatusbarPercentage(
                1, QStringLiteral("Training Done. Model: ") + QString::fromStdString(trainingModelName));
            m_parts.follow->setFinishOnLastIteration(true);
            // No evaluation follows: the task ends here.
            endTask(TaskEnding::Done, QStringLiteral("Model training is done!"));
        } else {
            const QString preparing = QStringLiteral("Preparing Evaluation Data - This may take a while");
            m_window.lock(true);
            m_window.notice(preparing);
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
    endTask(TaskEnding::Failed);
}

void TrainingTaskEnd::finishPrediction(const std::string& msg)
{
    // The server's word decides: a prediction that failed or was aborted
    // there, asked for or not, has no results to show.
    if (contains(msg, "Failed")) {
        endTask(TaskEnding::Failed, QStringLiteral("The prediction failed on the server."));
        return;
    }
    const bool abortTaken = !m_parts.header->startButton()->isHidden() && m_parts.follow->taskAbortRequested();
    if (abortTaken || contains(msg, "Aborted")) {
        endTask(TaskEnding::Aborted, QStringLiteral("The task is aborted"));
        return;
    }
    if (m_parts.header->startButton()->isHidden() && m_parts.follow->taskAbortRequested()) {
        qDebug().nospace() << "Seeting taskAbortRequested to false...   buttonStart->isVisible(): "
                           << !m_parts.header->startButton()->isHidden()
                           << " -- taskAbortRequested: " << m_parts.follow->taskAbortRequested();
    }
    m_parts.follow->setTaskAbortRequested(false);
    const std::string key = m_parts.follow->taskKey();
    // A poll, an abort or an add-task reply still on its way would read a
    // finished task as running, gone or refused: they go before the results
    // are asked for.
    endServerPart();
    emit m_parts.notices->signalSetSessionName(QString());
    m_parts.results->requestPredictionResults(key);
    // The server's task is over; only its results are still being fetched
    // and stored, so quitting has nothing left to wait for.
    markUserTaskRunning(UserTaskOwner::Training, false);
}

void TrainingTaskEnd::slotBtnStopButtonClicked()
{
    m_parts.header->stopButton()->hide();
    const std::string key = m_parts.follow->taskKey();
    const bool pending = !key.empty()
        && std::any_of(m_parts.follow->pendingTasks().begin(), m_parts.follow->pendingTasks().end(),
                       [&key](const Http::DtoPendingTask& t) { return t.key == key; });
    // Before the first pending-task list the task may well be queued: ask
    // the server rather than telling the user it is gone.
    const bool unknownYet = m_parts.follow->serverPartRunning() && !m_parts.follow->pendingListReceived();
    if (pending || unknownYet) {
        m_window.notice(QStringLiteral("Aborting Task, Please wait..."));
        renewClient(m_abortClient, this);
        connect(m_abortClient, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this, [this] {
            dropClient(m_abortClient);
            slotAbortTaskCompleted();
        });
        connect(m_abortClient, &Http::HttpConnectionManager::SignalErrorOccured, this,
                [this](const std::string& message) {
                    dropClient(m_abortClient);
                    onAbortFailed(message);
                });
        m_abortClient->SetMainServerUrl();
        m_abortClient->SendRequest(Http::RequestType::AbortTask, QByteArray::fromStdString(key),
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
    // The reply of an abort whose task has ended since changes nothing.
    if (!m_parts.follow->serverPartRunning())
        return;
    if (endingKind() != FollowedTask::Training) {
        // Nothing more is read of an aborted prediction.
        endTask(TaskEnding::Aborted, QStringLiteral("The task is aborted"));
        return;
    }
    m_parts.prediction->showOuterPage(PredictionPage::PlaceholderPage);
    m_parts.header->startButton()->show();
    m_parts.header->stopButton()->hide();
    m_parts.header->startButton()->setEnabled(true);
    m_parts.header->stopButton()->setEnabled(true);
    m_parts.prediction->setBottomControlsVisible(false);

    m_parts.broker->StopConsuming();
    if (TrainingWorker* worker = m_parts.prediction->worker())
        worker->cancelRequested = true;
    emit m_parts.notices->signalUpdateStatusbarPercentage(0, QString());
    m_parts.follow->setTaskAbortRequested(true);
    // The poll (or a finished message) ends the training once the server
    // has let go of it.
    m_window.lock(true);
    m_clearMessagesTimer->start(300000);
    m_window.notice(QStringLiteral("Task Aborted, Please wait..."));
    emit m_parts.notices->signalJobInProgress(false);
    jobInProgress = false;
}

void TrainingTaskEnd::onAbortFailed(const std::string& message)
{
    if (!m_parts.follow->serverPartRunning())
        return;
    qDebug() << "Abort failed:" << QString::fromStdString(message);
    // The task goes on on the server: it stays followed and can be aborted
    // again.
    m_window.hideNotice();
    m_parts.header->startButton()->hide();
    m_parts.header->stopButton()->show();
    m_parts.header->stopButton()->setEnabled(true);
    m_parts.notices->notify(QStringLiteral("The task could not be aborted: ") + QString::fromStdString(message), 3000);
}

void TrainingTaskEnd::slotClearMessages()
{
    verboseLog("slotClearMessages is called ", 1);
    m_clearMessagesTimer->stop();
    // The server took the abort but never let go of the task: waiting on
    // would leave a task that no button can end. The following ends here.
    if (m_parts.follow->serverPartRunning() && m_parts.follow->taskAbortRequested()) {
        endTask(TaskEnding::Aborted, QStringLiteral("The server did not end the aborted task; it is no longer followed."),
                4000);
        return;
    }
    m_window.release();
}

void TrainingTaskEnd::slotGetEvaluationDataAfterTraining()
{
    qDebug() << "slotGetEvaluationDataAfterTraining()";
    consoleLog("slotGetEvaluationDataAfterTraining", 1);
    m_parts.follow->setTaskFinishedGetEvalData(true);
    m_parts.follow->sendPendingTasksRequest();
}

} // namespace oxel_train_gui
