// The results of a finished task: the evaluation of a training and of a
// prediction, the way from an evaluation row to its image, the saved
// mispredictions, and the PREDICTION page's hand-offs.
#include "training/TrainingResults.h"

#include "annotation/canvas/wxBaseGraphicsView.h"
#include "core/LoginState.h"
#include "core/Log.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "core/LoginState.h"
#include "models/EvaluationTable.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "shell/TaskState.h"
#include "storage/ImageRows.h"
#include "training/EvaluationPage.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingState.h"
#include "training/TrainingTaskEnd.h"
#include "training/TrainingTaskStart.h"
#include "training/prediction/MispredictionImageset.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxListWidget.h"

#include <SQLiteCpp/Exception.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QTimer>

namespace oxel_train_gui {

namespace {

// The local images of an imageset; 0 when it has none or the store fails.
int localImageCount(const std::string& imagesetKey)
{
    // The records come back as raw pointers that belong to the caller, so each is deleted here
    // once the count is taken.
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

// The key of the first image in the order the store returns them; an empty string when the
// imageset has no images or the store throws, which the caller takes as nothing to select.
std::string firstImageKey(const std::string& imagesetKey)
{
    try {
        std::vector<ImageRecord*> images = selectImagesOfImagesetByKey(imagesetKey);
        // The key is copied out before the loop deletes the record that holds it.
        const std::string key = images.empty() ? std::string() : images.front()->key;
        for (ImageRecord* image : images)
            delete image;
        return key;
    } catch (const SQLite::Exception&) {
        return std::string();
    }
}

} // namespace

// Connects to the other parts at once, so the table must already hold the host, the evaluation and
// prediction pages with their worker, the notices, the start part and the follow part. The header,
// the broker and the end part are looked up later, when a signal arrives.
TrainingResults::TrainingResults(TrainingParts& parts) : QObject(parts.host), m_parts(parts)
{
    connect(m_parts.evaluation->evaluationView(), &QAbstractItemView::doubleClicked, this,
            &TrainingResults::slotAnnotateImage);
    connect(m_parts.evaluation, &EvaluationPage::signalSaveMispredictions, this, &TrainingResults::slotSaveMispredictions);
    connectPredictionPage();
}

// Replaces the results client and notes which kind of task it serves, which resultsFailed needs
// once no task is followed any more. Failure handling is connected here; the caller connects the
// answers it expects, and does so before it sends a request.
Http::HttpConnectionManager* TrainingResults::newResultsClient(FollowedTask kind)
{
    dropResults();
    m_resultsKind = kind;
    renewClient(m_resultsClient, this);
    connect(m_resultsClient, &Http::HttpConnectionManager::SignalErrorOccured, this, &TrainingResults::resultsFailed);
    return m_resultsClient;
}

// Ends the use of the task's own client and points the prediction page back to the main one, so
// that the page does not go on with a client that was given up. m_resultsKind keeps its value.
void TrainingResults::dropResults()
{
    dropClient(m_resultsClient);
    m_parts.prediction->setResultsClient(m_parts.client);
}

// Handles a failed request in one of two ways. While a task is followed, the failure ends that
// task with a message. If none is followed, the results client is dropped, and a notice appears
// only when the client served a prediction or a pipeline run; for a training the log line is all
// that is left.
void TrainingResults::resultsFailed(const std::string& message)
{
    consoleLog("The results of the task could not be fetched: " + message, 3);
    const FollowedTask kind = m_parts.follow->followedTask();
    const QString why = QString::fromStdString(message);
    if (kind == FollowedTask::None) {
        // The regions are shown and the task has ended; what the rows'
        // confidences were waiting for is still told.
        const bool predicted = m_resultsKind == FollowedTask::Prediction || m_resultsKind == FollowedTask::PipelineResults;
        // The notice below uses the copy of the message in why, so it does not depend on the
        // client dropped here.
        dropResults();
        if (predicted)
            m_parts.notices->notify(QStringLiteral("The confidences of the prediction could not be fetched: ") + why,
                                    4000);
        return;
    }
    // A prediction and a pipeline run share the second, more general text.
    m_parts.end->endTask(TaskEnding::ResultsFailed,
                         kind == FollowedTask::Training
                             ? QStringLiteral("The evaluation of the training could not be fetched: ") + why
                             : QStringLiteral("The results of the task could not be fetched: ") + why,
                         4000);
}

// Sends one request with the task key and the login token. The answer goes to
// showTrainingEvaluation, which checks again that a training is still followed, since the task may
// have ended in the meantime.
void TrainingResults::requestTrainingEvaluation(const std::string& taskKey)
{
    Http::HttpConnectionManager* client = newResultsClient(FollowedTask::Training);
    connect(client, &Http::HttpConnectionManager::SignalGetDatasetEvaluationResults, this,
            [this](const std::vector<Http::DtoDatasetEvaluationResult>& results) { showTrainingEvaluation(results); });
    client->SetMainServerUrl();
    client->SendRequest(Http::RequestType::GetEvalDataWithFinalMetric, QByteArray::fromStdString(taskKey),
                        QByteArray::fromStdString(LoginState.token));
}

// Sends two requests on one client. The evaluation rows come to this class, while the predicted
// regions go straight to the prediction page. Nothing here waits for one before the other, so
// showPredictionEvaluation has to cope with rows that arrive after the page has shown its images.
void TrainingResults::requestPredictionResults(const std::string& taskKey)
{
    Http::HttpConnectionManager* client = newResultsClient(FollowedTask::Prediction);
    connect(client, &Http::HttpConnectionManager::SignalGetDatasetEvaluationResults, this,
            [this](const std::vector<Http::DtoDatasetEvaluationResult>& results) { showPredictionEvaluation(results); });
    connect(client, &Http::HttpConnectionManager::SignalGetPredictedRois, m_parts.prediction,
            &PredictionPage::slotGetPredictedRois);
    client->SetMainServerUrl();
    const QByteArray key = QByteArray::fromStdString(taskKey);
    const QByteArray token = QByteArray::fromStdString(LoginState.token);
    client->SendRequest(Http::RequestType::GetEvalData, key, token);
    client->SendRequest(Http::RequestType::GetPredictedRois, key, token);
}

// Connects the same two answers as requestPredictionResults but sends no request itself: the
// connected client is handed to the prediction page together with the keys of the run.
void TrainingResults::showPipelineResults(const std::string& taskKey, const std::string& userKey,
                                          const std::string& imagesetKey)
{
    // The run's results take the page: whatever this screen still waited
    // for goes (another task cannot run meanwhile, the pipeline screen
    // refuses to start one).
    if (m_parts.follow->followedTask() != FollowedTask::None)
        m_parts.end->endTask(TaskEnding::Replaced);
    // Made after the old task has been ended, because the end of a task drops the results client
    // and would take the new one with it.
    Http::HttpConnectionManager* client = newResultsClient(FollowedTask::PipelineResults);
    connect(client, &Http::HttpConnectionManager::SignalGetDatasetEvaluationResults, this,
            [this](const std::vector<Http::DtoDatasetEvaluationResult>& results) { showPredictionEvaluation(results); });
    connect(client, &Http::HttpConnectionManager::SignalGetPredictedRois, m_parts.prediction,
            &PredictionPage::slotGetPredictedRois);
    // The followed kind is set before the page is told of the run, as slotCompletePrediction
    // ignores a finished display unless a prediction or pipeline results are followed.
    m_parts.follow->followResults(FollowedTask::PipelineResults, taskKey);
    // Has to come after newResultsClient, which by way of dropResults sets the page back to the
    // main client.
    m_parts.prediction->setResultsClient(client);
    m_parts.prediction->slotPipelineTaskCompleted(taskKey, userKey, imagesetKey);
}

// Passes the page's lock, notice, job and session signals on to the notices unchanged, and turns
// the others into actions on the broker, the task buttons and the poll timer. Called once, from
// the constructor; a second call would double each connection.
void TrainingResults::connectPredictionPage()
{
    PredictionPage* page = m_parts.prediction;
    TrainingNotices* notices = m_parts.notices;
    connect(page, &PredictionPage::signalRequestLockScreen, notices, &TrainingNotices::signalRequestLockScreen);
    connect(page, &PredictionPage::signalDisplayNotification, notices, &TrainingNotices::signalDisplayNotification);
    connect(page, &PredictionPage::signalDisplayNotificationWithPercentage, notices, &TrainingNotices::signalDisplayNotificationWithPercentage);
    connect(page, &PredictionPage::signalHideNotification, notices, &TrainingNotices::signalHideNotification);
    connect(page, &PredictionPage::signalJobInProgress, notices, &TrainingNotices::signalJobInProgress);
    connect(page, &PredictionPage::signalSetSessionName, notices, &TrainingNotices::signalSetSessionName);
    connect(page, &PredictionPage::signalStartPrediction, m_parts.start, &TrainingTaskStart::slotStartPrediction);
    connect(page, &PredictionPage::signalStopBroker, this, [this](bool removeQueues) {
        // The broker is read from the table when the signal arrives, so it must be set by then.
        // Consuming stops first, and the queues are removed only when the page asks for it.
        m_parts.broker->StopConsuming();
        if (removeQueues)
            m_parts.broker->RemoveQueues();
    });
    connect(page, &PredictionPage::signalTaskButtonsRunning, this, [this](bool running) {
        if (running) {
            m_parts.header->startButton()->hide();
            m_parts.header->stopButton()->show();
        } else {
            // Only the stop button changes here. The start button stays hidden until something
            // else shows it, as slotCompletePrediction does on the prediction tab.
            m_parts.header->stopButton()->hide();
        }
    });
    connect(page, &PredictionPage::signalPipelineResultsLoading, m_parts.follow->queuePollTimer(), &QTimer::stop);
    connect(page, &PredictionPage::signalPredictionProgress, this, [this](double percent) {
        // The progress is a fraction, and exactly 1.0 means that the prediction itself is done. At
        // 0.4 a hidden stop button is shown again; at 1.0 the status bar changes to the download
        // and the button goes, as there is nothing left to stop.
        if (percent == 1.0) {
            emit m_parts.notices->signalSetStatusbarLoadingMode(true, QStringLiteral("Downloading the results"));
            if (m_parts.header->stopButton()->isVisible())
                m_parts.header->stopButton()->hide();
        } else if (m_parts.header->stopButton()->isHidden()) {
            m_parts.header->stopButton()->show();
        }
    });
    connect(page, &PredictionPage::signalPredictionDisplayed, this, &TrainingResults::slotCompletePrediction);
    connect(page->worker(), &TrainingWorker::mispredictionsSaved, this, &TrainingResults::slotMispredictionsSaved);
}

// Brings the screen from a running prediction to its results and then ends the task. The argument
// is not used: the results page opens whether or not anything was predicted. The guard reads the
// followed task, so endTask must not run before it.
void TrainingResults::slotCompletePrediction(bool)
{
    // The display of a task that has ended since (failed, logged out) ends nothing.
    const FollowedTask kind = m_parts.follow->followedTask();
    if (kind != FollowedTask::Prediction && kind != FollowedTask::PipelineResults)
        return;
    PredictionPage* page = m_parts.prediction;
    page->showOuterPage(PredictionPage::ResultsPage);
    page->showCentrePage(PredictionPage::ViewerPage);
    m_parts.header->stopButton()->hide();
    // Index 2 is the prediction tab. On another tab the start button is left as it is, though both
    // buttons are enabled again for later use.
    if (m_parts.header->currentTab() == 2)
        m_parts.header->startButton()->show();
    m_parts.header->startButton()->setEnabled(true);
    m_parts.header->stopButton()->setEnabled(true);
    emit m_parts.notices->signalRequestLockScreen(false);
    page->setBottomControlsVisible(true);
    // Hidden when the prediction started; saving and statistics are offered
    // once its results are shown.
    page->saveResultsButton()->show();
    page->statisticsButton()->show();
    page->predictionCountLabel()->setVisible(predictionModelType != "classification");
    // With an empty list nothing is selected or fitted. Otherwise the old selection is cleared
    // first and the first row becomes the current one.
    if (page->imageList()->count() > 0) {
        page->imageList()->clearSelection();
        page->imageList()->setCurrentRow(0);
        page->view()->fitToWindow();
    }

    // The prediction is over: another task may start.
    page->pipelinePrediction = false;
    emit m_parts.notices->signalUpdateStatusbarPercentage(0, QString());
    emit m_parts.notices->signalHideNotification();
    emit m_parts.notices->signalRequestLockScreen(false);
    latestPredictionGroupKey.clear();
    m_parts.end->endTask(TaskEnding::Done);
    // Runs waiting events at once, which may enter other slots of this screen. It stands last so
    // that no step of this method runs on state they have changed.
    QCoreApplication::processEvents();
}

// Sends an evaluation to the right display by the kind of the ending task, not by the tab on show.
// With no task ending, the results are ignored.
void TrainingResults::slotGetDatasetEvaluationResults(std::vector<Http::DtoDatasetEvaluationResult> dataset_eval_results)
{
    switch (m_parts.end->endingKind()) {
    case FollowedTask::Training: showTrainingEvaluation(dataset_eval_results); break;
    case FollowedTask::Prediction:
    case FollowedTask::PipelineResults: showPredictionEvaluation(dataset_eval_results); break;
    case FollowedTask::None: break;
    }
}

// Four outcomes are possible. No rows after an abort: told as aborted. No rows without an abort: a
// message that no evaluation came, and the status bar is reset. Rows after an abort: the
// evaluation is filled in, but the tab does not change and the task is told as aborted. Rows
// without an abort: the evaluation tab opens and the training is done. Each path calls endTask
// exactly once.
void TrainingResults::showTrainingEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results)
{
    if (m_parts.follow->followedTask() != FollowedTask::Training)
        return;
    // The user's abort was carried out: what the server evaluated is kept
    // on the EVALUATION tab, but the training is told as aborted.
    const bool aborted = m_parts.follow->taskAbortRequested();
    // The lock and the notice are the task's: its end gives them back.
    emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
    if (results.empty()) {
        // No evaluation: the training did not finish, so it is not "done".
        if (aborted) {
            m_parts.end->endTask(TaskEnding::Aborted, QStringLiteral("The task is aborted"));
            return;
        }
        m_parts.end->endTask(TaskEnding::Done, QStringLiteral("No evaluation data was received for the task."));
        emit m_parts.notices->signalUpdateStatusbarPercentage(0, QString());
        return;
    }
    // Fine-tuning takes the imageset chosen for the training, any other training the one named in
    // its first row. Reading front() relies on the return above for empty results.
    const std::string imagesetKey = fineTuningSelected ? trainingImagesetKey : results.front().imageset_key;
    m_parts.evaluation->showEvaluation(results, m_parts.follow->trainingType(), localImageCount(imagesetKey));
    if (aborted) {
        m_parts.end->endTask(TaskEnding::Aborted, QStringLiteral("The task is aborted"));
        return;
    }
    m_parts.header->stopButton()->hide();
    // Index 1 is the evaluation tab.
    m_parts.header->showTab(1);
    // The value is a fraction, so 1 fills the bar. The model's name is added only when there is
    // one.
    emit m_parts.notices->signalUpdateStatusbarPercentage(1, trainingModelName.empty()
                                                ? QStringLiteral("Training Done.")
                                                : QStringLiteral("Training Done. Model: ")
                                                      + QString::fromStdString(trainingModelName));
    m_parts.end->endTask(TaskEnding::Done);
}

// Files the rows by image for the prediction page and then selects or redraws the first image, so
// that the new values become visible. It does not check the followed task.
void TrainingResults::showPredictionEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results)
{
    PredictionPage* page = m_parts.prediction;
    // The evaluation data may come after the rows are shown (and the task
    // ended): it still belongs to what the page shows.
    page->imageClassResults.clear();
    // All three maps are emptied, since only one of the two result maps is filled below and the
    // other would keep values of an earlier prediction.
    page->imageRoiResults.clear();
    page->imageInfoTexts.clear();
    for (const Http::DtoDatasetEvaluationResult& r : results)
        page->imageInfoTexts[r.image_key] = r.image_info;
    const bool perRoi = predictionModelType == "detection" || predictionModelType == "semseg"
        || predictionModelType == "anomaly_detection" || predictionModelType == "pipeline";
    // For model types with regions, rows add up: two rows with the same image and region key leave
    // a list of two values, in the order received. For other types an image has one value, and a
    // later row for the same image replaces the earlier one.
    for (const Http::DtoDatasetEvaluationResult& r : results) {
        if (perRoi)
            page->imageRoiResults[r.image_key][r.prediction_roi_key].push_back(r.prediction_softmax);
        else
            page->imageClassResults[r.image_key] = r.prediction_softmax;
    }
    // The imageset's first image may be absent from the page's list. The results are stored by
    // then, and only the redraw is skipped.
    const std::string first = firstImageKey(predictionImagesetKey);
    if (first.empty())
        return;
    QListWidgetItem* item = page->imageList()->itemByKey(first);
    if (!item)
        return;
    // The first image may already be shown, without these results: show it
    // again, as making it current once more would not.
    if (page->imageList()->currentItem() == item)
        page->slotImageSelected(item);
    else
        page->imageList()->setCurrentItem(item);
}

void TrainingResults::slotAnnotateImage(QModelIndex index)
{
    if (!index.isValid())
        return;
    // The view shows the proxy, whose row numbers can differ from the model's: row 0 on screen may
    // be row 7 in the model. The model must be asked with its own index.
    const QModelIndex source = m_parts.evaluation->evaluationProxy()->mapToSource(index);
    if (!source.isValid())
        return;
    qDebug() << "void TrainingResults::slotAnnotateImage(QModelIndex)" << index;
    const int imageId = m_parts.evaluation->evaluationModel()->imageIdAt(source);
    // A row whose image has left local.db has nothing to annotate.
    if (imageId > 0)
        emit m_parts.notices->signalGoToAnnotateTabImage(imageId, false);
}

// Starts one saving job at a time. The flag, the screen lock and the notice set here last until
// slotMispredictionsSaved takes them back, so the worker has to report the end of each job it is
// given.
void TrainingResults::slotSaveMispredictions()
{
    TrainingWorker* saver = m_parts.prediction->worker();
    if (m_savingMispredictions || !saver)
        return;
    m_savingMispredictions = true;
    emit m_parts.notices->signalRequestLockScreen(true);
    emit m_parts.notices->signalDisplayNotification(QStringLiteral("Saving images"), true, -1, QString());
    // Keys, not model rows, cross to the worker: the table may change meanwhile.
    const std::vector<std::string> keys = m_parts.evaluation->listedImageKeys();
    // These globals are copied here, so the job keeps the values of this moment even if another
    // training is chosen or the user changes.
    const std::string training = trainingImagesetKey;
    const std::string user = LoginState.user_key;
    // Queued, so the call returns at once and the job runs from the event loop of the saver's
    // thread. The saver is also the context object: if it is destroyed first, the call is not
    // made.
    QMetaObject::invokeMethod(
        saver, [saver, keys, training, user] { saver->onSaveMispredictions(keys, training, user); }, Qt::QueuedConnection);
}

// Ends what slotSaveMispredictions began. An empty text means there is nothing to tell, so the
// progress notice is just hidden; otherwise the outcome is shown. The screen is unlocked in both
// cases.
void TrainingResults::slotMispredictionsSaved(int result)
{
    m_savingMispredictions = false;
    const MispredictionNotice notice = mispredictionNotice(result);
    if (notice.text.isEmpty())
        emit m_parts.notices->signalHideNotification();
    else
        m_parts.notices->notify(notice.text, notice.duration);
    emit m_parts.notices->signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
