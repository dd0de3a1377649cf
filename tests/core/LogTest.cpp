/*
 * Captures what consoleLog prints by pointing standard output at a temporary file or a
 * pseudo-terminal, and reads back the files appendLogFile writes in a scratch working folder. A
 * console line opens with a 19-character timestamp and a space, so without a colour prefix the
 * message starts at index 20. Standard output and the umask belong to the whole process, so they
 * are changed only around the calls under test and then put back.
 */
#include "core/Log.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs fn with standard output sent to fd, then restores it.
template <typename Fn>
void withStdoutOn(int fd, Fn fn)
{
    // Text still buffered from before must go out first, or it would land in fd along with fn's
    // output.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    fn();
    // Flushed while descriptor 1 still points at fd; after the dup2 below, buffered text would go
    // to the old output instead.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

std::string consoleOutputToFile(const std::string& message, int level)
{
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/oxel-console-XXXXXX";
    const int fd = mkstemp(name);
    withStdoutOn(fd, [&] { consoleLog(message, level); });
    std::string out;
    // The duplicated descriptor shares its offset with fd, which therefore stands at the end of
    // the output just written.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    unlink(name);
    return out;
}

// A file that cannot be opened gives the same empty answer as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

TEST(Log, TimestampIsLocalDateAndTime)
{
    const QString ts = QString::fromStdString(currentTimestamp());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(ts).hasMatch()) << ts.toStdString();
}

TEST(Log, ConsoleLineIsCutAt1023Characters)
{
    const std::string out = consoleOutputToFile(std::string(2000, 'x'), 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    const std::string line = out.substr(0, out.size() - 1);
    // The cut counts the timestamp and space but not the line end: 20 + 1003 = 1023 characters,
    // then the newline.
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line.substr(20), std::string(1003, 'x'));
    EXPECT_EQ(line[19], ' ');
}

TEST(Log, NoColoursWhenNotATerminal)
{
    for (int level : {0, 1, 2, 3, 7}) {
        const std::string out = consoleOutputToFile("plain", level);
        EXPECT_EQ(out.find('\033'), std::string::npos) << level;
        EXPECT_EQ(out.substr(20), "plain\n");
    }
}

TEST(Log, ColoursByLevelOnATerminal)
{
    // A pseudo-terminal makes standard output a real terminal for the colour decision. The slave
    // can be opened only after grantpt and unlockpt, and O_NOCTTY keeps it from becoming the
    // test's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);

    struct Case { int level; const char* prefix; };
    const Case cases[] = {{0, "\033[92m"}, {1, "\033[93m"}, {2, "\033[96m"}, {3, "\033[91m"}, {5, ""}};
    for (const Case& c : cases) {
        withStdoutOn(slave, [&] { consoleLog("tty", c.level); });
        // A pty may hand the line over in pieces: read up to its line end.
        std::string out;
        char buf[512];
        while (out.find('\n') == std::string::npos) {
            const ssize_t n = read(master, buf, sizeof buf);
            ASSERT_GT(n, 0);
            out.append(buf, static_cast<std::size_t>(n));
        }
        if (*c.prefix) {
            // rfind with position 0 matches only at the very start, so the colour must come before
            // the timestamp.
            EXPECT_EQ(out.rfind(c.prefix, 0), 0u) << c.level;
            EXPECT_NE(out.find("tty\033[0m"), std::string::npos) << c.level;
        } else {
            EXPECT_EQ(out.find('\033'), std::string::npos) << c.level;
        }
    }
    close(slave);
    close(master);
}

TEST(Log, AppendWritesLevelWords)
{
    ScopedWorkDir dir;
    appendLogFile("a", 0, "x.log");
    appendLogFile("b", 1, "x.log");
    appendLogFile("c", 2, "x.log");
    appendLogFile("d", 3, "x.log");
    const QList<QByteArray> lines = readAll(dir.file("x.log")).split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and the empty rest after the last line end
    EXPECT_TRUE(lines[0].endsWith(" | a | success"));
    EXPECT_TRUE(lines[1].endsWith(" | b | info"));
    // Level 2 has a colour on the console but no word in the file; the separator and its trailing
    // space are still written.
    EXPECT_TRUE(lines[2].endsWith(" | c | ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(" | d | error"));
    EXPECT_TRUE(readAll(dir.file("x.log")).endsWith("| c | \n" + lines[3] + "\n"));
}

TEST(Log, FileOverTheCapStartsAgain)
{
    struct Case { qint64 size; bool replaced; };
    // The two sizes sit on either side of the limit: a file of exactly kLogFileCap bytes is still
    // appended to, and only a larger one counts as over.
    for (const Case c : {Case{kLogFileCap + 1, true}, Case{kLogFileCap, false}}) {
        ScopedWorkDir dir;
        {
            QFile f(dir.file(kVerboseLogFile));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(c.size));
        }
        appendLogFile("next", 1, kVerboseLogFile);
        const qint64 size = QFileInfo(dir.file(kVerboseLogFile)).size();
        if (c.replaced) {
            const QByteArray all = readAll(dir.file(kVerboseLogFile));
            EXPECT_EQ(all.count('\n'), 1);
            EXPECT_TRUE(all.endsWith(" | next | info\n"));
        } else {
            EXPECT_GT(size, kLogFileCap);
        }
    }
}

TEST(Log, LogsAreOwnerOnly)
{
    struct Case
    {
        const char* path;
        int existingMode; // 0: no file yet
        unsigned expected;
    } cases[] = {
        {kExceptionsLogFile, 0, 0600},
        {kExceptionsLogFile, 0644, 0600}, // left by an older build
        {"sub/quantivaapp_exceptions_log.txt", 0, 0600},
        {kVerboseLogFile, 0, 0600},
        {kVerboseLogFile, 0644, 0600},
    };
    // With 022 a file created in the ordinary way would come out as 0644, so the expected 0600
    // cannot be owed to a strict umask in the environment.
    const mode_t oldMask = umask(022);
    for (const Case& c : cases) {
        ScopedWorkDir dir;
        QDir().mkdir("sub");
        if (c.existingMode) {
            QFile f(dir.file(c.path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            // Sets the mode outright, so that the case starts from a file others can read. The
            // relative path works because the scratch folder is the working folder.
            ASSERT_EQ(chmod(c.path, c.existingMode), 0);
        }
        appendLogFile("fault", 3, c.path);
        struct stat st{};
        ASSERT_EQ(stat(c.path, &st), 0) << c.path;
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, c.expected) << c.path << " " << c.existingMode;
        EXPECT_TRUE(readAll(dir.file(c.path)).endsWith(" | fault | error\n")) << c.path;
    }
    umask(oldMask);
}
