/*
 * Checks that input arriving in the middle of an edit neither nests inside it nor changes the
 * store under a running job. One test queues Ctrl+Z ahead of a click on Undo and counts undo runs,
 * stack positions and lock signals. The other starts a deletion job in two different ways, sends
 * keys and clicks while it runs, then waits for the lock to be released and checks that input
 * works again. In both, signalRequestLockScreen marks the busy span: true when it begins, false
 * when it ends.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include <QUndoCommand>
#include "annotation/screen/RoiGroupModel.h"
#include "widgets/wxIconButton.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <QUndoStack>

using oxel_train_gui::AnnotateScreen;

// Input that arrives while the screen edits must wait for the edit, or be
// refused while a background job of the screen changes the store.

namespace {
// A closed ring: the first corner is repeated at the end, giving a 10 by 10 square from (2,2) to
// (12,12).
const char* kRect = "POLYGON((2 2,12 2,12 12,2 12,2 2))";

// Queues the key instead of delivering it, so it arrives the next time events are processed,
// possibly inside an edit. The events must be on the heap because Qt takes ownership of posted
// events and deletes them.
void postKey(QObject* target, Qt::Key k, Qt::KeyboardModifiers mods)
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, k, mods));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, k, mods));
}
} // namespace

namespace {
// A command that only counts its undo runs.
class CountedCommand : public QUndoCommand
{
public:
    CountedCommand(const QString& text, int* undos) : m_undos(undos) { setText(text); }
    void undo() override { ++*m_undos; }
    // QUndoStack::push() calls redo() at once, so it has to do nothing here.
    void redo() override {}

private:
    // Points to a counter owned by the test, which must outlive every undo() call.
    int* m_undos;
};
} // namespace

// Two commands put the stack at index 2. The click brings it to 1 with one lock and one release;
// the queued key then brings it to 0, for four lock signals in all.
TEST_F(AnnotationScreenTest, AnUndoQueuedDuringABusyUndoRunsOnlyAfterIt)
{
    const int a = addImage("a");
    makeScreen();
    open(a);
    int undos = 0;
    screen->undoStackObject()->push(new CountedCommand(QStringLiteral("shape_move"), &undos));
    screen->undoStackObject()->push(new CountedCommand(QStringLiteral("delete_roi"), &undos));
    QSignalSpy locks(screen.get(), &AnnotateScreen::signalRequestLockScreen);
    // Posted before the click, so the key is already waiting if the undo processes events while it
    // is busy.
    postKey(screen.get(), Qt::Key_Z, Qt::ControlModifier);

    screen->undoTool()->click();
    // One undo, locked and released once, without the queued one inside it.
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(screen->undoStackObject()->index(), 1);
    ASSERT_EQ(locks.count(), 2);
    EXPECT_TRUE(locks.at(0).at(0).toBool());
    EXPECT_FALSE(locks.at(1).at(0).toBool());

    // Runs the event loop so that the held-back Ctrl+Z can be delivered and carried out.
    QTest::qWait(50);
    EXPECT_EQ(undos, 2);
    EXPECT_EQ(screen->undoStackObject()->index(), 0);
    EXPECT_EQ(locks.count(), 4);
}

TEST_F(AnnotationScreenTest, InputIsRefusedWhileAJobOfTheScreenRuns)
{
    struct Case { const char* name; bool wholeSet; } cases[] = {{"delete set", true}, {"delete state", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen of the previous round is destroyed before its rows are deleted, so it never
        // works on an emptied store.
        screen.reset();
        // Rows that refer to others go first: links and geometries before ROIs, states before
        // groups, images last.
        execSql("DELETE FROM roi_states");
        execSql("DELETE FROM geometries");
        execSql("DELETE FROM rois");
        execSql("DELETE FROM states");
        execSql("DELETE FROM roi_groups");
        execSql("DELETE FROM images");
        const int a = addImage(std::string("a") + (c.wholeSet ? "1" : "2"));
        const int b = addImage(std::string("b") + (c.wholeSet ? "1" : "2"));
        int group = 0;
        const int state = addComponent("g1", "st1", "#ff0000", &group);
        // Odd numbers go to a and even ones to b, 15 each, so the job also has to delete ROIs of
        // an image that is not shown.
        for (int i = 0; i < 30; ++i)
            addRoi("r" + std::to_string(i), i % 2 ? a : b, group, state, "rect", kRect);
        makeScreen();
        open(a);
        QSignalSpy locks(screen.get(), &AnnotateScreen::signalRequestLockScreen);
        const QModelIndex component = screen->roiGroups()->index(0, 0);
        ASSERT_TRUE(component.isValid());
        // The whole-set case goes through the tree selection, the tool and a confirmed question.
        // The other calls the slot by name, as a direct call within the same thread.
        if (c.wholeSet) {
            screen->setActionQuestionForTests([](const QString&, const QString&) { return 1; });
            screen->statesTreeView()->selectionModel()->select(
                component, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            screen->deleteAnnotationSetTool()->click();
        } else {
            QMetaObject::invokeMethod(screen.get(), "onRoiStateAboutToBeDeleted", Q_ARG(QModelIndex, component),
                                      Q_ARG(std::string, std::string("st1")), Q_ARG(int, 0));
        }
        QUndoStack* stack = screen->undoStackObject();
        // The deletion is already on the undo stack while its job still runs, so an accepted
        // Ctrl+Z would move the index recorded here.
        ASSERT_GE(stack->count(), 1);
        const int index = stack->index();

        // Keys to the screen and to the canvas, and a click on Undo.
        key(screen.get(), Qt::Key_Z, Qt::ControlModifier);
        key(screen.get(), Qt::Key_D);
        key(screen->view()->viewport(), Qt::Key_Delete);
        QTest::mouseClick(screen->undoTool(), Qt::LeftButton);
        EXPECT_EQ(stack->index(), index);
        EXPECT_EQ(screen->currentImage()->id, a);

        QTest::mouseClick(screen->drawTool(), Qt::LeftButton);
        EXPECT_FALSE(screen->drawTool()->isChecked());

        // Waits for the last lock signal to be a release, running the event loop so the job's
        // results can arrive.
        ASSERT_TRUE(waitFor([&] { return !locks.isEmpty() && !locks.last().at(0).toBool(); }));
        waitReady();
        EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
        EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 0);

        // The job is over: the screen takes input again.
        QTest::mouseClick(screen->drawTool(), Qt::LeftButton);
        EXPECT_TRUE(screen->drawTool()->isChecked());
        key(screen.get(), Qt::Key_S);
        EXPECT_TRUE(screen->selectTool()->isChecked());
    }
}
