/*
 * Drives the scene's select mode with simulated mouse and key events and checks what ends up
 * selected, raised, moved, signalled or shown in the picker. Shapes are given in picture pixels,
 * and their WKT stays in pixels, while the mouse works in scene coordinates whose origin is the
 * picture's centre, so positions go through scenePoint. Tests switch to SelectMode before sending
 * input, then read the shapes' flags and WKT, the rubber band of the select operation, or counters
 * fed by scene signals.
 */
#include "annotation/canvas/SelectOperation.h"
#include "tests/annotation/canvas/SceneTestSupport.h"

#include <QGraphicsRectItem>
#include <QPainter>

using namespace oxel_gui;

namespace {

// Picture 200 x 100: pixel (x, y) is scene (x - 100, y - 50).
class SelectOperationTest : public StoredShapeSceneTest
{
protected:
    void SetUp() override
    {
        StoredShapeSceneTest::SetUp();
        // The size fixes the offsets in scenePoint: half of 200 x 100 is (100, 50), so pixel (40,
        // 40) is scene (-60, -10). Another size here needs other offsets there.
        showPicture(200, 100);
    }
    static QPointF scenePoint(double px, double py) { return QPointF(px - 100, py - 50); }
};

} // namespace

TEST_F(SelectOperationTest, ClickSelectsTheShapeAndRaisesIt)
{
    RectangleItem* a = addRect(10, 10, 40, 40);
    RectangleItem* b = addRect(30, 30, 40, 40);  // overlaps a
    scene->setOperation(SelectMode);
    // Shape a spans 10 to 50 and b 30 to 70 both ways, so (40, 40) lies in both and the click has
    // to choose one.
    mouse->click(scenePoint(40, 40));
    // The first in item order under the mouse wins; the other goes down.
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    QGraphicsItem* winner = selected.first();
    QGraphicsItem* other = winner == a ? static_cast<QGraphicsItem*>(b) : a;
    EXPECT_EQ(winner->zValue(), 1);
    EXPECT_EQ(other->zValue(), 0);
    EXPECT_EQ(scene->selectOperation()->selectState(), SelectOperation::kIdle);
}

TEST_F(SelectOperationTest, BandSelectsWhatItTouchesAndReleasesWhenDraggedBack)
{
    RectangleItem* a = addRect(100, 50, 30, 30);
    scene->setOperation(SelectMode);
    // Starts 20 pixels left of and above the shape, on empty picture, so the press opens a band
    // instead of picking the shape.
    mouse->press(scenePoint(80, 30));
    EXPECT_EQ(scene->selectOperation()->selectState(), SelectOperation::kBand);
    ASSERT_NE(scene->selectOperation()->rubberBand(), nullptr);
    // The band now spans (80, 30) to (101, 51) and overlaps the shape by one pixel each way:
    // touching is enough, enclosing is not needed.
    mouse->move(scenePoint(101, 51));  // touches the corner
    EXPECT_TRUE(a->isSelected());
    // The band shrinks to 80..85 by 30..35 and no longer reaches x = 100. The selection follows
    // the band on each move, so the shape is let go again.
    mouse->move(scenePoint(85, 35));  // clear of the corner handle too
    EXPECT_FALSE(a->isSelected());
    mouse->move(scenePoint(105, 55));
    mouse->release(scenePoint(105, 55));
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(scene->selectOperation()->rubberBand(), nullptr);
}

TEST_F(SelectOperationTest, BandLeavingThePictureDisappearsKeepingTheSelection)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    scene->setOperation(SelectMode);
    mouse->press(scenePoint(5, 5));
    mouse->move(scenePoint(15, 15));
    ASSERT_TRUE(a->isSelected());
    // This is pixel (-50, -30). Unlike dragging back inside the picture, leaving it ends the band
    // and freezes the selection as it was, with no release needed.
    mouse->move(QPointF(-150, -80));  // off the picture
    EXPECT_EQ(scene->selectOperation()->rubberBand(), nullptr);
    EXPECT_TRUE(a->isSelected());
}

TEST_F(SelectOperationTest, CtrlPressOnEmptyPictureKeepsTheSelection)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    RectangleItem* b = addRect(60, 10, 20, 20);
    scene->setOperation(SelectMode);
    mouse->click(scenePoint(20, 20));
    // With Ctrl the click adds b to the selection; a stays selected.
    mouse->click(scenePoint(70, 20), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    // Pixel (150, 80) is clear of both shapes, which end at x = 80 and y = 30. With Ctrl held, no
    // band starts here.
    mouse->press(scenePoint(150, 80), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(scene->selectOperation()->rubberBand(), nullptr);
    mouse->release(scenePoint(150, 80), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    // Without Ctrl the empty picture clears it.
    mouse->click(scenePoint(150, 80));
    EXPECT_TRUE(scene->selectedItems().isEmpty());
}

TEST_F(SelectOperationTest, FixedShapesAreNeitherPickedNorBanded)
{
    scene->drawChecked(true, DrawWholeImage);
    RectangleItem* whole = scene->wholeImageItem();
    ASSERT_NE(whole, nullptr);
    scene->setOperation(SelectMode);
    // The drag crosses nearly the whole picture, so it tests the press and the band against the
    // fixed item at once.
    mouse->drag(scenePoint(5, 5), scenePoint(190, 90));
    EXPECT_FALSE(whole->isSelected());
    EXPECT_FALSE(whole->flags() & QGraphicsItem::ItemIsMovable);
}

TEST_F(SelectOperationTest, ArrowKeysMoveEverySelectedShapeByOnePixelWithOneSignal)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    RectangleItem* b = addRect(60, 10, 20, 20);
    scene->setOperation(SelectMode);
    a->setSelected(true);
    b->setSelected(true);
    std::vector<std::map<std::string, std::string>> changes;
    QObject::connect(scene.get(), &GraphicsScene::itemWktChange,
                     [&](QList<QGraphicsItem*> items, std::map<std::string, std::string> old) {
                         EXPECT_EQ(items.size(), 2);
                         changes.push_back(old);
                     });
    // Taken before the key is sent, because the signal carries the WKT each shape had before the
    // move, keyed by its roiKey.
    const std::string aBefore = wktOf(a);
    sendKey(*scene, QEvent::KeyPress, Qt::Key_Right);
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0].size(), 2u);
    EXPECT_EQ(changes[0][a->roiKey()], aBefore);
    EXPECT_EQ(wktOf(a), "POLYGON((11 10,31 10,31 30,11 30,11 10))");
    EXPECT_EQ(wktOf(b), "POLYGON((61 10,81 10,81 30,61 30,61 10))");

    // The rows build on each other: from (11, 10) after the Right key, Down gives (11, 11), Left
    // (10, 11) and Up (10, 10). Reordering them changes the expected outlines.
    const struct { int key; const char* wkt; } table[] = {
        {Qt::Key_Down, "POLYGON((11 11,31 11,31 31,11 31,11 11))"},
        {Qt::Key_Left, "POLYGON((10 11,30 11,30 31,10 31,10 11))"},
        {Qt::Key_Up, "POLYGON((10 10,30 10,30 30,10 30,10 10))"},
    };
    for (const auto& row : table) {
        sendKey(*scene, QEvent::KeyPress, row.key);
        EXPECT_EQ(wktOf(a), row.wkt) << row.key;
    }
    // Right and the three table keys make four signals, not eight: both shapes share one signal
    // per key.
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(SelectOperationTest, DraggingASelectedShapeCommitsItOnRelease)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    scene->setOperation(SelectMode);
    int changes = 0;
    QObject::connect(scene.get(), &GraphicsScene::itemWktChange,
                     [&](QList<QGraphicsItem*>, std::map<std::string, std::string>) { ++changes; });
    mouse->click(scenePoint(20, 20));
    ASSERT_TRUE(a->isSelected());
    // The mouse travels (+10, +5), so x 10..30 becomes 20..40 and y 10..30 becomes 15..35. The
    // click before it must not count as a change.
    mouse->drag(scenePoint(20, 20), scenePoint(30, 25));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(wktOf(a), "POLYGON((20 15,40 15,40 35,20 35,20 15))");
}

TEST_F(SelectOperationTest, RightClickOpensThePickerForTheShapeOrTheWholeImage)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    scene->drawChecked(true, DrawWholeImage);
    scene->setOperation(SelectMode);
    // The point lies in both a and the whole-image item; the drawn shape takes precedence.
    mouse->click(scenePoint(20, 20), Qt::RightButton);
    ASSERT_EQ(picker->items.size(), 1u);
    EXPECT_EQ(picker->items[0], a);
    EXPECT_EQ(picker->imageIds[0], imageId);
    EXPECT_TRUE(a->isSelected());
    mouse->click(scenePoint(150, 80), Qt::RightButton);
    ASSERT_EQ(picker->items.size(), 2u);
    EXPECT_EQ(picker->items[1], scene->wholeImageItem());
}

TEST_F(SelectOperationTest, SelectAgainOnlyHidesThePicker)
{
    scene->setOperation(SelectMode);
    picker->show();
    scene->setOperation(SelectMode);
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(scene->currentOperation(), SelectMode);
}

TEST_F(SelectOperationTest, DeleteWithSelectionAsksTheScreen)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    scene->setOperation(SelectMode);
    int asked = 0;
    QObject::connect(scene.get(), &GraphicsScene::deleteSelectedItems, [&] { ++asked; });
    // With nothing selected the key raises no signal, so the first check must come before
    // setSelected.
    strokeKey(*scene, Qt::Key_Delete);
    EXPECT_EQ(asked, 0);
    a->setSelected(true);
    strokeKey(*scene, Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
}

TEST_F(SelectOperationTest, PressOnASelectedPolygonsHandleStartsTheResize)
{
    PolygonItem* polygon = addPolygon("POLYGON((40 20,80 20,60 60,40 20))");
    scene->setOperation(SelectMode);
    polygon->setSelected(true);
    // Painting lays the handles out.
    QImage canvas(200, 100, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    scene->render(&painter);
    painter.end();
    // The triangle's bounding box is 40..80 by 20..60, and at its bottom-left corner (40, 60) the
    // outline is 20 pixels away. A press there resizes only if handles are tested before the
    // outline.
    const QRectF handle = polygon->bottomLeftBox;  // outside the triangle
    ASSERT_FALSE(handle.isEmpty());
    const QPointF p = polygon->mapToScene(handle.center());
    mouse->press(p);
    EXPECT_TRUE(polygon->isSelected());
    EXPECT_EQ(polygon->zValue(), 1);
    EXPECT_TRUE(polygon->isResizing());
    mouse->move(p + QPointF(-10, 10));
    mouse->release(p + QPointF(-10, 10));
    EXPECT_FALSE(polygon->isResizing());
    EXPECT_NE(wktOf(polygon), "POLYGON((40 20,80 20,60 60,40 20))");
}
