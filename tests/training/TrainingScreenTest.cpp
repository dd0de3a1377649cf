/*
 * Drives the training screen through its header, status, server and prediction parts, and reads
 * the outcome from signal spies, widgets, the global settings and settings.json. Modal dialogs
 * hold up the call that opens them, so their answers are set up before the click or slot that
 * leads to them. Results from the network or the worker thread arrive through the event loop, so
 * those tests wait with a time limit. Lock requests are compared as a whole sequence, where true
 * followed by false means that the screen was locked and released again. Several tests overwrite
 * g_settings or settings.json, and set them before the step that reads them.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/training/TrainingTestSupport.h"

#include "server/Mbroker.h"
#include "storage/RowAccess.h"
#include "training/TrainingPopupDialog.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxListWidget.h"
#include "storage/ImageRows.h"
#include "storage/Database.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxImageDialogs.h"
#include "widgets/wxSFTPCredentialsDialog.h"
#include "widgets/wxToolTip.h"
#include "tests/support/ToolTipLook.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

namespace {

using TrainingScreenTest = TrainingFixture;

// Clicks through the tabs, then calls showTab directly for two situations the clicks don't give:
// an index out of range, and the STATUS tab while a task is followed.
TEST_F(TrainingScreenTest, TabsSetPagesAndStartButtonTexts)
{
    struct Case
    {
        int tab;
        int page;
        bool startShown;
        QString startText;
        bool reconnectShown;
    };
    // Tab 0 comes last on purpose: the checks after the loop take it as the current tab.
    const Case cases[] = {
        {1, 1, false, "Start New", false},
        {2, 2, true, "Start New Prediction", false},
        {0, 0, true, "Start New Training", true},
    };
    // isVisible is true only when the ancestors are shown too, so without this the startShown and
    // reconnectShown columns could not be checked.
    showScreen();
    EXPECT_EQ(header().stopButton()->text(), "Abort");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        header().tabButton(c.tab)->click();
        EXPECT_EQ(header().currentTab(), c.tab);
        EXPECT_EQ(pages()->currentIndex(), c.page);
        EXPECT_EQ(header().startButton()->isVisible(), c.startShown);
        EXPECT_EQ(header().startButton()->text(), c.startText);
        EXPECT_EQ(header().reconnectButton()->isVisible(), c.reconnectShown);
        // All three buttons are looked at, so the mark must also leave the tab that had it before:
        // with c.tab 2, buttons 0 and 1 must be without the colour.
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(header().tabButton(t)->styleSheet().contains("#43bd43"), t == c.tab) << t;
    }
    // A tab outside the three leaves page and tab as they were.
    screen->showTab(7);
    EXPECT_EQ(header().currentTab(), 0);
    // The text does change, from "Start New Training" to the plain "Start New", although the
    // current tab is still 0.
    EXPECT_EQ(header().startButton()->text(), "Start New");

    // While a task is followed the start button stays hidden on STATUS.
    header().startButton()->hide();
    // Start hidden and stop shown is how the header looks while a task is followed. With the start
    // button visible, tab 0 would show it, as the last case above expects.
    header().stopButton()->show();
    screen->showTab(0);
    EXPECT_FALSE(header().startButton()->isVisible());
}

// The refusal has to come before anything else the start does: one notification, and no job
// signal, no lock request and no dialog.
TEST_F(TrainingScreenTest, StartWhileATaskRunsOnlyTellsSo)
{
    activeTaskRunning = true;
    QSignalSpy job(screen.get(), &TrainingScreen::signalJobInProgress);
    // No answer is queued; the object is here to count dialogs, and the count must stay 0.
    ModalAnswers answers;
    header().startButton()->click();
    EXPECT_EQ(notificationTexts(*notices),
              QStringList{"There is an active task. \nTo start training/prediction wait until the current task is "
                          "finished."});
    EXPECT_EQ(notices->at(0).at(2).toInt(), 2000);
    EXPECT_EQ(job.count(), 0);
    EXPECT_EQ(locks->count(), 0);
    EXPECT_EQ(answers.shown, 0);
}

// With an empty base URL the start first opens a dialog for the server. Cancelling it ends the
// start: the lock taken for the dialog is given back and no job is announced.
TEST_F(TrainingScreenTest, StartWithoutServerAsksForItAndStopsWhenCancelled)
{
    httpClient()->SetBaseUrl(QString());
    QSignalSpy job(screen.get(), &TrainingScreen::signalJobInProgress);
    ModalAnswers answers;
    answers.add(cancelDialog);
    header().startButton()->click();
    EXPECT_EQ(answers.shown, 1);
    EXPECT_EQ(job.count(), 0);
    EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, false}));
}

TEST_F(TrainingScreenTest, StartOnEvaluationOnlyReportsStatus)
{
    QSignalSpy job(screen.get(), &TrainingScreen::signalJobInProgress);
    QSignalSpy health(screen.get(), &TrainingScreen::signalSetHealthCheckStatus);
    screen->showTab(1);
    // The slot is called directly because the start button is hidden on tab 1 and could not be
    // clicked by a user.
    screen->slotBtnStartButtonClicked();
    ASSERT_EQ(job.count(), 1);
    EXPECT_TRUE(job.at(0).at(0).toBool());
    ASSERT_EQ(health.count(), 1);
    EXPECT_EQ(health.at(0).at(0).toString(), "HEALTHY");
    // Just one request to lock and no release: the lock is still held when the slot returns,
    // unlike in the cancelled start, which gives true, false.
    EXPECT_EQ(lockStates(*locks), std::vector<bool>{true});
    EXPECT_TRUE(header().startButton()->isEnabled());
    EXPECT_TRUE(header().startButton()->toolTip().isEmpty());
}

// Types one URL per case into the dialog and checks that the notification, g_settings,
// settings.json and the HTTP client agree about the result. A refused or unchanged URL must leave
// all of them as they were.
TEST_F(TrainingScreenTest, ServerUrlDialog)
{
    const std::string oldHost = g_settings.base_url;
    const int oldPort = g_settings.base_port;
    const QString current = httpClient()->GetBaseUrl();
    // The "unchanged" case types this very string back, so it must be what the settings give;
    // otherwise that case would test a change.
    ASSERT_EQ(current, QString("https://%1:%2").arg(QString::fromStdString(oldHost)).arg(oldPort));
    struct Case
    {
        const char* name;
        QString typed;
        QStringList notices;
        // True when the input is refused and the dialog comes up again, which takes a second
        // answer.
        bool reopened;
        std::string host; // empty: the settings stay
        int port;
    };
    const Case cases[] = {
        {"empty", "", {"Server URL can't be empty!"}, true, "", 0},
        {"no scheme", "10.0.0.5:8443", {"Server URL is invalid!"}, true, "", 0},
        {"unchanged", current, {}, false, "", 0},
        {"http becomes https", "http://trainer.example:8443", {"Server URL is updated"}, false, "trainer.example", 8443},
        {"no port", "https://other.example", {"Server URL is updated"}, false, "other.example", 443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that changes the server leaves its host and port behind in memory, on disk and in
        // the client, so each round puts all three back before the dialog opens.
        g_settings.base_url = oldHost;
        g_settings.base_port = oldPort;
        g_settings.sftp_target_path = "/home/data/";
        ASSERT_TRUE(writeSettings(g_settings));
        httpClient()->SetMainServerUrl();
        notices->clear();
        locks->clear();
        // Only a real change of server has to close the broker connection, so only those cases
        // open one first. Without an open connection the check at the end of the case would pass
        // without proving anything.
        const bool connectBroker = !c.host.empty();
        if (connectBroker) {
            broker()->Connect();
            ASSERT_TRUE(waitUntil([&] { return broker()->IsConnected(); })) << "no AMQP test server";
        }
        ModalAnswers answers;
        // The handler refers to the current case, which is fine because it runs while this round
        // of the loop is still going on.
        answers.add([&](QWidget* d) { typeAndConfirm(d, c.typed); });
        if (c.reopened)
            answers.add(cancelDialog);
        server().slotBtnShowIpDialog();
        if (c.reopened) {
            // The second dialog may open after the slot has returned, so both are waited for: the
            // queued answers used up and the dialog hidden again.
            EXPECT_TRUE(waitUntil([&] { return answers.done() && !server().serverUrlDialog()->isVisible(); }, 3000));
            EXPECT_EQ(answers.shown, 2);
        } else {
            // Nothing is expected to happen here, so there is no event to wait for; the pause
            // gives an unwanted second dialog time to appear and be counted.
            spinEvents(400);
            EXPECT_EQ(answers.shown, 1);
        }
        EXPECT_EQ(notificationTexts(*notices), c.notices);
        for (const QList<QVariant>& n : *notices) {
            EXPECT_FALSE(n.at(1).toBool());
            EXPECT_EQ(n.at(2).toInt(), 2000);
        }
        // Each run of the dialog locks and releases once, so a refused input followed by the
        // cancelled second run gives true, false, true, false.
        const std::vector<bool> expectedLocks = c.reopened ? std::vector<bool>{true, false, true, false}
                                                           : std::vector<bool>{true, false};
        EXPECT_EQ(lockStates(*locks), expectedLocks);
        // Read back from disk, since g_settings alone would not show whether the change was saved.
        std::unique_ptr<AppSettings> stored = readSettings();
        ASSERT_TRUE(stored);
        if (c.host.empty()) {
            EXPECT_EQ(g_settings.base_url, oldHost);
            EXPECT_EQ(stored->base_port, oldPort);
            EXPECT_EQ(httpClient()->GetBaseUrl(), current);
        } else {
            EXPECT_EQ(g_settings.base_url, c.host);
            EXPECT_EQ(g_settings.base_port, c.port);
            EXPECT_EQ(stored->base_url, c.host);
            EXPECT_EQ(stored->base_port, c.port);
            // Saving a new server must keep the other settings; these two fields stand for them.
            EXPECT_EQ(stored->sftp_target_path, "/home/data/");
            EXPECT_EQ(stored->mbroker_port, g_settings.mbroker_port);
            EXPECT_EQ(httpClient()->GetBaseUrl(),
                      QString("https://%1:%2").arg(QString::fromStdString(c.host)).arg(c.port));
            EXPECT_TRUE(waitUntil([&] { return !broker()->IsConnected(); }, 5000)) << "broker left open";
        }
    }
}

TEST_F(TrainingScreenTest, ServerUrlThatCannotBeSavedChangesNothing)
{
    // A damaged settings.json is never replaced.
    {
        // The inner block matters: the file is flushed and closed at its end, so the dialog finds
        // the damaged content on disk.
        QFile f("settings.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{not json");
    }
    const std::string oldHost = g_settings.base_url;
    const QString current = httpClient()->GetBaseUrl();
    ModalAnswers answers;
    // The URL itself is valid, so the only thing that can stop the change is the failed save.
    // Memory and client must then stay at the old server, or they would differ from the file.
    answers.add([](QWidget* d) { typeAndConfirm(d, "https://new.example:9000"); });
    server().slotBtnShowIpDialog();
    EXPECT_EQ(notificationTexts(*notices), QStringList{"Server URL could not be saved!"});
    EXPECT_EQ(g_settings.base_url, oldHost);
    EXPECT_EQ(httpClient()->GetBaseUrl(), current);
    EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, false}));
}

TEST_F(TrainingScreenTest, HttpErrorNotifiesAndReleasesTheLock)
{
    // The text shown to the user is the "error" field of the reply body, not the status code 503.
    main.setReply("/raroder/get_pending_tasks", testserver::CannedReply::json(R"({"error":"trainer is down"})", 503));
    // Locks the screen as a running request would, then empties the spy, so that the single false
    // below is the release caused by the error.
    emit screen->signalRequestLockScreen(true);
    locks->clear();
    httpClient()->SendRequest(Http::RequestType::GetPendingTasks, QByteArray(), "tok-1");
    // The reply comes in through the event loop, so nothing can be checked right after
    // SendRequest.
    ASSERT_TRUE(waitUntil([&] { return notices->count() == 1; }));
    EXPECT_EQ(notificationTexts(*notices), QStringList{"trainer is down"});
    EXPECT_EQ(notices->at(0).at(2).toInt(), 2000);
    EXPECT_EQ(lockStates(*locks), std::vector<bool>{false});
}

TEST_F(TrainingScreenTest, StatusPageStartsWithEmptyPlotsAndLegendTogglesBothPlots)
{
    for (QwtPlot* plot : {status().lossPlot(), status().metricPlot()}) {
        EXPECT_EQ(plot->canvas()->cursor().shape(), Qt::BlankCursor);
        EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 100.0);
    }
    // The plots start with different ranges: loss can exceed 1, while IoU is a ratio that ends at
    // 1.
    EXPECT_EQ(status().lossPlot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 2.0);
    EXPECT_EQ(status().metricPlot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.0);
    EXPECT_EQ(status().lossPlot()->axisTitle(QwtPlot::xTop).text(), "Model Loss");
    EXPECT_EQ(status().metricPlot()->axisTitle(QwtPlot::xTop).text(), "Intersection Over Union (IoU)");
    for (QwtPlotCurve* curve :
         {status().trainLossCurve(), status().valLossCurve(), status().trainMetricCurve(), status().metricCurve()}) {
        EXPECT_EQ(curve->dataSize(), 0u);
        EXPECT_TRUE(curve->isVisible());
    }
    // Each legend box governs one curve on each plot. The curves start visible, so the first click
    // hides the pair, and the other box's curves must stay untouched.
    status().validationLegendBox()->click();
    EXPECT_FALSE(status().valLossCurve()->isVisible());
    EXPECT_FALSE(status().metricCurve()->isVisible());
    EXPECT_TRUE(status().trainLossCurve()->isVisible());
    status().trainingLegendBox()->click();
    EXPECT_FALSE(status().trainLossCurve()->isVisible());
    EXPECT_FALSE(status().trainMetricCurve()->isVisible());
    // A second click brings the pair back, so the box toggles instead of only hiding.
    status().validationLegendBox()->click();
    EXPECT_TRUE(status().valLossCurve()->isVisible());
    EXPECT_TRUE(status().metricCurve()->isVisible());
}

// The connection is tied to the first show, not to the making of the screen. It is seen here
// through its error: no notification before the show, one after it, and no further one after
// hiding and showing again.
TEST_F(TrainingScreenTest, OwnSftpConnectsOnFirstShowAndReportsItsError)
{
    spinEvents(300);
    EXPECT_EQ(notices->count(), 0) << "connected before anyone could sign in";
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return notices->count() == 1; }, 5000));
    // The wording comes from the failed connection and isn't fixed here; it only must not be
    // empty.
    EXPECT_FALSE(notificationTexts(*notices).at(0).isEmpty());
    EXPECT_EQ(notices->at(0).at(2).toInt(), 2000);
    // The failure sends a release although no lock request came before it.
    EXPECT_EQ(lockStates(*locks), std::vector<bool>{false});
    screen->hide();
    screen->show();
    spinEvents(300);
    EXPECT_EQ(notices->count(), 1) << "a second connection on a later show";
}

// A login the server refuses says which server refused it and where the
// credentials are set, not libssh's words alone.
TEST_F(TrainingScreenTest, RefusedSftpLoginNamesTheServerAndTheCredentialsForm)
{
    useSftp();
    // Changed after useSftp, so that server and user stay right and the password alone makes the
    // login fail.
    g_settings.sftp_password += "-wrong";
    makeScreen(); // the client takes the server and the login when it is made
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return notices->count() == 1; }, 15000));
    const QString text = notificationTexts(*notices).at(0);
    // Built as host:port from the same sources the screen uses, so the test holds for whatever
    // port the test server got.
    const QString server = QString::fromStdString(g_settings.base_url) + ":" +
                           QString::number(TrainingScreen::sftpPort());
    EXPECT_TRUE(text.contains(server)) << text.toStdString();
    EXPECT_TRUE(text.contains("refused the SFTP login")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"SFTP Credentials\"")) << text.toStdString();
    EXPECT_EQ(lockStates(*locks), std::vector<bool>{false});
}

// One popup object serves every error, so it is run three times in a row and must come up with the
// same title and text however the previous run ended.
TEST_F(TrainingScreenTest, ErrorPopupEndsOnCloseOrDoneAndShowsTheSameEachTime)
{
    oxel_gui::TrainingPopupDialog* popup = taskEnd().errorPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->parent(), screen.get());
    // Close stands at both ends of the list so that a run after Done is covered as well as a run
    // after Close.
    const std::vector<std::function<void()>> endings = {
        [popup] { popup->closeButton()->click(); },
        [popup] { popup->doneButton()->click(); },
        [popup] { popup->closeButton()->click(); },
    };
    for (const auto& end : endings) {
        ModalAnswers answers;
        QString title, message;
        // exec blocks until the popup is closed, so the texts are copied from inside its run,
        // before end() closes it.
        answers.add([&](QWidget*) {
            title = popup->titleLabel()->text();
            message = popup->messageLabel()->text();
            end();
        });
        popup->exec();
        EXPECT_EQ(answers.shown, 1);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(title, "Training Error!");
        EXPECT_EQ(message,
                  "The training failed. Out of Memory.\nPlease try again with lower resolutions\nor smaller architecture.");
    }
}

// Keeps the fixture from making the screen. The flag is set in the constructor because googletest
// runs that before SetUp; the test can then prepare the login state before the screen exists.
class TrainingFirstShow : public TrainingFixture
{
protected:
    TrainingFirstShow() { makeScreenInSetUp = false; }
};

TEST_F(TrainingFirstShow, AsksAboutAnActiveTrainingOnceOnly)
{
    // The number is both the dialog's result and the expected count of reconnect clicks: 1 accepts
    // and gives one click, 0 declines and gives none.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        activeTrainingAtLogin = true;
        dialogTexts.clear();
        dialogAnswer = answer;
        makeScreen();
        // Made after makeScreen, because the button belongs to the screen just created, and before
        // show, which is when the question is asked.
        QSignalSpy reconnect(header().reconnectButton(), &QPushButton::clicked);
        screen->show();
        ASSERT_EQ(dialogTexts.size(), 1);
        EXPECT_TRUE(dialogTexts.at(0).contains("There is an active training.\nDo you want to connect to it?"));
        EXPECT_TRUE(dialogTexts.at(0).contains("Active Training"));
        // The mark is used up by asking, which is what keeps the next show from asking again.
        EXPECT_FALSE(activeTrainingAtLogin);
        EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, false}));
        EXPECT_EQ(reconnect.count(), answer);
        screen->hide();
        screen->show();
        EXPECT_EQ(dialogTexts.size(), 1) << "asked again on a later show";
        // Ends this screen so that the next answer is tried on a new one with a first show of its
        // own.
        screen.reset();
    }
}

// Quitting has to stop the worker's thread before the slot returns, and the worker object must be
// deleted as well, not only left without a thread.
TEST_F(TrainingScreenTest, QuitEndsTheWorkerThread)
{
    QThread* thread = workerThread();
    ASSERT_TRUE(thread->isRunning());
    // A QPointer turns null when its object is deleted, so it can still be asked after the worker
    // is gone.
    QPointer<oxel_train_gui::TrainingWorker> worker(this->worker());
    EXPECT_EQ(worker->thread(), thread);
    screen->slotOnApplicationQuit();
    EXPECT_TRUE(thread->isFinished());
    // Deletions put off with deleteLater wait for the event loop, which isn't running here; this
    // delivers the ones pending in this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(worker.isNull());
}

// Log-out while 100,000 predicted regions are being stored: the worker lets
// go of its storing before the page clears what it fills, so nothing of the
// prediction is left in the maps or the store, and its late result, if any,
// changes nothing.
TEST_F(TrainingScreenTest, LogOutWhileAPredictionIsStoredStopsTheWorkerFirst)
{
    // The amount has to be large enough for the storing to be still under way when the log-out
    // comes at about a third of it.
    constexpr int kImages = 1000;
    constexpr int kPerImage = 100;
    execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
    execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)");
    std::vector<Http::DtoPredictionRoi> rois;
    rois.reserve(kImages * kPerImage);
    {
        // One transaction covers the thousand image rows, and its scope ends before the worker is
        // given anything to store.
        LocalTransaction transaction;
        for (int i = 0; i < kImages; ++i) {
            ImageRecord image(0, "k" + std::to_string(i), "i.png", "h", "", "", 1, 0, 1000, 1000, 3);
            insertImage(&image);
            for (int j = 0; j < kPerImage; ++j) {
                Http::DtoPredictionRoi r;
                // Numbered across all images to keep the keys unique: image 2, region 5 gives
                // p205.
                r.key = "p" + std::to_string(i * kPerImage + j);
                r.image_key = image.key;
                // Ten class names take turns, so each image has ten regions of each class.
                r.class_name = "class" + std::to_string(j % 10);
                // A 4 by 4 square moved right by j. For j = 3 it is POLYGON((3 0,7 0,7 4,3 4,3
                // 0)); the first point is repeated at the end because a WKT ring must be closed.
                r.wkt = "POLYGON((" + std::to_string(j) + " 0," + std::to_string(j + 4) + " 0," + std::to_string(j + 4) +
                        " 4," + std::to_string(j) + " 4," + std::to_string(j) + " 0))";
                r.detection_info = "info";
                rois.push_back(std::move(r));
            }
        }
        transaction.commit();
    }
    predictionImagesetKey = "is1";
    predictionName = "pred";
    predictionModelType = "detection";
    oxel_train_gui::PredictionPage* page = predictionPage();
    double reached = 0;
    // With the page as context object the lambda runs in the page's thread, so reached is not
    // written from the worker thread while the loop below reads it.
    QObject::connect(worker(), &oxel_train_gui::TrainingWorker::predictionProgress, page,
                     [&reached](double p) { reached = p; });
    page->slotGetPredictedRois(rois);
    // The limit is stretched by the sanitizer factor, as instrumented builds run slower.
    QDeadlineTimer deadline(qint64(30000) * kSanitizerTimeScale);
    // Progress arrives as queued calls, so events must be processed here or reached would stay 0.
    while (reached < 0.3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(reached, 0.3);
    // A wait of 0 only asks: false means the worker is still busy. It is noted before the log-out
    // and judged at the end, because an idle worker would make the clean-up checks prove nothing.
    const bool wasStoring = !worker()->waitUntilIdle(0);

    screen->slotOnLogOut();
    EXPECT_TRUE(worker()->waitUntilIdle(0)) << "the worker let go before the clean-up";
    EXPECT_TRUE(page->detection_roi_map.empty());
    EXPECT_TRUE(page->custom_info_map.empty());
    EXPECT_TRUE(page->predictionGroupKey().empty());
    // Whatever the worker still sends changes nothing.
    QTest::qWait(300);
    EXPECT_TRUE(page->detection_roi_map.empty());
    EXPECT_TRUE(page->custom_info_map.empty());
    EXPECT_EQ(page->imageList()->count(), 0);
    EXPECT_EQ(page->outerPage(), oxel_train_gui::PredictionPage::PlaceholderPage);
    EXPECT_TRUE(wasStoring) << "the storing ended before the log-out came: nothing was tried";
    if (wasStoring) {
        LocalDbLock lock;
        // One sum over four tables: counts can't be negative, so 0 means that each of them is
        // empty. The images are left out because the test itself inserted them.
        SQLite::Statement st(localDatabase(), "SELECT (SELECT count(*) FROM roi_groups) + (SELECT count(*) FROM rois) "
                                              "+ (SELECT count(*) FROM states) + (SELECT count(*) FROM geometries)");
        ASSERT_TRUE(st.executeStep());
        EXPECT_EQ(st.getColumn(0).getInt(), 0) << "the cancelled storing is rolled back";
    }
}

// Runs the credentials form through the onDialog hook, so that a test can work on the form's
// fields in the middle of its modal run and check notifications and locks afterwards.
class TrainingSftpCredentials : public TrainingFixture
{
protected:
    // Opens the form; `act` runs inside its modal run with the form.
    void runForm(const std::function<void(oxel_gui::wxSFTPCredentialsDialog*)>& act)
    {
        // The hook receives any QDialog, so the cast makes sure it is the credentials form. reject
        // follows in either case, so the form ends even when act didn't close it. act is copied
        // because the handler stays set after this function returns.
        onDialog = [act](QDialog* dialog) {
            auto* form = qobject_cast<oxel_gui::wxSFTPCredentialsDialog*>(dialog);
            EXPECT_TRUE(form);
            if (form)
                act(form);
            dialog->reject();
            return 0;
        };
        server().slotShowSftpCredentialsDialog();
    }
    static QString statusText(oxel_gui::wxSFTPCredentialsDialog* form)
    {
        // Children are found by object name, here and in the tests below, so renaming one in the
        // form means changing it here too.
        return form->findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
    }
};

TEST_F(TrainingSftpCredentials, SaveWritesTheSettingsAndTellsSo)
{
    // Stored first so that the form has a known name to start with, which the save must then
    // replace.
    g_settings.sftp_username = "old-user";
    ASSERT_TRUE(writeSettings(g_settings));
    runForm([](oxel_gui::wxSFTPCredentialsDialog* form) {
        EXPECT_EQ(form->username(), "old-user");
        form->findChild<QLineEdit*>(QStringLiteral("usernameField"))->setText("new-user");
        form->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    });
    EXPECT_EQ(notificationTexts(*notices), QStringList{"Server credentials are updated!"});
    EXPECT_EQ(g_settings.sftp_username, "new-user");
    // Reads the file again: the new name must be on disk and not only in memory.
    EXPECT_EQ(readSettings()->sftp_username, "new-user");
    EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, false}));
}

TEST_F(TrainingSftpCredentials, SaveThatFailsTellsSo)
{
    QFile f("settings.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    // Closed by hand to flush the damaged content to disk before the form tries to save over it.
    f.close();
    runForm([](oxel_gui::wxSFTPCredentialsDialog* form) {
        form->findChild<QLineEdit*>(QStringLiteral("usernameField"))->setText("new-user");
        form->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    });
    EXPECT_EQ(notificationTexts(*notices), QStringList{"Error updating server credentials!"});
    EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, false}));
}

// The form is reached from the screen itself: a labelled button of the
// title row, on every tab. What is saved there is in settings.json, never
// in the clear, and is what the next start reads.
TEST_F(TrainingSftpCredentials, TitleRowButtonOpensTheFormAndSavesEnciphered)
{
    ASSERT_TRUE(writeSettings(g_settings));
    // Both the visibility checks and the mouse click below need a screen that is really shown.
    showScreen();
    QPushButton* open = header().sftpCredentialsButton();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), "SFTP Credentials");
    for (int tab = 0; tab < 3; ++tab) {
        header().tabButton(tab)->click();
        EXPECT_TRUE(open->isVisible()) << "tab " << tab;
    }
    const QString user = "camera-user", password = "pa55-w0rd-x", target = "/srv/oxel-images/";
    int forms = 0;
    // Set by hand instead of through runForm, because here the button must open the form, not a
    // direct call of the slot.
    onDialog = [&](QDialog* dialog) {
        auto* form = qobject_cast<oxel_gui::wxSFTPCredentialsDialog*>(dialog);
        EXPECT_TRUE(form);
        if (!form)
            return 0;
        ++forms;
        form->findChild<QLineEdit*>(QStringLiteral("usernameField"))->setText(user);
        form->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(password);
        form->findChild<QLineEdit*>(QStringLiteral("targetPathField"))->setText(target);
        form->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        dialog->reject();
        return 0;
    };
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(notificationTexts(*notices), QStringList{"Server credentials are updated!"});
    EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, false}));
    EXPECT_EQ(g_settings.sftp_username, user.toStdString());
    EXPECT_EQ(g_settings.sftp_password, password.toStdString());
    EXPECT_EQ(g_settings.sftp_target_path, target.toStdString());

    QFile file("settings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the raw bytes, so a plain value is found wherever in the file it stands.
    const QByteArray raw = file.readAll();
    for (const QString& secret : {user, password, target})
        EXPECT_FALSE(raw.contains(secret.toUtf8())) << secret.toStdString() << " is in the clear";
    const QJsonObject json = QJsonDocument::fromJson(raw).object();
    // Missing plain text alone would also be true if the values had been dropped; the fields must
    // therefore exist and hold something.
    for (const char* key : {"sftp_username", "sftp_password", "sftp_target_path"})
        EXPECT_FALSE(json.value(key).toString().isEmpty()) << key;
    // The last part of the round trip: reading must give back the plain values, as the next start
    // needs them.
    const std::unique_ptr<AppSettings> read = readSettings();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sftp_username, user.toStdString());
    EXPECT_EQ(read->sftp_password, password.toStdString());
    EXPECT_EQ(read->sftp_target_path, target.toStdString());
}

TEST_F(TrainingSftpCredentials, CheckConnectsToTheRealServer)
{
    useSftp();
    struct Case
    {
        const char* name;
        bool rightPassword;
        QString status;
    };
    const Case cases[] = {
        {"right password", true, "Connection to server OK!"},
        {"wrong password", false, "Can't connect to the server!"},
    };
    // Kept aside because each round overwrites the password in the settings; appending to the
    // changed value would spoil later rounds.
    const std::string password = g_settings.sftp_password;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.sftp_password = c.rightPassword ? password : password + "-wrong";
        QString status;
        runForm([&](oxel_gui::wxSFTPCredentialsDialog* form) {
            // The check runs inside the modal run, and its answer comes later. The status is
            // waited for and copied out here, before runForm rejects the form.
            form->findChild<QPushButton*>(QStringLiteral("checkButton"))->click();
            waitUntil([&] { return !statusText(form).isEmpty(); }, 15000);
            status = statusText(form);
        });
        EXPECT_EQ(status, c.status);
    }
}

} // namespace

// The Reconnect tip is the program's dark card, readable, and stays on the
// screen however near its right edge the button is.
TEST_F(TrainingScreenTest, ReconnectTipIsADarkCardOnTheScreen)
{
    oxel_gui::wxIconButton* button = header().reconnectButton();
    auto* tip = button->toolTipWidget();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tooltip_look::isDarkCard(tip));
    EXPECT_GE(tooltip_look::worstTextContrast(tip), 4.5);

    // Fixed size, so that the button's place in the window is settled before its position is
    // worked out.
    screen->resize(1000, 700);
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    // Shown by hand, so the test doesn't depend on whether the screen shows Reconnect at this
    // moment.
    button->show();
    const QRect room = screen->screen()->availableGeometry();
    const QPoint buttonRight = button->mapTo(screen.get(), QPoint(button->width() - 1, 0));
    // Puts the button's right edge 4 pixels from the right edge of the usable area, leaving aside
    // any window frame. With room.right() 1919 and the button's edge at 900, the window goes to x
    // = 1015 and the edge to 1915. A tip that simply started at the button would run off the
    // screen there.
    screen->move(room.right() - 4 - buttonRight.x(), room.top() + 40);
    QTest::qWait(20);
    QEvent enter(QEvent::Enter);
    // sendEvent delivers the event before it returns, so the tip can be checked at once and no
    // real mouse pointer is needed.
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(room.contains(tip->frameGeometry())) << tip->x() << "," << tip->y() << " " << tip->width();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(tip->isVisible());
}
