/*
 * Pins down how record constructors turn loose integers and text into the values the program works
 * with, then checks that a row read from the database goes through the same conversions. The first
 * test needs no database and runs from a table of cases; the second uses the store fixture.
 */
#include "storage/Records.h"
#include "storage/RoiRows.h"
#include "tests/storage/RoiTestSupport.h"

#include <gtest/gtest.h>

TEST(Records, ConversionsOfTheConstructors)
{
    struct Case
    {
        const char* what;
        int got;
        int expected;
    };
    // Only 1, 2 and 3 are kept; -1 and 4, just outside the accepted values, both become 0.
    auto assign = [](int v) { return ImageRecord(1, "k", "n", "h", "p", "t", 2, v, 3, 4, 5).assign_type; };
    // Only the exact text "Local" gives 0; "local" and the empty string give 1.
    auto sessionType = [](const char* text) { return SessionRecord(1, "k", "n", text, "Viewer").type; };
    // Packs the three flags into separate bits so that one number also reveals a value landing in
    // the wrong flag: (0, -1, 0) must give 2, not 1 or 4.
    auto roiFlags = [](int locked, int approved, int whole) {
        RoiRecord r(1, "k", "n", 2, 3, "u", "g", locked, approved, whole, "d");
        return (r.is_locked ? 1 : 0) | (r.is_approved ? 2 : 0) | (r.is_whole_image_roi ? 4 : 0);
    };
    const Case cases[] = {
        {"assign 7", assign(7), 0},
        {"assign -1", assign(-1), 0},
        {"assign 0", assign(0), 0},
        {"assign 1", assign(1), 1},
        {"assign 2", assign(2), 2},
        {"assign 3", assign(3), 3},
        {"assign 4", assign(4), 0},
        {"session Local", sessionType("Local"), 0},
        {"session Remote", sessionType("Remote"), 1},
        {"session empty", sessionType(""), 1},
        {"session local", sessionType("local"), 1},
        {"session other", sessionType("Editor"), 1},
        {"session role", SessionRecord(1, "k", "n", "Local", "Viewer").role_type, 0},
        {"roi 5 0 0", roiFlags(5, 0, 0), 1},
        {"roi 0 -1 0", roiFlags(0, -1, 0), 2},
        {"roi 0 0 2", roiFlags(0, 0, 2), 4},
        {"roi 0 0 0", roiFlags(0, 0, 0), 0},
        {"roi visible", RoiRecord(1, "k", "n", 2, 3, "u", "g", 0, 0, 0, "d").visible, 1},
        {"group visible", RoiGroupRecord(1, "k", "n", 2, "u", "g", "#fff", true, true).visible, 1},
        {"group prediction", RoiGroupRecord(1, "k", "n", 2, "u", "g", "#fff", true, false).is_prediction, 1},
        {"group hide", RoiGroupRecord(1, "k", "n", 2, "u", "g", "#fff", false, true).hide, 1},
    };
    // The label names the failing case, and the loop carries on to the rest.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    const ImageRecord image(1, "k", "n", "h", "p", "t", 2, 1, 3, 4, 5);
    EXPECT_EQ(image.th_path, "t");
    EXPECT_EQ(image.channel, 5);
    EXPECT_TRUE(image.rois.empty());
    const SessionRecord session(1, "k", "n", "Local", "Editor");
    EXPECT_TRUE(session.imagesets.empty());
    EXPECT_TRUE(session.roiGroups.empty());
}

using RecordRows = RoiStoreTest;

TEST_F(RecordRows, StoredFlagsAndNullsReadAsTheRecordsSay)
{
    // Plain SQL puts in values a bool could not carry, 5 and -3, along with a NULL name; user_key
    // and date are not given at all.
    const int id = static_cast<int>(execInsertSql(
        "INSERT INTO rois (key, name, image_id, roi_group_id, is_locked, is_approved, "
        "is_whole_image_roi) VALUES ('k', NULL, 1, 2, 5, 0, -3)"));
    ASSERT_GT(id, 0);
    auto roi = owned(selectRoiById(id));
    ASSERT_TRUE(roi);
    EXPECT_TRUE(roi->is_locked);
    EXPECT_FALSE(roi->is_approved);
    EXPECT_TRUE(roi->is_whole_image_roi);
    // Missing text has to arrive as an empty string, since building a std::string from a null
    // pointer is undefined.
    EXPECT_EQ(roi->name, "");
    EXPECT_EQ(roi->user_key, "");
    EXPECT_EQ(roi->date, "");
    EXPECT_TRUE(roi->visible);
    EXPECT_TRUE(roi->geometries.empty());
}
