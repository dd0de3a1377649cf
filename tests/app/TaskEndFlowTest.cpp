// Every server task ends idle, however it ends, and the next task, of another
// kind, starts from there and shows its own result.
#include "tests/app/ProgramFlow.h"
#include "tests/server/AmqpTestPublisher.h"
#include "tests/testserver/demo/DemoPlatform.h"

#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "genai/GenAIParts.h"
#include "genai/GenAIScreen.h"
#include "genai/GenAILibraryPage.h"
#include "genai/GenAITaskFlow.h"
#include "models/EvaluationTable.h"
#include "models/PredictionContext.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/editor/screen/PipelineRun.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/Mbroker.h"
#include "server/RemoteLists.h"
#include "shell/LoginScreen.h"
#include "shell/ShellState.h"
#include "shell/TaskState.h"
#include "shell/wxTitleBar.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxImageButton.h"
#include "training/EvaluationPage.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingScreen.h"
#include "training/TrainingTaskEnd.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxButtons.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxNotification.h"
#include "widgets/wxProgress.h"
#include "widgets/wxWidgetList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using oxel_train_gui::FollowedTask;
using oxel_train_gui::MainWindow;

class TaskEndFlow : public ProgramFlow
{
protected:
    void SetUp() override
    {
        ProgramFlow::SetUp();
        setMainReply("/raroder/get_models_with_params",
                     succeed(R"([{"key":"mk-1","name":"m-det","model_type":"detection","model_arch":"OxelNetDet-Max",)"
                             R"("res_x":640,"res_y":480,"tile_use":false,"is_retrainable":true,"task_key":"t-1",)"
                             R"("date":"2024-03-05T10:15:30.123"}])"));
        // The sources are on the server as they are here; every task is taken.
        setMainReply("/image/synch_imageset", succeed(R"({"uploaded":[],"deleted":[]})"));
        setMainReply("/raroder/add_task", succeed("true"));
        setMainReply("/raroder/genai_get_defects", succeed("[]"));
        mainReplyFirst = [this](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            return answer(r, reply);
        };
        // What the screens gave the notice, in order, once they are built.
        m_noticeWatch.setInterval(5);
        QObject::connect(&m_noticeWatch, &QTimer::timeout, [this] { watchNotices(); });
        m_noticeWatch.start();
    }
    void TearDown() override
    {
        m_noticeWatch.stop();
        QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
        ProgramFlow::TearDown();
    }

    // --- The main server ----------------------------------------------------
    bool answer(const testserver::RecordedRequest& r, testserver::CannedReply* reply)
    {
        const auto fail = [reply] {
            *reply = testserver::CannedReply::json(R"({"result":"failed","error":"the trainer lost it"})", 500);
            return true;
        };
        if (replyFirst && replyFirst(r, reply))
            return true;
        // A task the server takes is on its pending list from then on: the
        // program may poll before the test has seen the request.
        if (r.path == "/raroder/add_task") {
            m_listed = {bodyOf(r).value("key").toString().toStdString()};
            return false;
        }
        if (r.path == "/raroder/get_pending_tasks") {
            QJsonArray list;
            int id = 1;
            for (const std::string& key : m_listed)
                list.append(QJsonObject{{"id", id++}, {"key", QString::fromStdString(key)},
                                        {"type", m_predictions.count(key) ? "pred" : "train"},
                                        {"user_key", "u1"}, {"model_type", "detection"}, {"status", "Running"}});
            *reply = testserver::CannedReply::json(succeed(QJsonDocument(list).toJson(QJsonDocument::Compact)));
            return true;
        }
        if (r.path.startsWith("/raroder/get_eval_data_by_task_key/")) {
            if (failEvaluation)
                return fail();
            QJsonArray rows;
            for (int i = 0; i < m_imageKeys.size(); ++i) {
                QJsonObject row{{"image_key", m_imageKeys[i]}, {"image_name", QStringLiteral("part_%1.png").arg(i)},
                                {"imageset_key", QString::fromStdString(m_imagesetKey)}};
                if (r.query.contains("with_final_metric")) {
                    row.insert("iou", 0.8);
                    row.insert("acc", 1);
                } else {
                    row.insert("prediction_roi_key", QStringLiteral("pr%1").arg(i));
                    row.insert("prediction_softmax", R"({"scratch": 0.875})");
                }
                rows.append(row);
            }
            // A training's evaluation comes with its final metric.
            const QJsonValue content = r.query.contains("with_final_metric")
                ? QJsonValue(QJsonObject{{"final_metric", 0.75}, {"eval_data", rows}})
                : QJsonValue(rows);
            *reply = testserver::CannedReply::json(
                QJsonDocument(QJsonObject{{"result", "succeed"}, {"content", content}}).toJson(QJsonDocument::Compact));
            return true;
        }
        if (r.path.startsWith("/raroder/get_predicted_rois/")) {
            if (failRois)
                return fail();
            QJsonArray rois;
            for (int i = 0; i < m_imageKeys.size(); ++i)
                rois.append(QJsonObject{{"key", QStringLiteral("pr%1").arg(i)}, {"image_key", m_imageKeys[i]},
                                        {"class_name", "scratch"}, {"class_color", "#ff0000"},
                                        {"wkt", "POLYGON((4 4,30 4,30 30,4 30,4 4))"}});
            *reply = testserver::CannedReply::json(succeed(QJsonDocument(rois).toJson(QJsonDocument::Compact)));
            return true;
        }
        return false;
    }
    // The key of the last task sent.
    std::string lastTaskKey() const
    {
        const auto sent = requestsTo("/raroder/add_task");
        return sent.isEmpty() ? std::string() : bodyOf(sent.last()).value("key").toString().toStdString();
    }
    // Waits for the next task's add-task request; answers its key.
    std::string waitForNewTask(int sentBefore)
    {
        EXPECT_TRUE(waitUntil([&] { return requestsTo("/raroder/add_task").size() > sentBefore; }, 20000))
            << "request 42 was never sent\n" << describeScreen().toStdString();
        return lastTaskKey();
    }
    void publishFinished(const std::string& task, const char* status)
    {
        EXPECT_TRUE(publisher->publish(Mbroker::kTaskExchange, "u1",
                                       quoted("{\"user_key\":\"u1\",\"train_key\":\"" + task + "\",\"status\":\"" + status
                                              + "\"}")));
    }
    void publishIteration(const std::string& task, int epoch)
    {
        EXPECT_TRUE(publisher->publish(Mbroker::kIterationsExchange, "u1",
                                       quoted("{\"user_key\":\"u1\",\"train_key\":\"" + task + "\",\"epoch\":"
                                              + std::to_string(epoch) + ",\"train_loss\":0.5,\"val_loss\":0.4}")));
    }
    void watchNotices()
    {
        if (!window())
            return;
        for (int i = 0; i < MainWindow::ScreenCount; ++i) {
            oxel_train_gui::ShellScreen* screen = window()->builtScreen(i);
            if (!screen || !m_watched.insert(screen).second)
                continue;
            QObject::connect(screen, qOverload<QString, bool, int, QString>(&oxel_train_gui::ShellScreen::signalDisplayNotification),
                             [this](QString text, bool, int, QString) { m_notices << text; });
            QObject::connect(screen, &oxel_train_gui::ShellScreen::signalDisplayNotificationWithPercentage,
                             [this](QString text, QString, float, int) { m_notices << text; });
            QObject::connect(screen, &oxel_train_gui::ShellScreen::signalUpdateStatusbarPercentage,
                             [this](float, QString text) { m_statusTexts << text; });
        }
    }
    bool noticeSeen(const QString& start) const
    {
        for (const QString& t : m_notices)
            if (t.startsWith(start))
                return true;
        return false;
    }

    // --- The screens ----------------------------------------------------------
    oxel_train_gui::TrainingScreen* training() const
    {
        return qobject_cast<oxel_train_gui::TrainingScreen*>(window()->builtScreen(MainWindow::Training));
    }
    oxel_train_gui::PipelineScreen* pipeline() const
    {
        return qobject_cast<oxel_train_gui::PipelineScreen*>(window()->builtScreen(MainWindow::Pipeline));
    }
    oxel_train_gui::GenAIScreen* genAI() const
    {
        return qobject_cast<oxel_train_gui::GenAIScreen*>(window()->builtScreen(MainWindow::GenAI));
    }

    // Nothing of the ended task is left on any screen: no task value, no
    // timer, no dialog, no lock.
    void expectIdle()
    {
        EXPECT_TRUE(waitUntil([&] { return !activeTaskRunning && !window()->isLocked(); }, 20000))
            << "still running " << activeTaskRunning << ", locked " << window()->isLocked() << "\n"
            << describeScreen().toStdString();
        EXPECT_FALSE(jobInProgress);
        EXPECT_FALSE(hasActiveTasks) << "the quit question would warn of a task";
        EXPECT_TRUE(currentTaskKey.empty()) << currentTaskKey;
        EXPECT_FALSE(window()->isTrainingJobsRunning());
        EXPECT_EQ(activeModal(), nullptr) << describeScreen().toStdString();
        if (auto* t = training()) {
            const oxel_train_gui::TrainingParts& parts = t->parts();
            EXPECT_EQ(parts.follow->followedTask(), FollowedTask::None);
            EXPECT_FALSE(parts.follow->queuePollTimer()->isActive());
            EXPECT_FALSE(parts.end->evaluationPollTimer()->isActive());
            EXPECT_FALSE(parts.end->clearMessagesTimer()->isActive());
            EXPECT_TRUE(parts.header->stopButton()->isHidden());
            EXPECT_TRUE(waitUntil([&] { return !parts.broker->IsConsuming(); }));
        }
        if (auto* p = pipeline()) {
            EXPECT_FALSE(p->parts().run->queuePollTimer()->isActive());
            EXPECT_FALSE(p->parts().run->executionProgressDialog()->isVisible());
        }
        if (auto* g = genAI()) {
            EXPECT_EQ(g->parts().tasks->operation(), oxel_train_gui::GenAITaskFlow::NoOperation);
            EXPECT_FALSE(g->parts().tasks->pollTimer()->isActive());
            EXPECT_FALSE(g->parts().tasks->progressPanel()->isVisible());
        }
    }

    // --- Tasks as the user runs them -----------------------------------------
    // TRAINING's wizard to "Start Training"; the server lists the task, its
    // broker queue is consumed. Answers the task's key.
    std::string startTraining()
    {
        clickSideBar("Training");
        const int before = requestsTo("/raroder/add_task").size();
        stepClick("STATUS");
        // The imageset is split by the first training only.
        stepStartTraining(QStringLiteral("line-detector"), m_trainings++ == 0);
        EXPECT_TRUE(runSteps(90000));
        const std::string key = waitForNewTask(before);
        m_listed = {key};
        EXPECT_TRUE(waitUntil([&] { return training()->parts().broker->IsConsuming(); }, 20000)) << "no consumer";
        return key;
    }
public:
    // A training that ends as the server says "Completed": its evaluation
    // fills the EVALUATION tab.
    void trainingShowsItsEvaluation()
    {
        const std::string key = startTraining();
        ASSERT_FALSE(key.empty());
        EXPECT_FALSE(noticeSeen("There is an active task."));
        publishFinished(key, "Completed");
        m_listed.clear();
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        EXPECT_TRUE(waitUntil([&] { return parts.header->currentTab() == 1
                                           && parts.evaluation->evaluationModel()->rowCount() == m_imageKeys.size(); },
                              30000))
            << "no evaluation: " << m_notices.join(" | ").toStdString();
        EXPECT_EQ(parts.evaluation->metricPie()->valueLabel()->text(), "75.00 %");
    }

    // PIPELINE, the card "LineRun" open in the editor, "Run Pipeline"; while
    // the task runs (its key given), whileRunning acts as the server; the
    // steps end once the execute dialog has closed.
    void runPipeline(const std::function<void(const std::string&)>& whileRunning)
    {
        // Shown afresh, the screen asks for the server's lists first.
        const bool shownBefore = pipeline() && pipeline()->isVisible();
        const int listsBefore = requestsTo("/image/get_imagesets").size();
        clickSideBar("Pipeline");
        oxel_train_gui::PipelineScreen* screen = pipeline();
        ASSERT_NE(screen, nullptr);
        if (!shownBefore) {
            ASSERT_TRUE(waitUntil([&] { return requestsTo("/image/get_imagesets").size() > listsBefore; }, 20000));
        }
        if (!waitUntil([&] { return visibleNamed("runPipelineButton") != nullptr; }, 2000)) {
            ASSERT_TRUE(waitUntil([&] { return pipelineCard("LineRun") != nullptr; }));
            step("double click the card \"LineRun\"", [this]() -> QWidget* { return pipelineCard("LineRun"); },
                 [](QWidget* w) { doubleClick(w, w->rect().center()); });
            // The first opening tells where the source image sets come from.
            step("the editor, after the note on the sources if it comes", [this]() -> QWidget* {
                if (QAbstractButton* ok = buttonWithText("OK"))
                    return ok;
                return visibleNamed("runPipelineButton");
            }, [](QWidget* w) {
                if (qobject_cast<QAbstractButton*>(w) && static_cast<QAbstractButton*>(w)->text() == "OK")
                    click(w);
            });
            ASSERT_TRUE(runSteps());
        }
        ASSERT_TRUE(waitUntil([&] { return visibleNamed("runPipelineButton") && !window()->isLocked()
                                           && remoteImagesets.size() == 1; }, 20000))
            << "the editor is not ready: " << describeScreen().toStdString();
        const int before = requestsTo("/raroder/add_task").size();
        std::string key;
        step("click \"Run Pipeline\"", [this] { return visibleNamed("runPipelineButton"); },
             [](QWidget* w) { click(w); });
        stepWait("the run follows its task", [&] {
            Mbroker* broker = screen->parts().run->broker();
            return requestsTo("/raroder/add_task").size() > before && broker && broker->IsConsuming()
                && activeTaskRunning;
        });
        step("the server runs the task", [this] { return window(); }, [&](QWidget*) {
            key = lastTaskKey();
            m_listed = {key};
            whileRunning(key);
        });
        ASSERT_TRUE(runSteps(60000)) << m_notices.join(" | ").toStdString();
        ASSERT_TRUE(waitUntil([&] { return !screen->parts().run->executionProgressDialog()->isVisible(); }, 30000))
            << "the execute dialog stays: " << m_notices.join(" | ").toStdString();
        m_listed.clear();
    }
public:
    // A pipeline run that completes: the main window opens TRAINING's
    // PREDICTION tab with the run's regions and their confidences.
    void pipelineShowsItsPredictions()
    {
        runPipeline([this](const std::string& key) { publishFinished(key, "Completed"); });
        ASSERT_FALSE(HasFatalFailure());
        oxel_train_gui::TrainingScreen* t = training();
        ASSERT_NE(t, nullptr);
        oxel_train_gui::PredictionPage* page = t->parts().prediction;
        EXPECT_TRUE(waitUntil([&] { return window()->current() == t && page->isVisible()
                                           && page->centrePage() == oxel_train_gui::PredictionPage::ViewerPage
                                           && !page->predictionList()->items().isEmpty() && !window()->isLocked(); },
                              30000))
            << "the run's results are not shown: " << describeScreen().toStdString() << "\n"
            << m_notices.join(" | ").toStdString();
        EXPECT_EQ(t->parts().header->currentTab(), 2) << "the results went to another tab";
        EXPECT_EQ(page->imageList()->count(), m_imageKeys.size());
        // The evaluation data of the run reached the page, not the EVALUATION tab.
        EXPECT_TRUE(waitUntil([&] { return int(page->imageInfoTexts.size()) == m_imageKeys.size(); }));
        EXPECT_FALSE(noticeSeen("Training Done"));
    }

public:
    // --- The first tasks of the rows, each to its end ---------------------------
    void genAIThenLogOut()
    {
        clickSideBar("GenAI");
        const int before = requestsTo("/raroder/add_task").size();
        stepStartEmbedding("defects", "dent");
        ASSERT_TRUE(runSteps(60000));
        const std::string key = waitForNewTask(before);
        m_listed = {key};
        oxel_train_gui::GenAITaskFlow* tasks = genAI()->parts().tasks;
        ASSERT_TRUE(waitUntil([&] { return activeTaskRunning && tasks->broker() && tasks->broker()->IsConsuming(); },
                              20000));
        ASSERT_TRUE(tasks->progressPanel()->isVisible());

        // A progress notice the screen has queued just before the log-out
        // comes after it: it is not shown.
        step("the title bar's menu", [this]() -> QWidget* { return visibleNamed(QStringLiteral("menuButton")); },
             [](QWidget* w) { click(w); });
        stepMenuEntry(QStringLiteral("Log Out OxelUI"));
        step("click \"Logout\" with a notice queued", [this] { return clickableWithText("Logout"); },
             [this](QWidget* w) {
                 emit genAI()->signalDisplayNotificationWithPercentage("Embedding in Progress", QString(), 0.5f, 2);
                 click(w);
             });
        ASSERT_TRUE(runSteps());
        ASSERT_TRUE(waitUntil([this] { return window()->loginPage()->isVisible(); }));
        spin(300);
        oxel_gui::wxNotification* notice = window()->notificationWidget();
        EXPECT_FALSE(notice->isVisible() && notice->leftLabel()->text() == "Embedding in Progress")
            << "a notice of before the log-out is shown";
        m_listed.clear();
        logIn();
        ASSERT_FALSE(HasFatalFailure());
        openSession(sessionName);
        ASSERT_FALSE(HasFatalFailure());
        clickSideBar("GenAI");
        EXPECT_TRUE(waitUntil([&] { return buttonWithText("Add New Defect") != nullptr; }))
            << describeScreen().toStdString();
    }
    void predictionWhoseRegionsRequestFails()
    {
        failRois = true;
        clickSideBar("Training");
        const int before = requestsTo("/raroder/add_task").size();
        stepStartPrediction("m-det");
        ASSERT_TRUE(runSteps(60000));
        const std::string key = waitForNewTask(before);
        m_listed = {key};
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        ASSERT_TRUE(waitUntil([&] { return parts.broker->IsConsuming(); }, 20000));
        publishFinished(key, "Completed");
        m_listed.clear();
        EXPECT_TRUE(waitForRequest("/raroder/get_predicted_rois/" + QString::fromStdString(key), 20000));
        EXPECT_TRUE(waitUntil([&] { return noticeSeen("The results of the task could not be fetched"); }, 20000))
            << m_notices.join(" | ").toStdString();
        EXPECT_EQ(parts.prediction->outerPage(), oxel_train_gui::PredictionPage::PlaceholderPage);
        EXPECT_FALSE(parts.header->startButton()->isHidden());
        failRois = false;
    }
    void pipelineGoneBeforeAnyProgress()
    {
        runPipeline([this](const std::string&) { m_listed.clear(); });
        EXPECT_TRUE(noticeSeen("The pipeline task is no longer on the server.")) << m_notices.join(" | ").toStdString();
    }
    void pipelineGoneAfterFullProgress()
    {
        runPipeline([this](const std::string& key) {
            publishIteration(key, 100);
            ASSERT_TRUE(waitUntil([&] { return pipeline()->parts().run->taskProgress() == 1.0; }, 20000));
            m_listed.clear();
        });
        EXPECT_TRUE(noticeSeen("Pipeline execution ended while the connection to the server was lost."))
            << m_notices.join(" | ").toStdString();
        EXPECT_TRUE(requestsTo("/raroder/get_predicted_rois/" + QString::fromStdString(lastTaskKey())).isEmpty());
    }
    void pipelineThatFailed()
    {
        runPipeline([this](const std::string& key) { publishFinished(key, "Failed"); });
        EXPECT_TRUE(noticeSeen("Pipeline execution failed in the server.")) << m_notices.join(" | ").toStdString();
    }
    // A training stopped at its first epoch (which gives the stop button),
    // the abort taken by the server.
    void abortTrainingAtItsFirstEpoch()
    {
        const std::string key = startTraining();
        ASSERT_FALSE(key.empty());
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        publishIteration(key, 0);
        ASSERT_TRUE(waitUntil([&] { return parts.header->stopButton()->isVisible(); }, 20000));
        click(parts.header->stopButton());
        ASSERT_TRUE(waitUntil([&] { return noticeSeen("Task Aborted, Please wait..."); }, 20000))
            << m_notices.join(" | ").toStdString();
        ASSERT_TRUE(parts.end->clearMessagesTimer()->isActive());
    }
    void abortedTrainingWhoseEvaluationFails()
    {
        ASSERT_NO_FATAL_FAILURE(abortTrainingAtItsFirstEpoch());
        failEvaluation = true;
        m_listed.clear();
        EXPECT_TRUE(waitUntil([&] { return noticeSeen("The evaluation of the training could not be fetched"); }, 30000))
            << m_notices.join(" | ").toStdString();
        failEvaluation = false;
    }

    // --- Replies that come late, of the wrong shape, or refused --------------
    // TRAINING's PREDICTION wizard to "Start Prediction"; the server lists
    // the task. Answers its key.
    std::string startPrediction()
    {
        clickSideBar("Training");
        const int before = requestsTo("/raroder/add_task").size();
        stepStartPrediction("m-det");
        EXPECT_TRUE(runSteps(60000));
        const std::string key = waitForNewTask(before);
        m_predictions.insert(key);
        m_listed = {key};
        EXPECT_TRUE(waitUntil([&] { return training()->parts().broker->IsConsuming(); }, 20000)) << "no consumer";
        return key;
    }
    std::string startEmbedding()
    {
        clickSideBar("GenAI");
        const int before = requestsTo("/raroder/add_task").size();
        stepStartEmbedding("defects", "dent");
        EXPECT_TRUE(runSteps(60000));
        const std::string key = waitForNewTask(before);
        m_listed = {key};
        oxel_train_gui::GenAITaskFlow* tasks = genAI()->parts().tasks;
        EXPECT_TRUE(waitUntil([&] { return activeTaskRunning && tasks->broker() && tasks->broker()->IsConsuming(); },
                              20000));
        return key;
    }
    // The abort requests answer HTTP 500 while refuseAbort is set.
    bool abortReply(const testserver::RecordedRequest& r, testserver::CannedReply* reply)
    {
        if (!r.path.startsWith("/raroder/abort_task/") || !refuseAbort)
            return false;
        *reply = testserver::CannedReply::json(R"({"result":"failed","error":"the trainer is busy"})", 500);
        return true;
    }
    int noticesStarting(const QString& start) const
    {
        int n = 0;
        for (const QString& t : m_notices)
            n += t.startsWith(start) ? 1 : 0;
        return n;
    }
    void expectFollowed(FollowedTask kind, const std::string& key)
    {
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        EXPECT_EQ(parts.follow->followedTask(), kind) << m_notices.join(" | ").toStdString();
        EXPECT_EQ(parts.follow->taskKey(), key);
        EXPECT_TRUE(activeTaskRunning);
        EXPECT_TRUE(parts.follow->queuePollTimer()->isActive());
    }
    // The list the server sends for the followed prediction is asked for
    // while it runs and answered 25 s later, empty, when the next prediction
    // runs: that one goes on.
    void lateListDuringTheNextPrediction()
    {
        bool lateAsked = false;
        replyFirst = [&](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            if (r.path != "/raroder/get_pending_tasks" || lateAsked)
                return false;
            lateAsked = true;
            *reply = testserver::CannedReply::trickle(succeed("[]"), 2, 25000 * kFlowDeadlineScale);
            return true;
        };
        const std::string first = startPrediction();
        ASSERT_FALSE(first.empty());
        ASSERT_TRUE(waitUntil([&] { return lateAsked; }, 20000));
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        ASSERT_TRUE(parts.header->stopButton()->isVisible());
        QElapsedTimer late;
        late.start();
        click(parts.header->stopButton());
        ASSERT_TRUE(waitUntil([&] { return noticeSeen("The task is aborted"); }, 20000)) << m_notices.join(" | ").toStdString();
        expectIdle();
        const std::string second = startPrediction();
        ASSERT_FALSE(second.empty());
        ASSERT_LT(late.elapsed(), qint64(25000 * kFlowDeadlineScale)) << "the next task started after the late list";
        // Until the late list has come and some time beyond.
        spin(int(25000 * kFlowDeadlineScale - late.elapsed()) + 3000);
        expectFollowed(FollowedTask::Prediction, second);
        EXPECT_FALSE(noticeSeen("The task is no longer on the server.")) << m_notices.join(" | ").toStdString();
        replyFirst = nullptr;
        publishFinished(second, "Completed");
        m_listed.clear();
        EXPECT_TRUE(waitUntil([&] { return parts.prediction->centrePage() == oxel_train_gui::PredictionPage::ViewerPage
                                           && !activeTaskRunning && !window()->isLocked(); }, 30000))
            << m_notices.join(" | ").toStdString();
    }
    // Lists of the wrong shape are failed polls, said once; the training
    // goes on and ends with its evaluation.
    void wrongShapeListsDuringATraining()
    {
        int wrong = 0;
        // The first is the one told: a page that is no JSON at all.
        const QByteArray shapes[] = {"not json at all", succeed("{}"), succeed(R"("none")"), succeed("[1,2]")};
        replyFirst = [&](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            if (r.path != "/raroder/get_pending_tasks" || wrong >= 4)
                return false;
            *reply = testserver::CannedReply::json(shapes[wrong++]);
            return true;
        };
        const std::string key = startTraining();
        ASSERT_FALSE(key.empty());
        ASSERT_TRUE(waitUntil([&] { return wrong >= 4; }, 40000));
        // The poll after them reads a list again.
        ASSERT_TRUE(waitUntil([&] { return training()->parts().follow->pendingListReceived(); }, 20000));
        expectFollowed(FollowedTask::Training, key);
        EXPECT_EQ(noticesStarting("The server's reply is not the list"), 1) << m_notices.join(" | ").toStdString();
        EXPECT_FALSE(noticeSeen("Empty Error Field")) << m_notices.join(" | ").toStdString();
        replyFirst = nullptr;
        publishFinished(key, "Completed");
        m_listed.clear();
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        EXPECT_TRUE(waitUntil([&] { return parts.header->currentTab() == 1
                                           && parts.evaluation->evaluationModel()->rowCount() == m_imageKeys.size(); },
                              30000))
            << "no evaluation: " << m_notices.join(" | ").toStdString();
    }
    void refusedAbortOfAPrediction()
    {
        replyFirst = [this](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            return abortReply(r, reply);
        };
        const std::string key = startPrediction();
        ASSERT_FALSE(key.empty());
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        ASSERT_TRUE(waitUntil([&] { return parts.header->stopButton()->isVisible(); }, 20000));
        refuseAbort = true;
        click(parts.header->stopButton());
        ASSERT_TRUE(waitUntil([&] { return noticeSeen("The task could not be aborted"); }, 20000))
            << m_notices.join(" | ").toStdString();
        expectFollowed(FollowedTask::Prediction, key);
        EXPECT_TRUE(parts.header->stopButton()->isVisible());
        refuseAbort = false;
        click(parts.header->stopButton());
        EXPECT_TRUE(waitUntil([&] { return noticeSeen("The task is aborted"); }, 20000)) << m_notices.join(" | ").toStdString();
        m_listed.clear();
        replyFirst = nullptr;
    }
    void refusedAbortOfAPipelineRun()
    {
        replyFirst = [this](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            return abortReply(r, reply);
        };
        runPipeline([this](const std::string&) {
            oxel_train_gui::PipelineRun* run = pipeline()->parts().run;
            oxel_gui::ImportPipelineProgress* dialog = run->executionProgressDialog();
            refuseAbort = true;
            click(dialog->abortButton());
            ASSERT_TRUE(waitUntil([&] { return noticeSeen("The task could not be aborted"); }, 20000))
                << m_notices.join(" | ").toStdString();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(dialog->abortButton()->isVisible());
            EXPECT_TRUE(activeTaskRunning);
            EXPECT_TRUE(run->queuePollTimer()->isActive());
            refuseAbort = false;
            click(dialog->abortButton());
        });
        EXPECT_TRUE(noticeSeen("Task aborted")) << m_notices.join(" | ").toStdString();
        replyFirst = nullptr;
    }
    void refusedAbortOfAnEmbedding()
    {
        replyFirst = [this](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            return abortReply(r, reply);
        };
        startEmbedding();
        ASSERT_FALSE(HasFatalFailure());
        oxel_train_gui::GenAITaskFlow* tasks = genAI()->parts().tasks;
        QWidget* abort = genAI()->parts().library->abortButton();
        ASSERT_TRUE(abort->isVisible());
        refuseAbort = true;
        click(abort);
        ASSERT_TRUE(waitUntil([&] { return noticeSeen("The task could not be aborted"); }, 20000))
            << m_notices.join(" | ").toStdString();
        EXPECT_TRUE(tasks->progressPanel()->isVisible());
        EXPECT_TRUE(abort->isVisible());
        EXPECT_FALSE(tasks->abortTimer()->isActive()) << "the refused abort would drop the task later";
        EXPECT_NE(tasks->operation(), oxel_train_gui::GenAITaskFlow::NoOperation);
        refuseAbort = false;
        click(abort);
        ASSERT_TRUE(waitUntil([&] { return noticeSeen("Task Aborted, Please wait..."); }, 20000))
            << m_notices.join(" | ").toStdString();
        // The server lets go of it: the poll ends it.
        m_listed.clear();
        EXPECT_TRUE(waitUntil([&] { return tasks->operation() == oxel_train_gui::GenAITaskFlow::NoOperation; }, 20000));
        replyFirst = nullptr;
    }
    // The server takes the abort and keeps the training listed: the
    // following ends with the safety timer, saying so.
    void acceptedTrainingAbortNeverCarriedOut()
    {
        ASSERT_NO_FATAL_FAILURE(abortTrainingAtItsFirstEpoch());
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        // Its 300 s run out now.
        parts.end->clearMessagesTimer()->start(10);
        EXPECT_TRUE(waitUntil([&] { return noticeSeen("The server did not end the aborted task"); }, 20000))
            << m_notices.join(" | ").toStdString();
        m_listed.clear();
    }
    // The broker goes and stays away while the prediction leaves the
    // server's list: the poll still sees it end.
    void brokerDownWhileThePredictionEnds()
    {
        const std::string key = startPrediction();
        ASSERT_FALSE(key.empty());
        const int port = g_settings.mbroker_port;
        g_settings.mbroker_port = 1; // nothing listens there
        training()->parts().broker->Close();
        m_listed.clear();
        EXPECT_TRUE(waitUntil([&] { return noticeSeen("The task is no longer on the server."); }, 30000))
            << m_notices.join(" | ").toStdString();
        g_settings.mbroker_port = port;
    }
    // A gallery job holds the window while a training's poll fails and the
    // training ends: the window stays locked until the gallery job lets go.
    void failedPollBesideAnotherJobsLock()
    {
        bool failPoll = false;
        int failed = 0;
        replyFirst = [&](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            if (r.path != "/raroder/get_pending_tasks" || !failPoll)
                return false;
            ++failed;
            *reply = testserver::CannedReply::json(R"({"result":"failed","error":"the trainer lost it"})", 500);
            return true;
        };
        const std::string key = startTraining();
        ASSERT_FALSE(key.empty());
        oxel_train_gui::ShellScreen* gallery = window()->builtScreen(MainWindow::Gallery);
        ASSERT_NE(gallery, nullptr);
        emit gallery->signalRequestLockScreen(true);
        failPoll = true;
        ASSERT_TRUE(waitUntil([&] { return failed >= 2 && noticeSeen("the trainer lost it"); }, 30000))
            << m_notices.join(" | ").toStdString();
        EXPECT_TRUE(window()->isLocked()) << "a failed poll lifted the gallery's lock";
        expectFollowed(FollowedTask::Training, key);
        failPoll = false;
        publishFinished(key, "Completed");
        m_listed.clear();
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        EXPECT_TRUE(waitUntil([&] { return parts.evaluation->evaluationModel()->rowCount() == m_imageKeys.size()
                                           && !activeTaskRunning; }, 30000))
            << m_notices.join(" | ").toStdString();
        spin(300);
        EXPECT_TRUE(window()->isLocked()) << "the training's end lifted the gallery's lock";
        emit gallery->signalRequestLockScreen(false);
        EXPECT_FALSE(window()->isLocked());
        replyFirst = nullptr;
    }

public:
    // Logged in with a session that holds the imageset "labelme" (the
    // trainings' and the pipeline's source) and the GenAI dataset
    // "defects"; the pipeline "LineRun" stored; a publisher on the broker.
    void startWithTheTasksSources()
    {
        useLoopbackSshdAndBroker();
        startLoggedInWithSession();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme")));
        m_imagesetKey = firstImagesetKey(&m_imageKeys);
        ASSERT_EQ(m_imageKeys.size(), 2);
        ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("defects", "Defect", R"({"usage_type": "2"})"), true));
        setMainReply("/image/get_imagesets",
                     succeed(QByteArray(R"([{"key":")") + m_imagesetKey.c_str() + R"(","name":"labelme"}])"));
        storeSourcePipeline("LineRun", m_imagesetKey);
        ASSERT_FALSE(HasFatalFailure());
        publisher = std::make_unique<TestPublisher>("127.0.0.1", g_settings.mbroker_port,
                                                    qEnvironmentVariable("OXEL_TEST_AMQP_USER"),
                                                    qEnvironmentVariable("OXEL_TEST_AMQP_PASSWORD"));
        ASSERT_TRUE(publisher->ok());
    }

protected:
    std::function<bool(const testserver::RecordedRequest&, testserver::CannedReply*)> replyFirst;
    bool refuseAbort = false;
    std::set<std::string> m_predictions;
    std::unique_ptr<TestPublisher> publisher;
    std::string m_imagesetKey;
    QStringList m_imageKeys;
    // The tasks the server lists as pending.
    std::vector<std::string> m_listed;
    bool failRois = false;
    int m_trainings = 0;
    bool failEvaluation = false;
    QStringList m_notices;
    // The status bar's progress texts the screens sent.
    QStringList m_statusTexts;
    QTimer m_noticeWatch;
    std::set<QObject*> m_watched;
};

} // namespace

// One program, one task after another, each ending another way: after every
// end nothing of the task is left, and the next task of another kind starts
// and shows its own result.
TEST_F(TaskEndFlow, EveryEndLeavesTheProgramIdleForTheNextTask)
{
    startWithTheTasksSources();
    ASSERT_FALSE(HasFatalFailure());

    using Step = void (TaskEndFlow::*)();
    struct Row
    {
        const char* name;
        Step firstTask; // runs to its end
        Step nextTask;  // starts from idle and shows its result
    };
    const Row rows[] = {
        {"a training, then a pipeline run", &TaskEndFlow::trainingShowsItsEvaluation,
         &TaskEndFlow::pipelineShowsItsPredictions},
        {"GenAI, log-out and login, then a training", &TaskEndFlow::genAIThenLogOut,
         &TaskEndFlow::trainingShowsItsEvaluation},
        {"a prediction whose request 46 fails, then a pipeline run", &TaskEndFlow::predictionWhoseRegionsRequestFails,
         &TaskEndFlow::pipelineShowsItsPredictions},
        {"a pipeline gone from the list at 0 %, then another", &TaskEndFlow::pipelineGoneBeforeAnyProgress,
         &TaskEndFlow::pipelineShowsItsPredictions},
        {"a pipeline gone from the list at 100 %, then another", &TaskEndFlow::pipelineGoneAfterFullProgress,
         &TaskEndFlow::pipelineShowsItsPredictions},
        {"a pipeline that failed, then another", &TaskEndFlow::pipelineThatFailed,
         &TaskEndFlow::pipelineShowsItsPredictions},
        {"an aborted training whose evaluation fails, then a pipeline run",
         &TaskEndFlow::abortedTrainingWhoseEvaluationFails, &TaskEndFlow::pipelineShowsItsPredictions},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_notices.clear();
        (this->*row.firstTask)();
        if (HasFatalFailure())
            return;
        expectIdle();
        m_notices.clear();
        (this->*row.nextTask)();
        if (HasFatalFailure())
            return;
        expectIdle();
    }
}

// A GenAI task under way, then the title bar's close and "Quit Anyway": the
// quit lets go of the task as its one end does (its task goes on on the
// server), so nothing of it outlives the event loop.
TEST_F(TaskEndFlow, QuitAnywayDuringAGenAITaskLetsGoOfIt)
{
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("defects", "Defect", R"({"usage_type": "2"})")));
    clickSideBar("GenAI");
    const int before = requestsTo("/raroder/add_task").size();
    stepStartEmbedding("defects", "dent");
    ASSERT_TRUE(runSteps(60000));
    m_listed = {waitForNewTask(before)};
    oxel_train_gui::GenAITaskFlow* tasks = genAI()->parts().tasks;
    ASSERT_TRUE(waitUntil([&] { return activeTaskRunning && tasks->broker() && tasks->broker()->IsConsuming(); },
                          20000));

    QString title;
    step("click the title bar's close", [this]() -> QWidget* { return window()->titleBarWidget()->closeButton(); },
         [](QWidget* w) { click(w); });
    step("the quit question, answered \"Quit Anyway\"",
         [this]() -> QWidget* { return buttonWithText(QStringLiteral("Quit Anyway")); },
         [&title](QWidget* w) {
             if (auto* label = oxel_train_gui::wxDialogQuestionBox::instance()->findChild<QLabel*>(
                     QStringLiteral("titleLabel")))
                 title = label->text();
             click(w);
         });
    ASSERT_TRUE(runSteps());
    EXPECT_EQ(title, "Active Jobs");
    EXPECT_TRUE(window()->isQuitScheduled());
    EXPECT_EQ(tasks->operation(), oxel_train_gui::GenAITaskFlow::NoOperation);
    EXPECT_FALSE(tasks->pollTimer()->isActive());
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(hasActiveTasks);
    EXPECT_TRUE(currentTaskKey.empty()) << currentTaskKey;
    EXPECT_TRUE(waitUntil([&] { return !tasks->broker() || !tasks->broker()->IsConsuming(); }));
    m_listed.clear();
}

// Tried with a slow server, replies of the wrong shape, refused aborts, the
// broker gone and a second job's lock: each task's replies, abort and hold
// on the window stay its own, and every one ends idle.
TEST_F(TaskEndFlow, RepliesAbortsAndLocksStayTheTasksOwn)
{
    startWithTheTasksSources();
    ASSERT_FALSE(HasFatalFailure());

    using Step = void (TaskEndFlow::*)();
    struct Row
    {
        const char* name;
        Step task;
    };
    const Row rows[] = {
        {"a late list during the next prediction", &TaskEndFlow::lateListDuringTheNextPrediction},
        {"lists of the wrong shape during a training", &TaskEndFlow::wrongShapeListsDuringATraining},
        {"a refused abort of a prediction", &TaskEndFlow::refusedAbortOfAPrediction},
        {"a refused abort of a pipeline run", &TaskEndFlow::refusedAbortOfAPipelineRun},
        {"a refused abort of an embedding", &TaskEndFlow::refusedAbortOfAnEmbedding},
        {"an accepted training abort never carried out", &TaskEndFlow::acceptedTrainingAbortNeverCarriedOut},
        {"a failed poll beside another job's lock", &TaskEndFlow::failedPollBesideAnotherJobsLock},
        // Last: the screen's broker client stays closed.
        {"the broker down while a prediction ends", &TaskEndFlow::brokerDownWhileThePredictionEnds},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_notices.clear();
        (this->*row.task)();
        if (HasFatalFailure())
            return;
        expectIdle();
        replyFirst = nullptr;
        refuseAbort = false;
    }
}


// A pipeline run ends with 60,000 predicted regions on 200 images, which the
// prediction tab stores: a log-out while they are stored stops the storing and leaves no row
// of it, and so does a quit, whose event loop ends with 0 in moments.
TEST_F(TaskEndFlow, ALogOutOrAQuitWhileAPredictionIsStoredLeavesNoRowOfIt)
{
    startWithTheTasksSources();
    ASSERT_FALSE(HasFatalFailure());
    // 300 regions on each of 200 images, the most an image may have.
    addNoisePictures(count("SELECT MIN(id) FROM imagesets"), 198, 64);
    ASSERT_FALSE(HasFatalFailure());
    m_imageKeys.clear();
    firstImagesetKey(&m_imageKeys);
    ASSERT_EQ(m_imageKeys.size(), 200);
    QJsonArray rois;
    for (int i = 0; i < 60000; ++i)
        rois.append(QJsonObject{{"key", QStringLiteral("pr%1").arg(i)}, {"image_key", m_imageKeys[i % 200]},
                                {"class_name", "scratch"}, {"class_color", "#ff0000"},
                                {"wkt", "POLYGON((4 4,30 4,30 30,4 30,4 4))"}});
    const QByteArray many = succeed(QJsonDocument(rois).toJson(QJsonDocument::Compact));
    replyFirst = [&many](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
        if (!r.path.startsWith("/raroder/get_predicted_rois/"))
            return false;
        *reply = testserver::CannedReply::json(many);
        return true;
    };
    const auto predictionRows = [this] {
        return count("SELECT COUNT(*) FROM roi_groups WHERE is_prediction = 1")
               + count("SELECT COUNT(*) FROM rois r JOIN roi_groups g ON r.roi_group_id = g.id WHERE g.is_prediction = 1");
    };
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "a quit" : "a log-out");
        runPipeline([this](const std::string& key) { publishFinished(key, "Completed"); });
        ASSERT_FALSE(HasFatalFailure());
        const auto storing = [this] {
            oxel_train_gui::TrainingScreen* t = training();
            oxel_train_gui::TrainingWorker* worker = t ? t->parts().prediction->worker() : nullptr;
            return worker && !worker->waitUntilIdle(0);
        };
        ASSERT_TRUE(waitUntil(storing, 30000)) << "the regions were never stored";
        if (!quit) {
            logOut();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_FALSE(storing());
            EXPECT_EQ(predictionRows(), 0);
            logIn();
            ASSERT_FALSE(HasFatalFailure());
            openSession(sessionName);
            ASSERT_FALSE(HasFatalFailure());
            continue;
        }
        qint64 took = -1;
        EXPECT_EQ(quitAsTheUserDoes(QStringLiteral("Quit"), &took), 0);
        EXPECT_LT(took, 5000 * kFlowDeadlineScale);
        EXPECT_EQ(predictionRows(), 0);
    }
}
namespace {

// The same program against the stand-in trainer of the demo platform
// (tests/testserver/demo): it keeps the tasks it is sent, lists them as
// pending, answers their aborts, sends their finished messages through the
// broker and serves their evaluation and regions. A task other than a
// training runs until the test ends it, so that its end comes where the
// test wants it.
class StandInTaskFlow : public TaskEndFlow
{
protected:
    void SetUp() override
    {
        TaskEndFlow::SetUp();
        testserver::DemoOptions options;
        options.user = userName;
        options.userKey = QStringLiteral("u1");
        options.amqpPort = qEnvironmentVariableIntValue("OXEL_TEST_AMQP_PORT");
        options.amqpUser = qEnvironmentVariable("OXEL_TEST_AMQP_USER");
        options.amqpPassword = qEnvironmentVariable("OXEL_TEST_AMQP_PASSWORD");
        options.sftpRoot = qEnvironmentVariable("OXEL_TEST_SFTP_ROOT");
        options.epochGapMs = 1000;
        options.taskRunMs = 0;
        trainer = std::make_unique<testserver::DemoPlatform>(nullptr, options);
        replyFirst = [this](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            return standIn(r, reply);
        };
    }
    void TearDown() override
    {
        replyFirst = nullptr;
        before = nullptr;
        trainer.reset();
        TaskEndFlow::TearDown();
    }

    bool standIn(const testserver::RecordedRequest& r, testserver::CannedReply* reply)
    {
        if (before && before(r, reply))
            return true;
        // It learns the imageset's pictures; the files are there already.
        if (r.path == "/image/synch_imageset") {
            trainer->answer(r);
            return false;
        }
        for (const char* path : {"/raroder/add_task", "/raroder/get_pending_tasks", "/raroder/abort_task/",
                                 "/raroder/get_eval_data_by_task_key/", "/raroder/get_predicted_rois/"})
            if (r.path.startsWith(QLatin1String(path))) {
                *reply = trainer->answer(r);
                return true;
            }
        return false;
    }
    // The stand-in's answer, sent ms later.
    testserver::CannedReply late(const testserver::RecordedRequest& r, int ms)
    {
        return later(trainer->answer(r), ms);
    }
    static testserver::CannedReply later(testserver::CannedReply reply, int ms)
    {
        reply.pieces = 2;
        reply.pieceGapMs = ms;
        return reply;
    }
    static testserver::CannedReply refusal(const char* text)
    {
        return testserver::CannedReply::json(
            QJsonDocument(QJsonObject{{"result", "failed"}, {"error", text}}).toJson(QJsonDocument::Compact));
    }
    static std::string keyOf(const testserver::RecordedRequest& r)
    {
        return bodyOf(r).value("key").toString().toStdString();
    }
    bool endTask(const std::string& key, const char* status)
    {
        return trainer->endTask(QString::fromStdString(key), QString::fromLatin1(status));
    }

    // The followed prediction's regions and their page, asked for that
    // task alone, and nothing said of it being gone.
    void expectOwnResults(const std::string& key)
    {
        oxel_train_gui::PredictionPage* page = training()->parts().prediction;
        EXPECT_TRUE(waitUntil([&] { return page->centrePage() == oxel_train_gui::PredictionPage::ViewerPage
                                           && !page->predictionList()->items().isEmpty() && !activeTaskRunning
                                           && !window()->isLocked(); }, 30000))
            << "no results: " << describeScreen().toStdString() << "\n" << m_notices.join(" | ").toStdString();
        EXPECT_EQ(requestsTo("/raroder/get_predicted_rois/" + QString::fromStdString(key)).size(), 1);
        EXPECT_GE(requestsTo("/raroder/get_eval_data_by_task_key/" + QString::fromStdString(key)).size(), 1);
        EXPECT_EQ(page->imageList()->count(), m_imageKeys.size());
        EXPECT_FALSE(noticeSeen("The task is no longer on the server.")) << m_notices.join(" | ").toStdString();
    }
    // Nothing of a task's results was asked for.
    void expectNoResults(const std::string& key)
    {
        const QString k = QString::fromStdString(key);
        EXPECT_TRUE(requestsTo("/raroder/get_predicted_rois/" + k).isEmpty());
        EXPECT_TRUE(requestsTo("/raroder/get_eval_data_by_task_key/" + k).isEmpty());
    }

    // Predictions from TRAINING, each ending as its first poll's list (with
    // it or without it) reaches the program, the offset in ms away.
    void endsCrossingThePoll(bool listed)
    {
        startWithTheTasksSources();
        ASSERT_FALSE(HasFatalFailure());
        // The list goes out this long after the poll came, so that the end
        // can come before it too.
        constexpr int kListMs = 1600;
        for (const int offset : {-1500, -300, -1, 1, 300, 1500}) {
            SCOPED_TRACE(QStringLiteral("the end %1 ms from a list %2 the task")
                             .arg(offset)
                             .arg(listed ? "with" : "without")
                             .toStdString());
            m_notices.clear();
            std::string task;
            bool crossed = false;
            before = [&](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
                if (r.path == "/raroder/add_task")
                    task = keyOf(r);
                if (r.path != "/raroder/get_pending_tasks" || task.empty() || crossed)
                    return false;
                crossed = true;
                *reply = later(listed ? trainer->answer(r) : testserver::CannedReply::json(succeed("[]")), kListMs);
                const std::string key = task;
                QTimer::singleShot(kListMs + offset, trainer.get(), [this, key] { endTask(key, "Completed"); });
                return true;
            };
            const std::string key = startPrediction();
            ASSERT_FALSE(key.empty());
            ASSERT_TRUE(waitUntil([&] { return crossed; }, 20000)) << "no poll came";
            expectOwnResults(key);
            expectIdle();
            before = nullptr;
            if (HasFailure())
                return;
        }
    }

    std::unique_ptr<testserver::DemoPlatform> trainer;
    // Asked before the stand-in: true with the reply to send.
    std::function<bool(const testserver::RecordedRequest&, testserver::CannedReply*)> before;
};

} // namespace

// A prediction's "Completed" crosses its poll: the list comes with the task
// still in it, shortly before or after the end.
TEST_F(StandInTaskFlow, APredictionWhoseEndCrossesAListWithItShowsItsOwnResults)
{
    endsCrossingThePoll(true);
}

// The list leaves the task out shortly before or after its "Completed".
TEST_F(StandInTaskFlow, APredictionWhoseEndCrossesAListWithoutItShowsItsOwnResults)
{
    endsCrossingThePoll(false);
}

// A prediction aborted while its add-task reply is late, and the next one
// started before that reply comes: the late reply, success or refusal, is
// not the next task's, and the next one's own reply is.
TEST_F(StandInTaskFlow, AnAbortedTasksLateAddTaskReplyNeverReachesTheNext)
{
    startWithTheTasksSources();
    ASSERT_FALSE(HasFatalFailure());
    const struct
    {
        const char* name;
        bool firstRefused; // else the server took the first and refuses the second
    } rows[] = {{"the first's late success, the second refused", false},
                {"the first's late refusal, the second taken", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_notices.clear();
        int sent = 0;
        std::string first;
        before = [&](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            if (r.path == "/raroder/add_task") {
                // The first's reply comes while the second's is still awaited.
                if (sent++ == 0) {
                    first = keyOf(r);
                    *reply = row.firstRefused ? later(refusal("The first task is refused"), 4000) : late(r, 4000);
                } else {
                    *reply = row.firstRefused ? late(r, 6000) : later(refusal("The second task is refused"), 6000);
                }
                return true;
            }
            // The server took the first's abort, though it never knew the task.
            if (row.firstRefused && r.path == "/raroder/abort_task/" + QString::fromStdString(first)) {
                *reply = testserver::CannedReply::json(R"({"result":"success"})");
                return true;
            }
            return false;
        };
        const std::string a = startPrediction();
        ASSERT_FALSE(a.empty());
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        ASSERT_TRUE(parts.header->stopButton()->isVisible());
        click(parts.header->stopButton());
        ASSERT_TRUE(waitUntil([&] { return noticeSeen("The task is aborted"); }, 20000))
            << m_notices.join(" | ").toStdString();
        expectIdle();
        const std::string b = startPrediction();
        ASSERT_FALSE(b.empty());
        if (!row.firstRefused) {
            // The second's refusal is told and ends it.
            EXPECT_TRUE(waitUntil([&] { return noticeSeen("The second task is refused"); }, 20000))
                << m_notices.join(" | ").toStdString();
            expectIdle();
        } else {
            // Past the first's refusal and the second's acceptance, the second runs on.
            ASSERT_TRUE(waitUntil([&] { return trainer->runningTaskKeys().contains(QString::fromStdString(b)); },
                                  20000));
            spin(7000);
            EXPECT_FALSE(noticeSeen("The first task is refused")) << m_notices.join(" | ").toStdString();
            expectFollowed(FollowedTask::Prediction, b);
            ASSERT_TRUE(endTask(b, "Completed"));
            expectOwnResults(b);
            expectIdle();
        }
        expectNoResults(a);
        before = nullptr;
        if (HasFailure())
            return;
    }
}

// The server aborts each kind of task on its own, or carries out the user's
// abort and says so before the abort's reply: told as aborted, no results.
TEST_F(StandInTaskFlow, ATaskAbortedOnTheServerIsToldAbortedWithNoResults)
{
    startWithTheTasksSources();
    ASSERT_FALSE(HasFatalFailure());
    // The abort's reply comes after the finished message it causes.
    before = [this](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
        if (!r.path.startsWith("/raroder/abort_task/"))
            return false;
        *reply = late(r, 2000);
        return true;
    };
    const auto userAborts = [this](const std::string&) {
        const oxel_train_gui::TrainingParts& parts = training()->parts();
        ASSERT_TRUE(waitUntil([&] { return parts.header->stopButton()->isVisible(); }, 20000));
        click(parts.header->stopButton());
    };
    const auto serverAborts = [this](const std::string& key) { ASSERT_TRUE(endTask(key, "Aborted")); };
    const auto training = [this] { return startTraining(); };
    const auto prediction = [this] { return startPrediction(); };
    const auto embedding = [this] { return startEmbedding(); };
    const struct
    {
        const char* name;
        std::function<std::string()> start;
        std::function<void(const std::string&)> abort;
        const char* told;
        bool isTraining;
    } rows[] = {
        {"a training", training, serverAborts, "The task is aborted", true},
        {"a prediction", prediction, serverAborts, "The task is aborted", false},
        {"an embedding", embedding, serverAborts, "Task aborted", false},
        {"a training the user aborts", training, userAborts, "The task is aborted", true},
        {"a prediction the user aborts", prediction, userAborts, "The task is aborted", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_notices.clear();
        m_statusTexts.clear();
        const std::string key = row.start();
        ASSERT_FALSE(key.empty());
        row.abort(key);
        EXPECT_TRUE(waitUntil([&] { return noticeSeen(row.told); }, 20000)) << m_notices.join(" | ").toStdString();
        expectIdle();
        spin(500);
        expectNoResults(key);
        EXPECT_FALSE(m_statusTexts.join("|").contains("Training Done")) << m_statusTexts.join(" | ").toStdString();
        if (row.isTraining)
            EXPECT_TRUE(m_statusTexts.contains("Training Aborted. Model: line-detector"))
                << m_statusTexts.join(" | ").toStdString();
        if (HasFailure())
            return;
    }

    // A pipeline run the server aborts.
    m_notices.clear();
    std::string run;
    runPipeline([&](const std::string& key) {
        run = key;
        ASSERT_TRUE(endTask(key, "Aborted"));
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(noticeSeen("Task aborted")) << m_notices.join(" | ").toStdString();
    expectIdle();
    expectNoResults(run);
}

// Three jobs of three screens hold the window, each with its notice, and end
// in each order: while any holds it the window stays locked and shows the
// notice of one still holding it, the latest shown; a screen's own short
// notice in between gives the sight back to it. With the last the lock and
// the notice go.
TEST_F(TaskEndFlow, ThreeJobsHoldingTheWindowEndInEachOrder)
{
    useLoopbackSshdAndBroker();
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* screen : {"Training", "Pipeline", "GenAI"})
        clickSideBar(screen);
    ASSERT_TRUE(training() && pipeline() && genAI());
    ASSERT_TRUE(waitUntil([&] { return !window()->isLocked(); }, 20000)) << describeScreen().toStdString();
    spin(300);
    oxel_gui::wxNotification* notice = window()->notificationWidget();
    const QString texts[3] = {"Preparing Evaluation Data", "Getting the results...", "Aborting Task, Please wait..."};
    int order[3] = {0, 1, 2};
    bool first = true;
    do {
        SCOPED_TRACE(QStringLiteral("ended in the order %1 %2 %3").arg(order[0]).arg(order[1]).arg(order[2]).toStdString());
        oxel_train_gui::TaskWindowShare jobs[3] = {oxel_train_gui::TaskWindowShare(training()->parts().notices),
                                                   oxel_train_gui::TaskWindowShare(pipeline()->parts().notices),
                                                   oxel_train_gui::TaskWindowShare(genAI()->parts().notices)};
        for (int i = 0; i < 3; ++i) {
            jobs[i].lock(true);
            jobs[i].notice(texts[i]);
        }
        if (first) {
            first = false;
            // A screen's own short notice comes and goes meanwhile.
            emit training()->signalDisplayNotification("Imported", false, 100, QString());
            EXPECT_EQ(notice->leftLabel()->text(), "Imported");
            EXPECT_TRUE(waitUntil([&] { return notice->leftLabel()->text() == texts[2]; }, 5000));
            EXPECT_TRUE(notice->isVisible());
        }
        std::set<int> holding{0, 1, 2};
        for (int k : order) {
            jobs[k].release();
            holding.erase(k);
            if (holding.empty()) {
                EXPECT_FALSE(window()->isLocked());
                EXPECT_FALSE(notice->isVisible());
                continue;
            }
            EXPECT_TRUE(window()->isLocked());
            EXPECT_TRUE(notice->isVisible()) << "blank while jobs hold the window";
            EXPECT_EQ(notice->leftLabel()->text(), texts[*holding.rbegin()]);
        }
    } while (std::next_permutation(order, order + 3) && !HasFailure());
}

// A prediction's request still on its way when the task ends (it finishes,
// or the user logs out): its late reply reaches neither the next login nor
// the next prediction, which shows its own results.
TEST_F(StandInTaskFlow, ARequestInFlightAtItsTasksEndNeverReachesTheNext)
{
    startWithTheTasksSources();
    ASSERT_FALSE(HasFatalFailure());
    constexpr int kLateMs = 8000;
    const struct
    {
        const char* name;
        QString path;
        bool logOut; // else the task finishes and shows its results
    } rows[] = {
        {"its add-task reply, then its end", "/raroder/add_task", false},
        {"its add-task reply, then a log-out", "/raroder/add_task", true},
        {"its poll, then a log-out", "/raroder/get_pending_tasks", true},
        {"its abort, then a log-out", "/raroder/abort_task/", true},
        {"its regions, then a log-out", "/raroder/get_predicted_rois/", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool held = false;
        QElapsedTimer sinceHeld;
        before = [&](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
            if (held || !r.path.startsWith(row.path))
                return false;
            held = true;
            sinceHeld.start();
            *reply = late(r, kLateMs);
            return true;
        };
        const std::string a = startPrediction();
        ASSERT_FALSE(a.empty());
        if (row.path.endsWith("abort_task/"))
            click(training()->parts().header->stopButton());
        if (row.path.endsWith("get_predicted_rois/"))
            ASSERT_TRUE(endTask(a, "Completed"));
        ASSERT_TRUE(waitUntil([&] { return held; }, 20000)) << "the request was never sent";
        if (row.logOut) {
            logOut();
            ASSERT_FALSE(HasFatalFailure());
            logIn();
            ASSERT_FALSE(HasFatalFailure());
            openSession(sessionName);
            ASSERT_FALSE(HasFatalFailure());
        } else {
            ASSERT_TRUE(endTask(a, "Completed"));
            expectOwnResults(a);
            expectIdle();
        }
        m_notices.clear();
        const std::string b = startPrediction();
        ASSERT_FALSE(b.empty());
        ASSERT_TRUE(endTask(b, "Completed"));
        expectOwnResults(b);
        // Past the late reply.
        spin(std::max(0, int(kLateMs + 1500 - sinceHeld.elapsed())));
        expectIdle();
        EXPECT_EQ(training()->parts().prediction->centrePage(), oxel_train_gui::PredictionPage::ViewerPage);
        EXPECT_FALSE(noticeSeen("The task")) << m_notices.join(" | ").toStdString();
        EXPECT_EQ(requestsTo("/raroder/get_predicted_rois/" + QString::fromStdString(b)).size(), 1);
        before = nullptr;
        if (HasFailure())
            return;
    }
}
