#include "tests/server/HttpTestSupport.h"
#include "tests/support/ThreadCpuTime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>

#include <stdexcept>

TEST_F(HttpFixture, VerboseModeLogsUrlsButNoSecrets)
{
    trustTestCa();
    g_settings.is_verbose_mode_on = true;
    main.setReply("/identity/token", R"({"result":"succeed","content":"tok-S3cret-issued"})");
    Http::HttpConnectionManager manager;
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    QSignalSpy token(&manager, &Http::HttpConnectionManager::SignalTokenCompleted);
    QSignalSpy users(&manager, &Http::HttpConnectionManager::SignalGetUsersCompleted);
    // "S3cret" is part of the password, of the token sent and of the token issued, so one search
    // of the log covers all three. The user name stands for the rest of the login body.
    manager.SendRequest(Http::RequestType::Token, R"({"username":"admin","password":"pw-S3cret"})");
    manager.SendRequest(Http::RequestType::GetUsers, QByteArray(), "tok-S3cret");
    // Both requests are under way together and may finish in either order; each wait returns at
    // once if its signal has already come.
    ASSERT_TRUE(waitForAny({&token}));
    ASSERT_TRUE(waitForAny({&users}));
    EXPECT_EQ(errors.count(), 0);

    QFile log(work.file("verbose_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const QByteArray base = main.baseUrl().toUtf8();
    EXPECT_TRUE(text.contains(" | HTTP Req URL: " + base + "/identity/token | info\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(" | HTTP Req URL: " + base + "/identity/get_users | info\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("S3cret"));
    EXPECT_FALSE(text.contains("admin"));
}

TEST_F(HttpFixture, NoVerboseLogWhenTheModeIsOff)
{
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    manager.SendRequest(Http::RequestType::GetAudits);
    ASSERT_TRUE(runtime.waitForRequests(1));
    // The request has reached the server; the extra turns give a log line written late the chance
    // to appear.
    spinEvents(50);
    EXPECT_FALSE(QFile::exists(work.file("verbose_log.txt")));
}

TEST_F(HttpFixture, ExceptionDuringReplyHandlingGivesErrorOccured)
{
    runtime.setReply("/get_audits", R"({"all_audits":[]})");
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    // Without a receiver object the lambda runs directly inside the emit, so its exception unwinds
    // into the manager's reply handling. The manager has to turn it into an error signal with a
    // general text; "reader broke" is not passed on.
    QObject::connect(&manager, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted,
                     [](const std::vector<Http::DtoAuditConfigs>&) { throw std::runtime_error("reader broke"); });
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::GetAudits);
    ASSERT_TRUE(waitForAny({&errors}));
    EXPECT_EQ(errorText(errors), "error occured");
}

TEST_F(HttpFixture, DeletingTheManagerDuringARequestEmitsNothing)
{
    // The server takes the request and stays silent, so the request is surely still open when the
    // manager is deleted.
    runtime.setReply("/get_audits", testserver::CannedReply::never());
    int outcomes = 0;
    QObject watcher;
    auto* manager = new Http::HttpConnectionManager;
    manager->SetHostUrl(runtime.host(), runtime.port());
    QObject::connect(manager, &Http::HttpConnectionManager::SignalErrorOccured, &watcher,
                     [&outcomes](const std::string&) { ++outcomes; });
    QObject::connect(manager, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted, &watcher,
                     [&outcomes](const std::vector<Http::DtoAuditConfigs>&) { ++outcomes; });
    manager->SendRequest(Http::RequestType::GetAudits);
    // Deleting before the request has arrived would test only a request that was never sent.
    ASSERT_TRUE(runtime.waitForRequests(1));
    manager->SendRequest(Http::RequestType(101)); // its error is queued: dropped too
    delete manager;
    spinEvents(300);
    EXPECT_EQ(outcomes, 0);
}

TEST_F(HttpFixture, ReceiverMayDeleteTheManagerInItsSlot)
{
    // Deletes the sender in the middle of its own emit: once the slot returns, the manager's code
    // must not touch its members again. A breach may show only as a crash or a sanitizer report,
    // not as a failed check.
    runtime.setReply("/get_audits", R"({"all_audits":[]})");
    auto* manager = new Http::HttpConnectionManager;
    manager->SetHostUrl(runtime.host(), runtime.port());
    bool deleted = false;
    QObject::connect(manager, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted,
                     [&](const std::vector<Http::DtoAuditConfigs>&) {
                         delete manager;
                         // Set after the delete, so a true value also shows that the destructor
                         // came back.
                         deleted = true;
                     });
    manager->SendRequest(Http::RequestType::GetAudits);
    // Turns the loop by hand and watches the flag, because the manager that a signal spy would
    // observe is gone by the end.
    QDeadlineTimer deadline(qint64(10000) * kSanitizerTimeScale);
    while (!deleted && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Lets events left over from the deleted manager run while the test can still notice them.
    spinEvents(100);
    EXPECT_TRUE(deleted);
}

TEST_F(HttpFixture, ConcurrentRequestsEachEndInTheirOwnSignal)
{
    runtime.setReply("/get_audits", R"({"all_audits":[]})");
    runtime.setReply("/get_status_sync", R"({"result":"success"})");
    // This failure is told by the body: its "error" text is what the error signal must carry.
    runtime.setReply("/delete_audit", R"({"result":"failed","error":"in use"})");
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    QSignalSpy audits(&manager, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted);
    QSignalSpy status(&manager, &Http::HttpConnectionManager::SignalGetAuditStatusCompleted);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::GetAudits);
    manager.SendRequest(Http::RequestType::GetAuditStatus);
    manager.SendRequest(Http::RequestType::DeleteAudit, "{}");
    ASSERT_TRUE(runtime.waitForRequests(3));
    QDeadlineTimer deadline(qint64(10000) * kSanitizerTimeScale);
    // Adds up the three counts because the replies may come in any order. A wrong mix, such as two
    // errors and no status, also ends the loop and then fails the checks below.
    while ((audits.count() + status.count() + errors.count()) < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    spinEvents(20);
    EXPECT_EQ(audits.count(), 1);
    EXPECT_EQ(status.count(), 1);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errorText(errors), "in use");
}

// A refused connection names the server and port it tried, for the main
// server (https) and for a runtime server (http) alike.
TEST_F(HttpFixture, RefusedConnectionNamesTheServerAndPort)
{
    for (bool https : {false, true}) {
        // A port that was just free: nothing listens there any more.
        testserver::TestServer gone;
        // Starting a server and closing it yields a port that was free a moment ago; the number is
        // read before the close.
        ASSERT_TRUE(gone.start(testserver::TestServer::Mode::Http));
        const quint16 port = gone.port();
        gone.close();
        Http::HttpConnectionManager manager;
        if (https)
            manager.SetBaseUrl("https://127.0.0.1:" + QString::number(port));
        else
            manager.SetHostUrl(QStringLiteral("127.0.0.1"), port);
        QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
        manager.SendRequest(Http::RequestType::GetAudits);
        ASSERT_TRUE(waitForAny({&errors})) << https;
        EXPECT_EQ(errorText(errors), "Connection refused by 127.0.0.1:" + std::to_string(port)) << https;
    }
}

// A log-out ends what was asked for the user: a reply on its way, a failure
// still queued, of any client, comes to nobody; what is asked afterwards
// gets its answer as always.
TEST_F(HttpFixture, RepliesOfTheLoginBeforeTheLogOutAreDropped)
{
    struct Case
    {
        const char* name;
        testserver::CannedReply reply;
    };
    // Each body comes in three pieces 300 ms apart, under a second in all, so the 1500 ms spin
    // below lasts beyond the point where an undropped reply would have been reported.
    const Case cases[] = {
        {"a reply still coming", testserver::CannedReply::trickle(R"({"all_audits":[]})", 3, 300)},
        {"a failure still coming", testserver::CannedReply::trickle(R"({"error":"nope"})", 3, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server outlives the round; without this, the requests of the first case would
        // satisfy the wait for two in the second.
        runtime.clearRequests();
        runtime.setReply("/get_audits", c.reply);
        Http::HttpConnectionManager first;
        Http::HttpConnectionManager second;
        int outcomes = 0;
        // Two managers, because the drop is a free function that must reach every client and not
        // just one.
        for (Http::HttpConnectionManager* m : {&first, &second}) {
            m->SetHostUrl(runtime.host(), runtime.port());
            QObject::connect(m, &Http::HttpConnectionManager::SignalErrorOccured, [&outcomes](const std::string&) {
                ++outcomes;
            });
            QObject::connect(m, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted,
                             [&outcomes](const std::vector<Http::DtoAuditConfigs>&) { ++outcomes; });
            m->SendRequest(Http::RequestType::GetAudits);
        }
        // Both requests must be at the server before the drop, or there would be no reply on its
        // way to lose.
        ASSERT_TRUE(runtime.waitForRequests(2));
        first.SendRequest(Http::RequestType(101)); // its error is queued
        Http::dropRepliesOfThisLogin();
        spinEvents(1500);
        EXPECT_EQ(outcomes, 0);

        runtime.setReply("/get_audits", R"({"all_audits":[]})");
        QSignalSpy audits(&first, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted);
        first.SendRequest(Http::RequestType::GetAudits);
        ASSERT_TRUE(waitForAny({&audits}));
        // The counting lambda was connected before the spy and so ran first: the new answer is
        // already counted when the wait ends. Exactly one also means that nothing old slipped in
        // along with it.
        EXPECT_EQ(outcomes, 1);
    }
}

// A large valid reply is decoded off the manager's thread: the event loop
// keeps turning while it is parsed, and its signal carries every record.
// The server runs on a thread of its own, so only the client is measured.
TEST_F(HttpFixture, ALargeReplyIsDecodedWhileTheEventLoopTurns)
{
    QByteArray users = R"({"result":"succeed","content":[)";
    const QByteArray user = R"({"id":1,"key":"k","username":"someone","created_date":"2024-01-01","role":"Editor"},)";
    int count = 0;
    // One record is 84 bytes, so 64 MiB takes about 799,000 of them; `count` is what the decoded
    // list must hold in the end.
    while (users.size() < (64 << 20)) {
        users += user;
        ++count;
    }
    // Removes the comma after the last record, which JSON does not allow.
    users.chop(1);
    users += "]}";
    QThread serverThread;
    serverThread.start();
    auto* server = new testserver::TestServer();
    // The object has no parent, which Qt requires for a move to another thread. It starts
    // listening only in the call below, so that its sockets belong to the server thread.
    server->moveToThread(&serverThread);
    bool listening = false;
    // The blocking call returns after the lambda has run, so the locals it captures by reference
    // stay alive and `listening` can be read right away. It would deadlock if the server still
    // lived in the calling thread.
    QMetaObject::invokeMethod(
        server,
        [&] {
            listening = server->start(testserver::TestServer::Mode::Http);
            // In pieces, so that taking in the bytes is spread over many
            // turns and what is measured is the reading of the reply.
            server->setReply(QStringLiteral("/identity/get_users"), testserver::CannedReply::trickle(users, 64, 30));
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(listening);
    // The user list is a main server request, and those go over plain HTTP only with consent.
    Http::plainHttpMainServerConfirmed = true;
    Http::HttpConnectionManager manager;
    manager.SetBaseUrl(server->baseUrl());
    size_t received = 0;
    QObject::connect(&manager, &Http::HttpConnectionManager::SignalGetUsersCompleted,
                     [&](const std::vector<Http::DtoUser>& list) { received = list.size(); });
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::GetUsers);
    // The longest the manager's thread worked between two turns of its
    // event loop, in CPU time: parsing 64 MiB here would take far longer.
    QElapsedTimer clock;
    clock.start();
    // CPU time leaves out waiting for events and time taken by other processes, so a busy machine
    // does not look like a blocked event loop.
    double last = threadCpuMs();
    double longest = 0;
    while (received == 0 && errors.isEmpty() && clock.elapsed() < 120000 * kSanitizerTimeScale) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Keeps the worst single turn, not the sum: many short turns are fine, one long one is the
        // failure looked for.
        longest = std::max(longest, threadCpuMs() - last);
        last = threadCpuMs();
    }
    // The server is deleted in the thread its sockets belong to, and before quit(), since the
    // lambda needs that thread's event loop. All of this precedes the next assertion: a failed one
    // leaves the function, and destroying a QThread that still runs aborts the program.
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    ASSERT_TRUE(errors.isEmpty()) << errorText(errors);
    EXPECT_EQ(received, size_t(count));
    EXPECT_LT(longest, 150 * kSanitizerTimeScale) << "the event loop stood still while the reply was read";
}

// A job that stops abandons what it asked for: no reply of it comes, and
// the manager goes on with new requests.
TEST_F(HttpFixture, AbandonedRequestsSayNothing)
{
    // Three pieces 300 ms apart: the reply would be complete well within the 1200 ms spin below.
    runtime.setReply("/get_audits", testserver::CannedReply::trickle(R"({"all_audits":[]})", 3, 300));
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    int outcomes = 0;
    QObject::connect(&manager, &Http::HttpConnectionManager::SignalErrorOccured, [&outcomes](const std::string&) {
        ++outcomes;
    });
    QObject::connect(&manager, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted,
                     [&outcomes](const std::vector<Http::DtoAuditConfigs>&) { ++outcomes; });
    manager.SendRequest(Http::RequestType::GetAudits);
    ASSERT_TRUE(runtime.waitForRequests(1));
    manager.SendRequest(Http::RequestType(101)); // its error is queued
    // Acts on this manager alone, and covers both the open request and the error still waiting in
    // the queue.
    manager.abandonRequests();
    spinEvents(1200);
    EXPECT_EQ(outcomes, 0);
    runtime.setReply("/get_audits", R"({"all_audits":[]})");
    QSignalSpy audits(&manager, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted);
    manager.SendRequest(Http::RequestType::GetAudits);
    ASSERT_TRUE(waitForAny({&audits}));
    // The same counter saw nothing before, so one means the new reply and no late one.
    EXPECT_EQ(outcomes, 1);
}
