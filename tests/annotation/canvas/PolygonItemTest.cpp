/*
 * Checks PolygonItem directly, without the annotation scene's operations: drawing point by point,
 * picking and inserting nodes, deleting them, resizing by a handle and staying inside the picture.
 * Rows give pixel coordinates, while the item's outline is relative to the picture's centre, so
 * pixel (200, 200) of a 400 x 400 picture is item (0, 0). Tolerances are divided by the global
 * currentViewScale, which the scale tests set before they build an item. EditScene stands in where
 * a test needs to hear node selection and node commands.
 */
#include "annotation/canvas/IPolygonEditScene.h"
#include "annotation/canvas/PolygonItem.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <vector>

using namespace oxel_gui;

namespace {

// A scene that hears what the polygon tells the annotation scene.
class EditScene : public wxBaseGraphicsScene, public IPolygonEditScene
{
public:
    void emitEnableNodeDeleteButton(bool enable) override { deleteButton.push_back(enable); }
    // Keeps the item together with the text from before the edit, so a test can check that a
    // command names the right polygon and can restore it.
    void emitPolygonNodeCommand(IShape* item, std::string oldWkt) override
    {
        commands.push_back({item, oldWkt});
    }
    std::vector<bool> deleteButton;
    std::vector<std::pair<IShape*, std::string>> commands;
};

GeometryRecord polyRow(const std::string& wkt)
{
    // Builds the record in memory only; a test that needs database rows calls createRoi on the
    // item afterwards.
    return GeometryRecord(0, "", "poly", wkt, 0);
}

} // namespace

class PolygonItemTest : public CanvasStoreTest
{
};

// The draw tolerances are screen pixels: at 200 % the same screen distance
// is half as many scene units.
TEST_F(PolygonItemTest, DrawingTolerancesFollowTheViewScale)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // At scale 2 the limits halve: 8 becomes 4 and 5 becomes 2.5. So 3.95 from the last point
        // is refused, 3 from the first is a new point, and 2.45 from the first closes the polygon.
        currentViewScale = scale;
        PictureScene ps(200, 200);
        auto* poly = new PolygonItem(&ps.scene);
        ASSERT_TRUE(poly->addPoint(QPointF(0, 0)));
        ASSERT_TRUE(poly->addPoint(QPointF(50, 0)));
        // Within 8/s of the second point: refused.
        EXPECT_FALSE(poly->addPoint(QPointF(50, 7.9 / scale)));
        // Between 5/s and 8/s of the first point: a new point.
        EXPECT_TRUE(poly->addPoint(QPointF(0, 6 / scale)));
        EXPECT_EQ(poly->drawnPoints().size(), 3);
        EXPECT_FALSE(poly->isClosed());
        // Within 5/s of the first point: closes, nothing added.
        EXPECT_TRUE(poly->addPoint(QPointF(4.9 / scale, 0)));
        EXPECT_TRUE(poly->isClosed());
        EXPECT_EQ(poly->outline()->size(), 3);
        EXPECT_TRUE(poly->flags() & QGraphicsItem::ItemIsSelectable);
        EXPECT_TRUE(poly->flags() & QGraphicsItem::ItemIsMovable);
    }
}

TEST_F(PolygonItemTest, ClosingFinishingAndStepsBack)
{
    PictureScene ps(200, 200);
    auto* one = new PolygonItem(&ps.scene);
    ASSERT_TRUE(one->addPoint(QPointF(10, 10)));
    // The first point is also the last one here. At a distance of 2 both tolerances apply, and
    // closing wins over refusing the point.
    EXPECT_TRUE(one->addPoint(QPointF(12, 10)));  // second click near the first closes
    EXPECT_TRUE(one->isClosed());

    auto* two = new PolygonItem(&ps.scene);
    two->addPoint(QPointF(0, 0));
    two->addPoint(QPointF(40, 0));
    // Two points do not make a polygon, so finishing is refused and the points stay for the steps
    // back below.
    EXPECT_FALSE(two->finishDrawing());
    // The result tells whether a point is left after the removal: true from two to one, false from
    // one to none, and false again on an empty outline.
    EXPECT_TRUE(two->removeLastPoint());
    EXPECT_FALSE(two->removeLastPoint());  // one point: none left
    EXPECT_TRUE(two->drawnPoints().isEmpty());
    EXPECT_TRUE(two->outline()->isEmpty());
    EXPECT_FALSE(two->removeLastPoint());
    // With no points left firstPoint may still be called and answers (0, 0).
    EXPECT_EQ(two->firstPoint(), QPointF(0, 0));

    auto* three = new PolygonItem(&ps.scene);
    for (const QPointF& p : {QPointF(0, 0), QPointF(40, 0), QPointF(20, 30)})
        three->addPoint(p);
    EXPECT_TRUE(three->finishDrawing());
    EXPECT_TRUE(three->isClosed());
}

TEST_F(PolygonItemTest, NodePickingAndEdgeInsertionAtTwoScales)
{
    for (const double scale : {1.0, 4.0}) {
        SCOPED_TRACE(scale);
        currentViewScale = scale;
        PictureScene ps(400, 400);
        auto* poly = new PolygonItem(&ps.scene, polyRow("POLYGON((200 200,300 200,300 300,200 300,200 200))"), false);
        // Moves the item away from the scene origin, so a method that mixes up scene and item
        // coordinates fails below.
        poly->setPos(10, 0);
        const double h = 6 / scale;
        int index = 99;
        // Node 1 is at item (100, 0), scene (110, 0).
        EXPECT_NE(poly->nodeAt(QPointF(110 + 0.9 * h, 0.9 * h), &index), nullptr);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(poly->nodeAt(QPointF(110 + 1.1 * h, 0), &index), nullptr);
        // A miss overwrites the index with -1; the start value 99 would show if it were left
        // untouched.
        EXPECT_EQ(index, -1);

        // A click on edge 0-1 at item y = 0 inserts the foot of the perpendicular.
        EXPECT_TRUE(poly->insertNodeOnEdge(QPointF(60, 0)));
        ASSERT_EQ(poly->outline()->size(), 5);
        EXPECT_EQ(poly->outline()->at(1), QPointF(50, 0));
        // Beside edge 3-4 (item y = 100): the detour |PA| + |PB| - |AB| is
        // 7.1 at 17 units off and 4.4 at 13 (limit 6 at 100 %); 2.1 at 9 and
        // 0.95 at 6 (limit 1.5 at 400 %).
        EXPECT_FALSE(poly->insertNodeOnEdge(QPointF(35, 100 + (scale == 1.0 ? 17 : 9))));
        EXPECT_EQ(poly->outline()->size(), 5);
        EXPECT_TRUE(poly->insertNodeOnEdge(QPointF(35, 100 + (scale == 1.0 ? 13 : 6))));
        EXPECT_EQ(poly->outline()->size(), 6);
    }
}

TEST_F(PolygonItemTest, SelectedNodesShiftAfterAnInsertedNode)
{
    EditScene scene;
    addPicture(scene, 400, 400, Qt::gray);
    auto* poly = new PolygonItem(&scene, polyRow("POLYGON((100 100,200 100,300 100,300 200,200 200,100 200,100 100))"), false);
    // Nodes 3 and 5 are (100, 0) and (-100, 0) in item coordinates; both come after the edge that
    // gets the new node.
    poly->toggleNodeSelection(3);
    poly->toggleNodeSelection(5);
    EXPECT_EQ(scene.deleteButton, std::vector<bool>({true, true}));
    // Edge 2-3 runs from item (100, -100) to (100, 0).
    ASSERT_TRUE(poly->insertNodeOnEdge(QPointF(100, -50)));
    EXPECT_EQ(poly->outline()->at(3), QPointF(100, -50));
    // The new node takes index 3, so selected indices from 3 up move by one: 3 to 4 and 5 to 6.
    // Without the shift the selection would point at other corners.
    EXPECT_EQ(poly->selectedNodes(), std::set<int>({4, 6}));
    poly->toggleNodeSelection(4);
    poly->toggleNodeSelection(6);
    EXPECT_EQ(scene.deleteButton.back(), false);
    EXPECT_TRUE(poly->selectedNodes().empty());
}

TEST_F(PolygonItemTest, DeletingNodesStoresAndReportsUnlessTwoOrFewerRemain)
{
    addImageAndComponent();
    EditScene scene;
    addPicture(scene, 100, 100, Qt::gray);
    auto* poly = new PolygonItem(&scene, polyRow("POLYGON((10 10,90 10,90 90,50 95,10 90,10 10))"), false);
    // The ROI must be stored first, because the test compares the command's old text with the row
    // as createRoi wrote it.
    ASSERT_FALSE(poly->createRoi(groupId, imageId, false, false, stateId).empty());
    const std::string stored = text("SELECT wkt FROM geometries");

    poly->toggleNodeSelection(3);
    poly->deleteSelectedNodes();
    EXPECT_EQ(poly->outline()->size(), 4);
    ASSERT_EQ(scene.commands.size(), 1u);
    EXPECT_EQ(scene.commands[0].first, poly);
    EXPECT_EQ(scene.commands[0].second, stored);
    EXPECT_EQ(text("SELECT wkt FROM geometries"), "POLYGON((10 10,90 10,90 90,10 90,10 10))");

    // The indices refer to the four nodes that are left. The earlier deletion must have emptied
    // the selection: a leftover index 3 would take a third node away and leave one.
    poly->toggleNodeSelection(0);
    poly->toggleNodeSelection(1);
    // The outline itself shrinks to two points, but the row keeps the last valid polygon; removing
    // the ROI is left to the caller.
    poly->deleteSelectedNodes();
    EXPECT_EQ(poly->outline()->size(), 2);
    EXPECT_EQ(scene.commands.size(), 1u);  // nothing stored, no command
    EXPECT_EQ(text("SELECT wkt FROM geometries"), "POLYGON((10 10,90 10,90 90,10 90,10 10))");
    EXPECT_EQ(scene.deleteButton.back(), false);
}

TEST_F(PolygonItemTest, NodeSelectionOnAnotherSceneWritesInvalidScene)
{
    PictureScene ps(100, 100);
    auto* poly = new PolygonItem(&ps.scene, polyRow("POLYGON((10 10,90 10,90 90,10 10))"), false);
    DebugLines debug;
    poly->toggleNodeSelection(0);
    EXPECT_TRUE(debug.contains("Invalid scene"));
    // The selection changes even though the scene cannot be told about it.
    EXPECT_EQ(poly->selectedNodes(), std::set<int>({0}));
}

TEST_F(PolygonItemTest, ResizeScalesAboutTheFixedCornerAndMirrorsPastIt)
{
    PictureScene ps(400, 400);
    auto* poly = new PolygonItem(&ps.scene, polyRow("POLYGON((200 200,300 200,250 300,200 200))"), false);
    // Item outline (0,0) (100,0) (50,100); bounds (0,0)-(100,100).
    poly->resize(QPointF(100, 100), QPointF(150, 200));  // bottom-right handle
    EXPECT_EQ(poly->outline()->boundingRect(), QRectF(0, 0, 150, 200));
    EXPECT_EQ(poly->outline()->at(2), QPointF(75, 200));

    // Exactly level with the centre: nothing.
    const QPolygonF before = *poly->outline();
    // The first argument picks the dragged corner by its side of the centre. The bounds are now
    // 150 wide with centre x 75, so x names no side and the whole call is dropped, y included.
    poly->resize(QPointF(75, 10), QPointF(500, 500));
    EXPECT_EQ(*poly->outline(), before);

    // Top-left dragged past the bottom-right corner: mirrored, fixed corner kept.
    poly->resize(QPointF(0, 0), QPointF(180, 230));
    EXPECT_EQ(poly->outline()->boundingRect(), QRectF(150, 200, 30, 30));
    EXPECT_EQ(poly->outline()->at(0), QPointF(180, 230));  // the dragged corner lands on `to`
}

TEST_F(PolygonItemTest, DraggedPastThePictureEdgeTheOutlineIsShiftedBack)
{
    PictureScene ps(100, 50);
    auto* poly = new PolygonItem(&ps.scene, polyRow("POLYGON((60 10,90 10,75 40,60 10))"), false);
    // The position is kept and the outline moves by -7 instead, so outline and position together
    // end at pixel 100.
    poly->setPos(17, 0);  // right edge at pixel 107
    EXPECT_EQ(poly->pos(), QPointF(17, 0));
    EXPECT_EQ(poly->pixelBoundingRect(), QRectF(70, 10, 30, 30));
    // The earlier shift stays in the outline: 60 - 7 - 80 gives the -27, which is then made up by
    // moving the outline 27 to the right.
    poly->setPos(-80, -30);  // left at pixel -27, top at -20
    EXPECT_EQ(poly->pixelBoundingRect(), QRectF(0, 0, 30, 30));
    EXPECT_EQ(poly->pos(), QPointF(-80, -30));
}

TEST_F(PolygonItemTest, OddPictureKeepsItsLastColumnReachable)
{
    PictureScene ps(101, 51);
    auto* poly = new PolygonItem(&ps.scene, polyRow("POLYGON((71 1,101 1,86 51,71 1))"), false);
    // The move would put the right edge at 102, so it comes back by one. A limit rounded down to
    // twice the half width, 2 x 50 = 100, would give a left edge of 70.
    poly->setPos(1, 0);
    // Right edge at pixel 101 is the picture's edge: stays.
    EXPECT_EQ(poly->pixelBoundingRect(), QRectF(71, 1, 30, 50));
    poly->setPos(3, 2);
    EXPECT_EQ(poly->pixelBoundingRect(), QRectF(71, 1, 30, 50));
}

TEST_F(PolygonItemTest, LockedPolygonIgnoresTheMouse)
{
    PictureScene ps(200, 200);
    auto* poly = new PolygonItem(&ps.scene, polyRow("POLYGON((50 50,150 50,100 150,50 50))"), true);
    EXPECT_TRUE(poly->isLocked());
    EXPECT_FALSE(poly->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(poly->flags() & QGraphicsItem::ItemIsMovable);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    // Pixel (100, 80), well inside the triangle, so the press is ignored because of the lock and
    // not because it misses.
    press.setScenePos(QPointF(0, -20));
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    QApplication::sendEvent(&ps.scene, &press);
    EXPECT_FALSE(poly->isSelected());
    EXPECT_EQ(ps.scene.mouseGrabberItem(), nullptr);
}

TEST_F(PolygonItemTest, SelectedHandleDragResizes)
{
    PictureScene ps(400, 400);
    auto* poly = new PolygonItem(&ps.scene, polyRow("POLYGON((150 150,250 150,250 250,150 250,150 150))"), false);
    poly->setSelected(true);
    QImage canvas(400, 400, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    painter.translate(200, 200);
    // The handles have no place until the selected item has been painted once; without this call
    // the press below would find none.
    poly->paint(&painter, nullptr);  // lays out the handles
    painter.end();
    // The bottom-right handle is the 10 x 10 square just outside the corner (50, 50).
    EXPECT_EQ(poly->boxes().at(3), QRectF(50, 50, 10, 10));

    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    // The middle of the handle, 5 units outside the corner on both axes.
    press.setScenePos(QPointF(55, 55));
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    QApplication::sendEvent(&ps.scene, &press);
    EXPECT_TRUE(poly->isResizing());
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setScenePos(QPointF(105, 80));
    move.setButtons(Qt::LeftButton);
    QApplication::sendEvent(&ps.scene, &move);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(QPointF(105, 80));
    release.setButton(Qt::LeftButton);
    QApplication::sendEvent(&ps.scene, &release);
    EXPECT_FALSE(poly->isResizing());
    // The corner lands on the mouse point (105, 80) while (-50, -50) stays: 105 + 50 = 155 and 80
    // + 50 = 130. The 5 units between press point and corner are not carried along.
    EXPECT_EQ(poly->outline()->boundingRect(), QRectF(-50, -50, 155, 130));
}
