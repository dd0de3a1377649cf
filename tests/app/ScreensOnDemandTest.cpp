#include "app/MainWindowFactory.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "genai/GenAIScreen.h"
#include "session_exchange/ServerFiles.h"
#include "tests/app/DeadlineScale.h"
#include "training/TrainingScreen.h"
#include "shell/LoginScreen.h"
#include "shell/MainWindow.h"
#include "shell/PlaceholderScreens.h"
#include "shell/wxSideBar.h"
#include "shell/wxStatusBar.h"
#include "tests/shell/LoginTestSupport.h"
#include "widgets/wxNotification.h"
#include "widgets/wxProgress.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using oxel_train_gui::MainWindow;
using oxel_train_gui::ShellScreen;

namespace {

// Listens on a loopback address of its own (127.x.y.z) on the given ports and
// counts every connection made to it.
class ConnectionCounter
{
public:
    bool listen(const std::set<int>& ports)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QRandomGenerator* random = QRandomGenerator::global();
            m_address = QHostAddress(QStringLiteral("127.%1.%2.%3")
                                         .arg(random->bounded(1, 255))
                                         .arg(random->bounded(1, 255))
                                         .arg(random->bounded(2, 255)));
            m_servers.clear();
            bool all = true;
            for (int port : ports) {
                auto server = std::make_unique<QTcpServer>();
                if (!server->listen(m_address, quint16(port))) {
                    all = false;
                    break;
                }
                QTcpServer* raw = server.get();
                QObject::connect(raw, &QTcpServer::newConnection, [this, raw, port] {
                    while (QTcpSocket* socket = raw->nextPendingConnection()) {
                        m_hits << port;
                        socket->abort();
                        socket->deleteLater();
                    }
                });
                m_servers.push_back(std::move(server));
            }
            if (all)
                return true;
        }
        return false;
    }
    std::string host() const { return m_address.toString().toStdString(); }
    const QList<int>& hits() const { return m_hits; }

private:
    QHostAddress m_address;
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    QList<int> m_hits;
};

QString hitsText(const QList<int>& hits)
{
    QStringList ports;
    for (int port : hits)
        ports << QString::number(port);
    return ports.join(QStringLiteral(", "));
}

} // namespace

// Until someone logs in, the program's window is the login page alone: no
// side-bar screen is built and nothing talks to a server (SFTP, broker, the
// main server, the inspection runtime).
TEST(ProgramBeforeLogin, BuildsNoScreenAndOpensNoConnection)
{
    ScopedWorkDir dir;
    ShellEnvironment env;
    g_versionText = kProgramVersion;
    g_settings = defaultAppSettings();
    ConnectionCounter counter;
    const std::set<int> ports = {5002, g_settings.base_port, g_settings.mbroker_port, g_settings.audit_port,
                                 g_settings.audit_pipeline_move_port, g_settings.disk_guard_port};
    ASSERT_TRUE(counter.listen(ports));
    g_settings.base_url = counter.host();
    g_settings.audit_url = counter.host();
    initializeLocalDatabase();
    {
        std::unique_ptr<QWidget> widget(createMainWindow());
        auto* window = qobject_cast<MainWindow*>(widget.get());
        ASSERT_NE(window, nullptr);
        // Connections start on worker threads and in timers: give them time.
        QTest::qWait(2000);
        ASSERT_TRUE(window->loginPage()->isVisible());
        EXPECT_TRUE(counter.hits().isEmpty()) << "connections to ports " << hitsText(counter.hits()).toStdString();
        EXPECT_TRUE(window->findChildren<ShellScreen*>().isEmpty());
        for (int i = 0; i < MainWindow::ScreenCount; ++i)
            EXPECT_FALSE(window->isScreenBuilt(i)) << i;
        // The side bar lists every screen all the same.
        ASSERT_EQ(window->buttonList().size(), MainWindow::ScreenCount);
    }
    closeLocalDatabase();
}

namespace {

// The program's window on a working folder with a session, logging in to the
// test main server through its own login page.
class ProgramAfterLogin : public LoginFixture
{
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        g_versionText = kProgramVersion;
        widget.reset(createMainWindow());
        window = qobject_cast<MainWindow*>(widget.get());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        widget.reset();
        LoginFixture::TearDown();
    }

    void logIn()
    {
        oxel_train_gui::LoginScreen* login = window->loginPage();
        ASSERT_TRUE(waitUntil([&] { return login->isVisible(); }, 30000));
        // After a log-out the page stays on the user page of the server.
        if (login->pages()->currentIndex() == 0) {
            login->urlBox()->setEditText(main.baseUrl());
            login->nextButton()->click();
        }
        login->userNameField()->setText("alice");
        login->passwordField()->setText("secret");
        login->loginButton()->click();
        ASSERT_TRUE(waitUntil([&] { return window->sessionPage()->isVisible(); }, 30000));
    }

    ShellEnvironment env;
    std::unique_ptr<QWidget> widget;
    MainWindow* window = nullptr;
};

} // namespace

// After a login no screen is built until it is needed: once a session is
// chosen every side-bar entry builds and shows its own screen, and each
// screen's signals reach the main window as its row of the wiring table says
// (A at once, Q from the event loop).
TEST_F(ProgramAfterLogin, EveryScreenIsBuiltReachableAndWired)
{
    logIn();
    QTest::qWait(500);
    EXPECT_EQ(window->findChildren<ShellScreen*>().size(), 0) << "built behind the session page";

    emit window->sessionPage()->signalSessionIsSelected();
    ASSERT_TRUE(waitUntil([&] { return window->current() && window->current() == window->builtScreen(MainWindow::Gallery); }, 30000))
        << (window->current() ? window->current()->metaObject()->className() : "no screen");
    ASSERT_TRUE(waitUntil([&] { return !window->isLocked(); }, 30000));
    // The session brought the gallery and the annotation screen only.
    for (int i = 0; i < MainWindow::ScreenCount; ++i)
        EXPECT_EQ(window->isScreenBuilt(i), i == MainWindow::Gallery || i == MainWindow::Annotation) << i;

    const char* const classes[MainWindow::ScreenCount] = {
        "GalleryScreen", "AnnotateScreen", "TrainingScreen", "ModelsScreen", "PipelineScreen",
        "AuditConfigurationScreen", "GenAIScreen", "TaskScreen", "TutorialScreen", "UserManagementScreen"};
    const char* const table[MainWindow::ScreenCount] = {
        "AQQA---AA-", "AQQA------", "AAQAAAA-AA", "AAQA-AAAAA", "AAQAA-----",
        "AAQAA-----", "AAQA-AAAAA", "AA---A----", "AA-A------", "AA-A------",
    };
    oxel_gui::wxNotification* note = window->notificationWidget();
    oxel_gui::wxStatusBar* status = window->statusBarWidget();
    auto screenAt = [this](int index) { return window->builtScreen(index); };
    struct Column
    {
        const char* name;
        std::function<void()> reset;
        std::function<void(ShellScreen*)> emitIt;
        std::function<bool()> reached;
    };
    const Column columns[10] = {
        {"lock", [&] { window->slotLockScreen(false); }, [](ShellScreen* s) { emit s->signalRequestLockScreen(true); },
         [&] { return window->isLocked(); }},
        {"notification", [&] { note->leftLabel()->clear(); },
         [](ShellScreen* s) { emit s->signalDisplayNotification("n4", false, 2000, ""); },
         [&] { return note->leftLabel()->text() == "n4"; }},
        {"percentage", [&] { note->leftLabel()->clear(); },
         [](ShellScreen* s) { emit s->signalDisplayNotificationWithPercentage("pc", "", 0.5f, 1); },
         [&] { return note->leftLabel()->text() == "pc"; }},
        {"hide", [&] { window->slotDisplayNotification("shown", false, -1); },
         [](ShellScreen* s) { emit s->signalHideNotification(); }, [&] { return !note->isVisible(); }},
        {"icon", [&] { note->leftLabel()->clear(); },
         [](ShellScreen* s) { emit s->signalDisplayNotificationIcon("ic", 2000); },
         [&] { return note->leftLabel()->text() == "ic"; }},
        // Whatever the session, a percentage ends the loading mode.
        {"status percentage", [&] { status->setLoadingMode(true); },
         [](ShellScreen* s) { emit s->signalUpdateStatusbarPercentage(0.5f, "up"); },
         [&] { return !status->progressRing()->isBusy(); }},
        {"loading mode", [&] { status->setLoadingMode(false); },
         [](ShellScreen* s) { emit s->signalSetStatusbarLoadingMode(true, ""); },
         [&] { return status->progressRing()->isBusy(); }},
        {"gallery", [&] { window->showScreen(MainWindow::Tutorials); },
         [](ShellScreen* s) { emit s->signalGoToGalleryScreen(); },
         [&] { return window->current() == screenAt(MainWindow::Gallery); }},
        {"annotate", [&] { window->showScreen(MainWindow::Tutorials); },
         [](ShellScreen* s) { emit s->signalGoToAnnotateTabImage(0, false); },
         [&] { return window->current() == screenAt(MainWindow::Annotation); }},
        {"session name", [&] { status->setStatusText(""); },
         [](ShellScreen* s) { emit s->signalSetSessionName("named"); },
         [&] { return status->statusLabel()->text() == "named"; }},
    };

    for (int i = 0; i < MainWindow::ScreenCount; ++i) {
        SCOPED_TRACE(classes[i]);
        wxSideBarButton* button = window->buttonList().at(i);
        button->click();
        ShellScreen* screen = screenAt(i);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(QString::fromLatin1(screen->metaObject()->className()),
                  QStringLiteral("oxel_train_gui::") + classes[i]);
        EXPECT_TRUE(oxel_train_gui::placeholderTitle(screen).isEmpty());
        EXPECT_EQ(window->current(), screen);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(button->isActive());
        for (int j = 0; j < MainWindow::ScreenCount; ++j)
            if (j != i && screenAt(j)) {
                EXPECT_FALSE(screenAt(j)->isVisible()) << j;
            }

        for (int c = 0; c < 10; ++c) {
            SCOPED_TRACE(columns[c].name);
            columns[c].reset();
            QCoreApplication::processEvents();
            columns[c].emitIt(screen);
            const char code = table[i][c];
            // A real screen goes on with its own work in the event loop (it
            // may lift the lock, say or hide something when what it asked for
            // on showing answers, however late): a connection made at once
            // is checked at once, a queued one once the calls queued for the
            // window, and nothing else, have run. That an empty cell stays
            // unconnected is the shell test's business.
            if (code == 'A') {
                EXPECT_TRUE(columns[c].reached());
            } else if (code == 'Q') {
                QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
                EXPECT_TRUE(columns[c].reached());
            }
        }
        window->slotLockScreen(false);
        window->slotHideNotification();
        button->click();
    }

    // The gallery hands the annotation screen what to step through: both
    // made together, linked both ways.
    window->showScreen(MainWindow::Annotation);
    EXPECT_EQ(window->current(), screenAt(MainWindow::Annotation));
    EXPECT_EQ(window->findChildren<ShellScreen*>(QString(), Qt::FindDirectChildrenOnly).size(),
              int(MainWindow::ScreenCount));
}

namespace {

// The longest time the GUI thread stayed away from its event loop while it
// was watched.
class StallWatch
{
public:
    StallWatch()
    {
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_tick.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace

// The session page answers at once after a login: nothing is built behind
// it, no screen talks to a server (SFTP, broker, the main server, the
// inspection runtime) before it is opened, and the event loop never waits
// long; each screen's first showing is short as well.
TEST_F(ProgramAfterLogin, NothingIsBuiltOrConnectedBeforeAScreenIsOpened)
{
    QTcpServer counted;
    ASSERT_TRUE(counted.listen(QHostAddress::LocalHost));
    int hits = 0;
    QObject::connect(&counted, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = counted.nextPendingConnection()) {
            ++hits;
            socket->abort();
            socket->deleteLater();
        }
    });
    const int port = counted.serverPort();
    const int savedTraining = oxel_train_gui::TrainingScreen::sftpPort();
    const int savedGenAI = oxel_train_gui::GenAIScreen::sftpPort();
    oxel_train_gui::TrainingScreen::sftpPort() = port;
    oxel_train_gui::GenAIScreen::sftpPort() = port;
    setMainServerSftpPortForTests(port);
    g_settings.mbroker_port = port;
    g_settings.audit_url = "127.0.0.1";
    g_settings.audit_port = runtime.port();
    g_settings.disk_guard_port = runtime.port();

    logIn();
    // The login's own requests are answered by now.
    const int mainRequests = main.requestCount();
    StallWatch stalls;
    QTest::qWait(5000);
    EXPECT_LT(stalls.longestMs(), 1500 * kFlowDeadlineScale) << "the session page waited that long";
    EXPECT_EQ(window->findChildren<ShellScreen*>().size(), 0) << "built behind the session page";
    EXPECT_EQ(hits, 0) << "SFTP or broker connections before a screen was opened";
    EXPECT_EQ(main.requestCount(), mainRequests) << main.lastRequest().path.toStdString();
    EXPECT_EQ(runtime.requestCount(), 0) << runtime.lastRequest().path.toStdString();

    emit window->sessionPage()->signalSessionIsSelected();
    ASSERT_TRUE(waitUntil([&] { return window->current() && !window->isLocked(); }, 30000));
    for (int i = 0; i < MainWindow::ScreenCount; ++i) {
        SCOPED_TRACE(i);
        QElapsedTimer shown;
        shown.start();
        window->buttonList().at(i)->click();
        QCoreApplication::processEvents();
        EXPECT_LT(shown.elapsed(), 3000 * kFlowDeadlineScale) << "first showing of screen " << i;
        for (int k = 0; k < 5 && QApplication::activeModalWidget(); ++k) {
            QApplication::activeModalWidget()->close();
            QTest::qWait(20);
        }
    }

    widget.reset();
    oxel_train_gui::TrainingScreen::sftpPort() = savedTraining;
    oxel_train_gui::GenAIScreen::sftpPort() = savedGenAI;
    setMainServerSftpPortForTests(0);
}

// A log-out and a new login build nothing either.
TEST_F(ProgramAfterLogin, LogOutAndLoginBuildNoScreen)
{
    logIn();
    window->slotLogOut();
    ASSERT_TRUE(window->loginPage()->isVisible());
    logIn();
    QTest::qWait(500);
    for (int i = 0; i < MainWindow::ScreenCount; ++i)
        EXPECT_FALSE(window->isScreenBuilt(i)) << i;
}
