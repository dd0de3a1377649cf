/*
 * Shapes on a small scene are stored as rows and the tables are read back with plain SQL. Rows
 * hold image pixels and shapes hold scene points around the picture's centre, so loading subtracts
 * the picture's halves and storing adds them again. createRoi comes first in a shape's life: it
 * writes the ROI, its geometry and, when a state is given, the link, and it sets the key that
 * sendChangesToBackend and commitGeometry need to find the row. When one of its inserts fails, the
 * others are taken back.
 */
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/UpdateGeometryRow.h"
#include "storage/GeometryRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"

#include <QSignalSpy>

using namespace oxel_gui;
using rowaccess::owned;

namespace {

// A geometry that has not been stored: id 0, no key and ROI id 0. Its type word differs from the
// "rect" that ends up in the table.
GeometryRecord transientRow(const std::string& wkt)
{
    return GeometryRecord(0, "", "RECTANGLE", wkt, 0);
}

} // namespace

// Adds nothing to its base; it gives the tests below their suite name.
class GeometryPersistenceTest : public CanvasStoreTest
{
};

TEST_F(GeometryPersistenceTest, RectangleStoresRectRowThenUpdatesOnlyItsWkt)
{
    addImageAndComponent();
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((40 20,60 20,60 30,40 30,40 20))"), false);
    ASSERT_FALSE(rect->createRoi(groupId, imageId, false, false, stateId).empty());
    execSql("DELETE FROM geometries");  // start from a ROI without geometry
    // The ROI exists but has no geometry row, so this call has to insert one. The second call
    // further down finds that row and updates it.
    rect->sendChangesToBackend();

    ASSERT_EQ(scalar("SELECT count(*) FROM geometries"), 1);
    EXPECT_EQ(text("SELECT type FROM geometries"), "rect");
    // Corners top-left, top-right, bottom-right, bottom-left, first repeated.
    EXPECT_EQ(text("SELECT wkt FROM geometries"), "POLYGON((40 20,60 20,60 30,40 30,40 20))");
    // Id and key are kept to show that the later store changes the same row and does not replace
    // it by a new one.
    const int id = scalar("SELECT id FROM geometries");
    const std::string key = text("SELECT key FROM geometries");

    // Moves the item and leaves its rectangle as it was, so the stored corners must include the
    // position: 40 + 5 = 45 and 20 + 3 = 23.
    rect->setPos(5, 3);
    rect->sendChangesToBackend();
    ASSERT_EQ(scalar("SELECT count(*) FROM geometries"), 1);
    EXPECT_EQ(scalar("SELECT id FROM geometries"), id);
    EXPECT_EQ(text("SELECT key FROM geometries"), key);
    EXPECT_EQ(text("SELECT type FROM geometries"), "rect");
    EXPECT_EQ(text("SELECT wkt FROM geometries"), "POLYGON((45 23,65 23,65 33,45 33,45 23))");
}

TEST_F(GeometryPersistenceTest, RectangleToGeometryGivesPixelCorners)
{
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((0 0,1 0,1 1,0 1,0 0))"), false);
    // Replaces the 1 x 1 start shape. With halves 50 and 25 the top left becomes (-10 + 50, -5 +
    // 25) = (40, 20), and 20 x 10 more gives (60, 30).
    rect->setRect(QRectF(-10, -5, 20, 10));
    const GeometryHelper::Polygon g = rect->toGeometry();
    EXPECT_EQ(g.type, GeometryHelper::kRectangle);
    EXPECT_EQ(g.toWkt(), "POLYGON((40 20,60 20,60 30,40 30,40 20))");
}

TEST_F(GeometryPersistenceTest, PolygonRowRoundTripsToTheSameText)
{
    PictureScene ps(101, 51);  // odd: halves 50 and 25
    // Fractions are included because the text must come back unchanged. That holds as long as
    // loading and storing use the same whole halves: 10.5 - 50 = -39.5, and -39.5 + 50 = 10.5.
    const std::string wkt = "POLYGON((10.5 3,90 4.25,70 40,12 45,10.5 3))";
    auto* poly = new PolygonItem(&ps.scene, GeometryRecord(7, "k", "poly", wkt, 1), false);
    ASSERT_EQ(poly->outline()->size(), 4);  // closing point dropped
    EXPECT_EQ(poly->outline()->at(0), QPointF(10.5 - 50, 3 - 25));
    EXPECT_EQ(poly->toGeometry().type, GeometryHelper::kPolygon);
    EXPECT_EQ(poly->toGeometry().toWkt(), wkt);
}

TEST_F(GeometryPersistenceTest, CommitGeometryAnswersTheTextStoredBefore)
{
    addImageAndComponent();
    PictureScene ps(100, 50);
    auto* poly = new PolygonItem(&ps.scene,
                                 GeometryRecord(0, "", "POLYGON", "POLYGON((10 10,30 10,20 30,10 10))", 0),
                                 false);
    ASSERT_FALSE(poly->createRoi(groupId, imageId, false, false, stateId).empty());
    // createRoi has already written the geometry, so there is a text to compare with before the
    // move.
    const std::string before = text("SELECT wkt FROM geometries");
    EXPECT_EQ(before, "POLYGON((10 10,30 10,20 30,10 10))");
    poly->translate(2, 1);
    // One call does two things: it stores the moved outline, 10 + 2 = 12 and 10 + 1 = 11 for the
    // first node, and answers the text that was in the row until then.
    EXPECT_EQ(poly->commitGeometry(), before);
    EXPECT_EQ(text("SELECT wkt FROM geometries"), "POLYGON((12 11,32 11,22 31,12 11))");
    // The shape was built with the type word "POLYGON"; the row carries the short form.
    EXPECT_EQ(text("SELECT type FROM geometries"), "poly");
}

TEST_F(GeometryPersistenceTest, CreateRoiWritesRoiGeometryAndLinkTogether)
{
    addImageAndComponent();
    // createRoi takes the user from this global, so it has to be set before the call.
    LoginState.user_key = "user-1";
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), false);
    const std::string key = rect->createRoi(groupId, imageId, false, false, stateId);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(rect->roiKey(), key);
    EXPECT_EQ(text("SELECT name FROM rois WHERE key = ?", {key}), "Roi 1");
    EXPECT_EQ(text("SELECT user_key FROM rois WHERE key = ?", {key}), "user-1");
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states WHERE state_id = ?", {stateId}), 1);
    // The listing keeps it: it has its link.
    EXPECT_EQ(owned(selectRoisOfImage(imageId)).size(), 1u);
    EXPECT_EQ(rect->groupKey(), "g1");
    const auto link = owned(rect->roiState());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->state_id, stateId);

    auto* second = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), false);
    // The same component, image and state are used again; the number in the name goes up because
    // one ROI is there already.
    second->createRoi(groupId, imageId, false, false, stateId);
    EXPECT_EQ(text("SELECT name FROM rois WHERE key = ?", {second->roiKey()}), "Roi 2");
}

TEST_F(GeometryPersistenceTest, CreateRoiWithoutStateStillWritesItsGeometry)
{
    addImageAndComponent();
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), true);
    // The state argument is left out. The ROI and its geometry are written all the same, and just
    // the link row is absent.
    const std::string key = rect->createRoi(groupId, imageId, true, true);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(scalar("SELECT is_locked FROM rois WHERE key = ?", {key}), 1);
    EXPECT_EQ(scalar("SELECT is_whole_image_roi FROM rois WHERE key = ?", {key}), 1);
    EXPECT_EQ(text("SELECT type FROM geometries"), "rect");
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 0);
}

TEST_F(GeometryPersistenceTest, CreateRoiWithoutComponentOrImageWritesTheMessageAndInsertsNothing)
{
    addImageAndComponent();
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), false);
    struct Case
    {
        int group;
        int image;
    };
    // The cases have a bad component, a bad image and both bad. Zero and negative ids are refused
    // alike, and the message is the same even when the image is at fault.
    for (const Case c : {Case{0, 1}, Case{1, -1}, Case{-3, 0}}) {
        // Made anew in each pass, so that a message from the case before cannot satisfy this one.
        DebugLines debug;
        EXPECT_EQ(rect->createRoi(c.group, c.image, false, false, stateId), "");
        EXPECT_TRUE(debug.contains("Invalid group_key for shape!"));
    }
    // A refused call leaves the shape without a key, so it still counts as not stored.
    EXPECT_EQ(rect->roiKey(), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 0);
}

TEST_F(GeometryPersistenceTest, CreateRoiThatCannotLinkLeavesNothingBehind)
{
    addImageAndComponent();
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), false);
    const std::string key = rect->createRoi(groupId, imageId, false, false, stateId);
    EXPECT_EQ(key, rect->roiKey());
    // The first ROI went in before the trigger existed, so the baseline is 1. It serves for the
    // geometries too, since each ROI brought one.
    const int rois = scalar("SELECT count(*) FROM rois");
    // The link insert fails: the ROI and its geometry must go back too.
    execSql("CREATE TRIGGER fail_link BEFORE INSERT ON roi_states BEGIN SELECT RAISE(ABORT, 'no'); END");
    auto* other = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), false);
    EXPECT_EQ(other->createRoi(groupId, imageId, false, false, stateId), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), rois);
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), rois);
}

TEST_F(GeometryPersistenceTest, WithoutKeyNothingIsWritten)
{
    addImageAndComponent();
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), false);
    DebugLines debug;
    // Without a ROI key there is no row to write to. The call writes a debug line and returns, and
    // commitGeometry answers an empty text for the same reason.
    rect->sendChangesToBackend();
    EXPECT_TRUE(debug.contains("Sending changes but no backend connection"));
    EXPECT_EQ(rect->commitGeometry(), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 0);
    EXPECT_EQ(rect->roiState(), nullptr);
    EXPECT_EQ(rect->groupKey(), "");

    // A key whose row went away: nothing written, nothing answered.
    rect->setRoiKey("gone");
    rect->sendChangesToBackend();
    EXPECT_EQ(rect->commitGeometry(), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 0);
}

TEST_F(GeometryPersistenceTest, UpdateGeometryRowWritesEveryColumnById)
{
    addImageAndComponent();
    ASSERT_TRUE(insertGeometry(5, "poly", "POLYGON((0 0,1 0,1 1,0 0))"));
    const int id = scalar("SELECT id FROM geometries");
    // The answer is the number of rows changed, so a null record gives 0 just as an unknown id
    // does.
    EXPECT_EQ(updateGeometryRow(nullptr), 0);
    GeometryRecord row(id, "new-key", "rect", "POLYGON((0 0,2 0,2 2,0 2,0 0))", 6);
    EXPECT_EQ(updateGeometryRow(&row), 1);
    EXPECT_EQ(text("SELECT key || ' ' || type || ' ' || roi_id FROM geometries"), "new-key rect 6");
    // The id alone picks the row. With no row of that id the update matches nothing and does not
    // insert one.
    row.id = id + 100;
    EXPECT_EQ(updateGeometryRow(&row), 0);
}

TEST_F(GeometryPersistenceTest, SetColorIgnoresAnInvalidColour)
{
    PictureScene ps(100, 50);
    auto* rect = new RectangleItem(&ps.scene, transientRow("POLYGON((1 2,9 2,9 8,1 8,1 2))"), false);
    EXPECT_EQ(rect->color(), QColor(128, 128, 128, 128));
    QSignalSpy spy(rect->shapeObject(), SIGNAL(colorChanged(QColor)));
    // A default QColor is invalid. It must neither replace the grey the shape starts with nor send
    // the signal.
    rect->setColor(QColor());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(rect->color(), QColor(128, 128, 128, 128));
    rect->setColor(QColor(10, 20, 30, 128));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QColor>(), QColor(10, 20, 30, 128));
    // Rectangles have a type number of their own, which keeps them apart from Qt's plain rectangle
    // items.
    EXPECT_EQ(rect->type(), QGraphicsItem::UserType + 1);
}
