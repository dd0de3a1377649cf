// The thumbnail work list and the thumbnails across a kill -9: a job of the
// list is lost neither when the list is read nor when it is written, and no
// thumbnail stands cut under its name.
#include "core/ThumbnailQueue.h"
#include "tests/support/TestChild.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kJobs = 10;

// In the child: "make" makes the queued thumbnails, read from the list of
// the last run; "save" stops at once and queues more, saved at exit.
int runThumbnailChild()
{
    if (qEnvironmentVariable("OXEL_CHILD_MODE") == QLatin1String("save")) {
        thumbnailQueue.requestStop();
        const std::string picture = qEnvironmentVariable("OXEL_CHILD_INPUT").toStdString();
        for (int i = 0; i < kJobs; ++i)
            thumbnailQueue.enqueue(picture, "sessions/th_more" + std::to_string(i) + ".png", "s",
                                   "more" + std::to_string(i));
        return 0; // the queue's end at exit writes them
    }
    return thumbnailQueue.waitUntilIdle(60000) ? 0 : 3;
}

const bool kThumbnailChild = registerTestChild("thumbnail-kill", runThumbnailChild);

QStringList listLines(const QString& folder)
{
    QFile file(QDir(folder).filePath(kThumbnailWorkFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The thumbnails under sessions/, each either whole (224 x 224) or "cut".
std::map<QString, bool> thumbnails(const QString& folder)
{
    std::map<QString, bool> out;
    const QDir dir(QDir(folder).filePath("sessions"));
    for (const QString& name : dir.entryList({"th_*"}, QDir::Files | QDir::Hidden))
        out[name] = QImageReader(dir.filePath(name)).read().size() == QSize(224, 224);
    return out;
}

TEST(ThumbnailQueueKill, NoJobOfTheListIsLostAndNoThumbnailIsCut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    QDir(folder).mkpath("sessions");
    const QString picture = dir.filePath("picture.png");
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    QStringList list;
    for (int i = 0; i < kJobs; ++i)
        list << QStringLiteral("%1 sessions/th_%2.png s k%2").arg(picture).arg(i);
    {
        QFile file(QDir(folder).filePath(kThumbnailWorkFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((list.join('\n') + '\n').toUtf8());
    }

    struct Case
    {
        const char* what;
        const char* mode;
        const char* killAt;
    };
    const Case cases[] = {
        {"killed writing the third thumbnail of the list", "make", "pending-file-written#3"},
        {"killed writing the list at exit", "save", "pending-file-written#1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env;
        env.insert("OXEL_CHILD_MODE", c.mode);
        env.insert("OXEL_CHILD_INPUT", picture);
        env.insert("OXEL_TEST_KILL_AT", c.killAt);
        if (QString(c.mode) == "save") // nothing left to make from the list
            QFile::remove(QDir(folder).filePath(kThumbnailWorkFile));
        const QStringList before = listLines(folder);
        const TestChildResult child = runTestChild("thumbnail-kill", folder, env);
        ASSERT_TRUE(child.started);
        ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();
        // The list is as it was, never cut nor gone before its jobs were made.
        EXPECT_EQ(listLines(folder), before);
        for (const auto& [name, whole] : thumbnails(folder))
            EXPECT_TRUE(whole) << name.toStdString() << " is cut";
    }

    // The next run makes what the list still holds, then lets it go.
    {
        QFile file(QDir(folder).filePath(kThumbnailWorkFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((list.join('\n') + '\n').toUtf8());
    }
    const TestChildResult child = runTestChild("thumbnail-kill", folder, QProcessEnvironment());
    ASSERT_TRUE(child.started);
    EXPECT_FALSE(child.crashed);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(kThumbnailWorkFile)));
    const auto made = thumbnails(folder);
    for (int i = 0; i < kJobs; ++i) {
        const auto it = made.find(QStringLiteral("th_%1.png").arg(i));
        ASSERT_NE(it, made.end()) << i;
        EXPECT_TRUE(it->second) << i;
    }
}

} // namespace
