#pragma once
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <string>

#include "shell/ScreenInterface.h"
#include "shell/TaskState.h"

class QDialog;
class QLabel;
class QProcess;
class QTimer;
class wxSideBarButton;

namespace oxel_gui {
class wxNotification;
class wxSideBar;
class wxStatusBar;
class wxTitleBar;
} // namespace oxel_gui

namespace oxel_train_gui {

class ForgotPasswordScreen;
class LoginScreen;

// The screens and the session page the main window is built with. They live
// in libraries above this one, so the program hands in how to make them, one
// line each (see screenMaker, which also carries the parts a screen is built
// with); each maker answers the base the main window
// links that screen by. A screen without a maker is a stand-in showing its
// title.
struct MainWindowParts
{
    template <class Base>
    using Maker = std::function<Base*(QWidget* parent)>;

    Maker<GalleryScreenBase> gallery;
    Maker<AnnotationScreenBase> annotation;
    Maker<TrainingScreenBase> training;
    Maker<ModelsScreenBase> models;
    Maker<PipelineScreenBase> pipeline;
    Maker<ShellScreen> audit;
    Maker<ShellScreen> genAI;
    Maker<ShellScreen> tasks;
    Maker<ShellScreen> tutorials;
    Maker<ShellScreen> users;
    Maker<SessionPageBase> sessionPage;
    // The strip along the bottom of the login and forgot-password pages.
    Maker<BottomBarBase> bottomBar;
    // The title bar's about box; without it the program's own.
    std::function<QDialog*(QWidget* parent)> aboutDialog;
};

// The maker of a screen class constructed with (parent, args...).
template <class Screen, class... Args>
auto screenMaker(Args... args)
{
    return [args...](QWidget* parent) { return new Screen(parent, args...); };
}

// The one top-level window: title bar, side bar, status bar, the three
// full-width pages and the ten side-bar screens, one shown at a time.
//
// The side-bar screens are built when first needed, not with the window, so
// the login page comes up at once and opens no connection: a screen is made
// (and wired) when it is shown, linked to or listed; a screen's own server
// connections wait for its first showing as well.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum ScreenIndex { Gallery = 0, Annotation = 1, Training = 2, Models = 3, Pipeline = 4,
                       Audit = 5, GenAI = 6, Tasks = 7, Tutorials = 8, Users = 9, ScreenCount = 10 };

    explicit MainWindow(QSize size, MainWindowParts parts = MainWindowParts());
    ~MainWindow() override;

    // The one main window; set by the constructor, never cleared.
    static MainWindow* instance;

    // What ends the event loop after the quit sequence; tests replace it.
    static void setQuitFunctionForTests(std::function<void()> quit);

    void showScreen(int index);

    oxel_gui::wxTitleBar* titleBarWidget() const { return titleBar; }
    oxel_gui::wxSideBar* sideBarWidget() const { return sideBar; }
    oxel_gui::wxStatusBar* statusBarWidget() const { return statusBar; }
    LoginScreen* loginPage() const { return loginScreen; }
    ForgotPasswordScreen* forgotPasswordPage() const { return forgotPasswordScreen; }
    SessionPageBase* sessionPage() const { return sessionScreen; }
    QLabel* lockOverlayWidget() const { return lockOverlay; }
    oxel_gui::wxNotification* notificationWidget() const { return notification; }
    // Every side-bar screen, building the ones not built yet.
    const QList<ShellScreen*>& screenList();
    // Whether side-bar screen `index` has been built.
    bool isScreenBuilt(int index) const { return index >= 0 && index < screens.size() && screens.at(index); }
    // Side-bar screen `index` when it has been built, else null.
    ShellScreen* builtScreen(int index) const { return isScreenBuilt(index) ? screens.at(index) : nullptr; }
    const QList<wxSideBarButton*>& buttonList() const { return sideBarButtons; }
    ShellScreen* current() const { return currentScreen; }
    bool isTrainingJobsRunning() const { return trainingJobsRunning; }
    int pendingDialogs() const { return pendingDialogCount; }
    bool isLocked() const;
    bool isQuitScheduled() const { return m_quitScheduled; }

signals:
    void queuedRequestLockScreen(bool state);
    void queuedDisplayNotification(QString text1, bool showProgress, int duration, QString text2 = QString());
    void queuedHideNotification();
    void exitAnnotateScreen();
    void queuedLoadingDone(bool isSuccessfull, QString message = QString());
    void queuedClearCacheDone(bool isSuccessfull);

public slots:
    // A screen's or a dialog's hold of the lock (a task share's, when it
    // asks): the window stays locked while any hold is taken.
    void slotLockScreen(bool state);
    void slotDisplayNotificationIcon(QString text1, int duration);
    void slotDisplayNotification(QString text1, bool showProgress, int duration, QString text2 = QString());
    void slotDisplayDialog(QString title, QString message, bool showNotification = true,
                           bool delayDialog = false);
    void slotHideNotification();
    void slotLogOut();
    void slotGoToSessionPage();
    void slotGoToAnnotateTabImage(int image_id, bool showGenAI_Info);
    void slotGoToGalleryScreen();
    void slotGoToTrainingScreen(std::string task_key, std::string user_key, std::string imageset_key);
    void slotGoToTrainingScreenStartTrainWizard();
    void slotLoginSuccessfull();
    void slotForgotCredentials();
    void slotBackToLogin();
    void slotLoadSession();
    void slotSetLoginScreenVisible(bool isVisible);
    void slotSetSessionsScreenVisible(bool isVisible);
    void slotSwitchSessionClicked();
    void slotClearCache();

private slots:
    void slotMainMenuButtonChecked(wxSideBarButton* obj);
    void Close();
    void slotShowNotification(QString status, QString item, float percentage, int type);
    void slotLoadingDone(bool isSuccessfull, QString message);
    void slotClearCacheDone(bool isSuccessfull);
    void slotUpdateStatusbarPercentage(float pct, QString suffix);
    void slotSetStatusbarLoadingMode(bool on, QString suffix);
    void onSideBarButtonClicked();
    void onTrainingJobInProgress(bool state);
    void onAnnotationGoToPageFolderView();
    void onAnnotationGoToPageItemsView(int imagesetid);
    void onUpdaterFinished();
    void onUpdaterError();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The table of the common screen signals (MainWindow.cpp).
    friend struct MainWindowWiring;

    void registerScreens();
    // The window's own hold of the lock (its dialogs, the session load, the quit).
    void holdLock(bool state);
    // The overlay, as the holds say.
    void showLock(bool state);
    void centreOpenDialogs();
    void ensureScreen(int index);
    void makeScreen(int index);
    template <class Placeholder, class Base>
    void addScreen(int index, Base*& member, const MainWindowParts::Maker<Base>& maker);
    void addSideBarButton(const QString& text, const QString& icon, bool top);
    void wireScreen(int index);
    void checkStorageSpace();
    void checkForUpdates();
    void showUpdateOffer();
    void quitAfterCleanup();
    void switchTo(int index);
    void hideAllScreens();
    void uncheckAllButtons();
    void applySessionStatusText(const QString& suffix);
    void fitMinimumSizeToScreen();

    GalleryScreenBase* galleryScreen = nullptr;
    AnnotationScreenBase* annotateScreen = nullptr;
    TrainingScreenBase* trainingScreen = nullptr;
    ModelsScreenBase* modelsScreen = nullptr;
    PipelineScreenBase* pipelineScreen = nullptr;
    ShellScreen* auditScreen = nullptr;
    ShellScreen* genAIScreen = nullptr;
    ShellScreen* taskScreen = nullptr;
    ShellScreen* tutorialScreen = nullptr;
    ShellScreen* userManagementScreen = nullptr;
    LoginScreen* loginScreen = nullptr;
    SessionPageBase* sessionScreen = nullptr;
    ForgotPasswordScreen* forgotPasswordScreen = nullptr;
    ShellScreen* currentScreen = nullptr;
    oxel_gui::wxTitleBar* titleBar = nullptr;
    oxel_gui::wxSideBar* sideBar = nullptr;
    oxel_gui::wxStatusBar* statusBar = nullptr;
    // One entry per side-bar screen, null until it is built.
    QList<ShellScreen*> screens;
    // The makers of the screens, kept for building them later.
    MainWindowParts m_parts;
    bool m_buildingScreens = false;
    QList<wxSideBarButton*> sideBarButtons;
    QLabel* lockOverlay = nullptr;
    // The task share that showed the notice on view (null: anyone's), and
    // the one asking while a notice link applies.
    const void* m_noticeOwner = nullptr;
    const void* m_noticeAsker = nullptr;
    const void* noticeAsker() const;
    // The notices the jobs keep in sight while they hold them.
    KeptNotices m_keptNotices;
    // Shows a notice (show) of the asker; one that stays is kept for it.
    void showNotice(bool stays, std::function<void()> show);
    // The latest kept notice in sight, or none.
    void showLatestKeptNotice();
    // Askers whose going away gives their lock hold back.
    QSet<QObject*> m_lockAskers;
    oxel_gui::wxNotification* notification = nullptr;
    bool trainingJobsRunning = false;
    int pendingDialogCount = 0;

    QProcess* m_updater = nullptr;
    QTimer* m_updaterTimeout = nullptr;
    bool m_updaterTimedOut = false;
    bool m_updaterReported = false;
    bool m_quitScheduled = false;
    bool m_loadingNoticeShown = false;
    // The screens' notices are applied in the order they were sent, direct
    // or queued (MainWindowWiring::orderedNotice).
    std::atomic<quint64> m_noticesSent{0};
    quint64 m_lastNoticeApplied = 0;
};

} // namespace oxel_train_gui
