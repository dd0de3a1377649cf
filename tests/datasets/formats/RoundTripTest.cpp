/*
 * Exports a fixed imageset in each format that can be written, imports the result as a new
 * imageset and compares the two ROI by ROI. The test is parameterised by format: formattable
 * supplies the matching exporter and importer, while makeFixture() and roisOf() are the same for
 * all. ROIs are matched by position, so both the export and the import have to keep their order.
 */
#include "FormatTable.h"
#include "YoloFixture.h"
#include "datasets/formats/YoloCommon.h"

using namespace ImportExport;

namespace {

struct StoredRoi
{
    std::string image, component, state, wkt;
};

class RoundTripTest : public YoloTest, public ::testing::WithParamInterface<Format>
{
protected:
    // Every kind of shape the store keeps: polygons with fractional points,
    // a rectangle and a locked whole-image rectangle, over two images and
    // three components.
    Set makeFixture()
    {
        const Set set = makeImageset("fixture");
        const int a = addPicture(set, "a.png", 64, 48);
        const int b = addPicture(set, "b.png", 50, 40);
        addShape(set, a, "Part", "Scratch", {{1.5, 2.25}, {30.75, 2}, {20, 40.5}});
        const auto r = GeometryHelper::makeRectangle(50, 40, 10, 20);
        addShape(set, a, "Part", "Dent", {{r.points[0].x, r.points[0].y}, {r.points[1].x, r.points[1].y},
                                          {r.points[2].x, r.points[2].y}, {r.points[3].x, r.points[3].y}},
                 "rect");
        addShape(set, a, "Lens", "Spot", {{40, 5}, {55, 8}, {60, 20}, {48, 30.125}, {38, 18}});
        // This ROI is added directly through the catalog and addImportedRoi(). Its corners, 0,0 to
        // 50,40, are the full size of b.png.
        ImportCatalog catalog(set.id);
        const int cls = catalog.componentId("Cls");
        const int cat = catalog.stateId(cls, "cat");
        EXPECT_GT(addImportedRoi(b, cls, cat, "rect",
                                 GeometryHelper::makeRectangle(0, 0, 50, 40), true, true),
                  0);
        addShape(set, b, "Part", "Scratch", {{3, 3}, {12.5, 3}, {12.5, 9}, {7, 14}, {3, 9}});
        return set;
    }

    // Reads one entry per ROI and state, in the order of image and ROI ids, which is what lets the
    // test compare by index. The joins drop a ROI that lacks a state or a geometry, so such a loss
    // shows as a smaller count. The lock is declared before the statement and so outlives it.
    static std::vector<StoredRoi> roisOf(int imagesetId)
    {
        std::vector<StoredRoi> out;
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(),
                             "SELECT i.name, g.name, s.name, ge.wkt FROM rois r "
                             "JOIN images i ON i.id = r.image_id "
                             "JOIN roi_groups g ON g.id = r.roi_group_id "
                             "JOIN roi_states rs ON rs.roi_id = r.id JOIN states s ON s.id = rs.state_id "
                             "JOIN geometries ge ON ge.roi_id = r.id "
                             "WHERE i.imageset_id = ? ORDER BY i.id, r.id");
        st.bind(1, imagesetId);
        while (st.executeStep())
            out.push_back({st.getColumn(0).getText(""), st.getColumn(1).getText(""),
                           st.getColumn(2).getText(""), st.getColumn(3).getText("")});
        return out;
    }
};

TEST_P(RoundTripTest, ExportAndImportAgainKeepCountsNamesAndCoordinates)
{
    const Format format = GetParam();
    const Set set = makeFixture();
    const std::vector<StoredRoi> before = roisOf(set.id);
    // Three ROIs on a.png and two on b.png.
    ASSERT_EQ(before.size(), 5u);

    const QString out = data("out");
    QDir().mkpath(out);
    auto exporter = formattable::makeExporter(format);
    ASSERT_TRUE(exporter->exportDataset(set.key, {"Part", "Lens", "Cls"}, out.toStdString(), true));
    QString message;
    ASSERT_TRUE(formattable::importFolderAs(format, out, &message));
    EXPECT_EQ(message, QString()) << "nothing is skipped";
    const int again = lastImagesetId();
    // If the import had added no imageset, the fixture would be compared with itself and pass.
    ASSERT_NE(again, set.id);
    const std::vector<StoredRoi> after = roisOf(again);
    ASSERT_EQ(after.size(), before.size());

    // LabelMe and COCO must give back the identical geometry text, and the other formats only its
    // bounds.
    const bool exact = format == LabelMe || format == COCO;
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].wkt);
        EXPECT_EQ(after[i].image, before[i].image);
        EXPECT_EQ(after[i].component, before[i].component);
        EXPECT_EQ(after[i].state, before[i].state);
        if (exact) {
            EXPECT_EQ(after[i].wkt, before[i].wkt);
            continue;
        }
        // YOLO keeps boxes: the bounding box of each ROI, within 0.001 px.
        WktBounds b, a;
        // For the triangle (1.5 2.25), (30.75 2), (20 40.5) the bounds are left 1.5, top 2, right
        // 30.75 and bottom 40.5, and the box read back must have the same four sides.
        ASSERT_TRUE(exportableBounds(before[i].wkt, QSize(), b));
        ASSERT_TRUE(exportableBounds(after[i].wkt, QSize(), a));
        EXPECT_NEAR(a.left, b.left, 0.001);
        EXPECT_NEAR(a.top, b.top, 0.001);
        EXPECT_NEAR(a.right, b.right, 0.001);
        EXPECT_NEAR(a.bottom, b.bottom, 0.001);
    }
}

// Every entry of kWriters becomes a test of its own, so a new writer is covered once it is in that
// table. GoogleTest needs the names returned here to be unique.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::ValuesIn(formattable::kWriters),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return formattable::nameOf(info.param);
                         });

} // namespace
