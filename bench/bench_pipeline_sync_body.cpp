// The imageset comparison of a pipeline run: the body of a 10,000-image
// imageset read from local.db, written and posted to a loopback server,
// against a plain QJsonDocument of the same rows read with one statement
// and posted the same way. Also the longest pause of the event loop while
// ours runs.
#include "core/Keys.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "server/ImagesetBodies.h"
#include "session_exchange/SynchData.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/testserver/TestServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kImages = 10000;
constexpr int kRounds = 5;

QByteArray plainBody(const ImagesetRecord& set)
{
    QJsonArray images;
    {
        LocalDbReader reader;
        SQLite::Statement st(reader.database(),
                             "SELECT key, name, width, height, channel, hash, assign_type FROM images "
                             "WHERE imageset_id = ? ORDER BY id");
        st.bind(1, set.id);
        while (st.executeStep()) {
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

QByteArray ourBody(const ImagesetRecord& set)
{
    QString error;
    std::optional<Http::ImagesetSynchRecord> record = oxel_train_gui::localImagesetSynchRecord(set.key, &error);
    if (!record)
        return QByteArray();
    record->usage_type = 0;
    return Http::imagesetSynchJson(*record);
}

// Builds the body, posts it and waits for the reply; seconds in all.
double buildAndSend(Http::HttpConnectionManager& client, const std::function<QByteArray()>& build, int* bytes)
{
    bool answered = false;
    auto done = QObject::connect(&client, &Http::HttpConnectionManager::SignalSynchImagesetCompleted,
                                 [&answered] { answered = true; });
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(done);
    QObject::disconnect(failed);
    return seconds;
}

} // namespace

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
        LocalTransaction transaction;
        for (int i = 0; i < kImages; ++i) {
            ImageRecord image(0, newKey(), "part_" + std::to_string(i) + ".jpg", "hash" + std::to_string(i), "p", "t",
                              set->id, 1 + i % 3, 640, 480, 3);
            insertImage(&image);
        }
        transaction.commit();
    }

    testserver::TestServer server;
    if (!server.start(testserver::TestServer::Mode::Http))
        return 1;
    server.setReply(QStringLiteral("/image/synch_imageset"),
                    QByteArray(R"({"result":"success","uploaded":[],"deleted":[]})"));
    Http::plainHttpMainServerConfirmed = true;
    Http::HttpConnectionManager client;
    client.SetBaseUrl(server.baseUrl());

    // The longest gap between ticks of a 5 ms timer while ours runs.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    bool watching = false;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (watching)
            longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    ticker.start();

    double ours = 1e9, plain = 1e9;
    int ourBytes = 0, plainBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        sinceTick.restart();
        watching = true;
        ours = std::min(ours, buildAndSend(client, [&] { return ourBody(*set); }, &ourBytes));
        watching = false;
        plain = std::min(plain, buildAndSend(client, [&] { return plainBody(*set); }, &plainBytes));
    }
    server.clearRequests();
    std::printf("%d images: ours %.1f ms (%d bytes), plain QJsonDocument %.1f ms (%d bytes), ratio %.2f\n", kImages,
                ours * 1e3, ourBytes, plain * 1e3, plainBytes, ours / plain);
    std::printf("longest event-loop pause while ours ran: %lld ms\n", static_cast<long long>(longestGapMs));
    closeLocalDatabase();
    return ours <= 1.5 * plain ? 0 : 1;
}
