// The program after a login, driven by its own widgets against the test main
// server: from the click on Login to a session page that answers, the
// answer to the first click on "Create New Session", the longest time the
// GUI thread does not return to its event loop in the first 30 s after the
// login (the user waits on the session page meanwhile), opening the session,
// and the first showing of each side-bar screen (click to painted).
#include "app/MainWindowFactory.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/StyleSheet.h"
#include "core/Version.h"
#include "server/HttpClient.h"
#include "shell/LoginScreen.h"
#include "shell/MainWindow.h"
#include "shell/ShellState.h"
#include "shell/wxSideBar.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "widgets/wxButtons.h"
#include "widgets/wxLineEdit.h"
#include "tests/testserver/TestCertificates.h"
#include "tests/testserver/TestServer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// Counted from the click on Login, not from the moment the session page shows.
constexpr int kWatchAfterLoginMs = 30000;

// Polls the condition about every millisecond. qWait runs the event loop in between, so the window
// under test keeps working; a plain sleep would freeze it. Returns false once the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
    }
    return true;
}

// The longest gap between two ticks of a 2 ms timer: how long the GUI thread
// stayed away from its event loop.
class StallWatch
{
public:
    // The ticks come through the event loop of the GUI thread. If a slot blocks it for 100 ms, the
    // next tick arrives late and records a gap of about 100 ms. A stall counts only once that tick
    // has come.
    StallWatch()
    {
        m_tick.setInterval(2);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        // Zero matches the clock just restarted, so the first gap is measured from start() itself.
        m_last = 0;
        m_tick.start();
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Counts the rows in the store, so the benchmark sees a new session whatever the page displays.
// The lock is held for the whole query because the connection is shared.
int sessionCount()
{
    std::lock_guard<std::recursive_mutex> lock(localDatabaseMutex());
    SQLite::Statement st(localDatabase(), "SELECT count(*) FROM sessions");
    return st.executeStep() ? st.getColumn(0).getInt() : -1;
}

// Milliseconds from now until the event loop has run once more (the time a
// posted event waits, so the time a user's input waits).
double msUntilTheLoopAnswers()
{
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    // The zero timer fires on a pass of the event loop. The lambda may refer to the local flag
    // because the loop below does not end before it has fired; WaitForMoreEvents sleeps instead of
    // spinning.
    QTimer::singleShot(0, [&answered] { answered = true; });
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return clock.nsecsElapsed() / 1e6;
}

// A time of -1 means the step was not reached. A non-empty error makes BM_AfterLogin drop the
// whole run.
struct Figures
{
    double loginToSessionPageMs = -1;
    double createClickAnsweredMs = -1;
    double longestStallMs = -1;
    double openSessionMs = -1;
    double screenShownMs[oxel_train_gui::MainWindow::ScreenCount] = {};
    QString error;
};

// Runs the whole story once in a temporary folder with its own store, settings and servers.
// Process-wide state changed here, such as the current folder and the environment variable, is put
// back at the end, since the next iteration runs in the same process.
Figures runOnce()
{
    using oxel_train_gui::MainWindow;
    Figures f;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    setAvailableStorageBytesForTests(10'000'000'000LL);
    setUpdaterFolderForTests(dir.filePath(QStringLiteral("no-updater")));
    MainWindow::setQuitFunctionForTests([] {});
    LoginState.clear();

    testserver::TestCertificates certs;
    testserver::TestServer main;
    testserver::TestServer runtime;
    QString error;
    // The order counts: the HTTPS server needs the certificate files that create() writes, and ||
    // stops at the first step that fails.
    if (!certs.create(dir.filePath(QStringLiteral("certs")), &error) ||
        !main.start(testserver::TestServer::Mode::Https, certs.serverCertFile, certs.serverKeyFile) ||
        !runtime.start(testserver::TestServer::Mode::Http)) {
        f.error = QStringLiteral("test servers: ") + error;
        QDir::setCurrent(previous);
        return f;
    }
    // Set before the window exists, so that it is in place for the first HTTPS request to the test
    // server.
    qputenv(Http::kCaFileVariable, certs.caFile.toUtf8());
    // The content is pasted in as raw JSON, so a string brings its own quotes: ok(R"("tok-1")")
    // gives {"result":"succeed","content":"tok-1"}.
    auto ok = [](const QByteArray& content) { return R"({"result":"succeed","content":)" + content + "}"; };
    main.setReply("/identity/token", ok(R"("tok-1")"));
    main.setReply("/identity/get_user_info", ok(R"({"key":"u1","id":3,"username":"alice","role":"Administrator"})"));
    main.setReply("/image/get_imagesets", ok("[]"));
    main.setReply("/raroder/get_models_with_params", ok("[]"));
    // The path ends in u1, the user key from the reply above; the two must stay the same.
    main.setReply("/raroder/get_active_tasks/u1", ok("[]"));

    // Starts from the defaults, not from settings left by an earlier run. The ports are known only
    // after runtime has started.
    g_settings = defaultAppSettings();
    g_settings.audit_url = "127.0.0.1";
    g_settings.audit_port = runtime.port();
    g_settings.disk_guard_port = runtime.port();
    writeSettings(g_settings);
    initializeLocalDatabase();
    g_versionText = kProgramVersion;
    {
        // The inner block destroys the window while the store is still open and the servers still
        // run.
        std::unique_ptr<QWidget> widget(createMainWindow());
        auto* window = qobject_cast<MainWindow*>(widget.get());
        oxel_train_gui::LoginScreen* login = window->loginPage();
        if (!waitUntil([&] { return login->isVisible(); })) {
            f.error = QStringLiteral("no login page");
        } else {
            login->urlBox()->setEditText(main.baseUrl());
            login->nextButton()->click();
            login->userNameField()->setText(QStringLiteral("alice"));
            login->passwordField()->setText(QStringLiteral("pw-1"));
            // Lets the events set off by the Next button settle before the clocks start, so they
            // are not charged to the login.
            QTest::qWait(200);

            StallWatch stalls;
            QElapsedTimer sinceLogin;
            sinceLogin.start();
            // Both clocks start before click(), which runs directly connected slots before it
            // returns; their work belongs to the login time.
            stalls.start();
            login->loginButton()->click();
            if (!waitUntil([&] { return window->sessionPage()->isVisible(); })) {
                f.error = QStringLiteral("the login did not reach the session page");
            } else {
                // A visible page may still have work queued behind it. The time is taken only when
                // the event loop has come round once more.
                msUntilTheLoopAnswers();
                f.loginToSessionPageMs = sinceLogin.nsecsElapsed() / 1e6;

                QAbstractButton* create = nullptr;
                // The button is found by the start of its text, so a changed caption ends the run
                // with "no session made". If several match, the last one is used.
                for (auto* b : window->sessionPage()->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->isEnabled() && b->text().startsWith(QStringLiteral("Create New")))
                        create = b;
                const int before = sessionCount();
                QElapsedTimer clickClock;
                clickClock.start();
                if (create)
                    QTest::mouseClick(create, Qt::LeftButton);
                // A missing button fails at once, without the 20 s wait. Otherwise exactly one
                // more row than before the click is expected.
                if (!create || !waitUntil([&] { return sessionCount() == before + 1; })) {
                    f.error = QStringLiteral("no session made");
                } else {
                    msUntilTheLoopAnswers();
                    f.createClickAnsweredMs = clickClock.nsecsElapsed() / 1e6;
                }
                // The user reads the session page until 30 s after the login.
                QTest::qWait(std::max<int>(0, kWatchAfterLoginMs - int(sinceLogin.elapsed())));
                // If the login and the new session took 4 s, the wait above lasted 26 s. Reading
                // the figure here keeps the opening of the session and the screens out of it.
                f.longestStallMs = stalls.longestMs();

                QElapsedTimer openClock;
                openClock.start();
                // The page's signal is emitted directly, so this figure starts at the selection
                // and leaves out the click on a session.
                emit window->sessionPage()->signalSessionIsSelected();
                // A timeout here is not treated as an error; the figure then shows a little over
                // 20,000 ms.
                waitUntil([&] { return !window->sessionPage()->isVisible() && !window->isLocked(); });
                msUntilTheLoopAnswers();
                f.openSessionMs = openClock.nsecsElapsed() / 1e6;

                for (int i = 0; i < MainWindow::ScreenCount; ++i) {
                    // The position in buttonList() is also the index into screenShownMs and
                    // kScreenNames, so the three must keep one order.
                    wxSideBarButton* button = window->buttonList().at(i);
                    QElapsedTimer shown;
                    shown.start();
                    QTest::mouseClick(button, Qt::LeftButton);
                    msUntilTheLoopAnswers(); // the screen's first paint
                    f.screenShownMs[i] = shown.nsecsElapsed() / 1e6;
                    // A dialog a screen opens on its first showing waits for
                    // the user; the bench closes it.
                    for (int k = 0; k < 5 && QApplication::activeModalWidget(); ++k) {
                        // Runs after the time is stored, so closing is not measured. The short
                        // wait lets a following dialog appear; after five the loop gives up rather
                        // than hang.
                        QApplication::activeModalWidget()->close();
                        QTest::qWait(20);
                    }
                }
            }
        }
    }
    closeLocalDatabase();
    qunsetenv(Http::kCaFileVariable);
    MainWindow::setQuitFunctionForTests(nullptr);
    LoginState.clear();
    // Leaves the temporary folder before dir is destroyed, as some platforms refuse to remove the
    // current folder.
    QDir::setCurrent(previous);
    return f;
}

// Listed in the order of the side-bar buttons. A screen added without a name here would leave a
// null pointer, which BM_AfterLogin would append to a std::string.
const char* const kScreenNames[oxel_train_gui::MainWindow::ScreenCount] = {
    "gallery", "annotation", "training", "models", "pipeline", "audit", "genai", "task", "tutorials", "users"};

void BM_AfterLogin(benchmark::State& state)
{
    Figures sum;
    // Figures start at -1, which would pull each sum down by one, so the fields are zeroed before
    // adding.
    sum.loginToSessionPageMs = sum.createClickAnsweredMs = sum.longestStallMs = sum.openSessionMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const Figures f = runOnce();
        if (!f.error.isEmpty()) {
            state.SkipWithError(f.error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(f.loginToSessionPageMs / 1000.0);
        sum.loginToSessionPageMs += f.loginToSessionPageMs;
        sum.createClickAnsweredMs += f.createClickAnsweredMs;
        // The stall is the worst of the runs, not their mean: 80 ms and 120 ms give 120.
        sum.longestStallMs = std::max(sum.longestStallMs, f.longestStallMs);
        sum.openSessionMs += f.openSessionMs;
        for (int i = 0; i < oxel_train_gui::MainWindow::ScreenCount; ++i)
            sum.screenShownMs[i] += f.screenShownMs[i];
        ++runs;
    }
    // Without a completed run the divisions below would be by zero.
    if (!runs)
        return;
    state.counters["login_to_session_page_ms"] = sum.loginToSessionPageMs / runs;
    state.counters["create_click_answered_ms"] = sum.createClickAnsweredMs / runs;
    state.counters["longest_stall_30s_ms"] = sum.longestStallMs;
    state.counters["open_session_ms"] = sum.openSessionMs / runs;
    for (int i = 0; i < oxel_train_gui::MainWindow::ScreenCount; ++i)
        state.counters[std::string("first_show_") + kScreenNames[i] + "_ms"] = sum.screenShownMs[i] / runs;
}
// The reported time is only the way from login to session page. Each iteration still takes at
// least 30 s because of the watch, so two need over a minute.
BENCHMARK(BM_AfterLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kvxui::Implementation::instance();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
