#include "core/KillPoint.h"

#include <QByteArray>

#include <csignal>

void testKillPoint(const char* step)
{
    static const QByteArray asked = qgetenv("OXEL_TEST_KILL_AT");
    if (!asked.isEmpty() && asked == step)
        std::raise(SIGKILL);
}
