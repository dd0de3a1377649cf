/*
 * Runs the prediction viewer against a real scene, view and local database. A test hands polygons
 * to the container by image key, calls showImage, and compares the shapes in the scene with the
 * stored ROI and geometry rows, position by position. A show handles window events while it works,
 * so a timer with interval 0 can act in the middle of it: switch the image, raise the quit flag or
 * destroy the container. The later tests use this with thousands of regions, and add a full store
 * and a second writer thread, to check that the ROIs left in the store are complete.
 */
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "models/PredictionScene.h"
#include "models/wxImageContainer.h"
#include "shell/ShellState.h"
#include "storage/GeometryRows.h"
#include "storage/RoiBatchWriter.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "storage/geometry/Geometry.h"
#include "tests/models/PredictionTestSupport.h"
#include "tests/support/ShownToolTip.h"

#include <QGraphicsItem>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>

using oxel_gui::IShape;
using oxel_gui::PredictionPolygons;

namespace {

// The four corners without the first one repeated, because the viewer closes the ring: square(1,
// 1, 3) is stored as POLYGON((1 1,4 1,4 4,1 4,1 1)).
QList<QPointF> square(double x, double y, double side)
{
    return {QPointF(x, y), QPointF(x + side, y), QPointF(x + side, y + side), QPointF(x, y + side)};
}

// n squares of the given side in rows of 190 over the picture.
QList<QList<QPointF>> manySquares(int n, double side)
{
    // Positions repeat after 190 * 90 = 17100 squares: number 17100 has column 0 and row 90 % 90 =
    // 0, the place of number 0. With 20000 regions some outlines are therefore equal, and only the
    // position tells them apart. The largest corner for side 5 is (194, 94), inside the default
    // 200 x 100 picture.
    QList<QList<QPointF>> out;
    for (int i = 0; i < n; ++i)
        out.append(square(i % 190, (i / 190) % 90, side));
    return out;
}

// Tests steer the container and read the results from the scene and the store.
class PredictionViewer : public PredictionStoreTest
{
protected:
    void SetUp() override
    {
        PredictionStoreTest::SetUp();
        // The flag is global and endWhileRowsAreWritten raises it, so each test starts with it
        // down.
        applicationQuitting = false;
        view = new oxel_gui::wxBaseGraphicsView(&scene, nullptr);
        container = std::make_unique<oxel_gui::wxImageContainer>(view, nullptr);
    }
    void TearDown() override
    {
        // The container goes before the database closes, because its destruction is what ends
        // writes still under way.
        container.reset();
        PredictionStoreTest::TearDown();
    }
    // Reads the scene and not the container, so it also works after the container is gone. The
    // pointers are borrowed and hold only until the next show replaces the shapes.
    std::vector<IShape*> shapes() const
    {
        // Ascending order lists the lowest item first, which for siblings of equal z is the order
        // of insertion. The tests count on this to match shape i with polygon i. The cast drops
        // items that are no shapes, such as the picture.
        std::vector<IShape*> out;
        for (QGraphicsItem* item : scene.items(Qt::AscendingOrder))
            if (auto* s = dynamic_cast<IShape*>(item))
                out.push_back(s);
        return out;
    }
    std::vector<std::string> storedWkts(int imageId) const
    {
        std::vector<std::string> out;
        for (RoiRecord* roi : selectRoisOfRoiGroupAndImage(groupId, imageId)) {
            std::unique_ptr<GeometryRecord> g(selectGeometriesOfRoi(roi->id));
            out.push_back(g ? g->wkt : "<none>");
            delete roi;
        }
        return out;
    }
    // Three images, a prediction group and the given polygons on "a".
    void loadPrediction(const QList<QList<QPointF>>& polygonsOfA, bool imagePixels = true)
    {
        // Nothing is drawn until the test calls showImage, which leaves room to put rows or
        // settings in place first. "b" and "c" get no polygons, so a test can go there and come
        // back to "a". imageIds[0] is "a", imageIds[1] is "b".
        addImage("a");
        addImage("b");
        addImage("c");
        const std::string key = addPredictionGroup();
        PredictionPolygons map;
        map.insert("a", polygonsOfA);
        container->setImageset("is1");
        container->setPredictionKey(key);
        container->setPredictionRois(map);
        container->setPointsInImagePixels(imagePixels);
    }

    // A plain member, so it is still there when a test destroys the container early, and it keeps
    // the shapes that are left.
    oxel_gui::PredictionScene scene;
    oxel_gui::wxBaseGraphicsView* view = nullptr;
    std::unique_ptr<oxel_gui::wxImageContainer> container;
};

} // namespace

TEST_F(PredictionViewer, NextAndPreviousWrapAroundTheImageset)
{
    loadPrediction({});
    struct Case {
        std::string from;
        bool next;
        std::string to;
    };
    // The images are in the order a, b, c, so "c" next and "a" previous are the two wraps; the
    // other two cases are ordinary steps.
    const Case cases[] = {{"c", true, "a"}, {"a", true, "b"}, {"a", false, "c"}, {"b", false, "a"}};
    for (const Case& c : cases) {
        // Each case sets its own starting image, so it does not depend on where the case before
        // ended.
        container->showImage(c.from, false);
        ASSERT_EQ(container->currentImageKey(), c.from);
        if (c.next)
            container->showNextImage();
        else
            container->showPreviousImage();
        EXPECT_EQ(container->currentImageKey(), c.to) << c.from << (c.next ? " next" : " previous");
        // The container and the view each hold a key, and the two have to agree after a step.
        EXPECT_EQ(view->imageKey(), c.to);
    }
}

TEST_F(PredictionViewer, AnUnknownKeyClearsShapesAndStopsBrowsing)
{
    loadPrediction({square(10, 10, 20)});
    container->showImage("a", true);
    ASSERT_EQ(shapes().size(), 1u);
    container->showImage("nope", true);
    EXPECT_TRUE(shapes().empty());
    EXPECT_EQ(container->currentImageKey(), "");
    // With no current image there is no position to step from, so the key stays empty instead of
    // jumping to the first image.
    container->showNextImage();
    EXPECT_EQ(container->currentImageKey(), "");
}

TEST_F(PredictionViewer, AnEmptyImagesetKeyShowsNothingAndAnEmptyPredictionKeyDrawsNothing)
{
    // The image row exists in the store, but no imageset has been set on the container, so the
    // lookup of "a" finds nothing.
    addImage("a");
    PredictionPolygons map;
    map.insert("a", {square(0, 0, 5)});
    container->setPredictionRois(map);
    container->showImage("a", true);
    EXPECT_EQ(container->currentImageKey(), "");
    container->showNextImage();
    EXPECT_EQ(container->currentImageKey(), "");

    // Now the image can be found and is shown. The polygons for it are loaded too, yet without a
    // prediction key there is no group to draw them for.
    container->setImageset("is1");
    container->showImage("a", true);
    EXPECT_EQ(container->currentImageKey(), "a");
    EXPECT_TRUE(shapes().empty());
}

TEST_F(PredictionViewer, ShowingCreatesRoiRowsOnceAndUpdatesThemAfterwards)
{
    loadPrediction({square(10, 10, 20), square(50, 50, 10)});
    container->showImage("a", true);
    EXPECT_EQ(roiCount(), 2);
    const std::vector<IShape*> first = shapes();
    ASSERT_EQ(first.size(), 2u);
    // The keys are copied out now, because showing "b" removes the shapes that these pointers
    // refer to.
    std::vector<std::string> keys{first[0]->roiKey(), first[1]->roiKey()};

    container->showImage("b", true);
    container->showImage("a", true);
    EXPECT_EQ(roiCount(), 2);
    const std::vector<IShape*> again = shapes();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->roiKey(), keys[0]);
    EXPECT_EQ(again[1]->roiKey(), keys[1]);
    // Still 2 after the second show: the polygons are matched to the geometries already there, and
    // no second outline is added to a ROI.
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 2);
}

TEST_F(PredictionViewer, MorePolygonsThanRowsUpdateByPositionAndCreateTheRest)
{
    loadPrediction({square(0, 0, 10), square(20, 0, 10), square(40, 0, 10), square(60, 0, 10), square(80, 0, 10)});
    const int imageA = imageIds[0];
    // Three rows with a small triangle stand ready for five polygons. Polygons 0 to 2 overwrite
    // the triangles, and polygons 3 and 4 get new rows, which makes 5 and not 8.
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<RoiRecord> roi(addRoi("Roi x", imageA, groupId, false, false, false));
        insertGeometry(roi->id, "poly", "POLYGON((1 1,2 1,2 2,1 1))");
    }
    container->showImage("a", true);
    EXPECT_EQ(roiCount(), 5);
    const std::vector<std::string> wkts = storedWkts(imageA);
    ASSERT_EQ(wkts.size(), 5u);
    EXPECT_EQ(wkts[0], "POLYGON((0 0,10 0,10 10,0 10,0 0))");
    EXPECT_EQ(wkts[2], "POLYGON((40 0,50 0,50 10,40 10,40 0))");
    EXPECT_EQ(wkts[4], "POLYGON((80 0,90 0,90 10,80 10,80 0))");
}

TEST_F(PredictionViewer, RingsAreClosedOnceAndScaledForModelInputs)
{
    struct Case {
        const char* what;
        QList<QPointF> points;
        bool imagePixels;
        QSizeF modelSize;
        const char* wkt;  // nullptr: nothing drawn or stored
    };
    // The pictures are 200 x 100, so a model input of 100 x 50 gives the factors 200 / 100 = 2 and
    // 100 / 50 = 2, and (10,10) becomes (20,20). A ring whose last point equals its first gets no
    // further point, and two points still make a closed ring. A model width of 0 leaves nothing to
    // divide by, so that polygon is neither drawn nor stored.
    const Case cases[] = {
        {"two points", {QPointF(1, 2), QPointF(5, 6)}, true, {}, "POLYGON((1 2,5 6,1 2))"},
        {"already closed", {QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 0)}, true, {},
         "POLYGON((0 0,4 0,4 4,0 0))"},
        {"model input 100 x 50 onto 200 x 100", {QPointF(10, 10), QPointF(20, 10), QPointF(20, 20)}, false,
         QSizeF(100, 50), "POLYGON((20 20,40 20,40 40,20 20))"},
        {"model input of 0", {QPointF(10, 10), QPointF(20, 10), QPointF(20, 20)}, false, QSizeF(0, 50), nullptr},
        {"no point", {}, true, {}, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new image and a new group for each case: rows left by an earlier case would otherwise
        // be taken over by position, and storedWkts would report them.
        const std::string key = "img" + std::to_string(n++);
        const int imageId = addImage(key);
        const std::string groupKey = addPredictionGroup();
        PredictionPolygons map;
        map.insert(QString::fromStdString(key), {c.points});
        container->setImageset("is1");
        container->setPredictionKey(groupKey);
        container->setPredictionRois(map);
        container->setPointsInImagePixels(c.imagePixels);
        container->setModelInputSize(c.modelSize);
        container->showImage(key, true);
        const std::vector<std::string> wkts = storedWkts(imageId);
        if (c.wkt) {
            ASSERT_EQ(wkts.size(), 1u);
            EXPECT_EQ(wkts[0], c.wkt);
            EXPECT_EQ(shapes().size(), 1u);
        } else {
            EXPECT_TRUE(wkts.empty());
            EXPECT_TRUE(shapes().empty());
        }
    }
}

TEST_F(PredictionViewer, AnImageWithoutSizeIsSkippedInImagePixels)
{
    const int id = addImage("z", 20, 20);
    // Only the row loses its width; the picture file is still 20 x 20. The skip therefore depends
    // on the stored size, even though points in image pixels need no scaling.
    execSql("UPDATE images SET width = 0 WHERE id = ?", {id});
    const std::string groupKey = addPredictionGroup();
    PredictionPolygons map;
    map.insert("z", {square(1, 1, 5)});
    container->setImageset("is1");
    container->setPredictionKey(groupKey);
    container->setPredictionRois(map);
    container->setPointsInImagePixels(true);
    container->showImage("z", true);
    EXPECT_TRUE(shapes().empty());
    EXPECT_EQ(roiCount(), 0);
}

TEST_F(PredictionViewer, ShapesTakeTheStateColourElseTheGroupColourAndAreNotMovable)
{
    loadPrediction({square(0, 0, 10), square(20, 20, 10)});
    // This row exists before the show and is linked to a state, so polygon 0 takes it over along
    // with its green. Polygon 1 gets a new row without a state and falls back to the group's
    // colour, the default #ffff00 of addPredictionGroup.
    std::unique_ptr<RoiRecord> roi(addRoi("Roi 1", imageIds[0], groupId, false, false, false));
    insertGeometry(roi->id, "poly", "POLYGON((1 1,2 1,2 2,1 1))");
    std::unique_ptr<StateRecord> state(insertState(groupId, "scratch", "#00ff00"));
    insertRoiState(roi->id, state->id);

    container->showImage("a", true);
    const std::vector<IShape*> drawn = shapes();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->color(), QColor("#00ff00"));
    EXPECT_EQ(drawn[1]->color(), QColor("#ffff00"));
    for (IShape* s : drawn) {
        EXPECT_FALSE(s->flags() & QGraphicsItem::ItemIsMovable);
        EXPECT_TRUE(s->flags() & QGraphicsItem::ItemIsSelectable);
    }
}

TEST_F(PredictionViewer, HiddenRoisStayHiddenForNewShapesUntilShownAgain)
{
    loadPrediction({square(0, 0, 10)});
    // Set before there is a shape to hide: the container has to remember it and apply it to the
    // shapes it makes later.
    container->setRoisHidden(true);
    container->showImage("a", true);
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_FALSE(shapes()[0]->isVisible());
    EXPECT_FALSE(shapes()[0]->isEnabled());
    container->setRoisHidden(false);
    EXPECT_TRUE(shapes()[0]->isVisible());
    EXPECT_TRUE(shapes()[0]->isEnabled());
    EXPECT_TRUE(view->pixmapItem()->isVisible());
    // Its shapes are only looked at: the layer may paint them alone.
    EXPECT_TRUE(view->layerPaintsAlone());
}

TEST_F(PredictionViewer, TheThresholdDrawsTheSameShapes)
{
    loadPrediction({square(0, 0, 10), square(30, 0, 10)});
    // The map holds outlines without a score to compare, so 0.9 removes nothing: two polygons in,
    // two shapes out.
    container->setThreshold(0.9);
    container->showImage("a", true);
    EXPECT_EQ(shapes().size(), 2u);
}

TEST_F(PredictionViewer, CustomInformationBecomesTheTooltip)
{
    loadPrediction({square(0, 0, 10)});
    std::unordered_map<std::string, std::string> info;
    // The container keeps the pointer and no copy, which is why an entry added after this call
    // still reaches a later show. The map has to live as long as shows may read it.
    container->setCustomInfoMap(&info);
    container->showImage("a", true);
    const std::string key = shapes()[0]->roiKey();
    info[key] = "scratch 3 mm";
    // Going to "b" and back makes the shape anew, and its tip is taken from the map at that time.
    // The lookup works because the ROI keeps its key across shows.
    container->showImage("b", true);
    container->showImage("a", true);
    EXPECT_EQ(dynamic_cast<QGraphicsItem*>(shapes()[0])->toolTip(), QString("scratch 3 mm"));
    // The information comes from the server: shown as typed.
    info[key] = "<b>scratch</b> <img src='x'>";
    container->showImage("b", true);
    container->showImage("a", true);
    // Qt treats a tooltip that looks like HTML as rich text, so the check compares what the tip
    // would display and not the string that was set.
    EXPECT_EQ(shownToolTip(dynamic_cast<QGraphicsItem*>(shapes()[0])->toolTip()), QString("<b>scratch</b> <img src='x'>"));
}

namespace {

// What the viewer drew for one polygon, as the prediction tab reads it.
struct DrawnShape
{
    std::string wkt;
    std::string roiKey;
    QString color;
    QString toolTip;
    bool visible;
    bool movable;
    bool selectable;
    bool operator==(const DrawnShape& o) const
    {
        return wkt == o.wkt && roiKey == o.roiKey && color == o.color && toolTip == o.toolTip
            && visible == o.visible && movable == o.movable && selectable == o.selectable;
    }
};

// Has to stand in the same namespace as DrawnShape, where GoogleTest finds it by
// argument-dependent lookup. Without it a mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const DrawnShape& s)
{
    return out << s.wkt << " key=" << s.roiKey << " color=" << s.color.toStdString() << " tip="
               << s.toolTip.toStdString() << " visible=" << s.visible << " movable=" << s.movable
               << " selectable=" << s.selectable;
}

} // namespace

// One image with every kind of ROI row at once: rows with a state, with two
// state links, with a state row gone, without a geometry, and more polygons
// than rows. Each shape and each stored row is what the per-polygon reads
// of the ROI's own rows give.
TEST_F(PredictionViewer, EveryShapeTakesItsOwnRowsColourAndTip)
{
    loadPrediction({square(0, 0, 10), square(20, 0, 10), square(40, 0, 10), square(60, 0, 10), square(80, 0, 10),
                    square(100, 0, 10)});
    const int imageA = imageIds[0];
    // Six polygons meet four rows. Row 0 has two geometries and one state, row 1 has two state
    // links, row 2 has neither geometry nor state, and row 3 is linked to a state that gets
    // deleted. Polygons 4 and 5 have no row yet, so the show has to make them.
    std::vector<std::unique_ptr<RoiRecord>> rois;
    for (int i = 0; i < 4; ++i)
        rois.emplace_back(addRoi("Roi x", imageA, groupId, false, false, false));
    // A ROI of another image and group between them changes nothing.
    std::unique_ptr<RoiRecord> elsewhere(addRoi("Roi y", imageIds[1], groupId, false, false, false));
    insertGeometry(elsewhere->id, "poly", "POLYGON((7 7,8 7,8 8,7 7))");
    insertGeometry(rois[0]->id, "poly", "POLYGON((1 1,2 1,2 2,1 1))");
    insertGeometry(rois[0]->id, "poly", "POLYGON((3 3,4 3,4 4,3 3))");  // the last one is the ROI's
    // This is the outline of polygon 0, placed on row 1 on purpose. A match by outline would pair
    // them wrongly; a match by position gives row 1 the square at x = 20.
    insertGeometry(rois[1]->id, "poly", "POLYGON((0 0,10 0,10 10,0 10,0 0))");
    insertGeometry(rois[3]->id, "poly", "POLYGON((5 5,6 5,6 6,5 5))");
    std::unique_ptr<StateRecord> green(insertState(groupId, "scratch", "#00ff00"));
    std::unique_ptr<StateRecord> blue(insertState(groupId, "dent", "#0000ff"));
    std::unique_ptr<StateRecord> gone(insertState(groupId, "gone", "#ff0000"));
    insertRoiState(rois[0]->id, green->id);
    // With two links the test does not say which one wins. The shape only has to agree with what
    // selectRoiStateOfRoi picks, by way of colourOf below.
    insertRoiState(rois[1]->id, blue->id);
    insertRoiState(rois[1]->id, green->id);
    insertRoiState(rois[3]->id, gone->id);
    // The state goes after it was linked, so looking it up finds nothing and shape 3 must take the
    // group's colour instead of red.
    execSql("DELETE FROM states WHERE id = ?", {gone->id});
    // An empty entry has to give the same empty tip as no entry at all.
    std::unordered_map<std::string, std::string> info{{rois[2]->key, "two"}, {rois[3]->key, ""}};
    container->setCustomInfoMap(&info);

    container->showImage("a", true);
    std::vector<DrawnShape> drawn;
    for (IShape* s : shapes()) {
        auto* item = dynamic_cast<QGraphicsItem*>(s);
        drawn.push_back({s->toGeometry().toWkt(), s->roiKey(), s->color().name(), item->toolTip(), item->isVisible(),
                         bool(item->flags() & QGraphicsItem::ItemIsMovable),
                         bool(item->flags() & QGraphicsItem::ItemIsSelectable)});
    }
    ASSERT_EQ(drawn.size(), 6u);
    // Read after the show, because rows 4 and 5 are made by it and their keys are not known
    // before.
    const std::vector<RoiRecord*> rows = selectRoisOfRoiGroupAndImage(groupId, imageA);
    ASSERT_EQ(rows.size(), 6u);
    // The colour as each ROI's own reads give it: its state link, that state.
    const auto colourOf = [](int roiId) {
        std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roiId));
        std::unique_ptr<StateRecord> state(link ? selectStateById(link->state_id) : nullptr);
        return state ? QColor(QString::fromStdString(state->state_color)).name() : QString("#ffff00");
    };
    // Two fixed answers for the helper itself, so that the comparison below is not merely one read
    // agreeing with another.
    EXPECT_EQ(colourOf(rois[0]->id), "#00ff00");
    EXPECT_EQ(colourOf(rois[3]->id), "#ffff00");
    const std::vector<DrawnShape> expected{
        {"POLYGON((0 0,10 0,10 10,0 10,0 0))", rois[0]->key, colourOf(rois[0]->id), "", true, false, true},
        {"POLYGON((20 0,30 0,30 10,20 10,20 0))", rois[1]->key, colourOf(rois[1]->id), "", true, false, true},
        {"POLYGON((40 0,50 0,50 10,40 10,40 0))", rois[2]->key, colourOf(rois[2]->id), "two", true, false, true},
        {"POLYGON((60 0,70 0,70 10,60 10,60 0))", rois[3]->key, colourOf(rois[3]->id), "", true, false, true},
        {"POLYGON((80 0,90 0,90 10,80 10,80 0))", rows[4]->key, "#ffff00", "", true, false, true},
        {"POLYGON((100 0,110 0,110 10,100 10,100 0))", rows[5]->key, "#ffff00", "", true, false, true},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(drawn[i], expected[i]) << "polygon " << i;
    for (RoiRecord* r : rows)
        delete r;
    // The last geometry row of a ROI takes the polygon; the earlier one and
    // the other image's stay; the ROI without a geometry keeps none.
    EXPECT_EQ(text("SELECT wkt FROM geometries WHERE roi_id = ? ORDER BY id LIMIT 1", {rois[0]->id}),
              "POLYGON((1 1,2 1,2 2,1 1))");
    EXPECT_EQ(storedWkts(imageA), (std::vector<std::string>{
                                      "POLYGON((0 0,10 0,10 10,0 10,0 0))", "POLYGON((20 0,30 0,30 10,20 10,20 0))",
                                      "<none>", "POLYGON((60 0,70 0,70 10,60 10,60 0))",
                                      "POLYGON((80 0,90 0,90 10,80 10,80 0))",
                                      "POLYGON((100 0,110 0,110 10,100 10,100 0))"}));
    EXPECT_EQ(text("SELECT wkt FROM geometries WHERE roi_id = ?", {elsewhere->id}), "POLYGON((7 7,8 7,8 8,7 7))");
}

// Many regions on one image: the window gets its events while they are
// drawn, every region gets one ROI row, and showing the image again writes
// nothing.
TEST_F(PredictionViewer, ManyRegionsKeepTheWindowAliveAndAreStoredOnce)
{
    constexpr int kRegions = 4000;
    const QList<QList<QPointF>> many = manySquares(kRegions, 5);
    loadPrediction(many);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A timer with interval 0 fires when events are handled. The test runs no event loop of its
    // own, so a tick can only come from inside showImage.
    timer.start(0);
    container->showImage("a", true);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(shapes().size(), static_cast<std::size_t>(kRegions));
    EXPECT_EQ(roiCount(), kRegions);
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), kRegions);
    // Equal to the region count only if no two rows share a key.
    EXPECT_EQ(scalar("SELECT count(DISTINCT key) FROM rois"), kRegions);

    const std::vector<IShape*> first = shapes();
    std::vector<std::string> keys;
    for (IShape* s : first)
        keys.push_back(s->roiKey());
    // SQLite counts the rows changed over this connection since it was opened, and an UPDATE that
    // stores the same value counts too. An unchanged total therefore means that the second show
    // did not even rewrite equal outlines.
    const int changesBefore = [] {
        LocalDbLock lock;
        return localDatabase().getTotalChanges();
    }();
    container->showImage("b", true);
    container->showImage("a", true);
    const int changesAfter = [] {
        LocalDbLock lock;
        return localDatabase().getTotalChanges();
    }();
    EXPECT_EQ(changesAfter, changesBefore);
    const std::vector<IShape*> again = shapes();
    ASSERT_EQ(again.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(again[i]->roiKey(), keys[i]) << i;
}

// Another image shown while the regions of the first are still drawn ends
// that drawing: only the new image's shapes remain.
TEST_F(PredictionViewer, ShowingAnotherImageMidwayEndsTheFirstDrawing)
{
    const QList<QList<QPointF>> many = manySquares(20000, 5);
    loadPrediction(many);
    // Adds one polygon for "b" to the map already set, so that the image switched to has a shape
    // that can be told from those of "a".
    PredictionPolygons map = container->predictionRois();
    map.insert("b", {square(1, 1, 3)});
    container->setPredictionRois(map);
    bool switched = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!switched && !shapes().empty()) {
            // Raised before the call, because the inner showImage handles events too and the timer
            // could otherwise start a show within a show again and again.
            switched = true;
            container->showImage("b", true);
        }
    });
    timer.start(0);
    // The show of "b" runs inside this call, from the timer. When it returns, the outer show has
    // to notice that it was replaced and add nothing more.
    container->showImage("a", true);
    ASSERT_TRUE(switched);
    EXPECT_EQ(container->currentImageKey(), "b");
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_EQ(shapes()[0]->toGeometry().toWkt(), "POLYGON((1 1,4 1,4 4,1 4,1 1))");
    // The first image's drawing stopped before its last region.
    EXPECT_LT(roiCount(), 20001);
}

// The same image shown again while its regions are still drawn: the first
// drawing ends, and the second alone gives the shapes, each once.
TEST_F(PredictionViewer, ShowingTheSameImageMidwayDrawsItsShapesOnce)
{
    constexpr int kRegions = 20000;
    const QList<QList<QPointF>> many = manySquares(kRegions, 5);
    loadPrediction(many);
    bool again = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!again && !shapes().empty()) {
            // Raised first for the same reason as in the test before: the inner show may let the
            // timer fire again.
            again = true;
            container->showImage("a", true);
        }
    });
    timer.start(0);
    container->showImage("a", true);
    timer.stop();
    ASSERT_TRUE(again);
    EXPECT_EQ(shapes().size(), static_cast<std::size_t>(kRegions));
    // Rows that the first, broken-off show had already written must be taken over by position in
    // the second. Made anew, they would push the count above 20000.
    EXPECT_EQ(roiCount(), kRegions);
    EXPECT_EQ(scalar("SELECT count(DISTINCT key) FROM rois"), kRegions);
}

// Rows the viewer makes are written beside the window; when the show is over
// each new shape carries the key of the row at its position.
TEST_F(PredictionViewer, NewRowsReachTheirShapesByPosition)
{
    // Below the 17100 squares after which manySquares repeats itself, so each outline is unique
    // and a row given to the wrong shape is noticed.
    constexpr int kRegions = 3000;
    const QList<QList<QPointF>> many = manySquares(kRegions, 4);
    loadPrediction(many);
    container->showImage("a", true);
    const std::vector<IShape*> shown = shapes();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kRegions));
    std::vector<RoiRecord*> rows = selectRoisOfRoiGroupAndImage(groupId, imageIds[0]);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRegions));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows come back in the order of the polygons, so an equal key at each index shows
        // that no batch of keys was shifted when it was handed to the shapes.
        EXPECT_EQ(shown[i]->roiKey(), rows[i]->key) << i;
        std::unique_ptr<GeometryRecord> g(selectGeometriesOfRoi(rows[i]->id));
        ASSERT_TRUE(g) << i;
        EXPECT_EQ(g->wkt, shown[i]->toGeometry().toWkt()) << i;
    }
    for (RoiRecord* r : rows)
        delete r;
    EXPECT_EQ(scalar("SELECT count(DISTINCT name) FROM rois"), kRegions);
}

// The viewer going, or a quit, while the rows of its shapes are written:
// the writing stops after the transaction in hand, and every ROI that stays
// has its outline.
class PredictionViewerEnd : public PredictionViewer
{
protected:
    // at: how many shapes are up when it ends.
    void endWhileRowsAreWritten(bool quit, std::size_t at)
    {
        // Starts a show of 20000 regions and ends it from a timer, either by destroying the
        // container or by raising the quit flag. How many rows are written by then depends on
        // timing, so the checks afterwards give only an upper limit for the count and look at
        // whether what is stored is complete.
        constexpr int kRegions = 20000;
        const QList<QList<QPointF>> many = manySquares(kRegions, 4);
        loadPrediction(many);
        bool ended = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (ended || shapes().size() < at)
                return;
            ended = true;
            // The timer runs inside container->showImage, so the reset destroys an object whose
            // method is still on the call stack. That call has to find this out and return without
            // using its members.
            if (quit)
                applicationQuitting = true;
            else
                container.reset();
        });
        timer.start(0);
        container->showImage("a", true);
        timer.stop();
        ASSERT_TRUE(ended);
        // A viewer that goes has its writes ended.
        container.reset();
        // Lowered only after the container is gone, since lowering it earlier could let the
        // writing go on.
        applicationQuitting = false;
        EXPECT_LE(roiCount(), kRegions);
        // Finds ROIs whose number of geometries is not exactly 1, which catches a ROI without an
        // outline as well as one with two.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois r WHERE (SELECT COUNT(*) FROM geometries g "
                         "WHERE g.roi_id = r.id) <> 1"),
                  0);
        // Together with the check above, equal totals mean that no geometry is left behind without
        // its ROI.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), roiCount());
        EXPECT_EQ(scalar("SELECT count(DISTINCT name) FROM rois"), roiCount());
    }
};

TEST_F(PredictionViewerEnd, TheViewerGoingWhileItsShapesAreMadeLeavesWholeRois)
{
    // Ends at the first tick that sees a shape, while most regions normally still have to be
    // drawn.
    endWhileRowsAreWritten(false, 1);
}

TEST_F(PredictionViewerEnd, AQuitOnceTheShapesAreUpLeavesWholeRois)
{
    // Waits for all 20000 shapes, so only the writing of rows can be left. The helper requires
    // that a tick still comes then, so showImage must go on handling events after its last shape
    // is up.
    endWhileRowsAreWritten(true, 20000);
}

// The shapes of the image shown before go a slice at a time: the window gets
// its events while they go, and a show that begins meanwhile goes on with
// them and alone draws.
class PredictionViewerDrop : public PredictionViewer
{
protected:
    static constexpr int kRegions = 40000;
    void SetUp() override
    {
        PredictionViewer::SetUp();
        const QList<QList<QPointF>> many = manySquares(kRegions, 4);
        loadPrediction(many);
        // "b" gets one polygon and "c" two, small numbers that cannot be mistaken for a rest of
        // the 40000 shapes of "a".
        PredictionPolygons map = container->predictionRois();
        map.insert("b", {square(1, 1, 3)});
        map.insert("c", {square(2, 2, 5), square(9, 9, 5)});
        container->setPredictionRois(map);
        container->showImage("a", true);
        ASSERT_EQ(shapes().size(), static_cast<std::size_t>(kRegions));
        // Slices of their normal length may take all of them on a fast machine.
        container->setDropSliceForTests(1);
    }
    // Runs act once, while some but not all of the shapes of "a" are gone.
    void whileTheyGo(const std::function<void()>& act)
    {
        bool acted = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // At 40000 the removal has not begun, and at 2 or fewer the shapes could be the new
            // image's own. Between these limits some shapes of "a" are gone and others remain.
            const std::size_t left = shapes().size();
            // "b" and "c" draw fewer.
            if (!acted && left > 2 && left < static_cast<std::size_t>(kRegions)) {
                // Raised before act, which may show another image and so let this timer fire again
                // from within.
                acted = true;
                act();
            }
        });
        timer.start(0);
        container->showImage("b", true);
        timer.stop();
        // Fails if the shapes went in one go without a tick between. ASSERT leaves only this
        // helper, so the test that called it goes on with its own checks.
        ASSERT_TRUE(acted);
    }
};

TEST_F(PredictionViewerDrop, TheWindowGetsItsEventsWhileTheShapesGo)
{
    // The act is empty because whileTheyGo itself does the check: it fails unless a tick came
    // while the shapes were going. What is left to see is that "b" is drawn normally afterwards.
    whileTheyGo([] {});
    EXPECT_EQ(container->currentImageKey(), "b");
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_EQ(shapes()[0]->toGeometry().toWkt(), "POLYGON((1 1,4 1,4 4,1 4,1 1))");
}

TEST_F(PredictionViewerDrop, AShowMeanwhileGoesOnWithThemAndAloneDraws)
{
    // The show of "c" begins inside the show of "b" and takes over the half-finished removal. The
    // show of "b" must then end without drawing; its square would make three shapes instead of
    // two.
    whileTheyGo([this] { container->showImage("c", true); });
    EXPECT_EQ(container->currentImageKey(), "c");
    const std::vector<IShape*> now = shapes();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0]->toGeometry().toWkt(), "POLYGON((2 2,7 2,7 7,2 7,2 2))");
    EXPECT_EQ(now[1]->toGeometry().toWkt(), "POLYGON((9 9,14 9,14 14,9 14,9 9))");
    // The same image again, and then another: each drop starts from nothing.
    container->showImage("c", true);
    container->showImage("a", true);
    // An exact count: a shape left over from "c" or from the broken-off removal would make it
    // larger than 40000.
    EXPECT_EQ(shapes().size(), static_cast<std::size_t>(kRegions));
}

// The shapes left when the viewer goes stay the scene's, which deletes them.
TEST_F(PredictionViewerDrop, TheViewerGoingMeanwhileLeavesTheRestToTheScene)
{
    whileTheyGo([this] { container.reset(); });
    // The same limits as in whileTheyGo: more than 2 left means that destroying the container did
    // not finish the removal, and fewer than 40000 that it had begun.
    const std::size_t left = shapes().size();
    EXPECT_GT(left, 2u);
    EXPECT_LT(left, static_cast<std::size_t>(kRegions));
    scene.clear();
    EXPECT_TRUE(shapes().empty());
}

namespace {

// Lets the database file grow by at most so many pages: with 60 pages in use, limitStorePages(40)
// sets the limit to 100, and a write that needs more fails as a full store. A negative value lifts
// the limit by setting one far out of reach.
void limitStorePages(int more)
{
    LocalDbLock lock;
    SQLite::Database& db = localDatabase();
    const int now = more < 0 ? 0 : db.execAndGet("PRAGMA page_count").getInt();
    db.exec("PRAGMA max_page_count = " + std::to_string(more < 0 ? 1073741823 : now + more));
}

} // namespace

// A store that stays full while the viewer writes the rows of 20,000 new
// regions: the shapes are still shown, the writing ends at the first
// transaction that finds no room, and every ROI left is whole. With room
// again, the next show makes the rest.
TEST_F(PredictionViewer, AFullStoreLeavesWholeRoisAndTheNextShowMakesTheRest)
{
    constexpr int kRegions = 20000;
    loadPrediction(manySquares(kRegions, 4));
    // Set after loadPrediction, so the images and the group are stored and only the rows of the
    // show can run out of room.
    limitStorePages(40);
    QSignalSpy told(container.get(), &oxel_gui::wxImageContainer::rowsNotStored);
    container->showImage("a", true);
    // Read while the limit still holds, so it counts just what was stored before the room ran out.
    const int stored = roiCount();
    limitStorePages(-1);
    // One signal for the whole show, not one for each batch that could not be written.
    ASSERT_EQ(told.count(), 1);
    // SQLite words this error as "database or disk is full".
    EXPECT_TRUE(told.at(0).at(0).toString().contains("full")) << told.at(0).at(0).toString().toStdString();
    EXPECT_EQ(container->storeFailure(), told.at(0).at(0).toString());
    EXPECT_EQ(shapes().size(), static_cast<std::size_t>(kRegions));
    EXPECT_LT(stored, kRegions);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois r WHERE (SELECT COUNT(*) FROM geometries g "
                     "WHERE g.roi_id = r.id) <> 1"),
              0);

    // The rows stored before are matched by position and the missing ones are made, as for any
    // image with more polygons than rows. No further signal may come, and the old failure text has
    // to be cleared.
    container->showImage("b", true);
    container->showImage("a", true);
    EXPECT_EQ(told.count(), 1);
    EXPECT_TRUE(container->storeFailure().isEmpty());
    EXPECT_EQ(roiCount(), kRegions);
    EXPECT_EQ(scalar("SELECT count(DISTINCT name) FROM rois"), kRegions);
    const std::vector<IShape*> shown = shapes();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kRegions));
    std::vector<RoiRecord*> rows = selectRoisOfRoiGroupAndImage(groupId, imageIds[0]);
    ASSERT_EQ(rows.size(), shown.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(shown[i]->roiKey(), rows[i]->key) << i;
    for (RoiRecord* r : rows)
        delete r;
}

// Another writer making ROIs while the viewer writes its rows: each waits its
// turn, and every ROI is whole with a name of its own.
TEST_F(PredictionViewer, AnotherWriterMeanwhileKeepsEveryNameItsOwn)
{
    constexpr int kRegions = 20000;
    loadPrediction(manySquares(kRegions, 4));
    std::atomic<bool> done{false};
    std::atomic<int> made{0};
    // Copied before the thread starts, so that it does not read the fixture's members while the
    // test uses them.
    const int otherImage = imageIds[1];
    const int group = groupId;
    std::thread other([&] {
        RoiBatchWriter writer;
        const std::string type = oxel_gui::storedGeometryType(GeometryHelper::kPolygon);
        // Goes on until the show is over and at least 200 ROIs are made, so the second writer has
        // a fair share of work even if the show is quick.
        while (!done.load() || made.load() < 200) {
            // Only calls that return one result for the one outline are counted, so that the total
            // below can be exact.
            if (writer.addDrawn(otherImage, group, type, {"POLYGON((1 1,3 1,3 3,1 1))"}).size() == 1)
                ++made;
        }
        writer.release();
    });
    container->showImage("a", true);
    done = true;
    other.join();
    // The other thread writes to image "b" but into the same group, so roiCount sees both writers.
    // After the join the number in made is final.
    EXPECT_EQ(roiCount(), kRegions + made.load());
    // A name given out by both writers would make this smaller than the number of ROIs.
    EXPECT_EQ(scalar("SELECT count(DISTINCT name) FROM rois"), roiCount());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois r WHERE (SELECT COUNT(*) FROM geometries g "
                     "WHERE g.roi_id = r.id) <> 1"),
              0);
}
