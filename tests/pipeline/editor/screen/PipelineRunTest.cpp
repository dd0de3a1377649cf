// Running a pipeline against the test main server and the loopback RabbitMQ.
#include "tests/support/ThreadCpuTime.h"
#include "tests/server/AmqpTestPublisher.h"
#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"

#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "datasets/formats/ActiveSession.h"
#include "models/PredictionContext.h"
#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/JsonRead.h"
#include "server/Mbroker.h"
#include "server/RemoteLists.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/PipelineRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "widgets/wxButtons.h"
#include "widgets/wxInformationDialog.h"

#include <QPointer>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

using oxel_train_gui::PipelineScreen;

namespace {

// y is fixed at 0, so the nodes of a graph lie in one row and differ in x alone.
QJsonObject node(int id, const QJsonObject& data, double x)
{
    return QJsonObject{{"id", id}, {"internal-data", data}, {"position", QJsonObject{{"x", x}, {"y", 0}}}};
}

// Joins port 0 of one node to port 0 of another. The receiving node's id goes under the key
// spelled "intNodeId", next to "inPortIndex".
QJsonObject link(int out, int in)
{
    return QJsonObject{{"outNodeId", out}, {"outPortIndex", 0}, {"intNodeId", in}, {"inPortIndex", 0}};
}

// Source -> Output Imageset, or Source -> End Branch without an output.
std::string graph(const std::string& sourceKey, const QString& outputName, bool gallerySave = true)
{
    // The source is named by key, not by name. Tests pass the fixture's source.key, which SetUp
    // stores both in the local database and in remoteImagesets.
    const QJsonObject source{{"model-name", "SourceImagesetModel"}, {"type", 0},
                             {"imageset-key", QString::fromStdString(sourceKey)}};
    // The choice hangs on isNull, not isEmpty: a default QString() gives the end branch, while an
    // empty but non-null text would still give an output imageset with an empty name.
    const QJsonObject second = outputName.isNull()
        ? QJsonObject{{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", "b"}}
        : QJsonObject{{"model-name", "TargetImagesetModel"}, {"type", 1}, {"imageset-name", outputName},
                      {"gallery-save", gallerySave}};
    // The node ids 0 and 1 must match the link's two ends. The second node stands 300 to the right
    // of the first.
    const QJsonObject doc{{"nodes", QJsonArray{node(0, source, 0), node(1, second, 300)}},
                          {"connections", QJsonArray{link(0, 1)}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString();
}

// The content is pasted in as it is, so it must already be valid JSON: an object, an array or a
// quoted string.
QByteArray succeed(const QByteArray& content)
{
    return R"({"result":"succeed","content":)" + content + "}";
}

// The JSON is joined by hand with nothing escaped, so the keys and the status must hold no quotes
// or backslashes. The status is free text, which lets a test send one that is no known verdict.
std::string finished(const std::string& user, const std::string& task, const char* status)
{
    return quoted("{\"user_key\":\"" + user + "\",\"train_key\":\"" + task + "\",\"status\":\"" + status + "\"}");
}

// The percent travels in the "epoch" field: 50 is read back as a taskProgress() of 0.5. The bare
// NaN is not legal in strict JSON, so each test that waits for progress also shows that the
// receiver copes with it.
std::string progress(const std::string& user, const std::string& task, int percent)
{
    return quoted("{\"user_key\":\"" + user + "\",\"train_key\":\"" + task + "\",\"epoch\":" + std::to_string(percent)
                  + ",\"train_loss\":NaN}");
}

} // namespace

// Holds what a run needs on both sides: a local database with one session and one source imageset,
// the HTTP replies, and a publisher that plays the trainer on the broker. A test sets its replies,
// calls open(), then run(), and acts inside the body while the execute dialog is up. The fixture
// shares its name with oxel_train_gui::PipelineRun, so the class under test has to be written with
// its namespace here.
class PipelineRun : public HttpFixture
{
protected:
    // The order matters: the database must be open before rows are inserted, the session must have
    // its id and key before the imageset refers to it, and the imageset must have its id before
    // the images do.
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        ensureSessionsFolder();
        LoginState.token = "tok-1";
        // Finish and progress messages are published under this key, so a new one for each test
        // keeps a message meant for an earlier test's user from being addressed to this one.
        LoginState.user_key = newKey();
        // No task of an earlier test is followed.
        endTasksOfTheUser();
        // This is a global that the region test expects to become "pipeline". A value left by an
        // earlier test would let that check pass without the run having set it.
        predictionModelType.clear();
        useBroker(requiredEnv("OXEL_TEST_AMQP_PORT").toInt(), requiredEnv("OXEL_TEST_AMQP_USER"),
                  requiredEnv("OXEL_TEST_AMQP_PASSWORD"));

        SessionRecord s(0, newKey(), "Run session", "Local", "Editor");
        // The id is known only after the insert, so the member copy is taken afterwards.
        s.id = insertSession(&s);
        session = s;
        setActiveSession(session.key, session.name);
        std::unique_ptr<ImagesetRecord> set(insertImageset("parts", session.key));
        source = *set;
        // The names differ in their extensions on purpose of the comparison test: "b.tar.jpg" must
        // be sent as "jpg", and "noext" as an empty extension.
        for (const char* name : {"a.png", "b.tar.jpg", "noext"}) {
            ImageRecord image(0, newKey(), name, std::string("h-") + name, "p", "t", source.id, 2, 64, 32, 3);
            insertImage(&image);
            // Kept in insertion order, which is also the id order that the comparison body is
            // checked against.
            imageKeys.push_back(image.key);
        }
        // The list is made with one blank entry, which is then filled in through front(), so the
        // source is the sole imageset known as remote. The guard test adds a second one to provoke
        // a name clash.
        storeRemoteImagesets({Http::DtoImageset{}});
        remoteImagesets.front().key = source.key;
        remoteImagesets.front().name = source.name;

        // Closes the editor's notices, never the execute dialog.
        m_modals.setInterval(5);
        // A notice runs its own nested event loop and would block the click that opened it. This
        // timer still fires inside that loop and accepts the two notice types. Another modal
        // widget matches neither cast and is left alone.
        QObject::connect(&m_modals, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* info = qobject_cast<oxel_gui::dialogInfo*>(modal))
                info->accept();
            else if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->accept();
        });
        m_modals.start();
    }
    // The screen goes first, while the database, the session and the server it may still use
    // exist. The base fixture is torn down last, mirroring SetUp.
    void TearDown() override
    {
        screen.reset();
        clearActiveSession();
        remoteImagesets.clear();
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    // Points both ends at one broker: the port setting and the environment variables are for the
    // screen's client, the publisher is the test's own connection. Call it before open() when a
    // run should use another broker, and again after a broker restart, since it also replaces the
    // publisher.
    void useBroker(int port, const QString& user, const QString& password)
    {
        g_settings.mbroker_port = port;
        qputenv("OXEL_BROKER_USER", user.toUtf8());
        qputenv("OXEL_BROKER_PASSWORD", password.toUtf8());
        publisher = std::make_unique<TestPublisher>("127.0.0.1", port, user, password);
    }

    // The screen with the pipeline open in the editor.
    PipelineRecord open(const std::string& graphText, bool executed = false)
    {
        // The insert takes just a name, a purpose and the session, so the graph and the executed
        // flag are written by a second step. Both must be in the database before the editor opens
        // the pipeline by its key.
        std::unique_ptr<PipelineRecord> p(insertPipeline("Runner", "purpose", session.key));
        p->pipeline_data = graphText;
        p->executed = executed;
        updatePipeline(p.get());
        // The screen has no parent, so the unique_ptr is its sole owner. The callback takes the
        // place of a real download and records the requested imageset key in the downloaded list.
        screen = std::make_unique<PipelineScreen>(
            nullptr, [this](QWidget*, const std::string& key) { downloaded.push_back(key); });
        screen->resize(1600, 1000);
        // Polling the queue each 150 ms lets tests see several answers quickly. Tests that depend
        // on the tick length set their own value after open().
        runOf(screen)->queuePollTimer()->setInterval(150);
        // The signal is overloaded, so the wanted form must be picked. The argument order matters
        // to the helpers below: index 0 is the text and index 2 the duration.
        notices = std::make_unique<QSignalSpy>(
            screen.get(), qOverload<QString, bool, int, QString>(&PipelineScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalRequestLockScreen);
        predictions = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalGoToPredictionScreen);
        editorOf(screen)->slotShowNodeEditor(p->key);
        // Opening the pipeline may itself show notices or ask for the lock. Clearing here, after
        // the editor slot, makes the spies count from the run onwards.
        notices->clear();
        locks->clear();
        return *p;
    }

    // Clicks "Run Pipeline". Without a body, for runs that end before the
    // task is submitted. With one, waits for the execute dialog and runs the
    // body while it is up (inside the run's own nested loop); answers
    // whether it ran.
    bool run(const std::function<void()>& body = {})
    {
        // The guards and a failed comparison end the run before the click returns, so the dialog
        // should be hidden by now. The answer is therefore false for the expected early end, and
        // true would mean the run is still going.
        if (!body) {
            screen->findChild<QPushButton*>(QStringLiteral("runPipelineButton"))->click();
            return runOf(screen)->executionProgressDialog()->isVisible();
        }
        // The click blocks while the dialog is up, so the body cannot simply follow it. A timer
        // polls from within the run's own loop and starts the body at the first tick that finds
        // the dialog visible.
        bool ran = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (ran || !runOf(screen)->executionProgressDialog()->isVisible())
                return;
            // Set before the body is called, because the body spins the event loop itself.
            // Together with stopping the timer this keeps the body from being entered a second
            // time.
            ran = true;
            watch.stop();
            if (body)
                body();
            // A body that failed part-way must not leave the modal dialog
            // running, or the click below never returns. An abort keeps it
            // until the server answers.
            waitUntil([&] { return !runOf(screen)->executionProgressDialog()->isVisible(); }, 10000);
            // Reached when the dialog outlives the ten seconds of waiting. The test is marked as
            // failed, and the dialog is then forced shut so that the blocked click can return and
            // the remaining tests can run.
            if (runOf(screen)->executionProgressDialog()->isVisible()) {
                ADD_FAILURE() << "the execute dialog was still open after the test's steps";
                runOf(screen)->executionProgressDialog()->done(QDialog::Rejected);
            }
        });
        watch.start();
        screen->findChild<QPushButton*>(QStringLiteral("runPipelineButton"))->click();
        // When the click has blocked until the end of the run, this returns at once. Otherwise it
        // gives the dialog up to 20 seconds to appear. The timer and the captured locals live
        // until the function returns.
        waitUntil([&] { return ran; }, 20000);
        return ran;
    }

    // Looks through the notices since open() or the last clear, not just the newest, so a text
    // counts even if another notice has replaced it.
    bool noticeShown(const QString& text) const
    {
        for (const auto& n : *notices)
            if (n[0].toString() == text)
                return true;
        return false;
    }
    // Gives the duration of the first notice with this text. A text that was not shown gives 0,
    // which differs from the values the tests expect: 2000, 3000, 4000 and -1.
    int noticeDuration(const QString& text) const
    {
        for (const auto& n : *notices)
            if (n[0].toString() == text)
                return n[2].toInt();
        return 0;
    }
    // The last request decides: true, false reads as unlocked. With no request since open() the
    // window also counts as unlocked.
    bool locked() const { return !locks->isEmpty() && locks->last()[0].toBool(); }
    // Matches by prefix, because some paths end in a task key. Tests can ask for
    // "/raroder/abort_task" and then check the key at the end of the path. The order of arrival is
    // kept.
    QList<testserver::RecordedRequest> requestsTo(const QString& path) const
    {
        QList<testserver::RecordedRequest> out;
        for (const auto& r : main.requests())
            if (r.path.startsWith(path))
                out << r;
        return out;
    }
    // Reads the row afresh from the database instead of using the copy that open() returned, which
    // does not follow later changes. A missing row reads as not executed.
    bool executedNow(const std::string& key) const
    {
        std::unique_ptr<PipelineRecord> p(selectPipelineByKey(key));
        return p && p->executed;
    }
    // Waits until the run's broker consumes; until a test says otherwise the
    // server lists the task as running.
    void waitConsuming()
    {
        // A failing ASSERT leaves this helper but not the test body that called it. The wait must
        // come before the reply is set, since messages sent before the broker consumes could be
        // missed.
        ASSERT_TRUE(waitUntil([&] { return runOf(screen)->broker()->IsConsuming(); }, 20000));
        // The reply needs the task key, which exists only once the run has made it. A list without
        // the key would be taken for a task that is gone and would end the run with an unknown
        // outcome.
        main.setReply("/raroder/get_pending_tasks",
                      succeed(R"([{"key":")" + QByteArray::fromStdString(currentTaskKey) + R"("}])"));
    }
    // An empty task stands for the current run's key. Passing another key sends a message to the
    // same user about a task that is not this run's.
    void publishFinish(const char* status, const std::string& task = std::string())
    {
        ASSERT_TRUE(publisher->publish("oxel.finished.tasks", LoginState.user_key,
                                       finished(LoginState.user_key, task.empty() ? currentTaskKey : task, status)));
    }
    void publishProgress(int percent, const std::string& task = std::string())
    {
        ASSERT_TRUE(publisher->publish("oxel.iterations", LoginState.user_key,
                                       progress(LoginState.user_key, task.empty() ? currentTaskKey : task, percent)));
    }
    void abortFromDialog() { runOf(screen)->executionProgressDialog()->abortButton()->click(); }
    // Enough images that the comparison body takes a while to build.
    void addImages(int count)
    {
        // One transaction spans the whole loop, so thousands of rows are written with a single
        // commit at the end. The index in name and hash keeps the images distinct.
        LocalTransaction transaction;
        for (int i = 0; i < count; ++i) {
            ImageRecord image(0, newKey(), "many_" + std::to_string(i) + ".jpg", "h" + std::to_string(i), "p", "t",
                              source.id, 1, 640, 480, 3);
            insertImage(&image);
        }
        transaction.commit();
    }

public:
    SessionRecord session;
    ImagesetRecord source;
    // Keys of the images from SetUp alone; those made by addImages() are not recorded here.
    std::vector<std::string> imageKeys;
    std::unique_ptr<PipelineScreen> screen;
    // Made anew by each open() and tied to that screen. Calling a helper that reads them before
    // the first open() would dereference null.
    std::unique_ptr<QSignalSpy> notices, locks, predictions;
    std::unique_ptr<TestPublisher> publisher;
    // open() does not empty this list, so a test that opens more than one screen clears it itself.
    std::vector<std::string> downloaded;

private:
    QTimer m_modals;
};

// Each refusal must come from local state alone, shown by a request count of zero, and must leave
// the window unlocked.
TEST_F(PipelineRun, GuardsRefuseBeforeAnyRequest)
{
    // arrange runs after the pipeline is open and just before the click, so it brings about the
    // state the guard meets.
    struct Case
    {
        const char* name;
        std::function<void(PipelineRun&)> arrange;
        QString text;
    };
    const Case cases[] = {
        {"training", [](PipelineRun&) { jobInProgress = true; },
         "You cannot execute a pipeline during an active training."},
        {"task", [](PipelineRun&) { activeTaskRunning = true; },
         "There is an active task. \nTo execute the pipeline wait until the current task is finished."},
        {"name taken",
         [](PipelineRun& t) {
             // "out" is the output name in the graph opened below, so this entry makes the target
             // name clash.
             remoteImagesets.push_back(Http::DtoImageset{});
             remoteImagesets.back().name = "out";
             remoteImagesets.back().key = "k-out";
             (void)t;
         },
         "Target Imageset name already exists!"},
        {"not local",
         [](PipelineRun& t) {
             // The images go before the imageset whose id they carry. The source stays in
             // remoteImagesets, so it is missing on the local side alone. The rows are not put
             // back, so a case placed after this one would start without its source.
             std::unique_ptr<ImagesetRecord> gone(selectImagesetByKey(t.source.key));
             execSql("DELETE FROM images WHERE imageset_id = ?", {gone->id});
             execSql("DELETE FROM imagesets WHERE id = ?", {gone->id});
         },
         "Selected source imageset missing from local machine!\n             Download it first from the gallery!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened as already executed, so that a refusal which clears the flag can be told from one
        // that leaves it as it was.
        const PipelineRecord p = open(graph(source.key, "out"), true);
        c.arrange(*this);
        main.clearRequests();
        EXPECT_FALSE(run());
        EXPECT_TRUE(noticeShown(c.text)) << notices->size();
        EXPECT_EQ(noticeDuration(c.text), 2000);
        EXPECT_FALSE(locked());
        // A request sent late would still be caught: the loop gets 50 ms before the count is read.
        spinEvents(50);
        EXPECT_EQ(main.requestCount(), 0);
        // These flags are global and outlive the screen. Left set, they would make the next case
        // end at the wrong guard.
        jobInProgress = activeTaskRunning = false;
        // The two imageset refusals must have cleared the flag that open() stored as true. For the
        // other two cases nothing is claimed about it.
        if (c.text.startsWith("Target") || c.text.startsWith("Selected")) {
            EXPECT_FALSE(executedNow(p.key)) << "a refused run is not executed";
        }
        screen.reset();
        execSql("DELETE FROM pipelines", {});
    }
}

// Checks two things in one run: that a reported difference stops the run before the task is
// submitted, and what the comparison request contains.
TEST_F(PipelineRun, ModifiedSourceStopsAfterTheComparison)
{
    const PipelineRecord p = open(graph(source.key, "out"));
    // The reply is a success, but its "uploaded" list is not empty. That alone marks the source as
    // differing from the server's copy.
    main.setReply("/image/synch_imageset", succeed(R"({"uploaded":["x"],"deleted":[]})"));
    EXPECT_FALSE(run());
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Source imageset is modified locally. Synchronize it again from the gallery."); }));
    EXPECT_FALSE(locked());
    EXPECT_TRUE(requestsTo("/raroder/add_task").isEmpty());
    EXPECT_FALSE(executedNow(p.key));

    // The comparison body: the local imageset and its images in id order.
    const QJsonObject body = QJsonDocument::fromJson(requestsTo("/image/synch_imageset").front().body).object();
    EXPECT_EQ(body.value("key").toString().toStdString(), source.key);
    EXPECT_EQ(body.value("name").toString(), "parts");
    // The default of -1 makes a missing field fail, where a plain toInt() would give 0 and pass.
    EXPECT_EQ(body.value("usage_type").toInt(-1), 0);
    const QJsonArray images = body.value("images").toArray();
    ASSERT_EQ(images.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(images[i].toObject().value("key").toString().toStdString(), imageKeys[size_t(i)]) << i;
    // The extension is what follows the last dot, so "b.tar.jpg" gives "jpg" and not "tar.jpg".
    EXPECT_EQ(images[1].toObject().value("extension").toString(), "jpg");
    EXPECT_EQ(images[2].toObject().value("extension").toString(), "");
    const QJsonObject first = images[0].toObject();
    EXPECT_EQ(first.value("name").toString(), "a.png");
    EXPECT_EQ(first.value("hash").toString(), "h-a.png");
    // Width, height, channel and assign type were stored as 64, 32, 3 and 2. As they all differ,
    // two swapped fields would be noticed.
    EXPECT_EQ(first.value("width").toInt(), 64);
    EXPECT_EQ(first.value("height").toInt(), 32);
    EXPECT_EQ(first.value("channel").toInt(), 3);
    EXPECT_EQ(first.value("assign_type").toInt(), 2);
}

TEST_F(PipelineRun, AcceptedTaskIsMarkedExecutedAndAbortsWithTheReplyUnlocking)
{
    const PipelineRecord p = open(graph(source.key, "out"));
    bool markedWhileRunning = false;
    std::string key;
    EXPECT_TRUE(run([&] {
        ASSERT_TRUE(waitUntil([&] { return !requestsTo("/raroder/add_task").isEmpty(); }));
        // The flag must be in the database while the task is still running, which shows that
        // acceptance sets it and not the end of the run.
        ASSERT_TRUE(waitUntil([&] { return executedNow(p.key); }));
        // An ASSERT that fails inside the lambda leaves the lambda alone, so this flag tells the
        // outer test that the body got past its waits.
        markedWhileRunning = true;
        waitConsuming();
        EXPECT_TRUE(activeTaskRunning);
        // Saved now because the abort empties currentTaskKey, as checked further down, while the
        // request bodies are compared afterwards.
        key = currentTaskKey;
        abortFromDialog();
    }));
    EXPECT_TRUE(markedWhileRunning);
    const QJsonObject task = QJsonDocument::fromJson(requestsTo("/raroder/add_task").front().body).object();
    EXPECT_EQ(task.value("key").toString().toStdString(), key);
    EXPECT_EQ(task.value("operation_type").toString(), "pred");
    EXPECT_EQ(task.value("model_type").toString(), "pipeline");
    EXPECT_EQ(task.value("model_arch").toString(), "pipeline");
    EXPECT_EQ(task.value("imageset_key").toString().toStdString(), source.key);
    // The defaults here and below, "absent", -1 and true, differ from the expected values. A field
    // left out of the task therefore fails the check instead of passing as empty, zero or false.
    for (const char* empty : {"model_name", "model_key", "roi_group_key", "state_colors"})
        EXPECT_EQ(task.value(empty).toString("absent"), "") << empty;
    for (const char* zero : {"epoch", "res_x", "res_y"})
        EXPECT_EQ(task.value(zero).toInt(-1), 0) << zero;
    for (const char* zero : {"lr", "momentum", "weight_decay"})
        EXPECT_EQ(task.value(zero).toDouble(-1), 0.0) << zero;
    EXPECT_FALSE(task.value("stratified_splitting").toBool(true));
    // These two keys must not be in the body at all, unlike the fields above, which are sent with
    // empty or zero values.
    EXPECT_FALSE(task.contains("tile_use"));
    EXPECT_FALSE(task.contains("best_model_use"));
    const QJsonObject pipeline = task.value("pipeline").toObject();
    EXPECT_EQ(pipeline.value("name").toString(), "Runner");
    EXPECT_EQ(pipeline.value("nodes").toArray().size(), 2);

    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/raroder/abort_task").isEmpty(); }));
    EXPECT_TRUE(requestsTo("/raroder/abort_task").front().path.endsWith(QString::fromStdString(key)));
    // The lock is expected to end with the server's answer to the abort, so the test waits for it
    // instead of checking right after the click.
    ASSERT_TRUE(waitUntil([&] { return !locked(); }));
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_TRUE(currentTaskKey.empty()) << "the run's key went with it";
    EXPECT_FALSE(runOf(screen)->queuePollTimer()->isActive());
}

TEST_F(PipelineRun, RefusedTaskClosesTheDialogAndStopsFollowing)
{
    const PipelineRecord p = open(graph(source.key, "out"));
    main.setReply("/raroder/add_task", QByteArray(R"({"result":"failed","error":"no GPU left"})"));
    bool closed = false;
    EXPECT_TRUE(run([&] {
        // The body clicks nothing: the refusal itself must close the dialog. The result is stored
        // and checked outside.
        closed = waitUntil([&] { return !runOf(screen)->executionProgressDialog()->isVisible(); });
    }));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(noticeShown("no GPU left"));
    EXPECT_EQ(noticeDuration("no GPU left"), 3000);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(runOf(screen)->queuePollTimer()->isActive());
    EXPECT_FALSE(executedNow(p.key));
    EXPECT_FALSE(activeTaskRunning);
    // Polled, since the consumer may need some turns of the event loop to stop.
    EXPECT_TRUE(waitUntil([&] { return !runOf(screen)->broker()->IsConsuming(); }));
}

TEST_F(PipelineRun, OnlyThisTasksMessagesCountAndFailedAfterFullProgressIsAFailure)
{
    const PipelineRecord p = open(graph(source.key, QString()));
    EXPECT_TRUE(run([&] {
        waitConsuming();
        // Another task of the same user: its messages reach the same consumer, and only the task
        // key inside them can set them apart.
        const std::string other = newKey();
        publishProgress(40, other);
        publishFinish("Completed", other);
        // Nothing is expected to happen, so there is no condition to wait for. The half second
        // gives both foreign messages time to arrive and be wrongly counted.
        spinEvents(500);
        EXPECT_EQ(runOf(screen)->taskProgress(), 0.0);
        EXPECT_TRUE(runOf(screen)->executionProgressDialog()->isVisible());

        // Full progress alone does not end the run: it shows the notice about preparing results
        // and leaves the verdict to the finish message, which here says "Failed".
        publishProgress(100);
        ASSERT_TRUE(waitUntil([&] { return noticeShown("Preparing the results..."); }));
        EXPECT_EQ(runOf(screen)->taskProgress(), 1.0);
        publishFinish("Failed");
        // The run ends there: nothing is left to abort.
        ASSERT_TRUE(waitUntil([&] { return !runOf(screen)->executionProgressDialog()->isVisible(); }));
    }));
    EXPECT_TRUE(noticeShown("Pipeline execution failed in the server."));
    EXPECT_EQ(noticeDuration("Pipeline execution failed in the server."), 4000);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(runOf(screen)->queuePollTimer()->isActive());
    // Gives a wrongly sent abort or region request time to reach the server before both are
    // checked to be absent.
    spinEvents(300);
    EXPECT_TRUE(requestsTo("/raroder/abort_task").isEmpty());
    EXPECT_EQ(predictions->count(), 0);
    EXPECT_TRUE(requestsTo("/raroder/get_predicted_rois").isEmpty());
    EXPECT_FALSE(executedNow(p.key));
}

TEST_F(PipelineRun, AbortedNeverEndsAsSuccess)
{
    const PipelineRecord p = open(graph(source.key, QString()));
    EXPECT_TRUE(run([&] {
        waitConsuming();
        publishProgress(100);
        // Progress and finish travel in separate queues. Waiting for 1.0 makes sure the abort
        // verdict arrives after full progress, the case in which it could be mistaken for success.
        ASSERT_TRUE(waitUntil([&] { return runOf(screen)->taskProgress() == 1.0; }));
        publishFinish("Aborted");
        ASSERT_TRUE(waitUntil([&] { return noticeShown("Task aborted"); }));
    }));
    EXPECT_FALSE(locked());
    EXPECT_EQ(predictions->count(), 0);
    EXPECT_FALSE(executedNow(p.key));
}

TEST_F(PipelineRun, QueuePositionThenAGoneTaskHasAnUnknownOutcome)
{
    const PipelineRecord p = open(graph(source.key, QString()));
    EXPECT_TRUE(run([&] {
        waitConsuming();
        const QByteArray mine = QByteArray::fromStdString(currentTaskKey);
        // Two tasks stand before this one, so the label must say 2: the number is the position
        // counted from zero, not from one.
        main.setReply("/raroder/get_pending_tasks",
                      succeed(R"([{"key":"t1"},{"key":"t2"},{"key":")" + mine + R"("}])"));
        auto* status = runOf(screen)->executionProgressDialog()->statusLabel();
        ASSERT_TRUE(waitUntil([&] { return status->text() == "Your task in queue : 2"; }));
        // Now alone in the list at position 0, the task is shown as being executed and no longer
        // as queued.
        main.setReply("/raroder/get_pending_tasks", succeed(R"([{"key":")" + mine + R"("}])"));
        ASSERT_TRUE(waitUntil([&] { return status->text() == "Execution in progress"; }));
        publishProgress(50);
        ASSERT_TRUE(waitUntil([&] { return runOf(screen)->taskProgress() == 0.5; }));
        // The task has left the list and no finish message was sent. The progress of 0.5 gives no
        // verdict either, so the run must end without claiming success or failure.
        main.setReply("/raroder/get_pending_tasks", succeed(R"([{"key":"t1"}])"));
        ASSERT_TRUE(waitUntil([&] { return !runOf(screen)->executionProgressDialog()->isVisible(); }));
    }));
    const QString unknown =
        "Pipeline execution ended while the connection to the server was lost. Its outcome is unknown.";
    EXPECT_TRUE(noticeShown(unknown));
    EXPECT_FALSE(locked());
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_EQ(predictions->count(), 0);
    EXPECT_FALSE(executedNow(p.key));
}

TEST_F(PipelineRun, PredictedRegionsUpToTheLimitPerImage)
{
    // 300 regions on one image are still shown and 301 are refused, so the two rounds stand on
    // either side of the limit.
    for (const int perImage : {300, 301}) {
        SCOPED_TRACE(perImage);
        open(graph(source.key, QString()));
        QByteArray rois = "[";
        // The last five regions go to a second image. With 300 on "busy" the total is 305, which
        // must still pass, so a limit on the total would fail this round. With 301 the message
        // must name 301, not 306.
        for (int i = 0; i < perImage + 5; ++i) {
            if (i)
                rois += ",";
            rois += R"({"key":"r)" + QByteArray::number(i) + R"(","image_key":")" + (i < perImage ? "busy" : "calm")
                + R"("})";
        }
        std::string task;
        EXPECT_TRUE(run([&] {
            waitConsuming();
            task = currentTaskKey;
            // The path holds the task key, so the reply can be set only inside the body, and it
            // must be in place before the finish message makes the screen ask for the regions.
            main.setReply("/raroder/get_predicted_rois/" + QString::fromStdString(task), succeed(rois + "]"));
            publishFinish("Completed");
            ASSERT_TRUE(waitUntil([&] { return !runOf(screen)->executionProgressDialog()->isVisible(); }));
        }));
        ASSERT_TRUE(waitUntil([&] { return !requestsTo("/raroder/get_predicted_rois").isEmpty() && !locked(); }));
        EXPECT_TRUE(requestsTo("/raroder/get_predicted_rois").last().path.endsWith(QString::fromStdString(task)));
        spinEvents(100);
        // Both names are set in either round, even when the prediction screen is not opened
        // because of too many regions.
        EXPECT_EQ(predictionModelType, "pipeline");
        EXPECT_EQ(predictionName, "Runner");
        if (perImage == 300) {
            ASSERT_EQ(predictions->count(), 1);
            EXPECT_EQ(predictions->last()[0].value<std::string>(), task);
            EXPECT_EQ(predictions->last()[1].value<std::string>(), LoginState.user_key);
            EXPECT_EQ(predictions->last()[2].value<std::string>(), source.key);
        } else {
            EXPECT_EQ(predictions->count(), 0);
            const QString text = "Prediction has too many detections on a single image (301). \nTry adding an "
                                 "Output Imageset in the pipeline to see the reuslts..";
            EXPECT_TRUE(noticeShown(text));
            EXPECT_EQ(noticeDuration(text), 4000);
        }
        // The next round opens its own screen. Old requests must go too, or the wait for a region
        // request would be satisfied by this round's.
        screen.reset();
        main.clearRequests();
        execSql("DELETE FROM pipelines", {});
    }
}

// The completed run's regions are fetched under the run's own notice; a
// failure to fetch them is told and lets go of the window.
TEST_F(PipelineRun, RegionsFetchedUnderTheRunsNoticeAndTheirFailureIsTold)
{
    open(graph(source.key, QString()));
    std::string task;
    EXPECT_TRUE(run([&] {
        waitConsuming();
        task = currentTaskKey;
        // The failing answer comes in two pieces 300 ms apart. That gap keeps the request open
        // long enough to see the fetching notice and the lock before the error text replaces them.
        testserver::CannedReply failing = testserver::CannedReply::json(R"({"error":"no regions here"})", 500);
        failing.pieces = 2;
        failing.pieceGapMs = 300;
        main.setReply("/raroder/get_predicted_rois/" + QString::fromStdString(task), failing);
        publishFinish("Completed");
        ASSERT_TRUE(waitUntil([&] { return !runOf(screen)->executionProgressDialog()->isVisible(); }));
    }));
    ASSERT_TRUE(waitUntil([&] { return noticeShown("Getting the results..."); }));
    // A duration of -1 is used here for a notice that stays until something else replaces or hides
    // it.
    EXPECT_EQ(noticeDuration("Getting the results..."), -1);
    EXPECT_TRUE(locked());
    ASSERT_TRUE(waitUntil([&] { return noticeShown("The results of the run could not be fetched: no regions here"); }));
    EXPECT_FALSE(locked());
    EXPECT_EQ(predictions->count(), 0);
}

TEST_F(PipelineRun, OutputImagesetDownloadedByKeyTheLaterOfTwoNamesOrReportedMissing)
{
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        downloaded.clear();
        open(graph(source.key, "result"));
        // Two imagesets are called "result", and the one further back in the list, k2, must be
        // downloaded. "parts" lies between them as a name that must not match.
        const QByteArray sets = present
            ? QByteArray(R"([{"key":"k1","name":"result"},{"key":"k0","name":"parts"},{"key":"k2","name":"result"}])")
            : QByteArray(R"([{"key":"k9","name":"other"}])");
        main.setReply("/image/get_imagesets", succeed(sets));
        EXPECT_TRUE(run([&] {
            waitConsuming();
            publishProgress(100);
            // Two queues keep no order between them: the end goes after the
            // progress has arrived, as a trainer sends it.
            ASSERT_TRUE(waitUntil([&] { return runOf(screen)->taskProgress() == 1.0; }));
            // This status is neither "Completed" nor "Failed" nor "Aborted". Since full progress
            // came before it, the run must still count as successful and go on to its output.
            publishFinish("done, no verdict");
            ASSERT_TRUE(waitUntil([&] { return !runOf(screen)->executionProgressDialog()->isVisible(); }));
        }));
        ASSERT_TRUE(waitUntil([&] { return !requestsTo("/image/get_imagesets").isEmpty() && !locked(); }));
        spinEvents(100);
        if (present) {
            EXPECT_EQ(downloaded, std::vector<std::string>{"k2"});
        } else {
            EXPECT_TRUE(downloaded.empty());
            EXPECT_TRUE(noticeShown("The output imageset \"result\" was not found on the server."));
        }
        screen.reset();
        main.clearRequests();
        execSql("DELETE FROM pipelines", {});
        // Puts the list back to the source alone. A "result" left in remoteImagesets would make
        // the name guard refuse the second round before it starts.
        storeRemoteImagesets({Http::DtoImageset{}});
        remoteImagesets.front().key = source.key;
        remoteImagesets.front().name = source.name;
    }
}

TEST_F(PipelineRun, SyncResendBudgetIsPerRun)
{
    open(graph(source.key, "out"));
    main.setReply("/image/synch_imageset", QByteArray(R"({"result":"failed","error":"disk full"})"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Without this, the notice of the first round would satisfy the wait in the second at
        // once.
        notices->clear();
        EXPECT_FALSE(run());
        ASSERT_TRUE(waitUntil([&] { return noticeShown("disk full"); }, 20000));
        // Each run sends the comparison once and then ten more times: 11 requests after the first
        // round and 22 after the second. The resend count is back at 10, not 20, because it starts
        // again with each run.
        EXPECT_EQ(requestsTo("/image/synch_imageset").size(), 11 * round);
        EXPECT_EQ(runOf(screen)->syncResends(), 10);
        EXPECT_FALSE(locked());
    }
    EXPECT_TRUE(requestsTo("/raroder/add_task").isEmpty());
}

TEST_F(PipelineRun, OtherRequestsFailingDuringTheComparisonResendNothing)
{
    const PipelineRecord p = open(graph(source.key, "out"));
    // The comparison is left unanswered, which keeps the run in this phase and the dialog open
    // while the other two requests fail.
    main.setReply("/image/synch_imageset", testserver::CannedReply::never());
    main.setReply("/raroder/get_available_custom_nodes", QByteArray(R"({"result":"failed","error":"nodes down"})"));
    main.setReply("/image/get_imagesets", QByteArray(R"({"result":"failed","error":"list down"})"));
    EXPECT_TRUE(run([&] {
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/image/synch_imageset").size() == 1; }));
        // The custom-node list, then the models and the imageset list.
        customNodesOf(screen)->fetchCustomNodes();
        ASSERT_TRUE(waitUntil([&] { return noticeShown("nodes down") && noticeShown("list down"); }));
        spinEvents(300);
        EXPECT_EQ(requestsTo("/image/synch_imageset").size(), 1);
        EXPECT_EQ(runOf(screen)->syncResends(), 0);
        // Closing is enough to end the run here, as no task has been submitted yet.
        runOf(screen)->executionProgressDialog()->close();
    }));
    EXPECT_FALSE(locked());
    EXPECT_TRUE(requestsTo("/raroder/add_task").isEmpty());
    EXPECT_FALSE(executedNow(p.key));
}

TEST_F(PipelineRun, SilentImagesetListEndsWithAMessageAndTheUnlock)
{
    open(graph(source.key, "out"));
    main.setReply("/image/get_imagesets", testserver::CannedReply::never());
    // The shorter interval makes the attempts run out within the test's wait. The fetch is called
    // directly, without a run.
    runOf(screen)->imagesetFetchTimer()->setInterval(100);
    runOf(screen)->fetchRemoteImagesets();
    EXPECT_TRUE(locked());
    const QString text = "The server did not send its imageset list. Try again later.";
    ASSERT_TRUE(waitUntil([&] { return noticeShown(text); }));
    EXPECT_FALSE(locked());
    EXPECT_FALSE(runOf(screen)->imagesetFetchTimer()->isActive());
    spinEvents(400);
    // One request fewer than the attempts, and still that number after 400 ms, or four more
    // intervals: the fetching has really stopped. The namespace is needed because the fixture has
    // the same name.
    EXPECT_EQ(requestsTo("/image/get_imagesets").size(), oxel_train_gui::PipelineRun::kImagesetFetchAttempts - 1);
}

TEST_F(PipelineRun, StoppedBrokerGivesTheNoticeALaterTickANewConsumer)
{
    // A broker of the test's own, as it is stopped and started again during the run, which would
    // disturb other tests on the shared one.
    OwnRabbitMq rabbit;
    ASSERT_TRUE(rabbit.start()) << "own RabbitMQ did not start";
    useBroker(rabbit.env("OXEL_TEST_AMQP_PORT").toInt(), rabbit.env("OXEL_TEST_AMQP_USER"),
              rabbit.env("OXEL_TEST_AMQP_PASSWORD"));
    open(graph(source.key, QString()));
    runOf(screen)->queuePollTimer()->setInterval(400);
    EXPECT_TRUE(run([&] {
        waitConsuming();
        // Watched, not compared raw: each tick's new broker may take a freed address.
        QPointer<Mbroker> first = runOf(screen)->broker();
        ASSERT_TRUE(rabbit.stopServing());
        const QString lost = "Connection to the server is lost - Trying to reconnect";
        ASSERT_TRUE(waitUntil([&] { return noticeShown(lost); }, 20000));
        EXPECT_EQ(runOf(screen)->executionProgressDialog()->statusLabel()->text(), "Connection lost. Trying to reconnect");
        EXPECT_TRUE(locked());
        ASSERT_TRUE(rabbit.startServing());
        // Where the broker now listens, should its port have been taken meanwhile.
        useBroker(rabbit.env("OXEL_TEST_AMQP_PORT").toInt(), rabbit.env("OXEL_TEST_AMQP_USER"),
                  rabbit.env("OXEL_TEST_AMQP_PASSWORD"));
        // Both conditions are needed: another client than the first, and one that already
        // consumes. Progress published before that could be lost.
        ASSERT_TRUE(waitUntil([&] { return runOf(screen)->broker() != first.data() && runOf(screen)->broker()->IsConsuming(); }, 30000));
        // The new consumer follows the same task.
        publishProgress(30);
        ASSERT_TRUE(waitUntil([&] { return runOf(screen)->taskProgress() == 0.3; }));
        abortFromDialog();
    }));
    ASSERT_TRUE(waitUntil([&] { return !locked(); }));
}

TEST_F(PipelineRun, ATickWhileTheBrokerIsBeingReachedWaitsForIt)
{
    // A broker that takes longer to reach than a tick: each tick used to
    // find the new client not yet connected, call the broker lost and start
    // over with another client, so a slow broker was never reached.
    StalledListener stalled;
    ASSERT_GT(stalled.port(), 0);
    // The client alone is pointed at the stalled port. The publisher keeps its connection to the
    // real broker and is not used here.
    g_settings.mbroker_port = stalled.port();
    open(graph(source.key, QString()));
    runOf(screen)->queuePollTimer()->setInterval(20);
    EXPECT_TRUE(run([&] {
        // The run's own client, once the task is sent.
        ASSERT_TRUE(waitUntil([&] { return runOf(screen)->broker()->IsConnecting(); }));
        QPointer<Mbroker> first = runOf(screen)->broker();
        // At 20 ms a tick this covers about 30 ticks, each of which must leave the client that is
        // still connecting in place.
        spinEvents(600);
        EXPECT_FALSE(noticeShown("Connection to the server is lost - Trying to reconnect"));
        EXPECT_EQ(runOf(screen)->broker(), first.data());
        EXPECT_TRUE(runOf(screen)->broker()->IsConnecting());
        abortFromDialog();
    }));
    ASSERT_TRUE(waitUntil([&] { return !locked(); }));
}

TEST_F(PipelineRun, EventLoopKeepsTickingWhileALargeBodyBuilds)
{
    // Together with the three images from SetUp this makes the 20003 entries counted at the end.
    addImages(20000);
    open(graph(source.key, "out"));
    main.setReply("/image/synch_imageset", succeed(R"({"uploaded":["x"],"deleted":[]})"));
    // Gaps between ticks of a 1 ms timer that both fell inside the build.
    QElapsedTimer sinceTick;
    qint64 longestMs = 0;
    int ticks = 0;
    bool lastBuilding = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const bool building = runOf(screen)->syncBodyBuilding();
        // A gap counts when the build was running at both of its ends. For ticks seen as no, yes,
        // yes, no, just the middle gap is measured, so time spent before or after the build does
        // not enter the result.
        if (building && lastBuilding) {
            ++ticks;
            longestMs = std::max(longestMs, sinceTick.elapsed());
        }
        lastBuilding = building;
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    // The click returns once the comparison's answer has closed the dialog.
    EXPECT_FALSE(run());
    ticker.stop();
    EXPECT_TRUE(noticeShown("Source imageset is modified locally. Synchronize it again from the gallery."));
    // Guards the next check: with no gap measured, longestMs would stay 0 and the time limit would
    // pass without proving anything.
    EXPECT_GE(ticks, 5) << "the build was not seen running";
    // Generous for a loaded machine: built on this thread it stops the loop
    // for well over a second.
    EXPECT_LT(longestMs, 300 * kSanitizerTimeScale) << ticks << " ticks";
    const auto bodies = requestsTo("/image/synch_imageset");
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(bodies.front().body).object().value("images").toArray().size(), 20003);
    EXPECT_FALSE(locked());
}

TEST_F(PipelineRun, ClosingTheDialogDuringTheBuildSendsNothing)
{
    // Done once for both rounds. The size makes the build last long enough for the body to close
    // the dialog while it is still going.
    addImages(20000);
    for (const bool viaAbort : {false, true}) {
        SCOPED_TRACE(viaAbort ? "abort" : "close");
        const PipelineRecord p = open(graph(source.key, "out"));
        main.clearRequests();
        bool building = false;
        EXPECT_TRUE(run([&] {
            // Read before the dialog is closed, since closing ends the building state. If the
            // build had already finished, the round would prove nothing, so this is checked below.
            building = runOf(screen)->syncBodyBuilding();
            if (viaAbort)
                abortFromDialog();
            else
                runOf(screen)->executionProgressDialog()->close();
        }));
        EXPECT_TRUE(building) << "closed after the build";
        // The state ends with the dialog, even though the worker thread may still be busy with the
        // body.
        EXPECT_FALSE(runOf(screen)->syncBodyBuilding());
        EXPECT_FALSE(locked());
        // The worker's late body is thrown away.
        QThreadPool::globalInstance()->waitForDone();
        spinEvents(300);
        // Counts requests of any kind, so neither the comparison nor a task nor an abort may have
        // gone out.
        EXPECT_EQ(main.requestCount(), 0);
        EXPECT_FALSE(executedNow(p.key));
        EXPECT_FALSE(locked());

        // The next run sends its own body, once.
        main.setReply("/image/synch_imageset", succeed(R"({"uploaded":["x"],"deleted":[]})"));
        EXPECT_FALSE(run());
        // Exactly one request: the body left from the closed run must not be sent along with the
        // new one.
        EXPECT_EQ(requestsTo("/image/synch_imageset").size(), 1);
        EXPECT_FALSE(locked());
        screen.reset();
        main.clearRequests();
        execSql("DELETE FROM pipelines", {});
    }
}
