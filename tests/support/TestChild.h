#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A test program can run again as a child process of one of its own tests,
// for what only a separate process shows (a kill -9 in the middle of a job):
// the test starts the program with OXEL_TEST_CHILD=<name>, and main runs the
// routine registered under that name instead of the tests. The routine's
// answer is the exit code.
using TestChildRoutine = int (*)();

// For a static initialiser: static const bool registered = registerTestChild("name", routine);
bool registerTestChild(const char* name, TestChildRoutine routine);

// Runs the routine that OXEL_TEST_CHILD names; false when the variable is not set.
bool runAskedTestChild(int* exitCode);

struct TestChildResult
{
    bool started = false;
    bool crashed = false; // ended by a signal
    int exitCode = 0;
    QString output;
};

// Runs this program as the named child in a folder, with more environment,
// and waits for its end.
TestChildResult runTestChild(const QString& name, const QString& folder, const QProcessEnvironment& extra,
                             int timeoutMs = 120000);
