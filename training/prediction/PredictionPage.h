#pragma once
#include "models/wxImageContainer.h"
#include "server/Dto.h"
#include "training/prediction/TrainingWorker.h"

#include <QColor>
#include <QJsonObject>
#include <QStringList>
#include <QVector>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QGraphicsItem;
class QLabel;
class QListWidgetItem;
class QScrollArea;
class QStackedWidget;
class QThread;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class PredictionScene;
class wxBaseGraphicsView;
class wxIconButton;
class wxListWidget;
class wxProgressChart;
class wxToggleButton;
class wxVirtualWizard;
class wxWidgetList;
class PredictionWizardStepOne;
class PredictionWizardStepTwo;
} // namespace oxel_gui

namespace oxel_train_gui {

class PredictionStatsDialog;

// The figures of the statistics dialog over the whole loaded prediction.
struct PredictionFigures
{
    int totalImages = 0;
    int imagesWithPredictions = 0;
    int rois = 0;
    double averageRois = 0;
    QVector<int> buckets{0, 0, 0, 0};
    QStringList classNames;
    QList<double> classCounts;
    QVector<QColor> classColors;
};

// The PREDICTION tab of the training screen: the image list, the viewer of
// the predicted shapes, the list of the predictions of the image shown, the
// prediction wizard, and the arrival of predicted ROIs from the main server.
// The training screen owns it and forwards its signals as its own; the page
// reaches the screen's broker, timers and task buttons only through the
// signals below.
class PredictionPage : public QWidget
{
    Q_OBJECT
public:
    // A page for the third step of the prediction wizard ("Synchronization"),
    // made for the wizard as parent; the factory also connects the page to
    // the wizard and to this page's signals. Without one the wizard has two
    // steps.
    using SyncPageFactory = std::function<QWidget*(oxel_gui::wxVirtualWizard* wizard, PredictionPage* page)>;

    // http: the screen's client (requests 46 and 48, whose replies the screen
    // connects); not owned, outlives the page.
    PredictionPage(Http::HttpConnectionManager& http, QWidget* parent, const SyncPageFactory& syncPage = {});
    ~PredictionPage() override;

    enum OuterPage { PlaceholderPage = 0, ResultsPage = 1 };
    enum CentrePage { ProgressPage = 0, ViewerPage = 1 };
    void showOuterPage(int index);
    void showCentrePage(int index);
    int outerPage() const;
    int centrePage() const;
    // Shows or hides the "With Predictions Only" bar and the "Show ROIs" box.
    void setBottomControlsVisible(bool visible);

    // A prediction task starts: empty lists and counters, "With Predictions
    // Only" off, the progress page with its busy spinner.
    void resetForPrediction();

    // Runs the prediction wizard modally; its finish emits signalStartPrediction.
    void runPredictionWizard();

    // Rows of the PREDICTIONS list for the image in the viewer; false when
    // that image has no local row.
    bool refreshImagePredictions();

    // The worker that stores predictions, on the page's own thread.
    TrainingWorker* worker() const { return m_worker; }
    QThread* workerThread() const { return m_workerThread; }
    // Quits the worker thread and waits for it (the quit sequence); a
    // storing under way is cancelled first.
    void stopWorkerThread();
    // The client that the next results of a pipeline run are asked on: the
    // screen gives each run's results a client of their own.
    void setResultsClient(Http::HttpConnectionManager* http) { m_http = http; }

    // Cancels a storing under way or asked for and waits until the worker has
    // let go of it, with a notice when that takes long; what it stored is
    // rolled back and its result never arrives. For the log-out, before what
    // the storing fills is cleared.
    void stopStoring();

    // Key of the hidden group of the prediction shown; "" when none.
    const std::string& predictionGroupKey() const { return m_predictionGroupKey; }
    void setPredictionGroupKey(const std::string& key) { m_predictionGroupKey = key; }

    // Makes the hidden group of the last prediction an annotation set.
    void saveAsAnnotations();

    // The statistics of the loaded prediction, and the dialog that shows them.
    PredictionFigures predictionFigures() const;
    void showStatistics();
    PredictionStatsDialog* statsDialog() const { return m_statsDialog; }

    // The image count label's text for the current row among the visible rows.
    void updateImageCountLabel();

    // Widgets and state, for the screen and for tests.
    oxel_gui::wxListWidget* imageList() const { return m_imageList; }
    oxel_gui::wxWidgetList* predictionList() const { return m_predictionList; }
    oxel_gui::wxImageContainer* imageContainer() const { return m_imageContainer; }
    oxel_gui::PredictionScene* scene() const { return m_scene; }
    oxel_gui::wxBaseGraphicsView* view() const { return m_view; }
    oxel_gui::wxVirtualWizard* predictionWizard() const { return m_predictionWizard; }
    oxel_gui::wxIconButton* saveResultsButton() const { return m_saveResultsButton; }
    oxel_gui::wxIconButton* statisticsButton() const { return m_statisticsButton; }
    oxel_gui::wxIconButton* previousButton() const { return m_previousButton; }
    oxel_gui::wxIconButton* nextButton() const { return m_nextButton; }
    oxel_gui::wxProgressChart* predictionProgressChart() const { return m_progressChart; }
    oxel_gui::wxToggleButton* withPredictionsOnlyToggle() const { return m_withPredictionsOnly; }
    oxel_gui::wxToggleButton* showRoisToggle() const { return m_showRois; }
    QLabel* imageCountLabel() const { return m_imageCountLabel; }
    QLabel* predictionCountLabel() const { return m_predictionCountLabel; }
    QLabel* informationLabel() const { return m_infoLabel; }
    QWidget* bottomBar() const { return m_bottomBar; }
    QWidget* showRoisBox() const { return m_showRoisBox; }
    QScrollArea* predictionScrollArea() const { return m_predictionScroll; }

    RoiKeyMap detection_roi_map;
    RoiKeyMap custom_info_map;
    std::unordered_map<std::string, QJsonObject> imageClassResults;
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<QJsonObject>>> imageRoiResults;
    std::unordered_map<std::string, std::string> imageInfoTexts;
    std::set<std::string> imagesWithPredictions;
    bool pipelinePrediction = false;

signals:
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void signalJobInProgress(bool state);
    void signalSetSessionName(QString name);
    // Hands predicted ROIs to the worker that stores them, with what the
    // storing needs of the prediction context, by value.
    void signalSetPrediction(std::vector<DtoPredictionRoi> rois, oxel_train_gui::PredictionJob job);
    // The wizard finished: the screen starts the "pred" task.
    void signalStartPrediction();
    // To the screen: stop consuming broker messages (and remove the queues).
    void signalStopBroker(bool removeQueues);
    // To the screen: a task runs (start hidden, stop shown) or its results
    // are being fetched (stop hidden).
    void signalTaskButtonsRunning(bool running);
    // To the screen: a pipeline result is loaded; stop the pending-task poll.
    void signalPipelineResultsLoading();
    // The worker's storing progress (0..1), for the screen's task buttons.
    void signalPredictionProgress(double percent);
    // The display is complete: the screen runs its completion of a prediction
    // (viewer page, bottom controls, buttons); hasRois tells whether
    // anything was predicted.
    void signalPredictionDisplayed(bool hasRois);

public slots:
    void slotGetPredictedRois(std::vector<DtoPredictionRoi> rois);
    void slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key);
    void slotImageSelected(QListWidgetItem* current);
    void slotShowPreviousImage();
    void slotShowNextImage();
    void slotWithPredictionsOnly(bool on);
    void slotShowRois(bool on);
    void slotPredictionRowSelected();
    void slotShapeSelected(QGraphicsItem* item);
    // The stored prediction arrives from the worker.
    void loadPredictionRois(QMap<QString, QList<QList<QPointF>>> imageRoisMap, std::vector<DtoPredictionRoi> rois,
                            std::string prediction_key, bool predGroup);

private:
    // Empty image and prediction lists, both counters "0", the progress page.
    void showEmptyResults();
    void buildPage();
    void buildWizard(const SyncPageFactory& syncPage);
    QWidget* buildPlaceholder();
    QWidget* buildLeftPanel();
    QWidget* buildCentre();
    QWidget* buildRightPanel();
    void showNeighbour(bool next);
    void notify(const QString& text, bool progress, int duration);
    void startWorkerThread();
    // The worker's result: taken when it is of the current run.
    void onPredictionStored(const QMap<QString, QList<QList<QPointF>>>& imageRoisMap,
                            const std::vector<DtoPredictionRoi>& rois, const std::string& prediction_key, bool predGroup,
                            const oxel_train_gui::StoredPredictionPtr& stored);

    Http::HttpConnectionManager* m_http;
    QStackedWidget* m_outer = nullptr;
    QStackedWidget* m_centre = nullptr;
    oxel_gui::wxListWidget* m_imageList = nullptr;
    oxel_gui::wxWidgetList* m_predictionList = nullptr;
    oxel_gui::PredictionScene* m_scene = nullptr;
    oxel_gui::wxBaseGraphicsView* m_view = nullptr;
    oxel_gui::wxImageContainer* m_imageContainer = nullptr;
    oxel_gui::wxVirtualWizard* m_predictionWizard = nullptr;
    // The same wizard while it exists: its Qt parent is the page's owner,
    // which may delete it before the page.
    QPointer<QWidget> m_wizardAlive;
    QLabel* m_wizardDimmer = nullptr;
    oxel_gui::wxIconButton* m_saveResultsButton = nullptr;
    oxel_gui::wxIconButton* m_statisticsButton = nullptr;
    oxel_gui::wxIconButton* m_previousButton = nullptr;
    oxel_gui::wxIconButton* m_nextButton = nullptr;
    oxel_gui::wxProgressChart* m_progressChart = nullptr;
    oxel_gui::wxToggleButton* m_withPredictionsOnly = nullptr;
    oxel_gui::wxToggleButton* m_showRois = nullptr;
    QLabel* m_imageCountLabel = nullptr;
    QLabel* m_predictionCountLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QWidget* m_bottomBar = nullptr;
    QWidget* m_showRoisBox = nullptr;
    QScrollArea* m_predictionScroll = nullptr;
    QThread* m_workerThread = nullptr;
    TrainingWorker* m_worker = nullptr;
    // Numbers the storings; a result of an earlier one changes nothing.
    int m_run = 0;
    std::string m_predictionGroupKey;
    PredictionStatsDialog* m_statsDialog = nullptr;
};

} // namespace oxel_train_gui
