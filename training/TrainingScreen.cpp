#include "training/TrainingScreen.h"

#include "annotation/canvas/wxBaseGraphicsView.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "core/Settings.h"
#include "models/ModelDialogs.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "shell/LoginScreen.h"
#include "training/TrainingChoiceSteps.h"
#include "training/TrainingState.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QItemSelection>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace oxel_train_gui {

namespace {

const QString kTabStyle = QStringLiteral(
    "color: #d4d4d4; border-width: 2px; border-style: solid; border-color: #1a1d21 #1a1d21 #1a1d21 #1a1d21;");
const QString kActiveTabStyle = QStringLiteral(
    "color: #43bd43; border-width: 2px; border-style: solid; border-color: #1a1d21 #1a1d21 #43bd43 #1a1d21;");
const char* const kTabIcons[3] = {":/Icons/Assets/Icons/Training_Training.svg",
                                  ":/Icons/Assets/Icons/Training_Evaluation.svg",
                                  ":/Icons/Assets/Icons/Training_Prediction.svg"};
const char* const kActiveTabIcons[3] = {":/Icons/Assets/Icons/Training_Training_Hover.svg",
                                        ":/Icons/Assets/Icons/Training_Evaluation_Hover.svg",
                                        ":/Icons/Assets/Icons/Training_Prediction_Hover.svg"};

} // namespace

int& TrainingScreen::sftpPort()
{
    static int port = 5002;
    return port;
}

TrainingScreen::TrainingScreen(QWidget* parent, const PredictionSyncPageFactory& syncPage)
    : TrainingScreenBase(parent)
{
    setBackgroundColor(QColor(34, 37, 41));
    m_layout = new QVBoxLayout();
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(0);

    m_queuePollTimer = new QTimer(this);
    m_queuePollTimer->setInterval(5000);
    m_evaluationPollTimer = new QTimer(this);
    m_evaluationPollTimer->setInterval(2000);
    m_clearMessagesTimer = new QTimer(this);
    m_clearMessagesTimer->setInterval(300000);

    // Made first: the PREDICTION page sends its requests through it.
    m_client = new Http::HttpConnectionManager();
    m_client->setParent(this);
    // Without a configured host the start button asks for the server first.
    if (!g_settings.base_url.empty())
        m_client->SetMainServerUrl();
    m_taskClient = new Http::HttpConnectionManager();
    m_taskClient->setParent(this);

    createTitleBar();
    createTabBar();
    createPages(syncPage);
    createDialogs();

    subscribeBroker();
    connectPredictionPage();
    connectFollowing();
    m_sftp = std::make_unique<SftpClient>();
    m_sftp->setPort(sftpPort());
    connectSftpClient();

    m_buttonStart->show();
    m_buttonStart->setEnabled(true);
    m_buttonStop->hide();
    m_buttonStop->setEnabled(true);
    emit signalRequestLockScreen(false);
    showTab(0);

    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<QItemSelection>("QItemSelection");
    qRegisterMetaType<QLabel*>("QLabel*");

    for (oxel_gui::wxTextButton* tab : m_tabs)
        connect(tab, &QPushButton::clicked, this, &TrainingScreen::slotBtnTabClicked);
    connect(m_buttonStart, &QPushButton::clicked, this, &TrainingScreen::slotBtnStartButtonClicked);
    connect(m_client, &Http::HttpConnectionManager::SignalErrorOccured, this, &TrainingScreen::onHttpError);
    connect(m_taskClient, &Http::HttpConnectionManager::SignalAddTaskCompleted, this,
            &TrainingScreen::slotAddTaskCompleted);
    connect(m_taskClient, &Http::HttpConnectionManager::SignalErrorOccured, this, &TrainingScreen::endRefusedTask);
    jobInProgress = false;
}

TrainingScreen::~TrainingScreen()
{
    stopWorkerThread();
}

void TrainingScreen::subscribeBroker()
{
    m_broker = std::make_shared<Mbroker>(g_settings.base_url, g_settings.mbroker_port, true, std::string(), true);
    connect(m_broker.get(), &Mbroker::SignalIterationMessage, this, &TrainingScreen::slotIterationMessage);
    connect(m_broker.get(), &Mbroker::SignalTaskFinishedMessage, this, &TrainingScreen::slotTaskFinishedMessage);
}

QThread* TrainingScreen::workerThread() const
{
    return m_predictionPage->workerThread();
}

TrainingWorker* TrainingScreen::worker() const
{
    return m_predictionPage->worker();
}

void TrainingScreen::connectPredictionPage()
{
    PredictionPage* page = m_predictionPage;
    connect(page, &PredictionPage::signalRequestLockScreen, this, &TrainingScreen::signalRequestLockScreen);
    connect(page, &PredictionPage::signalDisplayNotification, this,
            qOverload<QString, bool, int, QString>(&TrainingScreen::signalDisplayNotification));
    connect(page, &PredictionPage::signalDisplayNotificationWithPercentage, this,
            &TrainingScreen::signalDisplayNotificationWithPercentage);
    connect(page, &PredictionPage::signalHideNotification, this, &TrainingScreen::signalHideNotification);
    connect(page, &PredictionPage::signalJobInProgress, this, &TrainingScreen::signalJobInProgress);
    connect(page, &PredictionPage::signalSetSessionName, this, &TrainingScreen::signalSetSessionName);
    connect(page, &PredictionPage::signalStartPrediction, this, &TrainingScreen::slotStartPrediction);
    connect(page, &PredictionPage::signalStopBroker, this, [this](bool removeQueues) {
        m_broker->StopConsuming();
        if (removeQueues)
            m_broker->RemoveQueues();
    });
    connect(page, &PredictionPage::signalTaskButtonsRunning, this, [this](bool running) {
        if (running) {
            m_buttonStart->hide();
            m_buttonStop->show();
        } else {
            m_buttonStop->hide();
        }
    });
    connect(page, &PredictionPage::signalPipelineResultsLoading, m_queuePollTimer, &QTimer::stop);
    connect(page, &PredictionPage::signalPredictionProgress, this, [this](double percent) {
        if (percent == 1.0) {
            emit signalSetStatusbarLoadingMode(true, QStringLiteral("Downloading the results"));
            if (m_buttonStop->isVisible())
                m_buttonStop->hide();
        } else if (m_buttonStop->isHidden()) {
            m_buttonStop->show();
        }
    });
    connect(page, &PredictionPage::signalPredictionDisplayed, this, &TrainingScreen::slotCompletePrediction);
    connect(worker(), &TrainingWorker::mispredictionsSaved, this, &TrainingScreen::slotMispredictionsSaved);
}

void TrainingScreen::stopWorkerThread()
{
    m_predictionPage->stopWorkerThread();
}

void TrainingScreen::slotCompletePrediction(bool)
{
    PredictionPage* page = m_predictionPage;
    page->showOuterPage(PredictionPage::ResultsPage);
    page->showCentrePage(PredictionPage::ViewerPage);
    m_buttonStop->hide();
    if (m_currentTab == 2)
        m_buttonStart->show();
    m_buttonStart->setEnabled(true);
    m_buttonStop->setEnabled(true);
    emit signalRequestLockScreen(false);
    page->setBottomControlsVisible(true);
    // Hidden when the prediction started; saving and statistics are offered
    // once its results are shown.
    page->saveResultsButton()->show();
    page->statisticsButton()->show();
    page->predictionCountLabel()->setVisible(predictionModelType != "classification");
    if (page->imageList()->count() > 0) {
        page->imageList()->clearSelection();
        page->imageList()->setCurrentRow(0);
        page->view()->fitToWindow();
    }

    // The prediction is over: another task may start.
    page->pipelinePrediction = false;
    activeTaskRunning = false;
    emit signalUpdateStatusbarPercentage(0, QString());
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    emit signalJobInProgress(false);
    jobInProgress = false;
    latestPredictionGroupKey.clear();
    QCoreApplication::processEvents();
}

void TrainingScreen::slotOnApplicationQuit()
{
    stopWorkerThread();
}

void TrainingScreen::showTab(int index)
{
    for (int i = 0; i < 3; ++i) {
        m_tabs[i]->setIcon(QIcon(QString::fromLatin1(kTabIcons[i])));
        m_tabs[i]->setStyleSheet(kTabStyle);
    }
    m_buttonStart->setText(QStringLiteral("Start New"));
    m_buttonStop->setText(QStringLiteral("Abort"));
    if (index < 0 || index > 2)
        return;
    m_currentTab = index;
    m_pages->setCurrentIndex(index);
    m_tabs[index]->setIcon(QIcon(QString::fromLatin1(kActiveTabIcons[index])));
    m_tabs[index]->setStyleSheet(kActiveTabStyle);
    switch (index) {
    case 0:
        if (m_buttonStop->isHidden())
            m_buttonStart->show();
        m_buttonStart->setText(QStringLiteral("Start New Training"));
        m_reconnect->show();
        break;
    case 1:
        m_buttonStart->hide();
        m_reconnect->hide();
        break;
    case 2:
        if (m_buttonStop->isHidden())
            m_buttonStart->show();
        m_buttonStart->setText(QStringLiteral("Start New Prediction"));
        m_reconnect->hide();
        break;
    }
}

void TrainingScreen::slotBtnTabClicked()
{
    auto* button = qobject_cast<oxel_gui::wxTextButton*>(sender());
    if (!button)
        return;
    const QString text = button->text();
    if (text == QLatin1String("STATUS"))
        showTab(0);
    else if (text == QLatin1String("EVALUATION"))
        showTab(1);
    else if (text == QLatin1String("PREDICTION"))
        showTab(2);
}

void TrainingScreen::setCommandButtonsEnabled(bool enabled)
{
    m_buttonStart->setEnabled(enabled);
    m_buttonStop->setEnabled(enabled);
    const QString tip = enabled ? QString() : QStringLiteral("Unable to send commands to server now");
    m_buttonStart->setToolTip(tip);
    m_buttonStop->setToolTip(tip);
}

void TrainingScreen::slotBtnStartButtonClicked()
{
    if (m_buttonStop->isVisible())
        m_buttonStop->hide();
    if (m_reconnectRequested)
        return;
    if (activeTaskRunning) {
        notify(QStringLiteral("There is an active task. \nTo start training/prediction wait until the current task "
                              "is finished."),
               2000);
        return;
    }
    if (m_client->IsBaseUrlEmpty()) {
        slotBtnShowIpDialog();
        if (m_client->IsBaseUrlEmpty())
            return;
    }
    emit signalJobInProgress(true);
    emit signalSetStatusbarLoadingMode(true, QStringLiteral("Checking Server"));
    setCommandButtonsEnabled(false);
    emit signalHideNotification();
    emit signalUpdateStatusbarPercentage(0, QString());
    emit signalSetHealthCheckStatus(QStringLiteral("HEALTHY"));
    emit signalRequestLockScreen(true);
    setCommandButtonsEnabled(true);
    switch (m_currentTab) {
    case 0:
    case 2:
        if (m_currentTab == 2)
            fineTuningSelected = false;
        // The wizards take and release the lock themselves.
        emit signalRequestLockScreen(false);
        if (m_currentTab == 2) {
            m_predictionPage->runPredictionWizard();
        } else {
            m_trainingWizard->run();
            m_modelNameStep->clearName();
        }
        break;
    default:
        qDebug() << "EVALUATION";
        break;
    }
}

void TrainingScreen::slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key)
{
    m_predictionPage->slotPipelineTaskCompleted(std::move(task_key), std::move(user_key), std::move(imageset_key));
}

void TrainingScreen::showEvent(QShowEvent* event)
{
    if (activeTrainingAtLogin) {
        activeTrainingAtLogin = false;
        emit signalRequestLockScreen(true);
        oxel_gui::wxFramelessDialog dialog(*IconRegistry::instance()->warningCirclePixmap(),
                                           QStringLiteral("Active Training"),
                                           QStringLiteral("There is an active training.\nDo you want to connect to it?"),
                                           this, true, true, true, nullptr);
        dialog.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(26,29,33);}"));
        dialog.setConfirmButtonText(QStringLiteral("Connect"));
        dialog.setCancelButtonText(QStringLiteral("Ignore"));
        const int result = modelDialogs().runDialog(&dialog);
        emit signalRequestLockScreen(false);
        if (result == QDialog::Accepted)
            m_reconnect->click();
    }
    // Connected on the first show rather than at construction: screens show
    // only after a login, so the host is the one signed in to, and the login
    // page gets no SSH notice for a server nobody has chosen yet.
    if (!m_sftpStarted) {
        m_sftpStarted = true;
        m_sftp->connectToHost();
    }
    TrainingScreenBase::showEvent(event);
}

void TrainingScreen::notify(const QString& text, int duration)
{
    emit signalDisplayNotification(text, false, duration, QString());
}

void TrainingScreen::onHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    notify(QString::fromStdString(message), 2000);
    emit signalRequestLockScreen(false);
    // A failed reconnect request gives the button (and the start) back.
    if (m_reconnectRequested) {
        m_reconnectRequested = false;
        m_reconnect->setEnabled(true);
    }
    QCoreApplication::processEvents();
}

void TrainingScreen::onSshError(const QString& error)
{
    qDebug() << "signalSSHErrorOccured";
    notify(error, 2000);
    emit signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

void TrainingScreen::connectSftpClient()
{
    connect(m_sftp.get(), &SftpClient::signalSSHErrorOccured, this, &TrainingScreen::onSshError);
}

} // namespace oxel_train_gui
