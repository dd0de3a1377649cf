#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestDir.h"
#include "storage/Database.h"

using oxel_train_gui::MainWindow;

// The start-up line names the folder the program works in (settings.json,
// local.db and sessions/ live there), which need not be the program's own.
TEST(WorkingDirLog, NamesTheWorkingFolder)
{
    ScopedWorkDir dir;
    ShellEnvironment env;
    ASSERT_NE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    testing::internal::CaptureStdout();
    {
        MainWindow w(QSize(1280, 800));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    closeLocalDatabase();
    EXPECT_NE(out.find("working dir : " + QDir::currentPath().toStdString() + "\n"), std::string::npos) << out;
}
