/*
 * Checks the canvas undo commands against a real scene and database rows. The screen does an
 * action itself and pushes a command for it, so a test performs the action by hand, pushes, and
 * then drives undo and redo through a QUndoStack. Results are read back with SQL and from the
 * shapes, and most lookups go by ROI key, because a restored row gets a new id. The later tests
 * cover who owns a shape once it has left the scene, and commands that outlive the scene.
 */
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GroupCommands.h"
#include "annotation/canvas/HeldItem.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/canvas/ShapeCommands.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"
#include "tests/annotation/canvas/CommandsTestSupport.h"

#include <QGraphicsPixmapItem>
#include <QSignalSpy>
#include <QUndoStack>

#include <functional>

using namespace oxel_gui;

namespace {

// The ROI list as the scene sees it: removing a ROI deletes its rows, as
// the real model does.
class RoiListDouble : public QObject, public IRoiListBackend
{
public:
    // The geometry and link rows go before the ROI row they refer to, so none is left pointing at
    // a missing ROI. The key is kept so that tests can count the removals that came through the
    // list.
    QModelIndex removeRoi(std::string roiKey, std::string, int, int roiId) override
    {
        removed.push_back(roiKey);
        deleteGeometriesOfRoi(roiId);
        deleteRoiStatesOfRoi(roiId);
        deleteRoi(roiId);
        return QModelIndex();
    }
    std::vector<std::string> removed;
};

} // namespace

class CommandsTest : public CanvasStoreTest
{
protected:
    void SetUp() override
    {
        CanvasStoreTest::SetUp();
        addImageAndComponent();
        scene = std::make_unique<GraphicsScene>(&roiList);
        QPixmap pixmap(200, 100);
        pixmap.fill(Qt::darkGray);
        QGraphicsPixmapItem* picture = scene->addPixmap(pixmap);
        // Puts the picture behind the shapes, whose default z value would be 0.
        picture->setZValue(-1);
        picture->setPos(picturePosition(200, 100));
        scene->setSceneRect(pictureSceneRect(200, 100));
        scene->setImageId(imageId);
    }
    void TearDown() override
    {
        // Destroyed before the base fixture is torn down, and before roiList, which it points to.
        scene.reset();
        CanvasStoreTest::TearDown();
    }

    // A drawn rectangle whose rows exist, as after a state was picked.
    RectangleItem* storedRect(int x, int stateForRoi)
    {
        auto* item = new RectangleItem(scene.get(), GeometryRecord(0, "", "RECTANGLE",
                                                                   rectWkt(x, 10, 20, 20), 0),
                                       false);
        if (item->scene() != scene.get())
            scene->addItem(item);
        const std::string key = item->createRoi(groupId, imageId, false, false, stateForRoi);
        EXPECT_FALSE(key.empty());
        return item;
    }
    // Gives -1 when no row has the key, which the tests use to show that a ROI is gone.
    int roiId(const std::string& key) { return scalar("SELECT id FROM rois WHERE key = ?", {key}); }
    // The state id linked to the ROI, or -1 when it has no link. The join goes through the key, so
    // it still works after the ROI came back under another id.
    int linkOf(const std::string& key)
    {
        return scalar("SELECT state_id FROM roi_states JOIN rois ON rois.id = roi_states.roi_id "
                      "WHERE rois.key = ?",
                      {key});
    }
    std::string storedWkt(const std::string& key)
    {
        return text("SELECT wkt FROM geometries JOIN rois ON rois.id = geometries.roi_id "
                    "WHERE rois.key = ?",
                    {key});
    }
    std::string geometryKey(const std::string& key)
    {
        return text("SELECT geometries.key FROM geometries JOIN rois ON rois.id = "
                    "geometries.roi_id WHERE rois.key = ?",
                    {key});
    }
    bool inScene(QGraphicsItem* item) { return item->scene() == scene.get(); }

    RoiListDouble roiList;
    std::unique_ptr<GraphicsScene> scene;
};

// QUndoStack::push calls redo() at once, yet the screen has already done the action. The first
// redo of a command must therefore change neither rows, scene nor colour, or the action would
// happen twice.
TEST_F(CommandsTest, PushingChangesNothing)
{
    RectangleItem* a = storedRect(0, stateId);
    RectangleItem* b = storedRect(40, stateId);
    auto* poly = new PolygonItem(scene.get(),
                                 GeometryRecord(0, "", "POLYGON",
                                                "POLYGON((100 10,130 10,120 40,100 10))", 0),
                                 false);
    if (!poly->scene())
        scene->addItem(poly);
    poly->createRoi(groupId, imageId, false, false, stateId);

    // Each maker runs only when the loop reaches it, so the snapshot taken before the loop covers
    // construction as well as the push. The name beside it is the text the command must report;
    // one shape gives shape_resize and two give shape_move.
    const std::vector<std::pair<QString, std::function<QUndoCommand*()>>> makers = {
        {"add_roi", [&] { return new AddCommand(a, scene.get()); }},
        {"delete_roi", [&] { return new DeleteCommand({a, b}, scene.get()); }},
        {"shape_resize",
         [&] { return new ShapeChangeCommand({a}, {{a->roiKey(), rectWkt(5, 5, 5, 5)}}); }},
        {"shape_move", [&] {
             return new ShapeChangeCommand({a, b}, {{a->roiKey(), rectWkt(5, 5, 5, 5)}});
         }},
        {"polygon_node", [&] { return new PolygonNodeCommand(poly, rectWkt(1, 1, 9, 9)); }},
        {"color_change", [&] { return new ShapeColorChangeCommand(a, "g1", -1); }},
        {"delete_group", [&] { return new DeleteGroupCommand(scene.get(), "g1"); }},
    };
    QUndoStack stack;
    const QString rows = annotationSnapshot();
    const QList<QGraphicsItem*> items = scene->items();
    const QColor colour = a->color();
    for (const auto& [textOf, make] : makers) {
        QUndoCommand* command = make();
        EXPECT_EQ(command->text(), textOf);
        stack.push(command);
        EXPECT_EQ(annotationSnapshot(), rows) << textOf.toStdString();
        // Compares the order too, so a shape taken out and put back elsewhere in the stacking
        // would show.
        EXPECT_EQ(scene->items(), items) << textOf.toStdString();
    }
    EXPECT_EQ(a->color(), colour);
    EXPECT_TRUE(roiList.removed.empty());
}

TEST_F(CommandsTest, AddUndoAndRedoKeepTheRoiKey)
{
    auto* item = new RectangleItem(scene.get(),
                                   GeometryRecord(0, "", "RECTANGLE", rectWkt(10, 10, 30, 20), 0),
                                   false);
    if (!item->scene())
        scene->addItem(item);
    QUndoStack stack;
    // At this point the shape has no ROI, so the command cannot take its rows or key from the
    // push; it has to pick them up by the time it is undone.
    stack.push(new AddCommand(item, scene.get()));
    // The state picker makes the rows after the push.
    const std::string key = item->createRoi(groupId, imageId, false, false, stateId);
    ASSERT_FALSE(key.empty());
    storedRect(100, stateId);  // a later ROI, so the restored one gets another id
    const int firstId = roiId(key);
    std::string lastGeometryKey = geometryKey(key);

    // Created after both ROIs were stored, so it counts only the signals sent by redo, one a
    // round.
    QSignalSpy backend(scene.get(), &GraphicsScene::newRoiAddedToBackend);
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        EXPECT_FALSE(inScene(item));
        EXPECT_EQ(roiId(key), -1);
        // The row that stays belongs to the later ROI at x = 100; only the undone shape lost its
        // rows.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 1);

        stack.redo();
        EXPECT_TRUE(inScene(item));
        EXPECT_GT(roiId(key), 0);
        EXPECT_NE(roiId(key), firstId);
        EXPECT_EQ(linkOf(key), stateId);
        EXPECT_EQ(storedWkt(key), rectWkt(10, 10, 30, 20));
        // The ROI keeps its key, but its geometry row gets a fresh one on each redo. Comparing
        // with the key of the round before catches a reused one.
        EXPECT_NE(geometryKey(key), lastGeometryKey);
        lastGeometryKey = geometryKey(key);
        ASSERT_EQ(backend.count(), round + 1);
        EXPECT_EQ(backend.last().at(0).toString().toStdString(), key);
    }
    // Two rounds, one removal each: undo takes the ROI out through the list, while redo removes
    // nothing.
    EXPECT_EQ(roiList.removed.size(), 2u);
}

TEST_F(CommandsTest, DeleteUndoAndRedoOfThreeShapes)
{
    RectangleItem* a = storedRect(0, stateId);
    RectangleItem* b = storedRect(40, stateId);
    // State 0 stores the ROI without a link, so the undo must bring it back without inventing one.
    RectangleItem* bare = storedRect(80, 0);  // no state link
    const QList<QGraphicsItem*> selection{a, b, bare};
    QUndoStack stack;
    stack.push(new DeleteCommand(selection, scene.get()));
    for (QGraphicsItem* item : selection)  // what the screen does after the push
        scene->removeShape(item, true);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 0);

    // The second round shows that redo left the command able to restore again, not just once.
    for (int round = 0; round < 2; ++round) {
        stack.undo();
        for (QGraphicsItem* item : selection)
            EXPECT_TRUE(inScene(item));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 3);
        EXPECT_EQ(linkOf(a->roiKey()), stateId);
        EXPECT_EQ(linkOf(b->roiKey()), stateId);
        EXPECT_EQ(linkOf(bare->roiKey()), -1);
        EXPECT_EQ(storedWkt(b->roiKey()), rectWkt(40, 10, 20, 20));
        EXPECT_EQ(storedWkt(bare->roiKey()), rectWkt(80, 10, 20, 20));

        // Unlike the redo inside push, this one has to take the shapes and rows out itself.
        stack.redo();
        for (QGraphicsItem* item : selection)
            EXPECT_FALSE(inScene(item));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 0);
    }
}

TEST_F(CommandsTest, MoveUndoAndRedoSwapTheOutline)
{
    RectangleItem* a = storedRect(0, stateId);
    const std::string before = rectWkt(0, 10, 20, 20);
    const std::string moved = rectWkt(15, 10, 20, 20);
    // setWkt changes only the shape on the canvas. commitGeometry then stores that outline and
    // returns the one it replaced, here the square from x = 0 to 20 before it moved to 15 to 35.
    a->setWkt(moved);
    const std::string old = a->commitGeometry();  // what commitMovedShapes does
    ASSERT_EQ(old, before);
    QUndoStack stack;
    // The map gives the old outline by ROI key. The new one is not passed in; it is already stored
    // by the time the command is pushed.
    auto* command = new ShapeChangeCommand({a}, {{a->roiKey(), old}});
    EXPECT_EQ(command->text(), "shape_resize");
    stack.push(command);
    EXPECT_EQ(storedWkt(a->roiKey()), moved);

    stack.undo();
    EXPECT_EQ(storedWkt(a->roiKey()), before);
    EXPECT_EQ(a->toGeometry().toWkt(), before);
    stack.redo();
    EXPECT_EQ(storedWkt(a->roiKey()), moved);
    EXPECT_EQ(a->toGeometry().toWkt(), moved);

    RectangleItem* b = storedRect(60, stateId);
    ShapeChangeCommand two({a, b}, {{b->roiKey(), ""}});
    EXPECT_EQ(two.text(), "shape_move");
    // Called directly, without a stack, so this redo stands for the one that push would make.
    two.redo();
    two.undo();  // an empty text restores nothing
    EXPECT_EQ(storedWkt(b->roiKey()), rectWkt(60, 10, 20, 20));
}

TEST_F(CommandsTest, PolygonNodeUndoEntersEditingOnThatPolygon)
{
    const std::string before = "POLYGON((100 10,130 10,120 40,100 10))";
    // Only the second node differs, moved from x = 130 to 140.
    const std::string after = "POLYGON((100 10,140 10,120 40,100 10))";
    auto* poly = new PolygonItem(scene.get(), GeometryRecord(0, "", "POLYGON", before, 0), false);
    if (!poly->scene())
        scene->addItem(poly);
    ASSERT_FALSE(poly->createRoi(groupId, imageId, false, false, stateId).empty());
    poly->setWkt(after);
    poly->sendChangesToBackend();
    RectangleItem* other = storedRect(0, stateId);
    // Starts from another mode with another shape selected, so the checks after the undo can tell
    // that the command changed both.
    scene->setOperation(SelectMode);
    other->setSelected(true);

    QUndoStack stack;
    stack.push(new PolygonNodeCommand(poly, before));
    // The push must leave the selection alone; only a real undo or redo takes the user to the
    // polygon.
    EXPECT_FALSE(poly->isSelected());
    stack.undo();
    EXPECT_EQ(storedWkt(poly->roiKey()), before);
    EXPECT_TRUE(poly->isSelected());
    EXPECT_FALSE(other->isSelected());
    EXPECT_EQ(scene->currentOperation(), PolygonEditMode);
    EXPECT_TRUE(poly->editMode());
    stack.redo();
    EXPECT_EQ(storedWkt(poly->roiKey()), after);
    EXPECT_EQ(scene->currentOperation(), PolygonEditMode);
}

TEST_F(CommandsTest, ColourChangeUndoAndRedo)
{
    const int okState = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color) VALUES ('st2', 'OK', ?, '#00ff00')",
        {groupId}));
    RectangleItem* a = storedRect(0, 0);  // drawn, no state yet
    // The screen gives it a state, then pushes.
    ASSERT_TRUE(insertRoiState(roiId(a->roiKey()), stateId));
    QUndoStack stack;
    stack.push(new ShapeColorChangeCommand(a, "g1", -1));
    stack.undo();
    EXPECT_EQ(linkOf(a->roiKey()), -1);
    // Without a state the shape falls back to half-transparent grey. With one it takes the state's
    // colour at alpha 128.
    EXPECT_EQ(a->color(), QColor(128, 128, 128, 128));
    stack.redo();
    EXPECT_EQ(linkOf(a->roiKey()), stateId);
    EXPECT_EQ(a->color(), QColor(255, 0, 0, 128));

    // From one state to another: the link moves back and forth.
    execSql("UPDATE roi_states SET state_id = ? WHERE roi_id = ?", {okState, roiId(a->roiKey())});
    stack.push(new ShapeColorChangeCommand(a, "g1", stateId));
    stack.undo();
    EXPECT_EQ(linkOf(a->roiKey()), stateId);
    // The link was changed and not added to; a second row would give the ROI two states.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 1);
    stack.redo();
    EXPECT_EQ(linkOf(a->roiKey()), okState);
    EXPECT_EQ(a->color(), QColor(0, 255, 0, 128));
}

TEST_F(CommandsTest, DeleteGroupUndoRebuildsTheComponent)
{
    const int okState = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color) VALUES ('st2', 'OK', ?, '#00ff00')",
        {groupId}));
    RectangleItem* a = storedRect(0, stateId);
    RectangleItem* b = storedRect(40, okState);
    const int otherImage = static_cast<int>(execInsertSql(
        "INSERT INTO images (key, name, imageset_id) VALUES ('img2', 'b.png', ?)", {imagesetId}));
    // This ROI is on another image and has no shape in the scene, so the command has to rebuild it
    // from its rows alone.
    const std::string elsewhere = addRectRoi(otherImage, groupId, okState, 5);
    // Another component, made later, keeps its shape and rows throughout.
    const int g2 = static_cast<int>(execInsertSql(
        "INSERT INTO roi_groups (key, name, imageset_id) VALUES ('g2', 'Other', ?)", {imagesetId}));
    const int s2 = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color) VALUES ('s2', 'x', ?, '#0000ff')",
        {g2}));
    auto* keep = new RectangleItem(scene.get(),
                                   GeometryRecord(0, "", "RECTANGLE", rectWkt(150, 10, 5, 5), 0),
                                   false);
    if (!keep->scene())
        scene->addItem(keep);
    keep->createRoi(g2, imageId, false, false, s2);

    QUndoStack stack;
    // Pushed while the component, its states and its ROIs still exist, because afterwards nothing
    // in the store could tell the command what to rebuild.
    stack.push(new DeleteGroupCommand(scene.get(), "g1"));
    // The screen takes the shapes out and deletes the component's rows.
    scene->removeShape(a, false);
    scene->removeShape(b, false);
    // The finder hands over a record that the caller must free.
    std::unique_ptr<RoiGroupRecord> group(findRoiGroupByKey("g1"));
    ASSERT_TRUE(deleteRoiGroupRow(group.get()));

    for (int round = 0; round < 2; ++round) {
        stack.undo();
        const int newGroup = scalar("SELECT id FROM roi_groups WHERE key = 'g1'");
        ASSERT_GT(newGroup, 0);
        // The other component holds a higher id, so the restored one gets a number above it.
        // States and ROIs must be attached to this new id, as the old one no longer exists.
        EXPECT_NE(newGroup, groupId);
        EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = 'g1'"), "Defects");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM states WHERE group_id = ?", {newGroup}), 2);
        // The three are a, b and the ROI on the other image.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE roi_group_id = ?", {newGroup}), 3);
        // State ids change with the rebuild as well, so the expected id is looked up by the
        // state's key and not taken from stateId or okState.
        EXPECT_EQ(linkOf(a->roiKey()), scalar("SELECT id FROM states WHERE key = 'st1'"));
        EXPECT_EQ(linkOf(b->roiKey()), scalar("SELECT id FROM states WHERE key = 'st2'"));
        EXPECT_EQ(linkOf(elsewhere), scalar("SELECT id FROM states WHERE key = 'st2'"));
        EXPECT_EQ(storedWkt(elsewhere), rectWkt(5, 0, 10, 10));
        EXPECT_EQ(storedWkt(b->roiKey()), rectWkt(40, 10, 20, 20));
        EXPECT_TRUE(inScene(a));
        EXPECT_TRUE(inScene(b));
        EXPECT_TRUE(inScene(keep));
        // Looks for links that kept an old ROI or state id after the rebuild.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states WHERE roi_id NOT IN (SELECT id FROM rois) "
                         "OR state_id NOT IN (SELECT id FROM states)"),
                  0);

        stack.redo();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_groups WHERE key = 'g1'"), 0);
        // The one ROI and one state left belong to the other component.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM states"), 1);
        EXPECT_FALSE(inScene(a));
        EXPECT_FALSE(inScene(b));
        EXPECT_TRUE(inScene(keep));
        EXPECT_EQ(linkOf(keep->roiKey()), s2);
    }
}

TEST_F(CommandsTest, ClearedStackFreesEveryShapeItTookOut)
{
    int freed = 0;
    int made = 0;
    std::vector<QGraphicsItem*> stillShown;
    // As the context of the connections it drops them when it is destroyed, which happens before
    // freed goes out of scope. Shapes still shown die later with the scene and must not add to a
    // counter that no longer exists.
    QObject counting;  // ends the counting before the counters go
    {
        QUndoStack stack;
        // Each pass pushes four commands, so 250 passes make the 1000 checked below. The 125 even
        // passes delete their shape; the odd ones move it one unit and leave it in the scene.
        for (int i = 0; i < 250; ++i) {
            RectangleItem* item = storedRect(i % 150, stateId);
            ++made;
            QObject::connect(item->shapeObject(), &QObject::destroyed, &counting,
                             [&freed] { ++freed; });
            stack.push(new AddCommand(item, scene.get()));
            const std::string old = item->commitGeometry();
            stack.push(new ShapeChangeCommand({item}, {{item->roiKey(), old}}));
            stack.push(new ShapeColorChangeCommand(item, "g1", stateId));
            if (i % 2 == 0) {
                stack.push(new DeleteCommand({item}, scene.get()));
                scene->removeShape(item, true);
            } else {
                item->setWkt(rectWkt(i % 150 + 1, 10, 20, 20));
                stack.push(new ShapeChangeCommand({item}, {{item->roiKey(), item->commitGeometry()}}));
                stillShown.push_back(item);
            }
        }
        // Some additions undone as well: those shapes left the scene by undo.
        for (int i = 0; i < 8; ++i)
            stack.undo();
        EXPECT_EQ(stack.count(), 1000);
        EXPECT_GT(HeldItem::heldItemCount(), 0);
        // Shapes outside the scene have no parent to free them, so destroying the commands that
        // hold them must do it. Several commands refer to one shape, which still has to be freed
        // just once.
        stack.clear();
        EXPECT_EQ(HeldItem::heldItemCount(), 0);
    }
    // Every shape out of the scene is gone; the shown ones stay with the scene.
    int shown = 0;
    for (QGraphicsItem* item : scene->items())
        if (item->type() == IShape::Type)
            ++shown;
    // Every shape is either freed or shown. A leak would make the sum too small, a shape freed
    // while still listed would make it too large.
    EXPECT_EQ(freed + shown, made);
    EXPECT_EQ(freed, made - shown);
    EXPECT_GE(freed, 125);
}

TEST_F(CommandsTest, CommandOutlivingItsSceneDoesNotTouchFreedShapes)
{
    RectangleItem* a = storedRect(0, stateId);
    QUndoStack stack;
    stack.push(new ShapeColorChangeCommand(a, "g1", -1));
    stack.push(new DeleteCommand({a}, scene.get()));
    // The shape was not removed after the push, so the scene still owns it and deletes it here.
    scene.reset();  // deletes the shape with the scene
    // Both commands are alive, yet no shape counts as held: a hold has to end when its shape dies,
    // even if the command stays.
    EXPECT_EQ(HeldItem::heldItemCount(), 0);
    // Nothing is compared from here on; the test passes if these calls get through without using
    // the deleted shape or scene.
    stack.undo();
    stack.undo();
    stack.redo();
    stack.clear();
}

// An undo whose rows stay (the scene took the shape out but left them)
// keeps the shape shown with its rows and leaves the history, so no redo
// can make a second row under the key.
TEST_F(CommandsTest, RedoNeverMakesASecondRowUnderOneKey)
{
    RectangleItem* a = storedRect(0, stateId);
    QUndoStack stack;
    stack.push(new AddCommand(a, scene.get()));
    scene->setImageId(-1);  // the scene then takes the shape out but leaves its rows
    stack.undo();
    EXPECT_TRUE(inScene(a));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE key = ?", {a->roiKey()}), 1);
    // An ordinary undo keeps the command and only lowers the index, so a count of 0 shows that the
    // command was dropped from the stack.
    EXPECT_EQ(stack.count(), 0);
    // With an empty stack this does nothing, so the shape and its single row stay as they are.
    stack.redo();
    EXPECT_TRUE(inScene(a));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE key = ?", {a->roiKey()}), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 1);
}
