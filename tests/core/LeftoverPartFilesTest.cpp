// What a writer killed between its last write and its rename leaves (a
// hidden ".<name>.XXXXXX.part"), and who takes it away: the next write of
// the same file, and the sweep at start of the working folder's own files
// and of the session tree, which leaves everything else alone.
#include "core/DiskWrites.h"
#include "tests/support/TestChild.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// In the child: the file of OXEL_CHILD_INPUT written anew, as its kind
// (OXEL_CHILD_MODE) writes it, killed before the rename.
int runKilledWrite()
{
    const FileKind kind = qEnvironmentVariable("OXEL_CHILD_MODE") == QLatin1String("remade") ? FileKind::Remade
                                                                                          : FileKind::Kept;
    return replaceFile(qEnvironmentVariable("OXEL_CHILD_INPUT"), QByteArrayLiteral("new content\n"), false, kind);
}

const bool kKilledWriteChild = registerTestChild("killed-write", runKilledWrite);

QStringList leftoversOf(const QString& folder)
{
    return QDir(folder).entryList({"*.part"}, QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LeftoverPartFiles, TheNextWriteOfTheFileRemovesWhatAKilledOneLeft)
{
    struct Case
    {
        const char* what;
        const char* kind;
        const char* file; // in the folder
    };
    const Case cases[] = {
        {"settings", "kept", "settings.json"},
        {"thumbnail work list", "kept", "list/thumbnail_work.txt"},
        {"session archive at its target", "kept", "export/out.zip"},
        {"thumbnail beside its picture", "remade", "sessions/ses_1/ist_1/img_k/th_a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(c.file);
        const QString folder = QFileInfo(target).path();
        writeBytes(target, "old content\n");
        // Another file's leftover in the same folder is not this write's to take.
        writeBytes(QDir(folder).filePath(".other.txt.Ab12Cd.part"), "x");
        for (int kill = 0; kill < 2; ++kill) {
            QProcessEnvironment env;
            env.insert("OXEL_CHILD_MODE", c.kind);
            env.insert("OXEL_CHILD_INPUT", target);
            env.insert("OXEL_TEST_KILL_AT", "pending-file-written");
            const TestChildResult child = runTestChild("killed-write", dir.path(), env);
            ASSERT_TRUE(child.started);
            ASSERT_TRUE(child.crashed) << child.output.toStdString();
        }
        // The final name keeps its old content, and the last killed write's
        // temporary file is all that stays of both (the second took the
        // first's away).
        const QString name = QFileInfo(target).fileName();
        const QStringList left = leftoversOf(folder);
        const QRegularExpression ofThisFile("^\\." + QRegularExpression::escape(name) + "\\.[A-Za-z0-9]{6}\\.part$");
        EXPECT_EQ(left.filter(ofThisFile).size(), 1) << left.join(' ').toStdString();
        EXPECT_EQ(left.size(), 2) << left.join(' ').toStdString();
        EXPECT_EQ(contentOf(target), "old content\n");

        ASSERT_EQ(replaceFile(target, "next content\n", false, QString(c.kind) == "remade" ? FileKind::Remade
                                                                                        : FileKind::Kept),
                  0);
        EXPECT_EQ(contentOf(target), "next content\n");
        EXPECT_EQ(leftoversOf(folder), QStringList{".other.txt.Ab12Cd.part"});
    }
}

TEST(LeftoverPartFiles, TheSweepAtStartTakesOnlyThePrograms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.path();
    const QString image = dir.filePath("sessions/ses_1/ist_2/img_k");
    const QStringList gone = {
        work + "/.settings.json.Qw12Er.part",
        work + "/.thumbnail_work.txt.zzzzzz.part",
        image + "/.th_a.png.A1b2C3.part",
        dir.filePath("sessions/ses_1/ist_2/.icon.png.999999.part"),
    };
    const QStringList kept = {
        work + "/.notes.txt.Qw12Er.part",         // not a file of the working folder's own
        image + "/a.png.A1b2C3.part",             // not hidden
        image + "/.th_a.png.A1b2.part",           // not six characters
        image + "/.th_a.png.A1b2C!.part",         // not letters and digits
        image + "/.A1b2C3.part",                  // no name before them
        image + "/th_a.png",
        dir.filePath("sessions/ses_1/ist_2/img_k/deeper/.th_b.png.A1b2C3.part"), // below an image's folder
    };
    for (const QString& path : gone + kept)
        writeBytes(path, "x");
    // A folder and a link of such a name are left as they are.
    ASSERT_TRUE(QDir().mkpath(image + "/.th_c.png.B1b2C3.part"));
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(image + "/.th_d.png.C1b2C3.part").constData()), 0);
    // A write of this process in flight keeps its temporary file.
    PendingFile live(image + "/th_e.png", false, FileKind::Remade);
    ASSERT_EQ(live.create(), 0);

    startLeftoverSweep({work + "/settings.json", work + "/thumbnail_work.txt"}, dir.filePath("sessions"));
    waitForLeftoverSweep();

    for (const QString& path : gone)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(image + "/.th_c.png.B1b2C3.part").isDir());
    EXPECT_TRUE(QFileInfo(image + "/.th_d.png.C1b2C3.part").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(live.temporaryPath()));
    live.write("thumb");
    EXPECT_EQ(live.commit(), 0);
    EXPECT_EQ(contentOf(image + "/th_e.png"), "thumb");
}

// The sweep walks the whole tree beside the GUI thread; at the size it meets
// it ends in a few seconds, and a stop ends it at once.
TEST(LeftoverPartFiles, TheSweepOfALargeTreeEndsSoonAndStopsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kImages = 10000;
    const QString imageset = dir.filePath("sessions/ses_1/ist_1");
    ASSERT_TRUE(QDir().mkpath(imageset));
    // Made with the system's calls: the tree is the test's slow part.
    for (int i = 0; i < kImages; ++i) {
        const QByteArray folder = QFile::encodeName(imageset + QStringLiteral("/img_%1").arg(i));
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        for (const char* name : {"/a.png", "/th_a.png"}) {
            const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    writeBytes(imageset + QStringLiteral("/img_%1/.th_a.png.A1b2C3.part").arg(kImages - 1), "x");

    QElapsedTimer timer;
    timer.start();
    startLeftoverSweep({}, dir.filePath("sessions"));
    waitForLeftoverSweep();
    const qint64 walked = timer.elapsed();
    std::printf("swept %d image folders in %lld ms\n", kImages, static_cast<long long>(walked));
    EXPECT_FALSE(QFileInfo::exists(imageset + QStringLiteral("/img_%1/.th_a.png.A1b2C3.part").arg(kImages - 1)));
    EXPECT_LT(walked, 10000);

    timer.restart();
    startLeftoverSweep({}, dir.filePath("sessions"));
    stopLeftoverSweep();
    EXPECT_LT(timer.elapsed(), 1000);
}

} // namespace
