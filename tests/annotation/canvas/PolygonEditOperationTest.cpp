/*
 * Drives node editing of one stored polygon through mouse and key events sent to the annotation
 * scene, and checks the signals, the scene's mode and the database. SetUp stores and selects a 40
 * x 40 pixel square and enters PolygonEditMode with the E key, so a test body starts in edit mode.
 * A finished edit is judged twice: by the old text that polygonNodeCommand carries and by the new
 * text read back from the geometries table.
 */
#include "annotation/canvas/PolygonEditOperation.h"
#include "tests/annotation/canvas/SceneTestSupport.h"

using namespace oxel_gui;

namespace {

// Picture 200 x 100: pixel (x, y) is scene (x - 100, y - 50).
class PolygonEditOperationTest : public StoredShapeSceneTest
{
protected:
    void SetUp() override
    {
        StoredShapeSceneTest::SetUp();
        showPicture(200, 100);
        polygon = addPolygon("POLYGON((100 30,140 30,140 70,100 70,100 30))");
        // Connected before edit mode starts, so no command is missed; a command for a different
        // item fails the test.
        QObject::connect(scene.get(), &GraphicsScene::polygonNodeCommand,
                         [this](IShape* item, std::string old) {
                             commands.push_back(old);
                             EXPECT_EQ(item, polygon);
                         });
        scene->setOperation(SelectMode);
        polygon->setSelected(true);
        strokeKey(*scene, Qt::Key_E);
        ASSERT_EQ(scene->currentOperation(), PolygonEditMode);
    }
    static QPointF at(double px, double py) { return QPointF(px - 100, py - 50); }

    PolygonItem* polygon = nullptr;
    std::vector<std::string> commands;
    const std::string before = "POLYGON((100 30,140 30,140 70,100 70,100 30))";
};

} // namespace

TEST_F(PolygonEditOperationTest, DraggingANodeEmitsOneCommandWithTheOldText)
{
    EXPECT_TRUE(polygon->editMode());
    // Node 1 moves in four mouse steps and a release, yet one command is expected, with the text
    // from before the first step.
    mouse->drag(at(140, 30), at(150, 20));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], before);
    EXPECT_EQ(wktOf(polygon), "POLYGON((100 30,150 20,140 70,100 70,100 30))");
    EXPECT_TRUE(polygon->selectedNodes().empty());
}

TEST_F(PolygonEditOperationTest, ClickingANodeTogglesItWithoutACommand)
{
    bool deleteEnabled = false;
    QObject::connect(scene.get(), &GraphicsScene::enableNodeDeleteButton,
                     [&](bool on) { deleteEnabled = on; });
    mouse->click(at(140, 30));
    EXPECT_TRUE(commands.empty());
    // Nodes count from 0 at the first point of the ring, so (140, 30) is node 1.
    EXPECT_EQ(polygon->selectedNodes(), (std::set<int>{1}));
    EXPECT_TRUE(deleteEnabled);
    mouse->click(at(140, 30));
    EXPECT_TRUE(polygon->selectedNodes().empty());
    EXPECT_FALSE(deleteEnabled);
}

TEST_F(PolygonEditOperationTest, ClickNextToAnEdgeInsertsANode)
{
    // The new node is the foot of the perpendicular, (120, 30), not the clicked point, and takes
    // index 1 between the ends of the edge.
    mouse->click(at(120, 33));  // 3 px below the middle of the top edge
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], before);
    EXPECT_EQ(wktOf(polygon), "POLYGON((100 30,120 30,140 30,140 70,100 70,100 30))");
    // The inserted node is not toggled into the selection.
    EXPECT_TRUE(polygon->selectedNodes().empty());
}

TEST_F(PolygonEditOperationTest, InsertionPreviewAlsoOnTheClosingEdge)
{
    mouse->move(at(102, 50));  // near the edge from the last node to the first
    // The foot on the edge from (100, 70) to (100, 30) is (100, 50); it goes in after node 3, so
    // the ring still starts at the same point.
    mouse->click(at(102, 50));
    EXPECT_EQ(wktOf(polygon), "POLYGON((100 30,140 30,140 70,100 70,100 50,100 30))");
}

TEST_F(PolygonEditOperationTest, DeletingBelowThreeNodesRemovesTheRoi)
{
    int cleared = 0;
    QObject::connect(scene.get(), &GraphicsScene::clearUndoStack, [&] { ++cleared; });
    const std::string key = polygon->roiKey();
    mouse->click(at(140, 30));
    mouse->click(at(140, 70));
    ASSERT_EQ(polygon->selectedNodes().size(), 2u);
    // Four nodes less two leaves two, too few for a polygon, so the whole ROI goes;
    // FakeRoiList::removeRoi deletes its rows.
    strokeKey(*scene, Qt::Key_Delete);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    EXPECT_EQ(shapeCount(), 0);
    ASSERT_EQ(roiList.removed.size(), 1u);
    EXPECT_EQ(roiList.removed[0], key);
    EXPECT_EQ(roiList.components[0], "g1");
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 0);
}

TEST_F(PolygonEditOperationTest, DeletingOneNodeKeepsTheRoiAndAnnouncesIt)
{
    mouse->click(at(140, 70));
    // Only the release of R is sent, without a press, so the deletion must hang on the release
    // event. Three nodes remain, the fewest a kept polygon may have.
    sendKey(*scene, QEvent::KeyRelease, Qt::Key_R);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], before);
    EXPECT_EQ(wktOf(polygon), "POLYGON((100 30,140 30,100 70,100 30))");
    EXPECT_EQ(scene->currentOperation(), PolygonEditMode);
}

TEST_F(PolygonEditOperationTest, ClickOutsideEveryPolygonReturnsToSelect)
{
    int left = 0;
    std::vector<bool> enabled;
    QObject::connect(scene.get(), &GraphicsScene::leftPolygonEditingMode, [&] { ++left; });
    QObject::connect(scene.get(), &GraphicsScene::enablePolygonEditingMode,
                     [&](bool on) { enabled.push_back(on); });
    // A click on empty picture area announces enablePolygonEditingMode(false) alone;
    // leftPolygonEditingMode is for a click that hits another polygon.
    mouse->click(at(20, 20));
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    EXPECT_FALSE(polygon->editMode());
    EXPECT_EQ(left, 0);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_FALSE(enabled[0]);
    EXPECT_TRUE(polygon->flags() & QGraphicsItem::ItemIsMovable);
}

TEST_F(PolygonEditOperationTest, ClickOnAnotherPolygonLeavesEditing)
{
    addPolygon("POLYGON((10 10,40 10,40 40,10 40,10 10))");
    int left = 0;
    QObject::connect(scene.get(), &GraphicsScene::leftPolygonEditingMode, [&] { ++left; });
    mouse->click(at(25, 25));
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    EXPECT_EQ(left, 1);
}

TEST_F(PolygonEditOperationTest, EditingNeedsExactlyOneSelectedPolygon)
{
    // SetUp has already entered edit mode, so leave it before trying the key again.
    scene->setOperation(SelectMode);
    RectangleItem* rect = addRect(10, 10, 20, 20);
    scene->setOperation(DrawMode, DrawRectangle);
    scene->setOperation(SelectMode);
    rect->setSelected(true);
    strokeKey(*scene, Qt::Key_E);
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    // With both shapes selected E is still refused; deselecting the rectangle leaves the one
    // polygon that editing needs.
    polygon->setSelected(true);
    strokeKey(*scene, Qt::Key_E);
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    rect->setSelected(false);
    strokeKey(*scene, Qt::Key_E);
    EXPECT_EQ(scene->currentOperation(), PolygonEditMode);
}
