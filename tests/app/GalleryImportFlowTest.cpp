#include "tests/app/ProgramFlow.h"

#include "gallery/wxGalleryFolder.h"

// "Import Data", "Import Images", two files: a new imageset of the open
// session with both images in local.db.
TEST_F(ProgramFlow, ImportOfImagesMakesAnImagesetOfTheSession)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importPictures({"one.png", "two.png"})) << describeScreen().toStdString();

    EXPECT_EQ(count("SELECT count(*) FROM imagesets WHERE session_id = " + sessionId()), 1);
    EXPECT_EQ(count("SELECT count(*) FROM images i JOIN imagesets s ON i.imageset_id = s.id WHERE s.session_id = "
                    + sessionId() + " AND i.name IN ('one.png', 'two.png')"),
              2);
    // The gallery shows the new imageset's tile.
    EXPECT_TRUE(waitUntil([&] { return visible<oxel_gui::wxGalleryFolder>().size() == 1; }));
}

// "Import Annotated Dataset", "Label Me", a folder: both images and their
// polygons with the state "scratch" of the annotation set "Classes" are
// stored.
TEST_F(ProgramFlow, ImportOfALabelMeFolderStoresImagesAndShapes)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = writeLabelMeFolder("labelme");
    ASSERT_TRUE(importLabelMeFolder(folder));

    EXPECT_EQ(count("SELECT count(*) FROM imagesets WHERE session_id = " + sessionId()), 1);
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE name IN ('part_a.png', 'part_b.png')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM rois r JOIN images i ON r.image_id = i.id"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM geometries WHERE wkt LIKE 'POLYGON%'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM roi_groups WHERE name = 'Classes'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM states WHERE name = 'scratch'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM roi_states rs JOIN states s ON rs.state_id = s.id WHERE s.name = 'scratch'"), 2);
}
