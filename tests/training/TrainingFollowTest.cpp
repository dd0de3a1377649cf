/*
 * Tests how the training screen follows a task on the server: iteration messages move the curves,
 * the axes and the progress texts, and pending-task lists give the queue position, the adoption of
 * a running task and the end of one that is gone. Most tests call follow() to begin with a clean
 * state, then iterate() to hand in a message, or pass a task list straight to the slot. Messages
 * wait in a queue and are worked off by the event loop, and the plotted curves catch up later than
 * the point lists, so checks on them come after events have been spun. Some tests need a live
 * RabbitMQ and wait until the broker is connected or consuming before they go on.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/training/FollowTestSupport.h"

#include "datasets/formats/ActiveSession.h"
#include "server/Mbroker.h"
#include "tests/server/AmqpTestPublisher.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include <QPointer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using FollowTest = FollowFixture;
using Followed = TrainingScreen::FollowedTask;

QVector<QPointF> pts(std::initializer_list<QPointF> list)
{
    return QVector<QPointF>(list);
}

TEST_F(FollowTest, IterationMessagesOfTheFollowedTaskMoveTheCurves)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> messages;
        QVector<QPointF> trainLoss;
        QVector<QPointF> valLoss;
        QVector<QPointF> metric;
        // Counts the messages kept, not the points drawn: a repeated epoch gives 2 iterations but
        // one point.
        size_t iterations;
    };
    // The task is followed as type 2, so the metric is val_acc. In the out-of-order row the
    // messages carry no metric, and each epoch still gets a metric point with the value 0. A
    // message must match both the task key and the user to count; a mismatch in either one drops
    // it.
    const Case cases[] = {
        {"NaN and Infinity read as 0",
         {iterationText(0, "NaN", "Infinity", "\"val_acc\":NaN")},
         pts({{0, 0}}), pts({{0, 0}}), pts({{0, 0}}), 1},
        {"another task", {iterationText(1, "0.5", "0.4", "", "t2")}, {}, {}, {}, 0},
        {"another user", {iterationText(1, "0.5", "0.4", "", "t1", "u2")}, {}, {}, {}, 0},
        {"a repeated epoch keeps the later values",
         {iterationText(1, "0.5", "0.4", "\"val_acc\":0.6"), iterationText(1, "0.3", "0.2", "\"val_acc\":0.7")},
         pts({{1, 0.3}}), pts({{1, 0.2}}), pts({{1, 0.7}}), 2},
        {"out of order lands in order",
         {iterationText(3, "0.3", "0.3"), iterationText(1, "0.1", "0.1"), iterationText(2, "0.2", "0.2")},
         pts({{1, 0.1}, {2, 0.2}, {3, 0.3}}), pts({{1, 0.1}, {2, 0.2}, {3, 0.3}}), pts({{1, 0}, {2, 0}, {3, 0}}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Following again must empty the points and iterations of the case before, as each row
        // expects nothing but its own messages.
        follow(2, 10);
        for (const std::string& m : c.messages)
            iterate(m);
        EXPECT_EQ(following().iterations().size(), c.iterations);
        EXPECT_EQ(status().trainLossPoints(), c.trainLoss);
        EXPECT_EQ(status().valLossPoints(), c.valLoss);
        EXPECT_EQ(status().metricPoints(), c.metric);
        // The point lists are right as soon as the message is handled, but the curve objects
        // receive them later from the event loop, so events have to run before their size is read.
        spinEvents(20);
        EXPECT_EQ(status().trainLossCurve()->dataSize(), size_t(c.trainLoss.size()));
        EXPECT_EQ(status().trainMetricCurve()->dataSize(), 0u);
    }
    // Nothing is followed: messages of the old key change nothing.
    setTrainingTaskRunning(false);
    jobInProgress = false;
    iterate(iterationText(5, "0.5", "0.5"));
    // The 3 iterations are those of the last case, out of order; the message for epoch 5 would
    // have made it 4.
    EXPECT_EQ(following().iterations().size(), 3u);
}

TEST_F(FollowTest, MetricCurvePerTrainingTypeAndLossAxis)
{
    // One message carries all three metrics with different values, so the point drawn shows which
    // one the training type picks: 0.1 is the mAP for type 1, 0.2 the accuracy for type 2, 0.3 the
    // IoU for type 3. Type 4 picks none.
    const std::string metrics = "\"val_iou\":0.3,\"val_acc\":0.2,\"val_map50\":0.1";
    struct Case
    {
        int type;
        QVector<QPointF> metric;
    };
    const Case cases[] = {{1, pts({{0, 0.1}})}, {2, pts({{0, 0.2}})}, {3, pts({{0, 0.3}})}, {4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        follow(c.type, 10);
        iterate(iterationText(0, "0", "0", metrics));
        EXPECT_EQ(status().metricPoints(), c.metric);
        EXPECT_EQ(status().lossAxisMax(), 1.0) << "both losses 0 at epoch 0";
    }
    follow(1, 10);
    iterate(iterationText(0, "2.0", "1.0"));
    // The axis ends a tenth above the largest loss seen so far: 2.0 * 1.1 = 2.2. The next message
    // peaks at 1.5, which would give 1.65, so 2.2 stays; a loss of 3.0 then lifts it to 3.3.
    EXPECT_DOUBLE_EQ(status().lossAxisMax(), 2.2);
    iterate(iterationText(1, "1.0", "1.5"));
    EXPECT_DOUBLE_EQ(status().lossAxisMax(), 2.2) << "the loss axis never shrinks";
    iterate(iterationText(2, "3.0", "1.5"));
    EXPECT_DOUBLE_EQ(status().lossAxisMax(), 3.3);
    EXPECT_DOUBLE_EQ(status().lossPlot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 3.3);

    // Anomaly detection draws no curve at all.
    follow(5, 100);
    iterate(iterationText(40, "0.5", "0.5"));
    EXPECT_TRUE(status().trainLossPoints().isEmpty());
    // The message is stored although nothing is drawn, so progress can still be worked out from
    // it.
    EXPECT_EQ(following().iterations().size(), 1u);
}

TEST_F(FollowTest, XAxisRangeByEpochCount)
{
    struct Case
    {
        int epochs;
        int step; // as the start of the training leaves it
        std::vector<std::pair<int, double>> upperByEpoch;
    };
    // Up to the plot step the axis ends at the step itself: with a step of 100, epochs 0 to 100
    // show 100. Past it the end is rounded up to the next ten, so 101 and 105 give 110, 120 stays
    // 120 and 121 gives 130.
    const Case cases[] = {
        {50, 50, {{0, 50}, {25, 50}, {49, 50}}},
        {300, 100, {{0, 100}, {100, 100}, {101, 110}, {105, 110}, {111, 120}, {120, 120}, {121, 130}, {299, 300}}},
        {100, 100, {{0, 100}, {99, 100}}},
        {10000, 100, {{9999, 10000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epochs);
        follow(1, c.epochs);
        status().setPlotStep(c.step);
        // The epochs of a row are sent one after another into the same followed task, so they must
        // be listed in rising order; both plots have to show the same range after each.
        for (const auto& [epoch, upper] : c.upperByEpoch) {
            iterate(iterationText(epoch, "0.5", "0.5"));
            for (QwtPlot* plot : {status().lossPlot(), status().metricPlot()})
                EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), upper) << epoch;
        }
    }
    // A step below 1 left by a refused start never divides by 0.
    follow(1, 10);
    status().setPlotStep(0);
    iterate(iterationText(3, "0.5", "0.5"));
    // With a step of 0 the axis simply ends at the epoch received, here 3.
    EXPECT_EQ(status().lossPlot()->axisScaleDiv(QwtPlot::xBottom).upperBound(), 3.0);
}

TEST_F(FollowTest, ABurstOfIterationsDrawsEveryEpochOnceAndKeepsTheLoopTicking)
{
    // Serves as the epoch count of the task as well as the number of messages, so the last epoch,
    // 1999, brings the share to (1999 + 1) / 2000 = 1.
    constexpr int kBurst = 2000;
    struct Case
    {
        const char* name;
        bool throughRabbitMq;
    };
    // The broker case goes first: after a second follow IsConsuming() still
    // counts the consumers of the connection being replaced.
    const Case cases[] = {{"published to the loopback RabbitMQ", true},
                          {"posted in one batch, as the consumer thread hands them over", false}};
    // The poll must still find the task running when a loaded machine takes
    // longer than a poll period to deliver the burst.
    // Tests run side by side on one RabbitMQ: a queue of the common key "t1"
    // may have another test's consumer taking a share of the burst.
    const std::string task = "t-burst-" + std::to_string(QCoreApplication::applicationPid());
    main.setReply("/raroder/get_pending_tasks", pendingReply({pendingTask(task, "u1", "train", "Running", "detection", kBurst)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        follow(1, kBurst, TrainingScreen::FollowedTask::Training, task);
        Mbroker* broker = this->broker();
        std::unique_ptr<TestPublisher> publisher;
        if (c.throughRabbitMq) {
            // Publishing must wait for the consumer: a message sent to an exchange before a queue
            // is bound to it is dropped by RabbitMQ, and the count below would never reach kBurst.
            ASSERT_TRUE(waitUntil([&] { return broker->IsConsuming(); }, 20000)) << "no AMQP test server";
            publisher = std::make_unique<TestPublisher>("127.0.0.1", g_settings.mbroker_port,
                                                        qEnvironmentVariable("OXEL_TEST_AMQP_USER"),
                                                        qEnvironmentVariable("OXEL_TEST_AMQP_PASSWORD"));
            ASSERT_TRUE(publisher->ok());
            for (int e = 0; e < kBurst; ++e)
                ASSERT_TRUE(publisher->publish(Mbroker::kIterationsExchange, "u1", quoted(iterationText(e, "0.5", "0.4", {}, task))));
        } else {
            for (int e = 0; e < kBurst; ++e) {
                const std::string text = iterationText(e, "0.5", "0.4", {}, task);
                // The queued call puts the signal into the event loop instead of emitting it here,
                // so the whole burst is waiting before any of it is handled. The text is captured
                // by value because the local string is gone by the time the call runs.
                QMetaObject::invokeMethod(
                    broker, [broker, text] { emit broker->SignalIterationMessage(text); }, Qt::QueuedConnection);
            }
        }
        // The most work the GUI thread did before the loop came round to a
        // 1 ms timer again: its own CPU time, which a loaded machine taking
        // the core away does not stretch (a wall-clock gap would).
        double longestGapMs = 0;
        // The first stretch is measured from here. The timer is declared after both values its
        // slot writes, so it is destroyed before them.
        double lastTick = threadCpuMs();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double now = threadCpuMs();
            longestGapMs = std::max(longestGapMs, now - lastTick);
            lastTick = now;
        });
        tick.start();
        QDeadlineTimer deadline(60000 * kSanitizerTimeScale);
        // Both conditions are needed: the messages must have arrived and the queue must have been
        // worked off. The deadline only ends the wait; the ASSERT on the iteration count reports a
        // burst that did not finish.
        while ((following().iterations().size() < size_t(kBurst) || following().queuedIterationCount() > 0)
               && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Counts the work done since the last tick too, which the timer had no chance to report
        // before the loop ended.
        longestGapMs = std::max(longestGapMs, threadCpuMs() - lastTick);
        tick.stop();
        RecordProperty(c.throughRabbitMq ? "longest_gap_ms_rabbitmq" : "longest_gap_ms_posted", int(longestGapMs));
        EXPECT_LT(longestGapMs, 250 * kSanitizerTimeScale);
        ASSERT_EQ(following().iterations().size(), size_t(kBurst));
        const QVector<QPointF>& points = status().trainLossPoints();
        ASSERT_EQ(points.size(), kBurst);
        // With kBurst points in total, x equal to the index at every place proves that no epoch is
        // missing, doubled or out of order.
        for (int e = 0; e < kBurst; ++e)
            ASSERT_EQ(points[e].x(), e);
        spinEvents(20);
        EXPECT_EQ(status().trainLossCurve()->dataSize(), size_t(kBurst));
        EXPECT_FLOAT_EQ(percent->last().at(0).toFloat(), 1.0f);
        EXPECT_LT(percent->count(), kBurst) << "the progress text is set once per slice, not once per message";
    }
}

TEST_F(FollowTest, ProgressTextsAndTheStopButton)
{
    follow(1, 10);
    // The buttons are put into the opposite state first, so the checks below show that the
    // iteration itself swaps them.
    header().stopButton()->hide();
    header().startButton()->show();
    iterate(iterationText(4, "0.5", "0.5"));
    ASSERT_EQ(percent->count(), 1);
    // Epochs count from 0, so epoch 4 of 10 means five are done: (4 + 1) / 10 = 0.5.
    EXPECT_FLOAT_EQ(percent->at(0).at(0).toFloat(), 0.5f);
    EXPECT_EQ(percent->at(0).at(1).toString(), "Training in Progress");
    EXPECT_EQ(loading->at(0).at(0).toBool(), false);
    EXPECT_FALSE(header().stopButton()->isHidden());
    EXPECT_TRUE(header().startButton()->isHidden());
    trainingModelName = "m1";
    iterate(iterationText(5, "0.5", "0.5"));
    EXPECT_EQ(percent->at(1).at(1).toString(), "Training in Progress. Model: m1");

    // An adopted task without an epoch count shows no share.
    follow(1, 0);
    iterate(iterationText(4, "0.5", "0.5"));
    // The two earlier texts are gone because follow() starts the spies afresh. With 0 epochs there
    // is nothing to divide by, so no text is sent and the fraction stays 0.
    EXPECT_EQ(percent->count(), 0);
    EXPECT_EQ(following().progressFraction(), 0.0);

    // Anomaly training reports through another signal and takes the number as it comes: 40 of 100
    // gives 0.4, not 0.41 as the epoch rule above would. A number beyond the total, such as 111,
    // switches to the optimizing notice.
    follow(5, 100);
    QSignalSpy share(screen.get(), &TrainingScreen::signalDisplayNotificationWithPercentage);
    iterate(iterationText(40, "0", "0"));
    ASSERT_EQ(share.count(), 1);
    EXPECT_EQ(share.at(0).at(0).toString(), "Anomaly Model Training");
    EXPECT_EQ(share.at(0).at(1).toString(), "");
    EXPECT_FLOAT_EQ(share.at(0).at(2).toFloat(), 0.4f);
    EXPECT_EQ(share.at(0).at(3).toInt(), 2);
    EXPECT_EQ(signalTexts(*loading, 1), QStringList{"Your task is processing"});
    iterate(iterationText(111, "0", "0"));
    EXPECT_EQ(notificationTexts(*notices), QStringList{"Optimizing the Model"});
    EXPECT_EQ(notices->at(0).at(2).toInt(), -1);
    EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, true}));
}

TEST_F(FollowTest, PendingTaskTexts)
{
    setActiveSession("s1", "Session A");
    struct Case
    {
        const char* name;
        int type;
        std::vector<Http::DtoPendingTask> list;
        bool stopShown;
        bool abortRequested;
        bool tiling;
        std::string model;
        QStringList sessionNames;
        QStringList loadingTexts;
        QStringList notices;
        bool stopShownAfter;
    };
    // Builds a list with the given number of another user's tasks in front of the followed "t1".
    // The number in front is the position shown to the user, so queue(3) gives "in queue : 3" and
    // queue(0) puts the task at the head.
    const auto queue = [](int ahead, const std::string& status = "Running") {
        std::vector<Http::DtoPendingTask> list;
        for (int i = 0; i < ahead; ++i)
            list.push_back(pendingTask("other" + std::to_string(i), "u9"));
        list.push_back(pendingTask("t1", "u1", "train", status));
        return list;
    };
    // What a list shows depends on the position first. Behind others, it is the queue position if
    // the stop button is visible, the session name if it is hidden, or a refusal if an abort was
    // asked for. At the head, the status decides between setting up and processing, and the type
    // and the model name shape the text.
    const Case cases[] = {
        {"in queue", 1, queue(3), true, false, false, "", {"Your task in queue : 3"}, {}, {}, true},
        {"in queue, stop hidden", 1, queue(2), false, false, false, "", {"Session A"}, {}, {}, false},
        {"in queue, abort asked", 1, queue(1), false, true, false, "", {},
         {}, {"The task cannot be cancled while in queue!"}, false},
        {"setting up", 1, queue(0, "Pending"), true, false, false, "",
         {}, {"Setting up the environment - This may take a while"}, {}, false},
        {"first epoch", 1, queue(0), true, false, false, "m1", {},
         {"Your task is processing - First epoch is being trained. Model: m1"}, {}, false},
        {"first epoch without a name", 2, queue(0), true, false, false, "", {},
         {"Your task is processing - First epoch is being trained."}, {}, false},
        {"first epoch with tiling", 3, queue(0), true, false, true, "", {},
         {"Your task is processing - First epoch is being trained."}, {"Training with tiling in progress"}, false},
        {"anomaly", 5, queue(0), true, false, false, "m1", {}, {"Your task is processing. Model: m1"}, {}, false},
        {"anomaly without a name", 5, queue(0), true, false, false, "", {}, {"Your task is processing."}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        follow(c.type, 10);
        trainingTiling = c.tiling;
        trainingModelName = c.model;
        header().stopButton()->setVisible(c.stopShown);
        if (c.abortRequested) {
            // Reaches the abort state through the real slot. Its own notice is cleared so that the
            // list's notices can be compared alone.
            taskEnd().slotAbortTaskCompleted();
            ASSERT_TRUE(following().taskAbortRequested());
            notices->clear();
        }
        sessionName->clear();
        following().slotGetPendingTasksCompleted(c.list);
        EXPECT_EQ(signalTexts(*sessionName, 0), c.sessionNames);
        EXPECT_EQ(signalTexts(*loading, 1), c.loadingTexts);
        EXPECT_EQ(notificationTexts(*notices), c.notices);
        EXPECT_EQ(!header().stopButton()->isHidden(), c.stopShownAfter);
        EXPECT_EQ(following().pendingTasks().size(), c.list.size());
        if (c.abortRequested) {
            // A refused abort must be forgotten, or the next list would refuse it once more.
            EXPECT_FALSE(following().taskAbortRequested());
        }
        EXPECT_TRUE(activeTaskRunning) << "still followed";
    }
    // Once the first epoch is drawn the head position shows nothing more.
    follow(1, 10);
    iterate(iterationText(0, "0.5", "0.5"));
    loading->clear();
    following().slotGetPendingTasksCompleted(queue(0));
    EXPECT_EQ(loading->count(), 0);

    // A list that comes while iterations wait is read after them.
    follow(1, 10);
    // Calls the slot directly instead of iterate(), so the message is still waiting when the list
    // arrives. The list is therefore held back, and pendingTasks() stays empty until the
    // iterations are drained.
    following().slotIterationMessage(iterationText(0, "0.5", "0.5"));
    following().slotGetPendingTasksCompleted(queue(0));
    EXPECT_TRUE(following().pendingTasks().empty());
    ASSERT_TRUE(drainIterations());
    EXPECT_EQ(following().pendingTasks().size(), 1u);
    EXPECT_EQ(signalTexts(*loading, 1), QStringList{""}) << "the epoch's progress, no first-epoch text";
}

TEST_F(FollowTest, PollAsksTheServerAndATaskGoneWithoutMessageEndsTheFollowing)
{
    follow(1, 10);
    ASSERT_TRUE(waitUntil([&] { return broker()->IsConnected(); })) << "no AMQP test server";
    EXPECT_TRUE(following().queuePollTimer()->isActive());
    EXPECT_EQ(following().queuePollTimer()->interval(), 5000);
    // Stopped so that the test alone decides when a poll happens; a timed one could add a second
    // queue text and break the exact counts.
    following().queuePollTimer()->stop();
    main.setReply("/raroder/get_pending_tasks", pendingReply({pendingTask("other", "u9"), pendingTask("t1")}));
    following().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return sessionName->count() == 1; }));
    EXPECT_EQ(sessionName->at(0).at(0).toString(), "Your task in queue : 1");
    EXPECT_EQ(main.lastRequest().header("authorization"), "tok-1");

    // The task left the list without a finished message.
    QSignalSpy job(screen.get(), &TrainingScreen::signalJobInProgress);
    main.setReply("/raroder/get_pending_tasks", pendingReply({pendingTask("other", "u9")}));
    main.setReply("/raroder/get_eval_data_by_task_key/t1", R"({"result":"succeed","content":{"eval_data":[]}})");
    // Started again so that finding it inactive at the end shows that the following stopped it,
    // not this test.
    following().queuePollTimer()->start();
    following().slotSetQueueData();
    // One list without it may have crossed its finished message: the next ends it.
    ASSERT_TRUE(waitUntil([&] { return following().pendingTasks().size() == 1; }));
    // The first list without the task must change nothing. Ending here would lose a finished
    // message that is still on its way.
    EXPECT_TRUE(activeTaskRunning);
    following().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/get_eval_data_by_task_key/t1") == 1; }));
    EXPECT_EQ(main.lastRequest().query, "with_final_metric=true");
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(jobInProgress);
    EXPECT_FALSE(following().queuePollTimer()->isActive());
    EXPECT_TRUE(header().stopButton()->isHidden());
    EXPECT_FALSE(header().startButton()->isHidden());
    ASSERT_GE(job.count(), 1);
    // Its empty evaluation is not a finished training. Its end, which may
    // come before the look above, tells of no job again.
    ASSERT_TRUE(waitUntil([&] { return notices->count() >= 1; }));
    EXPECT_EQ(notificationTexts(*notices).last(), "No evaluation data was received for the task.");
    // Checks each signal sent, not just the last, because a single true would bring the job
    // display back after the end.
    for (const QList<QVariant>& inProgress : job)
        EXPECT_FALSE(inProgress.at(0).toBool());
    for (const QList<QVariant>& p : *percent)
        EXPECT_FALSE(p.at(1).toString().startsWith("Training Done")) << p.at(1).toString().toStdString();
    EXPECT_EQ(header().currentTab(), 0);
}

TEST_F(FollowTest, ReconnectAdoptsTheUsersRunningTraining)
{
    struct Case
    {
        const char* name;
        std::vector<Http::DtoPendingTask> list;
        bool adopted;
        int type;
    };
    // The user's first task in the list decides alone: a prediction in front hides the training
    // "x2" behind it. Tasks of other users are passed over. Anomaly and genai trainings are not
    // adopted even when they run.
    const Case cases[] = {
        {"nothing pending", {}, false, 0},
        {"only another user's", {pendingTask("x1", "u9")}, false, 0},
        {"first of the user is a prediction", {pendingTask("p1", "u1", "pred"), pendingTask("x2")}, false, 0},
        {"anomaly", {pendingTask("a1", "u1", "train", "Running", "anomaly_detection")}, false, 0},
        {"genai", {pendingTask("g1", "u1", "train", "Running", "genai")}, false, 0},
        {"classification behind another user's",
         {pendingTask("x3", "u9"), pendingTask("c1", "u1", "train", "Running", "classification", 30)}, true, 2},
        {"semseg", {pendingTask("s1", "u1", "train", "Running", "semseg", 40)}, true, 3},
        {"detection", {pendingTask("d1", "u1", "train", "Running", "detection", 50)}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An adopted case leaves a followed task behind, and the button refuses while one is
        // active, so the state is cleared for every case. "before" and "old" are markers that show
        // what was replaced.
        activeTaskRunning = false;
        jobInProgress = false;
        currentTaskKey = "before";
        trainingModelName = "old";
        following().setTrainingType(0);
        main.setReply("/raroder/get_pending_tasks", pendingReply(c.list));
        notices->clear();
        header().reconnectButton()->click();
        // Read directly after the click, before the event loop can deliver the reply: the button
        // stays disabled while the request is open, which keeps a second click from sending
        // another.
        EXPECT_FALSE(header().reconnectButton()->isEnabled());
        EXPECT_TRUE(following().reconnectRequested());
        ASSERT_GE(notices->count(), 1);
        EXPECT_EQ(notices->at(0).at(0).toString(), "Getting the active tasks...");
        EXPECT_TRUE(notices->at(0).at(1).toBool());
        EXPECT_EQ(notices->at(0).at(2).toInt(), -1);
        ASSERT_TRUE(waitUntil([&] { return !following().reconnectRequested(); }));
        EXPECT_TRUE(header().reconnectButton()->isEnabled());
        const QStringList texts = notificationTexts(*notices).mid(1);
        if (!c.adopted) {
            EXPECT_EQ(texts, QStringList{"There are no active training tasks to connect."});
            EXPECT_EQ(notices->last().at(2).toInt(), 3000);
            EXPECT_EQ(currentTaskKey, "before") << "nothing adopted, nothing replaced";
            EXPECT_FALSE(activeTaskRunning);
            EXPECT_FALSE(following().queuePollTimer()->isActive());
            continue;
        }
        // In the adopted rows the user's task is the last of the list, so back() is the one
        // expected.
        const Http::DtoPendingTask& task = c.list.back();
        EXPECT_EQ(texts, QStringList{"Getting the training details..."});
        EXPECT_EQ(notices->last().at(2).toInt(), 6000);
        EXPECT_EQ(currentTaskKey, task.key);
        EXPECT_TRUE(activeTaskRunning);
        EXPECT_TRUE(jobInProgress);
        EXPECT_EQ(trainingEpochs, task.epoch);
        EXPECT_EQ(trainingImagesetKey, task.imageset_key);
        EXPECT_EQ(trainingModelName, "");
        EXPECT_EQ(following().trainingType(), c.type);
        EXPECT_EQ(following().followedTask(), Followed::Training);
        EXPECT_TRUE(header().startButton()->isHidden());
        EXPECT_FALSE(header().stopButton()->isHidden());
        EXPECT_TRUE(following().queuePollTimer()->isActive());
        EXPECT_TRUE(waitUntil([&] { return broker()->IsConsuming(); })) << "no AMQP test server";
        EXPECT_EQ(broker()->iterationsQueueName(), "iteration_u1_" + task.key);
    }
    // While a task is followed the button only says so.
    following().queuePollTimer()->stop();
    notices->clear();
    main.clearRequests();
    header().reconnectButton()->click();
    EXPECT_EQ(notificationTexts(*notices), QStringList{"There is already an active task in OxelUI."});
    EXPECT_EQ(notices->at(0).at(2).toInt(), 2000);
    EXPECT_TRUE(header().reconnectButton()->isEnabled());
    spinEvents(100);
    EXPECT_EQ(main.requestCount(), 0);
}

TEST_F(FollowTest, AFailedReconnectRequestGivesTheButtonBack)
{
    // A failed request has to clear the flag and enable the button too; otherwise the user could
    // not try again after the server recovers.
    main.setReply("/raroder/get_pending_tasks", testserver::CannedReply::json(R"({"error":"trainer is down"})", 503));
    header().reconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return notificationTexts(*notices).contains("trainer is down"); }));
    EXPECT_FALSE(following().reconnectRequested());
    EXPECT_TRUE(header().reconnectButton()->isEnabled());
}

TEST_F(FollowTest, ALostBrokerIsShownAndANewConsumerFollowsAfterItsRestart)
{
    // Uses a RabbitMQ of its own because the test stops it, which would cut off the tests that
    // share the common one.
    OwnRabbitMq rabbit;
    ASSERT_TRUE(rabbit.start()) << "own RabbitMQ did not start";
    const int port = rabbit.env("OXEL_TEST_AMQP_PORT").toInt();
    qputenv("OXEL_BROKER_USER", rabbit.env("OXEL_TEST_AMQP_USER").toUtf8());
    qputenv("OXEL_BROKER_PASSWORD", rabbit.env("OXEL_TEST_AMQP_PASSWORD").toUtf8());
    g_settings.mbroker_port = port;
    // The port and the credentials are set before the screen is built anew, so its broker connects
    // to this server. The spies watched the old screen and must be made again for the new one,
    // before follow() uses them.
    screen.reset();
    makeScreen();
    loading = std::make_unique<QSignalSpy>(screen.get(), &TrainingScreen::signalSetStatusbarLoadingMode);
    percent = std::make_unique<QSignalSpy>(screen.get(), &TrainingScreen::signalUpdateStatusbarPercentage);
    sessionName = std::make_unique<QSignalSpy>(screen.get(), &TrainingScreen::signalSetSessionName);
    follow(1, 10);
    // The test runs the poll itself.
    following().queuePollTimer()->stop();
    ASSERT_TRUE(waitUntil([&] { return broker()->IsConsuming(); }, 20000));
    // Watched, not compared raw: a new broker may take the freed address.
    QPointer<Mbroker> first = broker();

    ASSERT_TRUE(rabbit.stop());
    ASSERT_TRUE(waitUntil([&] { return !broker()->IsConnected(); }, 10000));
    main.clearRequests();
    following().slotSetQueueData();
    EXPECT_TRUE(following().brokerLost());
    EXPECT_EQ(signalTexts(*loading, 1), QStringList{"Connection to the server is lost - Trying to reconnect"});
    EXPECT_TRUE(loading->at(0).at(0).toBool());
    // The poll that notices the loss only shows it and keeps the old broker object; replacing it
    // is left to the poll after.
    EXPECT_EQ(broker(), first.data());
    // Still down: the next poll tries a new consumer, the one after finds it lost again.
    following().slotSetQueueData();
    EXPECT_FALSE(following().brokerLost());
    EXPECT_NE(broker(), first.data());
    spinEvents(500);
    following().slotSetQueueData();
    EXPECT_TRUE(following().brokerLost());
    // The second loss is reported again, so each failed attempt adds one text.
    EXPECT_EQ(loading->count(), 2);
    // The server is still asked: a task that ends meanwhile is seen.
    EXPECT_TRUE(main.waitForRequests(1)) << "no pending-task request while the broker is down";

    ASSERT_TRUE(rabbit.start()) << "own RabbitMQ did not start again";
    // The screen still holds the old port, so the restarted server has to come up on the same one
    // to be found.
    ASSERT_EQ(rabbit.env("OXEL_TEST_AMQP_PORT").toInt(), port);
    TestPublisher publisher("127.0.0.1", port, rabbit.env("OXEL_TEST_AMQP_USER"), rabbit.env("OXEL_TEST_AMQP_PASSWORD"));
    ASSERT_TRUE(publisher.ok());
    // Nothing of the lost connection is left for the new consumer to share.
    EXPECT_EQ(publisher.queueConsumers("iteration_u1_t1"), -1);
    EXPECT_EQ(publisher.queueConsumers("task_finished_u1_t1"), -1);
    // The last poll left the broker marked as lost, so this one builds a new consumer, which now
    // finds the server running.
    following().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return broker()->IsConsuming(); }, 20000));
    EXPECT_FALSE(following().brokerLost());
    // Exactly one consumer per queue: RabbitMQ spreads the messages of a queue over its consumers,
    // so a leftover one would take some of the iterations away.
    EXPECT_EQ(publisher.queueConsumers("iteration_u1_t1"), 1);
    EXPECT_EQ(publisher.queueConsumers("task_finished_u1_t1"), 1);
    ASSERT_TRUE(publisher.publish(Mbroker::kIterationsExchange, "u1", quoted(iterationText(3, "0.5", "0.4"))));
    ASSERT_TRUE(waitUntil([&] { return status().trainLossPoints().size() == 1; }));
    EXPECT_EQ(status().trainLossPoints().at(0), QPointF(3, 0.5));
    // Connected again: the poll asks the server, and the lost-connection
    // text goes.
    main.clearRequests();
    spinEvents(200);
    following().slotSetQueueData();
    EXPECT_TRUE(main.waitForRequests(1));
    ASSERT_FALSE(loading->isEmpty());
    // The last signal must carry false and an empty text, the reverse of the true and the message
    // sent when the connection was lost.
    EXPECT_FALSE(loading->last().at(0).toBool());
    EXPECT_EQ(loading->last().at(1).toString(), QString());
}

} // namespace
