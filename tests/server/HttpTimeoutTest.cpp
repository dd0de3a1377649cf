/*
 * Checks how long a request may go unanswered before the manager reports an error, and how that
 * limit is read from the environment. The fixture tests first set the limit with ScopedHttpTimeout
 * and then build a manager, because the variable has to be set while the manager is made. send()
 * issues one request and boils the signals that follow down to an Ending, which the tests judge by
 * counts, text and elapsed time. The servers stay silent, answer in slow pieces, or outlive the
 * manager that asked them.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/server/HttpTestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace {

// Holds only for a limit of "1.5"; a test that compares with it must set exactly that value.
const std::string kTimedOut = "The server did not answer within 1.5 seconds.";

struct Ending
{
    int done = 0;
    int errors = 0;
    std::string error;
    qint64 elapsedMs = 0;
};

// Sends one request and waits for its outcome, then a little longer to see
// that nothing else follows.
Ending send(Http::HttpConnectionManager& manager, Http::RequestType type, const char* signal)
{
    // Both spies are connected before the request goes out, so an outcome signalled early is still
    // counted.
    QSignalSpy done(&manager, managerSignal(signal));
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    QElapsedTimer clock;
    clock.start();
    manager.SendRequest(type, QByteArray(), "tok");
    waitForAny({&done, &errors}, 10000);
    Ending e;
    // Read before the extra 400 ms of event processing, which would otherwise be counted as part
    // of the request's time.
    e.elapsedMs = clock.elapsed();
    spinEvents(400);
    e.done = done.count();
    e.errors = errors.count();
    e.error = errors.isEmpty() ? std::string() : errorText(errors);
    return e;
}

} // namespace

TEST(HttpTimeoutSetting, SecondsFromTheVariableOrTheDefault)
{
    // The value is in seconds and may have spaces around it: " 0.25 " gives 0.25 * 1000 = 250 ms.
    // Empty, zero, negative, non-numeric and huge values fall back to 30000 ms; 1e9 is not cut
    // down to some maximum.
    struct Case { const char* value; int ms; } cases[] = {
        {nullptr, 30000}, {"", 30000},  {"2", 2000},     {" 0.25 ", 250},  {"90", 90000},
        {"0", 30000},     {"-1", 30000}, {"ten", 30000}, {"1e9", 30000},
    };
    for (const Case& c : cases) {
        if (c.value)
            qputenv(Http::kRequestTimeoutVariable, c.value);
        else
            qunsetenv(Http::kRequestTimeoutVariable);
        EXPECT_EQ(Http::requestTimeoutMs(), c.ms) << (c.value ? c.value : "(unset)");
    }
    // The loop leaves its last value, "1e9", in the environment, where later tests in the process
    // would find it.
    qunsetenv(Http::kRequestTimeoutVariable);
    EXPECT_EQ(Http::kDefaultRequestTimeoutMs, 30000);
    EXPECT_EQ(Http::requestTimedOutMessage(30000), "The server did not answer within 30 seconds.");
}

TEST_F(HttpFixture, ARequestThatIsNeverAnsweredEndsWithTheTimeOut)
{
    trustTestCa();
    const ScopedHttpTimeout timeout("1.5");
    main.setReply("/identity/get_user_info", testserver::CannedReply::never());
    runtime.setReply("/get_audits", testserver::CannedReply::never());
    struct Case { bool mainServer; Http::RequestType type; const char* signal; } cases[] = {
        {true, Http::RequestType::GetUserInfo, "SignalGetUserInfoCompleted"},
        {false, Http::RequestType::GetAudits, "SignalGetAuditConfigsCompleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        Http::HttpConnectionManager manager;
        if (!c.mainServer)
            manager.SetHostUrl(runtime.host(), runtime.port());
        testserver::TestServer& server = c.mainServer ? main : runtime;
        // Both servers belong to the fixture, so the check uses the rise in the count and not the
        // count itself.
        const int before = server.requestCount();
        const Ending e = send(manager, c.type, c.signal);
        EXPECT_EQ(server.requestCount(), before + 1) << "the server had the request";
        EXPECT_EQ(e.done, 0);
        ASSERT_EQ(e.errors, 1);
        EXPECT_EQ(e.error, kTimedOut);
        // The lower bound rules out an error that came at once, such as a refused connection; the
        // upper one shows that the 1.5 s limit ended the wait, not the 10 s limit in waitForAny.
        EXPECT_GE(e.elapsedMs, 250);
        EXPECT_LT(e.elapsedMs, 5000 * kSanitizerTimeScale);
    }
}

// A server that takes the connection and then says nothing at all: no TLS
// handshake, no HTTP answer.
TEST_F(HttpFixture, AnAcceptedButSilentConnectionEndsWithTheTimeOut)
{
    const ScopedHttpTimeout timeout("1.5");
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> accepted;
    // The sockets stay children of the server, which deletes them, so the vector holds plain
    // pointers and owns nothing.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            accepted.push_back(s);
    });
    for (const char* scheme : {"https", "http"}) {
        SCOPED_TRACE(scheme);
        Http::HttpConnectionManager manager;
        manager.SetBaseUrl(QString("%1://127.0.0.1:%2").arg(scheme).arg(silent.serverPort()));
        const Ending e = send(manager, Http::RequestType::GetAudits, "SignalGetAuditConfigsCompleted");
        EXPECT_EQ(e.done, 0);
        ASSERT_EQ(e.errors, 1);
        EXPECT_EQ(e.error, kTimedOut);
    }
    // One connection at least for each scheme, which proves that both time-outs came after a
    // connection was made.
    EXPECT_GE(accepted.size(), 2u);
}

// The clock measures silence, not the whole request: a reply that keeps
// coming in pieces takes longer than the time-out and still arrives.
TEST_F(HttpFixture, AReplyThatKeepsComingIsNotCutOff)
{
    const ScopedHttpTimeout timeout("1.5");
    runtime.setReply("/get_audits",
                     testserver::CannedReply::trickle(R"({"all_audits":[],"padding":"0123456789abcdef"})", 8, 600));
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    const Ending e = send(manager, Http::RequestType::GetAudits, "SignalGetAuditConfigsCompleted");
    EXPECT_EQ(e.errors, 0) << e.error;
    EXPECT_EQ(e.done, 1);
    // 3000 ms is twice the limit of 1500 ms, so a clock that ran from the start of the request
    // would have ended it with an error.
    EXPECT_GE(e.elapsedMs, 3000) << "the reply should have taken longer than the time-out";
}

TEST_F(HttpFixture, TimedOutRequestsOfADeletedManagerSayNothing)
{
    const ScopedHttpTimeout timeout("0.2");
    runtime.setReply("/get_audits", testserver::CannedReply::never());
    int outcomes = 0;
    QObject watcher;
    auto* manager = new Http::HttpConnectionManager;
    manager->SetHostUrl(runtime.host(), runtime.port());
    QObject::connect(manager, &Http::HttpConnectionManager::SignalErrorOccured, &watcher,
                     [&outcomes](const std::string&) { ++outcomes; });
    manager->SendRequest(Http::RequestType::GetAudits);
    // The request must have reached the server before the delete; otherwise the test might remove
    // a manager that has nothing under way.
    ASSERT_TRUE(runtime.waitForRequests(1));
    delete manager;
    // Longer than the 200 ms limit, so a timer left behind by the deleted manager would fire
    // within this wait.
    spinEvents(500);
    EXPECT_EQ(outcomes, 0);
}
