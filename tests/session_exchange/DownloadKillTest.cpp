/*
 * Runs a real download in a child process that dies at a chosen step, then checks in the parent
 * what recovery makes of the store left behind. The parent puts the pictures into the sshd's
 * folder and the server's replies into a JSON file, and passes the keys, paths and step through
 * environment variables. Parent and child work on the same folder, so the parent sees the database
 * and files just as the kill left them. Row counts and a listing of the folder, taken before each
 * child starts, are the measure for the checks afterwards.
 */
#include "tests/server/HttpTestSupport.h"
#include "tests/session_exchange/SshdTestSupport.h"
#include "tests/support/TestChild.h"

#include "core/Keys.h"
#include "core/ThumbnailQueue.h"
#include "datasets/formats/ActiveSession.h"
#include "session_exchange/ImagesetDownload.h"
#include "storage/Database.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/ImportJournal.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

// The imageset download from the server, killed (SIGKILL) at each of its
// steps in a child process: the next start takes away what it had made and
// keeps what was stored before; a download that had cleared its note and
// told it was done stays whole.

namespace {

QByteArray succeed(const QJsonValue& content)
{
    return QJsonDocument(QJsonObject{{"result", "succeed"}, {"content", content}}).toJson(QJsonDocument::Compact);
}

// The child: downloads the imageset of OXEL_CHILD_IMAGESET into the store of
// its working folder from a main server of its own (the replies in
// OXEL_CHILD_REPLIES) and the loopback sshd. OXEL_TEST_KILL_AT names the
// step where the process dies: one of the program's, or "done-told" (as
// the download tells that it is done), here.
int downloadUntilKilled()
{
    initializeLocalDatabase();
    setActiveSession(qEnvironmentVariable("OXEL_CHILD_SESSION").toStdString(), "S");
    TestSshd::use();
    QFile file(qEnvironmentVariable("OXEL_CHILD_REPLIES"));
    if (!file.open(QIODevice::ReadOnly))
        return 4;
    const QJsonObject replies = QJsonDocument::fromJson(file.readAll()).object();
    testserver::TestServer server;
    if (!server.start(testserver::TestServer::Mode::Https, qEnvironmentVariable("OXEL_CHILD_CERT"),
                      qEnvironmentVariable("OXEL_CHILD_CERT_KEY")))
        return 5;
    // The request path goes on after the prefix, so only its start is compared. None of the
    // prefixes begins another, so the order in which they are tried does not matter. Requests that
    // match none get a plain success.
    server.setHandler([&replies](const testserver::RecordedRequest& r) {
        for (const QString& prefix : replies.keys())
            if (r.path.startsWith(prefix))
                return testserver::CannedReply::json(succeed(replies.value(prefix)));
        return testserver::CannedReply::json(R"({"result":"success"})");
    });
    g_settings.base_url = "127.0.0.1";
    g_settings.base_port = server.port();
    LoginState.token = "tok-1";
    LoginState.user_key = "u1";
    const QString step = qEnvironmentVariable("OXEL_TEST_KILL_AT");
    // Any value returned means that the kill did not happen: 3 if the download finished or ran out
    // of time, 4 if the replies could not be read, 5 if the server did not start, 6 if the
    // download reported a failure. The parent prints the code when it expected a crash.
    int outcome = 3; // the download ended before the step
    {
        // The inner block destroys the download before the thumbnail queue is drained and the
        // database closed.
        oxel_gui::ImagesetDownload download(nullptr, oxel_gui::ImagesetDownload::Variant::ByKey);
        QEventLoop loop;
        QObject::connect(&download, &oxel_gui::ImagesetDownload::downloadDone, [&] {
            // This step is raised here because it lies in the receiver of the signal. SIGKILL
            // cannot be caught, so no destructor or closing code runs after it.
            if (step == QLatin1String("done-told"))
                std::raise(SIGKILL);
            loop.quit();
        });
        QObject::connect(&download, &oxel_gui::ImagesetDownload::signalFileDownloadFiled, [&](QString, QString error) {
            // The text reaches the parent as the child's output and is shown if the crash check
            // fails.
            std::printf("failed: %s\n", qPrintable(error));
            outcome = 6;
            loop.quit();
        });
        // Keeps a download that never signals from hanging the child; the outcome then stays 3.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        download.start(qEnvironmentVariable("OXEL_CHILD_IMAGESET").toStdString());
        loop.exec();
    }
    thumbnailQueue.waitUntilIdle(20000);
    closeLocalDatabase();
    return outcome;
}
// Runs during static initialisation, so the name is known before main() starts.
const bool kChildRegistered = registerTestChild("download-kill-point", downloadUntilKilled);

// Every file and folder of the working folder but the store's own files,
// the logs and the SSH host keys the first connection stores.
QStringList workingTree(const QString& root)
{
    QStringList tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(root).relativeFilePath(it.next());
        // The prefix also covers the companion files SQLite puts beside local.db, which come and
        // go with open connections.
        if (!path.startsWith(QLatin1String("local.db")) && !path.endsWith(QLatin1String("_log.txt"))
            && path != QLatin1String("sftp_known_hosts"))
            tree << path;
    }
    // QDirIterator promises no order, and the lists are compared element by element.
    tree.sort();
    return tree;
}

// Prepares the store and the session that the child later opens by its key. The parent keeps its
// own connection open meanwhile, so its counts after a kill read what the child had committed.
class DownloadKill : public HttpFixture
{
protected:
    bool wantsMainServer() const override { return true; }
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        ensureSessionsFolder();
        sftpRoot = TestSshd::use().root;
        const int sessionId = createLocalSession("S");
        session.reset(selectSessionById(sessionId));
    }
    void TearDown() override
    {
        // The remote pictures lie below the user key named in the replies, outside the working
        // folder, so they have to be removed separately.
        QDir(sftpRoot + "/u_kill").removeRecursively();
        thumbnailQueue.waitUntilIdle(20000);
        closeLocalDatabase();
        HttpFixture::TearDown();
    }
    static int count(const std::string& sql)
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        st.executeStep();
        return st.getColumn(0).getInt();
    }
    std::unique_ptr<SessionRecord> session;
    QString sftpRoot;
};

} // namespace

TEST_F(DownloadKill, EachStepIsNotedBeforeItIsMadeAndDoneOnlyAfterTheNoteIsCleared)
{
    ASSERT_TRUE(kChildRegistered);
    // What the store held before: it stays whatever happens.
    std::unique_ptr<ImagesetRecord> kept(insertImageset("Kept", session->key));
    const std::string source = work.file("kept.png").toStdString();
    QImage(12, 10, QImage::Format_RGB32).save(QString::fromStdString(source));
    std::unique_ptr<ImageRecord> keptImage(addImageToImageset("kept.png", source, kept->id, 1));
    ASSERT_TRUE(keptImage);
    // A thumbnail written late would otherwise turn up as a difference between the folder listings
    // before and after a kill.
    thumbnailQueue.waitUntilIdle(20000);

    // The server's imageset: three pictures and an annotation set.
    const std::string setKey = newKey();
    QJsonArray images;
    for (int i = 0; i < 3; ++i) {
        const QString key = QString::fromStdString(newKey());
        // User key, imageset key, then image key with extension: the same values appear in the
        // replies below, from which the download has to work out this path.
        const QString remote = sftpRoot + "/u_kill/" + QString::fromStdString(setKey) + "/" + key + ".png";
        QDir().mkpath(QFileInfo(remote).path());
        QImage picture(20 + i, 10, QImage::Format_RGB32);
        picture.fill(qRgb(30 * i, 90, 160));
        ASSERT_TRUE(picture.save(remote, "PNG"));
        images.append(QJsonObject{{"key", key}, {"name", QStringLiteral("p%1.png").arg(i)}, {"extension", "png"},
                                  {"assign_type", "1"}, {"width", 20 + i}, {"height", 10}});
    }
    // Refers to the first picture by its key. It is the one ROI of the set, which is why a kept
    // download adds exactly one to the count.
    const QJsonObject roi{{"key", "r"}, {"name", "R"}, {"image_key", images.at(0).toObject().value("key")},
                          {"geoms", QJsonArray{QJsonObject{{"key", "g"}, {"wkt", "POLYGON ((0 0, 4 0, 2 3, 0 0))"}}}},
                          {"states", QJsonArray{QJsonObject{{"name", "scratch"}}}}};
    // The keys are the path prefixes that the child's server compares requests with, and the
    // values become the content of its replies.
    const QJsonObject replies{
        {"/image/get_imageset_by_key/",
         QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "generated"},
                     {"created_date", "2024-03-01T10:20:30"}, {"user_key", "u_kill"}, {"usage_type", 0}}},
        {"/image/get_images/", images},
        {"/roi/get_roi_groups_by_imageset_key/",
         QJsonArray{QJsonObject{{"key", "g1"}, {"name", "Defects"}, {"imageset_key", QString::fromStdString(setKey)},
                                {"rois", QJsonArray{roi}}}}}};
    // Kept out of the working folder, so that the replies file does not show up in the folder
    // listing.
    QTemporaryDir outside;
    const QString repliesFile = QDir(outside.path()).filePath("replies.json");
    {
        QFile f(repliesFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(replies).toJson());
    }

    struct Case
    {
        const char* step;
        bool kept; // the download had finished: the next start keeps it
    };
    // The turning point is "download-key-set": a kill at any of the steps listed above it is
    // undone at the next start, and from there on the imageset stays.
    const Case cases[] = {
        {"download-noted", false},
        {"download-imageset-made", false},
        {"download-file-arrived", false},
        {"download-image-stored", false},
        {"download-annotations-stored", false},
        {"download-key-set", true},
        {"import-note-cleared", true},
        {"done-told", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Measured anew for each case, because the kept cases leave their rows behind. The store
        // starts with one imageset and one image, so the last case begins with three imagesets and
        // seven images.
        const int setsBefore = count("SELECT COUNT(*) FROM imagesets");
        const int imagesBefore = count("SELECT COUNT(*) FROM images");
        const int roisBefore = count("SELECT COUNT(*) FROM rois");
        const QStringList treeBefore = workingTree(work.path());

        QProcessEnvironment env;
        env.insert("OXEL_CHILD_SESSION", QString::fromStdString(session->key));
        env.insert("OXEL_CHILD_IMAGESET", QString::fromStdString(setKey));
        env.insert("OXEL_CHILD_REPLIES", repliesFile);
        env.insert("OXEL_CHILD_CERT", certs.serverCertFile);
        env.insert("OXEL_CHILD_CERT_KEY", certs.serverKeyFile);
        env.insert("OXEL_TEST_KILL_AT", c.step);
        const TestChildResult child = runTestChild("download-kill-point", work.path(), env);
        ASSERT_TRUE(child.started);
        // Death by a signal counts as a crash. A normal exit means that the step was never
        // reached, and the checks below would then prove nothing.
        ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();

        if (c.kept) {
            // A note left after the key was set names nothing left to take.
            recoverInterruptedImports();
            EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), setsBefore + 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore + 3);
            EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore + 1);
            // At least one and not exactly one, since the kept cases all fetch the same imageset
            // into this store.
            EXPECT_GE(count(("SELECT COUNT(*) FROM imagesets WHERE key = '" + setKey + "'").c_str()), 1);
            EXPECT_FALSE(QFileInfo::exists(work.file("imports_pending")));
            continue;
        }
        // Holds from the first step on: whatever the child made, a note must already be there, or
        // recovery would not know what to take away.
        EXPECT_TRUE(QFileInfo::exists(work.file("imports_pending"))) << "killed with no note";
        EXPECT_EQ(recoverInterruptedImports(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), setsBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), imagesBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), roisBefore);
        // Catches what row counts cannot show, such as a downloaded file or an empty folder left
        // behind.
        EXPECT_EQ(workingTree(work.path()), treeBefore);
        // A second recovery finds nothing to do, so the first one has also settled the note.
        EXPECT_EQ(recoverInterruptedImports(), 0);
    }
    // After all the kills and recoveries, the imageset stored at the beginning still has its
    // image.
    EXPECT_EQ(count(("SELECT COUNT(*) FROM images WHERE imageset_id = " + std::to_string(kept->id)).c_str()), 1);
}
