#include "tests/app/ProgramFlow.h"


#include <QDir>

// A GenAI defect dataset imported by "For GenAI", GENAI, "Add New Defect",
// the dataset picked, a defect name typed, the images synchronised over SFTP,
// "Start Embedding": the main server gets request 42, a GenAI training task
// for that imageset.
TEST_F(ProgramFlow, GenAIDefectWizardStartsItsTask)
{
    setMainReply("/raroder/genai_get_defects", succeed("[]"));
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("defects", "Defect", R"({"usage_type": "2"})"), true));
    ASSERT_EQ(count("SELECT count(*) FROM imagesets WHERE usage_type = 2"), 1);
    clickSideBar("GenAI");

    stepStartEmbedding("defects", "dent");
    ASSERT_TRUE(runSteps(60000));

    ASSERT_TRUE(waitForRequest("/raroder/add_task", 20000)) << "request 42 was never sent";
    const QJsonObject task = bodyOf(requestsTo("/raroder/add_task").first());
    EXPECT_EQ(task.value("model_type").toString(), "genai");
    EXPECT_EQ(task.value("operation_type").toString(), "train");
    EXPECT_EQ(count("SELECT count(*) FROM imagesets WHERE usage_type = 2 AND key = '"
                    + task.value("imageset_key").toString().toStdString() + "'"),
              1);
    QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
}
