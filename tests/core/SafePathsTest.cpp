#include "core/SafePaths.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(SafePaths, FileNameComponents)
{
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"img.png", true},    {"my picture (1).JPG", true}, {"..hidden", true}, {"a..b", true},
        {"", false},          {".", false},                 {"..", false},      {"a/b.png", false},
        {"../x.png", false},  {"C:\\x\\img.PNG", false},    {"/etc/passwd", false},
        {"dir/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeFileNameComponent(std::string(c.name)), c.safe) << c.name;
    EXPECT_FALSE(isSafeFileNameComponent(std::string("a\0b", 3)));
}

TEST(SafePaths, InsideTheSessionTree)
{
    ScopedWorkDir dir;
    QDir().mkpath("sessions/ses_1/ist_1");
    QDir().mkpath("other");
    ASSERT_TRUE(QFile::link(QDir::current().absoluteFilePath("other"), "sessions/ses_1/escape"));
    const struct
    {
        const char* path;
        bool inside;
    } cases[] = {
        {"./sessions/ses_1/ist_1/img_a/a.png", true},  // need not exist yet
        {"sessions/ses_1/ist_1", true},
        {"./sessions", false},                         // the root itself
        {"./sessions/", false},
        {"./sessions/../other/a.png", false},
        {"./other/a.png", false},
        {"./sessions/ses_1/escape/a.png", false},     // a link leading out
        {"/tmp/a.png", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathLiesUnderSessions(std::string(c.path)), c.inside) << c.path;
    EXPECT_TRUE(pathLiesUnderSessions(QDir::current().absoluteFilePath("sessions/ses_9/x")));
}
