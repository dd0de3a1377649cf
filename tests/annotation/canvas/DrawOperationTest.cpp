/*
 * Mouse and key events drive the scene's drawing mode here, and the tests check what the scene
 * reports when a drawing ends. Each finished or dropped drawing leaves one entry in `added`, with
 * null standing for a drawing that gave no shape. Rectangles grow in a single drag, while polygons
 * collect nodes over several clicks and stay open until a click near the first node or a double
 * click closes them. An open polygon is already an item on the scene, so the tests look it up
 * there before `added` has anything.
 */
#include "annotation/canvas/DrawOperation.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "tests/annotation/canvas/SceneTestSupport.h"

using namespace oxel_gui;

namespace {

// The picture is 200 x 100, so adding (100, 50) to a scene point gives its image pixel.
class DrawOperationTest : public AnnotationSceneTest
{
protected:
    void SetUp() override
    {
        AnnotationSceneTest::SetUp();
        showPicture(200, 100);  // scene x -100..100, y -50..50
    }
    // Goes through SelectMode first, because a draw request made while already in draw mode does
    // not change the shape code. The scene starts out drawing rectangles, so the code would
    // otherwise stay at 1.
    void drawPolygonMode()
    {
        scene->setOperation(SelectMode);
        scene->drawChecked(true, DrawPolygon);
        ASSERT_EQ(scene->currentOperation(), DrawMode);
        ASSERT_EQ(scene->drawShape(), 2);
    }
    // Searches the scene's items, so it finds an open polygon too. Null means either none or more
    // than one.
    PolygonItem* onlyPolygon() const
    {
        PolygonItem* found = nullptr;
        int n = 0;
        for (QGraphicsItem* item : scene->items()) {
            if (auto* p = dynamic_cast<PolygonItem*>(item)) {
                found = p;
                ++n;
            }
        }
        return n == 1 ? found : nullptr;
    }
};

} // namespace

TEST_F(DrawOperationTest, ClickWithoutDragCreatesNoRectangle)
{
    ASSERT_EQ(scene->currentOperation(), DrawMode);
    mouse->click(QPointF(10, 10));
    EXPECT_EQ(shapeCount(), 0);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], nullptr);
    EXPECT_FALSE(scene->drawOperation()->isDrawing());
}

TEST_F(DrawOperationTest, DragFromBottomRightToTopLeftGivesPositiveRectangle)
{
    // The start is the larger corner on both axes: width is 40 - (-20) = 60 and height is 30 -
    // (-10) = 40, counted from the top left at (-20, -10).
    mouse->drag(QPointF(40, 30), QPointF(-20, -10));
    ASSERT_EQ(added.size(), 1u);
    auto* rect = dynamic_cast<RectangleItem*>(added[0]);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->rect(), QRectF(-20, -10, 60, 40));
    // Image pixels: the picture's halves (100, 50) added.
    EXPECT_EQ(rect->toGeometry().toWkt(), "POLYGON((80 40,140 40,140 80,80 80,80 40))");
    // Drawing stores nothing: the state picker writes the rows.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    // The screen selects the new shape next.
    rect->setSelected(true);
    EXPECT_TRUE(rect->isSelected());
}

TEST_F(DrawOperationTest, RectangleLeavingThePictureEndsAtTheLastPointInside)
{
    mouse->press(QPointF(0, 0));
    mouse->move(QPointF(50, 20));
    mouse->move(QPointF(90, 40));
    // x = 150 lies past the edge at 100 and y = 70 past the one at 50. This move itself ends the
    // drawing, before the button is up, and (90, 40) remains the corner.
    mouse->move(QPointF(150, 70));  // off the picture
    ASSERT_EQ(added.size(), 1u);
    auto* rect = dynamic_cast<RectangleItem*>(added[0]);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->rect(), QRectF(0, 0, 90, 40));
    mouse->release(QPointF(150, 70));
    // The late release belongs to a drawing that has ended, so it must not report a second time.
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(DrawOperationTest, PolygonClosesByAClickNearTheFirstNode)
{
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    mouse->click(QPointF(40, 30));
    EXPECT_TRUE(added.empty());
    mouse->move(QPointF(3, 2));   // shows the close hint
    mouse->click(QPointF(3, 2));  // about 4 px from the first node
    ASSERT_EQ(added.size(), 1u);
    auto* polygon = dynamic_cast<PolygonItem*>(added[0]);
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(polygon->isClosed());
    // The closing click adds no node of its own: the outline holds three points, and the text
    // repeats the first one to close the ring.
    EXPECT_EQ(polygon->outline()->size(), 3);
    EXPECT_EQ(polygon->toGeometry().toWkt(), "POLYGON((100 50,140 50,140 80,100 50))");
}

TEST_F(DrawOperationTest, TwoPointPolygonClosedOnItsFirstNodeIsDiscarded)
{
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    // The click lands close enough to the first node to ask for closing, but two nodes enclose no
    // area. The polygon leaves the scene and null is reported.
    mouse->click(QPointF(1, 1));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], nullptr);
    EXPECT_EQ(onlyPolygon(), nullptr);
    EXPECT_EQ(shapeCount(), 0);
}

TEST_F(DrawOperationTest, ClickNearAnotherNodeAddsNothing)
{
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    mouse->click(QPointF(47, 0));  // 7 px from the second node
    PolygonItem* polygon = onlyPolygon();
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->drawnPoints().size(), 2);
}

TEST_F(DrawOperationTest, DeleteRemovesNodesOfTheOpenPolygonNotTheSelection)
{
    bool deleteAsked = false;
    // Listens for the scene's own delete request, to show that the key is used up by the open
    // polygon.
    QObject::connect(scene.get(), &GraphicsScene::deleteSelectedItems, [&] { deleteAsked = true; });
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    mouse->click(QPointF(40, 30));
    PolygonItem* polygon = onlyPolygon();
    ASSERT_NE(polygon, nullptr);
    // Each stroke takes one node: 3 to 2, 2 to 1, and the third stroke removes the polygon itself
    // and reports null.
    strokeKey(*scene, Qt::Key_Delete);
    EXPECT_EQ(polygon->drawnPoints().size(), 2);
    strokeKey(*scene, Qt::Key_Delete);
    EXPECT_TRUE(added.empty());
    strokeKey(*scene, Qt::Key_Delete);
    EXPECT_EQ(onlyPolygon(), nullptr);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], nullptr);
    EXPECT_FALSE(deleteAsked);

    // The next click starts a new polygon.
    mouse->click(QPointF(-30, -30));
    ASSERT_NE(onlyPolygon(), nullptr);
    EXPECT_EQ(onlyPolygon()->drawnPoints().size(), 1);
}

TEST_F(DrawOperationTest, RightPressRemovesTheLastNode)
{
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    // The right button places no node at (40, 30) and takes (40, 0) away, so one of two nodes is
    // left.
    mouse->click(QPointF(40, 30), Qt::RightButton);
    ASSERT_NE(onlyPolygon(), nullptr);
    EXPECT_EQ(onlyPolygon()->drawnPoints().size(), 1);
}

TEST_F(DrawOperationTest, DoubleClickAfterThreeNodesClosesAtFourAndAnnouncesOnce)
{
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    mouse->click(QPointF(40, 30));
    // A double click: press, release, double click, release.
    mouse->click(QPointF(0, 30));
    // The click before has already placed the fourth node, so the double click adds no fifth.
    // Closing waits for the release, hence the empty `added` in between.
    mouse->doubleClick(QPointF(0, 30));
    EXPECT_TRUE(added.empty());
    mouse->release(QPointF(0, 30));
    ASSERT_EQ(added.size(), 1u);
    auto* polygon = dynamic_cast<PolygonItem*>(added[0]);
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(polygon->isClosed());
    EXPECT_EQ(polygon->outline()->size(), 4);
}

TEST_F(DrawOperationTest, DoubleClickWithTwoNodesLeavesThePolygonOpen)
{
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    // Two nodes are too few to close, so the polygon stays open for more clicks and nothing is
    // reported.
    mouse->doubleClick(QPointF(40, 0));
    mouse->release(QPointF(40, 0));
    PolygonItem* polygon = onlyPolygon();
    ASSERT_NE(polygon, nullptr);
    EXPECT_FALSE(polygon->isClosed());
    EXPECT_EQ(polygon->drawnPoints().size(), 2);
    EXPECT_TRUE(added.empty());
}

TEST_F(DrawOperationTest, ZoomedInTheCloseRadiusShrinks)
{
    drawPolygonMode();
    mouse->click(QPointF(0, 0));
    mouse->click(QPointF(40, 0));
    mouse->click(QPointF(40, 30));
    // The radii are fixed in screen pixels, so twice the scale halves them in the scene. (6, 0) is
    // 6 units away, outside 5, and becomes the fourth node. (0, 4) is outside 2.5 but within 5, so
    // the move before the click matters: it brings up the hint that the click snaps to.
    currentViewScale = 2.0;  // hint radius 5, close radius 2.5 scene units
    mouse->move(QPointF(6, 0));
    mouse->click(QPointF(6, 0));  // outside the hint: a new node
    EXPECT_TRUE(added.empty());
    mouse->move(QPointF(0, 4));
    mouse->click(QPointF(0, 4));  // inside the hint: snaps and closes
    ASSERT_EQ(added.size(), 1u);
    ASSERT_NE(added[0], nullptr);
    EXPECT_EQ(static_cast<PolygonItem*>(added[0])->outline()->size(), 4);
}

TEST_F(DrawOperationTest, EscapeDropsTheShapeBeingDrawn)
{
    mouse->press(QPointF(0, 0));
    mouse->move(QPointF(30, 30));
    // The rectangle is on the scene while it is being dragged, so Escape has an item to take away.
    EXPECT_EQ(shapeCount(), 1);
    strokeKey(*scene, Qt::Key_Escape);
    EXPECT_EQ(shapeCount(), 0);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], nullptr);
}
