/*
 * Checks on a real SQLite database that deleting a component (a row of roi_groups) also removes
 * its ROIs, geometries, state links and states, leaves other components alone, and is undone as a
 * whole when a step fails. The fixture builds three components, and the tests compare row counts
 * taken before and after a deletion. Failures are forced with a temporary trigger that refuses
 * deletes on one table. It has a fixed name, so it must be dropped before the next one is created.
 */
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "tests/storage/RoiTestSupport.h"

#include <map>

namespace {

// The ring is closed by repeating its first point. The listing test expects this exact text back,
// so it also depends on the spelling.
const char* const kSquare = "POLYGON((0 0,10 0,10 10,0 10,0 0))";

// Two components on two images of one imageset, plus one in another
// imageset: each with two states and ROIs linked to them.
class Cascades : public RoiStoreTest
{
protected:
    // A and B have two images and C has one. With two states each that makes 4 + 4 + 2 = 10 ROIs,
    // 6 states and 3 components.
    void SetUp() override
    {
        RoiStoreTest::SetUp();
        const int img1 = addImage(1, "1.png"), img2 = addImage(1, "2.png"), img3 = addImage(2, "3.png");
        m_a = makeGroup(1, "A", {img1, img2});
        m_b = makeGroup(1, "B", {img1, img2});
        m_c = makeGroup(2, "C", {img3});
    }

    // Adds one ROI for each pair of image and state, so two images give four. The states are
    // inserted first because a ROI is linked to its state when it is added.
    int makeGroup(int imageset, const char* name, std::vector<int> images)
    {
        const int g = owned(addRoiGroup(imageset, name, "#1", false, false))->id;
        const int s1 = owned(insertState(g, "ok", "#2"))->id;
        const int s2 = owned(insertState(g, "nok", "#3"))->id;
        for (int image : images)
            for (int s : {s1, s2})
                EXPECT_TRUE(owned(addRoiWithGeometry(nextRoiName(), image, g, false, false, false,
                                               "rect", kSquare, s)));
        return g;
    }

    struct Counts
    {
        // The order matters: the tests fill this struct by position, so Counts{4, 4, 4, 2, 1}
        // means 4 ROIs, 4 geometries, 4 links, 2 states and 1 component.
        int rois, geometries, links, states, groups;
        bool operator==(const Counts& o) const
        {
            return rois == o.rois && geometries == o.geometries && links == o.links &&
                   states == o.states && groups == o.groups;
        }
    };

    // What hangs from one group.
    Counts of(int group)
    {
        // Geometries are found through their ROIs and links through their states. Once those
        // parents are gone the count is 0 even if a child row were left over, which is why tests
        // also compare all().
        const SqlValues g{group};
        return {scalar("SELECT COUNT(*) FROM rois WHERE roi_group_id = ?", g),
                scalar("SELECT COUNT(*) FROM geometries WHERE roi_id IN "
                       "(SELECT id FROM rois WHERE roi_group_id = ?)", g),
                scalar("SELECT COUNT(*) FROM roi_states WHERE state_id IN "
                       "(SELECT id FROM states WHERE group_id = ?)", g),
                scalar("SELECT COUNT(*) FROM states WHERE group_id = ?", g),
                scalar("SELECT COUNT(*) FROM roi_groups WHERE id = ?", g)};
    }

    // Counts whole tables without following parents, so orphaned rows show up here.
    Counts all()
    {
        return {scalar("SELECT COUNT(*) FROM rois"), scalar("SELECT COUNT(*) FROM geometries"),
                scalar("SELECT COUNT(*) FROM roi_states"), scalar("SELECT COUNT(*) FROM states"),
                scalar("SELECT COUNT(*) FROM roi_groups")};
    }

    static void forceFailureOn(const char* table)
    {
        // In SQLite, RAISE(ABORT) undoes the current statement but leaves an open transaction and
        // its earlier changes in place. Undoing the rest is therefore up to the code under test.
        // The trigger fires per row, so a delete that matches no rows does not fail.
        ASSERT_EQ(execSql(std::string("CREATE TEMP TRIGGER forced_failure BEFORE DELETE ON ") + table +
                          " BEGIN SELECT RAISE(ABORT, 'forced failure'); END"),
                  0);
    }

    int m_a = 0, m_b = 0, m_c = 0;
};

// The tables that a component's rows are spread over; each one gets its turn at failing.
const char* const kTables[] = {"roi_groups", "states", "roi_states", "rois", "geometries"};

} // namespace

TEST_F(Cascades, DeletingAComponentRemovesExactlyWhatHangsFromIt)
{
    // Two images times two states give 4 ROIs, each with one geometry and one link.
    const Counts a{4, 4, 4, 2, 1};
    ASSERT_TRUE(of(m_a) == a);
    const Counts b = of(m_b), c = of(m_c);
    auto group = owned(selectRoiGroupById(m_a));
    EXPECT_TRUE(deleteRoiGroupRow(group.get()));
    EXPECT_TRUE(of(m_a) == (Counts{0, 0, 0, 0, 0}));
    EXPECT_TRUE(of(m_b) == b);
    EXPECT_TRUE(of(m_c) == c);
    // The totals of 10, 10, 10, 6 and 3 less A's 4, 4, 4, 2 and 1.
    EXPECT_TRUE(all() == (Counts{6, 6, 6, 4, 2}));
    EXPECT_FALSE(deleteRoiGroupRow(nullptr));
}

TEST_F(Cascades, DeletingTheComponentsOfAnImagesetLeavesOtherImagesets)
{
    const Counts c = of(m_c);
    // Imageset 1 holds A and B, so C's rows are all that remains in the tables.
    EXPECT_TRUE(deleteRoiGroupsOfImageset(1));
    EXPECT_TRUE(all() == c);
    EXPECT_FALSE(deleteRoiGroupsOfImageset(1));  // nothing left: the last delete changed nothing
}

TEST_F(Cascades, DeletingTheRoisOfAComponentKeepsItsStates)
{
    EXPECT_TRUE(deleteRoisOfRoiGroup(m_a));
    EXPECT_TRUE(of(m_a) == (Counts{0, 0, 0, 2, 1}));
    // Id 0 is refused and reported as a failure.
    EXPECT_FALSE(deleteRoisOfRoiGroup(0));
}

TEST_F(Cascades, ScriptsRemoveTheSameRowsAsTheCascades)
{
    const Counts c = of(m_c);
    // Here the deletion is first built as SQL text and then run in one go, and it must end in the
    // same state as the direct delete.
    const std::string script = sqlDeleteRoiGroupsOfImageset(1);
    EXPECT_TRUE(runDeletionScript(script));
    EXPECT_TRUE(all() == c);

    const std::string rois = sqlDeleteRoisOfRoiGroup(m_c);
    // Two statements for each ROI plus one more: C has two ROIs, which makes 5 semicolons.
    EXPECT_EQ(std::count(rois.begin(), rois.end(), ';'), 2 * 2 + 1);
    EXPECT_TRUE(runDeletionScript(rois + sqlDeleteStatesOfRoiGroup(m_c)));
    EXPECT_TRUE(of(m_c) == (Counts{0, 0, 0, 0, 1}));
    // For id 0 the script is a lone semicolon, so it can still be joined with others and run.
    EXPECT_EQ(sqlDeleteRoisOfRoiGroup(0), ";");
}

TEST_F(Cascades, ForcedFailureRollsTheWholeCascadeBack)
{
    // Each table in turn refuses its delete: nothing of the cascade remains done.
    for (const char* table : kTables) {
        const Counts before = all();
        forceFailureOn(table);
        // The error is printed to standard output; capturing it allows the check below that the
        // trigger, and not something else, caused the failure.
        testing::internal::CaptureStdout();
        auto group = owned(selectRoiGroupById(m_a));
        EXPECT_FALSE(deleteRoiGroupRow(group.get())) << table;
        EXPECT_FALSE(deleteRoiGroupsOfImageset(1)) << table;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("forced failure"), std::string::npos) << table;
        EXPECT_TRUE(all() == before) << table;
        // Dropped before the next pass, which creates a trigger of the same name.
        ASSERT_EQ(execSql("DROP TRIGGER temp.forced_failure"), 0);
    }
    // The connection is usable and not left inside a transaction.
    auto group = owned(selectRoiGroupById(m_a));
    EXPECT_TRUE(deleteRoiGroupRow(group.get()));
    // Closing discards uncommitted work, so the zeros below show that the deletion was really
    // committed.
    closeLocalDatabase();
    EXPECT_TRUE(of(m_a) == (Counts{0, 0, 0, 0, 0}));
}

TEST_F(Cascades, ForcedFailureRollsBackEveryCascadeKind)
{
    const Counts before = all();
    auto state = owned(selectStatesOfRoiGroup(m_a));
    // The ids are read before the failures are forced and stay valid throughout, since none of the
    // deletions below may succeed.
    const int roi = owned(selectRoisOfRoiGroup(m_a)).front()->id;
    const int image = owned(selectRoisOfRoiGroup(m_a)).front()->image_id;

    testing::internal::CaptureStdout();
    forceFailureOn("states");
    EXPECT_FALSE(deleteStatesOfRoiGroup(m_a));
    EXPECT_FALSE(deleteStateRow(state.front().get()));
    ASSERT_EQ(execSql("DROP TRIGGER temp.forced_failure"), 0);

    forceFailureOn("rois");
    EXPECT_FALSE(deleteRoiCascade(roi));
    EXPECT_FALSE(deleteRoisOfRoiGroup(m_a));
    // This function answers a number of rows rather than a success flag, so failure reads as 0.
    EXPECT_EQ(deleteRoisOfImageInRoiGroup(image, m_a), 0);
    // The whole-image rule's removal and the insert are one unit too.
    EXPECT_FALSE(owned(addRoiWithGeometry("w", image, m_a, false, false, true, "rect", kSquare,
                                    state.front()->id)));
    RoiRecord whole(0, "w", "w", image, m_a, "", "", 0, 0, 1, "");
    EXPECT_EQ(insertRoi(&whole), 0);
    EXPECT_FALSE(runDeletionScript(sqlDeleteRoisOfRoiGroup(m_a)));
    ASSERT_EQ(execSql("DROP TRIGGER temp.forced_failure"), 0);
    testing::internal::GetCapturedStdout();

    // One comparison at the end covers all the attempts above, since a row lost or added by any of
    // them would change the totals.
    EXPECT_TRUE(all() == before);
}

TEST_F(Cascades, NestInsideACallersTransaction)
{
    const Counts before = all();
    {
        // Succeeds inside, then the caller gives up: everything comes back.
        LocalTransaction tx;
        // The block ends without commit(), so leaving it rolls back the deletion although the call
        // itself reported success.
        auto group = owned(selectRoiGroupById(m_a));
        EXPECT_TRUE(deleteRoiGroupRow(group.get()));
        EXPECT_TRUE(of(m_a) == (Counts{0, 0, 0, 0, 0}));
    }
    EXPECT_TRUE(all() == before);
    {
        // Fails inside: only the cascade is undone, the caller's work stays.
        LocalTransaction tx;
        auto group = owned(selectRoiGroupById(m_b));
        EXPECT_TRUE(deleteRoiGroupRow(group.get()));
        // The trigger is set after B's deletion, so that one succeeds and just A's fails. It is
        // dropped again before the commit.
        forceFailureOn("roi_groups");
        testing::internal::CaptureStdout();
        auto a = owned(selectRoiGroupById(m_a));
        EXPECT_FALSE(deleteRoiGroupRow(a.get()));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(execSql("DROP TRIGGER temp.forced_failure"), 0);
        tx.commit();
    }
    // B's deletion survives the failure that followed it in the same transaction, while A is
    // complete again.
    EXPECT_TRUE(of(m_b) == (Counts{0, 0, 0, 0, 0}));
    EXPECT_TRUE(of(m_a) == (Counts{4, 4, 4, 2, 1}));
}

// Hidden components of any imageset go with everything that hangs from them,
// as one unit; with none hidden nothing is written.
TEST_F(Cascades, HiddenGroupsGoWhollyOrNotAtAll)
{
    const Counts before = all();
    // Having nothing to delete counts as success here, unlike deleteRoiGroupsOfImageset(), which
    // answers false.
    EXPECT_TRUE(deleteHiddenRoiGroups());
    EXPECT_TRUE(all() == before);

    // A and C belong to different imagesets, so one call has to reach across both.
    for (int g : {m_a, m_c})
        ASSERT_EQ(setRoiGroupHidden(owned(selectRoiGroupById(g))->key, true), 1);
    for (const char* table : {"geometries", "roi_states", "rois", "states", "roi_groups"}) {
        SCOPED_TRACE(table);
        forceFailureOn(table);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(deleteHiddenRoiGroups());
        EXPECT_NE(testing::internal::GetCapturedStdout().find("forced failure"), std::string::npos);
        EXPECT_EQ(execSql("DROP TRIGGER temp.forced_failure"), 0);
        EXPECT_TRUE(all() == before);
    }

    EXPECT_TRUE(deleteHiddenRoiGroups());
    EXPECT_TRUE(of(m_a) == (Counts{0, 0, 0, 0, 0}));
    EXPECT_TRUE(of(m_c) == (Counts{0, 0, 0, 0, 0}));
    // B shares its imageset and images with A but was not hidden, so it keeps all its rows.
    EXPECT_TRUE(of(m_b) == (Counts{4, 4, 4, 2, 1}));
}

// The counting readers answer their counts, and 0 with the error printed
// when the store cannot answer; the exporters' listing answers no rows.
TEST_F(Cascades, CountsAndListingsReportDatabaseErrors)
{
    const int state = owned(selectStatesOfRoiGroup(m_a)).front()->id;
    EXPECT_EQ(countRoisOfRoiGroup(m_a), 4);
    // An unknown id also answers 0, so the number alone does not tell it from a database error;
    // the printed message does.
    EXPECT_EQ(countRoisOfRoiGroup(9999), 0);
    EXPECT_EQ(countRoiStatesOfState(state), 2);
    const std::vector<LinkedRoiRow> listed = selectLinkedRoisOfImage(1);
    // A and B each have one ROI per state on this image: 2 × 2 = 4 rows.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].groupName, "A");
    EXPECT_EQ(listed[0].stateName, "ok");
    EXPECT_EQ(listed[0].wkt, kSquare);
    EXPECT_TRUE(listed[0].hasGeometry);

    // Renaming the tables makes the queries fail with "no such table", a real database error
    // instead of an empty result.
    ASSERT_EQ(execSql("ALTER TABLE roi_states RENAME TO roi_states_gone"), 0);
    ASSERT_EQ(execSql("ALTER TABLE rois RENAME TO rois_gone"), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(countRoisOfRoiGroup(m_a), 0);
    EXPECT_EQ(countRoiStatesOfState(state), 0);
    EXPECT_TRUE(selectLinkedRoisOfImage(1).empty());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no such table: rois"), std::string::npos) << out;
    EXPECT_NE(out.find("no such table: roi_states"), std::string::npos) << out;
}
