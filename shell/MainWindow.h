#pragma once
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <string>

class QLabel;
class QProcess;
class QTimer;
class wxSideBarButton;

namespace oxel_gui {
class scrScreenQt;
class wxNotification;
class wxSideBar;
class wxStatusBar;
class wxTitleBar;
} // namespace oxel_gui

namespace oxel_train_gui {

// What the main window builds its screens and pages from. The screens live
// in libraries above this one, so the program hands in their constructors;
// a missing entry becomes an empty screen or page showing its title (the
// login and forgot-password pages are the shell's own).
// The main window reaches the screens' own operations and signals by name
// (slots and signals with the names and arguments it documents), so a
// screen that lacks one simply is not wired to it.
struct MainWindowParts
{
    using ScreenMaker = std::function<oxel_gui::scrScreenQt*(QWidget* parent)>;
    using PageMaker = std::function<QWidget*(QWidget* parent)>;
    std::array<ScreenMaker, 10> screens;
    PageMaker loginPage;
    PageMaker forgotPasswordPage;
    PageMaker sessionPage;
};

// Set before the main window is built.
void setMainWindowParts(MainWindowParts parts);
MainWindowParts& mainWindowParts();

// The one top-level window: title bar, side bar, status bar, the three
// full-width pages and the ten side-bar screens, one shown at a time.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum ScreenIndex { Gallery = 0, Annotation = 1, Training = 2, Models = 3, Pipeline = 4,
                       Audit = 5, GenAI = 6, Tasks = 7, Tutorials = 8, Users = 9, ScreenCount = 10 };

    explicit MainWindow(QSize size);
    ~MainWindow() override;

    // The one main window; set by the constructor, never cleared.
    static MainWindow* instance;

    // What ends the event loop after the quit sequence; tests replace it.
    static void setQuitFunctionForTests(std::function<void()> quit);

    void showScreen(int index);

    oxel_gui::wxTitleBar* titleBarWidget() const { return titleBar; }
    oxel_gui::wxSideBar* sideBarWidget() const { return sideBar; }
    oxel_gui::wxStatusBar* statusBarWidget() const { return statusBar; }
    QWidget* loginPage() const { return loginScreen; }
    QWidget* forgotPasswordPage() const { return forgotPasswordScreen; }
    QWidget* sessionPage() const { return sessionScreen; }
    QLabel* lockOverlayWidget() const { return lockOverlay; }
    oxel_gui::wxNotification* notificationWidget() const { return notification; }
    const QList<oxel_gui::scrScreenQt*>& screenList() const { return screens; }
    const QList<wxSideBarButton*>& buttonList() const { return sideBarButtons; }
    oxel_gui::scrScreenQt* current() const { return currentScreen; }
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
    void onAnnotationImageDeleted(int image_id);
    void onUpdaterFinished();
    void onUpdaterError();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void registerScreens();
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
    QObject* screenAt(int index) const;

    oxel_gui::scrScreenQt* galleryScreen = nullptr;
    oxel_gui::scrScreenQt* annotateScreen = nullptr;
    oxel_gui::scrScreenQt* trainingScreen = nullptr;
    oxel_gui::scrScreenQt* modelsScreen = nullptr;
    oxel_gui::scrScreenQt* pipelineScreen = nullptr;
    oxel_gui::scrScreenQt* auditScreen = nullptr;
    oxel_gui::scrScreenQt* genAIScreen = nullptr;
    oxel_gui::scrScreenQt* taskScreen = nullptr;
    oxel_gui::scrScreenQt* tutorialScreen = nullptr;
    oxel_gui::scrScreenQt* userManagementScreen = nullptr;
    QWidget* loginScreen = nullptr;
    QWidget* sessionScreen = nullptr;
    QWidget* forgotPasswordScreen = nullptr;
    oxel_gui::scrScreenQt* currentScreen = nullptr;
    oxel_gui::wxTitleBar* titleBar = nullptr;
    oxel_gui::wxSideBar* sideBar = nullptr;
    oxel_gui::wxStatusBar* statusBar = nullptr;
    QList<oxel_gui::scrScreenQt*> screens;
    QList<wxSideBarButton*> sideBarButtons;
    QLabel* lockOverlay = nullptr;
    oxel_gui::wxNotification* notification = nullptr;
    bool trainingJobsRunning = false;
    int pendingDialogCount = 0;

    QProcess* m_updater = nullptr;
    QTimer* m_updaterTimeout = nullptr;
    bool m_updaterTimedOut = false;
    bool m_updaterReported = false;
    bool m_quitScheduled = false;
};

} // namespace oxel_train_gui
