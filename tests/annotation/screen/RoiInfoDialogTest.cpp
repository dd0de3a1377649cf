/*
 * Puts shapes into a scene shown by a graphics view, hands them to the info popup and reads the
 * resulting labels back by page and caption. Page 0 holds the details of one shape, page 1 the
 * totals of a selection. The geometry behind the labels is also checked directly through static
 * functions that need no window. The remaining tests cover where the popup opens relative to the
 * shape and what happens when it loses the focus; they depend on the fixed layout and the active
 * window the fixture sets up.
 */
#include "annotation/screen/RoiInfoDialog.h"
#include "tests/annotation/screen/ScenePopupsSceneSupport.h"

#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <cmath>

using namespace oxel_gui;

class RoiInfoDialogTest : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        screen.resize(1000, 800);
        view = new QGraphicsView(scene.get(), &screen);
        view->setGeometry(50, 40, 600, 700);
        // Without scroll bars and frame the viewport fills the whole 600 x 700 view, so the space
        // the popup may use does not change with the platform's style.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFrameShape(QFrame::NoFrame);
        focusTarget = new QLineEdit(&screen);
        focusTarget->setGeometry(700, 10, 100, 30);
        // Built without a parent and then given one: setParent resets the window flags, so the
        // popup becomes a child widget and its pos() is in the screen's coordinates, like the
        // rectangles computed by onScreen() and room().
        popup = new RoiInfoDialog(scene.get(), nullptr);
        popup->setParent(&screen);  // as the annotation screen does
        screen.show();
        // Keyboard focus needs an active, exposed window. The focus test would otherwise fail at
        // its first hasFocus() check.
        QApplication::setActiveWindow(&screen);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&screen));
    }

    // A caption that does not exist gives "<missing>", so a renamed label shows up as a readable
    // mismatch and not as a null pointer crash or an empty text.
    QString value(int page, const char* caption)
    {
        QLabel* label = popup->valueLabel(page, caption);
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // A shape's scene rectangle in the screen's coordinates.
    QRect onScreen(QGraphicsItem* item)
    {
        // Mapping a scene rectangle gives a polygon in viewport pixels, hence the bounding
        // rectangle. Going on to the screen is a pure shift, so the corner is mapped and the size
        // kept.
        const QRect inViewport = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        return QRect(screen.mapFromGlobal(view->viewport()->mapToGlobal(inViewport.topLeft())),
                     inViewport.size());
    }
    // The area the popup must stay in: the viewport in screen coordinates, less a margin of 8
    // pixels on each side. With the fixture's layout that is 584 x 684 pixels starting at (58,
    // 48).
    QRect room()
    {
        return QRect(screen.mapFromGlobal(view->viewport()->mapToGlobal(QPoint(0, 0))),
                     view->viewport()->size())
            .adjusted(8, 8, -8, -8);
    }

    // Owns the view, the line edit and the popup as child widgets, so the raw pointers below need
    // no delete.
    QWidget screen;
    QGraphicsView* view = nullptr;
    QLineEdit* focusTarget = nullptr;
    RoiInfoDialog* popup = nullptr;
};

TEST_F(RoiInfoDialogTest, RectangleDetails)
{
    const int g = addComponent("G");
    auto* rect = rectangle(box(10, 20, 110, 70));
    // The shape knows its ROI by key alone. The creation time is in the store, which is why a real
    // ROI row is added for it.
    rect->setRoiKey(text("SELECT key FROM rois WHERE id = ?", {addRoi(g, addState(g, "OK"), 0, "03.04.2025 12:30")}));

    popup->showItem(rect, imageId);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pages()->currentIndex(), 0);
    EXPECT_EQ(popup->imageId(), imageId);
    EXPECT_EQ(value(0, "Type"), "Rectangle");
    // The box is 100 wide and 50 high: 100 * 50 = 5000, 2 * (100 + 50) = 300, and the diagonal is
    // sqrt(12500), about 111.8.
    EXPECT_EQ(value(0, "Area"), QString::fromUtf8("5000 px\u00b2"));
    EXPECT_EQ(value(0, "Perimeter"), "300.0 px");
    EXPECT_EQ(value(0, "Bounding Box"), "100 x 50 px");
    EXPECT_EQ(value(0, "Diagonal"), "111.8 px");
    EXPECT_EQ(value(0, "Center"), "(60, 45)");
    EXPECT_EQ(value(0, "Vertices"), "4");
    // The time of day in the stored value is left out.
    EXPECT_EQ(value(0, "Created"), "03.04.2025");
}

TEST_F(RoiInfoDialogTest, ClosedTriangleCountsItsFirstPointOnce)
{
    // A right triangle with legs 30 and 40 and a hypotenuse of 50: area 600, perimeter 120. The
    // ring repeats its first point, giving four stored points but three vertices.
    auto* triangle = polygon("POLYGON((0 0,30 0,0 40,0 0))");
    triangle->setRoiKey("no-such-roi");
    popup->showItem(triangle, imageId);
    EXPECT_EQ(value(0, "Type"), "Polygon");
    EXPECT_EQ(value(0, "Vertices"), "3");
    EXPECT_EQ(value(0, "Area"), QString::fromUtf8("600 px\u00b2"));
    EXPECT_EQ(value(0, "Perimeter"), "120.0 px");
    EXPECT_EQ(value(0, "Bounding Box"), "30 x 40 px");
    EXPECT_EQ(value(0, "Diagonal"), "50.0 px");
    // The middle of the bounding box, not the centroid, which would be near (10, 13).
    EXPECT_EQ(value(0, "Center"), "(15, 20)");
    // The key matches no ROI, so there is no date to show and a dash takes its place.
    EXPECT_EQ(value(0, "Created"), "-");
}

TEST(RoiInfoDialogMetricsTest, ShapeMetricsTable)
{
    using GeometryHelper::Point;
    using GeometryHelper::Polygon;
    struct Case
    {
        const char* what;
        Polygon polygon;
        const char* type;
        double area, perimeter;
        int vertices;
    };
    // Open rings are measured as if closed: the 4 x 1 rectangle lists four points and still has
    // perimeter 10. A code of 7 leaves the type empty, yet area, perimeter and vertices are
    // computed as usual. The ring running the other way round must also give a positive area.
    const Case cases[] = {
        {"empty", Polygon({}, GeometryHelper::kPolygon), "", 0, 0, 0},
        {"one point", Polygon({Point(3, 4)}, GeometryHelper::kPolygon), "POLYGON", 0, 0, 1},
        {"closed within 1e-6", Polygon({Point(0, 0), Point(2, 0), Point(2, 2), Point(1e-7, 0)}, 2),
         "POLYGON", 2, 4 + std::sqrt(8.0), 3},
        {"rectangle code", Polygon({Point(0, 0), Point(4, 0), Point(4, 1), Point(0, 1)}, 4), "RECTANGLE",
         4, 10, 4},
        {"clockwise ring", Polygon({Point(0, 0), Point(0, 2), Point(2, 2), Point(2, 0)}, 2), "POLYGON", 4,
         8, 4},
        {"unknown code", Polygon({Point(0, 0), Point(1, 0), Point(0, 1)}, 7), "", 0.5, 2 + std::sqrt(2.0),
         3},
    };
    for (const Case& c : cases) {
        const ShapeMetrics m = RoiInfoDialog::shapeMetrics(c.polygon);
        EXPECT_EQ(m.type, c.type) << c.what;
        // The tolerance is tight on purpose. In the ring closed within 1e-6 the last point lies
        // 1e-7 from the first; measuring it as a real vertex would change the area by about 1e-7
        // and fail, so it has to be dropped.
        EXPECT_NEAR(m.area, c.area, 1e-9) << c.what;
        EXPECT_NEAR(m.perimeter, c.perimeter, 1e-9) << c.what;
        EXPECT_EQ(m.vertices, c.vertices) << c.what;
    }
}

TEST_F(RoiInfoDialogTest, SelectionOfTwoHalfOverlappingRectangles)
{
    auto* a = rectangle(box(0, 0, 100, 100));
    auto* b = rectangle(box(50, 0, 150, 100));
    a->setSelected(true);
    b->setSelected(true);
    popup->showSelection(scene->selectedItems(), imageId);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pages()->currentIndex(), 1);
    EXPECT_EQ(value(1, "Count"), "2");
    EXPECT_EQ(value(1, "Types"), "2 Rectangles");
    // A plain sum: the strip the two rectangles share is counted twice.
    EXPECT_EQ(value(1, "Total Area"), QString::fromUtf8("20000 px\u00b2"));
    EXPECT_EQ(value(1, "Average Area"), QString::fromUtf8("10000 px\u00b2"));
    EXPECT_EQ(value(1, "Max Area"), QString::fromUtf8("10000 px\u00b2"));
    EXPECT_EQ(value(1, "Min Area"), QString::fromUtf8("10000 px\u00b2"));
    EXPECT_EQ(value(1, "Total Perimeter"), "800.0 px");
    EXPECT_EQ(value(1, "Combined Bbox"), "150 x 100 px");
    const QString overlap = value(1, "Overlap");
    ASSERT_TRUE(overlap.endsWith('%'));
    // The shared strip is 50 x 100 = 5000 and the joined area 15000, so the overlap is a third.
    // The margin of 0.5 leaves room for an approximate method.
    EXPECT_NEAR(overlap.chopped(1).toDouble(), 33.3, 0.5);
}

TEST_F(RoiInfoDialogTest, SelectionTypesAndOverlapCases)
{
    auto* r = rectangle(box(0, 0, 10, 10));
    auto* p1 = polygon("POLYGON((100 100,120 100,110 120,100 100))");
    auto* p2 = polygon("POLYGON((200 100,220 100,210 120,200 100))");
    struct Case
    {
        const char* what;
        QList<QGraphicsItem*> items;
        const char* types;
        const char* overlap;
    };
    const Case cases[] = {
        {"mixed", {r, p1, p2}, "1 Rect, 2 Poly", "0.0%"},
        {"polygons", {p1, p2}, "2 Polygons", "0.0%"},
    };
    for (const Case& c : cases) {
        // The same popup is filled again for each case, so labels left over from the previous
        // selection would show up here.
        popup->showSelection(c.items, imageId);
        EXPECT_EQ(value(1, "Count"), QString::number(c.items.size())) << c.what;
        EXPECT_EQ(value(1, "Types"), c.types) << c.what;
        EXPECT_EQ(value(1, "Overlap"), c.overlap) << c.what;
    }
    // Outlines on one horizontal line: no height to measure.
    auto* flat1 = polygon("POLYGON((0 5,50 5,20 5,0 5))");
    auto* flat2 = polygon("POLYGON((10 5,60 5,30 5,10 5))");
    // Both outlines enclose no area, so a ratio of areas would divide by zero. The answer must be
    // exactly 0.
    EXPECT_EQ(RoiInfoDialog::overlapPercent({flat1, flat2}), 0.0);
    EXPECT_EQ(RoiInfoDialog::overlapPercent({r}), 0.0);
    // A shape inside another: the inner share of the outer.
    auto* outer = rectangle(box(0, 0, 100, 100));
    auto* inner = rectangle(box(0, 0, 50, 100));
    // The shared part is 5000 and the joined area 10000, the same rule as for partly overlapping
    // shapes.
    EXPECT_NEAR(RoiInfoDialog::overlapPercent({outer, inner}), 50.0, 0.5);
}

TEST_F(RoiInfoDialogTest, SelectionWithoutShapesStaysHiddenAndOneShapeShowsDetails)
{
    popup->showSelection({}, imageId);
    EXPECT_FALSE(popup->isVisible());
    // The picture is a scene item but not a shape, so a selection holding nothing else counts as
    // empty.
    popup->showSelection({picture}, imageId);
    EXPECT_FALSE(popup->isVisible());

    auto* rect = rectangle(box(10, 20, 110, 70));
    // The picture is filtered out first. One shape remains, and it gets the details page instead
    // of totals.
    popup->showSelection({picture, rect}, imageId);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pages()->currentIndex(), 0);
    EXPECT_EQ(value(0, "Vertices"), "4");
}

TEST_F(RoiInfoDialogTest, OpensBelowTheShapeInsideTheViewport)
{
    auto* rect = rectangle(box(100, 5, 150, 30));
    popup->showItem(rect, imageId);
    const QRect shape = onScreen(rect);
    // Left edges line up, and the popup starts 10 pixels below the shape. QRect::bottom() is the
    // last row inside the rectangle, top + height - 1.
    EXPECT_EQ(popup->pos(), QPoint(shape.left(), shape.bottom() + 10)) << popup->height() << " " << room().bottom();
    EXPECT_TRUE(room().contains(popup->geometry())) << "popup leaves the viewport";
}

TEST_F(RoiInfoDialogTest, ShapeNearTheBottomOpensAboveIt)
{
    auto* rect = rectangle(box(380, 260, 395, 295));  // near the bottom right of the picture
    // Scrolling has to come before showItem(), since the popup is placed by where the shape
    // appears in the view at that moment.
    view->centerOn(rect);
    popup->showItem(rect, imageId);
    const QRect shape = onScreen(rect);
    // Confirms the premise: a popup below this shape would pass the lower limit. A shorter popup
    // or another layout would make the test meaningless, so it stops here.
    ASSERT_LT(room().bottom(), shape.bottom() + 10 + popup->height()) << "no room below";
    // The popup ends 10 pixels above the shape; the + 1 turns QRect's inclusive bottom into the
    // first row after it.
    EXPECT_EQ(popup->geometry().bottom() + 1, shape.top() - 10);
    EXPECT_LE(popup->geometry().right(), room().right());
    EXPECT_GE(popup->geometry().left(), room().left());
    EXPECT_GE(popup->geometry().top(), room().top());
}

TEST_F(RoiInfoDialogTest, LosingTheFocusHidesAndReleasesTheInfoButton)
{
    auto* rect = rectangle(box(10, 20, 110, 70));
    popup->showItem(rect, imageId);
    ASSERT_TRUE(popup->isVisible());
    ASSERT_TRUE(popup->hasFocus());
    // Created after the popup is shown, so it counts just what hiding emits.
    QSignalSpy released(popup, &RoiInfoDialog::enableRoiInfoDialog);
    focusTarget->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(released.count(), 1);
    // The argument is false, the value with which the popup releases the button.
    EXPECT_FALSE(released.at(0).at(0).toBool());
}
