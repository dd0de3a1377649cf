/*
 * Runs the demo script as a child process and drives the real main window against the servers it
 * starts. The script writes an env file with ports, logins and folders; the fixture waits for it,
 * loads it into a hash and takes its expected values from there. The helpers build on each other:
 * the program must be started before the login, and the login must succeed before a session is
 * made. The test then imports, trains and evaluates, and finally stops the script and checks its
 * processes and ports.
 */
#include "tests/app/ProgramFlow.h"

#include "app/FileServerPort.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "genai/GenAIScreen.h"
#include "models/EvaluationTable.h"
#include "session_exchange/ServerFiles.h"
#include "training/EvaluationPage.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingParts.h"
#include "training/TrainingScreen.h"
#include "training/TrainingStatusPage.h"
#include "shell/LoginScreen.h"
#include "widgets/wxProgress.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTcpSocket>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

// Splits each line at its first '=', so A=b=c gives key A with value b=c. Lines without a key are
// skipped, and a file that can't be opened gives an empty hash.
QHash<QString, QString> readEnvFile(const QString& path)
{
    QHash<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the process exists. Just ESRCH counts as
    // gone: a lack of permission means it is still there, and so does an ended process not yet
    // reaped by its parent, so callers should poll.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// True for any failure to connect within two seconds, a timeout as well as a refusal.
bool portRefuses(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return !socket.waitForConnected(2000);
}

// scripts/run --demo as the user starts it, on the test build (no second
// build) and without its own program: the test builds the main window the
// program would, in the demo's working folder, and drives it by clicks.
class DemoScript : public ProgramFlow
{
protected:
    void SetUp() override
    {
        ProgramFlow::SetUp();
        // A failed ASSERT returns only from the function it stands in, so the caller has to ask
        // before going on. The test body does the same after its helpers.
        if (HasFatalFailure())
            return;
        demoFolder = work.file("run-demo");
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral(OXEL_SOURCE_DIR) + "/scripts/run", "--demo", "--built",
                                              QStringLiteral(OXEL_BINARY_DIR), "--no-program", demoFolder});
        ASSERT_TRUE(script.waitForStarted());
        const QString envFile = demoFolder + "/servers/env";
        // Also ends when the script exits, so a failed start is reported at once instead of after
        // three minutes, or nine under a sanitizer. The check below tells the two outcomes apart.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(envFile) || script.state() == QProcess::NotRunning; },
                              180000 * kFlowDeadlineScale));
        ASSERT_TRUE(QFile::exists(envFile)) << "the demo script ended before its servers were up";
        env = readEnvFile(envFile);
        ASSERT_FALSE(env.value("OXEL_DEMO_URL").isEmpty());
    }

    void TearDown() override
    {
        // Reached with the script still running when a test ends before its own stop.
        if (script.state() != QProcess::NotRunning) {
            script.terminate();
            script.waitForFinished(60000);
        }
        // The working directory belongs to the whole process, so it is moved out of the demo
        // folder before the base fixture cleans up.
        QDir::setCurrent(work.path());
        oxel_train_gui::GenAIScreen::sftpPort() = m_savedGenAIPort;
        setMainServerSftpPortForTests(0);
        for (const char* name : {"OXEL_SFTP_PORT", "OXEL_BROKER_USER", "OXEL_BROKER_PASSWORD"})
            qunsetenv(name);
        // The hash is empty if the script never got its servers up; without this check the path
        // would become /u-demo at the file system's root.
        if (!env.value("OXEL_TEST_SFTP_ROOT").isEmpty())
            QDir(env.value("OXEL_TEST_SFTP_ROOT") + "/u-demo").removeRecursively();
        ProgramFlow::TearDown();
    }

    // The program's start in the demo folder, with the environment the
    // script gives it.
    void startDemoProgram()
    {
        // Comes before readSettings, so that the settings found are the demo's; the checks below
        // compare them with the script's env file.
        QDir::setCurrent(demoFolder);
        std::unique_ptr<AppSettings> settings = readSettings();
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->base_url, "127.0.0.1");
        EXPECT_EQ(settings->base_port, env.value("OXEL_DEMO_HTTPS_PORT").toInt());
        EXPECT_EQ(settings->mbroker_port, env.value("OXEL_TEST_AMQP_PORT").toInt());
        EXPECT_EQ(settings->audit_port, env.value("OXEL_DEMO_HTTP_PORT").toInt());
        EXPECT_EQ(QString::fromStdString(settings->sftp_username), env.value("OXEL_TEST_SSH_USER"));
        g_settings = *settings;
        qputenv("OXEL_CA_FILE", env.value("OXEL_DEMO_CA_FILE").toUtf8());
        qputenv("OXEL_SFTP_PORT", env.value("OXEL_TEST_SSH_PORT").toUtf8());
        qputenv("OXEL_BROKER_USER", env.value("OXEL_TEST_AMQP_USER").toUtf8());
        qputenv("OXEL_BROKER_PASSWORD", env.value("OXEL_TEST_AMQP_PASSWORD").toUtf8());
        // Kept for TearDown before the next call applies the port from the environment.
        m_savedGenAIPort = oxel_train_gui::GenAIScreen::sftpPort();
        ASSERT_TRUE(applyFileServerPortFromEnvironment());
        startProgram();
    }

    // The login page as the demo opens it: the server's URL already there.
    void logInAsDemoUser()
    {
        QWidget* login = window()->loginPage();
        auto* urlBox = login->findChild<QComboBox*>(QStringLiteral("urlBox"));
        ASSERT_NE(urlBox, nullptr);
        EXPECT_EQ(urlBox->currentText(), env.value("OXEL_DEMO_URL"));
        click(login->findChild<QWidget*>(QStringLiteral("nextButton")));
        auto* user = login->findChild<QLineEdit*>(QStringLiteral("userNameField"));
        auto* password = login->findChild<QLineEdit*>(QStringLiteral("passwordField"));
        ASSERT_TRUE(user && password);
        // findChild also finds hidden widgets, so the fields exist before the page shows them;
        // typing has to wait for the step that nextButton leads to.
        ASSERT_TRUE(waitUntil([user] { return user->isVisible(); }));
        typeInto(user, env.value("OXEL_DEMO_USER"));
        typeInto(password, env.value("OXEL_DEMO_PASSWORD"));
        click(login->findChild<QWidget*>(QStringLiteral("loginButton")));
        ASSERT_TRUE(waitUntil([this] { return window()->sessionPage()->isVisible(); }, 20000))
            << "the login did not reach the session page: " << describeScreen().toStdString();
        EXPECT_FALSE(LoginState.token.empty());
    }

    oxel_train_gui::TrainingScreen* training() const
    {
        return qobject_cast<oxel_train_gui::TrainingScreen*>(
            window()->builtScreen(oxel_train_gui::MainWindow::Training));
    }

    QString demoFolder;
    QProcess script;
    QHash<QString, QString> env;
    int m_savedGenAIPort = 0;
};

} // namespace

// The demo end to end: the script's stand-ins, a login with the printed user,
// the sample dataset imported, a training that reports its epochs through the
// broker and ends with its evaluation; the script's stop leaves no process
// and no port behind.
TEST_F(DemoScript, TrainingReachesItsEvaluationAndTheStopLeavesNothingBehind)
{
    ASSERT_FALSE(HasFatalFailure());
    startDemoProgram();
    ASSERT_FALSE(HasFatalFailure());
    logInAsDemoUser();
    ASSERT_FALSE(HasFatalFailure());
    createAndOpenSession();
    const QString samples = env.value("OXEL_DEMO_SAMPLES");
    // The yardstick for the rest of the test: one uploaded file and one evaluation row are
    // expected for each sample image.
    const int sampleImages = QDir(samples).entryList({"*.png"}, QDir::Files).size();
    ASSERT_GT(sampleImages, 2);
    ASSERT_TRUE(importLabelMeFolder(samples));

    clickSideBar("Training");
    // The upload folder on the file server is named after this key, so it can be read only once
    // the import has made the imageset.
    const std::string imagesetKey = firstImagesetKey();
    stepStartTraining(QStringLiteral("demo-detector"));
    ASSERT_TRUE(runSteps(90000 * kFlowDeadlineScale)) << describeScreen().toStdString();

    // The images went to the stand-in's file server.
    const QString uploaded = env.value("OXEL_TEST_SFTP_ROOT") + "/u-demo/" + QString::fromStdString(imagesetKey);
    EXPECT_EQ(QDir(uploaded).entryList(QDir::Files).size(), sampleImages) << uploaded.toStdString();

    const oxel_train_gui::TrainingParts& parts = training()->parts();
    ASSERT_TRUE(waitUntil([&] { return parts.header->currentTab() == 1
                                       && parts.evaluation->evaluationModel()->rowCount() == sampleImages; },
                          120000 * kFlowDeadlineScale))
        << "no evaluation after " << parts.follow->iterationEpochCount() << " epochs\n"
        << describeScreen().toStdString();
    // Its curve: one point an epoch the stand-in trainer sent.
    int points = 0;
    // The longest curve counts, so an empty or shorter one beside it does no harm. The filter on
    // Rtti_PlotCurve is what makes the static_cast valid.
    for (QwtPlotItem* item : parts.status->lossPlot()->itemList(QwtPlotItem::Rtti_PlotCurve))
        points = qMax(points, int(static_cast<QwtPlotCurve*>(item)->dataSize()));
    EXPECT_EQ(points, 5);
    EXPECT_TRUE(parts.evaluation->metricPie()->valueLabel()->text().endsWith("%"))
        << parts.evaluation->metricPie()->valueLabel()->text().toStdString();

    // The script's stop: every process it started ends, every port closes.
    const QStringList pids = QString::fromUtf8([&] {
        QFile f(demoFolder + "/servers/pids");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(pids.size(), 4);
    script.terminate();
    ASSERT_TRUE(script.waitForFinished(60000 * kFlowDeadlineScale));
    for (const QString& pid : pids)
        EXPECT_TRUE(waitUntil([&] { return processGone(pid.toLongLong()); }, 10000)) << "process " << pid.toStdString();
    // Tried once each, without polling, so this has to follow the wait for the processes that held
    // the ports.
    for (const char* port : {"OXEL_DEMO_HTTPS_PORT", "OXEL_DEMO_HTTP_PORT", "OXEL_TEST_SSH_PORT", "OXEL_TEST_AMQP_PORT"})
        EXPECT_TRUE(portRefuses(env.value(port).toInt())) << port << " " << env.value(port).toStdString();
}
