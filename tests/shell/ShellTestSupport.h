#pragma once
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/ThreadCpuTime.h"
#include "shell/MainWindow.h"
#include "shell/ShellState.h"
#include "widgets/wxDialogQuestionBox.h"

// Runs the event loop until `done` holds or the time (wider under the
// sanitizers) is up.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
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

// Clicks the named button of `widget` as soon as it shows (the modal loop
// of a question has started by then).
inline void clickWhenShown(QWidget* widget, const char* buttonName)
{
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, widget, buttonName] {
        if (!widget->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        if (auto* button = widget->findChild<QAbstractButton*>(QString::fromLatin1(buttonName)))
            button->click();
    });
    poll->start();
}

// Keeps the main window's start-up checks quiet: plenty of room and no
// updater, unless a test says otherwise.
class ShellEnvironment
{
public:
    ShellEnvironment()
    {
        setAvailableStorageBytesForTests(10'000'000'000LL);
        setUpdaterFolderForTests(m_emptyFolder.path());
        clearUserTasks();
        applicationQuitting = false;
        m_quits = 0;
        oxel_train_gui::MainWindow::setQuitFunctionForTests([this] { ++m_quits; });
    }
    ~ShellEnvironment()
    {
        oxel_train_gui::MainWindow::setQuitFunctionForTests(nullptr);
        setActiveSessionReader(nullptr);
    }
    int quits() const { return m_quits; }
    QString emptyFolder() const { return m_emptyFolder.path(); }

private:
    QTemporaryDir m_emptyFolder;
    int m_quits = 0;
};
