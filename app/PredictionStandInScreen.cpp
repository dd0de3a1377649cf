/*
 * Puts a prediction page under a title row and makes it work as a screen of the main window. The
 * page's notifications, lock requests, job state and session name are relayed as this screen's own
 * signals, while its start and display signals switch its inner pages. The start button opens the
 * wizard unless a task is active. The page borrows the HTTP manager owned here.
 */
#include "app/PredictionStandInScreen.h"

#include "core/Fonts.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace oxel_train_gui {

PredictionStandInScreen::PredictionStandInScreen(QWidget* parent)
    : TrainingScreenBase(parent), m_http(std::make_unique<Http::HttpConnectionManager>())
{
    setObjectName(QStringLiteral("screen_Training"));
    setProperty("placeholderTitle", QStringLiteral("Training"));
    setBackgroundColor(QColor(34, 37, 41));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);

    auto* titleRow = new QHBoxLayout();
    auto* tab = new QLabel(QStringLiteral("PREDICTION"), this);
    tab->setFont(loadInterFonts()->interFontFamily(57, 10));
    // The four border colours run top, right, bottom, left, so only the lower edge is green.
    tab->setStyleSheet(QStringLiteral("color: #43bd43; border-width: 2px; border-style: solid; "
                                      "border-color: #1a1d21 #1a1d21 #43bd43 #1a1d21; padding: 8px;"));
    titleRow->addWidget(tab);
    titleRow->addStretch();
    auto* start = new oxel_gui::wxButtonGreen(QStringLiteral("Start New Prediction"), this);
    titleRow->addWidget(start);
    layout->addLayout(titleRow);
    layout->addSpacing(8);

    m_page = new PredictionPage(m_http.get(), this);
    layout->addWidget(m_page, 1);

    connect(start, &QPushButton::clicked, this, &PredictionStandInScreen::slotBtnStartButtonClicked);
    connect(m_page, &PredictionPage::signalRequestLockScreen, this, &ShellScreen::signalRequestLockScreen);
    // The screen's signal is overloaded; emitting it with four arguments from a lambda picks the
    // right version.
    connect(m_page, &PredictionPage::signalDisplayNotification, this,
            [this](QString t1, bool progress, int duration, QString t2) {
                emit signalDisplayNotification(t1, progress, duration, t2);
            });
    connect(m_page, &PredictionPage::signalDisplayNotificationWithPercentage, this,
            &ShellScreen::signalDisplayNotificationWithPercentage);
    connect(m_page, &PredictionPage::signalHideNotification, this, &ShellScreen::signalHideNotification);
    connect(m_page, &PredictionPage::signalJobInProgress, this, &TrainingScreenBase::signalJobInProgress);
    connect(m_page, &PredictionPage::signalSetSessionName, this, &ShellScreen::signalSetSessionName);
    // What the training screen's completion of a prediction does for the tab.
    connect(m_page, &PredictionPage::signalPredictionDisplayed, this, [this](bool) {
        m_page->pipelinePrediction = false;
        m_page->showOuterPage(PredictionPage::ResultsPage);
        m_page->showCentrePage(PredictionPage::ViewerPage);
        m_page->setBottomControlsVisible(true);
    });
    // The task itself is started by the training screen.
    connect(m_page, &PredictionPage::signalStartPrediction, this, [this] {
        // Uses the same outer page as a displayed result; only the centre differs, and the display
        // handler above later swaps it for the viewer.
        m_page->showOuterPage(PredictionPage::ResultsPage);
        m_page->showCentrePage(PredictionPage::ProgressPage);
    });
}

PredictionStandInScreen::~PredictionStandInScreen()
{
    // Members are destroyed before child widgets: m_http goes right after this body, the page only
    // later in QWidget's destructor. The worker has to stop here, and the page must not use the
    // manager afterwards.
    m_page->stopWorkerThread();
}

void PredictionStandInScreen::slotOnApplicationQuit()
{
    // The destructor makes the same call again, so stopping has to work a second time.
    m_page->stopWorkerThread();
}

void PredictionStandInScreen::showTab(int)
{
}

void PredictionStandInScreen::slotPipelineTaskCompleted(std::string task_key, std::string user_key,
                                                        std::string imageset_key)
{
    m_page->slotPipelineTaskCompleted(std::move(task_key), std::move(user_key), std::move(imageset_key));
}

void PredictionStandInScreen::slotBtnStartButtonClicked()
{
    // Refusing comes first, so a click while a task is active leaves fineTuningSelected as it is.
    if (activeTaskRunning) {
        emit signalDisplayNotification(
            QStringLiteral("There is an active task. \nTo start training/prediction wait until the current task is finished."),
            false, 2000, QString());
        return;
    }
    // The flag is shared with the annotation screen's model step, which may have left it true.
    fineTuningSelected = false;
    m_page->runPredictionWizard();
}

} // namespace oxel_train_gui
