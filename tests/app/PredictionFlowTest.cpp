#include "tests/app/ProgramFlow.h"
#include "tests/server/AmqpTestPublisher.h"

#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "models/PredictionContext.h"
#include "models/wxImageContainer.h"
#include "pipeline/editor/screen/PipelineRun.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "server/Mbroker.h"
#include "server/RemoteLists.h"
#include "storage/Database.h"
#include "training/TrainingScreen.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxNotification.h"
#include <QTimer>
#include "widgets/wxWidgetList.h"
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QTest>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

#include <memory>

// TRAINING, the PREDICTION tab, "Start New Prediction": the server's model,
// the imported imageset, its images synchronised over SFTP to the loopback
// sshd, "Start Prediction": the main server gets request 42 "pred" for that
// model and imageset.
TEST_F(ProgramFlow, PredictionStartSendsThePredTask)
{
    setMainReply("/raroder/get_models_with_params",
                 succeed(R"([{"key":"mk-1","name":"m-det","model_type":"detection","model_arch":"OxelNetDet-Max",)"
                         R"("res_x":640,"res_y":480,"tile_use":false,"is_retrainable":true,"task_key":"t-1",)"
                         R"("date":"2024-03-05T10:15:30.123"}])"));
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));
    clickSideBar("Training");

    stepStartPrediction("m-det");
    ASSERT_TRUE(runSteps(60000));

    ASSERT_TRUE(waitForRequest("/raroder/add_task", 20000)) << "request 42 was never sent";
    const QJsonObject task = bodyOf(requestsTo("/raroder/add_task").first());
    EXPECT_EQ(task.value("operation_type").toString(), "pred");
    EXPECT_EQ(task.value("model_key").toString(), "mk-1");
    EXPECT_EQ(task.value("model_type").toString(), "detection");
    EXPECT_EQ(count("SELECT count(*) FROM imagesets WHERE key = '" + task.value("imageset_key").toString().toStdString()
                    + "'"),
              1);
    QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
}

// PIPELINE, a card opened, "Run Pipeline", the run ends on the server: the
// main window opens TRAINING on its PREDICTION tab (never opened before),
// which asks the main server for the run's predicted regions (46) and its
// evaluation data (48) with the login's token, stores them and shows them:
// the imageset's images in the list, the regions of the first one beside it.
TEST_F(ProgramFlow, FinishedPipelineRunShowsItsPredictions)
{
    useLoopbackSshdAndBroker();
    // The source is on the server as it is here, and the task is taken.
    setMainReply("/image/synch_imageset", succeed(R"({"uploaded":[],"deleted":[]})"));
    setMainReply("/raroder/add_task", succeed("true"));
    setMainReply("/raroder/get_pending_tasks", succeed("[]"));
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));

    QStringList imageKeys;
    const std::string imagesetKey = firstImagesetKey(&imageKeys);
    ASSERT_EQ(imageKeys.size(), 2);
    setMainReply("/image/get_imagesets",
                 succeed(QByteArray(R"([{"key":")") + imagesetKey.c_str() + R"(","name":"labelme"}])"));
    QByteArray rois = "[";
    for (int i = 0; i < imageKeys.size(); ++i)
        rois += QByteArray(i ? "," : "") + R"({"key":"pr)" + QByteArray::number(i) + R"(","image_key":")"
            + imageKeys[i].toUtf8() + R"(","class_name":"scratch","class_color":"#ff0000",)"
            + R"j("wkt":"POLYGON((4 4,30 4,30 30,4 30,4 4))"})j";
    setMainReply("/raroder/get_predicted_rois", succeed(rois + "]"));
    // Each region's confidence by class, as the evaluation data gives it.
    QByteArray evaluation = "[";
    for (int i = 0; i < imageKeys.size(); ++i)
        evaluation += QByteArray(i ? "," : "") + R"({"image_key":")" + imageKeys[i].toUtf8()
            + R"(","imageset_key":")" + imagesetKey.c_str() + R"(","prediction_roi_key":"pr)" + QByteArray::number(i)
            + R"(","prediction_softmax":"{\"scratch\": 0.875}"})";
    setMainReply("/raroder/get_eval_data_by_task_key", succeed(evaluation + "]"));
    storeSourcePipeline("LineRun", imagesetKey);
    ASSERT_FALSE(HasFatalFailure());

    clickSideBar("Pipeline");
    ASSERT_TRUE(waitUntil([&] { return pipelineCard("LineRun") != nullptr; }));
    stepOpenPipelineCard("LineRun");
    ASSERT_TRUE(runSteps());
    ASSERT_FALSE(window()->isScreenBuilt(oxel_train_gui::MainWindow::Training)) << "the training screen was opened";

    auto* pipelineScreen =
        qobject_cast<oxel_train_gui::PipelineScreen*>(window()->builtScreen(oxel_train_gui::MainWindow::Pipeline));
    ASSERT_NE(pipelineScreen, nullptr);
    TestPublisher publisher("127.0.0.1", g_settings.mbroker_port, qEnvironmentVariable("OXEL_TEST_AMQP_USER"),
                            qEnvironmentVariable("OXEL_TEST_AMQP_PASSWORD"));
    ASSERT_TRUE(publisher.ok());
    std::string task;
    // The editor has the server's imagesets before the run.
    stepWait("the server's imagesets are in", [&] {
        return !window()->isLocked() && remoteImagesets.size() == 1 && remoteImagesets.front().key == imagesetKey;
    });
    step("click \"Run Pipeline\"", [this] { return visibleNamed("runPipelineButton"); },
         [](QWidget* w) { click(w); });
    stepWait("the run follows its task", [&] {
        Mbroker* broker = pipelineScreen->parts().run->broker();
        return !requestsTo("/raroder/add_task").isEmpty() && broker && broker->IsConsuming();
    });
    step("the server ends the task", [this] { return window(); }, [&](QWidget*) {
        task = currentTaskKey;
        const std::string message = "{\"user_key\":\"u1\",\"train_key\":\"" + task + "\",\"status\":\"Completed\"}";
        EXPECT_TRUE(publisher.publish("oxel.finished.tasks", "u1", quoted(message)));
    });
    QStringList noticesSeen;
    QTimer noticeWatch;
    QObject::connect(&noticeWatch, &QTimer::timeout, [&] {
        const QString t = window()->notificationWidget()->leftLabel()->text();
        if (window()->notificationWidget()->isVisible() && (noticesSeen.isEmpty() || noticesSeen.last() != t))
            noticesSeen << t;
    });
    noticeWatch.start(5);
    ASSERT_TRUE(runSteps(60000)) << noticesSeen.join(" | ").toStdString();

    const QString roisPath = "/raroder/get_predicted_rois/" + QString::fromStdString(task);
    const QString evalPath = "/raroder/get_eval_data_by_task_key/" + QString::fromStdString(task);
    // The pipeline screen asks once to check the regions, the prediction tab once to show them.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(roisPath).size() == 2 && !requestsTo(evalPath).isEmpty(); }, 20000))
        << "requests 46: " << requestsTo(roisPath).size() << ", 48: " << requestsTo(evalPath).size();
    for (const auto& request : requestsTo(roisPath) + requestsTo(evalPath))
        EXPECT_EQ(request.header("authorization"), QByteArray("tok-1")) << request.path.toStdString();
    EXPECT_FALSE(requestsTo(evalPath).first().query.contains("with_final_metric"));

    auto* training =
        qobject_cast<oxel_train_gui::TrainingScreen*>(window()->builtScreen(oxel_train_gui::MainWindow::Training));
    ASSERT_NE(training, nullptr);
    EXPECT_EQ(window()->current(), training);
    oxel_train_gui::PredictionPage* page = training->parts().prediction;
    ASSERT_TRUE(page->isVisible()) << describeScreen().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->centrePage() == oxel_train_gui::PredictionPage::ViewerPage; }, 20000))
        << "the results never came: " << describeScreen().toStdString();
    EXPECT_EQ(page->imageList()->count(), 2);
    ASSERT_TRUE(waitUntil([&] { return !page->predictionList()->items().isEmpty() && !window()->isLocked(); }))
        << page->predictionList()->items().size() << " rows, locked " << window()->isLocked() << ", notices "
        << noticesSeen.join(" | ").toStdString();
    EXPECT_EQ(page->predictionList()->items().size(), 1);
    EXPECT_EQ(page->predictionCountLabel()->text(), "1");
    EXPECT_EQ(count("SELECT count(*) FROM roi_groups WHERE is_prediction = 1"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM rois r JOIN roi_groups g ON r.roi_group_id = g.id WHERE g.is_prediction = 1"),
              2);
    EXPECT_TRUE(widgetWithText("Prediction in Progress") == nullptr);

    // Down and Up in the image list: each image shows its own region alone,
    // the one before gone.
    oxel_gui::wxImageContainer* viewer = page->imageContainer();
    const auto regionsShown = [page] {
        int n = 0;
        for (QGraphicsItem* item : page->view()->scene()->items())
            n += item->type() == oxel_gui::IShape::Type ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return regionsShown() == 1 && page->imageList()->isEnabled(); }));
    const std::string first = viewer->currentImageKey();
    page->imageList()->setFocus();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        const std::string before = viewer->currentImageKey();
        QTest::keyClick(page->imageList(), key);
        ASSERT_TRUE(waitUntil([&] {
            return viewer->currentImageKey() != before && regionsShown() == 1 && page->imageList()->isEnabled();
        })) << "key " << key << ": " << regionsShown() << " regions on " << viewer->currentImageKey();
        EXPECT_TRUE(imageKeys.contains(QString::fromStdString(viewer->currentImageKey())));
    }
    EXPECT_EQ(viewer->currentImageKey(), first);

    // The next image's rows gone, so the viewer makes them itself, and a
    // store that takes no writes: its region is shown, the user is told,
    // and the notice stays after the image is up.
    const auto storeWrites = [](bool on) {
        LocalDbLock lock;
        localDatabase().exec(on ? "PRAGMA query_only = 0" : "PRAGMA query_only = 1");
    };
    {
        LocalDbLock lock;
        const std::string others = "SELECT r.id FROM rois r JOIN images i ON r.image_id = i.id WHERE i.key <> '" +
                                   first + "'";
        localDatabase().exec("DELETE FROM geometries WHERE roi_id IN (" + others + ")");
        localDatabase().exec("DELETE FROM rois WHERE id IN (" + others + ")");
    }
    storeWrites(false);
    QTest::keyClick(page->imageList(), Qt::Key_Down);
    const bool told = waitUntil([&] {
        return viewer->currentImageKey() != first && regionsShown() == 1 && page->imageList()->isEnabled() &&
               noticesSeen.join(" | ").contains("Not every region of this image could be stored");
    });
    storeWrites(true);
    ASSERT_TRUE(told) << noticesSeen.join(" | ").toStdString();
    QTest::qWait(500);
    EXPECT_TRUE(window()->notificationWidget()->isVisible());
    EXPECT_TRUE(window()->notificationWidget()->leftLabel()->text().contains("show the image again"));
}
