/*
 * Gives the audit tests a runtime to talk to and a screen to drive. The base fixture swaps the
 * global settings and login for test values, points the settings at an HTTP server on the
 * loopback, and puts things back afterwards. The screen fixture adds a runtime with stored audits,
 * and spies that turn the screen's signals into the lock state and the list of messages. Tests
 * store an audit first, then call openScreen and openAudit, and judge the outcome from the
 * recorded requests and those signals.
 */
#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "audit/AuditModals.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "tests/support/TestDir.h"
#include "tests/testserver/TestServer.h"
#include "tests/widgets/DialogTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

// The login token the tests hold: no request to the runtime may carry it.
inline constexpr const char* kTestToken = "Bearer login-token-of-the-main-server";

// A fresh working folder, the runtime played by the test server over plain
// HTTP (audit API and disk guard on the same port), a signed-in user, and
// the modal hooks cleared.
class AuditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before anything is changed, since TearDown restores the settings from this copy.
        m_savedSettings = g_settings;
        g_settings = AppSettings{};
        LoginState.clear();
        LoginState.token = kTestToken;
        LoginState.user_name = "tester";
        LoginState.user_key = "user-key-1";
        Http::forceReplySuccess = false;
        audit::modalHooks() = audit::ModalHooks{};
        // The port is known only once the server runs, so the settings that hold it are filled in
        // after this.
        ASSERT_TRUE(runtime.start(testserver::TestServer::Mode::Http));
        g_settings.audit_url = "127.0.0.1";
        g_settings.audit_port = runtime.port();
        g_settings.disk_guard_port = runtime.port();
    }
    void TearDown() override
    {
        audit::modalHooks() = audit::ModalHooks{};
        // This runs after each test of the fixtures, so a request that carries the login token
        // fails the test that caused it, whatever else that test checks.
        for (const testserver::RecordedRequest& r : runtime.requests())
            EXPECT_FALSE(r.hasHeader("Authorization")) << "token sent to the runtime: " << r.target.constData();
        // The next test in the process finds neither this test's runtime nor its user.
        g_settings = m_savedSettings;
        LoginState.clear();
    }
    AppSettings m_savedSettings;

    // A reply in the runtime's envelope with that content.
    static QByteArray content(const QByteArray& json) { return R"({"result":"succeed","content":)" + json + "}"; }

    // Counts since the server was started, by exact path. A second run within a test adds to the
    // first, so tests compare with running totals.
    int count(const QString& path) const
    {
        int n = 0;
        for (const auto& r : runtime.requests())
            if (r.path == path)
                ++n;
        return n;
    }
    QList<testserver::RecordedRequest> requestsTo(const QString& path) const
    {
        QList<testserver::RecordedRequest> out;
        for (const auto& r : runtime.requests())
            if (r.path == path)
                out.append(r);
        return out;
    }
    // Paths in the order in which the server recorded them, for checks on the sequence of
    // requests.
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : runtime.requests())
            out.append(r.path);
        return out;
    }

    ScopedWorkDir work;
    testserver::TestServer runtime;
};

// A body that is not valid JSON, or whose top level is not an object, gives an empty object.
inline QJsonObject jsonObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

inline QByteArray readTestData(const QString& name)
{
    QFile f(QStringLiteral(OXEL_SOURCE_DIR "/tests/audit/data/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the event loop for the full time and has no condition to end it early, which suits checks
// that something does not happen. The time grows with the sanitizer scale: at a scale of 3,
// spin(300) lasts 900 ms.
inline void spin(int ms)
{
    QDeadlineTimer deadline(qint64(ms) * kSanitizerTimeScale);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The first argument of every emission of a spy on a QString signal.
inline QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toString());
    return out;
}

#include "audit/AuditConfigurationScreen.h"
#include "audit/AuditDetailPage.h"
#include "audit/AuditListPage.h"
#include "audit/AuditPipelineWizards.h"
#include "audit/AuditServerSettings.h"
#include "audit/AuditTables.h"
#include "audit/AuditTestRun.h"
#include "audit/AuditTransfers.h"
#include "tests/testserver/AuditRuntime.h"

#include <QJsonArray>
#include <memory>

// A stored audit: points of (source, pipelines of (name, branches of
// (name, rules as [state, operator, value, combine], branch operator))).
struct StoredBranch
{
    QString name;
    QJsonArray rules;
    // Joins the rules of the branch; each rule also carries an operator of its own, set in okRule.
    QString combine = QStringLiteral("&");
};
struct StoredPipeline
{
    QString name;
    QList<StoredBranch> branches;
};
struct StoredPoint
{
    QString name;
    QList<StoredPipeline> pipelines;
};

inline QJsonObject storedAudit(const QString& name, const QString& type, const QList<StoredPoint>& points)
{
    QJsonArray jsonPoints;
    // Numbers the points in list order from 0: with cam_a and cam_b, cam_a gets view 0 and cam_b
    // view 1.
    int view = 0;
    for (const StoredPoint& p : points) {
        QJsonArray pipelines;
        for (const StoredPipeline& l : p.pipelines) {
            QJsonArray branches;
            // A branch without rules is stored with "Status_NULL" and an empty rule list, one with
            // rules with "Status_OK".
            for (const StoredBranch& b : l.branches)
                branches.append(QJsonObject{{"name", b.name},
                                            {"result", b.rules.isEmpty() ? "Status_NULL" : "Status_OK"},
                                            {"combine_operator", b.combine},
                                            {"OK_result", b.rules}});
            pipelines.append(QJsonObject{{"name", l.name}, {"branches", branches}});
        }
        jsonPoints.append(QJsonObject{{"name", p.name}, {"view", view++}, {"pipelines", pipelines}});
    }
    return QJsonObject{{"name", name}, {"acquisition_type", type}, {"user_name", "author"},
                       {"inspection_points", jsonPoints}};
}

// One entry for StoredBranch::rules. okRule("Ok", "=", 1) gives state "Ok", operator "=", value 1
// and combine operator "&".
inline QJsonObject okRule(const QString& state, const QString& op, int value, const QString& combine = "&")
{
    return QJsonObject{{"state", state}, {"operator", op}, {"value", value}, {"combine_operator", combine}};
}

// The screen against the runtime with state.
class AuditScreenFixture : public AuditFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it starts the server that the stateful runtime is attached
        // to.
        AuditFixture::SetUp();
        fake = new testserver::AuditRuntime(&runtime);
    }
    void TearDown() override
    {
        // Without a screen there is no lock to judge, as when a test failed before makeScreen.
        if (screen) {
            EXPECT_FALSE(locked()) << "the window is left locked";
        }
        // The screen goes while the test settings and login are still in place; the base replaces
        // both.
        screen.reset();
        AuditFixture::TearDown();
    }

    void makeScreen()
    {
        host.resize(1600, 1000);
        screen = std::make_unique<oxel_train_gui::AuditConfigurationScreen>(&host);
        // The spies are attached before the screen is shown or activated, so the first lock and
        // the first messages are recorded too.
        lock = std::make_unique<QSignalSpy>(screen.get(), &oxel_train_gui::ShellScreen::signalRequestLockScreen);
        shown = std::make_unique<QSignalSpy>(
            screen.get(),
            qOverload<QString, bool, int, QString>(&oxel_train_gui::ShellScreen::signalDisplayNotification));
        host.show();
    }
    // The screen's parts, as the tests reach them.
    oxel_train_gui::AuditListPage& listPage() const { return *screen->parts().list; }
    oxel_train_gui::AuditDetailPage& detail() const { return *screen->parts().detail; }
    oxel_train_gui::AuditPipelineWizards& pipelineWizards() const { return *screen->parts().wizards; }
    oxel_train_gui::AuditServerSettings& serverSettings() const { return *screen->parts().settings; }
    oxel_train_gui::AuditTransfers& transfers() const { return *screen->parts().transfers; }
    oxel_train_gui::AuditTestRun& testRun() const { return *screen->parts().testRun; }

    // The last lock signal decides: its first argument is true for a lock and false for a release.
    // No signal yet, or no screen yet, counts as unlocked.
    bool locked() const { return lock && !lock->isEmpty() && lock->last().at(0).toBool(); }
    QStringList messages() const { return texts(*shown); }
    bool waitIdle(int timeoutMs = 5000) { return waitFor([this] { return !locked(); }, timeoutMs); }

    // Activates and waits for the list.
    void openScreen()
    {
        // A test that has to set up parts before activation calls makeScreen itself, and that
        // screen is kept.
        if (!screen)
            makeScreen();
        screen->activate(false);
        // The request alone is not enough, since it is recorded before its reply has been handled;
        // the released lock shows that the list is ready.
        ASSERT_TRUE(waitFor([this] { return count("/get_audits") >= 1 && !locked(); }));
    }

    // Double-clicks the audit's row and waits for the detail view.
    void openAudit(const QString& name)
    {
        oxel_gui::AuditModel* model = listPage().auditModel();
        // The name is in column 2, and the first row that matches is opened. With an unknown name
        // nothing is loaded, the list stays in view and the assertion after the loop reports the
        // name.
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 2), Qt::DisplayRole).toString() == name) {
                detail().loadAudit(model->index(row, 2));
                break;
            }
        ASSERT_FALSE(listPage().isListView()) << "not opened: " << name.toStdString();
    }

    // Body of the latest request to the path. With no such request it is an empty object, which
    // fails a comparison with expected fields.
    QJsonObject lastBody(const QString& path) const
    {
        const auto all = requestsTo(path);
        return all.isEmpty() ? QJsonObject() : jsonObject(all.last().body);
    }

    // Declared before the screen because the screen is built on it: members are destroyed in
    // reverse order, so the host outlives the screen even if TearDown did not reset it.
    QWidget host;
    testserver::AuditRuntime* fake = nullptr;
    std::unique_ptr<oxel_train_gui::AuditConfigurationScreen> screen;
    std::unique_ptr<QSignalSpy> lock;
    std::unique_ptr<QSignalSpy> shown;
};
