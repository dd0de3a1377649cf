// The end of a followed task: the finished message, the abort, the
// evaluation after a training and the evaluation of a prediction.
#include "training/TrainingScreen.h"

#include "core/LoginState.h"
#include "core/Log.h"
#include "core/SharedConstants.h"
#include "models/EvaluationTable.h"
#include "models/ModelDialogs.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "storage/ImageRows.h"
#include "training/EvaluationPage.h"
#include "training/TrainingPopupDialog.h"
#include "training/TrainingState.h"
#include "training/prediction/MispredictionImageset.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxButtons.h"
#include "widgets/wxListWidget.h"

#include <SQLiteCpp/Exception.h>

#include <QDebug>
#include <QStackedWidget>

#include <algorithm>
#include <memory>

namespace oxel_train_gui {

namespace {

// The local images of an imageset; 0 when it has none or the store fails.
int localImageCount(const std::string& imagesetKey)
{
    try {
        std::vector<ImageRecord*> images = selectImagesOfImagesetByKey(imagesetKey);
        const int count = int(images.size());
        for (ImageRecord* image : images)
            delete image;
        return count;
    } catch (const SQLite::Exception&) {
        return 0;
    }
}

std::string firstImageKey(const std::string& imagesetKey)
{
    try {
        std::vector<ImageRecord*> images = selectImagesOfImagesetByKey(imagesetKey);
        const std::string key = images.empty() ? std::string() : images.front()->key;
        for (ImageRecord* image : images)
            delete image;
        return key;
    } catch (const SQLite::Exception&) {
        return std::string();
    }
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TrainingScreen::FollowedTask TrainingScreen::endingKind() const
{
    if (m_followedTask != FollowedTask::None)
        return m_followedTask;
    // Nothing was started through followTask: read the end by the tab.
    switch (m_currentTab) {
    case 0: return FollowedTask::Training;
    case 2: return FollowedTask::Prediction;
    default: return FollowedTask::None;
    }
}

void TrainingScreen::endFollowing()
{
    m_buttonStop->hide();
    if (m_currentTab != 1)
        m_buttonStart->show();
    m_buttonStart->setEnabled(true);
    m_buttonStop->setEnabled(true);
    emit signalRequestLockScreen(false);
    emit signalJobInProgress(false);
    jobInProgress = false;
    activeTaskRunning = false;
    m_broker->StopConsuming();
    m_broker->RemoveQueues();
    m_queuePollTimer->stop();
}

void TrainingScreen::requestEvaluation()
{
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetEvalDataWithFinalMetric, QByteArray::fromStdString(currentTaskKey),
                          QByteArray::fromStdString(LoginState.token));
}

void TrainingScreen::slotTaskFinishedMessage(std::string msg)
{
    // Every iteration received before the end message counts in it.
    applyQueuedIterations();
    if (!activeTaskRunning && !jobInProgress)
        return;
    switch (endingKind()) {
    case FollowedTask::Training: finishTraining(msg); break;
    case FollowedTask::Prediction: finishPrediction(); break;
    case FollowedTask::None: break;
    }
}

void TrainingScreen::finishTraining(const std::string& msg)
{
    m_taskAbortRequested = false;
    // Distinct epochs: a repeated epoch is one epoch trained.
    const float ratio = trainingEpochs > 0 ? float(m_iterationEpochs.size()) / float(trainingEpochs) : 0.0f;
    const bool failed = contains(msg, "Failed");
    const bool aborted = contains(msg, "Aborted");
    if (failed || aborted)
        emit signalHideNotification();
    // A failure is never read as a finished training, even with every epoch in.
    const bool finished =
        !failed && (ratio == 1.0f || !m_buttonStart->isHidden() || aborted || contains(msg, "Completed"));
    if (finished) {
        endFollowing();
        if (m_trainingType == TrainingType::AnomalyDetection) {
            emit signalSetStatusbarLoadingMode(false, QString());
            emit signalUpdateStatusbarPercentage(
                1, QStringLiteral("Training Done. Model: ") + QString::fromStdString(trainingModelName));
            notify(QStringLiteral("Model training is done!"), 3000);
            m_finishOnLastIteration = true;
        } else {
            const QString preparing = QStringLiteral("Preparing Evaluation Data - This may take a while");
            emit signalRequestLockScreen(true);
            emit signalDisplayNotification(preparing, true, -1, QString());
            emit signalSetStatusbarLoadingMode(true, preparing);
            m_finishOnLastIteration = false;
            consoleLog("Preparing Evaluation Data", 1);
            m_evaluationPollTimer->start(2000);
        }
        return;
    }
    if (!failed) {
        // The last iteration message runs this again.
        m_finishOnLastIteration = true;
        return;
    }
    m_finishOnLastIteration = false;
    endFollowing();
    emit signalRequestLockScreen(true);
    modelDialogs().runDialog(m_errorPopup);
    emit signalRequestLockScreen(false);
    emit signalSetStatusbarLoadingMode(false, QString());
}

void TrainingScreen::finishPrediction()
{
    const bool aborted = !m_buttonStart->isHidden() && m_taskAbortRequested;
    if (!aborted) {
        if (m_buttonStart->isHidden() && m_taskAbortRequested) {
            qDebug().nospace() << "Seeting taskAbortRequested to false...   buttonStart->isVisible(): "
                               << !m_buttonStart->isHidden() << " -- taskAbortRequested: " << m_taskAbortRequested;
            m_taskAbortRequested = false;
        }
        m_client->SetMainServerUrl();
        const QByteArray key = QByteArray::fromStdString(currentTaskKey);
        const QByteArray token = QByteArray::fromStdString(LoginState.token);
        m_client->SendRequest(Http::RequestType::GetEvalData, key, token);
        m_client->SendRequest(Http::RequestType::GetPredictedRois, key, token);
    }
    m_taskAbortRequested = false;
    m_broker->StopConsuming();
    m_broker->RemoveQueues();
    m_queuePollTimer->stop();
    emit signalSetSessionName(QString());
}

void TrainingScreen::slotBtnStopButtonClicked()
{
    m_buttonStop->hide();
    const bool pending = std::any_of(m_pendingTasks.begin(), m_pendingTasks.end(),
                                     [](const Http::DtoPendingTask& t) { return t.key == currentTaskKey; });
    // Before the first pending-task list the task may well be queued: ask
    // the server rather than telling the user it is gone.
    const bool unknownYet = activeTaskRunning && !m_pendingListReceived;
    if (pending || unknownYet) {
        emit signalDisplayNotification(QStringLiteral("Aborting Task, Please wait..."), true, -1, QString());
        m_client->SetMainServerUrl();
        m_client->SendRequest(Http::RequestType::AbortTask, QByteArray::fromStdString(currentTaskKey),
                              QByteArray::fromStdString(LoginState.token));
        return;
    }
    notify(QStringLiteral("Task Aborted."), 2000);
    if (m_buttonStart->isHidden())
        m_buttonStart->show();
}

void TrainingScreen::slotAbortProgress()
{
    slotBtnStopButtonClicked();
}

void TrainingScreen::slotAbortTaskCompleted()
{
    applyQueuedIterations();
    consoleLog("task aborted", 1);
    verboseLog("Task aborted. Response received.", 1);
    m_predictionPage->showOuterPage(PredictionPage::PlaceholderPage);
    m_buttonStart->show();
    m_buttonStop->hide();
    m_buttonStart->setEnabled(true);
    m_buttonStop->setEnabled(true);
    emit signalRequestLockScreen(false);
    m_predictionPage->setBottomControlsVisible(false);

    m_broker->StopConsuming();
    if (TrainingWorker* worker = m_predictionPage->worker())
        worker->cancelRequested = true;
    emit signalUpdateStatusbarPercentage(0, QString());
    m_taskAbortRequested = true;
    if (endingKind() == FollowedTask::Training) {
        // The poll (or a finished message) ends the training once the
        // server has let go of it.
        emit signalRequestLockScreen(true);
        m_clearMessagesTimer->start(300000);
        emit signalDisplayNotification(QStringLiteral("Task Aborted, Please wait..."), true, -1, QString());
    } else {
        activeTaskRunning = false;
        // Nothing more is read of an aborted prediction.
        m_broker->RemoveQueues();
        m_queuePollTimer->stop();
        notify(QStringLiteral("The task is aborted"), 3000);
    }
    emit signalJobInProgress(false);
    jobInProgress = false;
}

void TrainingScreen::slotClearMessages()
{
    verboseLog("slotClearMessages is called ", 1);
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
}

void TrainingScreen::slotGetEvaluationDataAfterTraining()
{
    qDebug() << "slotGetEvaluationDataAfterTraining()";
    consoleLog("slotGetEvaluationDataAfterTraining", 1);
    m_taskFinishedGetEvalData = true;
    sendPendingTasksRequest();
}

void TrainingScreen::slotGetDatasetEvaluationResults(std::vector<Http::DtoDatasetEvaluationResult> dataset_eval_results)
{
    switch (endingKind()) {
    case FollowedTask::Training: showTrainingEvaluation(dataset_eval_results); break;
    case FollowedTask::Prediction: showPredictionEvaluation(dataset_eval_results); break;
    case FollowedTask::None: break;
    }
}

void TrainingScreen::showTrainingEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results)
{
    m_finishOnLastIteration = true;
    emit signalSetStatusbarLoadingMode(false, QString());
    m_clearMessagesTimer->stop();
    emit signalRequestLockScreen(false);
    emit signalHideNotification();
    if (results.empty()) {
        // No evaluation: the training did not finish, so it is not "done".
        emit signalUpdateStatusbarPercentage(0, QString());
        notify(QStringLiteral("No evaluation data was received for the task."), 3000);
        return;
    }
    const std::string imagesetKey = fineTuningSelected ? trainingImagesetKey : results.front().imageset_key;
    m_evaluationPage->showEvaluation(results, m_trainingType, localImageCount(imagesetKey));
    m_buttonStop->hide();
    showTab(1);
    emit signalUpdateStatusbarPercentage(1, trainingModelName.empty()
                                                ? QStringLiteral("Training Done.")
                                                : QStringLiteral("Training Done. Model: ")
                                                      + QString::fromStdString(trainingModelName));
}

void TrainingScreen::showPredictionEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results)
{
    PredictionPage* page = m_predictionPage;
    page->imageClassResults.clear();
    page->imageRoiResults.clear();
    page->imageInfoTexts.clear();
    for (const Http::DtoDatasetEvaluationResult& r : results)
        page->imageInfoTexts[r.image_key] = r.image_info;
    const bool perRoi = predictionModelType == "detection" || predictionModelType == "semseg"
        || predictionModelType == "anomaly_detection" || predictionModelType == "pipeline";
    for (const Http::DtoDatasetEvaluationResult& r : results) {
        if (perRoi)
            page->imageRoiResults[r.image_key][r.prediction_roi_key].push_back(r.prediction_softmax);
        else
            page->imageClassResults[r.image_key] = r.prediction_softmax;
    }
    const std::string first = firstImageKey(predictionImagesetKey);
    if (first.empty())
        return;
    if (QListWidgetItem* item = page->imageList()->itemByKey(first))
        page->imageList()->setCurrentItem(item);
}

void TrainingScreen::slotAnnotateImage(QModelIndex index)
{
    if (!index.isValid())
        return;
    const QModelIndex source = m_evaluationPage->evaluationProxy()->mapToSource(index);
    if (!source.isValid())
        return;
    qDebug() << "void TrainingScreen::slotAnnotateImage(QModelIndex)" << index;
    const int imageId = m_evaluationPage->evaluationModel()->imageIdAt(source);
    // A row whose image has left local.db has nothing to annotate.
    if (imageId > 0)
        emit signalGoToAnnotateTabImage(imageId, false);
}

void TrainingScreen::createEvaluationPage()
{
    m_evaluationPage = new EvaluationPage(m_pages);
    connect(m_evaluationPage->evaluationView(), &QAbstractItemView::doubleClicked, this,
            &TrainingScreen::slotAnnotateImage);
    connect(m_evaluationPage, &EvaluationPage::signalSaveMispredictions, this, &TrainingScreen::slotSaveMispredictions);
}

void TrainingScreen::slotSaveMispredictions()
{
    TrainingWorker* saver = worker();
    if (m_savingMispredictions || !saver)
        return;
    m_savingMispredictions = true;
    emit signalRequestLockScreen(true);
    emit signalDisplayNotification(QStringLiteral("Saving images"), true, -1, QString());
    // Keys, not model rows, cross to the worker: the table may change meanwhile.
    const std::vector<std::string> keys = m_evaluationPage->listedImageKeys();
    const std::string training = trainingImagesetKey;
    QMetaObject::invokeMethod(
        saver, [saver, keys, training] { saver->onSaveMispredictions(keys, training); }, Qt::QueuedConnection);
}

void TrainingScreen::slotMispredictionsSaved(int result)
{
    m_savingMispredictions = false;
    const MispredictionNotice notice = mispredictionNotice(result);
    if (notice.text.isEmpty())
        emit signalHideNotification();
    else
        notify(notice.text, notice.duration);
    emit signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
