// Moving, exporting and importing pipelines against the test main server, the
// test server as inspection runtime (plain HTTP) and the loopback sshd.
#include "tests/support/ThreadCpuTime.h"
#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"

#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/screen/PipelineExchangeFlows.h"
#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "pipeline/exchange/PipelineExchangeSteps.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/SftpClient.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "widgets/wxButtons.h"
#include "storage/PipelineRows.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxInformationDialog.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxVirtualWizard.h"

#include "pipeline/editor/BurgerMenuArrowIndicator.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <set>

using oxel_train_gui::PipelineExchangeFlows;
using oxel_train_gui::PipelineScreen;
using oxel_train_gui::pipelineExchangeTarget;

namespace {

// Source -> End Branch (terminated) or Source -> Output Imageset (not).
std::string graphText(bool terminated)
{
    // The two nodes differ only in their data. The source has id 0 in both graphs, so the single
    // connection below fits either second node.
    const QJsonObject source{{"model-name", "SourceImagesetModel"}, {"type", 0}, {"imageset-key", "k"}};
    const QJsonObject second = terminated
        ? QJsonObject{{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", "b"}}
        : QJsonObject{{"model-name", "TargetImagesetModel"}, {"type", 1}, {"imageset-name", "out"}};
    // Spaces the nodes by their id: node 0 sits at x 0 and node 1 at x 300, both at y 0.
    auto node = [](int id, const QJsonObject& data) {
        return QJsonObject{{"id", id}, {"internal-data", data}, {"position", QJsonObject{{"x", id * 300}, {"y", 0}}}};
    };
    // One connection joins output port 0 of node 0 to input port 0 of node 1, so the graph has a
    // single branch and its end depends on the second node alone.
    const QJsonObject doc{
        {"nodes", QJsonArray{node(0, source), node(1, second)}},
        {"connections", QJsonArray{QJsonObject{{"outNodeId", 0}, {"outPortIndex", 0}, {"intNodeId", 1}, {"inPortIndex", 0}}}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString();
}

// A failed open ends only this helper, because ASSERT_TRUE returns from the function it stands in.
// The test is marked as failed but its body goes on.
void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
    f.close();
    // Read and write are granted to owner, group and others, so the file stays reachable when the
    // SFTP account differs from the one running the test.
    // FailedDownloadShowsItsReasonAndKeepsTheServerZip takes these rights away again to force an
    // error.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup
                     | QFile::WriteGroup);
}

// A file that can't be opened and an empty file both give an empty array, so callers compare the
// result with content that isn't empty.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the step from the event loop until it answers true, while it lives.
class Poller
{
public:
    // The first call of the step comes from the event loop about 5 ms later, not from the
    // constructor. A poller can therefore be set up before the action it reacts to, and it also
    // runs inside the nested loop of a modal dialog. The lambda keeps this object's address, so
    // the poller must stay where it was built.
    explicit Poller(std::function<bool()> step) : m_step(std::move(step))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_step())
                m_timer.stop();
        });
        m_timer.start();
    }

private:
    // Declared before the timer and so destroyed after it, which means no timeout can reach a step
    // that is already gone.
    std::function<bool()> m_step;
    QTimer m_timer;
};

} // namespace

// Fixture for the flows that need a screen. Requests to the main server are recorded by "main" and
// those to the inspection runtime by "runtime", while zips pass through remoteDir, a folder that
// both the test and the loopback sshd can reach. Rows are added first and the screen is built
// afterwards, since makeScreen loads the cards from the database.
class PipelineExchange : public HttpFixture
{
protected:
    // A fatal assertion in here makes GoogleTest skip the test body but still call TearDown, so
    // TearDown has to cope with a setup that stopped halfway.
    void SetUp() override
    {
        // Must come first, because the settings below already read the port of the runtime server.
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        ensureSessionsFolder();
        LoginState.token = "tok-1";
        LoginState.user_key = newKey();
        g_settings.audit_url = "127.0.0.1";
        g_settings.audit_port = runtime.port();
        // This port is never contacted here. It is the value the runtime is told in the "port"
        // field of the import request, and the tests look for 5002 there.
        g_settings.audit_pipeline_move_port = 5002;
        g_settings.sftp_username = requiredEnv("OXEL_TEST_SSH_USER").toStdString();
        g_settings.sftp_password = requiredEnv("OXEL_TEST_SSH_PASSWORD").toStdString();
        sshPort = requiredEnv("OXEL_TEST_SSH_PORT").toInt();
        const QString root = requiredEnv("OXEL_TEST_SFTP_ROOT");
        ASSERT_FALSE(root.isEmpty());
        // A new key in the folder name keeps each test apart from the leftovers of others. The
        // trailing slash matters, because tests append file names directly to remoteDir.
        remoteDir = root + "/px_" + QString::fromStdString(newKey()) + "/";
        ASSERT_TRUE(QDir().mkpath(remoteDir));
        // QFile::Permissions has one hexadecimal digit each for owner, user, group and others, so
        // 0x7777 means read, write and execute for all of them. The octal form 0777 would set
        // other bits.
        QFile::setPermissions(remoteDir, QFile::Permissions(0x7777));
        // The target is shared by the whole process and handed out by reference. Starting from a
        // default object drops any port, channel wait or upload silence time that an earlier test
        // has set.
        pipelineExchangeTarget() = oxel_train_gui::PipelineExchangeTarget{};
        pipelineExchangeTarget().folder = remoteDir;
        pipelineExchangeTarget().sftpPort = sshPort;

        SessionRecord s(0, newKey(), "Exchange session", "Local", "Editor");
        s.id = insertSession(&s);
        // Copied only after the insert has supplied the id, so the fixture's session matches the
        // stored row.
        session = s;
        setActiveSession(session.key, session.name);
        // The default answer is success. A test that needs a refusal sets its own reply before it
        // starts the move.
        runtime.setReply("/import_pipeline", R"({"result":"SUCCESS","error_message":""})");

        // Closes the end-branch notice and message boxes.
        modals.setInterval(5);
        // The timer also fires inside a dialog's own event loop, so a notice opened with a
        // blocking call can't stall the test. Only these two dialog types are accepted; the
        // address prompt, the wizards and the progress dialog are left to the pollers of the
        // tests.
        QObject::connect(&modals, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* info = qobject_cast<oxel_gui::dialogInfo*>(modal))
                info->accept();
            else if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->accept();
        });
        modals.start();
    }
    // The screen goes before the session and the database it works on, and the servers in the base
    // fixture go last.
    void TearDown() override
    {
        oxel_gui::setFileDialogAnswerForTests({});
        screen.reset();
        clearActiveSession();
        closeLocalDatabase();
        // Setup may have stopped before the folder was named. QDir takes an empty path as the
        // current directory, so without this check removeRecursively would clear the directory the
        // tests run in.
        if (!remoteDir.isEmpty()) {
            // RefusedUploadIsReportedByTheClient narrows the folder's rights, so they are widened
            // again before the removal.
            QFile::setPermissions(remoteDir, QFile::Permissions(0x7777));
            QDir(remoteDir).removeRecursively();
        }
        pipelineExchangeTarget() = oxel_train_gui::PipelineExchangeTarget{};
        HttpFixture::TearDown();
    }

    // Builds a new screen and binds fresh spies to it, so notices from an earlier screen don't
    // carry over. The cards reflect the rows stored at this moment; a row changed later leaves its
    // card as it was, which CardMoveChecksTheStoredGraphNotTheCards relies on.
    PipelineScreen& makeScreen()
    {
        screen = std::make_unique<PipelineScreen>(nullptr);
        screen->resize(1600, 1000);
        // The overload has to be named because the signal's name alone is ambiguous. The spy
        // records four arguments per notice, and noticeOf and noticeSecondText read them by
        // position.
        notices = std::make_unique<QSignalSpy>(
            screen.get(), qOverload<QString, bool, int, QString>(&PipelineScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalRequestLockScreen);
        percents = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalDisplayNotificationWithPercentage);
        cardsOf(screen)->reloadPipelineCards();
        return *screen;
    }
    PipelineExchangeFlows* flows() const { return exchangeOf(screen); }

    // The insert takes only name, purpose and session, so graph and run state are written by a
    // second update. The caller gets a copy that stays valid after the inserted record is freed.
    PipelineRecord addRow(const std::string& name, const std::string& graph, bool executed)
    {
        std::unique_ptr<PipelineRecord> p(insertPipeline(name, "purpose", session.key));
        EXPECT_TRUE(p);
        p->pipeline_data = graph;
        p->executed = executed;
        EXPECT_EQ(updatePipeline(p.get()), 1);
        return *p;
    }
    // Gives -1 when no card has the key, for example for a row that was added after the cards were
    // loaded.
    int cardOrder(const std::string& key) const
    {
        for (const auto& card : cardsOf(screen)->cards())
            if (card->getPipelineKey() == key)
                return card->orderId();
        return -1;
    }

    // The first notice with that text (text, progress, duration, second text).
    QList<QVariant> noticeOf(const QString& text) const
    {
        const auto it = std::find_if(notices->begin(), notices->end(),
                                     [&](const QList<QVariant>& n) { return n[0].toString() == text; });
        return it == notices->end() ? QList<QVariant>() : *it;
    }
    bool noticeShown(const QString& text) const { return !noticeOf(text).isEmpty(); }
    // QList::value gives an invalid QVariant when the notice was never shown, so the result is
    // then an empty string rather than an access out of range.
    QString noticeSecondText(const QString& text) const { return noticeOf(text).value(3).toString(); }
    // The newest lock request decides, and no request at all counts as unlocked. This is therefore
    // also false before a flow has begun, so waits for the end of a flow combine it with a sign
    // that the flow started.
    bool locked() const { return !locks->isEmpty() && locks->last()[0].toBool(); }
    // Matches by prefix, so "/raroder/" collects every request below it and a path with a name at
    // its end is found without that name. The list is copied once, so both iterators belong to the
    // same snapshot even if more requests arrive.
    QList<testserver::RecordedRequest> mainTo(const QString& path) const
    {
        const QList<testserver::RecordedRequest> all = main.requests();
        QList<testserver::RecordedRequest> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [&](const testserver::RecordedRequest& r) { return r.path.startsWith(path); });
        return out;
    }
    // A body that isn't a JSON object gives an empty object, so a comparison with the expected
    // fields fails instead of crashing.
    static QJsonObject bodyOf(const testserver::RecordedRequest& r) { return QJsonDocument::fromJson(r.body).object(); }

    // A move of the card, with the deploy dialog closed once its outcome is
    // shown (or after the wait). Answers whether the dialog was shown.
    bool moveAndCloseDialog(const std::string& key, std::function<void(QWidget*)> prompt = {})
    {
        bool shown = false;
        oxel_gui::ImportPipelineProgress* dialog = flows()->deployProgressDialog();
        QElapsedTimer clock;
        clock.start();
        // The poller is in place before the menu entry runs, so it can answer the prompt and close
        // the dialog even if that call blocks in a modal loop. It refers to locals of this
        // function and ends with them.
        Poller poll([&, dialog] {
            if (prompt) {
                auto* modal = QApplication::activeModalWidget();
                // The prompt is recognised as a modal window other than the deploy dialog that
                // contains a line edit of this name.
                if (modal && modal != dialog && modal->findChild<QLineEdit*>(QStringLiteral("lineEdit"))) {
                    // The callback is moved out of reach before it is called, so one prompt is
                    // answered once even if the click inside it lets the timer fire again. The
                    // copy keeps the function alive during the call.
                    auto p = prompt;
                    prompt = {};
                    p(modal);
                    return false;
                }
            }
            if (!dialog->isVisible())
                return false;
            shown = true;
            // A visible done button means an outcome is shown. After the time limit the dialog is
            // closed anyway, so a flow that hangs leads to failed expectations rather than to a
            // blocked run. The function still answers true then, so callers check the outcome
            // separately.
            if (dialog->doneButton()->isVisible() || clock.elapsed() > qint64(15000) * kSanitizerTimeScale) {
                dialog->done(QDialog::Accepted);
                return true;
            }
            return false;
        });
        cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, key, cardOrder(key));
        // Before the flow starts nothing is locked and the dialog is hidden, so on a first move
        // only the request count shows that something has happened. The result isn't checked here;
        // after a timeout the caller's expectations decide.
        waitUntil([&] { return !locked() && main.requestCount() > 0 && !dialog->isVisible(); }, 15000);
        spinEvents(50);
        return shown;
    }

    SessionRecord session;
    QString remoteDir;
    int sshPort = 0;
    std::unique_ptr<PipelineScreen> screen;
    std::unique_ptr<QSignalSpy> notices, locks, percents;
    QTimer modals;
};

// Pure rules ------------------------------------------------------------------

TEST(PipelineExchangeRules, TrainerAddressForTheRuntime)
{
    using oxel_train_gui::runtimeTrainerAddress;
    // The last three columns are the host of the runtime, the address expected in the request and
    // whether the user is asked. Two "localhost" values give the gateway name passed in. A local
    // trainer with a runtime elsewhere must ask, and "LOCALHOST" counts as elsewhere because the
    // comparison is case sensitive. Other trainer addresses are passed on unchanged.
    struct Case
    {
        const char* trainer;
        const char* runtime;
        const char* serverIp;
        bool ask;
    } cases[] = {
        {"localhost", "localhost", "gw.internal", false},
        {"localhost", "10.0.0.7", "", true},
        {"localhost", "LOCALHOST", "", true},
        {"trainer.lan", "localhost", "trainer.lan", false},
        {"10.1.1.1", "10.1.1.1", "10.1.1.1", false},
        {"127.0.0.1", "127.0.0.1", "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        const auto a = runtimeTrainerAddress(c.trainer, c.runtime, "gw.internal");
        EXPECT_EQ(a.askUser, c.ask) << c.trainer << " / " << c.runtime;
        // When the user is asked there is no address to compare yet, so the column is left out of
        // the check.
        if (!c.ask) {
            EXPECT_EQ(a.serverIp, QString(c.serverIp)) << c.trainer << " / " << c.runtime;
        }
    }
    struct Answer
    {
        const char* text;
        const char* ip;
        const char* refusal;
    } answers[] = {
        {"  192.168.1.5 ", "192.168.1.5", ""},
        {"   ", "", "Server URL can't be empty"},
        {"http://192.168.1.5", "", "Please provide the server IP without http:// or port"},
        {"x https://y", "", "Please provide the server IP without http:// or port"},
        {"HTTP://host", "HTTP://host", ""},
    };
    for (const Answer& a : answers) {
        // Declared inside the loop, so an accepted answer must leave it empty and can't inherit
        // the refusal of the row before.
        QString refusal;
        EXPECT_EQ(oxel_train_gui::acceptedLocalIp(a.text, &refusal), QString(a.ip)) << a.text;
        EXPECT_EQ(refusal, QString(a.refusal)) << a.text;
    }
    qputenv(oxel_train_gui::kRuntimeHostGatewayVariable, "");
    EXPECT_EQ(oxel_train_gui::runtimeHostGateway(), "host.docker.internal");
    qputenv(oxel_train_gui::kRuntimeHostGatewayVariable, "host.containers.internal");
    EXPECT_EQ(oxel_train_gui::runtimeHostGateway(), "host.containers.internal");
    // The environment belongs to the whole process, so the variable is removed before other tests
    // read it.
    qunsetenv(oxel_train_gui::kRuntimeHostGatewayVariable);
}

TEST(PipelineExchangeRules, ImportBodyCarriesThePortAsNumber)
{
    const QJsonObject o = QJsonDocument::fromJson(oxel_train_gui::buildPipelineImportBody("1.2.3.4", 5002, "Gauge")).object();
    EXPECT_EQ(o.value("server_ip").toString(), "1.2.3.4");
    // Qt holds every JSON number as a double, so this tells a number apart from the same digits
    // sent as a string.
    EXPECT_TRUE(o.value("port").isDouble());
    EXPECT_EQ(o.value("port").toInt(), 5002);
    EXPECT_EQ(o.value("pipeline_name").toString(), "Gauge");
}

TEST(PipelineExchangeRules, ImportedNamesFromZipNames)
{
    // The steps are: cut at the first dot, remove the markers, fall back to a default name, then
    // number until free. "afor_OxelAuditfor_OxelTrainb" loses both markers and becomes "ab".
    // "for_OxelTrain" has nothing left, becomes "ImportedPipeline" and, as that is taken,
    // "ImportedPipeline (1)". With "Gauge", "Gauge (1)" and "Gauge (2)" taken the result is "Gauge
    // (3)".
    struct Case
    {
        const char* zipFile;
        std::set<QString> taken;
        const char* name;
    } cases[] = {
        {"Gaugefor_OxelTrain.zip", {}, "Gauge"},
        {"Gaugefor_OxelAudit.zip", {}, "Gauge"},
        {"Gaugefor_OxelTrain.zip", {"Gauge"}, "Gauge (1)"},
        {"Gauge.zip", {"Gauge", "Gauge (1)", "Gauge (2)"}, "Gauge (3)"},
        {".zip", {}, "ImportedPipeline"},
        {".hidden.zip", {}, "ImportedPipeline"},
        {"for_OxelTrain.zip", {"ImportedPipeline"}, "ImportedPipeline (1)"},
        {"line.v2.final.zip", {}, "line"},
        {"afor_OxelAuditfor_OxelTrainb.zip", {}, "ab"},
        {"gauge.zip", {"Gauge"}, "gauge"},
    };
    for (const Case& c : cases) {
        // baseName stops at the first dot, so "line.v2.final.zip" gives "line", and ".hidden.zip"
        // gives nothing, which leads to the default name.
        const QString base = QFileInfo(c.zipFile).baseName();
        // The callback decides what counts as taken. With this set the comparison is case
        // sensitive, so "gauge" is free although "Gauge" exists.
        const QString name = oxel_train_gui::uniquePipelineName(
            oxel_train_gui::importedPipelineName(base), [&](const QString& n) { return c.taken.count(n) > 0; });
        EXPECT_EQ(name, QString(c.name)) << c.zipFile;
    }
}

TEST(PipelineExchangeRules, PathsStayInsideTheirFolders)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    EXPECT_EQ(oxel_train_gui::exportedZipLocalPath(folder, "Gauge", true), folder + "/Gaugefor_OxelAudit.zip");
    EXPECT_EQ(oxel_train_gui::exportedZipLocalPath(folder, "Gauge", false), folder + "/Gaugefor_OxelTrain.zip");
    EXPECT_EQ(oxel_train_gui::exportedZipLocalPath(folder, "a#b", false), folder + "/a#bfor_OxelTrain.zip");
    // An empty path is how both functions refuse a name. Separators of either kind, dot names, the
    // empty name and "?" are refused, while "#" is allowed, as the line above shows.
    for (const char* bad : {"../x", "a/b", "a\\b", "..", ".", "", "a?b"}) {
        EXPECT_TRUE(oxel_train_gui::exportedZipLocalPath(folder, bad, false).isEmpty()) << bad;
        EXPECT_TRUE(oxel_train_gui::exportedZipRemotePath(bad).isEmpty()) << bad;
    }
    // The zip on the server has no audit or train marker; only the local copy gets one. That is
    // why the tests place "Gauge.zip" in the remote folder but expect "Gaugefor_OxelAudit.zip" in
    // the download folder.
    EXPECT_EQ(oxel_train_gui::exportedZipRemotePath("Gauge"), "/home/data/export_import/raroder/Gauge.zip");
}

// Move --------------------------------------------------------------------------

TEST_F(PipelineExchange, MoveRefusalsSendNothing)
{
    // Each row breaks one condition only: this one has a finished branch but was not run, the next
    // was run but its branch is open. A refusal can then be traced to a single cause.
    const PipelineRecord edited = addRow("Edited", graphText(true), false);
    const PipelineRecord open = addRow("OpenBranch", graphText(false), true);
    makeScreen();
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, edited.key, cardOrder(edited.key));
    EXPECT_TRUE(noticeShown("Pipeline is modified. Run the Pipeline before deploying to OxelAudit"));
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuExport, edited.key, cardOrder(edited.key));
    EXPECT_TRUE(noticeShown("Pipeline is modified. Run the Pipeline before downloading to local"));
    // The key belongs to no row, as for a pipeline that was deleted while its card was still on
    // the screen.
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, "gone", 0);
    EXPECT_TRUE(noticeShown("Invalid Pipeline Selected!"));

    // An unterminated branch: the notice, then the arrow at "End Branch".
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, open.key, cardOrder(open.key));
    EXPECT_TRUE(screen->findChild<oxel_train_gui::BurgerMenuArrowIndicator*>());

    // The editor's button with the open pipeline not run.
    editorOf(screen)->slotShowNodeEditor(edited.key);
    // The same text was already shown for the card, so the list is cleared to make sure the next
    // match comes from the editor's button.
    notices->clear();
    screen->findChild<QPushButton*>(QStringLiteral("movePipelineButton"))->click();
    EXPECT_TRUE(noticeShown("Pipeline is modified. Run the Pipeline before deploying to OxelAudit"));
    // Gives a request that was sent by mistake time to reach a server before the counts are read.
    spinEvents(100);
    EXPECT_EQ(main.requestCount(), 0);
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST_F(PipelineExchange, CardMoveChecksTheStoredGraphNotTheCards)
{
    PipelineRecord row = addRow("Gauge", graphText(true), true);
    makeScreen();
    // Stored after the cards were built: the card still holds the good graph.
    row.pipeline_data = graphText(false);
    // Only the row changes. A move that trusted the card would find the branch finished and would
    // send an export.
    ASSERT_EQ(updatePipeline(&row), 1);
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, row.key, cardOrder(row.key));
    spinEvents(200);
    EXPECT_EQ(main.requestCount(), 0);
    EXPECT_FALSE(flows()->exportForMove());
}

TEST_F(PipelineExchange, MoveExportsChecksAndAsksTheRuntimeWithoutToken)
{
    // The "#" has to survive the file name and both JSON bodies unchanged; all three are checked
    // for "Ga#uge".
    const PipelineRecord row = addRow("Ga#uge", graphText(true), true);
    // The test server only answers the export request and writes no file, so the zip the SFTP
    // check looks for is placed here in advance.
    writeBytes(remoteDir + "Ga#uge.zip", "zip bytes");
    makeScreen();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(moveAndCloseDialog(row.key));

    const auto exports = mainTo("/raroder/export_pipeline");
    ASSERT_EQ(exports.size(), 1);
    // The whole object is compared, so an extra field fails the test as well as a missing one.
    EXPECT_EQ(bodyOf(exports[0]), (QJsonObject{{"name", "Ga#uge"}, {"for_audit", true}}));
    EXPECT_EQ(exports[0].header("authorization"), "tok-1");
    ASSERT_EQ(runtime.requestCount(), 1);
    const auto imp = runtime.lastRequest();
    EXPECT_EQ(imp.path, "/import_pipeline");
    EXPECT_FALSE(imp.tls);
    // The login token is for the main server. The request to the runtime goes over plain HTTP and
    // must not carry it.
    EXPECT_FALSE(imp.hasHeader("authorization"));
    const QJsonObject body = bodyOf(imp);
    EXPECT_EQ(body.value("server_ip").toString(), "127.0.0.1");
    EXPECT_TRUE(body.value("port").isDouble());
    EXPECT_EQ(body.value("port").toInt(), 5002);
    EXPECT_EQ(body.value("pipeline_name").toString(), "Ga#uge");
    EXPECT_TRUE(noticeShown("Export Completed Successfully"));
    EXPECT_EQ(flows()->deployProgressDialog()->statusLabel()->text(), "Pipeline Import Completed");
    EXPECT_FALSE(flows()->deployPending());
    EXPECT_FALSE(locked());
    // The moved zip stays on the server: no delete request.
    EXPECT_TRUE(mainTo("/raroder/delete_exported_zip").isEmpty());
    // The channel is awaited by its signal, not by a fixed 3000 ms wait.
    EXPECT_LT(clock.elapsed(), 2900 * kSanitizerTimeScale);
}

TEST_F(PipelineExchange, RuntimeRefusalShowsItsMessage)
{
    const PipelineRecord row = addRow("Gauge", graphText(true), true);
    writeBytes(remoteDir + "Gauge.zip", "zip");
    // The export and the zip check still succeed, so the runtime's answer is the only thing that
    // can stop this move.
    runtime.setReply("/import_pipeline", R"({"result":"ERROR","error_message":"trainer unreachable"})");
    makeScreen();
    EXPECT_TRUE(moveAndCloseDialog(row.key));
    EXPECT_EQ(flows()->deployProgressDialog()->statusLabel()->text(), "Pipeline Import stopped");
    EXPECT_EQ(flows()->deployProgressDialog()->messageLabel()->text(), "Error: trainer unreachable");
}

TEST_F(PipelineExchange, MissingZipIsReportedInTheDialogAndTheNotice)
{
    const PipelineRecord row = addRow("Gauge", graphText(true), true);
    makeScreen();
    // The menu entry is called directly rather than through moveAndCloseDialog, because no zip was
    // written and the dialog must keep its message until it has been read. The export itself is
    // answered, so the failure comes from looking for the file.
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, row.key, cardOrder(row.key));
    const QString text = "Cannot locate the exported file. Please restart OxelUI and try again";
    ASSERT_TRUE(waitUntil([&] { return noticeShown(text); }, 15000));
    EXPECT_EQ(flows()->deployProgressDialog()->messageLabel()->text(), "Error: " + text);
    EXPECT_FALSE(flows()->deployPending());
    EXPECT_FALSE(flows()->exportForMove());
    EXPECT_FALSE(locked());
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST_F(PipelineExchange, LocalTrainerAsksForTheAddress)
{
    // The trainer named "localhost", the runtime elsewhere: the prompt.
    g_settings.base_url = "localhost";
    const PipelineRecord row = addRow("Gauge", graphText(true), true);
    writeBytes(remoteDir + "Gauge.zip", "zip");
    struct Case
    {
        const char* answer;  // null: the prompt is cancelled
        const char* refusal; // empty: sent, unless cancelled
    } cases[] = {
        {nullptr, ""},
        {"", "Server URL can't be empty"},
        {"http://10.0.0.2", "Please provide the server IP without http:// or port"},
        {" 10.0.0.2 ", ""},
    };
    makeScreen();
    for (const Case& c : cases) {
        notices->clear();
        // The counts below are meant for one case each, so the requests of the case before are
        // dropped.
        runtime.clearRequests();
        QString initial;
        const bool cancel = c.answer == nullptr;
        // A null pointer becomes a null QString, so the cancelled case needs no branch of its own
        // here.
        const QString answer = c.answer;
        bool asked = false;
        // The variables captured by reference outlive the callback, since the poller that calls it
        // is destroyed before moveAndCloseDialog returns.
        moveAndCloseDialog(row.key, [&initial, &asked, answer, cancel](QWidget* prompt) {
            auto* edit = prompt->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
            initial = edit->text();
            asked = true;
            edit->setText(answer);
            const char* button = cancel ? "cancelButton" : "confirmButton";
            if (auto* b = prompt->findChild<QAbstractButton*>(QLatin1String(button)))
                b->click();
        });
        if (cancel) {
            // Being unlocked isn't enough, because that is also true before the flow starts; the
            // prompt must have been seen first.
            ASSERT_TRUE(waitUntil([&] { return asked && !locked(); }, 15000));
            spinEvents(200);
            EXPECT_EQ(runtime.requestCount(), 0);
            // A cancelled prompt has to end the move silently and must not be handled like an
            // empty answer.
            EXPECT_FALSE(noticeShown("Server URL can't be empty"));
            EXPECT_FALSE(locked());
            continue;
        }
        // Waits for whichever outcome the case expects, the refusal notice or the request to the
        // runtime. Either way the lock must be released afterwards.
        waitUntil([&] { return !QString(c.refusal).isEmpty() ? noticeShown(c.refusal) : runtime.requestCount() > 0; },
                  15000);
        // The prompt starts out with the trainer's configured address.
        EXPECT_EQ(initial, "localhost") << c.answer;
        if (QString(c.refusal).isEmpty()) {
            ASSERT_EQ(runtime.requestCount(), 1);
            EXPECT_EQ(bodyOf(runtime.lastRequest()).value("server_ip").toString(), "10.0.0.2");
        } else {
            EXPECT_TRUE(noticeShown(c.refusal)) << c.answer;
            EXPECT_EQ(runtime.requestCount(), 0) << c.answer;
        }
        EXPECT_FALSE(locked()) << c.answer;
    }
}

TEST_F(PipelineExchange, BothLocalhostUseTheGatewayName)
{
    g_settings.base_url = "localhost";
    g_settings.audit_url = "localhost";
    // A name that differs from the built-in "host.docker.internal" proves that the variable is
    // read.
    qputenv(oxel_train_gui::kRuntimeHostGatewayVariable, "gw.test");
    const PipelineRecord row = addRow("Gauge", graphText(true), true);
    writeBytes(remoteDir + "Gauge.zip", "zip");
    makeScreen();
    EXPECT_TRUE(moveAndCloseDialog(row.key));
    // Removed before the assertion below, which would leave the test early and pass the variable
    // on to later tests.
    qunsetenv(oxel_train_gui::kRuntimeHostGatewayVariable);
    ASSERT_EQ(runtime.requestCount(), 1);
    EXPECT_EQ(bodyOf(runtime.lastRequest()).value("server_ip").toString(), "gw.test");
}

// SFTP connection ----------------------------------------------------------------

TEST_F(PipelineExchange, NoSftpConnectionEndsTheFlowAtOnce)
{
    const PipelineRecord row = addRow("Gauge", graphText(true), true);
    // A port nobody listens on, then one that accepts and never speaks.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The system picked this port as free. Once the socket is closed, connecting to it is refused.
    const int closedPort = closed.serverPort();
    closed.close();
    // The waits are chosen so that each case can end in one way only. For the closed port, 30000
    // ms is longer than the test is ready to wait, so the notice must come from the failed
    // connection. For the silent port, the 400 ms limit must produce it.
    struct Case
    {
        int port;
        int waitMs;
    } cases[] = {{closedPort, 30000}, {silent.serverPort(), 400}};
    for (const Case& c : cases) {
        pipelineExchangeTarget().sftpPort = c.port;
        pipelineExchangeTarget().channelWaitMs = c.waitMs;
        makeScreen();
        QElapsedTimer clock;
        clock.start();
        cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, row.key, cardOrder(row.key));
        ASSERT_TRUE(waitUntil([&] { return noticeShown("Client has no connection with SFTP. Please restart OxelUI."); },
                              15000))
            << c.port;
        // A refused connection is known at once (a silent one after the wait).
        if (c.port == closedPort) {
            EXPECT_LT(clock.elapsed(), 2900 * kSanitizerTimeScale);
        }
        EXPECT_FALSE(locked());
        EXPECT_EQ(runtime.requestCount(), 0);
        // Ends the old screen and its SFTP connection before the next case sets another port.
        screen.reset();
    }
}

TEST_F(PipelineExchange, ChangedHostKeyFailsClearly)
{
    const PipelineRecord row = addRow("Gauge", graphText(true), true);
    writeBytes(remoteDir + "Gauge.zip", "zip");
    // Another key stored for this host and port.
    const QString keyFile = work.file("other_key");
    ASSERT_EQ(QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keyFile}), 0);
    // A public key file holds type, key and comment. Only the first two fields are kept, as the
    // known hosts entry needs them.
    const QByteArray pub = readBytes(keyFile + ".pub").split(' ').mid(0, 2).join(' ');
    // OpenSSH writes a host with its own port as "[host]:port" in the known hosts file. The entry
    // names the test server but holds another key, so the check of the host key must fail.
    writeBytes(SftpClient::knownHostsFile(), "[127.0.0.1]:" + QByteArray::number(sshPort) + " " + pub + "\n");
    makeScreen();
    cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuMove, row.key, cardOrder(row.key));
    const QString text = "Client has no connection with SFTP. Please restart OxelUI.";
    ASSERT_TRUE(waitUntil([&] { return noticeShown(text); }, 15000));
    // The main text is the same as for a server that can't be reached. Only the second text tells
    // the user that the host key is the reason.
    EXPECT_TRUE(noticeSecondText(text).contains("host key")) << noticeSecondText(text).toStdString();
    EXPECT_EQ(runtime.requestCount(), 0);
    EXPECT_FALSE(locked());
}

// Export to local ------------------------------------------------------------------

class PipelineExport : public PipelineExchange
{
protected:
    // Runs the card's "Export to local" through both wizards; the folder
    // is chosen on the download page, "Done" pressed once the download
    // ended (or failed: then the wizard is closed).
    void exportThroughWizards(const std::string& key, bool forAudit, const QString& folder)
    {
        // Answers only the request for a directory. Any other file dialog gets an empty list,
        // which gives the flow no path to work with.
        oxel_gui::setFileDialogAnswerForTests([folder](const oxel_gui::FileDialogRequest& r) {
            return r.kind == oxel_gui::FileDialogRequest::Directory ? QStringList{folder} : QStringList{};
        });
        auto* kind = flows()->exportKindWizard();
        // Both pollers exist before the menu entry runs and each waits for its own wizard to
        // become visible, so they act in the order in which the flow opens them. The second choice
        // exports for audit, the first for training.
        Poller chooseKind([kind, forAudit, this] {
            if (!kind->isVisible())
                return false;
            auto* page = flows()->exportKindPage();
            (forAudit ? page->secondChoice() : page->firstChoice())->click();
            kind->findChild<QAbstractButton*>(QStringLiteral("nextButton"))->click();
            return true;
        });
        auto* download = flows()->exportDownloadWizard();
        Poller finishDownload([download, this] {
            if (!download->isVisible())
                return false;
            auto* next = download->findChild<QAbstractButton*>(QStringLiteral("nextButton"));
            // The button is enabled once the download has succeeded. An error text is the other
            // possible end, and until one of the two appears the poller keeps trying.
            if (next->isEnabled()) {
                next->click();
                return true;
            }
            if (!flows()->downloadPage()->errorLabel()->text().isEmpty()) {
                // Must be read before the wizard is rejected, as the next steps may leave nothing
                // to read.
                failure = flows()->downloadPage()->errorLabel()->text();
                download->done(QDialog::Rejected);
                return true;
            }
            return false;
        });
        cardsOf(screen)->runCardMenuEntry(PipelineCardPage::MenuExport, key, cardOrder(key));
        waitUntil([&] { return !download->isVisible() && !locked() && main.requestCount() > 0; }, 15000);
        waitUntil([&] { return !download->isVisible() && !kind->isVisible(); }, 15000);
        spinEvents(200);
    }
    QString failure;
};

TEST_F(PipelineExport, DownloadsIntoTheFolderThenDeletesTheServerZip)
{
    // The branch is left open on purpose: a local export needs a pipeline that was run but, unlike
    // a move, doesn't need finished branches.
    const PipelineRecord row = addRow("Gauge", graphText(false), true);
    const QByteArray data(300 * 1024, 'z');
    writeBytes(remoteDir + "Gauge.zip", data);
    QTemporaryDir folder;
    makeScreen();
    exportThroughWizards(row.key, true, folder.path());

    const auto exports = mainTo("/raroder/export_pipeline");
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(bodyOf(exports[0]), (QJsonObject{{"name", "Gauge"}, {"for_audit", true}}));
    EXPECT_EQ(readBytes(folder.filePath("Gaugefor_OxelAudit.zip")), data);
    // Hidden files are counted too, so a partial or temporary file left beside the zip would fail
    // here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    const auto deletes = mainTo("/raroder/delete_exported_zip");
    ASSERT_EQ(deletes.size(), 1);
    // The server is given the pipeline name alone, without the ".zip" ending or the audit marker
    // of the local file.
    EXPECT_EQ(deletes[0].path, "/raroder/delete_exported_zip/Gauge");
    EXPECT_TRUE(noticeShown("Download Completed"));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_FALSE(locked());
}

TEST_F(PipelineExport, FailedDownloadShowsItsReasonAndKeepsTheServerZip)
{
    const PipelineRecord row = addRow("Gauge", graphText(true), true);
    writeBytes(remoteDir + "Gauge.zip", "zip");
    QFile::setPermissions(remoteDir + "Gauge.zip", QFile::Permissions()); // stat works, reading does not
    QTemporaryDir folder;
    makeScreen();
    exportThroughWizards(row.key, false, folder.path());
    EXPECT_TRUE(failure.startsWith("Download failed, reason: ")) << failure.toStdString();
    // The fixed text with its comma and line break is what remains when no reason is filled in.
    // Being longer than that shows that a real reason is included.
    EXPECT_GT(failure.size(), QString("Download failed, reason: ,\n").size()) << failure.toStdString();
    EXPECT_TRUE(mainTo("/raroder/delete_exported_zip").isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(locked());
}

TEST_F(PipelineExport, ProgressOnEveryFiftiethReport)
{
    makeScreen();
    // The signal is emitted by hand, so the number of reports is exact and no transfer is needed.
    SftpClient* client = flows()->sftpClient();
    auto* percent = flows()->downloadPage()->percentLabel();
    for (int i = 1; i <= 49; ++i)
        emit client->fileTransferProgress(i, 1000);
    EXPECT_EQ(percent->text(), " (0%)");
    emit client->fileTransferProgress(500, 1000); // the 50th
    EXPECT_EQ(percent->text(), " (50.00%)");
    // A total of zero can't give a percentage, and the report isn't counted either. If it were,
    // the last report of the loop below would be the 100th and the label would show 60.00% instead
    // of staying at 50.00%.
    emit client->fileTransferProgress(10, 0); // ignored
    for (int i = 0; i < 49; ++i)
        emit client->fileTransferProgress(600, 1000);
    EXPECT_EQ(percent->text(), " (50.00%)");
    emit client->fileTransferProgress(1000, 1000); // the 100th, and the end
    EXPECT_EQ(percent->text(), " (100.00%)");
}

// Import -------------------------------------------------------------------------

class PipelineImport : public PipelineExchange
{
protected:
    // Answers only a request to open a file. The answer stays in place until it is replaced or
    // TearDown clears it.
    void chooseZip(const QString& path)
    {
        oxel_gui::setFileDialogAnswerForTests([path](const oxel_gui::FileDialogRequest& r) {
            return r.kind == oxel_gui::FileDialogRequest::OpenFile ? QStringList{path} : QStringList{};
        });
    }
    // The local source chosen in the import wizard, which is then finished.
    void importThroughWizard()
    {
        auto* wizard = importOf(screen)->importWizard();
        Poller chooseLocal([wizard, this] {
            if (!wizard->isVisible())
                return false;
            importOf(screen)->importTypePage()->secondChoice()->click();
            wizard->findChild<QAbstractButton*>(QStringLiteral("nextButton"))->click();
            return true;
        });
        screen->findChild<QPushButton*>(QStringLiteral("importPipelineButton"))->click();
        // The closed wizard marks only the start of the import. The upload goes on from the event
        // loop, so tests wait for a notice afterwards.
        waitUntil([wizard] { return !wizard->isVisible(); }, 5000);
    }
    std::vector<std::string> namesInSession() const
    {
        std::vector<std::string> names;
        // The query hands over records that the caller has to delete, so each is freed once its
        // name is copied.
        for (PipelineRecord* p : selectPipelinesBySessionKey(session.key)) {
            names.push_back(p->name);
            delete p;
        }
        return names;
    }
    const QByteArray graph = R"({"nodes":[],"connections":[]})";
};

TEST_F(PipelineImport, ZipUploadsThenTheServerExtractsIt)
{
    // Takes the name "Gauge" in this session, so the imported pipeline has to become "Gauge (1)".
    addRow("Gauge", "{}", false);
    const QByteArray data(200 * 1024, 'p');
    // The file name is cut at its first dot for the upload, so the server gets
    // "Gaugefor_OxelTrain.zip" and is asked for "Gaugefor_OxelTrain". The pipeline's own name also
    // loses the marker and is "Gauge" before numbering.
    const QString zip = work.file("Gaugefor_OxelTrain.v2.zip");
    writeBytes(zip, data);
    chooseZip(zip);
    main.setReply("/raroder/import_pipeline", R"({"result":"succeed","content":)" + graph + "}");
    makeScreen();
    importThroughWizard();
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Importing is done."); }, 15000));

    EXPECT_EQ(readBytes(remoteDir + "Gaugefor_OxelTrain.zip"), data);
    const auto imports = mainTo("/raroder/import_pipeline");
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(bodyOf(imports[0]), (QJsonObject{{"name", "Gaugefor_OxelTrain"}}));
    EXPECT_TRUE(noticeShown("Uploading is done"));
    // The imageset list that follows an import takes its own lock for a while.
    EXPECT_TRUE(waitUntil([&] { return !locked(); }, 15000));
    const auto names = namesInSession();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "Gauge (1)");
    std::unique_ptr<PipelineRecord> made;
    // The key is taken from the card, so the check also covers that the new pipeline appears on
    // the screen without a reload by the test.
    for (const auto& card : cardsOf(screen)->cards())
        if (card->getPipelineName() == "Gauge (1)")
            made.reset(selectPipelineByKey(card->getPipelineKey()));
    ASSERT_TRUE(made);
    // QJsonObject orders its keys, so the stored text begins with "connections" although the reply
    // begins with "nodes". The expected text takes the same way through QJsonDocument to match.
    EXPECT_EQ(QByteArray::fromStdString(made->pipeline_data), QJsonDocument::fromJson(graph).toJson(QJsonDocument::Compact));
    EXPECT_EQ(made->purpose, "");
    // An imported pipeline counts as not run, so it can't be moved or exported before it has been
    // run here.
    EXPECT_FALSE(made->executed);
    EXPECT_EQ(made->date, QDate::currentDate().toString("dd.MM.yyyy").toStdString());
}

TEST_F(PipelineImport, RefusedUploadIsReportedByTheClient)
{
    const QString zip = work.file("Gauge.zip");
    writeBytes(zip, "zip");
    chooseZip(zip);
    // The exchange folder is not writable for the SFTP user.
    QFile::setPermissions(remoteDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                         | QFile::ExeOther);
    pipelineExchangeTarget().uploadSilenceMs = 60000; // only the client's signal can report it
    makeScreen();
    QSignalSpy failed(flows()->sftpClient(), &SftpClient::fileUploadFailed);
    importThroughWizard();
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Permission denied on the SFTP server"); }, 15000));
    EXPECT_FALSE(locked());
    spinEvents(200);
    // The server must not be asked to extract a zip that never arrived.
    EXPECT_TRUE(mainTo("/raroder/import_pipeline").isEmpty());
    EXPECT_TRUE(namesInSession().empty());
}

TEST_F(PipelineImport, LateCompletionAfterTheSilenceCheckStartsNothing)
{
    const QString zip = work.file("Gauge.zip");
    writeBytes(zip, QByteArray(64 * 1024, 'q'));
    chooseZip(zip);
    pipelineExchangeTarget().uploadSilenceMs = 0; // fires before any progress can arrive
    makeScreen();
    importThroughWizard();
    // The silence check reports the same text as a refused upload, so the user can't tell the two
    // apart by the notice.
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Permission denied on the SFTP server"); }, 15000));
    // The transfer isn't aborted by the report and still delivers all 65536 bytes. A new QFileInfo
    // is made on each try, so its size isn't a cached one.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(remoteDir + "Gauge.zip").size() == 64 * 1024; }, 15000));
    // Leaves time for the late completion signal. The import has already been given up, so the
    // signal must not lock the screen or start the extraction.
    spinEvents(500);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(noticeShown("Uploading is done"));
    EXPECT_TRUE(mainTo("/raroder/import_pipeline").isEmpty());
}

TEST_F(PipelineImport, UnusableZipNamesAreRefusedBeforeUpload)
{
    for (const char* file : {"a%b.zip", "a&b.zip", "x:y.zip"}) {
        const QString zip = work.file(file);
        writeBytes(zip, "zip");
        chooseZip(zip);
        makeScreen();
        // The slot is called directly, without the wizard. The refusal happens before it returns,
        // so the checks follow without a wait.
        importOf(screen)->slotImportPipelineRaroder();
        EXPECT_FALSE(locked()) << file;
        EXPECT_TRUE(QDir(remoteDir).entryList(QDir::Files).isEmpty()) << file;
        screen.reset();
    }
}

TEST_F(PipelineImport, ServerPipelineByName)
{
    // Taken in another session: names key the trainer's zips, so they are
    // unique across sessions.
    SessionRecord other(0, newKey(), "Other session", "Local", "Editor");
    other.id = insertSession(&other);
    // The returned record is freed at once; only the stored row matters, as it makes "Line#2"
    // taken.
    std::unique_ptr<PipelineRecord>(insertPipeline("Line#2", "", other.key));
    main.setHandler([this](const testserver::RecordedRequest& r) {
        // One handler serves all paths here, because the import is followed by further requests
        // that also need an answer.
        if (r.path.startsWith("/raroder/get_pipeline_by_name/"))
            return testserver::CannedReply::json(R"({"result":"succeed","content":)" + graph + "}");
        return testserver::CannedReply::json(R"({"result":"success"})");
    });
    makeScreen();
    importOf(screen)->slotGetPipelineFromRaroder("Line#2");
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Importing is done."); }, 15000));
    const auto gets = mainTo("/raroder/get_pipeline_by_name/");
    ASSERT_EQ(gets.size(), 1);
    // Unescaped, "#" would begin a URL fragment and the server would only see "Line". The raw path
    // shows that it was sent as "%23".
    EXPECT_EQ(gets[0].rawPath, "/raroder/get_pipeline_by_name/Line%232");
    const auto names = namesInSession();
    // Only the active session is read, so the row in the other session isn't counted even though
    // it forced the number in the name.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "Line#2 (1)");

    // The import ends by fetching the custom nodes, and then the remote imagesets.
    ASSERT_TRUE(waitUntil([&] { return !mainTo("/image/get_imagesets").isEmpty() && !locked(); }, 15000));
    EXPECT_EQ(mainTo("/raroder/get_available_custom_nodes").size(), 1);

    // Names that would leave the path are never sent.
    main.clearRequests();
    for (const char* bad : {"../delete_exported_zip/x", "a/b", "a\\b", "..", "a?b"}) {
        importOf(screen)->slotGetPipelineFromRaroder(bad);
        EXPECT_FALSE(locked()) << bad;
    }
    spinEvents(200);
    EXPECT_TRUE(mainTo("/raroder/").isEmpty());
}

TEST_F(PipelineExchange, MoveButtonShowsWhetherEveryBranchEnds)
{
    const PipelineRecord ends = addRow("Ends", graphText(true), true);
    const PipelineRecord open = addRow("Open", graphText(false), true);
    makeScreen();
    auto* move = screen->findChild<QPushButton*>(QStringLiteral("movePipelineButton"));
    // Without an open pipeline the button must not show the colour that stands for finished
    // branches.
    EXPECT_FALSE(move->styleSheet().contains("#2E7D32"));
    editorOf(screen)->slotShowNodeEditor(ends.key);
    EXPECT_TRUE(move->styleSheet().contains("#2E7D32"));
    // Goes back to the folder view, so the second pipeline is opened the way a user would. The
    // colour of the first must not stay on the button.
    editorOf(screen)->slotShowFolderView();
    editorOf(screen)->slotShowNodeEditor(open.key);
    EXPECT_FALSE(move->styleSheet().contains("#2E7D32"));
    // Only the looks: the button stays usable.
    EXPECT_TRUE(move->isEnabled());
}
