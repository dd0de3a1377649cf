/*
 * Keeps the process-wide record of what the user's tasks hold: bits for the running tasks, a set
 * of window-lock holders and an ordered list of kept notices. TaskWindowShare asks for the lock
 * and its notices through ScreenNotices and marks itself as the asking holder meanwhile, so code
 * run directly by the signal can tell whose request it is.
 */
#include "shell/TaskState.h"

#include "core/SharedConstants.h"
#include "server/HttpClient.h"
#include "shell/ScreenNotices.h"

#include <algorithm>
#include <set>

bool activeTaskRunning = false;
bool jobInProgress = false;

namespace {
unsigned g_taskShares = 0;
} // namespace

void setTaskRunning(UserTaskOwner owner, bool running)
{
    // The owner's value serves as a bit mask: with shares 3, ending owner 1 leaves 2, so
    // activeTaskRunning stays true.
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
    // Disconnecting first keeps late signals of the old client from reaching anyone. deleteLater
    // leaves the object alive until control is back in the event loop, so a slot of its own signal
    // may call this.
    client->disconnect();
    client->deleteLater();
    client = nullptr;
}

namespace windowlock {

namespace {
std::set<const void*>& holders()
{
    static std::set<const void*> set;
    return set;
}
std::function<void(bool)>& listener()
{
    static std::function<void(bool)> f;
    return f;
}
const void* g_asking = nullptr;
} // namespace

void hold(const void* holder, bool on)
{
    const bool before = held();
    if (on)
        holders().insert(holder);
    else
        holders().erase(holder);
    // Each take is reported, even when the window is already locked; a give-back only when it
    // empties the set. A on, B on, A off, B off gives true, true, nothing, false.
    if (listener() && (before != held() || on))
        listener()(held());
}

bool holds(const void* holder)
{
    return holders().count(holder) != 0;
}

bool held()
{
    return !holders().empty();
}

void releaseAll()
{
    holders().clear();
    if (listener())
        listener()(false);
}

void setListener(std::function<void(bool)> f)
{
    listener() = std::move(f);
}

const void* askingHolder()
{
    return g_asking;
}

} // namespace windowlock

void KeptNotices::keep(const void* holder, std::function<void()> show)
{
    // Dropping first keeps one entry per holder and moves it to the end: A, B, then A again gives
    // B, A.
    drop(holder);
    m_notices.emplace_back(holder, std::move(show));
}

void KeptNotices::drop(const void* holder)
{
    m_notices.erase(std::remove_if(m_notices.begin(), m_notices.end(),
                                   [holder](const auto& kept) { return kept.first == holder; }),
                    m_notices.end());
}

bool KeptNotices::keeps(const void* holder) const
{
    return std::any_of(m_notices.begin(), m_notices.end(), [holder](const auto& kept) { return kept.first == holder; });
}

const void* KeptNotices::showLatest() const
{
    if (m_notices.empty())
        return nullptr;
    m_notices.back().second();
    return m_notices.back().first;
}

namespace oxel_train_gui {

TaskWindowShare::~TaskWindowShare()
{
    // The address of a destroyed share left in the set would keep the window locked.
    if (windowlock::holds(this))
        windowlock::hold(this, false);
}

namespace {
// The signals still go out for whoever listens to the screen; the window
// counts what they ask for as this task's own.
class AskingAs
{
public:
    // The outer holder is saved before it is replaced, so a nested request puts it back when it
    // ends.
    explicit AskingAs(const void* holder) : m_outer(windowlock::g_asking) { windowlock::g_asking = holder; }
    ~AskingAs() { windowlock::g_asking = m_outer; }

private:
    const void* m_outer;
};
} // namespace

void TaskWindowShare::lock(bool on)
{
    m_locked = on;
    AskingAs as(this);
    m_notices->lock(on);
}

void TaskWindowShare::notice(const QString& text, bool progress)
{
    m_noticeShown = true;
    AskingAs as(this);
    emit m_notices->signalDisplayNotification(text, progress, -1, QString());
}

void TaskWindowShare::percentage(const QString& status, float fraction, int type)
{
    m_noticeShown = true;
    AskingAs as(this);
    emit m_notices->signalDisplayNotificationWithPercentage(status, QString(), fraction, type);
}

void TaskWindowShare::hideNotice()
{
    m_noticeShown = false;
    // Hides the notice only while it is still this task's.
    AskingAs as(this);
    m_notices->hide();
}

void TaskWindowShare::release()
{
    // Both calls clear their flag, so a second release does nothing.
    if (m_noticeShown)
        hideNotice();
    if (m_locked)
        lock(false);
}

} // namespace oxel_train_gui
