/*
 * Checks the undo commands for components (groups) and their states by reading the annotation
 * tables back after moves on a QUndoStack. The working order is that the caller changes the rows
 * itself and pushes a command that writes nothing; later undo and redo calls do the writing. A
 * restored row may return with a new id, so the tests look rows up again by key and follow the
 * links from there. The fixture starts each test with component g1 and its state st1, and the last
 * test calls the state insert directly, without a command.
 */
#include "annotation/canvas/CommandRows.h"
#include "annotation/canvas/GroupCommands.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"
#include "tests/annotation/canvas/CommandsTestSupport.h"

#include <QUndoStack>

#include <functional>

using namespace oxel_gui;

class GroupCommandsTest : public CanvasStoreTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the component rows are inserted through what it
        // prepares.
        CanvasStoreTest::SetUp();
        addImageAndComponent();
    }
    // Goes through the link table by ROI key, so it still answers after undo has given both the
    // ROI and its state new ids.
    int stateIdOfRoi(const std::string& roiKey)
    {
        return scalar("SELECT state_id FROM roi_states JOIN rois ON rois.id = roi_states.roi_id "
                      "WHERE rois.key = ?",
                      {roiKey});
    }
    // A second component with a state and a ROI made after the first, so
    // rows that come back get ids other than their old ones.
    void addLaterComponent()
    {
        const int g2 = static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id) VALUES ('g2', 'Other', ?)",
            {imagesetId}));
        const int s2 = static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, group_id, state_color) VALUES ('s2', 'x', ?, '#0000ff')",
            {g2}));
        // The ROI sits on the same image as the others, at x offset 200. This component is never
        // the target of a command, so its rows are what must remain when g1 is gone.
        addRectRoi(imageId, g2, s2, 200);
    }
    std::string wktOfRoi(const std::string& roiKey)
    {
        return text("SELECT wkt FROM geometries JOIN rois ON rois.id = geometries.roi_id "
                    "WHERE rois.key = ?",
                    {roiKey});
    }
};

// QUndoStack::push() calls redo() at once, while the caller has already made the change. Each
// command therefore has to let that first redo pass without writing, or the change would be made
// twice.
TEST_F(GroupCommandsTest, PushingChangesNothing)
{
    addRectRoi(imageId, groupId, stateId);
    const std::vector<std::function<QUndoCommand*()>> makers = {
        [] { return new AddGroupCommand("g1"); },
        [] { return new AddStateCommand("st1"); },
        [] { return new DeleteStateCommand("st1"); },
        [] { return new GroupRenameCommand("g1", "Other", "Defects"); },
        [] { return new StateRenameCommand("st1", "OK", "NOK"); },
        [] { return new StateColorCommand("st1", "#00ff00", "#ff0000"); },
    };
    // Runs parallel to makers: the text at index i belongs to the command made at index i.
    const QStringList texts = {"add_group",    "add_state",    "delete_state",
                               "group_rename", "state_rename", "state_color"};
    QUndoStack stack;
    const QString before = annotationSnapshot();
    for (size_t i = 0; i < makers.size(); ++i) {
        QUndoCommand* command = makers[i]();
        EXPECT_EQ(command->text(), texts[int(i)]);
        // An id of -1 tells QUndoStack not to try merging the command with the one before it, so
        // every push stays a separate undo step.
        EXPECT_EQ(command->id(), -1);
        stack.push(command);
        EXPECT_EQ(annotationSnapshot(), before) << texts[int(i)].toStdString();
    }
}

// Undoing an added group removes the whole tree under it: states, ROIs, geometries and links. Redo
// has to rebuild that tree with new ids and connect the rows to each other again.
TEST_F(GroupCommandsTest, AddGroupUndoAndRedoKeepRoisWithTheirLinks)
{
    // A second state in the same group makes the links matter: with one state, tying every ROI to
    // it would pass unnoticed.
    const int otherState = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color) VALUES ('st2', 'OK', ?, '#00ff00')",
        {groupId}));
    const std::string a = addRectRoi(imageId, groupId, stateId, 0);
    const std::string b = addRectRoi(imageId, groupId, otherState, 20);
    addLaterComponent();

    QUndoStack stack;
    stack.push(new AddGroupCommand("g1"));
    stack.undo();
    // Before the undo there were 2 groups, 3 states and 3 ROIs. The single row left in each table
    // belongs to the later component.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_groups"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM states"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 1);

    // The second round starts from rows that redo has inserted, so undo must cope with ids other
    // than those the command first met.
    for (int round = 0; round < 2; ++round) {
        stack.redo();
        const int newGroup = scalar("SELECT id FROM roi_groups WHERE key = 'g1'");
        ASSERT_GT(newGroup, 0);
        EXPECT_NE(newGroup, groupId);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM states WHERE group_id = ?", {newGroup}), 2);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE roi_group_id = ?", {newGroup}), 2);
        // Both sides are read afresh, because the ids in stateId and otherState went away with the
        // undo.
        EXPECT_EQ(stateIdOfRoi(a), scalar("SELECT id FROM states WHERE key = 'st1'"));
        EXPECT_EQ(stateIdOfRoi(b), scalar("SELECT id FROM states WHERE key = 'st2'"));
        // The offset of 20 passed to addRectRoi gives a 10 by 10 square from x = 20 to x = 30, and
        // the geometry must return unchanged.
        EXPECT_EQ(wktOfRoi(b), "POLYGON((20 0,30 0,30 10,20 10,20 0))");
        // The next listing keeps them: each has its link.
        auto listed = rowaccess::owned(selectRoisOfImage(imageId));
        // Three are the two restored ROIs plus the later component's one on this image.
        EXPECT_EQ(listed.size(), 3u);
        stack.undo();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
    }
}

// The command is pushed while the state and its ROIs still exist, because their contents cannot be
// read once the caller has deleted them. Undo then has to bring back the state, the ROIs, their
// geometries and the links.
TEST_F(GroupCommandsTest, DeleteStateUndoGivesBackTheRoisTheWorkerDeleted)
{
    const std::string a = addRectRoi(imageId, groupId, stateId, 0);
    const std::string b = addRectRoi(imageId, groupId, stateId, 40);
    const int otherState = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color) VALUES ('st2', 'OK', ?, '#00ff00')",
        {groupId}));
    // Belongs to st2 in the same group, so neither undo nor redo of st1's deletion may touch it.
    const std::string kept = addRectRoi(imageId, groupId, otherState, 80);
    addLaterComponent();

    QUndoStack stack;
    stack.push(new DeleteStateCommand("st1"));
    // What the screen's worker and the STATES model do after the push.
    for (const std::string& key : {a, b}) {
        std::unique_ptr<RoiRecord> roi(selectRoiByKey(key));
        ASSERT_TRUE(deleteRoiCascade(roi->id));
    }
    std::unique_ptr<StateRecord> state(findStateByKey("st1"));
    ASSERT_TRUE(deleteStateRow(state.get()));
    const QString deleted = annotationSnapshot();

    stack.undo();
    const int newState = scalar("SELECT id FROM states WHERE key = 'st1'");
    // Higher ids are in use by st2 and s2, so the restored state gets a new one, and the ROIs must
    // be linked to that and not to the stored id.
    EXPECT_GT(newState, stateId);
    EXPECT_EQ(text("SELECT name FROM states WHERE key = 'st1'"), "NOK");
    EXPECT_EQ(stateIdOfRoi(a), newState);
    EXPECT_EQ(stateIdOfRoi(b), newState);
    EXPECT_EQ(wktOfRoi(b), "POLYGON((40 0,50 0,50 10,40 10,40 0))");
    EXPECT_EQ(stateIdOfRoi(kept), otherState);
    // No link may point to a ROI that is gone, such as one left over under a ROI's old id.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states WHERE roi_id NOT IN (SELECT id FROM rois)"),
              0);

    // Unlike the redo inside push(), this one has to do the deleting itself, and on rows whose ids
    // are no longer the ones first recorded.
    stack.redo();
    // Compares how many lines the snapshots have, not their text; the queries below check which
    // rows went.
    EXPECT_EQ(annotationSnapshot().count('\n'), deleted.count('\n'));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM states WHERE key = 'st1'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE key IN (?, ?)", {a, b}), 0);
    EXPECT_EQ(stateIdOfRoi(kept), otherState);

    stack.undo();
    EXPECT_EQ(stateIdOfRoi(a), scalar("SELECT id FROM states WHERE key = 'st1'"));
}

// Here the caller removes just the state row. Undo must notice that the ROI is still there and
// link it to the new state, without inserting it a second time; the unchanged ROI id and the count
// of 1 show this.
TEST_F(GroupCommandsTest, DeleteStateUndoRelinksRoisThatSurvived)
{
    const std::string a = addRectRoi(imageId, groupId, stateId);
    QUndoStack stack;
    stack.push(new DeleteStateCommand("st1"));
    std::unique_ptr<StateRecord> state(findStateByKey("st1"));
    ASSERT_TRUE(deleteStateRow(state.get()));  // the ROI itself stays
    const int roiId = scalar("SELECT id FROM rois WHERE key = ?", {a});
    stack.undo();
    EXPECT_EQ(scalar("SELECT id FROM rois WHERE key = ?", {a}), roiId);
    EXPECT_EQ(stateIdOfRoi(a), scalar("SELECT id FROM states WHERE key = 'st1'"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
}

// Undo has to remember the name, colour and group before it deletes the row, since redo has
// nowhere else to take them from.
TEST_F(GroupCommandsTest, AddStateUndoDeletesAndRedoRestoresUnderTheSameKey)
{
    addLaterComponent();
    QUndoStack stack;
    stack.push(new AddStateCommand("st1"));
    stack.undo();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM states WHERE key = 'st1'"), 0);
    stack.redo();
    EXPECT_GT(scalar("SELECT id FROM states WHERE key = 'st1'"), stateId);
    EXPECT_EQ(text("SELECT state_color FROM states WHERE key = 'st1'"), "#ff0000");
    EXPECT_EQ(scalar("SELECT group_id FROM states WHERE key = 'st1'"), groupId);

    QUndoStack other;
    other.push(new AddStateCommand("missing"));
    other.undo();
    other.redo();
    // A key that matches no state makes undo and redo do nothing, so st1 and s2 remain the two
    // states.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM states"), 2);
}

// The arguments are key, new name, old name: redo writes the second and undo the third. A write is
// skipped when it would change nothing.
TEST_F(GroupCommandsTest, RenamesWriteOnlyRealChanges)
{
    {
        QUndoStack stack;
        stack.push(new GroupRenameCommand("g1", "Scratches", "Defects"));
        stack.undo();  // the name is already "Defects"
        // Taken after the undo, so the count covers the redo alone: one changed row gives before +
        // 1.
        const int before = totalChanges();
        stack.redo();
        EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = 'g1'"), "Scratches");
        EXPECT_EQ(totalChanges(), before + 1);
        stack.undo();
        EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = 'g1'"), "Defects");
    }
    QUndoStack stack;
    // Old and new name are equal, so neither direction may write a row.
    stack.push(new StateRenameCommand("st1", "NOK", "NOK"));
    const int before = totalChanges();
    stack.undo();
    stack.redo();
    EXPECT_EQ(totalChanges(), before);

    // The push leaves "NOK" in the table, so the undo finds the old name already there and the
    // redo is the first real write.
    stack.push(new StateRenameCommand("st1", "Bad", "NOK"));
    stack.undo();
    EXPECT_EQ(text("SELECT name FROM states WHERE key = 'st1'"), "NOK");
    stack.redo();
    EXPECT_EQ(text("SELECT name FROM states WHERE key = 'st1'"), "Bad");

    QUndoStack missing;
    missing.push(new GroupRenameCommand("nope", "A", "B"));
    // Taken after the push, so it isolates what undo and redo do for a key that no group has.
    const QString snapshot = annotationSnapshot();
    missing.undo();
    missing.redo();
    EXPECT_EQ(annotationSnapshot(), snapshot);
}

TEST_F(GroupCommandsTest, StateColourUndoRestoresTheOldColour)
{
    // Stands for the caller's own write, which comes before the push; the command itself leaves
    // the colour alone until undo.
    execSql("UPDATE states SET state_color = '#00ff00' WHERE key = 'st1'");  // picked by the user
    QUndoStack stack;
    stack.push(new StateColorCommand("st1", "#00ff00", "#ff0000"));
    EXPECT_EQ(text("SELECT state_color FROM states WHERE key = 'st1'"), "#00ff00");
    stack.undo();
    EXPECT_EQ(text("SELECT state_color FROM states WHERE key = 'st1'"), "#ff0000");
    stack.redo();
    EXPECT_EQ(text("SELECT state_color FROM states WHERE key = 'st1'"), "#00ff00");
}

// The insert reports through the record: its id becomes the new row's id, and stays 0 when the
// insert fails.
TEST_F(GroupCommandsTest, InsertStateRowAnswersTheNewId)
{
    StateRecord record(0, "st9", "Dent", groupId, "#123456");
    insertStateRow(&record);
    EXPECT_GT(record.id, 0);
    EXPECT_EQ(text("SELECT name FROM states WHERE id = ?", {record.id}), "Dent");
    // The record was built without a date, yet the row has one, so the insert fills it in.
    EXPECT_NE(text("SELECT date FROM states WHERE id = ?", {record.id}), "");
    StateRecord duplicate(0, "st9", "Dent", groupId, "#123456");
    insertStateRow(&duplicate);  // keys are unique
    EXPECT_EQ(duplicate.id, 0);
    // A null record must be tolerated; reaching the end of the test without a crash is the whole
    // check.
    insertStateRow(nullptr);
}
