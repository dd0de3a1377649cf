#pragma once
#include "audit/AuditModals.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "tests/support/TestDir.h"
#include "tests/testserver/TestServer.h"
#include "tests/widgets/DialogTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

// The login token the tests hold: no request to the runtime may carry it.
inline constexpr const char* kTestToken = "Bearer login-token-of-the-main-server";

// A fresh working folder, the runtime played by the test server over plain
// HTTP (audit API and disk guard on the same port), a signed-in user, and
// the modal hooks cleared.
class AuditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_settings = AppSettings{};
        LoginState.clear();
        LoginState.token = kTestToken;
        LoginState.user_name = "tester";
        LoginState.user_key = "user-key-1";
        Http::forceReplySuccess = false;
        audit::modalHooks() = audit::ModalHooks{};
        ASSERT_TRUE(runtime.start(testserver::TestServer::Mode::Http));
        g_settings.audit_url = "127.0.0.1";
        g_settings.audit_port = runtime.port();
        g_settings.disk_guard_port = runtime.port();
    }
    void TearDown() override
    {
        audit::modalHooks() = audit::ModalHooks{};
        for (const testserver::RecordedRequest& r : runtime.requests())
            EXPECT_FALSE(r.hasHeader("Authorization")) << "token sent to the runtime: " << r.target.constData();
    }

    // A reply in the runtime's envelope with that content.
    static QByteArray content(const QByteArray& json) { return R"({"result":"succeed","content":)" + json + "}"; }

    int count(const QString& path) const
    {
        int n = 0;
        for (const auto& r : runtime.requests())
            if (r.path == path)
                ++n;
        return n;
    }
    QList<testserver::RecordedRequest> requestsTo(const QString& path) const
    {
        QList<testserver::RecordedRequest> out;
        for (const auto& r : runtime.requests())
            if (r.path == path)
                out.append(r);
        return out;
    }
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : runtime.requests())
            out.append(r.path);
        return out;
    }

    ScopedWorkDir work;
    testserver::TestServer runtime;
};

inline QJsonObject jsonObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

inline QByteArray readTestData(const QString& name)
{
    QFile f(QStringLiteral(OXEL_SOURCE_DIR "/tests/audit/data/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The first argument of every emission of a spy on a QString signal.
inline QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toString());
    return out;
}
