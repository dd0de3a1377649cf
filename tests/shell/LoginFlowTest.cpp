/*
 * Runs whole logins of the login screen against local test servers and checks what was sent, what
 * the page shows and what is left in the global state. A login asks for a token, then for the user
 * info, the image sets, the models and the active tasks, and reports success after the last
 * answer. If tasks are running, a dialog first asks whether to abort them. The tests replace
 * single replies with errors, silence or endless ones to see that a login that ends early leaves
 * no token and a usable page. Others cover the remembered password, the consent to plain http and
 * the layout of the user page.
 */
#include "tests/shell/LoginTestSupport.h"
#include "tests/support/Contrast.h"
#include "tests/support/TextRoom.h"

#include <QAction>
#include <QFile>
#include <QStyle>
#include <QStyleOptionButton>
#include "widgets/wxCheckBox.h"
#include <cstdlib>
#include "widgets/IconRegistry.h"
#include <QLabel>

using oxel_train_gui::LoginScreen;

namespace {

// Adds the login steps to the shared fixture. The helpers work on the fixture's current screen, so
// makeScreen() and goToUserPage() have to come first.
class LoginFlow : public LoginFixture
{
protected:
    // Logs in on the user page and waits for success or an error.
    bool login(const QString& user, const QString& password, bool rememberMe)
    {
        typeCredentials(user, password);
        screen->rememberMeBox()->setCheckedMode(rememberMe);
        return clickLoginAndWait();
    }

    // Clicks Login with whatever the fields hold, which lets a test use a remembered password
    // without overwriting it. The spy exists before the click, so a success cannot be missed. The
    // wait also ends on a visible error box, so one left by an earlier attempt must be gone once
    // the click has been handled. After 10 seconds without either outcome the result is false, and
    // so it is if success is reported twice.
    bool clickLoginAndWait()
    {
        QSignalSpy success(screen.get(), &LoginScreen::signalLoginSuccessfull);
        screen->loginButton()->click();
        waitUntil([&] { return success.count() > 0 || screen->userErrorBox()->isVisible(); }, 10000);
        return success.count() == 1;
    }

    // Finds the body of the token request number i, counted from 0. The counter moves only on
    // token requests, because && skips it for other paths. Without such a request the object is
    // empty, and its values read as empty strings.
    QJsonObject tokenBody(int i = 0) const
    {
        int seen = 0;
        for (const auto& r : main.requests())
            if (r.path == "/identity/token" && seen++ == i)
                return QJsonDocument::fromJson(r.body).object();
        return {};
    }
};

} // namespace

TEST_F(LoginFlow, FullLoginFillsTheStateAndTheLists)
{
    LoginScreen& s = makeScreen();
    goToUserPage();
    QSignalSpy success(&s, &LoginScreen::signalLoginSuccessfull);
    // The blanks around both texts are there to be trimmed: "  alice " has to arrive as "alice"
    // and " pw-1 " as "pw-1".
    ASSERT_TRUE(login("  alice ", " pw-1 ", false));

    EXPECT_EQ(LoginState.token, "tok-1");
    EXPECT_EQ(LoginState.user_key, "u1");
    EXPECT_EQ(LoginState.user_name, "alice");
    EXPECT_EQ(LoginState.role, "Administrator");

    // The token request: trimmed texts, no Authorization header.
    const auto token = requestTo("/identity/token");
    EXPECT_EQ(token.method, "POST");
    EXPECT_FALSE(token.hasHeader("Authorization"));
    EXPECT_EQ(tokenBody().value("username").toString(), "alice");
    EXPECT_EQ(tokenBody().value("password").toString(), "pw-1");
    for (const char* path : {"/identity/get_user_info", "/image/get_imagesets", "/raroder/get_models_with_params",
                             "/raroder/get_active_tasks/u1"}) {
        // Exactly one request per list: a repeated one would fail here just as a missing one
        // would.
        EXPECT_EQ(countPath(path), 1) << path;
        EXPECT_EQ(requestTo(path).header("Authorization"), "tok-1") << path;
        EXPECT_TRUE(requestTo(path).tls) << path;
    }

    // The sizes are asserted where elements are read by index afterwards, since a shorter list
    // would be read past its end.
    ASSERT_EQ(remoteImagesets.size(), 3u);
    EXPECT_EQ(remoteImagesets[0].name, "A");
    EXPECT_EQ(remoteImagesets[1].name, "b");
    EXPECT_EQ(remoteImagesets[2].name, "c");
    EXPECT_EQ(remoteModels.classification.size(), 1u);
    ASSERT_EQ(remoteModels.detection.size(), 2u);
    EXPECT_EQ(remoteModels.detection[0].name, "m2");
    EXPECT_EQ(remoteModels.detection[1].name, "m6");
    EXPECT_EQ(remoteModels.semseg.size(), 1u);
    EXPECT_EQ(remoteModels.anomaly_detection.size(), 1u);
    EXPECT_FALSE(activeTrainingAtLogin);

    // Done: Login and Back usable, the fields wait for the log-out.
    EXPECT_TRUE(s.loginButton()->isEnabled());
    EXPECT_TRUE(s.backButton()->isEnabled());
    EXPECT_FALSE(s.waitBox()->isVisible());
    EXPECT_FALSE(s.userNameField()->isEnabled());
    EXPECT_FALSE(s.passwordField()->isEnabled());
    // Leaves time for a second success signal, which would raise the count above 1.
    spinEvents(200);
    EXPECT_EQ(success.count(), 1);

    // Any later client sends the token to this server, and to no other.
    Http::HttpConnectionManager later;
    // Nothing sets a server on this new client; it has to take over the address that the login
    // page chose.
    EXPECT_EQ(later.GetBaseUrl(), main.baseUrl());
    QSignalSpy users(&later, &Http::HttpConnectionManager::SignalGetUsersCompleted);
    later.SendRequest(Http::RequestType::GetUsers, QByteArray(), QByteArray::fromStdString(LoginState.token));
    ASSERT_TRUE(waitForAny({&users}));
    EXPECT_EQ(requestTo("/identity/get_users").header("Authorization"), "tok-1");
}

// One list request is never answered. Although the other requests go through, the login must
// neither report success nor hide its wait box.
TEST_F(LoginFlow, SuccessWaitsForTheLastReply)
{
    main.setReply("/image/get_imagesets", testserver::CannedReply::never());
    LoginScreen& s = makeScreen();
    goToUserPage();
    typeCredentials("alice", "pw");
    QSignalSpy success(&s, &LoginScreen::signalLoginSuccessfull);
    s.loginButton()->click();
    // Waiting until the server has seen the active tasks request makes sure the login has got that
    // far; the 500 ms that follow would show a success sent too early.
    ASSERT_TRUE(waitUntil([&] { return countPath("/raroder/get_active_tasks/u1") == 1; }));
    spinEvents(500);
    EXPECT_EQ(success.count(), 0);
    EXPECT_TRUE(s.waitBox()->isVisible());
}

// A server that takes a request of the login and never answers: the login
// ends with the time-out and the page is usable again.
TEST_F(LoginFlow, UnansweredRepliesEndTheLoginAndFreeThePage)
{
    // Shortens the time-out for the whole test, the final good login included. The value also
    // appears in the error text below, as "1.5 seconds".
    const ScopedHttpTimeout timeout("1.5");
    LoginScreen& s = makeScreen();
    goToUserPage();
    QSignalSpy success(&s, &LoginScreen::signalLoginSuccessfull);
    for (const QString path : {"/identity/token", "/identity/get_user_info", "/image/get_imagesets",
                               "/raroder/get_active_tasks/u1"}) {
        SCOPED_TRACE(path.toStdString());
        // Undoes the silent reply of the round before, so that just one path goes unanswered per
        // round. The order matters: the good replies would otherwise replace the silent one.
        setGoodReplies();
        main.setReply(path, testserver::CannedReply::never());
        // The requests are not cleared between rounds, so earlier logins have already raised this
        // count for some paths. Only the difference of one is meaningful.
        const int before = countPath(path);
        EXPECT_FALSE(login("alice", "pw", false));
        EXPECT_EQ(countPath(path), before + 1);
        EXPECT_TRUE(s.userErrorBox()->isVisible());
        EXPECT_EQ(s.userErrorLabel()->text(), "The server did not answer within 1.5 seconds.");
        EXPECT_TRUE(s.loginButton()->isEnabled());
        EXPECT_TRUE(s.backButton()->isEnabled());
        EXPECT_TRUE(s.userNameField()->isEnabled());
        EXPECT_TRUE(s.passwordField()->isEnabled());
        EXPECT_FALSE(s.waitBox()->isVisible());
        // From the second round on, a token had already been issued before the silence began, and
        // it must not outlive the failed login.
        EXPECT_TRUE(LoginState.token.empty());
    }
    EXPECT_EQ(success.count(), 0);
    // The same page logs in once the server answers.
    setGoodReplies();
    EXPECT_TRUE(login("alice", "pw", false));
}

// A server that keeps the login waiting (here one that trickles its reply
// for ever): Back stays usable, ends the login and leaves nothing of it.
TEST_F(LoginFlow, BackEndsALoginThatKeepsWaiting)
{
    // The first path holds up the login before there is a token, the second one after the token
    // has arrived.
    for (const char* path : {"/identity/token", "/image/get_imagesets"}) {
        SCOPED_TRACE(path);
        setGoodReplies();
        main.setReply(path, testserver::CannedReply::drip(100 * 1024 * 1024, 1, 300));
        LoginScreen& s = makeScreen();
        goToUserPage();
        typeCredentials("alice", "pw");
        QSignalSpy success(&s, &LoginScreen::signalLoginSuccessfull);
        s.loginButton()->click();
        // Back must be tested on a login that is really under way, so the request has to have
        // reached the server first.
        ASSERT_TRUE(waitUntil([&] { return countPath(path) >= 1; }));
        spinEvents(400);
        EXPECT_TRUE(s.waitBox()->isVisible());
        EXPECT_FALSE(s.loginButton()->isEnabled());
        // A click on a disabled button does nothing, so the steps below would be meaningless
        // without this.
        ASSERT_TRUE(s.backButton()->isEnabled());

        s.backButton()->click();
        EXPECT_EQ(s.pages()->currentIndex(), 0);
        EXPECT_TRUE(s.urlBox()->isEnabled());
        EXPECT_FALSE(s.waitBox()->isVisible());
        EXPECT_TRUE(LoginState.token.empty());
        // Gives late events of the ended login a chance to arrive; none of them may turn it into a
        // success.
        spinEvents(400);
        EXPECT_EQ(success.count(), 0);

        // The next attempt on the same page starts clean and succeeds.
        setGoodReplies();
        // Back led to the server page, so the user page has to be reached again before the next
        // attempt.
        goToUserPage();
        ASSERT_EQ(s.pages()->currentIndex(), 1);
        EXPECT_TRUE(s.loginButton()->isEnabled());
        EXPECT_TRUE(s.userNameField()->isEnabled());
        EXPECT_FALSE(s.userErrorBox()->isVisible());
        EXPECT_TRUE(login("alice", "pw", false));
    }
}

TEST_F(LoginFlow, ErrorTexts)
{
    // One row per failure. The replies start out good, and a row replaces at most one of them.
    struct Case
    {
        const char* name;
        const char* user;
        const char* password;
        // The server path whose reply is replaced. Empty in the rows where the page itself refuses
        // the input, as no reply matters there.
        QString path;
        QByteArray reply;
        int status;
        std::string shown;
        // False where the login must stop on the page before anything goes to the server. Blank
        // texts count as empty, so "   " as the user name belongs here.
        bool sendsToken;
    } cases[] = {
        {"empty user", "", "pw", {}, {}, 200, LoginScreen::kWrongCredentialsText, false},
        {"blank user", "   ", "pw", {}, {}, 200, LoginScreen::kWrongCredentialsText, false},
        {"empty password", "alice", "  ", {}, {}, 200, LoginScreen::kWrongCredentialsText, false},
        {"wrong credentials", "alice", "bad", "/identity/token", R"({"result":"failed","error":"credentials are wrong"})",
         200, LoginScreen::kWrongCredentialsText, true},
        {"wrong credentials, HTTP 401", "alice", "bad", "/identity/token", R"({"error":"credentials are wrong"})", 401,
         LoginScreen::kWrongCredentialsText, true},
        {"trainer: models", "alice", "pw", "/raroder/get_models_with_params", "", 404,
         LoginScreen::kTrainerNotInitializedText, true},
        {"trainer: active tasks", "alice", "pw", "/raroder/get_active_tasks/u1", "", 404,
         LoginScreen::kTrainerNotInitializedText, true},
        {"garbage token reply", "alice", "pw", "/identity/token", R"({"result":"succeed","content":5})", 200,
         LoginScreen::kNoTokenText, true},
        {"not JSON at all", "alice", "pw", "/identity/token", "<html>busy</html>", 200, "Empty Error Field", true},
        {"other text unchanged", "alice", "pw", "/image/get_imagesets", R"({"result":"failed","error":"no permission"})",
         200, "no permission", true},
    };
    for (const Case& c : cases) {
        // The count of token requests is compared with 1 below, so requests of earlier rows must
        // not be included.
        main.clearRequests();
        setGoodReplies();
        if (!c.path.isEmpty())
            main.setReply(c.path, testserver::CannedReply::json(c.reply, c.status));
        LoginScreen& s = makeScreen();
        goToUserPage();
        QSignalSpy success(&s, &LoginScreen::signalLoginSuccessfull);
        QSignalSpy hide(&s, &LoginScreen::signalHideNotification);
        typeCredentials(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        s.loginButton()->click();
        ASSERT_TRUE(waitUntil([&] { return s.userErrorBox()->isVisible(); }, 10000)) << c.name;
        EXPECT_EQ(s.userErrorLabel()->text().toStdString(), c.shown) << c.name;
        // Compares two truth values: a row with sendsToken needs exactly one token request, and
        // two would fail as well as none. The rows without it pass with none.
        EXPECT_EQ(countPath("/identity/token") == 1, c.sendsToken) << c.name;
        EXPECT_EQ(success.count(), 0) << c.name;
        // The page is usable again, and no token is left behind.
        EXPECT_TRUE(s.loginButton()->isEnabled()) << c.name;
        EXPECT_TRUE(s.backButton()->isEnabled()) << c.name;
        EXPECT_TRUE(s.userNameField()->isEnabled()) << c.name;
        EXPECT_TRUE(s.passwordField()->isEnabled()) << c.name;
        EXPECT_FALSE(s.waitBox()->isVisible()) << c.name;
        EXPECT_TRUE(LoginState.token.empty()) << c.name;
        EXPECT_TRUE(LoginState.user_key.empty()) << c.name;
        if (c.sendsToken) {
            EXPECT_GE(hide.count(), 1) << c.name;
        }
        // Replies to the other requests may still come in after the error; they must not complete
        // the login.
        spinEvents(100);
        EXPECT_EQ(success.count(), 0) << c.name;
    }
}

// Starts a server only to get a free port and closes it again, so that nothing listens there. The
// connection is refused before any encryption begins, which is why a plain server can stand behind
// an https address.
TEST_F(LoginFlow, ConnectionRefusedNamesTheServerAndPort)
{
    testserver::TestServer gone;
    ASSERT_TRUE(gone.start(testserver::TestServer::Mode::Http));
    const quint16 port = gone.port();
    gone.close();
    LoginScreen& s = makeScreen();
    goToUserPage("https://127.0.0.1:" + QString::number(port));
    typeCredentials("alice", "pw");
    s.loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return s.userErrorBox()->isVisible(); }, 10000));
    EXPECT_EQ(s.userErrorLabel()->text(), "Connection refused by 127.0.0.1:" + QString::number(port));
    EXPECT_TRUE(LoginState.token.empty());
}

TEST_F(LoginFlow, AfterAnErrorTheNextLoginStartsClean)
{
    // The first attempt fails on the models while its other replies are
    // still coming; none of them may finish the second attempt early.
    main.setReply("/raroder/get_models_with_params", testserver::CannedReply::json("", 404));
    LoginScreen& s = makeScreen();
    goToUserPage();
    EXPECT_FALSE(login("alice", "pw", false));
    EXPECT_EQ(s.userErrorLabel()->text(), LoginScreen::kTrainerNotInitializedText);
    // Repairs just the reply that failed. An empty list of models is a valid answer and lets the
    // login succeed.
    main.setReply("/raroder/get_models_with_params", succeed("[]"));
    EXPECT_TRUE(login("alice", "pw", false));
    EXPECT_EQ(LoginState.token, "tok-1");
}

// Three logins in a row take the table through its states: the first adds a row, the second
// changes that row instead of adding another, and the third, without Remember Me, removes it.
TEST_F(LoginFlow, RememberMeInsertsUpdatesAndEmpties)
{
    LoginScreen& s = makeScreen();
    goToUserPage();
    ASSERT_TRUE(login("alice", "first-pw", true));
    EXPECT_EQ(loginRows(), 1);
    LoginInfo info = selectLoginInfo();
    EXPECT_EQ(info.username, "alice");
    EXPECT_EQ(info.password, "first-pw");
    {
        // The inner scope ends the life of the lock object before the next login, which writes to
        // the same database.
        LocalDbLock lock;
        // Reads the column directly, since selectLoginInfo() hands back the readable password. The
        // stored text must not contain it, and must not be empty either, as an empty text would
        // pass the first check for the wrong reason.
        const std::string stored = localDatabase().execAndGet("SELECT password FROM login_info").getString();
        EXPECT_EQ(stored.find("first-pw"), std::string::npos);
        EXPECT_FALSE(stored.empty());
    }

    // A successful login leaves both fields disabled until the log-out, so they have to be enabled
    // before new credentials can be typed.
    s.enableCredentialFields();
    ASSERT_TRUE(login("alice2", "second-pw", true));
    EXPECT_EQ(loginRows(), 1);
    info = selectLoginInfo();
    EXPECT_EQ(info.username, "alice2");
    EXPECT_EQ(info.password, "second-pw");

    s.enableCredentialFields();
    ASSERT_TRUE(login("alice", "pw", false));
    EXPECT_EQ(loginRows(), 0);
}

// Only a login that succeeds may touch the stored one. Remember Me on must not replace bob by
// carol, and Remember Me off must not delete him.
TEST_F(LoginFlow, AFailedLoginLeavesTheRememberedLogin)
{
    saveLoginInfo("bob", "bobs-pw");
    // The first path fails before a token exists, the second after it was issued, so both an early
    // and a late failure are covered.
    for (const char* path : {"/identity/token", "/raroder/get_active_tasks/u1"}) {
        main.setReply(path, testserver::CannedReply::json(R"({"result":"failed","error":"credentials are wrong"})"));
        LoginScreen& s = makeScreen();
        goToUserPage();
        for (bool remember : {true, false}) {
            EXPECT_FALSE(login("carol", "carols-pw", remember)) << path;
            EXPECT_TRUE(s.userErrorBox()->isVisible());
            EXPECT_EQ(loginRows(), 1) << path;
            EXPECT_EQ(selectLoginInfo().username, "bob") << path;
            EXPECT_EQ(selectLoginInfo().password, "bobs-pw") << path;
            EXPECT_TRUE(LoginState.token.empty()) << path;
        }
        // Puts back the good reply before the next path is tried: a token text for the first, an
        // empty task list for the second. The QLatin1String makes this a comparison of characters;
        // two plain char pointers would be compared by address.
        main.setReply(path, path == QLatin1String("/identity/token") ? succeed(R"("tok-1")") : succeed("[]"));
    }
}

TEST_F(LoginFlow, TheRememberedPasswordIsSentButNeverShown)
{
    saveLoginInfo("bob", "bobs-pw");
    LoginScreen& s = makeScreen();
    EXPECT_EQ(s.userNameField()->text(), "bob");
    EXPECT_TRUE(s.rememberMeBox()->isChecked());
    EXPECT_TRUE(s.usesRememberedPassword());
    EXPECT_FALSE(s.passwordField()->text().contains("bobs-pw"));
    // The password "bobs-pw" has 7 characters. What the field shows must not have that length, or
    // it would give the length away.
    EXPECT_NE(s.passwordField()->text().size(), 7);
    EXPECT_EQ(s.passwordField()->echoMode(), QLineEdit::Password);
    // The eye does not reveal it.
    EXPECT_FALSE(s.passwordAction()->isEnabled());
    // Triggered from code although it is disabled: the field has to stay masked even then.
    s.passwordAction()->trigger();
    EXPECT_EQ(s.passwordField()->echoMode(), QLineEdit::Password);

    goToUserPage();
    // No credentials are typed here, because typing would replace the remembered password that
    // this test wants to see sent.
    ASSERT_TRUE(clickLoginAndWait());
    EXPECT_EQ(tokenBody().value("username").toString(), "bob");
    EXPECT_EQ(tokenBody().value("password").toString(), "bobs-pw");

    // After the log-out the field holds the remembered login again, not a
    // typed password.
    s.enableCredentialFields();
    EXPECT_TRUE(s.userNameField()->isEnabled());
    EXPECT_TRUE(s.usesRememberedPassword());
    EXPECT_FALSE(s.passwordField()->text().contains("bobs-pw"));
}

TEST_F(LoginFlow, TypingReplacesTheRememberedPassword)
{
    saveLoginInfo("bob", "bobs-pw");
    LoginScreen& s = makeScreen();
    goToUserPage();
    // Real key events are used, as a user would cause them; setText() does not make a line edit
    // report an edit. With everything selected, the first key replaces the whole masked text, so
    // none of it remains in front of "new-pw".
    s.passwordField()->setFocus();
    s.passwordField()->selectAll();
    QTest::keyClicks(s.passwordField(), "new-pw");
    EXPECT_FALSE(s.usesRememberedPassword());
    EXPECT_EQ(s.passwordField()->text(), "new-pw");
    EXPECT_TRUE(s.passwordAction()->isEnabled());
    ASSERT_TRUE(clickLoginAndWait());
    EXPECT_EQ(tokenBody().value("password").toString(), "new-pw");
    // Remember Me was already ticked because a login was stored, so the successful login saves the
    // new password without a further click.
    EXPECT_EQ(selectLoginInfo().password, "new-pw");
}

// The remembered password belongs to the name it was stored with. A single extra key makes the
// name differ from "bob", which must empty the password field, and the login is then refused as
// one with an empty password.
TEST_F(LoginFlow, AnotherUserNameDropsTheRememberedPassword)
{
    saveLoginInfo("bob", "bobs-pw");
    LoginScreen& s = makeScreen();
    goToUserPage();
    s.userNameField()->setFocus();
    QTest::keyClick(s.userNameField(), Qt::Key_X);
    EXPECT_FALSE(s.usesRememberedPassword());
    EXPECT_TRUE(s.passwordField()->text().isEmpty());
    s.loginButton()->click();
    // No wait is needed: the page refuses the input during the click itself, before any request.
    EXPECT_EQ(s.userErrorLabel()->text(), LoginScreen::kWrongCredentialsText);
    EXPECT_EQ(countPath("/identity/token"), 0);
}

TEST_F(LoginFlow, AnUndecipherablePasswordArrivesEmpty)
{
    // Written to the table directly and not through saveLoginInfo(), so the password column holds
    // a text that cannot be deciphered. The name and the tick of Remember Me survive, while the
    // password has to be typed again.
    execSql("INSERT INTO login_info(username, password) VALUES ('bob', 'bm90IGEgY2lwaGVy')");
    LoginScreen& s = makeScreen();
    EXPECT_EQ(s.userNameField()->text(), "bob");
    EXPECT_TRUE(s.passwordField()->text().isEmpty());
    EXPECT_FALSE(s.usesRememberedPassword());
    EXPECT_TRUE(s.rememberMeBox()->isChecked());
}

// Uses a second server without encryption. The login itself must work there, but it may neither
// overwrite nor delete the stored login, nor send its password.
TEST_F(LoginFlow, PlainHttpLoginIsNeverRemembered)
{
    testserver::TestServer plain;
    ASSERT_TRUE(plain.start(testserver::TestServer::Mode::Http));
    plain.setReply("/identity/token", succeed(R"("tok-http")"));
    plain.setReply("/identity/get_user_info", succeed(R"({"key":"u1","username":"alice","role":"User"})"));
    plain.setReply("/raroder/get_active_tasks/u1", succeed("[]"));
    saveLoginInfo("bob", "bobs-pw");
    LoginScreen& s = makeScreen();
    // Arranged before goToUserPage(), because the question about plain http comes up while that
    // call is running.
    clickWhenShown(oxel_train_gui::wxDialogQuestionBox::instance(), "confirmButton");
    goToUserPage(plain.baseUrl());
    ASSERT_EQ(s.pages()->currentIndex(), 1);
    typeCredentials("alice", "pw");
    ASSERT_TRUE(clickLoginAndWait());
    EXPECT_EQ(LoginState.token, "tok-http");
    // The five are the token, the user info, the image sets, the models and the active tasks.
    EXPECT_EQ(plain.requestCount(), 5);
    // After consent the token goes back to the plain-http server that issued
    // it (the login itself carries none).
    for (const auto& r : plain.requests())
        EXPECT_EQ(r.hasHeader("Authorization"), r.path != "/identity/token") << r.path.toStdString();
    EXPECT_EQ(selectLoginInfo().username, "bob");
    EXPECT_EQ(selectLoginInfo().password, "bobs-pw");
    // The fixture's usual server must hear nothing of a login that was meant for another one.
    EXPECT_EQ(main.requestCount(), 0);

    // After a log-out the remembered login is shown again, but its password
    // never goes over plain http.
    s.enableCredentialFields();
    ASSERT_TRUE(s.usesRememberedPassword());
    plain.clearRequests();
    s.loginButton()->click();
    EXPECT_EQ(s.userErrorLabel()->text(), LoginScreen::kWrongCredentialsText);
    // Checked right after the click: the page refuses on its own, so there is no reply to wait
    // for.
    EXPECT_EQ(plain.requestCount(), 0);
}

// Consent is given once when the server is chosen and holds for that session. After the log-out
// the same server is still selected, so the question has to come back at the next login instead of
// at the choice of server.
TEST_F(LoginFlow, TheConsentToPlainHttpEndsWithTheLogOut)
{
    testserver::TestServer plain;
    ASSERT_TRUE(plain.start(testserver::TestServer::Mode::Http));
    plain.setReply("/identity/token", succeed(R"("tok-http")"));
    plain.setReply("/identity/get_user_info", succeed(R"({"key":"u1","username":"alice","role":"User"})"));
    plain.setReply("/raroder/get_active_tasks/u1", succeed("[]"));
    LoginScreen& s = makeScreen();
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
    clickWhenShown(box, "confirmButton");
    goToUserPage(plain.baseUrl());
    ASSERT_TRUE(login("alice", "pw", false));

    // After these two calls the page is as it is after a log-out: the consent is withdrawn and the
    // fields can be used again.
    s.slotOnLogOut();
    s.enableCredentialFields();
    EXPECT_FALSE(Http::plainHttpMainServerConfirmed);
    plain.clearRequests();

    // Declined: nothing is sent and the page stays usable.
    typeCredentials("alice", "pw");
    clickWhenShown(box, "cancelButton");
    s.loginButton()->click();
    // The title shows that the question really appeared, so the missing requests are due to the
    // answer given.
    EXPECT_EQ(box->findChild<QLabel*>("titleLabel")->text(), "Warning!");
    EXPECT_EQ(plain.requestCount(), 0);
    EXPECT_TRUE(s.loginButton()->isEnabled());
    EXPECT_TRUE(s.userNameField()->isEnabled());
    EXPECT_FALSE(Http::plainHttpMainServerConfirmed);

    // Asked again and confirmed: the login goes through.
    clickWhenShown(box, "confirmButton");
    // The credentials are still in the fields from the declined attempt, so a click is enough.
    ASSERT_TRUE(clickLoginAndWait());
    EXPECT_TRUE(Http::plainHttpMainServerConfirmed);
    EXPECT_EQ(LoginState.token, "tok-http");
}

// Covers three tasks of different kinds, since stopping applies to whatever is active and not just
// to trainings. Success may come only after the aborts are answered.
TEST_F(LoginFlow, StopTasksAbortsEachAndFinishesAfterTheLast)
{
    main.setReply("/raroder/get_active_tasks/u1",
                  succeed(R"([{"key":"t1","type":"train","model_type":"classification"},)"
                          R"({"key":"t2","type":"train","model_type":"genai"},{"key":"t3","type":"eval"}])"));
    LoginScreen& s = makeScreen();
    goToUserPage();
    // The signal is overloaded, so qOverload names the one with four arguments. In the checks
    // below, index 0 is the text and index 2 the number.
    QSignalSpy notes(&s, qOverload<QString, bool, int, QString>(&LoginScreen::signalDisplayNotification));
    QSignalSpy lock(&s, &LoginScreen::signalRequestLockScreen);
    // The answer is prepared before the login, because the dialog opens in the middle of it.
    answerTasksDialog(&s, "confirmButton");
    ASSERT_TRUE(login("alice", "pw", false));
    for (const char* key : {"t1", "t2", "t3"})
        EXPECT_EQ(countPath(QString("/raroder/abort_task/") + key), 1) << key;
    for (const char* key : {"t1", "t2", "t3"})
        EXPECT_EQ(requestTo(QString("/raroder/abort_task/") + key).header("Authorization"), "tok-1");
    ASSERT_EQ(notes.count(), 2);
    EXPECT_EQ(notes.at(0).at(0).toString(), "Stopping Active Tasks");
    EXPECT_EQ(notes.at(0).at(2).toInt(), -1);
    EXPECT_EQ(notes.at(1).at(0).toString(), "All Active tasks are aborted");
    EXPECT_EQ(notes.at(1).at(2).toInt(), 2000);
    // A running classification training would set this flag if the user declined, but here it has
    // been aborted.
    EXPECT_FALSE(activeTrainingAtLogin);
    ASSERT_GE(lock.count(), 2);
    // The screen is locked first and released at the end. Signals in between are allowed, so just
    // the first and the last are compared.
    EXPECT_TRUE(lock.first().at(0).toBool());
    EXPECT_FALSE(lock.last().at(0).toBool());
    // The dialog stays a child of the screen after it has been answered, so its texts can still be
    // read.
    auto* dialog = s.findChild<oxel_train_gui::dialogAboutTasks*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QAbstractButton*>("confirmButton")->text(), "Stop Tasks");
    EXPECT_EQ(dialog->findChild<QAbstractButton*>("cancelButton")->text(), "Don't Stop");
    EXPECT_EQ(dialog->findChild<QLabel*>("titleLabel")->text(), "Ongoing Tasks");
    EXPECT_EQ(dialog->findChild<QLabel*>("messageLabel")->text(), "Do you want to stop ongoing tasks?");
}

// The first abort is answered and the second never is. One answer out of two must not be enough to
// finish the login.
TEST_F(LoginFlow, NoSuccessUntilEveryAbortIsAnswered)
{
    main.setReply("/raroder/get_active_tasks/u1",
                  succeed(R"([{"key":"t1","type":"train"},{"key":"t2","type":"train"}])"));
    main.setReply("/raroder/abort_task/t2", testserver::CannedReply::never());
    LoginScreen& s = makeScreen();
    goToUserPage();
    typeCredentials("alice", "pw");
    QSignalSpy success(&s, &LoginScreen::signalLoginSuccessfull);
    answerTasksDialog(&s, "confirmButton");
    s.loginButton()->click();
    // Without this wait, the missing success could simply mean that the aborts had not been sent
    // yet.
    ASSERT_TRUE(waitUntil([&] { return countPath("/raroder/abort_task/t2") == 1; }, 10000));
    spinEvents(500);
    EXPECT_EQ(success.count(), 0);
}

// By the time the abort fails, the login already has its token and its lists. It still counts as
// failed, so the server's text is shown and the token is dropped.
TEST_F(LoginFlow, AFailedAbortShowsTheErrorAndLeavesNoToken)
{
    main.setReply("/raroder/get_active_tasks/u1", succeed(R"([{"key":"t1","type":"train"}])"));
    main.setReply("/raroder/abort_task/t1", R"({"result":"failed","error":"no permission"})");
    LoginScreen& s = makeScreen();
    goToUserPage();
    answerTasksDialog(&s, "confirmButton");
    EXPECT_FALSE(login("alice", "pw", false));
    EXPECT_EQ(s.userErrorLabel()->text(), "no permission");
    EXPECT_TRUE(s.loginButton()->isEnabled());
    EXPECT_TRUE(LoginState.token.empty());
}

TEST_F(LoginFlow, DecliningMarksARunningTraining)
{
    // Tasks as the server lists them, with the flag expected after "Don't Stop". A training of a
    // classification or semseg model sets it; genai and anomaly_detection do not. In the fourth
    // row the detection task is an evaluation and the training is genai, so no single task meets
    // both conditions. In the last row the second task does, so looking at the first one alone
    // would be wrong.
    struct Case
    {
        const char* tasks;
        bool training;
    } cases[] = {
        {R"([{"key":"t1","type":"train","model_type":"classification"}])", true},
        {R"([{"key":"t1","type":"train","model_type":"genai"}])", false},
        {R"([{"key":"t1","type":"train","model_type":"anomaly_detection"}])", false},
        {R"([{"key":"t1","type":"eval","model_type":"detection"},{"key":"t2","type":"train","model_type":"genai"}])",
         false},
        {R"([{"key":"t1","type":"train","model_type":"genai"},{"key":"t2","type":"train","model_type":"semseg"}])",
         true},
    };
    for (const Case& c : cases) {
        main.setReply("/raroder/get_active_tasks/u1", succeed(c.tasks));
        main.clearRequests();
        LoginScreen& s = makeScreen();
        goToUserPage();
        answerTasksDialog(&s, "cancelButton");
        ASSERT_TRUE(login("alice", "pw", false)) << c.tasks;
        EXPECT_EQ(activeTrainingAtLogin, c.training) << c.tasks;
        // Declining must leave the tasks alone, so no abort request of any key may show up.
        for (const auto& r : main.requests())
            EXPECT_FALSE(r.path.startsWith("/raroder/abort_task")) << c.tasks;
    }
}

// The icon shows what the next click will do: the closed eye while the password is readable, the
// open eye while it is masked. Icons cannot be compared directly, so both are drawn at 16 pixels
// and compared as images.
TEST_F(LoginFlow, PasswordToggle)
{
    LoginScreen& s = makeScreen();
    goToUserPage();
    typeCredentials("alice", "pw");
    EXPECT_EQ(s.passwordField()->echoMode(), QLineEdit::Password);
    s.passwordAction()->trigger();
    EXPECT_EQ(s.passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(s.isPasswordVisible());
    EXPECT_EQ(s.passwordAction()->icon().pixmap(16).toImage(),
              QIcon(*IconRegistry::instance()->eyeClosedPixmap()).pixmap(16).toImage());
    s.passwordAction()->trigger();
    EXPECT_EQ(s.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(s.isPasswordVisible());
    EXPECT_EQ(s.passwordAction()->icon().pixmap(16).toImage(),
              QIcon(*IconRegistry::instance()->eyeOpenPixmap()).pixmap(16).toImage());
}

TEST_F(LoginFlow, LogOutDropsTheServerLists)
{
    LoginScreen& s = makeScreen();
    goToUserPage();
    ASSERT_TRUE(login("alice", "pw", false));
    // Makes sure there was something to drop; otherwise the checks after the log-out would pass on
    // lists that had never been filled.
    ASSERT_FALSE(remoteImagesets.empty());
    runLogOutHandlers();
    EXPECT_TRUE(remoteImagesets.empty());
    EXPECT_TRUE(remoteModels.detection.empty());
    EXPECT_FALSE(activeTrainingAtLogin);
    (void)s;
}

// Calling the slot has to send the signal once; switching to the other page is left to whoever
// receives it.
TEST_F(LoginFlow, ForgotSlotOnlyEmits)
{
    LoginScreen& s = makeScreen();
    QSignalSpy forgot(&s, &LoginScreen::signalForgotPassword);
    s.slotButtonForgotClicked();
    EXPECT_EQ(forgot.count(), 1);
}

// Remember Me shows its whole check-box picture: the room its style leaves
// for the contents starts inside the box and is as high as the picture.
TEST_F(LoginFlow, RememberMeBoxIsDrawnWhole)
{
    LoginScreen& s = makeScreen();
    // With the program's style sheet, as the main window gives it.
    QFile sheet(":/Styles/Styles/dark.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    s.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    goToUserPage();
    oxel_gui::wxCheckBox* box = s.rememberMeBox();
    ASSERT_TRUE(box->isVisible());
    // initFrom() takes over only the general state of the widget, so the text, icon and icon size
    // are added by hand. The style then works out the contents area as it would for drawing.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.icon = box->icon();
    option.iconSize = box->iconSize();
    const QRect contents = box->style()->subElementRect(QStyle::SE_PushButtonContents, &option, box);
    EXPECT_GE(contents.left(), 0) << "the picture's left edge is cut";
    // QRect::right() is the last pixel inside the rectangle, so the largest value that fits is the
    // width minus 1.
    EXPECT_LE(contents.right(), box->width() - 1);
    EXPECT_GE(contents.height(), box->iconSize().height()) << "the picture's top and bottom are cut";
    EXPECT_LE(box->iconSize().height(), box->height());
    // Its left edge lines up with the fields above it.
    EXPECT_LE(std::abs(box->mapTo(&s, contents.topLeft()).x() - s.passwordField()->mapTo(&s, QPoint(0, 0)).x()), 2);
}

// An untrusted certificate's long message shows whole in the user page's
// error box, in a red that reads on the box, with the fields, Login and Back
// still clear of it and on the screen, at 1366 x 768 as at 1920 x 1080.
TEST_F(LoginFlow, ALongErrorShowsWholeAndReadable)
{
    // With this variable unset, the test server's certificate is not accepted, and the login fails
    // with the long message this test needs.
    qunsetenv(Http::kCaFileVariable);
    for (const QSize screenSize : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(screenSize.width());
        QWidget window;
        window.resize(screenSize);
        // The window owns the screen; the fixture only points at it.
        struct Release
        {
            std::unique_ptr<LoginScreen>& held;
            // Runs before the window is destroyed, as it was declared later, and also when an
            // ASSERT leaves the test early. Without it, the window and the fixture's pointer would
            // both delete the screen.
            ~Release() { (void)held.release(); }
        } release{screen};
        screen.reset(new LoginScreen(&window));
        LoginScreen& s = *screen;
        window.show();
        s.fitToParent();
        goToUserPage();
        typeCredentials("alice", "pw");
        s.loginButton()->click();
        ASSERT_TRUE(waitUntil([&] { return s.userErrorBox()->isVisible(); }, 10000));
        // Lets the layout settle after the error box has appeared, since positions are measured
        // next.
        spinEvents(50);
        const QString text = s.userErrorLabel()->text();
        ASSERT_TRUE(text.startsWith("The secure connection to the server failed")) << text.toStdString();
        ASSERT_TRUE(text.endsWith("OXEL_CA_FILE (see the README).")) << text.toStdString();

        // Gives a widget's rectangle in the coordinates of the screen. Widgets with different
        // parents can be compared only after this.
        auto rectIn = [&s](const QWidget* w) { return QRect(w->mapTo(&s, QPoint(0, 0)), w->size()); };
        QLabel* label = s.userErrorLabel();
        const QRect box = rectIn(s.userErrorBox());
        const QRect labelRect = rectIn(label);
        // For a wrapped text, heightForWidth() tells how tall all its lines are at the present
        // width; a lower label would lose some of them.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the label cuts its last lines";
        EXPECT_TRUE(box.contains(labelRect)) << "the box cuts the text";
        // A parent clips its children, so the common part of both rectangles is what can be seen.
        // It equals the label only if nothing is cut off or scrolled away.
        const QRect shown = rectIn(label->parentWidget()) & labelRect;
        EXPECT_EQ(shown, labelRect) << "part of the text lies outside its view";

        const QRect page(QPoint(0, 0), s.size());
        for (QWidget* w : std::initializer_list<QWidget*>{s.userNameField(), s.passwordField(), s.rememberMeBox(),
                                                          s.loginButton(), s.backButton()}) {
            EXPECT_TRUE(page.contains(rectIn(w))) << w->objectName().toStdString() << " leaves the page";
            EXPECT_FALSE(rectIn(w).intersects(box)) << w->objectName().toStdString() << " lies on the error box";
        }

        // Measures the contrast on the drawn pixels, so the colours count as they really appear on
        // the box.
        const QImage shot = s.grab().toImage();
        EXPECT_GE(contrast_support::textContrastIn(shot, labelRect), 4.5);
    }
}

// The user page's fields show a whole line of their font, descenders
// included, on a 1366 x 768 window as on a 1920 x 1080 one.
TEST_F(LoginFlow, FieldsShowTheirTextWhole)
{
    // With the program's style sheet, as the main window gives it.
    QFile sheet(":/Styles/Styles/dark.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString style = QString::fromUtf8(sheet.readAll());
    for (const QSize screenSize : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(screenSize.width());
        QWidget window;
        // Set before the screen is created, so the fields get their fonts and margins from it
        // before anything is measured.
        window.setStyleSheet(style);
        window.resize(screenSize);
        struct Release
        {
            std::unique_ptr<LoginScreen>& held;
            // As in the test above, the window deletes the screen, so the fixture has to let go of
            // it first.
            ~Release() { (void)held.release(); }
        } release{screen};
        screen.reset(new LoginScreen(&window));
        LoginScreen& s = *screen;
        window.show();
        s.fitToParent();
        goToUserPage();
        // The "y" reaches below the base line, where a field that is too low would cut it off.
        typeCredentials("Gudrun Py", "pw");
        for (QLineEdit* field : {static_cast<QLineEdit*>(s.userNameField()), static_cast<QLineEdit*>(s.passwordField())})
            EXPECT_TRUE(text_room::lineEditTextFits(field))
                << field->objectName().toStdString() << ": " << text_room::lineEditTextHeight(field) << " px for a "
                << QFontMetrics(field->font()).height() << " px line";
    }
}
