#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QProcess>
#include <QTimer>

#include <exception>
#include <memory>

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "shell/ForgotPasswordScreen.h"
#include "shell/LoginScreen.h"
#include "shell/PlaceholderScreens.h"
#include "shell/ShellState.h"
#include "shell/wxSideBar.h"
#include "shell/wxStatusBar.h"
#include "shell/wxTitleBar.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/Schema.h"
#include "widgets/IconRegistry.h"
#include "widgets/scrScreenQt.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxNotification.h"

namespace oxel_train_gui {

MainWindow* MainWindow::instance = nullptr;

namespace {

using oxel_gui::NotificationLocation;
using oxel_gui::NotificationType;

constexpr NotificationLocation kLocation = NotificationLocation::BottomCenter; // 5
constexpr int kKillJobsLockTimeoutMs = 30000;
constexpr int kUpdaterWaitMs = 30000;

struct RegistryRow
{
    const char* name; // extra constructor argument of three screens, "" otherwise
    const char* consoleLine;
    const char* buttonText;
    const char* icon;
};

const RegistryRow kRegistry[MainWindow::ScreenCount] = {
    {"scn_gallery", "Adding gallery screen", "Gallery", ":/Main/Resources/Main/gallery.svg"},
    {"scn_annotation", "Adding annotations screen", "Annotation", ":/Main/Resources/Main/annotate.svg"},
    {"", "Adding training screen", "Training", ":/Main/Resources/Main/training.svg"},
    {"", "Adding models screen", "Models", ":/Main/Resources/Main/models.svg"},
    {"scn_pipe", "Adding pipeline screen", "Pipeline", ":/Main/Assets/Icons/Main/pipeline.svg"},
    {"", "Adding audit config. screen", "Audit", ":/Main/Resources/Main/audit.svg"},
    {"", "Adding genai screen", "GenAI", ":/Main/Assets/Icons/Main/genAI.svg"},
    {"", "Adding task screen", "Task", ":/Main/Assets/Icons/Main/task.svg"},
    {"", "Adding Tutorial screen", "Tutorials", ":/Main/Resources/Main/tutorials.svg"},
    {"", "Adding user management screen", "Users", ":/Main/Assets/Icons/Main/account.svg"},
};

// One column of the screen wiring: the screen's signal and the main-window
// slot it reaches.
struct WireColumn
{
    const char* signal;
    const char* slot;
    bool toStatusBar;
};

const WireColumn kColumns[10] = {
    {"signalRequestLockScreen(bool)", "slotLockScreen(bool)", false},
    {"signalDisplayNotification(QString,bool,int,QString)", "slotDisplayNotification(QString,bool,int,QString)", false},
    {"signalDisplayNotificationWithPercentage(QString,QString,float,int)", "slotShowNotification(QString,QString,float,int)", false},
    {"signalHideNotification()", "slotHideNotification()", false},
    {"signalDisplayNotificationIcon(QString,int)", "slotDisplayNotificationIcon(QString,int)", false},
    {"signalUpdateStatusbarPercentage(float,QString)", "slotUpdateStatusbarPercentage(float,QString)", false},
    {"signalSetStatusbarLoadingMode(bool,QString)", "slotSetStatusbarLoadingMode(bool,QString)", false},
    {"signalGoToGalleryScreen()", "slotGoToGalleryScreen()", false},
    {"signalGoToAnnotateTabImage(int,bool)", "slotGoToAnnotateTabImage(int,bool)", false},
    {"signalSetSessionName(QString)", "setStatusText(QString)", true},
};

// A auto, Q queued, - no connection; one row per screen, one letter per column.
const char* const kWiring[MainWindow::ScreenCount] = {
    "AQQA---AA-", // gallery
    "AQQA------", // annotation
    "AAQAAAA-AA", // training
    "AAQA-AAAAA", // models
    "AAQAA-----", // pipeline
    "AAQAA-----", // audit
    "AAQA-AAAAA", // GenAI
    "AA---A----", // task
    "AA-A------", // tutorials
    "AA-A------", // users
};

std::function<void()>& quitFunction()
{
    static std::function<void()> quit = [] { QCoreApplication::quit(); };
    return quit;
}

bool hasSignal(const QObject* object, const char* signature)
{
    return object && object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature)) >= 0;
}

// Connects by name when the sender has that signal; a screen that lacks it
// is simply not wired.
bool connectByName(QObject* sender, const char* signal, QObject* receiver, const char* slot,
                   Qt::ConnectionType type)
{
    if (!hasSignal(sender, signal))
        return false;
    const QByteArray signalText = QByteArray("2") + QMetaObject::normalizedSignature(signal);
    const QByteArray slotText = QByteArray("1") + QMetaObject::normalizedSignature(slot);
    return QObject::connect(sender, signalText.constData(), receiver, slotText.constData(), type);
}

// Calls a slot or invokable of a screen by its signature, when it has one.
template <typename... Args>
bool invokeIf(QObject* object, const char* signature, Args... args)
{
    if (!object)
        return false;
    const int index = object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature));
    if (index < 0)
        return false;
    return object->metaObject()->method(index).invoke(object, Qt::DirectConnection, args...);
}

// Hands a key event to another widget's own handler: the handlers are
// protected, and sending the event would climb back to the main window.
struct KeyRelay : QWidget
{
    static void press(QWidget* target, QKeyEvent* event)
    {
        void (QWidget::*handler)(QKeyEvent*) = &KeyRelay::keyPressEvent;
        (target->*handler)(event);
    }
    static void release(QWidget* target, QKeyEvent* event)
    {
        void (QWidget::*handler)(QKeyEvent*) = &KeyRelay::keyReleaseEvent;
        (target->*handler)(event);
    }
};

QString updaterPath()
{
    return QDir(updaterFolder()).filePath(QString::fromLatin1(kUpdaterFileName));
}

} // namespace

MainWindowParts& mainWindowParts()
{
    static MainWindowParts parts;
    return parts;
}

void setMainWindowParts(MainWindowParts parts)
{
    mainWindowParts() = std::move(parts);
}

void MainWindow::setQuitFunctionForTests(std::function<void()> quit)
{
    quitFunction() = quit ? std::move(quit) : [] { QCoreApplication::quit(); };
}

MainWindow::MainWindow(QSize size) : QMainWindow(nullptr)
{
    instance = this;
    qRegisterMetaType<std::string>("std::string");

    setWindowTitle(QStringLiteral("Quantiva Raroder"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/Icons/Assets/Icons/logo_NEW.png")));
    setMinimumSize(1280, 800);
    setObjectName(QStringLiteral("MainWindow"));
    resize(size);

    titleBar = new oxel_gui::wxTitleBar(this);
    connect(titleBar, &oxel_gui::wxTitleBar::signalCloseClicked, this, &MainWindow::Close);
    connect(titleBar, &oxel_gui::wxTitleBar::signalSwitchSessionClicked, this, &MainWindow::slotSwitchSessionClicked);
    connect(titleBar, &oxel_gui::wxTitleBar::signalLockScreen, this, &MainWindow::slotLockScreen);
    connect(titleBar, &oxel_gui::wxTitleBar::signalLogOutSessionClicked, this, &MainWindow::slotLogOut);
    titleBar->setMenuVisible(false);

    const MainWindowParts& parts = mainWindowParts();
    loginScreen = parts.loginPage ? parts.loginPage(this) : new LoginScreen(this);
    forgotPasswordScreen = parts.forgotPasswordPage ? parts.forgotPasswordPage(this) : new ForgotPasswordScreen(this);
    forgotPasswordScreen->hide();

    sessionScreen = parts.sessionPage ? parts.sessionPage(this) : new PlaceholderPage(this, QStringLiteral("Sessions"));
    sideBar = new oxel_gui::wxSideBar(this);
    statusBar = new oxel_gui::wxStatusBar(this);

    registerScreens();
    consoleLog("Screens initialized", 0);

    loadInterFonts();
    IconRegistry::instance();

    notification = new oxel_gui::wxNotification(this);

    connectByName(sessionScreen, "requestLockScreen(bool)", this, "slotLockScreen(bool)", Qt::UniqueConnection);
    connectByName(sessionScreen, "signalSessionIsSelected()", this, "slotLoadSession()", Qt::UniqueConnection);
    connectByName(sessionScreen, "signalDisplayNotification(QString,bool,int,QString)", this,
                  "slotDisplayNotification(QString,bool,int,QString)", Qt::UniqueConnection);
    connectByName(sessionScreen, "signalDisplayNotificationWithPercentage(QString,QString,float,int)", this,
                  "slotShowNotification(QString,QString,float,int)", Qt::UniqueConnection);

    slotSetLoginScreenVisible(true);

    lockOverlay = new QLabel(QStringLiteral(" "), this);
    lockOverlay->setObjectName(QStringLiteral("lockOverlay"));
    lockOverlay->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    lockOverlay->move(0, 0);
    lockOverlay->hide();

    wxDialogQuestionBox* box = wxDialogQuestionBox::instance();
    connect(box, &oxel_gui::wxFramelessDialog::signalRequestLockScreen, this, &MainWindow::slotLockScreen,
            Qt::UniqueConnection);
    box->setParent(this);
    box->close();

    checkStorageSpace();

    connectByName(loginScreen, "signalLoginSuccessfull()", this, "slotLoginSuccessfull()", Qt::UniqueConnection);
    connectByName(loginScreen, "signalForgotPassword()", this, "slotForgotCredentials()", Qt::UniqueConnection);
    connectByName(loginScreen, "signalDisplayNotification(QString,bool,int,QString)", this,
                  "slotDisplayNotification(QString,bool,int,QString)", Qt::UniqueConnection);
    connectByName(loginScreen, "signalHideNotification()", this, "slotHideNotification()", Qt::UniqueConnection);
    connectByName(loginScreen, "signalRequestLockScreen(bool)", this, "slotLockScreen(bool)", Qt::UniqueConnection);
    connectByName(forgotPasswordScreen, "signalBackToLoginPage()", this, "slotBackToLogin()", Qt::UniqueConnection);

    checkForUpdates();
}

MainWindow::~MainWindow()
{
    if (m_updater && m_updater->state() != QProcess::NotRunning) {
        m_updater->disconnect(this);
        m_updater->kill();
        m_updater->waitForFinished(1000);
    }
    delete titleBar;
    titleBar = nullptr;
    delete sideBar;
    sideBar = nullptr;
    delete lockOverlay;
    lockOverlay = nullptr;
    delete notification;
    notification = nullptr;
}

void MainWindow::registerScreens()
{
    const MainWindowParts& parts = mainWindowParts();
    oxel_gui::scrScreenQt** members[ScreenCount] = {&galleryScreen, &annotateScreen, &trainingScreen,
                                                     &modelsScreen, &pipelineScreen, &auditScreen,
                                                     &genAIScreen, &taskScreen, &tutorialScreen,
                                                     &userManagementScreen};
    for (int i = 0; i < ScreenCount; ++i) {
        const RegistryRow& row = kRegistry[i];
        consoleLog(row.consoleLine, 0);
        oxel_gui::scrScreenQt* screen = parts.screens[i] ? parts.screens[i](this) : nullptr;
        if (!screen)
            screen = new PlaceholderScreen(this, QString::fromLatin1(row.buttonText));
        *members[i] = screen;
        screens.append(screen);
        addSideBarButton(QString::fromLatin1(row.buttonText), QString::fromLatin1(row.icon), i < Tutorials);
    }

    for (wxSideBarButton* button : sideBarButtons) {
        sideBar->addButton(button);
        connect(button, &wxSideBarButton::signalChecked, this, &MainWindow::slotMainMenuButtonChecked);
        connect(button, &QPushButton::clicked, this, &MainWindow::onSideBarButtonClicked);
    }

    connect(this, &MainWindow::queuedRequestLockScreen, this, &MainWindow::slotLockScreen, Qt::QueuedConnection);
    connect(this, &MainWindow::queuedDisplayNotification, this, &MainWindow::slotDisplayNotification,
            Qt::QueuedConnection);
    connect(this, &MainWindow::queuedHideNotification, this, &MainWindow::slotHideNotification,
            Qt::QueuedConnection);

    for (int i = 0; i < ScreenCount; ++i)
        wireScreen(i);

    connect(this, &MainWindow::queuedLoadingDone, this, &MainWindow::slotLoadingDone, Qt::QueuedConnection);
    connect(this, &MainWindow::queuedClearCacheDone, this, &MainWindow::slotClearCacheDone, Qt::QueuedConnection);
}

void MainWindow::addSideBarButton(const QString& text, const QString& icon, bool top)
{
    auto* button = new wxSideBarButton(this, text, icon, top ? Qt::AlignTop : Qt::AlignBottom,
                                       sideBarButtons.size());
    sideBarButtons.append(button);
}

void MainWindow::wireScreen(int index)
{
    QObject* screen = screenAt(index);
    if (!screen)
        return;
    const char* row = kWiring[index];
    for (int column = 0; column < 10; ++column) {
        const char code = row[column];
        if (code == '-')
            continue;
        const Qt::ConnectionType type = code == 'Q' ? Qt::QueuedConnection : Qt::AutoConnection;
        QObject* receiver = kColumns[column].toStatusBar ? static_cast<QObject*>(statusBar) : this;
        connectByName(screen, kColumns[column].signal, receiver, kColumns[column].slot, type);
    }

    switch (index) {
    case Gallery:
        connectByName(screen, "signalHmiMessage(QString,QString,float,int)", this,
                      "slotShowNotification(QString,QString,float,int)", Qt::QueuedConnection);
        connectByName(screen, "signalSwitchSessionClicked()", this, "slotSwitchSessionClicked()", Qt::AutoConnection);
        if (annotateScreen)
            connectByName(screen, "changedActiveImagesSet()", annotateScreen, "goToSelectionMode()", Qt::AutoConnection);
        break;
    case Annotation:
        if (galleryScreen)
            connectByName(screen, "galleryCleanSession()", galleryScreen, "cleanSession()", Qt::AutoConnection);
        connectByName(screen, "signalGoToPageFolderView()", this, "onAnnotationGoToPageFolderView()", Qt::AutoConnection);
        connectByName(screen, "signalGoToPageItemsView(int)", this, "onAnnotationGoToPageItemsView(int)",
                      Qt::AutoConnection);
        connectByName(screen, "signalImageDeleted(int)", this, "onAnnotationImageDeleted(int)", Qt::AutoConnection);
        break;
    case Training:
        connectByName(screen, "signalPublishUrl(QString)", titleBar, "setAboutDialogUrl(QString)", Qt::AutoConnection);
        connectByName(screen, "signalJobInProgress(bool)", this, "onTrainingJobInProgress(bool)", Qt::AutoConnection);
        connectByName(screen, "signalSetHealthCheckStatus(QString)", statusBar, "setServerHealth(QString)",
                      Qt::AutoConnection);
        break;
    case Models:
        connectByName(screen, "signalGoToTrainingScreenStartTrainWizard()", this,
                      "slotGoToTrainingScreenStartTrainWizard()", Qt::AutoConnection);
        break;
    case Pipeline:
        connectByName(screen, "signalGoToPredictionScreen(std::string,std::string,std::string)", this,
                      "slotGoToTrainingScreen(std::string,std::string,std::string)", Qt::AutoConnection);
        break;
    default:
        break;
    }
}

QObject* MainWindow::screenAt(int index) const
{
    return index >= 0 && index < screens.size() ? screens.at(index) : nullptr;
}

// ---------------------------------------------------------------------------
// Navigation

void MainWindow::hideAllScreens()
{
    for (oxel_gui::scrScreenQt* screen : screens)
        screen->hideScreen();
}

void MainWindow::uncheckAllButtons()
{
    for (wxSideBarButton* button : sideBarButtons)
        button->setActive(false);
}

void MainWindow::switchTo(int index)
{
    oxel_gui::scrScreenQt* target = screens.at(index);
    oxel_gui::scrScreenQt* previous = currentScreen;
    if (currentScreen && currentScreen == annotateScreen)
        emit exitAnnotateScreen();
    hideAllScreens();
    uncheckAllButtons();
    sideBarButtons.at(index)->setActive(true);
    currentScreen = target;
    target->resizeToParent();
    target->activate(target == previous);
    target->showScreen();
}

void MainWindow::showScreen(int index)
{
    if (index < 0 || index >= screens.size())
        return;
    switchTo(index);
}

void MainWindow::onSideBarButtonClicked()
{
    auto* button = qobject_cast<wxSideBarButton*>(sender());
    const int index = sideBarButtons.lastIndexOf(button);
    if (index >= 0 && index < screens.size())
        switchTo(index);
}

void MainWindow::slotMainMenuButtonChecked(wxSideBarButton* obj)
{
    uncheckAllButtons();
    const int index = sideBarButtons.indexOf(obj);
    if (index >= 0)
        sideBarButtons.at(index)->setActive(true);
}

void MainWindow::slotSetLoginScreenVisible(bool isVisible)
{
    if (isVisible) {
        hideAllScreens();
        uncheckAllButtons();
        sideBar->hide();
        statusBar->hide();
        titleBar->setMenuEnabled(false);
        currentScreen = nullptr;
        sessionScreen->hide();
        loginScreen->show();
        loginScreen->repaint();
        titleBar->setMenuVisible(false);
    } else {
        loginScreen->hide();
        sessionScreen->hide();
        sideBar->show();
        statusBar->show();
        showScreen(Gallery);
    }
}

void MainWindow::slotSetSessionsScreenVisible(bool isVisible)
{
    if (isVisible) {
        loginScreen->hide();
        hideAllScreens();
        uncheckAllButtons();
        sideBar->hide();
        statusBar->hide();
        titleBar->setMenuEnabled(true);
        titleBar->setSwitchSessionEnabled(false);
        currentScreen = nullptr;
        sessionScreen->show();
    } else {
        loginScreen->hide();
        sessionScreen->hide();
        sideBar->show();
        statusBar->show();
        titleBar->setMenuEnabled(true);
        showScreen(Gallery);
    }
}

void MainWindow::slotLoginSuccessfull()
{
    loginScreen->hide();
    sessionScreen->hide();
    sideBar->show();
    statusBar->show();
    showScreen(Gallery);
    slotSetSessionsScreenVisible(true);
    titleBar->setMenuVisible(true);
}

void MainWindow::slotLogOut()
{
    sessionScreen->hide();
    invokeIf(loginScreen, "enableCredentialFields()");
    slotSetLoginScreenVisible(true);

    // The next person at the workstation inherits nothing of this user: no
    // token, no server lists, no broker queue.
    LoginState.clear();
    runLogOutHandlers();
    for (oxel_gui::scrScreenQt* screen : screens)
        invokeIf(screen, "slotOnLogOut()");
}

void MainWindow::slotForgotCredentials()
{
    loginScreen->hide();
    sessionScreen->hide();
    statusBar->hide();
    titleBar->show();
    hideAllScreens();
    forgotPasswordScreen->show();
}

void MainWindow::slotBackToLogin()
{
    forgotPasswordScreen->hide();
    slotSetLoginScreenVisible(true);
}

// ---------------------------------------------------------------------------
// Events

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (currentScreen && currentScreen == annotateScreen)
        KeyRelay::press(annotateScreen, event);
    else if (currentScreen && currentScreen == galleryScreen)
        KeyRelay::press(galleryScreen, event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (currentScreen && currentScreen == annotateScreen)
        KeyRelay::release(annotateScreen, event);
    else if (currentScreen && currentScreen == galleryScreen)
        KeyRelay::release(galleryScreen, event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (notification)
        notification->updatePosition();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    titleBar->fitToParent();
    sideBar->fitToParent();
    statusBar->fitToParent();
    invokeIf(loginScreen, "fitToParent()");
    for (QWidget* page : {forgotPasswordScreen, sessionScreen}) {
        page->move(0, 76);
        page->resize(width(), height() - 76);
    }
    for (oxel_gui::scrScreenQt* screen : screens)
        screen->resizeToParent();
    if (notification)
        notification->updatePosition();
    if (lockOverlay && lockOverlay->isVisible())
        lockOverlay->setFixedSize(size());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window manager's close asks the same questions and stops the
    // workers the same way as the title bar's close.
    event->ignore();
    if (m_quitScheduled)
        return;
    QTimer::singleShot(0, this, &MainWindow::Close);
}

// ---------------------------------------------------------------------------
// Lock, notifications, dialogs

void MainWindow::slotLockScreen(bool state)
{
    if (!lockOverlay)
        return;
    lockOverlay->setFixedSize(width(), height());
    lockOverlay->setVisible(state);
    lockOverlay->repaint();
}

bool MainWindow::isLocked() const
{
    return lockOverlay && lockOverlay->isVisible();
}

void MainWindow::slotDisplayNotification(QString text1, bool showProgress, int duration, QString text2)
{
    if (!notification)
        return;
    notification->show(text1, text2, NotificationType::Info, kLocation, showProgress, duration);
}

void MainWindow::slotDisplayNotificationIcon(QString text1, int duration)
{
    if (!notification)
        return;
    notification->show(text1, NotificationType::Info, kLocation, duration);
}

void MainWindow::slotShowNotification(QString status, QString item, float percentage, int type)
{
    if (!notification)
        return;
    if (type == 0)
        notification->show(status, item, NotificationType::Success, kLocation, false, 2000);
    else if (type == 3)
        notification->show(status, item, NotificationType::Error, kLocation, false, 2000);
    else
        notification->show(status, item, static_cast<NotificationType>(type), kLocation, percentage);
}

void MainWindow::slotHideNotification()
{
    if (notification)
        notification->hide();
}

void MainWindow::slotDisplayDialog(QString title, QString message, bool showNotification, bool delayDialog)
{
    const QPixmap* icon = IconRegistry::instance()->warningCirclePixmap();
    auto* dialog = new oxel_gui::wxFramelessDialog(*icon, title, message, this, false, false, true, nullptr);
    dialog->setObjectName(QStringLiteral("messageDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumWidth(500);
    dialog->setConfirmButtonText(QStringLiteral("Close"));
    dialog->setIcon(*icon);
    dialog->update();

    auto releaseLock = [this] {
        --pendingDialogCount;
        if (pendingDialogCount <= 0) {
            slotLockScreen(false);
            pendingDialogCount = 0;
        }
    };
    connect(dialog, &QDialog::accepted, this, [this, releaseLock, title, showNotification] {
        releaseLock();
        if (showNotification && notification)
            notification->show(title, QString(), NotificationType::Info, kLocation, false, 2000);
    });
    connect(dialog, &QDialog::rejected, this, releaseLock);

    QPointer<oxel_gui::wxFramelessDialog> guarded(dialog);
    auto openDialog = [this, guarded] {
        if (!guarded)
            return;
        slotLockScreen(true);
        guarded->open();
    };
    if (delayDialog)
        QTimer::singleShot(1000, this, openDialog);
    else
        openDialog();
}

// ---------------------------------------------------------------------------
// Status bar relays

void MainWindow::applySessionStatusText(const QString& suffix)
{
    std::string name;
    if (!readActiveSessionName(&name))
        return;
    QString text = QString::fromStdString(name);
    if (!suffix.isEmpty())
        text += QStringLiteral(" (") + suffix + QStringLiteral(")");
    statusBar->setStatusText(text);
    statusBar->repaint();
}

void MainWindow::slotSetStatusbarLoadingMode(bool on, QString suffix)
{
    statusBar->setLoadingMode(on);
    applySessionStatusText(suffix);
}

void MainWindow::slotUpdateStatusbarPercentage(float pct, QString suffix)
{
    statusBar->setLoadingMode(false);
    std::string name;
    if (!readActiveSessionName(&name))
        return;
    applySessionStatusText(suffix);
    if (pct >= 0.0f && pct <= 1.0f)
        statusBar->setPercentage(pct);
    statusBar->repaint();
}

// ---------------------------------------------------------------------------
// Go-to requests

void MainWindow::slotGoToGalleryScreen()
{
    if (currentScreen != galleryScreen) {
        showScreen(Gallery);
        sideBarButtons.at(Gallery)->setActive(true);
    }
}

void MainWindow::slotGoToAnnotateTabImage(int image_id, bool showGenAI_Info)
{
    invokeIf(annotateScreen, "setActiveImage(int,bool)", Q_ARG(int, image_id), Q_ARG(bool, true));
    annotateScreen->setProperty("showGenAIInfoOnShow", showGenAI_Info);
    showScreen(Annotation);
}

void MainWindow::slotGoToTrainingScreen(std::string task_key, std::string user_key, std::string imageset_key)
{
    showScreen(Training);
    sideBarButtons.at(Training)->setActive(true);
    invokeIf(trainingScreen, "showTab(int)", Q_ARG(int, 2));
    invokeIf(trainingScreen, "slotPipelineTaskCompleted(std::string,std::string,std::string)",
             Q_ARG(std::string, task_key), Q_ARG(std::string, user_key), Q_ARG(std::string, imageset_key));
}

void MainWindow::slotGoToTrainingScreenStartTrainWizard()
{
    showScreen(Training);
    sideBarButtons.at(Training)->setActive(true);
    invokeIf(trainingScreen, "showTab(int)", Q_ARG(int, 0));
    invokeIf(trainingScreen, "slotBtnStartButtonClicked()");
}

void MainWindow::slotGoToSessionPage()
{
    slotSetSessionsScreenVisible(true);
    titleBar->setSwitchSessionEnabled(false);
}

void MainWindow::onTrainingJobInProgress(bool state)
{
    trainingJobsRunning = state;
}

void MainWindow::onAnnotationGoToPageFolderView()
{
    invokeIf(galleryScreen, "slotGoToPageFolderView()");
    slotGoToGalleryScreen();
}

void MainWindow::onAnnotationGoToPageItemsView(int imagesetid)
{
    if (currentScreen != galleryScreen) {
        showScreen(Gallery);
        sideBarButtons.at(Gallery)->setActive(true);
    }
    invokeIf(galleryScreen, "slotGoToPageItemsView2(int)", Q_ARG(int, imagesetid));
}

void MainWindow::onAnnotationImageDeleted(int image_id)
{
    invokeIf(galleryScreen, "slotImageDeleted(int)", Q_ARG(int, image_id));
}

// ---------------------------------------------------------------------------
// Sessions

void MainWindow::slotLoadSession()
{
    slotLockScreen(true);
    if (currentScreen != galleryScreen) {
        if (g_settings.is_verbose_mode_on)
            appendLogFile("Loading Session Starts", 1, kVerboseLogFile);
        if (notification)
            notification->show(QStringLiteral("Loading Session..."), QString(), NotificationType::Info, kLocation,
                               true, -1);
        qDebug() << "Cleaning hidden ROIs";

        // Hidden groups go with their ROIs, geometries, links and states as
        // one unit; a failure is reported where it runs and keeps them all.
        deleteHiddenRoiGroups();
        deleteOrphanRois();
    }
    emit queuedLoadingDone(true, QString());
    QCoreApplication::processEvents();
}

void MainWindow::slotLoadingDone(bool isSuccessfull, QString message)
{
    if (isSuccessfull) {
        trainingJobsRunning = false;
        statusBar->setPercentage(0);
        std::string name;
        readActiveSessionName(&name);
        statusBar->setStatusText(QString::fromStdString(name));
        titleBar->setSwitchSessionEnabled(true);
        loginScreen->hide();
        sessionScreen->hide();
        sideBar->show();
        statusBar->show();
        titleBar->setMenuEnabled(true);
        showScreen(Gallery);
        slotLockScreen(false);
        if (g_settings.is_verbose_mode_on)
            appendLogFile("Loading Session Finished", 1, kVerboseLogFile);
        QCoreApplication::processEvents();
    } else {
        slotSetSessionsScreenVisible(true);
        slotDisplayDialog(QStringLiteral("Session Loading Failed!"), message, true, false);
        QCoreApplication::processEvents();
    }
}

void MainWindow::slotSwitchSessionClicked()
{
    if (trainingJobsRunning) {
        const int answer = wxDialogQuestionBox::instance()->run(
            QStringLiteral("Training Jobs"),
            QStringLiteral("Training Page has ongoing jobs\nDo you want to wait for them to finish?"),
            QStringLiteral("Wait"), QStringLiteral("Kill Jobs"), IconRegistry::instance()->warningCirclePixmap());
        if (answer == 1) {
            slotLockScreen(false);
            return;
        }
        invokeIf(trainingScreen, "slotAbortProgress()");
        QTimer::singleShot(1000, this, &MainWindow::slotGoToSessionPage);
        // The training screen unlocks once the abort is answered; without an
        // answer the window would stay locked for good.
        QTimer::singleShot(kKillJobsLockTimeoutMs, this, [this] {
            if (!isLocked())
                return;
            slotLockScreen(false);
            slotDisplayNotification(QStringLiteral("The training server did not answer the abort"), false, 2000);
        });
    } else {
        slotClearCache();
    }
    invokeIf(annotateScreen, "setActiveImage(int,bool)", Q_ARG(int, 0), Q_ARG(bool, false));
    invokeIf(galleryScreen, "slotGoToPageFolderView()");
}

void MainWindow::slotClearCache()
{
    slotLockScreen(true);
    if (notification)
        notification->show(QStringLiteral("Clearing Cache..."), QString(), NotificationType::Info, kLocation, false, 0);
    QCoreApplication::processEvents();
    emit queuedClearCacheDone(true);
}

void MainWindow::slotClearCacheDone(bool isSuccessfull)
{
    slotLockScreen(false);
    if (notification)
        notification->show(isSuccessfull ? QStringLiteral("Cache is Cleared") : QStringLiteral("Cache Clearing Fails"),
                           QString(), NotificationType::Info, kLocation, false, 2000);
    slotSetSessionsScreenVisible(true);
    titleBar->setSwitchSessionEnabled(false);
}

// ---------------------------------------------------------------------------
// Storage and updates

void MainWindow::checkStorageSpace()
{
    const qint64 bytes = availableStorageBytes();
    const qint64 megabytes = bytes / 1000 / 1000;
    if (megabytes > 300) {
        consoleLog("available storage space : " + std::to_string(megabytes), 1);
    } else if (megabytes >= 0) {
        ++pendingDialogCount;
        slotDisplayDialog(QStringLiteral("Warning low memory"),
                          QStringLiteral("Available Storage Space: ") + QString::number(megabytes) +
                              QStringLiteral(" MB"),
                          false, true);
    }
}

void MainWindow::checkForUpdates()
{
    // Only the program's own folder is searched, never PATH or the working
    // folder, and the check runs beside the event loop.
    m_updater = new QProcess(this);
    m_updater->setObjectName(QStringLiteral("updaterCheck"));
    m_updaterTimeout = new QTimer(this);
    m_updaterTimeout->setSingleShot(true);
    connect(m_updater, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &MainWindow::onUpdaterFinished);
    connect(m_updater, &QProcess::errorOccurred, this, &MainWindow::onUpdaterError);
    connect(m_updaterTimeout, &QTimer::timeout, this, [this] {
        if (m_updater->state() == QProcess::NotRunning)
            return;
        m_updaterTimedOut = true;
        m_updater->kill();
    });
    m_updater->start(updaterPath(), {QStringLiteral("ch")}, QIODevice::ReadWrite);
    m_updaterTimeout->start(kUpdaterWaitMs);
    consoleLog("working dir : " + QCoreApplication::applicationDirPath().toStdString(), 1);
}

void MainWindow::onUpdaterError()
{
    if (m_updaterReported)
        return;
    // A crash is also reported through finished(); report it once, here.
    m_updaterReported = true;
    m_updaterTimeout->stop();
    const QString reason = m_updaterTimedOut ? QStringLiteral("Process operation timed out")
                                             : m_updater->errorString();
    consoleLog("error checking for updates " + reason.toStdString(), 3);
}

void MainWindow::onUpdaterFinished()
{
    if (m_updaterReported)
        return;
    if (m_updaterTimedOut || m_updater->exitStatus() != QProcess::NormalExit ||
        m_updater->error() != QProcess::UnknownError) {
        onUpdaterError();
        return;
    }
    m_updaterReported = true;
    m_updaterTimeout->stop();
    const QByteArray output = m_updater->readAllStandardOutput();
    qDebug() << "Check Update Data:" << output;
    if (output.isEmpty()) {
        qDebug() << "No updates available 1";
        return;
    }
    if (output.contains("<updates>"))
        showUpdateOffer();
}

void MainWindow::showUpdateOffer()
{
    const QPixmap* icon = IconRegistry::instance()->warningCirclePixmap();
    auto* dialog = new oxel_gui::wxFramelessDialog(*icon, QStringLiteral("Updates Available"),
                                                   QStringLiteral("Do you want to install latest updates?"), this,
                                                   false, true, true, nullptr);
    dialog->setObjectName(QStringLiteral("updateOfferDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumWidth(500);
    dialog->setConfirmButtonText(QStringLiteral("Quit and Update"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    dialog->setIcon(*icon);

    connect(dialog, &QDialog::accepted, this, [this] {
        slotLockScreen(false);
        quitAfterCleanup();
        QProcess::startDetached(updaterPath(), {QStringLiteral("--su")}, QDir::currentPath());
    });
    connect(dialog, &QDialog::rejected, this, [this] { slotLockScreen(false); });

    QPointer<oxel_gui::wxFramelessDialog> guarded(dialog);
    QTimer::singleShot(1000, this, [this, guarded] {
        if (!guarded)
            return;
        slotLockScreen(true);
        guarded->open();
    });
}

// ---------------------------------------------------------------------------
// Quit

void MainWindow::Close()
{
    if (m_quitScheduled)
        return;
    slotLockScreen(true);
    wxDialogQuestionBox* box = wxDialogQuestionBox::instance();
    if (hasActiveTasks.load()) {
        const int answer = box->run(QStringLiteral("Active Jobs"),
                                    QStringLiteral("There are active tasks\nDo you want to wait for them to finish?"),
                                    QStringLiteral("Wait"), QStringLiteral("Quit Anyway"),
                                    IconRegistry::instance()->warningCirclePixmap());
        // Only Cancel ("Quit Anyway", also Escape) quits; the close cross waits.
        if (answer == 0) {
            applicationQuitting = true;
            quitAfterCleanup();
            return;
        }
    } else {
        const int answer = box->run(QStringLiteral("Quit OxelUI"), QStringLiteral("Are you sure you want to quit OxelUI?"),
                                    QStringLiteral("Quit"), QStringLiteral("Cancel"),
                                    IconRegistry::instance()->warningCircleYellowPixmap());
        if (answer == 1) {
            applicationQuitting = true;
            if (g_settings.is_demo_mode_on) {
                std::vector<ImagesetRecord*> imagesets = selectAllImagesets();
                for (ImagesetRecord* imageset : imagesets) {
                    deleteRoiGroupsOfImageset(imageset->id);
                    QCoreApplication::processEvents();
                }
                for (ImagesetRecord* imageset : imagesets)
                    delete imageset;
            }
            quitAfterCleanup();
            return;
        }
    }
    slotLockScreen(false);
}

void MainWindow::quitAfterCleanup()
{
    m_quitScheduled = true;
    invokeIf(annotateScreen, "slotOnApplicationQuit()");
    invokeIf(galleryScreen, "slotOnApplicationQuit()");
    invokeIf(trainingScreen, "slotOnApplicationQuit()");
    // The question box lifts the lock when it closes; it stays on until the
    // event loop ends.
    slotLockScreen(true);
    QTimer::singleShot(1000, this, [] { quitFunction()(); });
}

} // namespace oxel_train_gui
