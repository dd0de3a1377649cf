/*
 * Tests a rectangle check on WKT texts and the copy from an imageset record to its DTO. Each table
 * row runs as a test of its own, named through its wkt member. The accepted form is strict: the
 * passing rows have five points, are closed and axis-parallel, start at the corner with the lowest
 * x and y, and may run in either direction, while a single extra blank is enough to be refused.
 */
#include "gallery/GalleryState.h"
#include "tests/support/ParamNames.h"
#include "gallery/ImagesetRecordHelpers.h"

#include <gtest/gtest.h>

#include <memory>

struct RectangleCase
{
    const char* wkt;
    bool rectangle;
};

class IsRectangleWkt : public ::testing::TestWithParam<RectangleCase>
{
};

TEST_P(IsRectangleWkt, AnswersForTheRing)
{
    EXPECT_EQ(isRectangleWkt(GetParam().wkt), GetParam().rectangle) << GetParam().wkt;
}

INSTANTIATE_TEST_SUITE_P(
    Rings, IsRectangleWkt,
    ::testing::Values(RectangleCase{"POLYGON((0 0,0 5,10 5,10 0,0 0))", true},
                      RectangleCase{"POLYGON((0 0,10 0,10 5,0 5,0 0))", true},
                      RectangleCase{"POLYGON((0 0,10 0,10 5,0 5))", false},           // not closed
                      RectangleCase{"POLYGON((0 0,0 5,5 5,10 5,10 0,0 0))", false},   // six points
                      RectangleCase{"POLYGON((5 0,10 5,5 10,0 5,5 0))", false},       // rotated square
                      RectangleCase{"POLYGON((0 0, 0 5,10 5,10 0,0 0))", false},      // blank after a comma
                      RectangleCase{"POLYGON((10 0,0 0,0 5,10 5,10 0))", false},      // starts at another corner
                      RectangleCase{"POLYGON ((0 0,0 5,10 5,10 0,0 0))", false},      // blank after POLYGON
                      RectangleCase{"POLYGON((0 0,0 5,10 6,10 0,0 0))", false},       // not axis-parallel
                      RectangleCase{"LINESTRING(0 0,1 1)", false},
                      RectangleCase{"", false},
                      RectangleCase{"POLYGON((0.5 0.25,0.5 5,10 5,10 0.25,0.5 0.25))", true}),
                         NameByMembers<&RectangleCase::wkt>());

TEST(CopyImagesetRecord, CopiesIdKeyNameAndUsageOnly)
{
    // The last two numbers differ so that a mix-up shows: usage_type has to come out as 2, not as
    // the neighbouring 3.
    const ImagesetRecord row(7, "k-7", "Parts", 3, 2);
    const Http::DtoImageset copy = copyImagesetRecord(row);
    EXPECT_EQ(copy.id, 7);
    EXPECT_EQ(copy.key, "k-7");
    EXPECT_EQ(copy.name, "Parts");
    EXPECT_EQ(copy.usage_type, 2);
    EXPECT_TRUE(copy.created_date.empty());
    EXPECT_TRUE(copy.modified_date.empty());
    EXPECT_TRUE(copy.user_key.empty());
}
