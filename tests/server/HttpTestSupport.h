#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "tests/support/TestDir.h"
#include "tests/testserver/TestCertificates.h"
#include "tests/testserver/TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh working folder, a test CA, an HTTPS "main server" and an HTTP
// "runtime server", and the settings pointing at the main one.
class HttpFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedSettings = g_settings;
        g_settings = AppSettings{};
        LoginState.clear();
        Http::forceReplySuccess = false;
        Http::plainHttpMainServerConfirmed = false;
        Http::setTokenServerUrl(QString());
        qunsetenv(Http::kCaFileVariable);
        ASSERT_TRUE(runtime.start(testserver::TestServer::Mode::Http));
        if (!wantsMainServer())
            return;
        QString error;
        ASSERT_TRUE(certs.create(work.file("certs"), &error)) << error.toStdString();
        ASSERT_TRUE(main.start(testserver::TestServer::Mode::Https, certs.serverCertFile, certs.serverKeyFile));
        g_settings.base_url = "127.0.0.1";
        g_settings.base_port = main.port();
    }
    // Runtime-only tests skip making certificates.
    virtual bool wantsMainServer() const { return true; }
    // The next test in the process finds the settings, the login and the
    // server flags as they were, not this test's servers.
    void TearDown() override
    {
        qunsetenv(Http::kCaFileVariable);
        g_settings = m_savedSettings;
        LoginState.clear();
        Http::forceReplySuccess = false;
        Http::plainHttpMainServerConfirmed = false;
        Http::setTokenServerUrl(QString());
    }

    void trustTestCa() { qputenv(Http::kCaFileVariable, certs.caFile.toUtf8()); }

    ScopedWorkDir work;
    testserver::TestCertificates certs;
    testserver::TestServer runtime;
    testserver::TestServer main;
    AppSettings m_savedSettings;
};

// The HTTP time-out for one test (seconds, as the variable takes them);
// managers made while it lives use it.
class ScopedHttpTimeout
{
public:
    explicit ScopedHttpTimeout(const char* seconds) { qputenv(Http::kRequestTimeoutVariable, seconds); }
    ~ScopedHttpTimeout() { qunsetenv(Http::kRequestTimeoutVariable); }
    ScopedHttpTimeout(const ScopedHttpTimeout&) = delete;
    ScopedHttpTimeout& operator=(const ScopedHttpTimeout&) = delete;
};

// An environment variable for one test; managers made while it lives use it.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
};

// The completion signal of the manager with this name.
inline QMetaMethod managerSignal(const char* name)
{
    const QMetaObject& mo = Http::HttpConnectionManager::staticMetaObject;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Signal && m.name() == name)
            return m;
    }
    return QMetaMethod();
}

// Runs the event loop until one of the spies has count signals.
inline bool waitForAny(std::initializer_list<QSignalSpy*> spies, int timeoutMs = 10000, int count = 1)
{
    QDeadlineTimer deadline(qint64(timeoutMs) * kSanitizerTimeScale);
    while (!deadline.hasExpired()) {
        for (QSignalSpy* s : spies)
            if (s->count() >= count)
                return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

inline void spinEvents(int ms)
{
    QDeadlineTimer deadline(qint64(ms) * kSanitizerTimeScale);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline std::string errorText(const QSignalSpy& spy, int i = 0)
{
    return spy.at(i).at(0).value<std::string>();
}
