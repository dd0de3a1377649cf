/*
 * Runs the download of an imageset from end to end: an HTTPS test server gives the JSON, a
 * loopback sshd holds the picture files, and the results are read back from the local store and
 * the disk. A test fills the fixture's canned answers, opens the page with list(), starts with
 * runDownload() and then looks at rows, files, recorded requests and the page's signals. The
 * failure tests check that an imageset begun is taken away again with its rows, folder and pending
 * note. The last tests need no server: they cover the progress page and the rules for names and
 * geometry.
 */
#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"
#include "tests/session_exchange/SshdTestSupport.h"
#include "tests/storage/SessionStoreFixture.h"
#include "tests/storage/StoreOnSmallDisk.h"
#include "tests/support/SmallDisk.h"
#include "tests/widgets/DialogTestSupport.h"

#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "server/SftpClient.h"
#include "session_exchange/AuditImagesDownloadProgress.h"
#include "session_exchange/DownloadImagesetStep.h"
#include "session_exchange/ImagesetDownload.h"
#include "session_exchange/ImagesetDownloadStore.h"
#include "session_exchange/RemoteImagesetStep.h"
#include "session_exchange/ServerFiles.h"
#include "shell/ShellState.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionRows.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSearchBox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <optional>

using oxel_gui::ImagesetDownload;
using oxel_gui::RemoteSessionImagesetStep;
using oxel_gui::RemoteSessionItem;
using oxel_train_gui::AuditImagesDownloadProgress;

namespace {

// Wraps content in the envelope of the server's data replies; the result word here is "succeed",
// while the catch-all answer in reply() says "success".
QByteArray succeed(const QJsonValue& content)
{
    QJsonObject o{{"result", "succeed"}, {"content", content}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Reads the first column of the first row as a number, so it also serves for ids and flags. The
// query must give a row, as count(*) does. The lock is declared before the statement and is
// therefore released after it.
int countRows(const std::string& sql, const SqlValues& values = {})
{
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), sql);
    bindValues(st, values);
    st.executeStep();
    return st.getColumn(0).getInt();
}

// Gives an empty string both when there is no row and when the value is NULL, so a test that
// expects text fails in either case.
std::string textOf(const std::string& sql, const SqlValues& values = {})
{
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), sql);
    bindValues(st, values);
    return st.executeStep() ? std::string(st.getColumn(0).getText("")) : std::string();
}

QStringList shownNames(const oxel_gui::wxWidgetList* list, bool visibleOnly)
{
    QStringList names;
    for (oxel_gui::wxWidgetListItem* item : list->items()) {
        auto* row = qobject_cast<RemoteSessionItem*>(item);
        // isHidden() tells whether the row itself was hidden, as the filter does, and does not
        // depend on the page or its parents being on screen. Items of another type give a null
        // cast and are left out.
        if (row && (!visibleOnly || !row->isHidden()))
            names << QString::fromStdString(row->name());
    }
    return names;
}

} // namespace

// The main server (HTTPS test server), the loopback sshd and an active
// session; the page under test is made per test.
class RemoteDownloadTest : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        ensureSessionsFolder();
        sftpRoot = TestSshd::use().root;
        LoginState.token = "tok-1";
        // A new key for each test keeps its folder on the SFTP server apart from those of other
        // tests, since the server's root is not made by this fixture.
        userKey = "u_" + newKey();
        const int sessionId = createLocalSession("S");
        std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
        setActiveSession(session->key, session->name);
        // The handler reads listing, record, images and groups when a request comes in, so a test
        // can change an answer between two requests.
        main.setHandler([this](const testserver::RecordedRequest& r) { return reply(r); });
    }
    void TearDown() override
    {
        // The page goes first, while the session, the login and the store that its download uses
        // still exist. The store is closed last of these, after the thumbnail queue has finished
        // its work.
        page.reset();
        // Takes back the port that the lost-connection test sets, so that the next test reaches
        // the real sshd again.
        setMainServerSftpPortForTests(0);
        QDir(sftpRoot + "/" + QString::fromStdString(userKey)).removeRecursively();
        clearActiveSession();
        LoginState.clear();
        thumbnailQueue.waitUntilIdle(20000);
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    // Answers by the start of the path. onRecord, when set, takes over the imageset record, which
    // lets a test delay it. Every other path, such as the delete request, gets a plain success.
    testserver::CannedReply reply(const testserver::RecordedRequest& r)
    {
        using testserver::CannedReply;
        if (r.path == "/image/get_imagesets")
            return CannedReply::json(succeed(listing));
        if (r.path.startsWith("/image/get_imageset_by_key/"))
            return onRecord ? onRecord(r) : CannedReply::json(succeed(record));
        if (r.path.startsWith("/image/get_images/"))
            return CannedReply::json(succeed(images));
        if (r.path.startsWith("/roi/get_roi_groups_by_imageset_key/"))
            return CannedReply::json(succeed(groups));
        return CannedReply::json(R"({"result":"success"})");
    }

    RemoteSessionImagesetStep& makePage()
    {
        page = std::make_unique<RemoteSessionImagesetStep>(nullptr);
        // Stands in for the modal dialog, which would block the test. The texts of all its labels
        // are joined with "|" into one entry, so the size of dialogTitles is the number of dialogs
        // asked, and dialogAnswer is what the user would have chosen.
        page->runDialog = [this](QDialog* dialog) {
            QStringList texts;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts << label->text();
            dialogTitles << texts.join("|");
            return dialogAnswer;
        };
        // The signals are connected before show(), because showing the page already requests the
        // listing.
        QObject::connect(page.get(), &RemoteSessionImagesetStep::setNextButtonEnabled,
                         [this](bool on) { next.push_back(on); });
        QObject::connect(page.get(), &RemoteSessionImagesetStep::signalFileDownloadFiled,
                         [this](QString name, QString error) { failures << (name + "|" + error); });
        QObject::connect(page->download(), &ImagesetDownload::downloadDone, [this] { ++done; });
        page->show();
        return *page;
    }

    void list(const QJsonArray& rows)
    {
        listing = rows;
        // Taken before the page is made: a test may list more than once, and an older request must
        // not end the wait. The search box becoming visible marks that the listing was taken in,
        // not just asked for.
        const int before = requestsTo("/image/get_imagesets");
        makePage();
        EXPECT_TRUE(waitFor([&] { return requestsTo("/image/get_imagesets") > before && !page->searchBox()->isHidden(); },
                            10000));
    }

    int requestsTo(const QString& prefix) const
    {
        int n = 0;
        for (const auto& r : main.requests())
            n += r.path.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // One server image with its file on the SFTP server.
    QJsonObject serverImage(const std::string& setKey, const QString& name, const QString& assign, int width)
    {
        const std::string key = newKey();
        // The file lies under user key, imageset key and image key, while the image's name is only
        // in the JSON. Two images of one name therefore have separate files, and the width given
        // here tells later which picture arrived.
        writeFile(sftpRoot + "/" + QString::fromStdString(userKey + "/" + setKey + "/" + key) + ".png",
                  pictureBytes(width, 10));
        return QJsonObject{{"key", QString::fromStdString(key)}, {"name", name}, {"extension", "png"},
                           {"assign_type", assign}, {"width", width}, {"height", 10}};
    }

    void serveImageset(const std::string& key, const QString& name)
    {
        // The date has the server's "T" between day and time; the store is expected to hold a
        // space there.
        record = QJsonObject{{"key", QString::fromStdString(key)}, {"name", name},
                             {"created_date", "2024-03-01T10:20:30"}, {"user_key", QString::fromStdString(userKey)},
                             {"usage_type", 0}};
    }

    // Starts the download of the selected row and waits for its end.
    bool runDownload(int timeoutMs = 30000)
    {
        // The first wait ends on success, on failure, or when the download just stops, as it does
        // after a refusal that sends neither. The second lets the run finish before the test looks
        // at the store. done and failures are not reset here, so a test that runs several
        // downloads has to see to that itself.
        page->createImagesetAndFetchData();
        return waitFor([&] { return done > 0 || !failures.isEmpty() || !page->download()->isRunning(); }, timeoutMs) &&
               waitFor([&] { return !page->download()->isRunning(); }, timeoutMs);
    }

    std::unique_ptr<RemoteSessionImagesetStep> page;
    // Each value sent for the Next button, in order; back() is its present state.
    std::vector<bool> next;
    // Entries read "image name|error". A failure that belongs to no single image has an empty name
    // and so starts with "|".
    QStringList failures;
    QStringList dialogTitles;
    int dialogAnswer = QDialog::Accepted;
    int done = 0;
    // Must be set before the download starts to have an effect on its record request.
    std::function<testserver::CannedReply(const testserver::RecordedRequest&)> onRecord;
    QJsonValue listing = QJsonArray();
    QJsonValue record = QJsonObject();
    QJsonValue images = QJsonArray();
    QJsonValue groups = QJsonArray();
    QString sftpRoot;
    std::string userKey;
};

// Case-blind order, no selection with several rows, a filter that is kept
// across listings, one row selected at once.
TEST_F(RemoteDownloadTest, ListingOrderFilterAndSingleSelection)
{
    // Sorted by character code, "Banana" would come before "apple"; the expected order shows that
    // case is ignored.
    list(QJsonArray{QJsonObject{{"key", "k1"}, {"name", "cherry"}}, QJsonObject{{"key", "k2"}, {"name", "apple"}},
                    QJsonObject{{"key", "k3"}, {"name", "Banana"}}});
    EXPECT_EQ(shownNames(page->list(), false), QStringList({"apple", "Banana", "cherry"}));
    EXPECT_FALSE(page->list()->hasSelection());
    ASSERT_FALSE(next.empty());
    EXPECT_FALSE(next.back());

    // Only "Banana" contains "an", so a hit for "AN" also shows that the filter ignores case.
    page->searchBox()->setText("AN");
    EXPECT_EQ(shownNames(page->list(), true), QStringList({"Banana"}));
    page->searchBox()->setText("zzz");
    EXPECT_TRUE(shownNames(page->list(), true).isEmpty());
    // Left in the box on purpose: "ERR" is found in "Cherry tree" but not in "x", so the next
    // listing shows whether the filter was applied to the new rows.
    page->searchBox()->setText("ERR");

    // A new listing applies the kept filter; a single row is chosen.
    page->hide();
    listing = QJsonArray{QJsonObject{{"key", "k9"}, {"name", "Cherry tree"}}, QJsonObject{{"key", "k8"}, {"name", "x"}}};
    const int before = requestsTo("/image/get_imagesets");
    page->show();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/get_imagesets") > before && !page->searchBox()->isHidden(); }));
    EXPECT_EQ(page->searchBox()->text(), "ERR");
    EXPECT_EQ(shownNames(page->list(), true), QStringList({"Cherry tree"}));

    // A new page starts with an empty filter, and clearing next keeps the old page's signals out
    // of the last check.
    page.reset();
    next.clear();
    list(QJsonArray{QJsonObject{{"key", "only"}, {"name", "one"}}});
    EXPECT_TRUE(page->list()->hasSelection());
    EXPECT_EQ(page->selectedKey(), "only");
    EXPECT_TRUE(next.back());
}

// Two server imagesets of one name: the button of the second deletes that
// one, by its key, after the question; a refused question sends nothing.
TEST_F(RemoteDownloadTest, DeleteGoesByTheRowsKey)
{
    // Both rows show the same name, so only the key can tell them apart. Equal names are expected
    // to keep the server's order, which puts "second" at index 1.
    list(QJsonArray{QJsonObject{{"key", "first"}, {"name", "dup"}}, QJsonObject{{"key", "second"}, {"name", "dup"}}});
    auto* second = qobject_cast<RemoteSessionItem*>(page->list()->items().at(1));
    ASSERT_TRUE(second);
    dialogAnswer = QDialog::Rejected;
    second->deleteButton()->click();
    EXPECT_EQ(requestsTo("/image/delete_imageset_by_key/"), 0);
    ASSERT_EQ(dialogTitles.size(), 1);
    EXPECT_TRUE(dialogTitles.first().contains("Delete Imageset")) << dialogTitles.first().toStdString();
    EXPECT_TRUE(dialogTitles.first().contains("This will permanently delete the selected imageset"));

    dialogAnswer = QDialog::Accepted;
    // The deletion is followed by a new listing; waiting for that request shows that the delete
    // has been dealt with before the requests are counted.
    const int listings = requestsTo("/image/get_imagesets");
    // Looked up again instead of reusing the pointer, which would dangle if the list had been
    // rebuilt.
    second = qobject_cast<RemoteSessionItem*>(page->list()->items().at(1));
    second->deleteButton()->click();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/get_imagesets") > listings; }));
    int deletes = 0;
    for (const auto& r : main.requests()) {
        if (r.path.startsWith("/image/delete_imageset_by_key/")) {
            ++deletes;
            EXPECT_EQ(r.method, "DELETE");
            EXPECT_EQ(r.path, "/image/delete_imageset_by_key/second");
        }
    }
    EXPECT_EQ(deletes, 1);
}

// The imageset, its images (same names keep their own pixels, "../" names
// are refused) and its annotations, as the server gave them.
TEST_F(RemoteDownloadTest, DownloadBuildsTheImageset)
{
    // A local imageset already has this name, so the downloaded one must be stored as "parts (1)".
    std::unique_ptr<ImagesetRecord> clash(insertImageset("parts", activeSessionKey()));
    const std::string setKey = newKey();
    serveImageset(setKey, "parts");
    // The assign types cover three cases: "2" and "1" are kept as numbers, while "20" is no known
    // type and is expected to be stored as 1. The widths 30, 40 and 50 identify the pictures.
    const QJsonObject a1 = serverImage(setKey, "a.png", "2", 30);
    const QJsonObject a2 = serverImage(setKey, "a.png", "1", 40);
    const QJsonObject b = serverImage(setKey, "b.png", "20", 50);
    // Its file does exist on the SFTP server, so what keeps it out is the check of its name and
    // not a failed transfer. The download goes on with the other three images.
    QJsonObject evil = serverImage(setKey, "../evil.png", "1", 60);
    images = QJsonArray{a1, evil, a2, b};
    auto roi = [](const QJsonObject& image, const QString& wkt, const QString& state) {
        return QJsonObject{{"key", QString::fromStdString(newKey())}, {"name", "R"},
                           {"image_key", image.value("key")}, {"is_locked", true}, {"is_whole_image_roi", false},
                           {"geoms", QJsonArray{QJsonObject{{"key", "g"}, {"wkt", wkt}}}},
                           {"states", QJsonArray{QJsonObject{{"key", "s"}, {"name", state}, {"color", "#123456"}}}}};
    };
    // The rectangle starts at (10,5) and has spaces in its text; it must come back starting at
    // (0,0) in the store's own form. The triangle must come back letter for letter.
    const QString rectText = "POLYGON ((10 5, 10 0, 0 0, 0 5, 10 5))";
    const QString triangle = "POLYGON ((0 0, 4 0, 2 3, 0 0))";
    // Three groups, of which two are kept: "Empty" stays although it has no ROIs, and "Other" is
    // dropped because it names another imageset. Two ROIs share the state "ok" and the third has
    // an empty state name, so one state and two links between ROI and state are expected.
    groups = QJsonArray{
        QJsonObject{{"key", "g1"}, {"name", "Screw"}, {"imageset_key", QString::fromStdString(setKey)},
                    {"rois", QJsonArray{roi(a1, rectText, "ok"), roi(a2, triangle, "ok"), roi(b, triangle, "")}}},
        QJsonObject{{"key", "g2"}, {"name", "Empty"}, {"imageset_key", QString::fromStdString(setKey)},
                    {"rois", QJsonArray()}},
        QJsonObject{{"key", "g3"}, {"name", "Other"}, {"imageset_key", "another"}, {"rois", QJsonArray()}}};
    list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "parts"}}});
    ASSERT_TRUE(runDownload()) << failures.join(";").toStdString();
    ASSERT_EQ(done, 1) << failures.join(";").toStdString();

    const int setId = countRows("SELECT id FROM imagesets WHERE key = ?", {setKey});
    ASSERT_GT(setId, 0);
    EXPECT_EQ(textOf("SELECT name FROM imagesets WHERE id = ?", {setId}), "parts (1)");
    EXPECT_EQ(textOf("SELECT date FROM imagesets WHERE id = ?", {setId}), "2024-03-01 10:20:30");
    std::vector<ImageRecord*> rows = selectImagesOfImageset(setId);
    ASSERT_EQ(rows.size(), 3u);
    // Sorted out by key, because two of the images have the same name.
    std::map<std::string, ImageRecord> byKey;
    for (ImageRecord* r : rows) {
        byKey[r->key] = *r;
        delete r;
    }
    const ImageRecord first = byKey[a1.value("key").toString().toStdString()];
    const ImageRecord second = byKey[a2.value("key").toString().toStdString()];
    const ImageRecord third = byKey[b.value("key").toString().toStdString()];
    EXPECT_EQ(first.name, "a.png");
    EXPECT_EQ(second.name, "a.png");
    EXPECT_EQ(first.assign_type, 2);
    EXPECT_EQ(second.assign_type, 1);
    EXPECT_EQ(third.assign_type, 1);
    // The width read from the stored file proves that the second "a.png" did not overwrite the
    // first.
    EXPECT_EQ(QImage(QString::fromStdString(first.path)).width(), 30);
    EXPECT_EQ(QImage(QString::fromStdString(second.path)).width(), 40);
    // Nothing escaped the imageset's folder.
    EXPECT_FALSE(QFileInfo::exists("sessions/evil.png"));
    EXPECT_EQ(countRows("SELECT count(*) FROM images WHERE name LIKE '%evil%'"), 0);

    EXPECT_EQ(countRows("SELECT count(*) FROM roi_groups WHERE imageset_id = ?", {setId}), 2);
    EXPECT_EQ(textOf("SELECT parent_color FROM roi_groups WHERE name = 'Screw' AND imageset_id = ?", {setId}),
              "#FF0000");
    EXPECT_EQ(countRows("SELECT count(*) FROM states s JOIN roi_groups g ON g.id = s.group_id WHERE g.imageset_id = ?",
                        {setId}),
              1);
    EXPECT_EQ(textOf("SELECT g.wkt FROM geometries g JOIN rois r ON r.id = g.roi_id WHERE r.image_id = ?",
                     {first.id}),
              "POLYGON((0 0,0 5,10 5,10 0,0 0))");
    EXPECT_EQ(textOf("SELECT g.type FROM geometries g JOIN rois r ON r.id = g.roi_id WHERE r.image_id = ?",
                     {first.id}),
              "rect");
    EXPECT_EQ(textOf("SELECT g.wkt FROM geometries g JOIN rois r ON r.id = g.roi_id WHERE r.image_id = ?",
                     {second.id}),
              triangle.toStdString());
    EXPECT_EQ(countRows("SELECT count(*) FROM roi_states rs JOIN rois r ON r.id = rs.roi_id "
                        "JOIN images i ON i.id = r.image_id WHERE i.imageset_id = ?",
                        {setId}),
              2);
    EXPECT_EQ(countRows("SELECT is_locked FROM rois WHERE image_id = ?", {first.id}), 1);
    EXPECT_TRUE(next.back());
}

// An imageset whose key is already local: the notice, nothing made.
TEST_F(RemoteDownloadTest, KeyAlreadyLocalIsRefused)
{
    const std::string setKey = newKey();
    std::unique_ptr<ImagesetRecord> local(insertImageset("mine", activeSessionKey()));
    // The local row gets the server's key, so it is the key and not the equal name that the
    // download must refuse.
    local->key = setKey;
    ASSERT_GT(updateImagesetRow(local.get(), "2024-01-01 00:00:00"), 0);
    serveImageset(setKey, "mine");
    list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "mine"}}});
    QSignalSpy stops(page.get(), &RemoteSessionImagesetStep::signalStopImagesetSynch);
    // No success and no failure is sent here; the wait ends because the download is no longer
    // running.
    ASSERT_TRUE(runDownload());
    ASSERT_EQ(dialogTitles.size(), 1);
    EXPECT_TRUE(dialogTitles.first().contains(RemoteSessionImagesetStep::kExistsTitle));
    EXPECT_TRUE(dialogTitles.first().contains(RemoteSessionImagesetStep::kExistsText));
    EXPECT_EQ(stops.count(), 1);
    EXPECT_EQ(countRows("SELECT count(*) FROM imagesets"), 1);
    // The refusal comes before the images are asked for, so nothing has to be taken back.
    EXPECT_EQ(requestsTo("/image/get_images/"), 0);
}

// A transfer that fails part-way removes the new imageset with its folder
// and names the image; nothing more is asked for.
TEST_F(RemoteDownloadTest, FailedTransferRemovesTheImageset)
{
    const std::string setKey = newKey();
    serveImageset(setKey, "broken");
    QJsonArray all;
    for (int i = 0; i < 5; ++i)
        all.append(serverImage(setKey, QStringLiteral("p%1.png").arg(i), "1", 20 + i));
    // Only the fourth image's file is removed. The server still lists it, so the run gets as far
    // as its transfer and has earlier pictures to clean up.
    QJsonObject missing = all.at(3).toObject();
    QFile::remove(sftpRoot + "/" + QString::fromStdString(userKey + "/" + setKey + "/") +
                  missing.value("key").toString() + ".png");
    images = all;
    list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "broken"}}});
    ASSERT_TRUE(runDownload());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith("p3.png|")) << failures.first().toStdString();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM imagesets"), 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM images"), 0);
    EXPECT_EQ(requestsTo("/roi/get_roi_groups_by_imageset_key/"), 0);
    // The one folder that may remain is the session's own; the check below shows that it holds no
    // imageset folder either.
    EXPECT_TRUE(QDir("sessions").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() <= 1);
    std::unique_ptr<SessionRecord> session(selectSessionByKey(activeSessionKey()));
    EXPECT_TRUE(QDir(QString::fromStdString(sessionFolderPath(session->id)))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// The SSH connection goes away after the imageset was made: it is removed
// and the page says so.
TEST_F(RemoteDownloadTest, LostConnectionRemovesTheImageset)
{
    // A peer that takes the SSH connection and drops it when told.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> sockets;
    // The peer accepts the connection but never speaks SSH, so the client is left waiting until
    // the sockets are dropped. The sockets are kept so that the test can choose that moment.
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = peer.nextPendingConnection())
            sockets << s;
    });
    // Has to be set before the download starts, so that its SFTP connection goes to the peer and
    // not to the real sshd.
    setMainServerSftpPortForTests(peer.serverPort());
    const std::string setKey = newKey();
    serveImageset(setKey, "lost");
    images = QJsonArray{serverImage(setKey, "x.png", "1", 20)};
    list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "lost"}}});
    page->createImagesetAndFetchData();
    // The drop must come when there is something to remove, so the test first waits for the
    // imageset's row and for the connection, then for the request for the images.
    ASSERT_TRUE(waitFor([&] { return countRows("SELECT count(*) FROM imagesets") == 1 && !sockets.isEmpty(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/get_images/") == 1; }));
    spinEvents(100);
    for (QTcpSocket* s : sockets)
        s->abort();
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }, 15000));
    // Nothing stands before the "|", because the lost connection is not the failure of one image.
    EXPECT_EQ(failures.first(), QString("|") + ImagesetDownload::kConnectionLostText);
    EXPECT_EQ(countRows("SELECT count(*) FROM imagesets"), 0);
    EXPECT_FALSE(page->download()->isRunning());
}

// Stop, then start again at once: the first run's record, which comes late,
// makes no second imageset; a start while the download runs says why it
// does not start.
TEST_F(RemoteDownloadTest, AStoppedRunsLateReplyMakesNothing)
{
    const std::string setKey = newKey();
    serveImageset(setKey, "parts");
    images = QJsonArray{serverImage(setKey, "a.png", "1", 20)};
    int records = 0;
    onRecord = [&](const testserver::RecordedRequest&) {
        // The first run's record comes after 0.9 s, while the second run
        // still waits for its own (2.1 s).
        const QByteArray body = succeed(record);
        // The body goes out in 4 pieces with 3 pauses between them: 3 times 300 ms makes 0.9 s for
        // the first request, and 3 times 700 ms makes 2.1 s for the second.
        return testserver::CannedReply::trickle(body, 4, ++records == 1 ? 300 : 700);
    };
    list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "parts"}}});
    QSignalSpy notes(page.get(), &RemoteSessionImagesetStep::signalDisplayNotification);
    page->createImagesetAndFetchData();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/get_imageset_by_key/") == 1; }));
    // This start meets a running download: it must give the busy text and send no second request
    // for the record.
    page->createImagesetAndFetchData();
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last().at(0).toString(), QString::fromLatin1(ImagesetDownload::kBusyText));
    EXPECT_EQ(requestsTo("/image/get_imageset_by_key/"), 1);

    page->stopImagesetSynch(true);
    ASSERT_TRUE(runDownload()) << failures.join(";").toStdString();
    ASSERT_EQ(done, 1) << failures.join(";").toStdString();
    // Leaves time for anything still on its way to arrive before the imagesets are counted.
    spinEvents(500);
    EXPECT_EQ(requestsTo("/image/get_imageset_by_key/"), 2);
    EXPECT_EQ(countRows("SELECT count(*) FROM imagesets"), 1);
    EXPECT_EQ(countRows("SELECT count(*) FROM imagesets WHERE key = ?", {setKey}), 1);
    EXPECT_EQ(countRows("SELECT count(*) FROM images"), 1);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(";").toStdString();
    EXPECT_FALSE(QFileInfo::exists("imports_pending"));
}

// The log-out drops the replies a download waits for: the download ends
// there, with its page told and nothing of it left, noted or made.
TEST_F(RemoteDownloadTest, LogOutEndsARunningDownload)
{
    const std::string setKey = newKey();
    serveImageset(setKey, "parts");
    images = QJsonArray{serverImage(setKey, "a.png", "1", 20)};
    list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "parts"}}});
    // The request for the images is never answered, which holds the download at a point where its
    // imageset and its note exist but it cannot finish by itself.
    main.setReply("/image/get_images/" + QString::fromStdString(setKey), testserver::CannedReply::never());
    QSignalSpy buttons(page.get(), &RemoteSessionImagesetStep::signalSwitchSyncButtonState);
    page->createImagesetAndFetchData();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/get_images/") == 1; }));
    ASSERT_EQ(countRows("SELECT count(*) FROM imagesets"), 1);
    ASSERT_TRUE(QFileInfo::exists("imports_pending")) << "a download under way is noted";

    // As the main window's log-out does.
    LoginState.clear();
    // With its replies dropped the download would wait for ever; the log-out handlers run next are
    // what ends it.
    Http::dropRepliesOfThisLogin();
    runLogOutHandlers();
    // Checked without waiting for events: the end of the download, its message and the removal
    // must all have happened when runLogOutHandlers() returns.
    EXPECT_FALSE(page->download()->isRunning());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first(), QString("|") + ImagesetDownload::kLoggedOutText);
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_FALSE(buttons.last().at(0).toBool());
    EXPECT_EQ(countRows("SELECT count(*) FROM imagesets"), 0);
    EXPECT_FALSE(QFileInfo::exists("imports_pending"));
}

// Each download takes its log-out handler away with it: a hundred downloads
// leave the log-out as it was.
TEST_F(RemoteDownloadTest, DownloadsLeaveNoLogOutHandlerBehind)
{
    // Compared with a count taken first, since other parts of the program may have handlers of
    // their own.
    const size_t before = logOutHandlerCount();
    for (int i = 0; i < 100; ++i) {
        ImagesetDownload download(nullptr, ImagesetDownload::Variant::ByKey);
        // One more while the download lives; at the closing brace it is destroyed and must take
        // its handler with it, or the count would climb with each round.
        EXPECT_EQ(logOutHandlerCount(), before + 1);
    }
    EXPECT_EQ(logOutHandlerCount(), before);
}

// A picture that arrived but cannot be written into the imageset (here a
// name longer than a file name may be) fails the download with its reason
// and leaves nothing, instead of a download done without that image.
TEST_F(RemoteDownloadTest, AnImageThatCannotBeWrittenFailsTheDownload)
{
    const std::string setKey = newKey();
    serveImageset(setKey, "parts");
    // 304 characters, above the 255 bytes that common Linux file systems allow for a name. On the
    // SFTP server the file is stored under its key, so it transfers well and fails only when
    // written locally.
    const QString longName = QString(300, QLatin1Char('n')) + ".png";
    images = QJsonArray{serverImage(setKey, "a.png", "1", 20), serverImage(setKey, longName, "1", 21)};
    list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "parts"}}});
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(done, 0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(longName)) << failures.first().toStdString();
    EXPECT_EQ(countRows("SELECT count(*) FROM imagesets"), 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM images"), 0);
    // The ROI groups are asked for only after all images are in, so no such request may appear.
    EXPECT_EQ(requestsTo("/roi/get_roi_groups_by_imageset_key/"), 0);
    EXPECT_FALSE(QFileInfo::exists("imports_pending"));
}

// A download whose note or imageset a full disk refuses makes nothing, and
// its failure names the full disk after its own text.
TEST_F(RemoteDownloadTest, ADownloadTheFullDiskRefusesIsToldWithItsCause)
{
    // The small disks of a case; the notes' one goes first.
    struct Disks
    {
        std::optional<StoreOnSmallDisk> store;
        std::optional<SmallDisk> notes;
    };
    struct Case
    {
        const char* what;
        const char* failed;
        std::function<void(Disks&)> fill;
    };
    const Case cases[] = {
        {"its note", "The download could not be noted in the working folder, so nothing was made. ",
         [](Disks& disks) {
             // Puts a full tmpfs where the notes are written, so the very first step of the
             // download fails.
             disks.notes.emplace(QDir::current().filePath("imports_pending"));
             ASSERT_TRUE(disks.notes->mounted()) << "a tmpfs could not be mounted (the tests run as root)";
             disks.notes->fill();
         }},
        {"its imageset", "The imageset could not be created in the active session. ",
         [this](Disks& disks) {
             // The store alone is full; its notes have room.
             disks.store.emplace(work.file("store-disk"));
             ASSERT_TRUE(disks.store->mounted()) << "a tmpfs could not be mounted (the tests run as root)";
             // The notes get a disk with room, so that the note succeeds and the failure can only
             // come from the store.
             disks.notes.emplace(QDir::current().filePath("imports_pending"));
             // Active session and store must belong together, so a session is made in the store
             // now in use. This has to happen before fill(), which leaves no room for its row.
             std::unique_ptr<SessionRecord> session(selectSessionById(createLocalSession("S")));
             setActiveSession(session->key, session->name);
             disks.store->fill();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disks disks;
        c.fill(disks);
        const std::string setKey = newKey();
        serveImageset(setKey, "parts");
        images = QJsonArray{serverImage(setKey, "a.png", "1", 20)};
        // The failures of the case before would end the wait in runDownload() at once and spoil
        // the count of 1.
        failures.clear();
        list(QJsonArray{QJsonObject{{"key", QString::fromStdString(setKey)}, {"name", "parts"}}});
        ASSERT_TRUE(runDownload());
        EXPECT_EQ(done, 0);
        ASSERT_EQ(failures.size(), 1);
        // Three parts in a row: the imageset's name before the "|", the text of the step that
        // failed, and then the cause.
        EXPECT_TRUE(failures.first().startsWith("parts|" + QString::fromUtf8(c.failed) + "The disk is full: "))
            << failures.first().toStdString();
        EXPECT_EQ(countRows("SELECT count(*) FROM imagesets"), 0);
        EXPECT_EQ(requestsTo("/image/get_images/"), 0);
        // The page and its download go before the disks of this case are unmounted at the end of
        // the round.
        page.reset();
    }
}

// A key a server task produced: shown, the page downloads it by itself;
// groups become prediction groups, empty ones are left out, the name stays.
TEST_F(RemoteDownloadTest, DownloadByKeyStartsWhenShown)
{
    // The name is already taken, as in the test of the listed download, but here the new imageset
    // must keep "generated" without a number.
    std::unique_ptr<ImagesetRecord> clash(insertImageset("generated", activeSessionKey()));
    const std::string setKey = newKey();
    serveImageset(setKey, "generated");
    // The type "2", which a listed download keeps, must be stored as 1 here.
    const QJsonObject one = serverImage(setKey, "g.png", "2", 33);
    images = QJsonArray{one};
    // The state comes without a colour, so the stored one has to be the default "#FF0000". The
    // empty second group is left out here, whereas a listed download keeps it.
    groups = QJsonArray{
        QJsonObject{{"key", "g1"}, {"name", "Defects"}, {"imageset_key", QString::fromStdString(setKey)},
                    {"rois", QJsonArray{QJsonObject{{"key", "r"}, {"name", "R"}, {"image_key", one.value("key")},
                                                    {"geoms", QJsonArray{QJsonObject{{"key", "g"},
                                                                                     {"wkt", "POLYGON ((0 0, 4 0, 2 3, 0 0))"}}}},
                                                    {"states", QJsonArray{QJsonObject{{"name", "scratch"}}}}}}}},
        QJsonObject{{"key", "g2"}, {"name", "Empty"}, {"imageset_key", QString::fromStdString(setKey)},
                    {"rois", QJsonArray()}}};
    oxel_gui::DownloadImagesetStep step(nullptr);
    step.setStartDelayMs(20);
    // The key has to be in place before show(), because the step starts by itself after the delay;
    // the delay is cut to 20 ms to keep the test short.
    step.setImagesetKey(setKey);
    QSignalSpy doneSpy(&step, &oxel_gui::DownloadImagesetStep::signalDownloadDone);
    step.show();
    ASSERT_TRUE(waitFor([&] { return doneSpy.count() == 1; }, 30000));
    const int setId = countRows("SELECT id FROM imagesets WHERE key = ?", {setKey});
    EXPECT_EQ(textOf("SELECT name FROM imagesets WHERE id = ?", {setId}), "generated");
    EXPECT_EQ(countRows("SELECT count(*) FROM roi_groups WHERE imageset_id = ?", {setId}), 1);
    EXPECT_EQ(countRows("SELECT is_prediction FROM roi_groups WHERE imageset_id = ?", {setId}), 1);
    EXPECT_EQ(countRows("SELECT assign_type FROM images WHERE imageset_id = ?", {setId}), 1);
    EXPECT_EQ(textOf("SELECT s.state_color FROM states s JOIN roi_groups g ON g.id = s.group_id WHERE g.imageset_id = ?",
                     {setId}),
              "#FF0000");
    // There is nothing for the user to start or stop, so the view's two buttons stay out of sight.
    EXPECT_FALSE(step.view()->startButton()->isVisible());
    EXPECT_FALSE(step.view()->stopButton()->isVisible());
}

// The download page's looks and its buttons.
class ProgressPageTest : public ::testing::Test
{
};

TEST_F(ProgressPageTest, TextsBarsAndButtons)
{
    // The same page serves two uses; the flag changes its texts, whether Stop is enabled at first,
    // and whether Next is reported at the end.
    for (bool forImageset : {true, false}) {
        AuditImagesDownloadProgress page(nullptr, forImageset);
        page.show();
        EXPECT_EQ(page.title()->text(), forImageset ? "Download Images" : "Sync Data");
        EXPECT_EQ(page.startButton()->text(), forImageset ? "Download" : "Synchronize");
        EXPECT_EQ(page.stopButton()->text(), forImageset ? "Stop Download" : "Stop Synching");
        EXPECT_EQ(page.downloadPercent()->text(), " (0%)");
        EXPECT_EQ(page.processingPercent()->text(), " (0%)");
        EXPECT_TRUE(page.startButton()->isVisible());
        EXPECT_FALSE(page.stopButton()->isVisible());
        EXPECT_EQ(page.stopButton()->isEnabled(), !forImageset);

        QSignalSpy starts(&page, &AuditImagesDownloadProgress::startGettingImages);
        QSignalSpy closes(&page, &AuditImagesDownloadProgress::setCloseButtonDisabled);
        QSignalSpy nexts(&page, &AuditImagesDownloadProgress::setNextButtonEnabled);
        QSignalSpy stops(&page, &AuditImagesDownloadProgress::stopImagesetSynch);
        page.startButton()->click();
        page.startButton()->click(); // inside the guard: no second start
        EXPECT_EQ(starts.count(), 1);
        EXPECT_EQ(page.statusLine()->text(), "Starting Download...");
        EXPECT_TRUE(page.stopButton()->isVisible());
        EXPECT_FALSE(page.startButton()->isVisible());
        ASSERT_EQ(closes.count(), 1);
        EXPECT_TRUE(closes.at(0).at(0).toBool());
        // The stop button appears at once but is enabled only a little later, so the test waits
        // for up to 3 seconds.
        ASSERT_TRUE(waitFor([&] { return page.stopButton()->isEnabled(); }, 3000));

        // Cut off and not rounded: 0.999 shows 99%, so 100% appears only when the download is
        // complete.
        page.setProgressBarDownload(0.999);
        EXPECT_EQ(page.downloadPercent()->text(), " (99%)");
        EXPECT_EQ(page.downloadBar()->value(), 99);
        page.setProgressBarDownload(1.0);
        EXPECT_EQ(page.downloadPercent()->text(), " (100%)");
        // The processing text has two decimals, while its bar takes whole numbers: 0.425 gives
        // "42.50%" and a bar at 42. This progress also empties the status line.
        page.setProgressBarImageProcessing(0.425);
        EXPECT_EQ(page.processingPercent()->text(), " (42.50%)");
        EXPECT_EQ(page.processingBar()->value(), 42);
        EXPECT_TRUE(page.statusLine()->text().isEmpty());
        // Just below the end nothing may be sent. Exactly 1.0 enables Next, and only on the
        // synchronizing page; the imageset page leaves that to its owner.
        page.setProgressBarImageProcessing(0.9999);
        EXPECT_EQ(nexts.count(), 0);
        page.setProgressBarImageProcessing(1.0);
        EXPECT_EQ(nexts.count(), forImageset ? 0 : 1);

        page.switchButtonState(true);
        EXPECT_TRUE(page.stopButton()->isVisible());
        EXPECT_FALSE(page.startButton()->isVisible());
        // A failure brings back the start button and lets the window be closed again, which is why
        // the last value for disabling the close button is false.
        page.fileDownloadFailed("p3.png", "No such file");
        EXPECT_EQ(page.failureLine()->text(), "Download failed, reason: No such file,\np3.png");
        EXPECT_TRUE(page.startButton()->isVisible());
        EXPECT_FALSE(closes.last().at(0).toBool());
        // The text of a failure lasts until the page is shown again.
        page.hide();
        page.show();
        EXPECT_TRUE(page.failureLine()->text().isEmpty());

        page.switchButtonState(true);
        // The click changes the buttons by itself, without waiting for whoever receives the stop
        // signal.
        page.stopButton()->click();
        ASSERT_EQ(stops.count(), 1);
        EXPECT_TRUE(stops.at(0).at(0).toBool());
        EXPECT_TRUE(page.startButton()->isVisible());
        EXPECT_FALSE(page.stopButton()->isVisible());
    }
}

// Geometry as stored, name checks and audit image names.
TEST(DownloadStoreRules, GeometryNamesAndKeys)
{
    // An upright rectangle is rewritten to start at its lowest corner and go along y first, so (10
    // 5, 10 0, 0 0, 0 5) becomes (0 0, 0 5, 10 5, 10 0). The last shape also has four corners, but
    // its sides slope, so it counts as a polygon and its text stays as it came.
    const struct
    {
        const char* in;
        const char* type;
        const char* out;
    } geometries[] = {
        {"POLYGON ((10 5, 10 0, 0 0, 0 5, 10 5))", "rect", "POLYGON((0 0,0 5,10 5,10 0,0 0))"},
        {"POLYGON ((10 10, 10 20, 30 20, 30 10, 10 10))", "rect", "POLYGON((10 10,10 20,30 20,30 10,10 10))"},
        {"POLYGON ((0 0, 4 0, 2 3, 0 0))", "poly", "POLYGON ((0 0, 4 0, 2 3, 0 0))"},
        {"POLYGON ((0 0, 5 1, 6 6, 1 5, 0 0))", "poly", "POLYGON ((0 0, 5 1, 6 6, 1 5, 0 0))"},
    };
    for (const auto& g : geometries) {
        const auto [type, wkt] = storedGeometry(g.in);
        EXPECT_EQ(type, g.type) << g.in;
        EXPECT_EQ(wkt, g.out) << g.in;
    }
    // All three parts are checked, as each could lead out of the folder: a slash or ".." is
    // refused in the name, the key and the extension alike. An empty key and the six-character
    // extension "jpeg12" are refused too, while a space in a name is allowed.
    const struct
    {
        const char* name;
        const char* key;
        const char* extension;
        bool ok;
    } images[] = {
        {"a.png", "k-1_A", "png", true},  {"../a.png", "k", "png", false}, {"a/b.png", "k", "png", false},
        {"..", "k", "png", false},        {"a.png", "../k", "png", false}, {"a.png", "k", "p/ng", false},
        {"a.png", "k", "jpeg12", false},  {"a.png", "", "png", false},     {"a b.png", "k", "tif", true},
    };
    for (const auto& i : images) {
        Http::DtoImageGet image;
        image.name = i.name;
        image.key = i.key;
        image.extension = i.extension;
        EXPECT_EQ(isDownloadableImage(image), i.ok) << i.name << " " << i.key << " " << i.extension;
    }
    // The first use of a name stays as it is; later ones get their number before the extension,
    // counted for each name alone. The third "a.png" becomes "a_3.png", and the second "b", which
    // has no extension, becomes "b_2".
    EXPECT_EQ(distinctAuditImageNames({"a.png", "a.png", "b", "a.png", "b"}),
              (std::vector<std::string>{"a.png", "a_2.png", "b", "a_3.png", "b_2"}));
}
