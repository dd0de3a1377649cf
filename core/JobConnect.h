#pragma once
#include "core/LoginState.h"

#include <QMetaObject>
#include <QObject>

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// Connects a request signal of the GUI side to a job slot of a worker that
// lives on a thread of its own. The signed-in user's key is taken on the
// emitting (GUI) thread when the job is asked for, the arguments are copied,
// and the slot runs queued on the worker's thread inside a JobUserScope: the
// rows the job writes carry that key, and the worker never reads LoginState.
// The worker must outlive every emission (its owner stops the thread before
// the request signal can come again).
template <typename Sender, typename SignalClass, typename... SignalArgs, typename Worker, typename WorkerClass,
          typename... SlotArgs>
QMetaObject::Connection connectJob(Sender* sender, void (SignalClass::*signal)(SignalArgs...), Worker* worker,
                                   void (WorkerClass::*slot)(SlotArgs...))
{
    static_assert(sizeof...(SignalArgs) == sizeof...(SlotArgs), "the job slot takes the signal's arguments");
    return QObject::connect(sender, signal, sender, [worker, slot](SignalArgs... args) {
        auto values = std::make_tuple(std::decay_t<SignalArgs>(args)...);
        std::string user = LoginState.user_key;
        QMetaObject::invokeMethod(
            worker,
            [worker, slot, user = std::move(user), values = std::move(values)]() mutable {
                const JobUserScope scope(user);
                std::apply([worker, slot](auto&... a) { (worker->*slot)(a...); }, values);
            },
            Qt::QueuedConnection);
    });
}
