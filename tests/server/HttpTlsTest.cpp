/*
 * Checks that an HTTPS request goes out only after the server's certificate has been verified,
 * that a failure is explained in words, and that a proxy is used only when the settings name one.
 * The certificate tests go through sendTo(), which makes one request with a new manager, and then
 * look at both the client's outcome and the server's request count. The message test calls the
 * text function directly without a network, and another test searches the source tree for calls
 * that would switch verification off.
 */
#include "tests/server/HttpTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <vector>

namespace {

// Sends type 5 to the given HTTPS server; answers the outcome.
struct Outcome
{
    int done = 0;
    int errors = 0;
    std::string error;
};

Outcome sendTo(const QString& baseUrl)
{
    // A new manager for each call, so a CA file set or changed between two calls counts for the
    // second one.
    Http::HttpConnectionManager manager;
    manager.SetBaseUrl(baseUrl);
    QSignalSpy done(&manager, &Http::HttpConnectionManager::SignalGetUserInfoCompleted);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::GetUserInfo, QByteArray(), "tok");
    waitForAny({&done, &errors});
    // A short extra turn of the event loop, so that a second signal right behind the first shows
    // up in the counts.
    spinEvents(20);
    return {done.count(), errors.count(), errors.isEmpty() ? std::string() : errorText(errors)};
}

} // namespace

TEST_F(HttpFixture, CertificateOfAnUnknownCaFails)
{
    // With the test CA in place, the failure can only come from the rogue certificate and not from
    // a CA that was never configured.
    trustTestCa();
    testserver::TestServer rogue;
    ASSERT_TRUE(rogue.start(testserver::TestServer::Mode::Https, certs.rogueCertFile, certs.rogueKeyFile));
    const Outcome o = sendTo(rogue.baseUrl());
    EXPECT_EQ(o.done, 0);
    EXPECT_EQ(o.errors, 1);
    // The message names the problem and where a private CA is configured.
    EXPECT_NE(o.error.find("the server's certificate is not trusted"), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("OXEL_CA_FILE"), std::string::npos) << o.error;
    EXPECT_EQ(rogue.requestCount(), 0) << "nothing may be sent over an unverified connection";
}

TEST_F(HttpFixture, PrivateCaIsTrustedOnlyWhenItsFileIsGiven)
{
    Outcome o = sendTo(main.baseUrl());
    EXPECT_EQ(o.done, 0);
    EXPECT_EQ(o.errors, 1);
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
    // message begins with this sentence.
    EXPECT_EQ(o.error.rfind("The secure connection to the server failed: the server's certificate is not trusted (", 0),
              0u)
        << o.error;
    EXPECT_NE(o.error.find("name its PEM file in OXEL_CA_FILE (see the README)."), std::string::npos) << o.error;
    EXPECT_EQ(main.requestCount(), 0);

    // The same server and request as before; only the variable differs, so the change from error
    // to success is due to the CA file.
    trustTestCa();
    o = sendTo(main.baseUrl());
    EXPECT_EQ(o.done, 1) << o.error;
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(main.requestCount(), 1);
}

TEST_F(HttpFixture, UnreadableCaFileKeepsVerificationOn)
{
    // This file has the PEM frame but no certificate inside, while the second path names no file
    // at all. Both must end in the same message and neither may lead to an unverified connection.
    const QString garbage = work.file("not-a-ca.pem");
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN CERTIFICATE-----\nnonsense\n-----END CERTIFICATE-----\n");
    f.close();
    for (const QString& path : {garbage, work.file("missing.pem")}) {
        qputenv(Http::kCaFileVariable, path.toUtf8());
        const Outcome o = sendTo(main.baseUrl());
        EXPECT_EQ(o.done, 0);
        EXPECT_EQ(o.errors, 1);
        EXPECT_NE(o.error.find("OXEL_CA_FILE: the file it names now holds no readable certificate."),
                  std::string::npos)
            << o.error;
    }
    // The count covers both rounds of the loop.
    EXPECT_EQ(main.requestCount(), 0);
}

TEST(HttpTlsMessage, NamesEachCertificateProblem)
{
    const QSslError::SslError untrusted = QSslError::UnableToGetLocalIssuerCertificate;
    // Several codes that all mean "not trusted" must give one phrase, hence no "; " in the second
    // case. Different problems are joined with "; " in the order of the list: host name first,
    // then expiry. The CA hint appears only for trust problems, and an empty list still gives a
    // general handshake message.
    struct Case
    {
        std::vector<QSslError::SslError> errors;
        bool caFileUnreadable;
        std::vector<std::string> says;
        std::vector<std::string> saysNot;
    } cases[] = {
        {{untrusted}, false, {"is not trusted (", "OXEL_CA_FILE (see the README)."}, {"expired"}},
        {{untrusted, QSslError::CertificateUntrusted, QSslError::SelfSignedCertificateInChain}, false,
         {"is not trusted ("}, {"; "}},
        {{untrusted}, true, {"OXEL_CA_FILE: the file it names now holds no readable certificate."}, {"README"}},
        {{QSslError::CertificateExpired}, false, {"the server's certificate has expired."}, {"OXEL_CA_FILE"}},
        {{QSslError::CertificateNotYetValid}, false, {"is not valid yet"}, {"OXEL_CA_FILE"}},
        {{QSslError::HostNameMismatch}, false, {"is not issued for this host name"}, {"OXEL_CA_FILE"}},
        {{QSslError::HostNameMismatch, QSslError::CertificateExpired}, false,
         {"not issued for this host name; the server's certificate has expired"}, {}},
        {{}, false, {"the TLS handshake failed."}, {"OXEL_CA_FILE"}},
    };
    for (const Case& c : cases) {
        QList<QSslError> errors;
        for (QSslError::SslError e : c.errors)
            errors << QSslError(e);
        const std::string text = Http::tlsFailureMessage(errors, c.caFileUnreadable);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.rfind("The secure connection to the server failed: ", 0), 0u);
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << part;
        for (const std::string& part : c.saysNot)
            EXPECT_EQ(text.find(part), std::string::npos) << part;
    }
}

TEST(HttpTlsSource, NoCodePathIgnoresTlsErrors)
{
    // A plain text search, so either word fails the test even inside a comment or a string. Paths
    // with "/tests/" are skipped because this file itself contains both words; "/build" matches
    // every path with a part that begins that way.
    QDirIterator it(QString(OXEL_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains("/build") || path.contains("/tests/"))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains("ignoreSslErrors")) << path.toStdString();
        EXPECT_FALSE(text.contains("VerifyNone")) << path.toStdString();
        ++scanned;
    }
    // A wrong source folder would yield no files and let the loop pass without having checked
    // anything.
    EXPECT_GT(scanned, 0);
}

// The proxy comes from the settings only.
TEST_F(HttpFixture, ProxyIsUsedOnlyWhenConfigured)
{
    testserver::TestServer proxy;
    ASSERT_TRUE(proxy.start(testserver::TestServer::Mode::Http));
    struct Case
    {
        std::string url;
        int port;
        bool viaProxy;
    };
    // A proxy needs both a host and a port: port 0 or an empty host means a direct connection.
    const Case cases[] = {
        {"127.0.0.1", proxy.port(), true},
        {"127.0.0.1", 0, false},
        {"", proxy.port(), false},
    };
    // Whatever the environment says.
    qputenv("http_proxy", QString("http://127.0.0.1:%1").arg(proxy.port()).toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + ":" + std::to_string(c.port));
        // Both servers live through all the cases, so the counts must start from zero in each.
        proxy.clearRequests();
        runtime.clearRequests();
        g_settings.proxy_url = c.url;
        g_settings.proxy_port = c.port;
        Http::HttpConnectionManager manager;
        manager.SetHostUrl(runtime.host(), runtime.port());
        QSignalSpy done(&manager, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted);
        QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
        // Both servers give the same answer, so the request succeeds by either route and only the
        // counts tell which one it took.
        proxy.setDefaultReply(testserver::CannedReply::json(R"({"all_audits":[]})"));
        runtime.setDefaultReply(testserver::CannedReply::json(R"({"all_audits":[]})"));
        manager.SendRequest(Http::RequestType::GetAudits);
        ASSERT_TRUE(waitForAny({&done, &errors}));
        EXPECT_EQ(done.count(), 1);
        if (c.viaProxy) {
            ASSERT_EQ(proxy.requestCount(), 1);
            EXPECT_EQ(runtime.requestCount(), 0);
            // A client that talks to an HTTP proxy puts the full URL in the request line, where a
            // direct request has only the path.
            EXPECT_EQ(proxy.lastRequest().target,
                      QString("http://127.0.0.1:%1/get_audits").arg(runtime.port()).toUtf8());
        } else {
            // http_proxy names this very server, so a request here would mean that the environment
            // had been followed.
            EXPECT_EQ(proxy.requestCount(), 0);
            EXPECT_EQ(runtime.requestCount(), 1);
        }
    }
    // The fixture's TearDown does not restore this variable.
    qunsetenv("http_proxy");
}
