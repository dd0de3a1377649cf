#pragma once
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <string>

// True while a server task of the signed-in user may run; set by the screens
// that start tasks, read by the quit question.
extern std::atomic<bool> hasActiveTasks;

// The screens that start server tasks of the user mark theirs from the
// request until it has ended, failed or been aborted; hasActiveTasks is set
// while any screen has a mark, so one screen's end does not hide another's
// task.
enum class UserTaskOwner : unsigned { Training = 1u << 0, SyntheticDefects = 1u << 1, Pipeline = 1u << 2 };
void markUserTaskRunning(UserTaskOwner owner, bool running);
// No task of the user runs any more (the server lists none, or the user
// logged out): every mark goes.
void clearUserTasks();
// Set once quitting is confirmed; long worker loops stop when they see it.
extern std::atomic<bool> applicationQuitting;

// Work that keeps data of the signed-in user in memory (server lists, the
// broker consumer) registers how to drop it; log-out runs every handler in
// registration order on the GUI thread. The answer names the handler for
// unregisterLogOutHandler: work that ends before the log-out takes its
// handler away, so the handlers do not grow with every run.
int registerLogOutHandler(std::function<void()> handler);
void unregisterLogOutHandler(int id);
size_t logOutHandlerCount();
void runLogOutHandlers();

// Name of the session loaded from the session page; false when none is.
// The session page installs its reader; without one there is no session.
using ActiveSessionReader = std::function<bool(std::string* name)>;
void setActiveSessionReader(ActiveSessionReader reader);
bool readActiveSessionName(std::string* name);

// File name of the updater, looked for only in the program's own folder.
inline constexpr const char* kUpdaterFileName = "Quantiva Raroder Updater";

// Folder searched for the updater: the executable's folder, unless a test
// has pointed it elsewhere.
QString updaterFolder();
void setUpdaterFolderForTests(const QString& folder);

// Free bytes of the program's folder; a test may inject the figure
// (a negative override is "unset").
qint64 availableStorageBytes();
void setAvailableStorageBytesForTests(qint64 bytes);
