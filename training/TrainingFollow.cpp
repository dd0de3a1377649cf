// Following a task: iteration messages and curves, the pending-task poll
// with its queue texts, the broker watch, and adopting a running training.
#include "training/TrainingScreen.h"

#include "core/LoginState.h"
#include "core/Log.h"
#include "core/SharedConstants.h"
#include "datasets/formats/ActiveSession.h"
#include "models/EvaluationTable.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "training/EvaluationPage.h"
#include "training/TrainingState.h"
#include "training/plot/TrainingCurvePlot.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QtGlobal>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace oxel_train_gui {

namespace {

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

// Work done per turn of the event loop while iteration messages wait, and
// the pause between two redraws of the curves during a burst.
constexpr qint64 kIterationSliceNs = 8 * 1000 * 1000;
constexpr qint64 kCurveRedrawMs = 100;

// Holds back the plots' replot on every axis or data change, so that a run
// of changes is drawn once.
class HeldReplot
{
public:
    HeldReplot(std::initializer_list<QwtPlot*> plots)
    {
        for (QwtPlot* plot : plots)
            if (plot->autoReplot()) {
                plot->setAutoReplot(false);
                m_held.push_back(plot);
            }
    }
    ~HeldReplot()
    {
        for (QwtPlot* plot : m_held)
            plot->setAutoReplot(true);
    }
    HeldReplot(const HeldReplot&) = delete;
    HeldReplot& operator=(const HeldReplot&) = delete;

private:
    std::vector<QwtPlot*> m_held;
};

} // namespace

void TrainingScreen::connectFollowing()
{
    m_curveRefresh = new QTimer(this);
    m_curveRefresh->setSingleShot(true);
    m_curveRefresh->setInterval(0);
    connect(m_curveRefresh, &QTimer::timeout, this, &TrainingScreen::refreshCurves);
    m_iterationDrain = new QTimer(this);
    m_iterationDrain->setInterval(0);
    connect(m_iterationDrain, &QTimer::timeout, this, [this] { applyQueuedIterations(kIterationSliceNs); });
    connect(m_queuePollTimer, &QTimer::timeout, this, &TrainingScreen::slotSetQueueData);
    connect(m_evaluationPollTimer, &QTimer::timeout, this, &TrainingScreen::slotGetEvaluationDataAfterTraining);
    connect(m_clearMessagesTimer, &QTimer::timeout, this, &TrainingScreen::slotClearMessages);
    connect(m_reconnect, &QPushButton::clicked, this, &TrainingScreen::slotBtnReconnectClicked);
    connect(m_buttonStop, &QPushButton::clicked, this, &TrainingScreen::slotBtnStopButtonClicked);
    connect(m_client, &Http::HttpConnectionManager::SignalGetPendingTasksCompleted, this,
            &TrainingScreen::slotGetPendingTasksCompleted);
    connect(m_client, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this,
            &TrainingScreen::slotAbortTaskCompleted);
    connect(m_client, &Http::HttpConnectionManager::SignalGetDatasetEvaluationResults, this,
            &TrainingScreen::slotGetDatasetEvaluationResults);
    connect(m_client, &Http::HttpConnectionManager::SignalGetPredictedRois, m_predictionPage,
            &PredictionPage::slotGetPredictedRois);
}

void TrainingScreen::followTask(FollowedTask kind)
{
    // Messages that came before belong to what was followed until now.
    applyQueuedIterations();
    m_followedTask = kind;
    m_pendingTasks.clear();
    m_pendingListReceived = false;
    m_brokerLost = false;
    m_taskAbortRequested = false;
    m_taskFinishedGetEvalData = false;
    m_finishOnLastIteration = false;
    m_progressFraction = 0.0;
    jobInProgress = true;
    emit signalJobInProgress(true);
    if (kind == FollowedTask::Training) {
        m_iterations.clear();
        clearCurves();
    }
    m_buttonStart->hide();
    m_buttonStop->show();
    m_buttonStart->setEnabled(true);
    m_buttonStop->setEnabled(true);
    m_broker->Connect();
    m_broker->StartConsuming();
    m_queuePollTimer->start(5000);
}

void TrainingScreen::applyMetricTexts(int type)
{
    if (const char* title = metricPlotTitle(type))
        setTrainingPlotTopTitle(m_metricPlot, QString::fromLatin1(title));
    m_evaluationPage->setTrainingType(type);
}

void TrainingScreen::slotIterationMessage(std::string msg)
{
    // Only queued here: a burst of messages is worked off in slices.
    m_queuedIterations.push_back(std::move(msg));
    if (!m_iterationDrain->isActive())
        m_iterationDrain->start();
}

void TrainingScreen::applyQueuedIterations(qint64 budgetNs)
{
    // An end reached while applying (the last epoch after a finished
    // message) leaves the later messages to the loop that is running.
    if (m_applyingIterations)
        return;
    m_applyingIterations = true;
    const HeldReplot held{m_lossPlot, m_metricPlot};
    QElapsedTimer slice;
    slice.start();
    while (!m_queuedIterations.empty() && (budgetNs < 0 || slice.nsecsElapsed() < budgetNs)) {
        const std::string msg = std::move(m_queuedIterations.front());
        m_queuedIterations.pop_front();
        applyIteration(msg);
    }
    m_applyingIterations = false;
    showIterationStatus();
    const bool drained = m_queuedIterations.empty();
    if (drained)
        m_iterationDrain->stop();
    // While a burst lasts the curves are redrawn a few times a second only.
    if (m_curvesDirty && (drained || !m_sinceCurveRefresh.isValid() || m_sinceCurveRefresh.hasExpired(kCurveRedrawMs)))
        refreshCurves();
    if (drained && m_pendingTasksDeferred) {
        m_pendingTasksDeferred = false;
        slotGetPendingTasksCompleted(std::move(m_deferredPendingTasks));
    }
}

void TrainingScreen::applyIteration(const std::string& msg)
{
    const Http::DtoIteration iteration = Http::ParseIteration(Http::IterationTextWithoutNonFinite(msg));
    // Only the followed task of the signed-in user moves the curves, and
    // only while it is followed.
    if (iteration.train_key != currentTaskKey || iteration.user_key != LoginState.user_key)
        return;
    if (!activeTaskRunning && !jobInProgress)
        return;
    m_iterations.push_back(iteration);
    m_iterationEpochs.insert(iteration.epoch);
    const bool anomaly = m_trainingType == TrainingType::AnomalyDetection;
    if (!anomaly)
        updatePlots(iteration);
    // An adopted task may report no epoch count: then there is no share.
    m_progressFraction = trainingEpochs > 0 ? double(float(iteration.epoch + 1) / float(trainingEpochs)) : 0.0;
    // For anomaly detection the epoch field carries the percentage; 111 is the last step.
    if (anomaly && iteration.epoch != 111)
        m_progressFraction = double(float(iteration.epoch) / 100.0f);
    m_lastIterationEpoch = iteration.epoch;
    m_iterationStatusDue = true;
    if (m_progressFraction == 1.0 && m_finishOnLastIteration) {
        showIterationStatus();
        slotTaskFinishedMessage(std::string());
        m_finishOnLastIteration = false;
    }
}

void TrainingScreen::showIterationStatus()
{
    if (!m_iterationStatusDue)
        return;
    m_iterationStatusDue = false;
    if (m_trainingType == TrainingType::AnomalyDetection) {
        emit signalSetStatusbarLoadingMode(true, QStringLiteral("Your task is processing"));
        emit signalRequestLockScreen(true);
        if (m_lastIterationEpoch == 111)
            emit signalDisplayNotification(QStringLiteral("Optimizing the Model"), true, -1, QString());
        else
            emit signalDisplayNotificationWithPercentage(QStringLiteral("Anomaly Model Training"), QString(),
                                                         float(m_progressFraction), 2);
    } else {
        emit signalSetStatusbarLoadingMode(false, QString());
        if (trainingEpochs > 0) {
            const QString text = trainingModelName.empty()
                ? QStringLiteral("Training in Progress")
                : QStringLiteral("Training in Progress. Model: ") + QString::fromStdString(trainingModelName);
            emit signalUpdateStatusbarPercentage(float(m_progressFraction), text);
        }
    }
    if (m_buttonStop->isHidden()) {
        m_buttonStop->show();
        m_buttonStart->hide();
    }
}

void TrainingScreen::updatePlots(const Http::DtoIteration& iteration)
{
    const int epoch = iteration.epoch;
    if (epoch > 100)
        m_plotStep = 10;
    const int step = std::max(1, m_plotStep);
    const int upper = epoch < step + 1 ? step : (epoch + step - 1) - ((epoch + step - 1) % step);
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot})
        plot->setAxisScale(QwtPlot::xBottom, 0, upper);

    const double maxLoss = std::max(iteration.train_loss, iteration.val_loss);
    if (epoch == 0 || maxLoss > m_lossAxisMax)
        m_lossAxisMax = maxLoss * 1.1;
    if (m_lossAxisMax == 0)
        m_lossAxisMax = 1;
    m_lossPlot->setAxisScale(QwtPlot::yLeft, 0, m_lossAxisMax);

    upsertCurvePoint(m_trainLossPoints, epoch, iteration.train_loss);
    upsertCurvePoint(m_valLossPoints, epoch, iteration.val_loss);
    switch (m_trainingType) {
    case TrainingType::SemanticSegmentation: upsertCurvePoint(m_metricPoints, epoch, iteration.val_iou); break;
    case TrainingType::Classification: upsertCurvePoint(m_metricPoints, epoch, iteration.val_acc); break;
    case TrainingType::Detection: upsertCurvePoint(m_metricPoints, epoch, iteration.val_map50); break;
    default: break;
    }
    // A burst of messages is drawn once, when the loop is idle again.
    m_curvesDirty = true;
    if (!m_applyingIterations && !m_curveRefresh->isActive())
        m_curveRefresh->start();
}

void TrainingScreen::upsertCurvePoint(QVector<QPointF>& points, double x, double y)
{
    for (int i = points.size() - 1; i >= 0; --i) {
        if (qFuzzyCompare(x + 1, points[i].x() + 1)) {
            points[i].setY(y);
            return;
        }
        if (points[i].x() < x) {
            points.insert(i + 1, QPointF(x, y));
            return;
        }
    }
    points.prepend(QPointF(x, y));
}

void TrainingScreen::refreshCurves()
{
    m_curveRefresh->stop();
    m_curvesDirty = false;
    m_sinceCurveRefresh.start();
    const HeldReplot held{m_lossPlot, m_metricPlot};
    m_trainLossCurve->setSamples(m_trainLossPoints);
    m_valLossCurve->setSamples(m_valLossPoints);
    m_trainMetricCurve->setSamples(m_trainMetricPoints);
    m_metricCurve->setSamples(m_metricPoints);
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot}) {
        plot->update();
        plot->replot();
        plot->updateAxes();
    }
}

void TrainingScreen::clearCurves()
{
    m_trainLossPoints.clear();
    m_valLossPoints.clear();
    m_trainMetricPoints.clear();
    m_metricPoints.clear();
    m_iterationEpochs.clear();
    refreshCurves();
    m_evaluationPage->evaluationModel()->clear();
}

void TrainingScreen::sendPendingTasksRequest()
{
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetPendingTasks, QByteArray(), QByteArray::fromStdString(LoginState.token));
}

void TrainingScreen::slotSetQueueData()
{
    const bool connected = m_broker->IsConnected();
    if (!connected && !m_brokerLost) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
        m_brokerLost = true;
        emit signalSetStatusbarLoadingMode(true,
                                           QStringLiteral("Connection to the server is lost - Trying to reconnect"));
        return;
    }
    if (!connected) {
        m_brokerLost = false;
        subscribeBroker();
        m_broker->Connect();
        m_broker->StartConsuming();
        m_broker->SendHeartbeat();
        return;
    }
    sendPendingTasksRequest();
    m_broker->SendHeartbeat();
}

void TrainingScreen::slotBtnReconnectClicked()
{
    if (activeTaskRunning) {
        notify(QStringLiteral("There is already an active task in OxelUI."), 2000);
        return;
    }
    m_reconnect->setEnabled(false);
    emit signalDisplayNotification(QStringLiteral("Getting the active tasks..."), true, -1, QString());
    m_reconnectRequested = true;
    sendPendingTasksRequest();
}

void TrainingScreen::adoptPendingTraining(const std::vector<Http::DtoPendingTask>& pending_tasks)
{
    const auto own = std::find_if(pending_tasks.begin(), pending_tasks.end(), [](const Http::DtoPendingTask& t) {
        return t.user_key == LoginState.user_key;
    });
    // Only the user's first listed task is looked at.
    const bool adoptable = own != pending_tasks.end() && own->type == "train"
        && own->model_type != "anomaly_detection" && own->model_type != "genai";
    m_reconnectRequested = false;
    m_reconnect->setEnabled(true);
    if (!adoptable) {
        notify(QStringLiteral("There are no active training tasks to connect."), 3000);
        return;
    }
    currentTaskKey = own->key;
    emit signalDisplayNotification(QStringLiteral("Getting the training details..."), true, 6000, QString());
    activeTaskRunning = true;
    trainingEpochs = own->epoch;
    if (own->model_type == "detection")
        m_trainingType = TrainingType::Detection;
    else if (own->model_type == "classification")
        m_trainingType = TrainingType::Classification;
    else if (own->model_type == "semseg")
        m_trainingType = TrainingType::SemanticSegmentation;
    applyMetricTexts(m_trainingType);
    trainingImagesetKey = own->imageset_key;
    trainingModelName.clear();
    followTask(FollowedTask::Training);
}

void TrainingScreen::slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks)
{
    // The texts below and the end of a task gone read the curves as
    // received: a list that comes while iterations wait is read after them.
    if (!m_queuedIterations.empty()) {
        m_deferredPendingTasks = std::move(pending_tasks);
        m_pendingTasksDeferred = true;
        return;
    }
    m_pendingTasks = pending_tasks;
    m_pendingListReceived = true;
    if (m_reconnectRequested) {
        adoptPendingTraining(pending_tasks);
        return;
    }

    int position = -1;
    for (int i = 0; i < int(pending_tasks.size()); ++i)
        if (pending_tasks[i].key == currentTaskKey)
            position = i;
    verboseLog(m_taskFinishedGetEvalData ? "taskFinishedGetEvalData true" : "taskFinishedGetEvalData false", 1);

    if (m_taskFinishedGetEvalData && position == -1) {
        // The finished task has left the list: its evaluation is ready.
        m_taskFinishedGetEvalData = false;
        requestEvaluation();
        m_buttonStop->hide();
        if (m_currentTab != 1)
            m_buttonStart->show();
        m_evaluationPollTimer->stop();
        return;
    }
    if (position > 0) {
        if (!m_buttonStop->isHidden()) {
            emit signalSetSessionName(QStringLiteral("Your task in queue : %1").arg(position));
        } else if (m_taskAbortRequested) {
            notify(QStringLiteral("The task cannot be cancled while in queue!"), 3000);
            m_taskAbortRequested = false;
        } else {
            emit signalSetSessionName(QString::fromStdString(activeSession().name));
        }
    } else if (position == 0 && (pending_tasks[0].type == "train" || pending_tasks[0].type == "retrain")) {
        if (pending_tasks[0].status == "Pending") {
            emit signalSetStatusbarLoadingMode(true,
                                               QStringLiteral("Setting up the environment - This may take a while"));
            m_buttonStop->hide();
        } else if (m_trainLossPoints.isEmpty()) {
            if (m_trainingType == TrainingType::AnomalyDetection) {
                emit signalSetStatusbarLoadingMode(true, withModelName(QStringLiteral("Your task is processing")));
                if (int(m_progressFraction * 100) == 99)
                    emit signalDisplayNotification(QStringLiteral("Constructing the final model"), true, -1, QString());
            } else {
                emit signalSetStatusbarLoadingMode(
                    true, withModelName(QStringLiteral("Your task is processing - First epoch is being trained")));
                if (trainingTiling && m_progressFraction == 0)
                    emit signalDisplayNotification(QStringLiteral("Training with tiling in progress"), true, 7000,
                                                   QString());
            }
            m_buttonStop->hide();
        }
    }

    if (position == -1 && activeTaskRunning && !m_taskFinishedGetEvalData) {
        // The task left the list without a finished message (refused,
        // failed or aborted on the server): the following ends here.
        requestEvaluation();
        m_evaluationPollTimer->stop();
        endFollowing();
    }
}

} // namespace oxel_train_gui
