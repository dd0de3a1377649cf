/*
 * Runs the import and export of defect packages, and the jump to a defect's source images, through
 * a real GenAIScreen. HTTP requests go to a test server with prepared replies, while packages
 * travel over SFTP to a local SSH server. Its exchange folder is also reachable as a plain
 * directory, so the tests place and read remote files directly. The work is asynchronous: a test
 * starts an action, then waits for a notice or a request count before it checks files and the
 * lock. The SSH server's details come from environment variables.
 */
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "genai/GenAIScreen.h"
#include "server/SftpClient.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionRows.h"
#include "tests/genai/GenAITestSupport.h"
#include "widgets/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using oxel_train_gui::GenAIScreen;

namespace {

// A file that cannot be opened reads as empty, so a missing file fails a comparison with non-empty
// content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers false for a short write as well as for a failed open, so a test does not go on with a
// truncated package.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class GenAIPackagesTest : public GenAIScreenFixture
{
protected:
    void SetUp() override
    {
        GenAIScreenFixture::SetUp();
        const QString root = requiredEnv("OXEL_TEST_SFTP_ROOT");
        ASSERT_FALSE(root.isEmpty()) << "no SSH test server";
        g_settings.base_url = requiredEnv("OXEL_TEST_SSH_HOST").toStdString();
        g_settings.sftp_username = requiredEnv("OXEL_TEST_SSH_USER").toStdString();
        g_settings.sftp_password = requiredEnv("OXEL_TEST_SSH_PASSWORD").toStdString();
        // The port and the exchange folder are static state reached through references. They
        // outlive the screen, so the old values are kept for TearDown to put back.
        savedPort = GenAIScreen::sftpPort();
        savedFolder = GenAIScreen::exchangeFolder();
        GenAIScreen::sftpPort() = requiredEnv("OXEL_TEST_SSH_PORT").toInt();
        // A new key in the name keeps runs apart. The closing slash is needed because file names
        // are appended to this path directly.
        remoteDir = root + "/raroder_" + QString::fromStdString(newKey()) + "/";
        ASSERT_TRUE(QDir().mkpath(remoteDir));
        // The SSH account may differ from the one running the tests, so others need read, write
        // and search rights. They are set explicitly because the process's umask can remove them
        // when the folder is made.
        QFile::setPermissions(remoteDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        GenAIScreen::exchangeFolder() = remoteDir;
        // The HTTPS test server stands in for the main server; SSH goes to the loopback sshd.
        main.setReply("/raroder/genai_get_defects", R"({"result":"succeed","content":[]})");
        main.setReply("/image/get_imagesets", R"({"result":"succeed","content":[]})");

        // The screen is made last, once settings, port, folder and server replies are in place.
        makeScreen();
    }
    void TearDown() override
    {
        oxel_gui::setFileDialogAnswerForTests({});
        GenAIScreenFixture::TearDown();
        QDir(remoteDir).removeRecursively();
        GenAIScreen::sftpPort() = savedPort;
        GenAIScreen::exchangeFolder() = savedFolder;
        clearActiveSession();
    }

    // Answers file and folder dialogs without showing them. An empty path stands for a cancelled
    // dialog. The path is captured by value, since the handler is called after this method has
    // returned.
    void answerDialogs(const QString& path)
    {
        oxel_gui::setFileDialogAnswerForTests([path](const oxel_gui::FileDialogRequest&) {
            return path.isEmpty() ? QStringList() : QStringList{path};
        });
    }

    SessionRecord addSession(const std::string& name)
    {
        SessionRecord s(0, newKey(), name, "Local", "Editor");
        // The record carries the new id on return, so callers can use both its key and its id.
        s.id = insertSession(&s);
        return s;
    }
    // An imageset of the session with n images; answers the first image's id.
    int addImageset(const SessionRecord& s, const std::string& key, int images)
    {
        std::unique_ptr<ImagesetRecord> set(insertImageset("source", s.key));
        // Replaces the key given at insertion with a fixed one that a test can name. With no
        // images the method returns 0.
        execSql("UPDATE imagesets SET key = ? WHERE id = ?", {key, set->id});
        int first = 0;
        for (int i = 0; i < images; ++i) {
            ImageRecord image(0, newKey(), "img" + std::to_string(i), "h", "/nowhere.png", "", set->id, 0, 4, 4, 3);
            const int id = insertImage(&image);
            if (i == 0)
                first = id;
        }
        return first;
    }

    QString remoteDir, savedFolder;
    int savedPort = 5002;
};

} // namespace

TEST_F(GenAIPackagesTest, ImportUploadsUnderTheBaseNameAndAsksTheTrainer)
{
    const QByteArray bytes = QByteArray(200000, 'z');
    // The base name ends at the first dot, so scratch.big.zip is uploaded as scratch.zip and the
    // trainer is asked for scratch.
    const QString local = work.file("scratch.big.zip");
    ASSERT_TRUE(writeFile(local, bytes));
    answerDialogs(local);
    packages().slotUploadDefectClicked();
    EXPECT_TRUE(noticeShown("Uploading Defect..."));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/genai_import_defect/scratch") == 1; }, 20000));
    EXPECT_EQ(readAll(remoteDir + "scratch.zip"), bytes);
    EXPECT_TRUE(noticeShown("Extracting Defect"));
    // The import reply reloads the library, whose reply unlocks.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/genai_get_defects") >= 1 && !locked(); }));
    // The permission watch of a finished upload stays silent.
    waitUntil([] { return false; }, 10500);
    // The condition of the wait above is never met, so it lasts its full 10.5 seconds and gives a
    // late notice time to appear.
    EXPECT_FALSE(noticeShown("Permission denied on the SFTP server"));
}

TEST_F(GenAIPackagesTest, UnusablePackageNamesAreRefused)
{
    // Nothing stands before the first dot of either name, which leaves an empty base name.
    for (const QString& name : {QStringLiteral(".zip"), QStringLiteral(".hidden.zip")}) {
        SCOPED_TRACE(name.toStdString());
        const QString local = work.file(name);
        ASSERT_TRUE(writeFile(local, "pk"));
        answerDialogs(local);
        // Notices pile up in the list, so it is emptied before each action; otherwise one from an
        // earlier round could satisfy the check.
        notices->clear();
        packages().slotUploadDefectClicked();
        EXPECT_TRUE(noticeShown("The package name is not usable: " + name));
        EXPECT_FALSE(noticeShown("Uploading Defect..."));
    }
    // No file chosen: nothing happens.
    answerDialogs(QString());
    notices->clear();
    packages().slotUploadDefectClicked();
    EXPECT_TRUE(notices->isEmpty());
}

TEST_F(GenAIPackagesTest, ExportDownloadsBesideAndAsksBeforeReplacing)
{
    const QString folder = work.file("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(remoteDir + "Scratch.zip", "package-1"));
    // The user's own file of the remote package's name is no part of the export.
    ASSERT_TRUE(writeFile(folder + "/Scratch.zip", "mine"));
    main.setReply("/raroder/genai_export_defect/key-s", R"({"result":"succeed"})");
    answerDialogs(folder);
    packages().exportDefect("key-s", "Scratch");
    EXPECT_TRUE(noticeShown("Preparing the defect..."));
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Export is done"); }, 20000));
    // The local copy gets an underscore after the defect name, which keeps it apart from the
    // user's Scratch.zip.
    EXPECT_EQ(readAll(folder + "/Scratch_.zip"), "package-1");
    EXPECT_EQ(readAll(folder + "/Scratch.zip"), "mine");
    // With the user's file gone, the listing must hold the export alone. Hidden files are included
    // so that a leftover temporary download would be seen.
    ASSERT_TRUE(QFile::remove(folder + "/Scratch.zip"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"Scratch_.zip"}));
    EXPECT_FALSE(locked());

    // An existing package is replaced only when the user says so.
    ASSERT_TRUE(writeFile(remoteDir + "Scratch.zip", "package-2"));
    // Refusing comes first: package-1 is still in place for the second round, where package-2
    // replaces it.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        QStringList asked;
        packages().replaceAsker = [&](const QString& path) {
            asked << path;
            return replace;
        };
        // The notice of the previous export would otherwise end the wait at once.
        notices->clear();
        packages().exportDefect("key-s", "Scratch");
        ASSERT_TRUE(waitUntil([&] {
            return noticeShown("Export is done") || noticeShown("Export cancelled: Scratch_.zip was kept");
        }, 20000));
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(readAll(folder + "/Scratch_.zip"), replace ? "package-2" : "package-1");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"Scratch_.zip"}));
        EXPECT_FALSE(locked());
    }
}

// A second export started before the first one's request went out: the
// first one's timer sends nothing, so the trainer is asked once.
TEST_F(GenAIPackagesTest, AnEarlierExportsTimerSendsNothing)
{
    const QString folder = work.file("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(remoteDir + "Dent.zip", "dent"));
    // The first export has a working reply too, so the missing request cannot be put down to an
    // unprepared server.
    main.setReply("/raroder/genai_export_defect/key-a", R"({"result":"succeed"})");
    main.setReply("/raroder/genai_export_defect/key-b", R"({"result":"succeed"})");
    answerDialogs(folder);
    packages().exportDefect("key-a", "Scratch");
    // Called without returning to the event loop, so the timer of the first export has had no
    // chance to fire.
    packages().exportDefect("key-b", "Dent");
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Export is done"); }, 20000));
    EXPECT_EQ(readAll(folder + "/Dent_.zip"), "dent");
    EXPECT_EQ(requestsTo("/raroder/genai_export_defect/key-b"), 1);
    EXPECT_EQ(requestsTo("/raroder/genai_export_defect/key-a"), 0);
    EXPECT_FALSE(locked());
}

TEST_F(GenAIPackagesTest, ExportRefusalsAndAMissingPackage)
{
    const QString folder = work.file("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    answerDialogs(folder);
    // Names with path separators, or that are themselves directory references, could lead outside
    // the chosen folder. They are refused before the screen is locked.
    for (const char* name : {"../evil", "a/b", "a\\b", "..", "."}) {
        SCOPED_TRACE(name);
        notices->clear();
        packages().exportDefect("key-x", name);
        EXPECT_TRUE(noticeShown(QStringLiteral("The defect name cannot be used as a file name: ") + name));
        EXPECT_FALSE(locked());
    }
    // A cancelled folder dialog clears the folder and sends nothing.
    answerDialogs(QString());
    packages().exportDefect("key-x", "Scratch");
    EXPECT_EQ(requestsTo("/raroder/genai_export_defect/key-x"), 0);

    // The trainer reports success although no Missing.zip lies in the exchange folder, so the
    // failure appears only at the download.
    main.setReply("/raroder/genai_export_defect/key-m", R"({"result":"succeed"})");
    answerDialogs(folder);
    notices->clear();
    packages().exportDefect("key-m", "Missing");
    ASSERT_TRUE(waitUntil([&] { return noticeShown("File is not found via SFTP"); }, 20000));
    // A failed download must not leave an empty or partial file behind.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(locked());
}

TEST_F(GenAIPackagesTest, ViewSourceData)
{
    const SessionRecord open = addSession("Open");
    const SessionRecord other = addSession("Other");
    setActiveSession(open.key, open.name);
    const int first = addImageset(open, "src-open", 3);
    addImageset(other, "src-other", 1);
    addImageset(open, "src-empty", 0);
    QSignalSpy go(screen, &GenAIScreen::signalGoToAnnotateTabImage);
    // Earlier steps may already have asked for imagesets, so later checks compare with this count
    // instead of zero.
    const int imagesetRequests = requestsTo("/image/get_imagesets");

    // The imageset belongs to the active session, so the signal carries the id of its first image
    // at once.
    sources().viewSourceData("src-open");
    ASSERT_EQ(go.size(), 1);
    EXPECT_EQ(go[0][0].toInt(), first);
    EXPECT_FALSE(go[0][1].toBool());

    sources().viewSourceData("src-other");
    EXPECT_TRUE(noticeShown("Source imageset is in another session (Other)"));
    sources().viewSourceData("src-empty");
    EXPECT_TRUE(noticeShown("No images found in the imageset. Try syncing it in the gallery"));
    EXPECT_EQ(go.size(), 1);
    // The three lookups so far were answered from the local store, with no question to the server.
    EXPECT_EQ(requestsTo("/image/get_imagesets"), imagesetRequests);
    EXPECT_TRUE(sources().pendingImagesetKey().isEmpty());

    // Not local and not on the server: said once, and the key does not come
    // back with the next library load.
    sources().viewSourceData("src-gone");
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Source imageset cannot be found in the server"); }));
    EXPECT_TRUE(sources().pendingImagesetKey().isEmpty());
    EXPECT_FALSE(locked());
    notices->clear();
    library().loadDefects();
    // One request comes from the search for src-gone and one from this library load, hence two
    // more than the baseline.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/image/get_imagesets") >= imagesetRequests + 2; }));
    // The server counts a request before the screen has handled the reply, so a short extra wait
    // lets a wrong notice show up.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(noticeShown("Source imageset cannot be found in the server"));
}
