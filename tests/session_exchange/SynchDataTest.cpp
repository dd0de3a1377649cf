#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"
#include "tests/session_exchange/SshdTestSupport.h"
#include "tests/storage/SessionStoreFixture.h"
#include "tests/widgets/DialogTestSupport.h"

#include "core/Keys.h"
#include "server/ImagesetBodies.h"
#include "server/RemoteLists.h"
#include "server/SftpClient.h"
#include "session_exchange/ImagesetAnnotations.h"
#include "session_exchange/ServerFiles.h"
#include "gallery/GalleryState.h"
#include "session_exchange/SynchData.h"
#include "storage/GeometryRows.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "widgets/wxButtons.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

using oxel_train_gui::SynchData;

namespace {

QJsonValue parsed(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QByteArray succeed(const QByteArray& content)
{
    return R"({"result":"succeed","content":)" + content + "}";
}

// A TCP relay in front of the test sshd that can drop its connections: the
// file server as reached through a network that fails.
class SshRelay
{
public:
    explicit SshRelay(int targetPort) : target(targetPort)
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] { accept(); });
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    int port() const { return server.serverPort(); }
    // A connection is dropped once it has carried more than this many bytes
    // towards the server (0: never).
    qint64 cutAfter = 0;
    int cuts = 0;

private:
    void accept()
    {
        while (QTcpSocket* in = server.nextPendingConnection()) {
            auto* out = new QTcpSocket(in);
            auto sent = std::make_shared<qint64>(0);
            auto toServer = [this, in, out, sent] {
                if (out->state() != QAbstractSocket::ConnectedState)
                    return;
                const QByteArray data = in->readAll();
                *sent += data.size();
                out->write(data);
                if (cutAfter > 0 && *sent > cutAfter) {
                    ++cuts;
                    in->abort();
                    out->abort();
                }
            };
            QObject::connect(in, &QTcpSocket::readyRead, in, toServer);
            QObject::connect(out, &QTcpSocket::connected, in, toServer);
            QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            QObject::connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            QObject::connect(in, &QTcpSocket::disconnected, in, [in, out] {
                out->disconnectFromHost();
                in->deleteLater();
            });
            out->connectToHost(QHostAddress::LocalHost, quint16(target));
        }
    }

    int target;
    QTcpServer server;
};

// A loopback port on which nothing listens.
int closedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// A store with an imageset to send, the test main server and the test sshd.
class SynchTest : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        ensureSessionsFolder();
        const TestSshd sshd = TestSshd::use();
        sshPort = sshd.port;
        sftpRoot = sshd.root;
        // The HTTPS main server listens on the same loopback host.
        ASSERT_EQ(QString::fromStdString(g_settings.base_url), main.host());
        LoginState.token = "tok-1";
        LoginState.user_key = "u_" + newKey();
        remoteImagesets.clear();
        activeImageset.reset();
        selectedAnnotationSet.reset();
        main.setHandler([this](const testserver::RecordedRequest& r) { return reply(r); });
    }
    void TearDown() override
    {
        page.reset();
        setMainServerSftpPortForTests(0);
        QDir(sftpRoot + "/" + QString::fromStdString(LoginState.user_key)).removeRecursively();
        LoginState.clear();
        activeImageset.reset();
        selectedAnnotationSet.reset();
        remoteImagesets.clear();
        thumbnailQueue.waitUntilIdle(20000);
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    // The server's answers, by path; a test replaces the ones it needs.
    std::function<testserver::CannedReply(const testserver::RecordedRequest&)> onRoiGroups = [](const auto&) {
        return testserver::CannedReply::json(R"({"result":"succeed","content":true})");
    };
    std::function<testserver::CannedReply(const testserver::RecordedRequest&)> onSynch;
    QStringList wanted; // keys the synch reply asks for
    testserver::CannedReply reply(const testserver::RecordedRequest& r)
    {
        if (r.path.startsWith("/roi/create_or_update_roi_group/"))
            return onRoiGroups(r);
        if (r.path == "/image/synch_imageset") {
            if (onSynch)
                return onSynch(r);
            return testserver::CannedReply::json(
                succeed(QJsonDocument(QJsonObject{{"uploaded", QJsonArray::fromStringList(wanted)},
                                                  {"deleted", QJsonArray()}})
                            .toJson(QJsonDocument::Compact)));
        }
        if (r.path == "/image/get_imagesets")
            return testserver::CannedReply::json(succeed(listing));
        return testserver::CannedReply::json(R"({"result":"success"})");
    }
    QByteArray listing = "[]";

    int requestsTo(const QString& prefix) const
    {
        int n = 0;
        for (const auto& r : main.requests())
            n += r.path.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QByteArray bodyOf(const QString& prefix) const
    {
        for (const auto& r : main.requests())
            if (r.path.startsWith(prefix))
                return r.body;
        return {};
    }

    struct Set
    {
        ImagesetRecord imageset;
        std::vector<ImageRecord> images;
    };

    Set makeSet(const std::string& name, int images, int w = 24, int h = 16)
    {
        const int sessionId = createLocalSession("S");
        std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
        std::unique_ptr<ImagesetRecord> set(insertImageset(name, session->key));
        Set out{*set, {}};
        for (int i = 0; i < images; ++i) {
            const std::string file = writeFile(work.file(QStringLiteral("src%1.png").arg(i)), pictureBytes(w + i, h));
            std::unique_ptr<ImageRecord> image(addImageToImageset("p" + std::to_string(i) + ".png", file, set->id, 1));
            out.images.push_back(*image);
        }
        return out;
    }

    void activate(const ImagesetRecord& set) { activeImageset = copyImagesetRecord(set); }

    SynchData& makePage(bool imagesOnly = false, bool all = true)
    {
        page = std::make_unique<SynchData>(nullptr, imagesOnly, all);
        page->setRetryDelayMs(5);
        QObject::connect(page.get(), &SynchData::setNextButtonEnabled, [this](bool on) { next.push_back(on); });
        // The file shown when a file is done: the order of the transfers.
        QObject::connect(page.get(), &SynchData::signalHideNotification, [this] {
            const QString name = page->fileName()->text();
            if (!name.isEmpty() && (sent.isEmpty() || sent.last() != name))
                sent << name;
        });
        page->show();
        EXPECT_TRUE(waitFor([&] { return requestsTo("/image/get_imagesets") >= 1; }));
        EXPECT_TRUE(waitFor([&] { return page->sftpClient() && page->sftpClient()->hasChannel(); }, 15000));
        return *page;
    }

    bool finished() const { return !next.empty() && next.back(); }
    bool ended() const { return finished() || page->isFailed() || page->isStopped(); }

    QString remoteFile(const ImagesetRecord& set, const ImageRecord& image) const
    {
        return sftpRoot + "/" + QString::fromStdString(LoginState.user_key + "/" + set.key + "/" + image.key) +
               ".png";
    }

    std::unique_ptr<SynchData> page;
    std::vector<bool> next;
    QStringList sent;
    int sshPort = 0;
    QString sftpRoot;
};

// The annotation JSON: the first state link, no state without geometry,
// an empty image key for a missing image, an empty group, JSON booleans.
TEST_F(SynchTest, AnnotationSetAsTheServerGetsIt)
{
    Set s = makeSet("parts", 2);
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(s.imageset.id, "Screw", "#ff0000", false, false));
    std::unique_ptr<RoiGroupRecord> empty(addRoiGroup(s.imageset.id, "Empty", "#00ff00", false, false));
    std::unique_ptr<StateRecord> ok(insertState(group->id, "ok", "#00aa00"));
    std::unique_ptr<StateRecord> nok(insertState(group->id, "nok", "#aa0000"));
    std::unique_ptr<RoiRecord> two(addRoiWithGeometry("Two states", s.images[0].id, group->id, true, true, false,
                                                      "rect", "POLYGON((1 1,5 1,5 5,1 5,1 1))", ok->id));
    ASSERT_TRUE(insertRoiState(two->id, nok->id));
    std::unique_ptr<RoiRecord> bare(addRoi("No geometry", s.images[1].id, group->id, true, false, false));
    ASSERT_TRUE(insertRoiState(bare->id, ok->id));
    std::unique_ptr<RoiRecord> lost(addRoiWithGeometry("Lost image", 9999, group->id, true, false, true, "poly",
                                                       "POLYGON((0 0,2 0,2 2,0 0))", nok->id));

    std::unique_ptr<Http::DtoRoiGroup> read(selectImagesetAnnotations(group->key));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Screw");
    EXPECT_EQ(read->imageset_key, s.imageset.key);
    ASSERT_EQ(read->rois.size(), 3u);
    const QJsonObject json = parsed(Http::roiGroupJson(*read)).toObject();
    EXPECT_EQ(json.keys(), QStringList({"imageset_key", "key", "name", "rois"}));
    const QJsonArray rois = json.value("rois").toArray();
    const QJsonObject first = rois.at(0).toObject();
    EXPECT_EQ(first.keys(), QStringList({"geoms", "image_key", "is_approved", "is_locked", "key", "name", "states"}));
    EXPECT_EQ(first.value("is_locked"), QJsonValue(true));
    EXPECT_EQ(first.value("is_approved"), QJsonValue(false));
    EXPECT_EQ(first.value("image_key").toString().toStdString(), s.images[0].key);
    ASSERT_EQ(first.value("states").toArray().size(), 1);
    EXPECT_EQ(first.value("states").toArray().at(0).toObject(),
              (QJsonObject{{"key", QString::fromStdString(ok->key)}, {"name", "ok"}, {"color", "#00aa00"}}));
    EXPECT_EQ(first.value("geoms").toArray().at(0).toObject().value("wkt").toString(), "POLYGON((1 1,5 1,5 5,1 5,1 1))");
    const QJsonObject second = rois.at(1).toObject();
    EXPECT_TRUE(second.value("geoms").toArray().isEmpty());
    EXPECT_TRUE(second.value("states").toArray().isEmpty());
    EXPECT_EQ(rois.at(2).toObject().value("image_key").toString(), "");
    EXPECT_EQ(rois.at(2).toObject().value("states").toArray().at(0).toObject().value("name").toString(), "nok");

    std::unique_ptr<Http::DtoRoiGroup> none(selectImagesetAnnotations(empty->key));
    ASSERT_TRUE(none);
    EXPECT_EQ(parsed(Http::roiGroupJson(*none)).toObject().value("rois").toArray().size(), 0);
    EXPECT_EQ(selectImagesetAnnotations("no such key"), nullptr);
    EXPECT_EQ(parsed(Http::roiGroupsJson({})).toArray().size(), 0);
    (void)lost;
}

// A whole run: request 39 with the visible sets (hidden ones stay home),
// request 53 with the images, then the files the server asks for, in its
// order, under user key / imageset key / image key.
TEST_F(SynchTest, RunSendsSetsRecordAndRequestedFiles)
{
    Set s = makeSet("parts", 3);
    std::unique_ptr<RoiGroupRecord> visible(addRoiGroup(s.imageset.id, "Screw", "#ff0000", false, false));
    std::unique_ptr<RoiGroupRecord> hidden(addRoiGroup(s.imageset.id, "Predicted", "#ffff00", true, true));
    activate(s.imageset);
    wanted = QStringList{QString::fromStdString(s.images[2].key), QString::fromStdString(s.images[0].key)};
    SynchData& p = makePage();
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000)) << p.errorLine()->text().toStdString();
    ASSERT_TRUE(finished()) << p.errorLine()->text().toStdString();

    const QJsonArray sets = parsed(bodyOf("/roi/create_or_update_roi_group/")).toArray();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.at(0).toObject().value("name").toString(), "Screw");
    for (const auto& r : main.requests()) {
        if (r.path.startsWith("/roi/")) {
            EXPECT_EQ(r.path.toStdString(), "/roi/create_or_update_roi_group/" + s.imageset.key);
        }
    }
    const QJsonObject record = parsed(bodyOf("/image/synch_imageset")).toObject();
    EXPECT_EQ(record.value("name").toString(), "parts");
    EXPECT_EQ(record.value("key").toString().toStdString(), s.imageset.key);
    const QJsonArray images = record.value("images").toArray();
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images.at(1).toObject().value("extension").toString(), "png");
    EXPECT_EQ(images.at(1).toObject().value("width").toInt(), 25);
    EXPECT_EQ(images.at(1).toObject().value("assign_type").toInt(), 1);
    for (const auto& r : main.requests())
        EXPECT_EQ(r.header("Authorization"), "tok-1") << r.path.toStdString();

    EXPECT_TRUE(QFileInfo::exists(remoteFile(s.imageset, s.images[2])));
    EXPECT_TRUE(QFileInfo::exists(remoteFile(s.imageset, s.images[0])));
    EXPECT_FALSE(QFileInfo::exists(remoteFile(s.imageset, s.images[1])));
    EXPECT_EQ(sent, QStringList({"p2.png", "p0.png"}));
    EXPECT_EQ(p.imagesetPercent()->text(), "(100%)");
    EXPECT_EQ(p.roiPercent()->text(), "(100%)");
    EXPECT_FALSE(p.synchronizeButton()->isVisible());
    EXPECT_FALSE(p.stopButton()->isVisible());
    (void)visible;
    (void)hidden;
}

// Only images: no request 39, the ROI row at 100 once checked; nothing
// wanted finishes without a transfer.
TEST_F(SynchTest, ImagesOnlyAndNothingWanted)
{
    Set s = makeSet("parts", 1);
    activate(s.imageset);
    SynchData& p = makePage(true);
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 10000));
    EXPECT_TRUE(finished());
    EXPECT_EQ(requestsTo("/roi/"), 0);
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 1);
    EXPECT_EQ(p.roiPercent()->text(), "(100%)");
    EXPECT_EQ(p.imagePercent()->text(), "(100%)");
}

// Another imageset of the server with the same name refuses the run before
// request 53; the imageset itself (same name, same key) passes.
TEST_F(SynchTest, NameTakenByAnotherKeyRefuses)
{
    Set s = makeSet("parts", 1);
    activate(s.imageset);
    listing = QByteArray(R"([{"name":"parts","key":"other"}])");
    SynchData& p = makePage(true);
    ASSERT_TRUE(waitFor([&] { return !remoteImagesets.empty(); }));
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(p.isFailed());
    EXPECT_EQ(p.errorLine()->text(), SynchData::kNameTakenText);
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 0);
    EXPECT_TRUE(p.synchronizeButton()->isVisible());

    remoteImagesets.front().key = s.imageset.key;
    next.clear();
    p.slotBtnSynchClicked();
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(finished());
}

// HTTP errors are retried 1000 ms apart (here 5), up to eleven times; the
// twelfth ends the run with the error's text; a server error is not retried;
// a retry after the annotation step starts at the imageset step.
TEST_F(SynchTest, RetryRulesAndTheirTexts)
{
    Set s = makeSet("parts", 1);
    activate(s.imageset);
    struct Case
    {
        const char* what;
        const char* error;
        int failures;   // of request 53
        bool finishes;
        int synchRequests;
        const char* text;
    } cases[] = {
        {"two failures, then success", "boom", 2, true, 3, ""},
        {"eleven failures are retried", "boom", 11, true, 12, ""},
        {"twelve end the run", "boom", 12, false, 12, "boom"},
        {"server error, at once", "server error occured", 1, false, 1, "Server internal error. Try synchronizing again"},
        {"connection closed", "Connection closed by peer", 99, false, 12,
         "Connection to the server is momentarily lost. Try synchronizing again"},
    };
    SynchData& p = makePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.clearRequests();
        next.clear();
        int seen = 0;
        onSynch = [&](const testserver::RecordedRequest&) {
            if (++seen <= c.failures)
                return testserver::CannedReply::json(QByteArray(R"({"result":"failed","error":")") + c.error + "\"}");
            return testserver::CannedReply::json(succeed(R"({"uploaded":[],"deleted":[]})"));
        };
        QSignalSpy notes(&p, &SynchData::signalDisplayNotification);
        p.slotBtnSynchClicked();
        ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
        EXPECT_EQ(finished(), c.finishes);
        EXPECT_EQ(requestsTo("/image/synch_imageset"), c.synchRequests);
        // The annotation step succeeded once and is not sent again.
        EXPECT_EQ(requestsTo("/roi/create_or_update_roi_group/"), 1);
        EXPECT_EQ(p.errorLine()->text(), c.text);
        if (!c.finishes) {
            ASSERT_FALSE(notes.isEmpty());
            EXPECT_EQ(notes.last().at(0).toString(), c.text);
            EXPECT_EQ(notes.last().at(2).toInt(), 2000);
            EXPECT_TRUE(p.synchronizeButton()->isVisible());
        }
    }
}

// A key the server asks for that is no image of this imageset ends the run
// with the corrupted-data text; the files before it went, nothing of the
// other imageset does.
TEST_F(SynchTest, KeysOfOtherImagesetsAreRefused)
{
    Set s = makeSet("parts", 2);
    Set other = makeSet("elsewhere", 1);
    activate(s.imageset);
    wanted = QStringList{QString::fromStdString(s.images[0].key), QString::fromStdString(other.images[0].key),
              QString::fromStdString(s.images[1].key)};
    SynchData& p = makePage(true);
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    EXPECT_TRUE(p.isFailed());
    EXPECT_EQ(p.errorLine()->text(), SynchData::kCorruptedDataText);
    EXPECT_TRUE(QFileInfo::exists(remoteFile(s.imageset, s.images[0])));
    EXPECT_FALSE(QFileInfo::exists(remoteFile(s.imageset, other.images[0])));
    EXPECT_FALSE(QFileInfo::exists(remoteFile(other.imageset, other.images[0])));
    EXPECT_FALSE(QFileInfo::exists(remoteFile(s.imageset, s.images[1])));
    EXPECT_FALSE(finished());
}

// A file that cannot be sent ends the run with the reason; a local
// imageset that is gone sends no record.
TEST_F(SynchTest, FailedUploadAndMissingImagesetEndTheRun)
{
    Set s = makeSet("parts", 2);
    activate(s.imageset);
    wanted = QStringList{QString::fromStdString(s.images[0].key), QString::fromStdString(s.images[1].key)};
    QFile::remove(QString::fromStdString(s.images[1].path));
    SynchData& p = makePage(true);
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    EXPECT_TRUE(p.isFailed());
    EXPECT_TRUE(p.errorLine()->text().startsWith("Synchronize failed, reason:\n"));
    // The whole text shows, its last line too, and no file line stays beside it.
    QCoreApplication::processEvents();
    EXPECT_GE(p.errorLine()->height(), p.errorLine()->heightForWidth(p.errorLine()->width()));
    for (QLabel* label : p.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("Synching"))) << label->text().toStdString();
    EXPECT_TRUE(QFileInfo::exists(remoteFile(s.imageset, s.images[0])));
    EXPECT_TRUE(p.synchronizeButton()->isVisible());

    main.clearRequests();
    Http::DtoImageset gone = *activeImageset;
    gone.key = "not-in-the-store";
    gone.id = 4711;
    activeImageset = gone;
    p.slotBtnSynchClicked();
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(p.errorLine()->text(), "Selected Imageset does not exist locally!");
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 0);
}

// A refused annotation step ends the run; Next stays off.
TEST_F(SynchTest, RefusedAnnotationStepEndsTheRun)
{
    Set s = makeSet("parts", 1);
    activate(s.imageset);
    onRoiGroups = [](const auto&) {
        return testserver::CannedReply::json(R"({"result":"failed","error":"server error occured"})");
    };
    SynchData& p = makePage();
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(p.isFailed());
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 0);
    EXPECT_FALSE(finished());

    // Without an imageset the annotation step says so and ends.
    activeImageset.reset();
    p.slotBtnSynchClicked();
    EXPECT_TRUE(p.isFailed());
    EXPECT_EQ(p.errorLine()->text(), "Internal Error. Cannot locate the selected imageset!");
}

// Progress texts, and Stop during an upload: no further file, the page is
// reset and offers Synchronize.
TEST_F(SynchTest, ProgressTextsAndStopDuringTheUpload)
{
    Set s = makeSet("parts", 3, 1400, 1400);
    activate(s.imageset);
    wanted = QStringList{QString::fromStdString(s.images[0].key), QString::fromStdString(s.images[1].key),
              QString::fromStdString(s.images[2].key)};
    SynchData& p = makePage(true);
    // Stop as soon as the first file is done, before the next one starts;
    // read the texts of the finished transfer first.
    QString status, file, size, sizeOfHalf, imagePercent;
    QObject::connect(&p, &SynchData::signalHideNotification, [&] {
        if (p.imagesetBar()->value() == 0 || p.isStopped())
            return;
        status = p.statusWord()->text();
        file = p.fileName()->text();
        size = p.sizeLine()->text();
        p.slotUploadProgress(1500000.0f, 3000000.0f);
        sizeOfHalf = p.sizeLine()->text();
        imagePercent = p.imagePercent()->text();
        p.slotBtnStopSynchClicked();
    });
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return p.isStopped(); }, 20000));
    QTest::qWait(300);
    EXPECT_TRUE(QFileInfo::exists(remoteFile(s.imageset, s.images[0])));
    EXPECT_FALSE(QFileInfo::exists(remoteFile(s.imageset, s.images[2])));
    EXPECT_TRUE(p.synchronizeButton()->isVisible());
    EXPECT_FALSE(p.stopButton()->isVisible());
    EXPECT_EQ(p.imagesetPercent()->text(), "(0%)");
    EXPECT_FALSE(finished());

    EXPECT_EQ(status, "Synching ");
    EXPECT_EQ(file, "p0.png");
    const double megabytes = QFileInfo(QString::fromStdString(s.images[0].path)).size() / 1e6;
    const QString whole = QString::number(megabytes, 'f', 2);
    EXPECT_EQ(size, "(" + whole + "MB/" + whole + "MB)");
    // Megabytes of 1,000,000 bytes, two decimals.
    EXPECT_EQ(sizeOfHalf, "(1.50MB/3.00MB)");
    EXPECT_EQ(imagePercent, "(50%)");
}

// The record's body is built on a worker: a stop meanwhile throws it away,
// and the next run sends its own, once.
TEST_F(SynchTest, StopWhileTheRecordBuildsSendsNoRecord)
{
    Set s = makeSet("parts", 1);
    {
        LocalTransaction transaction;
        for (int i = 0; i < 20000; ++i) {
            ImageRecord image(0, newKey(), "many" + std::to_string(i) + ".png", "h", "p", "t", s.imageset.id, 1, 8, 8,
                              3);
            insertImage(&image);
        }
        transaction.commit();
    }
    activate(s.imageset);
    SynchData& p = makePage(true);
    p.synchronizeButton()->click();
    p.slotBtnStopSynchClicked();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(300);
    EXPECT_TRUE(p.isStopped());
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 0);

    p.slotBtnSynchClicked();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    EXPECT_TRUE(finished()) << p.errorLine()->text().toStdString();
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 1);
    EXPECT_EQ(parsed(bodyOf("/image/synch_imageset")).toObject().value("images").toArray().size(), 20001);
}

// Stop, then Synchronize again at once: the first run's reply, which comes
// late, is not taken as the second run's (it would have sent a file), and a
// start while a run goes on says why it does not start.
TEST_F(SynchTest, AStoppedRunsLateReplyChangesNothing)
{
    Set s = makeSet("parts", 2);
    activate(s.imageset);
    int synchs = 0;
    const QByteArray wantsFirst =
        succeed(QJsonDocument(QJsonObject{{"uploaded", QJsonArray{QString::fromStdString(s.images[0].key)}},
                                          {"deleted", QJsonArray()}})
                    .toJson(QJsonDocument::Compact));
    const QByteArray wantsNothing = succeed(R"({"uploaded":[],"deleted":[]})");
    onSynch = [&](const testserver::RecordedRequest&) {
        // The first run's answer comes after 0.9 s, while the second run
        // still waits for its own (2.1 s).
        return ++synchs == 1 ? testserver::CannedReply::trickle(wantsFirst, 4, 300)
                             : testserver::CannedReply::trickle(wantsNothing, 4, 700);
    };
    SynchData& p = makePage(true);
    QSignalSpy notes(&p, &SynchData::signalDisplayNotification);
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/synch_imageset") == 1; }, 10000));
    p.slotBtnSynchClicked();
    bool told = false;
    for (const QList<QVariant>& n : notes)
        told = told || n.at(0).toString() == "A synchronization is running: stop it before starting again";
    EXPECT_TRUE(told);
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 1) << "a start while running sends nothing";

    p.slotBtnStopSynchClicked();
    p.slotBtnSynchClicked();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    EXPECT_TRUE(finished()) << p.errorLine()->text().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(requestsTo("/image/synch_imageset"), 2);
    EXPECT_FALSE(QFileInfo::exists(remoteFile(s.imageset, s.images[0]))) << "the stopped run's reply sent a file";
    EXPECT_FALSE(p.isFailed());
    EXPECT_EQ(std::count(next.begin(), next.end(), true), 1);
}

// The file server refuses the connection: the page says which server (host
// and port) and what to check, in its error line and to its host, and stops
// with Synchronize offered again, at the page's show and during a run.
TEST_F(SynchTest, RefusedFileServerSaysWhereAndStops)
{
    Set s = makeSet("parts", 1);
    activate(s.imageset);
    wanted = QStringList{QString::fromStdString(s.images[0].key)};
    const int port = closedPort();
    setMainServerSftpPortForTests(port);
    page = std::make_unique<SynchData>(nullptr, true, false);
    QObject::connect(page.get(), &SynchData::setNextButtonEnabled, [this](bool on) { next.push_back(on); });
    QSignalSpy told(page.get(), &SynchData::signalSSHErrorOccured);
    QSignalSpy closeHeld(page.get(), &SynchData::setCloseButtonDisabled);
    page->show();
    const QString host = QString::fromStdString(g_settings.base_url);
    const QString where = QStringLiteral("no connection to the file server %1:%2").arg(host).arg(port);

    struct Step
    {
        const char* what;
        bool synchronize;
    } steps[] = {{"the page is shown", false}, {"Synchronize is pressed", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = told.count();
        if (step.synchronize) {
            ASSERT_TRUE(waitFor([&] { return page->synchronizeButton()->isEnabled(); }));
            page->synchronizeButton()->click();
        }
        ASSERT_TRUE(waitFor([&] { return told.count() > before; }, 15000));
        EXPECT_EQ(told.last().at(0).toString(), SynchData::sftpFailureNotice(host, port, false));
        const QString line = page->errorLine()->text();
        EXPECT_TRUE(line.startsWith("Synchronization stopped: " + where)) << line.toStdString();
        EXPECT_TRUE(line.endsWith(SynchData::kSftpSettingsHint)) << line.toStdString();
        EXPECT_TRUE(page->isStopped());
        EXPECT_TRUE(page->synchronizeButton()->isVisible());
        EXPECT_FALSE(page->stopButton()->isVisible());
        EXPECT_FALSE(finished());
        if (!closeHeld.isEmpty()) {
            EXPECT_FALSE(closeHeld.last().at(0).toBool()) << "the wizard can be closed";
        }
    }
    EXPECT_FALSE(QFileInfo::exists(remoteFile(s.imageset, s.images[0])));
}

// The connection drops in the middle of a file: the page says the
// connection to that server was lost and what to check, and stops.
TEST_F(SynchTest, ConnectionLostMidUploadSaysWhereAndStops)
{
    Set s = makeSet("parts", 1);
    activate(s.imageset);
    // 8 MB that do not compress: the cut falls inside the transfer.
    QByteArray noise(8 * 1000 * 1000, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeFile(QString::fromStdString(s.images[0].path), noise);
    wanted = QStringList{QString::fromStdString(s.images[0].key)};
    SshRelay relay(sshPort);
    relay.cutAfter = 2 * 1000 * 1000;
    setMainServerSftpPortForTests(relay.port());
    SynchData& p = makePage(true);
    QSignalSpy told(&p, &SynchData::signalSSHErrorOccured);
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return p.isStopped() || finished(); }, 30000));
    EXPECT_EQ(relay.cuts, 1);
    ASSERT_FALSE(finished());
    const QString host = QString::fromStdString(g_settings.base_url);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().at(0).toString(), SynchData::sftpFailureNotice(host, relay.port(), true));
    const QString line = p.errorLine()->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Synchronization stopped: the connection to the file server %1:%2 was lost.")
                                    .arg(host)
                                    .arg(relay.port())))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(SynchData::kSftpSettingsHint)) << line.toStdString();
    EXPECT_TRUE(p.synchronizeButton()->isVisible());
    EXPECT_FALSE(p.stopButton()->isVisible());
    EXPECT_NE(p.imagesetPercent()->text(), "(100%)");
}

// An upload to a target path whose folders are not there yet makes them (as
// mkdir -p does) and sends the files; a folder that cannot be made ends the
// run with a line naming the folder and the file server.
TEST_F(SynchTest, UploadMakesTheFoldersOfItsPath)
{
    // Short enough for the error line to show the folder whole.
    const QString base = sftpRoot + "/deep_" + QString::fromStdString(newKey()).left(8);
    Set s = makeSet("parts", 2);
    activate(s.imageset);
    wanted = QStringList{QString::fromStdString(s.images[0].key), QString::fromStdString(s.images[1].key)};
    g_settings.sftp_target_path = (base + "/not/yet/made/").toStdString();
    SynchData& p = makePage(true);
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    ASSERT_TRUE(finished()) << p.errorLine()->text().toStdString();
    const QString folder = base + "/not/yet/made/" + QString::fromStdString(LoginState.user_key + "/" + s.imageset.key);
    for (const ImageRecord& image : s.images)
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + QString::fromStdString(image.key) + ".png")) << image.key;

    // A folder the server's user may not write into.
    QDir().mkpath(base + "/locked");
    QFile::setPermissions(base + "/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    g_settings.sftp_target_path = (base + "/locked/in/").toStdString();
    next.clear();
    p.hide();
    p.show();
    ASSERT_TRUE(waitFor([&] { return p.sftpClient() && p.sftpClient()->hasChannel(); }, 15000));
    // The button stays locked a moment after the first run's click.
    ASSERT_TRUE(waitFor([&] { return p.synchronizeButton()->isEnabled(); }, 5000));
    p.synchronizeButton()->click();
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    EXPECT_TRUE(p.isFailed());
    EXPECT_FALSE(finished());
    const QString line = p.errorLine()->text();
    EXPECT_TRUE(line.contains(base + "/locked/in")) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("127.0.0.1:%1").arg(sshPort))) << line.toStdString();
    EXPECT_TRUE(line.contains("Permission denied")) << line.toStdString();
    EXPECT_TRUE(p.synchronizeButton()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(base + "/locked/in"));
    QFile::setPermissions(base + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(base).removeRecursively();
}
