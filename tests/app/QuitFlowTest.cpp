// A quit in the middle of background work: the program exits 0, the store is
// whole, and what the work still owed is kept for the next start.
#include "tests/app/DeadlineScale.h"
#include "tests/app/ProgramFlow.h"
#include "core/ThumbnailQueue.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryScreen.h"
#include "gallery/wxGalleryFolder.h"
#include "pipeline/editor/screen/PipelineExchangeRules.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"
#include "shell/MainWindow.h"
#include "storage/Database.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/ImportJournal.h"
#include "storage/PipelineRows.h"
#include "storage/Records.h"
#include "core/SafePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <mutex>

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

// Files being written under a temporary name in the folder.
QStringList partFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.part"}, QDir::Files | QDir::Hidden);
}

} // namespace

class QuitFlow : public ProgramFlow
{
protected:
    // An imageset of that many pictures of noise in the open session.
    void seedNoiseImages(const std::string& imageset, int count, int side = 512)
    {
        std::unique_ptr<ImagesetRecord> set(insertImageset(imageset, activeSessionKey()));
        ASSERT_TRUE(set);
        addNoisePictures(set->id, count, side);
    }

    // The store reads whole, every row's parent is there.
    static void expectStoreWhole()
    {
        std::lock_guard<std::recursive_mutex> lock(localDatabaseMutex());
        EXPECT_EQ(localDatabase().execAndGet("PRAGMA integrity_check").getString(), "ok");
        SQLite::Statement orphans(localDatabase(), "PRAGMA foreign_key_check");
        EXPECT_FALSE(orphans.executeStep()) << "a row without its parent in " << orphans.getColumn(0).getString();
    }

    // Quits as the user does; the event loop ended by the quit sequence, in
    // time, and the end took at most boundMs after the answer.
    void quitWithin(qint64 boundMs, const QString& answer = QStringLiteral("Quit"))
    {
        qint64 took = -1;
        EXPECT_EQ(quitAsTheUserDoes(answer, &took), 0);
        EXPECT_GE(took, 0) << "the quit question never came";
        EXPECT_LT(took, boundMs * kFlowDeadlineScale) << "the quit took " << took << " ms";
        std::printf("the quit took %lld ms\n", static_cast<long long>(took));
    }
};

// A session of 150 pictures exported from its row's menu, quit while the
// archive is written: the export stops at its next picture, the quit is over
// in moments, and no archive nor any part of one is left; the store is as
// it was.
TEST_F(QuitFlow, DuringASessionExportLeavesNoArchive)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    seedNoiseImages("bulk", 150);
    ASSERT_FALSE(HasFatalFailure());
    const int images = count("SELECT COUNT(*) FROM images");
    const QString folder = work.file("exports");
    QDir().mkpath(folder);
    const QString archive = folder + "/backup.zip";
    answerFileDialogs({archive});
    stepFirstSessionMenuEntry("Export");
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([&] { return !partFiles(folder).isEmpty(); }, 20000)) << "the export never began";

    quitWithin(5000);
    EXPECT_FALSE(QFileInfo::exists(archive)) << "the export was not stopped";
    EXPECT_TRUE(partFiles(folder).isEmpty()) << partFiles(folder).join(' ').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), images);
    expectStoreWhole();
}

// A session of 2,000 pictures exported, then imported again from the sessions
// page's "Import Session": a quit while the import writes stops it, its
// undo leaves the folders it has not removed yet to the next start, and
// that start finds none of it, neither a row nor a folder.
TEST_F(QuitFlow, DuringASessionImportLeavesNothingOfItAfterTheNextStart)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    seedNoiseImages("bulk", 2000, 128);
    ASSERT_FALSE(HasFatalFailure());
    const QString archive = work.file("backup.zip");
    answerFileDialogs({archive});
    stepFirstSessionMenuEntry("Export");
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(archive) && !window()->isLocked(); }, 60000));
    const int sessions = count("SELECT COUNT(*) FROM sessions");
    const int images = count("SELECT COUNT(*) FROM images");
    const QStringList folders = QDir(sessionsRootFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    step("the sessions page's \"Import Session\"", [this] { return visibleNamed("importSessionButton"); },
         [](QWidget* w) { click(w); });
    stepClick("Import From Local");
    stepClick("Next");
    stepClick("Import");
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil(
        [&] { return QDir(sessionsRootFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > folders.size(); },
        30000))
        << "the import never began";

    quitWithin(5000);
    // What the stopped import left is noted.
    const bool left = count("SELECT COUNT(*) FROM images") > images
                      || QDir(sessionsRootFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot) != folders;
    const bool noted = !QDir(work.file("imports_pending")).entryList(QDir::Files).isEmpty();
    EXPECT_TRUE(noted || !left);
    std::printf("after the quit: %s\n", left ? "rows or folders left, noted" : "nothing left");
    // The next start's clean-up: what the stopped import left, it takes.
    recoverInterruptedImports();
    waitForUndoneFolders(30000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), sessions);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), images);
    EXPECT_EQ(QDir(sessionsRootFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
    expectStoreWhole();
}

// Files under the folder and its subfolders.
int filesUnder(const QString& folder)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// TRAINING's wizard walked to "Synchronize" with 300 pictures of 512 x 512
// to upload over SFTP: a quit while they go stops the upload at its next
// chunk, in moments, and no training is asked for; the store is as it was.
TEST_F(QuitFlow, DuringATrainingsUploadStopsItAndAsksForNoTraining)
{
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));
    // One annotated picture to train on, one to test on, and the pictures.
    ASSERT_EQ(execSql("UPDATE images SET assign_type = 2 WHERE id = (SELECT MAX(id) FROM images)"), 1);
    ASSERT_EQ(execSql("UPDATE images SET assign_type = 1 WHERE id = (SELECT MIN(id) FROM images)"), 1);
    addNoisePictures(count("SELECT MIN(id) FROM imagesets"), 300, 512);
    ASSERT_FALSE(HasFatalFailure());
    const int images = count("SELECT COUNT(*) FROM images");
    const QString uploads = qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1";
    struct RemoveUploads
    {
        QString folder;
        ~RemoveUploads() { QDir(folder).removeRecursively(); }
    } removeUploads{uploads};
    clickSideBar("Training");
    stepStartTraining(QStringLiteral("line-detector"), false, false);
    stepWait("the upload is under way", [&] { return filesUnder(uploads) > 3; });
    int uploaded = 0;
    bool quitCame = false;
    // The upload runs in the wizard's own loop; the quit ends it.
    step("quit", [this] { return window(); }, [&](QWidget*) {
        uploaded = filesUnder(uploads);
        quitCame = quitAndWait();
    });
    runSteps(90000);
    ASSERT_TRUE(quitCame);
    EXPECT_LT(uploaded, images) << "the upload ended before the quit";
    qint64 took = -1;
    endAsTheProgramDoes(&took);
    EXPECT_LT(took, 7000 * kFlowDeadlineScale);
    std::printf("the quit took %lld ms, %d of %d pictures were uploaded\n", static_cast<long long>(took), uploaded,
                images);
    EXPECT_TRUE(requestsTo("/raroder/add_task").isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), images);
    expectStoreWhole();
}

// GALLERY's server imagesets, one of 150 pictures of 512 x 512 downloaded
// over SFTP: a quit while its files come stops the download, and neither
// the imageset nor any of its rows or folders is left, now or after the next
// start.
TEST_F(QuitFlow, DuringAnImagesetDownloadLeavesNoImagesetOfIt)
{
    useLoopbackSshdAndBroker();
    const QString setKey = QStringLiteral("remote-set-1");
    const QString files = qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1/" + setKey;
    struct RemoveFiles
    {
        QString folder;
        ~RemoveFiles() { QDir(folder).removeRecursively(); }
    } removeFiles{files};
    QDir().mkpath(files);
    writeNoisePicture(files + "/picture.png", 512, 512, 5);
    ASSERT_FALSE(HasFatalFailure());
    QJsonArray images;
    for (int i = 0; i < 150; ++i) {
        const QString key = QStringLiteral("remote-image-%1").arg(i);
        ASSERT_TRUE(QFile::copy(files + "/picture.png", files + "/" + key + ".png"));
        images.append(QJsonObject{{"key", key}, {"name", QStringLiteral("r%1.png").arg(i)}, {"extension", "png"},
                                  {"assign_type", "1"}, {"width", 512}, {"height", 512}});
    }
    const auto json = [](const QJsonValue& v) {
        return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    setMainReply("/image/get_imagesets", succeed(json(QJsonArray{QJsonObject{{"key", setKey}, {"name", "remote"}}})));
    setMainReply("/image/get_imageset_by_key/" + setKey,
                 succeed(json(QJsonObject{{"key", setKey}, {"name", "remote"}, {"created_date", "2024-03-01T10:20:30"},
                                          {"user_key", "u1"}, {"usage_type", 0}})));
    setMainReply("/image/get_images/" + setKey, succeed(json(images)));
    setMainReply("/roi/get_roi_groups_by_imageset_key/" + setKey, succeed("[]"));
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    const int imagesets = count("SELECT COUNT(*) FROM imagesets");
    const QStringList folders = QDir(sessionsRootFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    auto* gallery = qobject_cast<oxel_train_gui::GalleryScreen*>(window()->builtScreen(oxel_train_gui::MainWindow::Gallery));
    ASSERT_NE(gallery, nullptr);
    step("the gallery's server imagesets", [gallery]() -> QWidget* { return gallery->parts().folders->remoteButton(); },
         [](QWidget* w) { click(w); });
    stepClick("Next");
    stepPick("remote");
    stepClick("Next");
    stepClick("Download");
    stepWait("the files are coming", [&] { return filesUnder(sessionsRootFolder()) > 5; });
    bool quitCame = false;
    // The download runs inside the wizard's own loop; the quit ends it.
    int downloaded = 0;
    step("quit", [this]() -> QWidget* { return window(); }, [&](QWidget*) {
        downloaded = filesUnder(sessionsRootFolder());
        quitCame = quitAndWait();
    });
    runSteps(90000);
    ASSERT_TRUE(quitCame);
    qint64 took = -1;
    endAsTheProgramDoes(&took);
    EXPECT_LT(took, 7000 * kFlowDeadlineScale);
    std::printf("the quit took %lld ms, %d files were in the store\n", static_cast<long long>(took), downloaded);
    EXPECT_LT(downloaded, 150) << "the download ended before the quit";
    // The next start's clean-up finds nothing to take, or takes what is noted.
    recoverInterruptedImports();
    waitForUndoneFolders(30000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), imagesets);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    expectStoreWhole();
}

// PIPELINE's card "Gauge" exported to a local folder, its zip on the
// server of 6 GB: a quit 2 s into its download
// stops the download at its next chunk, in moments; the folder is as it
// was, the zip stays on the server (it is not deleted, so the export can be
// fetched again), and the store is as it was.
TEST_F(QuitFlow, DuringAPipelineDownloadLeavesTheFolderAndTheServersZipAsTheyWere)
{
    useLoopbackSshdAndBroker();
    const QString remote = qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/px_quit/";
    struct RemoveRemote
    {
        QString folder;
        ~RemoveRemote()
        {
            QDir(folder).removeRecursively();
            oxel_train_gui::pipelineExchangeTarget() = oxel_train_gui::PipelineExchangeTarget{};
        }
    } removeRemote{remote};
    ASSERT_TRUE(QDir().mkpath(remote));
    QFile::setPermissions(remote, QFile::Permissions(0x7777));
    {
        // Sparse: the server reads it fast, the disk holds little of it.
        QFile zip(remote + "Gauge.zip");
        ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
        ASSERT_TRUE(zip.resize(qint64(6) << 30));
    }
    oxel_train_gui::pipelineExchangeTarget().folder = remote;
    oxel_train_gui::pipelineExchangeTarget().sftpPort = qEnvironmentVariableIntValue("OXEL_TEST_SSH_PORT");
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    std::unique_ptr<PipelineRecord> row(insertPipeline("Gauge", "check", activeSessionKey()));
    ASSERT_TRUE(row);
    row->pipeline_data = R"({"nodes":[],"connections":[]})";
    row->executed = true;
    ASSERT_EQ(updatePipeline(row.get()), 1);
    const int pipelines = count("SELECT COUNT(*) FROM pipelines");
    const QString folder = work.file("pipelines");
    QDir().mkpath(folder);
    answerFileDialogs({folder});

    clickSideBar("Pipeline");
    step("right click the card \"Gauge\"", [this]() -> QWidget* { return pipelineCard("Gauge"); },
         [](QWidget* w) { rightClick(w); });
    stepMenuEntry("Export to local");
    stepPick("Export Pipeline for OxelTrain", "Export");
    stepClick("Export");
    // The download page asks for the folder by itself and starts.
    stepWait("the download has begun",
             [this] { return !visibleNamed("downloadButton") && visibleNamed("percentLabel"); });
    bool quitCame = false;
    // The download runs inside the wizard's own loop; the quit ends it.
    bool underWay = false;
    step("quit after 2 s of it", [this]() -> QWidget* { return window(); }, [&](QWidget*) {
        spin(2000);
        underWay = buttonWithText("Done") == nullptr && visibleNamed("percentLabel");
        quitCame = quitAndWait();
    });
    runSteps(90000);
    ASSERT_TRUE(quitCame);
    EXPECT_TRUE(underWay) << "the download was over before the quit";
    qint64 took = -1;
    endAsTheProgramDoes(&took);
    EXPECT_LT(took, 7000 * kFlowDeadlineScale);
    std::printf("the quit took %lld ms\n", static_cast<long long>(took));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(folder).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(remote + "Gauge.zip"));
    EXPECT_TRUE(requestsTo("/raroder/delete_exported_zip").isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM pipelines"), pipelines);
    expectStoreWhole();
}

// An imported imageset opened in GALLERY and 3,000 pictures added by "Load
// new images": a quit while they come in stops the addition at its next
// picture, in moments; what came in stays, each picture whole with its
// file, and the next start finds nothing to take back.
TEST_F(QuitFlow, DuringAnAdditionOfPicturesKeepsWhatCameIn)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    oxel_gui::wxGalleryFolder* tile = importedLabelMeTile();
    ASSERT_NE(tile, nullptr);
    const int before = count("SELECT COUNT(*) FROM images");
    const QString pictures = work.file("pictures");
    QDir().mkpath(pictures);
    writeNoisePicture(pictures + "/p0.png", 256, 256, 11);
    ASSERT_FALSE(HasFatalFailure());
    QStringList files{pictures + "/p0.png"};
    for (int i = 1; i < 3000; ++i) {
        files << pictures + QStringLiteral("/p%1.png").arg(i);
        ASSERT_TRUE(QFile::copy(files.first(), files.last()));
    }
    answerFileDialogs(files);
    step("open the imageset's tile", [&]() -> QWidget* { return tile; },
         [](QWidget* w) { doubleClick(w, w->rect().center()); });
    step("the tool button \"Load new images\"",
         [this]() -> QWidget* {
             for (auto* b : visible<oxel_gui::wxIconButton>())
                 if (b->toolTipWidget() && b->toolTipWidget()->topLabel()->text() == "Load new images")
                     return b;
             return nullptr;
         },
         [](QWidget* w) { click(w); });
    stepWait("the pictures are coming", [&] { return count("SELECT COUNT(*) FROM images") > before + 20; });
    ASSERT_TRUE(runSteps());

    quitWithin(5000);
    const int after = count("SELECT COUNT(*) FROM images");
    std::printf("%d of %d pictures had come in\n", after - before, static_cast<int>(files.size()));
    EXPECT_GT(after, before + 20);
    EXPECT_LT(after, before + files.size()) << "the addition was over before the quit";
    {
        std::lock_guard<std::recursive_mutex> lock(localDatabaseMutex());
        SQLite::Statement st(localDatabase(), "SELECT path FROM images");
        int missing = 0;
        while (st.executeStep())
            missing += QFileInfo::exists(QString::fromStdString(st.getColumn(0).getString())) ? 0 : 1;
        EXPECT_EQ(missing, 0);
    }
    recoverInterruptedImports();
    waitForUndoneFolders(30000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), after);
    expectStoreWhole();
}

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
    writeNoisePicture(picture, 1600, 1200, 7);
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
