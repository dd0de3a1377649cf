/*
 * Shows the results of a prediction run: an image list, a viewer and a list of predicted classes,
 * plus the wizard that sets a run up. Predicted ROIs arrive in slotGetPredictedRois and go by
 * queued signal to a TrainingWorker on its own thread, which answers through onPredictionStored;
 * loadPredictionRois then fills the viewer and the image list. Selecting an image reads its ROIs
 * back from the store and pairs them with the result maps. The counter m_run ties an answer to its
 * request, so results of a stopped or superseded run are dropped. Widgets and the page's maps are
 * touched on the GUI thread only.
 */
#include "training/prediction/PredictionPage.h"

#include "annotation/canvas/IShape.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "core/Fonts.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "models/PredictionContext.h"
#include "models/PredictionItem.h"
#include "models/PredictionScene.h"
#include "models/PredictionWizardStepOne.h"
#include "models/PredictionWizardStepTwo.h"
#include "server/HttpClient.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "training/prediction/PredictionStatsDialog.h"
#include "training/prediction/StateDistribution.h"
#include "shell/ShellState.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxProgress.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxToolTip.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <iostream>
#include <memory>

namespace oxel_train_gui {

namespace {

const QString kScrollBarStyle = QStringLiteral(
    "QScrollBar:vertical { background: #1a1d21; width: 10px; margin: 0px; }"
    "QScrollBar::handle:vertical { background: #4a4d52; border-radius: 5px; min-height: 20px; }"
    "QScrollBar::handle:vertical:hover { background: #6a6d72; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar:horizontal { background: #1a1d21; height: 10px; margin: 0px; }"
    "QScrollBar::handle:horizontal { background: #4a4d52; border-radius: 5px; min-width: 20px; }"
    "QScrollBar::handle:horizontal:hover { background: #6a6d72; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }");

// The style is set only when it is not empty, so a label made without one keeps the rules it
// inherits from its parents.
QLabel* interLabel(const QString& text, int pointSize, int weight, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    label->setFont(font);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QWidget* headerBar(QWidget* parent, int minHeight)
{
    auto* bar = new QWidget(parent);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setMinimumHeight(minHeight);
    bar->setStyleSheet(QStringLiteral("background-color: #1a1d21"));
    return bar;
}

oxel_gui::wxToggleButton* makeToggle(QWidget* parent)
{
    return new oxel_gui::wxToggleButton(parent, QSize(48, 24), QColor("#222529"), QColor("#43bd43"),
                                        QColor("#505255"));
}

// A failing store counts as "not there": the exception is logged and false is returned, so callers
// need no handler of their own. The record is owned by the caller of getImagesetByKey, hence the
// temporary unique_ptr that frees it after the null test.
bool imagesetRowExists(const std::string& key)
{
    try {
        return std::unique_ptr<ImagesetRecord>(getImagesetByKey(key)) != nullptr;
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return false;
    }
}

} // namespace

// The order matters. The page and the wizard are built first because the later calls and the
// worker's connections use their widgets, such as m_progressChart in the progress handler. The
// worker thread comes last, so it cannot report to a half-built page.
PredictionPage::PredictionPage(Http::HttpConnectionManager& http, QWidget* parent, const SyncPageFactory& syncPage)
    : QWidget(parent), m_http(&http)
{
    buildPage();
    buildWizard(syncPage);
    m_statsDialog = new PredictionStatsDialog(this);
    showOuterPage(PlaceholderPage);
    setBottomControlsVisible(false);
    startWorkerThread();
}

// The worker is stopped before any widget goes, since its signals end in handlers that use them.
// m_wizardAlive is a guarded pointer: if the wizard's Qt parent has already deleted it, data()
// gives null and the delete does nothing, whereas m_predictionWizard would still hold the old
// address.
PredictionPage::~PredictionPage()
{
    stopWorkerThread();
    // The wizard belongs to the page even where its Qt parent is another.
    delete m_wizardAlive.data();
    m_predictionWizard = nullptr;
}

// Sets up the two-way link with the worker. Signals between objects of different threads are
// queued by Qt, so onSetPrediction runs on the worker thread and the answers run on the page's
// thread. The meta types are registered first because queued arguments of custom types need them.
void PredictionPage::startWorkerThread()
{
    TrainingWorker::registerMetaTypes();
    m_workerThread = new QThread(this);
    // Made without a parent: Qt refuses to move an object that has one to another thread.
    // Ownership therefore stays with the page, and stopWorkerThread deletes it by hand.
    m_worker = new TrainingWorker();
    m_worker->moveToThread(m_workerThread);
    connect(this, &PredictionPage::signalSetPrediction, m_worker, &TrainingWorker::onSetPrediction);
    connect(m_worker, &TrainingWorker::predictionIsReady, this, &PredictionPage::onPredictionStored);
    // The page is passed as the context object, so this runs on the GUI thread although the worker
    // emits the signal. The first percentage ends the busy animation started by resetForPrediction
    // or buildCentre; later calls only move the value.
    connect(m_worker, &TrainingWorker::predictionProgress, this, [this](double percent) {
        m_progressChart->stopBusy();
        m_progressChart->setValue(percent);
        emit signalPredictionProgress(percent);
    });
    connect(m_worker, &TrainingWorker::signalRequestLockScreen, this, &PredictionPage::signalRequestLockScreen);
    connect(m_worker, &TrainingWorker::signalDisplayNotification, this, &PredictionPage::signalDisplayNotification);
    connect(m_worker, &TrainingWorker::signalHideNotification, this, &PredictionPage::signalHideNotification);
    m_workerThread->start(QThread::InheritPriority);
}

// Ends the worker for good and may be called when it was never started or has already ended, as
// the null test returns early. The calling thread blocks until the worker's current slot has
// returned.
void PredictionPage::stopWorkerThread()
{
    if (!m_workerThread)
        return;
    // Makes an answer that is already queued for the page fail the run test in onPredictionStored.
    ++m_run;
    // Set before quit, which only ends the event loop once the running slot returns. Without the
    // request, wait would last until the whole storing is done.
    m_worker->cancelRequested = true;
    m_workerThread->quit();
    m_workerThread->wait();
    // Its thread has ended, so nothing runs in the worker any more.
    delete m_worker;
    m_worker = nullptr;
    // Only the pointer is cleared here; the thread object is a child of the page and is deleted
    // with it.
    m_workerThread = nullptr;
}

void PredictionPage::showOuterPage(int index)
{
    m_outer->setCurrentIndex(index);
}

void PredictionPage::showCentrePage(int index)
{
    m_centre->setCurrentIndex(index);
}

// Leaves the page in the state "results expected": both lists empty, both counters at 0 and the
// progress view in the middle. The centre page is switched first, so the results page does not
// appear with the former image still in it.
void PredictionPage::showEmptyResults()
{
    m_imageList->clearItems();
    m_predictionList->clear();
    m_imageCountLabel->setText(QStringLiteral("0"));
    m_predictionCountLabel->setText(QStringLiteral("0"));
    showCentrePage(ProgressPage);
    showOuterPage(ResultsPage);
}

// Prepares the page for a new run. Saving and statistics are hidden because they would still refer
// to the previous run, whose maps and group key are replaced only when the new result arrives.
void PredictionPage::resetForPrediction()
{
    imagesWithPredictions.clear();
    m_withPredictionsOnly->setChecked(false);
    showEmptyResults();
    m_saveResultsButton->hide();
    m_statisticsButton->hide();
    m_progressChart->startBusy();
}

int PredictionPage::outerPage() const
{
    return m_outer->currentIndex();
}

int PredictionPage::centrePage() const
{
    return m_centre->currentIndex();
}

// Switches the filter bar under the image list and the "Show ROIs" box under the prediction list
// together, as both make sense only with results on display.
void PredictionPage::setBottomControlsVisible(bool visible)
{
    m_bottomBar->setVisible(visible);
    m_showRoisBox->setVisible(visible);
}

// Builds the outer stack with two pages. Pages are later chosen by index, so the order of the
// addWidget calls has to agree with PlaceholderPage and ResultsPage. The centre is built before
// the right panel, whose "Show ROIs" toggle acts on the image container made there.
void PredictionPage::buildPage()
{
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // Qt draw it.
    setAttribute(Qt::WA_StyledBackground);
    // A rule without a selector also reaches the child widgets, which is why the side panels and
    // header bars below set backgrounds of their own.
    setStyleSheet(QStringLiteral("background-color: #1a1d21;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outer = new QStackedWidget(this);
    layout->addWidget(m_outer);
    m_outer->addWidget(buildPlaceholder());

    auto* results = new QWidget(m_outer);
    auto* row = new QHBoxLayout(results);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(buildLeftPanel());
    // The stretch of 1 gives the spare width to the viewer; the side panels have none and stay
    // between 300 and 400 pixels.
    row->addWidget(buildCentre(), 1);
    row->addWidget(buildRightPanel());
    m_outer->addWidget(results);
}

QWidget* PredictionPage::buildPlaceholder()
{
    auto* page = new QWidget(m_outer);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* icon = new oxel_gui::wxIconButton(page, *IconRegistry::instance()->trendingUpBigIcon(), 0, QSize(80, 80));
    icon->setFlat(true);
    icon->setFixedSize(80, 80);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* label = interLabel(QStringLiteral("No Prediction in Progress"), 12, QFont::Medium,
                             QStringLiteral("color:white; text-align: center;"), page);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

// Creates the image list, its counter and the filter toggle. It needs m_outer only through the
// page's layout, but m_imageList and m_withPredictionsOnly must exist before any of the reset
// methods run.
QWidget* PredictionPage::buildLeftPanel()
{
    auto* panel = new QWidget(this);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(400);
    panel->setStyleSheet(QStringLiteral("background-color: #222529"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget* header = headerBar(panel, 48);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->addWidget(interLabel(QStringLiteral("IMAGE LIST"), 10, QFont::Medium, QStringLiteral("color: white;"), header));
    headerRow->addStretch();
    m_imageCountLabel = interLabel(QStringLiteral("0"), 10, QFont::Medium, QStringLiteral("color: white;"), header);
    headerRow->addWidget(m_imageCountLabel);
    column->addWidget(header);
    column->addSpacing(4);

    m_imageList = new oxel_gui::wxListWidget(panel);
    m_imageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_imageList->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; color: white; border: none; }"
                       "QListWidget::item { height: 50px; padding-left: 15px; padding-right: 15px; color: white; }"
                       "QListWidget::item:selected { background: rgba(5, 118, 185, 0.15); color: rgb(87, 199, 87); }"
                       "QListWidget::item:hover { background: rgba(5, 118, 185, 0.15); color: white; }") +
        kScrollBarStyle);
    column->addWidget(m_imageList, 1);
    column->addSpacing(4);

    m_bottomBar = headerBar(panel, 54);
    auto* bottomRow = new QHBoxLayout(m_bottomBar);
    bottomRow->setContentsMargins(4, 4, 8, 4);
    bottomRow->addWidget(interLabel(QStringLiteral("With Predictions Only"), 8, QFont::Normal,
                                    QStringLiteral("color: rgb(189,189,189);"), m_bottomBar));
    bottomRow->addStretch();
    m_withPredictionsOnly = makeToggle(m_bottomBar);
    // Set before the signal is connected below, so the initial state does not run the filter slot
    // while the page is still being built.
    m_withPredictionsOnly->setChecked(false);
    bottomRow->addWidget(m_withPredictionsOnly);
    column->addWidget(m_bottomBar);

    // The signal also carries the previous item, which is dropped here. Changes made by code
    // arrive the same way as clicks, so setCurrentRow and setCurrentItem load an image too.
    connect(m_imageList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { slotImageSelected(current); });
    connect(m_withPredictionsOnly, &oxel_gui::wxToggleButton::buttonToggled, this,
            &PredictionPage::slotWithPredictionsOnly);
    return panel;
}

// Builds the inner stack: the progress view first, the image viewer second. showCentrePage selects
// by index, so this order has to match the page constants.
QWidget* PredictionPage::buildCentre()
{
    m_centre = new QStackedWidget(this);

    auto* progress = new QWidget(m_centre);
    auto* column = new QVBoxLayout(progress);
    column->addStretch();
    auto* icon = new oxel_gui::wxIconButton(progress, *IconRegistry::instance()->trendingUpBigHoverIcon(), 0, QSize(80, 80));
    icon->setFlat(true);
    icon->setFixedSize(80, 80);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(interLabel(QStringLiteral("Prediction in Progress"), 10, QFont::Medium,
                                 QStringLiteral("color: white;"), progress),
                      0, Qt::AlignHCenter);
    auto* waitRow = new QHBoxLayout();
    waitRow->setSpacing(13);
    waitRow->addStretch();
    m_progressChart = new oxel_gui::wxProgressChart(46, progress);
    m_progressChart->startBusy();
    waitRow->addWidget(m_progressChart);
    waitRow->addWidget(interLabel(QStringLiteral("Please Wait..."), 10, QFont::Medium, QStringLiteral("color: white;"), progress));
    waitRow->addStretch();
    column->addLayout(waitRow);
    column->addSpacing(15);
    column->addStretch();
    m_centre->addWidget(progress);

    auto* viewerPage = new QWidget(m_centre);
    auto* viewerColumn = new QVBoxLayout(viewerPage);
    // Starts empty and hidden; refreshImagePredictions shows it only for images that have a text
    // in imageInfoTexts, so no blank line is left above the viewer.
    m_infoLabel = interLabel(QString(), 9, QFont::Normal, QStringLiteral("color: gray;"), viewerPage);
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->hide();
    viewerColumn->addWidget(m_infoLabel);
    auto* viewerRow = new QHBoxLayout();
    m_previousButton = new oxel_gui::wxIconButton(viewerPage, *IconRegistry::instance()->chevronLeftIcon(), 4, QSize(42, 42));
    m_nextButton = new oxel_gui::wxIconButton(viewerPage, *IconRegistry::instance()->chevronRightIcon(), 4, QSize(42, 42));
    // The scene is owned by the page, not by the view. It has to exist before the view that shows
    // it and is also used directly to select ROIs from the prediction list.
    m_scene = new oxel_gui::PredictionScene(this);
    m_view = new oxel_gui::wxBaseGraphicsView(m_scene, nullptr);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(kScrollBarStyle + QStringLiteral("QAbstractScrollArea::corner { background: #1a1d21; }"));
    m_imageContainer = new oxel_gui::wxImageContainer(m_view, viewerPage);
    // Handed over by address. The code clears and refills this same map object for each run, so
    // the pointer stays valid and needs no new call when results change.
    m_imageContainer->setCustomInfoMap(&custom_info_map);
    m_imageContainer->setThreshold(0);
    viewerRow->addWidget(m_previousButton);
    viewerRow->addWidget(m_imageContainer, 1);
    viewerRow->addWidget(m_nextButton);
    viewerColumn->addLayout(viewerRow, 1);
    m_centre->addWidget(viewerPage);

    connect(m_previousButton, &QPushButton::clicked, this, &PredictionPage::slotShowPreviousImage);
    connect(m_nextButton, &QPushButton::clicked, this, &PredictionPage::slotShowNextImage);
    connect(m_scene, &oxel_gui::PredictionScene::selected, this, &PredictionPage::slotShapeSelected);
    // Reports rows that could not be stored while an image is shown. The notice stays for 8
    // seconds, and slotImageSelected takes care not to hide it early.
    connect(m_imageContainer, &oxel_gui::wxImageContainer::rowsNotStored, this,
            [this](const QString& message) { notify(message, false, 8000); });
    return m_centre;
}

// Creates the prediction list with its header buttons and the "Show ROIs" box. The list sits in a
// holder widget with a stretch below it, so a few rows stay at the top instead of spreading over
// the height of the scroll area.
QWidget* PredictionPage::buildRightPanel()
{
    auto* panel = new QWidget(this);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(400);
    panel->setStyleSheet(QStringLiteral("background-color: #222529"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    QWidget* header = headerBar(panel, 48);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->addWidget(interLabel(QStringLiteral("PREDICTIONS"), 10, QFont::Normal, QStringLiteral("color: white;"), header));
    headerRow->addSpacing(5);
    m_saveResultsButton = new oxel_gui::wxIconButton(header, *IconRegistry::instance()->saveIcon(), 1, QSize(24, 24));
    m_saveResultsButton->setFixedSize(15, 15);
    m_saveResultsButton->setStyleSheet(
        QStringLiteral("QPushButton{color: white;} QPushButton:hover{background-color: rgba(67, 189, 67, 255);}"));
    m_saveResultsButton->setToolTipWidget(
        new oxel_gui::wxToolTip(QStringLiteral("Save Results "), QStringLiteral("Save Predictions as Annotations"), this, true));
    headerRow->addWidget(m_saveResultsButton);
    headerRow->addSpacing(5);
    m_statisticsButton = new oxel_gui::wxIconButton(header, QStringLiteral(":/Icons/Assets/Icons/Training/ic_stats.svg"), 1,
                                                    QSize(20, 20));
    m_statisticsButton->setFixedSize(18, 18);
    m_statisticsButton->setStyleSheet(
        QStringLiteral("QPushButton{color: white;} QPushButton:hover{background-color: rgba(67,189,67,255);}"));
    m_statisticsButton->setToolTipWidget(new oxel_gui::wxToolTip(
        QStringLiteral("Prediction Statistics"), QStringLiteral("View image and class distribution stats"), this, true));
    headerRow->addWidget(m_statisticsButton);
    headerRow->addStretch();
    m_predictionCountLabel = interLabel(QStringLiteral("0"), 10, QFont::Normal, QStringLiteral("color: white;"), header);
    headerRow->addWidget(m_predictionCountLabel);
    column->addWidget(header);

    m_predictionScroll = new QScrollArea(panel);
    m_predictionScroll->setContentsMargins(5, 30, 5, 0);
    m_predictionScroll->setWidgetResizable(true);
    m_predictionScroll->setFrameShape(QFrame::NoFrame);
    m_predictionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_predictionScroll->setStyleSheet(kScrollBarStyle);
    auto* holder = new QWidget(m_predictionScroll);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    m_predictionList = new oxel_gui::wxWidgetList(holder);
    holderColumn->addWidget(m_predictionList);
    holderColumn->addStretch();
    m_predictionScroll->setWidget(holder);
    column->addWidget(m_predictionScroll, 1);
    column->addSpacing(20);

    m_showRoisBox = new QWidget(panel);
    m_showRoisBox->setFixedHeight(60);
    auto* boxRow = new QHBoxLayout(m_showRoisBox);
    boxRow->addWidget(interLabel(QStringLiteral("Show ROIs"), 8, QFont::Normal,
                                 QStringLiteral("color:rgb(189,189,189); text-align: center;"), m_showRoisBox));
    boxRow->addStretch();
    m_showRois = makeToggle(m_showRoisBox);
    // On from the start and set before the connection below, so the slot does not run for this
    // first value.
    m_showRois->setChecked(true);
    boxRow->addWidget(m_showRois);
    column->addWidget(m_showRoisBox);

    connect(m_predictionList, &oxel_gui::wxWidgetList::selected, this, &PredictionPage::slotPredictionRowSelected);
    connect(m_showRois, &oxel_gui::wxToggleButton::buttonToggled, this, &PredictionPage::slotShowRois);
    connect(m_saveResultsButton, &QPushButton::released, this, &PredictionPage::saveAsAnnotations);
    connect(m_statisticsButton, &QPushButton::released, this, &PredictionPage::showStatistics);
    return panel;
}

// Puts the wizard together and forwards the signals of its steps to those of the page, so that the
// page's owner has one object to connect to. Finishing the wizard starts nothing here; it only
// emits signalStartPrediction.
void PredictionPage::buildWizard(const SyncPageFactory& syncPage)
{
    // Made for the page's owner (the screen's page stack), not for the page:
    // the page's background rule would reach every widget of the wizard and
    // cover the style of its buttons (an enabled Next without its green).
    m_predictionWizard = new oxel_gui::wxVirtualWizard(parentWidget() ? parentWidget() : this);
    // A guarded pointer beside the plain one, because the wizard's parent may delete it before the
    // page's destructor runs.
    m_wizardAlive = m_predictionWizard;
    m_predictionWizard->setFinishButtonText(QStringLiteral("Start Prediction"));
    auto* modelStep = new oxel_gui::PredictionWizardStepOne(m_predictionWizard);
    auto* imagesetStep = new oxel_gui::PredictionWizardStepTwo(m_predictionWizard);
    imagesetStep->mode = 0;
    m_predictionWizard->addStep(modelStep, QStringLiteral("Select Model"));
    m_predictionWizard->addStep(imagesetStep, QStringLiteral("Select Imageset"));
    // The synchronization step is optional in two ways: the factory itself may be empty, or it may
    // return null. In both cases the wizard keeps its two steps.
    if (syncPage) {
        if (QWidget* sync = syncPage(m_predictionWizard, this))
            m_predictionWizard->addStep(sync, QStringLiteral("Synchronization"));
    }
    // A translucent label without a layout, laid over the wizard while the model step asks for a
    // lock. Having no layout, it has to be sized by hand.
    m_wizardDimmer = new QLabel(QStringLiteral(" "), m_predictionWizard);
    m_wizardDimmer->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    m_wizardDimmer->hide();

    using One = oxel_gui::PredictionWizardStepOne;
    using Two = oxel_gui::PredictionWizardStepTwo;
    auto forwardNotification = [this](QString text1, bool progress, int duration, QString text2) {
        emit signalDisplayNotification(text1, progress, duration, text2);
    };
    connect(modelStep, &One::signalDisplayNotification, this, forwardNotification);
    connect(imagesetStep, &Two::signalDisplayNotification, this, forwardNotification);
    connect(modelStep, &One::signalHideNotification, this, &PredictionPage::signalHideNotification);
    connect(imagesetStep, &Two::signalHideNotification, this, &PredictionPage::signalHideNotification);
    connect(modelStep, &One::signalDisplayNotificationWithPercentage, this,
            &PredictionPage::signalDisplayNotificationWithPercentage);
    connect(imagesetStep, &Two::signalDisplayNotificationWithPercentage, this,
            &PredictionPage::signalDisplayNotificationWithPercentage);
    connect(imagesetStep, &Two::signalRequestLockScreen, this, &PredictionPage::signalRequestLockScreen);
    connect(modelStep, &One::setNextButtonEnabled, m_predictionWizard, &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(imagesetStep, &Two::setNextButtonEnabled, m_predictionWizard, &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(modelStep, &One::signalDisableWizard, m_predictionWizard, &QWidget::setDisabled);
    connect(imagesetStep, &Two::signalDisableWizard, m_predictionWizard, &QWidget::setDisabled);
    // The size is taken anew at each change, since the wizard may have been resized since the last
    // one. Raising puts the dimmer above the step pages; otherwise they could cover it.
    connect(modelStep, &One::lockParentWidget, this, [this](bool lock) {
        m_wizardDimmer->resize(m_predictionWizard->size());
        m_wizardDimmer->setVisible(lock);
        if (lock)
            m_wizardDimmer->raise();
    });
    connect(m_predictionWizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, this,
            &PredictionPage::signalRequestLockScreen);
    connect(m_predictionWizard, &oxel_gui::wxVirtualWizard::signalJobInProgress, this,
            &PredictionPage::signalJobInProgress);
    connect(m_predictionWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { emit signalStartPrediction(); });
}

void PredictionPage::runPredictionWizard()
{
    m_predictionWizard->run();
}

void PredictionPage::notify(const QString& text, bool progress, int duration)
{
    emit signalDisplayNotification(text, progress, duration, QString());
}

// Takes the predicted ROIs of a finished request and hands them to the worker for storing. The
// page's maps are emptied at once, so nothing of the former run is paired with the new ROIs while
// the worker is busy. Raising m_run here makes this job the only one whose answer
// onPredictionStored accepts.
void PredictionPage::slotGetPredictedRois(std::vector<DtoPredictionRoi> rois)
{
    consoleLog("slotGetPredictedRois - predicted roi cout = " + std::to_string(rois.size()), 1);
    detection_roi_map.clear();
    custom_info_map.clear();
    // The worker gets the context by value and fills maps of its own: the
    // page's are written on this thread only, when the result arrives.
    const PredictionJob job = PredictionJob::ofCurrentPrediction(++m_run);
    // Counted before the signal is emitted, so the storing is already on record while it still
    // waits in the worker's queue. Counting it in the worker's slot instead would leave a gap in
    // which a stop sees no pending work.
    if (m_worker)
        ++m_worker->pendingStorings;
    emit signalSetPrediction(std::move(rois), job);
    emit signalStopBroker(false);
    emit signalJobInProgress(false);
    jobInProgress = false;
    emit signalTaskButtonsRunning(false);
}

// Shows the empty progress view for a finished pipeline task and requests its results.
// pipelinePrediction makes the later steps treat the result as shapes whatever the model type
// says, and predictionImagesetKey has to be set before loadPredictionRois uses it.
void PredictionPage::slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key)
{
    const std::string rule(43, '=');
    std::cout << rule << "\n" << task_key << "\n" << user_key << "\n" << imageset_key << "\n" << rule << std::endl;
    pipelinePrediction = true;
    // stopStoring leaves this flag set, so it is taken back here; otherwise the storing of this
    // run would still find the old cancel request.
    if (m_worker)
        m_worker->cancelRequested = false;
    emit signalTaskButtonsRunning(true);

    showEmptyResults();

    predictionImagesetKey = imageset_key;
    m_http->SetMainServerUrl();
    const QByteArray key = QByteArray::fromStdString(task_key);
    const QByteArray token = QByteArray::fromStdString(LoginState.token);
    m_http->SendRequest(Http::RequestType::GetPredictedRois, key, token);
    // The evaluation data is requested 100 ms after the ROIs. The timer is dropped if the page
    // goes away in between, and the guarded pointer covers the HTTP manager, which the page does
    // not own. Key and token are captured by value because the locals are gone by then.
    QPointer<Http::HttpConnectionManager> http(m_http);
    QTimer::singleShot(100, this, [http, key, token] {
        if (http)
            http->SendRequest(Http::RequestType::GetEvalData, key, token);
    });
    emit signalStopBroker(true);
    emit signalPipelineResultsLoading();
    emit signalSetSessionName(QString());
}

// Writes "position / visible", counting only items the filter has left visible. With five items,
// the second hidden and the fourth current, the count runs 1, 1, 2, 3, 4, giving "3 / 4". Without
// a current item only the number of visible items is shown.
void PredictionPage::updateImageCountLabel()
{
    int visible = 0;
    int position = 0;
    QListWidgetItem* current = m_imageList->currentItem();
    for (int i = 0; i < m_imageList->count(); ++i) {
        QListWidgetItem* item = m_imageList->item(i);
        if (!item->isHidden())
            ++visible;
        // Tested after the increment, so a visible current item counts itself and positions start
        // at 1.
        if (item == current)
            position = visible;
    }
    if (current)
        m_imageCountLabel->setText(QStringLiteral("%1 / %2").arg(position).arg(visible));
    else
        m_imageCountLabel->setText(QString::number(visible));
}

// Loads the chosen image and its prediction rows while the screen is locked. Each path that locks
// the screen also has to unlock it and enable the list again, except when the page itself is gone.
void PredictionPage::slotImageSelected(QListWidgetItem* current)
{
    // Qt passes null when no item is current any more, for example after the list has been
    // emptied.
    if (!current)
        return;
    const std::string key = m_imageList->keyOfItem(current);
    if (key.empty())
        return;
    emit signalRequestLockScreen(true);
    notify(QStringLiteral("Loading the image"), true, -1);
    // Lets the lock and the notice be painted before the loading below occupies the GUI thread.
    QCoreApplication::processEvents();
    m_imageList->setEnabled(false);
    updateImageCountLabel();

    // Guards against the page being deleted while the image is shown; after that no member may be
    // touched, hence the plain return.
    QPointer<PredictionPage> self(this);
    m_imageContainer->showImage(key, true);
    if (!self)
        return;
    // True means that the image record exists, even if it has no predictions. Only a missing
    // record leads to the "can not be found" notice.
    if (refreshImagePredictions()) {
        // The unlocking waits 300 ms. With the page as context object, the timer does not fire
        // into a deleted page.
        QTimer::singleShot(300, this, [this] {
            // A store that had no room stays told.
            if (m_imageContainer->storeFailure().isEmpty())
                emit signalHideNotification();
            emit signalRequestLockScreen(false);
            m_imageList->setEnabled(true);
        });
    } else {
        notify(QStringLiteral("The source image can not be found"), false, 2000);
        emit signalRequestLockScreen(false);
        QCoreApplication::processEvents();
        m_imageList->setEnabled(true);
    }
}

// Rebuilds the prediction list for the image the container shows. ROIs come from the store, while
// their labels and confidences come from the result maps of the run. Returns false only if the
// image record cannot be read; a missing ROI group or a failing ROI query still returns true.
bool PredictionPage::refreshImagePredictions()
{
    m_predictionList->clear();
    const std::string imageKey = m_imageContainer->currentImageKey();
    std::unique_ptr<ImageRecord> image;
    try {
        image.reset(imageByKey(imageKey));
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    if (!image) {
        m_infoLabel->clear();
        m_infoLabel->hide();
        return false;
    }
    const auto info = imageInfoTexts.find(imageKey);
    const QString infoText = info != imageInfoTexts.end() ? QString::fromStdString(info->second) : QString();
    m_infoLabel->setText(infoText);
    m_infoLabel->setVisible(!infoText.isEmpty());

    // The query hands over ownership of these records; they are freed after the loop, which
    // therefore must not be left by a return.
    std::vector<RoiRecord*> rois;
    try {
        std::unique_ptr<RoiGroupRecord> group(findRoiGroupByKey(m_imageContainer->predictionKey()));
        if (!group)
            return true;
        rois = selectRoisOfRoiGroupAndImage(group->id, image->id);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return true;
    }
    if (rois.empty())
        qDebug() << "No predictions found in the image";

    auto infoOf = [this](const std::string& roiKey) {
        const auto found = custom_info_map.find(roiKey);
        return found != custom_info_map.end() ? found->second : std::string();
    };
    // Rows get a threshold of 0, the same value the image container is given, so list and viewer
    // start from the same limit.
    auto addRow = [this](const std::string& roiKey, const std::string& label, float confidence,
                         const std::string& information) {
        auto* row = new PredictionItem(roiKey, label, m_imageContainer->imagesetKey(), m_predictionList, confidence,
                                       information);
        m_predictionList->addItem(row);
        row->applyThreshold(0);
        return row;
    };

    int count = 0;
    const bool shapeType = pipelinePrediction || predictionModelType == "detection" || predictionModelType == "semseg"
                           || predictionModelType == "anomaly_detection" || predictionModelType == "pipeline";
    for (RoiRecord* roi : rois) {
        // Shape results are found in two steps: detection_roi_map turns the stored ROI key into
        // the key used by the results, and imageRoiResults is then searched by image and that key.
        // A ROI that fails at either step gets no row and is not counted.
        if (shapeType) {
            const auto mapped = detection_roi_map.find(roi->key);
            if (mapped == detection_roi_map.end())
                continue;
            const auto results = imageRoiResults.find(imageKey);
            if (results == imageRoiResults.end())
                continue;
            const auto objects = results->second.find(mapped->second);
            if (objects == results->second.end() || objects->second.empty() || objects->second.front().isEmpty())
                continue;
            // Only the first object and its first key count, the key being the label and the value
            // the confidence. {"scratch": 0.87} gives a row "scratch" with 0.87.
            const QJsonObject& first = objects->second.front();
            const QString key = first.keys().first();
            // The class name "null" means no class was assigned. The ROI is deleted from the
            // store, so it is not returned again the next time this image is selected.
            if (key == QLatin1String("null")) {
                deleteRoiCascade(roi->id);
                m_showRois->setChecked(false);
                continue;
            }
            addRow(roi->key, key.toStdString(), static_cast<float>(first.value(key).toDouble()), infoOf(roi->key));
            m_showRois->setChecked(true);
            ++count;
        } else {
            const auto found = imageClassResults.find(imageKey);
            const QJsonObject object = found != imageClassResults.end() ? found->second : QJsonObject();
            // A classification image without any class values still gets one row per ROI, labelled
            // "Defect" with full confidence.
            if (object.isEmpty()) {
                addRow(roi->key, "Defect", 1.0f, infoOf(roi->key));
                ++count;
            } else {
                // Each class of the image gets a row, and the highest value wins; on a tie the
                // earlier key stays. For {"cat": 0.2, "dog": 0.7} both rows are added, "dog"
                // becomes best, and the count rises by one, because it counts ROIs and not rows.
                std::vector<PredictionItem*> added;
                PredictionItem* best = nullptr;
                double bestValue = 0;
                bool deleted = false;
                for (const QString& key : object.keys()) {
                    if (key == QLatin1String("null")) {
                        if (!deleted)
                            deleteRoiCascade(roi->id);
                        deleted = true;
                        continue;
                    }
                    const double value = object.value(key).toDouble();
                    PredictionItem* row = addRow(roi->key, key.toStdString(), static_cast<float>(value), infoOf(roi->key));
                    added.push_back(row);
                    if (!best || value > bestValue) {
                        best = row;
                        bestValue = value;
                    }
                }
                if (added.empty()) {
                    m_showRois->setChecked(false);
                } else {
                    m_showRois->setChecked(true);
                    ++count;
                    // Only the best row keeps the real ROI key. The others get "1", so that
                    // slotShapeSelected, which looks rows up by key, finds the winning class when
                    // the shape is clicked.
                    for (PredictionItem* row : added)
                        if (row != best)
                            row->m_roiKey = "1";
                }
            }
        }
        // Keeps the window painting during long lists. Events run here, which is one reason why
        // slotImageSelected locks the screen and disables the list beforehand.
        QCoreApplication::processEvents();
    }
    for (RoiRecord* roi : rois)
        delete roi;
    m_predictionCountLabel->setText(QString::number(count));
    return true;
}

namespace {
// How long a stop waits for the worker to let go of the store.
constexpr qint64 kStopStoringLimitMs = 30000;
} // namespace

// Cancels a running storing and returns when the worker is idle or the time limit has passed.
// Either way its answer is void, because m_run is raised first: a job sent as run 4 no longer
// matches once the counter is 5. The caller can therefore go on even if the worker has not let go.
void PredictionPage::stopStoring()
{
    ++m_run;
    if (!m_worker)
        return;
    m_worker->cancelRequested = true;
    // A wait of 0 only asks for the state, so an idle worker costs no event processing and shows
    // no notice.
    if (m_worker->waitUntilIdle(0))
        return;
    // The wait goes in slices of 20 ms with events handled in between. The notice appears only
    // after 500 ms, so a short stop does not flash a message, and "told" makes it appear once and
    // be hidden only if it was shown.
    QElapsedTimer clock;
    clock.start();
    bool told = false;
    // The worker tests the flag between rows, so this is short; the events
    // it sends meanwhile (its revert notice) arrive before the caller goes on.
    while (!m_worker->waitUntilIdle(20)) {
        // A worker stuck in the store must not hold the window for good:
        // what it still sends belongs to an ended run (m_run) and is dropped.
        if (clock.elapsed() >= kStopStoringLimitMs) {
            consoleLog("The storing of the predictions did not stop in time; its results are dropped", 3);
            break;
        }
        if (!told && clock.elapsed() >= 500) {
            notify(QStringLiteral("Stopping the storing of the predictions"), true, -1);
            told = true;
        }
        // User input is held back, so a click cannot start another action in the middle of the
        // stop, while queued signals and painting still get through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // One more round after the loop delivers what the worker sent just before it became idle;
    // otherwise it would arrive after this method has returned.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (told)
        emit signalHideNotification();
}

// Receives the worker's answer on the GUI thread. This is the one place where a finished storing
// enters the page, so the run test has to come before any member is changed.
void PredictionPage::onPredictionStored(const QMap<QString, QList<QList<QPointF>>>& imageRoisMap,
                                        const std::vector<DtoPredictionRoi>& rois, const std::string& prediction_key,
                                        bool predGroup, const StoredPredictionPtr& stored)
{
    if (!stored || stored->run != m_run)
        return;
    // The maps are moved out of the shared result, which leaves it without them; it is not meant
    // to be read again after this point. They have to be in place before loadPredictionRois, whose
    // image selection looks up labels in them.
    detection_roi_map = std::move(stored->detectionRoiMap);
    custom_info_map = std::move(stored->customInfoMap);
    // A name that is already set wins over the one the worker stored.
    if (predictionName.empty())
        predictionName = stored->name;
    m_predictionGroupKey = prediction_key;
    loadPredictionRois(imageRoisMap, rois, prediction_key, predGroup);
}

// Hands the results to the image container, runs through all images once and then fills the image
// list. The map is taken by value because its keys are rewritten here. The method handles events
// on the way, so it checks again and again whether the application is quitting or the page has
// been deleted.
void PredictionPage::loadPredictionRois(QMap<QString, QList<QList<QPointF>>> imageRoisMap,
                                        std::vector<DtoPredictionRoi> rois, std::string prediction_key, bool predGroup)
{
    if (predGroup)
        m_imageContainer->setPredictionKey(prediction_key);
    // A copy of the keys, so the map can be changed inside the loop.
    const QStringList keys = imageRoisMap.keys();
    for (const QString& key : keys) {
        if (applicationQuitting.load())
            return;
        // Cuts the key at its first dot, since images are looked up by their plain key later:
        // "img7.png" becomes "img7". Keys without a dot stay as they are.
        const QStringList parts = key.split(QLatin1Char('.'));
        if (key.contains(QLatin1Char('.')) && parts.size() > 1) {
            imageRoisMap.insert(parts.first(), imageRoisMap.value(key));
            imageRoisMap.remove(key);
        }
    }
    m_imageContainer->setImageset(predictionImagesetKey);
    m_imageContainer->setThreshold(0);
    m_imageContainer->setPredictionRois(imageRoisMap);
    // Tells the container how to read the points. Shape results are given in pixels of the image;
    // classification points refer to the model's input size, which therefore has to be set for the
    // conversion.
    if (pipelinePrediction || predictionModelType != "classification") {
        m_imageContainer->setPointsInImagePixels(true);
    } else {
        m_imageContainer->setModelInputSize(
            QSizeF(predictionModelResolution.res_x, predictionModelResolution.res_y));
        m_imageContainer->setPointsInImagePixels(false);
    }
    // Without an imageset there is nothing to list. The method ends here and
    // signalPredictionDisplayed is not emitted.
    if (predictionImagesetKey.empty())
        return;

    QPointer<PredictionPage> self(this);
    m_imageList->clearItems();
    imagesWithPredictions.clear();
    m_withPredictionsOnly->setChecked(false);

    std::vector<ImageRecord*> images;
    try {
        images = selectImagesOfImagesetByKey(predictionImagesetKey);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    // Frees the records on each way out, including the early returns below. It refers only to the
    // local vector, so it also works when the page has been deleted meanwhile.
    struct Guard {
        std::vector<ImageRecord*>& v;
        ~Guard()
        {
            for (ImageRecord* r : v)
                delete r;
        }
    } guard{images};

    qDebug() << "loadPredictionRois - going through Images";
    for (ImageRecord* image : images) {
        if (applicationQuitting.load())
            return;
        // Every image passes through the container once before the list is filled. The guarded
        // pointer is tested after the events have run and before the next use of a member.
        m_imageContainer->showImage(image->key, true);
        QCoreApplication::processEvents();
        if (!self)
            return;
    }
    qDebug() << "loadPredictionRois - going through Images - DONE";

    const QPixmap withRoi = *IconRegistry::instance()->predictionWithRoiPixmap();
    const QPixmap withoutRoi = *IconRegistry::instance()->predictionWithoutRoiPixmap();
    for (ImageRecord* image : images) {
        if (applicationQuitting.load())
            return;
        const QString key = QString::fromStdString(image->key);
        // value() gives an empty list for an unknown key, so images without a result and images
        // with an empty result are treated alike. Only the others go into imagesWithPredictions,
        // which feeds both the filter and the statistics.
        const bool has = !imageRoisMap.value(key).isEmpty();
        if (has)
            imagesWithPredictions.insert(image->key);
        auto* item = new QListWidgetItem(QIcon(has ? withRoi : withoutRoi), QString::fromStdString(image->name));
        item->setSizeHint(QSize(item->sizeHint().width(), 50));
        m_imageList->addItem(item, image->key);
        QCoreApplication::processEvents();
        if (!self)
            return;
    }
    // Selecting the first row triggers slotImageSelected, which loads that image and its
    // prediction rows. This is why the maps and the container have to be complete by now.
    if (!images.empty())
        m_imageList->setCurrentRow(0);
    m_imageCountLabel->setText(QString::number(images.size()));
    emit signalPredictionDisplayed(!rois.empty());
}

// Predictions are already stored as a hidden ROI group, so saving only makes that group visible;
// nothing is copied. An empty group key means that no result has been accepted yet. If no hidden
// group is found, which includes a failing query, nothing is changed and the user is told to run
// the prediction again.
void PredictionPage::saveAsAnnotations()
{
    if (m_predictionGroupKey.empty())
        return;
    const std::string key = m_predictionGroupKey;
    int hidden = 0;
    try {
        hidden = countHiddenRoiGroups(key);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    if (hidden > 0) {
        setRoiGroupHidden(key, false);
        latestPredictionGroupKey = key;
        notify(QStringLiteral("Predictions are saved as annotations"), false, 2000);
    } else {
        notify(QStringLiteral("Prediction data is deleted in the annotation screen. Run the prediction again."), false,
               2000);
    }
    QCoreApplication::processEvents();
}

// Collects the numbers for the statistics dialog. ROI counts and confidence buckets come from the
// result maps in memory, whereas the class distribution is read from the stored group. If that
// read fails, the class lists stay empty and the other figures are still returned.
PredictionFigures PredictionPage::predictionFigures() const
{
    PredictionFigures f;
    // Counts all items of the list, including those hidden by the filter.
    f.totalImages = m_imageList->count();
    f.imagesWithPredictions = static_cast<int>(imagesWithPredictions.size());
    auto count = [&f](double confidence) {
        ++f.rois;
        ++f.buckets[confidenceBucket(confidence)];
    };
    const std::string& type = predictionModelType;
    const bool shapes = type == "detection" || type == "semseg" || type == "anomaly_detection" || type == "pipeline";
    if (shapes || pipelinePrediction) {
        for (const auto& image : imageRoiResults)
            for (const auto& roi : image.second) {
                if (roi.second.empty() || roi.second.front().isEmpty())
                    continue;
                // The same choice as in refreshImagePredictions: the first object and its first
                // key decide, and "null" does not count.
                const QJsonObject& first = roi.second.front();
                if (first.begin().key() != QLatin1String("null"))
                    count(first.begin().value().toDouble());
            }
    } else {
        for (const auto& image : imageClassResults) {
            // A classified image adds at most one entry, its highest class value. {"cat": 0.2,
            // "dog": 0.7} counts once with 0.7; an image with only "null" or zero values leaves
            // best at 0 and is skipped.
            double best = 0;
            for (auto it = image.second.begin(); it != image.second.end(); ++it)
                if (it.key() != QLatin1String("null"))
                    best = std::max(best, it.value().toDouble());
            if (best > 0)
                count(best);
        }
    }
    // The average is taken over images with predictions, not over all images: 12 ROIs in 5 such
    // images of 20 give 2.4. The test avoids a division by zero.
    f.averageRois = f.imagesWithPredictions > 0 ? static_cast<double>(f.rois) / f.imagesWithPredictions : 0.0;
    try {
        if (auto group = std::unique_ptr<RoiGroupRecord>(findRoiGroupByKey(m_imageContainer->predictionKey()))) {
            StateDistribution classes = stateDistributionOfGroup(group->id);
            f.classNames = classes.labels;
            f.classCounts = classes.values;
            f.classColors = classes.colors;
        }
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    return f;
}

void PredictionPage::showStatistics()
{
    const PredictionFigures f = predictionFigures();
    m_statsDialog->setStatistics(f.totalImages, f.imagesWithPredictions, f.rois, f.averageRois, f.buckets, f.classNames,
                                 f.classCounts, f.classColors);
    m_statsDialog->show();
}

// Lets the container move first and then brings the list in line with it. Setting the current item
// triggers slotImageSelected when the item changes, and that call refreshes the prediction rows
// and the position label.
void PredictionPage::showNeighbour(bool next)
{
    emit signalRequestLockScreen(true);
    notify(QStringLiteral("Loading the image"), true, -1);
    QCoreApplication::processEvents();
    if (next)
        m_imageContainer->showNextImage();
    else
        m_imageContainer->showPreviousImage();
    // Checks that the imageset is still in the store; if not, the list selection is left alone and
    // the user is told.
    if (imagesetRowExists(m_imageContainer->imagesetKey())) {
        if (QListWidgetItem* item = m_imageList->itemByKey(m_imageContainer->currentImageKey()))
            m_imageList->setCurrentItem(item);
        emit signalHideNotification();
        emit signalRequestLockScreen(false);
    } else {
        notify(QStringLiteral("The source image can not be found"), false, 2000);
        emit signalRequestLockScreen(false);
        QCoreApplication::processEvents();
    }
}

void PredictionPage::slotShowPreviousImage()
{
    showNeighbour(false);
}

void PredictionPage::slotShowNextImage()
{
    showNeighbour(true);
}

// Items are hidden rather than removed, so their order and keys survive and switching the filter
// off needs no new query. The label is updated last because it counts the visible items.
void PredictionPage::slotWithPredictionsOnly(bool on)
{
    for (int i = 0; i < m_imageList->count(); ++i) {
        QListWidgetItem* item = m_imageList->item(i);
        const bool keep = !on || imagesWithPredictions.count(m_imageList->keyOfItem(item)) > 0;
        item->setHidden(!keep);
    }
    updateImageCountLabel();
}

// The toggle says "show" while the container expects "hidden", hence the negation.
void PredictionPage::slotShowRois(bool on)
{
    m_imageContainer->setRoisHidden(!on);
}

// Passes the row's ROI key to the scene, the counterpart of slotShapeSelected. The cast yields
// null when nothing is selected, and then the scene keeps its selection.
void PredictionPage::slotPredictionRowSelected()
{
    auto* row = dynamic_cast<PredictionItem*>(m_predictionList->selectedItem());
    if (row)
        m_scene->setSelectedRoi(row->roiKey());
}

// Finds the row that belongs to a clicked shape and scrolls it into view with a vertical margin of
// 20 pixels. Items that are not an IShape are ignored. The search ends at the first row with the
// key; for classification that is the best class, since the other rows carry "1".
void PredictionPage::slotShapeSelected(QGraphicsItem* item)
{
    auto* shape = dynamic_cast<oxel_gui::IShape*>(item);
    if (!shape || !m_predictionList)
        return;
    const std::string key = shape->roiKey();
    for (oxel_gui::wxWidgetListItem* entry : m_predictionList->items()) {
        auto* row = dynamic_cast<PredictionItem*>(entry);
        if (row && row->roiKey() == key) {
            m_predictionList->selectItem(row);
            m_predictionScroll->ensureWidgetVisible(row, 0, 20);
            return;
        }
    }
}

} // namespace oxel_train_gui
