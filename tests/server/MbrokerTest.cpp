/*
 * Runs the Mbroker client against a real RabbitMQ server and checks queue names, bindings,
 * filtering, acknowledgement, queue removal and the loss of the broker. A client is used in a
 * fixed order: the login and task keys are set first, then Connect and StartConsuming are called,
 * and nothing is published until IsConsuming turns true. Messages collects what the client
 * signals, while a separate TestPublisher sends messages and looks at the queues from outside. The
 * MbrokerBody tests need no broker, and the restart test starts one of its own so that it can stop
 * it.
 */
#include "server/Mbroker.h"
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/SharedConstants.h"
#include "tests/server/AmqpTestPublisher.h"
#include "tests/server/ServerTestEnv.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QScopedValueRollback>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>

namespace {

// The body is a JSON string that itself contains JSON, the form that cleanMessageBody unpacks. The
// keys are inserted without escaping, so they must not contain quotes or backslashes. For "u", "t"
// and 3 the inner text is {"user_key":"u","train_key":"t","epoch":3}.
std::string iteration(const std::string& user, const std::string& task, int epoch)
{
    return quoted("{\"user_key\":\"" + user + "\",\"train_key\":\"" + task + "\",\"epoch\":" + std::to_string(epoch)
                  + "}");
}

// Records each signalled message in order of arrival. The connected lambdas hold this object's
// address, so it must not be copied or moved, and it must exist before the first publish or early
// messages go unrecorded.
struct Messages
{
    std::vector<std::string> iterations, finished;
    explicit Messages(Mbroker& broker)
    {
        QObject::connect(&broker, &Mbroker::SignalIterationMessage, [this](std::string m) { iterations.push_back(m); });
        QObject::connect(&broker, &Mbroker::SignalTaskFinishedMessage, [this](std::string m) { finished.push_back(m); });
    }
};

class MbrokerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = requiredEnv("OXEL_TEST_AMQP_HOST");
        port = requiredEnv("OXEL_TEST_AMQP_PORT").toInt();
        user = requiredEnv("OXEL_TEST_AMQP_USER");
        password = requiredEnv("OXEL_TEST_AMQP_PASSWORD");
        ASSERT_FALSE(host.isEmpty() || user.isEmpty()) << "no AMQP test server";
        // The client's constructor takes no login, so the credentials are put in the environment
        // before a client is made.
        qputenv("OXEL_BROKER_USER", user.toUtf8());
        qputenv("OXEL_BROKER_PASSWORD", password.toUtf8());
        // New keys give each test its own queue names, so messages and queues left by another test
        // cannot disturb the counts.
        LoginState.user_key = newKey();
        currentTaskKey = newKey();
        publisher = std::make_unique<TestPublisher>(host, port, user, password);
        ASSERT_TRUE(publisher->ok());
    }

    // Returns a client that is already consuming. The wait matters: an exchange drops a message
    // for which no queue is bound yet, so publishing earlier would lose it. With an empty override
    // the queue names come from the keys; own says whether the client declares and deletes its
    // queues. A failed wait is recorded, but the client is still returned.
    std::unique_ptr<Mbroker> consuming(bool iterations = true, const std::string& override = {}, bool own = true)
    {
        auto broker = std::make_unique<Mbroker>(host.toStdString(), port, iterations, override, own);
        broker->Connect();
        broker->StartConsuming();
        EXPECT_TRUE(waitUntil([&] { return broker->IsConsuming(); })) << "not consuming";
        EXPECT_TRUE(broker->IsConnected());
        return broker;
    }

    // The keys each test sets go back when it ends, before the next one.
    QScopedValueRollback<LoginStateRecord> keepLogin{LoginState};
    QScopedValueRollback<std::string> keepTask{currentTaskKey};
    QString host, user, password;
    int port = 0;
    std::unique_ptr<TestPublisher> publisher;
};

} // namespace

TEST(MbrokerBody, DecodesTheBodyAsOneJsonString)
{
    struct Case
    {
        std::string body, text;
    };
    const Case cases[] = {
        {R"("{\"a\":1,\"b\":\"x\"}")", R"({"a":1,"b":"x"})"},
        {"\"{\\\"name\\\":\\\"Gr\xc3\xbc\xc3\x9f\\\"}\"", "{\"name\":\"Gr\xc3\xbc\xc3\x9f\"}"},
        {R"("{\"path\":\"C:\\\\data\\\\x.png\"}")", R"({"path":"C:\\data\\x.png"})"},
        {R"("{\"text\":\"line\\nnext\"}")", R"({"text":"line\nnext"})"},
        {R"("{\"e\":\"\\u00e9\"}")", R"({"e":"\u00e9"})"},
        {R"("{\"e\":\"\u00e9\"}")", "{\"e\":\"\xc3\xa9\"}"},
        {R"({"already":"object"})", R"({"already":"object"})"},
        {R"("")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(Mbroker::cleanMessageBody(c.body), c.text);
    }
}

TEST(MbrokerBody, QueueNamesComeFromTheUserAndTaskKeys)
{
    const QScopedValueRollback<LoginStateRecord> keepLogin(LoginState);
    const QScopedValueRollback<std::string> keepTask(currentTaskKey);
    LoginState.user_key = "u1";
    currentTaskKey = "j1";
    QTcpServer probe; // a port on which no broker listens
    // Listening without a port number lets the system pick a free one; closing the socket again
    // leaves a port that refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closedPort = probe.serverPort();
    probe.close();
    Mbroker broker("127.0.0.1", closedPort, true, "", true);
    EXPECT_FALSE(broker.IsConnected());
    EXPECT_FALSE(broker.IsConnecting());
    broker.Connect();
    // The names are ready after Connect() even though no broker can be reached, so they depend on
    // the keys alone.
    EXPECT_EQ(broker.iterationsQueueName(), "iteration_u1_j1");
    EXPECT_EQ(broker.taskQueueName(), "task_finished_u1_j1");
    broker.StartConsuming();
    // Unreachable: nothing connects, nothing breaks, and the attempt ends.
    ASSERT_TRUE(waitUntil([&] { return !broker.IsConnecting(); }, 15000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(broker.IsConnected());
    EXPECT_FALSE(broker.IsConsuming());
    // With no connection, each of these calls must simply return.
    broker.StopConsuming();
    broker.RemoveQueues();
    broker.SendHeartbeat();

    // The override replaces the name built from the keys, and a client without iterations leaves
    // that queue's name empty.
    Mbroker audit("127.0.0.1", closedPort, false, "oxel_audit.results", false);
    audit.Connect();
    EXPECT_EQ(audit.taskQueueName(), "oxel_audit.results");
    EXPECT_EQ(audit.iterationsQueueName(), "");
}

TEST(MbrokerBody, AnAttemptStaysConnectingUntilItReachesTheBrokerOrGivesUp)
{
    const QScopedValueRollback<LoginStateRecord> keepLogin(LoginState);
    LoginState.user_key = "u1";
    StalledListener stalled;
    ASSERT_GT(stalled.port(), 0);
    Mbroker broker("127.0.0.1", stalled.port(), true, "", true);
    broker.Connect();
    broker.StartConsuming();
    // Time for the attempt to get under way. It must then count as connecting but not yet as
    // connected, and the client is destroyed in the middle of the attempt.
    QThread::msleep(400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(broker.IsConnecting());
    EXPECT_FALSE(broker.IsConnected());
}

TEST_F(MbrokerTest, QueuesAreBoundWithTheUserKeyAndMessagesArriveOnceAcknowledged)
{
    auto broker = consuming();
    Messages got(*broker);
    const std::string u = LoginState.user_key, j = currentTaskKey;
    // 0 means that the queue exists and is empty; a queue that does not exist gives -1.
    EXPECT_EQ(publisher->queueMessages("iteration_" + u + "_" + j), 0);
    EXPECT_EQ(publisher->queueMessages("task_finished_" + u + "_" + j), 0);

    ASSERT_TRUE(publisher->publish("oxel.iterations", u, iteration(u, j, 3)));
    ASSERT_TRUE(publisher->publish("oxel.finished.tasks", u, quoted("{\"status\":\"Completed\",\"train_key\":\"" + j + "\"}")));
    // Another user's routing key reaches neither queue.
    ASSERT_TRUE(publisher->publish("oxel.iterations", "someone-else", iteration(u, j, 4)));
    // The message with epoch 4 carries this user's and task's keys in its body, so the client's
    // own filter would let it through; only the binding keeps it out. The size checks after the
    // pause below would catch it if it arrived late.
    ASSERT_TRUE(waitUntil([&] { return got.iterations.size() == 1 && got.finished.size() == 1; }));
    EXPECT_EQ(got.iterations[0], "{\"user_key\":\"" + u + "\",\"train_key\":\"" + j + "\",\"epoch\":3}");
    EXPECT_EQ(got.finished[0], "{\"status\":\"Completed\",\"train_key\":\"" + j + "\"}");

    // Acknowledged: nothing waits or comes again.
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(got.iterations.size(), 1u);
    EXPECT_EQ(got.finished.size(), 1u);
    broker->StopConsuming();
    ASSERT_TRUE(waitUntil([&] { return !broker->IsConsuming(); }));
    // With the consumer gone, a message put back in the queue would stay there and be counted.
    QThread::msleep(300);
    EXPECT_EQ(publisher->queueMessages("iteration_" + u + "_" + j), 0);
    broker->RemoveQueues();
}

TEST_F(MbrokerTest, MessagesOfAnotherTaskOrUserAreDropped)
{
    auto broker = consuming();
    Messages got(*broker);
    const std::string u = LoginState.user_key, j = currentTaskKey;
    // All of these use the right routing key and so do reach the queues; the client must drop them
    // by what the body says. The one with only an epoch names no user or task and is dropped as
    // well.
    publisher->publish("oxel.iterations", u, iteration(u, "another-task", 1));
    publisher->publish("oxel.iterations", u, iteration("another-user", j, 2));
    publisher->publish("oxel.iterations", u, quoted("{\"epoch\":5}"));
    publisher->publish("oxel.finished.tasks", u, quoted("{\"train_key\":\"another-task\"}"));
    publisher->publish("oxel.finished.tasks", u, quoted("{\"task_key\":\"another-task\",\"status\":\"Completed\"}"));
    // The matching messages go last. A queue keeps its order, so once they have arrived, the
    // unwanted ones before them have already been handled. The finished message names only its
    // task, which is enough for it to be delivered.
    publisher->publish("oxel.iterations", u, iteration(u, j, 9));
    publisher->publish("oxel.finished.tasks", u, quoted("{\"train_key\":\"" + j + "\"}"));
    ASSERT_TRUE(waitUntil([&] { return got.iterations.size() == 1 && got.finished.size() == 1; }));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    ASSERT_EQ(got.iterations.size(), 1u);
    EXPECT_NE(got.iterations[0].find("\"epoch\":9"), std::string::npos);
    ASSERT_EQ(got.finished.size(), 1u);
    // The dropped ones were acknowledged too.
    EXPECT_EQ(publisher->queueMessages("iteration_" + u + "_" + j), 0);
    broker->RemoveQueues();
}

TEST_F(MbrokerTest, EscapesInTheBodyArriveIntact)
{
    auto broker = consuming();
    Messages got(*broker);
    const std::string u = LoginState.user_key, j = currentTaskKey;
    const std::string text = "{\"user_key\":\"" + u + "\",\"train_key\":\"" + j
        + "\",\"remaining_time\":\"C:\\\\runs\\\\a\\nb \xc3\xa9\",\"epoch\":1}";
    std::string body = quoted(text);
    // Also with the \u escape a JSON writer may choose.
    const std::string escaped = quoted("{\"user_key\":\"" + u + "\",\"train_key\":\"" + j + "\",\"n\":\"XX\"}");
    std::string withU = escaped;
    withU.replace(withU.find("XX"), 2, "\\\\u00e9");
    publisher->publish("oxel.iterations", u, body);
    publisher->publish("oxel.iterations", u, withU);
    ASSERT_TRUE(waitUntil([&] { return got.iterations.size() == 2; }));
    EXPECT_EQ(got.iterations[0], text);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(got.iterations[0])).object();
    // A second round of decoding: the delivered text still has C:\\runs\\a\nb, and parsing it
    // gives single backslashes and a real line break.
    EXPECT_EQ(o.value("remaining_time").toString(), QString::fromUtf8("C:\\runs\\a\nb \xc3\xa9"));
    const QJsonObject o2 = QJsonDocument::fromJson(QByteArray::fromStdString(got.iterations[1])).object();
    EXPECT_EQ(o2.value("n").toString(), QString::fromUtf8("\xc3\xa9"));
    broker->RemoveQueues();
}

TEST_F(MbrokerTest, AuditResultsQueueIsConsumedButNeverDeclaredOrDeleted)
{
    const std::string results = "oxel_audit.results";
    // The client is made with own set to false and will not declare the queue, so it must exist
    // before consuming starts.
    publisher->declareQueue(results);
    auto broker = consuming(false, results, false);
    Messages got(*broker);
    EXPECT_EQ(broker->taskQueueName(), results);
    // -1 for both names: in this mode the client must not create the queues that belong to a user
    // and task.
    EXPECT_EQ(publisher->queueMessages("iteration_" + LoginState.user_key + "_" + currentTaskKey), -1);
    EXPECT_EQ(publisher->queueMessages("task_finished_" + LoginState.user_key + "_" + currentTaskKey), -1);
    // The empty name is AMQP's default exchange, which routes straight to the queue named by the
    // routing key. The user key "any" differs from the login, yet the message must arrive, so the
    // user and task filter does not apply here.
    publisher->publish("", results, quoted("{\"audit\":\"ok\",\"user_key\":\"any\"}"));
    ASSERT_TRUE(waitUntil([&] { return got.finished.size() == 1; }));
    EXPECT_EQ(got.finished[0], "{\"audit\":\"ok\",\"user_key\":\"any\"}");
    EXPECT_TRUE(got.iterations.empty());
    broker->StopConsuming();
    broker->RemoveQueues();
    ASSERT_TRUE(waitUntil([&] { return !broker->IsConsuming(); }));
    QThread::msleep(300);
    // 0 and not -1: RemoveQueues has left the queue in place, and its message was consumed. The
    // test that declared the queue also deletes it.
    EXPECT_EQ(publisher->queueMessages(results), 0);
    publisher->deleteQueue(results);
}

TEST_F(MbrokerTest, StopConsumingAndRemoveQueues)
{
    auto broker = consuming();
    Messages got(*broker);
    const std::string u = LoginState.user_key, j = currentTaskKey;
    broker->StopConsuming();
    broker->StopConsuming(); // the second call finds no consumer
    ASSERT_TRUE(waitUntil([&] { return !broker->IsConsuming(); }));
    QThread::msleep(300);
    // Stopping removes the consumer but neither the queue nor its binding, so this message must
    // wait in the queue: nothing is signalled and the count is 1.
    publisher->publish("oxel.iterations", u, iteration(u, j, 1));
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.iterations.empty());
    EXPECT_EQ(publisher->queueMessages("iteration_" + u + "_" + j), 1);

    broker->RemoveQueues();
    ASSERT_TRUE(waitUntil([&] { return publisher->queueMessages("iteration_" + u + "_" + j) == -1; }));
    // The two deletions run one after the other on the client's thread.
    EXPECT_TRUE(waitUntil([&] { return publisher->queueMessages("task_finished_" + u + "_" + j) == -1; }));
    // Removing the queues must leave the connection open.
    EXPECT_TRUE(broker->IsConnected());
    broker->SendHeartbeat();

    // Close ends the connection; it takes its queues with it.
    auto second = consuming();
    second->Close();
    ASSERT_TRUE(waitUntil([&] { return !second->IsConnected(); }));
    // Checked without a further wait, so the queues must be gone by the time IsConnected() turns
    // false. The second client had the same keys and therefore declared the same names again.
    EXPECT_EQ(publisher->queueMessages("iteration_" + u + "_" + j), -1);
}

TEST(MbrokerRestart, LostBrokerIsNoticedAndANewClientConnectsAfterARestart)
{
    // The broker is stopped halfway, which would break other tests if it were the shared one.
    OwnRabbitMq own;
    ASSERT_TRUE(own.start()) << "own RabbitMQ did not start";
    auto env = [&](const char* key) { return own.env(key); };
    qputenv("OXEL_BROKER_USER", env("OXEL_TEST_AMQP_USER").toUtf8());
    qputenv("OXEL_BROKER_PASSWORD", env("OXEL_TEST_AMQP_PASSWORD").toUtf8());
    const QScopedValueRollback<LoginStateRecord> keepLogin(LoginState);
    const QScopedValueRollback<std::string> keepTask(currentTaskKey);
    LoginState.user_key = newKey();
    currentTaskKey = newKey();

    auto broker = std::make_unique<Mbroker>("127.0.0.1", env("OXEL_TEST_AMQP_PORT").toInt(), true, "", true);
    broker->Connect();
    broker->StartConsuming();
    ASSERT_TRUE(waitUntil([&] { return broker->IsConsuming(); }, 20000));
    EXPECT_FALSE(broker->IsConnecting());

    ASSERT_TRUE(own.stop());
    // No call is made on the client in between; it has to notice the loss by itself within 5
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return !broker->IsConnected(); }, 5000));
    // Both calls come after the connection is lost and must return without it.
    broker->StopConsuming();
    broker->RemoveQueues();

    ASSERT_TRUE(own.start());
    // The new client is constructed before the assignment destroys the old one, and both use the
    // same queue names because the keys have not changed.
    broker = std::make_unique<Mbroker>("127.0.0.1", env("OXEL_TEST_AMQP_PORT").toInt(), true, "", true);
    // Made only now because its connections belong to one client object; one made for the old
    // client would hear nothing from the new one.
    Messages got(*broker);
    broker->Connect();
    broker->StartConsuming();
    ASSERT_TRUE(waitUntil([&] { return broker->IsConsuming(); }, 20000));
    TestPublisher publisher("127.0.0.1", env("OXEL_TEST_AMQP_PORT").toInt(), env("OXEL_TEST_AMQP_USER"),
                            env("OXEL_TEST_AMQP_PASSWORD"));
    ASSERT_TRUE(publisher.ok());
    publisher.publish("oxel.iterations", LoginState.user_key, iteration(LoginState.user_key, currentTaskKey, 1));
    ASSERT_TRUE(waitUntil([&] { return got.iterations.size() == 1; }));
}
