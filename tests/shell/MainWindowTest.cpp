/*
 * Tests the main window as a whole: its layout, the moves between login page, session page and the
 * ten screens, the lock, notices, the updater check, and the quit and log-out sequences. Probe
 * screens stand in for the real ones through MainWindowParts and record what the window asks of
 * them, while the tests click buttons, emit screen signals or call slots. Work that ends later is
 * awaited with waitUntil, and modal questions get their answer set up before they open. Screens
 * are built on demand and screenList builds them all, so tests that care about building use
 * isScreenBuilt and builtScreen. Settings, login state and task marks are global and need care
 * between tests.
 */
#include <QAction>
#include <algorithm>
#include <QDialog>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestDir.h"
#include "tests/support/ThreadCpuTime.h"
#include "tests/support/ParamNames.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "shell/LoginScreen.h"
#include "shell/ScreenNotices.h"
#include "shell/TaskState.h"
#include "shell/PlaceholderScreens.h"
#include "shell/wxSideBar.h"
#include "shell/wxStatusBar.h"
#include "shell/wxTitleBar.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"
#include "widgets/wxNotification.h"

using oxel_train_gui::MainWindow;
using oxel_train_gui::MainWindowParts;

namespace {

using oxel_train_gui::PlaceholderAnnotationScreen;
using oxel_train_gui::PlaceholderGalleryScreen;
using oxel_train_gui::PlaceholderModelsScreen;
using oxel_train_gui::PlaceholderPipelineScreen;
using oxel_train_gui::PlaceholderScreen;
using oxel_train_gui::PlaceholderTrainingScreen;

// What the main window asked of a screen.
struct ProbeRecord
{
    // One entry per activate call; true means that the screen was already the current one.
    std::vector<bool> activations;
    int quitCalls = 0;
    int logOuts = 0;
    // The calls in the order they came, as words with their arguments; a bool is written as 1 or
    // 0.
    QStringList calls;
};

// Adds a record to any placeholder screen. Since the record is a second base class, a test can
// reach it from a plain screen pointer without knowing which placeholder lies under it.
template <class Base>
class Probe : public Base, public ProbeRecord
{
public:
    using Base::Base;
    void activate(bool alreadyCurrent) override { activations.push_back(alreadyCurrent); }
    void slotOnApplicationQuit() override { ++quitCalls; }
    void slotOnLogOut() override { ++logOuts; }
};

class GalleryProbe : public Probe<PlaceholderGalleryScreen>
{
public:
    using Probe::Probe;
    void slotGoToPageFolderView() override { calls << "folderView"; }
    void slotGoToPageItemsView2(int id) override
    {
        // The gallery is shown before it is told the page.
        calls << QString("itemsView %1 %2").arg(id).arg(isVisible());
    }
    void slotImageDeleted(int id) override { calls << QString("imageDeleted %1").arg(id); }
    void cleanSession() override { calls << "cleanSession"; }
};

class AnnotationProbe : public Probe<PlaceholderAnnotationScreen>
{
public:
    using Probe::Probe;
    void setShowGenAIInfoOnShow(bool show) override { calls << QString("genAIInfo %1").arg(show); }
    // The second number is the fresh flag, so "image 5 1" means image 5 with fresh set.
    void setActiveImage(int id, bool fresh) override { calls << QString("image %1 %2").arg(id).arg(fresh); }
    void goToSelectionMode() override { calls << "selectionMode"; }
};

class TrainingProbe : public Probe<PlaceholderTrainingScreen>
{
public:
    using Probe::Probe;
    void showTab(int index) override { calls << QString("tab %1").arg(index); }
    void slotPipelineTaskCompleted(std::string task, std::string user, std::string imageset) override
    {
        calls << QString::fromStdString("pipelineTask " + task + " " + user + " " + imageset);
    }
    void slotBtnStartButtonClicked() override { calls << "startWizard"; }
    void slotAbortProgress() override { calls << "abort"; }
};

// A training screen with a worker thread that only its quit hook stops.
class ThreadScreen : public PlaceholderTrainingScreen
{
    Q_OBJECT
public:
    explicit ThreadScreen(QWidget* parent) : PlaceholderTrainingScreen(parent, "Training")
    {
        // QThread's default run is an event loop, so the thread stays up until quit() is called on
        // it.
        worker.start();
    }
    ~ThreadScreen() override
    {
        // Noted before the rescue below, which would otherwise make the thread look properly
        // stopped.
        stillRunningAtDestruction = worker.isRunning();
        if (worker.isRunning()) { // keep the test process alive to report it
            worker.quit();
            worker.wait();
        }
    }
    QThread worker;
    // Static because it is read after the window and its screens are gone; a test that uses it
    // sets it to false first.
    static bool stillRunningAtDestruction;

public slots:
    void slotOnApplicationQuit() override
    {
        worker.quit();
        // quit() only asks the loop to end. The wait makes sure that the thread has finished
        // before the screen can be destroyed.
        worker.wait();
    }
};
bool ThreadScreen::stillRunningAtDestruction = false;

// Casts across from the screen to its record, and gives null for a screen that is not a probe. It
// goes through screenList and so builds the screens, which is why tests about building ask
// builtScreen instead.
ProbeRecord* probe(MainWindow& w, int i) { return dynamic_cast<ProbeRecord*>(w.screenList().at(i)); }

// Gives the window a probe for each of the ten screens. Five have placeholder classes of their
// own, as the window calls special functions or connects special signals on them; the other five
// share one.
MainWindowParts probeParts()
{
    MainWindowParts parts;
    parts.gallery = [](QWidget* p) { return new GalleryProbe(p, "Gallery"); };
    parts.annotation = [](QWidget* p) { return new AnnotationProbe(p, "Annotation"); };
    parts.training = [](QWidget* p) { return new TrainingProbe(p, "Training"); };
    parts.models = [](QWidget* p) { return new Probe<PlaceholderModelsScreen>(p, "Models"); };
    parts.pipeline = [](QWidget* p) { return new Probe<PlaceholderPipelineScreen>(p, "Pipeline"); };
    for (auto* maker : {&parts.audit, &parts.genAI, &parts.tasks, &parts.tutorials, &parts.users})
        *maker = [](QWidget* p) { return new Probe<PlaceholderScreen>(p, "Probe"); };
    return parts;
}

} // namespace

class MainWindowTest : public ::testing::Test
{
protected:
    // A store a test opened must not reach the next test's folder.
    void TearDown() override { closeLocalDatabase(); }

    // Members are destroyed in reverse order, so the environment goes first, while the working
    // folder is still there.
    ScopedWorkDir dir;
    ShellEnvironment env;
};

TEST_F(MainWindowTest, StartsOnLoginPageWithTenScreens)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    ASSERT_EQ(w.screenList().size(), 10);
    const char* titles[] = {"Gallery", "Annotation", "Training", "Models", "Pipeline",
                            "Audit", "GenAI", "Task", "Tutorials", "Users"};
    // This order fixes the index of each screen and of its side bar button, and the other tests
    // rely on it: 0 is the gallery, 1 the annotation screen, 2 training, 8 Tutorials and 9 Users.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(oxel_train_gui::placeholderTitle(w.screenList().at(i)), titles[i]);
        EXPECT_EQ(w.buttonList().at(i)->caption(), titles[i]);
    }
    EXPECT_EQ(oxel_train_gui::placeholderTitle(w.sessionPage()), "Sessions");
    EXPECT_TRUE(w.loginPage()->isVisible());
    EXPECT_FALSE(w.sideBarWidget()->isVisible());
    EXPECT_FALSE(w.statusBarWidget()->isVisible());
    EXPECT_FALSE(w.titleBarWidget()->sessionLabel()->isVisible());
    // The login page is not one of the ten screens, so there is no current screen yet.
    EXPECT_EQ(w.current(), nullptr);
    EXPECT_EQ(w.windowTitle(), "Quantiva Raroder");
    // Never larger than the screen (the test screen is smaller).
    EXPECT_EQ(w.minimumSize(), QSize(1280, 800).boundedTo(w.screen()->availableGeometry().size()));
    // Tutorials at the very bottom, Users directly above it. Ten 76 px
    // buttons need 760 px and the bar has 724: each is 72 high, so Users
    // no longer lies on Task.
    EXPECT_EQ(w.buttonList().at(8)->y(), 800 - 76 - 72);
    EXPECT_EQ(w.buttonList().at(9)->y(), 800 - 76 - 72 - 72);
    EXPECT_EQ(w.buttonList().at(7)->y(), 7 * 72);
    // Positions count from the top of the side bar: Task takes 504 to 575 and Users starts at 580,
    // so 4 px stay free between them.
    EXPECT_GE(w.buttonList().at(9)->y(), w.buttonList().at(7)->geometry().bottom() + 1);
}

// The title bar and side bar are 76 px thick and the status bar 72, so a screen loses 148 px in
// height. Session and login page have no side bar beside them or status bar below, and use
// everything under the title bar.
TEST_F(MainWindowTest, GeometryForTwoWindowSizes)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    w.slotLoginSuccessfull();
    w.showScreen(0);
    for (QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
        w.resize(size);
        // Lets the resize reach the children before their geometry is read.
        QTest::qWait(10);
        const int W = size.width(), H = size.height();
        EXPECT_EQ(w.titleBarWidget()->geometry(), QRect(0, 0, W, 76));
        EXPECT_EQ(w.sideBarWidget()->geometry(), QRect(0, 76, 76, H - 76));
        EXPECT_EQ(w.statusBarWidget()->geometry(), QRect(76, H - 72, W - 76, 72));
        EXPECT_EQ(w.sessionPage()->geometry(), QRect(0, 76, W, H - 76));
        EXPECT_EQ(w.loginPage()->geometry(), QRect(0, 76, W, H - 76));
        for (auto* screen : w.screenList())
            EXPECT_EQ(screen->geometry(), QRect(76, 76, W - 76, H - 148));
        // A button is 76 px high where ten of them fit, and less where they don't: at height 800
        // it is 724 / 10 = 72, at 1000 the full 76.
        const int buttonHeight = std::min(76, (H - 76) / 10);
        EXPECT_EQ(w.buttonList().at(8)->y(), H - 76 - buttonHeight);
        EXPECT_EQ(w.buttonList().at(8)->height(), buttonHeight);
    }
}

// exitAnnotateScreen is sent when another of the ten screens takes over from the annotation
// screen, not on entering it and not when the session page covers it. So the count stays at 1
// through the rest of the moves.
TEST_F(MainWindowTest, NavigationSignalsAndReactivation)
{
    MainWindow w(QSize(1280, 800), probeParts());
    w.show();
    w.slotSetLoginScreenVisible(false);
    // Attached only after the login page is left, so that whatever this first step sends is not
    // counted.
    QSignalSpy exits(&w, &MainWindow::exitAnnotateScreen);

    w.showScreen(1);
    EXPECT_EQ(exits.count(), 0);
    w.showScreen(3); // leaving the annotation screen
    EXPECT_EQ(exits.count(), 1);
    w.showScreen(0);
    w.showScreen(2); // gallery to training
    EXPECT_EQ(exits.count(), 1);
    w.showScreen(1);
    w.slotGoToSessionPage(); // a full-width page replaces it
    EXPECT_EQ(exits.count(), 1);
    // An index outside the ten is accepted and leaves the window without a current screen.
    w.showScreen(42);
    EXPECT_EQ(w.current(), nullptr);

    w.showScreen(4);
    w.buttonList().at(4)->click(); // the current screen's own button
    // Showing the screen gave false, the click on its own button true: the screen is told again
    // and can tell a return from a repeat.
    EXPECT_EQ(probe(w, 4)->activations, (std::vector<bool>{false, true}));
    EXPECT_TRUE(w.screenList().at(4)->isVisible());
    w.buttonList().at(5)->click();
    EXPECT_EQ(probe(w, 5)->activations.back(), false);
    EXPECT_TRUE(w.buttonList().at(5)->isActive());
    EXPECT_FALSE(w.buttonList().at(4)->isActive());

    // A screen's own go-to signal reaches the main window.
    emit w.screenList().at(6)->signalGoToGalleryScreen();
    EXPECT_EQ(w.current(), w.screenList().at(0));
}

TEST_F(MainWindowTest, LoginSessionPageAndLock)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    w.slotLoginSuccessfull();
    EXPECT_TRUE(w.sessionPage()->isVisible());
    EXPECT_TRUE(w.titleBarWidget()->sessionLabel()->isVisible());
    // The first title bar action is off as long as no session is loaded; loading one turns it on.
    EXPECT_FALSE(w.titleBarWidget()->actions()[0]->isEnabled());
    for (auto* button : w.buttonList())
        EXPECT_FALSE(button->isActive());

    // No count: the last request wins.
    w.slotLockScreen(true);
    // Two requests to lock are followed by a single unlock, and the window must be free after it.
    w.slotLockScreen(true);
    EXPECT_TRUE(w.isLocked());
    // The overlay is as large as the whole window, so the title bar is blocked as well.
    EXPECT_EQ(w.lockOverlayWidget()->size(), w.size());
    w.slotLockScreen(false);
    EXPECT_FALSE(w.isLocked());
}

TEST_F(MainWindowTest, StatusBarTextsWithActiveSession)
{
    MainWindow w(QSize(1280, 800));
    auto* label = w.statusBarWidget()->statusLabel();
    // Called by name, as a queued or string-based connection would do; from the window's own
    // thread it runs at once.
    QMetaObject::invokeMethod(&w, "slotUpdateStatusbarPercentage", Q_ARG(float, 0.5f), Q_ARG(QString, "x"));
    EXPECT_EQ(label->text(), "Remote Session") << "no session: the text stays";

    // The reader stands for the active session: it fills in the name and returns true if there is
    // one.
    setActiveSessionReader([](std::string* name) {
        *name = "Line 4";
        return true;
    });
    QMetaObject::invokeMethod(&w, "slotSetStatusbarLoadingMode", Q_ARG(bool, true), Q_ARG(QString, "Uploading"));
    EXPECT_EQ(label->text(), "Line 4 (Uploading)");
    EXPECT_TRUE(w.statusBarWidget()->progressRing()->isBusy());
    // An empty text drops the brackets and leaves just the session name. A percentage also ends
    // the busy state that the loading mode had set, and 0.25 shows as 25 on the ring.
    QMetaObject::invokeMethod(&w, "slotUpdateStatusbarPercentage", Q_ARG(float, 0.25f), Q_ARG(QString, ""));
    EXPECT_EQ(label->text(), "Line 4");
    EXPECT_FALSE(w.statusBarWidget()->progressRing()->isBusy());
    EXPECT_FLOAT_EQ(w.statusBarWidget()->progressRing()->value(), 25.0f);
    QMetaObject::invokeMethod(&w, "slotUpdateStatusbarPercentage", Q_ARG(float, 1.5f), Q_ARG(QString, "s"));
    EXPECT_EQ(label->text(), "Line 4 (s)");
    // 1.5 lies outside 0 to 1: the text is still taken over, but the ring keeps its last good
    // value.
    EXPECT_FLOAT_EQ(w.statusBarWidget()->progressRing()->value(), 25.0f);
}

namespace {

// For queries that give a single number. The lock is held until the value has been read, since the
// database is shared with the program's worker code.
int count(const char* sql)
{
    LocalDbLock lock;
    return localDatabase().execAndGet(sql).getInt();
}

} // namespace

// Loading a session deletes the hidden ROI groups with all that hangs on them, in every session
// and not just the loaded one: session "one" is active, yet group 17 of session 2 has to go too.
TEST_F(MainWindowTest, LoadSessionPurgesExactlyTheHiddenGroups)
{
    initializeLocalDatabase();
    execSql("INSERT INTO sessions(id, key, name) VALUES (1, 's1', 'one'), (2, 's2', 'two')");
    execSql("INSERT INTO imagesets(id, key, name, session_id) VALUES (1, 'i1', 'a', 1), (2, 'i2', 'b', 2)");
    execSql("INSERT INTO images(id, key, name, imageset_id) VALUES (1, 'm1', 'p', 1), (2, 'm2', 'q', 2)");
    // Groups 4 (session 1) and 17 (session 2) are hidden; 5 is not.
    execSql("INSERT INTO roi_groups(id, key, name, imageset_id, hide) VALUES "
            "(4, 'g4', 'h1', 1, 1), (5, 'g5', 'keep', 1, 0), (17, 'g17', 'h2', 2, 1)");
    // Each group gets one state, one ROI, one link between them and one geometry. Once groups 4
    // and 17 are gone, each of these tables must hold exactly one row, the one that belongs to
    // group 5.
    execSql("INSERT INTO states(id, key, name, group_id) VALUES (1, 'st1', 'a', 4), (2, 'st2', 'b', 5), "
            "(3, 'st3', 'c', 17)");
    execSql("INSERT INTO rois(id, key, name, image_id, roi_group_id) VALUES (1, 'r1', 'x', 1, 4), "
            "(2, 'r2', 'y', 1, 5), (3, 'r3', 'z', 2, 17)");
    execSql("INSERT INTO roi_states(roi_id, state_id) VALUES (1, 1), (2, 2), (3, 3)");
    execSql("INSERT INTO geometries(id, key, type, wkt, roi_id) VALUES (1, 'k1', 'rect', 'w', 1), "
            "(2, 'k2', 'rect', 'w', 2), (3, 'k3', 'rect', 'w', 3)");

    setActiveSessionReader([](std::string* name) {
        *name = "one";
        return true;
    });
    MainWindow w(QSize(1280, 800));
    w.show();
    w.slotLoginSuccessfull();
    w.slotLoadSession();
    // The load goes on after slotLoadSession returns; the gallery becoming the current screen
    // marks its end.
    ASSERT_TRUE(waitUntil([&] { return w.current() == w.screenList().at(0); }));

    EXPECT_EQ(count("SELECT count(*) FROM roi_groups"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM roi_groups WHERE id = 5"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM states"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM rois"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM roi_states"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM geometries WHERE roi_id = 2"), 1);
    // Together with the line above this shows that the one geometry left is that of the kept ROI
    // 2.
    EXPECT_EQ(count("SELECT count(*) FROM geometries"), 1);

    EXPECT_FALSE(w.isLocked());
    EXPECT_TRUE(w.titleBarWidget()->actions()[0]->isEnabled());
    EXPECT_TRUE(w.buttonList().at(0)->isActive());
    EXPECT_EQ(w.statusBarWidget()->statusLabel()->text(), "one");
    EXPECT_TRUE(w.sideBarWidget()->isVisible());
}

TEST_F(MainWindowTest, SwitchSessionWithoutJobsReturnsToSessionPage)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    w.slotSetLoginScreenVisible(false);
    w.slotSwitchSessionClicked();
    // The lock is set before the slot returns, so that nothing can be started while the clean-up
    // runs.
    EXPECT_TRUE(w.isLocked());
    ASSERT_TRUE(waitUntil([&] { return w.sessionPage()->isVisible(); }));
    EXPECT_FALSE(w.isLocked());
    EXPECT_EQ(w.notificationWidget()->leftLabel()->text(), "Cache is Cleared");
    EXPECT_FALSE(w.titleBarWidget()->actions()[0]->isEnabled());
}

struct StorageCase
{
    // Also names the test case and is what PrintTo shows, so each case needs a figure of its own.
    qint64 bytes;
    bool warns;
    // Read only where a warning is expected; the quiet case leaves it empty.
    const char* message;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// StorageCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StorageCase& c, std::ostream* os)
{
    *os << c.bytes << " bytes";
}

class StorageCheckTest : public MainWindowTest, public ::testing::WithParamInterface<StorageCase>
{
};

TEST_P(StorageCheckTest, WarnsAtOrBelowThreeHundredMegabytes)
{
    // Set before the window is made, because the dialog is already there, still hidden, when the
    // constructor is done.
    setAvailableStorageBytesForTests(GetParam().bytes);
    MainWindow w(QSize(1280, 800));
    w.show();
    auto* dialog = w.findChild<oxel_gui::wxFramelessDialog*>("messageDialog");
    if (!GetParam().warns) {
        EXPECT_EQ(dialog, nullptr);
        EXPECT_EQ(w.pendingDialogs(), 0);
        return;
    }
    ASSERT_NE(dialog, nullptr);
    // The dialog counts as pending from the moment it is planned, a second before it opens, and
    // until it is closed.
    EXPECT_EQ(w.pendingDialogs(), 1);
    EXPECT_FALSE(dialog->isVisible()) << "opens one second later";
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }, 3000));
    EXPECT_TRUE(w.isLocked());
    EXPECT_EQ(dialog->findChild<QLabel*>("titleLabel")->text(), "Warning low memory");
    EXPECT_EQ(dialog->findChild<QLabel*>("messageLabel")->text(), GetParam().message);
    auto* confirm = dialog->findChild<QAbstractButton*>("confirmButton");
    EXPECT_EQ(confirm->text(), "Close");
    confirm->click();
    EXPECT_FALSE(w.isLocked());
    EXPECT_EQ(w.pendingDialogs(), 0);
    EXPECT_FALSE(w.notificationWidget()->isVisible()) << "the storage warning shows no notification";
}

// The limit is applied to whole megabytes of 1,000,000 bytes: 300,999,999 is cut to 300 and still
// warns, 301,000,000 is the first figure that does not.
INSTANTIATE_TEST_SUITE_P(Figures, StorageCheckTest,
                         ::testing::Values(StorageCase{300'000'000, true, "Available Storage Space: 300 MB"},
                                           StorageCase{300'999'999, true, "Available Storage Space: 300 MB"},
                                           StorageCase{0, true, "Available Storage Space: 0 MB"},
                                           StorageCase{301'000'000, false, ""}),
                         NameByMembers<&StorageCase::bytes>());

TEST_F(MainWindowTest, UpdaterBesideTheExecutableOffersUpdates)
{
    QTemporaryDir folder;
    QFile script(folder.filePath(kUpdaterFileName));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // It answers only once the test has got the window back, so a check
    // that waited for it would run into its own time limit and offer nothing.
    const QString go = folder.filePath("go");
    // The script looks for the go file up to 1200 times, 0.05 s apart, so it gives up after about
    // a minute and cannot hang for good. It prints an update only when its first argument is ch.
    script.write(QStringLiteral("#!/bin/sh\nn=0\nwhile [ ! -f '%1' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
                                "[ \"$1\" = ch ] && echo '<updates><u>6.3</u></updates>'\n")
                     .arg(go)
                     .toUtf8());
    // Closed before it is run: the text has to be on disk, and Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Has to come before the window, whose constructor starts the check.
    setUpdaterFolderForTests(folder.path());

    MainWindow w(QSize(1280, 800));
    QFile marker(go);
    // Creating this file releases the script. It happens after the constructor has returned, so an
    // offer proves that the constructor did not wait for the answer.
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    w.show();
    oxel_gui::wxFramelessDialog* offer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        offer = w.findChild<oxel_gui::wxFramelessDialog*>("updateOfferDialog");
        return offer && offer->isVisible();
    }, 20000));
    EXPECT_TRUE(w.isLocked());
    EXPECT_EQ(offer->findChild<QLabel*>("titleLabel")->text(), "Updates Available");
    EXPECT_EQ(offer->findChild<QAbstractButton*>("confirmButton")->text(), "Quit and Update");
    offer->findChild<QAbstractButton*>("cancelButton")->click();
    EXPECT_FALSE(w.isLocked());
    // Declining the offer only closes it; the program goes on running.
    EXPECT_FALSE(w.isQuitScheduled());
}

TEST_F(MainWindowTest, MissingUpdaterOnlyLogs)
{
    // Starts before the window is made, since the updater may fail, and be logged, while the
    // constructor still runs.
    testing::internal::CaptureStdout();
    MainWindow w(QSize(1280, 800));
    // The updater is not there: its start fails, and the failure is logged
    // as it is reported.
    EXPECT_TRUE(waitUntil([&] {
        auto* updater = w.findChild<QProcess*>(QStringLiteral("updaterCheck"));
        // UnknownError is what QProcess reports before anything went wrong, so another value means
        // that the failed start has been noticed.
        return updater && updater->error() != QProcess::UnknownError;
    }, 5000));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("error checking for updates "), std::string::npos) << out;
    EXPECT_EQ(w.findChild<oxel_gui::wxFramelessDialog*>("updateOfferDialog"), nullptr);
}

// With active jobs the box offers to wait or to quit anyway, and here cancelButton is the one that
// quits. This way out must skip the demo clean-up, so the ROI group is still there at the end.
TEST_F(MainWindowTest, QuitAnywayWithActiveTasksSkipsDemoCleanUp)
{
    initializeLocalDatabase();
    execSql("INSERT INTO imagesets(id, key, name, session_id) VALUES (1, 'i1', 'a', 1)");
    execSql("INSERT INTO roi_groups(id, key, name, imageset_id, hide) VALUES (4, 'g4', 'x', 1, 0)");
    g_settings.is_demo_mode_on = true;
    MainWindow w(QSize(1280, 800), probeParts());
    w.show();
    hasActiveTasks = true;
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
    clickWhenShown(box, "cancelButton");
    w.titleBarWidget()->closeButton()->click();
    EXPECT_EQ(box->findChild<QLabel*>("titleLabel")->text(), "Active Jobs");
    EXPECT_TRUE(applicationQuitting);
    EXPECT_TRUE(w.isLocked());
    // One quit call for each of the three screens. A screen that is built only by this line counts
    // as well, since one made during the quit is told to stop too.
    EXPECT_EQ(probe(w, 0)->quitCalls + probe(w, 1)->quitCalls + probe(w, 2)->quitCalls, 3);
    // The quit itself follows later than the click, so it has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return env.quits() == 1; }, 3000));
    EXPECT_EQ(count("SELECT count(*) FROM roi_groups"), 1);
    // g_settings outlives the test, and a demo mode left on would make later tests delete ROI
    // groups when they quit.
    g_settings.is_demo_mode_on = false;
}

// The other answer to the same box: with jobs running, confirmButton means wait.
TEST_F(MainWindowTest, WaitReturnsToTheUnlockedWindow)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    hasActiveTasks = true;
    clickWhenShown(oxel_train_gui::wxDialogQuestionBox::instance(), "confirmButton");
    w.titleBarWidget()->closeButton()->click();
    EXPECT_FALSE(w.isLocked());
    EXPECT_FALSE(applicationQuitting);
    // Longer than a moment on purpose: a quit comes with a delay, so an early look would also find
    // 0 if one had been set off by mistake.
    QTest::qWait(1200);
    EXPECT_EQ(env.quits(), 0);
}

TEST_F(MainWindowTest, DemoQuitDeletesRoiGroupsOfEveryImageset)
{
    initializeLocalDatabase();
    execSql("INSERT INTO imagesets(id, key, name, session_id) VALUES (1, 'i1', 'a', 1), (2, 'i2', 'b', 2)");
    execSql("INSERT INTO roi_groups(id, key, name, imageset_id, hide) VALUES (4, 'g4', 'x', 1, 0), "
            "(5, 'g5', 'y', 2, 0)");
    g_settings.is_demo_mode_on = true;
    MainWindow w(QSize(1280, 800));
    w.show();
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
    // Without active jobs the box asks the plain question, and there confirmButton is the one that
    // quits.
    clickWhenShown(box, "confirmButton");
    w.titleBarWidget()->closeButton()->click();
    EXPECT_EQ(box->findChild<QLabel*>("titleLabel")->text(), "Quit OxelUI");
    // Checked right after the click, without waiting: the groups are deleted before the quit is
    // carried out, and for the imagesets of both sessions.
    EXPECT_EQ(count("SELECT count(*) FROM roi_groups"), 0);
    ASSERT_TRUE(waitUntil([&] { return env.quits() == 1; }, 3000));
    g_settings.is_demo_mode_on = false;
}

// Closing through the window manager must ask the same question and stop the same threads as the
// window's own close button. The window refuses the close event and stays up, so that the delayed
// end of the sequence still has a window to work with.
TEST_F(MainWindowTest, WindowManagerCloseRunsTheQuitSequenceAndStopsThreads)
{
    ThreadScreen::stillRunningAtDestruction = false;
    MainWindowParts parts;
    parts.training = [](QWidget* parent) { return new ThreadScreen(parent); };
    {
        MainWindow w(QSize(1280, 800), parts);
        w.show();
        clickWhenShown(oxel_train_gui::wxDialogQuestionBox::instance(), "confirmButton");
        EXPECT_FALSE(w.close()) << "the window stays until the quit sequence ends the loop";
        ASSERT_TRUE(waitUntil([&] { return env.quits() == 1; }, 4000));
        EXPECT_TRUE(applicationQuitting);
        EXPECT_FALSE(static_cast<ThreadScreen*>(w.screenList().at(2))->worker.isRunning());
    }
    // The window is gone here, which is why its scope ends above: the flag is set in the screen's
    // destructor.
    EXPECT_FALSE(ThreadScreen::stillRunningAtDestruction);
}

TEST_F(MainWindowTest, LogOutAsksAndClearsLoginState)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    // Handlers stay registered for the process: count in a static.
    static int handlerRuns;
    // The static keeps its value if the test is repeated in one process, so it is set back here.
    handlerRuns = 0;
    registerLogOutHandler([] { ++handlerRuns; });
    // All login fields are filled first, so that each of the checks for an empty one below can
    // fail.
    LoginState.token = "secret";
    LoginState.user_key = "u";
    LoginState.user_name = "someone";
    LoginState.role = "Administrator";
    Http::plainHttpMainServerConfirmed = true;
    w.slotLoginSuccessfull();
    w.slotLogOut();
    EXPECT_FALSE(Http::plainHttpMainServerConfirmed) << "the next login over http asks again";
    EXPECT_TRUE(LoginState.token.empty());
    EXPECT_TRUE(LoginState.user_key.empty());
    EXPECT_TRUE(LoginState.user_name.empty());
    EXPECT_TRUE(LoginState.role.empty());
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_TRUE(w.loginPage()->isVisible());
    // Without a user the title bar menu has nothing to act on and is switched off.
    EXPECT_FALSE(w.titleBarWidget()->isMenuEnabled());
}

// The quit question warns while any screen marks a task of the user: one
// screen's end leaves another's task, a log-out ends them all.
TEST_F(MainWindowTest, ActiveJobsWhileAnyScreenHasATaskUntilTheLogOut)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
    // Presses the close button and returns the title of the question that came up. The answer is
    // set up first, because the click returns only once the box is closed. In the plain question
    // cancelButton keeps the program running, so the test can go on afterwards.
    const auto quitQuestion = [&] {
        clickWhenShown(box, "cancelButton");
        w.titleBarWidget()->closeButton()->click();
        return box->findChild<QLabel*>("titleLabel")->text();
    };
    markUserTaskRunning(UserTaskOwner::Training, true);
    markUserTaskRunning(UserTaskOwner::SyntheticDefects, true);
    markUserTaskRunning(UserTaskOwner::Training, false);
    // Training has ended but the synthetic defects task has not, so the flag must hold.
    EXPECT_TRUE(hasActiveTasks);
    markUserTaskRunning(UserTaskOwner::Training, true);
    w.slotLoginSuccessfull();
    w.slotLogOut();
    EXPECT_FALSE(hasActiveTasks);
    EXPECT_EQ(quitQuestion(), "Quit OxelUI");
    markUserTaskRunning(UserTaskOwner::SyntheticDefects, true);
    markUserTaskRunning(UserTaskOwner::SyntheticDefects, false);
    // Marking and ending one task brings the flag back to false only if the log-out also removed
    // the mark that Training still had.
    EXPECT_FALSE(hasActiveTasks) << "the log-out left no mark behind";
}

TEST_F(MainWindowTest, AboutFromTheTitleBarLocksTheWindow)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    bool lockedWhileOpen = false;
    QDialog* about = w.titleBarWidget()->aboutDialog();
    // exec() below blocks this function, so a timer has to look at the lock and close the dialog
    // from inside its event loop.
    auto* poll = new QTimer(&w);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (!about->isVisible())
            return;
        poll->stop();
        // Read before the dialog is accepted, as the lock is lifted right after exec() returns.
        lockedWhileOpen = w.isLocked();
        about->accept();
    });
    poll->start();
    emit w.titleBarWidget()->signalLockScreen(true);
    about->exec();
    emit w.titleBarWidget()->signalLockScreen(false);
    EXPECT_TRUE(lockedWhileOpen);
    EXPECT_FALSE(w.isLocked());
}

TEST_F(MainWindowTest, NotificationForms)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    auto* n = w.notificationWidget();
    QMetaObject::invokeMethod(&w, "slotShowNotification", Q_ARG(QString, "Done"), Q_ARG(QString, "item"), Q_ARG(float, 0.5f), Q_ARG(int, 3));
    EXPECT_EQ(n->leftLabel()->text(), "Done");
    EXPECT_EQ(n->location(), oxel_gui::NotificationLocation::BottomCenter);
    // The last argument picks the kind of notice, and 3 gives the error colour.
    EXPECT_EQ(n->backgroundColor(), oxel_gui::notificationColor(oxel_gui::NotificationType::Error));
    w.slotDisplayDialog("Saved", "All good");
    auto* dialog = w.findChild<oxel_gui::wxFramelessDialog*>("messageDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(w.isLocked());
    dialog->findChild<QAbstractButton*>("confirmButton")->click();
    EXPECT_FALSE(w.isLocked());
    // Confirming the dialog also leaves its title behind as a notification, unlike the storage
    // warning.
    EXPECT_EQ(n->leftLabel()->text(), "Saved");
}

// The wiring table of the common screen signals, screen by screen: A auto,
// Q queued (the main window reacts only once the event loop runs), - none.
TEST_F(MainWindowTest, CommonScreenSignalsFollowTheWiringTable)
{
    // One row per screen and one letter per entry of columns, in that order. In the gallery's row,
    // "AQQA---AA-", the lock acts at once, notification and percentage are queued, hiding acts at
    // once, and the last letter says that a session name from the gallery goes nowhere.
    const char* const table[10] = {
        "AQQA---AA-", "AQQA------", "AAQAAAA-AA", "AAQA-AAAAA", "AAQAA-----",
        "AAQAA-----", "AAQA-AAAAA", "AA---A----", "AA-A------", "AA-A------",
    };
    // The status percentage column expects "S (up)", which needs an active session to supply the
    // S.
    setActiveSessionReader([](std::string* name) {
        *name = "S";
        return true;
    });
    MainWindow w(QSize(1280, 800), probeParts());
    w.show();
    w.slotSetLoginScreenVisible(false);
    auto* note = w.notificationWidget();
    auto* status = w.statusBarWidget();
    auto* annotation = probe(w, 1);

    struct Column
    {
        const char* name;
        // Brings the window into a state where reached() is false, so that a true afterwards can
        // only come from the signal.
        std::function<void()> reset;
        std::function<void(oxel_train_gui::ShellScreen*)> emitIt;
        std::function<bool()> reached;
    };
    // The hide column resets by showing a notice, as that is what its signal takes away. In the
    // annotate column the signal carries false, yet "image 5 1" is expected: its flag is the one
    // for the GenAI info, and the image itself is set as fresh.
    const Column columns[10] = {
        {"lock", [&] { w.slotLockScreen(false); },
         [](auto* s) { emit s->signalRequestLockScreen(true); }, [&] { return w.isLocked(); }},
        {"notification", [&] { note->leftLabel()->clear(); },
         [](auto* s) { emit s->signalDisplayNotification("n4", false, 2000, ""); },
         [&] { return note->leftLabel()->text() == "n4"; }},
        {"percentage", [&] { note->leftLabel()->clear(); },
         [](auto* s) { emit s->signalDisplayNotificationWithPercentage("pc", "", 0.5f, 1); },
         [&] { return note->leftLabel()->text() == "pc"; }},
        {"hide", [&] { w.slotDisplayNotification("shown", false, -1); },
         [](auto* s) { emit s->signalHideNotification(); }, [&] { return !note->isVisible(); }},
        {"icon", [&] { note->leftLabel()->clear(); },
         [](auto* s) { emit s->signalDisplayNotificationIcon("ic", 2000); },
         [&] { return note->leftLabel()->text() == "ic"; }},
        {"status percentage", [&] { status->setStatusText(""); },
         [](auto* s) { emit s->signalUpdateStatusbarPercentage(0.5f, "up"); },
         [&] { return status->statusLabel()->text() == "S (up)"; }},
        {"loading mode", [&] { status->setLoadingMode(false); },
         [](auto* s) { emit s->signalSetStatusbarLoadingMode(true, ""); },
         [&] { return status->progressRing()->isBusy(); }},
        {"gallery", [&] { w.showScreen(5); },
         [](auto* s) { emit s->signalGoToGalleryScreen(); },
         [&] { return w.current() == w.screenList().at(0); }},
        {"annotate", [&] { annotation->calls.clear(); },
         [](auto* s) { emit s->signalGoToAnnotateTabImage(5, false); },
         [&] { return annotation->calls.contains("image 5 1"); }},
        {"session name", [&] { status->setStatusText(""); },
         [](auto* s) { emit s->signalSetSessionName("named"); },
         [&] { return status->statusLabel()->text() == "named"; }},
    };
    for (int screen = 0; screen < 10; ++screen) {
        for (int c = 0; c < 10; ++c) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << ", " << columns[c].name);
            columns[c].reset();
            // Clears what the reset or the column before has queued, so it cannot be taken for the
            // effect of the signal below.
            QCoreApplication::processEvents();
            columns[c].emitIt(w.screenList().at(screen));
            const char code = table[screen][c];
            // Before the event loop runs only a direct link can have taken effect; a queued one
            // must still be waiting.
            EXPECT_EQ(columns[c].reached(), code == 'A');
            QCoreApplication::processEvents();
            // Now both kinds have arrived, and a true result in a '-' cell would mean a link that
            // the table does not have.
            EXPECT_EQ(columns[c].reached(), code != '-');
        }
    }
}

// A screen's notices take effect in the order it sent them, whether their
// links are queued or direct: a percentage queued before a direct hide or a
// direct notice does not come back once the event loop runs.
TEST_F(MainWindowTest, NoticesKeepTheOrderTheyWereSent)
{
    MainWindow w(QSize(1280, 800), probeParts());
    w.show();
    w.slotSetLoginScreenVisible(false);
    auto* note = w.notificationWidget();
    auto* gallery = static_cast<oxel_train_gui::GalleryScreenBase*>(w.screenList().at(0));
    oxel_train_gui::ShellScreen* training = w.screenList().at(2);
    struct Case
    {
        const char* what;
        std::function<void()> send;
        bool shown;
        // Compared only where a notice is expected to show.
        const char* text;
    };
    const Case cases[] = {
        {"percentage, then hide",
         [&] {
             // From the gallery the percentage is queued and the hide is direct, so the hide
             // arrives first. The percentage must then be dropped, although it reaches the window
             // later.
             emit gallery->signalDisplayNotificationWithPercentage("Selecting images", "", 1.0f, 2);
             emit gallery->signalHideNotification();
         },
         false, ""},
        {"gallery message, then hide",
         [&] {
             emit gallery->signalHmiMessage("Splitting", "", 0.5f, 2);
             emit gallery->signalHideNotification();
         },
         false, ""},
        {"percentage, then a direct notice",
         [&] {
             // For the training screen the plain notice is the direct one, and it has to win over
             // the percentage sent before it.
             emit training->signalDisplayNotificationWithPercentage("Uploading", "", 0.5f, 2);
             emit training->signalDisplayNotification("Upload done", false, 0, "");
         },
         true, "Upload done"},
        {"hide, then percentage",
         [&] {
             // Here the queued signal really is the later one, so it must show: dropping every
             // percentage after a hide would be wrong as well.
             emit gallery->signalHideNotification();
             emit gallery->signalDisplayNotificationWithPercentage("Selecting images", "", 0.5f, 2);
         },
         true, "Selecting images"},
        {"two percentages, the later one stays",
         [&] {
             emit gallery->signalDisplayNotificationWithPercentage("Step one", "", 0.2f, 2);
             emit gallery->signalDisplayNotificationWithPercentage("Step two", "", 0.4f, 2);
         },
         true, "Step two"},
    };
    for (const Case& c : cases) {
        // Each case starts hidden and with an empty label, so nothing is carried over from the
        // case before.
        w.slotHideNotification();
        note->leftLabel()->clear();
        c.send();
        // Several rounds, because handling one queued call may queue another.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(note->isVisible(), c.shown) << c.what;
        if (c.shown)
            EXPECT_EQ(note->leftLabel()->text(), c.text) << c.what;
    }
}

TEST_F(MainWindowTest, ScreenLinksReachTheirScreens)
{
    MainWindow w(QSize(1280, 800), probeParts());
    w.show();
    w.slotSetLoginScreenVisible(false);
    const QList<oxel_train_gui::ShellScreen*>& s = w.screenList();
    auto* gallery = static_cast<oxel_train_gui::GalleryScreenBase*>(s.at(0));
    auto* annotation = static_cast<oxel_train_gui::AnnotationScreenBase*>(s.at(1));
    auto* training = static_cast<oxel_train_gui::TrainingScreenBase*>(s.at(2));

    // Gallery.
    emit gallery->changedActiveImagesSet();
    // A change of the active imagesets sends the annotation screen back to its selection mode.
    EXPECT_EQ(probe(w, 1)->calls, QStringList{"selectionMode"});
    emit gallery->signalHmiMessage("hmi", "item", 0.5f, 0);
    EXPECT_NE(w.notificationWidget()->leftLabel()->text(), "hmi") << "queued";
    QCoreApplication::processEvents();
    EXPECT_EQ(w.notificationWidget()->leftLabel()->text(), "hmi");
    emit gallery->signalSwitchSessionClicked();
    // Switching the session also resets both screens: the annotation screen drops to image 0 and
    // the gallery goes back to its folder view.
    EXPECT_EQ(probe(w, 1)->calls.last(), "image 0 0");
    EXPECT_EQ(probe(w, 0)->calls, QStringList{"folderView"});
    // Waits for the switch to finish, or its late move to the session page would disturb the steps
    // that follow.
    ASSERT_TRUE(waitUntil([&] { return w.sessionPage()->isVisible(); }));

    // Annotation.
    w.showScreen(1);
    // Forgets the calls of the gallery part, so the lists compared below start empty.
    probe(w, 0)->calls.clear();
    emit annotation->galleryCleanSession();
    emit annotation->signalImageDeleted(9);
    EXPECT_EQ(probe(w, 0)->calls, (QStringList{"cleanSession", "imageDeleted 9"}));
    emit annotation->signalGoToPageFolderView();
    EXPECT_EQ(probe(w, 0)->calls.last(), "folderView");
    EXPECT_EQ(w.current(), gallery);
    EXPECT_TRUE(w.buttonList().at(0)->isActive());
    w.showScreen(1);
    emit annotation->signalGoToPageItemsView(7);
    // The 1 at the end says that the gallery was already visible when it was given the page.
    EXPECT_EQ(probe(w, 0)->calls.last(), "itemsView 7 1");
    EXPECT_EQ(w.current(), gallery);

    // Training.
    emit training->signalJobInProgress(true);
    EXPECT_TRUE(w.isTrainingJobsRunning());
    emit training->signalSetHealthCheckStatus("BUSY");
    EXPECT_EQ(w.statusBarWidget()->healthIcon()->toolTip(), "Busy");
    emit training->signalPublishUrl("https://about.example");
    EXPECT_EQ(w.titleBarWidget()->aboutDialogUrl(), "https://about.example");

    // Models and pipeline lead to the training screen.
    emit static_cast<oxel_train_gui::ModelsScreenBase*>(s.at(3))->signalGoToTrainingScreenStartTrainWizard();
    EXPECT_EQ(w.current(), training);
    // The tab comes first and the wizard second, so the wizard opens on the tab it belongs to.
    EXPECT_EQ(probe(w, 2)->calls, (QStringList{"tab 0", "startWizard"}));
    w.showScreen(4);
    emit static_cast<oxel_train_gui::PipelineScreenBase*>(s.at(4))->signalGoToPredictionScreen("t", "u", "i");
    EXPECT_EQ(w.current(), training);
    EXPECT_TRUE(w.buttonList().at(2)->isActive());
    // Skips the two calls that the models step left in the same record.
    EXPECT_EQ(probe(w, 2)->calls.mid(2), (QStringList{"tab 2", "pipelineTask t u i"}));

    // The main window's own go-to.
    probe(w, 1)->calls.clear();
    w.slotGoToAnnotateTabImage(12, true);
    // The image is set before the GenAI flag, and both before the test looks at the current
    // screen. The true that was passed in ends up in genAIInfo.
    EXPECT_EQ(probe(w, 1)->calls, (QStringList{"image 12 1", "genAIInfo 1"}));
    EXPECT_EQ(w.current(), annotation);
}

TEST_F(MainWindowTest, LogOutReachesEveryScreen)
{
    MainWindow w(QSize(1280, 800), probeParts());
    w.show();
    w.slotLoginSuccessfull();
    w.screenList(); // every screen built, as a while after a login
    w.slotLogOut();
    // Exactly one call each: a screen linked twice would show as 2.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(probe(w, i)->logOuts, 1) << i;
}

TEST_F(MainWindowTest, LoadingNoticeEndsWithTheLoad)
{
    initializeLocalDatabase();
    setActiveSessionReader([](std::string* name) {
        *name = "one";
        return true;
    });
    MainWindow w(QSize(1280, 800));
    w.show();
    w.slotLoginSuccessfull();
    w.slotLoadSession();
    EXPECT_EQ(w.notificationWidget()->leftLabel()->text(), "Loading Session...");
    ASSERT_TRUE(waitUntil([&] { return w.current() == w.screenList().at(0); }));
    EXPECT_FALSE(w.notificationWidget()->isVisible());
    // A hidden notice could still keep its animation running and use processor time, so that is
    // checked on its own.
    EXPECT_FALSE(w.notificationWidget()->progressChart()->isAnimating());
}

TEST_F(MainWindowTest, ClosingWithoutARunningUpdaterDoesNotWait)
{
    // The updater is missing here; right after the start its check may not
    // even have failed yet.
    for (int settle : {0, 200}) {
        // On the heap, so that the time its destructor takes can be measured.
        auto* w = new MainWindow(QSize(1280, 800));
        QTest::qWait(settle);
        QElapsedTimer clock;
        clock.start();
        delete w;
        // The limit is 300 ms times kSanitizerTimeScale, measured once right after the start of
        // the check and once 200 ms later.
        EXPECT_LT(clock.elapsed(), 300 * kSanitizerTimeScale) << "after " << settle << " ms";
    }
}

// The screens come when first needed: none with the window; showing one
// builds that one alone, below the lock overlay like the rest; the gallery
// and the annotation screen come together, linked both ways; a login builds
// none of the others.
TEST_F(MainWindowTest, ScreensAreBuiltWhenFirstNeeded)
{
    int made[MainWindow::ScreenCount] = {};
    MainWindowParts parts = probeParts();
    // Wraps a maker so that it counts its calls and then builds the screen as before. The old
    // maker is copied into the lambda before the variable is overwritten; otherwise it would call
    // itself. The counters are held by reference and have to outlive the window.
    auto count = [&made](auto& maker, int index) {
        maker = [inner = maker, &made, index](QWidget* parent) {
            ++made[index];
            return inner(parent);
        };
    };
    count(parts.gallery, 0);
    count(parts.annotation, 1);
    count(parts.training, 2);
    count(parts.models, 3);
    count(parts.pipeline, 4);
    count(parts.audit, 5);
    count(parts.genAI, 6);
    count(parts.tasks, 7);
    count(parts.tutorials, 8);
    count(parts.users, 9);
    MainWindow w(QSize(1280, 800), parts);
    w.show();
    // Gives a delayed build time to happen, so the empty list shows that none was planned either.
    QTest::qWait(100);
    EXPECT_TRUE(w.findChildren<oxel_train_gui::ShellScreen*>().isEmpty());
    for (int i = 0; i < MainWindow::ScreenCount; ++i)
        EXPECT_FALSE(w.isScreenBuilt(i)) << i;

    w.slotSetLoginScreenVisible(false);
    w.buttonList().at(4)->click();
    for (int i = 0; i < MainWindow::ScreenCount; ++i)
        EXPECT_EQ(made[i], i == 4 || i == 0 || i == 1 ? 1 : 0) << i; // the gallery shows on leaving the login page
    auto* pipeline = w.findChild<Probe<PlaceholderPipelineScreen>*>();
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(w.current(), pipeline);
    EXPECT_TRUE(pipeline->isVisible());
    // A screen built late never saw an earlier resize, so it has to be given its place when it is
    // made.
    EXPECT_EQ(pipeline->geometry(), QRect(76, 76, w.width() - 76, w.height() - 148));
    const QPoint inside = pipeline->geometry().center();
    w.slotLockScreen(true);
    // childAt returns the topmost widget at that point. A new child is placed on top of its
    // siblings by Qt, so the window has to put it below the overlay.
    EXPECT_EQ(w.childAt(inside), w.lockOverlayWidget()) << "a screen built later stays under the lock";
    w.slotLockScreen(false);
    QWidget* hit = w.childAt(inside);
    EXPECT_TRUE(hit == pipeline || pipeline->isAncestorOf(hit));

    auto* gallery = w.findChild<GalleryProbe*>();
    auto* annotation = w.findChild<AnnotationProbe*>();
    ASSERT_NE(gallery, nullptr);
    ASSERT_NE(annotation, nullptr);
    emit gallery->changedActiveImagesSet();
    // The gallery and the annotation screen are linked as soon as both exist, without any of the
    // other screens being there.
    EXPECT_EQ(annotation->calls, QStringList{"selectionMode"});
    emit annotation->signalImageDeleted(3);
    EXPECT_EQ(gallery->calls, QStringList{"imageDeleted 3"});

    w.slotLoginSuccessfull();
    EXPECT_TRUE(w.sessionPage()->isVisible());
    QTest::qWait(300);
    for (int i = 0; i < MainWindow::ScreenCount; ++i) {
        EXPECT_EQ(made[i], i == 4 || i == 0 || i == 1 ? 1 : 0) << "built behind the session page: " << i;
        // Asked first, because builtScreen is only used for screens that exist.
        if (w.isScreenBuilt(i)) {
            EXPECT_FALSE(w.builtScreen(i)->isVisible()) << i;
        }
    }
    w.slotSetSessionsScreenVisible(false);
    w.buttonList().at(7)->click();
    EXPECT_EQ(made[7], 1);
    EXPECT_EQ(w.current(), w.builtScreen(7));
}

// A login builds no screen; a log-out reaches the screens built so far, and
// the next login builds none either.
TEST_F(MainWindowTest, LoginBuildsNoScreen)
{
    MainWindow w(QSize(1280, 800), probeParts());
    w.show();
    auto built = [&] {
        int n = 0;
        for (int i = 0; i < MainWindow::ScreenCount; ++i)
            n += w.isScreenBuilt(i) ? 1 : 0;
        return n;
    };
    w.slotLoginSuccessfull();
    QTest::qWait(300);
    EXPECT_EQ(built(), 0);
    w.showScreen(3);
    w.slotLogOut();
    // Taken from builtScreen, since screenList would build all ten and spoil the count below.
    auto* models = dynamic_cast<ProbeRecord*>(w.builtScreen(3));
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->logOuts, 1);
    w.slotLoginSuccessfull();
    QTest::qWait(300);
    // Only the models screen. It was shown directly and not by leaving the login page, so the
    // gallery did not come along.
    EXPECT_EQ(built(), 1);
}

// A screen first needed while the quit sequence runs is stopped as well.
TEST_F(MainWindowTest, ScreenBuiltDuringTheQuitIsStopped)
{
    ThreadScreen::stillRunningAtDestruction = false;
    MainWindowParts parts;
    parts.training = [](QWidget* parent) { return new ThreadScreen(parent); };
    {
        MainWindow w(QSize(1280, 800), parts);
        w.show();
        clickWhenShown(oxel_train_gui::wxDialogQuestionBox::instance(), "confirmButton");
        w.titleBarWidget()->closeButton()->click();
        // The quit is under way but not carried out yet, which is the gap this test needs.
        ASSERT_TRUE(w.isQuitScheduled());
        EXPECT_FALSE(w.isScreenBuilt(MainWindow::Training));
        w.showScreen(MainWindow::Training);
        // Stopped as soon as showScreen returns, as the round of quit calls is already over and
        // would not reach this screen any more.
        EXPECT_FALSE(static_cast<ThreadScreen*>(w.screenList().at(2))->worker.isRunning());
        ASSERT_TRUE(waitUntil([&] { return env.quits() == 1; }, 4000));
    }
    EXPECT_FALSE(ThreadScreen::stillRunningAtDestruction);
}

#include "MainWindowTest.moc"

// The window stays locked while any job holds it: each job (a task's share,
// a screen, a dialog) lets go only of its own hold, one that goes away lets
// go of it too, and a task's share hides only the notice it showed.
TEST_F(MainWindowTest, TheLockHoldsWhileAnyJobHoldsIt)
{
    MainWindow w(QSize(1280, 800));
    w.show();
    // Declared after the window, so both are destroyed before it and any hold they still have can
    // be let go.
    oxel_train_gui::ScreenNotices training;
    oxel_train_gui::ScreenNotices gallery;
    for (oxel_train_gui::ScreenNotices* n : {&training, &gallery}) {
        QObject::connect(n, &oxel_train_gui::ScreenNotices::signalRequestLockScreen, &w, &MainWindow::slotLockScreen);
        QObject::connect(n, &oxel_train_gui::ScreenNotices::signalDisplayNotification, &w,
                         &MainWindow::slotDisplayNotification);
        QObject::connect(n, &oxel_train_gui::ScreenNotices::signalHideNotification, &w,
                         &MainWindow::slotHideNotification);
    }
    // Both shares belong to the training screen but hold the lock separately, from each other and
    // from the screen itself.
    oxel_train_gui::TaskWindowShare first(&training);
    oxel_train_gui::TaskWindowShare second(&training);

    first.lock(true);
    gallery.lock(true);
    second.lock(true);
    // Three holds were taken and one is dropped, so the gallery and the second task still keep the
    // window locked.
    first.lock(false);
    EXPECT_TRUE(w.isLocked());
    // The screen's own unlock (a failed request) is not its tasks'.
    training.lock(false);
    EXPECT_TRUE(w.isLocked());
    second.release();
    EXPECT_TRUE(w.isLocked()) << "a task's end lifted the gallery's hold";
    gallery.lock(false);
    EXPECT_FALSE(w.isLocked());

    {
        oxel_train_gui::ScreenNotices dialog;
        QObject::connect(&dialog, &oxel_train_gui::ScreenNotices::signalRequestLockScreen, &w,
                         &MainWindow::slotLockScreen);
        dialog.lock(true);
        EXPECT_TRUE(w.isLocked());
    }
    EXPECT_FALSE(w.isLocked()) << "a job that went away still holds the window";

    oxel_gui::wxNotification* note = w.notificationWidget();
    first.notice("Preparing Evaluation Data");
    emit gallery.signalDisplayNotification("Importing", true, -1, QString());
    // The gallery's notice has replaced the one that this task showed, so there is nothing left
    // for the task to hide.
    first.hideNotice();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->leftLabel()->text(), "Importing");
    gallery.hide();
    EXPECT_FALSE(note->isVisible());
    second.notice("Aborting Task, Please wait...");
    // This time the notice on screen is the task's own, and hiding it works.
    second.hideNotice();
    EXPECT_FALSE(note->isVisible());
}
