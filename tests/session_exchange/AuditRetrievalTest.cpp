/*
 * Drives the audit image retrieval end to end: a local HTTP server plays the runtime, a loopback
 * sshd hands out the picture files, and the outcome is read back from the local database and the
 * disk. Two plain tests first check the request body, the names, the remote paths and the URL
 * parsing without any server. The fixture tests fill `reply`, call run() and then look at `added`
 * and `failures`, which the job's signals set while run() waits. image() both writes a picture to
 * the sshd's folder and returns its entry for the reply, so the two sides agree unless a test
 * breaks one on purpose.
 */
#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"
#include "tests/session_exchange/SshdTestSupport.h"
#include "tests/storage/SessionStoreFixture.h"
#include "tests/storage/StoreOnSmallDisk.h"
#include "tests/widgets/DialogTestSupport.h"

#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "session_exchange/AuditImageRetrieval.h"
#include "session_exchange/AuditImportPages.h"
#include "session_exchange/ServerFiles.h"
#include "storage/ImageRows.h"
#include "storage/SessionRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

using oxel_gui::AuditImageRetrieval;

namespace {

// The query must yield a row, as count(*) does even when nothing matches, since a column cannot be
// read from a statement without one. The lock is held until the value has been read.
int countOf(const std::string& sql, const SqlValues& values = {})
{
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), sql);
    bindValues(st, values);
    st.executeStep();
    return st.getColumn(0).getInt();
}

// Takes the first column of the rows in the order the query gives them, with NULL read as an empty
// string. Queries that can return several rows need an ORDER BY, because the results are compared
// with ordered lists.
std::vector<std::string> column(const std::string& sql, const SqlValues& values = {})
{
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), sql);
    bindValues(st, values);
    std::vector<std::string> out;
    while (st.executeStep())
        out.push_back(st.getColumn(0).getText(""));
    return out;
}

} // namespace

// The request body, in Qt's sorted order, with and without points.
TEST(AuditRequest, BodyAndImagesetName)
{
    AuditImagesRequest request;
    request.audit_name = "Daily";
    request.after_date = QDate(2024, 1, 31).toString("yyyy-MM-dd").toStdString() + " 00:00:00";
    request.before_date = QDate(2024, 2, 2).toString("yyyy-MM-dd").toStdString() + " 23:59:59";
    // Deliberately not in ascending order, so the comparison with [3, 1] below also shows that the
    // points are sent as given.
    request.inspection_points = {3, 1};
    request.disputed_only = true;
    const QByteArray body = exportImagesRequestBody(request);
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    // A parsed QJsonObject sorts its keys by itself, so this proves which fields are present, not
    // their order in the text.
    EXPECT_EQ(o.keys(), QStringList({"after_date", "audit_name", "before_date", "disputed_only", "inspection_points"}));
    EXPECT_EQ(o.value("after_date").toString(), "2024-01-31 00:00:00");
    EXPECT_EQ(o.value("before_date").toString(), "2024-02-02 23:59:59");
    EXPECT_EQ(o.value("inspection_points").toArray(), (QJsonArray{3, 1}));
    // Looks at the raw bytes: a line break and four spaces before a key are the indented form of
    // QJsonDocument, and a compact body would fail here.
    EXPECT_TRUE(body.contains("\n    \"after_date\""));
    request.inspection_points.clear();
    // With no points the field is left out altogether instead of being sent as an empty array.
    EXPECT_FALSE(QJsonDocument::fromJson(exportImagesRequestBody(request)).object().contains("inspection_points"));

    // A single point is appended to the audit's name; with two points the name stays as it is.
    EXPECT_EQ(auditImagesetName("Daily", {"Line1"}), "Daily_Line1");
    EXPECT_EQ(auditImagesetName("Daily", {"Line1", "Line2"}), "Daily");
    // The result starts with the data folder, which varies, so only the end is compared; the
    // backslashes have become slashes.
    EXPECT_EQ(auditRemotePath("cam\\2024\\a.png").endsWith("/cam/2024/a.png"), true);
    EXPECT_TRUE(auditRemotePath("../etc/passwd").isEmpty());
    // Goes into a, back to the start and then one level above it, so a check for a leading ".."
    // alone would let it through.
    EXPECT_TRUE(auditRemotePath("a/../../b").isEmpty());
    EXPECT_TRUE(auditRemotePath("/etc/passwd").isEmpty());
}

// A port is required and must be a real one: a missing port, 0 and 70000 are refused. The scheme
// may be http, https or left out. Blanks around the text and one trailing slash are accepted, a
// path is not, and an IPv6 host comes back without its brackets.
TEST(AuditRequest, RuntimeUrls)
{
    const struct
    {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"http://10.0.0.5:4013", true, "10.0.0.5", 4013}, {"  https://runtime.local:80/ ", true, "runtime.local", 80},
        {"runtime:4013", true, "runtime", 4013},          {"http://host", false, "", 0},
        {"http://host:0", false, "", 0},                  {"http://host:70000", false, "", 0},
        {"ftp://host:21", false, "", 0},                  {"http://host:8080/path", false, "", 0},
        {"http://[::1]:4013", true, "::1", 4013},         {"", false, "", 0},
    };
    for (const auto& c : cases) {
        QString host;
        int port = 0;
        EXPECT_EQ(oxel_gui::parseRuntimeUrl(c.text, &host, &port), c.ok) << c.text;
        // Refused rows carry filler in host and port, so the outputs are compared for accepted
        // texts alone.
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// The runtime (HTTP test server) answers request 68; the files come from
// the loopback sshd.
class AuditRetrievalTest : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        initializeLocalDatabase();
        ensureSessionsFolder();
        sftpRoot = TestSshd::use().root;
        g_settings.audit_url = "0.0.0.0";
        // The sshd's root outlasts a single test, so a fresh key in the folder name keeps the
        // pictures of different tests apart and lets TearDown remove just its own.
        dataFolder = "audit_" + newKey();
        setAuditDataFolderForTests(sftpRoot + "/" + QString::fromStdString(dataFolder));
        // Set so that the request to the runtime can be shown not to carry it.
        LoginState.token = "main-server-token";
        const int sessionId = createLocalSession("S");
        std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
        setActiveSession(session->key, session->name);
        // `reply` is read when the request comes in, not here, so a test can fill it after SetUp.
        // The result field goes into a copy and the test's own object stays unchanged.
        runtime.setHandler([this](const testserver::RecordedRequest& r) {
            if (r.path == "/export_images") {
                QJsonObject body = reply;
                body.insert("result", "success");
                return testserver::CannedReply::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
            }
            return testserver::CannedReply::json(R"({"result":"success"})");
        });
        job = std::make_unique<AuditImageRetrieval>(nullptr);
        // The slots write straight into the fixture's fields, and a failure is kept as
        // "name|error". The expected texts in the tests follow that form, with nothing before the
        // bar when the failure belongs to no image.
        QObject::connect(job.get(), &AuditImageRetrieval::fileDownloadFailed,
                         [this](QString name, QString error) { failures << (name + "|" + error); });
        QObject::connect(job.get(), &AuditImageRetrieval::retrievalDone, [this](int n) { added = n; });
        QObject::connect(job.get(), &AuditImageRetrieval::setProgressBarImageProcessing,
                         [this](double p) { processing.push_back(p); });
    }
    void TearDown() override
    {
        // The job goes first, so that it can no longer signal into the fixture or use the
        // settings, session and database taken away below. The thumbnail queue is drained before
        // the database closes for the same reason.
        job.reset();
        setMainServerSftpPortForTests(0);
        setAuditDataFolderForTests(QString());
        QDir(sftpRoot + "/" + QString::fromStdString(dataFolder)).removeRecursively();
        clearActiveSession();
        LoginState.clear();
        thumbnailQueue.waitUntilIdle(20000);
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    // Backslashes are turned only for the file on disk; the entry keeps the path as given, so the
    // job has to convert it. The width serves as a mark: tests recognise a picture by it even when
    // several share one name.
    QJsonObject image(const QString& name, const QString& path, int width, const QJsonObject& rois = {})
    {
        writeFile(sftpRoot + "/" + QString::fromStdString(dataFolder) + "/" + QString(path).replace('\\', '/'),
                  pictureBytes(width, 12));
        return QJsonObject{{"key", QString::fromStdString(newKey())}, {"name", name}, {"path", path}, {"rois", rois}};
    }

    QString url() const
    {
        return QStringLiteral("http://%1:%2").arg(requiredEnv("OXEL_TEST_SSH_HOST")).arg(runtime.port());
    }

    // False means that start() refused or that nothing was reported within 30 seconds. True means
    // that images were added or a failure was reported, whichever was seen first, so it is not a
    // sign of success. `added` and `failures` are not reset here; a test that goes on after a run
    // must clear them itself.
    bool run(const std::vector<std::string>& pointNames)
    {
        AuditImagesRequest request;
        request.audit_name = "Daily";
        request.after_date = "2024-01-31 00:00:00";
        request.before_date = "2024-02-02 23:59:59";
        request.inspection_points = {7};
        if (!job->start(url(), request, pointNames))
            return false;
        return waitFor([&] { return added > 0 || !failures.isEmpty(); }, 30000);
    }

    std::unique_ptr<AuditImageRetrieval> job;
    QJsonObject reply;
    QStringList failures;
    std::vector<double> processing;
    int added = 0;
    QString sftpRoot;
    std::string dataFolder;
};

// Class lists become groups and states, three same-named images keep their
// own pixels under distinct names, predictions become ROIs; the runtime
// never sees the main server's token.
TEST_F(AuditRetrievalTest, ImagesClassesAndPredictionsArrive)
{
    // Three predictions for one image: an upright rectangle with a listed class, a tilted shape
    // whose class "unknown" is not in the list, and one from a pipeline and branch the class list
    // does not have. The first two become ROIs, the third does not.
    const QJsonObject rect{{"pipeline_name", "cam"}, {"branch_name", "defects"}, {"pred_results", "nok"},
                           {"roi", "POLYGON ((10 10, 10 20, 30 20, 30 10, 10 10))"}};
    const QJsonObject tilted{{"pipeline_name", "cam"}, {"branch_name", "defects"}, {"pred_results", "unknown"},
                             {"roi", "POLYGON ((0 0, 5 1, 6 6, 1 5, 0 0))"}};
    const QJsonObject stranger{{"pipeline_name", "other"}, {"branch_name", "x"}, {"pred_results", "ok"},
                               {"roi", "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))"}};
    // "_ocrreadout_" appears once as a class and once as a pipeline; the checks below expect
    // neither a state nor a group from it. The first three images share a name but have widths 21,
    // 22 and 23, and the fourth has a name that climbs out of its folder.
    reply = QJsonObject{
        {"classes", QJsonArray{QJsonObject{{"cam", QJsonObject{{"defects", QJsonArray{"ok", "nok", "_ocrreadout_"}}}}},
                               QJsonObject{{"_ocrreadout_", QJsonObject{{"text", QJsonArray{"a"}}}}}}},
        {"images", QJsonArray{image("a.png", "d1\\a.png", 21, QJsonObject{{"r1", QJsonArray{rect, tilted, stranger}}}),
                              image("a.png", "d2\\a.png", 22), image("a.png", "d3/a.png", 23),
                              image("../b.png", "d4/b.png", 24)}}};
    ASSERT_TRUE(run({"Line1"})) << failures.join(";").toStdString();
    ASSERT_EQ(added, 3) << failures.join(";").toStdString();
    // The refused name is reported, the others arrived.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith("../b.png|1 of 4")) << failures.first().toStdString();

    const testserver::RecordedRequest request = runtime.lastRequest();
    EXPECT_EQ(request.path, "/export_images");
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("audit_name").toString(), "Daily");

    ASSERT_TRUE(job->imagesetId());
    const int setId = *job->imagesetId();
    EXPECT_EQ(column("SELECT name FROM imagesets WHERE id = ?", {setId}), (std::vector<std::string>{"Daily_Line1"}));
    EXPECT_EQ(column("SELECT name FROM roi_groups WHERE imageset_id = ? ORDER BY id", {setId}),
              (std::vector<std::string>{"cam_defects"}));
    EXPECT_EQ(column("SELECT s.name FROM states s JOIN roi_groups g ON g.id = s.group_id WHERE g.imageset_id = ? "
                     "ORDER BY s.id",
                     {setId}),
              (std::vector<std::string>{"ok", "nok"}));
    // Maps each stored name to the width of the picture found at its path. Had the same-named
    // downloads overwritten one another, two names would show the same width. The rows belong to
    // the caller, hence the delete.
    std::map<std::string, int> widths;
    std::vector<ImageRecord*> rows = selectImagesOfImageset(setId);
    for (ImageRecord* r : rows) {
        widths[r->name] = QImage(QString::fromStdString(r->path)).width();
        EXPECT_EQ(r->assign_type, 1);
        delete r;
    }
    EXPECT_EQ(widths, (std::map<std::string, int>{{"a.png", 21}, {"a_2.png", 22}, {"a_3.png", 23}}));
    // The upright shape is stored as "rect" with its WKT written anew, without the blanks after
    // the commas; the tilted one is stored as "poly" with the text it came with.
    EXPECT_EQ(column("SELECT g.type || ' ' || g.wkt FROM geometries g JOIN rois r ON r.id = g.roi_id "
                     "JOIN images i ON i.id = r.image_id WHERE i.imageset_id = ? ORDER BY g.id",
                     {setId}),
              (std::vector<std::string>{"rect POLYGON((10 10,10 20,30 20,30 10,10 10))",
                                        "poly POLYGON ((0 0, 5 1, 6 6, 1 5, 0 0))"}));
    EXPECT_EQ(countOf("SELECT count(*) FROM roi_states rs JOIN states s ON s.id = rs.state_id WHERE s.name = 'nok'"), 1);
    // ROIs made from predictions carry no user.
    EXPECT_EQ(countOf("SELECT count(*) FROM rois r JOIN images i ON i.id = r.image_id WHERE i.imageset_id = ? "
                      "AND r.user_key <> ''",
                      {setId}),
              0);
    // No downloaded original is left beside the images' folders.
    std::unique_ptr<SessionRecord> session(selectSessionByKey(activeSessionKey()));
    const QStringList loose = QDir(QString::fromStdString(imagesetFolderPath(session->id, setId)))
                                  .entryList(QDir::Files);
    EXPECT_TRUE(loose.isEmpty()) << loose.join(",").toStdString();
    ASSERT_FALSE(processing.empty());
    EXPECT_EQ(processing.back(), 1.0);
    // A started retrieval remembers the port of its URL; the next test relies on this to show that
    // a refused URL does not.
    EXPECT_EQ(g_settings.audit_port, runtime.port());
}

// An empty reply makes nothing and says why; a bad URL stores nothing.
TEST_F(AuditRetrievalTest, EmptyReplyAndBadUrl)
{
    reply = QJsonObject{{"classes", QJsonArray()}, {"images", QJsonArray()}};
    ASSERT_TRUE(run({}));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first(), "There are no images for the selected criteria!|Empty imageset received");
    EXPECT_EQ(countOf("SELECT count(*) FROM imagesets"), 0);

    failures.clear();
    // The run above has already changed the port, so a known value is put back to make any change
    // by the refused start visible.
    g_settings.audit_port = 4013;
    EXPECT_FALSE(job->start("http://host:notaport/x", AuditImagesRequest{}, {}));
    // No wait is needed, as the failure is signalled before start() returns.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(g_settings.audit_port, 4013);
}

// A file missing on the server: the others come in, the missing one is
// listed.
TEST_F(AuditRetrievalTest, MissingFileIsListed)
{
    // The picture is written and then removed, which leaves a valid entry in the reply with no
    // file behind it.
    QJsonObject gone = image("gone.png", "x/gone.png", 30);
    QFile::remove(sftpRoot + "/" + QString::fromStdString(dataFolder) + "/x/gone.png");
    reply = QJsonObject{{"classes", QJsonArray()}, {"images", QJsonArray{image("here.png", "x/here.png", 31), gone}}};
    ASSERT_TRUE(run({}));
    // run() may already have returned on the failure, so the arrival of the other image is awaited
    // separately.
    ASSERT_TRUE(waitFor([&] { return added > 0; }, 20000)) << failures.join(";").toStdString();
    EXPECT_EQ(added, 1);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith("gone.png|1 of 2")) << failures.first().toStdString();
}

// A store whose disk is full refuses the new imageset: nothing is made, and
// the failure names the full disk after its own text.
TEST_F(AuditRetrievalTest, AnImagesetTheFullStoreRefusesIsToldWithItsCause)
{
    reply = QJsonObject{{"classes", QJsonArray()}, {"images", QJsonArray{image("a.png", "x/a.png", 31)}}};
    StoreOnSmallDisk store(work.file("store-disk"));
    ASSERT_TRUE(store.mounted()) << "a tmpfs could not be mounted (the tests run as root)";
    // The session is created after the small store is in place and before fill(), because its own
    // row needs space too. The full disk is then met first by the imageset.
    std::unique_ptr<SessionRecord> session(selectSessionById(createLocalSession("S")));
    setActiveSession(session->key, session->name);
    store.fill();
    ASSERT_TRUE(run({}));
    ASSERT_EQ(failures.size(), 1);
    // Only the start is compared, since the cause that follows the colon is not fixed by the test.
    // The empty part before the bar shows that the failure concerns no single image.
    EXPECT_TRUE(failures.first().startsWith("|The imageset could not be created in the active session. "
                                            "The disk is full: "))
        << failures.first().toStdString();
    EXPECT_EQ(countOf("SELECT count(*) FROM imagesets"), 0);
    EXPECT_FALSE(job->isRunning());
}
