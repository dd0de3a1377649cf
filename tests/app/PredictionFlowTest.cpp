#include "tests/app/ProgramFlow.h"

#include <QDir>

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

    stepClick("PREDICTION");
    stepClick("Start New Prediction");
    stepPick("m-det");
    stepClick("Next");
    stepPick("labelme");
    stepClick("Next");
    stepClick("Synchronize");
    stepClick("Start Prediction");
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
