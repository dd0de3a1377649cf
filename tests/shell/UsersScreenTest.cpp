/*
 * Runs a user management screen against a test HTTP server and checks both the requests it sends
 * and how its table, notice and buttons follow the replies. Showing the screen asks for the user
 * list; a change that succeeds is followed by a fresh list request, a refused one is not. Replies
 * arrive through the event loop, so the tests wait for rows, requests or lock signals before they
 * check results. The lock signal comes in pairs, true at the start and false at the end of an
 * operation, so two signals mean that it is finished. The fixture supplies the login data and the
 * usual list reply, which single tests replace.
 */
#include "shell/NewUserDlg.h"
#include "shell/UserManagementScreen.h"

#include "tests/server/HttpTestSupport.h"
#include "tests/widgets/DialogTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

using oxel_train_gui::NewUserDlg;
using oxel_train_gui::UserManagementScreen;

namespace {

// The ids are out of order, so sorting is visible. The dates cover a valid, an empty and an
// unreadable value, and "Operator" is a role that the dialog's box does not select by name.
const QByteArray kUsers = R"({"result":"succeed","content":[
  {"key":"k7","id":7,"username":"seventh_user","role":"User","created_date":"2024-12-01T17:05:09","password":"x"},
  {"key":"k2","id":2,"username":"second_user","role":"Administrator","created_date":""},
  {"key":"k5","id":5,"username":"fifth_user","role":"Operator","created_date":"bad"}]})";

// Gives each test a server that answers the list request with kUsers and a login as user k2.
class UsersServer : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        LoginState.token = "token-1";
        LoginState.user_key = "k2";
        main.setReply("/identity/get_users", kUsers);
    }

    // Counts the recorded requests whose path matches exactly. Requests from before the last
    // clearRequests() no longer count.
    int countPath(const QString& path) const
    {
        int n = 0;
        for (const auto& r : main.requests())
            if (r.path == path)
                ++n;
        return n;
    }

    // Shows the screen and waits for the first list.
    void showAndWait(UserManagementScreen& screen)
    {
        // Needs kUsers as the list reply, since it waits for three rows. Tests with another reply
        // show the screen themselves.
        screen.show();
        ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 3; }));
    }
};

} // namespace

TEST_F(UsersServer, UsersAreShownInIdOrder)
{
    // The expected text contains the month name "Dec", so the locale is fixed to keep the result
    // independent of the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    UserManagementScreen screen;
    // The spies are attached before the screen is shown, because showing it already emits the
    // first lock signal.
    QSignalSpy locks(&screen, &UserManagementScreen::signalRequestLockScreen);
    QSignalSpy hides(&screen, &UserManagementScreen::signalHideNotification);
    showAndWait(screen);
    auto* m = screen.model();
    // Column 2 holds the id: the server sent 7, 2, 5 and the rows read 2, 5, 7.
    EXPECT_EQ(m->data(m->index(0, 2)).toInt(), 2);
    EXPECT_EQ(m->data(m->index(1, 2)).toInt(), 5);
    EXPECT_EQ(m->data(m->index(2, 2)).toInt(), 7);
    EXPECT_EQ(m->data(m->index(2, 5)).toString(), "Dec 1,2024 17:05:09");
    // An empty date and the unreadable "bad" both give an empty cell instead of an error text.
    EXPECT_EQ(m->data(m->index(0, 5)).toString(), "");
    EXPECT_EQ(m->data(m->index(1, 5)).toString(), "");
    // Qt::UserRole on this column answers the user's key rather than the text on display.
    EXPECT_EQ(m->data(m->index(1, 3), Qt::UserRole).toString(), "k5");
    EXPECT_EQ(m->roleOfUser("k5"), "Operator");
    EXPECT_EQ(m->userNameOfUser("k7"), "seventh_user");
    EXPECT_EQ(m->roleOfUser("nobody"), "");
    EXPECT_FALSE(screen.placeholder()->isVisible());
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    EXPECT_EQ(hides.count(), 1);
    EXPECT_EQ(main.lastRequest().header("authorization"), "token-1");
}

TEST_F(UsersServer, NoPermissionDisablesCreatingExactly)
{
    // The text is compared with its case: "NO PERMISSION" is an ordinary error and leaves the
    // create button enabled.
    struct Case { const char* error; bool disabled; } cases[] = {{"no permission", true}, {"NO PERMISSION", false}};
    for (const Case& c : cases) {
        // The error is pasted into the JSON unescaped, so a text with quotes or backslashes would
        // need escaping in the table.
        main.setReply("/identity/get_users", QByteArray(R"({"result":"failed","error":")") + c.error + "\"}");
        UserManagementScreen screen;
        QSignalSpy locks(&screen, &UserManagementScreen::signalRequestLockScreen);
        QSignalSpy notes(&screen,
                         QOverload<QString, bool, int, QString>::of(&UserManagementScreen::signalDisplayNotification));
        screen.show();
        ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
        EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
        EXPECT_EQ(screen.createButton()->isEnabled(), !c.disabled) << c.error;
        EXPECT_EQ(screen.model()->rowCount(), 0);
        EXPECT_EQ(screen.placeholder()->isVisible(), c.disabled) << "only the server's refusal says so";
        // The title is the same in both cases, leading blank included; what differs is whether the
        // placeholder is visible.
        EXPECT_EQ(screen.placeholder()->titleLabel()->text(), " You don't have permission to add/edit users");
        // The server's error text reaches the user unchanged, in its original case.
        EXPECT_EQ(notes.last().at(0).toString(), c.error);
        EXPECT_EQ(notes.last().at(2).toInt(), 2000);
    }
}

TEST_F(UsersServer, PermissionNoticeOnlyOnTheServersRefusal)
{
    // What the server answers to the list, and whether the screen then says
    // "You don't have permission"; never while the list is loading.
    struct Case
    {
        const char* name;
        testserver::CannedReply reply;
        bool notice;
    };
    const Case cases[] = {
        {"refused", testserver::CannedReply::json(R"({"result":"failed","error":"no permission"})"), true},
        {"listed", testserver::CannedReply::json(kUsers), false},
        {"empty list", testserver::CannedReply::json(R"({"result":"succeed","content":[]})"), false},
        {"other error", testserver::CannedReply::json(R"({"result":"failed","error":"database is down"})"), false},
        {"server fault", testserver::CannedReply::json(R"({"error":"internal"})", 500), false},
    };
    for (const Case& c : cases) {
        main.setReply("/identity/get_users", c.reply);
        UserManagementScreen screen;
        // isVisible() would be false for any child of a screen not yet shown. isVisibleTo() asks
        // whether the placeholder would appear once the screen does, so it can fail here.
        EXPECT_FALSE(screen.placeholder()->isVisibleTo(&screen)) << c.name << ": before the list is asked for";
        QSignalSpy locks(&screen, &UserManagementScreen::signalRequestLockScreen);
        screen.show();
        // No events are processed between show() and this check, so the reply cannot have been
        // handled yet.
        EXPECT_FALSE(screen.placeholder()->isVisible()) << c.name << ": while loading";
        ASSERT_TRUE(waitFor([&] { return locks.count() == 2; })) << c.name;
        EXPECT_EQ(screen.placeholder()->isVisible(), c.notice) << c.name;

        // Shown again, a refused screen loads without the notice first.
        screen.hide();
        screen.show();
        EXPECT_FALSE(screen.placeholder()->isVisible()) << c.name << ": loading again";
        // The spy keeps counting across both showings: two signals for the first load and two for
        // the second.
        ASSERT_TRUE(waitFor([&] { return locks.count() == 4; })) << c.name;
        EXPECT_EQ(screen.placeholder()->isVisible(), c.notice) << c.name;
    }
}

TEST_F(UsersServer, EditBodiesCarryAPasswordOnlyWhenTyped)
{
    UserManagementScreen screen;
    showAndWait(screen);
    // An empty password means "unchanged" and must be left out of the body, not sent as an empty
    // text.
    struct Case { const char* password; bool hasPassword; } cases[] = {{"", false}, {"AB1!efgh", true}};
    for (const Case& c : cases) {
        // Dropping the requests made while showing the screen puts the update at index 0 below.
        main.clearRequests();
        // The slot is looked up by name and argument types at run time, so renaming it or changing
        // a parameter breaks this call without a compile error.
        QMetaObject::invokeMethod(&screen, "slotEditUser", Q_ARG(QString, "k5"), Q_ARG(QString, "fifth_user"),
                                  Q_ARG(QString, c.password), Q_ARG(QString, "User"));
        ASSERT_TRUE(main.waitForRequests(2)); // the update and the list after it
        const auto update = main.requests().at(0);
        EXPECT_EQ(update.method, "PUT");
        EXPECT_EQ(update.path, "/identity/update_user");
        const QJsonObject body = QJsonDocument::fromJson(update.body).object();
        EXPECT_EQ(body.value("key").toString(), "k5");
        EXPECT_EQ(body.value("username").toString(), "fifth_user");
        EXPECT_EQ(body.value("role").toString(), "User");
        EXPECT_EQ(body.contains("password"), c.hasPassword);
        // Key, username and role make three fields, and a typed password the fourth. Checking the
        // size also catches fields that should not be sent.
        EXPECT_EQ(body.size(), c.hasPassword ? 4 : 3);
        if (c.hasPassword) {
            EXPECT_EQ(body.value("password").toString(), "AB1!efgh");
        }
    }
}

TEST_F(UsersServer, ExactlyOneListRequestAfterEachChange)
{
    UserManagementScreen screen;
    showAndWait(screen);
    // The first value picks the branch below and the second is the path expected for the change
    // itself. A deletion carries the key, here k7, in its path.
    struct Change { const char* slot; QString path; } changes[] = {
        {"add", "/identity/create_user"}, {"edit", "/identity/update_user"}, {"delete", "/identity/delete_user_by_key/k7"}};
    for (const Change& c : changes) {
        main.clearRequests();
        if (QByteArray(c.slot) == "add")
            QMetaObject::invokeMethod(&screen, "slotAddUser", Q_ARG(QString, "new_user1"), Q_ARG(QString, "AB1!efgh"),
                                      Q_ARG(QString, "User"));
        else if (QByteArray(c.slot) == "edit")
            QMetaObject::invokeMethod(&screen, "slotEditUser", Q_ARG(QString, "k7"), Q_ARG(QString, "seventh_user"),
                                      Q_ARG(QString, ""), Q_ARG(QString, "User"));
        else
            QMetaObject::invokeMethod(&screen, "slotDeleteUser", Q_ARG(QString, "k7"));
        ASSERT_TRUE(main.waitForRequests(2));
        // waitForRequests(2) is satisfied by the second request. The extra time lets a superfluous
        // third one arrive, so that the exact counts below mean something.
        spinEvents(150);
        EXPECT_EQ(main.requests().at(0).path, c.path);
        EXPECT_EQ(countPath("/identity/get_users"), 1) << c.slot;
        EXPECT_EQ(main.requestCount(), 2);
    }

    // A refused change fetches nothing.
    main.clearRequests();
    main.setReply("/identity/create_user", R"({"result":"failed","error":"exists"})");
    QSignalSpy locks(&screen, &UserManagementScreen::signalRequestLockScreen);
    QMetaObject::invokeMethod(&screen, "slotAddUser", Q_ARG(QString, "new_user1"), Q_ARG(QString, "AB1!efgh"),
                              Q_ARG(QString, "User"));
    // With no list request to wait for, the unlock signal marks the end of the refused change.
    ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
    spinEvents(150);
    EXPECT_EQ(main.requestCount(), 1);
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
}

TEST_F(UsersServer, AddBodyHoldsTheThreeTexts)
{
    UserManagementScreen screen;
    showAndWait(screen);
    main.clearRequests();
    QMetaObject::invokeMethod(&screen, "slotAddUser", Q_ARG(QString, "new_user1"), Q_ARG(QString, "AB1!efgh"),
                              Q_ARG(QString, "Administrator"));
    // One request is enough here because just the creation is examined, not the list request after
    // it.
    ASSERT_TRUE(main.waitForRequests(1));
    const auto request = main.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.size(), 3);
    EXPECT_EQ(body.value("username").toString(), "new_user1");
    EXPECT_EQ(body.value("password").toString(), "AB1!efgh");
    EXPECT_EQ(body.value("role").toString(), "Administrator");
}

TEST_F(UsersServer, ShowingTwiceAsksTwiceFromAnEmptyTable)
{
    UserManagementScreen screen;
    showAndWait(screen);
    screen.hide();
    screen.show();
    // Checked before events are processed, so the rows were removed by showing the screen and not
    // by the new reply.
    EXPECT_EQ(screen.model()->rowCount(), 0);
    ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 3; }));
    // Nothing was cleared in between, so the count covers both showings.
    EXPECT_EQ(countPath("/identity/get_users"), 2);
}

TEST_F(UsersServer, EditButtonOpensTheDialogForThatUser)
{
    UserManagementScreen screen;
    showAndWait(screen);
    // Attached after the first load, so the pair checked below belongs to the dialog alone.
    QSignalSpy locks(&screen, &UserManagementScreen::signalRequestLockScreen);
    QString name, title;
    int role = -1;
    // The dialog runs inside the emit below, so the code that reads and closes it must be
    // registered first. Starting role at -1 shows that the value really came from the dialog.
    whenShown(screen.userDialog(), [&] {
        name = screen.userDialog()->userNameField()->text();
        title = screen.userDialog()->titleLabel()->text();
        role = screen.userDialog()->roleBox()->currentIndex();
        screen.userDialog()->close();
    });
    emit screen.table()->editButtonPressed("k5");
    EXPECT_EQ(name, "fifth_user");
    EXPECT_EQ(title, "Edit User");
    EXPECT_EQ(role, 1); // neither "Administrator" nor "User" selects "User"
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
}

// A server that takes the request and never answers: the screen still unlocks.
TEST_F(UsersServer, UnansweredRequestsUnlockTheScreenAfterTheTimeOut)
{
    // The number also appears in the expected message, so both have to change together. It must
    // stay below the time that waitFor() allows by default.
    const ScopedHttpTimeout timeout("1.5");
    const std::string timedOut = "The server did not answer within 1.5 seconds.";

    main.setReply("/identity/get_users", testserver::CannedReply::never());
    UserManagementScreen screen;
    QSignalSpy locks(&screen, &UserManagementScreen::signalRequestLockScreen);
    QSignalSpy notes(&screen, QOverload<QString, bool, int, QString>::of(&UserManagementScreen::signalDisplayNotification));
    screen.show();
    ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    EXPECT_EQ(notes.last().at(0).toString().toStdString(), timedOut);

    // Adding a user, whose answer never comes either.
    main.setReply("/identity/create_user", testserver::CannedReply::never());
    // Emptying the spy makes the next two signals those of the added user.
    locks.clear();
    QMetaObject::invokeMethod(&screen, "slotAddUser", Q_ARG(QString, "new_user1"), Q_ARG(QString, "AB1!efgh"),
                              Q_ARG(QString, "User"));
    ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    EXPECT_EQ(notes.last().at(0).toString().toStdString(), timedOut);
    // The request that timed out is not sent a second time.
    EXPECT_EQ(countPath("/identity/create_user"), 1);
}
