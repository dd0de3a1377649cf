/*
 * Drives the program's real main window as a user would, against two local test servers: an HTTPS
 * one in the main server's role and a plain HTTP one for the runtime. SetUp prepares the servers,
 * canned replies and settings; startProgram, logIn and createAndOpenSession must then follow in
 * that order, which startLoggedInWithSession does in one call. The step methods only append a
 * finder and an action to a shared queue, and runSteps plays that queue from timers, so a later
 * step can act inside a modal loop that an earlier one opened. Other helpers act at once or wait
 * by running the event loop. TearDown closes what is still open and undoes the process-wide hooks.
 */
#include "tests/app/ProgramFlow.h"
#include "annotation/screen/RoiStateSelectionDialog.h"

#include "app/MainWindowFactory.h"
#include "app/Startup.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/StyleSheet.h"
#include "core/Version.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/wxGalleryFolder.h"
#include "models/PredictionContext.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "server/HttpClient.h"
#include "session_exchange/ServerFiles.h"
#include "shell/MainWindow.h"
#include "shell/LoginScreen.h"
#include "shell/ShellState.h"
#include "shell/TaskState.h"
#include "shell/wxSideBar.h"
#include "storage/Database.h"
#include "storage/ImageIntake.h"
#include "storage/ImportJournal.h"
#include "storage/LoginRows.h"
#include "storage/PipelineRows.h"
#include "storage/Schema.h"
#include "training/TrainingChoiceSteps.h"
#include "training/TrainingScreen.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxTextBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <mutex>

namespace {

// Reads a variable the loopback services need. A missing one is a non-fatal failure and the empty
// value is still returned, so the caller goes on and one run reports each missing name.
QString requiredEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    EXPECT_FALSE(value.isEmpty()) << name << " is not set: start scripts/services/sshd and scripts/services/rabbitmq "
                                  << "and source their env files";
    return value;
}

// Only buttons and labels have a text here; other widgets give an empty string, which
// describeScreen leaves out.
QString textOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return QString();
}

bool reallyVisible(QWidget* w)
{
    return w->isVisible() && w->window()->isVisible();
}

} // namespace

void ProgramFlow::SetUp()
{
    LoginState.clear();
    // A task an earlier test in this process started is no task of this one.
    endTasksOfTheUser();
    applicationQuitting = false;
    Http::plainHttpMainServerConfirmed = false;
    Http::setTokenServerUrl(QString());
    setAvailableStorageBytesForTests(10'000'000'000LL);
    setUpdaterFolderForTests(work.file("no-updater"));
    // Closing the window must not end the test process, so the quit does nothing until quitAndWait
    // installs a function that records it.
    oxel_train_gui::MainWindow::setQuitFunctionForTests([] {});
    // sftpPort() hands out a reference that useLoopbackSshdAndBroker writes through, so the value
    // is kept here for TearDown to put back.
    m_savedTrainingSftpPort = oxel_train_gui::TrainingScreen::sftpPort();

    QString error;
    ASSERT_TRUE(certs.create(work.file("certs"), &error)) << error.toStdString();
    ASSERT_TRUE(main.start(testserver::TestServer::Mode::Https, certs.serverCertFile, certs.serverKeyFile));
    ASSERT_TRUE(runtime.start(testserver::TestServer::Mode::Http));
    // Names the CA created above, so that the HTTPS server's certificate can be checked against
    // it. The variable belongs to the whole process, hence the unset in TearDown.
    qputenv(Http::kCaFileVariable, certs.caFile.toUtf8());

    // A good login, and nothing running on the server.
    setMainReply("/identity/token", succeed(R"("tok-1")"));
    setMainReply("/identity/get_user_info", succeed(R"({"key":"u1","id":3,"username":"alice","role":"Administrator"})"));
    setMainReply("/image/get_imagesets", succeed("[]"));
    setMainReply("/raroder/get_models_with_params", succeed("[]"));
    setMainReply("/raroder/get_active_tasks/u1", succeed("[]"));
    setMainReply("/roi/create_or_update_roi_group", succeed("true"));
    main.setHandler([this](const testserver::RecordedRequest& r) {
        // Order of answers: the test's own mainReplyFirst hook, then the replies from
        // setMainReply, then the computed synchronisation answer, then a bare success. An earlier
        // one hides the later ones.
        testserver::CannedReply first;
        if (mainReplyFirst && mainReplyFirst(r, &first))
            return first;
        // A key matches its own path and what lies below it: "/image/get_imagesets" also answers
        // "/image/get_imagesets/u1", but not "/image/get_imagesets2", because the slash is part of
        // the prefix.
        for (auto it = m_mainReplies.cbegin(); it != m_mainReplies.cend(); ++it)
            if (r.path == it.key() || r.path.startsWith(it.key() + "/"))
                return it.value();
        // The synchronisation asks for every image file of the store.
        if (r.path == "/image/synch_imageset") {
            // Reports each key in the images table as uploaded and none as deleted, so a store
            // with keys a and b gets uploaded [a, b]. The table is read at each request, which
            // covers images imported after SetUp.
            QJsonArray keys;
            std::lock_guard<std::recursive_mutex> lock(localDatabaseMutex());
            SQLite::Statement st(localDatabase(), "SELECT key FROM images");
            while (st.executeStep())
                keys.append(QString::fromStdString(st.getColumn(0).getString()));
            return testserver::CannedReply::json(
                succeed(QJsonDocument(QJsonObject{{"uploaded", keys}, {"deleted", QJsonArray()}})
                            .toJson(QJsonDocument::Compact)));
        }
        return testserver::CannedReply::json(R"({"result":"success"})");
    });

    g_settings = defaultAppSettings();
    // The inspection runtime (audits, disk guard) is the HTTP test server.
    g_settings.audit_url = "127.0.0.1";
    // The runtime's port is known only once it has started, so this has to come after the start
    // above. The audits and the disk guard share the one server.
    g_settings.audit_port = runtime.port();
    g_settings.disk_guard_port = runtime.port();
}

// A second reply for the same path replaces the first, so a test can override a SetUp default. A
// reply set for the synchronisation path also takes precedence over the computed one.
void ProgramFlow::setMainReply(const QString& path, const QByteArray& json, int status)
{
    m_mainReplies.insert(path, testserver::CannedReply::json(json, status));
}

// The order matters: dialogs are closed first, then the window is destroyed while the hooks and
// the database are still there, and the database is closed only after that.
void ProgramFlow::TearDown()
{
    // Dialogs still open (a failed flow) would keep their loops running.
    for (int i = 0; i < 20 && activeModal(); ++i) {
        // The modal is looked up anew in each round, since closing one may uncover another. Twenty
        // rounds bound the loop if a dialog refuses to go.
        QWidget* modal = activeModal();
        modal->close();
        // A dialog may ignore the close event; reject ends its exec loop with a result all the
        // same.
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        // Lets the nested loop unwind before the next round looks for a modal.
        spin(20);
    }
    m_widget.reset();
    oxel_gui::setFileDialogAnswerForTests(nullptr);
    oxel_train_gui::MainWindow::setQuitFunctionForTests(nullptr);
    oxel_train_gui::TrainingScreen::sftpPort() = m_savedTrainingSftpPort;
    if (m_loopback)
        setMainServerSftpPortForTests(0);
    qunsetenv(Http::kCaFileVariable);
    closeLocalDatabase();
    LoginState.clear();
}

// Call it after SetUp, which resets g_settings, and before startProgram, which writes them to
// disk. It sends SFTP and broker traffic to local services named by the environment; a missing
// variable is reported, and a missing port becomes 0.
void ProgramFlow::useLoopbackSshdAndBroker()
{
    m_loopback = true;
    g_settings.sftp_username = requiredEnvironment("OXEL_TEST_SSH_USER").toStdString();
    g_settings.sftp_password = requiredEnvironment("OXEL_TEST_SSH_PASSWORD").toStdString();
    // The target path is given a closing slash, so "/tmp/root" becomes "/tmp/root/".
    g_settings.sftp_target_path = requiredEnvironment("OXEL_TEST_SFTP_ROOT").toStdString() + "/";
    g_settings.mbroker_port = requiredEnvironment("OXEL_TEST_AMQP_PORT").toInt();
    qputenv("OXEL_BROKER_USER", requiredEnvironment("OXEL_TEST_AMQP_USER").toUtf8());
    qputenv("OXEL_BROKER_PASSWORD", requiredEnvironment("OXEL_TEST_AMQP_PASSWORD").toUtf8());
    // The platform's SFTP port is fixed; the loopback sshd has its own.
    const int sshPort = requiredEnvironment("OXEL_TEST_SSH_PORT").toInt();
    oxel_train_gui::TrainingScreen::sftpPort() = sshPort;
    setMainServerSftpPortForTests(sshPort);
}

// Settings changed by a test take effect only if they are set before this call, because it writes
// g_settings out first and builds the window last.
void ProgramFlow::startProgram()
{
    // The program's start: settings.json, local.db, the main window.
    ASSERT_TRUE(writeSettings(g_settings));
    initializeLocalDatabase();
    g_versionText = kProgramVersion;
    kvxui::Implementation::instance();
    m_widget.reset(createMainWindow());
    // m_widget owns the window and m_window is the same object under its real type, without
    // ownership. Whoever gives up m_widget has to clear m_window too.
    m_window = qobject_cast<oxel_train_gui::MainWindow*>(m_widget.get());
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(waitUntil([this] { return m_window->loginPage()->isVisible(); }));
}

// Works both on a fresh start, where the server address comes first, and after a log-out, where
// the page may already show the user fields.
void ProgramFlow::logIn()
{
    QWidget* login = m_window->loginPage();
    auto* urlBox = login->findChild<QComboBox*>(QStringLiteral("urlBox"));
    ASSERT_NE(urlBox, nullptr);
    ASSERT_NE(urlBox->lineEdit(), nullptr);
    // After a log-out the page may open on the user fields, the server kept.
    if (reallyVisible(urlBox)) {
        // Typed keys go in at the cursor, so the old address is selected first and the first key
        // replaces it.
        urlBox->lineEdit()->selectAll();
        typeInto(urlBox->lineEdit(), main.baseUrl());
        click(login->findChild<QWidget*>(QStringLiteral("nextButton")));
    }
    auto* user = login->findChild<QLineEdit*>(QStringLiteral("userNameField"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    ASSERT_TRUE(user && password);
    // The fields exist before their page is shown; typing has to wait until the page has switched
    // after the Next click.
    ASSERT_TRUE(waitUntil([user] { return reallyVisible(user); }));
    // Typed over what the fields hold (a remembered login).
    user->selectAll();
    typeInto(user, userName);
    password->selectAll();
    typeInto(password, QStringLiteral("pw-1"));
    click(login->findChild<QWidget*>(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitUntil([this] { return m_window->sessionPage()->isVisible(); }, 20000))
        << "the login did not reach the session page";
    // Shows that the session page was reached with the token of the canned reply and not one left
    // from before. A test that changes the token reply must change expectedToken as well.
    EXPECT_EQ(LoginState.token, expectedToken);
}

// Returns the name of the new session, or an empty string if the button or the listed row never
// came. A session that is listed but does not open is reported by openSession, and its name is
// still returned.
QString ProgramFlow::createAndOpenSession()
{
    QWidget* page = m_window->sessionPage();
    QAbstractButton* create = nullptr;
    // The button's caption is one of two texts, and both may exist as widgets, so only a visible
    // and enabled one counts.
    for (auto* b : page->findChildren<QAbstractButton*>())
        if (reallyVisible(b) && b->isEnabled()
            && (b->text() == QStringLiteral("Create New Session") || b->text() == QStringLiteral("Create New")))
            create = b;
    EXPECT_NE(create, nullptr) << "no visible Create New Session button";
    if (!create)
        return QString();
    // Counting before the click makes the wait independent of sessions that already exist: with 2
    // rows before, it waits for 3.
    const int before = count("SELECT count(*) FROM sessions");
    click(create);
    EXPECT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM sessions") == before + 1; }));

    // The list that shows the new session.
    QAbstractItemView* table = nullptr;
    QModelIndex hit;
    // Only the beginning of the name is known here, hence the prefix match; the full name is then
    // read from the row that was found.
    waitUntil([&] { return (hit = listedSession(QStringLiteral("New Session"), Qt::MatchStartsWith, &table)).isValid(); });
    EXPECT_TRUE(hit.isValid()) << "the new session is not listed";
    if (!hit.isValid())
        return QString();
    const QString name = hit.data().toString();
    openSession(name);
    return name;
}

// Searches each visible item view of the session page, column by column from row 0, and returns
// the first hit. The view is written to table only on a hit, so the caller must check the index
// before using it.
QModelIndex ProgramFlow::listedSession(const QString& text, Qt::MatchFlags flags, QAbstractItemView** table) const
{
    for (auto* v : m_window->sessionPage()->findChildren<QAbstractItemView*>()) {
        if (!reallyVisible(v) || !v->model())
            continue;
        for (int c = 0; c < v->model()->columnCount(); ++c) {
            const auto m = v->model()->match(v->model()->index(0, c), Qt::DisplayRole, text, 1, flags);
            if (!m.isEmpty()) {
                *table = v;
                return m.first();
            }
        }
    }
    return QModelIndex();
}

// Waits for an exact match on the name, opens the row with a double click, and remembers the name
// for sessionId.
void ProgramFlow::openSession(const QString& name)
{
    QAbstractItemView* table = nullptr;
    QModelIndex hit;
    waitUntil([&] { return (hit = listedSession(name, Qt::MatchExactly, &table)).isValid(); });
    ASSERT_TRUE(hit.isValid()) << "the session " << name.toStdString() << " is not listed";
    // The row must be scrolled into view first: visualRect gives viewport coordinates, and those
    // of a row out of view lie outside what can be clicked.
    table->scrollTo(hit);
    // Item views take their mouse events on the viewport, so the click goes there and not to the
    // view itself.
    doubleClick(table->viewport(), table->visualRect(hit).center());
    EXPECT_TRUE(waitUntil([this] { return !m_window->sessionPage()->isVisible() && !m_window->isLocked(); }, 20000))
        << "the session did not open";
    sessionName = name;
}

// Queues its own steps and plays them at once, so steps that a test queued before this call are
// played first.
void ProgramFlow::logOut()
{
    step("the title bar's menu", [this]() -> QWidget* { return visibleNamed(QStringLiteral("menuButton")); },
         [](QWidget* w) { click(w); });
    stepMenuEntry(QStringLiteral("Log Out OxelUI"));
    stepClick(QStringLiteral("Logout"));
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([this] { return m_window->loginPage()->isVisible(); })) << "the login page did not come";
}

// Only queues the steps; runSteps must follow. The entry is chosen from the menu of the session in
// the table's first row.
void ProgramFlow::stepFirstSessionMenuEntry(const QString& entry)
{
    step("the title bar's menu", [this] { return visibleNamed("menuButton"); }, [](QWidget* w) { click(w); });
    stepMenuEntry("Switch Session");
    step("the session's menu button",
         [this]() -> QWidget* {
             auto* table = qobject_cast<QAbstractItemView*>(visibleNamed("sessionsTable"));
             // An empty table counts as not there yet, so the step keeps polling until the rows
             // are loaded.
             if (!table || !table->model() || table->model()->rowCount() == 0)
                 return nullptr;
             return table;
         },
         [](QWidget* w) {
             auto* table = static_cast<QAbstractItemView*>(w);
             // The menu button is no widget that could be found by name; the click goes to the
             // middle of row 0's cell in column 6. Moving that column means changing this index.
             click(table->viewport(), table->visualRect(table->model()->index(0, 6)).center());
         });
    stepMenuEntry(entry);
}

// Closes the window, clicks the given answer when the question appears, and returns whether the
// program then asked to quit. The window still exists afterwards; endAsTheProgramDoes takes it
// down.
bool ProgramFlow::quitAndWait(const QString& answer)
{
    m_quitCame = false;
    m_quitClock.invalidate();
    // As QCoreApplication::quit: every event loop ends, the nested ones too.
    oxel_train_gui::MainWindow::setQuitFunctionForTests([this] {
        m_quitCame = true;
        QCoreApplication::exit(0);
    });
    // The question box lies inside the window: under a job's modal dialog
    // (which keeps the window manager's close from the window) it is
    // answered all the same.
    const auto questionButton = [&answer]() -> QAbstractButton* {
        QWidget* box = oxel_train_gui::wxDialogQuestionBox::instance();
        if (box->isVisible())
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->text() == answer)
                    return b;
        return nullptr;
    };
    QTimer answering;
    // Looks for the question every 20 ms, first in the box inside the window, then among the
    // ordinary buttons, where an open modal dialog limits the search to itself.
    QObject::connect(&answering, &QTimer::timeout, [&] {
        QAbstractButton* button = questionButton();
        if (!button)
            button = buttonWithText(answer);
        if (button) {
            // Stopped before the click, because the click may run a nested loop in which the timer
            // would fire again and answer twice.
            answering.stop();
            // The time is measured from the answer and not from the close, so the wait for the
            // question is not part of it.
            m_quitClock.start();
            click(button);
        }
    });
    // The close may not return until the question is answered, so it is posted to the event loop;
    // called directly it could block before the answering timer is started.
    QTimer::singleShot(0, m_window, [window = m_window] { window->close(); });
    answering.start(20);
    const bool came = waitUntil([this] { return m_quitCame; }, 60000);
    answering.stop();
    return came;
}

// Call it after quitAndWait has returned true. It hands the window over to endProgram, then makes
// the process fit for more event loops and further tests.
void ProgramFlow::endAsTheProgramDoes(qint64* tookMs)
{
    // The window goes away with m_widget in the next call, so the plain pointer to it is dropped
    // first.
    m_window = nullptr;
    endProgram(std::move(m_widget), 0);
    // Read after endProgram, so the figure covers the whole way from the answer to the end of the
    // program. It is -1 if no answer was ever clicked.
    if (tookMs)
        *tookMs = m_quitClock.isValid() ? m_quitClock.elapsed() : -1;
    // The quit leaves every new event loop ending at once; a loop of the
    // application's own takes that back for the test program's next loops.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // This test program goes on: the removal of undone folders takes work again.
    resumeRemovingUndoneFolders();
    oxel_train_gui::MainWindow::setQuitFunctionForTests([] {});
}

// Returns 0 after a complete quit and 99 if the quit never came. With 99 the window is still up
// and tookMs is not written.
int ProgramFlow::quitAsTheUserDoes(const QString& answer, qint64* tookMs)
{
    if (!quitAndWait(answer))
        return 99;
    endAsTheProgramDoes(tookMs);
    return 0;
}

void ProgramFlow::startLoggedInWithSession()
{
    startProgram();
    // A failed ASSERT only leaves the function it stands in, so each stage is checked here before
    // the next one starts.
    if (HasFatalFailure())
        return;
    logIn();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(createAndOpenSession().isEmpty());
}

// ---------------------------------------------------------------------------

QList<QWidget*> ProgramFlow::visibleWidgets() const
{
    QList<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        found << top;
        for (QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisible())
                found << w;
    }
    return found;
}

// Gives the first visible widget with this object name, or null, which a step finder takes as "not
// yet".
QWidget* ProgramFlow::visibleNamed(const QString& objectName) const
{
    for (QWidget* w : visibleWidgets())
        if (w->objectName() == objectName)
            return w;
    return nullptr;
}

// Finds only enabled buttons, so a step that waits for one also waits for it to become enabled. A
// button without text, such as an icon button, is matched by its tooltip.
QAbstractButton* ProgramFlow::buttonWithText(const QString& text) const
{
    // While a dialog is modal, only its own buttons can be clicked.
    QWidget* modal = activeModal();
    for (QWidget* w : visibleWidgets()) {
        if (modal && w->window() != modal)
            continue;
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (b && b->isEnabled() && (b->text() == text || (b->text().isEmpty() && b->toolTip() == text)))
            return b;
    }
    return nullptr;
}

QWidget* ProgramFlow::widgetWithText(const QString& text) const
{
    QWidget* modal = activeModal();
    for (QWidget* w : visibleWidgets()) {
        if (modal && w->window() != modal)
            continue;
        if (textOf(w) == text)
            return w;
    }
    return nullptr;
}

// Resolves a text to what should take the click: an enabled button, else the nearest button around
// the label, else the labelled widget itself. A disabled button gives null, so the step waits
// instead of clicking in vain.
QWidget* ProgramFlow::clickableWithText(const QString& text) const
{
    if (QAbstractButton* b = buttonWithText(text))
        return b;
    QWidget* w = widgetWithText(text);
    // A label on a card: the card takes the click.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* b = qobject_cast<QAbstractButton*>(p))
            return b->isEnabled() ? b : nullptr;
    return w;
}

// Nothing is looked up here. While the queue runs, find is polled until it returns a visible
// widget, and then action runs once with it. Both run after the caller has returned from step, so
// they must hold what they need by value.
void ProgramFlow::step(const QString& what, std::function<QWidget*()> find, std::function<void(QWidget*)> action)
{
    m_steps.push_back({what, std::move(find), std::move(action)});
}

void ProgramFlow::stepClick(const QString& text)
{
    step(QStringLiteral("click \"%1\"").arg(text), [this, text] { return clickableWithText(text); },
         [](QWidget* w) { click(w); });
}

void ProgramFlow::stepTypeInDialog(const QString& what, const QString& text, int nth)
{
    step(QStringLiteral("type the %1").arg(what), [this, nth]() -> QWidget* {
        // Counts only boxes of the dialog on top, because the increment is reached only when the
        // window matches: nth 0 is its first box, nth 1 its second. Without a dialog no box
        // matches and the step waits.
        int n = 0;
        for (auto* box : visible<oxel_gui::wxTextBox>())
            if (box->window() == activeModal() && n++ == nth)
                return box;
        return nullptr;
    }, [text](QWidget* w) { typeInto(w, text); });
}

oxel_gui::PipelineFolder* ProgramFlow::pipelineCard(const QString& name) const
{
    for (auto* c : visible<oxel_gui::PipelineFolder>())
        if (c->getPipelineName() == name)
            return c;
    return nullptr;
}

void ProgramFlow::stepOpenPipelineCard(const QString& name)
{
    step(QStringLiteral("double click the card \"%1\"").arg(name), [this, name]() -> QWidget* { return pipelineCard(name); },
         [](QWidget* w) { doubleClick(w, w->rect().center()); });
    // The first opening tells where the source image sets come from.
    stepClick(QStringLiteral("OK"));
}

// Clicks a choice until the button it should enable really is enabled, for up to ten attempts. A
// plain stepClick would be lost if the page were rebuilt just then.
void ProgramFlow::stepPick(const QString& text, const QString& enables)
{
    step(QStringLiteral("pick \"%1\" (to enable \"%2\")").arg(text, enables),
         [this, text] { return clickableWithText(text); },
         [this, text, enables](QWidget* w) {
             // The page may delete the row while this action waits; the QPointer then turns null
             // instead of dangling, and the row is looked up by its text again.
             QPointer<QWidget> target(w);
             for (int attempt = 0; attempt < 10; ++attempt) {
                 // A page that refits after a reply may replace or hide the row found before.
                 if (!target || !target->isVisible())
                     target = clickableWithText(text);
                 if (target && target->isVisible())
                     click(target);
                 // Gives each click 1.5 seconds, before scaling, to take effect. If none does, the
                 // action just ends, and a following step that needs the button is the one
                 // reported.
                 if (waitUntil([&] { return buttonWithText(enables) != nullptr; }, 1500))
                     return;
             }
         });
}

// An empty object name means the widget that has the focus when the step runs. In a line edit the
// old text is replaced; other widgets get the text at their cursor.
void ProgramFlow::stepType(const QString& objectName, const QString& text)
{
    step(QStringLiteral("type \"%1\" into %2").arg(text, objectName),
         [this, objectName]() -> QWidget* {
             if (!objectName.isEmpty())
                 return visibleNamed(objectName);
             return QApplication::focusWidget();
         },
         [text](QWidget* w) {
             if (auto* edit = qobject_cast<QLineEdit*>(w))
                 edit->selectAll();
             typeInto(w, text);
         });
}

void ProgramFlow::stepMenuEntry(const QString& text)
{
    // The finder requires the entry to be visible and enabled but returns the menu, since an
    // action is no widget; the click therefore looks the entry up again to get its place in the
    // menu.
    step(QStringLiteral("menu entry \"%1\"").arg(text),
         [text]() -> QWidget* {
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             if (!menu)
                 return nullptr;
             for (QAction* a : menu->actions())
                 if (a->text() == text && a->isVisible() && a->isEnabled())
                     return menu;
             return nullptr;
         },
         [text](QWidget* w) {
             auto* menu = static_cast<QMenu*>(w);
             for (QAction* a : menu->actions())
                 if (a->text() == text) {
                     const QPoint at = menu->actionGeometry(a).center();
                     // The pointer is moved onto the entry first, so the menu has it as its
                     // current entry when the click comes.
                     QTest::mouseMove(menu, at);
                     QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
                     return;
                 }
         });
}

// Queues the whole training wizard. With split, the image set is divided on the way; without
// start, the queue ends after Synchronize, so a test can act before the training begins.
void ProgramFlow::stepStartTraining(const QString& modelName, bool split, bool start)
{
    stepClick("Start New Training");
    stepPick("First Training");
    stepClick("Next");
    stepPick("Detection");
    stepClick("Next");
    if (split) {
        stepClick("labelme");
        stepClick("Split Image Set");
        stepClick("Next");
    } else {
        stepPick("labelme");
        stepClick("Next");
    }
    stepPick("Classes");
    stepClick("Next");
    stepClick("Next"); // the state distribution
    stepClick("Next"); // the architecture found for detection
    // The name field has no text to be found by, so it is reached through its page. While that
    // page is not visible the finder returns null and the step waits.
    step("type the model name", [this]() -> QWidget* {
        for (auto* page : visible<oxel_gui::TrainingSetModelName>())
            return page->nameField();
        return nullptr;
    }, [modelName](QWidget* w) { typeInto(w, modelName); });
    stepClick("Next");
    stepClick("Next"); // the training parameters
    stepClick("Synchronize");
    if (start)
        stepClick("Start Training");
}

// Model and image set go through stepPick, since Next follows each of them and has to be enabled
// by the choice. The page for starting embeddings is handled the same way below.
void ProgramFlow::stepStartPrediction(const QString& model, const QString& imageset)
{
    stepClick("PREDICTION");
    stepClick("Start New Prediction");
    stepPick(model);
    stepClick("Next");
    stepPick(imageset);
    stepClick("Next");
    stepClick("Synchronize");
    stepClick("Start Prediction");
}

void ProgramFlow::stepStartEmbedding(const QString& dataset, const QString& defect)
{
    stepClick("Add New Defect");
    stepPick(dataset);
    stepClick("Next");
    stepTypeInDialog("defect name", defect);
    stepClick("Next");
    stepClick("Synchronize");
    stepClick("Start Embedding");
}

// Gives the key of the image set with the lowest id, or an empty string if there is none. The
// image keys are appended in order of image name, so the caller should pass an empty list.
std::string ProgramFlow::firstImagesetKey(QStringList* imageKeys)
{
    std::lock_guard<std::recursive_mutex> lock(localDatabaseMutex());
    SQLite::Statement set(localDatabase(), "SELECT id, key FROM imagesets ORDER BY id");
    if (!set.executeStep())
        return std::string();
    if (imageKeys) {
        SQLite::Statement images(localDatabase(), "SELECT key FROM images WHERE imageset_id = ? ORDER BY name");
        images.bind(1, set.getColumn(0).getInt());
        while (images.executeStep())
            imageKeys->append(QString::fromStdString(images.getColumn(0).getString()));
    }
    return set.getColumn(1).getString();
}

// Stores a minimal pipeline without using the editor: a source node for the image set at x 0,
// joined by one connection to an end node at x 300. A session must be open, because the record is
// attached to the active one.
void ProgramFlow::storeSourcePipeline(const QString& name, const std::string& imagesetKey)
{
    auto node = [](int id, const QJsonObject& data, double x) {
        return QJsonObject{{"id", id}, {"internal-data", data}, {"position", QJsonObject{{"x", x}, {"y", 0}}}};
    };
    const QJsonObject source{{"model-name", "SourceImagesetModel"}, {"type", 0},
                             {"imageset-key", QString::fromStdString(imagesetKey)}};
    const QJsonObject end{{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", "b"}};
    const QJsonObject link{{"outNodeId", 0}, {"outPortIndex", 0}, {"intNodeId", 1}, {"inPortIndex", 0}};
    const QJsonObject doc{{"nodes", QJsonArray{node(0, source, 0), node(1, end, 300)}},
                          {"connections", QJsonArray{link}}};
    // The record is inserted first and gets its graph in a second write through updatePipeline.
    // The unique_ptr owns only the object in memory.
    std::unique_ptr<PipelineRecord> pipeline(insertPipeline(name.toStdString(), "check", activeSession().key));
    ASSERT_NE(pipeline, nullptr);
    pipeline->pipeline_data = QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString();
    updatePipeline(pipeline.get());
}

void ProgramFlow::stepWait(const QString& what, std::function<bool()> ready)
{
    // A step goes on only when its finder returns a visible widget, so the main window stands in
    // as the sign for "ready". It must itself be visible for that, and the action has nothing to
    // do.
    step(what, [this, ready]() -> QWidget* { return ready() ? m_window : nullptr; }, [](QWidget*) {});
}

// Starts a poll for the step at m_nextStep; each step found starts the poll of the one after it.
// The timer has no parent and deletes itself on either way out.
void ProgramFlow::startNextStep()
{
    if (m_nextStep >= m_steps.size())
        return;
    auto* poll = new QTimer();
    poll->setInterval(10);
    const size_t index = m_nextStep;
    QObject::connect(poll, &QTimer::timeout, [this, poll, index] {
        // The queue has moved away from this step, as it does when the watchdog in runSteps gives
        // up, so this poll ends without acting.
        if (index != m_nextStep) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        QWidget* w = m_steps[index].find();
        if (!w || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // Advanced before the action runs, so m_nextStep counts steps begun and not steps
        // finished. The poll started next sees its own index as current even while this action
        // still sits in a modal loop.
        ++m_nextStep;
        // The next step waits on a timer of its own: this one's action may
        // run a modal loop that the next step has to act in.
        startNextStep();
        m_steps[index].action(w);
    });
    poll->start();
}

// Plays the queued steps and returns whether all of them could be carried out in time. A step's
// action runs inside the wait below, so the wait cannot return before the modal loops opened by
// the steps have ended.
bool ProgramFlow::runSteps(int timeoutMs)
{
    startNextStep();
    // A step that waits forever inside a modal loop: at the deadline the
    // dialogs on top are closed, so the loops end and the test can fail.
    bool late = false;
    // The deadline in waitUntil is looked at only between its waits, and a modal loop holds up
    // such a wait. This timer also fires inside the modal loop, so it can end it.
    QTimer watchdog;
    watchdog.setInterval(200);
    timeoutMs *= kFlowDeadlineScale;
    QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (!deadline.hasExpired())
            return;
        // The watchdog goes on firing while dialogs are being closed; late keeps the failure to a
        // single report.
        if (!late && m_nextStep < m_steps.size())
            ADD_FAILURE() << "step never possible: " << m_steps[m_nextStep].what.toStdString() << "\n"
                      << describeScreen().toStdString();
        late = true;
        // Ends the wait by making the queue look finished; late then turns that into a failure for
        // the caller.
        m_nextStep = m_steps.size();
        // One dialog is closed per tick. Nested ones go from the top down, so three of them need
        // three ticks.
        if (QWidget* modal = activeModal()) {
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            modal->close();
        }
    });
    watchdog.start();
    const bool done = waitUntil([this] { return m_nextStep >= m_steps.size(); }, timeoutMs) && !late;
    watchdog.stop();
    if (!done && !late) {
        QWidget* modal = activeModal();
        ADD_FAILURE() << "step never possible: " << m_steps[m_nextStep].what.toStdString() << "\n"
                      << describeScreen().toStdString()
                      << (modal ? " (on top: " + QString::fromLatin1(modal->metaObject()->className()).toStdString()
                                      + " \"" + modal->windowTitle().toStdString() + "\")"
                                : std::string());
        m_nextStep = m_steps.size();
    }
    // The queue is emptied after a failure as well, so the next runSteps starts with only its own
    // steps.
    m_steps.clear();
    m_nextStep = 0;
    return done;
}

// Acts at once, without waiting or queueing, so the entry must already be there.
void ProgramFlow::clickSideBar(const QString& caption)
{
    for (wxSideBarButton* b : m_window->buttonList())
        if (b->caption() == caption) {
            click(b);
            return;
        }
    ADD_FAILURE() << "no side-bar entry " << caption.toStdString();
}

// Makes the text for failure messages. A popup menu goes before a modal dialog, and if either is
// open only its texts are listed, since nothing else could be clicked. A disabled button shows as
// "Next (disabled)", which often explains a step that never became possible.
QString ProgramFlow::describeScreen() const
{
    QStringList lines;
    QWidget* top = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : activeModal();
    if (top)
        lines << QStringLiteral("on top: %1 \"%2\"").arg(QString::fromLatin1(top->metaObject()->className()),
                                                         top->windowTitle());
    QStringList texts;
    for (QWidget* w : visibleWidgets()) {
        if (top && w->window() != top)
            continue;
        const QString t = textOf(w);
        if (!t.isEmpty())
            texts << QStringLiteral("%1%2").arg(t, w->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    }
    lines << QStringLiteral("texts: ") + texts.join(QStringLiteral(" | "));
    return lines.join('\n');
}

void ProgramFlow::click(QWidget* widget, QPoint at)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is not visible";
    // The point (-1, -1) stands for the middle of the widget: one of 100 by 40 pixels is clicked
    // at (49, 19). A visible widget is required, since a user could not click a hidden one.
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void ProgramFlow::doubleClick(QWidget* widget, QPoint at)
{
    ASSERT_NE(widget, nullptr);
    // A double click is a press, release, double-click press and release.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void ProgramFlow::rightClick(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    const QPoint at = widget->rect().center();
    // The synthetic click does not move the real cursor, so it is placed there first for code that
    // opens its menu at QCursor::pos().
    QCursor::setPos(widget->mapToGlobal(at));
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
}

void ProgramFlow::drag(QWidget* widget, QPoint from, QPoint to)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseMove(widget, from);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) {
        // Eight equal parts, the last exactly on the target: from (0, 0) to (80, 40) the moves go
        // to (10, 5), (20, 10) and so on up to (80, 40). Handlers thus see a path and not one
        // jump.
        const QPoint p = from + (to - from) * i / 8;
        // Built by hand so that the left button is reported as held during the move, which a
        // handler needs to tell dragging from hovering.
        QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QTest::qWait(5);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

// Keys go to the cursor position and do not clear the widget; callers that want to replace its
// text select it first.
void ProgramFlow::typeInto(QWidget* widget, const QString& text)
{
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

// Clicks directly from the caller, after up to 5 seconds of waiting before scaling. If the click
// opens a modal dialog, this returns only when that dialog closes, so such flows belong in
// stepClick.
bool ProgramFlow::clickButton(const QString& text)
{
    QAbstractButton* b = nullptr;
    waitUntil([&] { return (b = buttonWithText(text)) != nullptr; }, 5000);
    EXPECT_NE(b, nullptr) << "no visible, enabled button \"" << text.toStdString() << "\"";
    if (!b)
        return false;
    click(b);
    return true;
}

QWidget* ProgramFlow::activeModal()
{
    return QApplication::activeModalWidget();
}

// Each file dialog asked for from now on gets these same paths, until another call replaces them
// or TearDown removes the answer. Set it before the step that opens the dialog.
void ProgramFlow::answerFileDialogs(const QStringList& paths)
{
    oxel_gui::setFileDialogAnswerForTests([paths](const oxel_gui::FileDialogRequest&) { return paths; });
}

// Runs the event loop until the condition holds. The condition is checked before the deadline, so
// one that already holds succeeds without waiting. The timeout is multiplied by
// kFlowDeadlineScale: callers pass plain milliseconds.
bool ProgramFlow::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs * kFlowDeadlineScale);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

void ProgramFlow::spin(int ms)
{
    QTest::qWait(ms);
}

// Matches the exact path, unlike the canned replies, which also match below it. Requests to the
// main server come before those to the runtime, so the list is not in order of time across the
// two.
QList<testserver::RecordedRequest> ProgramFlow::requestsTo(const QString& path) const
{
    QList<testserver::RecordedRequest> found;
    for (const auto& r : main.requests())
        if (r.path == path)
            found << r;
    for (const auto& r : runtime.requests())
        if (r.path == path)
            found << r;
    return found;
}

// A request recorded before this call counts too. To wait for a further one, compare the number of
// entries from requestsTo.
bool ProgramFlow::waitForRequest(const QString& path, int timeoutMs) const
{
    return waitUntil([&] { return !requestsTo(path).isEmpty(); }, timeoutMs);
}

// A body that is not a JSON object, or not valid JSON, gives an empty object and no failure.
QJsonObject ProgramFlow::bodyOf(const testserver::RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

void ProgramFlow::writePicture(const QString& path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    // Red grows with x and green with y, so the pixels differ by place. The integer division keeps
    // values below 255: at width 64, x 32 gives 127 and the last x, 63, gives 251.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, 128));
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Random pixels hardly compress, so the PNG stays large where the gradient of writePicture would
// shrink. The same seed gives the same picture in each run.
void writeNoisePicture(const QString& path, int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // The alpha byte is forced to 0xff; the other three bytes stay random.
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Adds many images to an image set through the storage code and not through the import dialogs.
// One file on disk serves all entries, which differ only by name: n0.png, n1.png and so on.
void ProgramFlow::addNoisePictures(int imagesetId, int count, int side)
{
    const QString picture = work.file(QStringLiteral("noise_%1.png").arg(side));
    writeNoisePicture(picture, side, side, quint32(side));
    // writeNoisePicture can only leave itself on a failed save, so the failure is picked up here
    // before the missing file is used.
    ASSERT_FALSE(HasFatalFailure());
    IntakeFolder folder;
    ASSERT_TRUE(findIntakeFolder(imagesetId, folder));
    std::vector<PreparedImageQueue::Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({"n" + std::to_string(i) + ".png", picture.toStdString()});
    PreparedImageQueue queue(folder, 1, std::move(entries));
    // All inserts share one transaction, and the commit is reached only if each of them returned a
    // record.
    LocalTransaction transaction;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<ImageRecord> added(insertPreparedImage(queue.take(size_t(i))));
        ASSERT_TRUE(added) << i;
    }
    transaction.commit();
}

// Writes two pictures of 64 by 48 pixels, each with a LabelMe JSON file beside it that holds one
// triangle. The label lands inside quotes, while flags is inserted as it is and must be a JSON
// value such as {}.
QString ProgramFlow::writeLabelMeFolder(const QString& name, const QString& label, const QString& flags)
{
    const QString folder = work.file(name);
    for (const char* base : {"part_a", "part_b"}) {
        writePicture(folder + "/" + base + ".png", 64, 48);
        QFile json(folder + "/" + base + ".json");
        EXPECT_TRUE(json.open(QIODevice::WriteOnly));
        // The three texts go in with one arg call, so a percent sign in a label is not taken for a
        // placeholder.
        json.write(QStringLiteral(R"({"version": "5.0.1", "flags": %2, "imagePath": "%1.png", "imageData": null,
            "imageHeight": 48, "imageWidth": 64, "shapes": [{"label": "%3", "shape_type": "polygon",
            "points": [[4, 4], [30, 6], [20, 30]], "flags": {}, "group_id": null}]})")
                       .arg(QString::fromLatin1(base), flags, label)
                       .toUtf8());
    }
    return folder;
}

// Imports the sample folder and returns its gallery tile, or null with a failure already reported.
// It waits for exactly one visible tile, so no other image set may be on show. The gallery keeps
// the tile; do not delete it.
oxel_gui::wxGalleryFolder* ProgramFlow::importedLabelMeTile()
{
    if (!importLabelMeFolder(writeLabelMeFolder(QStringLiteral("labelme")))) {
        ADD_FAILURE() << "the LabelMe folder was not imported";
        return nullptr;
    }
    if (!waitUntil([this] { return visible<oxel_gui::wxGalleryFolder>().size() == 1; })) {
        ADD_FAILURE() << "no tile of the imported imageset\n" << describeScreen().toStdString();
        return nullptr;
    }
    return visible<oxel_gui::wxGalleryFolder>().front();
}

// Makes the pictures, imports them through the menus, and succeeds when the row count has grown by
// exactly the number of names and no dialog is left open.
bool ProgramFlow::importPictures(const QStringList& names)
{
    const int imagesBefore = count("SELECT count(*) FROM images");
    QStringList files;
    for (const QString& name : names) {
        files << work.file(QStringLiteral("pictures/") + name);
        writePicture(files.last(), 40, 30);
    }
    answerFileDialogs(files);
    stepClick(QStringLiteral("Import Data"));
    stepClick(QStringLiteral("Import Images"));
    stepClick(QStringLiteral("Import"));
    if (!runSteps())
        return false;
    return waitUntil([&] { return count("SELECT count(*) FROM images") == imagesBefore + names.size() && !activeModal(); },
                     20000);
}

// Takes the same way as importPictures, with the JSON files as the chosen ones. The text "Import"
// is clicked twice, once before and once after the format is picked.
bool ProgramFlow::importLabelMeFolder(const QString& folder, bool genAI)
{
    const int imagesBefore = count("SELECT count(*) FROM images");
    // LabelMe datasets are chosen as their files: every JSON file of the folder.
    QStringList files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files << folder + "/" + name;
    answerFileDialogs(files);
    stepClick(QStringLiteral("Import Data"));
    if (genAI) {
        stepClick(QStringLiteral("For GenAI"));
        stepClick(QStringLiteral("Import Annotated GenAI Dataset"));
    } else {
        stepClick(QStringLiteral("Import Annotated Dataset"));
    }
    stepClick(QStringLiteral("Import"));
    stepClick(QStringLiteral("Label Me"));
    stepClick(QStringLiteral("Import"));
    if (!runSteps())
        return false;
    // The 2 stands for the two pictures that writeLabelMeFolder makes; a folder with fewer would
    // run into the timeout.
    return waitUntil([&] { return count("SELECT count(*) FROM images") >= imagesBefore + 2 && !activeModal(); }, 20000);
}

// Looks up the id by the name that openSession stored last, so a session must have been opened
// first.
std::string ProgramFlow::sessionId() const
{
    return std::to_string(count("SELECT id FROM sessions WHERE name = '" + sessionName.toStdString() + "'"));
}

// Also serves for other queries that give one integer, such as the id in sessionId.
int ProgramFlow::count(const std::string& sql)
{
    return selectCount(sql);
}

// The two corners are computed when the step is queued and not when it runs, so the canvas must
// already show its picture at the final zoom and scroll position.
void ProgramFlow::stepDrawRectangle(QGraphicsView* canvas, const QString& state)
{
    const QRectF picture = canvas->scene()->itemsBoundingRect();
    // The rectangle covers the lower right part of the picture, from 55 to 90 percent each way: a
    // scene of 100 by 100 starting at (0, 0) gives (55, 55) to (90, 90).
    const QPoint from = canvas->mapFromScene(picture.topLeft() + QPointF(picture.width() * 0.55, picture.height() * 0.55));
    const QPoint to = canvas->mapFromScene(picture.topLeft() + QPointF(picture.width() * 0.9, picture.height() * 0.9));
    step("drag a rectangle on the canvas", [canvas] { return canvas->viewport(); },
         [from, to](QWidget* w) { drag(w, from, to); });
    // The list of states appears after the drag. Component rows are passed over, since one could
    // carry the same text as the wanted state.
    step(QStringLiteral("pick the state \"%1\"").arg(state), [this, state]() -> QWidget* {
        for (auto* row : visible<oxel_gui::SelectableStates>())
            if (!row->isComponentRow() && row->text() == state)
                return row;
        return nullptr;
    }, [](QWidget* w) { click(w); });
}
