#include "core/BackgroundWork.h"
#include "tests/support/TestChild.h"
#include "tests/support/ThreadSanitizerHandOvers.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The process-wide workers end as in the program, before the statics go.
int endOfWork(int exitCode)
{
    if (!backgroundwork::endBackgroundWork())
        backgroundwork::endProcessNow(70);
    return exitCode;
}

} // namespace

// Every test program runs with a QApplication, so widgets, timers and queued
// signals work the same way as in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tellThreadSanitizerOfQtHandOvers();
    int childExit = 0;
    if (runAskedTestChild(&childExit))
        return endOfWork(childExit);
    ::testing::InitGoogleTest(&argc, argv);
    return endOfWork(RUN_ALL_TESTS());
}
