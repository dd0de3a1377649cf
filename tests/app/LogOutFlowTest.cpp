/*
 * Runs two logins one after the other in a single program window and checks that the second user
 * sees none of the first user's state. The helpers at the top build canned server replies and
 * broker messages, and a reply handler chooses between two sets of data by the login token. The
 * first half fills the screens and asserts that each really holds something, so that the emptiness
 * checked later means something. The second half walks a table of screens under the new login,
 * then goes through the requests recorded since the log-out. The screen pointers fetched in the
 * first half are used again in the second.
 */
#include "tests/app/ProgramFlow.h"

#include "core/Settings.h"
#include "models/ModelsModel.h"
#include "models/ModelsScreen.h"
#include "pipeline/editor/screen/PipelineCustomNodes.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "server/Mbroker.h"
#include "shell/TaskScreen.h"
#include "shell/UserManagementScreen.h"
#include "tests/server/AmqpTestPublisher.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingScreen.h"
#include "training/TrainingStatusPage.h"

#include <qwt/qwt_plot.h>
#include <qwt/qwt_scale_div.h>
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QTimer>

#include <functional>
#include <string>

namespace {

// An empty key gives an empty list, which is how the reply handler tells Bob that no task is
// pending. Any other key gives one running task that belongs to u1, Alice's user key.
QByteArray pendingList(const std::string& taskKey)
{
    QJsonArray list;
    if (!taskKey.empty())
        list.append(QJsonObject{{"id", 1},
                                {"key", QString::fromStdString(taskKey)},
                                {"type", "train"},
                                {"user_key", "u1"},
                                {"model_type", "detection"},
                                {"imageset_key", "is-alice"},
                                {"epoch", 10},
                                {"status", "Running"},
                                {"percentage", 20}});
    return succeed(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// The name goes in twice: "m-bob" becomes key "mk-m-bob" and name "m-bob". All other fields are
// equal for both users, so the name is what tells whose list a screen shows.
QByteArray modelList(const char* name)
{
    return succeed(QByteArray(R"([{"key":"mk-)") + name + R"(","name":")" + name
                   + R"(","model_type":"detection","model_arch":"OxelNetDet-Max","res_x":640,"res_y":480,)"
                     R"("tile_use":false,"is_retrainable":true,"task_key":"t-1","date":"2024-03-05T10:15:30.123"}])");
}

// The losses and mAP are the same for every epoch; only the epoch number sets one curve point
// apart from the next.
std::string iteration(int epoch, const std::string& task)
{
    return "{\"user_key\":\"u1\",\"train_key\":\"" + task + "\",\"epoch\":" + std::to_string(epoch)
        + ",\"train_loss\":0.5,\"val_loss\":0.4,\"mAP\":0.3}";
}

// Finds a screen by its type, not by its place in the list. The first match wins, and null means
// that the window has no such screen, so callers assert on the result before using it.
template <class T>
T* screenOf(oxel_train_gui::MainWindow* window)
{
    for (QWidget* s : window->screenList())
        if (auto* t = qobject_cast<T*>(s))
            return t;
    return nullptr;
}

} // namespace

// Alice fills the screens: the models and users of the server, her running
// training adopted with its curves, a pipeline open with the server's custom
// node, the task list asked for as she leaves. She logs out; Bob logs in and
// opens the same session: each screen shows only what the server tells Bob,
// and nothing of Alice's is asked for under his login.
TEST_F(ProgramFlow, LogOutLeavesNothingOfTheLastUserOnAnyScreen)
{
    useLoopbackSshdAndBroker();
    // The process id keeps the task key, and the broker queue named after it, apart from those of
    // another run on the same broker.
    const std::string task = "t-alice-" + std::to_string(QCoreApplication::applicationPid());
    // Returns true once it has filled in the reply and false for a request it does not handle. The
    // task key is captured by value, so the handler holds its own copy.
    mainReplyFirst = [task](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
        // The token tells the users apart on every path but the token request itself. That one is
        // what hands out the token, so the user is read from its body instead.
        const bool bob = r.header("authorization") == "tok-2";
        if (r.path == "/identity/token") {
            *reply = testserver::CannedReply::json(succeed(r.body.contains("bob") ? R"("tok-2")" : R"("tok-1")"));
            return true;
        }
        if (r.path == "/identity/get_user_info") {
            *reply = testserver::CannedReply::json(
                succeed(bob ? R"({"key":"u2","id":4,"username":"bob","role":"Administrator"})"
                            : R"({"key":"u1","id":3,"username":"alice","role":"Administrator"})"));
            return true;
        }
        // Only Bob's path is matched here; the same request for u1 falls through to the final
        // false.
        if (r.path == "/raroder/get_active_tasks/u2") {
            *reply = testserver::CannedReply::json(succeed("[]"));
            return true;
        }
        if (r.path == "/raroder/get_models_with_params") {
            *reply = testserver::CannedReply::json(modelList(bob ? "m-bob" : "m-alice"));
            return true;
        }
        // Two rows for Alice and one for Bob, so the row count alone shows whose list is in the
        // table.
        if (r.path == "/identity/get_users") {
            *reply = testserver::CannedReply::json(
                succeed(bob ? R"([{"key":"u2","id":4,"username":"bob","role":"Administrator"}])"
                            : R"([{"key":"u1","id":3,"username":"alice","role":"Administrator"},)"
                              R"({"key":"u7","id":7,"username":"carol","role":"User"}])"));
            return true;
        }
        // Only Alice's request with the percentage query is slow. Her other requests for this path
        // get the running task at once, and Bob gets an empty list at once.
        if (r.path == "/raroder/get_pending_tasks") {
            // Alice's task list comes slowly: it is still on its way at her log-out.
            if (!bob && r.query == "with_percentage=true")
                *reply = testserver::CannedReply::trickle(pendingList(task), 4, 1000);
            else
                *reply = testserver::CannedReply::json(pendingList(bob ? std::string() : task));
            return true;
        }
        if (r.path == "/raroder/get_available_custom_nodes") {
            *reply = testserver::CannedReply::json(
                succeed(bob ? "[]" : R"([{"name":"alice-node","prompt":"flip it","code":"x = 1"}])"));
            return true;
        }
        return false;
    };
    startLoggedInWithSession();
    // A fatal assertion inside a helper only returns from that helper, so the test has to look for
    // it and stop here itself.
    ASSERT_FALSE(HasFatalFailure());
    // Kept so that Bob opens the very session Alice worked in.
    const QString session = sessionName;
    oxel_train_gui::MainWindow* w = window();

    // --- Alice --------------------------------------------------------------
    clickSideBar("Models");
    auto* models = screenOf<oxel_train_gui::ModelsScreen>(w);
    ASSERT_NE(models, nullptr);
    ASSERT_TRUE(waitUntil([&] { return models->allModels().size() == 1; }));
    ASSERT_EQ(models->allModels().front().name, "m-alice");

    clickSideBar("Users");
    auto* users = screenOf<oxel_train_gui::UserManagementScreen>(w);
    ASSERT_NE(users, nullptr);
    ASSERT_TRUE(waitUntil([&] { return users->model()->rowCount() == 2; }));

    clickSideBar("Training");
    auto* training = screenOf<oxel_train_gui::TrainingScreen>(w);
    ASSERT_NE(training, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !w->isLocked(); }));
    click(training->parts().header->reconnectButton());
    ASSERT_TRUE(waitUntil([&] { return training->parts().follow->followedTask() != oxel_train_gui::FollowedTask::None; }))
        << "the running training was not adopted";
    // A plain pointer to an object the training screen's parts hold. It is used only for the wait
    // below, while Alice is still logged in.
    Mbroker* broker = training->parts().broker.get();
    // The consumer has to be there before anything is published: RabbitMQ drops a message that no
    // queue is bound to receive.
    ASSERT_TRUE(waitUntil([&] { return broker->IsConsuming(); }, 20000)) << "no consumer on the loopback RabbitMQ";
    TestPublisher publisher("127.0.0.1", g_settings.mbroker_port, qEnvironmentVariable("OXEL_TEST_AMQP_USER"),
                            qEnvironmentVariable("OXEL_TEST_AMQP_PASSWORD"));
    ASSERT_TRUE(publisher.ok());
    // Epochs 0, 1 and 2 make three messages, hence the wait below for exactly three points on the
    // loss curve.
    for (int e = 0; e < 3; ++e)
        ASSERT_TRUE(publisher.publish(Mbroker::kIterationsExchange, "u1", quoted(iteration(e, task))));
    oxel_train_gui::TrainingStatusPage* status = training->parts().status;
    ASSERT_TRUE(waitUntil([&] { return status->trainLossPoints().size() == 3; }, 20000)) << "no curves";
    // The counterpart of the check under Bob's login, where the stop button must be hidden and the
    // start button back.
    ASSERT_FALSE(training->parts().header->stopButton()->isHidden());

    clickSideBar("Pipeline");
    auto* pipeline = screenOf<oxel_train_gui::PipelineScreen>(w);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pipeline->parts().customNodes->customNodeNames().contains("alice-node"); }));
    ASSERT_TRUE(waitUntil([&] { return !w->isLocked(); }));
    stepClick("Create New Pipeline");
    stepTypeInDialog("name", "AliceLine");
    stepTypeInDialog("purpose", "hers", 1);
    stepClick("Create");
    ASSERT_TRUE(runSteps());
    // The card exists only once the pipeline has been created, so the steps above must have
    // succeeded first.
    stepOpenPipelineCard("AliceLine");
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([&] { return pipeline->parts().editor->openPipeline() != nullptr; })) << "no open pipeline";

    // The task list is asked for; its reply is still coming at the log-out.
    clickSideBar("Task");
    auto* tasks = screenOf<oxel_train_gui::TaskScreen>(w);
    ASSERT_NE(tasks, nullptr);
    ASSERT_TRUE(waitForRequest("/raroder/get_pending_tasks"));

    // The queue name joins the user key and the task key: for process 4711 it is
    // "iteration_u1_t-alice-4711".
    const std::string queue = "iteration_u1_" + task;
    // One consumer now is what gives the check after Bob's login its meaning, when the count must
    // no longer be one.
    ASSERT_EQ(publisher.queueConsumers(queue), 1);
    logOut();
    ASSERT_FALSE(HasFatalFailure());
    // What was sent before the log-out has reached the server by now.
    spin(1000);
    // Splits the recorded requests by index. With 40 recorded so far, the loop at the end starts
    // at index 40, the first request after this point.
    const int requestsAtLogOut = main.requestCount();

    // --- Bob ----------------------------------------------------------------
    userName = QStringLiteral("bob");
    // Must match the token the reply handler gives for a body containing "bob", and has to be set
    // before the login.
    expectedToken = "tok-2";
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    openSession(session);
    ASSERT_FALSE(HasFatalFailure());
    // Iterations of Alice's task that still come reach no screen.
    ASSERT_TRUE(publisher.publish(Mbroker::kIterationsExchange, "u1", quoted(iteration(3, task))));

    // One screen's check in two stages: the condition is polled until it holds or time runs out,
    // then the expectations are judged once.
    struct Row
    {
        const char* sideBar;
        std::function<bool()> shownForBob; // waited for
        std::function<void()> nothingOfAlice;
    };
    // The lambdas capture the test's locals by reference. Models and Users wait for Bob's own
    // rows; the other screens have nothing of his to show, so they wait only for the window to
    // unlock.
    const Row rows[] = {
        {"Models",
         [&] { return models->allModels().size() == 1 && models->allModels().front().name == "m-bob"; },
         [&] { EXPECT_EQ(models->tableModel()->rowCount(), 1); }},
        {"Users", [&] { return users->model()->rowCount() == 1; },
         [&] { EXPECT_EQ(users->model()->rowCount(), 1); }},
        {"Training", [&] { return !w->isLocked(); },
         [&] {
             const oxel_train_gui::TrainingParts& parts = training->parts();
             // The iteration published after Bob's login would show up here as a point if it still
             // reached the page.
             EXPECT_TRUE(parts.status->trainLossPoints().isEmpty());
             EXPECT_TRUE(parts.status->valLossPoints().isEmpty());
             // The plots' own empty axes, not the last training's scales.
             EXPECT_EQ(parts.status->lossPlot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 2.0);
             EXPECT_EQ(parts.status->lossPlot()->axisScaleDiv(QwtPlot::xBottom).upperBound(), 100.0);
             EXPECT_EQ(parts.status->metricPlot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.0);
             EXPECT_EQ(parts.status->lossAxisMax(), 5.0);
             EXPECT_TRUE(parts.header->stopButton()->isHidden());
             EXPECT_FALSE(parts.header->startButton()->isHidden());
             EXPECT_EQ(parts.follow->followedTask(), oxel_train_gui::FollowedTask::None);
             // A timer left running would go on asking for the task list under Bob's token, which
             // the token check at the end could not tell from his own requests.
             EXPECT_FALSE(parts.follow->queuePollTimer()->isActive());
             EXPECT_FALSE(w->isTrainingJobsRunning());
         }},
        {"Pipeline", [&] { return !w->isLocked(); },
         [&] {
             EXPECT_EQ(pipeline->parts().editor->openPipeline(), nullptr) << "Alice's pipeline is still open";
             EXPECT_EQ(pipeline->parts().pages->currentIndex(), 0);
             EXPECT_FALSE(pipeline->parts().customNodes->customNodeNames().contains("alice-node"));
             EXPECT_TRUE(pipeline->parts().customNodes->customNodeActions().isEmpty());
         }},
        {"Task", [&] { return !w->isLocked(); },
         [&] {
             // Alice's late reply has come by now and fills nothing.
             spin(4500);
             // Bob's own task list is empty, so a row here could only come from Alice's reply.
             EXPECT_EQ(tasks->model()->rowCount(), 0);
         }},
    };
    // The checks in this loop do not stop the test, so a failure on one screen still leaves the
    // others judged; the trace names the screen.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sideBar);
        clickSideBar(row.sideBar);
        EXPECT_TRUE(waitUntil(row.shownForBob, 15000)) << describeScreen().toStdString();
        row.nothingOfAlice();
    }

    // The broker consumer of Alice's task went with her.
    EXPECT_NE(publisher.queueConsumers(queue), 1);
    // Nothing was asked for Alice under Bob's login: no poll of her task, no
    // request without his token.
    const QList<testserver::RecordedRequest> all = main.requests();
    for (int i = requestsAtLogOut; i < all.size(); ++i) {
        const testserver::RecordedRequest& r = all.at(i);
        SCOPED_TRACE(r.path.toStdString() + "?" + r.query.toStdString());
        EXPECT_FALSE(r.path.contains(QString::fromStdString(task)));
        // A request without a query counts as the poll of a followed task; the task screen's own
        // request carries the percentage query and is allowed.
        EXPECT_FALSE(r.path == "/raroder/get_pending_tasks" && r.query.isEmpty()) << "Alice's task is still polled";
        // The token request is left out because it is made to obtain Bob's token.
        if (r.path != "/identity/token")
            EXPECT_NE(r.header("authorization"), "tok-1");
    }
    // Removes this run's queue from the broker; its name is unique to the process, so no later run
    // would be likely to reuse it.
    publisher.deleteQueue(queue);
}
