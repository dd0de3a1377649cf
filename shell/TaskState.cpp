#include "shell/TaskState.h"

#include "core/SharedConstants.h"
#include "server/HttpClient.h"
#include "shell/ScreenNotices.h"

bool activeTaskRunning = false;
bool jobInProgress = false;

namespace {
unsigned g_taskShares = 0;
} // namespace

void setTaskRunning(UserTaskOwner owner, bool running)
{
    const unsigned bit = static_cast<unsigned>(owner);
    if (running)
        g_taskShares |= bit;
    else
        g_taskShares &= ~bit;
    activeTaskRunning = g_taskShares != 0;
}

bool taskRunningFor(UserTaskOwner owner)
{
    return (g_taskShares & static_cast<unsigned>(owner)) != 0;
}

void endTasksOfTheUser()
{
    g_taskShares = 0;
    activeTaskRunning = false;
    jobInProgress = false;
    currentTaskKey.clear();
    clearUserTasks();
}

Http::HttpConnectionManager* renewClient(Http::HttpConnectionManager*& client, QObject* owner)
{
    dropClient(client);
    client = new Http::HttpConnectionManager();
    client->setParent(owner);
    return client;
}

void dropClient(Http::HttpConnectionManager*& client)
{
    if (!client)
        return;
    client->disconnect();
    client->deleteLater();
    client = nullptr;
}

namespace oxel_train_gui {

void TaskWindowShare::lock(bool on)
{
    m_locked = on;
    m_notices->lock(on);
}

void TaskWindowShare::notice(const QString& text, bool progress)
{
    m_noticeShown = true;
    emit m_notices->signalDisplayNotification(text, progress, -1, QString());
}

void TaskWindowShare::percentage(const QString& status, float fraction, int type)
{
    m_noticeShown = true;
    emit m_notices->signalDisplayNotificationWithPercentage(status, QString(), fraction, type);
}

void TaskWindowShare::hideNotice()
{
    m_noticeShown = false;
    m_notices->hide();
}

void TaskWindowShare::release()
{
    if (m_noticeShown)
        hideNotice();
    if (m_locked)
        lock(false);
}

} // namespace oxel_train_gui
