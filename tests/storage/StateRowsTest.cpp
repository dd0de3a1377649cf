/*
 * Checks how states are stored, named, looked up and deleted within their roi group. Records come
 * back as raw pointers, which owned() takes over, and the scalar() queries look at the tables
 * directly. A state name counts only inside its group, and the links in roi_states have to go
 * together with the states they point to.
 */
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "tests/storage/RoiTestSupport.h"

using StateRows = RoiStoreTest;

TEST_F(StateRows, UniqueNamesWithinTheGroup)
{
    ASSERT_GT(owned(insertState(1, "Scratch", "#1"))->id, 0);
    // "Deep" is stored in group 2 only, so it is still free when asked for in group 1.
    ASSERT_GT(owned(insertState(2, "Deep", "#1"))->id, 0);
    struct Case
    {
        const char* requested;
        const char* expected;
    };
    // Names differ by case: "scratch" and "SCRATCH" are free next to "Scratch".
    const Case before[] = {{"OK", "OK"}, {"Scratch", "Scratch (1)"}, {"scratch", "scratch"},
                           {"SCRATCH", "SCRATCH"}, {"Deep", "Deep"}};
    for (const Case& c : before)
        EXPECT_EQ(makeUniqueStateName(c.requested, 1), c.expected) << c.requested;
    // The suggested name is only taken once it is stored; after that "Scratch (1)" exists and the
    // next answer is (2).
    ASSERT_GT(owned(insertState(1, makeUniqueStateName("Scratch", 1), "#1"))->id, 0);
    EXPECT_EQ(makeUniqueStateName("Scratch", 1), "Scratch (2)");
}

TEST_F(StateRows, InsertReadAndUpdate)
{
    auto s = owned(insertState(3, "Good", "#00ff00"));
    ASSERT_GT(s->id, 0);
    // 36 characters is the length of a UUID with hyphens and without braces.
    EXPECT_EQ(s->key.size(), 36u);
    auto read = owned(selectStateById(s->id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, s->key);
    EXPECT_EQ(read->name, "Good");
    EXPECT_EQ(read->group_id, 3);
    EXPECT_EQ(read->state_color, "#00ff00");
    EXPECT_EQ(owned(findStateByKey(s->key))->id, s->id);
    EXPECT_EQ(owned(selectStateByName("Good", 3))->id, s->id);
    EXPECT_FALSE(owned(selectStateByName("Good", 4)));

    // The copy keeps the id and key of the stored row, so the update meets that row. The answer is
    // the number of changed rows: 1 here, 0 for null.
    StateRecord changed = *read;
    changed.name = "Better";
    changed.state_color = "#0000ff";
    EXPECT_EQ(updateState(&changed), 1);
    EXPECT_EQ(updateState(nullptr), 0);
    EXPECT_EQ(owned(selectStateByKey(s->key))->name, "Better");
}

// insertState() accepts a name that the group already has; uniqueness is up to the caller, through
// makeUniqueStateName(). With twins, the lookup by name and group answers the higher id, while the
// list of the group starts with the lower one.
TEST_F(StateRows, SameNameInOneGroupAnswersTheNewestByNameAndGroup)
{
    auto first = owned(insertState(1, "Twin", "#1"));
    auto second = owned(insertState(1, "Twin", "#2"));
    ASSERT_GT(second->id, first->id);
    EXPECT_EQ(owned(stateByNameAndGroup("Twin", 1))->id, second->id);
    auto all = owned(selectStatesOfRoiGroup(1));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->id, first->id);
    EXPECT_EQ(owned(selectAllStates()).size(), 2u);
}

TEST_F(StateRows, FailedInsertStillAnswersARecordWithIdZero)
{
    // Without its table the insert must fail. Callers get a record even then, so they have to
    // check for id 0 and not for null.
    ASSERT_EQ(execSql("DROP TABLE states"), 0);
    testing::internal::CaptureStdout();
    auto s = owned(insertState(1, "Lost", "#1"));
    // The capture ends before the first ASSERT, which could leave the test early with stdout still
    // redirected.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, 0);
    EXPECT_EQ(s->name, "Lost");
    EXPECT_NE(out.find("no such table"), std::string::npos);
}

TEST_F(StateRows, DeletingTheStatesOfAGroupRemovesTheirLinks)
{
    auto a = owned(insertState(0, "a", "#1"));
    auto b = owned(insertState(0, "b", "#1"));
    auto other = owned(insertState(5, "c", "#1"));
    ASSERT_TRUE(insertRoiState(10, a->id));
    ASSERT_TRUE(insertRoiState(11, b->id));
    ASSERT_TRUE(insertRoiState(12, other->id));
    // The text names each state found in the group, so it depends on the rows present when it is
    // built. A negative group gives a lone ";", a statement that does nothing.
    EXPECT_EQ(sqlDeleteStatesOfRoiGroup(-1), ";");
    EXPECT_EQ(sqlDeleteStatesOfRoiGroup(0),
              "DELETE FROM roi_states WHERE state_id = " + std::to_string(a->id) + ";" +
                  "DELETE FROM roi_states WHERE state_id = " + std::to_string(b->id) + ";" +
                  "DELETE FROM states WHERE group_id = 0;");

    EXPECT_FALSE(deleteStatesOfRoiGroup(-1));
    EXPECT_TRUE(deleteStatesOfRoiGroup(0));  // group 0 is a group like any other here
    // Only "c" of group 5 and its link are left.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM states"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 1);
    EXPECT_EQ(scalar("SELECT state_id FROM roi_states"), other->id);

    // Deleting one state takes its link along. A second call finds no row and answers false, as
    // does null.
    EXPECT_TRUE(deleteStateRow(other.get()));
    EXPECT_FALSE(deleteStateRow(other.get()));
    EXPECT_FALSE(deleteStateRow(nullptr));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 0);
}
