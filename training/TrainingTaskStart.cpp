// Starting a task: the start button, the add-task request and a refused start.
#include "training/TrainingTaskStart.h"

#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Log.h"
#include "core/SharedConstants.h"
#include "gallery/GalleryState.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/TaskRequest.h"
#include "shell/LoginScreen.h"
#include "shell/TaskState.h"
#include "storage/TrainingParameterRows.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingHyperparameterSelection.h"
#include "training/TrainingServerSettings.h"
#include "training/TrainingStatusPage.h"
#include "training/TrainingTaskEnd.h"
#include "training/TrainingWizard.h"
#include "training/TrainingState.h"
#include "training/plot/TrainingCurvePlot.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxButtons.h"
#include "widgets/wxProgress.h"

#include <QDebug>

#include <set>

namespace oxel_train_gui {

namespace {

// One text for three refusals in startTask: the wizard's parameters were not stored, a training
// has an epoch count or resolution below 1, or an anomaly training has no positive resolution. It
// serves as both the notification and the console line.
const char* const kParametersMissing = "Training parameters can't be retrieved!";

// "name;colour" of every state of the annotation set, each once, in order of
// first appearance, joined by ",".
std::string stateColours(const std::optional<Http::DtoRoiGroup>& group)
{
    // Without an annotation set the result is empty, and the request then carries no colours.
    if (!group)
        return std::string();
    std::set<std::string> seen;
    std::string joined;
    for (const Http::DtoRoi& roi : group->rois) {
        for (const Http::DtoState& state : roi.states) {
            // The whole "name;colour" pair is the key for duplicates, so one name with two colours
            // gives two entries. States ok;red, bad;blue, ok;red become "ok;red,bad;blue".
            const std::string entry = state.name + ";" + state.color;
            if (!seen.insert(entry).second)
                continue;
            // The separator goes in front of each entry but the first, so the list never ends in a
            // comma.
            if (!joined.empty())
                joined += ",";
            joined += entry;
        }
    }
    return joined;
}

} // namespace

// The host becomes the QObject parent and deletes this object with itself. The parts are kept by
// reference, so they have to outlive it.
TrainingTaskStart::TrainingTaskStart(TrainingParts& parts) : QObject(parts.host), m_parts(parts)
{
}

void TrainingTaskStart::dropAddTaskReply()
{
    dropClient(m_taskClient);
}

// Clears away what forbids a start (a requested reconnect, a running task, no server address),
// then announces a job and hands over to the wizard of the current tab. The task itself is sent
// later, from slotStartTraining or slotStartPrediction.
void TrainingTaskStart::startNew()
{
    if (m_parts.header->stopButton()->isVisible())
        m_parts.header->stopButton()->hide();
    if (m_parts.follow->reconnectRequested())
        return;
    if (activeTaskRunning) {
        m_parts.notices->notify(QStringLiteral("There is an active task. \nTo start training/prediction wait until the current task "
                              "is finished."),
               2000);
        return;
    }
    if (m_parts.client->IsBaseUrlEmpty()) {
        m_parts.server->slotBtnShowIpDialog();
        // Asked a second time because the dialog can be left without an address; the start then
        // ends before any job is announced or lock requested.
        if (m_parts.client->IsBaseUrlEmpty())
            return;
    }
    emit m_parts.notices->signalJobInProgress(true);
    emit m_parts.notices->signalSetStatusbarLoadingMode(true, QStringLiteral("Checking Server"));
    m_parts.header->setCommandButtonsEnabled(false);
    emit m_parts.notices->signalHideNotification();
    emit m_parts.notices->signalUpdateStatusbarPercentage(0, QString());
    emit m_parts.notices->signalSetHealthCheckStatus(QStringLiteral("HEALTHY"));
    emit m_parts.notices->signalRequestLockScreen(true);
    m_parts.header->setCommandButtonsEnabled(true);
    switch (m_parts.header->currentTab()) {
    case 0:
    case 2:
        // Tabs 0 and 2 share this path. On tab 2 the fine-tuning choice of an earlier training
        // wizard is cleared, since startTask reads the same flag.
        if (m_parts.header->currentTab() == 2)
            fineTuningSelected = false;
        // The wizards take and release the lock themselves.
        emit m_parts.notices->signalRequestLockScreen(false);
        if (m_parts.header->currentTab() == 2) {
            m_parts.prediction->runPredictionWizard();
        } else {
            m_parts.wizard->run();
        }
        // A wizard left, or a start refused, however the wizard closed:
        // there is no job.
        if (m_parts.follow->followedTask() == FollowedTask::None)
            emit m_parts.notices->signalJobInProgress(false);
        break;
    default:
        qDebug() << "EVALUATION";
        break;
    }
}

// For refusals found before anything is sent: no task is followed yet, so a log line and a notice
// are enough and endTask is not involved. The caller returns false itself.
void TrainingTaskStart::refuseStart(const QString& message, const char* consoleLine)
{
    consoleLog(consoleLine, 3);
    emit m_parts.notices->signalDisplayNotification(message, false, 2000, QString());
}

// Checks the wizard's values, fills the request and sends it. True means only that the request
// went out; the server's answer arrives later in addTaskReplied. Any operation other than "train"
// is built as a prediction.
bool TrainingTaskStart::startTask(const std::string& operation)
{
    trainingEpochs = 100;
    // A refused start replaces the key as well.
    currentTaskKey = newKey();
    DtoTaskRequest request;
    request.key = currentTaskKey;
    // A fine-tuning goes out as "retrain", while the branch below still tests the operation passed
    // in, so it is checked and filled like a first training.
    request.operation_type = fineTuningSelected ? "retrain" : operation;

    if (operation == "train") {
        const TrainingParameterRow row = readTrainingParameters();
        trainingTiling = row.tile_use;
        // The curves divide by the step: an epoch count below 1 never becomes one.
        TrainingStatusPage* status = m_parts.status;
        // With a current step of 100, a run of 40 epochs gets step 40, while 250 epochs or 0
        // epochs get 100.
        status->setPlotStep((row.epoch >= 1 && row.epoch < status->plotStep()) ? row.epoch : 100);
        const TrainingParameterStep2Row step2 = readTrainingParametersStep2();
        const bool anomaly = m_parts.follow->trainingType() == TrainingType::AnomalyDetection;
        // Rows left from before a failed write are not this wizard's choice.
        if (!m_parts.wizard->hyperparameterStep()->parametersStored()) {
            refuseStart(QString::fromLatin1(kParametersMissing), kParametersMissing);
            return false;
        }
        if (!anomaly) {
            if (row.epoch < 1 || row.res_x < 1 || row.res_y < 1) {
                refuseStart(QString::fromLatin1(kParametersMissing), kParametersMissing);
                return false;
            }
            // Written as a negated "greater than" so that NaN is refused along with zero and
            // negative values.
            if (!(step2.lr > 0) || !(step2.momentum > 0) || !(step2.weight_decay > 0)) {
                refuseStart(QStringLiteral("Training parameters step2  can't be retrieved!"),
                            "Training parameters step2 can't be retrieved!");
                return false;
            }
        } else if (!(row.res_x > 0) || !(row.res_y > 0)) {
            refuseStart(QString::fromLatin1(kParametersMissing), kParametersMissing);
            return false;
        }

        trainingEpochs = row.epoch;
        request.epoch = row.epoch;
        request.res_x = row.res_x;
        request.res_y = row.res_y;
        request.tile_use = row.tile_use;
        request.best_model_use = bestModelUse;
        request.stratified_splitting = stratifiedSplitting;
        request.lr = step2.lr;
        request.momentum = step2.momentum;
        request.weight_decay = step2.weight_decay;
        request.model_arch = trainingModelArch;
        request.model_name = trainingModelName;
        request.imageset_key = trainingImagesetKey;
        if (!anomaly) {
            request.roi_group_key = selectedAnnotationSet ? selectedAnnotationSet->key : std::string();
        } else {
            request.model_type = "anomaly_detection";
            // Replaces the row's epoch count set above: an anomaly training is always requested
            // with 100 epochs.
            request.epoch = 100;
        }
        if (fineTuningSelected)
            request.model_key = baseModelKey;

        struct TypeTexts
        {
            int type;
            const char* modelType;
            const char* plotTitle;
            const char* consoleLine;
        };
        static const TypeTexts kTypes[] = {
            {TrainingType::Detection, "detection", "Mean Average Precision (mAP)", "Detection Type is chosen"},
            {TrainingType::Classification, "classification", "Model Accuracy", "Classification Type is chosen"},
            {TrainingType::SemanticSegmentation, "semseg", "Intersection Over Union (IoU)",
             "Semantic Segmentation Type is chosen"},
        };
        // Finds the table row of the followed training type, which supplies the request's model
        // type, the metric plot's title and the console line together. Anomaly detection has no
        // row, as its model type is set above.
        if (!anomaly) {
            const TypeTexts* chosen = nullptr;
            for (const TypeTexts& t : kTypes)
                if (t.type == m_parts.follow->trainingType())
                    chosen = &t;
            // No other type is ever set; one that were would go out without a model type.
            if (!chosen) {
                refuseStart(QStringLiteral("Training Type wasn't specified"), "Training Type wasn't specified");
                return false;
            }
            request.model_type = chosen->modelType;
            setTrainingPlotTopTitle(m_parts.status->metricPlot(), QString::fromLatin1(chosen->plotTitle));
            consoleLog(chosen->consoleLine, 1);
            request.state_colors = stateColours(selectedAnnotationSet);
        }
    } else {
        // Overrides the operation type chosen at the top, so a prediction is sent as "pred"
        // whatever the fine-tuning flag says.
        request.operation_type = "pred";
        request.model_type = predictionModelType;
        request.model_name = predictionName;
        request.model_arch = predictionModelArch;
        request.model_key = predictionModelKey;
        request.imageset_key = predictionImagesetKey;
        request.res_x = predictionModelResolution.res_x;
        request.res_y = predictionModelResolution.res_y;
        request.tile_use = predictionModelTiling;
        request.best_model_use = bestModelUse;
    }

    // Comes after the last check, so a refused start leaves the progress as it was.
    m_parts.follow->resetProgress();
    const QByteArray json = taskRequestToJson(request);
    qDebug().noquote() << json;
    verboseLog("Task: " + json.toStdString(), 1);
    // A copy for the two handlers below: currentTaskKey is replaced by the next start, while each
    // reply must keep the key of its own request.
    const std::string key = currentTaskKey;
    renewClient(m_taskClient, this);
    // Both outcomes lead to addTaskReplied and are connected before the request is sent. An answer
    // from the server passes an empty error, a failed request passes its message.
    connect(m_taskClient, &Http::HttpConnectionManager::SignalAddTaskCompleted, this,
            [this, key](bool accepted) { addTaskReplied(key, accepted, std::string()); });
    connect(m_taskClient, &Http::HttpConnectionManager::SignalErrorOccured, this,
            [this, key](const std::string& message) { addTaskReplied(key, false, message); });
    m_taskClient->SetMainServerUrl();
    m_taskClient->SendRequest(Http::RequestType::AddTask, json, QByteArray::fromStdString(LoginState.token));
    setTrainingTaskRunning(true);
    return true;
}

void TrainingTaskStart::slotStartTraining()
{
    if (!startTask("train"))
        return;
    // Reached only once the request is out, so a refused start leaves the page shown untouched.
    m_parts.prediction->showOuterPage(PredictionPage::PlaceholderPage);
    // addTaskReplied compares its key with the followed task's and ignores others, so following
    // has to begin before the reply is handled.
    m_parts.follow->followTask(FollowedTask::Training);
}

void TrainingTaskStart::slotStartPrediction()
{
    if (!startTask("pred"))
        return;
    m_parts.prediction->resetForPrediction();
    m_parts.follow->followTask(FollowedTask::Prediction);
}

void TrainingTaskStart::addTaskReplied(const std::string& key, bool accepted, const std::string& error)
{
    dropClient(m_taskClient);
    // Only the followed task's own reply, while its server part runs, says
    // anything (its client goes with its end, so this holds twice).
    if (key.empty() || key != m_parts.follow->taskKey() || !m_parts.follow->serverPartRunning())
        return;
    if (!accepted) {
        // A plain "not accepted" brings no text of its own, so the user gets a general sentence
        // instead of an empty notice.
        endRefusedTask(error.empty() ? std::string("The task could not be queued.") : error);
        return;
    }
    consoleLog("task has been queued", 1);
    // A cancel requested earlier must not carry over to the task just queued. The worker may not
    // exist, hence the test.
    if (TrainingWorker* w = m_parts.prediction->worker())
        w->cancelRequested = false;
}

// Unlike refuseStart, this runs when the task is already followed, so it goes through endTask to
// undo what the task set and to show the message.
void TrainingTaskStart::endRefusedTask(const std::string& message)
{
    consoleLog("Task was not accepted: " + message, 3);
    emit m_parts.notices->signalRequestLockScreen(false);
    m_parts.end->endTask(TaskEnding::Refused, QString::fromStdString(message), 2000);
}

} // namespace oxel_train_gui
