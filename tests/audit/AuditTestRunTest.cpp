/*
 * Plays the user through the audit test wizard and checks what follows, from the choice of images
 * to the dialog that shows the audit's id. Helpers answer the modal hooks in place of a person: a
 * menu answer leads either to a file path or to the session picker, which is worked through its
 * real widgets. Some tests use the image and result pages alone. The others upload over SFTP,
 * record the runtime's HTTP requests and end the wait with a queue message. That run goes on in
 * the event loop after startRun returns, so tests wait on requests, messages and the lock state.
 */
#include "audit/AuditTestPages.h"
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "models/PredictionSelectionItems.h"
#include "models/PredictionWizardStepTwo.h"
#include "session_exchange/ImagesetImageList.h"
#include "session_exchange/wxImageExtractList.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionRows.h"
#include "tests/audit/AuditTestSupport.h"
#include "tests/server/AmqpTestPublisher.h"
#include "tests/server/ServerTestEnv.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

using oxel_gui::AuditResultDialog;
using oxel_gui::AuditTestImageSelectionStep;

namespace {

// A failed open is a fatal failure, but it returns from this helper alone; the calling test goes
// on. The data is flushed when f is destroyed at the end, so the file is complete once the call
// returns.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that can't be opened gives an empty array, so a comparison with the expected content
// fails without a separate check for existence.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<AuditInspectionPoint> points(const QStringList& names)
{
    std::vector<AuditInspectionPoint> out;
    for (const QString& n : names) {
        AuditInspectionPoint p;
        p.name = n.toStdString();
        out.push_back(p);
    }
    return out;
}

// A local store with one session image in an imageset of the open
// session; answers its row id.
int sessionImage(const std::string& name, const QString& path)
{
    // The session comes first and is made the active one, because the imageset below is tied to it
    // by its key. A second call makes a new session and switches the active one to it.
    SessionRecord s(0, newKey(), "S", "Local", "Editor");
    s.id = insertSession(&s);
    setActiveSession(s.key, s.name);
    std::unique_ptr<ImagesetRecord> set(insertImageset("set " + name, s.key));
    // The image row stores the path as text and nothing here opens the file, so tests that upload
    // nothing can pass a path with no file behind it. If the imageset could not be inserted, the
    // image gets imageset id 0.
    ImageRecord r(0, newKey(), name, "h", path.toStdString(), "", set ? set->id : 0, 0, 4, 3, 4);
    return insertImage(&r);
}

// Picks the row's image through its menu: a local file, or a session image.
void pickLocal(AuditTestImageSelectionStep& page, int row, const QString& path)
{
    // Answer 1 stands for the local file entry of the menu, and the file dialog then answers with
    // the given path. Both hooks stay installed after the call, which is why path is captured by
    // value.
    audit::modalHooks().menu = [](QMenu*, QPoint) { return 1; };
    audit::modalHooks().openFile = [path](const QString&, const QString&, const QString&) { return path; };
    page.showImageSourceMenu(row);
}

// What the user does in the session picker: its image, or none (-1), or
// closing it (kClosePicker).
constexpr int kClosePicker = -2;
// Set just for the duration of pickSession. While it is null, drivePicker treats no wizard as the
// picker.
AuditTestImageSelectionStep* g_pickPage = nullptr;
// Row id of the image to tick, -1 to finish with none ticked, or kClosePicker to leave without
// finishing.
int g_pickImage = -1;
// Counts the menus opened through pickSession's hook. It is not reset between tests, so it is
// meaningful only as a difference between two readings.
int g_menusWhilePicking = 0;

// Plays the user in the page's session picker: the imageset of the image,
// Next, the image's box, "Done". False for any other wizard.
bool drivePicker(oxel_gui::wxVirtualWizard* w)
{
    // The session picker is opened through the same hook as the other wizards, so it is told apart
    // by its pointer. False lets the caller handle the wizard itself.
    if (!g_pickPage || w != g_pickPage->sessionPicker())
        return false;
    // Closing returns before finished is emitted, so the page gets no new choice and must keep the
    // one it had.
    if (g_pickImage == kClosePicker)
        return true;
    w->restart();
    w->show();
    // A click on a row's button while the picker is open does nothing.
    const int menus = g_menusWhilePicking;
    // The page is still inside its own showImageSourceMenu call here. If this second call opened a
    // menu, the hook would raise the counter and the comparison below would fail.
    g_pickPage->showImageSourceMenu(0);
    EXPECT_EQ(g_menusWhilePicking, menus);
    // With -1 the steps in this block are skipped and the wizard finishes with no image ticked.
    if (g_pickImage >= 0) {
        // The image's own row leads to its imageset, so callers pass just the image id. A missing
        // image leaves set null, which fails the test and stops before the widgets are touched.
        std::unique_ptr<ImageRecord> image(selectImageById(g_pickImage));
        std::unique_ptr<ImagesetRecord> set(image ? selectImagesetById(image->imageset_id) : nullptr);
        EXPECT_TRUE(set);
        if (!set)
            return true;
        oxel_gui::wxWidgetList* sets = g_pickPage->sessionImagesetPage()->list();
        for (oxel_gui::wxWidgetListItem* item : sets->items()) {
            auto* row = qobject_cast<oxel_gui::PredictionImagesetSelectionItem*>(item);
            if (row && row->key() == set->key)
                sets->selectItem(row);
        }
        QPushButton* next = w->findChild<QPushButton*>("nextButton");
        // Next becomes usable as a result of the selection, so it is waited for; a click on a
        // disabled button would do nothing and leave the picker on its first page.
        EXPECT_TRUE(waitFor([&] { return next->isEnabled(); }));
        next->click();
        oxel_gui::ImagesetImageList* images = g_pickPage->sessionImagePage();
        EXPECT_EQ(images->requestedImagesetId, set->id);
        // The rows are looked through once, so loading has to be over by then. Otherwise the loop
        // could find no row to tick, and the check of the button after it would fail.
        EXPECT_TRUE(waitFor([&] { return images->isVisible() && !images->isLoading(); }));
        for (oxel_gui::wxImageExtractItem* row : images->rowList()->items())
            if (row->imageId() == g_pickImage)
                row->checkBox()->click();
        EXPECT_TRUE(next->isEnabled());
    }
    // Emitting finished stands in for the click on "Done", after the check that the button would
    // have accepted one.
    emit w->finished(w->stack());
    w->hide();
    return true;
}

// Answer 0 stands for the session entry of the menu. The wizard hook must already lead to
// drivePicker, as the fixture's SetUp and startRun arrange. The picker is played out inside
// showImageSourceMenu, so g_pickPage can be cleared right after it and later wizards are not taken
// for the picker.
void pickSession(AuditTestImageSelectionStep& page, int row, int id)
{
    audit::modalHooks().menu = [](QMenu*, QPoint) {
        ++g_menusWhilePicking;
        return 0;
    };
    g_pickPage = &page;
    g_pickImage = id;
    page.showImageSourceMenu(row);
    g_pickPage = nullptr;
}

} // namespace

class AuditTestImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        audit::modalHooks() = audit::ModalHooks{};
        initializeLocalDatabase();
        // In these tests the picker is the one wizard expected; drivePicker answers false for
        // another one, which fails the test.
        audit::modalHooks().wizard = [](oxel_gui::wxVirtualWizard* w) { EXPECT_TRUE(drivePicker(w)); };
    }
    void TearDown() override
    {
        // The hooks are global to the process and hold lambdas of this test, so they are cleared
        // before the next test can run into them.
        audit::modalHooks() = audit::ModalHooks{};
        closeLocalDatabase();
    }
    ScopedWorkDir work;
};

TEST_F(AuditTestImages, NoInspectionPointsGiveNoRowsAndNoNext)
{
    AuditTestImageSelectionStep page;
    // The spy is made before the points are set, because the signal sent during that call is the
    // one under test.
    QSignalSpy next(&page, &AuditTestImageSelectionStep::setNextButtonEnabled);
    page.setInspectionPoints({});
    EXPECT_EQ(page.rowCount(), 0);
    ASSERT_FALSE(next.isEmpty());
    EXPECT_FALSE(next.last().at(0).toBool());
}

TEST_F(AuditTestImages, NamesMustBeUniqueAcrossLocalAndSessionImages)
{
    // The stored name is "a.png" although the file is session_a.png. The clash below with the
    // local a.png therefore comes from the image's name in the database and not from its path.
    const int id = sessionImage("a.png", work.file("session_a.png"));
    ASSERT_GT(id, 0);
    AuditTestImageSelectionStep page;
    QSignalSpy next(&page, &AuditTestImageSelectionStep::setNextButtonEnabled);
    QSignalSpy note(&page, &AuditTestImageSelectionStep::signalDisplayNotification);
    QSignalSpy hide(&page, &AuditTestImageSelectionStep::signalHideNotification);
    page.setInspectionPoints(points({"cam_a", "cam_b"}));
    ASSERT_EQ(page.rowCount(), 2);
    EXPECT_EQ(page.rowLabel(0)->text(), "Data Source: cam_a");
    EXPECT_EQ(page.rowButton(1)->text(), "Select Image");

    pickLocal(page, 0, work.file("a.png"));
    EXPECT_FALSE(next.last().at(0).toBool()) << "one data source still has no image";
    // Both rows now have an image, so the disabled button after this is due to the equal names and
    // no longer to an empty row.
    pickSession(page, 1, id);
    EXPECT_EQ(page.rowButton(1)->text(), "a.png");
    // The picker's own notices may come before it; the clash is told once, last.
    int clashes = 0;
    for (const auto& n : note)
        clashes += n.at(0).toString() == "Selected images must have unique names." ? 1 : 0;
    EXPECT_EQ(clashes, 1);
    EXPECT_EQ(note.last().at(0).toString(), "Selected images must have unique names.");
    EXPECT_EQ(note.last().at(2).toInt(), 3000);
    EXPECT_FALSE(next.last().at(0).toBool());

    // The count is taken before the change, so the later comparison shows that resolving the clash
    // hid the notice, whatever was hidden earlier.
    const int hidden = hide.count();
    pickLocal(page, 0, work.file("b.png"));
    EXPECT_TRUE(next.last().at(0).toBool());
    EXPECT_GT(hide.count(), hidden);
    EXPECT_EQ(page.rowButton(0)->text(), "b.png");

    // Selections follow the order of the rows. A local choice has its path and image id -1; a
    // session choice has its row id and an empty path.
    const auto chosen = page.selections();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].data_source, "cam_a");
    EXPECT_EQ(chosen[0].image_id, -1);
    EXPECT_EQ(QString::fromStdString(chosen[0].local_path), work.file("b.png"));
    EXPECT_EQ(chosen[1].image_id, id);
    EXPECT_TRUE(chosen[1].local_path.empty());

    // A local file in place of the session image: its name, id -1.
    pickLocal(page, 1, work.file("c.png"));
    EXPECT_EQ(page.rowButton(1)->text(), "c.png");
    EXPECT_EQ(page.selections()[1].image_id, -1);
    // A new audit, or the same again: every choice is gone.
    page.setInspectionPoints(points({"cam_a", "cam_b"}));
    EXPECT_EQ(page.rowButton(0)->text(), "Select Image");
    EXPECT_FALSE(next.last().at(0).toBool());
}

TEST_F(AuditTestImages, ADeletedSessionImageCountsAsNoImage)
{
    const int id = sessionImage("kept.png", work.file("kept.png"));
    ASSERT_GT(id, 0);
    AuditTestImageSelectionStep page;
    QSignalSpy next(&page, &AuditTestImageSelectionStep::setNextButtonEnabled);
    page.setInspectionPoints(points({"cam_a", "cam_b"}));
    pickSession(page, 0, id);
    EXPECT_EQ(page.rowButton(0)->text(), "kept.png");
    EXPECT_EQ(page.selections()[0].image_id, id);
    // Gone from the store before the other row gets its image.
    ASSERT_EQ(execSql("DELETE FROM images WHERE id = ?", {id}), 1);
    pickLocal(page, 1, work.file("kept.png"));
    EXPECT_FALSE(next.last().at(0).toBool());
    // The picker finishing with none, or closed, as the two ends.
    pickSession(page, 0, -1);
    EXPECT_EQ(page.rowButton(0)->text(), "Select Image");
    EXPECT_EQ(page.selections()[0].image_id, -1);
    pickLocal(page, 0, work.file("x.png"));
    pickSession(page, 0, kClosePicker);
    EXPECT_EQ(page.rowButton(0)->text(), "x.png");
    EXPECT_TRUE(next.last().at(0).toBool());
}

TEST(AuditResultPage, MessageOfTheLatestResult)
{
    AuditResultDialog page;
    EXPECT_EQ(page.messageLabel()->text(), "Audit has been processed.\nCheck the results in OxelWeb.");
    QSignalSpy next(&page, &AuditResultDialog::setNextButtonEnabled);
    page.show();
    ASSERT_FALSE(next.isEmpty());
    EXPECT_TRUE(next.last().at(0).toBool());
    struct Case
    {
        int id;
        const char* text;
    } cases[] = {{7, "Audit has been processed.\nCheck the results in OxelWeb. (Audit ID: 7)"},
                 {0, "Audit has been processed.\nCheck the results in OxelWeb. (Audit ID: 0)"},
                 {12, "Audit has been processed.\nCheck the results in OxelWeb. (Audit ID: 12)"}};
    // One page takes the three results in turn, so the text must be built anew each time: after 7
    // and 0, the third shows just "(Audit ID: 12)". Id 0 is in the list because it has to be shown
    // like other ids.
    for (const Case& c : cases) {
        Http::DtoAuditResult r;
        r.audit_id = c.id;
        page.setResults(r);
        EXPECT_EQ(page.messageLabel()->text(), c.text);
    }
}

// The whole run: the runtime played by the test server, the file store by
// the loopback sshd, the results queue on the loopback RabbitMQ, declared by
// the test as the runtime does.
class AuditTestRun : public AuditScreenFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it resets g_settings; values written before it would be
        // lost.
        AuditScreenFixture::SetUp();
        initializeLocalDatabase();
        const QString root = requiredEnv("OXEL_TEST_SFTP_ROOT");
        sshPort = requiredEnv("OXEL_TEST_SSH_PORT").toInt();
        g_settings.base_url = requiredEnv("OXEL_TEST_SSH_HOST").toStdString();
        g_settings.sftp_username = requiredEnv("OXEL_TEST_SSH_USER").toStdString();
        g_settings.sftp_password = requiredEnv("OXEL_TEST_SSH_PASSWORD").toStdString();
        ASSERT_FALSE(root.isEmpty());
        // A new key for each test gives it a folder of its own under the shared SFTP root, so
        // uploads left by another run can't be mistaken for this one's.
        dataRoot = root + "/t_" + QString::fromStdString(newKey()) + "/";
        g_settings.sftp_target_path = dataRoot.toStdString();
        input = dataRoot + "audit_input";
        // The folder is made on the local disk and later read there too, so the SFTP root must be
        // a path that this process can reach directly.
        ASSERT_TRUE(QDir().mkpath(input));
        for (const QString& d : {dataRoot, input})
            QFile::setPermissions(d, QFileDevice::Permissions(0x7777));

        const QString amqpHost = requiredEnv("OXEL_TEST_AMQP_HOST");
        const QString user = requiredEnv("OXEL_TEST_AMQP_USER");
        const QString password = requiredEnv("OXEL_TEST_AMQP_PASSWORD");
        g_settings.mbroker_port = requiredEnv("OXEL_TEST_AMQP_PORT").toInt();
        // The broker login of the settings, from the environment.
        qputenv("OXEL_BROKER_USER", user.toUtf8());
        qputenv("OXEL_BROKER_PASSWORD", password.toUtf8());
        publisher = std::make_unique<TestPublisher>(amqpHost, g_settings.mbroker_port, user, password);
        ASSERT_TRUE(publisher->ok());
        // The queue is named with a new key as well, so messages of parallel or earlier runs don't
        // arrive here.
        queue = "oxel_audit.results." + newKey();
        publisher->declareQueue(queue);

        // LineT has two data sources and so needs two images; LineOne needs one. The pages and
        // messages differ between the two cases, which is why both are stored.
        fake->putAudit(storedAudit("LineT", "file_monitor",
                                   {{"cam_a", {{"inspect", {{"Good", {okRule("Ok", "=", 1)}}}}}},
                                    {"cam_b", {{"inspect", {{"Good", {okRule("Ok", "=", 1)}}}}}}}));
        fake->putAudit(storedAudit("LineOne", "file_monitor", {{"cam_a", {{"inspect", {{"Good", {okRule("Ok", "=", 1)}}}}}}}));
    }
    void TearDown() override
    {
        // The base destroys the screen first, and its consumer with it, before the queue, the
        // database and the folder are taken away.
        AuditScreenFixture::TearDown();
        // SetUp can stop at a failed assertion before the publisher exists, and TearDown still
        // runs then.
        if (publisher)
            publisher->deleteQueue(queue);
        closeLocalDatabase();
        // If SetUp stopped early, dataRoot is still empty. QDir of an empty path means the current
        // directory, so without this check the removal would start there.
        if (!dataRoot.isEmpty())
            QDir(dataRoot).removeRecursively();
    }

    void openRun(const QString& audit)
    {
        // The screen's parts exist only from here on. The port, the retry time and the queue are
        // set before the screen is activated, and openScreen then uses this screen instead of
        // making its own.
        makeScreen();
        transfers().setSftpPort(sshPort);
        transfers().setChannelRetryMs(1500);
        testRun().setResultsQueue(queue);
        openScreen();
        openAudit(audit);
        percentages = std::make_unique<QSignalSpy>(
            screen.get(), &oxel_train_gui::ShellScreen::signalDisplayNotificationWithPercentage);
    }
    // Runs the test wizard with the images (local paths, or "#id" for a
    // session image) and answers the result wizard.
    void startRun(const QStringList& images)
    {
        // The hook is called again for the result wizard long after startRun has returned, so
        // images is captured by value.
        audit::modalHooks().wizard = [this, images](oxel_gui::wxVirtualWizard* w) {
            // The picker is tried first because pickSession, called further down, enters this same
            // hook again while the test wizard is still being handled.
            if (drivePicker(w))
                return;
            if (w == testRun().resultWizard()) {
                ++resultWizards;
                // The button's state is recorded at the moment the wizard opens, since the test
                // can look at it only later.
                closeEnabled = w->findChild<QPushButton*>("nextButton")->isEnabled();
                return;
            }
            ASSERT_EQ(w, testRun().testAuditWizard());
            AuditTestImageSelectionStep* page = testRun().testImagePage();
            ASSERT_EQ(page->rowCount(), images.size());
            for (int i = 0; i < images.size(); ++i) {
                // "#12" means the session image with row id 12: the mark is cut off and the rest
                // read as a number. Other strings are taken as local paths.
                if (images[i].startsWith('#'))
                    pickSession(*page, i, images[i].mid(1).toInt());
                else
                    pickLocal(*page, i, images[i]);
            }
            emit w->finished(w->stack());
        };
        testRun().slotTestAudit();
    }
    QStringList percentTexts() const
    {
        QStringList out;
        for (const auto& args : *percentages)
            out.append(args.at(0).toString());
        return out;
    }
    // No broker yet counts as not consuming, so tests may ask before a run has started.
    bool consuming() const { return testRun().resultsBroker() && testRun().resultsBroker()->IsConsuming(); }

    int sshPort = 0;
    QString dataRoot, input;
    std::string queue;
    std::unique_ptr<TestPublisher> publisher;
    std::unique_ptr<QSignalSpy> percentages;
    int resultWizards = 0;
    bool closeEnabled = false;
};

TEST_F(AuditTestRun, TwoImagesRunEndToEnd)
{
    openRun("LineT");
    EXPECT_FALSE(listPage().testAuditButton()->isVisible());
    // Two local files whose names differ only before the last suffix.
    writeFile(work.file("a.1.png"), "first image");
    writeFile(work.file("a.2.png"), "second image");
    // Another run's end, already on the queue.
    ASSERT_TRUE(publisher->publish("", queue, quoted(R"({"audit_id":99})")));
    startRun({work.file("a.1.png"), work.file("a.2.png")});

    // Stops between the first and the second add_image. The old message must still be on the queue
    // at this point, which shows that consuming has not begun.
    ASSERT_TRUE(waitFor([&] { return count("/add_image") == 1; }, 15000)) << messages().join(" | ").toStdString();
    EXPECT_EQ(publisher->queueMessages(queue), 1) << "consumed before the images were added";
    EXPECT_FALSE(consuming());
    ASSERT_TRUE(waitFor([&] { return count("/add_image") == 2 && messages().contains("Audit started..."); }, 15000));
    ASSERT_TRUE(waitFor([&] { return consuming() && publisher->queueMessages(queue) == 0; }, 10000));
    // Gives a request wrongly set off by the message for audit 99 time to appear before its
    // absence is checked.
    spin(300);
    EXPECT_EQ(count("/get_results"), 0) << "another run's message ended the wait";
    ASSERT_TRUE(publisher->publish("", queue, quoted(R"({"audit_id":7,"status":"done"})")));
    ASSERT_TRUE(waitFor([&] { return resultWizards == 1 && !locked(); }, 10000))
        << messages().join(" | ").toStdString();

    QStringList chain;
    // Keeps the requests of the run itself; others, such as the listing of audits when the screen
    // opens, would make the exact comparison depend on the screen.
    for (const QString& p : paths())
        if (p == "/init_audit" || p == "/start_audit" || p == "/add_image" || p == "/get_results")
            chain.append(p);
    EXPECT_EQ(chain, (QStringList{"/init_audit", "/start_audit", "/add_image", "/add_image", "/get_results"}));
    EXPECT_EQ(lastBody("/init_audit"), (QJsonObject{{"audit_name", "LineT"}}));
    EXPECT_EQ(lastBody("/start_audit"), (QJsonObject{{"audit_name", "LineT"}, {"product_id", "OxelUI_Generated"}}));
    const auto adds = requestsTo("/add_image");
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject body = jsonObject(adds[i].body);
        // A missing id reads as -1 here and so can't pass for a real number.
        EXPECT_EQ(body["audit_id"].toInt(-1), 7);
        EXPECT_EQ(body["inspection_point"].toString(), i == 0 ? "cam_a" : "cam_b");
        const QString path = body["image_path"].toString();
        ASSERT_TRUE(path.startsWith("/app/input_data/")) << path.toStdString();
        // "/app/input_data/" has 16 characters, so "/app/input_data/x.png" leaves "x.png". The
        // runtime sees the upload folder under that prefix, while the test reads the same file
        // under input.
        names.append(path.mid(16));
        EXPECT_TRUE(names.last().endsWith(".png"));
        EXPECT_EQ(readFile(input + "/" + names.last()), i == 0 ? "first image" : "second image")
            << "each add_image names its own upload";
    }
    EXPECT_NE(names[0], names[1]);

    const QStringList shownTexts = messages();
    const QStringList order = {"Setting up the audit", "Uploading Images...", "Adding images to audit...",
                               "Audit started...", "Audit is done. Getting results"};
    int last = -1;
    for (const QString& t : order) {
        // Each text is searched for after the place of the one before it, so other messages may
        // lie between them. A missing text gives -1 and fails; max then keeps the old place so
        // that the rest are still checked.
        const int at = shownTexts.indexOf(t, last + 1);
        EXPECT_GT(at, last) << t.toStdString();
        last = std::max(last, at);
    }
    EXPECT_EQ(percentTexts(), (QStringList{"Uploading Images", "Uploading Images", "Adding Images...",
                                           "Adding Images..."}));
    EXPECT_EQ(testRun().resultPage()->messageLabel()->text(),
              "Audit has been processed.\nCheck the results in OxelWeb. (Audit ID: 7)");
    EXPECT_TRUE(closeEnabled);
    // The consumer is gone from the queue; the runtime's queue stays.
    ASSERT_TRUE(waitFor([&] { return !consuming(); }));
    spin(200);
    EXPECT_EQ(publisher->queueMessages(queue), 0);
}

TEST_F(AuditTestRun, OneSessionImage)
{
    // The file has to exist with known content here, because the run uploads its bytes and the end
    // of the test compares them.
    writeFile(work.file("stored.png"), "from the session");
    const int id = sessionImage("stored.png", work.file("stored.png"));
    openRun("LineOne");
    startRun({"#" + QString::number(id)});
    ASSERT_TRUE(waitFor([&] { return count("/add_image") == 1 && consuming(); }, 15000))
        << messages().join(" | ").toStdString();
    EXPECT_TRUE(messages().contains("Uploading Image..."));
    EXPECT_FALSE(messages().contains("Uploading Images..."));
    ASSERT_TRUE(publisher->publish("", queue, quoted(R"({"audit_id":7})")));
    ASSERT_TRUE(waitFor([&] { return resultWizards == 1 && !locked(); }, 10000));
    // With a single image no percentages are shown; the run with two images shows two for each
    // stage.
    EXPECT_TRUE(percentTexts().isEmpty());
    const QString path = lastBody("/add_image")["image_path"].toString();
    EXPECT_EQ(readFile(input + "/" + path.mid(16)), "from the session");
}

TEST_F(AuditTestRun, AStartWithoutIdEndsTheRun)
{
    openRun("LineOne");
    writeFile(work.file("x.png"), "x");
    // Three ways to have no usable id: no id and no result, success without an id, and success
    // with id -1.
    const char* replies[] = {R"({"status":"started"})", R"({"result":"success"})", R"({"result":"success","audit_id":-1})"};
    int starts = 0;
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        fake->setReply("/start_audit", reply);
        // The count so far is the base for this pass. The wait below asks for at least two
        // messages beyond it, so an unlocked screen from the pass before doesn't end it at once.
        const int before = shown->count();
        startRun({work.file("x.png")});
        ++starts;
        ASSERT_TRUE(waitFor([&] { return count("/start_audit") == starts && !locked() && shown->count() > before + 1; },
                            10000));
        // Time for an upload or an add_image that should not happen to show itself before the
        // checks.
        spin(1500);
        EXPECT_EQ(count("/add_image"), 0);
        EXPECT_TRUE(QDir(input).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(messages().last().startsWith("Uploading")) << messages().last().toStdString();
        EXPECT_FALSE(locked());
    }
    EXPECT_TRUE(messages().contains("The runtime did not start the audit."));
}

TEST_F(AuditTestRun, AWaitWithoutItsMessageTimesOut)
{
    openRun("LineOne");
    // Shortens the wait for the result so that the test reaches its end soon; it must be set
    // before the run starts.
    testRun().setResultWaitMs(1500);
    writeFile(work.file("x.png"), "x");
    startRun({work.file("x.png")});
    ASSERT_TRUE(waitFor([&] { return consuming(); }, 15000));
    // Another audit's end changes nothing.
    ASSERT_TRUE(publisher->publish("", queue, quoted(R"({"audit_id":8})")));
    ASSERT_TRUE(waitFor([&] { return !locked() && !consuming(); }, 10000));
    EXPECT_TRUE(messages().last().contains("No result of audit 7")) << messages().last().toStdString();
    EXPECT_EQ(count("/get_results"), 0);
    EXPECT_EQ(resultWizards, 0);
}

TEST_F(AuditTestRun, AResultOfAnotherRunIsNotShown)
{
    // The run is audit 7 but the reply names audit 8. The test expects three requests for the
    // result, then an unlocked screen and a message that names audit 7, with no result wizard.
    fake->setReply("/get_results", R"({"audit_id":8,"audit_result":"NG"})");
    openRun("LineOne");
    writeFile(work.file("x.png"), "x");
    startRun({work.file("x.png")});
    ASSERT_TRUE(waitFor([&] { return consuming(); }, 15000));
    ASSERT_TRUE(publisher->publish("", queue, quoted(R"({"audit_id":7})")));
    ASSERT_TRUE(waitFor([&] { return count("/get_results") == 3 && !locked(); }, 10000));
    EXPECT_TRUE(messages().last().contains("audit 7")) << messages().last().toStdString();
    EXPECT_EQ(resultWizards, 0);
}

TEST_F(AuditTestRun, AnAddImageErrorStopsTheRunAndTheNextStartsClean)
{
    fake->setReply("/add_image", R"({"result":"failed","message":"disk full"})", 500);
    openRun("LineT");
    writeFile(work.file("a.png"), "a");
    writeFile(work.file("b.png"), "b");
    startRun({work.file("a.png"), work.file("b.png")});
    ASSERT_TRUE(waitFor([&] { return count("/add_image") == 1 && !locked(); }, 15000));
    // The first image's error must keep the second from being sent, so a late request gets time to
    // arrive before the count is checked again.
    spin(300);
    EXPECT_EQ(count("/add_image"), 1);
    EXPECT_EQ(testRun().pendingAddImages(), 0);
    EXPECT_EQ(testRun().addImagesTotal(), 0);
    EXPECT_FALSE(consuming());

    fake->clearReply("/add_image");
    startRun({work.file("a.png"), work.file("b.png")});
    // The count covers the whole test: one failed request from the first run and two from this one
    // make 3.
    ASSERT_TRUE(waitFor([&] { return count("/add_image") == 3 && consuming(); }, 15000));
    ASSERT_TRUE(publisher->publish("", queue, quoted(R"({"audit_id":7})")));
    ASSERT_TRUE(waitFor([&] { return resultWizards == 1 && !locked(); }, 10000));
}
