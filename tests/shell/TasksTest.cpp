/*
 * Checks the task list from the text of a single cell up to the whole screen. The first tests feed
 * a model by hand, then place it in a table to check clicks and column widths. The TasksServer
 * tests run a TaskScreen against a local server with canned replies: showing the screen sends the
 * list request, and the reply fills the model or brings up a notice. Replies and signal spies have
 * to be in place before the show or click that starts a request. LoginState and hasActiveTasks are
 * globals shared by the tests, so the fixture sets them anew for each of its tests.
 */
#include "shell/TaskScreen.h"

#include "tests/server/HttpTestSupport.h"
#include "tests/widgets/DialogTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QJsonDocument>
#include <QLocale>
#include <QScrollBar>
#include <QTest>

using oxel_gui::TaskModel;
using oxel_train_gui::TaskScreen;

namespace {

// Fills just the fields that the progress and start time texts depend on. Tests that need an id, a
// key or an owner set those on the returned task.
Http::DtoPendingTask task(int percentage, const std::string& modelType, const std::string& start = {})
{
    Http::DtoPendingTask t;
    t.percentage = percentage;
    t.model_type = modelType;
    t.start_date = start;
    return t;
}

// Builds a successful reply with one running task per owner, in the given order. Ids count from 1
// and go into the keys, so {"me", "other"} gives task-1 owned by me and task-2 owned by other.
// Owners are pasted in unescaped and must not contain quotes or backslashes.
QByteArray taskList(std::initializer_list<const char*> owners)
{
    QByteArray items;
    int id = 1;
    for (const char* owner : owners) {
        // The comma goes before each item but the first, as JSON allows none after the last one.
        if (!items.isEmpty())
            items += ",";
        items += QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"key":"task-)" + QByteArray::number(id) +
                 R"(","type":"train","user_key":")" + owner +
                 R"(","model_type":"detection","model_arch":"OxelNet","status":"running","percentage":45,"start_date":"2024-12-01T17:05:09"})";
        ++id;
    }
    return R"({"result":"succeed","content":[)" + items + "]}";
}

// Signs in as the plain user "me", so that a task of "me" is the user's own and a task of "other"
// is not.
class TasksServer : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        LoginState.token = "token-1";
        LoginState.user_key = "me";
        // The permission test changes the role, so it has to be set again for each test.
        LoginState.role = "User";
        // Starts as true so that a test can see whether a reply cleared it: an empty list does, a
        // failed request does not.
        hasActiveTasks = true;
    }

    // Compares the path exactly. The query is kept apart from it, so the list request counts
    // although it also carries with_percentage.
    int countPath(const QString& path) const
    {
        int n = 0;
        for (const auto& r : main.requests())
            if (r.path == path)
                ++n;
        return n;
    }
};

} // namespace

// For the type "genai" the text shows one less than the reported percentage: 45 gives 44 %, and 1
// gives 0 and therefore dashes. The type is compared with its case, so "GenAI" keeps its 45. Zero
// and negative values give dashes too.
TEST(TasksModel, ProgressTexts)
{
    // The leading spaces are part of the text: 13 before the dashes, but 12 before a number.
    const QString dashes = QString(13, ' ') + "--";
    struct Case { int percentage; const char* modelType; QString expected; } cases[] = {
        {45, "genai", QString(12, ' ') + "44 %"},
        {1, "genai", dashes},
        {-1, "detection", dashes},
        {0, "detection", dashes},
        {45, "GenAI", QString(12, ' ') + "45 %"},
        {100, "classification", QString(12, ' ') + "100 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskModel::progressText(task(c.percentage, c.modelType)), c.expected) << c.percentage << c.modelType;
}

// The day and the hour lose a leading zero while minutes and seconds keep theirs, and fractions of
// a second are dropped. Empty or unreadable input gives an empty text instead of a made-up date.
TEST(TasksModel, StartTimesUnderAPinnedLocale)
{
    // A default-constructed QLocale takes the default of this moment, so it must be created before
    // setDefault changes that. The default holds for the whole process and would otherwise leak
    // into later tests.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(TaskModel::startTimeText("2024-12-01T17:05:09"), "Dec 1,2024 17:05:09");
    EXPECT_EQ(TaskModel::startTimeText("2024-03-05T09:07:03"), "Mar 5,2024 9:07:03");
    EXPECT_EQ(TaskModel::startTimeText("2024-03-05T09:07:03.250"), "Mar 5,2024 9:07:03");
    EXPECT_EQ(TaskModel::startTimeText(""), "");
    EXPECT_EQ(TaskModel::startTimeText("yesterday"), "");
    QLocale::setDefault(old);
}

TEST(TasksModel, RolesAndRowsOutsideTheList)
{
    TaskModel model;
    Http::DtoPendingTask t = task(45, "detection", "2024-12-01T17:05:09");
    t.id = 7;
    t.key = "k7";
    t.user_key = "owner";
    t.type = "train";
    model.addTask(t);
    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_EQ(model.data(model.index(0, 2)).toInt(), 7);
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "train");
    // The key has no column text checked here; it travels under Qt::UserRole, next to what the
    // cell displays.
    EXPECT_EQ(model.data(model.index(0, 5), Qt::UserRole).toString(), "k7");
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isNull());
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::DecorationRole).isValid());
    EXPECT_EQ(model.headerData(8, Qt::Horizontal).toString(), "START TIME (UTC)");
    EXPECT_FALSE(model.headerData(8, Qt::Vertical).isValid());
    EXPECT_EQ(model.taskKey(0), "k7");
    EXPECT_EQ(model.taskUserKey(0), "owner");
    // Row 1 is one past the single task and row -1 lies before it. Both must give an empty string
    // and not reach outside the list.
    EXPECT_EQ(model.taskKey(1), "");
    EXPECT_EQ(model.taskUserKey(-1), "");
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

// Sends three clicks that must do nothing before the one that counts, so a report caused by a
// wrong click cannot be mistaken for the right one.
TEST(TasksTable, OnlyALeftClickOnTheAbortButtonReports)
{
    QWidget host;
    host.resize(1600, 600);
    auto* table = new oxel_gui::TaskTableView(&host);
    // The table owns the model and the host owns the table, so both go away with the host at the
    // end of the test.
    auto* model = new TaskModel(table);
    Http::DtoPendingTask t = task(10, "detection");
    t.key = "the-key";
    model->addTask(t);
    table->setModel(model);
    table->resize(1600, 400);
    host.show();
    // The header takes its column widths from a short timer; wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->horizontalHeader()->sectionResizeMode(0) == QHeaderView::Fixed; }, 5000));
    // Handles events still queued after the header's change, so the rectangles read below are the
    // final ones.
    QCoreApplication::processEvents();
    QSignalSpy spy(table, &oxel_gui::TaskTableView::abortButtonPressedIndex);
    QSignalSpy keys(table->abortDelegate(), &oxel_gui::TaskAbortDelegate::abortButtonPressed);
    // visualRect answers in viewport coordinates, which is why the clicks go to the viewport and
    // not to the table.
    const QRect cell = table->visualRect(model->index(0, 9));
    const QRect button = oxel_gui::TaskAbortDelegate::buttonRect(cell);
    // In turn: the wrong mouse button on the Abort button, the left button beside it but in the
    // same cell, and the left button in another column.
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, button.center());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(0, 4)).center());
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QModelIndex>().row(), 0);
    // One click is reported twice: the table's signal carries the index, the delegate's signal the
    // task key.
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).toString(), "the-key");
    EXPECT_EQ(table->horizontalHeader()->sectionSize(9), 160);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(8), QHeaderView::Stretch);
}

// The table of a 1366, 1600 and 1920 px wide window: the start time and the
// Abort buttons stay in view; only a wide table has the full column widths.
TEST(TasksTable, NarrowTablesKeepTheLastColumnInView)
{
    // The -1 stands for column 8, which stretches and has no fixed width. The other nine add up to
    // 1438. A 1920 px window gives a table of 1780, leaving about 340 for column 8; a 1600 px
    // window gives 1460, leaving about 22, far below the 180 demanded, so other columns have to
    // shrink.
    const int fullWidths[10] = {28, 100, 200, 150, 200, 200, 200, 200, -1, 160};
    for (int windowWidth : {1366, 1600, 1920}) {
        SCOPED_TRACE(windowWidth);
        QWidget host;
        host.resize(windowWidth, 900);
        auto* table = new oxel_gui::TaskTableView(&host);
        auto* model = new TaskModel(table);
        for (int i = 0; i < 3; ++i)
            model->addTask(task(10, "detection", "2024-12-31T23:59:59"));
        table->setModel(model);
        table->resize(windowWidth - 76 - 64, 600); // screen width, less the screen's margins
        host.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->horizontalHeader()->sectionResizeMode(0) == QHeaderView::Fixed; }, 5000));
        QCoreApplication::processEvents();

        QHeaderView* header = table->horizontalHeader();
        // The viewport is measured, not the table, because the frame takes some of the table's
        // width.
        const int room = table->viewport()->width();
        // A scroll range of zero means that no column lies outside the view.
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(header->sectionViewportPosition(9) + header->sectionSize(9), room);
        EXPECT_EQ(header->sectionSize(9), 160);
        EXPECT_GE(header->sectionSize(8), 180);
        const QRect abort = oxel_gui::TaskAbortDelegate::buttonRect(table->visualRect(model->index(0, 9)));
        EXPECT_TRUE(table->viewport()->rect().contains(abort));
        for (int c = 0; c < 10; ++c) {
            if (c == 8)
                continue;
            // Only the widest table must reach the full widths. In the narrower ones they are
            // upper limits: a column may shrink but not grow beyond them.
            if (windowWidth == 1920) {
                EXPECT_EQ(header->sectionSize(c), fullWidths[c]) << c;
            } else {
                EXPECT_LE(header->sectionSize(c), fullWidths[c]) << c;
            }
        }
    }
}

TEST_F(TasksServer, AnEmptyListClearsTheFlagAndShowsTheNotice)
{
    main.setReply("/raroder/get_pending_tasks", R"({"result":"succeed","content":[]})");
    TaskScreen screen;
    QSignalSpy locks(&screen, &TaskScreen::signalRequestLockScreen);
    // The signal is overloaded, so QOverload picks the form with four arguments. The checks read
    // them by position: 0 is the text, 2 the number.
    QSignalSpy notes(&screen, QOverload<QString, bool, int, QString>::of(&TaskScreen::signalDisplayNotification));
    screen.show();
    // One lock when the request starts and one release when the reply has been handled.
    ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    EXPECT_FALSE(hasActiveTasks);
    EXPECT_TRUE(screen.placeholder()->isVisible());
    EXPECT_EQ(screen.placeholder()->titleLabel()->text(), "There are no active tasks");
    EXPECT_EQ(screen.model()->rowCount(), 0);
    ASSERT_EQ(notes.count(), 2);
    EXPECT_EQ(notes.at(0).at(0).toString(), "Getting tasks...");
    EXPECT_EQ(notes.at(0).at(2).toInt(), -1);
    EXPECT_EQ(notes.at(1).at(2).toInt(), 10);
    const auto request = main.lastRequest();
    // The token is sent as the bare header value, with no scheme word before it.
    EXPECT_EQ(request.query, "with_percentage=true");
    EXPECT_EQ(request.header("authorization"), "token-1");
}

TEST_F(TasksServer, TasksHideTheNoticeAndKeepTheFlag)
{
    main.setReply("/raroder/get_pending_tasks", taskList({"me", "other"}));
    TaskScreen screen;
    QSignalSpy locks(&screen, &TaskScreen::signalRequestLockScreen);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 2; }));
    EXPECT_TRUE(hasActiveTasks);
    EXPECT_FALSE(screen.placeholder()->isVisible());
    EXPECT_EQ(screen.model()->taskKey(1), "task-2");
}

// Runs all cases on one screen and one list, where row 0 belongs to "me" and row 1 to "other". A
// refused abort ends with a notice and sends nothing; an allowed one goes to the server, shows the
// popup and then loads the list again.
TEST_F(TasksServer, AbortPermissionsAndTheRefreshAfterThePopup)
{
    main.setReply("/raroder/get_pending_tasks", taskList({"me", "other"}));
    TaskScreen screen;
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 2; }));

    struct Case { const char* role; int row; bool allowed; } cases[] = {
        {"administrator", 1, false}, // the role is compared exactly
        {"User", 1, false},
        {"User", 0, true},           // the owner, whatever the role
        {"Administrator", 1, true},
    };
    for (const Case& c : cases) {
        LoginState.role = c.role;
        // Drops the requests of the case before, since the checks below expect none at all or read
        // them from index 0.
        main.clearRequests();
        QSignalSpy notes(&screen, QOverload<QString, bool, int, QString>::of(&TaskScreen::signalDisplayNotification));
        QSignalSpy locks(&screen, &TaskScreen::signalRequestLockScreen);
        bool popupShown = false;
        // The handler must be waiting before the abort starts. Row 0 leaves the popup by its done
        // button and row 1 by its close button, as both ways have to lead to the refresh.
        if (c.allowed)
            whenShown(screen.abortPopup(), [&] {
                popupShown = true;
                clickChild(screen.abortPopup(), c.row == 0 ? "doneButton" : "closeButton");
            });
        // Emits the table's signal by name. Sender and receiver share a thread, so the call is
        // direct and the permission check has already run when it returns.
        QMetaObject::invokeMethod(screen.table(), "abortButtonPressedIndex",
                                  Q_ARG(QModelIndex, screen.model()->index(c.row, 9)));
        if (!c.allowed) {
            ASSERT_EQ(notes.count(), 1) << c.role;
            EXPECT_EQ(notes.at(0).at(0).toString(), "You don't have the permission to abort this task");
            EXPECT_EQ(notes.at(0).at(2).toInt(), 2000);
            // Gives a request sent by mistake time to arrive before the count is compared with
            // zero.
            spinEvents(50);
            EXPECT_EQ(main.requestCount(), 0) << c.role;
            continue;
        }
        // The notice waits for the server's answer to the abort.
        EXPECT_FALSE(popupShown);
        ASSERT_TRUE(waitFor([&] { return popupShown; }));
        ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 2; }));
        ASSERT_TRUE(main.waitForRequests(2));
        const auto requests = main.requests();
        EXPECT_EQ(requests.at(0).path, "/raroder/abort_task/" + screen.model()->taskKey(c.row));
        EXPECT_EQ(requests.at(1).path, "/raroder/get_pending_tasks");
        // Abort lock, refresh lock, the popup's release, then the reply's release.
        ASSERT_TRUE(waitFor([&] { return locks.count() == 4; }));
        EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, true, false, false}));
    }
}

// The server turns down an abort that the screen itself allowed. Its error text becomes the
// notice, the popup stays away and the list is not loaded again, so there is just one lock and one
// release.
TEST_F(TasksServer, ARefusedAbortShowsTheServerTextAndNoAbortNotice)
{
    main.setReply("/raroder/get_pending_tasks", taskList({"me"}));
    TaskScreen screen;
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 1; }));
    // Set after the list has loaded, because the path contains the key of the loaded row.
    main.setReply("/raroder/abort_task/" + screen.model()->taskKey(0), R"({"error":"task is not yours"})", 403);
    QSignalSpy locks(&screen, &TaskScreen::signalRequestLockScreen);
    QSignalSpy notes(&screen, QOverload<QString, bool, int, QString>::of(&TaskScreen::signalDisplayNotification));
    bool popupShown = false;
    // Would note and close a popup that appears against expectation, so the check below can report
    // it.
    whenShown(screen.abortPopup(), [&] {
        popupShown = true;
        screen.abortPopup()->close();
    });
    QMetaObject::invokeMethod(screen.table(), "abortButtonPressedIndex", Q_ARG(QModelIndex, screen.model()->index(0, 9)));
    ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(), "task is not yours");
    // A popup might come late, after the lock is released, so events run a little longer before
    // the check.
    spinEvents(200);
    EXPECT_FALSE(popupShown);
    EXPECT_FALSE(screen.abortPopup()->isVisible());
}

TEST_F(TasksServer, AFailedListShowsTheServerTextAndUnlocks)
{
    main.setReply("/raroder/get_pending_tasks", R"({"error":"trainer is down"})", 500);
    TaskScreen screen;
    QSignalSpy locks(&screen, &TaskScreen::signalRequestLockScreen);
    QSignalSpy notes(&screen, QOverload<QString, bool, int, QString>::of(&TaskScreen::signalDisplayNotification));
    screen.show();
    ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    // The last notice is read because the request announces itself with one of its own first.
    EXPECT_EQ(notes.last().at(0).toString(), "trainer is down");
    EXPECT_EQ(notes.last().at(2).toInt(), 2000);
    // A failure says nothing about whether tasks exist, so the flag keeps its value.
    EXPECT_TRUE(hasActiveTasks);
}

TEST_F(TasksServer, RefreshButtonAsksAgain)
{
    main.setReply("/raroder/get_pending_tasks", taskList({"me"}));
    TaskScreen screen;
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 1; }));
    QTest::mouseClick(screen.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(screen.model()->rowCount(), 0); // emptied while the request runs
    ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 1; }));
    // One request came from showing the screen and one from the button.
    EXPECT_EQ(countPath("/raroder/get_pending_tasks"), 2);
}

TEST_F(TasksServer, AnUnansweredListUnlocksAfterTheTimeOut)
{
    // Shortens the limit before the screen sends anything. The same 1.5 turns up in the notice
    // checked below.
    const ScopedHttpTimeout timeout("1.5");
    main.setReply("/raroder/get_pending_tasks", testserver::CannedReply::never());
    TaskScreen screen;
    QSignalSpy locks(&screen, &TaskScreen::signalRequestLockScreen);
    QSignalSpy notes(&screen, QOverload<QString, bool, int, QString>::of(&TaskScreen::signalDisplayNotification));
    screen.show();
    ASSERT_TRUE(waitFor([&] { return locks.count() == 2; }));
    EXPECT_EQ(lockStates(locks), (std::vector<bool>{true, false}));
    EXPECT_EQ(notes.last().at(0).toString(), "The server did not answer within 1.5 seconds.");
    // The screen does not try again by itself after the time-out; the next request needs the
    // button.
    EXPECT_EQ(countPath("/raroder/get_pending_tasks"), 1);

    // The next try, with a server that answers, fills the list.
    main.setReply("/raroder/get_pending_tasks", taskList({"me"}));
    QTest::mouseClick(screen.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen.model()->rowCount() == 1; }));
}
