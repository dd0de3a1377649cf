/*
 * Exercises the functions that add, read, change and delete ROI group rows, each test on a fresh
 * database. Groups are added and then read back by id, key, name or imageset, so the stored row is
 * checked and not just the record in memory. Null records, unknown ids and unknown keys change
 * nothing and answer 0 or an empty pointer. updateRoiGroup() leaves the hide flag alone;
 * setRoiGroupHidden() is the call that changes it.
 */
#include "storage/RoiGroupRows.h"
#include "storage/StateRows.h"
#include "tests/storage/RoiTestSupport.h"

using RoiGroupRows = RoiStoreTest;

TEST_F(RoiGroupRows, UniqueNamesFollowTheTakenOnes)
{
    ASSERT_TRUE(owned(addRoiGroup(1, "Scratch", "#ff0000", false, false)));
    ASSERT_TRUE(owned(addRoiGroup(1, "Dent", "#00ff00", false, true)));  // hidden counts too
    ASSERT_TRUE(owned(addRoiGroup(2, "Crack", "#00ff00", false, false))); // another imageset
    struct Case
    {
        const char* requested;
        const char* expected;
    };
    // Names are compared exactly within one imageset. A different case or a trailing blank makes a
    // different, free name, and "Crack" is free here because it is taken in imageset 2.
    const Case before[] = {{"Hole", "Hole"}, {"Scratch", "Scratch (1)"}, {"scratch", "scratch"},
                           {"Scratch ", "Scratch "}, {"Dent", "Dent (1)"}, {"Crack", "Crack"}};
    for (const Case& c : before)
        EXPECT_EQ(makeUniqueRoiGroupName(c.requested, 1), c.expected) << c.requested;

    // addRoiGroup() makes the name unique by itself, so the stored name can differ from the
    // requested one and callers must read it from the record.
    auto second = owned(addRoiGroup(1, "Scratch", "#ff0000", false, false));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "Scratch (1)");
    // "Scratch" and "Scratch (1)" are both taken now, so the number moves on to 2.
    EXPECT_EQ(makeUniqueRoiGroupName("Scratch", 1), "Scratch (2)");
    // A number already in the request is not counted up. "Scratch (1)" is treated as a plain name
    // and gets a suffix of its own.
    EXPECT_EQ(makeUniqueRoiGroupName("Scratch (1)", 1), "Scratch (1) (1)");
}

TEST_F(RoiGroupRows, AddRoiGroupStoresTheSignedInUserAtTheMomentOfTheCall)
{
    auto nobody = owned(addRoiGroup(4, "A", "#123456", true, true));
    ASSERT_TRUE(nobody);
    LoginState.user_key = "user-1";
    auto someone = owned(addRoiGroup(4, "B", "#654321", false, false));
    ASSERT_TRUE(someone);
    // The user changes after the second group was stored; its row must still read "user-1" below.
    LoginState.user_key = "user-2";

    auto a = owned(selectRoiGroupById(nobody->id));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->key, nobody->key);
    EXPECT_EQ(a->key.size(), 36u);
    EXPECT_EQ(a->user_key, "");
    EXPECT_EQ(a->group_key, "");
    EXPECT_EQ(a->imageset_id, 4);
    EXPECT_EQ(a->parent_color, "#123456");
    EXPECT_TRUE(a->is_prediction);
    EXPECT_TRUE(a->hide);
    EXPECT_TRUE(a->rois.empty());

    auto b = owned(findRoiGroupByKey(someone->key));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->user_key, "user-1");
    EXPECT_FALSE(b->hide);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_groups WHERE date IS NOT NULL"), 2);
}

TEST_F(RoiGroupRows, ReadersSelectByIdKeyNameAndImageset)
{
    auto g1 = owned(addRoiGroup(3, "One", "#1", false, false));
    auto g2 = owned(addRoiGroup(3, "Two", "#2", false, true));
    auto g3 = owned(addRoiGroup(5, "One", "#3", false, true));
    ASSERT_TRUE(g1 && g2 && g3);

    EXPECT_EQ(owned(selectRoiGroupByKey(g2->key))->id, g2->id);
    EXPECT_FALSE(owned(selectRoiGroupByKey("missing")));
    EXPECT_FALSE(owned(selectRoiGroupById(999)));
    EXPECT_EQ(owned(selectRoiGroupByName("One", 5))->id, g3->id);
    EXPECT_EQ(owned(roiGroupByImagesetAndName("One", 3))->id, g1->id);
    EXPECT_FALSE(owned(roiGroupByImagesetAndName("one", 3)));

    // The list comes in the order of creation and includes the hidden group g2.
    auto of3 = owned(selectRoiGroupsOfImageset(3));
    ASSERT_EQ(of3.size(), 2u);
    EXPECT_EQ(of3[0]->id, g1->id);
    EXPECT_EQ(of3[1]->id, g2->id);
    // This reader spans imagesets: g2 belongs to 3 and g3 to 5.
    auto hidden = owned(selectHiddenRoiGroups());
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0]->id, g2->id);
    EXPECT_EQ(hidden[1]->id, g3->id);
}

TEST_F(RoiGroupRows, HidingAndCountingHiddenGroups)
{
    auto a = owned(addRoiGroup(1, "A", "#1", false, true));
    auto b = owned(addRoiGroup(2, "B", "#2", false, false));
    ASSERT_TRUE(a && b);
    // An empty key counts the hidden groups of the whole table, while a key narrows the count to
    // that one group.
    EXPECT_EQ(countHiddenRoiGroups(""), 1);
    EXPECT_EQ(countHiddenRoiGroups(a->key), 1);
    EXPECT_EQ(countHiddenRoiGroups(b->key), 0);
    EXPECT_EQ(countHiddenRoiGroups("missing"), 0);

    // Here an empty key does not mean the whole table: nothing changes, and the count stays at 1.
    EXPECT_EQ(setRoiGroupHidden("", true), 0);
    EXPECT_EQ(countHiddenRoiGroups(""), 1);
    EXPECT_EQ(setRoiGroupHidden(b->key, true), 1);
    EXPECT_EQ(countHiddenRoiGroups(""), 2);
    EXPECT_EQ(setRoiGroupHidden(a->key, false), 1);
    EXPECT_EQ(countHiddenRoiGroups(a->key), 0);
    EXPECT_EQ(setRoiGroupHidden("missing", false), 0);
}

TEST_F(RoiGroupRows, UpdateKeepsHideAndPrediction)
{
    auto g = owned(addRoiGroup(1, "A", "#1", true, true));
    ASSERT_TRUE(g);
    // The copy keeps the id, by which the update finds its row.
    RoiGroupRecord changed = *g;
    changed.name = "Renamed";
    changed.parent_color = "#abcdef";
    changed.group_key = "server-key";
    changed.hide = false;
    changed.is_prediction = false;
    EXPECT_EQ(updateRoiGroup(&changed), 1);
    EXPECT_EQ(updateRoiGroup(nullptr), 0);
    auto read = owned(selectRoiGroupById(g->id));
    EXPECT_EQ(read->name, "Renamed");
    EXPECT_EQ(read->parent_color, "#abcdef");
    EXPECT_EQ(read->group_key, "server-key");
    EXPECT_TRUE(read->hide);
    EXPECT_TRUE(read->is_prediction);

    // The earlier update answered 1; that count must not show up again when no row matches.
    changed.id = 999;
    EXPECT_EQ(updateRoiGroup(&changed), 0);  // no row: this call changed nothing
}

TEST_F(RoiGroupRows, InsertPutsAGroupBackUnderItsOldKey)
{
    RoiGroupRecord old(0, "old-key", "Old", 7, "u", "gk", "#1", true, false);
    EXPECT_EQ(insertRoiGroup(nullptr), 0);
    // The new id is the return value. The record passed in keeps its id of 0, so a caller must not
    // read the id from there.
    const int id = insertRoiGroup(&old);
    ASSERT_GT(id, 0);
    EXPECT_EQ(old.id, 0);
    auto read = owned(selectRoiGroupByKey("old-key"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, id);
    EXPECT_EQ(read->user_key, "u");
    EXPECT_EQ(read->group_key, "gk");
    EXPECT_EQ(deleteRoiGroupById(read.get()), 1);
    EXPECT_EQ(deleteRoiGroupById(nullptr), 0);
    EXPECT_FALSE(owned(selectRoiGroupByKey("old-key")));
}

TEST_F(RoiGroupRows, DeletionScriptsOfAnImageset)
{
    // With no groups to clean up, imageset 0 yields a script that is a lone semicolon, which SQL
    // runs as an empty statement.
    EXPECT_EQ(sqlDeleteRoiGroupsOfImageset(0), ";");
    EXPECT_EQ(sqlDeleteRoiGroupsOfImageset(9), "DELETE FROM roi_groups WHERE imageset_id = 9;");

    auto g = owned(addRoiGroup(9, "G", "#1", false, false));
    ASSERT_TRUE(g);
    auto s = owned(insertState(g->id, "ok", "#2"));
    ASSERT_GT(s->id, 0);
    const std::string gid = std::to_string(g->id);
    // The script holds the group and state ids found while it was built. A state added between
    // building and running it would lose its row through the group id, but links to it would stay.
    EXPECT_EQ(sqlDeleteRoiGroupsOfImageset(9),
              "DELETE FROM rois WHERE roi_group_id = " + gid + ";" +
                  "DELETE FROM roi_states WHERE state_id = " + std::to_string(s->id) + ";" +
                  "DELETE FROM states WHERE group_id = " + gid + ";" +
                  "DELETE FROM roi_groups WHERE imageset_id = 9;");
}

TEST_F(RoiGroupRows, ImagesetZeroDeletesItsGroupsChildrenButNoGroupRows)
{
    auto g = owned(addRoiGroup(0, "G", "#1", false, false));
    ASSERT_TRUE(g);
    ASSERT_GT(owned(insertState(g->id, "s", "#2"))->id, 0);
    // False does not mean that nothing happened: the group row stays, yet its state is gone.
    EXPECT_FALSE(deleteRoiGroupsOfImageset(0));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM states"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_groups"), 1);
}
