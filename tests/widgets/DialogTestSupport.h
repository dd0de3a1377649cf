#pragma once
#include "tests/support/ThreadCpuTime.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Runs `action` once the event loop of a modal exec() has started.
inline void later(std::function<void()> action, int ms = 0)
{
    QTimer::singleShot(ms, std::move(action));
}

// Runs `action` once `widget` shows: for runs that process pending events
// before their modal loop starts, where a plain zero timer would fire early.
inline void whenShown(QWidget* widget, std::function<void()> action)
{
    auto* poll = new QTimer();
    poll->setInterval(2);
    // The widget may be deleted before it ever shows: then nothing runs.
    QObject::connect(poll, &QTimer::timeout, [poll, guard = QPointer<QWidget>(widget), action] {
        if (!guard) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (!guard->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start();
}

// A named child, failing the test when it is missing.
template <typename T>
T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline void clickChild(const QObject* parent, const char* name)
{
    if (auto* button = child<QAbstractButton>(parent, name))
        button->click();
}

// The bool arguments a lock signal carried, in order.
inline std::vector<bool> lockStates(const QSignalSpy& spy)
{
    std::vector<bool> states;
    for (const QList<QVariant>& args : spy)
        states.push_back(args.at(0).toBool());
    return states;
}

// Keeps the event loop running until `done` holds or the time runs out.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > qint64(timeoutMs) * kSanitizerTimeScale)
            return false;
        QTest::qWait(5);
    }
    return true;
}
