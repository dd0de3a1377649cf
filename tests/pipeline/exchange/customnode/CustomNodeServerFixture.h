#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "tests/storage/SessionStoreFixture.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "tests/testserver/TestCertificates.h"
#include "tests/testserver/TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

// A fresh store and working folder, and the project's HTTPS test server as
// the main server, signed in with a token.
class CustomNodeServerTest : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        m_savedSettings = g_settings;
        g_settings = AppSettings{};
        Http::plainHttpMainServerConfirmed = false;
        Http::setTokenServerUrl(QString());
        QString error;
        ASSERT_TRUE(certs.create(dir.file("certs"), &error)) << error.toStdString();
        ASSERT_TRUE(server.start(testserver::TestServer::Mode::Https, certs.serverCertFile, certs.serverKeyFile));
        qputenv(Http::kCaFileVariable, certs.caFile.toUtf8());
        g_settings.base_url = "127.0.0.1";
        g_settings.base_port = server.port();
        LoginState.token = "token-7";
    }
    void TearDown() override
    {
        qunsetenv(Http::kCaFileVariable);
        LoginState.clear();
        // The next test in the process does not find this test's server.
        g_settings = m_savedSettings;
        Http::plainHttpMainServerConfirmed = false;
        Http::setTokenServerUrl(QString());
        SessionStoreTest::TearDown();
    }
    AppSettings m_savedSettings;

    // Runs the event loop until the condition holds or the time ran out.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(qint64(timeoutMs) * kSanitizerTimeScale);
        while (!deadline.hasExpired()) {
            if (condition())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }
    static void spin(int ms)
    {
        QDeadlineTimer deadline(qint64(ms) * kSanitizerTimeScale);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QList<testserver::RecordedRequest> requestsTo(const QString& path) const
    {
        QList<testserver::RecordedRequest> out;
        for (const testserver::RecordedRequest& r : server.requests())
            if (r.path == path)
                out.append(r);
        return out;
    }
    static QJsonObject bodyOf(const testserver::RecordedRequest& r)
    {
        return QJsonDocument::fromJson(r.body).object();
    }

    // Notification texts a page emitted, in order.
    static QStringList noticeTexts(const QSignalSpy& spy)
    {
        QStringList out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).toString();
        return out;
    }

    testserver::TestCertificates certs;
    testserver::TestServer server;
};

// A button of the wizard's own footer, not of a wizard inside one of its pages.
inline QPushButton* footerButton(QWidget* wizard, const char* name)
{
    for (QPushButton* b : wizard->findChildren<QPushButton*>(QLatin1String(name)))
        if (b->window() == wizard)
            return b;
    return nullptr;
}

inline bool lastFlag(const QSignalSpy& spy)
{
    return !spy.isEmpty() && spy.last().at(0).toBool();
}
