#include "core/LoginState.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>

LoginStateRecord LoginState;

namespace {
thread_local const std::string* t_jobUserKey = nullptr;
} // namespace

std::string rowUserKey()
{
    if (t_jobUserKey)
        return *t_jobUserKey;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // A worker that was not handed its job's user: said once, so the
        // job that forgot it is found.
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            qWarning() << "A row is written off the GUI thread without its job's user";
    }
    return LoginState.user_key;
}

JobUserScope::JobUserScope(std::string userKey) : m_outer(t_jobUserKey), m_userKey(std::move(userKey))
{
    t_jobUserKey = &m_userKey;
}

JobUserScope::~JobUserScope()
{
    t_jobUserKey = m_outer;
}
