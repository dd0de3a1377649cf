/*
 * These tests cover the scene and its view beyond drawing itself: changes of mode, the whole-image
 * ROI, removal of shapes, pop-ups, coordinates, scrolling and zoom. Most use shapes stored with a
 * ROI row, so they can check the scene, the ROI list and the tables after one call. Signals are
 * caught in local counters and vectors, connected before the action under test. Two tests build
 * the scene by hand without pop-up factories, because there the order in which scene, view and
 * parent widget are destroyed is what matters.
 */
#include "annotation/canvas/CopyOperation.h"
#include "annotation/canvas/DrawOperation.h"
#include "tests/annotation/canvas/SceneTestSupport.h"

#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

using namespace oxel_gui;

namespace {

// The picture is 200 x 100, so a stored pixel minus (100, 50) is its scene point.
class GraphicsSceneTest : public StoredShapeSceneTest
{
protected:
    void SetUp() override
    {
        StoredShapeSceneTest::SetUp();
        showPicture(200, 100);
    }
};

} // namespace

TEST_F(GraphicsSceneTest, StartsDrawingRectangles)
{
    EXPECT_EQ(scene->currentOperation(), DrawMode);
    // Code 1 is the rectangle; the polygon has code 2.
    EXPECT_EQ(scene->drawShape(), 1);
    EXPECT_EQ(scene->drawOperation()->shape(), DrawOperation::kRectangle);
    EXPECT_EQ(scene->roiStateSelectionDialog(), picker);
    EXPECT_EQ(scene->roiInfoDialog(), info);
}

TEST_F(GraphicsSceneTest, WholeImageCreatedTwiceGivesOneRectangle)
{
    std::vector<bool> set;
    QObject::connect(scene.get(), &GraphicsScene::wholeImageRoiSet,
                     [&](bool on) { set.push_back(on); });
    scene->drawChecked(true, DrawWholeImage);
    // The second request finds the rectangle in place: it adds no item, reports nothing to `added`
    // and sends no second signal.
    scene->drawChecked(true, DrawWholeImage);
    EXPECT_EQ(shapeCount(), 1);
    ASSERT_EQ(added.size(), 1u);
    RectangleItem* whole = scene->wholeImageItem();
    ASSERT_EQ(added[0], whole);
    EXPECT_TRUE(whole->wholeImageRoi());
    EXPECT_TRUE(whole->isLocked());
    EXPECT_EQ(whole->toGeometry().toWkt(), "POLYGON((0 0,200 0,200 100,0 100,0 0))");
    EXPECT_EQ(set, (std::vector<bool>{true}));
}

TEST_F(GraphicsSceneTest, RemovingTheWholeImageRoiResetsTheView)
{
    scene->drawChecked(true, DrawWholeImage);
    RectangleItem* whole = scene->wholeImageItem();
    // Stores the ROI together with a state link. That link is what makes the conditional removal
    // below leave the item alone.
    ASSERT_FALSE(whole->createRoi(groupId, imageId, true, true, stateId).empty());
    // The pointer turns null when the object is destroyed, so the test can see that the shape was
    // freed without touching `whole` again.
    const QPointer<QObject> carrier = whole->shapeObject();
    std::vector<bool> set;
    int reset = 0;
    int deleted = 0;
    QObject::connect(scene.get(), &GraphicsScene::wholeImageRoiSet,
                     [&](bool on) { set.push_back(on); });
    QObject::connect(scene.get(), &GraphicsScene::resetView, [&] { ++reset; });
    QObject::connect(scene.get(), &GraphicsScene::signalWholeImageDeleted, [&] { ++deleted; });

    // It has a state: the conditional removal leaves it.
    scene->onDeleteWholeRoiIfNoStateSelected();
    EXPECT_EQ(scene->wholeImageItem(), whole);
    // Removes the item whether it has a state or not. The ROI row goes with it, and the screen
    // gets one signal each for the flag, the view and the deletion.
    scene->onDeleteWholeRoi();
    EXPECT_EQ(scene->wholeImageItem(), nullptr);
    // No undo entry holds it: it is freed.
    EXPECT_TRUE(carrier.isNull());
    EXPECT_EQ(set, (std::vector<bool>{false}));
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
}

TEST_F(GraphicsSceneTest, WholeImageWithoutRoiRowIsStillForgotten)
{
    scene->drawChecked(true, DrawWholeImage);
    const QPointer<QObject> carrier = scene->wholeImageItem()->shapeObject();
    // createRoi was not called, so there is no state to protect the item, and the missing row must
    // not stop the removal.
    scene->onDeleteWholeRoiIfNoStateSelected();
    EXPECT_EQ(scene->wholeImageItem(), nullptr);
    EXPECT_TRUE(carrier.isNull());
    // After the removal a new whole-image rectangle can be made, which shows that the scene did
    // not hold on to the old one.
    scene->drawChecked(true, DrawWholeImage);
    EXPECT_NE(scene->wholeImageItem(), nullptr);
}

TEST_F(GraphicsSceneTest, RemoveShapeTakesTheRoiOutOfTheListAndTheStore)
{
    RectangleItem* rect = addRect(10, 10, 20, 20);
    // Copied before the removal, to compare it later with what the list was asked to take out.
    const std::string key = rect->roiKey();
    int announced = 0;
    QObject::connect(static_cast<ShapeObject*>(rect->shapeObject()), &ShapeObject::aboutToBeDeleted,
                     [&] { ++announced; });
    int deletedSignals = 0;
    QObject::connect(scene.get(), &GraphicsScene::roiDeleted,
                     [&](const QModelIndex&) { ++deletedSignals; });
    // Shown first, so that the removal has an open picker to hide.
    picker->show();
    // With true, the ROI is also taken out of the list and the tables.
    scene->removeShape(rect, true);
    EXPECT_EQ(announced, 1);
    // The shape has left the scene but still exists, so from here on the test has to delete it.
    EXPECT_EQ(rect->scene(), nullptr);
    EXPECT_TRUE(picker->isHidden());
    ASSERT_EQ(roiList.removed, std::vector<std::string>{key});
    EXPECT_EQ(roiList.componentIds, std::vector<int>{groupId});
    EXPECT_EQ(deletedSignals, 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    delete rect;
}

TEST_F(GraphicsSceneTest, RemoveShapeWithoutListKeepsTheRows)
{
    RectangleItem* rect = addRect(10, 10, 20, 20);
    // With false, just the item leaves the scene. The ROI row stays, and the list is not asked for
    // anything.
    scene->removeShape(rect, false);
    EXPECT_TRUE(roiList.removed.empty());
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 1);
    delete rect;
}

TEST_F(GraphicsSceneTest, ModeFlagsFollowTheTable)
{
    RectangleItem* rect = addRect(10, 10, 20, 20);
    // Reads the flags afresh at each call, since every change of mode may set them again.
    auto flagsOf = [&] {
        return std::make_pair(bool(rect->flags() & QGraphicsItem::ItemIsMovable),
                              bool(rect->flags() & QGraphicsItem::ItemIsSelectable));
    };
    // SelectMode stands between the other modes, so its flags are seen to come back after each of
    // them.
    const struct { int mode; bool movable; bool selectable; } table[] = {
        {SelectMode, true, true},
        {DrawMode, false, false},
        {SelectMode, true, true},
        {GrabCutMode, false, false},
        {SelectMode, true, true},
    };
    for (const auto& row : table) {
        // Draw mode needs a real shape code, since a negative one is refused. The other modes take
        // -1.
        scene->setOperation(row.mode, row.mode == DrawMode ? DrawRectangle : -1);
        EXPECT_EQ(scene->currentOperation(), row.mode);
        EXPECT_EQ(flagsOf(), std::make_pair(row.movable, row.selectable)) << row.mode;
    }
}

TEST_F(GraphicsSceneTest, DrawRequestWithANegativeShapeKeepsTheModeLeft)
{
    scene->setOperation(SelectMode);
    // The request is dropped as a whole: the scene stays in SelectMode and does not end up in a
    // draw mode without a shape.
    scene->setOperation(DrawMode, -1);
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    // A second draw request with another code changes nothing.
    scene->setOperation(DrawMode, DrawPolygon);
    // The scene is already in draw mode, so the new code is ignored. To change the shape, the mode
    // has to be left first.
    scene->setOperation(DrawMode, DrawRectangle);
    EXPECT_EQ(scene->drawShape(), 2);
}

TEST_F(GraphicsSceneTest, LeavingPolygonEditTellsTheScreen)
{
    PolygonItem* polygon = addPolygon("POLYGON((10 10,40 10,40 40,10 10))");
    // Draw mode, in which the scene starts, makes shapes unselectable, and setSelected would then
    // have no effect.
    scene->setOperation(SelectMode);
    polygon->setSelected(true);
    int entered = 0;
    int left = 0;
    std::vector<bool> nodeButton;
    QObject::connect(scene.get(), &GraphicsScene::polygonEditKeyPressed, [&] { ++entered; });
    QObject::connect(scene.get(), &GraphicsScene::leftPolygonEditingMode, [&] { ++left; });
    QObject::connect(scene.get(), &GraphicsScene::enableNodeDeleteButton,
                     [&](bool on) { nodeButton.push_back(on); });
    // Works on the selected polygon, so the selection above has to come first.
    scene->polygonEditChecked(true);
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(polygon->editMode());
    // Leaving sends one signal to the screen, turns the node delete button off, ends the polygon's
    // edit mode and goes back to SelectMode.
    scene->polygonEditChecked(false);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(nodeButton, std::vector<bool>{false});
    EXPECT_FALSE(polygon->editMode());
    EXPECT_EQ(scene->currentOperation(), SelectMode);
}

TEST_F(GraphicsSceneTest, DoubleClickOnTheSelectedPolygonStartsEditing)
{
    PolygonItem* polygon = addPolygon("POLYGON((10 10,40 10,40 40,10 40,10 10))");
    scene->setOperation(SelectMode);
    polygon->setSelected(true);
    // Pixel (25, 25) is the middle of the square, scene point (-75, -25), well away from its nodes
    // and edges.
    mouse->doubleClick(QPointF(25 - 100, 25 - 50));
    mouse->release(QPointF(25 - 100, 25 - 50));
    EXPECT_EQ(scene->currentOperation(), PolygonEditMode);
}

TEST_F(GraphicsSceneTest, SelectedBoundingRectLeavesTheWholeImageOut)
{
    // Nothing is selected yet, and the answer is a zero rectangle at the origin.
    EXPECT_EQ(scene->selectedItemsBoundingRect(), QRectF(0, 0, 0, 0));
    RectangleItem* a = addRect(10, 10, 20, 20);
    PolygonItem* b = addPolygon("POLYGON((50 40,70 40,60 60,50 40))");
    scene->setOperation(SelectMode);
    a->setSelected(true);
    b->setSelected(true);
    // In scene points `a` covers x -90 to -70 and y -40 to -20, and `b` covers x -50 to -30 and y
    // -10 to 10. Together that is x -90 to -30 and y -40 to 10, so 60 x 50, with no pen width
    // added.
    EXPECT_EQ(scene->selectedItemsBoundingRect(), QRectF(-90, -40, 60, 50));
}

TEST_F(GraphicsSceneTest, ResetForNewImageClearsTheUndoHistory)
{
    int cleared = 0;
    std::vector<bool> enabled;
    QObject::connect(scene.get(), &GraphicsScene::clearUndoRedoStack, [&] { ++cleared; });
    QObject::connect(scene.get(), &GraphicsScene::enablePolygonEditingMode,
                     [&](bool on) { enabled.push_back(on); });
    // Gives the reset a whole-image item to forget.
    scene->drawChecked(true, DrawWholeImage);
    scene->resetForNewImage();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(enabled, std::vector<bool>{false});
    EXPECT_EQ(scene->wholeImageItem(), nullptr);
}

TEST_F(GraphicsSceneTest, ClearViewRemovesShapesButKeepsThePicture)
{
    addRect(10, 10, 20, 20);
    addPolygon("POLYGON((50 40,70 40,60 60,50 40))");
    // Takes the shapes away and empties the image key, but leaves the picture item on the scene.
    view->clearView();
    EXPECT_EQ(shapeCount(), 0);
    EXPECT_NE(scene->pictureItem(), nullptr);
    EXPECT_TRUE(view->imageKey().empty());
}

TEST_F(GraphicsSceneTest, InfoPopupShowsOneShapeOrTheSummary)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    RectangleItem* b = addRect(50, 10, 20, 20);
    scene->setOperation(SelectMode);
    // With nothing selected, no pop-up is shown, not even an empty one.
    scene->slotShowRoiInfo(true);
    EXPECT_TRUE(info->shownItems.empty());
    a->setSelected(true);
    // A single selected shape is handed to the pop-up itself; for several shapes it gets a summary
    // with their number.
    scene->slotShowRoiInfo(false);
    ASSERT_EQ(info->shownItems.size(), 1u);
    EXPECT_EQ(info->shownItems[0], a);
    // Shown already: nothing more.
    b->setSelected(true);
    scene->slotShowRoiInfo(true);
    EXPECT_TRUE(info->selections.empty());
    // A visible pop-up swallows further requests, so it has to be hidden before the summary for
    // the two shapes can appear.
    info->hide();
    scene->slotShowRoiInfo(true);
    EXPECT_EQ(info->selections, std::vector<int>{2});
}

TEST_F(GraphicsSceneTest, FillingsFollowTheSwitch)
{
    RectangleItem* a = addRect(10, 10, 20, 20);
    scene->slotShowRoiFillings(false);
    EXPECT_FALSE(a->showFilling);
    scene->slotShowRoiFillings(true);
    EXPECT_TRUE(a->showFilling);
}

TEST_F(GraphicsSceneTest, MouseMovesReportTheScenePoint)
{
    std::vector<QPointF> points;
    QObject::connect(scene.get(), &GraphicsScene::mouseCoordinateChanged,
                     [&](QPointF p) { points.push_back(p); });
    mouse->move(QPointF(3, 4));
    // x = 300 is far off the picture, whose edge is at 100. The point is still reported as it is,
    // without clipping.
    mouse->move(QPointF(300, 4));
    EXPECT_EQ(points, (std::vector<QPointF>{QPointF(3, 4), QPointF(300, 4)}));
}

TEST_F(GraphicsSceneTest, InsideImageCountsTheBorderOnOddPictures)
{
    // The whole half of 101 is 50, so the left edge is at -50 and the right one at -50 + 101 = 51.
    // Both borders count as inside, and half a unit further is outside.
    showPicture(101, 51);  // scene x -50..51, y -25..26
    const struct { QPointF p; bool inside; } table[] = {
        {QPointF(-50, -25), true}, {QPointF(51, 26), true}, {QPointF(51.5, 0), false},
        {QPointF(-50.5, 0), false}, {QPointF(0, 26.5), false},
    };
    for (const auto& row : table)
        EXPECT_EQ(scene->isInsideImage(row.p), row.inside) << row.p.x() << "," << row.p.y();
}

// Scene and view without installed pop-ups, as the canvas runs on its own.
TEST(GraphicsSceneStandIns, HiddenInertPopupsWhenNoFactoryIsInstalled)
{
    // Clears factories that an earlier test may have installed, before the scene is built.
    setScenePopupFactories(nullptr, nullptr);
    QWidget parent;
    auto* scene = new GraphicsScene(nullptr);
    {
        // The inner block destroys the view before the scene it shows, and before `parent`, which
        // would otherwise try to delete a view that lives on the stack.
        GraphicsView view(scene, nullptr, &parent);
        ASSERT_NE(scene->roiStateSelectionDialog(), nullptr);
        ASSERT_NE(scene->roiInfoDialog(), nullptr);
        EXPECT_TRUE(scene->roiStateSelectionDialog()->pickerWidget()->isHidden());
        EXPECT_TRUE(scene->roiInfoDialog()->popupWidget()->isHidden());
        // The view hands the picker to its parent widget.
        EXPECT_EQ(scene->roiStateSelectionDialog()->pickerWidget()->parentWidget(), &parent);
    }
    delete scene;
}

TEST(GraphicsSceneStandIns, PickerGoneWithItsParentIsNotDeletedTwice)
{
    setScenePopupFactories(nullptr, nullptr);
    // On the heap, so that it can go before the scene, which is the order under test.
    auto* parent = new QWidget;
    GraphicsScene scene(nullptr);
    auto* view = new GraphicsView(&scene, nullptr, parent);
    (void)view;
    delete parent;  // takes the view and the picker with it
    // The scene has to notice that the picker was destroyed by someone else and answer null, or it
    // would keep a dangling pointer and delete it again.
    EXPECT_EQ(scene.roiStateSelectionDialog(), nullptr);
    scene.setOperation(SelectMode);  // hides nothing, crashes nothing
}

namespace {

// The picture is far larger than the 400 x 400 view, so there is room to scroll both ways.
class AnnotationViewTest : public AnnotationSceneTest
{
protected:
    void SetUp() override
    {
        AnnotationSceneTest::SetUp();
        view->resize(400, 400);
        QImage image(2000, 2000, QImage::Format_RGB32);
        image.fill(Qt::gray);
        showPicture(image);
    }
    // Sends one wheel event to the viewport, where a scroll area receives its wheel input. An
    // angle of 120 is one notch of a common wheel. sendEvent returns after the event has been
    // handled, so the event can live on the stack.
    void wheel(QPoint angle, Qt::KeyboardModifiers mods)
    {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(0, 0), angle, Qt::NoButton,
                          mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
};

} // namespace

TEST_F(AnnotationViewTest, PlainWheelScrollsAndCtrlWheelZoomsUnderTheMouse)
{
    const int v = view->verticalScrollBar()->value();
    const int h = view->horizontalScrollBar()->value();
    // A negative angle turns the wheel towards the user and scrolls down; the zoom must stay at
    // 100 percent.
    wheel(QPoint(0, -120), Qt::NoModifier);
    EXPECT_GT(view->verticalScrollBar()->value(), v);
    EXPECT_EQ(view->zoomPercent(), 100.0f);
    wheel(QPoint(-120, 0), Qt::NoModifier);
    EXPECT_NE(view->horizontalScrollBar()->value(), h);

    // With Ctrl held, one notch forward takes the zoom from 100 to 110 percent.
    wheel(QPoint(0, 120), Qt::ControlModifier);
    EXPECT_NEAR(view->zoomPercent(), 110.0f, 0.01);
    EXPECT_EQ(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    // zoomIn is called without a wheel event, and the point under the mouse remains the anchor
    // after it as well.
    view->zoomIn();
    EXPECT_EQ(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
}

TEST_F(AnnotationViewTest, LoadingHidesThePicker)
{
    picker->show();
    ImageRecord missing;
    missing.key = "nope";
    missing.path = "/nonexistent/picture.png";
    // The load fails because the path does not exist, yet the picker is hidden all the same.
    EXPECT_FALSE(view->loadImage(&missing));
    EXPECT_TRUE(picker->isHidden());
    // Shown again, so that the check after setPixmap does not rest on the failed load.
    picker->show();
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::red);
    EXPECT_TRUE(view->setPixmap(pixmap));
    EXPECT_TRUE(picker->isHidden());
}
