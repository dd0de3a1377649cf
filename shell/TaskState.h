#pragma once
#include "shell/ShellState.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

// The server tasks of the signed-in user that the screens start and follow,
// and the process-wide values that tell the other screens about them. GUI
// thread only.

class QObject;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_train_gui {
class ScreenNotices;
}

// A remote task of this user runs: trainings, predictions, pipeline runs and
// GenAI tasks are refused meanwhile. It is what the screens' shares say
// together (setTaskRunning), so one screen's end never clears another's task.
extern bool activeTaskRunning;
// The training screen follows a job (a training or a prediction); other
// screens refuse pipelines and GenAI tasks meanwhile.
extern bool jobInProgress;

// The screen's task holds (running) or gives back its share of
// activeTaskRunning.
void setTaskRunning(UserTaskOwner owner, bool running);
bool taskRunningFor(UserTaskOwner owner);

// The log-out: no task of the user is followed any more, whichever screen
// started it and whether or not that screen was ever built. No share is left,
// activeTaskRunning and jobInProgress are false, currentTaskKey is empty and
// no quit mark stays.
void endTasksOfTheUser();

// A new client in place of client (owned by owner): each task asks on a
// client of its own, so what comes back on it is that task's; the requests
// of the old one end without a signal.
Http::HttpConnectionManager* renewClient(Http::HttpConnectionManager*& client, QObject* owner);
// The client goes; its requests end without a signal. Safe inside one of its
// own signals.
void dropClient(Http::HttpConnectionManager*& client);

// The window lock as the jobs hold it: locked while any holder holds it.
// Each holder takes and gives back only its own hold. GUI thread only.
namespace windowlock {
// Takes (on) or gives back the holder's hold; the listener hears every
// change of the window's state.
void hold(const void* holder, bool on);
bool holds(const void* holder);
bool held();
// The log-out: no job of the user holds the window any more.
void releaseAll();
// The main window's overlay follows this.
void setListener(std::function<void(bool locked)> listener);
// The holder that asks for the lock while the lock signal is emitted (a
// task's own share), or null.
const void* askingHolder();
} // namespace windowlock

// The notices the jobs keep in sight (a task's share: until it hides it), in
// the order they were shown. When the notice in sight goes, the window puts
// back the latest one still kept: while jobs hold the window, the notice in
// sight is one of a job that still holds it. GUI thread only.
class KeptNotices
{
public:
    // Keeps the holder's notice (in place of its earlier one) as the latest;
    // show puts it back in sight.
    void keep(const void* holder, std::function<void()> show);
    void drop(const void* holder);
    bool keeps(const void* holder) const;
    // Puts the latest kept notice back in sight and answers its holder, or
    // null when none is kept.
    const void* showLatest() const;
    void clear() { m_notices.clear(); }

private:
    std::vector<std::pair<const void*, std::function<void()>>> m_notices;
};

namespace oxel_train_gui {

// What one task has taken of the window: the lock and a notice that stays
// until it is hidden. The task's end gives back exactly that, so a job that
// has ended neither unlocks the window under another job nor hides another's
// notice.
class TaskWindowShare
{
public:
    explicit TaskWindowShare(ScreenNotices* notices) : m_notices(notices) {}
    ~TaskWindowShare();
    TaskWindowShare(const TaskWindowShare&) = delete;
    TaskWindowShare& operator=(const TaskWindowShare&) = delete;

    void lock(bool on);
    bool holdsLock() const { return m_locked; }
    // A notice of the task until it is hidden or replaced (duration -1).
    void notice(const QString& text, bool progress = true);
    // A progress notice of the task (ScreenNotices' percentage form).
    void percentage(const QString& status, float fraction, int type);
    void hideNotice();
    bool noticeShown() const { return m_noticeShown; }
    // The end: the lock and the notice go, if the task still has them.
    void release();

private:
    ScreenNotices* m_notices;
    bool m_locked = false;
    bool m_noticeShown = false;
};

} // namespace oxel_train_gui
