// Import and export of model archives through the exchange folder of the
// loopback SSH server.
#include "tests/models/ModelsScreenTestSupport.h"

#include "server/SftpClient.h"
#include "widgets/wxComboBox.h"

#include <QFile>

namespace {

class ModelsTransferTest : public ModelsScreenTest
{
protected:
    void SetUp() override
    {
        ModelsScreenTest::SetUp();
        percentages = nullptr;
    }
    // Replaces makeScreen where a test reads percentages, because the spy must be attached to the
    // screen just made.
    void makeTransferScreen()
    {
        makeScreen();
        percentages = std::make_unique<QSignalSpy>(screen.get(), &ModelsScreen::signalDisplayNotificationWithPercentage);
    }
    // A failed open ends this helper only; the calling test goes on with the failure recorded.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    std::unique_ptr<QSignalSpy> percentages;
};

// The archive goes into the exchange folder under its base name; the server
// is asked to import that key, and the list is asked for again.
TEST_F(ModelsTransferTest, ImportUploadsByBaseName)
{
    useSftp();
    main.setReply("/raroder/get_models_with_params", modelList({}));
    makeTransferScreen();
    const QByteArray bytes(200000, 'm');
    // Both names have the base name "mymodel", which ends at the first dot, so both passes must
    // reach the same remote file and the same import path.
    for (const char* name : {"mymodel.zip", "mymodel.b.zip"}) {
        SCOPED_TRACE(name);
        // Without this the second pass could find the first one's upload and succeed on it, as
        // both send the same bytes.
        QFile::remove(remoteDir + "mymodel.zip");
        const QString local = work.file(name);
        writeFile(local, bytes);
        fileAnswer = local;
        // The request log keeps growing across both passes, so each pass waits for more than the
        // count it started with.
        const int imports = requestsTo("/raroder/import_model/mymodel");
        const int lists = requestsTo("/raroder/get_models_with_params");
        screen->slotUploadModelClicked();
        EXPECT_TRUE(noticeShown("Uploading Model..."));
        EXPECT_TRUE(locked());
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/import_model/mymodel") > imports; }, 20000));
        EXPECT_TRUE(noticeShown("Extracting Model"));
        // The import ends with a fresh list request; the lock must be gone too, or the next pass
        // would start on a locked screen.
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/get_models_with_params") > lists && !locked(); }));
        QFile remote(remoteDir + "mymodel.zip");
        ASSERT_TRUE(remote.open(QIODevice::ReadOnly));
        EXPECT_EQ(remote.readAll(), bytes);
    }
    EXPECT_EQ(fileFilters.value(0), "Zip File (*.zip)");
}

TEST_F(ModelsTransferTest, ImportRefusesKeysOutsideTheSafeSet)
{
    makeScreen();
    // The base names here hold a space, a percent sign and a hash, characters that have a meaning
    // of their own or need escaping in a request path.
    for (const char* name : {"my model.zip", "a%2F..zip", "we#ird.zip"}) {
        SCOPED_TRACE(name);
        fileAnswer = work.file(name);
        notices->clear();
        // The total over all paths is compared, so a refused name may cause no request whatever,
        // not just no import.
        const int before = main.requestCount();
        screen->slotUploadModelClicked();
        EXPECT_TRUE(noticeShown(kUnusableImportNameText));
        EXPECT_FALSE(locked());
        spinEvents(50);
        EXPECT_EQ(main.requestCount(), before);
    }
    // An empty answer is what the file dialog gives when it is cancelled.
    fileAnswer.clear();
    notices->clear();
    screen->slotUploadModelClicked();
    EXPECT_TRUE(notices->isEmpty()) << "a cancelled file dialog does nothing";
}

// The export lands in the chosen folder as name + "_.zip"; the server's copy
// is then deleted by the base name.
TEST_F(ModelsTransferTest, ExportDownloadsIntoTheChosenFolder)
{
    useSftp();
    writeFile(remoteDir + "Gauge.zip", QByteArray(250000, 'g'));
    // The dot in "a.b" separates the two names in use: the archive is read as "a.b.zip", while the
    // local file and the delete request use just "a".
    writeFile(remoteDir + "a.b.zip", QByteArray(1000, 'a'));
    loadList({modelJson("Gauge", "detection"), modelJson("a.b", "detection")});
    // The rows are reordered by this choice; afterwards "a.b" is row 0 and "Gauge" row 1, which
    // the calls below rely on.
    screen->orderBox()->setCurrentIndex(1);
    const QString folder = work.file("exports");
    QDir().mkpath(folder);
    folderAnswer = folder;

    screen->slotApplyAuditMenuOperation(1, 0);
    EXPECT_TRUE(noticeShown("Preparing the model..."));
    // The delete request follows the finished download, so once it is seen the local file can be
    // measured.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/delete_exported_zip/Gauge") == 1; }, 20000));
    EXPECT_EQ(requestsTo("/raroder/export_model/k-Gauge"), 1);
    EXPECT_FALSE(locked());
    EXPECT_EQ(QFile(folder + "/Gauge_.zip").size(), 250000);

    screen->slotApplyAuditMenuOperation(0, 0);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/delete_exported_zip/a") == 1; }, 20000))
        << [&] { QStringList t; for (const auto& n : *notices) t << n[0].toString(); return t.join(" | ").toStdString(); }();
    EXPECT_EQ(QFile(folder + "/a_.zip").size(), 1000);
    // Hidden files are listed as well, so a leftover partial download would show up. The sort is
    // case sensitive, which puts "Gauge_.zip" before "a_.zip".
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"Gauge_.zip", "a_.zip"}));
    EXPECT_EQ(folderStarts.value(1), folder) << "the last folder is offered again";
}

TEST_F(ModelsTransferTest, ExportRefusesNamesThatLeaveTheFolder)
{
    // One name climbs out with "../" and the other holds a backslash, a separator on Windows. Both
    // must be refused, so the order of the rows doesn't matter.
    loadList({modelJson("../up", "detection"), modelJson("a\\b", "detection")});
    folderAnswer = work.path();
    for (int row = 0; row < 2; ++row) {
        notices->clear();
        const int before = main.requestCount();
        screen->slotDownloadModelClicked(row);
        EXPECT_TRUE(noticeShown(kUnusableModelNameText));
        EXPECT_FALSE(locked());
        spinEvents(50);
        EXPECT_EQ(main.requestCount(), before);
    }
}

TEST_F(ModelsTransferTest, CancelledFolderDialogForgetsTheFolder)
{
    loadList({modelJson("Gauge", "detection")});
    folderAnswer = work.path();
    // The export stays unanswered, so the first click gets no further than its request and the
    // folder it remembered can be read.
    main.setReply("/raroder/export_model/k-Gauge", testserver::CannedReply::never());
    screen->slotDownloadModelClicked(0);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/export_model/k-Gauge") == 1; }));
    EXPECT_EQ(screen->lastExportFolder(), work.path());
    // The second dialog is cancelled: the remembered folder is dropped and the request count stays
    // at 1.
    folderAnswer.clear();
    screen->slotDownloadModelClicked(0);
    EXPECT_TRUE(screen->lastExportFolder().isEmpty());
    EXPECT_EQ(requestsTo("/raroder/export_model/k-Gauge"), 1);
}

// Without an SFTP channel after the retry: the message, the lock released,
// nothing more asked of the server.
TEST_F(ModelsTransferTest, NoSftpChannelReleasesTheLock)
{
    loadList({modelJson("Gauge", "detection")});
    // Shortens the pause before the retry; the fixture's closed port makes both attempts fail.
    screen->transfer()->retryDelayMs = 50;
    folderAnswer = work.path();
    screen->slotDownloadModelClicked(0);
    ASSERT_TRUE(waitForNotice(kNoSftpConnectionText));
    EXPECT_FALSE(locked());
    spinEvents(100);
    EXPECT_EQ(requestsTo("/raroder/delete_exported_zip/Gauge"), 0);

    const QString local = work.file("mymodel.zip");
    // Creates an empty file, so that the upload has a local file to start from and fails on the
    // missing channel instead.
    QFile(local).open(QIODevice::WriteOnly);
    fileAnswer = local;
    // The export above showed the same text; if it stayed in the spy, the next wait would succeed
    // at once.
    notices->clear();
    screen->slotUploadModelClicked();
    ASSERT_TRUE(waitForNotice(kNoSftpConnectionText));
    EXPECT_FALSE(locked());
    EXPECT_EQ(requestsTo("/raroder/import_model/mymodel"), 0);
}

TEST_F(ModelsTransferTest, MissingExportIsReported)
{
    useSftp();
    // The exchange folder is new and empty, so there is no "Gone.zip" to fetch, although the
    // channel itself works.
    loadList({modelJson("Gone", "detection")});
    folderAnswer = work.path();
    screen->slotDownloadModelClicked(0);
    ASSERT_TRUE(waitForNotice(kFileNotFoundViaSftpText, 20000));
    EXPECT_FALSE(locked());
    EXPECT_EQ(requestsTo("/raroder/delete_exported_zip/Gone"), 0);
}

// Progress goes to the main window from the 50th report on, every 50th.
TEST_F(ModelsTransferTest, ProgressEveryFiftiethReport)
{
    makeTransferScreen();
    ModelArchiveTransfer* transfer = screen->transfer();
    QSignalSpy reports(transfer, &ModelArchiveTransfer::progressReport);
    // Of 120 reports, the 50th and the 100th pass: 50 / 200 = 0.25 and 100 / 200 = 0.5. The last
    // twenty don't fill another fifty.
    for (int i = 1; i <= 120; ++i)
        QMetaObject::invokeMethod(transfer->client(), "fileTransferProgress", Q_ARG(float, float(i)), Q_ARG(float, 200.f));
    // A total of zero must neither add a report nor upset the division.
    QMetaObject::invokeMethod(transfer->client(), "fileTransferProgress", Q_ARG(float, 1.f), Q_ARG(float, 0.f));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_FLOAT_EQ(reports[0][0].toFloat(), 0.25f);
    EXPECT_FLOAT_EQ(reports[1][0].toFloat(), 0.5f);
    ASSERT_EQ(percentages->count(), 2);
    EXPECT_EQ(percentages->at(0)[0].toString(), "Downloading Model");
    EXPECT_EQ(percentages->at(0)[3].toInt(), 2);
}

} // namespace
