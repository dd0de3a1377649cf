// The imageset comparison of a pipeline run over a 10,000-image imageset.
// (a) Its body read from local.db and written on the worker, then posted to
// a loopback server, against a plain QJsonDocument of the same rows read
// with one statement on this thread and posted the same way.
// (b) The screen's own run, from "Run Pipeline" to the comparison's answer
// (the server reports the imageset modified, so the run ends there): how
// long it takes and the longest gap between ticks of a 1 ms timer.
// The loopback server runs on a thread of its own, so that its reading of
// the bodies is not taken for a pause of ours.
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/HttpClient.h"
#include "server/ImagesetBodies.h"
#include "server/RemoteLists.h"
#include "session_exchange/SynchData.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/PipelineRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/testserver/TestServer.h"
#include "widgets/wxInformationDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kImages = 10000;
constexpr int kRounds = 5;

// The yardstick: one statement reads all rows and Qt writes the document, all on the calling
// thread. Nothing runs the event loop meanwhile, so the work shows up as one long gap in
// StallWatch.
QByteArray plainBody(const ImagesetRecord& set)
{
    QJsonArray images;
    {
        // The inner block ends the statement and the reader before the JSON is written, so the
        // database is not held during that step.
        LocalDbReader reader;
        SQLite::Statement st(reader.database(),
                             "SELECT key, name, width, height, channel, hash, assign_type FROM images "
                             "WHERE imageset_id = ? ORDER BY id");
        st.bind(1, set.id);
        while (st.executeStep()) {
            // The argument of getText is what a NULL column yields, here an empty string. The
            // extension below is the part after the last dot, jpg for part_7.jpg; a name without a
            // dot would give the whole name.
            const QString name = QString::fromUtf8(st.getColumn(1).getText(""));
            images.append(QJsonObject{{"key", QString::fromUtf8(st.getColumn(0).getText(""))},
                                      {"name", name},
                                      {"width", st.getColumn(2).getInt()},
                                      {"height", st.getColumn(3).getInt()},
                                      {"channel", st.getColumn(4).getInt()},
                                      {"extension", name.section(QLatin1Char('.'), -1)},
                                      {"hash", QString::fromUtf8(st.getColumn(5).getText(""))},
                                      {"assign_type", st.getColumn(6).getInt()}});
        }
    }
    return QJsonDocument(QJsonObject{{"key", QString::fromStdString(set.key)},
                                     {"name", QString::fromStdString(set.name)},
                                     {"usage_type", 0},
                                     {"images", images}})
        .toJson();
}

// Ours: built on the worker, this thread's loop running until it is back.
QByteArray ourBody(const ImagesetRecord& set)
{
    QFutureWatcher<oxel_train_gui::ImagesetSynchBody> watcher;
    bool done = false;
    // Connected before setFuture, so that the end of a build that is already finished is still
    // reported.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&done] { done = true; });
    watcher.setFuture(oxel_train_gui::buildImagesetSynchBody(
        set.key, [](Http::ImagesetSynchRecord& record) { record.usage_type = 0; }));
    // Sleeps until an event arrives and handles it, so the 1 ms timer of StallWatch keeps ticking
    // while the worker builds the body.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return watcher.result().body;
}

// Builds the body, posts it and waits for the reply; seconds in all.
double buildAndSend(Http::HttpConnectionManager& client, const std::function<QByteArray()>& build, int* bytes)
{
    bool answered = false;
    auto done = QObject::connect(&client, &Http::HttpConnectionManager::SignalSynchImagesetCompleted,
                                 [&answered] { answered = true; });
    // A failure ends the wait as well; without this handler a refused request would leave the loop
    // below waiting for good.
    auto failed = QObject::connect(&client, &Http::HttpConnectionManager::SignalErrorOccured,
                                   [&answered](const std::string& e) {
                                       std::printf("request failed: %s\n", e.c_str());
                                       answered = true;
                                   });
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = build();
    *bytes = body.size();
    client.SendRequest(Http::RequestType::SynchImageset, body, "token");
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.nsecsElapsed() / 1e9;
    // The client lives on through all rounds, while the handlers refer to answered, which ends
    // with this call.
    QObject::disconnect(done);
    QObject::disconnect(failed);
    return seconds;
}

// The longest gap between ticks of a 1 ms timer while watching.
struct StallWatch
{
    // The timer runs from construction on, and each tick measures the time since the one before.
    // If the thread is busy for 40 ms, the next tick comes late and records a gap of about 40 ms.
    StallWatch()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            if (watching)
                longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6);
            // Restarted also while not watching, so the stopwatch holds the time since the latest
            // tick at any moment.
            sinceTick.restart();
        });
        ticker.start();
    }
    // Restarts the stopwatch, so time before the call is not counted. It does not clear longestMs;
    // the caller sets that to 0 before each measurement.
    void start()
    {
        sinceTick.restart();
        watching = true;
    }
    // Counts the unfinished gap too. If the measured work blocks the thread up to its very end, no
    // tick comes before this call, and the gap would otherwise be lost.
    void stop()
    {
        if (watching)
            longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6);
        watching = false;
    }
    QTimer ticker;
    QElapsedTimer sinceTick;
    double longestMs = 0;
    bool watching = false;
};

// Source -> End Branch over the imageset.
std::string runGraph(const std::string& sourceKey)
{
    auto node = [](int id, const QJsonObject& data, double x) {
        return QJsonObject{{"id", id}, {"internal-data", data}, {"position", QJsonObject{{"x", x}, {"y", 0}}}};
    };
    const QJsonObject source{{"model-name", "SourceImagesetModel"}, {"type", 0},
                             {"imageset-key", QString::fromStdString(sourceKey)}};
    const QJsonObject end{{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", "b"}};
    const QJsonObject link{{"outNodeId", 0}, {"outPortIndex", 0}, {"intNodeId", 1}, {"inPortIndex", 0}};
    const QJsonObject doc{{"nodes", QJsonArray{node(0, source, 0), node(1, end, 300)}},
                          {"connections", QJsonArray{link}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

// Fills a database in a temporary folder, compares the two ways of building the body, then drives
// the real screen against the same server. The exit code carries the verdict.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    initializeLocalDatabase();
    ensureSessionsFolder();
    LoginState.user_key = "ours";
    LoginState.token = "token";

    const int sessionId = createLocalSession("Bench");
    std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
    std::unique_ptr<ImagesetRecord> set(insertImageset("sync body", session->key));
    {
        // One transaction around the 10,000 inserts; otherwise SQLite would commit each insert
        // separately, which is far slower.
        LocalTransaction transaction;
        for (int i = 0; i < kImages; ++i) {
            // Gives each image its own key, name and hash, part_0.jpg to part_9999.jpg, while the
            // value 1 + i % 3 cycles through 1, 2 and 3.
            ImageRecord image(0, newKey(), "part_" + std::to_string(i) + ".jpg", "hash" + std::to_string(i), "p", "t",
                              set->id, 1 + i % 3, 640, 480, 3);
            insertImage(&image);
        }
        transaction.commit();
    }

    QThread serverThread;
    serverThread.start();
    // Created without a parent, because Qt does not move an object with a parent to another
    // thread.
    auto* server = new testserver::TestServer();
    server->moveToThread(&serverThread);
    // Runs f on the server's thread and waits until it has finished, which is why the lambdas
    // passed in may refer to local variables here. Calling it from the server's own thread would
    // deadlock.
    auto onServer = [server](const std::function<void()>& f) {
        QMetaObject::invokeMethod(server, f, Qt::BlockingQueuedConnection);
    };
    bool listening = false;
    // Started through onServer so that the sockets belong to the thread that serves them.
    onServer([&] {
        listening = server->start(testserver::TestServer::Mode::Http);
        // The run stops at the comparison: the server would want an upload.
        server->setReply(QStringLiteral("/image/synch_imageset"),
                         QByteArray(R"({"result":"success","uploaded":["x"],"deleted":[]})"));
    });
    if (!listening)
        return 1;
    Http::plainHttpMainServerConfirmed = true;
    // These settings are for the screen's run further down; the client used for the comparison
    // gets its address directly.
    g_settings.base_url = "127.0.0.1";
    g_settings.base_port = server->port();
    Http::HttpConnectionManager client;
    client.SetBaseUrl(server->baseUrl());
    // Opening the editor may show a notice; it is accepted.
    QTimer modals;
    // Polls, because a modal dialog holds up the code that opened it while timers still fire in
    // the dialog's event loop.
    modals.setInterval(5);
    QObject::connect(&modals, &QTimer::timeout, [] {
        if (auto* info = qobject_cast<oxel_gui::dialogInfo*>(QApplication::activeModalWidget()))
            info->accept();
    });
    modals.start();

    StallWatch stalls;
    // The times start far above any real value, so the first round replaces them. Times keep the
    // best round and gaps the worst one.
    double ours = 1e9, plain = 1e9;
    double ourStall = 0, plainStall = 0;
    int ourBytes = 0, plainBytes = 0;
    // Both ways run in each round, so a slow spell of the machine is likely to touch both and not
    // tilt the ratio.
    for (int round = 0; round < kRounds; ++round) {
        stalls.longestMs = 0;
        stalls.start();
        ours = std::min(ours, buildAndSend(client, [&] { return ourBody(*set); }, &ourBytes));
        stalls.stop();
        ourStall = std::max(ourStall, stalls.longestMs);
        stalls.longestMs = 0;
        stalls.start();
        plain = std::min(plain, buildAndSend(client, [&] { return plainBody(*set); }, &plainBytes));
        stalls.stop();
        plainStall = std::max(plainStall, stalls.longestMs);
    }
    std::printf("%d images: ours %.1f ms (%d bytes), plain QJsonDocument %.1f ms (%d bytes), ratio %.2f\n", kImages,
                ours * 1e3, ourBytes, plain * 1e3, plainBytes, ours / plain);
    std::printf("longest event-loop gap: ours %.1f ms, plain %.1f ms\n", ourStall, plainStall);

    // The screen's run.
    setActiveSession(session->key, session->name);
    // Puts one entry into the remote list and gives it the local set's key and name, so that the
    // imageset is known on both sides.
    storeRemoteImagesets({Http::DtoImageset{}});
    remoteImagesets.front().key = set->key;
    remoteImagesets.front().name = set->name;
    std::unique_ptr<PipelineRecord> pipeline(insertPipeline("Runner", "purpose", session->key));
    // Stored before the editor opens, which is given only the key and not this record.
    pipeline->pipeline_data = runGraph(set->key);
    updatePipeline(pipeline.get());
    oxel_train_gui::PipelineScreen screen(nullptr);
    screen.resize(1600, 1000);
    screen.parts().editor->slotShowNodeEditor(pipeline->key);
    // Looked up by its object name, which must therefore stay as it is in the screen.
    auto* runButton = screen.findChild<QPushButton*>(QStringLiteral("runPipelineButton"));
    double runBest = 1e9, runStall = 0;
    int sent = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Emptied before each round, so the count below sees only this round's requests.
        onServer([&] { server->clearRequests(); });
        stalls.longestMs = 0;
        QElapsedTimer clock;
        clock.start();
        stalls.start();
        // Returns once the comparison's answer has closed the execute dialog.
        runButton->click();
        stalls.stop();
        runBest = std::min(runBest, clock.nsecsElapsed() / 1e9);
        runStall = std::max(runStall, stalls.longestMs);
        QList<testserver::RecordedRequest> requests;
        onServer([&] { requests = server->requests(); });
        // The size ties the screen's body to the one measured above: both come from the same
        // unchanged rows. One matching request in each round brings sent to kRounds.
        for (const auto& r : requests)
            if (r.path.startsWith(QStringLiteral("/image/synch_imageset")) && r.body.size() == ourBytes)
                ++sent;
    }
    std::printf("screen run to the comparison's answer: best %.1f ms (%.2fx plain), longest event-loop gap %.1f ms, "
                "%d of %d bodies as above\n",
                runBest * 1e3, runBest / plain, runStall, sent, kRounds);
    onServer([&] { server->clearRequests(); });
    // Posts the deletion to the server's own thread, where its sockets live; Qt carries out
    // pending deletions when a thread finishes. The wait then makes sure the thread has ended
    // before serverThread is destroyed, since destroying a running QThread aborts the program.
    server->deleteLater();
    serverThread.quit();
    serverThread.wait();
    clearActiveSession();
    closeLocalDatabase();
    // Succeeds only if the best time is within 1.5 times the plain one and all five runs sent the
    // expected body: against 60 ms, 80 ms passes and 100 ms fails. The screen's time and the gaps
    // are printed but do not decide.
    return ours <= 1.5 * plain && sent == kRounds ? 0 : 1;
}
