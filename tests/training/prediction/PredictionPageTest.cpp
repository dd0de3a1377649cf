/*
 * Drives the prediction page against a local database and a test HTTP server, without a real
 * prediction run. Tests put results straight into the page's public maps, which are keyed by image
 * key, then show an image and refresh, and read the list rows, labels and signals. The usual order
 * is imageset, prediction group key, polygons, then showImage and refreshImagePredictions, because
 * the later calls work on what the earlier ones set. Some state lives in globals such as
 * predictionModelType and jobInProgress, so a test sets the ones it depends on.
 */
#include "annotation/canvas/IShape.h"
#include "core/LoginState.h"
#include "models/PredictionContext.h"
#include "models/PredictionItem.h"
#include "models/PredictionScene.h"
#include "server/HttpClient.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "training/plot/StateDistributionChart.h"
#include "training/prediction/PredictionStatsDialog.h"
#include "widgets/wxIconButton.h"
#include "storage/Schema.h"
#include "tests/server/HttpTestSupport.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxWidgetList.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidgetItem>
#include <QSignalSpy>
#include <QTest>

using oxel_train_gui::PredictionPage;

namespace {

class PredictionTab : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        LoginState.token = "tok-1";
        LoginState.user_key = "u1";
        // Starts as true so that the test of the predicted ROIs can see it being reset.
        jobInProgress = true;
        // QSignalSpy and queued connections can carry custom types only once Qt's meta-type system
        // knows them.
        Http::registerDtoMetaTypes();
        http = std::make_unique<Http::HttpConnectionManager>();
        page = std::make_unique<PredictionPage>(*http, nullptr);
        page->resize(1400, 800);
    }
    // The page was built with a reference to the connection manager, so it goes first. The
    // database is closed only after both are gone.
    void TearDown() override
    {
        page.reset();
        http.reset();
        closeLocalDatabase();
        HttpFixture::TearDown();
    }
    // Fills an empty database, so the session and the imageset get id 1 and image "k0" gets id 1,
    // "k1" id 2 and so on. Tests rely on this when they pass 1 as an image or imageset id. Call it
    // once per test, as a second call would insert the same keys again.
    void addImages(int count)
    {
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)");
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            const QString path = work.file(key + ".png");
            // The pixels are left unset; only the file and its size of 40 x 30 matter.
            QImage(40, 30, QImage::Format_RGB32).save(path);
            ImageRecord image(0, key.toStdString(), key.toStdString() + ".png", "h", path.toStdString(), "", 1, 0, 40,
                              30, 3);
            insertImage(&image);
            auto* item = new QListWidgetItem(QString::fromStdString(image.name));
            // The list row is bound to the image key, so row i stands for "k" plus i until other
            // rows are added.
            page->imageList()->addItem(item, image.key);
        }
    }

    std::unique_ptr<Http::HttpConnectionManager> http;
    std::unique_ptr<PredictionPage> page;
};

} // namespace

TEST_F(PredictionTab, StartsOnItsPlaceholderWithTheBottomControlsHidden)
{
    // The page is never shown in this test, so isVisible() would be false for every widget.
    // isHidden() tells whether a widget itself was hidden.
    EXPECT_EQ(page->outerPage(), PredictionPage::PlaceholderPage);
    EXPECT_TRUE(page->bottomBar()->isHidden());
    EXPECT_TRUE(page->showRoisBox()->isHidden());
    EXPECT_FALSE(page->withPredictionsOnlyToggle()->isChecked());
    EXPECT_TRUE(page->showRoisToggle()->isChecked());
}

TEST_F(PredictionTab, AFinishedPipelineAsksForTheRoisFirstAndTheEvaluationLater)
{
    // The spies are connected before the slot runs, since a signal emitted earlier would not be
    // recorded.
    QSignalSpy broker(page.get(), &PredictionPage::signalStopBroker);
    QSignalSpy buttons(page.get(), &PredictionPage::signalTaskButtonsRunning);
    QElapsedTimer clock;
    clock.start();
    page->slotPipelineTaskCompleted("task-9", "u1", "is7");
    // Processing takes place in the background, so the test waits up to 5 seconds for both
    // requests before it looks at their order.
    ASSERT_TRUE(main.waitForRequests(2, 5000));
    const QList<testserver::RecordedRequest> requests = main.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].path.contains("get_predicted_rois")) << requests[0].path.toStdString();
    EXPECT_TRUE(requests[0].path.endsWith("task-9"));
    EXPECT_TRUE(requests[1].path.contains("get_eval_data_by_task_key")) << requests[1].path.toStdString();
    EXPECT_FALSE(requests[1].query.contains("with_final_metric"));
    // The clock started before the slot was called, so this lower bound shows that the evaluation
    // request is held back and not sent together with the first one.
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(requests[0].header("authorization"), QByteArray("tok-1"));
    EXPECT_EQ(predictionImagesetKey, "is7");
    EXPECT_TRUE(page->pipelinePrediction);
    // The page already shows its results area, but the centre stays on progress because the
    // results are still to be worked out.
    EXPECT_EQ(page->outerPage(), PredictionPage::ResultsPage);
    EXPECT_EQ(page->centrePage(), PredictionPage::ProgressPage);
    ASSERT_EQ(broker.count(), 1);
    EXPECT_TRUE(broker.at(0).at(0).toBool());
    ASSERT_EQ(buttons.count(), 1);
    EXPECT_TRUE(buttons.at(0).at(0).toBool());
}

TEST_F(PredictionTab, PredictedRoisGoToTheWorkerWithEmptiedMapsAndTheContextByValue)
{
    // Entries left from an earlier prediction must not survive into the next one, whose ROIs get
    // their own links.
    page->detection_roi_map["old"] = "x";
    page->custom_info_map["old"] = "y";
    predictionImagesetKey = "is1";
    predictionName = "pred";
    std::vector<Http::DtoPredictionRoi> seen;
    oxel_train_gui::PredictionJob asked;
    // The lambda is called directly during the emit, so both variables are filled when the slot
    // returns. As the list of ROIs is empty here, it is the fields of the job that prove the
    // signal arrived.
    QObject::connect(page.get(), &PredictionPage::signalSetPrediction,
                     [&](std::vector<Http::DtoPredictionRoi> rois, oxel_train_gui::PredictionJob job) {
                         seen = rois;
                         asked = job;
                     });
    QSignalSpy job(page.get(), &PredictionPage::signalJobInProgress);
    // An empty answer is still passed on to the worker and still ends the job.
    page->slotGetPredictedRois({});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(asked.imagesetKey, "is1");
    EXPECT_EQ(asked.name, "pred");
    EXPECT_EQ(asked.userKey, LoginState.user_key);
    EXPECT_TRUE(page->detection_roi_map.empty());
    EXPECT_TRUE(page->custom_info_map.empty());
    ASSERT_EQ(job.count(), 1);
    EXPECT_FALSE(job.at(0).at(0).toBool());
    EXPECT_FALSE(jobInProgress);
}

TEST_F(PredictionTab, WithPredictionsOnlyCountsTheVisibleRows)
{
    addImages(6);
    // These three images have predictions, so the filter leaves 3 of the 6 rows visible.
    for (const char* key : {"k1", "k3", "k5"})
        page->imagesWithPredictions.insert(key);
    page->imageContainer()->setImageset("is1");

    struct Step {
        const char* what;
        int currentRow;  // -1: leave as it is
        bool filter;
        QString label;
    };
    // The label shows the place of the current row among the visible ones. With k1, k3 and k5
    // visible, k3 is "2 / 3"; with the filter off it is the fourth of six, "4 / 6". Filtering away
    // the current k2 ends at "1 / 3". Without a current row only the number of visible rows is
    // shown. Each step builds on the state left by the one before, so their order matters.
    const Step steps[] = {
        {"no row current, all shown", -2, false, "6"},
        {"filter on, no row current", -2, true, "3"},
        {"row k3 current while filtered", 3, true, "2 / 3"},
        {"k3 stays current, filter off", -1, false, "4 / 6"},
        {"k2 current, then filtered away", 2, true, "1 / 3"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.currentRow >= 0)
            page->imageList()->setCurrentRow(s.currentRow);
        // The value -2 marks the steps without a current row. They call the slot alone and leave
        // the toggle button as it is.
        if (s.currentRow == -2) {
            page->slotWithPredictionsOnly(s.filter);
        } else {
            page->withPredictionsOnlyToggle()->setChecked(s.filter);
            page->slotWithPredictionsOnly(s.filter);
        }
        EXPECT_EQ(page->imageCountLabel()->text(), s.label);
    }
}

TEST_F(PredictionTab, ShapesAndRowsSelectEachOther)
{
    addImages(1);
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(1, "pred", "#ffff00", true, true));
    oxel_gui::PredictionPolygons map;
    // Two triangles inside the 40 x 30 image, so that the scene gets two separate shapes to link.
    map.insert("k0", {{QPointF(2, 2), QPointF(10, 2), QPointF(10, 10)}, {QPointF(20, 20), QPointF(30, 20), QPointF(30, 28)}});
    page->imageContainer()->setImageset("is1");
    page->imageContainer()->setPredictionKey(group->key);
    page->imageContainer()->setPredictionRois(map);
    page->imageContainer()->setPointsInImagePixels(true);
    // Comes last, because the shapes are built from the imageset, group key, polygons and point
    // unit set above.
    page->imageContainer()->showImage("k0", true);

    std::vector<oxel_gui::IShape*> shapes;
    // Ascending order fixes which shape is shapes[0]. IShape is reached by a cross cast, so
    // graphics items that are not shapes are passed over.
    for (QGraphicsItem* item : page->scene()->items(Qt::AscendingOrder))
        if (auto* s = dynamic_cast<oxel_gui::IShape*>(item))
            shapes.push_back(s);
    ASSERT_EQ(shapes.size(), 2u);
    // The rows take over the keys of the shapes, and this shared key is the only link between the
    // two.
    auto* first = new oxel_train_gui::PredictionItem(shapes[0]->roiKey(), "scratch", "is1", page->predictionList(), 0.9f, "");
    auto* second = new oxel_train_gui::PredictionItem(shapes[1]->roiKey(), "dent", "is1", page->predictionList(), 0.8f, "");
    page->predictionList()->addItem(first);
    page->predictionList()->addItem(second);

    // First direction: choosing a row selects its shape and no other.
    page->predictionList()->selectItem(second);
    EXPECT_TRUE(dynamic_cast<QGraphicsItem*>(shapes[1])->isSelected());
    EXPECT_FALSE(dynamic_cast<QGraphicsItem*>(shapes[0])->isSelected());

    // Second direction: a selected shape picks the row with the same key, replacing the earlier
    // choice of the second row.
    page->slotShapeSelected(dynamic_cast<QGraphicsItem*>(shapes[0]));
    EXPECT_EQ(page->predictionList()->selectedItem(), first);

    // A shape whose key matches no row leaves the list as it was.
    shapes[1]->setRoiKey("other");
    page->slotShapeSelected(dynamic_cast<QGraphicsItem*>(shapes[1]));
    EXPECT_EQ(page->predictionList()->selectedItem(), first);
}

TEST_F(PredictionTab, ShowRoisOffHidesTheShapes)
{
    addImages(1);
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(1, "pred", "#ffff00", true, true));
    oxel_gui::PredictionPolygons map;
    map.insert("k0", {{QPointF(2, 2), QPointF(10, 2), QPointF(10, 10)}});
    page->imageContainer()->setImageset("is1");
    page->imageContainer()->setPredictionKey(group->key);
    page->imageContainer()->setPredictionRois(map);
    page->imageContainer()->setPointsInImagePixels(true);
    page->imageContainer()->showImage("k0", true);
    // No slot is called by hand here, so the test also covers the connection from the toggle to
    // the image container.
    page->showRoisToggle()->setChecked(false);
    EXPECT_TRUE(page->imageContainer()->roisHidden());
    page->showRoisToggle()->setChecked(true);
    EXPECT_FALSE(page->imageContainer()->roisHidden());
}

TEST_F(PredictionTab, SelectingAnImageWithoutARowSaysSoAndUnlocks)
{
    addImages(2);
    page->imageContainer()->setImageset("is1");
    QSignalSpy notes(page.get(), &PredictionPage::signalDisplayNotification);
    QSignalSpy locks(page.get(), &PredictionPage::signalRequestLockScreen);
    auto* orphan = new QListWidgetItem("gone.png");
    // The key "gone" has a row in the list but none in the images table.
    page->imageList()->addItem(orphan, "gone");
    page->imageList()->setCurrentItem(orphan);
    // More than one notification and lock signal is emitted on the way, so only the last ones are
    // compared. The last lock signal must carry false, or the screen would stay locked after the
    // failed load.
    ASSERT_GE(notes.count(), 2);
    EXPECT_EQ(notes.last().at(0).toString(), QString("The source image can not be found"));
    ASSERT_GE(locks.count(), 2);
    EXPECT_FALSE(locks.last().at(0).toBool());
    EXPECT_TRUE(page->imageList()->isEnabled());

    page->imageList()->setCurrentRow(1);
    EXPECT_EQ(page->imageContainer()->currentImageKey(), "k1");
    // Three rows are listed, the orphan included, and k1 is the second.
    EXPECT_EQ(page->imageCountLabel()->text(), QString("2 / 3"));
    // Keeps the event loop running so that delayed work gets its turn. A lock set by a late timer
    // and not released would show up in the checks below.
    QTest::qWait(350);
    EXPECT_FALSE(locks.last().at(0).toBool());
    EXPECT_TRUE(page->imageList()->isEnabled());
}

TEST_F(PredictionTab, ClassificationRowsLinkOnlyTheMostConfidentClass)
{
    addImages(2);
    predictionModelType = "classification";
    page->pipelinePrediction = false;
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(1, "pred", "#ffff00", true, true));
    oxel_gui::PredictionPolygons map;
    map.insert("k0", {{QPointF(2, 2), QPointF(10, 2), QPointF(10, 10)}});
    map.insert("k1", {{QPointF(2, 2), QPointF(10, 2), QPointF(10, 10)}});
    page->imageContainer()->setImageset("is1");
    page->imageContainer()->setPredictionKey(group->key);
    page->imageContainer()->setPredictionRois(map);
    page->imageContainer()->setPointsInImagePixels(true);
    // QJsonObject keeps its keys sorted, so a_class comes first in the list although b_class has
    // the higher confidence.
    page->imageClassResults["k0"] = QJsonObject{{"a_class", 0.2}, {"b_class", 0.7}};

    page->imageContainer()->showImage("k0", true);
    ASSERT_TRUE(page->refreshImagePredictions());
    auto rows = page->predictionList()->items();
    ASSERT_EQ(rows.size(), 2);
    auto* first = dynamic_cast<oxel_train_gui::PredictionItem*>(rows[0]);
    auto* second = dynamic_cast<oxel_train_gui::PredictionItem*>(rows[1]);
    EXPECT_EQ(first->shownLabel(), QString("a_class"));
    // The key "1" stands for a row without a shape. Only b_class, with 0.7 against 0.2, is linked
    // to the ROI.
    EXPECT_EQ(first->roiKey(), "1");
    EXPECT_NE(second->roiKey(), "1");
    // Two classes are listed, but the count stays at 1, so it does not follow the number of rows.
    EXPECT_EQ(page->predictionCountLabel()->text(), QString("1"));

    // No result object: one "Defect" row at 100.00%.
    page->imageContainer()->showImage("k1", true);
    ASSERT_TRUE(page->refreshImagePredictions());
    rows = page->predictionList()->items();
    ASSERT_EQ(rows.size(), 1);
    auto* defect = dynamic_cast<oxel_train_gui::PredictionItem*>(rows[0]);
    EXPECT_TRUE(defect->shownLabel().startsWith("Defect"));
    EXPECT_EQ(defect->percentText(), QString("100.00%"));
}

// Results are found in two steps: detection_roi_map turns a local ROI key into a predicted one,
// and imageRoiResults holds the classes under the image key and that predicted key. Of the four
// local ROIs the first leads to p1 and "scratch", the second to p2 and "null", the third to p3 and
// an empty object, and the fourth to nothing. Only the first gives a row.
TEST_F(PredictionTab, ShapeRowsFollowTheMappedResultsAndANullClassDropsItsRoi)
{
    addImages(1);
    predictionModelType = "detection";
    page->pipelinePrediction = false;
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(1, "pred", "#ffff00", true, true));
    std::unique_ptr<StateRecord> state(insertState(group->id, "scratch", "#ff0000"));
    std::vector<std::string> roiKeys;
    for (int i = 0; i < 4; ++i) {
        // The record is freed at the end of each turn, so its key is copied for later use.
        std::unique_ptr<RoiRecord> r(addRoi("Roi", 1, group->id, false, false, false));
        insertRoiState(r->id, state->id);
        roiKeys.push_back(r->key);
    }
    // The fourth local ROI has no predicted ROI mapped to it.
    page->detection_roi_map = {{roiKeys[0], "p1"}, {roiKeys[1], "p2"}, {roiKeys[2], "p3"}};
    // Unlike the results, this text is stored under the local ROI key.
    page->custom_info_map[roiKeys[0]] = "3 mm deep";
    page->imageRoiResults["k0"]["p1"] = {QJsonObject{{"scratch", 0.8}}};
    page->imageRoiResults["k0"]["p2"] = {QJsonObject{{"null", 0.9}}};
    page->imageRoiResults["k0"]["p3"] = {QJsonObject{}};
    page->imageInfoTexts["k0"] = "line 4";
    page->imageContainer()->setImageset("is1");
    page->imageContainer()->setPredictionKey(group->key);
    page->imageContainer()->showImage("k0", true);

    ASSERT_TRUE(page->refreshImagePredictions());
    const auto rows = page->predictionList()->items();
    ASSERT_EQ(rows.size(), 1);
    auto* row = dynamic_cast<oxel_train_gui::PredictionItem*>(rows[0]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->roiKey(), roiKeys[0]);
    EXPECT_TRUE(row->shownLabel().startsWith("scratch")) << row->shownLabel().toStdString();
    EXPECT_EQ(row->percentText(), QString("80.00%"));
    EXPECT_EQ(row->informationText(), QString("3 mm deep"));
    EXPECT_EQ(page->predictionCountLabel()->text(), QString("1"));
    EXPECT_EQ(page->informationLabel()->text(), QString("line 4"));
    EXPECT_FALSE(page->informationLabel()->isHidden());
    // "null" means nothing was predicted there: its local ROI goes, with its
    // link, and the shapes are switched off.
    EXPECT_FALSE(page->showRoisToggle()->isChecked());
    std::unique_ptr<RoiRecord> dropped(selectRoiByKey(roiKeys[1]));
    EXPECT_FALSE(dropped);
    std::vector<RoiRecord*> left = selectRoisOfRoiGroupAndImage(group->id, 1);
    // Only the "null" ROI is deleted. The ones with an empty result or no link give no row but
    // stay in the database, so 4 - 1 = 3 are left.
    EXPECT_EQ(left.size(), 3u);
    // The select function returns records that the caller has to delete.
    for (RoiRecord* r : left)
        delete r;

    // Shown again, the image has the same one row.
    ASSERT_TRUE(page->refreshImagePredictions());
    EXPECT_EQ(page->predictionList()->items().size(), 1);
    // The "null" ROI is already gone, so this refresh ends with the shapes switched on again.
    EXPECT_TRUE(page->showRoisToggle()->isChecked());
}

TEST_F(PredictionTab, SavingAsAnnotationsWorksOnce)
{
    addImages(1);
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(1, "pred", "#ffff00", true, true));
    page->setPredictionGroupKey(group->key);
    QSignalSpy notes(page.get(), &PredictionPage::signalDisplayNotification);
    // The first save leaves no hidden group with this key, as the last check confirms. The second
    // call therefore finds no prediction data to turn into annotations and says so.
    page->saveAsAnnotations();
    page->saveAsAnnotations();
    ASSERT_EQ(notes.count(), 2);
    EXPECT_EQ(notes.at(0).at(0).toString(), QString("Predictions are saved as annotations"));
    EXPECT_EQ(notes.at(1).at(0).toString(),
              QString("Prediction data is deleted in the annotation screen. Run the prediction again."));
    EXPECT_EQ(countHiddenRoiGroups(group->key), 0);
}

// The figures have two sources. Confidences and the ROI total come from the result maps, while
// class names, counts and colours come from the local ROIs and their states. The maps hold four
// "a" and three "b", yet the class counts are 1 and 2, as in the database.
TEST_F(PredictionTab, StatisticsCountConfidencesPerTypeAndClassesInByteOrder)
{
    addImages(3);
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(1, "pred", "#ffff00", true, true));
    // Inserted in the opposite order of the expected result. In byte order the capital "A" comes
    // before "b", whatever the order of the rows.
    std::unique_ptr<StateRecord> lower(insertState(group->id, "b", "#00ff00"));
    std::unique_ptr<StateRecord> upper(insertState(group->id, "A", "#ff0000"));
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<RoiRecord> r(addRoi("Roi", 1, group->id, false, false, false));
        insertRoiState(r->id, i == 0 ? upper->id : lower->id);
    }
    page->imageContainer()->setPredictionKey(group->key);
    page->imagesWithPredictions = {"k0", "k1"};

    predictionModelType = "detection";
    page->pipelinePrediction = false;
    auto one = [](const char* cls, double c) { return std::vector<QJsonObject>{QJsonObject{{cls, c}}}; };
    // Entries that are "null", an empty list or an empty object are not counted, which leaves 3
    // ROIs here and 4 in k1. Over the 2 images with predictions the average is 7 / 2 = 3.5.
    page->imageRoiResults["k0"] = {{"r1", one("a", 0.25)}, {"r2", one("null", 0.9)}, {"r3", one("a", 0.5)},
                                   {"r4", one("b", 0.75)},  {"r5", {}},              {"r6", {QJsonObject{}}}};
    page->imageRoiResults["k1"] = {{"r7", one("a", 0.2499)}, {"r8", one("a", 1.0)}, {"r9", one("b", 0.8)},
                                   {"r10", one("b", 0.1)}};
    oxel_train_gui::PredictionFigures f = page->predictionFigures();
    EXPECT_EQ(f.totalImages, 3);
    EXPECT_EQ(f.imagesWithPredictions, 2);
    EXPECT_EQ(f.rois, 7);
    EXPECT_DOUBLE_EQ(f.averageRois, 3.5);
    // A bucket includes its lower bound: 0.2499 and 0.1 fall in the first, 0.25 in the second, 0.5
    // in the third, and 0.75, 0.8 and 1.0 in the last, which also takes the full 1.0.
    EXPECT_EQ(f.buckets, (QVector<int>{2, 1, 1, 3}));
    EXPECT_EQ(f.classNames, (QStringList{"A", "b"}));
    EXPECT_EQ(f.classCounts, (QList<double>{1, 2}));
    EXPECT_EQ(f.classColors[0], QColor("#ff0000"));

    // Classification: the best class above 0, "null" left out.
    predictionModelType = "classification";
    // With no images in this set the average must come out as 0.0 and not as a division by zero.
    page->imagesWithPredictions.clear();
    page->imageClassResults["k0"] = QJsonObject{{"null", 0.9}, {"a", 0.3}};
    page->imageClassResults["k1"] = QJsonObject{{"a", 0.0}};
    page->imageClassResults["k2"] = QJsonObject{{"null", 0.8}};
    f = page->predictionFigures();
    // Only k0 counts: its "null" is skipped despite 0.9, and "a" with 0.3 lands in the second
    // bucket. k1 has nothing above 0 and k2 only "null".
    EXPECT_EQ(f.rois, 1);
    EXPECT_EQ(f.buckets, (QVector<int>{0, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(f.averageRois, 0.0);

    // The button fills and shows the one dialog.
    page->show();
    // Emits the button's signal directly, so no mouse event or layout is needed.
    page->statisticsButton()->released();
    ASSERT_TRUE(page->statsDialog());
    EXPECT_TRUE(page->statsDialog()->isVisible());
    // The dialog shows the classification figures computed last, while the legend still lists the
    // classes of the local states.
    EXPECT_EQ(page->statsDialog()->averageLabel()->text(), QString("0.0"));
    EXPECT_EQ(page->statsDialog()->legend()->labels(), (QStringList{"A", "b"}));
    page->statsDialog()->hide();
}
