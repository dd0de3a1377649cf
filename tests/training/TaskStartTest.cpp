/*
 * Checks how a training or prediction is started: what goes into the add-task request, what
 * refuses a start before it is sent, and how the screen follows a run or lets go of it. The input
 * comes from global choices, such as model name and keys, and from parameter rows in the local
 * database. startTask makes a new task key and sends the request asynchronously, so the tests poll
 * the requests recorded by the test server. The globals outlive a test, and teardown resets them.
 */
#include "tests/training/TrainingTestSupport.h"

#include "gallery/GalleryState.h"
#include "server/Mbroker.h"
#include "shell/ShellState.h"
#include "storage/TrainingParameterRows.h"
#include "training/TrainingChoiceSteps.h"
#include "training/prediction/PredictionPage.h"
#include "training/prediction/TrainingWorker.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxProgress.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QJsonDocument>
#include <QStackedWidget>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QString kAddTask = QStringLiteral("/raroder/add_task");

// The key is derived from the name, so two calls with "scratch" both give "k-scratch" and count as
// the same state.
Http::DtoState state(const char* name, const char* colour)
{
    Http::DtoState s;
    s.key = std::string("k-") + name;
    s.name = name;
    s.color = colour;
    return s;
}

// Three ROIs: the first two carry the same state, the third a second one.
Http::DtoRoiGroup annotationSet()
{
    Http::DtoRoiGroup group;
    group.key = "group-1";
    group.name = "Set";
    for (const Http::DtoState& s : {state("scratch", "#ff0000"), state("scratch", "#ff0000"), state("dent", "#00ff00")}) {
        Http::DtoRoi roi;
        // The size is read before the region is added, which gives roi-0, roi-1 and roi-2.
        roi.key = "roi-" + std::to_string(group.rois.size());
        roi.states.push_back(s);
        group.rois.push_back(roi);
    }
    return group;
}

class TaskStartTest : public TrainingFixture
{
protected:
    void SetUp() override
    {
        TrainingFixture::SetUp();
        // These are the choices a training reads. The prediction choices are left to the tests
        // that need them.
        selectedAnnotationSet = annotationSet();
        trainingModelName = "my-model";
        trainingImagesetKey = "imageset-1";
        baseModelKey = "base-7";
        bestModelUse = false;
        stratifiedSplitting = false;
    }
    void TearDown() override
    {
        // Also covers the fine-tuning switch and the prediction choices that single tests set, so
        // that they do not leak into the next start.
        selectedAnnotationSet.reset();
        fineTuningSelected = false;
        activeTaskRunning = false;
        jobInProgress = false;
        trainingModelName.clear();
        trainingImagesetKey.clear();
        baseModelKey.clear();
        predictionModelKey.clear();
        predictionName.clear();
        predictionModelType.clear();
        predictionModelArch.clear();
        predictionImagesetKey.clear();
        predictionModelResolution = {};
        predictionModelTiling = false;
        TrainingFixture::TearDown();
    }

    // Picks the add-task requests out of everything the server has recorded, keeping their order;
    // the list is empty when none has arrived.
    QList<testserver::RecordedRequest> addTaskRequests() const
    {
        QList<testserver::RecordedRequest> found;
        for (const testserver::RecordedRequest& r : main.requests())
            if (r.path == kAddTask)
                found << r;
        return found;
    }
    // The one add-task body the server received.
    QJsonObject sentBody()
    {
        // Gives an empty object after 5 seconds without a request. With several requests the
        // latest counts, and an older one ends the wait at once, so a test that starts repeatedly
        // has to clear the requests in between.
        if (!waitUntil([this] { return !addTaskRequests().isEmpty(); }, 5000))
            return QJsonObject();
        return QJsonDocument::fromJson(addTaskRequests().last().body).object();
    }
    // Stores both halves of the training parameters, with one number used for width and height. An
    // assertion that fails here leaves this helper but not the calling test.
    void storeParameters(int epoch, int res, bool tiling, double lr = 0.01, double momentum = 0.9,
                         double decay = 0.0005)
    {
        ASSERT_NE(storeTrainingParameters(epoch, res, res, tiling), 0);
        ASSERT_NE(storeTrainingParametersStep2(lr, momentum, decay), 0);
    }
};

bool isTaskKey(const std::string& key)
{
    // Takes the plain form of 36 characters: small hexadecimal digits, with hyphens and without
    // braces.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(QString::fromStdString(key)).hasMatch();
}

TEST_F(TaskStartTest, RequestBodyPerType)
{
    // Each case runs one start and lists the body values that matter for it. With epoch 0 the
    // anomaly case must send 100. The retrain case passes "train", and the fine-tuning switch
    // turns that into "retrain" with the base model's key. The prediction case applies
    // classification defaults, yet "detection" must be sent, because a prediction takes its type
    // from the prediction globals and sends zero for the training numbers.
    const struct
    {
        const char* name;
        // Member function that applies the defaults of a training type; calling it is how a case
        // chooses its type.
        void (oxel_train_gui::TrainingWizard::*type)();
        int epoch;
        bool tiling;
        bool bestModel;
        bool fineTuning;
        const char* operation;
        QJsonObject expected;
        // Keys that must be missing from the body altogether; a value of false or an empty text
        // would fail the check.
        QStringList absent;
    } cases[] = {
        {"detection with tiling", &oxel_train_gui::TrainingWizard::applyDetectionDefaults, 40, true, true, false, "train",
         QJsonObject{{"operation_type", "train"}, {"model_type", "detection"}, {"epoch", 40}, {"tile_use", true},
                     {"roi_group_key", "group-1"}, {"model_key", ""}, {"state_colors", "scratch;#ff0000,dent;#00ff00"}},
         {"best_model_use"}},
        {"classification with best model", &oxel_train_gui::TrainingWizard::applyClassificationDefaults, 30, true, true, false,
         "train",
         QJsonObject{{"model_type", "classification"}, {"best_model_use", true}, {"epoch", 30},
                     {"stratified_splitting", true}},
         {"tile_use"}},
        {"semantic segmentation", &oxel_train_gui::TrainingWizard::applySemanticSegmentationDefaults, 50, false, false, false,
         "train", QJsonObject{{"model_type", "semseg"}, {"best_model_use", false}, {"tile_use", false}}, {}},
        {"anomaly with epoch 0", &oxel_train_gui::TrainingWizard::applyAnomalyDefaults, 0, true, true, false, "train",
         QJsonObject{{"model_type", "anomaly_detection"}, {"epoch", 100}, {"roi_group_key", ""},
                     {"state_colors", ""}, {"tile_use", true}},
         {"best_model_use"}},
        {"retrain", &oxel_train_gui::TrainingWizard::applyDetectionDefaults, 25, false, false, true, "train",
         QJsonObject{{"operation_type", "retrain"}, {"model_key", "base-7"}, {"model_type", "detection"}}, {}},
        {"prediction", &oxel_train_gui::TrainingWizard::applyClassificationDefaults, 40, true, true, false, "pred",
         QJsonObject{{"operation_type", "pred"}, {"model_type", "detection"}, {"model_name", "pred-run"},
                     {"model_arch", "OxelNetDet-Max"}, {"model_key", "model-3"}, {"imageset_key", "imageset-9"},
                     {"roi_group_key", ""}, {"epoch", 0}, {"res_x", 704}, {"res_y", 512}, {"tile_use", true},
                     {"stratified_splitting", false}, {"lr", 0}, {"momentum", 0}, {"weight_decay", 0},
                     {"state_colors", ""}},
         {"best_model_use"}},
    };
    // Set for the training cases as well, which shows that a training ignores them: it must still
    // send "imageset-1" and not "imageset-9".
    predictionModelKey = "model-3";
    predictionName = "pred-run";
    predictionModelType = "detection";
    predictionModelArch = "OxelNetDet-Max";
    predictionImagesetKey = "imageset-9";
    predictionModelResolution = {704, 512};
    predictionModelTiling = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, sentBody would return at once with the request of the case before.
        main.clearRequests();
        // The previous case left this on, and the check after the start would then prove nothing.
        activeTaskRunning = false;
        (wizardPart().*c.type)();
        // Has to follow the type's defaults, since those of detection store a parameter row of
        // their own.
        storeParameters(c.epoch, 320, c.tiling);
        // The same architecture for all types shows that the body copies this global and does not
        // derive the value from the type.
        trainingModelArch = "OxelNetCls-Small";
        fineTuningSelected = c.fineTuning;
        bestModelUse = c.bestModel;
        // Shares the best-model column. The prediction case therefore switches it on and still
        // expects false in the body.
        stratifiedSplitting = c.bestModel;
        ASSERT_TRUE(taskStart().startTask(c.operation));
        EXPECT_TRUE(activeTaskRunning);
        const QJsonObject body = sentBody();
        ASSERT_FALSE(body.isEmpty());
        EXPECT_EQ(body.value("key").toString().toStdString(), currentTaskKey);
        // A key missing from the body reads as undefined, which differs from an expected false,
        // zero or empty text, so it fails too.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(body.value(it.key()), it.value()) << it.key().toStdString();
        for (const QString& key : c.absent)
            EXPECT_FALSE(body.contains(key)) << key.toStdString();
        // Compares the operation passed in, not the one sent, so the retrain case goes through
        // these checks as well.
        if (QString::fromLatin1(c.operation) == "train") {
            EXPECT_EQ(body.value("model_name"), "my-model");
            EXPECT_EQ(body.value("model_arch"), "OxelNetCls-Small");
            EXPECT_EQ(body.value("imageset_key"), "imageset-1");
            EXPECT_EQ(body.value("res_x"), 320);
            EXPECT_EQ(body.value("lr"), 0.01);
            EXPECT_EQ(body.value("momentum"), 0.9);
            EXPECT_EQ(body.value("weight_decay"), 0.0005);
        }
        const testserver::RecordedRequest sent = addTaskRequests().last();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.header("authorization").contains("tok-1"), true);
    }
}

TEST_F(TaskStartTest, RefusalsSendNothing)
{
    // A null type leaves the training type unset, and zero for both epoch and resolution stores no
    // parameter row. The first case lacks the type as well but must report the parameters, so
    // these are checked before the type. The last case has valid parameters, which leaves the type
    // as the reason.
    const struct
    {
        const char* name;
        void (oxel_train_gui::TrainingWizard::*type)();
        int epoch;
        int res;
        double lr;
        const char* message;
    } cases[] = {
        {"no parameter row", nullptr, 0, 0, 0.01, "Training parameters can't be retrieved!"},
        {"zero resolution", &oxel_train_gui::TrainingWizard::applyClassificationDefaults, 30, 0, 0.01,
         "Training parameters can't be retrieved!"},
        {"no step-two values", &oxel_train_gui::TrainingWizard::applyClassificationDefaults, 30, 224, 0,
         "Training parameters step2  can't be retrieved!"},
        {"anomaly without resolution", &oxel_train_gui::TrainingWizard::applyAnomalyDefaults, 100, 0, 0.01,
         "Training parameters can't be retrieved!"},
        {"no training type", nullptr, 30, 224, 0.01, "Training Type wasn't specified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database keeps the parameter row of one case from serving the next.
        initializeLocalDatabase();
        // A screen of its own: the training type is never unset.
        screen.reset();
        makeScreen();
        if (c.type)
            (wizardPart().*c.type)();
        if (c.epoch > 0 || c.res > 0) {
            // Detection defaults write a row of their own; this one replaces it.
            ASSERT_NE(storeTrainingParameters(c.epoch, c.res, c.res, false), 0);
            // A learning rate of 0 makes the other two values 0 as well, which stands for a second
            // step that was not filled in.
            ASSERT_NE(storeTrainingParametersStep2(c.lr, c.lr > 0 ? 0.9 : 0, c.lr > 0 ? 0.0005 : 0), 0);
        }
        const std::string keyBefore = currentTaskKey;
        // A marker value: in the case without a row it must have become 100, which shows that even
        // a refused start sets the epoch count.
        trainingEpochs = 7;
        EXPECT_FALSE(taskStart().startTask("train"));
        // Compares the whole list, so a refusal must give exactly one notice.
        ASSERT_EQ(notificationTexts(*notices), QStringList{c.message});
        EXPECT_EQ(notices->at(0).at(2).toInt(), 2000);
        EXPECT_FALSE(activeTaskRunning);
        EXPECT_NE(currentTaskKey, keyBefore) << "a refused start replaces the key too";
        EXPECT_TRUE(isTaskKey(currentTaskKey));
        if (std::string(c.name) == "no parameter row") {
            EXPECT_EQ(trainingEpochs, 100);
        }
    }
    // Requests are sent asynchronously, so one sent by mistake in one of the cases gets 300 ms to
    // arrive before the list is checked.
    spinEvents(300);
    EXPECT_TRUE(addTaskRequests().isEmpty());
}

TEST_F(TaskStartTest, EveryStartHasANewKey)
{
    wizardPart().applyClassificationDefaults();
    storeParameters(30, 224, false);
    std::set<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        activeTaskRunning = false;
        // Two trainings and then a prediction, as both kinds must get a new key.
        ASSERT_TRUE(taskStart().startTask(i == 2 ? "pred" : "train"));
        EXPECT_TRUE(isTaskKey(currentTaskKey)) << currentTaskKey;
        keys.insert(currentTaskKey);
    }
    EXPECT_EQ(keys.size(), 3u);
    ASSERT_TRUE(waitUntil([this] { return addTaskRequests().size() == 3; }, 5000));
    // Sets make the comparison independent of the order in which the requests arrive.
    std::set<std::string> sent;
    for (const testserver::RecordedRequest& r : addTaskRequests())
        sent.insert(QJsonDocument::fromJson(r.body).object().value("key").toString().toStdString());
    EXPECT_EQ(sent, keys);
}

TEST_F(TaskStartTest, PlotStepFollowsTheEpochCount)
{
    wizardPart().applyClassificationDefaults();
    // Runs of 20 and 30 epochs use their own length as the step, while 40 and 100 give 100. An
    // epoch count of 0 is run as 100 epochs and so gives a step of 100 too.
    const struct
    {
        int epoch;
        int step;
    } steps[] = {{30, 30}, {40, 100}, {100, 100}, {0, 100}, {20, 20}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.epoch);
        storeParameters(s.epoch, 224, false);
        taskStart().startTask("train");
        // Read without waiting, so the start must have set the step and the epoch count before it
        // returns.
        EXPECT_EQ(status().plotStep(), s.step);
        EXPECT_EQ(trainingEpochs, s.epoch > 0 ? s.epoch : 100);
    }
}

TEST_F(TaskStartTest, WizardFinishStartsAndFollowsTheTraining)
{
    wizardPart().applyDetectionDefaults();
    storeParameters(40, 640, true);
    // Switched on beforehand so that the server's acceptance can be seen: it is awaited below as
    // the change back to false.
    worker()->cancelRequested = true;
    // Emits the wizard's closing signal directly, which saves going through its steps. The state
    // checked next must be in place when the emit returns.
    emit wizardPart().trainingWizard()->finished(wizardPart().trainingWizard()->stack());
    EXPECT_TRUE(activeTaskRunning);
    EXPECT_TRUE(jobInProgress);
    EXPECT_TRUE(following().queuePollTimer()->isActive());
    EXPECT_EQ(predictionPage()->outerPage(), oxel_train_gui::PredictionPage::PlaceholderPage);
    // The screen is not shown in this test, so isVisible would be false for both buttons;
    // isVisibleTo tells whether they would appear along with the screen.
    EXPECT_TRUE(header().stopButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(header().startButton()->isVisibleTo(screen.get()));
    EXPECT_EQ(sentBody().value("model_type"), "detection");
    ASSERT_TRUE(waitUntil([&] { return broker()->IsConsuming(); })) << "no AMQP test server";
    // The server took it: the task stays followed.
    ASSERT_TRUE(waitUntil([&] { return !worker()->cancelRequested; }, 5000));
    // Checked again after the server's answer, because a refusal would have ended the task and
    // stopped the timer.
    EXPECT_TRUE(activeTaskRunning);
    EXPECT_TRUE(following().queuePollTimer()->isActive());
}

TEST_F(TaskStartTest, RefusedAddTaskEndsTheFollowing)
{
    // Two forms of refusal: a result of "failed", and an error status of 500 whose body has no
    // result. In both the server's own text must reach the screen.
    const struct
    {
        const char* name;
        testserver::CannedReply reply;
        QString notice;
    } cases[] = {
        {"refused", testserver::CannedReply::json(R"({"result":"failed","error":"Queue is full"})"), "Queue is full"},
        {"server error", testserver::CannedReply::json(R"({"error":"Internal trouble"})", 500), "Internal trouble"},
    };
    wizardPart().applyDetectionDefaults();
    storeParameters(40, 640, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.setReply(kAddTask, c.reply);
        notices->clear();
        // Made anew for each case, so the last signal read below belongs to this start.
        QSignalSpy job(screen.get(), &TrainingScreen::signalJobInProgress);
        taskStart().slotStartTraining();
        // The reply is handled later in the event loop, so the task must still count as running
        // here.
        ASSERT_TRUE(activeTaskRunning);
        EXPECT_TRUE(hasActiveTasks) << "the task may run from its request on";
        ASSERT_TRUE(waitUntil([&] { return !activeTaskRunning; }, 5000)) << "the refusal should end the task";
        EXPECT_FALSE(hasActiveTasks);
        EXPECT_FALSE(jobInProgress);
        EXPECT_FALSE(following().queuePollTimer()->isActive());
        EXPECT_FALSE(header().stopButton()->isVisibleTo(screen.get()));
        EXPECT_TRUE(header().startButton()->isVisibleTo(screen.get()));
        EXPECT_TRUE(notificationTexts(*notices).contains(c.notice)) << notificationTexts(*notices).join('|').toStdString();
        ASSERT_FALSE(job.isEmpty());
        EXPECT_FALSE(job.last().at(0).toBool());
        // Reads as: there was a lock signal and the last one switched the lock off. Testing for an
        // empty list first keeps last() from being called on it.
        EXPECT_FALSE(locks->isEmpty() || locks->last().at(0).toBool()) << "the lock is released";
        // The consumer stops with a delay. Waiting for it also lets the next case begin without
        // the old one.
        EXPECT_TRUE(waitUntil([&] { return !broker()->IsConsuming(); }, 5000));
    }
}

TEST_F(TaskStartTest, PredictionStartsOnTheServerAndResetsThePage)
{
    // This test stores no training parameters and picks no training type: a prediction gets what
    // it needs from these globals.
    predictionModelKey = "model-3";
    predictionName = "run";
    predictionModelType = "semseg";
    predictionModelArch = "OxelNetSeg-Semantic";
    predictionImagesetKey = "imageset-9";
    predictionModelResolution = {224, 224};
    auto* page = predictionPage();
    // Leaves the page as an earlier run might: an image with results, the filter on, a count of 5,
    // the placeholder in front and the chart idle. The start has to undo each of these.
    page->imagesWithPredictions.insert("img");
    page->withPredictionsOnlyToggle()->setChecked(true);
    page->imageCountLabel()->setText("5");
    page->showOuterPage(oxel_train_gui::PredictionPage::PlaceholderPage);
    page->predictionProgressChart()->stopBusy();
    // Here the screen is really shown with the tab in front, because the checks below use
    // isVisible.
    showScreen();
    header().tabButton(2)->click();

    emit page->predictionWizard()->finished(page->predictionWizard()->stack());
    const QJsonObject body = sentBody();
    EXPECT_EQ(body.value("operation_type"), "pred");
    EXPECT_EQ(body.value("model_key"), "model-3");
    // The key must be present for this type. A missing one would read as undefined and fail,
    // whereas a detection prediction leaves it out.
    EXPECT_EQ(body.value("best_model_use"), false);
    EXPECT_TRUE(activeTaskRunning);
    EXPECT_TRUE(page->imagesWithPredictions.empty());
    EXPECT_FALSE(page->withPredictionsOnlyToggle()->isChecked());
    EXPECT_EQ(page->imageCountLabel()->text(), "0");
    EXPECT_EQ(page->predictionCountLabel()->text(), "0");
    EXPECT_EQ(page->outerPage(), oxel_train_gui::PredictionPage::ResultsPage);
    EXPECT_EQ(page->centrePage(), oxel_train_gui::PredictionPage::ProgressPage);
    EXPECT_TRUE(page->predictionProgressChart()->isBusy());
    EXPECT_FALSE(page->saveResultsButton()->isVisible());
    EXPECT_FALSE(page->statisticsButton()->isVisible());
    EXPECT_TRUE(header().stopButton()->isVisible());
    EXPECT_FALSE(header().startButton()->isVisible());
    EXPECT_TRUE(following().queuePollTimer()->isActive());
}

TEST_F(TaskStartTest, StartButtonRunsTheTrainingWizardAndClearsTheNameAfter)
{
    showScreen();
    // The cast is unchecked and relies on this step index holding the model name page.
    auto* name = static_cast<oxel_gui::TrainingSetModelName*>(wizardPart().wizardStep(oxel_train_gui::TrainingWizard::ModelNameStep));
    // Text from an earlier run, which must be gone once the wizard has closed.
    name->nameField()->setText("left-over");
    // Set up before the click, because these checks have to run while the click keeps the wizard
    // open. Closing the wizard at the end lets the click return.
    QTimer::singleShot(200, [this] {
        EXPECT_TRUE(wizardPart().trainingWizard()->isVisible());
        EXPECT_EQ(wizardPart().trainingWizard()->stack()->currentIndex(), 0);
        wizardPart().trainingWizard()->close();
    });
    header().startButton()->click();
    EXPECT_TRUE(name->nameField()->text().isEmpty());
    // Closing the wizard is not finishing it, so no task may start and no request may be sent.
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_TRUE(addTaskRequests().isEmpty());
}

} // namespace
