/*
 * Checks the batch ROI writer by the rows it leaves in the database. The fixture starts each test
 * with one image, one ROI group and one state; the writer then adds ROIs through add() or
 * addDrawn(), and SQL counts or the row readers show what was stored. The cases cover naming, the
 * rule that a whole-image ROI and ordinary ROIs of one group on one image push each other out, and
 * undoing a failed ROI with or without an outer transaction. Failures are forced with temporary
 * triggers, which vanish with the connection.
 */
#include "storage/RoiBatchWriter.h"
#include "core/LoginState.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/StateRows.h"
#include "tests/storage/RoiTestSupport.h"

namespace {

const char* const kSquare = "POLYGON((0 0,10 0,10 10,0 10,0 0))";

class RoiBatchWriterTest : public RoiStoreTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it opens the database that the inserts below write to.
        RoiStoreTest::SetUp();
        m_image = addImage(1);
        m_group = owned(addRoiGroup(1, "Comp", "#1", false, false))->id;
        m_state = owned(insertState(m_group, "ok", "#3"))->id;
    }
    std::string nameOf(int roi)
    {
        // A missing ROI gives an empty name, so a failed add shows up as a name mismatch instead
        // of a null dereference.
        auto r = owned(selectRoiById(roi));
        return r ? r->name : std::string();
    }
    int m_image = 0;
    int m_group = 0;
    int m_state = 0;
};

TEST_F(RoiBatchWriterTest, WritesWhatAddRoiWithGeometryWrites)
{
    RoiBatchWriter writer;
    const int first = writer.add(m_image, m_group, m_state, true, false, "poly", kSquare);
    ASSERT_GT(first, 0);
    auto roi = owned(selectRoiById(first));
    EXPECT_EQ(roi->name, "Roi 1");
    EXPECT_EQ(roi->user_key, "");
    EXPECT_TRUE(roi->is_locked);
    EXPECT_EQ(roi->key.size(), 36u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries WHERE roi_id = ? AND type = 'poly' AND wkt = ?",
                     {first, kSquare}),
              1);
    // The link to the state lives in its own table, so it is checked apart from the ROI row.
    EXPECT_EQ(scalar("SELECT state_id FROM roi_states WHERE roi_id = ?", {first}), m_state);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE date IS NOT NULL AND date <> ''"), 1);
    // A state below 1 writes nothing.
    EXPECT_EQ(writer.add(m_image, m_group, 0, false, false, "poly", kSquare), 0);
}

TEST_F(RoiBatchWriterTest, NamesFollowTheLastRoiMadeAnywhere)
{
    RoiBatchWriter writer;
    const int a = writer.add(m_image, m_group, m_state, false, false, "poly", kSquare);
    // A ROI made elsewhere in between: the writer continues after it.
    auto other = owned(addRoiWithGeometry("Roi 41", m_image, m_group, false, false, false, "poly",
                                          kSquare, m_state));
    // The last name is now "Roi 41", so this one becomes "Roi 42". A number remembered from the
    // first add would give "Roi 2".
    const int b = writer.add(m_image, m_group, m_state, false, false, "poly", kSquare);
    EXPECT_EQ(nameOf(a), "Roi 1");
    EXPECT_EQ(nameOf(b), "Roi 42");
    EXPECT_EQ(nextRoiName(), "Roi 43");
}

TEST_F(RoiBatchWriterTest, KeepsTheWholeImageRule)
{
    // Row ids are reused after a delete: the rows are told apart by their flags.
    RoiBatchWriter writer;
    writer.add(m_image, m_group, m_state, false, false, "poly", kSquare);
    writer.add(m_image, m_group, m_state, false, false, "poly", kSquare);
    // The whole-image ROI pushes out both ordinary ones together with their geometries and links,
    // so each of the three tables falls to one row.
    ASSERT_GT(writer.add(m_image, m_group, m_state, true, true, "rect", kSquare), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE is_whole_image_roi = 1"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 1);
    // The rule works the other way too: one ordinary ROI removes the whole-image ROI and its
    // "rect" geometry.
    ASSERT_GT(writer.add(m_image, m_group, m_state, false, false, "poly", kSquare), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE is_whole_image_roi = 0"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries WHERE type = 'poly'"), 1);
}

TEST_F(RoiBatchWriterTest, AFailedRoiLeavesNothingInsideOrOutsideATransaction)
{
    // Aborting the link insert makes add() fail although nothing stops the ROI and geometry
    // inserts. The counts further down show that those are undone.
    ASSERT_EQ(execSql("CREATE TEMP TRIGGER no_links BEFORE INSERT ON roi_states "
                      "BEGIN SELECT RAISE(ABORT, 'forced'); END"),
              0);
    testing::internal::CaptureStdout();
    RoiBatchWriter writer;
    EXPECT_EQ(writer.add(m_image, m_group, m_state, false, false, "poly", kSquare), 0);
    {
        LocalTransaction tx;
        EXPECT_EQ(writer.add(m_image, m_group, m_state, false, false, "poly", kSquare), 0);
        // The commit would make rows left over from the failed add permanent, so the zero counts
        // below prove that add() cleaned up before it returned.
        tx.commit();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 0);

    // Inside a transaction the rows go with it.
    execSql("DROP TRIGGER no_links");
    {
        LocalTransaction tx;
        EXPECT_GT(writer.add(m_image, m_group, m_state, false, false, "poly", kSquare), 0);
    } // rolled back
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 0);
    // The same writer is released after the rollback and must still be able to add.
    writer.release();
    EXPECT_GT(writer.add(m_image, m_group, m_state, false, false, "poly", kSquare), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
}

TEST_F(RoiBatchWriterTest, DrawnRoisFollowOnWithTheJobsUserAndGiveAWholeImageRoiWay)
{
    // This ROI has two uses: its name makes the numbering go on at 8, and its whole-image flag
    // means it has to give way.
    auto whole = owned(addRoiWithGeometry("Roi 7", m_image, m_group, false, false, true, "rect", kSquare, m_state));
    ASSERT_TRUE(whole);
    RoiBatchWriter writer;
    std::vector<std::string> keys;
    {
        // The scope ends before the rows are read, so "u-job" must have been stored during the
        // call itself.
        JobUserScope user("u-job");
        keys = writer.addDrawn(m_image, m_group, "poly", {kSquare, "POLYGON((1 1,2 1,2 2,1 1))"});
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    // The whole-image ROI gave way; the names go on from it, in order.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 2);
    const std::vector<std::pair<std::string, std::string>> expected{{keys[0], "Roi 8"}, {keys[1], "Roi 9"}};
    for (const auto& [key, name] : expected) {
        auto roi = owned(selectRoiByKey(key));
        ASSERT_TRUE(roi) << key;
        EXPECT_EQ(roi->name, name);
        EXPECT_EQ(roi->user_key, "u-job");
        EXPECT_FALSE(roi->is_locked);
        EXPECT_FALSE(roi->is_whole_image_roi);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries WHERE roi_id = ? AND type = 'poly'", {roi->id}), 1);
        // addDrawn() takes no state, so its ROIs start without a link.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states WHERE roi_id = ?", {roi->id}), 0);
    }
    // An empty list answers an empty result, just as a failure does; the result alone does not
    // tell them apart.
    EXPECT_TRUE(writer.addDrawn(m_image, m_group, "poly", {}).empty());
}

TEST_F(RoiBatchWriterTest, DrawnRoisAreAllOrNone)
{
    // The second geometry fails: neither ROI stays, inside or outside a
    // transaction, and the writer reports none.
    ASSERT_EQ(execSql("CREATE TEMP TRIGGER second_fails BEFORE INSERT ON geometries "
                      "WHEN (SELECT COUNT(*) FROM geometries) >= 1 BEGIN SELECT RAISE(ABORT, 'forced'); END"),
              0);
    testing::internal::CaptureStdout();
    RoiBatchWriter writer;
    // The trigger counts the geometries already present: 0 before the first insert, which passes,
    // and 1 before the second, which aborts. The first ROI is therefore already written when the
    // call fails.
    EXPECT_TRUE(writer.addDrawn(m_image, m_group, "poly", {kSquare, kSquare}).empty());
    {
        LocalTransaction tx;
        EXPECT_TRUE(writer.addDrawn(m_image, m_group, "poly", {kSquare, kSquare}).empty());
        tx.commit();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 0);
}

} // namespace
