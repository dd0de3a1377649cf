/*
 * Checks RectangleItem and the two copied item types: reading rows, locking, resizing by a corner,
 * and staying inside the picture. A box is held relative to the picture's centre and must keep a
 * positive size, whichever way a corner is dragged. The scene position is separate from the box,
 * so pixelRect is the box plus the position plus half the picture size. The tests build items
 * straight from records and store none of them.
 */
#include "annotation/canvas/CopiedPolygonItem.h"
#include "annotation/canvas/CopiedRectangleItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"

#include <QSignalSpy>

using namespace oxel_gui;

namespace {

GeometryRecord rectRow(const std::string& wkt)
{
    // The points of the ring may start at any corner; the item reduces them to a box.
    return GeometryRecord(0, "", "RECTANGLE", wkt, 0);
}

} // namespace

class RectangleItemTest : public CanvasStoreTest
{
};

TEST_F(RectangleItemTest, WholeImageRectangleIsLockedAndFixed)
{
    PictureScene ps(100, 50);
    // The last argument marks the row as the whole image; it locks the item and takes away moving
    // and selecting.
    auto* whole = new RectangleItem(&ps.scene, rectRow("POLYGON((0 0,100 0,100 50,0 50,0 0))"), true);
    EXPECT_TRUE(whole->isLocked());
    EXPECT_TRUE(whole->wholeImageRoi());
    EXPECT_FALSE(whole->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_FALSE(whole->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(whole->rect(), QRectF(-50, -25, 100, 50));

    auto* plain = new RectangleItem(&ps.scene, rectRow("POLYGON((0 0,10 0,10 5,0 5,0 0))"), false);
    EXPECT_FALSE(plain->isLocked());
    EXPECT_TRUE(plain->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(plain->flags() & QGraphicsItem::ItemIsSelectable);
    // Qt reports position changes to an item only with this flag, and keeping a dragged box inside
    // the picture depends on that report.
    EXPECT_TRUE(plain->flags() & QGraphicsItem::ItemSendsGeometryChanges);
}

TEST_F(RectangleItemTest, RowInAnyCornerOrderReadsNormalised)
{
    PictureScene ps(100, 50);
    // Starts at the bottom-right corner: still the same box.
    auto* rect = new RectangleItem(&ps.scene, rectRow("POLYGON((60 30,40 30,40 20,60 20,60 30))"), false);
    EXPECT_EQ(rect->pixelRect(), QRectF(40, 20, 20, 10));
    // Written back, the ring starts at the top-left corner and goes on to the top-right, whatever
    // the order in the row was.
    EXPECT_EQ(rect->toGeometry().toWkt(), "POLYGON((40 20,60 20,60 30,40 30,40 20))");
    rect->setWkt("POLYGON((1 2,5 2,5 9,1 9,1 2))");
    EXPECT_EQ(rect->pixelRect(), QRectF(1, 2, 4, 7));
    EXPECT_EQ(rect->pos(), QPointF(0, 0));
}

TEST_F(RectangleItemTest, CopyCoversTheSameSceneArea)
{
    PictureScene ps(200, 200);
    auto* source = new RectangleItem(&ps.scene, rectRow("POLYGON((100 100,150 100,150 130,100 130,100 100))"), false);
    // The offset is folded into the copy: the source box (0, 0, 50, 30) moved by (20, 10) becomes
    // the box (20, 10, 50, 30) at position (0, 0).
    source->setPos(20, 10);
    source->setColor(QColor(1, 2, 3, 128));
    source->setRoiKey("k");
    RectangleItem copy(&ps.scene, *source);
    EXPECT_EQ(copy.rect(), QRectF(20, 10, 50, 30));
    EXPECT_EQ(copy.pos(), QPointF(0, 0));
    EXPECT_EQ(copy.color(), QColor(1, 2, 3, 128));
    // The copy has no key, so it does not stand for the source's stored ROI.
    EXPECT_EQ(copy.roiKey(), "");
    EXPECT_FALSE(copy.isLocked());
    EXPECT_FALSE(copy.flags() & QGraphicsItem::ItemIsSelectable);
    // The copy is a local object, and a QGraphicsScene deletes the items it still holds, so it is
    // taken out first.
    ps.scene.removeItem(&copy);
}

// Dragging a corner past the opposite edge turns the box over; it stays a
// valid box of positive size, the opposite edge where it was.
TEST_F(RectangleItemTest, ResizePastTheOppositeEdgeStaysNormalised)
{
    PictureScene ps(400, 400);
    struct Case
    {
        QPointF from, to;
        QRectF expected;
    };
    // Start box (0, 0, 50, 30) each time.
    const Case cases[] = {
        {QPointF(50, 30), QPointF(80, 60), QRectF(0, 0, 80, 60)},      // bottom-right grows
        {QPointF(50, 30), QPointF(0.4, 30), QRectF(0, 0, 1, 30)},      // within 0.4: width 1
        {QPointF(50, 30), QPointF(-0.4, 30), QRectF(-1, 0, 1, 30)},    // 0.4 past: width 1 on the left
        {QPointF(50, 30), QPointF(-20, -10), QRectF(-20, -10, 20, 10)},  // past both edges
        {QPointF(0, 0), QPointF(70, 45), QRectF(50, 30, 20, 15)},      // top-left past bottom-right
        {QPointF(50, 0), QPointF(-5, 40), QRectF(-5, 30, 5, 10)},      // top-right past bottom-left
        {QPointF(0, 30), QPointF(60, 0.5), QRectF(50, 0, 10, 1)},      // bottom-left past, onto the top edge
        {QPointF(25, 30), QPointF(90, 90), QRectF(0, 0, 50, 30)},      // level with the centre: nothing
    };
    for (const Case& c : cases) {
        // Each case gets a fresh item, because resize changes the box and the expected values
        // count from (0, 0, 50, 30).
        auto* rect = new RectangleItem(&ps.scene, rectRow("POLYGON((200 200,250 200,250 230,200 230,200 200))"), false);
        // An edge dragged closer than 1 to the fixed one leaves a size of 1, on the side the mouse
        // is on: x 0.4 gives 0 to 1, x -0.4 gives -1 to 0.
        rect->resize(c.from, c.to);
        EXPECT_EQ(rect->rect(), c.expected) << c.to.x() << "," << c.to.y();
        EXPECT_GT(rect->rect().width(), 0);
        EXPECT_GT(rect->rect().height(), 0);
        // The ring must also come out in order after a turn-over; a negative width would swap the
        // first two points.
        const auto g = rect->toGeometry();
        ASSERT_EQ(g.points.size(), 4u);
        EXPECT_LT(g.points[0].x, g.points[1].x);  // top-left, top-right, ...
        EXPECT_LT(g.points[1].y, g.points[2].y);
        delete rect;
    }
}

TEST_F(RectangleItemTest, ResizeKeepsWorkingAfterTheBoxTurnedOver)
{
    PictureScene ps(400, 400);
    auto* rect = new RectangleItem(&ps.scene, rectRow("POLYGON((200 200,250 200,250 230,200 230,200 200))"), false);
    // One drag in steps, as the handle reports it: the dragged corner keeps
    // following the mouse and the left edge stays put.
    QPointF last(50, 30);
    for (const QPointF& to : {QPointF(20, 30), QPointF(-10, 30), QPointF(-40, 50)}) {
        // The second step turns the box over to (-10, 0, 10, 30). The third starts at x -10, left
        // of the centre -5, so it drags the left edge and the edge at 0 becomes the fixed one.
        rect->resize(last, to);
        last = to;
    }
    EXPECT_EQ(rect->rect(), QRectF(-40, 0, 40, 50));
}

TEST_F(RectangleItemTest, DraggedPastThePictureEdgeIsShiftedBackInside)
{
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, rectRow("POLYGON((70 10,90 10,90 20,70 20,70 10))"), false);
    rect->setPos(13, 0);  // right edge 3 pixels past the picture
    EXPECT_EQ(rect->pos(), QPointF(13, 0));
    // The box gives way, not the position: its left edge goes from 20 to 17, and 17 + 13 + 50 is
    // pixel 80.
    EXPECT_EQ(rect->rect(), QRectF(17, -15, 20, 10));
    EXPECT_EQ(rect->pixelRect(), QRectF(80, 10, 20, 10));
    rect->setPos(-100, -40);  // past the left and the top edge
    EXPECT_EQ(rect->pixelRect(), QRectF(0, 0, 20, 10));
    // Without a picture nothing is shifted.
    PictureScene none(0, 0);
    auto* loose = new RectangleItem(&none.scene, rectRow("POLYGON((70 10,90 10,90 20,70 20,70 10))"), false);
    // A picture of size 0 has no edges to keep to and no centre offset, so the box keeps the row's
    // own numbers.
    loose->setPos(500, 0);
    EXPECT_EQ(loose->rect(), QRectF(70, 10, 20, 10));
}

TEST_F(RectangleItemTest, RemovedFromSceneAnswersAnEmptyPolygon)
{
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, rectRow("POLYGON((70 10,90 10,90 20,70 20,70 10))"), false);
    // removeItem hands ownership to the caller, hence the delete at the end of the test.
    ps.scene.removeItem(rect);
    DebugLines debug;
    // Pixel coordinates need the scene's picture, so without a scene the item warns and answers a
    // polygon with no points.
    const auto g = rect->toGeometry();
    EXPECT_TRUE(g.points.empty());
    EXPECT_EQ(g.type, GeometryHelper::kPolygon);
    EXPECT_TRUE(debug.contains("Warning: Item has been removed from scene!"));
    delete rect;
}

TEST_F(RectangleItemTest, CopiesStayInsideAndOutOfTheSelection)
{
    PictureScene ps(200, 100);
    auto* rect = new RectangleItem(&ps.scene, rectRow("POLYGON((10 10,50 10,50 30,10 30,10 10))"), false);
    auto* poly = new PolygonItem(&ps.scene, GeometryRecord(0, "", "poly", "POLYGON((100 50,140 50,120 90,100 50))", 0), false);
    auto* rectCopy = new CopiedRectangleItem(&ps.scene, *rect);
    auto* polyCopy = new CopiedPolygonItem(&ps.scene, *poly);

    // Centre 10 pixels beyond the left edge: the box starts at pixel 0.
    rectCopy->moveCenterTo(QPointF(-100 - 10, 0));
    EXPECT_EQ(rectCopy->pixelRect().left(), 0);
    polyCopy->moveCenterTo(QPointF(-100 - 10, 0));
    EXPECT_EQ(polyCopy->pixelBoundingRect().left(), 0);
    polyCopy->moveCenterTo(QPointF(0, 0));
    // Scene (0, 0) is pixel (100, 50), and half of the 40 x 40 bounds goes off on both axes.
    EXPECT_EQ(polyCopy->pixelBoundingRect(), QRectF(80, 30, 40, 40));

    ps.scene.selectAllShapes();
    const QList<QGraphicsItem*> selected = ps.scene.selectedItems();
    EXPECT_FALSE(selected.contains(rectCopy));
    EXPECT_FALSE(selected.contains(polyCopy));
    EXPECT_EQ(rectCopy->type(), QGraphicsItem::UserType + 1);
}

TEST_F(RectangleItemTest, PolygonCopyWithoutPictureIsNotShifted)
{
    PictureScene ps(200, 100);
    auto* poly = new PolygonItem(&ps.scene, GeometryRecord(0, "", "poly", "POLYGON((100 50,140 50,120 90,100 50))", 0), false);
    auto* copy = new CopiedPolygonItem(&ps.scene, *poly);
    ps.picture->setPixmap(QPixmap());  // the image is being switched
    DebugLines debug;
    // With the picture shown, whose left edge is at scene x -100, a centre at -500 would be pulled
    // back. With an empty pixmap the copy goes exactly where it is told.
    copy->moveCenterTo(QPointF(-500, 0));
    EXPECT_TRUE(debug.contains("switching images"));
    EXPECT_EQ(copy->outline()->boundingRect().center(), QPointF(-500, 0));
}
