/*
 * Makes the database refuse a write in the middle of an undo or redo and checks that rows, shapes,
 * messages and history still agree. A table of cases prepares one command each; a temporary
 * trigger then aborts the chosen write during a single step. Rows and colours are recorded just
 * before that step and compared after it. A separate test covers a deletion that succeeds for some
 * shapes and fails for one. The cases share one fixture, so restart rebuilds the component rows
 * and the scene before each.
 */
#include "annotation/canvas/CommandFeedback.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GroupCommands.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/canvas/ShapeCommands.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"
#include "tests/annotation/canvas/CommandsTestSupport.h"

#include <QGraphicsPixmapItem>
#include <QSignalSpy>
#include <QUndoStack>

#include <functional>
#include <set>

using namespace oxel_gui;

namespace {

// The using declarations make the inherited ids public, because the prepare functions in the case
// table are not members and could not read them otherwise.
class CommandFailureTest : public CanvasStoreTest
{
public:
    using CanvasStoreTest::groupId;
    using CanvasStoreTest::imageId;
    using CanvasStoreTest::stateId;

    void SetUp() override
    {
        CanvasStoreTest::SetUp();
        addImageAndComponent();
        // The image row must exist before the scene is given its id, hence the inserts first.
        scene = std::make_unique<GraphicsScene>(&roiList);
        addPicture(*scene, 200, 100);
        scene->setImageId(imageId);
    }
    void TearDown() override
    {
        // The scene and its shapes go first, while the database is still open; the base class
        // closes it.
        scene.reset();
        CanvasStoreTest::TearDown();
    }

    // Puts a 20 by 20 rectangle at (x, 10) on the scene and writes its rows. Callers space them 40
    // px apart, so they do not overlap.
    RectangleItem* storedRect(int x, int state)
    {
        auto* item = new RectangleItem(scene.get(),
                                       GeometryRecord(0, "", "RECTANGLE", rectWkt(x, 10, 20, 20), 0), false);
        // The constructor already receives the scene and may have joined it; adding an item twice
        // only brings a Qt warning.
        if (item->scene() != scene.get())
            scene->addItem(item);
        EXPECT_FALSE(item->createRoi(groupId, imageId, false, false, state).empty());
        return item;
    }
    std::vector<IShape*> shown() const
    {
        std::vector<IShape*> out;
        // The background picture is among the items too, so the type is checked before the cast.
        for (QGraphicsItem* item : scene->items())
            if (item->type() == IShape::Type)
                out.push_back(dynamic_cast<IShape*>(item));
        return out;
    }
    // The shapes on the scene stand for exactly the ROIs of the image, each
    // with the outline it has in local.db.
    void expectSceneAsStored()
    {
        std::set<std::string> onScene;
        for (IShape* shape : shown()) {
            onScene.insert(shape->roiKey());
            EXPECT_EQ(shape->toGeometry().toWkt(),
                      text("SELECT wkt FROM geometries JOIN rois ON rois.id = geometries.roi_id "
                           "WHERE rois.key = ?",
                           {shape->roiKey()}))
                << shape->roiKey();
        }
        std::set<std::string> stored;
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), "SELECT key FROM rois WHERE image_id = ?");
        st.bind(1, imageId);
        while (st.executeStep())
            stored.insert(st.getColumn(0).getString());
        EXPECT_EQ(onScene, stored);
    }
    static void failOn(const std::string& when)
    {
        // A temporary trigger belongs to the connection and is not stored in local.db.
        // RAISE(ABORT) takes back only the failing statement; earlier statements of an open
        // transaction stay, so the command itself has to roll those back.
        ASSERT_EQ(execSql("CREATE TEMP TRIGGER forced_failure " + when +
                          " BEGIN SELECT RAISE(ABORT, 'forced failure'); END"),
                  0);
    }
    // The trigger name is reused, so it must be dropped before the next failOn, and before restart
    // writes to the same tables.
    static void stopFailing() { ASSERT_EQ(execSql("DROP TRIGGER temp.forced_failure"), 0); }
    // The component and its state alone again, on a fresh scene.
    void restart()
    {
        scene.reset();
        // Rows go from child to parent, so none is left pointing at a deleted one. Adding 1 lets a
        // result of 0 pass while -1 still fails.
        ASSERT_GT(execSql("DELETE FROM roi_states; DELETE FROM geometries; DELETE FROM rois; "
                          "DELETE FROM states; DELETE FROM roi_groups;") +
                      1,
                  0);
        // The new rows may get other ids, so the fields are refreshed. The keys stay g1 and st1,
        // which the cases use literally.
        groupId = static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id) VALUES ('g1', 'Defects', ?)", {imagesetId}));
        stateId = static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, group_id, state_color) VALUES ('st1', 'NOK', ?, '#ff0000')",
            {groupId}));
        scene = std::make_unique<GraphicsScene>(&roiList);
        addPicture(*scene, 200, 100);
        scene->setImageId(imageId);
    }

    // Declared before the scene, which holds its address, so it is destroyed after the scene.
    CascadeRoiList roiList;
    std::unique_ptr<GraphicsScene> scene;
};

struct FailureCase
{
    const char* name;
    // Pushes the command (doing what the screen does) and takes it to the
    // step that is to fail.
    std::function<void(CommandFailureTest&, QUndoStack&)> prepare;
    // Inserted between the trigger's name and its body, so it may carry a WHEN clause to let some
    // rows through.
    const char* failWhen;  // trigger timing and table
    bool undo;             // the failing step
};

} // namespace

// Each step whose rows cannot be written changes nothing in local.db, keeps
// the scene as the store is, says so and leaves the undo history.
TEST_F(CommandFailureTest, FailedWritesChangeNothingAndAreReported)
{
    using T = CommandFailureTest;
    const std::vector<FailureCase> cases = {
        {"add_roi undo", [](T& t, QUndoStack& s) { s.push(new AddCommand(t.storedRect(0, t.stateId), t.scene.get())); },
         "BEFORE DELETE ON geometries", true},
        {"add_roi redo",
         [](T& t, QUndoStack& s) {
             // The undo runs without hindrance, so that the redo under test has rows to write
             // back.
             s.push(new AddCommand(t.storedRect(0, t.stateId), t.scene.get()));
             s.undo();
         },
         "BEFORE INSERT ON roi_states", false},
        {"delete_roi undo",
         [](T& t, QUndoStack& s) {
             // The table is empty once all three are removed. On undo the first insert sees 0 rows
             // and passes, the second sees 1 and fails, so a half-finished restore has to be taken
             // back.
             const QList<QGraphicsItem*> items{t.storedRect(0, t.stateId), t.storedRect(40, t.stateId),
                                               t.storedRect(80, t.stateId)};
             // Built while the shapes and their rows still exist; the removal follows.
             s.push(new DeleteCommand(items, t.scene.get()));
             for (QGraphicsItem* item : items)
                 t.scene->removeShape(item, true);
         },
         "BEFORE INSERT ON geometries WHEN (SELECT COUNT(*) FROM geometries) > 0", true},
        {"shape_move undo",
         [](T& t, QUndoStack& s) {
             RectangleItem* a = t.storedRect(0, t.stateId);
             RectangleItem* b = t.storedRect(40, t.stateId);
             // These calls supply the outlines undo returns to, by ROI key. The calls after setWkt
             // store the shapes moved 5 px right and 5 px down.
             const std::map<std::string, std::string> old{{a->roiKey(), a->commitGeometry()},
                                                          {b->roiKey(), b->commitGeometry()}};
             a->setWkt(rectWkt(5, 15, 20, 20));
             b->setWkt(rectWkt(45, 15, 20, 20));
             a->commitGeometry();
             b->commitGeometry();
             s.push(new ShapeChangeCommand({a, b}, old));
         },
         // The second shape's row fails: the first must not stay changed.
         "BEFORE UPDATE ON geometries WHEN NEW.roi_id = (SELECT MAX(id) FROM rois)", true},
        {"polygon_node undo",
         [](T& t, QUndoStack& s) {
             auto* poly = new PolygonItem(t.scene.get(),
                                          GeometryRecord(0, "", "POLYGON", "POLYGON((100 10,130 10,120 40,100 10))", 0),
                                          false);
             if (!poly->scene())
                 t.scene->addItem(poly);
             poly->createRoi(t.groupId, t.imageId, false, false, t.stateId);
             const std::string old = poly->commitGeometry();
             // Moves the second and third corners; the first point is repeated at the end to keep
             // the ring closed.
             poly->setWkt("POLYGON((100 10,140 10,120 45,100 10))");
             poly->commitGeometry();
             s.push(new PolygonNodeCommand(poly, old));
         },
         "BEFORE UPDATE ON geometries", true},
        {"color_change undo",
         [](T& t, QUndoStack& s) { s.push(new ShapeColorChangeCommand(t.storedRect(0, t.stateId), "g1", -1)); },
         "BEFORE UPDATE ON rois", true},
        {"add_group undo",
         [](T& t, QUndoStack& s) {
             t.storedRect(0, t.stateId);
             s.push(new AddGroupCommand("g1"));
         },
         "BEFORE DELETE ON roi_groups", true},
        {"add_group redo",
         [](T& t, QUndoStack& s) {
             // With a ROI in the group, redo has more to write than the group's own row, and the
             // trigger strikes at the ROI's state link.
             addRectRoi(t.imageId, t.groupId, t.stateId);
             s.push(new AddGroupCommand("g1"));
             s.undo();
         },
         "BEFORE INSERT ON roi_states", false},
        {"delete_group redo",
         [](T& t, QUndoStack& s) {
             RectangleItem* a = t.storedRect(0, t.stateId);
             s.push(new DeleteGroupCommand(t.scene.get(), "g1"));
             t.scene->removeShape(a, false);
             // The group row is still there after the push, so the case deletes it as the screen
             // would. The caller owns the record found, hence the unique_ptr.
             std::unique_ptr<RoiGroupRecord> group(findRoiGroupByKey("g1"));
             ASSERT_TRUE(deleteRoiGroupRow(group.get()));
             s.undo();
         },
         "BEFORE DELETE ON roi_groups", false},
        {"delete_group undo",
         [](T& t, QUndoStack& s) {
             RectangleItem* a = t.storedRect(0, t.stateId);
             s.push(new DeleteGroupCommand(t.scene.get(), "g1"));
             t.scene->removeShape(a, false);
             std::unique_ptr<RoiGroupRecord> group(findRoiGroupByKey("g1"));
             ASSERT_TRUE(deleteRoiGroupRow(group.get()));
         },
         "BEFORE INSERT ON geometries", true},
        {"add_state undo", [](T&, QUndoStack& s) { s.push(new AddStateCommand("st1")); },
         "BEFORE DELETE ON states", true},
        {"delete_state undo",
         [](T& t, QUndoStack& s) {
             const std::string roi = addRectRoi(t.imageId, t.groupId, t.stateId);
             s.push(new DeleteStateCommand("st1"));
             // The worker's part: the ROIs of the state, then the state.
             std::unique_ptr<RoiRecord> record(findRoiByKey(roi));
             ASSERT_TRUE(deleteRoiCascade(record->id));
             ASSERT_GT(execSql("DELETE FROM states WHERE key = 'st1'"), 0);
         },
         "BEFORE INSERT ON roi_states", true},
        {"group_rename undo", [](T&, QUndoStack& s) {
             // The new name is stored before the push, and the command then receives the current
             // name followed by the former one. Undo has to write the former one.
             ASSERT_GT(execSql("UPDATE roi_groups SET name = 'New' WHERE key = 'g1'"), 0);
             s.push(new GroupRenameCommand("g1", "New", "Defects"));
         },
         "BEFORE UPDATE ON roi_groups", true},
        {"state_rename redo",
         [](T&, QUndoStack& s) {
             ASSERT_GT(execSql("UPDATE states SET name = 'OK' WHERE key = 'st1'"), 0);
             s.push(new StateRenameCommand("st1", "OK", "NOK"));
             s.undo();
         },
         "BEFORE UPDATE ON states", false},
        {"state_color undo",
         [](T&, QUndoStack& s) {
             // As with the names, the current colour is stored first and the command gets current
             // and former, in that order.
             ASSERT_GT(execSql("UPDATE states SET state_color = '#00ff00' WHERE key = 'st1'"), 0);
             s.push(new StateColorCommand("st1", "#00ff00", "#ff0000"));
         },
         "BEFORE UPDATE ON states", true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        QUndoStack stack;
        c.prepare(*this, stack);
        // An ASSERT inside a prepare function only leaves that function, so the loop has to stop
        // here by itself.
        ASSERT_FALSE(HasFatalFailure());
        // Each case pushes exactly one command, so this is 1 and the failed step must bring it to
        // 0.
        const int commands = stack.count();
        const QString rows = annotationSnapshot();
        std::vector<QColor> colours;
        for (IShape* shape : shown())
            colours.push_back(shape->color());
        // Created after the preparation, so only messages of the failing step are counted.
        QSignalSpy reported(CommandFeedback::instance(), &CommandFeedback::storeFailed);
        QSignalSpy notices(scene.get(), &GraphicsScene::showNotification);

        // The trigger lives for this one step; it is dropped before the checks, which also lets
        // the remaining undo steps write.
        failOn(c.failWhen);
        testing::internal::CaptureStdout();
        if (c.undo)
            stack.undo();
        else
            stack.redo();
        const std::string out = testing::internal::GetCapturedStdout();
        stopFailing();

        // The trigger's own text must appear on standard output, which shows that the step failed
        // for the intended reason.
        EXPECT_NE(out.find("forced failure"), std::string::npos) << out;
        EXPECT_EQ(annotationSnapshot(), rows);
        expectSceneAsStored();
        std::vector<QColor> coloursAfter;
        for (IShape* shape : shown())
            coloursAfter.push_back(shape->color());
        // expectSceneAsStored compares keys and outlines only, so colours need this check, notably
        // for the colour command.
        EXPECT_EQ(coloursAfter, colours);
        const QString message = c.undo ? "Undo failed: the change could not be stored"
                                       : "Redo failed: the change could not be stored";
        EXPECT_EQ(reported.count(), 1);
        if (!reported.isEmpty()) {
            EXPECT_EQ(reported.first().at(0).toString(), message);
        }
        EXPECT_EQ(notices.count(), 1);
        if (!notices.isEmpty()) {
            EXPECT_EQ(notices.first().at(0).toString(), message);
            EXPECT_EQ(notices.first().at(1).toInt(), 2000);
        }
        // A step that could not be stored takes its command off the stack, so it cannot be tried
        // again against rows it no longer matches.
        EXPECT_EQ(stack.count(), commands - 1) << "the failed step stays in the history";
        // Whatever is left on the stack runs on the store as it is.
        while (stack.canUndo())
            stack.undo();
        expectSceneAsStored();
    }
}

// A deletion of several shapes that fails for one keeps that one shown with
// its rows; the others went and undo brings them back, each once.
TEST_F(CommandFailureTest, DeleteRedoThatFailsForOneShapeKeepsTheOthersUndoable)
{
    RectangleItem* a = storedRect(0, stateId);
    RectangleItem* b = storedRect(40, stateId);
    RectangleItem* c = storedRect(80, stateId);
    QUndoStack stack;
    stack.push(new DeleteCommand({a, b, c}, scene.get()));
    for (QGraphicsItem* item : {a, b, c})
        scene->removeShape(item, true);
    // Brings all three back so that the redo below really deletes rows.
    stack.undo();
    expectSceneAsStored();
    ASSERT_EQ(shown().size(), 3u);

    QSignalSpy reported(CommandFeedback::instance(), &CommandFeedback::storeFailed);
    // The condition names b's ROI alone, so the rows of a and c can still be deleted.
    ASSERT_EQ(execSql("CREATE TEMP TRIGGER forced_failure BEFORE DELETE ON rois WHEN OLD.key = '" + b->roiKey() +
                      "' BEGIN SELECT RAISE(ABORT, 'forced failure'); END"),
              0);
    testing::internal::CaptureStdout();
    stack.redo();
    // The text is not examined here; fetching it ends the capture begun above.
    testing::internal::GetCapturedStdout();
    stopFailing();
    EXPECT_EQ(reported.count(), 1);
    // Unlike a step that failed completely, this one stays on the stack, because a and c were
    // deleted and must remain undoable.
    EXPECT_EQ(stack.count(), 1);
    expectSceneAsStored();
    ASSERT_EQ(shown().size(), 1u);
    // Compares pointers: undo put the original item back on the scene, and the failed deletion
    // left it there.
    EXPECT_EQ(shown().front(), b);

    stack.undo();
    expectSceneAsStored();
    EXPECT_EQ(shown().size(), 3u);
    // The scene check works on sets of keys, which would hide repeats. The row counts show that b,
    // which never left, was not written a second time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 3);
}
