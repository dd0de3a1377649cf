// A quit in the middle of background work: the program exits 0, the store is
// whole, and what the work still owed is kept for the next start.
#include "tests/app/DeadlineScale.h"
#include "core/ThumbnailQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Ended
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString output;
};

// The program itself in the working folder, quit as the user does (the
// window's close, "Quit") quitAtMs after its window shows; waits for its end.
Ended runProgramAndQuit(const QString& work, const QString& tmp, int quitAtMs)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp);
    env.insert("XDG_RUNTIME_DIR", tmp);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("OXEL_TEST_DISMISS_DIALOGS", "1");
    env.insert("OXEL_TEST_QUIT_AT", QString::number(quitAtMs));
    env.remove("OXEL_TEST_FAULT");
    env.remove("OXEL_TEST_KILL_AT");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(OXEL_PROGRAM), QStringList());
    Ended ended;
    if (!program.waitForStarted(30000))
        return ended;
    ended.finished = program.waitForFinished(120000 * kFlowDeadlineScale);
    if (!ended.finished) {
        program.kill();
        program.waitForFinished(10000);
    }
    ended.status = program.exitStatus();
    ended.code = program.exitCode();
    ended.output = QString::fromUtf8(program.readAll());
    return ended;
}

// The image keys of the work list's lines.
QSet<QString> listedKeys(const QString& work)
{
    QFile file(QDir(work).filePath(kThumbnailWorkFile));
    QSet<QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            keys.insert(QString::fromUtf8(line.split(' ').value(3)));
    return keys;
}

} // namespace

// The real program with a work list of 12,000 thumbnails left by the last
// run, quit at 2 s while the workers are deep in it: it exits 0 with no
// fault logged, and every job is either made (a whole 224 x 224 thumbnail)
// or in the list it wrote, never both and never neither. The next start goes
// on from that list and is quit again the same way.
TEST(QuitDuringWork, ThumbnailsBeingMadeExitZeroAndTheRestIsListed)
{
    QTemporaryDir work;
    QTemporaryDir tmp;
    ASSERT_TRUE(work.isValid() && tmp.isValid());
    const QString picture = work.filePath("picture.png");
    {
        // Noise, so that each one takes its real decoding time.
        QImage image(1600, 1200, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        ASSERT_TRUE(image.save(picture));
    }
    ASSERT_TRUE(QDir(work.path()).mkpath("sessions/ses_q"));
    constexpr int kJobs = 12000;
    {
        QFile list(work.filePath(kThumbnailWorkFile));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int i = 0; i < kJobs; ++i)
            text += QStringLiteral("%1 sessions/ses_q/th_%2.png s k%2\n").arg(picture).arg(i).toUtf8();
        ASSERT_EQ(list.write(text), text.size());
    }

    int madeBefore = 0;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "the first start" : "the start after it");
        const Ended ended = runProgramAndQuit(work.path(), tmp.path(), 2000);
        ASSERT_TRUE(ended.finished) << ended.output.toStdString();
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.output.toStdString();
        EXPECT_EQ(ended.code, 0) << ended.output.toStdString();
        EXPECT_TRUE(ended.output.contains("Quitting")) << ended.output.toStdString();
        EXPECT_FALSE(QFile::exists(work.filePath("quantivaapp_exceptions_log.txt")));

        const QSet<QString> listed = listedKeys(work.path());
        const QDir thumbnails(work.filePath("sessions/ses_q"));
        int made = 0;
        int both = 0;
        int neither = 0;
        for (int i = 0; i < kJobs; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            const QString file = thumbnails.filePath(QStringLiteral("th_%1.png").arg(i));
            const bool isMade = QFileInfo::exists(file);
            if (isMade) {
                ++made;
                EXPECT_EQ(QImageReader(file).size(), QSize(224, 224)) << file.toStdString();
            }
            both += isMade && listed.contains(key);
            neither += !isMade && !listed.contains(key);
        }
        EXPECT_EQ(both, 0);
        EXPECT_EQ(neither, 0);
        EXPECT_EQ(made + listed.size(), kJobs);
        // The quit came in the middle, and the second start went on.
        EXPECT_GT(made, madeBefore);
        EXPECT_FALSE(listed.isEmpty());
        // No thumbnail was left half written.
        EXPECT_TRUE(thumbnails.entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
        madeBefore = made;
    }
}
