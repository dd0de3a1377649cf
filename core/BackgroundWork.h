#pragma once
#include <functional>

class QObject;
class QThread;

// The program's background work ends in one place, endBackgroundWork(), after
// the event loop and before the program leaves main: every worker is told to
// stop, finishes or gives back the item in hand and is joined there, and what
// it still owed is saved or noted for the next start. No static destructor
// joins a thread or calls into OpenCV, Qt or SQLite. The table of every
// thread and pool task is in docs/threads-and-workers.md.
namespace backgroundwork {

// A process-wide owner of workers says how its work ends: stop, join, save
// what is owed. The ends run once, the last registered first. A second
// registration under the same name does nothing; after the end has run, one
// registers for the next end (a test program that goes on).
void atEnd(const char* name, std::function<void()> end);

// A thread whose owner could not wait for it (a library call with its own
// time-out): it ends by itself and deletes itself and its worker as before,
// or the end waits for it and deletes both.
void outlivesItsOwner(QThread* thread, QObject* worker);

// Runs the ends, then waits for the global thread pool and the threads that
// outlived their owners, together at most timeoutMs. False when a thread
// still runs after that: the caller then leaves the process without running
// the static destructors beside it (endProcessNow).
bool endBackgroundWork(int timeoutMs = 30000);

// Ends the process with the exit code without static destructors or atexit
// handlers, for a thread that could not be joined. Flushes the standard
// streams first.
[[noreturn]] void endProcessNow(int exitCode);

} // namespace backgroundwork
