/*
 * Drives the training screen against canned server replies and checks how a followed task ends: by
 * a finished message, its last iteration, an abort, its absence from the pending list, or log-out.
 * A typical test sets the replies, starts following a task, feeds messages or pending lists
 * straight into the slots, and reads the outcome from widgets, signal spies, flags and the
 * requests received. A completed training goes through an evaluation poll to the evaluation tab,
 * while a prediction fetches its regions and ends once they are shown. Replies must be set before
 * the step that requests them.
 */
#include "tests/training/FollowTestSupport.h"

#include "annotation/screen/AnnotationPickerSteps.h"
#include "models/EvaluationTable.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "training/EvaluationPage.h"
#include "training/TrainingPopupDialog.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSlider.h"

#include <qwt_plot.h>
#include <qwt_text.h>

#include <QComboBox>
#include <QImage>
#include <QTest>

namespace {

using Followed = TrainingScreen::FollowedTask;
using oxel_train_gui::EvaluationPage;
using oxel_train_gui::PredictionPage;

// Adds to the base fixture what the end of a task needs: a session with one imageset, image rows,
// evaluation replies in the server's JSON, and a look back through the progress signals.
class TaskEndTest : public FollowFixture
{
protected:
    void SetUp() override
    {
        FollowFixture::SetUp();
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        // Refers to the session by the id 1, so it relies on the row inserted just before being
        // the first in its table.
        execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)");
        // Every test starts with an abort of "t1" that succeeds; an abort of a task under another
        // key would need its own reply.
        main.setReply("/raroder/abort_task/t1", R"({"result":"success"})");
    }

    // Writes a real thumbnail file but leaves the picture's path empty, which is enough for the
    // evaluation table. The assign type decides under which set filter the image appears: 1 is
    // Train, 2 is Test. Returns the result of insertImage.
    int addImage(const std::string& key, int assignType = 1)
    {
        const QString thumb = work.file(QString::fromStdString(key) + "_th.png");
        QImage(60, 40, QImage::Format_RGB32).save(thumb);
        ImageRecord image(0, key, key + ".png", "h", "", thumb.toStdString(), 1, assignType, 60, 40, 3);
        return insertImage(&image);
    }

    // Two pictures of "is1", k0 and k1, and the prediction "pred" of that imageset.
    void addPredictedImages()
    {
        // Here the full picture is on disk and the thumbnail path stays empty, the reverse of
        // addImage.
        for (const char* key : {"k0", "k1"}) {
            const QString path = work.file(QString::fromLatin1(key) + ".png");
            QImage(40, 30, QImage::Format_RGB32).save(path);
            ImageRecord image(0, key, std::string(key) + ".png", "h", path.toStdString(), "", 1, 0, 40, 30, 3);
            insertImage(&image);
        }
        predictionImagesetKey = "is1";
        predictionName = "pred";
    }
    // The same, predicted by a detection model whose server has one region
    // on k0; its evaluation data (request 48) answers evalReply.
    PredictionPage* detectionPredictionOfARegion(const testserver::CannedReply& evalReply)
    {
        addPredictedImages();
        predictionModelType = "detection";
        // The region is the square from (1,1) to (9,9), well inside the 40 by 30 picture, with its
        // ring closed on the first point. k1 gets no region, so tests can tell listed pictures
        // from pictures with regions.
        main.setReply("/raroder/get_predicted_rois/t1",
                      R"j({"result":"succeed","content":[{"key":"p1","image_key":"k0","class_name":"scratch",)j"
                      R"j("class_color":"#ff0000","wkt":"POLYGON((1 1,9 1,9 9,1 9,1 1))"}]})j");
        main.setReply("/raroder/get_eval_data_by_task_key/t1", evalReply);
        return predictionPage();
    }

    // Builds the JSON by hand. The comma goes in front of each row but the first, so an empty list
    // gives a valid "eval_data":[]. The rows have to be complete JSON objects, as row() makes
    // them.
    static QByteArray evaluationReply(double finalMetric, const QList<QByteArray>& rows)
    {
        QByteArray items;
        for (const QByteArray& row : rows)
            items += (items.isEmpty() ? "" : ",") + row;
        return R"({"result":"succeed","content":{"final_metric":)" + QByteArray::number(finalMetric) + R"(,"eval_data":[)"
            + items + "]}}";
    }
    // Carries both iou and acc whatever the model type, so one helper serves them all. The key is
    // pasted in unescaped and must hold no quotes; "img0" gives the image name "img0.png".
    static QByteArray row(const char* key, double iou, double acc)
    {
        return QByteArray(R"({"image_key":")") + key + R"(","image_name":")" + key + R"(.png","imageset_key":"is1","iou":)"
            + QByteArray::number(iou) + R"(,"acc":)" + QByteArray::number(acc) + "}";
    }

    // All epochs of a 10-epoch training.
    void allEpochs()
    {
        // Epochs count from 0, so the last of ten is number 9. The loop is fixed at ten and fits
        // only a task followed with 10 epochs.
        for (int e = 0; e < 10; ++e)
            iterate(iterationText(e, "0.5", "0.5"));
    }
    // Searches every progress signal recorded so far, not just the last one, so a "done" that was
    // shown briefly and then overwritten is found too. Only the start is compared because the
    // model's name follows it. A signal left over from an earlier case would count, so the spy has
    // to be fresh.
    bool shownAsDone() const
    {
        for (const QList<QVariant>& p : *percent)
            if (p.at(1).toString().startsWith("Training Done"))
                return true;
        return false;
    }
};

// Sends each end message through the same slot and compares the state right after the call, before
// any evaluation has come. Three sequences follow the table: a message that arrives before the
// last epoch, one that arrives while iterations are still queued, and a model type that has no
// evaluation.
TEST_F(TaskEndTest, FinishedMessagesEndAsTheFollowedKindWhateverTabIsShown)
{
    struct Case
    {
        const char* name;
        Followed kind;
        // Tab index: 0 is STATUS, 1 is EVALUATION and 2 is PREDICTION. It varies independently of
        // the kind, since the kind alone must decide how the task ends.
        int tab;
        // Feeds epochs 0 to 9 before the message. With them in, even an empty message ends the
        // training, yet "Task Failed" still wins over complete epochs.
        bool allEpochsIn;
        std::string msg;
        // Whether the task is over as soon as the slot returns. It is false in two rows for
        // different reasons: one training still waits for its epochs, and the prediction still
        // waits for its results.
        bool ended;
        bool evaluationPolled;
        bool errorPopup;
        bool predictionResults;
    };
    const Case cases[] = {
        {"completed on STATUS", Followed::Training, 0, false, "Task Completed", true, true, false, false},
        {"completed on PREDICTION", Followed::Training, 2, false, "Task Completed", true, true, false, false},
        {"completed on EVALUATION", Followed::Training, 1, false, "Task Completed", true, true, false, false},
        // Aborted on the server, asked for or not: told so, nothing to evaluate.
        {"aborted", Followed::Training, 0, false, "Task Aborted", true, false, false, false},
        {"all epochs in, no word", Followed::Training, 0, true, "", true, true, false, false},
        {"epochs missing, no word", Followed::Training, 0, false, "done?", false, false, false, false},
        {"failed before the last epoch", Followed::Training, 0, false, "Task Failed", true, false, true, false},
        {"failed with every epoch in", Followed::Training, 0, true, "Task Failed", true, false, true, false},
        {"failed on EVALUATION", Followed::Training, 1, false, "Task Failed", true, false, true, false},
        {"aborted on PREDICTION", Followed::Training, 2, false, "Task Aborted", true, false, false, false},
        {"a prediction aborted on the server", Followed::Prediction, 2, false, "Task Aborted", true, false, false,
         false},
        {"prediction while STATUS is shown", Followed::Prediction, 0, false, "Task Completed", false, false, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        follow(1, 10, c.kind);
        screen->showTab(c.tab);
        if (c.allEpochsIn)
            allEpochs();
        // Cleared after follow, showTab and the epochs, because those steps may leave dialogs,
        // requests and progress of their own. What is found below then belongs to the message.
        dialogTexts.clear();
        main.clearRequests();
        percent->clear();
        taskEnd().slotTaskFinishedMessage(c.msg);
        EXPECT_EQ(!activeTaskRunning, c.ended);
        // A finished prediction still fetches its results, but the server's task is over.
        EXPECT_EQ(hasActiveTasks.load(), !c.ended && !c.predictionResults) << "what the quit question warns of";
        EXPECT_EQ(taskEnd().evaluationPollTimer()->isActive(), c.evaluationPolled);
        EXPECT_EQ(dialogTexts.join("\n").contains("Training Error!"), c.errorPopup) << dialogTexts.join("\n").toStdString();
        if (c.evaluationPolled) {
            EXPECT_TRUE(notificationTexts(*notices).contains("Preparing Evaluation Data - This may take a while"));
            EXPECT_EQ(lockStates(*locks).back(), true);
            EXPECT_EQ(taskEnd().evaluationPollTimer()->interval(), 2000);
        }
        // Holds even for the completed trainings: "Training Done" has to wait until the evaluation
        // data has arrived.
        EXPECT_FALSE(shownAsDone());
        if (c.msg == "Task Aborted") {
            EXPECT_TRUE(notificationTexts(*notices).contains("The task is aborted"));
            // An aborted training has to say so in the progress text. For an aborted prediction,
            // either no progress signal at all or one with an empty text passes.
            EXPECT_EQ(percent->isEmpty() ? QString() : percent->last().at(1).toString(),
                      c.kind == Followed::Training ? "Training Aborted." : "");
        }
        if (c.predictionResults) {
            // Two requests are expected, the evaluation and the regions. The check of the query
            // below takes the evaluation to be the first of them.
            ASSERT_TRUE(main.waitForRequests(2));
            EXPECT_EQ(requestsTo("/raroder/get_eval_data_by_task_key/t1"), 1);
            EXPECT_EQ(main.requests().at(0).query, "") << "the evaluation without the final metric";
            EXPECT_EQ(requestsTo("/raroder/get_predicted_rois/t1"), 1);
            EXPECT_FALSE(following().queuePollTimer()->isActive());
        } else {
            // A count of zero proves something only if a wrongly sent request has had time to
            // reach the server, hence the short spin of the event loop first.
            spinEvents(50);
            EXPECT_EQ(requestsTo("/raroder/get_predicted_rois/t1"), 0);
        }
        // Only the "done?" row gets here. An unclear message with epochs missing does not end the
        // training but arms finishOnLastIteration, and the pending list goes on being polled as
        // the other way to notice the end.
        if (!c.ended && c.kind == Followed::Training) {
            EXPECT_TRUE(following().finishOnLastIteration());
            EXPECT_TRUE(following().queuePollTimer()->isActive());
        }
        // Stopped by hand so that its 2000 ms tick can't fire in the middle of a later case and
        // send requests there.
        taskEnd().evaluationPollTimer()->stop();
    }

    // The last epoch then ends the training that was waiting for it.
    follow(1, 10);
    // Feeds epochs 0 to 8, nine of ten, so the message finds exactly one missing.
    for (int e = 0; e < 9; ++e)
        iterate(iterationText(e, "0.5", "0.5"));
    taskEnd().slotTaskFinishedMessage("done?");
    EXPECT_TRUE(activeTaskRunning);
    iterate(iterationText(9, "0.5", "0.5"));
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_TRUE(taskEnd().evaluationPollTimer()->isActive());
    EXPECT_FALSE(following().finishOnLastIteration());
    taskEnd().evaluationPollTimer()->stop();

    // Iterations still queued when the end arrives all count in it, and
    // the ones after the end change nothing.
    follow(1, 10);
    for (int e = 0; e < 10; ++e)
        following().slotIterationMessage(iterationText(e, "0.5", "0.5"));
    taskEnd().slotTaskFinishedMessage("done?");
    // The slot has to work off the queue before it judges whether all epochs are in. Judged first,
    // the ten waiting iterations would look like missing epochs and the training would stay
    // active.
    EXPECT_EQ(following().queuedIterationCount(), 0u);
    EXPECT_EQ(following().iterations().size(), 10u);
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_TRUE(taskEnd().evaluationPollTimer()->isActive());
    // Epoch 10 arrives after the end, so the count has to stay at 10.
    iterate(iterationText(10, "0.5", "0.5"));
    EXPECT_EQ(following().iterations().size(), 10u);
    taskEnd().evaluationPollTimer()->stop();

    // Anomaly detection ends without an evaluation.
    follow(5, 100);
    trainingModelName = "m5";
    // None of the 100 epochs has come in, yet "Completed" ends the task at once. The whole notice
    // list is compared, which also rules out a "Preparing Evaluation Data" notice.
    taskEnd().slotTaskFinishedMessage("Completed");
    EXPECT_EQ(notificationTexts(*notices), QStringList{"Model training is done!"});
    ASSERT_EQ(percent->count(), 1);
    EXPECT_EQ(percent->at(0).at(1).toString(), "Training Done. Model: m5");
    EXPECT_FALSE(taskEnd().evaluationPollTimer()->isActive());
}

// Follows the path from a completed training to the filled evaluation tab: the poll sees that the
// task has left the pending list, fetches the evaluation, and the page shows pies, table and
// texts. The tool row and the double-click are then tried on that same table.
TEST_F(TaskEndTest, EvaluationAfterATrainingFillsTheTabThroughTheServer)
{
    // Even numbers get assign type 2 and odd ones 1, so img0 is a Test image and img1 a Train
    // image for the filter checks further down.
    for (int i = 0; i < 5; ++i)
        addImage("img" + std::to_string(i), i % 2 ? 1 : 2);
    follow(3, 10);
    trainingModelName = "seg-1";
    following().applyMetricTexts(3);
    allEpochs();
    taskEnd().slotTaskFinishedMessage("Completed");
    ASSERT_TRUE(taskEnd().evaluationPollTimer()->isActive());
    // The list still holds a task, but not "t1". The followed task's absence is what counts, not
    // an empty list.
    main.setReply("/raroder/get_pending_tasks", pendingReply({pendingTask("other", "u9")}));
    // "gone" has no row in the local database. It still counts as evaluated in the pie but can't
    // be listed in the table.
    main.setReply("/raroder/get_eval_data_by_task_key/t1",
                  evaluationReply(0.8765, {row("img0", 0.9, 1), row("img1", 0.4, 1), row("gone", 0.5, 1)}));
    QSignalSpy annotate(screen.get(), &TrainingScreen::signalGoToAnnotateTabImage);
    // Calls the timer's slot directly instead of waiting for the 2000 ms tick.
    // taskFinishedGetEvalData is up from here until the evaluation has been taken in.
    taskEnd().slotGetEvaluationDataAfterTraining();
    EXPECT_TRUE(following().taskFinishedGetEvalData());
    ASSERT_TRUE(waitUntil([&] { return header().currentTab() == 1; }));
    EXPECT_FALSE(taskEnd().evaluationPollTimer()->isActive());
    EXPECT_FALSE(following().taskFinishedGetEvalData());
    EXPECT_EQ(requestsTo("/raroder/get_eval_data_by_task_key/t1"), 1);

    EvaluationPage* page = evaluationPage();
    EXPECT_EQ(page->imageCountPie()->valueLabel()->text(), "5");
    // The donut shows the share not evaluated: 5 local images and 3 rows from the server give (5 -
    // 3) / 5 = 0.4. Counting only the two rows known locally would give 0.6.
    EXPECT_FLOAT_EQ(float(page->imageCountPie()->donut()->value()), 0.4f);
    EXPECT_EQ(page->metricPie()->valueLabel()->text(), "87.65 %");
    EXPECT_FLOAT_EQ(float(page->metricPie()->donut()->value()), 0.8765f);
    EXPECT_EQ(page->metricPie()->titleLabel()->text(), "Mean IoU");
    ASSERT_EQ(page->evaluationModel()->rowCount(), 2) << "the image missing locally has no row";
    EXPECT_EQ(page->evaluationModel()->headerData(5, Qt::Horizontal).toString(), "MEAN IOU");
    EXPECT_EQ(percent->last().at(1).toString(), "Training Done. Model: seg-1");
    EXPECT_EQ(percent->last().at(0).toFloat(), 1.0f);
    EXPECT_FALSE(taskEnd().clearMessagesTimer()->isActive());
    EXPECT_EQ(lockStates(*locks).back(), false);

    // Bound, set filter and sort through the tool row.
    auto shownNames = [page] {
        // Reads column 3, the image name, through the proxy, so the result reflects both the
        // filter and the sort order.
        QStringList names;
        for (int i = 0; i < page->evaluationProxy()->rowCount(); ++i)
            names << page->evaluationProxy()->index(i, 3).data().toString();
        return names;
    };
    EXPECT_TRUE(shownNames().isEmpty()) << "the bound starts at 0";
    // The slider is an upper bound in hundredths: 50 means 0.5, which keeps img1 with 0.4 and
    // hides img0 with 0.9. At 0 neither passes.
    page->minimumSlider()->setValue(50);
    EXPECT_EQ(page->sliderValueLabel()->text(), "0.5");
    EXPECT_EQ(shownNames(), QStringList{"img1.png"});
    // With the bound at 1 both images pass, so that the checks that follow see sorting and set
    // filter alone.
    page->minimumSlider()->setValue(100);
    EXPECT_EQ(page->sliderValueLabel()->text(), "1");
    // Index 1 sorts from low to high, so img1 with 0.4 comes before img0 with 0.9; index 0 turns
    // that round.
    page->sortBox()->setCurrentIndex(1);
    EXPECT_EQ(shownNames(), (QStringList{"img1.png", "img0.png"}));
    page->sortBox()->setCurrentIndex(0);
    EXPECT_EQ(shownNames(), (QStringList{"img0.png", "img1.png"}));
    page->filterBox()->setCurrentIndex(2); // Train: img1 (assign 1)
    EXPECT_EQ(shownNames(), QStringList{"img1.png"});
    page->filterBox()->setCurrentIndex(1); // Test: img0 (assign 2)
    EXPECT_EQ(shownNames(), QStringList{"img0.png"});
    EXPECT_EQ(page->filterBox()->itemText(0), "All");

    // A double-click opens the image in the annotation screen.
    resultsPart().slotAnnotateImage(page->evaluationProxy()->index(0, 3));
    ASSERT_EQ(annotate.count(), 1);
    // The record from imageByKey is owned by the caller, so it goes into a unique_ptr. The signal
    // carries the local database id, not the key.
    std::unique_ptr<ImageRecord> img0(imageByKey("img0"));
    EXPECT_EQ(annotate.at(0).at(0).toInt(), img0->id);
    EXPECT_FALSE(annotate.at(0).at(1).toBool());
    // An invalid index, as from a click beside the rows, must emit nothing, so the count stays at
    // 1.
    resultsPart().slotAnnotateImage(QModelIndex());
    EXPECT_EQ(annotate.count(), 1);
}

// Checks the two static helpers on their edge values, then that each model type relabels the whole
// evaluation page and the metric plot.
TEST_F(TaskEndTest, PiesAndMetricTexts)
{
    struct Share
    {
        int total, evaluated;
        float share;
    };
    // The share is (total - evaluated) / total, so 100 and 20 give 0.8. A total of 0 must not
    // divide, and more evaluated than present, as in 2 and 5, gives 0 instead of a negative share.
    const Share shares[] = {{100, 20, 0.8f}, {10, 10, 0.0f}, {0, 3, 0.0f}, {2, 5, 0.0f}, {4, 0, 1.0f}};
    for (const Share& s : shares)
        EXPECT_FLOAT_EQ(EvaluationPage::unevaluatedShare(s.total, s.evaluated), s.share) << s.total << "/" << s.evaluated;
    struct Metric
    {
        double value;
        const char* text;
    };
    // The metric is a fraction shown as a percentage with two decimals; a negative value is shown
    // as zero.
    const Metric metrics[] = {{0.8765, "87.65 %"}, {0, "0.00 %"}, {-0.5, "0.00 %"}, {1, "100.00 %"}};
    for (const Metric& m : metrics)
        EXPECT_EQ(EvaluationPage::metricText(m.value), m.text) << m.value;

    struct Texts
    {
        int type;
        const char* pie;
        const char* sortHigh;
        const char* sortLow;
        const char* filter;
        // Whether the metric slider, its value and its label are visible. Type 2 hides all three,
        // so the "mAP" expected of its filter label is never on screen.
        bool bounded;
        const char* plotTitle;
        const char* header;
    };
    const Texts texts[] = {
        {1, "Mean mAP", "mAP: High to Low", "mAP: Low to High", "mAP", true, "Mean Average Precision (mAP)", "mAP"},
        {2, "Mean Accuracy", "Mean Acc: High to Low", "Mean Acc: Low to High", "mAP", false, "Model Accuracy",
         "Accuracy"},
        {3, "Mean IoU", "Mean IoU: High to Low", "Mean IoU: Low to High", "MEAN IOU", true,
         "Intersection Over Union (IoU)", "MEAN IOU"},
    };
    EvaluationPage* page = evaluationPage();
    // Before any type has been applied, the page starts with the texts of type 3.
    EXPECT_EQ(page->metricPie()->titleLabel()->text(), "Mean IoU");
    EXPECT_EQ(page->imageCountPie()->titleLabel()->text(), "Total Number");
    EXPECT_EQ(page->sortBox()->itemText(0), "Mean IoU: High to Low");
    // isVisible() is true only when every parent widget is shown as well, so the screen has to be
    // up and the evaluation tab selected. Other tests ask isHidden(), which needs neither.
    screen->show();
    for (const Texts& t : texts) {
        SCOPED_TRACE(t.type);
        following().applyMetricTexts(t.type);
        screen->showTab(1);
        EXPECT_EQ(page->metricPie()->titleLabel()->text(), t.pie);
        EXPECT_EQ(page->sortBox()->itemText(0), t.sortHigh);
        EXPECT_EQ(page->sortBox()->itemText(1), t.sortLow);
        EXPECT_EQ(page->metricFilterLabel()->text(), t.filter);
        EXPECT_EQ(page->minimumSlider()->isVisible(), t.bounded);
        EXPECT_EQ(page->sliderValueLabel()->isVisible(), t.bounded);
        EXPECT_EQ(page->metricFilterLabel()->isVisible(), t.bounded);
        EXPECT_EQ(status().metricPlot()->axisTitle(QwtPlot::xTop).text(), t.plotTitle);
        EXPECT_EQ(page->evaluationModel()->headerData(5, Qt::Horizontal).toString(), t.header);
    }
    screen->hide();
}

// Hands results straight to the slot, without a server, and checks that the table keeps only the
// wrongly classified images. The second case also shows that an evaluation replaces the rows of
// the one before.
TEST_F(TaskEndTest, ClassificationListsOnlyTheMisclassifiedImages)
{
    for (const char* k : {"a", "b", "c", "d"})
        addImage(k);
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, double>> accs;
        QStringList rows;
    };
    // Only an accuracy of exactly 0 counts as wrong here: "c" with 0.5 is left out just as "a"
    // with 1 is.
    const Case cases[] = {
        {"two wrong", {{"a", 1}, {"b", 0}, {"c", 0.5}, {"d", 0}}, {"b.png", "d.png"}},
        {"none wrong", {{"a", 1}, {"b", 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        follow(2, 10);
        std::vector<Http::DtoDatasetEvaluationResult> results;
        for (const auto& [key, acc] : c.accs) {
            Http::DtoDatasetEvaluationResult r;
            r.image_key = key;
            r.image_name = std::string(key) + ".png";
            r.imageset_key = "is1";
            r.acc = acc;
            // The overall metric travels in each record, not beside the list; 0.5 becomes the
            // "50.00 %" checked below.
            r.final_metric = 0.5;
            results.push_back(r);
        }
        resultsPart().slotGetDatasetEvaluationResults(results);
        oxel_gui::EvaluationImageModel* model = evaluationPage()->evaluationModel();
        QStringList rows;
        for (int i = 0; i < model->rowCount(); ++i)
            rows << model->index(i, 3).data().toString();
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(evaluationPage()->metricPie()->valueLabel()->text(), "50.00 %");
        // Counts the images in the local database, not the results: the second case delivers two
        // results and still shows 4.
        EXPECT_EQ(evaluationPage()->imageCountPie()->valueLabel()->text(), "4");
        EXPECT_EQ(header().currentTab(), 1);
        if (!rows.isEmpty()) {
            EXPECT_EQ(model->index(0, 5).data().toDouble(), 0.0);
        }
    }
}

// Covers an accepted abort with both of its outcomes. Either the task leaves the pending list and
// its evaluation is fetched, or it never leaves and the safety timer gives up on it.
TEST_F(TaskEndTest, AbortOfATrainingWaitsForTheServerToLetGo)
{
    // The training's abort is the same whichever tab is shown.
    for (int tab : {0, 2})
        for (bool serverLetsGo : {true, false}) {
            SCOPED_TRACE(tab);
            SCOPED_TRACE(serverLetsGo ? "the server lets go" : "the server never lets go");
            follow(1, 10);
            screen->showTab(tab);
            main.clearRequests();
            notices->clear();
            // Puts the task on the pending list first, so that the stop click finds something to
            // abort.
            following().slotGetPendingTasksCompleted({pendingTask("t1")});
            header().stopButton()->click();
            EXPECT_TRUE(header().stopButton()->isHidden());
            ASSERT_EQ(notificationTexts(*notices), QStringList{"Aborting Task, Please wait..."});
            EXPECT_EQ(notices->at(0).at(2).toInt(), -1);
            // The flag is set once the server has answered, so it has to be waited for; the click
            // itself only brings the "Aborting" notice.
            ASSERT_TRUE(waitUntil([&] { return following().taskAbortRequested(); }));
            EXPECT_EQ(requestsTo("/raroder/abort_task/t1"), 1);
            EXPECT_EQ(notificationTexts(*notices).last(), "Task Aborted, Please wait...");
            EXPECT_TRUE(taskEnd().clearMessagesTimer()->isActive());
            // The safety timer runs for 300000 ms, which is five minutes, and then stops the
            // waiting for a task the server never lets go.
            EXPECT_EQ(taskEnd().clearMessagesTimer()->interval(), 300000);
            EXPECT_EQ(lockStates(*locks).back(), true);
            EXPECT_TRUE(activeTaskRunning) << "the poll ends it";
            EXPECT_TRUE(hasActiveTasks) << "the server may still be stopping it";
            EXPECT_FALSE(jobInProgress);
            EXPECT_FALSE(header().startButton()->isHidden());

            if (serverLetsGo) {
                // The task has left the list: its evaluation is asked for and
                // the server's part ends; the user waits for the evaluation
                // under the abort's notice, and it is told as aborted.
                addImage("img-a");
                // The reply comes in two pieces 300 ms apart. The gap keeps the evaluation on its
                // way long enough for the checks below to see the state in between: task over,
                // screen still locked.
                main.setReply("/raroder/get_eval_data_by_task_key/t1",
                              testserver::CannedReply::trickle(evaluationReply(0.5, {row("img-a", 0.5, 1)}), 2, 300));
                // After an accepted abort, a single list without the task is enough. A task that
                // was not aborted needs two in a row.
                following().slotGetPendingTasksCompleted({});
                EXPECT_FALSE(activeTaskRunning);
                EXPECT_FALSE(hasActiveTasks);
                EXPECT_FALSE(following().queuePollTimer()->isActive());
                EXPECT_EQ(lockStates(*locks).back(), true) << "idle before the evaluation came";
                ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/get_eval_data_by_task_key/t1") == 1; }));
                // The safety timer stops when the evaluation has been taken in, which makes it the
                // signal to wait for.
                ASSERT_TRUE(waitUntil([&] { return !taskEnd().clearMessagesTimer()->isActive(); }));
                EXPECT_EQ(lockStates(*locks).back(), false);
                EXPECT_FALSE(shownAsDone());
                EXPECT_EQ(header().currentTab(), tab) << "the page went to the evaluation of an aborted training";
                EXPECT_EQ(evaluationPage()->evaluationModel()->rowCount(), 1);
                EXPECT_EQ(percent->last().at(1).toString(), "Training Aborted.");
                EXPECT_EQ(notificationTexts(*notices).last(), "The task is aborted");
                // The next round adds "img-a" again, so the row has to go to avoid a second image
                // under the same key.
                execInsertSql("DELETE FROM images");
                continue;
            }
            // The safety timer: the server took the abort and never let go
            // of the task. The following ends there and says so; nothing of
            // it acts later.
            QSignalSpy hidden(screen.get(), &TrainingScreen::signalHideNotification);
            // Calls the timer's slot directly instead of waiting five minutes.
            taskEnd().slotClearMessages();
            EXPECT_GE(hidden.count(), 1);
            EXPECT_EQ(lockStates(*locks).back(), false);
            EXPECT_FALSE(activeTaskRunning);
            EXPECT_FALSE(hasActiveTasks);
            EXPECT_FALSE(following().queuePollTimer()->isActive());
            EXPECT_FALSE(header().startButton()->isHidden());
            EXPECT_EQ(notificationTexts(*notices).last(),
                      "The server did not end the aborted task; it is no longer followed.");
            // A late list without the task would normally trigger the evaluation request. Nothing
            // is followed any more, so it must have no effect.
            following().slotGetPendingTasksCompleted({});
            spinEvents(50);
            EXPECT_EQ(requestsTo("/raroder/get_eval_data_by_task_key/t1"), 0);
            EXPECT_FALSE(shownAsDone());
        }
}

// A prediction's finished message only starts the fetching. The task stays active until the
// regions are stored and the page shows them, even when there are no regions at all.
TEST_F(TaskEndTest, APredictionEndsOnceItsResultsAreShown)
{
    addPredictedImages();
    struct Case
    {
        const char* name;
        std::string type;
        QByteArray rois;
        bool countShown;
    };
    const Case cases[] = {
        {"detection with a region", "detection",
         R"j([{"key":"p1","image_key":"k0","class_name":"scratch","class_color":"#ff0000",)j"
         R"j("wkt":"POLYGON((1 1,9 1,9 9,1 9,1 1))"}])j",
         true},
        {"classification without regions", "classification", "[]", false},
    };
    PredictionPage* page = predictionPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        predictionModelType = c.type;
        // Set to a value beforehand, so that finding it empty at the end proves it was cleared.
        latestPredictionGroupKey = "saved-before";
        main.setReply("/raroder/get_predicted_rois/t1", R"({"result":"succeed","content":)" + c.rois + "}");
        main.setReply("/raroder/get_eval_data_by_task_key/t1", R"({"result":"succeed","content":[]})");
        follow(0, 0, Followed::Prediction);
        screen->showTab(2);
        // Puts the page into its progress view, as a started prediction does. The viewer page
        // found later is then the work of the results.
        page->resetForPrediction();
        QSignalSpy job(screen.get(), &TrainingScreen::signalJobInProgress);
        taskEnd().slotTaskFinishedMessage("Completed");
        // The worker stores the regions, the page shows them, then the task ends.
        ASSERT_TRUE(waitUntil([&] { return !activeTaskRunning; }, 20000));
        EXPECT_EQ(page->outerPage(), PredictionPage::ResultsPage);
        EXPECT_EQ(page->centrePage(), PredictionPage::ViewerPage);
        // Both pictures are listed although only k0 can have a region: the list covers the
        // imageset, not just the hits.
        EXPECT_EQ(page->imageList()->count(), 2);
        EXPECT_EQ(page->imageList()->currentRow(), 0);
        EXPECT_FALSE(page->saveResultsButton()->isHidden()) << "saving is offered again";
        EXPECT_FALSE(page->statisticsButton()->isHidden());
        EXPECT_EQ(!page->predictionCountLabel()->isHidden(), c.countShown);
        EXPECT_FALSE(page->bottomBar()->isHidden());
        EXPECT_FALSE(jobInProgress);
        ASSERT_FALSE(job.isEmpty());
        EXPECT_FALSE(job.last().at(0).toBool());
        EXPECT_EQ(lockStates(*locks).back(), false);
        ASSERT_FALSE(percent->isEmpty());
        EXPECT_EQ(percent->last().at(0).toFloat(), 0.0f);
        EXPECT_TRUE(latestPredictionGroupKey.empty()) << "the saved group of an earlier prediction is forgotten";
        EXPECT_FALSE(header().startButton()->isHidden());
        EXPECT_TRUE(header().stopButton()->isHidden());
    }
}

// The confidences (request 48) fail after the regions are shown and the
// task has ended: that is told, and the regions stay.
TEST_F(TaskEndTest, APredictionsConfidencesFailingAfterItsRegionsAreTold)
{
    testserver::CannedReply failing = testserver::CannedReply::json(R"({"error":"the trainer lost it"})", 500);
    // Splitting the error reply with a gap of 1500 ms delays it, so the regions are normally on
    // the page before the failure arrives.
    failing.pieces = 2;
    failing.pieceGapMs = 1500;
    PredictionPage* page = detectionPredictionOfARegion(failing);
    follow(0, 0, Followed::Prediction);
    screen->showTab(2);
    page->resetForPrediction();
    taskEnd().slotTaskFinishedMessage("Completed");
    ASSERT_TRUE(waitUntil([&] { return !activeTaskRunning && page->imageList()->count() == 2; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return notificationTexts(*notices).join("|").contains("could not be fetched"); }, 20000));
    EXPECT_TRUE(notificationTexts(*notices).last().startsWith("The confidences of the prediction could not be fetched"))
        << notificationTexts(*notices).join("|").toStdString();
    EXPECT_EQ(page->centrePage(), PredictionPage::ViewerPage);
}

// Unlike a training, a prediction has no evaluation to wait for. The accepted abort ends it at
// once, without the safety timer or another look at the pending list.
TEST_F(TaskEndTest, AbortOfAPredictionEndsAtOnceAndItsLateMessageFetchesNothing)
{
    follow(0, 0, Followed::Prediction);
    screen->showTab(0);
    following().slotGetPendingTasksCompleted({pendingTask("t1", "u1", "pred")});
    taskEnd().slotBtnStopButtonClicked();
    ASSERT_TRUE(waitUntil([&] { return notificationTexts(*notices).contains("The task is aborted"); }));
    EXPECT_EQ(notices->last().at(2).toInt(), 3000);
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(hasActiveTasks);
    EXPECT_FALSE(jobInProgress);
    EXPECT_FALSE(taskEnd().clearMessagesTimer()->isActive());
    EXPECT_FALSE(following().queuePollTimer()->isActive());
    main.clearRequests();
    // The server's own message about the abort arrives after the end. It must not start fetching
    // results, so the total number of requests is checked, not just those to one address.
    taskEnd().slotTaskFinishedMessage("Aborted");
    spinEvents(100);
    EXPECT_EQ(main.requestCount(), 0);
}

// Whether a stop reaches the server depends on what the pending lists have said: with no list yet,
// the abort is sent; after the following has ended, only a notice appears.
TEST_F(TaskEndTest, AbortOfATaskNoLongerPendingOnlyTellsSo)
{
    follow(1, 10);
    // Before the first list the task may be queued: the server is asked.
    screen->slotAbortProgress();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/abort_task/t1") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return following().taskAbortRequested(); }));

    // Two lists in a row without the task end the following (its finished
    // message may still be on its way after the first); a stop click then
    // only tells.
    follow(1, 10);
    following().slotGetPendingTasksCompleted({pendingTask("other", "u9")});
    EXPECT_TRUE(activeTaskRunning);
    following().slotGetPendingTasksCompleted({pendingTask("other", "u9")});
    EXPECT_FALSE(activeTaskRunning);
    // Lets whatever the end set off settle, so that after the clearing below only the effects of
    // the click are left.
    spinEvents(100);
    notices->clear();
    main.clearRequests();
    // The end has already swapped the buttons. They are put back as during a run, to check that
    // the click restores them itself.
    header().stopButton()->show();
    header().startButton()->hide();
    taskEnd().slotBtnStopButtonClicked();
    EXPECT_EQ(notificationTexts(*notices), QStringList{"Task Aborted."});
    EXPECT_EQ(notices->at(0).at(2).toInt(), 2000);
    EXPECT_FALSE(header().startButton()->isHidden());
    spinEvents(100);
    EXPECT_EQ(requestsTo("/raroder/abort_task/t1"), 0);
}

} // namespace

// A prediction that leaves the pending list without a finished message ends
// its following and its page with it: no "Prediction in Progress" for good.
TEST_F(TaskEndTest, APredictionGoneFromThePendingListLeavesItsProgressPage)
{
    PredictionPage* page = predictionPage();
    main.setReply("/raroder/get_eval_data_by_task_key/t1", R"({"result":"succeed","content":[]})");
    follow(0, 0, Followed::Prediction);
    screen->showTab(2);
    page->resetForPrediction();
    ASSERT_EQ(page->outerPage(), PredictionPage::ResultsPage);
    ASSERT_EQ(page->centrePage(), PredictionPage::ProgressPage);
    // The first list without it may have crossed its finished message.
    following().slotGetPendingTasksCompleted({pendingTask("other", "u9", "pred")});
    EXPECT_TRUE(activeTaskRunning);
    EXPECT_EQ(page->centrePage(), PredictionPage::ProgressPage);
    // Listed again, it starts over; two lists in a row without it end it.
    following().slotGetPendingTasksCompleted({pendingTask("t1", "u1", "pred")});
    // The count of lists without the task started again when "t1" was listed, so this is the first
    // miss and the following goes on. The next list is the second in a row and ends it.
    following().slotGetPendingTasksCompleted({});
    EXPECT_TRUE(activeTaskRunning);
    following().slotGetPendingTasksCompleted({pendingTask("other", "u9", "pred")});
    EXPECT_FALSE(activeTaskRunning);
    // With no results to show, the page goes back to its placeholder, whereas a finished
    // prediction stays on the results page.
    EXPECT_EQ(page->outerPage(), PredictionPage::PlaceholderPage);
    EXPECT_FALSE(page->predictionProgressChart()->isBusy());
    EXPECT_TRUE(page->bottomBar()->isHidden());
    EXPECT_FALSE(header().startButton()->isHidden());
    EXPECT_TRUE(header().stopButton()->isHidden());
}

// Log-out: the curves, the evaluation, the prediction's lists and the
// followed task of the user are gone; nothing is polled or consumed.
TEST_F(TaskEndTest, LogOutLeavesNothingOfTheUsersTrainingAndPrediction)
{
    // Runs a prediction to its end and then a training part of the way, so that log-out has lists,
    // curves and an active task to clear.
    PredictionPage* page =
        detectionPredictionOfARegion(testserver::CannedReply::json(R"({"result":"succeed","content":[]})"));
    follow(0, 0, Followed::Prediction);
    screen->showTab(2);
    page->resetForPrediction();
    taskEnd().slotTaskFinishedMessage("Completed");
    ASSERT_TRUE(waitUntil([&] { return page->imageList()->count() == 2; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !activeTaskRunning; }, 20000));

    // Then a training of the user, followed with its curves.
    follow(1, 10, Followed::Training, "t2");
    // The "mAP" part gives the metric curve points too, and "t2" matches the followed task.
    iterate(iterationText(0, "0.9", "0.8", "\"mAP\":0.1", "t2"));
    iterate(iterationText(1, "0.7", "0.6", "\"mAP\":0.2", "t2"));
    // Makes sure there is something to lose; without points here, the empty curves after log-out
    // would prove nothing.
    ASSERT_EQ(status().trainLossPoints().size(), 2);
    ASSERT_FALSE(header().stopButton()->isHidden());

    screen->slotOnLogOut();
    EXPECT_TRUE(status().trainLossPoints().isEmpty());
    EXPECT_TRUE(status().valLossPoints().isEmpty());
    EXPECT_TRUE(status().metricPoints().isEmpty());
    EXPECT_TRUE(following().iterations().empty());
    EXPECT_EQ(evaluationPage()->evaluationModel()->rowCount(), 0);
    EXPECT_EQ(page->outerPage(), PredictionPage::PlaceholderPage);
    EXPECT_EQ(page->imageList()->count(), 0);
    EXPECT_TRUE(page->imagesWithPredictions.empty());
    EXPECT_TRUE(page->bottomBar()->isHidden());
    EXPECT_FALSE(header().startButton()->isHidden());
    EXPECT_TRUE(header().stopButton()->isHidden());
    EXPECT_EQ(header().currentTab(), 0);
    EXPECT_FALSE(following().queuePollTimer()->isActive());
    EXPECT_FALSE(taskEnd().evaluationPollTimer()->isActive());
    EXPECT_FALSE(broker()->IsConsuming());
    EXPECT_FALSE(activeTaskRunning);
    EXPECT_FALSE(jobInProgress);
    EXPECT_TRUE(currentTaskKey.empty());
    EXPECT_EQ(following().followedTask(), Followed::None);

    // A message of the old task that still comes moves nothing.
    iterate(iterationText(2, "0.5", "0.4", "\"mAP\":0.3", "t2"));
    EXPECT_TRUE(status().trainLossPoints().isEmpty());
}
