/*
 * Follows a GenAI task from its start to its end. The task flow posts a body built from the wizard
 * pages and the active imageset, then listens to a message broker for progress and the finish,
 * while a poll of the pending list shows the queue place and catches tasks that vanish. The tests
 * play both server and trainer: they set HTTP replies, publish messages and trigger polls by hand.
 * A message may be published only after the flow consumes, which the start helper waits for. Each
 * way to end a task must also clear the global task flags and the screen lock, and several tests
 * check that.
 */
#include "tests/support/ThreadCpuTime.h"
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "gallery/GalleryState.h"
#include "genai/DefectWizardSetName.h"
#include "genai/GenAIDialogs.h"
#include "genai/GenAIScreen.h"
#include "genai/GenerateWizardDefectSize.h"
#include "genai/GenerateWizardPages.h"
#include "models/PredictionContext.h"
#include "server/Mbroker.h"
#include "shell/ShellState.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionRows.h"
#include "tests/server/AmqpTestPublisher.h"
#include "tests/genai/GenAITestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using oxel_train_gui::GenAIScreen;
using oxel_train_gui::GenAITaskFlow;

namespace {

// Adds to the screen fixture what a task needs: a signed-in user with a fresh key, a broker with a
// publisher, and an imageset that has one annotation set.
class GenAITasksTest : public GenAIScreenFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the steps below use what it sets up. The user key
        // follows before any message is sent, because it is the routing key of the publish
        // helpers.
        GenAIScreenFixture::SetUp();
        LoginState.user_key = newKey();
        // No task of an earlier test is followed.
        endTasksOfTheUser();
        useBroker(requiredEnv("OXEL_TEST_AMQP_PORT").toInt(), requiredEnv("OXEL_TEST_AMQP_USER"),
                  requiredEnv("OXEL_TEST_AMQP_PASSWORD"));
        // These replies have to stand before the screen is made, so that it finds an empty library
        // and an accepted task.
        main.setReply("/raroder/genai_get_defects", R"({"result":"succeed","content":[]})");
        main.setReply("/image/get_imagesets", R"({"result":"succeed","content":[]})");
        main.setReply("/raroder/add_task", R"({"result":"succeed","content":true})");

        // The rows build on each other: the imageset needs the session's key and the annotation
        // set needs the imageset's id.
        SessionRecord session(0, newKey(), "S", "Local", "Editor");
        session.id = insertSession(&session);
        // The returned record belongs to the caller; the smart pointer frees it when set-up ends.
        std::unique_ptr<ImagesetRecord> set(insertImageset("defects", session.key));
        ASSERT_TRUE(set);
        groupKey = newKey();
        execInsertSql("INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, hide, "
                      "parent_color, date) VALUES (?, 'Defect', ?, '', '', 0, 0, '#ffffff', datetime('now'))",
                      {groupKey, set->id});
        // A second handle is kept so that a test can clear the active imageset and put it back
        // later.
        activeImageset = imageset = copyImagesetRecord(*set);

        makeScreen();
        // Modal windows are just noted, in the order they were asked for. Running them would block
        // the test.
        screen->parts().modals->runner = [this](QWidget* w) { shownModally.append(w); };
        progress = std::make_unique<QSignalSpy>(screen, &GenAIScreen::signalUpdateStatusbarPercentage);
        loading = std::make_unique<QSignalSpy>(screen, &GenAIScreen::signalSetStatusbarLoadingMode);
    }
    void TearDown() override
    {
        // The spies and the publisher go before the base fixture takes down its part. The active
        // imageset and the task flag are globals and would otherwise carry over into the next
        // test.
        progress.reset();
        loading.reset();
        publisher.reset();
        activeImageset.reset();
        activeTaskRunning = false;
        GenAIScreenFixture::TearDown();
    }

    // Points both sides at the same broker: the application through the settings and environment
    // variables, the test through its own publisher. It must run before the flow connects, and can
    // be called again to switch brokers or to renew the publisher.
    void useBroker(int port, const QString& user, const QString& password)
    {
        g_settings.mbroker_port = port;
        qputenv("OXEL_BROKER_USER", user.toUtf8());
        qputenv("OXEL_BROKER_PASSWORD", password.toUtf8());
        publisher = std::make_unique<TestPublisher>("127.0.0.1", port, user, password);
        ASSERT_TRUE(publisher->ok());
    }


    // Starts a task and waits until its add-task body arrived and the broker consumes.
    QJsonObject start(GenAITaskFlow::Operation operation)
    {
        // Counted first, so that a second start in the same test waits for its own request and not
        // for the earlier one.
        const int before = requestsTo("/raroder/add_task");
        if (operation == GenAITaskFlow::Embedding)
            tasks().slotStartDefectEmbedding();
        else
            tasks().slotStartGenerateData();
        // These checks are EXPECT and not ASSERT because the function returns a value, which a
        // fatal gtest check doesn't permit.
        EXPECT_TRUE(waitUntil([&] { return requestsTo("/raroder/add_task") > before; }));
        // Until a test says otherwise, the poll finds the task running.
        main.setReply("/raroder/get_pending_tasks", pendingReply({QString::fromStdString(currentTaskKey)}));
        EXPECT_TRUE(waitUntil([&] { return activeTaskRunning; }));
        EXPECT_TRUE(hasActiveTasks) << "quitting now must warn";
        // A message published before a queue is bound would be dropped by the exchange, so the
        // start isn't complete until the flow consumes.
        EXPECT_TRUE(waitUntil([&] { return tasks().broker() && tasks().broker()->IsConsuming(); }, 20000));
        // The latest body is the one just sent; earlier starts of the same test remain in the
        // list.
        const auto sent = requestsOf("/raroder/add_task");
        return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.last().body).object();
    }

    // The order of the keys is the order of the queue. With {"a", "b", own} the own task has two
    // others ahead of it and is reported at place 2.
    static QByteArray pendingReply(const QStringList& keys)
    {
        QJsonArray a;
        int id = 1;
        for (const QString& k : keys)
            a.append(QJsonObject{{"id", id++}, {"key", k}, {"type", "train"}});
        return QByteArray(R"({"result":"succeed","content":)") + QJsonDocument(a).toJson(QJsonDocument::Compact) + "}";
    }

    // The body names its user; the routing key is always the signed-in user's queue.
    void publishIteration(const std::string& task, int epoch, const std::string& remaining, const char* extra = "",
                          const std::string& user = LoginState.user_key)
    {
        // The losses are bare NaN and Infinity, which standard JSON doesn't allow, so the receiver
        // has to cope with them. Any extra text is spliced in after a value and must begin with a
        // comma. The default user is evaluated at each call and so follows the key chosen in
        // set-up.
        const std::string json = "{\"train_key\":\"" + task + "\",\"user_key\":\"" + user +
            "\",\"epoch\":" + std::to_string(epoch) + ",\"train_loss\":NaN,\"val_loss\":Infinity" + extra +
            ",\"remaining_time\":\"" + remaining + "\"}";
        ASSERT_TRUE(publisher->publish(Mbroker::kIterationsExchange, LoginState.user_key, quoted(json)));
    }
    // The finish goes through a different exchange than the iterations. A test that needs the
    // progress handled first must wait for it before calling this.
    void publishFinished(const std::string& task, const std::string& status, const std::string& extra = "",
                         const std::string& user = LoginState.user_key)
    {
        const std::string json = "{\"train_key\":\"" + task + "\",\"user_key\":\"" + user +
            "\",\"status\":\"" + status + "\"" + extra + "}";
        ASSERT_TRUE(publisher->publish(Mbroker::kTaskExchange, LoginState.user_key, quoted(json)));
    }
    // Lets queued broker messages arrive.
    void settle(int ms = 600)
    {
        // The full time always passes, since the condition is the clock itself; the extra second
        // just keeps the limit behind it. Use it to show that something does not happen.
        QElapsedTimer t;
        t.start();
        waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    }

    std::string groupKey;
    Http::DtoImageset imageset;
    // Pointers to windows owned elsewhere, kept for comparison and never deleted here.
    QList<QWidget*> shownModally;
    std::unique_ptr<QSignalSpy> progress, loading;
    std::unique_ptr<TestPublisher> publisher;
};

} // namespace

TEST_F(GenAITasksTest, NoWizardOpensWhileATaskOrTrainingRuns)
{
    // Each flag is raised alone, so both must block the wizards on their own.
    for (bool* flag : {&activeTaskRunning, &jobInProgress}) {
        *flag = true;
        // Cleared for each flag; the count of 2 below then means one notice per refused wizard in
        // this round.
        notices->clear();
        wizards().openDefectWizard();
        wizards().openGenerateWizard("k", "Scratch");
        EXPECT_TRUE(shownModally.isEmpty());
        int seen = 0;
        for (const auto& n : *notices)
            if (n[0].toString() == "You cannot start a GenAI operation during an active task." && n[2].toInt() == 2000)
                ++seen;
        EXPECT_EQ(seen, 2);
        *flag = false;
    }
    // With both flags down the same calls succeed, which shows that the flags caused the refusals.
    wizards().openDefectWizard();
    wizards().openGenerateWizard("k", "Scratch");
    ASSERT_EQ(shownModally.size(), 2);
    EXPECT_EQ(shownModally[0], static_cast<QWidget*>(wizards().defectWizard()));
    EXPECT_EQ(shownModally[1], static_cast<QWidget*>(wizards().generateWizard()));
    EXPECT_EQ(wizards().chosenDefectName(), "Scratch");
}

TEST_F(GenAITasksTest, FinishingWithoutAUsableImagesetSaysSoAndSendsNothing)
{
    activeImageset.reset();
    tasks().slotStartDefectEmbedding();
    EXPECT_TRUE(noticeShown("No imageset was chosen for the GenAI operation."));
    // The imageset is put back but its annotation set is gone, so the second check is reached
    // instead of the first.
    execSql("DELETE FROM roi_groups");
    activeImageset = imageset;
    tasks().slotStartGenerateData();
    EXPECT_TRUE(noticeShown("The chosen imageset has no annotation set."));
    // A request would leave asynchronously, so the zero count means something only after a pause.
    settle(300);
    EXPECT_EQ(requestsTo("/raroder/add_task"), 0);
    EXPECT_EQ(tasks().operation(), GenAITaskFlow::NoOperation);
    // isVisibleTo asks about the widgets up to the screen and so works even if the window itself
    // isn't shown.
    EXPECT_FALSE(tasks().progressPanel()->isVisibleTo(screen));
}

TEST_F(GenAITasksTest, EmbeddingAndGenerationBodies)
{
    wizards().defectDetailsPage()->nameField()->setText("Scratch");
    // A blank description is sent as "-" by an embedding, as checked below.
    wizards().defectDetailsPage()->descriptionField()->setText("");
    const std::string before = currentTaskKey;
    QJsonObject body = start(GenAITaskFlow::Embedding);
    EXPECT_NE(currentTaskKey, before);
    EXPECT_EQ(body["key"].toString().toStdString(), currentTaskKey);
    EXPECT_EQ(body["operation_type"], "train");
    EXPECT_EQ(body["model_type"], "genai");
    EXPECT_EQ(body["model_name"], "Scratch");
    EXPECT_EQ(body["model_arch"], "stable-diffusion");
    EXPECT_EQ(body["imageset_key"].toString().toStdString(), activeImageset->key);
    EXPECT_EQ(body["roi_group_key"].toString().toStdString(), groupKey);
    EXPECT_EQ(body["epoch"], 100);
    // The annotation set's name is joined with a fixed expectation of red, not with the '#ffffff'
    // stored as parent_color in its row.
    EXPECT_EQ(body["state_colors"], "Defect;#ff0000");
    EXPECT_EQ(body["defect_description"], "-");
    EXPECT_EQ(body["defect_name_list"], QJsonArray());
    EXPECT_EQ(body["genai_token_count"], wizards().defectDetailsPage()->tokenCount());
    EXPECT_EQ(body["genai_preprocessing"].toBool(), wizards().defectDetailsPage()->isPreprocessingEnabled());
    // Fields that belong to a generation must be absent, not merely empty.
    EXPECT_FALSE(body.contains("output_dataset_name"));
    EXPECT_FALSE(body.contains("tile_use"));
    EXPECT_EQ(requestsOf("/raroder/add_task").last().header("authorization"), "tok-g");
    EXPECT_EQ(tasks().statusLabel()->text(), "Embedding in Progress");
    EXPECT_TRUE(library().abortButton()->isVisibleTo(screen));
    EXPECT_FALSE(library().addDefectButton()->isVisibleTo(screen));
    EXPECT_TRUE(tasks().pollTimer()->isActive());
    // The poll runs every 5 seconds; other tests call its slot directly instead of waiting that
    // long.
    EXPECT_EQ(tasks().pollTimer()->interval(), 5000);

    // The second start gets a key of its own.
    const std::string firstKey = currentTaskKey;
    wizards().openGenerateWizard("k", "Scratch");
    wizards().datasetNamePage()->nameField()->setText("Parts");
    body = start(GenAITaskFlow::Generation);
    EXPECT_NE(currentTaskKey, firstKey);
    EXPECT_EQ(body["operation_type"], "pred");
    // These must be present as empty strings. A missing key would read as null and fail the
    // comparison.
    EXPECT_EQ(body["model_name"], "");
    EXPECT_EQ(body["state_colors"], "");
    EXPECT_EQ(body["defect_name_list"], QJsonArray({"Scratch"}));
    EXPECT_EQ(body["defect_description"], "");
    EXPECT_EQ(body["imageset_key"].toString().toStdString(), activeImageset->key);
    EXPECT_EQ(body["roi_group_key"].toString().toStdString(), groupKey);
    EXPECT_EQ(body["epoch"], 100);
    // The name typed in the wizard gets a prefix: Parts becomes GenAI_Parts.
    EXPECT_EQ(body["output_dataset_name"].toString(), QString("GenAI_Parts"));
    EXPECT_EQ(body["genai_preserve_color"].toBool(), wizards().parametersPage()->preserveColor());
    EXPECT_FALSE(body.contains("genai_preprocessing"));
    EXPECT_EQ(body["output_image_count"], wizards().parametersPage()->outputImageCount());
    EXPECT_EQ(body["num_defects_per_img"], wizards().parametersPage()->defectsPerImage());
    EXPECT_EQ(body["genai_use_scale"], true);
    // Sizes and parameters are compared with the pages and not with literals, so the test holds
    // when a page's defaults change.
    EXPECT_EQ(body["genai_defect_scale"], wizards().defectSizePage()->defectSize());
    EXPECT_DOUBLE_EQ(body["genai_cdf_matching_alpha"].toDouble(), wizards().parametersPage()->blendingStrength());
    EXPECT_FALSE(body.contains("genai_token_count"));
    EXPECT_EQ(tasks().statusLabel()->text(), "Data Generation in Progress");
}

TEST_F(GenAITasksTest, ProgressCountsOnlyThisTasksMessages)
{
    start(GenAITaskFlow::Embedding);
    // A random key stands for a task that isn't followed, so its epoch 80 must leave the
    // percentage at 0.
    publishIteration(newKey(), 80, "");
    settle();
    EXPECT_EQ(tasks().percentage(), 0.0);

    publishIteration(currentTaskKey, 37, "00:05:00");
    ASSERT_TRUE(waitUntil([&] { return tasks().percentage() > 0; }));
    // The share is the epoch out of 100, so 37 gives 0.37. The remaining time is appended to the
    // status text, and the next message, which carries none, drops that part again.
    EXPECT_DOUBLE_EQ(tasks().percentage(), 0.37);
    EXPECT_EQ(progress->last()[1].toString(), "Embedding in Progress - Estimated Remaining Time: 00:05:00");
    publishIteration(currentTaskKey, 50, "");
    ASSERT_TRUE(waitUntil([&] { return tasks().percentage() == 0.5; }));
    EXPECT_EQ(progress->last()[1].toString(), "Embedding in Progress");

    // Another user's messages for this task, and another task's end, change nothing.
    publishIteration(currentTaskKey, 90, "", "", newKey());
    // The task key is right here but the user isn't, so the key alone must not be enough to end
    // the task. The next message has it the other way round.
    publishFinished(currentTaskKey, "Completed", "", newKey());
    publishFinished(newKey(), "Completed");
    settle();
    EXPECT_DOUBLE_EQ(tasks().percentage(), 0.5);
    EXPECT_EQ(tasks().operation(), GenAITaskFlow::Embedding);
    EXPECT_TRUE(tasks().progressPanel()->isVisibleTo(screen));
}

TEST_F(GenAITasksTest, EndsOfAGeneration)
{
    struct Case
    {
        std::string status, extra;
        bool resultDialog, failurePopup;
        QString failureText;
    };
    // Completed alone brings the result dialog and Failed alone the failure popup, with or without
    // an error text. An abort ends quietly.
    const Case cases[] = {
        {"Completed", "", true, false, ""},
        {"Aborted", "", false, false, ""},
        {"Failed", ",\"error_msg\":\"out of <memory>\"", false, true, "out of <memory>"},
        {"Failed", "", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + c.extra);
        shownModally.clear();
        // Lowered before each start, so that the start helper's wait for the flag can't be met by
        // an old value.
        activeTaskRunning = false;
        start(GenAITaskFlow::Generation);
        publishIteration(currentTaskKey, 100, "");
        // Full progress is awaited before the finish is sent, as the two travel through separate
        // exchanges. It also shows that 100 % by itself doesn't end the task.
        ASSERT_TRUE(waitUntil([&] { return tasks().percentage() == 1.0; }));
        publishFinished(currentTaskKey, c.status, c.extra);
        ASSERT_TRUE(waitUntil([&] { return tasks().operation() == GenAITaskFlow::NoOperation; }));
        EXPECT_FALSE(activeTaskRunning);
        EXPECT_FALSE(hasActiveTasks) << "the quit question would still warn";
        EXPECT_FALSE(tasks().pollTimer()->isActive());
        EXPECT_FALSE(tasks().progressPanel()->isVisibleTo(screen));
        EXPECT_TRUE(library().addDefectButton()->isVisibleTo(screen));
        EXPECT_EQ(shownModally.contains(tasks().finalDialog()), c.resultDialog);
        EXPECT_EQ(shownModally.contains(tasks().failedPopup()), c.failurePopup);
        if (c.failurePopup) {
            // The text goes into the label escaped: "out of <memory>" has to appear as "out of
            // &lt;memory&gt;", or a rich-text label could take the word for a tag.
            EXPECT_TRUE(tasks().failedPopup()->messageLabel()->text().contains(c.failureText.toHtmlEscaped()));
        }
        EXPECT_FALSE(locked());
    }
}

TEST_F(GenAITasksTest, QueuePositionsAndTasksGoneFromTheList)
{
    start(GenAITaskFlow::Embedding);
    const auto pending = &GenAITasksTest::pendingReply;
    const QString own = QString::fromStdString(currentTaskKey);
    QSignalSpy sessionText(screen, &GenAIScreen::signalSetSessionName);

    // Two keys stand ahead of the own one, hence place 2.
    main.setReply("/raroder/get_pending_tasks", pending({"a", "b", own}));
    tasks().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return tasks().waitLabel()->text() == "Your task in queue : 2"; }));
    EXPECT_EQ(sessionText.last()[0].toString(), "Your task in queue : 2");

    // First in the list means the task is being worked on, so the place gives way to a waiting
    // text.
    main.setReply("/raroder/get_pending_tasks", pending({own, "b"}));
    tasks().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return tasks().waitLabel()->text() == "Please Wait..."; }));
    EXPECT_EQ(loading->last()[1].toString(), "Your task is processing");

    // Gone at 0 %: nothing will come for it any more, so the view ends.
    main.setReply("/raroder/get_pending_tasks", pending({"b"}));
    tasks().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return tasks().operation() == GenAITaskFlow::NoOperation; }));
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(hasActiveTasks) << "the quit question would still warn";
    EXPECT_FALSE(locked());

    // Gone part-way, or after full progress without its finished message:
    // the end is reported, but never as a success.
    for (int epoch : {40, 100}) {
        SCOPED_TRACE(epoch);
        shownModally.clear();
        notices->clear();
        // Starting again also replaces the pending reply with one that lists the new task, which
        // undoes the reply of the round before.
        start(GenAITaskFlow::Generation);
        publishIteration(currentTaskKey, epoch, "");
        // The flow has to know the progress before the task vanishes, because what the user is
        // told depends on it. Comparing doubles exactly works as both sides come to 0.4 or 1.0.
        ASSERT_TRUE(waitUntil([&] { return tasks().percentage() == epoch / 100.0; }));
        main.setReply("/raroder/get_pending_tasks", pending({"b"}));
        tasks().slotSetQueueData();
        ASSERT_TRUE(waitUntil([&] { return tasks().operation() == GenAITaskFlow::NoOperation; }));
        EXPECT_FALSE(shownModally.contains(tasks().finalDialog()));
        EXPECT_TRUE(noticeShown("The task has ended; check the defect library and the imagesets for its result."));
        EXPECT_FALSE(activeTaskRunning);
        EXPECT_FALSE(hasActiveTasks) << "the quit question would still warn";
        EXPECT_FALSE(tasks().pollTimer()->isActive());
    }
}

TEST_F(GenAITasksTest, RefusedAddTaskAndAbortReleaseTheScreen)
{
    main.setReply("/raroder/add_task", testserver::CannedReply::json(R"({"error":"trainer is busy"})", 503));
    // The slot is called directly because the start helper expects the task to be accepted.
    tasks().slotStartDefectEmbedding();
    ASSERT_TRUE(waitUntil([&] { return noticeShown("trainer is busy"); }));
    EXPECT_EQ(tasks().operation(), GenAITaskFlow::NoOperation);
    EXPECT_FALSE(tasks().pollTimer()->isActive());
    EXPECT_FALSE(tasks().progressPanel()->isVisibleTo(screen));
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(hasActiveTasks) << "the quit question would still warn";
    EXPECT_FALSE(locked());

    main.setReply("/raroder/add_task", R"({"result":"succeed","content":true})");
    start(GenAITaskFlow::Embedding);
    // The path contains the task key, so this reply can't be set until the task has started.
    main.setReply("/raroder/abort_task/" + QString::fromStdString(currentTaskKey), R"({"result":"succeed"})");
    tasks().slotBtnStopButtonClicked();
    EXPECT_TRUE(noticeShown("Aborting Task, Please wait..."));
    // Accepting the abort isn't the end: the lock stays until the task is seen to have gone.
    EXPECT_TRUE(locked());
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : main.requests())
            if (r.path == "/raroder/abort_task/" + QString::fromStdString(currentTaskKey))
                return true;
        return false;
    }));
    // The aborted task leaves the pending list: the lock goes.
    main.setReply("/raroder/get_pending_tasks", R"({"result":"succeed","content":[]})");
    tasks().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return tasks().operation() == GenAITaskFlow::NoOperation; }));
    EXPECT_FALSE(locked());

    // An abort that nothing confirms: the task stays listed and no finished
    // message comes, yet the view ends and the lock goes after the wait.
    start(GenAITaskFlow::Embedding);
    main.setReply("/raroder/abort_task/" + QString::fromStdString(currentTaskKey), R"({"result":"succeed"})");
    notices->clear();
    tasks().slotBtnStopButtonClicked();
    EXPECT_TRUE(tasks().abortTimer()->isActive());
    // Emptied so that the text awaited below must come from this poll. It proves that the answer
    // was handled and still left the task and the lock in place.
    loading->clear();
    tasks().slotSetQueueData();
    ASSERT_TRUE(waitUntil([&] { return !loading->isEmpty() && loading->last()[1].toString() == "Your task is processing"; }));
    EXPECT_EQ(tasks().operation(), GenAITaskFlow::Embedding);
    EXPECT_TRUE(locked());
    // The test shortens the wait.
    tasks().abortTimer()->start(200);
    ASSERT_TRUE(waitUntil([&] { return tasks().operation() == GenAITaskFlow::NoOperation; }, 10000));
    EXPECT_FALSE(locked());
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(hasActiveTasks) << "the quit question would still warn";
    EXPECT_FALSE(tasks().pollTimer()->isActive());
    // The user is told that the outcome is unknown, since the task may still be running on the
    // server.
    EXPECT_TRUE(noticeShown("The server did not confirm the abort; check the task list."));
}

TEST_F(GenAITasksTest, LostBrokerIsToldAndALaterTickReconnects)
{
    // A broker of its own can be stopped and restarted without touching the one that set-up
    // connected to.
    OwnRabbitMq own;
    ASSERT_TRUE(own.start()) << "own RabbitMQ did not start";
    // Switched before the task starts, so that the flow connects to the broker that is about to go
    // down.
    useBroker(own.env("OXEL_TEST_AMQP_PORT").toInt(), own.env("OXEL_TEST_AMQP_USER"),
              own.env("OXEL_TEST_AMQP_PASSWORD"));
    start(GenAITaskFlow::Embedding);
    // The test gives the ticks itself.
    tasks().pollTimer()->stop();
    // Watched, not compared raw: a new broker may take the freed address.
    QPointer<Mbroker> first = tasks().broker();

    // The test's own connection is closed before the broker stops; a new publisher is made at the
    // end.
    publisher.reset();
    ASSERT_TRUE(own.stop());
    ASSERT_TRUE(waitUntil([&] { return !tasks().broker()->IsConnected(); }, 10000));
    // One tick with the connection down must mark the loss and tell the user, while the task
    // itself goes on.
    tasks().slotSetQueueData();
    EXPECT_TRUE(tasks().brokerLost());
    EXPECT_EQ(loading->last()[1].toString(), "Connection to the server is lost - Trying to reconnect");

    ASSERT_TRUE(own.start());
    // The restarted broker takes logins again before the next tick.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each attempt opens a fresh connection and drops it on return, so a failed login
            // doesn't affect the next.
            TestPublisher probe("127.0.0.1", own.env("OXEL_TEST_AMQP_PORT").toInt(), own.env("OXEL_TEST_AMQP_USER"),
                                own.env("OXEL_TEST_AMQP_PASSWORD"));
            return probe.ok();
        },
        60000));
    // This tick replaces the broker object and clears the lost mark at once, although the new
    // connection may not consume yet.
    tasks().slotSetQueueData();
    EXPECT_FALSE(tasks().brokerLost());
    EXPECT_NE(tasks().broker(), first.data());
    // Ticks go on as the poll timer would, however long the connection takes.
    QElapsedTimer waited;
    waited.start();
    // Each round waits up to 10 seconds and then gives another tick if nothing consumes. The
    // broker is fetched anew every time because a tick may replace it. The total limit grows with
    // the sanitizer's time scale.
    while (!tasks().broker()->IsConsuming() && waited.elapsed() < 90000 * kSanitizerTimeScale) {
        waitUntil([&] { return tasks().broker()->IsConsuming(); }, 10000);
        if (!tasks().broker()->IsConsuming())
            tasks().slotSetQueueData();
    }
    ASSERT_TRUE(tasks().broker()->IsConsuming());
    useBroker(own.env("OXEL_TEST_AMQP_PORT").toInt(), own.env("OXEL_TEST_AMQP_USER"),
              own.env("OXEL_TEST_AMQP_PASSWORD"));
    // The task was never started again, so progress under the old key shows that the flow still
    // follows it: epoch 20 gives 0.2.
    publishIteration(currentTaskKey, 20, "");
    ASSERT_TRUE(waitUntil([&] { return tasks().percentage() == 0.2; }));
}
