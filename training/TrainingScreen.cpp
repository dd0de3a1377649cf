/*
 * Assembles the training screen from separate parts and hands the main window's calls to the part
 * that does the work. All parts share one table, m_parts, which the constructor fills step by
 * step: host and notices, HTTP client, header, the stacked pages, then the task and settings parts
 * that use them. Showing the screen looks for an active training and starts the SFTP connection.
 * Logging out detaches from the task and empties the pages, while quitting and destruction both
 * stop the prediction worker's thread.
 */
#include "training/TrainingScreen.h"

#include "core/Settings.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "shell/LoginScreen.h"
#include "training/EvaluationPage.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingResults.h"
#include "training/TrainingServerSettings.h"
#include "training/TrainingStatusPage.h"
#include "training/TrainingTaskEnd.h"
#include "training/TrainingTaskStart.h"
#include "training/TrainingWizard.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxButtons.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxProgress.h"
#include "widgets/wxWidgetList.h"

#include <QItemSelection>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace oxel_train_gui {

int& TrainingScreen::sftpPort()
{
    // The static is returned by reference, so assigning to sftpPort() changes it for later
    // readers. TrainingServerSettings reads it once in its constructor for the screen's own
    // client, so another port has to be set before the screen is built.
    static int port = 5002;
    return port;
}

TrainingScreen::TrainingScreen(QWidget* parent, const PredictionSyncPageFactory& syncPage)
    : TrainingScreenBase(parent)
{
    setBackgroundColor(QColor(34, 37, 41));
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);

    // Host and notices come first because the parts receive this table by reference and use it
    // while they are constructed; TrainingServerSettings, for one, takes host as its QObject
    // parent.
    m_parts.host = this;
    m_parts.notices = new TrainingNotices(this);
    relayNotices();
    m_parts.client = new Http::HttpConnectionManager();
    m_parts.client->setParent(this);
    // Without a configured host the start button asks for the server first.
    if (!g_settings.base_url.empty())
        m_parts.client->SetMainServerUrl();

    m_parts.header = new TrainingHeader(m_parts, layout);
    m_parts.pages = new QStackedWidget(this);
    m_parts.pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_parts.status = new TrainingStatusPage(m_parts.pages);
    m_parts.evaluation = new EvaluationPage(m_parts.pages);
    // The page takes the client by reference, so the client must exist by now and has to outlive
    // the page's use of it.
    m_parts.prediction = new PredictionPage(*m_parts.client, m_parts.pages, syncPage);
    // The order of adding fixes the stack's indices: status 0, evaluation 1, prediction 2.
    m_parts.pages->addWidget(m_parts.status);
    m_parts.pages->addWidget(m_parts.evaluation);
    m_parts.pages->addWidget(m_parts.prediction);
    m_parts.pages->setCurrentIndex(0);
    layout->addWidget(m_parts.pages);
    setLayout(layout);

    // Built in this order: each reaches the ones before it.
    m_parts.wizard = new TrainingWizard(m_parts);
    // Its constructor connects to the header's credentials button and puts the SFTP client into
    // m_parts.sftp, so it needs the header and must precede whatever uses that client.
    m_parts.server = new TrainingServerSettings(m_parts);
    m_parts.end = new TrainingTaskEnd(m_parts);
    m_parts.follow = new TrainingFollow(m_parts);
    m_parts.start = new TrainingTaskStart(m_parts);
    m_parts.results = new TrainingResults(m_parts);

    TrainingHeader* header = m_parts.header;
    header->startButton()->show();
    header->startButton()->setEnabled(true);
    header->stopButton()->hide();
    header->stopButton()->setEnabled(true);
    emit signalRequestLockScreen(false);
    showTab(0);

    // Queued connections copy their arguments through Qt's meta-type system, so signals carrying
    // these types can only cross threads once the types are registered.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<QItemSelection>("QItemSelection");
    qRegisterMetaType<QLabel*>("QLabel*");

    connect(header->startButton(), &QPushButton::clicked, this, &TrainingScreen::slotBtnStartButtonClicked);
    jobInProgress = false;
}

TrainingScreen::~TrainingScreen()
{
    // The worker's thread ends before the broker and the SFTP client close
    // (the table's members), and those before any child goes.
    m_parts.prediction->stopWorkerThread();
}

void TrainingScreen::relayNotices()
{
    // Parts emit on the notices object alone; forwarding signal to signal lets listeners connect
    // to the screen without knowing that object.
    TrainingNotices* n = m_parts.notices;
    n->relayTo(this);
    connect(n, &TrainingNotices::signalJobInProgress, this, &TrainingScreen::signalJobInProgress);
    connect(n, &TrainingNotices::signalSetHealthCheckStatus, this, &TrainingScreen::signalSetHealthCheckStatus);
}

void TrainingScreen::showTab(int index)
{
    m_parts.header->showTab(index);
}

void TrainingScreen::slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key)
{
    m_parts.results->showPipelineResults(task_key, user_key, imageset_key);
}

void TrainingScreen::slotBtnStartButtonClicked()
{
    m_parts.start->startNew();
}

void TrainingScreen::slotAbortProgress()
{
    m_parts.end->slotBtnStopButtonClicked();
}

void TrainingScreen::slotOnApplicationQuit()
{
    // The task is ended before the worker stops. The destructor calls stopWorkerThread() again, so
    // that call has to tolerate being repeated.
    m_parts.end->endTask(TaskEnding::Quit);
    m_parts.prediction->stopWorkerThread();
}

void TrainingScreen::slotOnLogOut()
{
    // The task goes on on the server; this screen no longer follows it.
    m_parts.end->endTask(TaskEnding::LoggedOut);
    m_parts.follow->forgetUser();
    m_parts.evaluation->clearEvaluation();
    m_parts.status->resetPlots();

    PredictionPage* page = m_parts.prediction;
    // The worker fills what is cleared below: it lets go of its storing first.
    page->stopStoring();
    page->setPredictionGroupKey(std::string());
    page->imageList()->clearItems();
    page->predictionList()->clear();
    // The counters are plain labels, so they are reset by hand together with the lists they
    // describe.
    page->imageCountLabel()->setText(QStringLiteral("0"));
    page->predictionCountLabel()->setText(QStringLiteral("0"));
    page->imagesWithPredictions.clear();
    page->imageClassResults.clear();
    page->imageRoiResults.clear();
    page->imageInfoTexts.clear();
    page->detection_roi_map.clear();
    page->custom_info_map.clear();
    page->pipelinePrediction = false;
    page->imageContainer()->setPredictionRois({});
    page->imageContainer()->setPredictionKey(std::string());
    page->predictionProgressChart()->stopBusy();
    page->setBottomControlsVisible(false);
    page->showOuterPage(PredictionPage::PlaceholderPage);
    predictionImagesetKey.clear();
    showTab(0);
}

void TrainingScreen::showEvent(QShowEvent* event)
{
    // Runs on every show, unlike the connection below, which m_sftpStarted limits to the first
    // one.
    m_parts.follow->offerActiveTraining();
    m_parts.server->connectOnFirstShow();
    TrainingScreenBase::showEvent(event);
}

} // namespace oxel_train_gui
