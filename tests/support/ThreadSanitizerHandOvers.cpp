#include "tests/support/ThreadSanitizerHandOvers.h"

#if !defined(__SANITIZE_THREAD__)
void tellThreadSanitizerOfQtHandOvers() {}
#else
#include <QEvent>
#include <QObject>
#include <QDeadlineTimer>
#include <QFutureInterface>
#include <QRunnable>
#include <QThread>
#include <QVariant>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <cstdarg>
#include <dlfcn.h>
#include <functional>
#include <linux/futex.h>
#include <sys/syscall.h>

// The distribution's Qt 5.15 and GLib are not built with ThreadSanitizer.
// The sanitizer sees their calls into the C library (pthread, read, write)
// but not their own atomics: their mutexes, the event queues, the queued
// calls and the thread pool's queue hand data from one thread to another
// without the sanitizer knowing, and it would take every such hand-over for
// a race. These wrappers stand where those hand-overs begin and end, in
// functions the test program can stand in for (the libraries call them
// through the dynamic linker, or our own code calls them), and mark a release
// at the start of a hand-over and an acquire at its end. The test programs
// export them (see scripts/test), so the libraries find these first.

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

namespace {

// Released by every signal emission and every wake of an event loop,
// acquired before every event: a queued delivery carries what the sending
// thread did before.
// Coarser than Qt's per-receiver ordering (any signal orders against any
// later event), the price of not seeing Qt's event queue.
char signalsEmitted;
// Released by every task given to a thread pool, acquired as a task starts.
char poolTasks;
// Released as a thread's event loop goes at its end, acquired when a wait
// for a thread returns.
char threadsEnded;

template <class F>
F next(const char* name, const char* version = nullptr)
{
    return reinterpret_cast<F>(version ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name));
}

// Runs the task it was given once the hand-over is acquired.
class AcquiringRunnable : public QRunnable
{
public:
    explicit AcquiringRunnable(QRunnable* task) : m_task(task) { setAutoDelete(true); }
    void run() override
    {
        __tsan_acquire(&poolTasks);
        QRunnable* task = m_task;
        const bool deleteTask = task->autoDelete();
        task->run();
        if (deleteTask)
            delete task;
    }

private:
    QRunnable* m_task;
};

// A wait for a thread that returns true: what the thread did happens before.
bool acquireIfFinished(QThread* thread, bool finished)
{
    if (finished) {
        __tsan_acquire(thread);
        __tsan_acquire(&threadsEnded);
    }
    return finished;
}

bool acquireBeforeEvent(void** data)
{
    auto* receiver = static_cast<QObject*>(data[0]);
    __tsan_acquire(receiver);
    __tsan_acquire(&signalsEmitted);
    return false; // the event goes on as usual
}

} // namespace

void tellThreadSanitizerOfQtHandOvers()
{
    QInternal::registerCallback(QInternal::EventNotifyCallback, acquireBeforeEvent);
}

// The sanitizer, told to overlook what the uninstrumented libraries do
// (ignore_noninstrumented_modules, so that Qt's copies and frees of its own
// memory are not taken for races), overlooks their pthread calls too: the
// wait conditions behind QThread::wait, QWaitCondition and QSemaphore. Called
// through these, the sanitizer sees the calls come from the test program.
#define OXEL_FORWARD(ret, name, params, args)                                                               \
    extern "C" ret name params                                                                              \
    {                                                                                                       \
        using Fn = ret(*) params;                                                                           \
        static std::atomic<Fn> real{nullptr};                                                               \
        Fn f = real.load(std::memory_order_acquire);                                                        \
        if (!f) {                                                                                           \
            f = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, #name));                                              \
            real.store(f, std::memory_order_release);                                                       \
        }                                                                                                   \
        return f args;                                                                                      \
    }
OXEL_FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
OXEL_FORWARD(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
OXEL_FORWARD(int, pthread_mutex_unlock, (pthread_mutex_t * m), (m))
OXEL_FORWARD(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
OXEL_FORWARD(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t),
             (c, m, t))
OXEL_FORWARD(int, pthread_cond_signal, (pthread_cond_t * c), (c))
OXEL_FORWARD(int, pthread_cond_broadcast, (pthread_cond_t * c), (c))
#undef OXEL_FORWARD

// Qt's mutexes and GLib's locks sleep and wake on futexes through syscall():
// a wake releases the futex word, a return from a wait acquires it.
extern "C" long syscall(long number, ...)
{
    using Syscall = long (*)(long, ...);
    static const Syscall real = next<Syscall>("syscall");
    va_list list;
    va_start(list, number);
    long a[6];
    for (long& arg : a)
        arg = va_arg(list, long);
    va_end(list);
    if (number != SYS_futex)
        return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    void* word = reinterpret_cast<void*>(a[0]);
    const int op = int(a[1]) & FUTEX_CMD_MASK;
    if (op == FUTEX_WAKE || op == FUTEX_WAKE_BITSET || op == FUTEX_WAKE_OP || op == FUTEX_REQUEUE
        || op == FUTEX_CMP_REQUEUE)
        __tsan_release(word);
    const long result = real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET) {
        const int error = errno;
        __tsan_acquire(word);
        errno = error;
    }
    return result;
}

// Every signal our code emits (moc's code calls this).
extern "C" void activateSignal(QObject* sender, const QMetaObject* meta, int index, void** argv) __asm__(
    "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
extern "C" void activateSignal(QObject* sender, const QMetaObject* meta, int index, void** argv)
{
    using Activate = void (*)(QObject*, const QMetaObject*, int, void**);
    static const Activate real = next<Activate>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv", "Qt_5");
    __tsan_release(&signalsEmitted);
    real(sender, meta, index, argv);
}

// Qt wakes a thread's event loop after it has queued an event for it (a
// queued signal's arguments are copied before): the wake releases what the
// sender did up to then.
extern "C" void g_main_context_wakeup(void* context)
{
    using Wakeup = void (*)(void*);
    static const Wakeup real = next<Wakeup>("g_main_context_wakeup");
    __tsan_release(&signalsEmitted);
    real(context);
}

// A QThread's end destroys its event loop (and so lets go of its GLib
// context) after the objects deleted at its end are gone and just before it
// lets its waiters go: what the thread did up to then happens before a wait
// for it returns.
extern "C" void g_main_context_unref(void* context)
{
    using Unref = void (*)(void*);
    static const Unref real = next<Unref>("g_main_context_unref");
    __tsan_release(&threadsEnded);
    real(context);
}

// A functor queued to an object (QMetaObject::invokeMethod): released on the
// receiver, which the event's delivery acquires.
extern "C" bool invokeFunctor(QObject* object, void* slot, int type, void* ret) __asm__(
    "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
extern "C" bool invokeFunctor(QObject* object, void* slot, int type, void* ret)
{
    using Invoke = bool (*)(QObject*, void*, int, void*);
    static const Invoke real = next<Invoke>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv", "Qt_5");
    if (object)
        __tsan_release(object);
    return real(object, slot, type, ret);
}

// A call queued by name.
bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4, QGenericArgument a5,
                               QGenericArgument a6, QGenericArgument a7, QGenericArgument a8, QGenericArgument a9)
{
    using Invoke = bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const Invoke real = next<Invoke>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_"
        "S7_S7_S7_S7_S7_S7_S7_S7_",
        "Qt_5");
    // The arguments are copied inside: released again after, for a thread
    // that has no event loop to wake yet (one only just started).
    if (object)
        __tsan_release(object);
    const bool done = real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    if (object)
        __tsan_release(object);
    return done;
}

// A thread's end: what it did before it finished happens before a wait for
// it returns (a thread that has already finished is waited for under Qt's
// mutex alone). Its finished signal, emitted on the thread itself before the
// waiters are let go, releases it.
void QThread::start(Priority priority)
{
    using Start = void (*)(QThread*, Priority);
    static const Start real = next<Start>("_ZN7QThread5startENS_8PriorityE", "Qt_5");
    if (!property("oxelFinishReleased").toBool()) {
        setProperty("oxelFinishReleased", true);
        QObject::connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Wait = bool (*)(QThread*, QDeadlineTimer);
    static const Wait real = next<Wait>("_ZN7QThread4waitE14QDeadlineTimer", "Qt_5");
    return acquireIfFinished(this, real(this, deadline));
}

bool QThread::wait(unsigned long time)
{
    using Wait = bool (*)(QThread*, unsigned long);
    static const Wait real = next<Wait>("_ZN7QThread4waitEm", "Qt_5");
    return acquireIfFinished(this, real(this, time));
}

// A result of QtConcurrent::run stored on the pool's thread is told by an
// event Qt queues before it wakes the receiving loop: released before Qt
// queues it.
void QFutureInterfaceBase::reportResultsReady(int beginIndex, int endIndex)
{
    using Ready = void (*)(QFutureInterfaceBase*, int, int);
    static const Ready real = next<Ready>("_ZN20QFutureInterfaceBase18reportResultsReadyEii", "Qt_5");
    __tsan_release(&signalsEmitted);
    real(this, beginIndex, endIndex);
}

void QFutureInterfaceBase::reportFinished()
{
    using Finished = void (*)(QFutureInterfaceBase*);
    static const Finished real = next<Finished>("_ZN20QFutureInterfaceBase14reportFinishedEv", "Qt_5");
    __tsan_release(&signalsEmitted);
    real(this);
}

// A future seen finished, its result then taken with no wait and no event
// between: what was released as it finished is acquired here.
bool QFutureInterfaceBase::isFinished() const
{
    using IsFinished = bool (*)(const QFutureInterfaceBase*);
    static const IsFinished real = next<IsFinished>("_ZNK20QFutureInterfaceBase10isFinishedEv", "Qt_5");
    const bool finished = real(this);
    if (finished)
        __tsan_acquire(&signalsEmitted);
    return finished;
}

// Tasks given to a thread pool (QThreadPool::start, QtConcurrent::run): a
// task queued while every pool thread is busy is taken by one of them under
// the pool's mutex, unseen.
void QThreadPool::start(QRunnable* runnable, int priority)
{
    using Start = void (*)(QThreadPool*, QRunnable*, int);
    static const Start real = next<Start>("_ZN11QThreadPool5startEP9QRunnablei", "Qt_5");
    QRunnable* task = runnable ? new AcquiringRunnable(runnable) : nullptr;
    __tsan_release(&poolTasks);
    real(this, task, priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using Start = void (*)(QThreadPool*, QRunnable*, int);
    static const Start real = next<Start>("_ZN11QThreadPool5startEP9QRunnablei", "Qt_5");
    QRunnable* task = new AcquiringRunnable(QRunnable::create(std::move(functionToRun)));
    __tsan_release(&poolTasks);
    real(this, task, priority);
}
#endif
