#include "tests/support/TestChild.h"
#include "tests/support/ThreadSanitizerHandOvers.h"

#include <QApplication>
#include <gtest/gtest.h>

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
        return childExit;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
