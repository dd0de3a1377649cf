/*
 * Tests the server settings page by itself, then the sequence the screen runs around it. The page
 * tests fill the fields and read back validity, status text and values. The flow tests go through
 * runSettings, which opens the screen, notes how long the request log is and answers the wizard
 * from a hook; pathsSince then lists what the settings caused. A successful save asks for the
 * status, sends the configuration, stops or starts the disk guard, and fetches pipelines and
 * audits again. The settings in g_settings and the settings file are shared state that a save
 * changes.
 */
#include "audit/AuditModals.h"
#include "audit/AuditSettings.h"
#include "audit/AuditTables.h"
#include "tests/audit/AuditTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QDirIterator>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using oxel_gui::AuditSettings;

namespace {

// Fills the page; a null text leaves that field alone.
struct Entries
{
    // These defaults describe a valid page, so a case needs to change only the entry it is about.
    // The disk guard and FTP are off, which means their entries count only after a case switches
    // them on.
    const char* address = "192.168.1.10";
    const char* port = "4013";
    bool diskGuard = false;
    const char* interval = "50";
    const char* start = "95";
    const char* stop = "90";
    bool ftp = false;
    const char* ftpServer = "192.168.1.200";
    const char* ftpPort = "21";
    const char* user = "ftp_user";
    const char* password = "pw";
};

// Writes every entry, so the result does not depend on what the page held before. setText and
// setChecked emit their change signals whenever a value really changes, which lets the page check
// itself again without a user typing.
void fill(AuditSettings& page, const Entries& e)
{
    page.addressField()->setText(e.address);
    page.portField()->setText(e.port);
    page.diskGuardBox()->setChecked(e.diskGuard);
    page.intervalField()->setText(e.interval);
    page.startField()->setText(e.start);
    page.stopField()->setText(e.stop);
    page.ftpBox()->setChecked(e.ftp);
    page.ftpServerField()->setText(e.ftpServer);
    page.ftpPortField()->setText(e.ftpPort);
    page.userField()->setText(e.user);
    page.passwordField()->setText(e.password);
}

} // namespace

TEST(AuditSettingsPage, ValidityOfTheEntries)
{
    struct Case
    {
        const char* what;
        Entries entries;
        bool valid;
    };
    // Builds a table entry from the valid defaults plus one change and returns it by value, so the
    // table can be const. With the port set to "0", for example, everything else stays valid and
    // the verdict can only come from the port.
    auto with = [](auto change) {
        Entries e;
        change(e);
        return e;
    };
    // Many cases sit on either side of a limit: octet 255 passes and 256 fails, port 65535 passes
    // and 65536 fails, start 91 with stop 90 passes and 90 with 90 fails because start must be
    // strictly greater. The FTP cases switch on both the guard and FTP, since the FTP entries are
    // ignored otherwise. localhost is accepted for the runtime but not for the FTP server.
    const Case cases[] = {
        {"address and port", Entries{}, true},
        {"localhost for the runtime", with([](Entries& e) { e.address = "localhost"; }), true},
        {"a host name", with([](Entries& e) { e.address = "runtime.line3"; }), true},
        {"octets over 255", with([](Entries& e) { e.address = "999.999.999.999"; }), false},
        {"octet 256", with([](Entries& e) { e.address = "10.0.0.256"; }), false},
        {"octets of 255", with([](Entries& e) { e.address = "255.255.255.255"; }), true},
        {"no address", with([](Entries& e) { e.address = ""; }), false},
        {"port 0", with([](Entries& e) { e.port = "0"; }), false},
        {"port 65536", with([](Entries& e) { e.port = "65536"; }), false},
        {"port 65535", with([](Entries& e) { e.port = "65535"; }), true},
        {"start 90 stop 90", with([](Entries& e) { e.diskGuard = true; e.start = "90"; e.stop = "90"; }), false},
        {"start 91 stop 90", with([](Entries& e) { e.diskGuard = true; e.start = "91"; e.stop = "90"; }), true},
        {"start below stop", with([](Entries& e) { e.diskGuard = true; e.start = "80"; e.stop = "90"; }), false},
        {"interval of one digit", with([](Entries& e) { e.diskGuard = true; e.interval = "5"; }), false},
        {"guard off ignores its fields",
         with([](Entries& e) { e.interval = "5"; e.start = "1"; e.stop = ""; e.ftpServer = "localhost"; }), true},
        {"ftp complete", with([](Entries& e) { e.diskGuard = true; e.ftp = true; }), true},
        {"localhost is no FTP server",
         with([](Entries& e) { e.diskGuard = true; e.ftp = true; e.ftpServer = "localhost"; }), false},
        {"FTP octets over 255",
         with([](Entries& e) { e.diskGuard = true; e.ftp = true; e.ftpServer = "300.1.1.1"; }), false},
        {"FTP port 0", with([](Entries& e) { e.diskGuard = true; e.ftp = true; e.ftpPort = "0"; }), false},
        {"blank FTP user", with([](Entries& e) { e.diskGuard = true; e.ftp = true; e.user = "  "; }), false},
        {"empty FTP password", with([](Entries& e) { e.diskGuard = true; e.ftp = true; e.password = ""; }), false},
    };
    for (const Case& c : cases) {
        AuditSettings page;
        // Attached before filling, because the signal is emitted while the fields change. Verdicts
        // on a half-filled page may differ, so only the last emission is compared with the
        // expected result.
        QSignalSpy save(&page, &AuditSettings::setNextButtonEnabled);
        fill(page, c.entries);
        EXPECT_EQ(page.isValid(), c.valid) << c.what;
        // An ASSERT, because last() must not be called on an empty spy.
        ASSERT_FALSE(save.isEmpty()) << c.what;
        EXPECT_EQ(save.last().at(0).toBool(), c.valid) << c.what;
        EXPECT_EQ(page.statusLabel()->text(), c.valid ? QString() : QStringLiteral("Invalid Settings!")) << c.what;
    }
}

TEST(AuditSettingsPage, ANewPageIsInvalidWithItsDiskGuardPartDisabled)
{
    AuditSettings page;
    EXPECT_EQ(page.statusLabel()->text(), "Invalid Settings!");
    // These parts depend on the disk guard box, which starts unchecked, so they cannot be edited
    // until it is checked.
    EXPECT_FALSE(page.intervalField()->isEnabled());
    EXPECT_FALSE(page.ftpBox()->isEnabled());
    EXPECT_FALSE(page.passwordField()->isEnabled());
    EXPECT_EQ(page.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.passwordField()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(page.size(), QSize(532, 540));
}

TEST(AuditSettingsPage, UncheckingTheDiskGuardUnchecksFtp)
{
    AuditSettings page;
    Entries e;
    e.diskGuard = true;
    e.ftp = true;
    // The blank user makes the FTP part, and with it the page, invalid. Switching off the guard
    // has to clear the FTP box too and take the bad entry out of the verdict, so the page becomes
    // valid although the field is still blank.
    e.user = "";
    fill(page, e);
    EXPECT_FALSE(page.isValid());
    page.diskGuardBox()->setChecked(false);
    EXPECT_FALSE(page.ftpBox()->isChecked());
    EXPECT_FALSE(page.ftpBox()->isEnabled());
    EXPECT_FALSE(page.userField()->isEnabled());
    EXPECT_TRUE(page.isValid());
}

TEST(AuditSettingsPage, LoadDefaultsKeepsTheAddressesAndTheLogin)
{
    AuditSettings page;
    // The values are assigned in the order in which Entries declares its fields, so changing that
    // order would silently change this test. Each numeric text differs from its default, which
    // makes a reset visible.
    fill(page, Entries{"10.1.2.3", "4100", true, "300", "70", "60", true, "10.9.9.9", "2121", "bob", "hunter2"});
    page.defaultsButton()->click();
    EXPECT_FALSE(page.isDiskGuardEnabled());
    EXPECT_FALSE(page.isFtpTransferEnabled());
    EXPECT_EQ(page.checkInterval(), "50");
    EXPECT_EQ(page.startCleanPercent(), "95");
    EXPECT_EQ(page.stopCleanPercent(), "90");
    EXPECT_EQ(page.ftpPort(), "21");
    // Defaults exist for the numbers and the boxes, but not for what belongs to a site: the
    // runtime's address and port, the FTP server and the login survive the button.
    EXPECT_EQ(page.serverAddress(), "10.1.2.3");
    EXPECT_EQ(page.serverPort(), "4100");
    EXPECT_EQ(page.ftpServer(), "10.9.9.9");
    EXPECT_EQ(page.ftpUser(), "bob");
    EXPECT_EQ(page.ftpPassword(), "hunter2");
}

TEST(AuditSettingsPage, ServerUrl)
{
    AuditSettings page;
    page.setServerUrl("http://127.0.0.1:4013");
    EXPECT_EQ(page.serverAddress(), "127.0.0.1");
    EXPECT_EQ(page.serverPort(), "4013");
    // None of these is an http address with exactly one host and one port: two have another
    // scheme, one lacks the port and one has a colon too many. Each must leave the values from the
    // valid URL in place.
    for (const char* other : {"https://x:1", "http://x", "ftp://y:2", "http://a:b:3"}) {
        page.setServerUrl(other);
        EXPECT_EQ(page.serverAddress(), "127.0.0.1") << other;
        EXPECT_EQ(page.serverPort(), "4013") << other;
    }
}

TEST(AuditSettingsPage, AStoppedStatusWithFtpChecksOnlyTheFtpBox)
{
    AuditSettings page;
    Http::DtoDiskGuardStatus status;
    status.running = false;
    status.with_ftp = true;
    status.check_interval = 60;
    status.ftp_server = "10.0.0.9";
    status.ftp_port = 2121;
    // Unlike unchecking the guard by hand, loading a status keeps the FTP box checked while the
    // guard is off. The box itself is disabled then, but the FTP server field stays open for
    // editing, so isFtpTransferEnabled tells nothing about whether the guard runs.
    page.setDiskGuardStatus(status);
    EXPECT_FALSE(page.diskGuardWasRunning());
    EXPECT_FALSE(page.isDiskGuardEnabled());
    EXPECT_FALSE(page.ftpBox()->isEnabled());
    EXPECT_TRUE(page.isFtpTransferEnabled());
    EXPECT_TRUE(page.ftpServerField()->isEnabled());
    EXPECT_EQ(page.checkInterval(), "60");
    EXPECT_EQ(page.ftpPort(), "2121");
}

// ---------------------------------------------------------- the screen's side

namespace {

// Kept at file scope because a Qt message handler is a plain function pointer and cannot carry
// captured state.
std::vector<QByteArray> g_console;

// Stores each message without passing it on, so nothing is printed while it is installed.
void keepConsole(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_console.push_back(text.toUtf8());
}

} // namespace

class AuditSettingsFlow : public AuditScreenFixture
{
protected:
    // Opens the screen, then the settings through their button; the wizard
    // is answered by edit (which may leave it unsaved by returning false).
    void runSettings(const std::function<bool(AuditSettings*)>& edit)
    {
        makeScreen();
        // The runtime outlives the screen, so when a test calls this in a loop the log already
        // holds earlier fetches. Waiting for more than this count makes sure that the new screen's
        // own activation has finished.
        const int lists = count("/get_audits");
        screen->activate(false);
        ASSERT_TRUE(waitFor([&] { return count("/get_audits") > lists && !locked(); }));
        // Marks the end of the activation's requests, so pathsSince starts with the first one the
        // settings button causes.
        before = runtime.requests().size();
        wizards = 0;
        // The hook can run after this function has returned, because the status is requested
        // before the wizard opens. That is why edit is captured by value; the other names used are
        // members, which last as long as the fixture. Callers have to wait for the outcome after
        // runSettings returns.
        audit::modalHooks().wizard = [&, edit](oxel_gui::wxVirtualWizard* w) {
            ++wizards;
            EXPECT_EQ(w, serverSettings().settingsWizard());
            EXPECT_TRUE(locked());
            if (edit(serverSettings().settingsPage()))
                emit w->finished(w->stack());
        };
        listPage().settingsButton()->click();
    }
    // Reads the log from the noted position on, so the log must not be cleared between runSettings
    // and this call.
    QStringList pathsSince() const
    {
        QStringList out;
        const auto all = runtime.requests();
        for (int i = before; i < all.size(); ++i)
            out.append(all[i].path);
        return out;
    }

    int before = 0;
    // Counts how often the wizard has opened since the last runSettings, including a reopening the
    // user did not ask for.
    int wizards = 0;
};

TEST_F(AuditSettingsFlow, DiskGuardRequestsInTheirOrder)
{
    struct Case
    {
        const char* what;
        bool running; // the last status
        bool box;     // the disk-guard box on Save
        bool ftp;
        // A guard that runs and stays checked is stopped and then started, so it begins again
        // under the new configuration. An unchecked box sends a stop even when the last status
        // said stopped. The configuration goes out before either of them.
        QStringList expected;
    } cases[] = {
        {"running, still checked", true, true, true,
         {"/status", "/update_config", "/stop_disk_guard", "/start_disk_guard", "/get_available_pipelines",
          "/get_audits"}},
        {"running, unchecked", true, false, false,
         {"/status", "/update_config", "/stop_disk_guard", "/get_available_pipelines", "/get_audits"}},
        {"stopped, checked", false, true, false,
         {"/status", "/update_config", "/start_disk_guard", "/get_available_pipelines", "/get_audits"}},
        {"stopped, unchecked", false, false, false,
         {"/status", "/update_config", "/stop_disk_guard", "/get_available_pipelines", "/get_audits"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.reset();
        // Set before the settings open, because the page takes its guard state from the /status
        // reply.
        fake->diskGuard.insert("running", c.running);
        runSettings([&](AuditSettings* page) {
            EXPECT_EQ(page->diskGuardWasRunning(), c.running);
            page->diskGuardBox()->setChecked(c.box);
            if (c.box) {
                page->ftpBox()->setChecked(c.ftp);
                page->ftpServerField()->setText("10.0.0.9");
                page->userField()->setText("ftp");
                page->passwordField()->setText("pw");
            }
            // An invalid page is not finished, so a mistake in these entries shows up as a timeout
            // in the wait below.
            return page->isValid();
        });
        // Compares the last path in the list. The audits are fetched at the end of a save, so by
        // then the sequence is complete.
        ASSERT_TRUE(waitFor([&] { return pathsSince().endsWith("/get_audits") && !locked(); }));
        EXPECT_EQ(pathsSince(), c.expected);
        EXPECT_EQ(wizards, 1);
        if (c.box) {
            // The start request carries nothing but the FTP choice; the servers, limits and login
            // went out with the configuration.
            EXPECT_EQ(lastBody("/start_disk_guard"), (QJsonObject{{"with_ftp", c.ftp}}));
        }
        if (c.expected.contains("/stop_disk_guard")) {
            // The body is an empty JSON object in Qt's indented form, which puts the closing brace
            // on a line of its own.
            EXPECT_EQ(requestsTo("/stop_disk_guard").last().body.trimmed(), "{\n}");
        }
    }
}

TEST_F(AuditSettingsFlow, TheConfigurationBody)
{
    runSettings([](AuditSettings* page) {
        page->diskGuardBox()->setChecked(true);
        page->intervalField()->setText("120");
        page->startField()->setText("85");
        page->stopField()->setText("70");
        page->ftpBox()->setChecked(true);
        page->ftpServerField()->setText("10.0.0.9");
        page->ftpPortField()->setText("2121");
        page->userField()->setText("ftp");
        page->passwordField()->setText("pw");
        return true;
    });
    ASSERT_TRUE(waitFor([&] { return count("/update_config") == 1 && !locked(); }));
    // The fields hold text, but the interval, percentages and port must arrive as JSON numbers.
    // Whether FTP is used is not part of this body; that goes with the start request.
    EXPECT_EQ(lastBody("/update_config"),
              (QJsonObject{{"check_interval", 120}, {"start_clean_percent", 85}, {"stop_clean_percent", 70},
                           {"ftp_server", "10.0.0.9"}, {"ftp_port", 2121}, {"ftp_user", "ftp"},
                           {"ftp_password", "pw"}}));
}

TEST_F(AuditSettingsFlow, SaveRewritesOnlyTheRuntimeAddressInSettingsJson)
{
    AppSettings stored = g_settings;
    // An address other than the client's, so the file shows clearly that the save has rewritten
    // it.
    stored.audit_url = "10.0.0.5";
    stored.audit_port = 4013;
    stored.sftp_username = "file-store-user";
    stored.sftp_password = "file-store-password";
    ASSERT_TRUE(writeSettings(stored));
    // Takes the file's raw JSON rather than the loaded settings, so the SFTP fields are compared
    // in the form in which they are stored.
    const QJsonObject was = QJsonDocument::fromJson(readSettingsFile()).object();

    runSettings([&](AuditSettings* page) {
        EXPECT_EQ(page->serverAddress(), "127.0.0.1"); // from the client's base URL
        // The port has to stay the fake runtime's, or the fetches after the save would go
        // elsewhere and the wait would fail.
        page->portField()->setText(QString::number(runtime.port()));
        return true;
    });
    ASSERT_TRUE(waitFor([&] { return pathsSince().endsWith("/get_audits") && !locked(); }));
    QJsonObject now = QJsonDocument::fromJson(readSettingsFile()).object();
    EXPECT_EQ(now.value("audit_url").toString(), "127.0.0.1");
    EXPECT_EQ(now.value("audit_port").toInt(), runtime.port());
    // With the two rewritten keys taken out of both objects, equality means that no other key was
    // added, lost or altered.
    now.remove("audit_url");
    now.remove("audit_port");
    QJsonObject rest = was;
    rest.remove("audit_url");
    rest.remove("audit_port");
    EXPECT_EQ(now, rest) << "the other fields, the enciphered SFTP ones among them, stay as read";
    // The file holds login data, so neither the group nor others may read it after the save.
    EXPECT_EQ(QFile(kSettingsFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(g_settings.audit_port, runtime.port());
}

TEST_F(AuditSettingsFlow, ADamagedSettingsFileIsLeftAndTheAddressStillTakesEffect)
{
    {
        // The enclosing block closes the file, and so writes it out, before the settings code
        // opens it.
        QFile f(kSettingsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    runSettings([&](AuditSettings* page) {
        page->addressField()->setText("localhost");
        page->portField()->setText(QString::number(runtime.port()));
        return true;
    });
    ASSERT_TRUE(waitFor([&] { return pathsSince().endsWith("/get_audits") && !locked(); }));
    // A file that cannot be parsed must not be overwritten, since its other fields would be lost.
    // The new address then lives in g_settings alone, and the fetches already use it.
    EXPECT_EQ(readSettingsFile(), "{ not json");
    EXPECT_EQ(g_settings.audit_url, "localhost");
}

TEST_F(AuditSettingsFlow, TheFtpPasswordStaysInMemory)
{
    const QByteArray secret = "ftp-secret-Zq81";
    fake->diskGuard.insert("with_ftp", true);
    fake->diskGuard.insert("running", true);
    fake->diskGuard.insert("ftp_server", "10.0.0.9");
    fake->diskGuard.insert("ftp_user", "ftp");
    fake->diskGuard.insert("ftp_password", QString::fromUtf8(secret));
    // Verbose mode is switched on so that the search covers the more talkative output as well.
    g_settings.is_verbose_mode_on = true;
    g_console.clear();
    const QtMessageHandler old = qInstallMessageHandler(keepConsole);
    runSettings([&](AuditSettings* page) {
        EXPECT_EQ(page->ftpPassword().toUtf8(), secret);
        EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
        return true;
    });
    // The result is kept in a variable so that the handler and the verbose flag are put back
    // before the ASSERT. A failing ASSERT leaves the test at once and would otherwise carry both
    // into later tests.
    const bool done = waitFor([&] { return pathsSince().endsWith("/get_audits") && !locked(); });
    qInstallMessageHandler(old);
    g_settings.is_verbose_mode_on = false;
    ASSERT_TRUE(done);
    // It went to the runtime as the body asks, over the runtime's plain HTTP.
    EXPECT_EQ(lastBody("/update_config").value("ftp_password").toString().toUtf8(), secret);
    // Without this check a capture that recorded nothing would let the loop below pass without
    // testing anything.
    EXPECT_FALSE(g_console.empty());
    for (const QByteArray& line : g_console)
        EXPECT_FALSE(line.contains(secret)) << line.constData();
    // Goes through the whole working directory, hidden files and subdirectories included, so a
    // settings, log or temporary file left there would be caught too.
    QDirIterator files(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(secret)) << f.fileName().toStdString();
    }
}

TEST_F(AuditSettingsFlow, ADiskGuardErrorShowsTheMessageAndStillOpensTheSettings)
{
    // A success status with a body that is not JSON: the guard answers, but its state cannot be
    // read.
    fake->setReply("/status", testserver::CannedReply::json("not json at all"));
    runSettings([&](AuditSettings* page) {
        EXPECT_EQ(page->serverPort().toInt(), runtime.port()); // from the client's base URL
        return false;
    });
    ASSERT_TRUE(waitFor([&] { return wizards == 1 && !locked(); }));
    // Only the end of the message is compared, because the text before the line break depends on
    // the error.
    bool shown = false;
    for (const QString& m : messages())
        shown |= m.endsWith("\nCannot Reach the server. Check the IP.");
    EXPECT_TRUE(shown) << messages().join(" | ").toStdString();
    EXPECT_EQ(count("/update_config"), 0);
    EXPECT_EQ(serverSettings().settingsPage()->serverAddress(), "127.0.0.1");
}

// Goes through the ways a save can fail at the disk guard. Each must produce one message, no
// second wizard, and a page that can be used again. The wording depends on how far the save came:
// before the configuration is stored nothing was saved, afterwards only the stop or the start is
// missing.
TEST_F(AuditSettingsFlow, ARefusedSaveIsToldOnceAndTheSettingsStayUsable)
{
    // A port with nothing behind it: a disk guard that is not there.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. Once the probe is closed
    // nothing answers there, so connections to it are refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closedPort = probe.serverPort();
    probe.close();

    const QString notSaved = "The disk guard settings were not saved.";
    struct Case
    {
        const char* what;
        bool guardAbsent;    // no disk guard at all (the status fails too)
        const char* refused; // the request the disk guard refuses
        bool box;            // the disk-guard box on Save
        QString told;        // the refusal's first line
    } cases[] = {
        {"the disk guard refuses the configuration", false, "/update_config", false, notSaved},
        {"no disk guard on its port", true, "", false, notSaved},
        // The configuration is stored by then: only the stop or the start failed.
        {"the disk guard refuses to stop", false, "/stop_disk_guard", false,
         "The disk guard settings were saved, but the disk guard could not be stopped."},
        {"the disk guard refuses to start", false, "/start_disk_guard", true,
         "The disk guard settings were saved, but the disk guard could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.reset();
        // Takes away the refusal set by the previous case, so that just one request fails in each
        // round.
        for (const char* path : {"/update_config", "/stop_disk_guard", "/start_disk_guard"})
            fake->clearReply(path);
        fake->diskGuard.insert("running", false);
        // The disk guard has its own port setting. Pointing it at the fake runtime lets one server
        // answer for both, and the absent case then moves only the guard away.
        g_settings.disk_guard_port = runtime.port();
        if (c.guardAbsent)
            g_settings.disk_guard_port = closedPort;
        else
            fake->setReply(c.refused, R"({"error":"disk guard busy"})", 500);
        int saves = 0;
        runSettings([&](AuditSettings* page) {
            if (wizards > 1)
                return false; // opened again: the loop the user could only leave by its cross
            page->addressField()->setText("127.0.0.1");
            page->portField()->setText(QString::number(runtime.port()));
            page->diskGuardBox()->setChecked(c.box);
            if (c.box) {
                page->ftpBox()->setChecked(false);
                page->ftpServerField()->setText("10.0.0.9");
                page->userField()->setText("ftp");
                page->passwordField()->setText("pw");
            }
            ++saves;
            return true;
        });
        const int lists = count("/get_audits");
        // The audits are fetched again even though the guard refused, because the runtime address
        // from the same save is still applied.
        ASSERT_TRUE(waitFor([&] { return count("/get_audits") > lists && !locked(); })) << wizards;
        QTest::qWait(200); // a wizard opened again would come now
        EXPECT_EQ(wizards, 1);
        EXPECT_EQ(saves, 1);
        EXPECT_FALSE(locked());
        int refusals = 0;
        QString detail;
        for (const QList<QVariant>& args : *shown)
            if (args.at(0).toString().startsWith("The disk guard settings were")) {
                ++refusals;
                detail = args.at(3).toString();
                EXPECT_EQ(args.at(0).toString().section('\n', 0, 0), c.told);
            }
        EXPECT_EQ(refusals, 1) << messages().join(" | ").toStdString();
        // The message's detail part names the address that was tried, which is the closed port in
        // the absent case and the fake runtime's in the others.
        EXPECT_TRUE(detail.contains(QString("127.0.0.1:%1").arg(g_settings.disk_guard_port))) << detail.toStdString();
        // The address part of the save holds.
        EXPECT_EQ(g_settings.audit_port, runtime.port());

        // The settings open again from their button, with what was entered.
        fake->clearReply(c.refused);
        g_settings.disk_guard_port = runtime.port();
        bool keptPort = false;
        // Replaces the hook from runSettings while keeping the same screen, so the page still
        // holds what was entered before. It finishes at once without editing anything.
        audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
            ++wizards;
            keptPort = serverSettings().settingsPage()->serverPort().toInt() == runtime.port();
            emit w->finished(w->stack());
        };
        const int configs = count("/update_config");
        listPage().settingsButton()->click();
        // lists was taken before the refused save reloaded the audits. That reload accounts for
        // one more fetch, so only a count above lists + 1 proves that this second save was
        // completed.
        ASSERT_TRUE(waitFor([&] { return count("/get_audits") > lists + 1 && !locked(); }));
        EXPECT_EQ(wizards, 2);
        EXPECT_TRUE(keptPort);
        // The earlier, refused attempt may be in the log as well, so the test compares with the
        // count just before the click and expects exactly one more.
        EXPECT_EQ(count("/update_config"), configs + 1);
    }
}

TEST_F(AuditSettingsFlow, ASuccessfulSaveListsTheAuditsOfTheSavedServer)
{
    // A second server on its own port plays the runtime the user switches to. Its single audit has
    // a name the first one does not hold, so the list shows which server was asked.
    testserver::TestServer other;
    ASSERT_TRUE(other.start(testserver::TestServer::Mode::Http));
    testserver::AuditRuntime elsewhere(&other);
    elsewhere.putAudit(storedAudit("Elsewhere", "file_monitor", {{"src", {{"inspect", {}}}}}));
    runSettings([&](AuditSettings* page) {
        page->portField()->setText(QString::number(other.port()));
        return true;
    });
    // The count helper looks at the first runtime's log, so the wait has to search the other
    // server's requests itself.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : other.requests())
            if (r.path == "/get_audits")
                return !locked();
        return false;
    }));
    QStringList names;
    for (int row = 0; row < listPage().auditModel()->rowCount(); ++row)
        names << listPage().auditModel()->data(listPage().auditModel()->index(row, 2), Qt::DisplayRole).toString();
    EXPECT_EQ(names, QStringList{"Elsewhere"});
    // The first server sees the guard's requests and nothing after them: the fetches of pipelines
    // and audits must already go to the new port.
    EXPECT_EQ(pathsSince(), (QStringList{"/status", "/update_config", "/stop_disk_guard"}))
        << "the disk guard stays where it was";
    EXPECT_EQ(wizards, 1);
}

TEST_F(AuditSettingsFlow, SaveIsOnWhenTheWizardShowsAValidPage)
{
    bool enabled = false;
    runSettings([&](AuditSettings*) {
        // The button is examined inside the hook, where the page has been filled from the status
        // but the user has not touched it yet. A valid page must therefore switch Save on without
        // an edit.
        oxel_gui::wxVirtualWizard* w = serverSettings().settingsWizard();
        w->restart(); // what running it does: "Save" off, the page shown
        w->show();
        // Found by its object name, which makes that name something this test relies on. The
        // result may be null, so it is tested before the button is used.
        QPushButton* save = w->findChild<QPushButton*>("nextButton");
        enabled = save && save->isEnabled() && save->text() == "Save";
        w->hide();
        return false;
    });
    ASSERT_TRUE(waitFor([&] { return wizards == 1 && !locked(); }));
    EXPECT_TRUE(enabled);
}

TEST(AuditSettingsPage, FieldTextsFitTheirFields)
{
    AuditSettings page;
    // Shown first, because Qt applies styles and layout by the time a widget is shown and the
    // sizes are not final before that.
    page.show();
    for (QLineEdit* f : {page.addressField(), page.portField(), page.intervalField(), page.ftpServerField()}) {
        // What remains inside the frame and the text margins is the space for the text. It must be
        // at least one line of the field's own font high, or letters would be cut off.
        const QRect room = f->contentsRect().marginsRemoved(f->textMargins());
        EXPECT_GE(room.height(), f->fontMetrics().height()) << "text clipped in a field of height " << f->height();
    }
}
