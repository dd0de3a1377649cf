#include "tests/app/ProgramFlow.h"

#include "storage/Database.h"
#include "training/TrainingChoiceSteps.h"

#include <QDir>
#include <QJsonArray>
#include <QLineEdit>

#include <SQLiteCpp/SQLiteCpp.h>

#include <mutex>

// TRAINING, "Start New Training" and the wizard as the user walks it: first
// training, detection, the imported imageset split, its annotation set, the
// model name typed, the files synchronised over SFTP to the loopback sshd,
// "Start Training": the main server gets request 42 "train" for that
// imageset and annotation set.
TEST_F(ProgramFlow, TrainingStartSendsTheTrainTask)
{
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));
    clickSideBar("Training");

    const std::string imagesetKey = [] {
        std::string key;
        std::lock_guard<std::recursive_mutex> lock(localDatabaseMutex());
        SQLite::Statement st(localDatabase(), "SELECT key FROM imagesets");
        if (st.executeStep())
            key = st.getColumn(0).getString();
        return key;
    }();
    stepClick("Start New Training");
    stepPick("First Training");
    stepClick("Next");
    stepPick("Detection");
    stepClick("Next");
    stepClick("labelme");
    stepClick("Split Image Set");
    stepClick("Next");
    stepPick("Classes");
    stepClick("Next");
    stepClick("Next"); // the state distribution
    stepClick("Next"); // the architecture found for detection
    step("type the model name", [this]() -> QWidget* {
        for (auto* page : visible<oxel_gui::TrainingSetModelName>())
            return page->nameField();
        return nullptr;
    }, [](QWidget* w) { typeInto(w, "line-detector"); });
    stepClick("Next");
    stepClick("Next"); // the training parameters
    stepClick("Synchronize");
    stepClick("Start Training");
    ASSERT_TRUE(runSteps(90000));

    ASSERT_TRUE(waitForRequest("/raroder/add_task", 20000)) << "request 42 was never sent";
    const QJsonObject task = bodyOf(requestsTo("/raroder/add_task").first());
    EXPECT_EQ(task.value("operation_type").toString(), "train");
    EXPECT_EQ(task.value("model_type").toString(), "detection");
    EXPECT_EQ(task.value("model_name").toString(), "line-detector");
    EXPECT_EQ(task.value("imageset_key").toString().toStdString(), imagesetKey);
    EXPECT_FALSE(task.value("roi_group_key").toString().isEmpty());
    // The images went over SFTP under the user's key.
    const QString uploaded = qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1/" + QString::fromStdString(imagesetKey);
    EXPECT_EQ(QDir(uploaded).entryList(QDir::Files).size(), 2) << uploaded.toStdString();
    QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
}
