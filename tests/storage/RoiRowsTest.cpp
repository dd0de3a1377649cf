/*
 * Tests ROI rows together with the geometries and state links that belong to them. The fixture
 * makes one image and two groups with a state each; roi() adds a complete ROI, and rowsOf() counts
 * what a child table still holds for an id. The cases cover naming, the whole-image rule, creation
 * as a unit, cascading deletes and the fields that an update leaves alone. Some readers and
 * inserts also delete rows, so the order of calls within a test matters.
 */
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "tests/storage/RoiTestSupport.h"

#include <QDate>

namespace {

const char* const kSquare = "POLYGON((0 0,10 0,10 10,0 10,0 0))";

class RoiRows : public RoiStoreTest
{
protected:
    void SetUp() override
    {
        RoiStoreTest::SetUp();
        m_image = addImage(1);
        m_group = owned(addRoiGroup(1, "Comp", "#1", false, false))->id;
        m_other = owned(addRoiGroup(1, "Other", "#2", false, false))->id;
        m_state = owned(insertState(m_group, "ok", "#3"))->id;
        m_otherState = owned(insertState(m_other, "ok", "#4"))->id;
    }

    // Adds a ROI with a "rect" geometry and a link to the state, and answers its id or 0 on
    // failure. A negative image stands for m_image, because C++ does not allow a non-static member
    // as a default argument. The group and state should belong together; the callers pass them as
    // a pair.
    int roi(int group, int state, bool whole = false, int image = -1)
    {
        auto r = owned(addRoiWithGeometry(nextRoiName(), image < 0 ? m_image : image, group, false, false,
                                    whole, "rect", kSquare, state));
        return r ? r->id : 0;
    }

    // SQL cannot bind table or column names, so these are pasted into the text and must be
    // literals from the tests. The id is bound.
    int rowsOf(const char* table, const char* column, int id)
    {
        return scalar(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + column + " = ?", {id});
    }

    int m_image = 0;
    int m_group = 0;
    int m_other = 0;
    int m_state = 0;
    int m_otherState = 0;
};

} // namespace

TEST_F(RoiRows, NextRoiNameFollowsTheLastRoiOfTheWholeTable)
{
    // An empty table starts the numbering at 1.
    EXPECT_EQ(nextRoiName(), "Roi 1");
    struct Case
    {
        const char* last;
        const char* next;
    };
    // The number goes on when the last name is one word, one blank and a number; the word itself
    // is replaced, so "Crack 12" leads to "Roi 13". "My Roi 5" has a word too many and "Roi  3" a
    // blank too many, so both start again at 1. The last case passes the largest 32-bit int, so
    // the sum needs a wider type.
    const Case cases[] = {{"Roi 7", "Roi 8"},   {"Crack 12", "Roi 13"}, {"Roi x", "Roi 1"},
                          {"Roi", "Roi 1"},     {"My Roi 5", "Roi 1"},  {"Roi  3", "Roi 1"},
                          {"", "Roi 1"},        {"Roi 2147483647", "Roi 2147483648"}};
    int image = m_image;
    for (const Case& c : cases) {
        image = addImage(1, std::string("img") + c.last);  // the image does not matter
        ASSERT_TRUE(owned(addRoi(c.last, image, m_group, true, false, false)));
        EXPECT_EQ(nextRoiName(), c.next) << c.last;
    }
}

TEST_F(RoiRows, AddRoiFillsUserDateAndFlags)
{
    LoginState.user_key = "user-9";
    auto drawn = owned(addRoi("Roi 1", m_image, m_group, false, true, false));
    // The fourth argument is true here, and the user key stays empty although "user-9" is signed
    // in.
    auto imported = owned(addRoi("Roi 2", m_image, m_group, true, false, false));
    ASSERT_TRUE(drawn && imported);
    EXPECT_EQ(drawn->user_key, "user-9");
    EXPECT_EQ(imported->user_key, "");
    EXPECT_TRUE(drawn->is_locked);
    EXPECT_FALSE(drawn->is_approved);
    EXPECT_EQ(drawn->group_key, "");
    // The returned record carries the local day as day.month.year, while the row holds another
    // format. The two texts cannot be compared; read the row again when the stored date is needed.
    EXPECT_EQ(drawn->date, QDate::currentDate().toString("dd.MM.yyyy").toStdString());

    auto stored = owned(selectRoiById(drawn->id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->key, drawn->key);
    EXPECT_EQ(stored->user_key, "user-9");
    EXPECT_TRUE(stored->is_locked);
    // The row holds the database's UTC date and time.
    EXPECT_EQ(stored->date.size(), 19u);
    // In a text such as "2023-05-01 10:20:30" the blank between date and time sits at index 10.
    EXPECT_EQ(stored->date[10], ' ');
}

TEST_F(RoiRows, WholeImageRoiReplacesTheOthersOfItsGroupOnItsImage)
{
    const int a = roi(m_group, m_state), b = roi(m_group, m_state), c = roi(m_group, m_state);
    // This ROI shares the image but not the group, and the next one shares the group but not the
    // image. The rule needs both to match, so both must survive.
    const int foreign = roi(m_other, m_otherState);
    const int elsewhere = roi(m_group, m_state, false, addImage(1, "b.png"));
    ASSERT_TRUE(a && b && c && foreign && elsewhere);

    const int whole = roi(m_group, m_state, true);
    ASSERT_GT(whole, 0);
    auto left = owned(selectRoisOfRoiGroupAndImage(m_group, m_image));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->id, whole);
    EXPECT_TRUE(left[0]->is_whole_image_roi);
    // These ids cannot have been given out again. SQLite takes the largest id plus one, and the
    // surviving ROIs "foreign" and "elsewhere" were added later, so the whole-image ROI came after
    // them.
    for (int gone : {a, b, c}) {
        EXPECT_EQ(rowsOf("geometries", "roi_id", gone), 0);
        EXPECT_EQ(rowsOf("roi_states", "roi_id", gone), 0);
    }
    EXPECT_TRUE(owned(selectRoiById(foreign)));
    EXPECT_EQ(rowsOf("geometries", "roi_id", foreign), 1);
    EXPECT_TRUE(owned(selectRoiById(elsewhere)));

    // An ordinary ROI in turn replaces the whole-image one.
    const int ordinary = roi(m_group, m_state);
    // The ROI just added took the place of the whole-image one, so the list still has one entry,
    // now with the flag off.
    left = owned(selectRoisOfRoiGroupAndImage(m_group, m_image));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->id, ordinary);
    EXPECT_FALSE(left[0]->is_whole_image_roi);
    // Row ids are reused, so count: foreign, elsewhere and the new one remain.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM roi_states"), 3);
    EXPECT_TRUE(owned(selectRoiById(foreign)));

    // A second ordinary ROI keeps the first.
    roi(m_group, m_state);
    EXPECT_EQ(owned(selectRoisOfRoiGroupAndImage(m_group, m_image)).size(), 2u);
}

TEST_F(RoiRows, ImageZeroHasNoWholeImageCheckForOrdinaryRois)
{
    // The two records differ in key, name and the whole-image flag. On image 0 the ordinary one
    // does not push out the whole-image one inserted before it, so both are listed at the end.
    RoiRecord whole(0, "w", "w", 0, m_group, "", "", 0, 0, 1, "");
    RoiRecord plain(0, "p", "p", 0, m_group, "", "", 0, 0, 0, "");
    ASSERT_GT(insertRoi(&whole), 0);
    ASSERT_GT(insertRoi(&plain), 0);
    EXPECT_EQ(insertRoi(nullptr), 0);
    EXPECT_EQ(owned(selectRoisOfRoiGroupAndImage(m_group, 0)).size(), 2u);
}

TEST_F(RoiRows, ListingDropsAndDeletesRoisWithoutAState)
{
    const int kept = roi(m_group, m_state);
    // addRoi() writes no link to a state, which makes this the ROI that the listing drops. It gets
    // a geometry to show that this goes as well.
    auto bare = owned(addRoi("bare", m_image, m_group, false, false, false));
    ASSERT_TRUE(bare);
    ASSERT_TRUE(insertGeometry(bare->id, "poly", kSquare));

    // This read also deletes: ROIs of the image without a state are removed from the database. A
    // new ROI must therefore have its link before its image is listed.
    auto listed = owned(selectRoisOfImage(m_image));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->id, kept);
    EXPECT_FALSE(owned(selectRoiById(bare->id)));
    EXPECT_EQ(rowsOf("geometries", "roi_id", bare->id), 0);
    EXPECT_EQ(rowsOf("geometries", "roi_id", kept), 1);
}

TEST_F(RoiRows, CreatedTogetherCarriesItsGeometryAndLink)
{
    auto r = owned(addRoiWithGeometry("Roi 1", m_image, m_group, false, false, false, "rect", kSquare,
                                m_state));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->geometries.size(), 1u);
    auto g = owned(selectGeometriesOfRoi(r->id));
    ASSERT_TRUE(g);
    // The returned record already carries the stored id and key of its geometry, so a caller need
    // not read it again.
    EXPECT_EQ(g->id, r->geometries[0].id);
    EXPECT_EQ(g->key, r->geometries[0].key);
    EXPECT_EQ(g->type, "rect");
    EXPECT_EQ(g->wkt, kSquare);
    EXPECT_EQ(owned(selectRoiStateOfRoi(r->id))->state_id, m_state);
    // A state id of 0 is refused and no record comes back.
    EXPECT_FALSE(owned(addRoiWithGeometry("x", m_image, m_group, false, false, false, "rect", kSquare, 0)));

    // The copy outlives the deleted row. Putting it back keeps the key but takes the id from the
    // new insert, so "again" is the id to use afterwards.
    RoiRecord back = *r;
    ASSERT_TRUE(deleteRoiCascade(r->id));
    const int again = insertRoiWithGeometry(&back, "rect", kSquare, m_state);
    ASSERT_GT(again, 0);
    EXPECT_EQ(owned(selectRoiByKey(back.key))->id, again);
    EXPECT_EQ(owned(selectRoiStatesOfRoi(again)).size(), 1u);
}

TEST_F(RoiRows, CreatedTogetherLeavesNothingWhenTheLinkFails)
{
    ASSERT_EQ(execSql("CREATE TEMP TRIGGER no_links BEFORE INSERT ON roi_states "
                      "BEGIN SELECT RAISE(ABORT, 'forced'); END"),
              0);
    testing::internal::CaptureStdout();
    auto r = owned(addRoiWithGeometry("Roi 1", m_image, m_group, false, false, false, "rect", kSquare,
                                m_state));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r);
    // The capture is part of the check: the database's message has to reach stdout, since the
    // empty pointer gives no reason.
    EXPECT_NE(out.find("forced"), std::string::npos);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 0);
}

TEST_F(RoiRows, LinksAndGeometries)
{
    const int id = roi(m_group, m_state);
    EXPECT_FALSE(insertRoiState(id, m_state));  // exists already
    ASSERT_TRUE(insertRoiState(id, m_otherState));
    auto links = owned(selectRoiStatesOfRoi(id));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(owned(selectRoiStatesOfState(m_otherState)).size(), 1u);

    // Two links: pointing both at one state breaks the pair's uniqueness.
    RoiStateRecord both(id, m_state);
    // The update goes by the ROI id and so reaches both links. The second would repeat the pair
    // (id, m_state), and SQLite then undoes the whole statement, which leaves both links as they
    // were.
    EXPECT_FALSE(updateRoiState(&both));
    EXPECT_EQ(owned(selectRoiStatesOfRoi(id)).size(), 2u);
    EXPECT_FALSE(updateRoiState(nullptr));

    RoiStateRecord one(id, m_otherState);
    // Deleting needs the exact pair of ROI and state. The second call finds no such row and
    // answers false.
    EXPECT_TRUE(deleteRoiState(&one));
    EXPECT_FALSE(deleteRoiState(&one));
    EXPECT_FALSE(deleteRoiState(nullptr));
    RoiStateRecord moved(id, m_otherState);
    // With a single link left the same kind of update succeeds and moves it from m_state to
    // m_otherState.
    EXPECT_TRUE(updateRoiState(&moved));
    EXPECT_EQ(owned(selectRoiStateOfRoi(id))->state_id, m_otherState);
    EXPECT_FALSE(owned(selectRoiStateOfRoi(999)));

    EXPECT_FALSE(insertGeometry(0, "rect", kSquare));
    EXPECT_EQ(insertGeometryRecord(nullptr), 0);
    GeometryRecord g(0, "gkey", "poly", "POLYGON((1 1,2 1,2 2,1 1))", id);
    EXPECT_GT(insertGeometryRecord(&g), 0);
    // One geometry came from roi() and one from the record just inserted.
    EXPECT_EQ(rowsOf("geometries", "roi_id", id), 2);
    EXPECT_EQ(deleteGeometriesOfRoi(id), 2);
    EXPECT_EQ(deleteGeometriesOfRoi(0), 0);
    EXPECT_EQ(deleteRoiStatesOfRoi(id), 1);
    EXPECT_FALSE(deleteRoiStatesOfState(0));
}

TEST_F(RoiRows, UpdateKeepsUserGroupKeyAndDate)
{
    LoginState.user_key = "u";
    const int id = roi(m_group, m_state);
    auto r = owned(selectRoiById(id));
    RoiRecord changed = *r;
    changed.name = "Renamed";
    changed.user_key = "someone else";
    changed.group_key = "gk";
    changed.date = "yesterday";
    changed.is_approved = true;
    changed.roi_group_id = m_other;
    // The name, the approval and the group are written. User, group key and date stay as they were
    // at creation, whatever the record says.
    EXPECT_EQ(updateRoi(&changed), 1);
    EXPECT_EQ(updateRoi(nullptr), 0);
    auto read = owned(selectRoiById(id));
    EXPECT_EQ(read->name, "Renamed");
    EXPECT_TRUE(read->is_approved);
    EXPECT_EQ(read->roi_group_id, m_other);
    EXPECT_EQ(read->user_key, "u");
    EXPECT_EQ(read->group_key, "");
    EXPECT_EQ(read->date, r->date);
}

TEST_F(RoiRows, DeletingAMissingRoiDeletesNothingElse)
{
    const int id = roi(m_group, m_state);
    // A geometry and a link pointing at a ROI id that has no row.
    ASSERT_TRUE(insertGeometry(777, "rect", kSquare));
    // Neither insert checks that ROI 777 exists, which is what makes these stray rows possible.
    ASSERT_TRUE(insertRoiState(777, m_state));
    // The cascade needs the ROI row itself. Without it the answer is false and the child rows
    // under that id stay.
    EXPECT_FALSE(deleteRoiCascade(777));
    EXPECT_EQ(rowsOf("geometries", "roi_id", 777), 1);
    EXPECT_EQ(rowsOf("roi_states", "roi_id", 777), 1);
    EXPECT_TRUE(deleteRoiCascade(id));
    EXPECT_EQ(rowsOf("geometries", "roi_id", id), 0);
    EXPECT_EQ(rowsOf("roi_states", "roi_id", id), 0);
    EXPECT_EQ(deleteRoi(0), 0);
}

TEST_F(RoiRows, VisibleCountLeavesOutHiddenAndMissingGroups)
{
    roi(m_group, m_state);
    roi(m_other, m_otherState);
    // Group 555 has no row. The image then has three ROIs, of which two count as visible, and
    // hiding the second group leaves one.
    RoiRecord orphan(0, "o", "o", m_image, 555, "", "", 0, 0, 0, "");
    ASSERT_GT(insertRoi(&orphan), 0);
    EXPECT_EQ(countVisibleRoisOfImage(m_image), 2);
    ASSERT_EQ(setRoiGroupHidden(owned(selectRoiGroupById(m_other))->key, true), 1);
    EXPECT_EQ(countVisibleRoisOfImage(m_image), 1);
    // The last name is taken without regard to visibility, so the ROI of the missing group
    // supplies it.
    EXPECT_EQ(selectLastRoiName(), "o");
}

TEST_F(RoiRows, RoisOfOneImageInOneGroup)
{
    const int a = roi(m_group, m_state);
    const int foreign = roi(m_other, m_otherState);
    EXPECT_EQ(deleteRoisOfImageInRoiGroup(0, m_group), 0);
    // The answer counts ROI rows: it is 1 although the geometry is removed too.
    EXPECT_EQ(deleteRoisOfImageInRoiGroup(m_image, m_group), 1);
    EXPECT_FALSE(owned(selectRoiById(a)));
    EXPECT_EQ(rowsOf("geometries", "roi_id", a), 0);
    EXPECT_TRUE(owned(selectRoiById(foreign)));
}
