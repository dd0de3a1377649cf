/*
 * Drives an annotation screen through its undo stack and checks both what the user is told and
 * what ends up in the store. Two tests push a stand-alone command that only counts its runs,
 * because its text is enough to decide whether a busy notice and a screen lock appear. Others make
 * real edits, such as deletions, colour changes, renames and drawn shapes, and most of these are
 * then undone. Spies are made just before the action, so they hold only its signals, and results
 * are read from the scene, the stack and SQL counts.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiGroupTextEditor.h"
#include "annotation/screen/RoiListModel.h"
#include "widgets/wxIconButton.h"

#include <QTreeView>
#include <QUndoCommand>
#include <QUndoStack>

using oxel_gui::IShape;
using oxel_train_gui::AnnotateScreen;

namespace {

// A command that only counts its runs.
class TextCommand : public QUndoCommand
{
public:
    // The text is what the screen goes by when it picks the notice, so it selects the case under
    // test. The counter stays with the caller and must remain valid for as long as the command can
    // still be undone or redone.
    TextCommand(const QString& text, int* runs) : m_runs(runs) { setText(text); }
    void undo() override { ++*m_runs; }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once. Swallowing that first call keeps the counter at
        // 0 after the push, so one undo gives 1 and the redo after it gives 2.
        if (m_first) {
            m_first = false;
            return;
        }
        ++*m_runs;
    }

private:
    int* m_runs;
    bool m_first = true;
};

// A closed 10 by 10 square; the first point is repeated at the end because a WKT polygon ring has
// to close.
const char* kRect = "POLYGON((2 2,12 2,12 12,2 12,2 2))";

struct Spies
{
    // The SIGNAL() strings must match the declared argument lists exactly, or the spy stays
    // invalid and records nothing. In a notice, argument 0 is the text and argument 2 the number
    // that the tests compare with -1 or 2000.
    explicit Spies(AnnotateScreen* s)
        : notes(s, SIGNAL(signalDisplayNotification(QString, bool, int, QString))),
          hides(s, SIGNAL(signalHideNotification())),
          locks(s, SIGNAL(signalRequestLockScreen(bool)))
    {
    }
    QSignalSpy notes;
    QSignalSpy hides;
    QSignalSpy locks;
};

} // namespace

// With no command to run, neither shortcut may raise a notice or touch the screen lock.
TEST_F(AnnotationScreenTest, UndoOnAnEmptyStackDoesNothing)
{
    makeScreen();
    const int a = addImage("a");
    open(a);
    Spies spies(screen.get());
    key(screen.get(), Qt::Key_Z, Qt::ControlModifier);
    key(screen.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(spies.notes.count(), 0);
    EXPECT_EQ(spies.locks.count(), 0);
}

// Each text goes through push, undo and redo. Three of the seven expect a notice and a lock, and
// the other four must run just as well in silence, which shows that the notice depends on the kind
// of command and not on undo as such.
TEST_F(AnnotationScreenTest, BusyNoticeForMovesAndDeletionsOnly)
{
    const int a = addImage("a");
    makeScreen();
    open(a);
    struct Case { const char* text; bool busy; } cases[] = {
        {"shape_move", true}, {"delete_roi", true}, {"delete_group", true},
        {"shape_resize", false}, {"add_roi", false}, {"group_rename", false}, {"add_state", false}};
    for (const Case& c : cases) {
        int runs = 0;
        // The stack owns the command from here on.
        screen->undoStackObject()->push(new TextCommand(QString::fromLatin1(c.text), &runs));
        ASSERT_TRUE(screen->undoTool()->isEnabled());
        // Made after the push, so signals caused by the push itself are not counted as part of the
        // undo.
        Spies spies(screen.get());
        key(screen.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(runs, 1) << c.text;
        if (c.busy) {
            // An ASSERT, because at(0) on an empty spy would be out of range. More than one notice
            // is allowed, but the busy text has to come first.
            ASSERT_GE(spies.notes.count(), 1) << c.text;
            EXPECT_EQ(spies.notes.at(0).at(0).toString(), QStringLiteral("Undoing...")) << c.text;
            EXPECT_EQ(spies.notes.at(0).at(2).toInt(), -1);
            // One lock request before the command and one release after it; a missing second
            // signal would leave the screen locked.
            ASSERT_EQ(spies.locks.count(), 2) << c.text;
            EXPECT_TRUE(spies.locks.at(0).at(0).toBool());
            EXPECT_FALSE(spies.locks.at(1).at(0).toBool());
            EXPECT_EQ(spies.hides.count(), 1);
        } else {
            EXPECT_EQ(spies.notes.count(), 0) << c.text;
            EXPECT_EQ(spies.locks.count(), 0) << c.text;
        }
        EXPECT_TRUE(screen->redoTool()->isEnabled());
        // Fresh spies make at(0) the first notice of the redo; the earlier ones still hold those
        // of the undo.
        Spies redoSpies(screen.get());
        key(screen.get(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(runs, 2) << c.text;
        if (c.busy) {
            EXPECT_EQ(redoSpies.notes.at(0).at(0).toString(), QStringLiteral("Redoing..."));
        }
        // Deletes the command while the counter it points to is still in scope, and gives the next
        // case an empty stack.
        screen->undoStackObject()->clear();
    }
}

// No image has been opened here, yet the command must run and the lock must be given back. The
// last lock signal has to be false, whatever the undo could or could not refresh.
TEST_F(AnnotationScreenTest, UndoWithoutAnImagesetStillUnlocks)
{
    makeScreen();
    int runs = 0;
    screen->undoStackObject()->push(new TextCommand(QStringLiteral("delete_group"), &runs));
    Spies spies(screen.get());
    screen->undoTool()->click();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(spies.locks.count(), 2);
    EXPECT_FALSE(spies.locks.last().at(0).toBool());
    EXPECT_EQ(spies.hides.count(), 1);
}

// Deletes four shapes in one go and follows the progress signal, the lock and the rows in the
// store.
TEST_F(AnnotationScreenTest, DeletingFourShapesReportsItsProgress)
{
    const int a = addImage("a");
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    for (int i = 0; i < 4; ++i)
        addRoi("r" + std::to_string(i), a, group, state, "rect", kRect);
    makeScreen();
    open(a);
    screen->scene()->selectAllShapes();
    // The progress fractions below are quarters, so they hold only if exactly four shapes are
    // selected.
    ASSERT_EQ(screen->scene()->selectedItems().size(), 4);

    QSignalSpy progress(screen.get(), &AnnotateScreen::signalDisplayNotificationWithPercentage);
    Spies spies(screen.get());
    // Emitting the scene's signal from outside starts the deletion through the screen's
    // connection. It has finished when emit returns, so the counts can be checked at once.
    emit screen->scene()->deleteSelectedItems();

    ASSERT_EQ(progress.count(), 4);
    // Shape i of 4 reports i / 4, so the series starts at 0 and stops at 0.75. Completion is told
    // by the closing notice, not by a progress value of 1.
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress.at(i).at(0).toString(), QStringLiteral("Deleting ROIs"));
        EXPECT_FLOAT_EQ(progress.at(i).at(2).toFloat(), expected[i]);
        EXPECT_EQ(progress.at(i).at(3).toInt(), 2);
    }
    ASSERT_GE(spies.notes.count(), 1);
    EXPECT_EQ(spies.notes.last().at(0).toString(), QStringLiteral("Deleting ROIs Finished"));
    EXPECT_EQ(spies.notes.last().at(2).toInt(), 2000);
    ASSERT_EQ(spies.locks.count(), 2);
    EXPECT_TRUE(spies.locks.at(0).at(0).toBool());
    EXPECT_FALSE(spies.locks.at(1).at(0).toBool());
    // Geometries and state links must go along with the ROIs, or orphaned rows would stay behind.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 0);
}

TEST_F(AnnotationScreenTest, StateColourChangeRecoloursOnlyThatStateAndUndoRestores)
{
    const int a = addImage("a");
    int group = 0;
    const int red = addComponent("g1", "st1", "#ff0000", &group);
    // The second state goes into the same group as the first, so the two shapes differ only in
    // their state and a recolouring by group would be noticed.
    const int blue = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color) VALUES ('st2', 'st2', ?, '#0000ff')", {group}));
    addRoi("r1", a, group, red, "rect", kRect);
    addRoi("r2", a, group, blue, "rect", kRect);
    makeScreen();
    open(a);
    // The colour delegate has written the row before it signals.
    execSql("UPDATE states SET state_color = '#00ff00' WHERE id = ?", {red});
    // The slot is found by name, so the Q_ARG types must match its declaration. The colours are
    // passed new first, then old, and the old one is what the undo brings back. On the same thread
    // the call completes before it returns.
    QMetaObject::invokeMethod(screen.get(), "onRoiStateColorChanged", Q_ARG(QString, QStringLiteral("st1")),
                              Q_ARG(QString, QStringLiteral("#00ff00")), Q_ARG(QString, QStringLiteral("#ff0000")),
                              Q_ARG(int, red));
    EXPECT_EQ(screen->findShape("r1")->color(), QColor(0, 255, 0));
    // QColor compares alpha too. After the change r2 must still have alpha 128, while r1 is opaque
    // green; after the undo both are expected opaque.
    EXPECT_EQ(screen->findShape("r2")->color(), QColor(0, 0, 255, 128));
    ASSERT_EQ(screen->undoStackObject()->count(), 1);
    EXPECT_EQ(screen->undoStackObject()->undoText(), QStringLiteral("state_color"));

    screen->undoTool()->click();
    EXPECT_EQ(screen->findShape("r1")->color(), QColor(255, 0, 0));
    EXPECT_EQ(screen->findShape("r2")->color(), QColor(0, 0, 255));
}

// The last argument of the slot decides whether the new state can be undone. Both calls create the
// state, but only the second leaves an entry on the stack.
TEST_F(AnnotationScreenTest, NewStateWithAndWithoutUndoEntry)
{
    const int a = addImage("a");
    addComponent("g1", "st1", "#ff0000");
    makeScreen();
    open(a);
    QAbstractItemModel* groups = screen->roiGroups();
    const QModelIndex component = groups->index(0, 0);
    ASSERT_TRUE(component.isValid());
    std::string key;
    QMetaObject::invokeMethod(screen.get(), "onNewRoiStateAdded", Q_RETURN_ARG(std::string, key),
                              Q_ARG(QModelIndex, component), Q_ARG(QString, QStringLiteral("Scratch")),
                              Q_ARG(bool, false));
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(screen->undoStackObject()->count(), 0);
    // Two rows, st1 and Scratch: the state is added even when no undo entry is made.
    EXPECT_EQ(groups->rowCount(component), 2);

    QMetaObject::invokeMethod(screen.get(), "onNewRoiStateAdded", Q_RETURN_ARG(std::string, key),
                              Q_ARG(QModelIndex, component), Q_ARG(QString, QStringLiteral("Dent")),
                              Q_ARG(bool, true));
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE key = ?", {key}), 1);
    ASSERT_EQ(screen->undoStackObject()->count(), 1);
    screen->undoTool()->click();
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE key = ?", {key}), 0);
    // The index is fetched anew, since a QModelIndex must not be kept across changes to its model.
    // Undoing Dent leaves st1 and Scratch.
    EXPECT_EQ(screen->roiGroups()->rowCount(screen->roiGroups()->index(0, 0)), 2);
}

TEST_F(AnnotationScreenTest, RenameUndoShowsTheOldName)
{
    const int a = addImage("a");
    addComponent("g1", "st1", "#ff0000");
    makeScreen();
    open(a);
    // The name is written first and the signal follows, in the order the screen expects from an
    // editor that has already saved.
    execSql("UPDATE roi_groups SET name = 'Renamed' WHERE key = 'g1'");
    auto* editor = dynamic_cast<oxel_gui::RoiGroupTextEditor*>(screen->statesTreeView()->itemDelegateForColumn(0));
    ASSERT_NE(editor, nullptr);
    // Key, new name, old name. The undo needs the old name, as the store no longer holds it.
    emit editor->roiGroupNameChanged("g1", "Renamed", "g1");
    ASSERT_EQ(screen->undoStackObject()->undoText(), QStringLiteral("group_rename"));
    screen->undoTool()->click();
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE name = 'g1'"), 1);
}

// Two shapes of different kinds are deleted together, and a single undo has to bring back both,
// with their state links.
TEST_F(AnnotationScreenTest, UndoOfADeletionBringsTheShapesBackUnderTheBusyNotice)
{
    const int a = addImage("a");
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    addRoi("r1", a, group, state, "rect", kRect);
    addRoi("r2", a, group, state, "poly", "POLYGON((20 5,30 5,25 15,20 5))");
    makeScreen();
    open(a);
    screen->scene()->selectAllShapes();
    emit screen->scene()->deleteSelectedItems();
    ASSERT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    ASSERT_EQ(screen->undoStackObject()->undoText(), QStringLiteral("delete_roi"));

    // Created after the deletion, which sends notices and locks of its own; the count of 2 below
    // belongs to the undo alone.
    Spies spies(screen.get());
    screen->undoTool()->click();
    ASSERT_GE(spies.notes.count(), 1);
    EXPECT_EQ(spies.notes.at(0).at(0).toString(), QStringLiteral("Undoing..."));
    ASSERT_EQ(spies.locks.count(), 2);
    EXPECT_FALSE(spies.locks.last().at(0).toBool());
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 2);
    EXPECT_NE(screen->findShape("r1"), nullptr);
    EXPECT_NE(screen->findShape("r2"), nullptr);
}

TEST_F(AnnotationScreenTest, DrawnShapesPushAddRoiButTheWholeImageRectangleDoesNot)
{
    const int a = addImage("a");
    addComponent("g1", "st1", "#ff0000");
    makeScreen();
    open(a);
    // Leaves the select tool first, so that finding it checked later proves that the screen
    // switched back.
    screen->drawTool()->setChecked(true);
    GeometryRecord row;
    row.type = "rect";
    row.wkt = kRect;
    auto* drawn = new oxel_gui::RectangleItem(screen->scene(), row, false);
    emit screen->scene()->newItemAdded(drawn);
    EXPECT_TRUE(screen->selectTool()->isChecked());
    ASSERT_EQ(screen->undoStackObject()->count(), 1);
    EXPECT_EQ(screen->undoStackObject()->undoText(), QStringLiteral("add_roi"));
    EXPECT_TRUE(drawn->isSelected());

    row.wkt = "POLYGON((0 0,40 0,40 30,0 30,0 0))";
    // Differs from the first rectangle in its outline and in the last constructor argument, which
    // is true here. The count staying at 1 shows that no second entry was pushed.
    auto* whole = new oxel_gui::RectangleItem(screen->scene(), row, true);
    emit screen->scene()->newItemAdded(whole);
    EXPECT_EQ(screen->undoStackObject()->count(), 1);

    // A dropped drawing (no item) still brings the select tool back.
    screen->drawTool()->setChecked(true);
    emit screen->scene()->newItemAdded(nullptr);
    EXPECT_TRUE(screen->selectTool()->isChecked());
}
