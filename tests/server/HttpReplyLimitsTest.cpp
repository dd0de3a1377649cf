/*
 * Checks the two bounds on a reply, its total time and its size, first as settings and then
 * against servers that break them. The settings test feeds the same values to both environment
 * variables and compares the results and the message texts. The server test lowers the bounds to 3
 * seconds and 1 MiB, then for each case sends one request with a new manager and checks the
 * outcome, the time taken and how much the server got to send. The variables have to be set before
 * a manager is built.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/server/HttpTestSupport.h"

#include <QElapsedTimer>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

TEST(HttpReplyLimitSettings, FromTheVariablesOrTheDefaults)
{
    // One value serves both variables, as seconds and as MiB: "2" gives 2000 ms and 2 MiB, and "
    // 0.5 " gives 500 ms and half a MiB despite its spaces. Empty, zero, negative, non-numeric and
    // far too large values fall back to the defaults.
    struct Case { const char* value; int deadlineMs; qint64 limitBytes; } cases[] = {
        {nullptr, 300000, 256 * kMiB}, {"", 300000, 256 * kMiB}, {"2", 2000, 2 * kMiB},
        {" 0.5 ", 500, kMiB / 2},      {"0", 300000, 256 * kMiB}, {"-3", 300000, 256 * kMiB},
        {"ten", 300000, 256 * kMiB},   {"1e9", 300000, 256 * kMiB},
    };
    for (const Case& c : cases) {
        for (const char* name : {Http::kRequestDeadlineVariable, Http::kReplyLimitVariable}) {
            if (c.value)
                qputenv(name, c.value);
            else
                qunsetenv(name);
        }
        EXPECT_EQ(Http::requestDeadlineMs(), c.deadlineMs) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(Http::replyLimitBytes(), c.limitBytes) << (c.value ? c.value : "(unset)");
    }
    // The environment belongs to the whole process, so values left here would reach later tests.
    qunsetenv(Http::kRequestDeadlineVariable);
    qunsetenv(Http::kReplyLimitVariable);
    EXPECT_EQ(Http::requestDeadlineMessage(300000), "The server did not finish its reply within 300 seconds.");
    EXPECT_EQ(Http::replyTooLargeMessage(256 * kMiB),
              "The server's reply is larger than 256 MiB, the most this program reads: the request was stopped.");
}

// Servers that never stop sending, or send more than the client reads: each
// request ends with its own message, soon, and without the body in memory.
// Replies at the limit still arrive.
TEST_F(HttpFixture, HostileRepliesEndInTimeAndInBoundedMemory)
{
    trustTestCa();
    // The dripping server sends a byte every 200 ms and so is never silent for 1.5 seconds. Only
    // the 3 second deadline can stop it, which its expected text shows.
    const ScopedHttpTimeout idle("1.5");
    const ScopedEnv deadline(Http::kRequestDeadlineVariable, "3");
    const ScopedEnv limit(Http::kReplyLimitVariable, "1");
    const std::string tooLarge = "The server's reply is larger than 1 MiB, the most this program reads: the request was stopped.";
    const std::string tooLong = "The server did not finish its reply within 3 seconds.";
    struct Case
    {
        const char* name;
        bool mainServer;
        testserver::CannedReply reply;
        std::string error; // empty: the reply arrives
        int minMs, maxMs;
        // Upper bound on what the server may get out, which shows that the client cut the reply
        // off instead of reading it all and then refusing it.
        qint64 maxBytesSent;
    } cases[] = {
        {"a byte every 200 ms, for ever", false, testserver::CannedReply::drip(kMiB / 2, 1, 200), tooLong,
         2500, 6000, kMiB},
        {"3 GiB declared", false, testserver::CannedReply::huge(qint64(3) << 30), tooLarge, 0, 3000, 64 * kMiB},
        {"3 GiB declared, over TLS", true, testserver::CannedReply::huge(qint64(3) << 30), tooLarge, 0, 3000,
         64 * kMiB},
        {"one byte over, undeclared", false, testserver::CannedReply::huge(kMiB + 1, false), tooLarge, 0, 3000,
         kMiB + 1},
        {"one byte over, undeclared, over TLS", true, testserver::CannedReply::huge(kMiB + 1, false), tooLarge, 0,
         3000, kMiB + 1},
        {"200 MiB undeclared", false, testserver::CannedReply::huge(200 * kMiB, false), tooLarge, 0, 3000, 64 * kMiB},
        {"at the limit, undeclared", false, testserver::CannedReply::huge(kMiB, false), "", 0, 3000, kMiB},
        {"at the limit, declared, over TLS", true, testserver::CannedReply::huge(kMiB), "", 0, 3000, kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testserver::TestServer& server = c.mainServer ? main : runtime;
        const QString path = c.mainServer ? "/image/get_imagesets" : "/get_audits";
        server.setReply(path, c.reply);
        // The server's counter runs on across the cases, so each one compares against its value at
        // the start.
        const qint64 sentBefore = server.generatedBytesSent();
        Http::HttpConnectionManager manager;
        if (!c.mainServer)
            manager.SetHostUrl(runtime.host(), runtime.port());
        // The two signals have different types and can't share a conditional expression as member
        // pointers, so they are looked up by name.
        QSignalSpy done(&manager, managerSignal(c.mainServer ? "SignalGetImagesetsCompleted"
                                                             : "SignalGetAuditConfigsCompleted"));
        QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
        QElapsedTimer clock;
        clock.start();
        manager.SendRequest(c.mainServer ? Http::RequestType::GetImagesets : Http::RequestType::GetAudits,
                            QByteArray(), "tok");
        waitForAny({&done, &errors}, 10000);
        // Taken before the extra spin, so that those 300 ms don't count against the time limit.
        const qint64 elapsed = clock.elapsed();
        // Catches a second signal, such as an error that follows a finished reply.
        spinEvents(300);
        if (c.error.empty()) {
            EXPECT_EQ(errors.count(), 0) << (errors.isEmpty() ? std::string() : errorText(errors));
            EXPECT_EQ(done.count(), 1);
        } else {
            EXPECT_EQ(done.count(), 0);
            ASSERT_EQ(errors.count(), 1);
            EXPECT_EQ(errorText(errors), c.error);
        }
        // The lower bound is not scaled: a slow build can only make a request take longer. It
        // catches a drip that is stopped well before its deadline.
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LT(elapsed, c.maxMs * kSanitizerTimeScale);
        // Qt's network thread reads on until the GUI thread cuts the reply
        // off: what the server gets out before then grows with how slow that
        // thread runs (a bound at the reply's own size is reached anyway).
        EXPECT_LE(server.generatedBytesSent() - sentBefore, c.maxBytesSent * kSanitizerTimeScale);
    }
}
