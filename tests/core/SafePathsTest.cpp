/*
 * Checks the rules for names and paths that become files: which single components are accepted,
 * how a name is cut to a byte limit, how a thumbnail is named after its picture, and which paths
 * count as lying under sessions. The first three tests work on strings alone, while the last one
 * needs real folders and a link, because links are followed. Each test walks a table, so a new
 * case is a new row.
 */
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
    // The length 3 keeps the NUL inside the string. Without it the string would end at "a", a
    // valid name. The table's C strings cannot carry this case.
    EXPECT_FALSE(isSafeFileNameComponent(std::string("a\0b", 3)));
}

// Cut to a byte limit in UTF-8: never inside a character, the extension kept.
TEST(SafePaths, ShortenedComponents)
{
    const QString wide = QString(150, QChar(0x00E9));                 // 300 bytes
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(70); // 280 bytes
    const struct
    {
        QString name;
        int limit;
        // Lengths count in bytes. ".png" takes 4 of 255 and leaves 251; é takes 2, so 127 make 254
        // and one more would pass 255; an emoji takes 4, so 63 make 252. In the last row the long
        // part follows the dot, and 5 + 15 bytes fill the limit of 20.
        QString expected;
    } cases[] = {
        {"short.png", 255, "short.png"},
        {QString(300, 'n') + ".png", 255, QString(251, 'n') + ".png"},
        {QString(300, 'n'), 255, QString(255, 'n')},
        {wide, 255, QString(127, QChar(0x00E9))},
        {wide + ".jpg", 20, QString(8, QChar(0x00E9)) + ".jpg"},
        {emoji, 255, QString::fromUtf8("\xF0\x9F\x98\x80").repeated(63)},
        {"name." + QString(100, 'x'), 20, "name." + QString(15, 'x')},
    };
    for (const auto& c : cases) {
        const QString out = shortenedFileNameComponent(c.name, c.limit);
        EXPECT_EQ(out, c.expected) << c.name.toStdString();
        EXPECT_LE(out.toUtf8().size(), c.limit);
        // A cut between the two surrogates of an emoji would leave half a character, which UTF-8
        // cannot hold, so the round trip would give another string.
        EXPECT_EQ(QString::fromUtf8(out.toUtf8()), out);
    }
}

// A thumbnail beside its picture never takes the picture's name, however
// long the name or how it is made up.
TEST(SafePaths, ThumbnailNamesStayApartFromTheirPicture)
{
    const QString th = QStringLiteral("th_");
    const struct
    {
        QString name;
        // The fourth row is 85 times "th_", 255 bytes. Prefixed and simply cut back to 255 it
        // would be the same name again, so the result has to be a byte shorter: 3 + 249 + 2 = 254.
        QString expected; // "" where only the rules are checked
    } cases[] = {
        {"a.png", "th_a.png"},
        {QString(252, 'n'), "th_" + QString(252, 'n')},
        {QString(250, 'b') + ".png", "th_" + QString(248, 'b') + ".png"},
        {th.repeated(85), "th_" + th.repeated(83) + "th"},
        {th.repeated(83) + "th.png", ""},
        {QString::fromUtf8("\xC3\xA9") + th.repeated(84), ""},
        {QString(127, QChar(0x00E9)), ""},
    };
    for (const auto& c : cases) {
        const QString out = thumbnailFileName(c.name);
        SCOPED_TRACE(c.name.toStdString());
        if (!c.expected.isEmpty())
            EXPECT_EQ(out, c.expected);
        EXPECT_NE(out, c.name);
        EXPECT_TRUE(out.startsWith(th));
        EXPECT_LE(out.toUtf8().size(), 255);
        EXPECT_TRUE(isSafeFileNameComponent(out));
        EXPECT_EQ(thumbnailFileName(c.name.toStdString()), out.toStdString());
    }
}

TEST(SafePaths, InsideTheSessionTree)
{
    ScopedWorkDir dir;
    QDir().mkpath("sessions/ses_1/ist_1");
    QDir().mkpath("other");
    // The target is absolute because a relative one would be resolved from the link's own folder,
    // sessions/ses_1.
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
    // ses_9 was not created, and the path is absolute: what counts is where it leads, not how it
    // is written.
    EXPECT_TRUE(pathLiesUnderSessions(QDir::current().absoluteFilePath("sessions/ses_9/x")));
}
