#include "tests/app/ProgramFlow.h"

#include "app/MainWindowFactory.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/StyleSheet.h"
#include "core/Version.h"
#include "server/HttpClient.h"
#include "session_exchange/ServerFiles.h"
#include "shell/MainWindow.h"
#include "shell/ShellState.h"
#include "shell/wxSideBar.h"
#include "storage/Database.h"
#include "storage/LoginRows.h"
#include "storage/Schema.h"
#include "training/TrainingScreen.h"
#include "widgets/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

QString requiredEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    EXPECT_FALSE(value.isEmpty()) << name << " is not set: start scripts/services/sshd and scripts/services/rabbitmq "
                                  << "and source their env files";
    return value;
}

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
    Http::plainHttpMainServerConfirmed = false;
    Http::setTokenServerUrl(QString());
    setAvailableStorageBytesForTests(10'000'000'000LL);
    setUpdaterFolderForTests(work.file("no-updater"));
    oxel_train_gui::MainWindow::setQuitFunctionForTests([] {});
    m_savedTrainingSftpPort = oxel_train_gui::TrainingScreen::sftpPort();

    QString error;
    ASSERT_TRUE(certs.create(work.file("certs"), &error)) << error.toStdString();
    ASSERT_TRUE(main.start(testserver::TestServer::Mode::Https, certs.serverCertFile, certs.serverKeyFile));
    ASSERT_TRUE(runtime.start(testserver::TestServer::Mode::Http));
    qputenv(Http::kCaFileVariable, certs.caFile.toUtf8());

    // A good login, and nothing running on the server.
    main.setReply("/identity/token", succeed(R"("tok-1")"));
    main.setReply("/identity/get_user_info",
                  succeed(R"({"key":"u1","id":3,"username":"alice","role":"Administrator"})"));
    main.setReply("/image/get_imagesets", succeed("[]"));
    main.setReply("/raroder/get_models_with_params", succeed("[]"));
    main.setReply("/raroder/get_active_tasks/u1", succeed("[]"));

    g_settings = defaultAppSettings();
}

void ProgramFlow::TearDown()
{
    // Dialogs still open (a failed flow) would keep their loops running.
    for (int i = 0; i < 20 && activeModal(); ++i) {
        QWidget* modal = activeModal();
        modal->close();
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        spin(20);
    }
    m_widget.reset();
    oxel_gui::setFileDialogAnswerForTests(nullptr);
    oxel_train_gui::MainWindow::setQuitFunctionForTests(nullptr);
    oxel_train_gui::TrainingScreen::sftpPort() = m_savedTrainingSftpPort;
    if (m_loopback)
        setMainServerSftpPortForTests(5002);
    qunsetenv(Http::kCaFileVariable);
    closeLocalDatabase();
    LoginState.clear();
}

void ProgramFlow::useLoopbackSshdAndBroker()
{
    m_loopback = true;
    g_settings.sftp_username = requiredEnvironment("OXEL_TEST_SSH_USER").toStdString();
    g_settings.sftp_password = requiredEnvironment("OXEL_TEST_SSH_PASSWORD").toStdString();
    g_settings.sftp_target_path = requiredEnvironment("OXEL_TEST_SFTP_ROOT").toStdString() + "/";
    g_settings.mbroker_port = requiredEnvironment("OXEL_TEST_AMQP_PORT").toInt();
    qputenv("OXEL_BROKER_USER", requiredEnvironment("OXEL_TEST_AMQP_USER").toUtf8());
    qputenv("OXEL_BROKER_PASSWORD", requiredEnvironment("OXEL_TEST_AMQP_PASSWORD").toUtf8());
    // The platform's SFTP port is fixed; the loopback sshd has its own.
    const int sshPort = requiredEnvironment("OXEL_TEST_SSH_PORT").toInt();
    oxel_train_gui::TrainingScreen::sftpPort() = sshPort;
    setMainServerSftpPortForTests(sshPort);
}

void ProgramFlow::startProgram()
{
    // The program's start: settings.json, local.db, the main window.
    ASSERT_TRUE(writeSettings(g_settings));
    initializeLocalDatabase();
    g_versionText = kProgramVersion;
    kvxui::Implementation::instance();
    m_widget.reset(createMainWindow());
    m_window = qobject_cast<oxel_train_gui::MainWindow*>(m_widget.get());
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(waitUntil([this] { return m_window->loginPage()->isVisible(); }));
}

void ProgramFlow::logIn()
{
    QWidget* login = m_window->loginPage();
    auto* urlBox = login->findChild<QComboBox*>(QStringLiteral("urlBox"));
    ASSERT_NE(urlBox, nullptr);
    ASSERT_NE(urlBox->lineEdit(), nullptr);
    urlBox->lineEdit()->selectAll();
    typeInto(urlBox->lineEdit(), main.baseUrl());
    click(login->findChild<QWidget*>(QStringLiteral("nextButton")));
    auto* user = login->findChild<QLineEdit*>(QStringLiteral("userNameField"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    ASSERT_TRUE(user && password);
    ASSERT_TRUE(waitUntil([user] { return reallyVisible(user); }));
    typeInto(user, userName);
    typeInto(password, QStringLiteral("pw-1"));
    click(login->findChild<QWidget*>(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitUntil([this] { return m_window->sessionPage()->isVisible(); }, 20000))
        << "the login did not reach the session page";
    EXPECT_EQ(LoginState.token, "tok-1");
}

QString ProgramFlow::createAndOpenSession()
{
    QWidget* page = m_window->sessionPage();
    QAbstractButton* create = nullptr;
    for (auto* b : page->findChildren<QAbstractButton*>())
        if (reallyVisible(b) && b->isEnabled()
            && (b->text() == QStringLiteral("Create New Session") || b->text() == QStringLiteral("Create New")))
            create = b;
    EXPECT_NE(create, nullptr) << "no visible Create New Session button";
    if (!create)
        return QString();
    const int before = count("SELECT count(*) FROM sessions");
    click(create);
    EXPECT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM sessions") == before + 1; }));

    auto views = page->findChildren<QAbstractItemView*>();
    QAbstractItemView* table = nullptr;
    for (auto* v : views)
        if (reallyVisible(v))
            table = v;
    EXPECT_NE(table, nullptr);
    if (!table)
        return QString();
    const QModelIndexList hits =
        table->model()->match(table->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("New Session"), 1,
                              Qt::MatchExactly);
    QModelIndex hit = hits.isEmpty() ? QModelIndex() : hits.first();
    for (int c = 0; !hit.isValid() && c < table->model()->columnCount(); ++c) {
        const auto m = table->model()->match(table->model()->index(0, c), Qt::DisplayRole,
                                             QStringLiteral("New Session"), 1, Qt::MatchStartsWith);
        if (!m.isEmpty())
            hit = m.first();
    }
    EXPECT_TRUE(hit.isValid()) << "the new session is not listed";
    if (!hit.isValid())
        return QString();
    const QString name = hit.data().toString();
    table->scrollTo(hit);
    doubleClick(table->viewport(), table->visualRect(hit).center());
    EXPECT_TRUE(waitUntil([this] { return !m_window->sessionPage()->isVisible() && !m_window->isLocked(); }, 20000))
        << "the session did not open";
    sessionName = name;
    return name;
}

void ProgramFlow::startLoggedInWithSession()
{
    startProgram();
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

QWidget* ProgramFlow::visibleNamed(const QString& objectName) const
{
    for (QWidget* w : visibleWidgets())
        if (w->objectName() == objectName)
            return w;
    return nullptr;
}

QAbstractButton* ProgramFlow::buttonWithText(const QString& text) const
{
    // The widget on top first: a modal dialog's button before the window's.
    QWidget* modal = activeModal();
    for (int pass = 0; pass < 2; ++pass)
        for (QWidget* w : visibleWidgets()) {
            if (pass == 0 && modal && w->window() != modal)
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
    for (int pass = 0; pass < 2; ++pass)
        for (QWidget* w : visibleWidgets()) {
            if (pass == 0 && modal && w->window() != modal)
                continue;
            if (textOf(w) == text)
                return w;
        }
    return nullptr;
}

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

void ProgramFlow::step(const QString& what, std::function<QWidget*()> find, std::function<void(QWidget*)> action)
{
    m_steps.push_back({what, std::move(find), std::move(action)});
}

void ProgramFlow::stepClick(const QString& text)
{
    step(QStringLiteral("click \"%1\"").arg(text), [this, text] { return clickableWithText(text); },
         [](QWidget* w) { click(w); });
}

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

void ProgramFlow::stepWait(const QString& what, std::function<bool()> ready)
{
    step(what, [this, ready]() -> QWidget* { return ready() ? m_window : nullptr; }, [](QWidget*) {});
}

void ProgramFlow::startNextStep()
{
    if (m_nextStep >= m_steps.size())
        return;
    auto* poll = new QTimer();
    poll->setInterval(10);
    const size_t index = m_nextStep;
    QObject::connect(poll, &QTimer::timeout, [this, poll, index] {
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
        ++m_nextStep;
        // The next step waits on a timer of its own: this one's action may
        // run a modal loop that the next step has to act in.
        startNextStep();
        m_steps[index].action(w);
    });
    poll->start();
}

bool ProgramFlow::runSteps(int timeoutMs)
{
    startNextStep();
    // A step that waits forever inside a modal loop: at the deadline the
    // dialogs on top are closed, so the loops end and the test can fail.
    bool late = false;
    QTimer watchdog;
    watchdog.setInterval(200);
    QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (!deadline.hasExpired())
            return;
        if (!late && m_nextStep < m_steps.size())
            ADD_FAILURE() << "step never possible: " << m_steps[m_nextStep].what.toStdString();
        late = true;
        m_nextStep = m_steps.size();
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
        ADD_FAILURE() << "step never possible: " << m_steps[m_nextStep].what.toStdString()
                      << (modal ? " (on top: " + QString::fromLatin1(modal->metaObject()->className()).toStdString()
                                      + " \"" + modal->windowTitle().toStdString() + "\")"
                                : std::string());
        m_nextStep = m_steps.size();
    }
    m_steps.clear();
    m_nextStep = 0;
    return done;
}

void ProgramFlow::clickSideBar(const QString& caption)
{
    for (wxSideBarButton* b : m_window->buttonList())
        if (b->caption() == caption) {
            click(b);
            return;
        }
    ADD_FAILURE() << "no side-bar entry " << caption.toStdString();
}

void ProgramFlow::click(QWidget* widget, QPoint at)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is not visible";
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

void ProgramFlow::typeInto(QWidget* widget, const QString& text)
{
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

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

void ProgramFlow::answerFileDialogs(const QStringList& paths)
{
    m_fileAnswer = paths;
    oxel_gui::setFileDialogAnswerForTests([paths](const oxel_gui::FileDialogRequest&) { return paths; });
    if (m_answerFiles)
        return;
    m_answerFiles = true;
    // Screens that open Qt's own file dialog get the paths typed into it.
    auto* poll = new QTimer(m_widget.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [this] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            if (!dialog || !dialog->isVisible())
                continue;
            const QStringList paths = m_fileAnswer;
            if (paths.isEmpty()) {
                dialog->reject();
                continue;
            }
            if (dialog->fileMode() == QFileDialog::Directory || dialog->fileMode() == QFileDialog::DirectoryOnly) {
                dialog->setDirectory(paths.first());
            } else {
                dialog->setDirectory(QFileInfo(paths.first()).absolutePath());
                QStringList names;
                for (const QString& p : paths)
                    names << QStringLiteral("\"%1\"").arg(QFileInfo(p).fileName());
                dialog->selectFile(paths.size() == 1 ? QFileInfo(paths.first()).fileName() : names.join(' '));
            }
            dialog->accept();
        }
    });
    poll->start();
}

bool ProgramFlow::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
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

bool ProgramFlow::waitForRequest(const QString& path, int timeoutMs) const
{
    return waitUntil([&] { return !requestsTo(path).isEmpty(); }, timeoutMs);
}

QJsonObject ProgramFlow::bodyOf(const testserver::RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

void ProgramFlow::writePicture(const QString& path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, 128));
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

QString ProgramFlow::writeLabelMeFolder(const QString& name)
{
    const QString folder = work.file(name);
    for (const char* base : {"part_a", "part_b"}) {
        writePicture(folder + "/" + base + ".png", 64, 48);
        QFile json(folder + "/" + base + ".json");
        EXPECT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QStringLiteral(R"({"version": "5.0.1", "flags": {}, "imagePath": "%1.png", "imageData": null,
            "imageHeight": 48, "imageWidth": 64, "shapes": [{"label": "scratch", "shape_type": "polygon",
            "points": [[4, 4], [30, 6], [20, 30]], "flags": {}, "group_id": null}]})")
                       .arg(QString::fromLatin1(base))
                       .toUtf8());
    }
    return folder;
}

bool ProgramFlow::importLabelMeFolder(const QString& folder)
{
    const int imagesBefore = count("SELECT count(*) FROM images");
    answerFileDialogs({folder});
    stepClick(QStringLiteral("Import Data"));
    stepClick(QStringLiteral("Import Annotated Dataset"));
    stepClick(QStringLiteral("Import"));
    stepClick(QStringLiteral("Label Me"));
    stepClick(QStringLiteral("Import"));
    if (!runSteps())
        return false;
    return waitUntil([&] { return count("SELECT count(*) FROM images") >= imagesBefore + 2 && !activeModal(); }, 20000);
}

std::string ProgramFlow::sessionId() const
{
    return std::to_string(count("SELECT id FROM sessions WHERE name = '" + sessionName.toStdString() + "'"));
}

int ProgramFlow::count(const std::string& sql)
{
    return selectCount(sql);
}
