/*
 * Holds process-wide state that the screens share: the running-task marks, the quit flag, the
 * log-out handlers, the session reader and two overrides for tests. The flags are atomics that can
 * be read without a lock, while the rest sits in one structure behind one mutex. Foreign callbacks
 * are copied under that mutex and called after it is released, so they may use these functions
 * themselves.
 */
#include "shell/ShellState.h"

#include <algorithm>

#include <QCoreApplication>
#include <QStorageInfo>
#include <mutex>
#include <vector>

std::atomic<bool> hasActiveTasks{false};
std::atomic<bool> applicationQuitting{false};

namespace {
std::atomic<unsigned> g_userTaskMarks{0};
} // namespace

void markUserTaskRunning(UserTaskOwner owner, bool running)
{
    const unsigned bit = static_cast<unsigned>(owner);
    // fetch_or and fetch_and return the value before the change, so the bit is applied once more
    // to get the new marks. With Pipeline (4) marked, starting Training (1) gives 5; ending
    // Training gives 4, and hasActiveTasks stays true.
    const unsigned marks = running ? (g_userTaskMarks.fetch_or(bit) | bit) : (g_userTaskMarks.fetch_and(~bit) & ~bit);
    hasActiveTasks = marks != 0;
}

void clearUserTasks()
{
    g_userTaskMarks = 0;
    hasActiveTasks = false;
}

namespace {

struct ShellStateData
{
    std::mutex mutex;
    std::vector<std::pair<int, std::function<void()>>> logOutHandlers;
    int nextLogOutHandler = 0;
    ActiveSessionReader sessionReader;
    QString updaterFolderOverride;
    // Any value below 0 means that no override is set; 0 is a real override and reads as a full
    // disk.
    qint64 availableBytesOverride = -1;
};

ShellStateData& data()
{
    // Built on first use, which C++ makes thread-safe, so it also works when called from another
    // file's static initialiser.
    static ShellStateData d;
    return d;
}

} // namespace

int registerLogOutHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(data().mutex);
    // Incremented before use, so the first id is 1 and a caller can keep 0 for "not registered".
    const int id = ++data().nextLogOutHandler;
    data().logOutHandlers.emplace_back(id, std::move(handler));
    return id;
}

void unregisterLogOutHandler(int id)
{
    std::lock_guard<std::mutex> lock(data().mutex);
    auto& handlers = data().logOutHandlers;
    // An unknown id matches nothing and leaves the list as it was, so unregistering twice does no
    // harm.
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [id](const std::pair<int, std::function<void()>>& h) { return h.first == id; }),
                   handlers.end());
}

void runLogOutHandlers()
{
    // Handlers run from a copy because std::mutex is not recursive: one that registers or
    // unregisters during the run would otherwise deadlock. A handler removed during the run is
    // still called from the copy.
    std::vector<std::pair<int, std::function<void()>>> handlers;
    {
        std::lock_guard<std::mutex> lock(data().mutex);
        handlers = data().logOutHandlers;
    }
    for (const auto& handler : handlers)
        if (handler.second)
            handler.second();
}

size_t logOutHandlerCount()
{
    std::lock_guard<std::mutex> lock(data().mutex);
    return data().logOutHandlers.size();
}

void setActiveSessionReader(ActiveSessionReader reader)
{
    std::lock_guard<std::mutex> lock(data().mutex);
    data().sessionReader = std::move(reader);
}

bool readActiveSessionName(std::string* name)
{
    ActiveSessionReader reader;
    {
        std::lock_guard<std::mutex> lock(data().mutex);
        reader = data().sessionReader;
    }
    // Without a reader this is false and name is left untouched.
    return reader && reader(name);
}

QString updaterFolder()
{
    std::lock_guard<std::mutex> lock(data().mutex);
    if (!data().updaterFolderOverride.isEmpty())
        return data().updaterFolderOverride;
    return QCoreApplication::applicationDirPath();
}

void setUpdaterFolderForTests(const QString& folder)
{
    std::lock_guard<std::mutex> lock(data().mutex);
    data().updaterFolderOverride = folder;
}

qint64 availableStorageBytes()
{
    {
        std::lock_guard<std::mutex> lock(data().mutex);
        if (data().availableBytesOverride >= 0)
            return data().availableBytesOverride;
    }
    // Reached only without an override, and after the lock is released, so a slow disk query does
    // not hold up other callers.
    QStorageInfo info(QCoreApplication::applicationDirPath());
    return info.bytesAvailable();
}

void setAvailableStorageBytesForTests(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(data().mutex);
    data().availableBytesOverride = bytes;
}
