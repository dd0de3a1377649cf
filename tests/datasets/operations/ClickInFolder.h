#pragma once
#include "tests/support/ThreadCpuTime.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

// Clicks the button with the working folder switched to folder (for a
// folder where nothing can be made), waits up to 5 s for the first notice
// and switches back.
inline void clickInFolderUntilNotice(QAbstractButton* button, const QString& folder, QSignalSpy& notices)
{
    const QString work = QDir::currentPath();
    if (!QDir::setCurrent(folder))
        return;
    button->click();
    QElapsedTimer t;
    t.start();
    while (notices.isEmpty() && t.elapsed() < 5000 * kSanitizerTimeScale)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QDir::setCurrent(work);
}
