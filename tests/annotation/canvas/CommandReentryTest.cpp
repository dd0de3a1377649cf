/*
 * Checks that input arriving while a long undo runs is held back until that undo has finished. A
 * small widget offers the same undo through a button and a key, and records whether one call began
 * inside another. The test builds a history of three commands, starts the undo that restores many
 * shapes, and uses a signal from the scene to queue a click and a key press partway through.
 * Counters, the stack index and row counts are compared before and after that input is delivered.
 */
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GroupCommands.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/canvas/ShapeCommands.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"
#include "tests/annotation/canvas/CommandsTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <functional>

using namespace oxel_gui;

namespace {

// The screen's two ways to undo: the toolbar button and Ctrl+Z. Each
// notes whether it ran while another undo was still running.
class UndoControls : public QWidget
{
public:
    explicit UndoControls(QUndoStack* stack) : m_stack(stack), button(new QPushButton(QStringLiteral("Undo"), this))
    {
        resize(200, 100);
        button->setGeometry(10, 10, 80, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { undo(); });
        setFocusPolicy(Qt::StrongFocus);
    }
    void undo()
    {
        // Still true here only if event delivery inside m_stack->undo() called this method again.
        // The nested undo is noted but not stopped, so it shows in undos as well.
        if (running)
            reentered = true;
        running = true;
        ++undos;
        m_stack->undo();
        running = false;
    }
    // A click on the button and Ctrl+Z, queued as the window system would.
    void queueInput()
    {
        // Positions are local to the button: its 80 by 30 rectangle has its centre at (40, 15).
        // The release has to land inside the button, or Qt emits no clicked signal.
        const QPointF centre = QRectF(button->rect()).center();
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, Qt::LeftButton,
                                                            Qt::NoButton, Qt::NoModifier));
        // Posted straight to this widget, so the key needs no keyboard focus. postEvent takes
        // ownership of the events and returns at once; they are delivered when events are next
        // processed.
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier));
    }

    bool running = false;
    bool reentered = false;
    int undos = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The modifiers must equal Ctrl exactly, so Ctrl+Shift+Z does not undo.
        if (event->key() == Qt::Key_Z && event->modifiers() == Qt::ControlModifier)
            undo();
    }

private:
    QUndoStack* m_stack;

public:
    QPushButton* button;
};

class CommandReentryTest : public CanvasStoreTest
{
protected:
    void SetUp() override
    {
        CanvasStoreTest::SetUp();
        addImageAndComponent();
        scene = std::make_unique<GraphicsScene>(&roiList);
        addPicture(*scene, 400, 300);
        scene->setImageId(imageId);
    }
    void TearDown() override
    {
        // The scene holds a pointer to roiList and goes first, while the base fixture is still set
        // up.
        scene.reset();
        CanvasStoreTest::TearDown();
    }
    RectangleItem* storedRect(int x, int y)
    {
        auto* item = new RectangleItem(scene.get(), GeometryRecord(0, "", "RECTANGLE", rectWkt(x, y, 8, 8), 0), false);
        // The constructor is given the scene and may have joined it already; Qt warns when an item
        // is added to the same scene twice.
        if (item->scene() != scene.get())
            scene->addItem(item);
        EXPECT_FALSE(item->createRoi(groupId, imageId, false, false, stateId).empty());
        return item;
    }
    int shapesShown() const
    {
        int n = 0;
        for (QGraphicsItem* item : scene->items())
            n += item->type() == IShape::Type ? 1 : 0;
        return n;
    }

    CascadeRoiList roiList;
    std::unique_ptr<GraphicsScene> scene;
};

} // namespace

// A click and a key queued while a long undo runs wait until it is done:
// they then undo the commands below it, one each, and every ROI is stored
// exactly once.
TEST_F(CommandReentryTest, InputQueuedDuringALongUndoRunsAfterIt)
{
    // Thirty shapes to a row, 10 apart and 8 wide, make four rows without overlap: i = 31 lands at
    // (10, 10).
    constexpr int kShapes = 120;
    QList<QGraphicsItem*> shapes;
    for (int i = 0; i < kShapes; ++i)
        shapes.append(storedRect(10 * (i % 30), 10 * (i / 30)));
    RectangleItem* moved = static_cast<RectangleItem*>(shapes.first());
    const std::string movedKey = moved->roiKey();
    // commitGeometry returns the outline stored before the call. Nothing has moved yet, so this is
    // the starting outline.
    const std::string before = moved->commitGeometry();

    QUndoStack stack;
    // Below the long one: a rename and a move, each undone by one input.
    ASSERT_GT(execSql("UPDATE roi_groups SET name = 'Scratches' WHERE key = 'g1'"), 0);
    stack.push(new GroupRenameCommand("g1", "Scratches", "Defects"));
    moved->setWkt(rectWkt(300, 200, 8, 8));
    stack.push(new ShapeChangeCommand({moved}, {{movedKey, before}}));
    moved->commitGeometry();
    // Pushed while the rows still exist; the loop below does the first deletion, because pushing
    // the command deletes nothing.
    stack.push(new DeleteCommand(shapes, scene.get()));
    for (QGraphicsItem* item : shapes)
        scene->removeShape(item, true);
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM rois"), 0);

    UndoControls controls(&stack);
    controls.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controls));
    // The input arrives while the first shapes come back.
    bool queued = false;
    // The signal comes while the undo is still restoring ROIs. The flag keeps later ones from
    // queueing more input, which would undo more than the two commands left.
    QObject::connect(scene.get(), &GraphicsScene::newRoiAddedToBackend, &controls, [&] {
        if (!queued) {
            queued = true;
            controls.queueInput();
        }
    });
    controls.undo();
    ASSERT_TRUE(queued);
    EXPECT_FALSE(controls.reentered) << "input ran in the middle of the undo";
    EXPECT_EQ(controls.undos, 1);
    // The index fell from 3 to 2, so only the deletion has been undone.
    EXPECT_EQ(stack.index(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), kShapes);

    // Now the queued click and key run, one undo each.
    QTest::qWait(50);
    EXPECT_FALSE(controls.reentered);
    EXPECT_EQ(controls.undos, 3);
    EXPECT_EQ(stack.index(), 0);
    // Undoing lowers the index but keeps the commands for redo.
    EXPECT_EQ(stack.count(), 3);
    EXPECT_EQ(shapesShown(), kShapes);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), kShapes);
    // Together with the count above, this rules out a key stored twice: one repeated row would
    // give 121 rows but still 120 distinct keys.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT key) FROM rois"), kShapes);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), kShapes);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), kShapes);
    EXPECT_EQ(text("SELECT wkt FROM geometries JOIN rois ON rois.id = geometries.roi_id WHERE rois.key = ?",
                   {movedKey}),
              before);
    EXPECT_EQ(moved->toGeometry().toWkt(), before);
    EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = 'g1'"), "Defects");
}
