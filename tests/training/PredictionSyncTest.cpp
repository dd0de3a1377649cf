/*
 * Walks the prediction wizard from its model step to its synchronisation page, against a test main
 * server with canned replies and an SSH file server. The fixture first stores a session, an
 * imageset and two images and prepares the replies, and makes the screen last. Both tests take the
 * same path through the steps; one lets the transfer succeed and ends with a prediction request,
 * the other points the transfer at a closed port and expects a notice. User key, session, imageset
 * and job flags are globals, so teardown has to put them back.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/training/TrainingTestSupport.h"

#include "tests/session_exchange/SshdTestSupport.h"
#include "tests/storage/SessionStoreFixture.h"

#include "core/Keys.h"
#include "core/ThumbnailQueue.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryState.h"
#include "models/PredictionWizardStepTwo.h"
#include "server/RemoteLists.h"
#include "session_exchange/ServerFiles.h"
#include "session_exchange/SynchData.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "training/PredictionSyncPage.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxButtons.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTcpServer>

using oxel_train_gui::PredictionPage;
using oxel_train_gui::SynchData;

namespace {

// The content is pasted in as it is, so it must already be valid JSON: "[]" gives
// {"result":"succeed","content":[]}.
QByteArray succeed(const QByteArray& content)
{
    return R"({"result":"succeed","content":)" + content + "}";
}

// The prediction wizard as the program builds it (its last step is the
// synchronisation page), a local imageset with two images in the active
// session, the test main server and the loopback sshd.
class PredictionSyncTest : public TrainingFixture
{
protected:
    void SetUp() override
    {
        // Set before the base setup runs, because the screen is made at the end of this method,
        // once the session, images and replies exist.
        makeScreenInSetUp = false;
        TrainingFixture::SetUp();
        ensureSessionsFolder();
        const TestSshd sshd = TestSshd::use();
        sftpRoot = sshd.root;
        // A failed assertion leaves the setup here, before there is a screen; teardown still runs
        // then.
        ASSERT_EQ(QString::fromStdString(g_settings.base_url), main.host());
        // A new key per test gives each one its own folder on the file server, which teardown
        // finds again by this key.
        LoginState.user_key = "u_" + newKey();
        remoteImagesets.clear();
        activeImageset.reset();

        const int sessionId = createLocalSession("S");
        std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
        setActiveSession(session->key, session->name);
        // The inserted rows come back as owned pointers that end with this method, so the fixture
        // keeps copies of the records.
        std::unique_ptr<ImagesetRecord> set(insertImageset("parts", session->key));
        imageset = *set;
        for (int i = 0; i < 2; ++i) {
            const std::string file = writeFile(work.file(QStringLiteral("src%1.png").arg(i)), pictureBytes(30 + i, 20));
            std::unique_ptr<ImageRecord> image(addImageToImageset("p" + std::to_string(i) + ".png", file, set->id, 1));
            // Insertion order matters: images[1] is "p1.png", the image named in the
            // synchronisation reply below.
            images.push_back(*image);
        }
        QJsonObject model{{"key", "model-1"},         {"name", "Detector"}, {"model_type", "detection"},
                          {"model_arch", "OxelNetDet-Max"}, {"res_x", 640},     {"res_y", 480},
                          {"tile_use", false},        {"is_retrainable", true}, {"task_key", "task-1"},
                          {"date", "2024-03-05T10:15:30.123"}};
        main.setReply("/raroder/get_models_with_params",
                      succeed(QJsonDocument(QJsonArray{model}).toJson(QJsonDocument::Compact)));
        main.setReply("/image/get_imagesets", succeed("[]"));
        // Of the two images the server names just the second, so its file is the one the test
        // later looks for. The reply needs the stored key and therefore cannot be set before the
        // images exist.
        main.setReply("/image/synch_imageset",
                      succeed(QJsonDocument(QJsonObject{{"uploaded", QJsonArray{QString::fromStdString(images[1].key)}},
                                                        {"deleted", QJsonArray()}})
                                  .toJson(QJsonDocument::Compact)));

        // The factory passed here supplies the wizard's last step, found at index 2 by the tests.
        makeScreen(&oxel_train_gui::makePredictionSyncPage);
    }
    void TearDown() override
    {
        // There is no screen if the setup stopped at an assertion.
        if (screen)
            predictionPage()->predictionWizard()->hide();
        screen.reset();
        // Replaces the port chosen by the refused-server test, which would otherwise carry over
        // into later tests.
        setMainServerSftpPortForTests(0);
        // The path is built from this test's user key, so the key must still be unchanged at this
        // point.
        QDir(sftpRoot + "/" + QString::fromStdString(LoginState.user_key)).removeRecursively();
        activeImageset.reset();
        remoteImagesets.clear();
        setActiveSession(std::string(), std::string());
        activeTaskRunning = false;
        jobInProgress = false;
        // Gives background thumbnail work up to 20 seconds to end before the base fixture takes
        // its parts down.
        thumbnailQueue.waitUntilIdle(20000);
        TrainingFixture::TearDown();
    }

    oxel_gui::wxVirtualWizard* wizard() const { return predictionPage()->predictionWizard(); }
    // Finds the button by object name. An unknown name gives null, and the tests use the result
    // unchecked.
    QPushButton* button(const char* name) const { return wizard()->findChild<QPushButton*>(name); }
    QString currentTitle() const { return wizard()->stack()->currentWidget()->objectName(); }
    // Waits until the shown step has loaded and lets the wizard go on.
    bool nextEnabled(int ms = 10000)
    {
        // A timeout gives false and does not fail by itself, so callers wrap this in ASSERT_TRUE.
        return waitUntil([&] { return wizard()->isEnabled() && button("nextButton")->isEnabled(); }, ms);
    }

    ImagesetRecord imageset;
    std::vector<ImageRecord> images;
    // Local folder behind the file server, so that a test can look for uploaded files directly on
    // disk.
    QString sftpRoot;
};

// From the PREDICTION tab through the model and imageset steps to the
// synchronisation page: "Start Prediction" stays off until the page has
// sent the imageset and the file the server asked for, the wizard cannot be
// closed meanwhile, and once on it starts the prediction (request 42 "pred").
TEST_F(PredictionSyncTest, FinishedSynchronizationEnablesStartPrediction)
{
    showScreen();
    header().tabButton(2)->click();
    ASSERT_EQ(wizard()->stack()->count(), 3);
    EXPECT_EQ(wizard()->stack()->widget(2)->objectName(), "Synchronization");
    auto* sync = qobject_cast<SynchData*>(wizard()->stack()->widget(2));
    ASSERT_TRUE(sync);

    wizard()->restart();
    wizard()->show();
    ASSERT_EQ(currentTitle(), "Select Model");
    ASSERT_TRUE(nextEnabled()) << "the one model is chosen";
    button("nextButton")->click();
    ASSERT_EQ(currentTitle(), "Select Imageset");
    auto* imagesetStep = qobject_cast<oxel_gui::PredictionWizardStepTwo*>(wizard()->stack()->currentWidget());
    ASSERT_TRUE(imagesetStep);
    ASSERT_EQ(imagesetStep->list()->items().size(), 1);
    // The model step comes with its single model already chosen; here the test selects the
    // imageset itself.
    imagesetStep->list()->selectItem(imagesetStep->list()->items().first());
    ASSERT_TRUE(nextEnabled());
    button("nextButton")->click();
    ASSERT_EQ(currentTitle(), "Synchronization");
    // Moving on from the imageset step has made the selected imageset the active one.
    ASSERT_EQ(activeImageset->key, imageset.key);

    // The last step reuses the wizard's next button under another text, so this pointer stays good
    // for the click that starts the prediction.
    QPushButton* start = button("nextButton");
    EXPECT_EQ(start->text(), "Start Prediction");
    EXPECT_FALSE(start->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return sync->synchronizeButton()->isEnabled(); }, 5000));
    // Drops the notices of the earlier steps, so that the text looked for below comes from this
    // synchronisation.
    notices->clear();
    sync->synchronizeButton()->click();
    // Read straight after the click without waiting, so the page must hold the wizard before the
    // click returns.
    EXPECT_FALSE(button("previousButton")->isEnabled()) << "the wizard is held while the page runs";
    ASSERT_TRUE(waitUntil([&] { return start->isEnabled(); }, 30000)) << sync->errorLine()->text().toStdString();
    EXPECT_TRUE(button("previousButton")->isEnabled());
    // The page's notices reach the screen.
    EXPECT_TRUE(notificationTexts(*notices).contains("Checking Images")) << notificationTexts(*notices).join('|').toStdString();
    // The remote path is user key, then imageset key, then image key with ".png" added.
    EXPECT_TRUE(QFileInfo::exists(sftpRoot + "/" +
                                  QString::fromStdString(LoginState.user_key + "/" + imageset.key + "/" + images[1].key) +
                                  ".png"));

    start->click();
    // The request leaves asynchronously, so the recorded requests are polled for up to 5 seconds.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& r : main.requests())
                if (r.path == "/raroder/add_task")
                    return true;
            return false;
        },
        5000));
    QJsonObject body;
    for (const auto& r : main.requests())
        if (r.path == "/raroder/add_task")
            body = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(body.value("operation_type"), "pred");
    EXPECT_EQ(body.value("model_key"), "model-1");
    EXPECT_EQ(body.value("imageset_key").toString().toStdString(), imageset.key);
}

// A refused file server on the prediction wizard's page reaches the screen
// as a notice that names the server and what to check.
TEST_F(PredictionSyncTest, RefusedFileServerIsToldOnTheScreen)
{
    // Listening on port 0 makes the system pick a free port. Closing the probe leaves a number on
    // which nobody listens, so a connection to it is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    // Has to be set before the synchronisation page tries to connect.
    setMainServerSftpPortForTests(port);
    showScreen();
    header().tabButton(2)->click();
    auto* sync = qobject_cast<SynchData*>(wizard()->stack()->widget(2));
    ASSERT_TRUE(sync);
    QSignalSpy told(sync, &SynchData::signalSSHErrorOccured);
    wizard()->restart();
    wizard()->show();
    ASSERT_TRUE(nextEnabled());
    button("nextButton")->click();
    auto* imagesetStep = qobject_cast<oxel_gui::PredictionWizardStepTwo*>(wizard()->stack()->currentWidget());
    ASSERT_TRUE(imagesetStep);
    imagesetStep->list()->selectItem(imagesetStep->list()->items().first());
    ASSERT_TRUE(nextEnabled());
    // Cleared before the step is entered, because the page contacts the file server on arrival;
    // the synchronise button is not clicked in this test.
    notices->clear();
    button("nextButton")->click();
    ASSERT_TRUE(told.wait(15000 * kSanitizerTimeScale));
    // Building the expected text with the page's own function ties the check to host and port
    // rather than to a copy of the wording.
    const QString notice = SynchData::sftpFailureNotice(main.host(), port, false);
    EXPECT_TRUE(notificationTexts(*notices).contains(notice)) << notificationTexts(*notices).join('|').toStdString();
    EXPECT_TRUE(sync->errorLine()->text().contains(QStringLiteral("%1:%2").arg(main.host()).arg(port)));
    EXPECT_FALSE(button("nextButton")->isEnabled());
}

} // namespace
