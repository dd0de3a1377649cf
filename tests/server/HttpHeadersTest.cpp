#include "tests/server/HttpTestSupport.h"
#include "tests/support/ParamNames.h"

// Which requests carry the login token, and the fixed headers of every request.

TEST_F(HttpFixture, MainServerRequestCarriesJsonKeepAliveAndTheRawToken)
{
    trustTestCa();
    Http::HttpConnectionManager manager;
    QSignalSpy done(&manager, &Http::HttpConnectionManager::SignalGetUsersCompleted);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::GetUsers, QByteArray(), "raw-token.with.dots");
    // Waiting for the error signal as well ends the wait at once on a failure, and the count check
    // below then prints its text.
    ASSERT_TRUE(waitForAny({&done, &errors}));
    ASSERT_EQ(done.count(), 1) << errorText(errors);
    const testserver::RecordedRequest r = main.lastRequest();
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Connection").toLower(), "keep-alive");
    EXPECT_EQ(r.header("Authorization"), "raw-token.with.dots"); // no scheme word
}

struct TokenCase
{
    const char* name;
    Http::RequestType type;
    bool toRuntime;        // send to the plain-HTTP server
    bool plainConfirmed;   // the user agreed to plain HTTP for the main server
    // Ports are known only at run time, so "=main", "=runtime" and "=otherhost" are placeholders
    // that the test body replaces; other values are used as they stand.
    const char* issuer;    // token server ("" = the main server of the settings)
    bool expectToken;
};

void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpToken : public HttpFixture, public ::testing::WithParamInterface<TokenCase>
{
};

TEST_P(HttpToken, TokenGoesOnlyToTheIssuingMainServer)
{
    const TokenCase& c = GetParam();
    trustTestCa();
    Http::plainHttpMainServerConfirmed = c.plainConfirmed;
    QString issuer = QString::fromLatin1(c.issuer);
    if (issuer.startsWith("=main"))
        issuer = main.baseUrl().replace("https", "HTTPS") + issuer.mid(5);
    else if (issuer == "=runtime")
        issuer = runtime.baseUrl();
    else if (issuer == "=otherhost")
        issuer = "https://localhost:" + QString::number(main.port());
    Http::setTokenServerUrl(issuer);
    Http::HttpConnectionManager manager;
    if (c.toRuntime)
        manager.SetBaseUrl(runtime.baseUrl());
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    testserver::TestServer& server = c.toRuntime ? runtime : main;
    manager.SendRequest(c.type, "{}", "secret-token");
    // The recorded request is all that matters here, so the test waits for its arrival and not for
    // a reply.
    ASSERT_TRUE(server.waitForRequests(1)) << (errors.isEmpty() ? "" : errorText(errors));
    EXPECT_EQ(server.lastRequest().hasHeader("Authorization"), c.expectToken);
    if (c.expectToken) {
        EXPECT_EQ(server.lastRequest().header("Authorization"), "secret-token");
    }
}

// Rows come in near pairs that differ in one condition. The last two both have consent to plain
// HTTP, but only the one whose issuer is the runtime server expects the token: consent does not
// replace the issuer check.
const TokenCase kTokenCases[] = {
    {"main server type over https", Http::RequestType::GetUserInfo, false, false, "", true},
    {"main server type to the recorded issuer", Http::RequestType::AddTask, false, false, "=main", true},
    {"login never carries it", Http::RequestType::Token, false, false, "", false},
    {"another https server than the issuer", Http::RequestType::GetUserInfo, false, false, "https://127.0.0.1:1", false},
    {"another host on the same port", Http::RequestType::GetUserInfo, false, false, "=otherhost", false},
    {"issuer written with a path and capitals", Http::RequestType::GetUserInfo, false, false, "=main/ignored/Path", true},
    {"runtime type on http", Http::RequestType::GetAudits, true, false, "", false},
    {"runtime type on the main server", Http::RequestType::GetAudits, false, false, "", false},
    {"confirmed plain http to another issuer", Http::RequestType::GetUserInfo, true, true, "", false},
    {"confirmed plain http to its own issuer", Http::RequestType::GetUserInfo, true, true, "=runtime", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, HttpToken, ::testing::ValuesIn(kTokenCases),
                         NameByMembers<&TokenCase::name>());

TEST_F(HttpFixture, RecordedIssuerIsTheServerOfTheLogin)
{
    trustTestCa();
    main.setReply("/identity/token", R"({"result":"succeed","content":"issued-token"})");
    Http::HttpConnectionManager manager;
    QSignalSpy token(&manager, &Http::HttpConnectionManager::SignalTokenCompleted);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::Token, R"({"username":"u","password":"p"})", "old-token");
    ASSERT_TRUE(waitForAny({&token, &errors}));
    ASSERT_EQ(token.count(), 1) << errorText(errors);
    EXPECT_EQ(token.at(0).at(0).value<Http::DtoToken>().token, "issued-token");
    // A successful login records the server that issued the token; the old token handed to the
    // request must not travel with it.
    EXPECT_EQ(Http::tokenServerUrl(), main.baseUrl());
    EXPECT_FALSE(main.lastRequest().hasHeader("Authorization"));
}

TEST_F(HttpFixture, MainServerOverPlainHttpNeedsConsent)
{
    Http::HttpConnectionManager manager;
    manager.SetBaseUrl(runtime.baseUrl());
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    QSignalSpy token(&manager, &Http::HttpConnectionManager::SignalTokenCompleted);
    manager.SendRequest(Http::RequestType::Token, R"({"username":"u","password":"p"})");
    ASSERT_TRUE(waitForAny({&errors, &token}));
    // Keeps the event loop turning after the first signal, so that a second signal or a late
    // request would still be counted.
    spinEvents(50);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(token.count(), 0);
    EXPECT_EQ(runtime.requestCount(), 0) << "the password must not leave in clear text";

    // Consent takes effect on the next request of the same manager; no new one is needed.
    Http::plainHttpMainServerConfirmed = true;
    runtime.setReply("/identity/token", R"({"result":"succeed","content":"t"})");
    manager.SendRequest(Http::RequestType::Token, R"({"username":"u","password":"p"})");
    // Waits for the token alone: `errors` still holds the refusal from above and would end the
    // wait immediately.
    ASSERT_TRUE(waitForAny({&token}));
    EXPECT_EQ(runtime.requestCount(), 1);
}
