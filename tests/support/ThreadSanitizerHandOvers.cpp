#include "tests/support/ThreadSanitizerHandOvers.h"

#if !defined(__SANITIZE_THREAD__)
void tellThreadSanitizerOfQtHandOvers() {}
#else
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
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
//
// Each mark is keyed on what is handed over, so that a thread that only
// happens to signal, wake another loop or end a task orders nothing against
// a reader that it did not hand anything to:
//   - a thread's event loop (its GLib context): released by every wake of
//     that loop, acquired before every event the loop's thread delivers;
//   - an object: released by a call queued to it, acquired before each of
//     its events;
//   - a future's shared state: released as a result or the end is reported,
//     acquired when the future is seen finished, waited for, or its
//     watcher's call-out is delivered;
//   - a QThread: released as it ends, acquired when it is seen finished;
//   - a pool task: released as it is queued, acquired as it starts.

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

template <class F>
F next(const char* name, const char* version = nullptr)
{
    return reinterpret_cast<F>(version ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name));
}

// The QThread started through QThread::start that runs this thread.
thread_local QThread* t_startedThread = nullptr;
// Set on the main thread, whose event loop runs GLib's global context.
thread_local bool t_mainThread = false;

void* defaultContext()
{
    using Default = void* (*)();
    static const Default get = next<Default>("g_main_context_default");
    return get();
}

// The GLib context of this thread's event loop: the one Qt made the thread's
// default, or the global one on the main thread; none on a thread without a
// loop of its own (a pool thread).
void* loopContextOfThisThread()
{
    using ThreadDefault = void* (*)();
    static const ThreadDefault threadDefault = next<ThreadDefault>("g_main_context_get_thread_default");
    if (void* context = threadDefault())
        return context;
    return t_mainThread ? defaultContext() : nullptr;
}

// Released once a loop's context is made; not the context itself, which
// every wake releases.
void* madeMark(void* context)
{
    return static_cast<char*>(context) + 1;
}

// The state a future and all its copies share: its mutex lies in it.
void* sharedState(const QFutureInterfaceBase& future)
{
    return &future.mutex(0);
}

// The watcher's future is reached through its private futureInterface(): an
// explicit instantiation may name a private member, and so hands out a
// pointer to it.
using FutureOfWatcher = const QFutureInterfaceBase& (QFutureWatcherBase::*)() const;
FutureOfWatcher futureOfWatcher = nullptr;

template <FutureOfWatcher Member>
struct NameFutureOfWatcher
{
    NameFutureOfWatcher() { futureOfWatcher = Member; }
    static NameFutureOfWatcher instance;
};
template <FutureOfWatcher Member>
NameFutureOfWatcher<Member> NameFutureOfWatcher<Member>::instance;
template struct NameFutureOfWatcher<&QFutureWatcherBase::futureInterface>;

// Runs the task it was given once its own hand-over is acquired.
class AcquiringRunnable : public QRunnable
{
public:
    explicit AcquiringRunnable(QRunnable* task) : m_task(task) { setAutoDelete(true); }
    void run() override
    {
        __tsan_acquire(this);
        QRunnable* task = m_task;
        const bool deleteTask = task->autoDelete();
        // A task that is its own future (QtConcurrent::run) has woken its
        // waiters by the end of run(): what it did there comes before a
        // thread that saw it finished lets go of the future.
        auto* future = dynamic_cast<QFutureInterfaceBase*>(task);
        task->run();
        if (future)
            __tsan_release(sharedState(*future));
        if (deleteTask)
            delete task;
    }

private:
    QRunnable* m_task;
};

AcquiringRunnable* queuedTask(QRunnable* task)
{
    auto* wrapper = new AcquiringRunnable(task);
    __tsan_release(wrapper);
    return wrapper;
}

// The head of Qt's private QAbstractMetaCallEvent (qobject_p.h, Qt 5.15),
// the event of a queued signal or call: its sender follows the event's own
// fields. Read only once a queued signal of a known sender was seen there.
struct MetaCallEventHead : QEvent
{
    int signalId;
    const QObject* sender;
};
std::atomic<bool> metaCallSenderKnown{false};
QObject* probeSender = nullptr;
QObject* probeReceiver = nullptr;

const QObject* senderOf(const QEvent* event)
{
    return static_cast<const MetaCallEventHead*>(event)->sender;
}

// A sender may be gone by the time its queued signal is delivered, and an
// object called by name may delete itself: the sanitizer cannot release or
// acquire on freed memory. The marks of senders and of receivers lie in
// tables of their own, indexed by the object's address (two objects that
// share a mark order each other's hand-overs, one pair in 65,536).
constexpr std::size_t kObjectMarks = 65536;
char senderMarks[kObjectMarks];
char receiverMarks[kObjectMarks];

std::size_t markIndex(const QObject* object)
{
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    return ((address >> 4) ^ (address >> 20)) % kObjectMarks;
}

void* senderMark(const QObject* sender)
{
    return &senderMarks[markIndex(sender)];
}

void* receiverMark(const QObject* receiver)
{
    return &receiverMarks[markIndex(receiver)];
}

// Qt's own work on a future's list of watchers and the events it queues
// them, done under the future's mutex inside Qt (unseen, as are its loads and
// stores there; but its copies and frees of that memory would be seen and
// taken for races): not checked.
template <class Work>
void uncheckedQtWork(Work&& work)
{
    __tsan_ignore_thread_begin();
    work();
    __tsan_ignore_thread_end();
}

// The shared state of the future a watcher watches; none before the name
// of futureInterface() is known (static initialisation).
void* watchedState(const QFutureWatcherBase* watcher)
{
    return futureOfWatcher ? sharedState((watcher->*futureOfWatcher)()) : nullptr;
}

// A thread seen finished: what it did up to its end happens before.
bool acquireIfFinished(QThread* thread, bool finished)
{
    if (finished)
        __tsan_acquire(thread);
    return finished;
}

// A future seen finished or waited for: what was reported to it happens before.
void acquireFuture(const QFutureInterfaceBase* future)
{
    __tsan_acquire(sharedState(*future));
}

bool acquireBeforeEvent(void** data)
{
    auto* receiver = static_cast<QObject*>(data[0]);
    auto* event = static_cast<QEvent*>(data[1]);
    __tsan_acquire(receiverMark(receiver));
    if (void* context = loopContextOfThisThread())
        __tsan_acquire(context);
    if (!event)
        return false;
    // The event itself is Qt's, made and queued inside Qt.
    QEvent::Type type = QEvent::None;
    const QObject* sender = nullptr;
    uncheckedQtWork([&] {
        type = event->type();
        if (type == QEvent::MetaCall)
            sender = senderOf(event);
    });
    if (type == QEvent::MetaCall && receiver == probeReceiver && sender == probeSender)
        metaCallSenderKnown = true;
    if (type == QEvent::MetaCall && sender && metaCallSenderKnown.load(std::memory_order_relaxed))
        __tsan_acquire(senderMark(sender));
    if (type == QEvent::FutureCallOut) {
        if (auto* watcher = qobject_cast<QFutureWatcherBase*>(receiver)) {
            if (void* state = watchedState(watcher))
                __tsan_acquire(state);
        }
    }
    return false; // the event goes on as usual
}

// A functor called with Qt::BlockingQueuedConnection: the caller goes on
// once the receiving thread has called it (Qt's semaphore, unseen), and lets
// go of it after that thread did.
class CalledBackSlot : public QtPrivate::QSlotObjectBase
{
public:
    CalledBackSlot(QtPrivate::QSlotObjectBase* slot, void* called) : QSlotObjectBase(&impl), m_slot(slot), m_called(called)
    {
    }

private:
    static void impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret)
    {
        auto* self = static_cast<CalledBackSlot*>(base);
        switch (which) {
        case Call:
            self->m_slot->call(receiver, args);
            __tsan_release(self->m_called);
            break;
        case Compare:
            *ret = false;
            break;
        case Destroy:
            __tsan_acquire(self->m_called);
            self->m_slot->destroyIfLastRef();
            delete self;
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_slot;
    void* m_called;
};

} // namespace

void tellThreadSanitizerOfQtHandOvers()
{
    t_mainThread = true;
    QInternal::registerCallback(QInternal::EventNotifyCallback, acquireBeforeEvent);
    // Where a queued signal's event keeps its sender is checked once.
    QObject sender;
    QObject receiver;
    probeSender = &sender;
    probeReceiver = &receiver;
    QObject::connect(&sender, &QObject::objectNameChanged, &receiver, [] {}, Qt::QueuedConnection);
    sender.setObjectName(QStringLiteral("probe"));
    QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    probeSender = nullptr;
    probeReceiver = nullptr;
    if (!metaCallSenderKnown)
        std::fprintf(stderr, "ThreadSanitizerHandOvers: the sender of a queued signal is not where it was looked "
                             "for; queued signals are told by the wake of their loop alone\n");
}

// The sanitizer, told to overlook what the uninstrumented libraries do
// (ignore_noninstrumented_modules, so that Qt's copies and frees of its own
// memory are not taken for races), overlooks their pthread calls too: the
// wait conditions behind QThread::wait, QWaitCondition and QSemaphore. Called
// through these, the sanitizer sees the calls come from the test program.
#define OXEL_FORWARD(ret, name, params, args, before, after)                                                \
    extern "C" ret name params                                                                              \
    {                                                                                                       \
        using Fn = ret(*) params;                                                                           \
        static std::atomic<Fn> real{nullptr};                                                               \
        Fn f = real.load(std::memory_order_acquire);                                                        \
        if (!f) {                                                                                           \
            f = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, #name));                                              \
            real.store(f, std::memory_order_release);                                                       \
        }                                                                                                   \
        before;                                                                                             \
        const ret result = f args;                                                                          \
        after;                                                                                              \
        return result;                                                                                      \
    }
// A mutex or a condition is destroyed once the last thread that used it is
// done with it (Qt joins a thread, unseen, before it destroys what the thread
// waited on): each use releases it and the destruction acquires.
OXEL_FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * m), (m), , )
OXEL_FORWARD(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), , )
OXEL_FORWARD(int, pthread_mutex_unlock, (pthread_mutex_t * m), (m), , )
OXEL_FORWARD(int, pthread_mutex_destroy, (pthread_mutex_t * m), (m), __tsan_acquire(m), )
OXEL_FORWARD(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m), , __tsan_release(c))
OXEL_FORWARD(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t),
             (c, m, t), , __tsan_release(c))
OXEL_FORWARD(int, pthread_cond_signal, (pthread_cond_t * c), (c), , __tsan_release(c))
OXEL_FORWARD(int, pthread_cond_broadcast, (pthread_cond_t * c), (c), , __tsan_release(c))
OXEL_FORWARD(int, pthread_cond_destroy, (pthread_cond_t * c), (c), __tsan_acquire(c), )
#undef OXEL_FORWARD

// std::call_once (and so QThread::create, whose function runs in it) calls
// pthread_once with a function of the C++ library's, and the sanitizer's own
// pthread_once, told to overlook the uninstrumented libraries, then overlooks
// everything the once-function does. This one keeps the sanitizer's states
// (0, 1 running, 2 done) and runs the function in the test program.
extern "C" int pthread_once(pthread_once_t* once, void (*init)())
{
    auto* state = reinterpret_cast<std::atomic<int>*>(once);
    int expected = 0;
    if (state->load(std::memory_order_acquire) != 2 && state->compare_exchange_strong(expected, 1)) {
        init();
        state->store(2, std::memory_order_release);
        return 0;
    }
    while (state->load(std::memory_order_acquire) != 2)
        sched_yield();
    return 0;
}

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

// A loop's context is made (with the descriptor its wakes write to) on its
// own thread, and Qt publishes the thread's event dispatcher with an atomic
// of its own: a wake of that loop, on another thread, comes after.
extern "C" void* g_main_context_new()
{
    using New = void* (*)();
    static const New real = next<New>("g_main_context_new");
    void* context = real();
    __tsan_release(madeMark(context));
    return context;
}

// Qt wakes a thread's event loop after it has queued an event for it (a
// queued signal's arguments are copied before, and so is a queued call): the
// wake releases what the sender did up to then to that loop alone.
extern "C" void g_main_context_wakeup(void* context)
{
    using Wakeup = void (*)(void*);
    static const Wakeup real = next<Wakeup>("g_main_context_wakeup");
    if (!context)
        context = defaultContext();
    __tsan_acquire(madeMark(context));
    __tsan_release(context);
    real(context);
}

// A QThread's end destroys its event loop (and so lets go of its GLib
// context) after the objects deleted at its end are gone and just before it
// lets its waiters go: what the thread did up to then happens before a wait
// for that thread returns.
extern "C" void g_main_context_unref(void* context)
{
    using Unref = void (*)(void*);
    static const Unref real = next<Unref>("g_main_context_unref");
    if (QThread* thread = t_startedThread)
        __tsan_release(thread);
    // The last unref closes the descriptor every wake wrote to.
    __tsan_acquire(context);
    real(context);
}

// A signal our code emits (moc's code calls this): released on its sender
// before the signal is queued to any receiver, and again after (its
// arguments are copied inside); the delivery of a queued signal of that
// sender acquires it.
extern "C" void activateSignal(QObject* sender, const QMetaObject* meta, int index, void** argv) __asm__(
    "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
extern "C" void activateSignal(QObject* sender, const QMetaObject* meta, int index, void** argv)
{
    using Activate = void (*)(QObject*, const QMetaObject*, int, void**);
    static const Activate real = next<Activate>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv", "Qt_5");
    // The sender may delete itself in a slot it calls.
    void* mark = senderMark(sender);
    __tsan_release(mark);
    real(sender, meta, index, argv);
    __tsan_release(mark);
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
    char called = 0;
    const bool blocking = type == Qt::BlockingQueuedConnection && slot;
    if (blocking)
        slot = new CalledBackSlot(static_cast<QtPrivate::QSlotObjectBase*>(slot), &called);
    if (object)
        __tsan_release(receiverMark(object));
    const bool done = real(object, slot, type, ret);
    if (blocking)
        __tsan_acquire(&called);
    return done;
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
    // The arguments are copied inside: released again after, for a loop
    // that is not woken (the caller's own).
    if (object)
        __tsan_release(receiverMark(object));
    const bool done = real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    if (object)
        __tsan_release(receiverMark(object));
    return done;
}

// An event our code posts: released on its receiver.
void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    using Post = void (*)(QObject*, QEvent*, int);
    static const Post real = next<Post>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi", "Qt_5");
    if (receiver)
        __tsan_release(receiverMark(receiver));
    real(receiver, event, priority);
}

// A thread's end: what it did before it finished happens before a wait for
// it returns (a thread that has already finished is waited for under Qt's
// mutex alone). Its finished signal, emitted on the thread itself before the
// objects deleted at its end go, releases it, and so does the end of its
// event loop after them.
//
// The start returns once the thread's event loop exists: an event queued to
// one of its objects before that wakes no loop, and so would carry nothing.
void QThread::start(Priority priority)
{
    using Start = void (*)(QThread*, Priority);
    static const Start real = next<Start>("_ZN7QThread5startENS_8PriorityE", "Qt_5");
    if (!property("oxelEndReleased").toBool()) {
        setProperty("oxelEndReleased", true);
        QObject::connect(this, &QThread::started, this, [this] { t_startedThread = this; }, Qt::DirectConnection);
        QObject::connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    }
    real(this, priority);
    while (!eventDispatcher() && isRunning())
        QThread::yieldCurrentThread();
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

bool QThread::isFinished() const
{
    using IsFinished = bool (*)(const QThread*);
    static const IsFinished real = next<IsFinished>("_ZNK7QThread10isFinishedEv", "Qt_5");
    return acquireIfFinished(const_cast<QThread*>(this), real(this));
}

// QMutex locks in our code (QMutexLocker and std::lock_guard call these):
// Qt's own atomics inside are unseen. A future's state is guarded by one.
void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    using Lock = void (*)(QMutex*);
    static const Lock real = next<Lock>("_ZN6QMutex4lockEv", "Qt_5");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    using TryLock = bool (*)(QMutex*, int);
    static const TryLock real = next<TryLock>("_ZN6QMutex7tryLockEi", "Qt_5");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    using Unlock = void (*)(QMutex*);
    static const Unlock real = next<Unlock>("_ZN6QMutex6unlockEv", "Qt_5");
    __tsan_release(this);
    real(this);
}

// A watcher joins or leaves its future's list of watchers under the future's
// mutex, inside Qt.
void QFutureWatcherBase::connectOutputInterface()
{
    using Connect = void (*)(QFutureWatcherBase*);
    static const Connect real = next<Connect>("_ZN18QFutureWatcherBase22connectOutputInterfaceEv", "Qt_5");
    void* state = watchedState(this);
    if (state)
        __tsan_acquire(state);
    uncheckedQtWork([&] { real(this); });
    if (state)
        __tsan_release(state);
}

void QFutureWatcherBase::disconnectOutputInterface(bool pendingAssignment)
{
    using Disconnect = void (*)(QFutureWatcherBase*, bool);
    static const Disconnect real = next<Disconnect>("_ZN18QFutureWatcherBase25disconnectOutputInterfaceEb", "Qt_5");
    void* state = watchedState(this);
    if (state)
        __tsan_acquire(state);
    uncheckedQtWork([&] { real(this, pendingAssignment); });
    if (state)
        __tsan_release(state);
}

// A result stored in a future (QFutureInterface::reportResult stores it,
// then reports it ready) and the future's end: released on the future's
// shared state before Qt tells the future's watchers (by an event queued to
// each) or wakes a thread waiting for it.
void QFutureInterfaceBase::reportResultsReady(int beginIndex, int endIndex)
{
    using Ready = void (*)(QFutureInterfaceBase*, int, int);
    static const Ready real = next<Ready>("_ZN20QFutureInterfaceBase18reportResultsReadyEii", "Qt_5");
    __tsan_release(sharedState(*this));
    uncheckedQtWork([&] { real(this, beginIndex, endIndex); });
}

void QFutureInterfaceBase::reportFinished()
{
    using Finished = void (*)(QFutureInterfaceBase*);
    static const Finished real = next<Finished>("_ZN20QFutureInterfaceBase14reportFinishedEv", "Qt_5");
    __tsan_release(sharedState(*this));
    uncheckedQtWork([&] { real(this); });
    __tsan_release(sharedState(*this));
}

// A copy of a future let go of: the last one frees the results and the
// shared state, after what the task did to them.
bool QFutureInterfaceBase::derefT() const
{
    using Deref = bool (*)(const QFutureInterfaceBase*);
    static const Deref real = next<Deref>("_ZNK20QFutureInterfaceBase6derefTEv", "Qt_5");
    acquireFuture(this);
    return real(this);
}

extern "C" void futureCopyEnds(QFutureInterfaceBase* future) __asm__("_ZN20QFutureInterfaceBaseD2Ev");
extern "C" void futureEnds(QFutureInterfaceBase* future) __asm__("_ZN20QFutureInterfaceBaseD1Ev");
extern "C" void futureCopyEnds(QFutureInterfaceBase* future)
{
    using Destroy = void (*)(QFutureInterfaceBase*);
    static const Destroy real = next<Destroy>("_ZN20QFutureInterfaceBaseD2Ev", "Qt_5");
    acquireFuture(future);
    real(future);
}
extern "C" void futureEnds(QFutureInterfaceBase* future)
{
    futureCopyEnds(future);
}

// A future seen finished, or a result seen ready, taken with no wait and no
// event between; and the waits for a result or the end.
bool QFutureInterfaceBase::isFinished() const
{
    using IsFinished = bool (*)(const QFutureInterfaceBase*);
    static const IsFinished real = next<IsFinished>("_ZNK20QFutureInterfaceBase10isFinishedEv", "Qt_5");
    const bool finished = real(this);
    if (finished)
        acquireFuture(this);
    return finished;
}

bool QFutureInterfaceBase::isResultReadyAt(int index) const
{
    using IsReady = bool (*)(const QFutureInterfaceBase*, int);
    static const IsReady real = next<IsReady>("_ZNK20QFutureInterfaceBase15isResultReadyAtEi", "Qt_5");
    const bool ready = real(this, index);
    if (ready)
        acquireFuture(this);
    return ready;
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    using Wait = void (*)(QFutureInterfaceBase*, int);
    static const Wait real = next<Wait>("_ZN20QFutureInterfaceBase13waitForResultEi", "Qt_5");
    real(this, resultIndex);
    acquireFuture(this);
}

void QFutureInterfaceBase::waitForFinished()
{
    using Wait = void (*)(QFutureInterfaceBase*);
    static const Wait real = next<Wait>("_ZN20QFutureInterfaceBase15waitForFinishedEv", "Qt_5");
    real(this);
    acquireFuture(this);
}

// Tasks given to a thread pool (QThreadPool::start, QtConcurrent::run): a
// task queued while every pool thread is busy is taken by one of them under
// the pool's mutex, unseen.
void QThreadPool::start(QRunnable* runnable, int priority)
{
    using Start = void (*)(QThreadPool*, QRunnable*, int);
    static const Start real = next<Start>("_ZN11QThreadPool5startEP9QRunnablei", "Qt_5");
    real(this, runnable ? queuedTask(runnable) : nullptr, priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using Start = void (*)(QThreadPool*, QRunnable*, int);
    static const Start real = next<Start>("_ZN11QThreadPool5startEP9QRunnablei", "Qt_5");
    real(this, queuedTask(QRunnable::create(std::move(functionToRun))), priority);
}
#endif
