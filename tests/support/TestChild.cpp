/*
 * Runs the test program again as its own child: registration fills a table of routines,
 * runTestChild passes a name through the environment, and runAskedTestChild in the new process
 * looks it up and calls the routine.
 */
#include "tests/support/TestChild.h"

#include <QCoreApplication>
#include <QProcess>

#include <map>
#include <string>

namespace {

std::map<std::string, TestChildRoutine>& routines()
{
    // Built on first use, because static initialisers in different files run in no fixed order.
    static std::map<std::string, TestChildRoutine> all;
    return all;
}

} // namespace

bool registerTestChild(const char* name, TestChildRoutine routine)
{
    routines()[name] = routine;
    return true;
}

bool runAskedTestChild(int* exitCode)
{
    const QByteArray name = qgetenv("OXEL_TEST_CHILD");
    if (name.isEmpty())
        return false;
    // An unregistered name yields 97 and still returns true, so main skips the tests.
    const auto it = routines().find(name.toStdString());
    *exitCode = it == routines().end() ? 97 : it->second();
    return true;
}

TestChildResult runTestChild(const QString& name, const QString& folder, const QProcessEnvironment& extra,
                             int timeoutMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    // Inserted after extra, whose own entry would otherwise win.
    env.insert(QStringLiteral("OXEL_TEST_CHILD"), name);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    TestChildResult result;
    result.started = child.waitForStarted(30000);
    if (!result.started)
        return result;
    if (!child.waitForFinished(timeoutMs)) {
        // A child that overruns timeoutMs is thus reported as crashed too.
        child.kill();
        child.waitForFinished(10000);
    }
    result.crashed = child.exitStatus() == QProcess::CrashExit;
    result.exitCode = child.exitCode();
    result.output = QString::fromLocal8Bit(child.readAll());
    return result;
}
