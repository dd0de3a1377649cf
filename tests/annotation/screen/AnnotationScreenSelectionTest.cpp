/*
 * Checks that the selection on the canvas and the selection in the ROI list follow each other
 * without echoing back. The fixture opens one image holding a rectangle and a polygon of the same
 * component. Tests then select on one side, through the shapes or through selectRow(), and read
 * the other side together with the tools that depend on the selection. The canvas passes its
 * selection on when the mouse is released, or at once while Control is held; the list passes its
 * own on immediately.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/screen/RoiListModel.h"
#include "widgets/wxIconButton.h"

#include <QItemSelectionModel>
#include <QTreeView>

using oxel_train_gui::AnnotateScreen;

namespace {
const char* kRect = "POLYGON((2 2,12 2,12 12,2 12,2 2))";
const char* kPoly = "POLYGON((20 5,30 5,25 15,20 5))";
} // namespace

// Extends the common fixture so that each test starts with a screen already showing both shapes.
class AnnotationSelectionTest : public AnnotationScreenTest
{
protected:
    void SetUp() override
    {
        // Has to run first, because it opens the database and creates the imageset that the rows
        // below belong to.
        AnnotationScreenTest::SetUp();
        const int a = addImage("a");
        int group = 0;
        const int state = addComponent("g1", "st1", "#ff0000", &group);
        addRoi("rect", a, group, state, "rect", kRect);
        addRoi("poly", a, group, state, "poly", kPoly);
        makeScreen();
        open(a);
    }
    QItemSelectionModel* listSelection() { return screen->roiListTreeView()->selectionModel(); }
    // Finds the row by component and ROI key and selects it across all columns. The flags decide
    // whether it replaces the selection or adds to it. A failed assertion here leaves only this
    // helper, so the test goes on.
    void selectRow(const std::string& roiKey, QItemSelectionModel::SelectionFlags flags)
    {
        const QModelIndex index = screen->roiList()->indexOfRoi("g1", roiKey);
        ASSERT_TRUE(index.isValid());
        listSelection()->select(index, flags | QItemSelectionModel::Rows);
    }
};

TEST_F(AnnotationSelectionTest, CanvasSelectionReachesTheListAtMouseRelease)
{
    screen->findShape("rect")->setSelected(true);
    screen->findShape("poly")->setSelected(true);
    // The list stays untouched while shapes are being selected, though the info tool is already
    // enabled.
    EXPECT_FALSE(listSelection()->hasSelection());
    EXPECT_TRUE(screen->roiInfoTool()->isEnabled());
    emit screen->view()->mouseReleased();
    EXPECT_EQ(listSelection()->selectedRows().size(), 2);
    // The list change did not feed back into the canvas.
    EXPECT_EQ(screen->scene()->selectedItems().size(), 2);
}

TEST_F(AnnotationSelectionTest, WithControlHeldTheListFollowsAtOnce)
{
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(screen.get(), &ctrl);
    screen->findShape("poly")->setSelected(true);
    EXPECT_EQ(listSelection()->selectedRows().size(), 1);
}

// Polygon editing is offered only when a polygon is the sole selection: on for poly, off for rect,
// off for both together, and off for none.
TEST_F(AnnotationSelectionTest, ListSelectionSelectsShapesAndOffersPolygonEditing)
{
    selectRow("poly", QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(screen->findShape("poly")->isSelected());
    EXPECT_FALSE(screen->findShape("rect")->isSelected());
    EXPECT_TRUE(screen->editPolygonTool()->isEnabled());

    selectRow("rect", QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(screen->findShape("rect")->isSelected());
    EXPECT_FALSE(screen->editPolygonTool()->isEnabled());

    // Without the clear flag the polygon joins the rectangle, so two shapes are selected and
    // editing is withdrawn.
    selectRow("poly", QItemSelectionModel::Select);
    EXPECT_EQ(screen->scene()->selectedItems().size(), 2);
    EXPECT_FALSE(screen->editPolygonTool()->isEnabled());

    listSelection()->clearSelection();
    EXPECT_FALSE(screen->editPolygonTool()->isEnabled());
}

TEST_F(AnnotationSelectionTest, LockedRoiRowSelectsNoShape)
{
    // The lock is written straight to the database, so a new screen is built to load it. The old
    // one goes first.
    screen.reset();
    execSql("UPDATE rois SET is_locked = 1 WHERE key = 'poly'");
    makeScreen();
    // The fixture inserts a single image, so this query yields its id.
    open(scalar("SELECT id FROM images"));
    selectRow("poly", QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(screen->findShape("poly")->isSelected());
}
