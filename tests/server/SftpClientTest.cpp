/*
 * Drives the SFTP client against a running SSH server whose address and login come from the
 * environment and are put into g_settings before a client connects. Operations are started on the
 * client and their outcome comes back as signals, so a test sets up its spies first, starts the
 * operation and then runs the event loop with waitUntil until the expected count is reached. The
 * server works on the same file system as the tests: a path below remoteDir is given to the client
 * as a remote path and also opened directly to prepare or check files. The fixture gives each test
 * its own remote folder name and removes that folder at the end.
 */
#include "server/SftpClient.h"
#include "core/BackgroundWork.h"
#include "core/Keys.h"
#include "core/Settings.h"
#include "tests/server/ServerTestEnv.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// The generator is not seeded here, so the content differs between runs; a test has to keep the
// returned array to compare with. The array starts uninitialized, which is fine because the loop
// sets each byte, with values from 0 to 255.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return data;
}

// Keys carried by std::string signals, in order.
struct Keys
{
    // Grows by one for each signal, so values.at(n) belongs to the n-th completed transfer,
    // counted from 0.
    std::vector<std::string> values;
    template <class Signal>
    Keys(SftpClient* client, Signal signal)
    {
        // The lambda holds the address of this object, so a Keys must not be copied or moved once
        // made, and must still exist whenever the client emits the signal. The connection ends
        // with the client.
        QObject::connect(client, signal, [this](std::string key) { values.push_back(key); });
    }
    // Returned as int so that it compares with plain literals and with int counters without a
    // signed/unsigned mismatch.
    int count() const { return int(values.size()); }
};

// Replaces whatever the file held. The assertion needs a void function and leaves only this helper
// when the open fails: the test is marked failed but runs on.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened gives an empty array, just like an empty file. Where that
// difference matters, the tests check QFileInfo::exists as well.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// SetUp only chooses the name of the remote folder; a test that needs the folder on the server
// calls makeRemoteDir first. Tests about missing remote files leave that call out.
class SftpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = requiredEnv("OXEL_TEST_SSH_HOST");
        port = requiredEnv("OXEL_TEST_SSH_PORT").toInt();
        user = requiredEnv("OXEL_TEST_SSH_USER");
        password = requiredEnv("OXEL_TEST_SSH_PASSWORD");
        root = requiredEnv("OXEL_TEST_SFTP_ROOT");
        // requiredEnv records a failure but still returns, so this assertion is what stops the
        // setup. After a fatal failure in SetUp, GoogleTest skips the test body but still runs
        // TearDown.
        ASSERT_FALSE(host.isEmpty() || root.isEmpty()) << "no SSH test server";
        // The normal and the audit connection both lead to the one test server, so what differs
        // between them is the client's own doing, such as the timeout.
        g_settings.base_url = host.toStdString();
        g_settings.audit_url = host.toStdString();
        g_settings.sftp_username = user.toStdString();
        g_settings.sftp_password = password.toStdString();
        // A folder of this test on the server, made through the client itself.
        remoteDir = root + "/t_" + QString::fromStdString(newKey()) + "/";
    }
    void TearDown() override
    {
        // remoteDir is still empty when SetUp stopped early. QDir of an empty path means the
        // current directory, so without this check the removal would wipe the folder the tests run
        // in.
        if (!remoteDir.isEmpty())
            QDir(remoteDir).removeRecursively();
    }

    // Returns a client whose channel is open. The port has to be set before connecting. A function
    // with a return value cannot use ASSERT, so after a timeout the failure is recorded and the
    // caller still gets the client, without a channel.
    std::unique_ptr<SftpClient> connected(bool audit = false)
    {
        auto client = std::make_unique<SftpClient>();
        client->setPort(port);
        if (audit)
            client->connectToAuditHost();
        else
            client->connectToHost();
        EXPECT_TRUE(waitUntil([&] { return client->hasChannel(); })) << "no channel";
        return client;
    }

    // Waits until the server has made the folder, so that the test may write into it directly
    // afterwards. The spy is local, so spies the test sets up later start from zero and do not
    // count this folder.
    void makeRemoteDir(SftpClient& client)
    {
        QSignalSpy created(&client, &SftpClient::directoryCreated);
        client.createDirectory(remoteDir);
        ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));
    }

    ScopedWorkDir work;
    QString host, user, password, root, remoteDir;
    int port = 0;
};

} // namespace

TEST_F(SftpTest, ConnectsAndOpensTheChannel)
{
    auto client = std::make_unique<SftpClient>();
    client->setPort(port);
    QSignalSpy opened(client.get(), &SftpClient::channelOpened);
    QSignalSpy failed(client.get(), &SftpClient::channelFailed);
    client->connectToHost();
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_TRUE(client->hasChannel());
    // The states are compared as plain numbers. Across these tests an unused client has 0, one
    // that is connecting 1, one with an open channel 2, and one whose connection failed 9.
    // Renumbering them in the client breaks these checks.
    EXPECT_EQ(client->state(), 2);
    EXPECT_EQ(client->connectionParameters().timeoutSeconds, 300);
    EXPECT_EQ(failed.count(), 0);
    // First contact stored the host key, owner-only.
    QFileInfo known(SftpClient::knownHostsFile());
    ASSERT_TRUE(known.exists());
    // Masks out the owner's bits and expects nothing to remain: neither group nor others may read
    // or write the file.
    EXPECT_EQ(known.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

// The audit connection takes 30 seconds where the normal one takes 300, although both go to the
// same server here.
TEST_F(SftpTest, AuditHostUsesItsOwnTimeout)
{
    auto client = connected(true);
    EXPECT_TRUE(client->hasChannel());
    EXPECT_EQ(client->connectionParameters().timeoutSeconds, 30);
}

// The remote name is the key plus the extension of the local file with its case kept: key "k1" and
// "img.PNG" give "k1.PNG". The name passed as third argument has no influence on it.
TEST_F(SftpTest, UploadByKeyNamesTheRemoteFileAfterTheKey)
{
    auto client = connected();
    makeRemoteDir(*client);
    // 307217 bytes, an odd size, so that the data does not end on a round block boundary and a
    // lost tail would show.
    const QByteArray data = randomBytes(300 * 1024 + 17);
    writeFile(work.file("img.PNG"), data);

    Keys done(client.get(), &SftpClient::fileUploadCompleted);
    QSignalSpy progress(client.get(), &SftpClient::fileTransferProgress);
    client->uploadFileByKey(remoteDir, work.file("img.PNG"), "ignored name", std::string("k1"));
    // Read before the event loop runs again, so the call itself must set the state and not leave
    // it to the transfer.
    EXPECT_EQ(client->state(), 4);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(done.values.at(0), "k1");
    EXPECT_EQ(readFile(remoteDir + "k1.PNG"), data);
    ASSERT_GE(progress.count(), 1);
    // The last report must say that everything is done: both values equal the file size. 307217 is
    // below 2^24, so a float holds it exactly and plain equality works.
    EXPECT_EQ(progress.last().at(0).toFloat(), float(data.size()));
    EXPECT_EQ(progress.last().at(1).toFloat(), float(data.size()));

    // Uploading again overwrites.
    writeFile(work.file("img.PNG"), "short");
    // Five bytes over the earlier 307217: if the remote file were not cut to length, the old tail
    // would still follow "short".
    client->uploadFileByKey(remoteDir, work.file("img.PNG"), "", std::string("k1"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 2; }));
    EXPECT_EQ(readFile(remoteDir + "k1.PNG"), QByteArray("short"));
}

// The local file already exists with other content, so the test also shows that a download
// replaces it. The key comes back in the signal and does not affect the local name, which is
// "a.jpg".
TEST_F(SftpTest, DownloadByKeyWritesTheLocalFileAndReportsTheKey)
{
    auto client = connected();
    makeRemoteDir(*client);
    const QByteArray data = randomBytes(1024 * 1024 + 5);
    writeFile(remoteDir + "remote.jpg", data);
    QDir().mkpath(work.file("d"));
    writeFile(work.file("d/a.jpg"), "old content");

    Keys done(client.get(), &SftpClient::fileDownloadCompleted);
    client->downloadFileByKey(remoteDir + "remote.jpg", work.file("d"), "a.jpg", std::string("key-7"));
    EXPECT_EQ(client->state(), 10);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(done.values.at(0), "key-7");
    EXPECT_EQ(readFile(work.file("d/a.jpg")), data);

    // downloadFile reports the key of the last transfer by key.
    writeFile(remoteDir + "empty.bin", QByteArray());
    client->downloadFile(remoteDir + "empty.bin", work.file("e.bin"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 2; }));
    EXPECT_EQ(done.values.at(1), "key-7");
    EXPECT_TRUE(QFileInfo::exists(work.file("e.bin")));
    // Existence is checked separately because readFile would give the same empty array for a
    // missing file. An empty remote file still has to produce a local one.
    EXPECT_EQ(QFileInfo(work.file("e.bin")).size(), 0);
}

// The remote folder was not made here, so neither it nor the file exists. The local file must
// survive, so it may not be emptied before the remote one is known to open. The failure concerns
// this one operation, and the channel stays open.
TEST_F(SftpTest, MissingRemoteFileFailsTheDownloadAndKeepsTheLocalFile)
{
    auto client = connected();
    writeFile(work.file("keep.jpg"), "precious");
    QSignalSpy failed(client.get(), &SftpClient::fileDownloadFailed);
    Keys done(client.get(), &SftpClient::fileDownloadCompleted);
    client->downloadFileByKey(remoteDir + "nothing.jpg", work.path(), "keep.jpg", std::string("k"));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("No such file")) << failed.at(0).at(0).toString().toStdString();
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(readFile(work.file("keep.jpg")), QByteArray("precious"));
    EXPECT_TRUE(client->hasChannel());
}

TEST_F(SftpTest, ConnectionFailuresGiveTheSshErrorSignal)
{
    // A port on which nothing listens.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. Once the probe is closed,
    // that number is known and nothing answers on it, which gives a refused connection.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closedPort = probe.serverPort();
    probe.close();

    struct Case
    {
        const char* name;
        QString password;
        int port;
        QString error; // the whole text, where it is known
    };
    const QString host = QString::fromStdString(g_settings.base_url);
    const Case cases[] = {
        {"wrong password", "not-the-password", port, QString()},
        // Named as the HTTP client names a refusing server.
        {"unreachable host", password, closedPort, QStringLiteral("Connection refused by %1:%2").arg(host).arg(closedPort)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client takes its login from g_settings, so the password has to be in place before
        // connectToHost. The second case puts the right one back, so that only the port is wrong
        // there.
        g_settings.sftp_password = c.password.toStdString();
        SftpClient client;
        client.setPort(c.port);
        QSignalSpy errors(&client, &SftpClient::signalSSHErrorOccured);
        QSignalSpy failed(&client, &SftpClient::channelFailed);
        QSignalSpy opened(&client, &SftpClient::channelOpened);
        client.connectToHost();
        EXPECT_EQ(client.state(), 1);
        // The wait is longer than the usual 10 seconds, as a failing login may take the server a
        // while to answer.
        ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }, 30000));
        EXPECT_FALSE(errors.at(0).at(0).toString().isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(errors.at(0).at(0).toString(), c.error);
        }
        // Waiting callers learn that no channel will come.
        ASSERT_EQ(failed.count(), 1);
        // Both signals carry the same text, so a caller that listens to channelFailed alone still
        // learns the reason.
        EXPECT_EQ(failed.at(0).at(0).toString(), errors.at(0).at(0).toString());
        EXPECT_EQ(opened.count(), 0);
        EXPECT_FALSE(client.hasChannel());
        EXPECT_EQ(client.state(), 9);
        // Operations without a channel fail at once instead of hanging.
        QSignalSpy stat(&client, &SftpClient::statFileCompleted);
        // A caller waiting for the stat result gets an answer of false, so it needs no separate
        // check for a lost channel.
        client.statFile("/");
        ASSERT_TRUE(waitUntil([&] { return stat.count() == 1; }));
        EXPECT_FALSE(stat.at(0).at(0).toBool());
    }
}

TEST_F(SftpTest, MakeDirectoryAndStat)
{
    auto client = connected();
    QSignalSpy created(client.get(), &SftpClient::directoryCreated);
    QSignalSpy failed(client.get(), &SftpClient::directoryCreationFailed);
    QSignalSpy stat(client.get(), &SftpClient::statFileCompleted);

    client->createDirectory(remoteDir);
    EXPECT_EQ(client->state(), 5);
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));
    // The signal returns the path exactly as it was passed, with its trailing slash, so callers
    // can match it to their request.
    EXPECT_EQ(created.at(0).at(0).toString(), remoteDir);
    EXPECT_TRUE(QFileInfo(remoteDir).isDir());

    // An existing folder counts as created.
    client->createDirectory(remoteDir);
    ASSERT_TRUE(waitUntil([&] { return created.count() == 2; }));
    EXPECT_EQ(created.at(1).at(0).toString(), remoteDir);

    // Any other failure is reported as such.
    client->createDirectory(remoteDir + "missing/parent");
    // createDirectory makes a single level: "missing" does not exist, so "missing/parent" fails.
    // The check that created stays at 2 shows that this failure is not taken for an existing
    // folder.
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), remoteDir + "missing/parent");
    EXPECT_EQ(created.count(), 2);

    writeFile(remoteDir + "f.txt", "x");
    client->statFile(remoteDir + "f.txt");
    EXPECT_EQ(client->state(), 6);
    ASSERT_TRUE(waitUntil([&] { return stat.count() == 1; }));
    EXPECT_TRUE(stat.at(0).at(0).toBool());
    client->statFile(remoteDir + "nope.txt");
    ASSERT_TRUE(waitUntil([&] { return stat.count() == 2; }));
    // A missing file is an ordinary answer of false through the same signal, not an error signal
    // of its own.
    EXPECT_FALSE(stat.at(1).at(0).toBool());
}

// As mkdir -p: every missing folder of the path is made, those there are
// kept; a folder that cannot be made is named, with the reason.
TEST_F(SftpTest, MakeDirectoryPathMakesTheMissingFolders)
{
    auto client = connected();
    makeRemoteDir(*client);
    QSignalSpy created(client.get(), &SftpClient::directoryCreated);
    QSignalSpy failed(client.get(), &SftpClient::directoryCreationFailed);

    const QString deep = remoteDir + "a/b/c";
    client->createDirectoryPath(deep + "/");
    // Waits for either outcome, so a failure ends the wait at once and the next line can print its
    // reason. value() gives an empty default where at() would fail on an empty list.
    ASSERT_TRUE(waitUntil([&] { return created.count() + failed.count() == 1; }));
    ASSERT_EQ(created.count(), 1) << failed.value(0).value(1).toString().toStdString();
    EXPECT_EQ(created.at(0).at(0).toString(), deep + "/");
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // Again: all there, nothing to make, nothing lost.
    writeFile(deep + "/kept.txt", "x");
    // This time without the trailing slash: both spellings of the path have to work.
    client->createDirectoryPath(deep);
    ASSERT_TRUE(waitUntil([&] { return created.count() == 2; }));
    EXPECT_EQ(readFile(deep + "/kept.txt"), QByteArray("x"));

    // A folder the server user may not write into, and a file in the way.
    QDir().mkpath(remoteDir + "locked");
    // Leaves read and execute but takes away write for everyone. Permission bits do not hold back
    // root, so this case needs a server that runs as an ordinary user.
    QFile::setPermissions(remoteDir + "locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                   | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    writeFile(remoteDir + "plain", "x");
    const struct
    {
        const char* path;
        // The folder the failure must name, which is not always the last one asked for. With
        // "locked/x/y", "locked" exists and "x" is the first that cannot be made, so "locked/x" is
        // named and "y" is not tried. With "plain/x" the existing file "plain" itself is the
        // obstacle.
        const char* folder;
        const char* reason;
    } cases[] = {
        {"locked/x/y", "locked/x", "Permission denied"},
        {"plain/x", "plain", "a file of that name is in the way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        failed.clear();
        client->createDirectoryPath(remoteDir + c.path);
        ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
        EXPECT_EQ(failed.at(0).at(0).toString(), remoteDir + c.folder);
        const QString error = failed.at(0).at(1).toString();
        // The text has to quote the full path as well, since it may be shown without the signal's
        // first argument.
        EXPECT_TRUE(error.contains("'" + remoteDir + c.folder + "'")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(remoteDir + c.path));
    }
    // Still the two successes from before the loop: neither failing path was also reported as
    // created.
    EXPECT_EQ(created.count(), 2);
    // The channel is still there for the next operation.
    EXPECT_TRUE(client->hasChannel());
    // Gives the owner write permission again before TearDown removes the tree.
    QFile::setPermissions(remoteDir + "locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Three causes of failure: a remote folder that does not exist, a local file that does not exist,
// and a key that would lead out of the remote folder. Each upload is awaited before the next, so
// every count belongs to one cause.
TEST_F(SftpTest, FailedUploadsAreReported)
{
    auto client = connected();
    writeFile(work.file("a.png"), "data");
    QSignalSpy failed(client.get(), &SftpClient::fileUploadFailed);
    Keys done(client.get(), &SftpClient::fileUploadCompleted);

    client->uploadFileByKey(remoteDir + "no/such/folder/", work.file("a.png"), "a.png", std::string("k"));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    client->uploadFileByKey(remoteDir, work.file("missing.png"), "missing.png", std::string("k"));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 2; }));
    // The given name is harmless, but the remote name is built from the key, so it is the key that
    // must be refused.
    client->uploadFileByKey(remoteDir, work.file("a.png"), "a.png", std::string("../escape"));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 3; }));
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(client->hasChannel());
}

TEST_F(SftpTest, OperationsStartedTogetherRunInTurnWithTheirOwnKeys)
{
    auto client = connected();
    makeRemoteDir(*client);
    // Eight megabytes keep the first upload busy while the other operations are started. Were they
    // run side by side, the 1000-byte download would finish first and the order below would break.
    const QByteArray big = randomBytes(8 * 1024 * 1024);
    const QByteArray small = randomBytes(1000);
    writeFile(work.file("big.bin"), big);
    writeFile(remoteDir + "small.bin", small);

    // One list for four signals, because separate spies would count the events but not show their
    // order across signals. It is connected after makeRemoteDir has finished, so that folder does
    // not appear in it.
    std::vector<std::string> events;
    QObject::connect(client.get(), &SftpClient::fileUploadCompleted,
                     [&](std::string key) { events.push_back("up:" + key); });
    QObject::connect(client.get(), &SftpClient::fileDownloadCompleted,
                     [&](std::string key) { events.push_back("down:" + key); });
    QObject::connect(client.get(), &SftpClient::statFileCompleted,
                     [&](bool ok) { events.push_back(ok ? "stat:ok" : "stat:fail"); });
    QObject::connect(client.get(), &SftpClient::directoryCreated,
                     [&](QString name) { events.push_back("dir:" + QFileInfo(name).fileName().toStdString()); });

    client->uploadFileByKey(remoteDir, work.file("big.bin"), "", std::string("big"));
    client->downloadFileByKey(remoteDir + "small.bin", work.path(), "small.bin", std::string("small"));
    // Asks about the file that the first operation uploads, so the answer also depends on the
    // operations running in turn.
    client->statFile(remoteDir + "big.bin");
    client->createDirectory(remoteDir + "sub");
    ASSERT_TRUE(waitUntil([&] { return events.size() == 4; }, 60000));
    EXPECT_EQ(events, (std::vector<std::string>{"up:big", "down:small", "stat:ok", "dir:sub"}));
    EXPECT_EQ(readFile(remoteDir + "big.bin"), big);
    EXPECT_EQ(readFile(work.file("small.bin")), small);
}

TEST_F(SftpTest, ServerGivenNamesThatLeaveTheFolderAreRefused)
{
    auto client = connected();
    makeRemoteDir(*client);
    writeFile(remoteDir + "x.jpg", "x");
    QDir().mkpath(work.file("in"));
    // The link lies inside the target folder but points to a file outside it that does not exist.
    // Writing through the link would create "outside.jpg", which is checked at the end.
    QFile::link(work.file("outside.jpg"), work.file("in/link.jpg"));

    // Parent steps, the folder itself, an empty name, both kinds of separator, and a plain name
    // that is a link. The backslash is refused here too, although it is a separator only on some
    // systems.
    const QString names[] = {"../evil.jpg", "..", ".", "", "a/b.jpg", "a\\b.jpg", "../../etc/passwd", "link.jpg"};
    QSignalSpy failed(client.get(), &SftpClient::fileDownloadFailed);
    Keys done(client.get(), &SftpClient::fileDownloadCompleted);
    int expected = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        client->downloadFileByKey(remoteDir + "x.jpg", work.file("in"), name, std::string("k"));
        ++expected;
        // The count must rise by one per name, so a name that is accepted or gets no answer is
        // caught in its own round, with the name in the trace.
        ASSERT_TRUE(waitUntil([&] { return failed.count() == expected; }));
    }
    // downloadFile takes a whole path instead of a folder and a name, and has to refuse parent
    // steps as well. This path resolves to the folder above the work folder.
    client->downloadFile(remoteDir + "x.jpg", work.file("in/../../evil.jpg"));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == expected + 1; }));
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(work.file("evil.jpg")));
    EXPECT_FALSE(QFileInfo::exists(work.file("outside.jpg")));
    // Looks above the work folder, where the downloadFile path would have landed; "../evil.jpg"
    // from "in" would have landed in the work folder itself.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(work.path()).absolutePath() + "/evil.jpg"));
}

TEST_F(SftpTest, ChangedHostKeyFailsTheConnection)
{
    {
        // This connection makes the client store the server's real key. The inner scope ends it
        // before the file is rewritten.
        auto first = connected();
        ASSERT_TRUE(first->hasChannel());
    }
    // Replace the stored key by another one, as if the server had changed.
    QProcess keygen;
    keygen.start("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", work.file("other")});
    ASSERT_TRUE(keygen.waitForFinished(20000));
    // A public key file holds the key type, the key and a comment, separated by blanks; the first
    // two are needed below.
    const QList<QByteArray> other = readFile(work.file("other.pub")).trimmed().split(' ');
    ASSERT_GE(other.size(), 2);
    QByteArray stored = readFile(SftpClient::knownHostsFile());
    QList<QByteArray> lines = stored.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    QByteArray rewritten;
    for (const QByteArray& line : lines) {
        QList<QByteArray> fields = line.split(' ');
        ASSERT_GE(fields.size(), 3);
        // Fields 1 and 2 of a stored line are the key type and the key. Field 0, the host, stays,
        // so the entry still applies to this server and contradicts its key instead of looking
        // like a first contact.
        fields[1] = other[0];
        fields[2] = other[1];
        rewritten += fields.join(' ') + '\n';
    }
    writeFile(SftpClient::knownHostsFile(), rewritten);

    SftpClient client;
    client.setPort(port);
    QSignalSpy errors(&client, &SftpClient::signalSSHErrorOccured);
    client.connectToHost();
    ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }));
    const QString text = errors.at(0).at(0).toString();
    // The new key is ed25519 whatever the server uses. With a server key of the same type the key
    // counts as changed, otherwise as one of another type, so either text will do.
    EXPECT_TRUE(text.contains("changed") || text.contains("another type")) << text.toStdString();
    EXPECT_FALSE(client.hasChannel());
    // The stored key stays as it was: a changed key is never trusted silently.
    EXPECT_EQ(readFile(SftpClient::knownHostsFile()), rewritten);
}

TEST_F(SftpTest, ClosingTheChannel)
{
    SftpClient idle;
    QSignalSpy idleClosed(&idle, &SftpClient::signalChannelClosed);
    // Closing without a channel does nothing: the state stays 0, and no signal follows even after
    // the event loop has had a turn.
    idle.closeChannel();
    EXPECT_EQ(idle.state(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(idleClosed.count(), 0);

    auto client = connected();
    QSignalSpy closed(client.get(), &SftpClient::signalChannelClosed);
    client->closeChannel();
    EXPECT_EQ(client->state(), 8);
    // The channel counts as gone as soon as closeChannel returns, while the signal comes later
    // through the event loop. Callers must not start work in between.
    EXPECT_FALSE(client->hasChannel());
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    // The state must still be 8 once the closing has finished.
    ASSERT_TRUE(waitUntil([&] { return client->state() == 8; }));
}

// A receiver may delete the client when it hears that a job ended (a
// stopped sync resets its client that way): the client touches nothing of
// itself afterwards. Checked for memory errors by the sanitizer build.
TEST_F(SftpTest, AReceiverMayDeleteTheClientWhenAJobEnds)
{
    enum class Job { Upload, Download, MakeDirectory };
    for (Job job : {Job::Upload, Job::Download, Job::MakeDirectory}) {
        SCOPED_TRACE(int(job));
        // The previous round deleted its client, so each job gets a new one. The remote folder
        // remains from the first round, and making it again counts as success.
        std::unique_ptr<SftpClient> client = connected();
        makeRemoteDir(*client);
        writeFile(work.file("up.png"), "data");
        writeFile(remoteDir + "down.png", "remote");
        bool ended = false;
        // Connected without a context object, so it runs directly inside the client's emit and
        // deletes the client while that call is still on the stack. The flag lives in the test,
        // not in the client, so the wait can read it afterwards.
        auto dropClient = [&] {
            ended = true;
            client.reset();
        };
        switch (job) {
        case Job::Upload:
            QObject::connect(client.get(), &SftpClient::fileUploadCompleted, dropClient);
            client->uploadFileByKey(remoteDir, work.file("up.png"), "up.png", std::string("u"));
            break;
        case Job::Download:
            QObject::connect(client.get(), &SftpClient::fileDownloadCompleted, dropClient);
            client->downloadFileByKey(remoteDir + "down.png", work.path(), "down.png", std::string("d"));
            break;
        case Job::MakeDirectory:
            QObject::connect(client.get(), &SftpClient::directoryCreated, dropClient);
            client->createDirectory(remoteDir + "sub");
            break;
        }
        // A second job waits behind the first, so the ended one would start it.
        if (client)
            client->createDirectory(remoteDir + "later");
        // The second job must not keep the client alive or run after it: it goes away together
        // with the client.
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_FALSE(client);
        // Delivers events that are still pending, so that one aimed at the deleted client shows up
        // here.
        QCoreApplication::processEvents();
    }
}

// A host that takes the connection and never says a word keeps the
// handshake waiting (up to the session's five minutes): the client going
// meanwhile stops the attempt within moments, and its thread is joined, not
// left to outlive it.
TEST_F(SftpTest, AClientGoingWhileASilentHostKeepsItConnectingEndsAtOnce)
{
    QTcpServer silent; // never accepts: the kernel completes the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The silent server listens on the IPv4 loopback address only, so the address from the
    // environment would not reach it.
    g_settings.base_url = "127.0.0.1";
    auto client = std::make_unique<SftpClient>();
    client->setPort(silent.serverPort());
    QSignalSpy errors(client.get(), &SftpClient::signalSSHErrorOccured);
    client->connectToHost();
    // Here running into the timeout is the success: after half a second without an error the
    // attempt is still under way, which is the situation to be tested.
    ASSERT_FALSE(waitUntil([&] { return errors.count() > 0; }, 500)) << "the silent host answered";
    QElapsedTimer clock;
    clock.start();
    client.reset();
    // The clock covers only the destructor, including the joining of the thread. Two seconds leave
    // room for a slow machine but are far below the session's timeout.
    EXPECT_LT(clock.elapsed(), 2000);
    // Nothing was let go of for the program's end to wait for.
    EXPECT_TRUE(backgroundwork::endBackgroundWork(0));
}
