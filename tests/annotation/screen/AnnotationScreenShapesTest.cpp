/*
 * Checks what the screen draws for stored ROIs and how its view controls and editing keys act on
 * those shapes. Most tests seed a component and its ROIs, open the image, and look a shape up by
 * its ROI key. Edits are verified in both the database and the undo stack, since a change must
 * reach each of them. Popup menus are replaced by a runner that returns the chosen entry, or -1
 * for none, so no test blocks on an open menu. Visibility has two separate controls: a remembered
 * list of hidden components and a switch for all annotations.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/screen/RoiListModel.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToggleButton.h"

#include <QLabel>
#include <QUndoStack>

using oxel_gui::IShape;
using oxel_train_gui::AnnotateScreen;

namespace {

// The scene also holds items that are not shapes, such as the picture, so items are filtered by
// type before the cast to IShape.
std::vector<IShape*> shapesOf(oxel_gui::GraphicsScene* scene)
{
    std::vector<IShape*> shapes;
    for (QGraphicsItem* item : scene->items())
        if (item->type() == IShape::Type)
            shapes.push_back(dynamic_cast<IShape*>(item));
    return shapes;
}

const char* kRect = "POLYGON((2 2,12 2,12 12,2 12,2 2))";
const char* kPoly = "POLYGON((20 5,30 5,25 15,20 5))";

} // namespace

// Four ROIs give three shapes. The circle type yields none, while a ROI whose state cannot be
// found is still drawn, in grey.
TEST_F(AnnotationScreenTest, BuildsOneShapePerRoiInItsStateColour)
{
    const int a = addImage("a");
    int group = 0;
    const int red = addComponent("g1", "st1", "#ff0000", &group);
    addRoi("r1", a, group, red, "rect", kRect);
    addRoi("p1", a, group, red, "poly", kPoly);
    // A state link whose state row is gone, and a geometry of unknown type.
    addRoi("gone", a, group, 9999, "rect", kRect);
    addRoi("odd", a, group, red, "circle", kRect);
    makeScreen();
    open(a);

    ASSERT_EQ(shapesOf(screen->scene()).size(), 3u);
    IShape* rect = screen->findShape("r1");
    ASSERT_NE(rect, nullptr);
    EXPECT_NE(dynamic_cast<oxel_gui::RectangleItem*>(rect), nullptr);
    // The state colour #ff0000 supplies red, green and blue, and the alpha is set to 128, so
    // shapes are half transparent. The grey fallback uses the same alpha.
    EXPECT_EQ(rect->color(), QColor(255, 0, 0, 128));
    IShape* poly = screen->findShape("p1");
    ASSERT_NE(poly, nullptr);
    EXPECT_NE(dynamic_cast<oxel_gui::PolygonItem*>(poly), nullptr);
    IShape* grey = screen->findShape("gone");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->color(), QColor(128, 128, 128, 128));
    EXPECT_EQ(screen->findShape("odd"), nullptr);
    EXPECT_EQ(screen->findShape(""), nullptr);
    EXPECT_FALSE(screen->deleteWholeImageRoiTool()->isEnabled());
    EXPECT_EQ(screen->imageSize()->text(), QStringLiteral("(40x30 -"));
}

TEST_F(AnnotationScreenTest, WholeImageRoiEnablesItsDeleteButton)
{
    const int a = addImage("a");
    int group = 0;
    const int state = addComponent("g1", "st1", "#0000ff", &group);
    // The ring covers the whole 40 by 30 picture, but it is the final argument that stores the ROI
    // as a whole-image one; it also stores it as locked.
    addRoi("whole", a, group, state, "rect", "POLYGON((0 0,40 0,40 30,0 30,0 0))", true);
    makeScreen();
    open(a);
    EXPECT_TRUE(screen->deleteWholeImageRoiTool()->isEnabled());
    EXPECT_FALSE(screen->deleteNodeTool()->isEnabled());
    EXPECT_NE(screen->scene()->wholeImageItem(), nullptr);
}

TEST_F(AnnotationScreenTest, HiddenComponentsStayHiddenAcrossImagesUntilAFreshOpen)
{
    const int a = addImage("a");
    const int b = addImage("b");
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    addRoi("ra", a, group, state, "rect", kRect);
    addRoi("rb", b, group, state, "rect", kRect);
    makeScreen();
    open(a);
    // Calls the slot by name, hiding the component the way a change in the component tree would.
    QMetaObject::invokeMethod(screen.get(), "onRoiGroupVisibilityChanged", Q_ARG(QString, QStringLiteral("g1")),
                              Q_ARG(bool, false));
    EXPECT_FALSE(screen->findShape("ra")->isVisible());
    EXPECT_TRUE(screen->hiddenComponents().contains(QStringLiteral("g1")));

    // The hidden list is kept by component key, so rb on the next image is hidden too, although
    // only ra was on screen when g1 was hidden.
    screen->nextTool()->released();
    waitReady();
    ASSERT_NE(screen->findShape("rb"), nullptr);
    EXPECT_FALSE(screen->findShape("rb")->isVisible());

    // The fresh flag clears the hidden list. A step with the next tool does not.
    open(a, true);
    EXPECT_TRUE(screen->hiddenComponents().isEmpty());
    EXPECT_TRUE(screen->findShape("ra")->isVisible());
}

TEST_F(AnnotationScreenTest, ShowAnnotationsSwitchHidesAndShowsEveryShape)
{
    const int a = addImage("a");
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    addRoi("r1", a, group, state, "rect", kRect);
    makeScreen();
    open(a);
    // The switch hides annotations but not the picture under them, and it leaves the list of
    // hidden components empty.
    screen->showAnnotationsToggle()->click();
    EXPECT_FALSE(screen->showAnnotationsToggle()->isChecked());
    EXPECT_FALSE(screen->findShape("r1")->isVisible());
    ASSERT_NE(screen->scene()->pictureItem(), nullptr);
    EXPECT_TRUE(screen->scene()->pictureItem()->isVisible());
    screen->showAnnotationsToggle()->click();
    EXPECT_TRUE(screen->findShape("r1")->isVisible());
    EXPECT_TRUE(screen->hiddenComponents().isEmpty());
}

// The hint belongs to the first opening of the menu, whichever control opens it: two more
// openings, one from each control, add no notification.
TEST_F(AnnotationScreenTest, ZoomHintOnlyOnTheFirstZoomMenu)
{
    makeScreen();
    screen->setMenuRunnerForTests([](oxel_gui::wxMenu*, QPoint) { return -1; });
    QSignalSpy notes(screen.get(), SIGNAL(signalDisplayNotification(QString, bool, int, QString)));
    screen->zoomText()->click();
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(),
              QStringLiteral("Use keypad and pinch motion or mouse wheel while pressing CTRL key to zoom"));
    EXPECT_EQ(notes.at(0).at(2).toInt(), 3000);
    screen->zoomMenuTool()->click();
    screen->zoomText()->click();
    EXPECT_EQ(notes.count(), 1);
}

TEST_F(AnnotationScreenTest, ZoomMenuEntriesZoomTheView)
{
    const int a = addImage("a", 400, 300);
    makeScreen();
    open(a);
    int choice = 0;
    // The runner reads choice by reference, so changing the variable below changes the next menu
    // answer.
    screen->setMenuRunnerForTests([&choice](oxel_gui::wxMenu*, QPoint) { return choice; });
    const QString before = screen->zoomText()->text();
    screen->zoomMenuTool()->click();
    const QString zoomedIn = screen->zoomText()->text();
    EXPECT_NE(zoomedIn, before);
    // Entry 1 has to undo exactly what entry 0 did, so the read-out returns to its starting text.
    choice = 1;
    screen->zoomMenuTool()->click();
    EXPECT_EQ(screen->zoomText()->text(), before);
}

// Picking a shape also leaves select mode: the draw tool becomes checked and the scene enters
// DrawMode.
TEST_F(AnnotationScreenTest, ShapeMenuChoiceSwitchesToDrawWithThatShape)
{
    makeScreen();
    int choice = 1;
    screen->setMenuRunnerForTests([&choice](oxel_gui::wxMenu*, QPoint) { return choice; });
    screen->shapeTool()->released();
    EXPECT_EQ(screen->currentDrawShape(), 1);
    EXPECT_TRUE(screen->drawTool()->isChecked());
    EXPECT_EQ(screen->scene()->currentOperation(), oxel_gui::DrawMode);
    choice = -1;
    screen->shapeTool()->released();
    // A menu closed without a choice returns -1, and the current shape then reads -1 instead of
    // keeping 1.
    EXPECT_EQ(screen->currentDrawShape(), -1);
}

// The scene origin is the centre of the 40 by 30 picture, so pixel = scene + (20, 15). Scene (19,
// 14) is the last pixel (39, 29); x = 20 would be column 40 and x = -21 column -1, both outside.
TEST_F(AnnotationScreenTest, CoordinatesFollowTheMouseInsideThePicture)
{
    const int a = addImage("a", 40, 30);
    makeScreen();
    open(a);
    // Scene (0, 0) is pixel (20, 15).
    emit screen->scene()->mouseCoordinateChanged(QPointF(0, 0));
    EXPECT_EQ(screen->coordinates()->text(), QStringLiteral(" X:20 Y:15)"));
    emit screen->scene()->mouseCoordinateChanged(QPointF(19, 14));
    EXPECT_EQ(screen->coordinates()->text(), QStringLiteral(" X:39 Y:29)"));
    // One past the last pixel column keeps the old text.
    emit screen->scene()->mouseCoordinateChanged(QPointF(20, 0));
    EXPECT_EQ(screen->coordinates()->text(), QStringLiteral(" X:39 Y:29)"));
    emit screen->scene()->mouseCoordinateChanged(QPointF(-21, 0));
    EXPECT_EQ(screen->coordinates()->text(), QStringLiteral(" X:39 Y:29)"));
}

TEST_F(AnnotationScreenTest, GroupHiddenByTheListIsRemembered)
{
    const int a = addImage("a");
    addComponent("g1", "st1", "#ff0000");
    makeScreen();
    open(a);
    emit screen->roiList()->signalGroupHidden("g1", true);
    // Hiding the same group twice must store it once; with a duplicate entry, the single show
    // signal below would leave one behind.
    emit screen->roiList()->signalGroupHidden("g1", true);
    EXPECT_EQ(screen->hiddenComponents(), QStringList{QStringLiteral("g1")});
    emit screen->roiList()->signalGroupHidden("g1", false);
    EXPECT_TRUE(screen->hiddenComponents().isEmpty());
}

TEST_F(AnnotationScreenTest, CtrlASelectsEveryShapeAndDeleteRemovesThemOnThePress)
{
    const int a = addImage("a");
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    addRoi("r1", a, group, state, "rect", kRect);
    addRoi("p1", a, group, state, "poly", kPoly);
    makeScreen();
    open(a);
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(screen.get(), &selectAll);
    EXPECT_EQ(screen->scene()->selectedItems().size(), 2);
    EXPECT_EQ(screen->currentImage()->id, a);

    // Only the press is sent, without a release, so the deletion has to happen on the press
    // itself. The helper key() would send both and hide the difference.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &del);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    EXPECT_EQ(screen->findShape("r1"), nullptr);
    EXPECT_EQ(screen->undoStackObject()->undoText(), QStringLiteral("delete_roi"));
}

TEST_F(AnnotationScreenTest, ArrowKeysMoveTheSelectedShapeByOnePixel)
{
    const int a = addImage("a");
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    addRoi("r1", a, group, state, "rect", kRect);
    makeScreen();
    open(a);
    screen->findShape("r1")->setSelected(true);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &right);
    // One step to the right adds 1 to each x, so 2 becomes 3 and 12 becomes 13, while y stays. The
    // stored geometry is compared, which shows that the move was saved and not just drawn.
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries WHERE wkt = 'POLYGON((3 2,13 2,13 12,3 12,3 2))'"), 1);
    // A move by arrow key is recorded under the same undo text as a resize.
    EXPECT_EQ(screen->undoStackObject()->undoText(), QStringLiteral("shape_resize"));
}
