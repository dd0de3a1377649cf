/*
 * Drives the audit screen's zip export and import through a real SSH server on loopback, then
 * checks the files on disk and the requests the runtime received. The fixture points the global
 * settings at a new directory below the server's root, and the fake runtime writes into the same
 * place the SFTP client reads from. A test first prepares the fake, a relay or the known-hosts
 * file, then calls openTransfers(), answers the dialogs through modalHooks() and starts the
 * transfer from the list page. Results arrive through the event loop, so the tests wait for a
 * message together with the release of the screen lock.
 */
#include "core/Keys.h"
#include "server/SftpClient.h"
#include "tests/audit/AuditTestSupport.h"
#include "tests/server/ServerTestEnv.h"
#include "widgets/wxIconButton.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <list>

using oxel_train_gui::AuditConfigurationScreen;

namespace {

// Opening with WriteOnly truncates an existing file, which the known-hosts rewrite relies on. The
// file is closed on return, so the data is on disk for the next step. A failed ASSERT leaves this
// helper but not the calling test.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A missing file and an empty one both give an empty array. A comparison of two results therefore
// proves something when one side is known to have content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A TCP relay in front of the sshd that can hold back what the client sends
// (a transfer that stalls on the way) or cut every connection.
class Relay : public QObject
{
public:
    explicit Relay(quint16 target) : m_target(target)
    {
        // Without a port argument the system picks a free one, which port() then reports.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting clients, so the queue is
            // drained until it returns null.
            while (QTcpSocket* client = m_server.nextPendingConnection())
                accept(client);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Holds back the client's direction only; what the server sends still reaches the client.
    void stall() { m_stalled = true; }
    void resume()
    {
        // The flag has to drop first, because flush() returns at once while it is set.
        m_stalled = false;
        for (Pair& p : m_pairs)
            flush(p);
    }
    // What the client sent while the relay held it back.
    int heldBytes() const
    {
        int n = 0;
        // Bytes that came in before the upstream socket connected count too, since flush() leaves
        // them in held until then.
        for (const Pair& p : m_pairs)
            n += p.held.size();
        return n;
    }
    // abort() closes at once and drops unsent data, so both ends see a broken connection and not
    // an orderly finish. The pairs stay in the list, because the socket lambdas still point at
    // them.
    void cut()
    {
        for (Pair& p : m_pairs) {
            p.client->abort();
            p.upstream->abort();
        }
    }

private:
    // Both sockets are children of the relay. held keeps the client's bytes in order until flush()
    // may pass them on.
    struct Pair
    {
        QTcpSocket* client;
        QTcpSocket* upstream;
        QByteArray held;
    };
    void flush(Pair& p)
    {
        // Bytes that can't go out yet stay in held. The next readyRead, the connected signal or
        // resume() tries again.
        if (m_stalled || p.upstream->state() != QAbstractSocket::ConnectedState)
            return;
        p.upstream->write(p.held);
        p.held.clear();
    }
    void accept(QTcpSocket* client)
    {
        client->setParent(this);
        auto* upstream = new QTcpSocket(this);
        m_pairs.push_back(Pair{client, upstream, {}});
        // The lambdas below keep this pointer for as long as the relay lives, so the element must
        // not move.
        Pair* p = &m_pairs.back();
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, p] {
            p->held += p->client->readAll();
            flush(*p);
        });
        // The client may already have sent data while the upstream connection was being made; this
        // forwards it.
        QObject::connect(upstream, &QTcpSocket::connected, this, [this, p] { flush(*p); });
        QObject::connect(upstream, &QTcpSocket::readyRead, this, [p] { p->client->write(p->upstream->readAll()); });
        // A close on either side is passed to the other. disconnectFromHost() still sends what was
        // already written, unlike abort() in cut().
        QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }

    QTcpServer m_server;
    quint16 m_target;
    bool m_stalled = false;
    // A list and not a vector: adding a pair leaves the addresses of the earlier ones unchanged,
    // and the lambdas in accept() hold such addresses.
    std::list<Pair> m_pairs;
};

} // namespace

// The screen's transfers against the loopback sshd as the main server's file
// store; the runtime writes its export zips straight into that store.
class AuditTransfers : public AuditScreenFixture
{
protected:
    void SetUp() override
    {
        AuditScreenFixture::SetUp();
        host_ = requiredEnv("OXEL_TEST_SSH_HOST");
        sshPort = requiredEnv("OXEL_TEST_SSH_PORT").toInt();
        const QString root = requiredEnv("OXEL_TEST_SFTP_ROOT");
        // Stopping here leaves dataRoot empty, which TearDown() checks, and the settings
        // untouched.
        ASSERT_FALSE(host_.isEmpty() || root.isEmpty()) << "no SSH test server";
        g_settings.base_url = host_.toStdString();
        g_settings.sftp_username = requiredEnv("OXEL_TEST_SSH_USER").toStdString();
        g_settings.sftp_password = requiredEnv("OXEL_TEST_SSH_PASSWORD").toStdString();
        // The trailing slash matters, as the parts below are appended directly. With a root of
        // /srv and a key of k1, dataRoot is /srv/t_k1/ and exchange is
        // /srv/t_k1/export_import/audit.
        dataRoot = root + "/t_" + QString::fromStdString(newKey()) + "/";
        g_settings.sftp_target_path = dataRoot.toStdString();
        exchange = dataRoot + "export_import/audit";
        // mkpath() also makes the parent levels. setPermissions() is not recursive, so the loop
        // opens each of the three levels by itself, with read, write and execute for owner, user,
        // group and other.
        ASSERT_TRUE(QDir().mkpath(exchange));
        // Made here, written by the sshd's user.
        for (const QString& d : {dataRoot, dataRoot + "export_import", exchange})
            QFile::setPermissions(d, QFileDevice::Permissions(0x7777));
        fake->exportFolder = exchange;
        fake->putAudit(storedAudit("Line1", "file_monitor", {{"cam_a", {{"inspect", {}}}}}));
        out = work.file("out");
        QDir().mkpath(out);
    }
    void TearDown() override
    {
        AuditScreenFixture::TearDown();
        // An empty path means the current directory to QDir, so without this check a failed
        // SetUp() would delete the directory the tests run in.
        if (!dataRoot.isEmpty())
            QDir(dataRoot).removeRecursively();
    }

    // Zero stands for the sshd itself; other values name a relay or a dead port. Port and retry
    // time are set after makeScreen() has built the screen and before openScreen(). The spy comes
    // last, so it counts percentages from the opened screen onwards.
    void openTransfers(int sftpPort = 0)
    {
        makeScreen();
        transfers().setSftpPort(sftpPort ? sftpPort : sshPort);
        transfers().setChannelRetryMs(1500);
        openScreen();
        percentages = std::make_unique<QSignalSpy>(
            screen.get(), &oxel_train_gui::ShellScreen::signalDisplayNotificationWithPercentage);
    }
    // The position in audits() is used as the row for slotApplyAuditMenuOperation(). The first
    // match wins, and -1 means that no audit has this name.
    int rowOf(const std::string& name) const
    {
        const auto& all = listPage().audits();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name)
                return int(i);
        return -1;
    }
    // Compares whole texts against every message so far, so a message from an earlier step of the
    // same test still counts.
    bool shows(const QString& text) const { return messages().contains(text); }
    // Hidden files are listed too, so a partial file whose name starts with a dot is not
    // overlooked.
    QStringList partFiles() const { return QDir(out).entryList({"*.part"}, QDir::Files | QDir::Hidden); }

    QString host_;
    int sshPort = 0;
    QString dataRoot;
    QString exchange;
    QString out;
    std::unique_ptr<QSignalSpy> percentages;
};

TEST_F(AuditTransfers, ExportDownloadsTheZipThenCleansUp)
{
    openTransfers();
    QString offered;
    audit::modalHooks().existingFolder = [&](const QString& caption, const QString& folder) {
        EXPECT_EQ(caption, "Select a folder");
        offered = folder;
        return out;
    };
    listPage().slotApplyAuditMenuOperation(rowOf("Line1"), 1);
    // The message alone is not enough: the screen must also have released its lock.
    ASSERT_TRUE(waitFor([&] { return shows("Audit exported.") && !locked(); }, 10000)) << messages().join("|").toStdString();
    EXPECT_EQ(readFile(out + "/Line1.zip"), "PK zip of Line1");
    EXPECT_TRUE(partFiles().isEmpty());
    EXPECT_EQ(lastBody("/export_audit"), (QJsonObject{{"audit_name", "Line1"}}));
    // The cleanup request may reach the runtime after the message is shown, so it gets a wait of
    // its own.
    ASSERT_TRUE(waitFor([&] { return count("/export_cleanup") == 1; }));
    EXPECT_EQ(lastBody("/export_cleanup"), (QJsonObject{{"audit_name", "Line1"}}));
    EXPECT_LT(paths().indexOf("/export_audit"), paths().indexOf("/export_cleanup"));
    // The next folder dialog opens where the last one ended.
    audit::modalHooks().existingFolder = [&](const QString&, const QString& folder) {
        offered = folder;
        return QString();
    };
    // The empty folder name acts as a cancelled dialog. The hook still records the folder offered,
    // and the export count stays at 1.
    listPage().slotApplyAuditMenuOperation(rowOf("Line1"), 1);
    EXPECT_EQ(offered, out);
    EXPECT_EQ(count("/export_audit"), 1);
}

TEST_F(AuditTransfers, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    openTransfers();
    writeFile(out + "/Line1.zip", "the user's own file");
    audit::modalHooks().existingFolder = [&](const QString&, const QString&) { return out; };
    int asked = 0;
    // 0 declines and 1 agrees. The hook captures this by reference, so changing it later changes
    // the next reply.
    int answer = 0;
    audit::modalHooks().question = [&](const QString&, const QString& text, const QString&) {
        ++asked;
        EXPECT_TRUE(text.contains("Line1.zip")) << text.toStdString();
        return answer;
    };
    listPage().slotApplyAuditMenuOperation(rowOf("Line1"), 1);
    // A declined export has no event to wait for, so the loop runs for a while to let a wrongly
    // sent request arrive before the count is read.
    spin(200);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(count("/export_audit"), 0);
    EXPECT_EQ(readFile(out + "/Line1.zip"), "the user's own file");
    EXPECT_FALSE(locked());

    answer = 1;
    listPage().slotApplyAuditMenuOperation(rowOf("Line1"), 1);
    ASSERT_TRUE(waitFor([&] { return shows("Audit exported.") && !locked(); }, 10000));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(readFile(out + "/Line1.zip"), "PK zip of Line1");
}

TEST_F(AuditTransfers, AFailedDownloadShowsTheErrorAndSendsNoCleanup)
{
    fake->exportFolder.clear(); // the runtime answers, but writes nothing
    openTransfers();
    writeFile(out + "/Line1.zip", "kept");
    audit::modalHooks().existingFolder = [&](const QString&, const QString&) { return out; };
    audit::modalHooks().question = [](const QString&, const QString&, const QString&) { return 1; };
    const int before = shown->count();
    listPage().slotApplyAuditMenuOperation(rowOf("Line1"), 1);
    // A single new notification doesn't end the wait; at least two must follow the click, along
    // with the request and the released lock.
    ASSERT_TRUE(waitFor([&] { return count("/export_audit") == 1 && shown->count() > before + 1 && !locked(); },
                        10000));
    spin(200);
    EXPECT_FALSE(shows("Audit exported."));
    EXPECT_FALSE(messages().last().isEmpty());
    EXPECT_EQ(count("/export_cleanup"), 0);
    // The user agreed to the replacement, yet the old file must survive, because no complete
    // download came to take its place.
    EXPECT_EQ(readFile(out + "/Line1.zip"), "kept");
    EXPECT_TRUE(partFiles().isEmpty());
}

TEST_F(AuditTransfers, ServerGivenNamesThatLeaveTheFolderAreRefused)
{
    // Three of the names contain a path separator and the last is the parent directory itself.
    for (const char* name : {"../evil", "a/b", "a\\b", ".."})
        fake->putAudit(storedAudit(name, "file_monitor", {{"cam_a", {{"inspect", {}}}}}));
    openTransfers();
    audit::modalHooks().existingFolder = [&](const QString&, const QString&) { return out; };
    for (const char* name : {"../evil", "a/b", "a\\b", ".."}) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        const int before = shown->count();
        listPage().slotApplyAuditMenuOperation(row, 1);
        // Nothing is waited for here: the message and the released lock must both be in place when
        // the slot returns.
        EXPECT_GT(shown->count(), before) << name;
        EXPECT_FALSE(locked()) << name;
    }
    spin(100);
    EXPECT_EQ(count("/export_audit"), 0);
    // Written from the out folder, ../evil.zip would land one level up, beside out, which is the
    // place searched here.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).filter("evil"), QStringList());
}

TEST_F(AuditTransfers, ImportUploadsUnderTheBaseNameAndImportsIt)
{
    openTransfers();
    // The audit name ends at the first dot, so Line3.final.zip becomes Line3 both on the server
    // and in the request.
    const QString zip = work.file("Line3.final.zip");
    writeFile(zip, QByteArray(300000, 'z'));
    audit::modalHooks().openFile = [&](const QString& caption, const QString& folder, const QString& filter) {
        EXPECT_EQ(caption, "Select a zip file");
        EXPECT_EQ(folder, QDir::homePath());
        EXPECT_EQ(filter, "Zip File (*.zip)");
        return zip;
    };
    // Taken before the click, so that a later, higher count proves the list was fetched again
    // after the import.
    const int lists = count("/get_audits");
    listPage().importButton()->click();
    ASSERT_TRUE(waitFor([&] { return count("/import_audit") == 1 && count("/get_audits") > lists && !locked(); },
                        10000))
        << messages().join("|").toStdString();
    EXPECT_EQ(readFile(exchange + "/Line3.zip"), readFile(zip));
    EXPECT_EQ(lastBody("/import_audit"), (QJsonObject{{"audit_name", "Line3"}, {"user_name", "tester"}}));
    EXPECT_GE(rowOf("Line3"), 0) << "the list is reloaded";
    // This is the text a stalled upload produces; an upload that finishes must not raise it.
    EXPECT_FALSE(shows("Permission denied on the SFTP server"));
}

TEST_F(AuditTransfers, AZipWithoutABaseNameIsRefused)
{
    openTransfers();
    // With the first dot at the start, nothing is left for a base name.
    const QString zip = work.file(".zip");
    writeFile(zip, "z");
    audit::modalHooks().openFile = [&](const QString&, const QString&, const QString&) { return zip; };
    listPage().importButton()->click();
    spin(300);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(messages().isEmpty());
    // Hidden files are included because an upload named .zip would be one.
    EXPECT_TRUE(QDir(exchange).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(count("/import_audit"), 0);
}

TEST_F(AuditTransfers, ProgressIsShownOnEveryFiftiethReportAndNoChannelIsReported)
{
    // Listening for a moment finds a free port, and closing it makes later connections to it fail.
    QTcpServer closed; // a port where nothing answers SSH
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    openTransfers(deadPort);
    const QString zip = work.file("A.zip");
    writeFile(zip, "z");
    audit::modalHooks().openFile = [&](const QString&, const QString&, const QString&) { return zip; };

    // A download: nothing for 49 reports, then "Downloading Audit".
    for (int i = 0; i < 49; ++i)
        emit transfers().sftpClient()->fileTransferProgress(float(i), 100.f);
    EXPECT_EQ(percentages->count(), 0);
    emit transfers().sftpClient()->fileTransferProgress(50.f, 100.f);
    ASSERT_EQ(percentages->count(), 1);
    EXPECT_EQ(percentages->at(0).at(0).toString(), "Downloading Audit");
    // The fiftieth report says 50 of 100, which is passed on as the fraction 0.5.
    EXPECT_FLOAT_EQ(percentages->at(0).at(2).toFloat(), 0.5f);
    EXPECT_EQ(percentages->at(0).at(3).toInt(), 2);
    emit transfers().sftpClient()->fileTransferProgress(0.f, 0.f); // no size: not counted
    EXPECT_EQ(transfers().transferReports(), 50);

    // An import waiting for its channel: a new client counts from 0 again.
    listPage().importButton()->click();
    EXPECT_EQ(transfers().transferReports(), 0);
    for (int i = 0; i < 49; ++i)
        emit transfers().sftpClient()->fileTransferProgress(float(i), 100.f);
    // The 49 new reports add nothing to the one percentage from the download; the fiftieth brings
    // the second.
    EXPECT_EQ(percentages->count(), 1);
    emit transfers().sftpClient()->fileTransferProgress(50.f, 100.f);
    ASSERT_EQ(percentages->count(), 2);
    EXPECT_EQ(percentages->at(1).at(0).toString(), "Uploading Audit");

    ASSERT_TRUE(waitFor([&] { return !locked(); }, 10000));
    ASSERT_FALSE(messages().isEmpty());
    // Only the start is compared, since further text may follow it.
    EXPECT_TRUE(messages().last().startsWith("Client has no connection with SFTP. Please restart OxelUI."))
        << messages().last().toStdString();
    EXPECT_EQ(count("/import_audit"), 0);
}

TEST_F(AuditTransfers, AStalledUploadIsReportedAndItsLateCompletionStartsNothing)
{
    Relay relay{quint16(sshPort)};
    openTransfers(relay.port());
    // The relay must hold back the upload's first byte: the upload waits
    // for the retry, long after the channel is up even on a busy machine.
    transfers().setChannelRetryMs(5000);
    // With the channel up after 1 s, the relay stalls then, the upload starts at the 5 s retry,
    // and the watchdog reports it about 0.4 s later. That lies within the 6 s wait below.
    transfers().setUploadWatchdogMs(400);
    const QString zip = work.file("Stalled.zip");
    writeFile(zip, QByteArray(200000, 's'));
    audit::modalHooks().openFile = [&](const QString&, const QString&, const QString&) { return zip; };
    listPage().importButton()->click();
    // Fetched after the click, because the import starts with a new client and a spy on the
    // previous one would miss the completion.
    SftpClient* client = transfers().sftpClient();
    QSignalSpy completed(client, &SftpClient::fileUploadCompleted);
    // The limit stays just below the 5000 ms retry, so the stall below is in place before the
    // upload begins.
    ASSERT_TRUE(waitFor([&] { return client->hasChannel(); }, 4900)) << "the channel came too late for the test";
    relay.stall();
    ASSERT_TRUE(waitFor([&] { return shows("Permission denied on the SFTP server") && !locked(); }, 6000))
        << messages().join("|").toStdString();
    relay.resume();
    // The upload was already reported as failed, but the client still finishes it once the held
    // bytes flow again.
    ASSERT_TRUE(waitFor([&] { return completed.count() == 1; }, 10000));
    spin(300);
    EXPECT_EQ(readFile(exchange + "/Stalled.zip"), readFile(zip));
    EXPECT_EQ(count("/import_audit"), 0) << "the late completion of a stalled upload started the import";
    EXPECT_FALSE(locked());
}

TEST_F(AuditTransfers, ALostConnectionEndsTheUploadWithAMessage)
{
    Relay relay{quint16(sshPort)};
    openTransfers(relay.port());
    // The relay must hold back the upload's first byte: the upload waits
    // for the retry, long after the channel is up even on a busy machine.
    transfers().setChannelRetryMs(5000);
    const QString zip = work.file("Lost.zip");
    writeFile(zip, QByteArray(200000, 'l'));
    audit::modalHooks().openFile = [&](const QString&, const QString&, const QString&) { return zip; };
    listPage().importButton()->click();
    SftpClient* client = transfers().sftpClient();
    ASSERT_TRUE(waitFor([&] { return client->hasChannel(); }, 4900));
    relay.stall();
    // The upload has begun and waits on the relay.
    ASSERT_TRUE(waitFor([&] { return relay.heldBytes() > 0; }, 10000));
    // Counted before the cut, so a message shown earlier can't satisfy the wait.
    const int before = shown->count();
    relay.cut();
    ASSERT_TRUE(waitFor([&] { return shown->count() > before && !locked(); }, 10000));
    // The watchdog's text would mean that the break was treated as a mere stall.
    EXPECT_NE(messages().last(), "Permission denied on the SFTP server");
    EXPECT_FALSE(messages().last().isEmpty());
    EXPECT_EQ(count("/import_audit"), 0);
}

TEST_F(AuditTransfers, AChangedHostKeyIsReportedAndNothingIsSent)
{
    {
        // First contact stores the key.
        SftpClient first;
        // The inner block ends this client before the file it wrote is changed.
        first.setPort(sshPort);
        first.connectToHost();
        ASSERT_TRUE(waitUntil([&] { return first.hasChannel(); }));
    }
    QProcess keygen;
    keygen.start("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", work.file("other")});
    ASSERT_TRUE(keygen.waitForFinished(20000));
    const QList<QByteArray> other = readFile(work.file("other.pub")).trimmed().split(' ');
    // This also catches a failed ssh-keygen run: the missing file reads as empty, and splitting
    // that gives a single field.
    ASSERT_GE(other.size(), 2);
    QByteArray rewritten;
    for (const QByteArray& line : readFile(SftpClient::knownHostsFile()).trimmed().split('\n')) {
        QList<QByteArray> fields = line.split(' ');
        ASSERT_GE(fields.size(), 3);
        // Field 0, the host, stays as it is, so the entry still matches the server but now holds a
        // different type and key.
        fields[1] = other[0];
        fields[2] = other[1];
        rewritten += fields.join(' ') + '\n';
    }
    writeFile(SftpClient::knownHostsFile(), rewritten);

    openTransfers();
    const QString zip = work.file("Key.zip");
    writeFile(zip, "k");
    audit::modalHooks().openFile = [&](const QString&, const QString&, const QString&) { return zip; };
    listPage().importButton()->click();
    ASSERT_TRUE(waitFor([&] { return !locked() && !messages().isEmpty() &&
                                     messages().last().startsWith("Client has no connection with SFTP."); },
                        10000));
    const QString text = messages().last();
    // Both wordings are accepted: the new key is ed25519, while the type the sshd offers is not
    // set by this test.
    EXPECT_TRUE(text.contains("changed") || text.contains("another type")) << text.toStdString();
    // The stored key must stay, as replacing it with the server's would accept the change
    // silently.
    EXPECT_EQ(readFile(SftpClient::knownHostsFile()), rewritten);
    EXPECT_TRUE(QDir(exchange).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(count("/import_audit"), 0);
}
