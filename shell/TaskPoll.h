#pragma once
#include "server/DtoModels.h"

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace Http {
class HttpConnectionManager;
}

// The pending-task polls of a followed task: one at a time, on a client of
// that task, so that a list answers the poll of the task that asked for it
// and a list asked for by an earlier task never comes. A failed poll (an
// error, no answer, a reply that is no list) leaves the task followed.
// GUI thread only.
class TaskPoll
{
public:
    using ListHandler = std::function<void(const std::vector<Http::DtoPendingTask>&)>;
    // first: the first failure since the last poll that got through; only
    // that one is worth telling.
    using FailureHandler = std::function<void(const std::string& message, bool first)>;

    TaskPoll(QObject* owner, ListHandler onList, FailureHandler onFailure);
    ~TaskPoll();
    TaskPoll(const TaskPoll&) = delete;
    TaskPoll& operator=(const TaskPoll&) = delete;

    // A new task (or none): what the earlier polls had on their way ends
    // without a signal.
    void restart();
    // Asks for the list unless a poll is still on its way.
    void send();
    bool inFlight() const { return m_inFlight; }

private:
    QObject* m_owner;
    ListHandler m_onList;
    FailureHandler m_onFailure;
    Http::HttpConnectionManager* m_client = nullptr;
    bool m_inFlight = false;
    bool m_failureTold = false;
};

// Where the followed task stands in the pending lists. A task that has just
// ended leaves the list at about the time its finished message goes out, and
// either may come first: a task missing from one list counts as gone only
// when the next list leaves it out too (or when its abort was taken).
class ListedTask
{
public:
    // The task's place in the list (-1: not in it); counts the lists in a
    // row that leave it out.
    int place(const std::vector<Http::DtoPendingTask>& list, const std::string& key);
    // Left out of the last two lists.
    bool gone() const { return m_missing >= 2; }
    void reset() { m_missing = 0; }

private:
    int m_missing = 0;
};
