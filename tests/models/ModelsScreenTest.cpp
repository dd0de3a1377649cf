/*
 * Exercises the models screen: a list page with ordering, type filter and search, and a details
 * page with plots and value cards. A test loads the list from the canned server, then acts by row
 * number or through the widgets, and reads the result from widgets, notices and recorded requests.
 * Opening a row requests the training iterations and switches to the details page once they
 * arrive; the title button leads back to the list. Row numbers refer to the order shown, so tests
 * that address rows of a longer list usually switch to name order first.
 */
#include "tests/models/ModelsScreenTestSupport.h"

#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSearchBox.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

namespace {

QJsonObject dated(const QString& name, const QString& date, const QString& type = "detection")
{
    // Takes the usual test model and replaces its date, so a test can set the order by date.
    QJsonObject o = modelJson(name, type);
    o["date"] = date;
    return o;
}

TEST_F(ModelsScreenTest, OrdersByDateOrName)
{
    // Server order, date order and name order all differ for these three, so a sort that did
    // nothing or used the wrong field would be noticed.
    loadList({dated("gamma", "2024-01-02T00:00:00"), dated("alpha", "2024-03-01T00:00:00"),
              dated("Beta", "2023-12-31T00:00:00")});
    EXPECT_EQ(rowNames(), QStringList({"alpha", "gamma", "Beta"})) << "newest first";
    EXPECT_EQ(main.lastRequest().header("Authorization"), "tok-1");
    screen->orderBox()->setCurrentIndex(1);
    // Case is ignored; otherwise "Beta" would come before "alpha".
    EXPECT_EQ(rowNames(), QStringList({"alpha", "Beta", "gamma"}));
}

TEST_F(ModelsScreenTest, TypeFilter)
{
    loadList({modelJson("c", "classification"), modelJson("d", "detection"), modelJson("s", "semseg"),
              modelJson("a", "anomaly_detection")});
    // Index 0 stands for every type and comes last, which shows that a filter can be lifted again.
    const struct
    {
        int index;
        QStringList rows;
    } cases[] = {{1, {"c"}}, {2, {"d"}}, {3, {"s"}}, {4, {"a"}}, {0, {"a", "c", "d", "s"}}};
    // Name order makes the expected rows independent of the model dates.
    screen->orderBox()->setCurrentIndex(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        screen->typeBox()->setCurrentIndex(c.index);
        EXPECT_EQ(rowNames(), c.rows);
    }
    // The box shows a shorter word than the type string "anomaly_detection" that the server uses.
    EXPECT_EQ(screen->typeBox()->itemText(4), "Anomaly");
}

// Blanks only match every model; leading blanks are part of an active search.
TEST_F(ModelsScreenTest, SearchText)
{
    // The two blanks inside "x  ab" matter: searching for "  ab" finds this name and not the plain
    // "ab", so the text cannot have been trimmed. Three blanks occur in no name and yet list all
    // three models.
    loadList({modelJson("x  ab", "detection"), modelJson("ab", "detection"), modelJson("other", "detection")});
    screen->orderBox()->setCurrentIndex(1);
    const struct
    {
        const char* text;
        QStringList rows;
    } cases[] = {{"   ", {"ab", "other", "x  ab"}}, {"  ab", {"x  ab"}}, {"AB", {"ab", "x  ab"}}, {"zz", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        screen->searchBox()->setText(c.text);
        // Applies the text directly instead of waiting for the delayed run that typing starts.
        screen->applyFilterAndOrder();
        EXPECT_EQ(rowNames(), c.rows);
    }
}

// Each keystroke runs the filter once, 600 ms after it.
TEST_F(ModelsScreenTest, SearchRunsLaterPerKeystroke)
{
    loadList({modelJson("ab", "detection"), modelJson("cd", "detection")});
    screen->searchBox()->setText("c");
    // Typing alone changes nothing yet: both rows are still there now and after 300 ms. The wait
    // below adds up to 1000 ms, which covers the 600 ms delay with room to spare.
    EXPECT_EQ(screen->tableModel()->rowCount(), 2);
    QTest::qWait(300);
    EXPECT_EQ(screen->tableModel()->rowCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return screen->tableModel()->rowCount() == 1; }, 1000));
}

TEST_F(ModelsScreenTest, CountsTheShownRows)
{
    loadList({modelJson("a", "detection"), modelJson("b", "semseg")});
    EXPECT_EQ(screen->countLabel()->text(), "Number of models: 2");
    // isHidden() asks about the widget's own hidden flag, while isVisible() would also depend on
    // its parents being shown.
    EXPECT_FALSE(screen->countLabel()->isHidden());
    EXPECT_TRUE(screen->emptyState()->isHidden());
    // Index 3 is semantic segmentation, which leaves "b". Index 4 is anomaly, which matches
    // nothing and swaps the count label for the empty state instead of showing a zero.
    screen->typeBox()->setCurrentIndex(3);
    EXPECT_EQ(screen->countLabel()->text(), "Number of models: 1");
    screen->typeBox()->setCurrentIndex(4);
    EXPECT_TRUE(screen->countLabel()->isHidden());
    EXPECT_FALSE(screen->emptyState()->isHidden());
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), "There are no models");
}

TEST_F(ModelsScreenTest, ShowingAsksAgainOnlyOnTheListPage)
{
    loadList({modelJson("a", "detection")});
    EXPECT_EQ(requestsTo("/raroder/get_models_with_params"), 1);
    // Hiding comes first so that the screen is shown anew, which is what sends the second request.
    screen->hide();
    loadList({modelJson("a", "detection"), modelJson("b", "detection")});
    EXPECT_EQ(requestsTo("/raroder/get_models_with_params"), 2);

    openDetails(0, "[]");
    screen->hide();
    screen->show();
    // Leaves time for an unwanted request to arrive before the count is compared.
    spinEvents(200);
    EXPECT_EQ(requestsTo("/raroder/get_models_with_params"), 2);
    // The details page survives hiding and showing the screen; the user does not land back on the
    // list.
    EXPECT_FALSE(screen->detailsPage()->isHidden());
    EXPECT_TRUE(screen->requestModels());
}

TEST_F(ModelsScreenTest, PagesSwitchTheirWidgets)
{
    loadList({modelJson("Gauge", "detection")});
    EXPECT_TRUE(screen->saveButton()->isHidden());
    EXPECT_TRUE(screen->detailsPage()->isHidden());
    openDetails(0, "[]");
    // The header holds just the separator. Title button, separator and model name button together
    // read as a path, and the last two are emptied on the way back.
    EXPECT_EQ(screen->headerLabel()->text(), " > ");
    EXPECT_EQ(screen->modelNameButton()->text(), "Gauge");
    EXPECT_TRUE(screen->tableView()->isHidden());
    EXPECT_TRUE(screen->importButton()->isHidden());
    EXPECT_TRUE(screen->searchBox()->isHidden());
    EXPECT_FALSE(screen->saveButton()->isHidden());
    EXPECT_FALSE(screen->trainButton()->isHidden());
    // The iterations are requested by the key of the training task, not by the model key "k-Gauge"
    // that deletions use.
    EXPECT_EQ(requestsTo("/raroder/get_iterations/task-Gauge"), 1);
    QTest::mouseClick(screen->titleButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->tableView()->isHidden());
    EXPECT_TRUE(screen->headerLabel()->text().isEmpty());
    EXPECT_TRUE(screen->modelNameButton()->text().isEmpty());
}

TEST_F(ModelsScreenTest, TrainNewModel)
{
    makeScreen();
    QSignalSpy go(screen.get(), &ModelsScreen::signalGoToTrainingScreenStartTrainWizard);
    activeTaskRunning = true;
    QTest::mouseClick(screen->trainButton(), Qt::LeftButton);
    EXPECT_TRUE(noticeShown("There is an active task. \nTo start training wait until the current task is finished."));
    // The switch is signalled with a delay, so its absence has to be checked after a pause and not
    // right after the click.
    QTest::qWait(1200);
    EXPECT_EQ(go.count(), 0);

    activeTaskRunning = false;
    // Drops the signals recorded so far, so that the lock found next comes from the second click.
    locks->clear();
    QTest::mouseClick(screen->trainButton(), Qt::LeftButton);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(noticeShown("Switching to the training screen"));
    // Still nothing after 500 ms, then the signal within another 1500 ms: the notice stays
    // readable for a moment before the screen changes.
    QTest::qWait(500);
    EXPECT_EQ(go.count(), 0);
    EXPECT_TRUE(waitUntil([&] { return go.count() == 1; }, 1500));
}

TEST_F(ModelsScreenTest, ViewSourceData)
{
    const SessionRecord open = openSession("Open");
    const ImagesetRecord here = addImageset(open, "here");
    // Its id is what the jump must carry; the second image is there to show that the first one is
    // chosen.
    const int first = addImage(here.id, "first.png");
    addImage(here.id, "second.png");
    SessionRecord other(0, newKey(), "Elsewhere", "Local", "Editor");
    // The id is stored back into the record before the imageset is added under it. This session
    // exists in the database but is not the open one.
    other.id = insertSession(&other);
    const ImagesetRecord there = addImageset(other, "there");
    addImage(there.id);
    const ImagesetRecord empty = addImageset(open, "empty");

    auto source = [](const QString& name, const std::string& imagesetKey) {
        QJsonObject o = modelJson(name, "detection");
        o["train_imageset_key"] = QString::fromStdString(imagesetKey);
        return o;
    };
    // One model for each outcome: imageset in the open session, in another session, unknown
    // locally, without images, and without a source key.
    loadList({source("1", here.key), source("2", there.key), source("3", "missing"), source("4", empty.key),
              source("5", "")});
    // In name order "1" is row 0 and "5" is row 4, so the row numbers used below are fixed.
    screen->orderBox()->setCurrentIndex(1);
    QSignalSpy go(screen.get(), &ModelsScreen::signalGoToAnnotateTabImage);

    // The first argument is the row, the second the menu entry; entry 1 shows the source data.
    screen->slotApplyAuditMenuOperation(1, 1);
    EXPECT_TRUE(noticeShown("Source imageset is in another session (Elsewhere)"));
    screen->slotApplyAuditMenuOperation(2, 1);
    EXPECT_TRUE(noticeShown("Imageset is not in the local session. Download it from the gallery screen"));
    screen->slotApplyAuditMenuOperation(3, 1);
    EXPECT_TRUE(noticeShown("No images found in the imageset."));
    // Row 4 must stay silent. There is no text to look for, so the number of notices is compared.
    const int before = notices->count();
    screen->slotApplyAuditMenuOperation(4, 1);
    EXPECT_EQ(notices->count(), before);
    // Checked before the row that works, so that none of the four refused rows can have caused the
    // jump.
    EXPECT_EQ(go.count(), 0);
    screen->slotApplyAuditMenuOperation(0, 1);
    ASSERT_EQ(go.count(), 1);
    EXPECT_EQ(go[0][0].toInt(), first);
    EXPECT_FALSE(go[0][1].toBool());
    EXPECT_FALSE(locked());
}

TEST_F(ModelsScreenTest, DetailsOfADetectionModel)
{
    QJsonObject det = modelJson("Det", "detection");
    det["val_map50"] = 0.871;
    det["train_map50"] = 0.9;
    det["val_loss"] = 0.1234;
    det["train_loss"] = 0.2;
    det["state_names"] = QJsonArray({"scratches", "dent", "cracks", "hole"});
    det["source_model_name"] = "BaseModel123";
    loadList({det});
    // Three epochs, numbered 0 to 2. The highest loss of either curve is 0.5 and the highest
    // metric is 0.3; the axis checks below build on these numbers.
    openDetails(0, R"([{"epoch":0,"train_loss":0.5,"val_loss":0.4,"val_map50":0.1},)"
                   R"({"epoch":1,"train_loss":0.3,"val_loss":0.45,"val_map50":0.2},)"
                   R"({"epoch":2,"train_loss":0.2,"val_loss":0.3,"val_map50":0.3}])");
    oxel_train_gui::ModelDetailsPage* page = screen->detailsPage();
    for (QwtPlot* plot : {page->lossPlot(), page->metricPlot()}) {
        EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0);
        // The axis ends at the number of epochs, 3, not at the last epoch number, 2.
        EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 3);
    }
    // The loss axis ends a tenth above the highest loss: 0.5 * 1.1 = 0.55. The tolerance absorbs
    // floating-point rounding.
    EXPECT_NEAR(page->lossPlot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 0.55, 1e-9);
    // The metric axis goes up to 1 although no value exceeds 0.3.
    EXPECT_EQ(page->metricPlot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1);
    // The first argument selects the loss plot over the metric plot, the second the training curve
    // over the validation curve.
    EXPECT_EQ(page->curve(true, true)->dataSize(), 3u);
    EXPECT_EQ(page->curve(true, false)->dataSize(), 3u);
    EXPECT_EQ(page->curve(false, false)->dataSize(), 3u);
    EXPECT_EQ(page->curve(false, true)->dataSize(), 0u) << "the training metric is never drawn";
    EXPECT_EQ(page->curve(false, false)->sample(2), QPointF(2, 0.3));
    EXPECT_EQ(page->metricTitle(), "Mean Average Precision (mAP)");
    EXPECT_EQ(page->lossTitle(), "Model Loss");
    EXPECT_TRUE(page->noDataLabel()->isHidden());

    using Card = oxel_train_gui::ModelDetailsPage::Card;
    // The fraction 0.871 is shown as a whole percentage, while the loss 0.1234 keeps three
    // decimals.
    EXPECT_EQ(page->card(Card::ValidationMetric)->valueLabel()->text(), "87 %");
    EXPECT_EQ(page->card(Card::ValidationMetric)->subtitleLabel()->text(), "Mean mAP");
    EXPECT_EQ(page->card(Card::ValidationLoss)->valueLabel()->text(), "0.123");
    // Both training cards stay hidden although the model carries a training metric and a training
    // loss.
    EXPECT_TRUE(page->card(Card::TrainMetric)->isHidden());
    EXPECT_TRUE(page->card(Card::TrainLoss)->isHidden());
    EXPECT_EQ(page->card(Card::Resolution)->valueLabel()->text(), "640, 480");
    EXPECT_EQ(page->card(Card::Tiling)->valueLabel()->text(), "Off");
    EXPECT_FALSE(page->card(Card::Tiling)->isHidden());
    EXPECT_EQ(page->card(Card::Classes)->valueLabel()->text(), "4");
    // The joined names are cut after 20 characters, here inside "cracks", and dots are added. The
    // tooltip keeps the full list, one name per line.
    EXPECT_EQ(page->card(Card::Classes)->subtitleLabel()->text(), "scratches, dent, cra...");
    EXPECT_EQ(page->card(Card::Classes)->toolTip(), "Class Names:\n-----------------\nscratches\ndent\ncracks\nhole");
    EXPECT_FALSE(page->card(Card::BaseModel)->isHidden());
    // The name has 12 characters; the card shows the first 11 and dots, the tooltip the whole
    // name.
    EXPECT_EQ(page->card(Card::BaseModel)->valueLabel()->text(), "BaseModel12...");
    EXPECT_EQ(page->card(Card::BaseModel)->toolTip(), "BaseModel123");
}

TEST_F(ModelsScreenTest, DetailsOfAnAnomalyModel)
{
    loadList({modelJson("An", "anomaly_detection")});
    // The reply does contain losses. The checks below show that they are not drawn for this model
    // type and that the "no data" label appears instead.
    openDetails(0, R"([{"epoch":0,"train_loss":0.5,"val_loss":0.4}])");
    oxel_train_gui::ModelDetailsPage* page = screen->detailsPage();
    using Card = oxel_train_gui::ModelDetailsPage::Card;
    EXPECT_FALSE(page->noDataLabel()->isHidden());
    EXPECT_EQ(page->curve(true, true)->dataSize(), 0u);
    EXPECT_TRUE(page->metricTitle().isEmpty());
    EXPECT_EQ(page->card(Card::ValidationMetric)->valueLabel()->text(), "N/A");
    EXPECT_EQ(page->card(Card::ValidationLoss)->valueLabel()->text(), "N/A");
    EXPECT_TRUE(page->card(Card::ValidationLoss)->subtitleLabel()->text().isEmpty());
    EXPECT_TRUE(page->card(Card::BaseModel)->isHidden());
    // Plots without data read as the training screen's empty ones, not as
    // 0 to 1,000.
    const struct
    {
        QwtPlot* plot;
        int axis;
        double upper;
    } axes[] = {{page->lossPlot(), QwtPlot::xBottom, 100},
                {page->metricPlot(), QwtPlot::xBottom, 100},
                {page->lossPlot(), QwtPlot::yLeft, 2},
                {page->metricPlot(), QwtPlot::yLeft, 1}};
    // An empty plot keeps fixed ranges: 0 to 100 epochs, 0 to 2 for the loss and 0 to 1 for the
    // metric.
    for (const auto& a : axes) {
        EXPECT_EQ(a.plot->axisScaleDiv(a.axis).lowerBound(), 0) << a.axis;
        EXPECT_EQ(a.plot->axisScaleDiv(a.axis).upperBound(), a.upper) << a.axis;
    }

    // Save Graphs on a page without curves.
    folderAnswer = work.path();
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(noticeShown("No Graphs to Save"));
    // The curves are checked before the folder dialog, so the user is not asked for a folder that
    // would stay empty.
    EXPECT_TRUE(folderCaptions.isEmpty());
}

TEST_F(ModelsScreenTest, CardsByModelType)
{
    QJsonObject cls = modelJson("Cls", "classification");
    // Classification models take the validation metric from this field, not from the "val_map50"
    // of detection models.
    cls["val_acc"] = 0.5;
    QJsonObject seg = modelJson("Seg", "semseg");
    seg["tile_use"] = true;
    // A source name equal to the model's own name does not count as a base model, so that card
    // stays hidden.
    seg["source_model_name"] = "Seg";
    loadList({cls, seg});
    screen->orderBox()->setCurrentIndex(1);
    using Card = oxel_train_gui::ModelDetailsPage::Card;
    openDetails(0, "[]");
    auto* page = screen->detailsPage();
    // Tiling does not apply to classification, so the card is hidden; for segmentation it appears
    // and reads "On".
    EXPECT_TRUE(page->card(Card::Tiling)->isHidden());
    EXPECT_EQ(page->card(Card::ValidationMetric)->subtitleLabel()->text(), "Mean Accuracy");
    EXPECT_EQ(page->card(Card::ValidationMetric)->valueLabel()->text(), "50 %");
    EXPECT_EQ(page->metricTitle(), "Model Accuracy");
    // Goes back to the list before the second row is opened. The same page object is reused, so
    // the checks that follow also show that nothing of the first model remains on it.
    QTest::mouseClick(screen->titleButton(), Qt::LeftButton);
    openDetails(1, "[]");
    EXPECT_FALSE(page->card(Card::Tiling)->isHidden());
    EXPECT_EQ(page->card(Card::Tiling)->valueLabel()->text(), "On");
    EXPECT_TRUE(page->card(Card::BaseModel)->isHidden()) << "its own name";
    EXPECT_EQ(page->card(Card::ValidationMetric)->subtitleLabel()->text(), "Mean IoU");
    EXPECT_EQ(page->metricTitle(), "Intersection Over Union (IoU)");
}

TEST_F(ModelsScreenTest, CurveBoxesShowAndHideBothPlots)
{
    loadList({modelJson("a", "detection"), modelJson("b", "detection")});
    openDetails(0, R"([{"epoch":0,"train_loss":0.5,"val_loss":0.4},{"epoch":1,"train_loss":0.4,"val_loss":0.3}])");
    auto* page = screen->detailsPage();
    EXPECT_TRUE(page->trainingBox()->isChecked());
    EXPECT_TRUE(page->validationBox()->isChecked());
    // One box controls the training curve of both plots, including the metric one, which has no
    // data. The validation curves are left alone.
    page->trainingBox()->click();
    EXPECT_FALSE(page->curve(true, true)->isVisible());
    EXPECT_FALSE(page->curve(false, true)->isVisible());
    EXPECT_TRUE(page->curve(true, false)->isVisible());
    QTest::mouseClick(screen->titleButton(), Qt::LeftButton);
    openDetails(1, "[]");
    // Opening another model checks the box again and shows the curve, so a hidden curve does not
    // carry over.
    EXPECT_TRUE(page->trainingBox()->isChecked());
    EXPECT_TRUE(page->curve(true, true)->isVisible());
}

// Two JPEG files named after the model and the plot titles; a name from the
// server never leads out of the chosen folder.
TEST_F(ModelsScreenTest, SavedGraphFileNames)
{
    loadList({modelJson("Gauge", "detection"), modelJson("../up", "detection")});
    // In name order "../up" is row 0 and "Gauge" is row 1, since the dot sorts before letters.
    screen->orderBox()->setCurrentIndex(1);
    const QByteArray iterations = R"([{"epoch":0,"train_loss":0.5,"val_loss":0.4},{"epoch":1,"train_loss":0.4,"val_loss":0.3}])";
    const QString folder = work.file("graphs");
    QDir().mkpath(folder);
    folderAnswer = folder;

    openDetails(1, iterations);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(noticeShown("Graphs are saved"));
    EXPECT_EQ(folderStarts.value(0), QString());
    const QStringList expected = {"Gauge_Mean Average Precision (mAP).jpg", "Gauge_Model Loss.jpg"};
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    // Loading the file proves that it holds a readable image, not just that a file of that name
    // exists.
    EXPECT_FALSE(QImage(folder + "/Gauge_Model Loss.jpg").isNull());

    QTest::mouseClick(screen->titleButton(), Qt::LeftButton);
    openDetails(0, iterations);
    // Empties the folder, so the next listing contains just the files of the second model.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // The ".." and the slash each turn into an underscore, which makes "../up" into "__up" and
    // keeps the files in the chosen folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"__up_Mean Average Precision (mAP).jpg", "__up_Model Loss.jpg"}));
    // Used unchanged, "../up" would have put the files one level above the chosen folder, which is
    // this one.
    EXPECT_TRUE(QDir(work.path()).entryList({"*.jpg"}).isEmpty());
}

TEST_F(ModelsScreenTest, UnwritableFolderReportsTheLossGraph)
{
    loadList({modelJson("Gauge", "detection")});
    openDetails(0, R"([{"epoch":0,"train_loss":0.5,"val_loss":0.4},{"epoch":1,"train_loss":0.4,"val_loss":0.3}])");
    // This folder is not created beforehand, so writing the image fails. The user gets the error
    // for the loss graph and no success notice.
    folderAnswer = work.file("missing/folder");
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(noticeShown("Error Saving the Loss Graph"));
    EXPECT_FALSE(noticeShown("Graphs are saved"));
}

TEST_F(ModelsScreenTest, DetailsErrorKeepsTheListPage)
{
    loadList({modelJson("a", "detection")});
    main.setReply("/raroder/get_iterations/task-a", testserver::CannedReply::json(R"({"error":"gone"})", 404));
    // Calls the slot directly, because here the page is not expected to open.
    screen->slotShowGraphs(screen->tableModel()->index(0, 0));
    ASSERT_TRUE(waitForNotice("gone"));
    EXPECT_FALSE(locked());
    EXPECT_TRUE(screen->detailsPage()->isHidden());
    // An invalid index is ignored: the count stays at the one request made above.
    screen->slotShowGraphs(QModelIndex());
    EXPECT_EQ(requestsTo("/raroder/get_iterations/task-a"), 1);
}

// Several deletions go out at once; the list is asked for once, after the
// last answer, whether that answer is a success or an error.
TEST_F(ModelsScreenTest, DeletingSeveralModels)
{
    loadList({modelJson("a", "detection"), modelJson("b", "detection"), modelJson("c", "detection")});
    screen->orderBox()->setCurrentIndex(1);
    // One of the three deletions fails. Its answer must still be counted, or the screen would wait
    // for it and not reload the list.
    main.setReply("/raroder/delete_model_by_key/k-c", testserver::CannedReply::json(R"({"error":"busy"})", 500));
    const int lists = requestsTo("/raroder/get_models_with_params");
    // The rows are passed out of order; each model must still be deleted exactly once.
    screen->slotDeleteMultipleModels({2, 0, 1});
    ASSERT_EQ(dialogsRun, 1);
    EXPECT_TRUE(dialogTexts[0].contains("Delete Models"));
    EXPECT_TRUE(dialogTexts[0].contains("This will permanently delete the selected models"));
    // The count is set before the slot returns, and no answer has been handled yet, as events have
    // not run since.
    EXPECT_EQ(screen->pendingDeletions(), 3);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/get_models_with_params") > lists; }));
    // The wait above ends with the first list request. This extra time would reveal a second one,
    // such as one sent per answer.
    spinEvents(300);
    EXPECT_EQ(requestsTo("/raroder/get_models_with_params"), lists + 1);
    for (const char* key : {"k-a", "k-b", "k-c"})
        EXPECT_EQ(requestsTo(QStringLiteral("/raroder/delete_model_by_key/") + key), 1) << key;
    for (const auto& r : main.requests()) {
        if (r.path.startsWith("/raroder/delete_model_by_key/")) {
            EXPECT_EQ(r.method, "DELETE");
        }
    }
    EXPECT_TRUE(noticeShown("busy"));
    EXPECT_TRUE(noticeShown("Deleting the models..."));
    EXPECT_EQ(screen->pendingDeletions(), 0);
    EXPECT_FALSE(locked());
}

TEST_F(ModelsScreenTest, DeletingOneModelAndDeclining)
{
    loadList({modelJson("a", "detection")});
    dialogAnswer = 0;
    const int before = main.requestCount();
    // Menu entry 2 deletes a single model. Both this and the deletion of several rows ask first,
    // hence two dialogs and no request.
    screen->slotApplyAuditMenuOperation(0, 2);
    screen->slotDeleteMultipleModels({0});
    spinEvents(100);
    EXPECT_EQ(dialogsRun, 2);
    EXPECT_EQ(main.requestCount(), before);
    EXPECT_FALSE(locked());

    dialogAnswer = 1;
    screen->slotApplyAuditMenuOperation(0, 2);
    EXPECT_TRUE(noticeShown("Deleting the model..."));
    // The first of the two list requests came from loading the screen, the second follows the
    // deletion.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/raroder/get_models_with_params") == 2; }));
    EXPECT_EQ(requestsTo("/raroder/delete_model_by_key/k-a"), 1);
    // Unknown menu entries do nothing. The dialog count stays at 3: two declined and one accepted.
    screen->slotApplyAuditMenuOperation(0, 7);
    screen->slotApplyAuditMenuOperation(0, -1);
    EXPECT_EQ(dialogsRun, 3);
}

// An error of another request does not count as a deletion answer.
TEST_F(ModelsScreenTest, OtherErrorsLeaveTheDeletionCount)
{
    loadList({modelJson("a", "detection"), modelJson("b", "detection")});
    // With no answer coming, both deletions stay pending for the whole test, so a change in the
    // count could come from nowhere but the other request.
    main.setReply("/raroder/delete_model_by_key/k-a", testserver::CannedReply::never());
    main.setReply("/raroder/delete_model_by_key/k-b", testserver::CannedReply::never());
    screen->slotDeleteMultipleModels({0, 1});
    EXPECT_EQ(screen->pendingDeletions(), 2);
    main.setReply("/raroder/get_iterations/task-a", testserver::CannedReply::json(R"({"error":"x"})", 500));
    screen->slotShowGraphs(screen->tableModel()->index(0, 0));
    ASSERT_TRUE(waitForNotice("x"));
    // Had the failed iterations request been taken for a deletion answer, this would be 1 and the
    // list would later reload too early.
    EXPECT_EQ(screen->pendingDeletions(), 2);
}

} // namespace
