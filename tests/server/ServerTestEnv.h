#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/ThreadCpuTime.h"

// The test servers started by scripts/test export where they listen. A test
// that finds no server fails.
inline QString requiredEnv(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        ADD_FAILURE() << name << " is not set: the test servers are not running (use scripts/test)";
    return value;
}

// Runs the event loop until the condition holds or the time (wider under
// the sanitizers) is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > qint64(timeoutMs) * kSanitizerTimeScale)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
