/*
 * Shared set-up for the login tests: a fixture that joins a fresh settings file, a local database,
 * a fake main server and the login screen, with helpers to drive the pages and to look at what the
 * server was asked. SetUp prepares the files, the process-wide state and the replies of a good
 * login, but no screen; a test calls makeScreen once its own data is in place, and goToUserPage or
 * typeCredentials after that. TearDown undoes this in reverse, the screen first.
 */
#pragma once
#include "core/LoginState.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "server/RemoteLists.h"
#include "shell/LoginScreen.h"
#include "storage/Database.h"
#include "storage/LoginRows.h"
#include "storage/Schema.h"
#include "tests/server/HttpTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "widgets/dialogAbout.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxLineEdit.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>

#include <memory>

// Answers the named button of the login screen's tasks question once it
// shows (the screen creates it when the first tasks arrive).
inline void answerTasksDialog(QWidget* screen, const char* buttonName)
{
    // The timer has no parent and deletes itself once the dialog was found. Until then it uses
    // screen and buttonName as plain pointers, so both must stay valid; a string literal does.
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, screen, buttonName] {
        auto* dialog = screen->findChild<oxel_train_gui::dialogAboutTasks*>();
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the click, since the click may run further events and another tick would
        // answer twice.
        poll->stop();
        poll->deleteLater();
        if (auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(buttonName)))
            button->click();
    });
    poll->start();
}

// Wraps a reply in the server's success envelope. The content is put in as it stands and must
// already be JSON, so a string brings its own quotes: "tok-1" in quotes gives
// {"result":"succeed","content":"tok-1"}.
inline QByteArray succeed(const QByteArray& content)
{
    return R"({"result":"succeed","content":)" + content + "}";
}

// A working folder with settings.json and local.db, the test main server
// with the replies of a good login, and the login screen on it.
class LoginFixture : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        ASSERT_TRUE(writeDefaultSettings());
        initializeLocalDatabase();
        // These globals live as long as the process, so they are emptied or the last test's login
        // would show through.
        remoteImagesets.clear();
        remoteModels.clear();
        activeTrainingAtLogin = false;
        setGoodReplies();
    }

    // Drops the replies set so far before setting its own, so a test can also call it midway to
    // get back to a working server.
    void setGoodReplies()
    {
        main.clearReplies();
        main.setReply("/identity/token", succeed(R"("tok-1")"));
        main.setReply("/identity/get_user_info",
                      succeed(R"({"key":"u1","id":3,"username":"alice","role":"Administrator"})"));
        main.setReply("/image/get_imagesets", succeed(R"([{"name":"b"},{"name":"A"},{"name":"c"}])"));
        main.setReply("/raroder/get_models_with_params",
                      succeed(R"([{"name":"m1","model_type":"classification"},{"name":"m2","model_type":"detection"},)"
                              R"({"name":"m3","model_type":"semseg"},{"name":"m4","model_type":"anomaly_detection"},)"
                              R"({"name":"m5","model_type":"genai"},{"name":"m6","model_type":"detection"}])"));
        // The last part of the path is the key from the user info reply; the two have to change
        // together.
        main.setReply("/raroder/get_active_tasks/u1", succeed("[]"));
    }
    void TearDown() override
    {
        // The screen goes before the database is closed and the server fixture is torn down, as it
        // may still use both.
        screen.reset();
        Http::plainHttpMainServerConfirmed = false;
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    // Replaces the screen of an earlier call, and references to that one are then dead. The new
    // screen is built before the old one is destroyed.
    oxel_train_gui::LoginScreen& makeScreen()
    {
        screen = std::make_unique<oxel_train_gui::LoginScreen>(nullptr);
        screen->resize(1600, 1000);
        screen->show();
        return *screen;
    }

    // Server page: the test main server, then the user page.
    void goToUserPage(const QString& url = QString())
    {
        // An empty url means the test server, so this helper cannot be used to try an empty
        // address.
        screen->urlBox()->setEditText(url.isEmpty() ? main.baseUrl() : url);
        // Clicking a disabled button does nothing in Qt, so a text too short for Next leaves the
        // page as it is without an error.
        screen->nextButton()->click();
    }

    void typeCredentials(const QString& user, const QString& password)
    {
        screen->userNameField()->setText(user);
        screen->passwordField()->setText(password);
    }

    int countPath(const QString& path) const
    {
        int n = 0;
        for (const auto& r : main.requests())
            if (r.path == path)
                ++n;
        return n;
    }

    // Gives the first request to this path, or a default-constructed record if there was none;
    // countPath tells the two apart.
    testserver::RecordedRequest requestTo(const QString& path) const
    {
        for (const auto& r : main.requests())
            if (r.path == path)
                return r;
        return {};
    }

    static int loginRows()
    {
        return selectCount("SELECT count(*) FROM login_info");
    }

    // Null until makeScreen is called, so the helpers that type or click need that call first.
    std::unique_ptr<oxel_train_gui::LoginScreen> screen;
};
