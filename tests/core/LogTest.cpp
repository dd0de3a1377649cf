#include "core/Log.h"
#include "tests/support/TestDir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(Log, TimestampHasNineteenCharacters)
{
    EXPECT_EQ(currentTimestamp().size(), 19u);
}

TEST(Log, AppendWritesLevelWord)
{
    ScopedWorkDir dir;
    appendLogFile("hello", 0, "x.log");
    QFile f(dir.file("x.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith(" | hello | success\n"));
}
