#include "tests/app/ProgramFlow.h"

#include "storage/Database.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "models/PredictionContext.h"
#include "shell/ShellState.h"
#include "shell/wxTitleBar.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxImageButton.h"
#include "training/TrainingScreen.h"
#include "widgets/wxNotification.h"

#include <QHostAddress>
#include <QLabel>
#include <QTcpServer>

#include <QDir>
#include <QJsonArray>
#include <QLineEdit>

#include <SQLiteCpp/SQLiteCpp.h>

#include <mutex>

namespace {

// Walks the training wizard as the user does, from TRAINING's "Start New
// Training" to "Start Training": first training, detection, the imported
// "labelme" imageset split, its annotation set, the model name typed, the
// files synchronised over SFTP.
class TrainingFlow : public ProgramFlow
{
protected:
    void startTrainingByClicks()
    {
        stepStartTraining();
        ASSERT_TRUE(runSteps(90000));
        ASSERT_TRUE(waitForRequest("/raroder/add_task", 20000)) << "request 42 was never sent";
    }

    // The title bar's close: answers the question's title and clicks its button.
    QString quitAnswering(const QString& button)
    {
        QString title;
        step("click the title bar's close", [this]() -> QWidget* { return window()->titleBarWidget()->closeButton(); },
             [](QWidget* w) { click(w); });
        step(QStringLiteral("the quit question, answered \"%1\"").arg(button),
             [this, button]() -> QWidget* { return buttonWithText(button); },
             [&title](QWidget* w) {
                 auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
                 if (auto* label = box->findChild<QLabel*>(QStringLiteral("titleLabel")))
                     title = label->text();
                 click(w);
             });
        EXPECT_TRUE(runSteps());
        return title;
    }
};

} // namespace

// TRAINING, "Start New Training" and the wizard as the user walks it: the
// main server gets request 42 "train" for that imageset and annotation set.
TEST_F(TrainingFlow, TrainingStartSendsTheTrainTask)
{
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));
    clickSideBar("Training");

    const std::string imagesetKey = firstImagesetKey();
    startTrainingByClicks();
    ASSERT_FALSE(HasFatalFailure());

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

// A training started by clicks, then the title bar's close: "Active Jobs"
// with "Wait" and "Quit Anyway"; "Wait" keeps the program. Once the server no
// longer lists the task, the close asks only "Quit OxelUI".
TEST_F(TrainingFlow, QuittingDuringATrainingWarnsUntilItEnds)
{
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));
    clickSideBar("Training");
    startTrainingByClicks();
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray pending = R"([{"key":")" + QByteArray::fromStdString(currentTaskKey)
        + R"(","user_key":"u1","type":"train","model_type":"detection","status":"Pending"}])";
    setMainReply("/raroder/get_pending_tasks", succeed(pending));

    EXPECT_EQ(quitAnswering("Wait"), "Active Jobs");
    EXPECT_TRUE(widgetWithText("Quit Anyway") == nullptr) << "the question is still up";
    EXPECT_FALSE(applicationQuitting);
    EXPECT_FALSE(window()->isQuitScheduled());
    EXPECT_FALSE(window()->isLocked());

    // The server lets go of the task; the screen's poll sees it gone.
    setMainReply("/raroder/get_pending_tasks", succeed("[]"));
    ASSERT_TRUE(waitUntil([] { return !activeTaskRunning; }, 20000)) << "the training never ended";
    EXPECT_EQ(quitAnswering("Cancel"), "Quit OxelUI");
    EXPECT_FALSE(window()->isQuitScheduled());
    QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
}

// TRAINING with no file server listening: the notice says which server
// refused ("Connection refused by host:port", as the login does for HTTP) and
// lies clear of the loss and IoU plots with their epoch axes, at 1366 x 768
// as at 1920 x 1080.
TEST_F(ProgramFlow, TrainingRefusedFileServerNoticeNamesItAndLeavesThePlotsClear)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closedPort = probe.serverPort();
    probe.close();
    oxel_train_gui::TrainingScreen::sftpPort() = closedPort;
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    oxel_gui::wxNotification* notice = window()->notificationWidget();
    const QString expected = QStringLiteral("Connection refused by %1:%2")
                                 .arg(QString::fromStdString(g_settings.base_url))
                                 .arg(closedPort);
    window()->resize(1366, 768);
    spin(50);
    clickSideBar("Training");
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible() && notice->leftLabel()->text() == expected; }))
        << notice->leftLabel()->text().toStdString();
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        // The notice keeps its place on the window as the window changes.
        window()->resize(size);
        spin(50);
        notice->updatePosition();
        int plots = 0;
        for (auto* plot : window()->findChildren<QWidget*>()) {
            if (!plot->inherits("QwtPlot") || !plot->isVisible())
                continue;
            const QRect seen(plot->mapToGlobal(QPoint(0, 0)), plot->size());
            EXPECT_FALSE(seen.intersects(notice->geometry()))
                << "the notice at y " << notice->geometry().top() << " lies on a plot ending at " << seen.bottom();
            ++plots;
        }
        EXPECT_EQ(plots, 2);
        EXPECT_TRUE(window()->geometry().contains(notice->geometry()));
        notice->hide();
    }
}
