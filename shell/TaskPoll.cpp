/*
 * Asks the server for the pending tasks, one request at a time, and tells the owner the result.
 * send() connects the handlers when it creates a client, and later polls reuse both until
 * restart() drops the client. ListedTask is independent of the polling and judges from successive
 * lists whether a task has gone.
 */
#include "shell/TaskPoll.h"

#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "shell/TaskState.h"

TaskPoll::TaskPoll(QObject* owner, ListHandler onList, FailureHandler onFailure)
    : m_owner(owner), m_onList(std::move(onList)), m_onFailure(std::move(onFailure))
{
}

TaskPoll::~TaskPoll()
{
    dropClient(m_client);
}

void TaskPoll::restart()
{
    dropClient(m_client);
    m_inFlight = false;
    m_failureTold = false;
}

void TaskPoll::send()
{
    if (m_inFlight)
        return;
    if (!m_client) {
        // Connecting only together with a new client keeps the handlers from piling up with every
        // poll.
        renewClient(m_client, m_owner);
        QObject::connect(m_client, &Http::HttpConnectionManager::SignalGetPendingTasksCompleted, m_owner,
                         [this](const std::vector<Http::DtoPendingTask>& list) {
                             // Cleared before the handler runs, so the handler may call send()
                             // again at once.
                             m_inFlight = false;
                             m_failureTold = false;
                             m_onList(list);
                         });
        QObject::connect(m_client, &Http::HttpConnectionManager::SignalErrorOccured, m_owner,
                         [this](const std::string& message) {
                             m_inFlight = false;
                             // Read before the flag is set: of three failures in a row only the
                             // first passes true, and a list that gets through starts the count
                             // anew.
                             const bool first = !m_failureTold;
                             m_failureTold = true;
                             m_onFailure(message, first);
                         });
    }
    m_inFlight = true;
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetPendingTasks, QByteArray(), QByteArray::fromStdString(LoginState.token));
}

int ListedTask::place(const std::vector<Http::DtoPendingTask>& list, const std::string& key)
{
    int position = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].key == key)
            position = int(i);
    // Left out once gives 1 and the task still counts as present; left out again gives 2 and
    // gone() is true. Being found in between sets it back to 0.
    m_missing = position == -1 ? m_missing + 1 : 0;
    return position;
}
