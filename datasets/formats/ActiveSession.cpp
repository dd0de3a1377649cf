/*
 * Keeps the active session in one function-local static behind a function-local mutex, both made
 * on first use. Readers get copies made under the lock, so key and name come from the same call to
 * the setter.
 */
#include "datasets/formats/ActiveSession.h"

#include <mutex>

namespace {

std::mutex& sessionMutex()
{
    static std::mutex m;
    return m;
}

ActiveSession& current()
{
    static ActiveSession s;
    return s;
}

} // namespace

ActiveSession activeSession()
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    return current();
}

std::string activeSessionKey()
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    return current().key;
}

void setActiveSession(const std::string& key, const std::string& name)
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    current() = ActiveSession{key, name};
}

void clearActiveSession()
{
    // Goes through the setter, which takes the mutex itself; locking here as well would deadlock,
    // as std::mutex is not recursive.
    setActiveSession(std::string(), std::string());
}
