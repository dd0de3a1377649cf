/*
 * Runs the main window: title bar, side bar and status bar around one visible page, be it login,
 * password help, session list or a side-bar screen. Login leads to the session page, and a chosen
 * session passes through slotLoadSession() and slotLoadingDone() to the gallery; log-out returns
 * to login and clears the user's state. Side-bar screens are built on first use and wired from a
 * table, so their pointers are null until then. The lock is kept by windowlock, whose listener
 * shows the overlay, while tickets keep the screens' notices in order. Quitting stops the built
 * screens, then ends the event loop a second later.
 */
#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QPropertyAnimation>
#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <memory>
#include <vector>

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "shell/ForgotPasswordScreen.h"
#include "shell/LoginScreen.h"
#include "shell/PlaceholderScreens.h"
#include "shell/ShellState.h"
#include "shell/TaskState.h"
#include "shell/wxSideBar.h"
#include "shell/wxStatusBar.h"
#include "shell/wxTitleBar.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/Schema.h"
#include "widgets/DialogPlacement.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxNotification.h"

namespace oxel_train_gui {

MainWindow* MainWindow::instance = nullptr;

namespace {

using oxel_gui::NotificationLocation;
using oxel_gui::NotificationType;

constexpr NotificationLocation kLocation = NotificationLocation::BottomCenter; // 5
// How long slotSwitchSessionClicked() waits after asking the training screen to abort before it
// looks whether the window is still locked.
constexpr int kKillJobsLockTimeoutMs = 30000;
constexpr int kUpdaterWaitMs = 30000;
// The wanted minimum size; fitMinimumSizeToScreen() lowers either side that the current screen
// cannot hold.
constexpr int kMinimumWidth = 1280;
constexpr int kMinimumHeight = 800;

struct RegistryRow
{
    const char* name; // extra constructor argument of three screens, "" otherwise
    const char* consoleLine;
    const char* buttonText;
    const char* icon;
};

// Indexed by screen number, so the rows must keep the order of MainWindow's screen constants. A
// row in the wrong place would give a screen another one's button, icon and console line.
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

// Holds the function that ends the program. It returns a reference so that
// setQuitFunctionForTests() can replace the stored function; quitAfterCleanup() asks for it when
// its timer fires, so a replacement made before then still counts.
std::function<void()>& quitFunction()
{
    static std::function<void()> quit = [] { QCoreApplication::quit(); };
    return quit;
}

// Hands a key event to another widget's own handler: the handlers are
// protected, and sending the event would climb back to the main window.
struct KeyRelay : QWidget
{
    static void press(QWidget* target, QKeyEvent* event)
    {
        // KeyRelay does not override the handler, so this expression has the type of a QWidget
        // member pointer, while naming it through KeyRelay satisfies the protected access. The
        // call through the pointer is still virtual and reaches the target's own override.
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
    // An absolute path beside the program's own files, so that starting the updater does not
    // depend on a search path.
    return QDir(updaterFolder()).filePath(QString::fromLatin1(kUpdaterFileName));
}

} // namespace

// Which of the signals every side-bar screen has (ShellScreen) reach the main
// window, per screen, and how. Auto: the slot runs as the screen emits (on
// the GUI thread); Queued: once the event loop runs again. A signal not in a
// screen's row is not connected for that screen.
struct MainWindowWiring
{
    using S = ShellScreen;
    using W = MainWindow;
    using Connect = void (*)(S* screen, W* window, Qt::ConnectionType type);

    // The signal and the slot are template arguments, so each instance is a plain function with
    // the same signature. That lets the wiring table hold links between quite different signals as
    // simple function pointers.
    template <auto Signal, auto Slot>
    static void toWindow(S* screen, W* window, Qt::ConnectionType type)
    {
        QObject::connect(screen, Signal, window, Slot, type);
    }
    // A notice link keeps the order of sending whether it is direct or
    // queued: a queued notice that arrives after a later one was applied (a
    // percentage queued, then its hide sent directly) is dropped, so the
    // notice of a finished job does not come back for good.
    template <class Sender, class Owner, class... A, class... B>
    static void orderedNotice(Sender* sender, void (Owner::*signal)(A...), W* window, void (W::*slot)(B...),
                              Qt::ConnectionType type)
    {
        // The outer connection is direct, so the lambda runs on the emitting thread at the moment
        // of sending. The ticket and the asker must be taken there; whether the slot runs now or
        // later is decided further down.
        QObject::connect(
            sender, signal, window,
            [window, slot, type](A... args) {
                // Tickets number the notices in sending order. Example: a percentage gets ticket 5
                // and is queued, then a hide gets 6 and is applied directly, which sets the last
                // applied ticket to 6. When the queued 5 arrives, 5 < 6 and it is dropped.
                const quint64 ticket = ++window->m_noticesSent;
                // A task's share that asks is the notice's owner.
                const void* asker = windowlock::askingHolder();
                // The arguments are copied into the closure because a queued call runs after the
                // emitter has returned and its own arguments may be gone.
                auto apply = [window, slot, ticket, asker, args...] {
                    if (ticket < window->m_lastNoticeApplied)
                        return;
                    window->m_lastNoticeApplied = ticket;
                    // The asker is put in place just for this slot call, so that noticeAsker() can
                    // name the task behind a notice that was queued. The former value is restored
                    // rather than cleared, which keeps an enclosing notice right if the slot leads
                    // to another one.
                    const void* outer = window->m_noticeAsker;
                    window->m_noticeAsker = asker;
                    (window->*slot)(args...);
                    window->m_noticeAsker = outer;
                };
                // Queues when the row asks for it or when the signal came from another thread,
                // since widgets may be touched on the GUI thread alone. An Auto link on the
                // window's own thread applies at once.
                if (type == Qt::QueuedConnection || QThread::currentThread() != window->thread())
                    QMetaObject::invokeMethod(window, apply, Qt::QueuedConnection);
                else
                    apply();
            },
            Qt::DirectConnection);
    }
    template <auto Signal, auto Slot>
    static void noticeToWindow(S* screen, W* window, Qt::ConnectionType type)
    {
        orderedNotice(screen, Signal, window, Slot, type);
    }
    // Links a screen straight to the status bar. The window's statusBar pointer is read when the
    // link is made, so the bar has to exist before a screen is wired.
    template <auto Signal, auto Slot>
    static void toStatusBar(S* screen, W* window, Qt::ConnectionType type)
    {
        QObject::connect(screen, Signal, window->statusBar, Slot, type);
    }

    // Each screen signal and the slot it reaches.
    static constexpr Connect lock = toWindow<&S::signalRequestLockScreen, &W::slotLockScreen>;
    static constexpr Connect notification =
        noticeToWindow<QOverload<QString, bool, int, QString>::of(&S::signalDisplayNotification),
                       &W::slotDisplayNotification>;
    static constexpr Connect notificationWithPercentage =
        noticeToWindow<&S::signalDisplayNotificationWithPercentage, &W::slotShowNotification>;
    static constexpr Connect hideNotification =
        noticeToWindow<&S::signalHideNotification, &W::slotHideNotification>;
    static constexpr Connect notificationIcon =
        noticeToWindow<&S::signalDisplayNotificationIcon, &W::slotDisplayNotificationIcon>;
    static constexpr Connect statusBarPercentage =
        toWindow<&S::signalUpdateStatusbarPercentage, &W::slotUpdateStatusbarPercentage>;
    static constexpr Connect statusBarLoadingMode =
        toWindow<&S::signalSetStatusbarLoadingMode, &W::slotSetStatusbarLoadingMode>;
    static constexpr Connect goToGallery = toWindow<&S::signalGoToGalleryScreen, &W::slotGoToGalleryScreen>;
    static constexpr Connect goToAnnotateImage =
        toWindow<&S::signalGoToAnnotateTabImage, &W::slotGoToAnnotateTabImage>;
    static constexpr Connect sessionName =
        toStatusBar<&S::signalSetSessionName, &oxel_gui::wxStatusBar::setStatusText>;

    // One entry of a screen's row: the function that makes the connection and the connection type
    // handed to it.
    struct Link
    {
        Connect connect;
        Qt::ConnectionType type;
    };
    // The links of one screen. wireScreen() finds a row by its screen number and not by its place
    // in the table.
    struct Row
    {
        int screen;
        std::vector<Link> links;
    };
    static const Row kWiring[MainWindow::ScreenCount];
};

namespace {
constexpr Qt::ConnectionType Auto = Qt::AutoConnection;
constexpr Qt::ConnectionType Queued = Qt::QueuedConnection;
} // namespace

// The gallery and the annotation screen queue their plain notices, while the other screens send
// theirs as Auto. Percentage notices are queued wherever they are linked, and hides go directly;
// the tickets of orderedNotice() exist for this mix. A new signal needs both a link constant above
// and an entry in the row of each screen that should use it.
const MainWindowWiring::Row MainWindowWiring::kWiring[MainWindow::ScreenCount] = {
    {MainWindow::Gallery,
     {{lock, Auto}, {notification, Queued}, {notificationWithPercentage, Queued}, {hideNotification, Auto},
      {goToGallery, Auto}, {goToAnnotateImage, Auto}}},
    {MainWindow::Annotation,
     {{lock, Auto}, {notification, Queued}, {notificationWithPercentage, Queued}, {hideNotification, Auto}}},
    {MainWindow::Training,
     {{lock, Auto}, {notification, Auto}, {notificationWithPercentage, Queued}, {hideNotification, Auto},
      {notificationIcon, Auto}, {statusBarPercentage, Auto}, {statusBarLoadingMode, Auto},
      {goToAnnotateImage, Auto}, {sessionName, Auto}}},
    {MainWindow::Models,
     {{lock, Auto}, {notification, Auto}, {notificationWithPercentage, Queued}, {hideNotification, Auto},
      {statusBarPercentage, Auto}, {statusBarLoadingMode, Auto}, {goToGallery, Auto}, {goToAnnotateImage, Auto},
      {sessionName, Auto}}},
    {MainWindow::Pipeline,
     {{lock, Auto}, {notification, Auto}, {notificationWithPercentage, Queued}, {hideNotification, Auto},
      {notificationIcon, Auto}}},
    {MainWindow::Audit,
     {{lock, Auto}, {notification, Auto}, {notificationWithPercentage, Queued}, {hideNotification, Auto},
      {notificationIcon, Auto}}},
    {MainWindow::GenAI,
     {{lock, Auto}, {notification, Auto}, {notificationWithPercentage, Queued}, {hideNotification, Auto},
      {statusBarPercentage, Auto}, {statusBarLoadingMode, Auto}, {goToGallery, Auto}, {goToAnnotateImage, Auto},
      {sessionName, Auto}}},
    {MainWindow::Tasks, {{lock, Auto}, {notification, Auto}, {statusBarPercentage, Auto}}},
    {MainWindow::Tutorials, {{lock, Auto}, {notification, Auto}, {hideNotification, Auto}}},
    {MainWindow::Users, {{lock, Auto}, {notification, Auto}, {hideNotification, Auto}}},
};

void MainWindow::setQuitFunctionForTests(std::function<void()> quit)
{
    // An empty function restores the normal quit, so a test can undo its replacement by passing
    // nothing.
    quitFunction() = quit ? std::move(quit) : [] { QCoreApplication::quit(); };
}

// Builds the window in an order that later steps rely on: bars and pages first, then the side-bar
// entries, the notice, the overlay and the question box. The side-bar screens are not built here,
// merely given their buttons. The storage and update checks come at the end and report through
// dialogs opened from the event loop.
MainWindow::MainWindow(QSize size, MainWindowParts parts) : QMainWindow(nullptr), m_parts(std::move(parts))
{
    instance = this;
    // Queued connections copy their arguments through Qt's type system, so std::string must be
    // registered before a signal carrying one can be queued.
    qRegisterMetaType<std::string>("std::string");

    setWindowTitle(QStringLiteral("Quantiva Raroder"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/Icons/Assets/Icons/logo_NEW.png")));
    fitMinimumSizeToScreen();
    setObjectName(QStringLiteral("MainWindow"));
    // Dialogs open below the title bar, never over it.
    setProperty(oxel_gui::kDialogTopMarginProperty, 76);
    // The bars do not exist yet, and resizeEvent() uses them without a check. This works because
    // Qt holds back the resize event of a hidden window until it is shown.
    resize(size);

    titleBar = new oxel_gui::wxTitleBar(this, m_parts.aboutDialog);
    connect(titleBar, &oxel_gui::wxTitleBar::signalCloseClicked, this, &MainWindow::Close);
    connect(titleBar, &oxel_gui::wxTitleBar::signalSwitchSessionClicked, this, &MainWindow::slotSwitchSessionClicked);
    connect(titleBar, &oxel_gui::wxTitleBar::signalLockScreen, this, &MainWindow::slotLockScreen);
    connect(titleBar, &oxel_gui::wxTitleBar::signalLogOutSessionClicked, this, &MainWindow::slotLogOut);
    titleBar->setMenuVisible(false);

    loginScreen = new LoginScreen(this, m_parts.bottomBar);
    forgotPasswordScreen = new ForgotPasswordScreen(this, m_parts.bottomBar);
    forgotPasswordScreen->hide();

    // The maker may be empty or may return null; in both cases a placeholder takes its place, so
    // later code can use sessionScreen without a null check.
    sessionScreen = m_parts.sessionPage ? m_parts.sessionPage(this) : nullptr;
    if (!sessionScreen)
        sessionScreen = new PlaceholderPage(this, QStringLiteral("Sessions"));
    sideBar = new oxel_gui::wxSideBar(this);
    statusBar = new oxel_gui::wxStatusBar(this);

    registerScreens();
    consoleLog("Screens initialized", 0);

    loadInterFonts();
    IconRegistry::instance();

    notification = new oxel_gui::wxNotification(this);
    // A notice that ran its time gives the sight back to a job's kept one.
    connect(notification->fadeAnimation(), &QAbstractAnimation::finished, this, [this] {
        if (!notification->isVisible())
            showLatestKeptNotice();
    });

    connect(sessionScreen, &SessionPageBase::requestLockScreen, this, &MainWindow::slotLockScreen,
            Qt::UniqueConnection);
    connect(sessionScreen, &SessionPageBase::signalSessionIsSelected, this, &MainWindow::slotLoadSession,
            Qt::UniqueConnection);
    connect(sessionScreen, &SessionPageBase::signalDisplayNotification, this, &MainWindow::slotDisplayNotification,
            Qt::UniqueConnection);
    connect(sessionScreen, &SessionPageBase::signalDisplayNotificationWithPercentage, this,
            &MainWindow::slotShowNotification, Qt::UniqueConnection);

    slotSetLoginScreenVisible(true);

    // Made after the pages, so it lies above them in the stacking order. Screens built later would
    // land on top of it, which is why addScreen() puts them under it.
    lockOverlay = new QLabel(QStringLiteral(" "), this);
    lockOverlay->setObjectName(QStringLiteral("lockOverlay"));
    lockOverlay->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    lockOverlay->move(0, 0);
    lockOverlay->hide();
    // A new window starts with no job holding it.
    windowlock::releaseAll();
    // The listener is set after releaseAll() and captures this window, so the destructor has to
    // remove it. From here on a change of the lock reaches the overlay through showLock().
    windowlock::setListener([this](bool locked) { showLock(locked); });

    wxDialogQuestionBox* box = wxDialogQuestionBox::instance();
    connect(box, &oxel_gui::wxFramelessDialog::signalRequestLockScreen, this, &MainWindow::slotLockScreen,
            Qt::UniqueConnection);
    // The question box is shared, so it becomes a child of this window. centreOpenDialogs() then
    // finds it among the window's children and treats it like the window's own dialogs.
    box->setParent(this);
    box->close();

    checkStorageSpace();

    connect(loginScreen, &LoginScreen::signalLoginSuccessfull, this, &MainWindow::slotLoginSuccessfull,
            Qt::UniqueConnection);
    connect(loginScreen, &LoginScreen::signalForgotPassword, this, &MainWindow::slotForgotCredentials,
            Qt::UniqueConnection);
    connect(loginScreen, QOverload<QString, bool, int, QString>::of(&LoginScreen::signalDisplayNotification), this,
            &MainWindow::slotDisplayNotification, Qt::UniqueConnection);
    connect(loginScreen, &LoginScreen::signalHideNotification, this, &MainWindow::slotHideNotification,
            Qt::UniqueConnection);
    connect(loginScreen, &LoginScreen::signalRequestLockScreen, this, &MainWindow::slotLockScreen,
            Qt::UniqueConnection);
    connect(forgotPasswordScreen, &ForgotPasswordScreen::signalBackToLoginPage, this, &MainWindow::slotBackToLogin,
            Qt::UniqueConnection);

    // Every dialog of the window opens on its middle below the title bar.
    qApp->installEventFilter(this);

    // Comes last because its process reports back through slots of this window; the answer is
    // handled once the event loop runs.
    checkForUpdates();
}

// Cuts the ways back into the window before it takes its parts down: the lock listener, the
// destroyed signals of lock askers and the updater process. After that it deletes the bars,
// overlay and notice by hand.
MainWindow::~MainWindow()
{
    windowlock::setListener(nullptr);
    // The children (the question box among them) go after the members.
    for (QObject* asker : qAsConst(m_lockAskers))
        disconnect(asker, &QObject::destroyed, this, nullptr);
    m_lockAskers.clear();
    if (m_updater && m_updater->state() != QProcess::NotRunning) {
        // Disconnected before the kill, because the end of the process would otherwise call
        // onUpdaterFinished() or onUpdaterError() on a window that is being destroyed. The wait is
        // limited to one second so that closing cannot hang on the process.
        m_updater->disconnect(this);
        m_updater->kill();
        m_updater->waitForFinished(1000);
    }
    delete titleBar;
    titleBar = nullptr;
    delete sideBar;
    sideBar = nullptr;
    // Deleting a child takes it off the parent's list, so Qt does not delete it a second time. The
    // pointers are set to null because showLock() and the notice slots test them and may still be
    // called during the rest of the teardown.
    delete lockOverlay;
    lockOverlay = nullptr;
    delete notification;
    notification = nullptr;
}

void MainWindow::registerScreens()
{
    // The side bar lists every screen from the start; the screens themselves
    // come when first needed (ensureScreen).
    for (int i = 0; i < ScreenCount; ++i) {
        // A null entry holds the place, so that an index means the same screen in screens,
        // sideBarButtons and kRegistry from the start.
        screens.append(nullptr);
        // Screens numbered below Tutorials get a button at the top of the bar; Tutorials and Users
        // get theirs at the bottom.
        addSideBarButton(QString::fromLatin1(kRegistry[i].buttonText), QString::fromLatin1(kRegistry[i].icon),
                         i < Tutorials);
    }

    for (wxSideBarButton* button : sideBarButtons) {
        sideBar->addButton(button);
        // Two signals with two jobs: signalChecked corrects which button looks active, while
        // clicked switches the screen.
        connect(button, &wxSideBarButton::signalChecked, this, &MainWindow::slotMainMenuButtonChecked);
        connect(button, &QPushButton::clicked, this, &MainWindow::onSideBarButtonClicked);
    }
    // The bottom buttons stack upwards from the bar's end: Tab takes them
    // top to bottom, as they read.
    QWidget::setTabOrder(sideBarButtons.at(Tutorials - 1), sideBarButtons.at(Users));
    QWidget::setTabOrder(sideBarButtons.at(Users), sideBarButtons.at(Tutorials));

    // The window's own queued signals let code ask for a slot without running it on the spot: emit
    // returns at once and the slot runs when the event loop next delivers events.
    connect(this, &MainWindow::queuedRequestLockScreen, this, &MainWindow::slotLockScreen, Qt::QueuedConnection);
    connect(this, &MainWindow::queuedDisplayNotification, this, &MainWindow::slotDisplayNotification,
            Qt::QueuedConnection);
    connect(this, &MainWindow::queuedHideNotification, this, &MainWindow::slotHideNotification,
            Qt::QueuedConnection);

    connect(this, &MainWindow::queuedLoadingDone, this, &MainWindow::slotLoadingDone, Qt::QueuedConnection);
    connect(this, &MainWindow::queuedClearCacheDone, this, &MainWindow::slotClearCacheDone, Qt::QueuedConnection);
}

// Builds whatever is still missing, so a caller gets the full list at the price of making the
// screens. When it is called from a screen's constructor, ensureScreen() declines and the list can
// still hold nulls.
const QList<ShellScreen*>& MainWindow::screenList()
{
    for (int i = 0; i < ScreenCount; ++i)
        ensureScreen(i);
    return screens;
}

// Builds screen `index` when it is not built yet and makes its connections.
// The gallery and the annotation screen are linked both ways, so they come
// together, in registry order, before either is wired.
void MainWindow::ensureScreen(int index)
{
    // A constructor that runs the event loop could ask for the screen being
    // built: it is not there yet, and is not made twice.
    if (index < 0 || index >= screens.size() || screens.at(index) || m_buildingScreens)
        return;
    m_buildingScreens = true;
    if (index == Gallery || index == Annotation) {
        makeScreen(Gallery);
        makeScreen(Annotation);
        wireScreen(Gallery);
        wireScreen(Annotation);
    } else {
        makeScreen(index);
        wireScreen(index);
    }
    m_buildingScreens = false;
}

void MainWindow::makeScreen(int index)
{
    switch (index) {
    case Gallery: addScreen<PlaceholderGalleryScreen>(index, galleryScreen, m_parts.gallery); break;
    case Annotation: addScreen<PlaceholderAnnotationScreen>(index, annotateScreen, m_parts.annotation); break;
    case Training: addScreen<PlaceholderTrainingScreen>(index, trainingScreen, m_parts.training); break;
    case Models: addScreen<PlaceholderModelsScreen>(index, modelsScreen, m_parts.models); break;
    case Pipeline: addScreen<PlaceholderPipelineScreen>(index, pipelineScreen, m_parts.pipeline); break;
    case Audit: addScreen<PlaceholderScreen>(index, auditScreen, m_parts.audit); break;
    case GenAI: addScreen<PlaceholderScreen>(index, genAIScreen, m_parts.genAI); break;
    case Tasks: addScreen<PlaceholderScreen>(index, taskScreen, m_parts.tasks); break;
    case Tutorials: addScreen<PlaceholderScreen>(index, tutorialScreen, m_parts.tutorials); break;
    case Users: addScreen<PlaceholderScreen>(index, userManagementScreen, m_parts.users); break;
    default: break;
    }
}

// The screen of this registry row, made after its console line: the
// program's own, or a stand-in with its title. It starts hidden, sized, and
// below the lock overlay, as if it had been made with the window.
template <class Placeholder, class Base>
void MainWindow::addScreen(int index, Base*& member, const MainWindowParts::Maker<Base>& maker)
{
    const RegistryRow& row = kRegistry[index];
    consoleLog(row.consoleLine, 0);
    Base* screen = maker ? maker(this) : nullptr;
    member = screen ? screen : new Placeholder(this, QString::fromLatin1(row.buttonText));
    // The same object is stored twice: typed in the member for direct calls, and here for the
    // loops that treat the screens alike.
    screens[index] = member;
    // The null check covers a screen made while the window has no overlay, before the constructor
    // reaches it.
    if (lockOverlay)
        member->stackUnder(lockOverlay);
    member->resizeToParent();
    member->hideScreen();
    // Made while the quit sequence runs: stopped like the others, so no
    // worker of it outlives the event loop.
    if (m_quitScheduled)
        member->slotOnApplicationQuit();
}

void MainWindow::addSideBarButton(const QString& text, const QString& icon, bool top)
{
    // The list's size is read before the new button is appended, so the number given to the button
    // equals its index: the first gets 0, the second 1.
    auto* button = new wxSideBarButton(this, text, icon, top ? Qt::AlignTop : Qt::AlignBottom,
                                       sideBarButtons.size());
    sideBarButtons.append(button);
}

// Makes the links of the table first, then those that just one screen has. The screen must be
// built already, and for the gallery or the annotation screen its partner too, since their signals
// connect to each other.
void MainWindow::wireScreen(int index)
{
    for (const MainWindowWiring::Row& row : MainWindowWiring::kWiring)
        if (row.screen == index)
            for (const MainWindowWiring::Link& link : row.links)
                link.connect(screens.at(index), this, link.type);

    switch (index) {
    case Gallery:
        // This signal also ends in a notice, so it takes a ticket like the table's notice links. A
        // plain queued connection could bring it back after a later hide.
        MainWindowWiring::orderedNotice(galleryScreen, &GalleryScreenBase::signalHmiMessage, this,
                                        &MainWindow::slotShowNotification, Qt::QueuedConnection);
        connect(galleryScreen, &GalleryScreenBase::signalSwitchSessionClicked, this,
                &MainWindow::slotSwitchSessionClicked);
        connect(galleryScreen, &GalleryScreenBase::changedActiveImagesSet, annotateScreen,
                &AnnotationScreenBase::goToSelectionMode);
        connect(galleryScreen, &GalleryScreenBase::signalClearImageFilter, annotateScreen,
                &AnnotationScreenBase::clearImageFilter);
        // The list arrives by value, so its records can be moved instead of copied.
        // setImageFilter() takes pointers, hence one heap object per record; the lambda keeps none
        // of them, and ownership goes along with the vector. The pointer to the annotation screen
        // is copied when the link is made, which is why that screen has to exist by then.
        connect(galleryScreen, &GalleryScreenBase::signalImageFilter, annotateScreen,
                [annotation = annotateScreen](std::vector<ImageRecord> images) {
                    std::vector<ImageRecord*> owned;
                    owned.reserve(images.size());
                    for (ImageRecord& image : images)
                        owned.push_back(new ImageRecord(std::move(image)));
                    annotation->setImageFilter(std::move(owned));
                });
        break;
    case Annotation:
        connect(annotateScreen, &AnnotationScreenBase::galleryCleanSession, galleryScreen,
                &GalleryScreenBase::cleanSession);
        connect(annotateScreen, &AnnotationScreenBase::signalGoToPageFolderView, this,
                &MainWindow::onAnnotationGoToPageFolderView);
        connect(annotateScreen, &AnnotationScreenBase::signalGoToPageItemsView, this,
                &MainWindow::onAnnotationGoToPageItemsView);
        connect(annotateScreen, &AnnotationScreenBase::signalImageDeleted, galleryScreen,
                &GalleryScreenBase::slotImageDeleted);
        break;
    case Training:
        // The address goes straight to the title bar, and the server state below straight to the
        // status bar, without a slot of this window between them.
        connect(trainingScreen, &TrainingScreenBase::signalPublishUrl, titleBar, &oxel_gui::wxTitleBar::setAboutDialogUrl);
        connect(trainingScreen, &TrainingScreenBase::signalJobInProgress, this, &MainWindow::onTrainingJobInProgress);
        connect(trainingScreen, &TrainingScreenBase::signalSetHealthCheckStatus, statusBar,
                &oxel_gui::wxStatusBar::setServerHealth);
        break;
    case Models:
        connect(modelsScreen, &ModelsScreenBase::signalGoToTrainingScreenStartTrainWizard, this,
                &MainWindow::slotGoToTrainingScreenStartTrainWizard);
        break;
    case Pipeline:
        connect(pipelineScreen, &PipelineScreenBase::signalGoToPredictionScreen, this,
                &MainWindow::slotGoToTrainingScreen);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Navigation

void MainWindow::hideAllScreens()
{
    for (ShellScreen* screen : screens)
        if (screen)
            screen->hideScreen();
}

void MainWindow::uncheckAllButtons()
{
    for (wxSideBarButton* button : sideBarButtons)
        button->setActive(false);
}

// The one place that changes the visible side-bar screen. It builds the target if needed, tells
// the annotation screen's listeners that it is being left, hides the rest, marks the button and
// then activates and shows the target. The index must be in range; showScreen() and
// onSideBarButtonClicked() check it first.
void MainWindow::switchTo(int index)
{
    ensureScreen(index);
    // Still null when a screen's constructor runs the event loop and a click asks for that same
    // screen. Returning here keeps the current screen as it is.
    ShellScreen* target = screens.at(index);
    if (!target)
        return;
    ShellScreen* previous = currentScreen;
    // Sent while currentScreen still names the annotation screen, before anything is hidden. It is
    // also sent when the annotation screen is chosen again while it is open.
    if (currentScreen && currentScreen == annotateScreen)
        emit exitAnnotateScreen();
    hideAllScreens();
    uncheckAllButtons();
    sideBarButtons.at(index)->setActive(true);
    currentScreen = target;
    target->resizeToParent();
    // The argument is true when the user picks the screen that is already open. After the login or
    // session page it is false, because those pages set currentScreen to null.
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
    // If the slot is called directly there is no sender: the cast gives null, the search returns
    // -1 and nothing is switched.
    auto* button = qobject_cast<wxSideBarButton*>(sender());
    const int index = sideBarButtons.lastIndexOf(button);
    if (index >= 0 && index < screens.size())
        switchTo(index);
}

void MainWindow::slotMainMenuButtonChecked(wxSideBarButton* obj)
{
    // Changes the look of the buttons and not the screen; the click handler does the switching.
    uncheckAllButtons();
    const int index = sideBarButtons.indexOf(obj);
    if (index >= 0)
        sideBarButtons.at(index)->setActive(true);
}

// Shows the login page without the bars around it, or leaves it for the gallery. It does not touch
// the forgotten-password page, so slotBackToLogin() hides that one itself.
void MainWindow::slotSetLoginScreenVisible(bool isVisible)
{
    if (isVisible) {
        hideAllScreens();
        uncheckAllButtons();
        sideBar->hide();
        statusBar->hide();
        titleBar->setMenuEnabled(false);
        // With no current screen, key events go nowhere and the next switchTo() treats its target
        // as newly opened.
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

// Shows the session page with the menu usable but "switch session" off, since the user is already
// there; slotLoadingDone() turns it on again after a load. With false it leaves the page for the
// gallery.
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
        // slotLoadSession() relies on this null: it differs from the gallery, so a session chosen
        // on this page goes through the notice and the clean-up of hidden ROIs.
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

// Passes through the gallery, if it is already built, and ends on the session page. The menu
// becomes visible here, after the constructor or a log-out had hidden it.
void MainWindow::slotLoginSuccessfull()
{
    loginScreen->hide();
    sessionScreen->hide();
    sideBar->show();
    statusBar->show();
    // The session page replaces the gallery at once: a gallery not built yet
    // waits for the session it will show, so the page answers at once.
    if (isScreenBuilt(Gallery))
        showScreen(Gallery);
    slotSetSessionsScreenVisible(true);
    titleBar->setMenuVisible(true);
}

void MainWindow::slotLogOut()
{
    sessionScreen->hide();
    loginScreen->enableCredentialFields();
    slotSetLoginScreenVisible(true);

    // The next person at the workstation inherits nothing of this user: no
    // token, no server lists, no broker queue.
    LoginState.clear();
    // Whichever screen started a task, and whether or not it was ever built,
    // the next login starts from idle.
    endTasksOfTheUser();
    // Runs before the login page and the built screens are told of the log-out, and after the
    // login data is cleared, so handlers find no token.
    runLogOutHandlers();
    loginScreen->slotOnLogOut();
    // Screens not built yet hold nothing.
    for (ShellScreen* screen : screens)
        if (screen)
            screen->slotOnLogOut();
    // What the status bar and the notice showed for the user goes too; a
    // notice still queued from before comes too late to be shown.
    m_lastNoticeApplied = ++m_noticesSent;
    m_keptNotices.clear();
    // With no owner and nothing kept, slotHideNotification() has no reason to hold a job's notice
    // back, and showLatestKeptNotice() finds none to bring up again. Clearing these after the hide
    // could leave the former user's notice in sight.
    m_noticeOwner = nullptr;
    slotHideNotification();
    // No job of the user is left to hold the window.
    windowlock::releaseAll();
    statusBar->setLoadingMode(false);
    statusBar->setPercentage(0);
    statusBar->setStatusText(QString());
    // Otherwise the next user's session switch would ask about jobs of the user who left.
    trainingJobsRunning = false;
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
    // currentScreen is tested for null first because a screen not built yet is null as well, and
    // two nulls would compare equal. Keys pressed on other screens or pages are dropped here.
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
    centreOpenDialogs();
    // Qt can send a move event while the constructor has not made the notice yet or after the
    // destructor has deleted it.
    if (notification)
        notification->updatePosition();
}

// Installed on the application, so it sees the events of all objects; the cheap type test comes
// first for that reason. It centres a dialog as it is shown and passes the event on without
// consuming it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        // Four conditions must hold: the widget is a dialog, it is a window of its own, it has a
        // parent, and that parent belongs to this window. Dialogs opened from another dialog have
        // that one as their parent's window and stay where they are.
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && dialog->parentWidget() && dialog->parentWidget()->window() == this)
            oxel_gui::centreInDialogRoom(dialog);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::centreOpenDialogs()
{
    // The window's open dialogs (windows of their own, and the question box
    // it adopted) stay centred on it as it moves or changes its size.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        // Two kinds qualify: a dialog with its own window, and one that is a direct child of this
        // window, as the question box is. A dialog embedded deeper in a page is laid out by that
        // page and is skipped.
        if (!dialog->isVisible() || !(dialog->isWindow() || dialog->parentWidget() == this))
            continue;
        if (dialog->parentWidget() && dialog->parentWidget()->window() == this)
            oxel_gui::centreInDialogRoom(dialog);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    titleBar->fitToParent();
    sideBar->fitToParent();
    statusBar->fitToParent();
    loginScreen->fitToParent();
    for (QWidget* page : {static_cast<QWidget*>(forgotPasswordScreen), static_cast<QWidget*>(sessionScreen)}) {
        // 76 is the height kept free for the title bar, the same value as the dialog margin set in
        // the constructor. In a window 800 high the page starts at 76 and is 724 high.
        page->move(0, 76);
        page->resize(width(), height() - 76);
    }
    // Screens that are not built have nothing to resize; addScreen() sizes them when they are
    // made.
    for (ShellScreen* screen : screens)
        if (screen)
            screen->resizeToParent();
    // The dimming follows the window, and the dialogs stay on its middle.
    if (lockOverlay && lockOverlay->isVisible())
        lockOverlay->setFixedSize(size());
    centreOpenDialogs();
    if (notification)
        notification->updatePosition();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitMinimumSizeToScreen();
    // The native window exists once the window is shown, so the link cannot be made in the
    // constructor. Show events can come repeatedly, and the unique connection keeps one link
    // however often they do.
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &MainWindow::fitMinimumSizeToScreen, Qt::UniqueConnection);
}

void MainWindow::fitMinimumSizeToScreen()
{
    // On a small screen (1366 x 768 less a panel) the full minimum would
    // push the window past the screen's edges.
    QSize minimum(kMinimumWidth, kMinimumHeight);
    // Each side is limited on its own. With 1366 x 728 available, the minimum becomes 1280 x 728:
    // the width fits and stays, the height shrinks. Without a known screen the full minimum is
    // used.
    if (QScreen* shown = screen())
        minimum = minimum.boundedTo(shown->availableGeometry().size());
    setMinimumSize(minimum);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window manager's close asks the same questions and stops the
    // workers the same way as the title bar's close.
    event->ignore();
    // The event stays ignored even during the quit sequence: the window remains until the timer of
    // quitAfterCleanup() ends the event loop.
    if (m_quitScheduled)
        return;
    // Close() opens a question box and waits for the answer. Starting it from the event loop lets
    // this close event finish first.
    QTimer::singleShot(0, this, &MainWindow::Close);
}

// ---------------------------------------------------------------------------
// Lock, notifications, dialogs

void MainWindow::slotLockScreen(bool state)
{
    // Each asker (a task's share, a screen, a dialog) holds the lock on its
    // own: one's release never lifts another's hold.
    const void* holder = windowlock::askingHolder();
    // Null when the slot is called as a plain function; the window itself is then the holder. A
    // task's share, when there is one, goes before both.
    QObject* asker = sender();
    if (!holder)
        holder = asker ? static_cast<const void*>(asker) : static_cast<const void*>(this);
    else
        asker = nullptr;
    // An asker that goes away gives its hold back.
    if (state && asker && asker != this && !m_lockAskers.contains(asker)) {
        // Remembered so that an asker which locks again is not connected a second time. The entry
        // stays after an unlock, as the connection does too.
        m_lockAskers.insert(asker);
        // At this point the asker is already being destroyed, so its pointer serves merely as a
        // key and is not dereferenced.
        connect(asker, &QObject::destroyed, this, [this, asker] {
            m_lockAskers.remove(asker);
            windowlock::hold(asker, false);
        });
    }
    windowlock::hold(holder, state);
}

// The window's own hold, apart from those of screens and tasks. Lifting it opens the window just
// when no other holder is left.
void MainWindow::holdLock(bool state)
{
    windowlock::hold(this, state);
}

// The listener of windowlock: it shows the state and does not decide it. Code that wants to lock
// must go through a hold, or the overlay and the holders would disagree.
void MainWindow::showLock(bool state)
{
    if (!lockOverlay)
        return;
    lockOverlay->setFixedSize(width(), height());
    lockOverlay->setVisible(state);
    // Painted at once, because the caller may go on with work that blocks the event loop, and the
    // dimming would then appear too late.
    lockOverlay->repaint();
}

bool MainWindow::isLocked() const
{
    return lockOverlay && lockOverlay->isVisible();
}

const void* MainWindow::noticeAsker() const
{
    // While orderedNotice() applies a notice, the asker saved at sending time counts. Outside of
    // that, it is whichever task share is asking right now, or null for a plain screen.
    return m_noticeAsker ? m_noticeAsker : windowlock::askingHolder();
}

// Shows a notice and records who owns it. A notice is kept for later when it has a task as owner
// and no time limit; one without an owner, or one that ends by itself, is shown once.
void MainWindow::showNotice(bool stays, std::function<void()> show)
{
    m_noticeOwner = noticeAsker();
    // Called before the function is moved into the kept notices; after the move it would be empty.
    show();
    // A task's notice without a time limit comes back while the task still
    // keeps it and another notice in sight goes.
    if (m_noticeOwner && stays)
        m_keptNotices.keep(m_noticeOwner, std::move(show));
}

void MainWindow::showLatestKeptNotice()
{
    // showLatest() puts the newest kept notice back in sight and returns its owner. Null means
    // that nothing is kept, and then the visible notice is hidden.
    m_noticeOwner = m_keptNotices.showLatest();
    if (!m_noticeOwner && notification)
        notification->hide();
}

void MainWindow::slotDisplayNotification(QString text1, bool showProgress, int duration, QString text2)
{
    if (!notification)
        return;
    // A duration of zero or less means no time limit, so such a notice may be kept: 2000 ends by
    // itself, while 0 and -1 stay until they are hidden or replaced.
    showNotice(duration <= 0, [this, text1, text2, showProgress, duration] {
        notification->show(text1, text2, NotificationType::Info, kLocation, showProgress, duration);
    });
}

void MainWindow::slotDisplayNotificationIcon(QString text1, int duration)
{
    if (!notification)
        return;
    showNotice(duration <= 0,
               [this, text1, duration] { notification->show(text1, NotificationType::Info, kLocation, duration); });
}

void MainWindow::slotShowNotification(QString status, QString item, float percentage, int type)
{
    if (!notification)
        return;
    // Types 0 and 3 report an end, as success or error, and disappear after two seconds. Other
    // types are shown with their percentage and stay, so a task's running progress can return
    // after another notice covered it.
    showNotice(type != 0 && type != 3, [this, status, item, percentage, type] {
        if (type == 0)
            notification->show(status, item, NotificationType::Success, kLocation, false, 2000);
        else if (type == 3)
            notification->show(status, item, NotificationType::Error, kLocation, false, 2000);
        else
            notification->show(status, item, static_cast<NotificationType>(type), kLocation, percentage);
    });
}

void MainWindow::slotHideNotification()
{
    const void* asker = noticeAsker();
    if (asker) {
        // Dropped before the owner is compared, so a task that ended cannot get its notice back
        // later, even when another notice is in sight now.
        m_keptNotices.drop(asker);
        // A task's share hides only its own notice, never one shown since.
        if (asker != m_noticeOwner)
            return;
    } else if (m_noticeOwner && m_keptNotices.keeps(m_noticeOwner)) {
        // A screen's hide is no job's end: the notice of a job that still
        // keeps it stays.
        return;
    }
    showLatestKeptNotice();
}

// Opens a message box without waiting for its answer. The window's hold is taken when the box
// opens and given back when it is accepted or rejected. With showNotification the title appears
// once more as a two-second notice after the user confirms.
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
        // checkStorageSpace() counts its dialog beforehand, other callers do not. A counted one
        // goes from 1 to 0, an uncounted one from 0 to -1; both release the lock, and the count is
        // set back to 0 so that it cannot drift below.
        --pendingDialogCount;
        if (pendingDialogCount <= 0) {
            holdLock(false);
            pendingDialogCount = 0;
        }
    };
    connect(dialog, &QDialog::accepted, this, [this, releaseLock, title, showNotification] {
        releaseLock();
        if (showNotification && notification)
            notification->show(title, QString(), NotificationType::Info, kLocation, false, 2000);
    });
    connect(dialog, &QDialog::rejected, this, releaseLock);

    // The dialog deletes itself when it closes and can also go with its parent. The guarded
    // pointer turns null then, so the delayed call does not touch a deleted object.
    QPointer<oxel_gui::wxFramelessDialog> guarded(dialog);
    auto openDialog = [this, guarded] {
        if (!guarded)
            return;
        holdLock(true);
        guarded->open();
    };
    // checkStorageSpace() runs inside the constructor and asks for the delay, so its dialog opens
    // from the event loop a second later rather than during construction.
    if (delayDialog)
        QTimer::singleShot(1000, this, openDialog);
    else
        openDialog();
}

// ---------------------------------------------------------------------------
// Status bar relays

void MainWindow::applySessionStatusText(const QString& suffix)
{
    // Without an active session the status bar keeps the text it has. With one, a session "Line A"
    // and the suffix "3/10" give "Line A (3/10)"; an empty suffix leaves the name alone.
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
    // The name is read here just to find out whether a session is active; applySessionStatusText()
    // reads it again for the text.
    std::string name;
    if (!readActiveSessionName(&name))
        return;
    applySessionStatusText(suffix);
    // The percentage is a fraction from 0 to 1, so 0.25 is a quarter. A value outside, such as -1,
    // leaves the bar's figure alone while the text still changes.
    if (pct >= 0.0f && pct <= 1.0f)
        statusBar->setPercentage(pct);
    statusBar->repaint();
}

// ---------------------------------------------------------------------------
// Go-to requests

void MainWindow::slotGoToGalleryScreen()
{
    // Built before the comparison on purpose. On the session page currentScreen is null, and an
    // unbuilt gallery is null too, so the two would look equal and the gallery would not be
    // opened.
    ensureScreen(Gallery);
    if (currentScreen != galleryScreen) {
        showScreen(Gallery);
        sideBarButtons.at(Gallery)->setActive(true);
    }
}

void MainWindow::slotGoToAnnotateTabImage(int image_id, bool showGenAI_Info)
{
    ensureScreen(Annotation);
    if (!annotateScreen)
        return;
    // The image and the GenAI flag are set before the screen is shown, so it opens on the
    // requested image and not on the previous one.
    annotateScreen->setActiveImage(image_id, true);
    annotateScreen->setShowGenAIInfoOnShow(showGenAI_Info);
    showScreen(Annotation);
}

void MainWindow::slotGoToTrainingScreen(std::string task_key, std::string user_key, std::string imageset_key)
{
    // Showing the screen also builds it, so this line has to come before trainingScreen is used.
    showScreen(Training);
    sideBarButtons.at(Training)->setActive(true);
    trainingScreen->showTab(2);
    trainingScreen->slotPipelineTaskCompleted(task_key, user_key, imageset_key);
}

void MainWindow::slotGoToTrainingScreenStartTrainWizard()
{
    showScreen(Training);
    sideBarButtons.at(Training)->setActive(true);
    trainingScreen->showTab(0);
    // Does what a press of the start button on that tab would do, so the wizard is started in one
    // place.
    trainingScreen->slotBtnStartButtonClicked();
}

void MainWindow::slotGoToSessionPage()
{
    slotSetSessionsScreenVisible(true);
    titleBar->setSwitchSessionEnabled(false);
}

void MainWindow::onTrainingJobInProgress(bool state)
{
    // Read by slotSwitchSessionClicked() to decide whether to ask about running jobs.
    // slotLoadingDone() and slotLogOut() set it back to false.
    trainingJobsRunning = state;
}

void MainWindow::onAnnotationGoToPageFolderView()
{
    // The request comes from the annotation screen, which is built together with the gallery, so
    // the pointer is set. The view is chosen before the gallery comes up.
    galleryScreen->slotGoToPageFolderView();
    slotGoToGalleryScreen();
}

void MainWindow::onAnnotationGoToPageItemsView(int imagesetid)
{
    ensureScreen(Gallery);
    if (currentScreen != galleryScreen) {
        showScreen(Gallery);
        sideBarButtons.at(Gallery)->setActive(true);
    }
    galleryScreen->slotGoToPageItemsView2(imagesetid);
}

// ---------------------------------------------------------------------------
// Sessions

void MainWindow::slotLoadSession()
{
    ensureScreen(Gallery);
    // This hold outlives the slot: slotLoadingDone() gives it back once the gallery is open.
    holdLock(true);
    if (currentScreen != galleryScreen) {
        if (g_settings.is_verbose_mode_on)
            appendLogFile("Loading Session Starts", 1, kVerboseLogFile);
        if (notification) {
            notification->show(QStringLiteral("Loading Session..."), QString(), NotificationType::Info, kLocation,
                               true, -1);
            // Remembers that the notice on view came from here. It has no time limit, and
            // slotLoadingDone() must hide it without touching a notice that someone else showed.
            m_loadingNoticeShown = true;
        }
        qDebug() << "Cleaning hidden ROIs";

        // Hidden groups go with their ROIs, geometries, links and states as
        // one unit; a failure is reported where it runs and keeps them all.
        deleteHiddenRoiGroups();
        deleteOrphanRois();
    }
    emit queuedLoadingDone(true, QString());
    // Delivers the signal that was just queued, so slotLoadingDone() usually runs inside this
    // call, before this slot returns.
    QCoreApplication::processEvents();
}

// Ends a session load. On success it resets the status bar, opens the gallery and gives the lock
// back; on failure it returns to the session page and explains why in a dialog.
void MainWindow::slotLoadingDone(bool isSuccessfull, QString message)
{
    // The loading notice has no time limit: it ends with the load.
    if (m_loadingNoticeShown) {
        m_loadingNoticeShown = false;
        if (notification)
            notification->hide();
    }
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
        // Lifted after the gallery is in place, so the user cannot click into a half-switched
        // window.
        holdLock(false);
        if (g_settings.is_verbose_mode_on)
            appendLogFile("Loading Session Finished", 1, kVerboseLogFile);
        QCoreApplication::processEvents();
    } else {
        slotSetSessionsScreenVisible(true);
        // The lock from slotLoadSession() is not lifted on this path. The dialog takes the same
        // hold again, and closing it gives the hold back.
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
        // 1 is the confirm button, here "Wait": the jobs go on and the session stays open.
        if (answer == 1) {
            holdLock(false);
            return;
        }
        trainingScreen->slotAbortProgress();
        // The abort has been requested just before; the session page follows a second later
        // instead of at once.
        QTimer::singleShot(1000, this, &MainWindow::slotGoToSessionPage);
        // The training screen unlocks once the abort is answered; without an
        // answer the window would stay locked for good.
        QTimer::singleShot(kKillJobsLockTimeoutMs, this, [this] {
            if (!isLocked())
                return;
            holdLock(false);
            slotDisplayNotification(QStringLiteral("The training server did not answer the abort"), false, 2000);
        });
    } else {
        slotClearCache();
    }
    ensureScreen(Gallery);
    if (!annotateScreen)
        return;
    // Image 0 clears the annotation screen's choice, and the gallery returns to its folders, so
    // neither still points into the session being left.
    annotateScreen->setActiveImage(0, false);
    galleryScreen->slotGoToPageFolderView();
}

void MainWindow::slotClearCache()
{
    holdLock(true);
    if (notification)
        notification->show(QStringLiteral("Clearing Cache..."), QString(), NotificationType::Info, kLocation, false, 0);
    // Lets the overlay and the notice appear before the answer is queued. slotClearCacheDone()
    // then gives the lock back, replaces the notice and opens the session page.
    QCoreApplication::processEvents();
    emit queuedClearCacheDone(true);
}

void MainWindow::slotClearCacheDone(bool isSuccessfull)
{
    holdLock(false);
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
    // Decimal megabytes, rounded down by the integer divisions. 300,999,999 bytes give 300, which
    // is not above the limit and brings the warning; 301,000,000 bytes give 301 and just a console
    // line.
    const qint64 megabytes = bytes / 1000 / 1000;
    if (megabytes > 300) {
        consoleLog("available storage space : " + std::to_string(megabytes), 1);
    } else if (megabytes >= 0) {
        // Counted now although the dialog opens a second later; the handler in slotDisplayDialog()
        // takes the count back when the dialog closes.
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
        // The timer may still fire for a process that failed to start or has already ended. There
        // is nothing to stop then, and the outcome has been reported.
        if (m_updater->state() == QProcess::NotRunning)
            return;
        // Set before the kill, because the kill makes the process report an error and
        // onUpdaterError() picks its text by this flag.
        m_updaterTimedOut = true;
        m_updater->kill();
    });
    // Started after the connections are made, so that an immediate failure to start is reported as
    // well.
    m_updater->start(updaterPath(), {QStringLiteral("ch")}, QIODevice::ReadWrite);
    m_updaterTimeout->start(kUpdaterWaitMs);
    consoleLog("working dir : " + QDir::currentPath().toStdString(), 1);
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
    // UnknownError is the value QProcess has when no error occurred, so any other value means that
    // the run failed even if the process ended by itself.
    if (m_updaterTimedOut || m_updater->exitStatus() != QProcess::NormalExit ||
        m_updater->error() != QProcess::UnknownError) {
        onUpdaterError();
        return;
    }
    m_updaterReported = true;
    m_updaterTimeout->stop();
    const QByteArray output = m_updater->readAllStandardOutput();
    qDebug() << "Check Update Data:" << output;
    // No output means that there is nothing to install. Output without the marker tested below is
    // logged and otherwise ignored.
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

    // quitAfterCleanup() merely schedules the quit, so the updater is started while this program
    // still runs. It is detached and therefore survives the end of the program.
    connect(dialog, &QDialog::accepted, this, [this] {
        holdLock(false);
        quitAfterCleanup();
        QProcess::startDetached(updaterPath(), {QStringLiteral("--su")}, QDir::currentPath());
    });
    connect(dialog, &QDialog::rejected, this, [this] { holdLock(false); });

    QPointer<oxel_gui::wxFramelessDialog> guarded(dialog);
    // Opens from the event loop after a second, with the same guard as slotDisplayDialog() against
    // a dialog that is already gone.
    QTimer::singleShot(1000, this, [this, guarded] {
        if (!guarded)
            return;
        holdLock(true);
        guarded->open();
    });
}

// ---------------------------------------------------------------------------
// Quit

void MainWindow::Close()
{
    // Ignores further requests once the quit is under way, so the user is not asked again during
    // the last second.
    if (m_quitScheduled)
        return;
    holdLock(true);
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
        // The buttons mean the opposite of those in the other box: here confirm (1) quits, and any
        // other answer keeps the program open.
        if (answer == 1) {
            applicationQuitting = true;
            // In demo mode the ROI groups of each image set are removed before quitting. Events
            // are handled between the sets, so that the window stays responsive through a long
            // clean-up.
            if (g_settings.is_demo_mode_on) {
                std::vector<ImagesetRecord*> imagesets = selectAllImagesets();
                for (ImagesetRecord* imageset : imagesets) {
                    deleteRoiGroupsOfImageset(imageset->id);
                    QCoreApplication::processEvents();
                }
                // The query hands out records that the caller owns. They are freed in a loop of
                // their own, after the last id has been used.
                for (ImagesetRecord* imageset : imagesets)
                    delete imageset;
            }
            quitAfterCleanup();
            return;
        }
    }
    holdLock(false);
}

void MainWindow::quitAfterCleanup()
{
    // Set before the screens are told. From here on Close() and closeEvent() do nothing more, and
    // addScreen() stops a screen that is built while the sequence runs.
    m_quitScheduled = true;
    // Every screen that runs a task lets go of it; a screen never built has
    // no work to stop.
    for (ShellScreen* screen : {static_cast<ShellScreen*>(annotateScreen), static_cast<ShellScreen*>(galleryScreen),
                                static_cast<ShellScreen*>(trainingScreen), static_cast<ShellScreen*>(pipelineScreen),
                                genAIScreen})
        if (screen)
            screen->slotOnApplicationQuit();
    // Reaches the remaining screens and leaves out the five handled above, so that each built
    // screen is told once.
    for (ShellScreen* screen : screens)
        if (screen && screen != annotateScreen && screen != galleryScreen && screen != trainingScreen
            && screen != pipelineScreen && screen != genAIScreen)
            screen->slotOnApplicationQuit();
    // The question box lifts the lock when it closes; it stays on until the
    // event loop ends.
    holdLock(true);
    // The second gives the screens' workers time to stop while the event loop still runs and can
    // deliver their last signals.
    QTimer::singleShot(1000, this, [] { quitFunction()(); });
}

} // namespace oxel_train_gui
