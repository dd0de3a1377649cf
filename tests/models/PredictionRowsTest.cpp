/*
 * Checks how a prediction is shown in the list and picked in the picture. The row tests store
 * regions in the database, build items in a list widget and read back label, percentage, grey
 * state and height. The last test needs no list: it sends mouse presses straight to a scene with
 * two overlapping polygons and collects what the scene announces as selected.
 */
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "models/PredictionItem.h"
#include "models/PredictionScene.h"
#include "storage/RoiRows.h"
#include "tests/models/PredictionTestSupport.h"

#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QSignalSpy>

using oxel_train_gui::PredictionItem;

namespace {

class PredictionRows : public PredictionStoreTest
{
protected:
    // Adds the item to the list as the screen would, so that selection and thresholds act on a row
    // that really is in a list.
    PredictionItem* row(const std::string& roiKey, const std::string& label, float confidence,
                        const std::string& info = std::string())
    {
        auto* item = new PredictionItem(roiKey, label, "is1", &list, confidence, info);
        list.addItem(item);
        return item;
    }
    oxel_gui::wxWidgetList list;
};

} // namespace

TEST_F(PredictionRows, LabelsAndPercentages)
{
    addImage("a");
    const std::string group = addPredictionGroup();
    // The uneven spaces are deliberate: the number 7 must still be found in the stored name.
    std::unique_ptr<RoiRecord> roi7(addRoi("  Roi   7 ", imageIds[0], groupId, false, false, false));
    std::unique_ptr<RoiRecord> single(addRoi("Single", imageIds[0], groupId, false, false, false));
    struct Case {
        std::string roiKey;
        std::string label;
        float confidence;
        QString shown;
        QString percent;
    };
    // The region's number is added only to "Defect" and "Anomaly"; a label such as "scratch" stays
    // as it is. A name without a number, or a key with no stored region, leaves the plain label.
    // Percentages keep two decimals: 0.8734 becomes 87.34%.
    const Case cases[] = {
        {roi7->key, "Defect", 0.8734f, "Defect 7", "87.34%"},
        {roi7->key, "Anomaly", 1.0f, "Anomaly 7", "100.00%"},
        {roi7->key, "scratch", 0.5f, "scratch", "50.00%"},
        {single->key, "Defect", 0.0f, "Defect", "0.00%"},
        {"no-such-roi", "Defect", 0.25f, "Defect", "25.00%"},
    };
    for (const Case& c : cases) {
        PredictionItem* item = row(c.roiKey, c.label, c.confidence);
        EXPECT_EQ(item->shownLabel(), c.shown);
        EXPECT_EQ(item->percentText(), c.percent);
        EXPECT_EQ(item->roiKey(), c.roiKey);
    }
}

TEST_F(PredictionRows, ThresholdGreysRowsBelowItAndDropsTheirSelection)
{
    PredictionItem* item = row("k", "scratch", 0.5f);
    list.selectItem(item);
    // The threshold is in percent, the confidence a fraction: 0.5 is 50%, and a row exactly on the
    // threshold stays active. At 50.01 it falls below.
    item->applyThreshold(50.0);
    EXPECT_FALSE(item->isGreyedOut());
    EXPECT_TRUE(list.hasSelection());
    EXPECT_EQ(item->labelWidget()->palette().color(item->labelWidget()->foregroundRole()), QColor(189, 189, 189));

    item->applyThreshold(50.01);
    EXPECT_TRUE(item->isGreyedOut());
    EXPECT_TRUE(item->bar()->isGrey());
    EXPECT_FALSE(list.hasSelection());
    EXPECT_EQ(item->percentWidget()->palette().color(item->percentWidget()->foregroundRole()), QColor(86, 88, 91));

    // Greying is worked out anew each time, so a lower threshold brings the row back.
    item->applyThreshold(0.0);
    EXPECT_FALSE(item->isGreyedOut());
}

TEST_F(PredictionRows, InformationLineIsElidedAndTheRowHeightFollowsIt)
{
    // Far wider than the row, so the line must end in an ellipsis while the tooltip keeps the full
    // text.
    const std::string longInfo(300, 'w');
    PredictionItem* withInfo = row("k", "scratch", 0.9f, longInfo);
    PredictionItem* without = row("k2", "scratch", 0.9f);
    // The information line accounts for the difference of 16 between the two heights.
    EXPECT_EQ(withInfo->height(), 92);
    EXPECT_EQ(without->height(), 76);
    EXPECT_TRUE(withInfo->informationText().endsWith(QChar(0x2026)));
    EXPECT_EQ(withInfo->toolTip(), QString::fromStdString(longInfo));
    EXPECT_TRUE(without->informationText().isEmpty());
}

TEST_F(PredictionRows, BarFillFollowsTheConfidence)
{
    // The full bar is one less than the width given: 201 leaves 200 to fill, and 50% of that is
    // 100.
    EXPECT_EQ(PredictionItem::ConfidenceBar::fillWidth(100.0f, 201), 200);
    EXPECT_EQ(PredictionItem::ConfidenceBar::fillWidth(0.0f, 201), 0);
    EXPECT_EQ(PredictionItem::ConfidenceBar::fillWidth(50.0f, 201), 100);
}

TEST_F(PredictionRows, AClickSelectsTheUpperOfOverlappingShapesOnly)
{
    oxel_gui::PredictionScene scene;
    QPixmap picture(100, 100);
    picture.fill(Qt::gray);
    auto* pic = scene.addPixmap(picture);
    // Puts the middle of the picture at the scene's origin, so image point (10, 10) lies at (-40,
    // -40). The press helper below subtracts the same 50.
    pic->setPos(-50, -50);
    scene.setSceneRect(-50, -50, 100, 100);
    auto* lower = new oxel_gui::PolygonItem(&scene, GeometryRecord(0, "", "poly", "POLYGON((10 10,60 10,60 60,10 60,10 10))", 0), false);
    auto* upper = new oxel_gui::PolygonItem(&scene, GeometryRecord(0, "", "poly", "POLYGON((30 30,80 30,80 80,30 80,30 30))", 0), false);
    lower->setRoiKey("lower");
    upper->setRoiKey("upper");
    upper->setZValue(1);
    std::vector<QGraphicsItem*> announced;
    QObject::connect(&scene, &oxel_gui::PredictionScene::selected,
                     [&](QGraphicsItem* item) { announced.push_back(item); });

    auto press = [&](QPointF imagePoint) {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setScenePos(imagePoint - QPointF(50, 50));
        event.setButton(Qt::LeftButton);
        event.setButtons(Qt::LeftButton);
        QCoreApplication::sendEvent(&scene, &event);
    };
    // Inside both squares, which overlap from 30 to 60 each way. Only the one with the higher z
    // value may be selected and announced.
    press(QPointF(45, 45));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], static_cast<QGraphicsItem*>(upper));
    EXPECT_TRUE(upper->isSelected());
    EXPECT_FALSE(lower->isSelected());

    // To the right of and above both squares: a press on bare picture announces nothing and keeps
    // the selection.
    press(QPointF(95, 5));
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_TRUE(upper->isSelected());
}
