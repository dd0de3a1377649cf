#pragma once
#include "server/DtoModels.h"
#include "server/ParseIteration.h"
#include "shell/ScreenInterface.h"

#include <QElapsedTimer>
#include <QModelIndex>
#include <QPointF>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Mbroker;
class QLabel;
class QPushButton;
class QStackedWidget;
class QThread;
class QVBoxLayout;
class QwtPlot;
class QwtPlotCurve;
class SftpClient;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class TrainingHyperparameterSelection;
class TrainingPopupDialog;
class TrainingSetModelName;
class wxButtonGreen;
class wxButtonRed;
class wxCheckBox;
class wxDialogImageInput;
class wxIconButton;
class wxSFTPCredentialsDialog;
class wxTextButton;
class wxToolTip;
class wxVirtualWizard;
enum class TrainingArchitecture : int;
}

namespace oxel_train_gui {

class EvaluationPage;
class PredictionPage;
class TrainingWorker;

// Makes the prediction wizard's "Synchronization" step (PredictionPage::SyncPageFactory).
using PredictionSyncPageFactory = std::function<QWidget*(oxel_gui::wxVirtualWizard* wizard, PredictionPage* page)>;

// The "Training" screen: STATUS (progress and the loss and metric curves of
// the followed training), EVALUATION and PREDICTION tabs, the start and stop
// buttons, the server URL dialog, its own HTTP client, SFTP client and broker
// consumer, and a worker on a thread of its own.
class TrainingScreen : public TrainingScreenBase
{
    Q_OBJECT
public:
    // syncPage: the prediction wizard's third step (two steps without it).
    explicit TrainingScreen(QWidget* parent, const PredictionSyncPageFactory& syncPage = {});
    ~TrainingScreen() override;

    // Port of the screen's SFTP connections (the platform's is fixed; tests
    // use their own server).
    static int& sftpPort();

    int currentTab() const { return m_currentTab; }
    int trainingType() const { return m_trainingType; }
    int plotStep() const { return m_plotStep; }
    double lossAxisMax() const { return m_lossAxisMax; }
    bool reconnectRequested() const { return m_reconnectRequested; }

    Http::HttpConnectionManager* httpClient() const { return m_client; }
    SftpClient* sftpClient() const { return m_sftp.get(); }
    Mbroker* broker() const { return m_broker.get(); }
    // The prediction-storing worker and its thread live in the PREDICTION page.
    QThread* workerThread() const;
    TrainingWorker* worker() const;
    PredictionPage* predictionPage() const { return m_predictionPage; }
    QTimer* queuePollTimer() const { return m_queuePollTimer; }
    QTimer* evaluationPollTimer() const { return m_evaluationPollTimer; }
    QTimer* clearMessagesTimer() const { return m_clearMessagesTimer; }

    oxel_gui::wxTextButton* titleButton() const { return m_title; }
    oxel_gui::wxIconButton* reconnectButton() const { return m_reconnect; }
    // Opens the SFTP credentials form (user name, password, target path).
    QPushButton* sftpCredentialsButton() const { return m_sftpCredentials; }
    oxel_gui::wxButtonGreen* startButton() const { return m_buttonStart; }
    oxel_gui::wxButtonRed* stopButton() const { return m_buttonStop; }
    oxel_gui::wxTextButton* tabButton(int tab) const { return m_tabs[tab]; }
    QStackedWidget* pages() const { return m_pages; }
    QwtPlot* lossPlot() const { return m_lossPlot; }
    QwtPlot* metricPlot() const { return m_metricPlot; }
    QwtPlotCurve* trainLossCurve() const { return m_trainLossCurve; }
    QwtPlotCurve* valLossCurve() const { return m_valLossCurve; }
    QwtPlotCurve* trainMetricCurve() const { return m_trainMetricCurve; }
    QwtPlotCurve* metricCurve() const { return m_metricCurve; }
    oxel_gui::wxCheckBox* trainingLegendBox() const { return m_trainingBox; }
    oxel_gui::wxCheckBox* validationLegendBox() const { return m_validationBox; }
    oxel_gui::wxDialogImageInput* serverUrlDialog() const { return m_urlDialog; }
    oxel_gui::TrainingPopupDialog* errorPopup() const { return m_errorPopup; }
    oxel_gui::TrainingHyperparameterSelection* hyperparameterStep() const { return m_hyperparameters; }

    // The training wizard, its pages in their first order (position 1 is
    // the roadmap) and the overlay that darkens it while a page asks.
    enum WizardStep {
        RoadmapStep = 1, ScenarioStep, TypeStep, ModelStep, ImagesetStep, AnnotationSetStep, StateDistributionStep,
        ArchitectureStep, ModelNameStep, ParametersStep, SynchronizationStep
    };
    oxel_gui::wxVirtualWizard* trainingWizard() const { return m_trainingWizard; }
    QWidget* wizardStep(WizardStep step) const { return m_wizardSteps.at(step - 1).first; }
    QLabel* wizardOverlay() const { return m_wizardOverlay; }
    // Builds and sends the add-task request of a training ("train") or a
    // prediction ("pred"); false when the start was refused.
    bool startTask(const std::string& operation);

    // Following a task after its add-task request was sent (training/TrainingFollow.cpp).
    // The kind of the followed task decides how its end is read, whatever tab is shown.
    enum class FollowedTask { None, Training, Prediction };
    FollowedTask followedTask() const { return m_followedTask; }
    // Follows the task of currentTaskKey: job flags, empty curves (a
    // training), task buttons, broker consumer and the 5000 ms poll.
    void followTask(FollowedTask kind);
    // The metric texts of a training type on the STATUS and EVALUATION pages.
    void applyMetricTexts(int type);
    void setTrainingType(int type) { m_trainingType = type; }
    void setPlotStep(int step) { m_plotStep = step; }
    const std::vector<Http::DtoIteration>& iterations() const { return m_iterations; }
    const std::vector<Http::DtoPendingTask>& pendingTasks() const { return m_pendingTasks; }
    const QVector<QPointF>& trainLossPoints() const { return m_trainLossPoints; }
    const QVector<QPointF>& valLossPoints() const { return m_valLossPoints; }
    const QVector<QPointF>& metricPoints() const { return m_metricPoints; }
    double progressFraction() const { return m_progressFraction; }
    bool brokerLost() const { return m_brokerLost; }
    bool taskAbortRequested() const { return m_taskAbortRequested; }
    bool taskFinishedGetEvalData() const { return m_taskFinishedGetEvalData; }
    bool finishOnLastIteration() const { return m_finishOnLastIteration; }
    EvaluationPage* evaluationPage() const { return m_evaluationPage; }
    // Keeps a curve's points sorted by x with one point per x.
    static void upsertCurvePoint(QVector<QPointF>& points, double x, double y);
    void updatePlots(const Http::DtoIteration& iteration);
    void clearCurves();
    // Iteration messages received and not yet applied.
    size_t queuedIterationCount() const { return m_queuedIterations.size(); }

public slots:
    void showTab(int index) override;
    void slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key) override;
    void slotBtnStartButtonClicked() override;
    void slotAbortProgress() override;
    void slotOnApplicationQuit() override;

    void slotBtnTabClicked();
    // The prediction wizard finished: the PREDICTION page waits for results.
    void slotStartPrediction();
    // The training wizard finished: the "train" task starts and is followed.
    void slotStartTraining();
    void slotAddTaskCompleted(bool result);
    // The roadmap page chose a first training (false) or a fine-tuning.
    void applyRoadmapChoice(bool fineTuning);
    // The PREDICTION page shows a finished prediction; hasRois tells whether
    // anything was predicted.
    void slotCompletePrediction(bool hasRois);
    void slotBtnShowIpDialog();
    // The SFTP user, password and target path form, tested against and
    // saved for the screen's SFTP server.
    void slotShowSftpCredentialsDialog();

    // The training defaults of the type and architecture choices.
    void applyDetectionDefaults();
    void applyClassificationDefaults();
    void applySemanticSegmentationDefaults();
    void applyAnomalyDefaults();
    void applyArchitectureDefaults(oxel_gui::TrainingArchitecture arch);
    // Instance segmentation is not offered: a notice, nothing set.
    void refuseInstanceSegmentation();

    void slotIterationMessage(std::string msg);
    void slotSetQueueData();
    void slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks);
    void slotBtnReconnectClicked();
    void slotTaskFinishedMessage(std::string msg);
    void slotBtnStopButtonClicked();
    void slotAbortTaskCompleted();
    void slotClearMessages();
    void slotGetEvaluationDataAfterTraining();
    void slotGetDatasetEvaluationResults(std::vector<Http::DtoDatasetEvaluationResult> dataset_eval_results);
    void slotAnnotateImage(QModelIndex index);
    // The EVALUATION tab's save button: the listed images go into a new
    // "_eval" imageset, copied by the worker while the screen is locked.
    void slotSaveMispredictions();
    void slotMispredictionsSaved(int result);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createTitleBar();
    void createTabBar();
    void createPages(const PredictionSyncPageFactory& syncPage);
    void createStatusPage();
    void createDialogs();
    void createTrainingWizard();
    void showWizardOverlay(bool show);
    // Request 42 failed: the task never started, so nothing is followed.
    void endRefusedTask(const std::string& message);
    void refuseStart(const QString& message, const char* consoleLine);
    void subscribeBroker();
    void createEvaluationPage();
    void connectFollowing();
    // Buttons back, lock and job released, broker stopped, poll stopped.
    void endFollowing();
    void requestEvaluation();
    void sendPendingTasksRequest();
    void adoptPendingTraining(const std::vector<Http::DtoPendingTask>& pending_tasks);
    void refreshCurves();
    // Applies queued iteration messages in arrival order: for about one
    // slice of the loop (budgetNs), or all of them (budgetNs < 0).
    void applyQueuedIterations(qint64 budgetNs = -1);
    void applyIteration(const std::string& msg);
    // The progress texts of the last applied iteration, once per slice.
    void showIterationStatus();
    // The kind whose end a message or reply stands for.
    FollowedTask endingKind() const;
    void finishTraining(const std::string& msg);
    void finishPrediction();
    void showTrainingEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results);
    void showPredictionEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results);
    void connectPredictionPage();
    void connectSftpClient();
    void stopWorkerThread();
    void setCommandButtonsEnabled(bool enabled);
    void onHttpError(const std::string& message);
    void onSshError(const QString& error);
    void notify(const QString& text, int duration);
    void applyTypeDefaults(int epochs, int resolution, double learningRate, double momentum, double weightDecay);

    QVBoxLayout* m_layout = nullptr;
    int m_currentTab = 0;
    int m_trainingType = 0;
    bool m_reconnectRequested = false;
    bool m_taskAbortRequested = false;
    bool m_taskFinishedGetEvalData = false;
    bool m_finishOnLastIteration = false;
    bool m_brokerLost = false;
    bool m_pipelinePrediction = false;
    bool m_savingMispredictions = false;
    int m_plotStep = 100;
    double m_lossAxisMax = 5.0;
    double m_progressFraction = 0.0;
    std::vector<Http::DtoIteration> m_iterations;
    std::vector<Http::DtoPendingTask> m_pendingTasks;

    oxel_gui::wxTextButton* m_title = nullptr;
    oxel_gui::wxIconButton* m_reconnect = nullptr;
    oxel_gui::wxToolTip* m_reconnectTip = nullptr;
    QPushButton* m_sftpCredentials = nullptr;
    oxel_gui::wxButtonGreen* m_buttonStart = nullptr;
    oxel_gui::wxButtonRed* m_buttonStop = nullptr;
    oxel_gui::wxTextButton* m_tabs[3] = {};
    QStackedWidget* m_pages = nullptr;
    QWidget* m_statusPage = nullptr;
    EvaluationPage* m_evaluationPage = nullptr;
    PredictionPage* m_predictionPage = nullptr;
    oxel_gui::wxCheckBox* m_trainingBox = nullptr;
    oxel_gui::wxCheckBox* m_validationBox = nullptr;
    QwtPlot* m_lossPlot = nullptr;
    QwtPlot* m_metricPlot = nullptr;
    QwtPlotCurve* m_trainLossCurve = nullptr;
    QwtPlotCurve* m_valLossCurve = nullptr;
    QwtPlotCurve* m_trainMetricCurve = nullptr;
    QwtPlotCurve* m_metricCurve = nullptr;
    QVector<QPointF> m_trainLossPoints;
    QVector<QPointF> m_valLossPoints;
    QVector<QPointF> m_trainMetricPoints;
    QVector<QPointF> m_metricPoints;
    oxel_gui::wxDialogImageInput* m_urlDialog = nullptr;
    oxel_gui::TrainingPopupDialog* m_errorPopup = nullptr;
    oxel_gui::TrainingHyperparameterSelection* m_hyperparameters = nullptr;
    oxel_gui::wxVirtualWizard* m_trainingWizard = nullptr;
    std::vector<std::pair<QWidget*, QString>> m_wizardSteps;
    oxel_gui::TrainingSetModelName* m_modelNameStep = nullptr;
    QLabel* m_wizardOverlay = nullptr;
    // Request 42 goes through a client of its own, so that its failure is
    // told apart from the screen's other requests.
    Http::HttpConnectionManager* m_taskClient = nullptr;

    Http::HttpConnectionManager* m_client = nullptr;
    std::unique_ptr<SftpClient> m_sftp;
    bool m_sftpStarted = false;
    std::shared_ptr<Mbroker> m_broker;
    QTimer* m_queuePollTimer = nullptr;
    QTimer* m_evaluationPollTimer = nullptr;
    QTimer* m_clearMessagesTimer = nullptr;
    // Redraws the curves once after a run of iteration messages.
    QTimer* m_curveRefresh = nullptr;
    bool m_curvesDirty = false;
    QElapsedTimer m_sinceCurveRefresh;
    // Iteration messages wait here and are applied a slice per timer tick,
    // so that a burst never holds the event loop.
    std::deque<std::string> m_queuedIterations;
    QTimer* m_iterationDrain = nullptr;
    bool m_applyingIterations = false;
    // The pending-task list that came while iterations were queued.
    std::vector<Http::DtoPendingTask> m_deferredPendingTasks;
    bool m_pendingTasksDeferred = false;
    // An applied iteration whose progress texts are not shown yet.
    bool m_iterationStatusDue = false;
    int m_lastIterationEpoch = 0;
    // The kind of the task followed last; kept after its end so that its
    // late replies are still read as such.
    FollowedTask m_followedTask = FollowedTask::None;
    // A pending-task list arrived since the following started.
    bool m_pendingListReceived = false;
    // Distinct epochs of the followed training's iteration messages.
    std::set<int> m_iterationEpochs;
};

} // namespace oxel_train_gui
