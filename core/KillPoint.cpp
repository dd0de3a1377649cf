/*
 * Reads the variable once, then compares each step it is called with and counts the matches across
 * all threads until the asked number is reached.
 */
#include "core/KillPoint.h"

#include <QByteArray>

#include <atomic>
#include <csignal>

namespace {

struct Asked
{
    QByteArray step;
    long long at = 1; // the n-th time the step is reached
};

Asked readAsked()
{
    Asked asked;
    asked.step = qgetenv("OXEL_TEST_KILL_AT");
    // For "rename#3" hash is 6, so at becomes 3 and step is cut to "rename"; without a number
    // above 0 after the last #, the whole text stays the step's name.
    const int hash = asked.step.lastIndexOf('#');
    if (hash > 0) {
        bool ok = false;
        const long long n = asked.step.mid(hash + 1).toLongLong(&ok);
        if (ok && n > 0) {
            asked.at = n;
            asked.step.truncate(hash);
        }
    }
    return asked;
}

} // namespace

void testKillPoint(const char* step)
{
    static const Asked asked = readAsked();
    static std::atomic<long long> reached{0};
    if (!asked.step.isEmpty() && asked.step == step && ++reached >= asked.at)
        std::raise(SIGKILL);
}
