#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "storage/Records.h"
#include "widgets/scrScreenQt.h"

// What the screens offer the main window. The main window connects to these
// signals and calls these slots by pointer to member, so a renamed or
// re-typed signal or slot fails to compile instead of leaving a screen
// silently unwired.
//
// A screen emits the signals of its base and must not declare them again:
// a signal of the same name in the screen's own class would hide the base's,
// and the main window's connection would never fire.

namespace oxel_train_gui {

// Every side-bar screen: shown, hidden and sized by the main window, asking it
// for the lock, notifications, status-bar progress and the go-to moves.
class ShellScreen : public oxel_gui::scrScreenQt
{
    Q_OBJECT
public:
    explicit ShellScreen(QWidget* parent = nullptr);

signals:
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void signalDisplayNotificationIcon(QString text1, int duration);
    void signalUpdateStatusbarPercentage(float perc, QString suffix);
    void signalSetStatusbarLoadingMode(bool on, QString suffix);
    void signalGoToGalleryScreen();
    void signalGoToAnnotateTabImage(int image_id, bool showGenAI_Info);
    void signalSetSessionName(QString name);

public slots:
    // The quit sequence: stop the screen's work before the event loop ends.
    virtual void slotOnApplicationQuit();
    // Log-out: drop what the screen holds of the signed-in user.
    virtual void slotOnLogOut();
};

// Side-bar screen 0.
class GalleryScreenBase : public ShellScreen
{
    Q_OBJECT
public:
    using ShellScreen::ShellScreen;

signals:
    void signalHmiMessage(QString status, QString item, float percentage, int type);
    void signalSwitchSessionClicked();
    void changedActiveImagesSet();
    // The images the gallery's filters select, for the annotation screen to
    // step through; and the end of that filter.
    void signalImageFilter(std::vector<ImageRecord> images);
    void signalClearImageFilter();

public slots:
    virtual void slotGoToPageFolderView() = 0;
    virtual void slotGoToPageItemsView2(int imagesetid) = 0;
    // The image with this id is gone from the store; drop it from the pages.
    virtual void slotImageDeleted(int image_id) = 0;
    virtual void cleanSession() = 0;
};

// Side-bar screen 1.
class AnnotationScreenBase : public ShellScreen
{
    Q_OBJECT
public:
    using ShellScreen::ShellScreen;

    // Set before the screen is shown for an image: the next showing runs the
    // GenAI information wizard once.
    virtual void setShowGenAIInfoOnShow(bool show) = 0;

signals:
    void galleryCleanSession();
    void signalGoToPageFolderView();
    void signalGoToPageItemsView(int imagesetid);
    void signalImageDeleted(int image_id);

public slots:
    // Takes the records and owns them: only these images are stepped through.
    virtual void setImageFilter(std::vector<ImageRecord*> images) = 0;
    virtual void clearImageFilter() = 0;
    // The image to show; an id of 0 or less empties the screen.
    virtual void setActiveImage(int image_id, bool freshOpen) = 0;
    virtual void goToSelectionMode() = 0;
};

// Side-bar screen 2.
class TrainingScreenBase : public ShellScreen
{
    Q_OBJECT
public:
    using ShellScreen::ShellScreen;

signals:
    void signalPublishUrl(QString url);
    void signalJobInProgress(bool state);
    void signalSetHealthCheckStatus(QString status);

public slots:
    virtual void showTab(int index) = 0;
    virtual void slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key) = 0;
    virtual void slotBtnStartButtonClicked() = 0;
    virtual void slotAbortProgress() = 0;
};

// Side-bar screen 3.
class ModelsScreenBase : public ShellScreen
{
    Q_OBJECT
public:
    using ShellScreen::ShellScreen;

signals:
    void signalGoToTrainingScreenStartTrainWizard();
};

// Side-bar screen 4.
class PipelineScreenBase : public ShellScreen
{
    Q_OBJECT
public:
    using ShellScreen::ShellScreen;

signals:
    void signalGoToPredictionScreen(std::string task_key, std::string user_key, std::string imageset_key);
};

// The full-width session page shown after login: choosing a session there
// loads it.
class SessionPageBase : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void requestLockScreen(bool state);
    void signalSessionIsSelected();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
};

// The 72-pixel strip along the bottom of the pages shown before a session is
// open (login, forgot password, sessions). The program hands in the real bar;
// without one the pages keep an empty strip of the same height.
class BottomBarBase : public QWidget
{
    Q_OBJECT
public:
    explicit BottomBarBase(QWidget* parent);

    // Repaints, at once, the widget two levels above the bar.
    void repaintHost();
};

using BottomBarMaker = std::function<BottomBarBase*(QWidget* parent)>;

// The maker's bar, or the empty strip without a maker.
BottomBarBase* makeBottomBar(const BottomBarMaker& maker, QWidget* parent);

} // namespace oxel_train_gui
