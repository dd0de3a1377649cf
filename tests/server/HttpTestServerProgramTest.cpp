#include "tests/support/ThreadCpuTime.h"
#include "tests/server/HttpTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

// The stand-in servers as a program: what a person points the client at.
TEST(HttpTestServerProgram, ServesCannedRepliesOverVerifiedHttps)
{
    ScopedWorkDir work;
    g_settings = AppSettings{};
    QFile replies(work.file("replies.json"));
    ASSERT_TRUE(replies.open(QIODevice::WriteOnly));
    replies.write(R"({"/identity/token": {"result": "succeed", "content": "hand-token"},
                      "/get_audits": {"status": 404, "body": {"error": "no audits here"}}})");
    // Closing flushes the file, so the program finds it complete when it starts.
    replies.close();

    QProcess program;
    // The program's error output goes straight to the test's own, which leaves standard output
    // free for the lines parsed below.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString(OXEL_BINARY_DIR) + "/tests/oxel-test-server",
                  {"--dir", work.file("certs"), "--replies", replies.fileName(), "--never-answer", "/get_status",
                   "--huge-body", "/config_tool_get_types", "--trickle", "/get_tasks", "--gzip-bomb",
                   "/get_acquisitions"});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString https, http, ca;
    QDeadlineTimer deadline(qint64(30000) * kSanitizerTimeScale);
    QByteArray out;
    // Output may arrive in pieces, so it is collected and searched again as a whole until all
    // three lines are there. The loop also ends if the program exits early, and the assertion then
    // prints what it said.
    while (ca.isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        out += program.readAllStandardOutput();
        const QString text = QString::fromUtf8(out);
        const auto m1 = QRegularExpression(R"(main server \(HTTPS\):\s+(\S+))").match(text);
        const auto m2 = QRegularExpression(R"(runtime server \(HTTP\):\s+(\S+))").match(text);
        const auto m3 = QRegularExpression(R"(test CA:\s+(\S+))").match(text);
        if (m1.hasMatch() && m2.hasMatch() && m3.hasMatch()) {
            https = m1.captured(1);
            http = m2.captured(1);
            ca = m3.captured(1);
        }
    }
    ASSERT_FALSE(ca.isEmpty()) << out.toStdString();

    // Lets the client verify the program's certificate against the CA whose path was just printed.
    qputenv(Http::kCaFileVariable, ca.toUtf8());
    {
        Http::HttpConnectionManager manager;
        manager.SetBaseUrl(https);
        QSignalSpy token(&manager, &Http::HttpConnectionManager::SignalTokenCompleted);
        QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
        manager.SendRequest(Http::RequestType::Token, R"({"username":"u","password":"p"})");
        ASSERT_TRUE(waitForAny({&token, &errors}));
        ASSERT_EQ(token.count(), 1) << errorText(errors);
        EXPECT_EQ(token.at(0).at(0).value<Http::DtoToken>().token, "hand-token");

        manager.SetBaseUrl(http);
        // Audits are a runtime request, so this one needs no consent to plain HTTP. The canned 404
        // carries a JSON body, and its "error" text is what the user gets to see.
        manager.SendRequest(Http::RequestType::GetAudits);
        ASSERT_TRUE(waitForAny({&errors}));
        EXPECT_EQ(errorText(errors), "no audits here");
    }
    {
        const ScopedHttpTimeout timeout("1.5");
        Http::HttpConnectionManager manager;
        manager.SetBaseUrl(http);
        QSignalSpy status(&manager, &Http::HttpConnectionManager::SignalGetStatusCompleted);
        QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
        manager.SendRequest(Http::RequestType::RuntimeGetStatus);
        ASSERT_TRUE(waitForAny({&status, &errors}));
        EXPECT_EQ(status.count(), 0);
        // The silent path ends by the 1.5 second timeout, set above before the manager was built.
        EXPECT_EQ(errorText(errors), "The server did not answer within 1.5 seconds.");
    }
    {
        // The huge body is refused by its length, the gzip bomb by its inflated
        // size, the endless trickle by the deadline.
        qputenv(Http::kRequestDeadlineVariable, "2.5");
        Http::HttpConnectionManager manager;
        // The manager keeps the deadline it found when it was built: the variable is gone before
        // the first request, yet the last one below still ends after 2.5 seconds.
        qunsetenv(Http::kRequestDeadlineVariable);
        manager.SetBaseUrl(http);
        QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
        // The three requests go out one after another and share one spy, so each later wait asks
        // for a total of 2 or 3 errors and then reads the newest by its index.
        manager.SendRequest(Http::RequestType::ConfigToolGetTypes);
        ASSERT_TRUE(waitForAny({&errors}));
        EXPECT_EQ(errorText(errors), Http::replyTooLargeMessage(Http::kDefaultReplyLimitBytes));
        manager.SendRequest(Http::RequestType::GetAuditAcquisitions);
        // The server makes its bomb first: slow under the sanitizers.
        ASSERT_TRUE(waitForAny({&errors}, 30000, 2));
        EXPECT_EQ(errorText(errors, 1), Http::replyTooLargeMessage(Http::kDefaultReplyLimitBytes));
        manager.SendRequest(Http::RequestType::AuditManagerGetTasks);
        ASSERT_TRUE(waitForAny({&errors}, 10000, 3));
        EXPECT_EQ(errorText(errors, 2), "The server did not finish its reply within 2.5 seconds.");
    }
    qunsetenv(Http::kCaFileVariable);
    // The program goes on serving until it is killed; the wait lets the process end before its
    // QProcess is destroyed.
    program.kill();
    program.waitForFinished(5000);
}
