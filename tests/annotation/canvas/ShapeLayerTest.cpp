#include "tests/support/ThreadCpuTime.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ShapeLayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace oxel_gui;

namespace {

// Pixels that differ by more than rounding, and the largest difference.
struct Difference
{
    int pixels = 0;
    int largest = 0;
};

Difference compare(const QImage& a, const QImage& b, const QRect& area = QRect())
{
    Difference d;
    const QRect r = area.isNull() ? a.rect() : area & a.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const int diff = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])),
                                       std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                       std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            d.largest = std::max(d.largest, diff);
            // Laying a translucent body over the picture in one go or
            // through the image rounds differently by a level or two.
            if (diff > 3)
                ++d.pixels;
        }
    }
    return d;
}

std::string ring(QPointF centre, double radius, int nodes, double wobble)
{
    std::ostringstream wkt;
    wkt << "POLYGON((";
    for (int n = 0; n <= nodes; ++n) {
        const double a = 2 * M_PI * (n % nodes) / nodes;
        const double r = radius * (1 + wobble * std::sin(5 * a));
        wkt << (n ? "," : "") << centre.x() + r * std::cos(a) << ' '
            << centre.y() + r * std::sin(a);
    }
    wkt << "))";
    return wkt.str();
}

// The annotation canvas with its shape layer, and a second view of the same
// scene that draws every shape straight, item by item, as the reference.
class ShapeLayerTest : public ::testing::Test
{
protected:
    ShapeLayerTest() : scene(nullptr) { currentViewScale = 1.0; }
    ~ShapeLayerTest() override
    {
        reference.reset();
        view.reset();
        currentViewScale = 1.0;
    }

    void show(int width, int height, QSize viewSize = QSize(640, 420))
    {
        parent.resize(viewSize);
        view = std::make_unique<GraphicsView>(&scene, nullptr, &parent);
        view->resize(viewSize);
        // A picture with fine detail, so a misplaced layer shows.
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256);
        }
        ASSERT_TRUE(view->setPixmap(QPixmap::fromImage(picture)));
        parent.show();
        view->fitToWindow();

        referenceParent.resize(viewSize);
        reference = std::make_unique<GraphicsView>(&scene, nullptr, &referenceParent);
        reference->resize(viewSize);
        reference->shapeLayer()->setEnabled(false);
        // Only one picture in the scene: the canvas's.
        QGraphicsPixmapItem* own = reference->pixmapItem();
        scene.removeItem(own);
        delete own;
        referenceParent.show();
    }

    PolygonItem* polygon(QPointF centre, double radius, QColor colour, int nodes = 24,
                         double wobble = 0.25)
    {
        const GeometryRecord row(0, "", "poly", ring(centre, radius, nodes, wobble), 0);
        auto* shape = new PolygonItem(&scene, row, false);
        shape->setColor(colour);
        return shape;
    }
    RectangleItem* rectangle(QRectF pixels, QColor colour, bool wholeImage = false)
    {
        const GeometryHelper::Polygon corners = GeometryHelper::makeRectangle(
            pixels.left(), pixels.top(), pixels.right(), pixels.bottom());
        auto* shape = new RectangleItem(
            &scene, GeometryRecord(0, "", "rect", corners.toWkt(), 0), wholeImage);
        shape->setColor(colour);
        return shape;
    }

    // A scene like an annotated part: overlapping polygons and boxes, a
    // locked whole-image ROI amid them, a hidden group and a selected shape.
    void annotate()
    {
        // All inside the picture, so the layer can hold every one of them.
        for (int i = 0; i < 14; ++i) {
            const QPointF c(110 + (i % 7) * 110, 120 + (i / 7) * 230 + (i % 3) * 30);
            const QColor colour = QColor::fromHsv(i * 47 % 360, 220, 240);
            shapes.push_back(polygon(c, 40 + (i % 4) * 12, colour));
        }
        whole = rectangle(QRectF(0, 0, 900, 700), QColor(40, 200, 255), true);
        for (int i = 0; i < 8; ++i) {
            const QRectF box(60 + i * 100, 60 + (i % 2) * 380 + i * 8, 70 + i * 6, 50 + i * 9);
            shapes.push_back(rectangle(box, QColor::fromHsv(i * 71 % 360, 200, 255)));
        }
        for (int i = 0; i < 5; ++i) {
            IShape* hidden = polygon(QPointF(150 + i * 140, 360), 45, QColor(255, 0, 255));
            hidden->setVisible(false);
            hiddenGroup.push_back(hidden);
        }
        // Selected, stacked under its neighbours.
        selected = shapes[3];
        selected->setSelected(true);
    }

    // Small polygons in rows over the picture, past the count whose first
    // image is drawn on the workers.
    void addSmallShapes(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QPointF c(12 + (i % 60) * 14.5, 12 + (i / 60) * 13.5);
            shapes.push_back(polygon(c, 5, QColor::fromHsv(i * 37 % 360, 220, 240), 8, 0.1));
        }
    }
    QImage frame(GraphicsView* v)
    {
        QImage image(v->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        v->viewport()->render(&image);
        return image;
    }
    QImage cached() { return frame(view.get()); }
    QImage straight()
    {
        // The same transform and, once the scroll bars have settled, the
        // same viewport and scroll position.
        for (int i = 0; i < 5; ++i) {
            reference->setTransform(view->transform());
            reference->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value());
            reference->verticalScrollBar()->setValue(view->verticalScrollBar()->value());
            if (reference->viewport()->size() == view->viewport()->size() &&
                reference->viewportTransform() == view->viewportTransform())
                break;
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(reference->viewport()->size(), view->viewport()->size());
        EXPECT_EQ(reference->viewportTransform(), view->viewportTransform());
        // Every item drawn afresh: an item's device cache knows of changes
        // for one view only, and the canvas view has just painted.
        std::vector<std::pair<QGraphicsItem*, QGraphicsItem::CacheMode>> modes;
        for (QGraphicsItem* item : scene.items()) {
            if (item->cacheMode() != QGraphicsItem::NoCache) {
                modes.emplace_back(item, item->cacheMode());
                item->setCacheMode(QGraphicsItem::NoCache);
            }
        }
        const QImage image = frame(reference.get());
        for (const auto& m : modes)
            m.first->setCacheMode(m.second);
        return image;
    }
    // Repaints until the shapes are drawn for the view as it is now.
    void settle()
    {
        QElapsedTimer t;
        t.start();
        cached();
        while (!view->shapeLayer()->isCurrent() && t.elapsed() < 10000 * kSanitizerTimeScale) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            cached();
        }
        ASSERT_TRUE(view->shapeLayer()->isCurrent());
    }
    void expectAsDrawnStraight(const QImage& image, const std::string& what)
    {
        const QImage ref = straight();
        const Difference d = compare(image, ref);
        EXPECT_EQ(d.pixels, 0) << what << ": " << d.pixels << " pixels differ";
        EXPECT_LE(d.largest, 3) << what;
    }

    QWidget parent;
    QWidget referenceParent;
    GraphicsScene scene;
    std::unique_ptr<GraphicsView> view;
    std::unique_ptr<GraphicsView> reference;
    std::vector<IShape*> shapes;
    std::vector<IShape*> hiddenGroup;
    IShape* selected = nullptr;
    RectangleItem* whole = nullptr;
};

TEST_F(ShapeLayerTest, LooksAsDrawnStraightAtTwoZoomsBeforeAndAfterAChange)
{
    show(900, 700);
    annotate();
    settle();
    // The layer itself draws every visible shape: the whole-image ROI, the
    // boxes and the selected shape with its handles too.
    const int visible = int(shapes.size()) + 1;
    EXPECT_EQ(view->shapeLayer()->heldShapes(), visible);
    EXPECT_EQ(whole->layerViewport(), view->viewport());
    EXPECT_EQ(selected->layerViewport(), view->viewport());
    for (const IShape* hidden : hiddenGroup)
        EXPECT_EQ(hidden->layerViewport(), nullptr);
    expectAsDrawnStraight(cached(), "fitted");

    // A few steps in, scrolled into a corner.
    for (int i = 0; i < 4; ++i)
        view->zoomIn();
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 3);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(view->shapeLayer()->heldShapes(), visible);
    expectAsDrawnStraight(cached(), "zoomed in");

    shapes[5]->moveBy(25, -15);
    shapes[16]->setColor(QColor(0, 255, 0));
    shapes[16]->update();
    selected->moveBy(-20, 10);
    expectAsDrawnStraight(cached(), "zoomed in, changed");

    view->fitToWindow();
    settle();
    expectAsDrawnStraight(cached(), "fitted, changed");
}

// One change at a time, each checked at the next repaint against the
// straight drawing; each must also show (the frame differs from before).
TEST_F(ShapeLayerTest, EveryChangeShowsAtTheNextRepaint)
{
    show(900, 700);
    annotate();
    auto* box = static_cast<RectangleItem*>(shapes[15]);
    auto* ringShape = static_cast<PolygonItem*>(shapes[8]);
    IShape* removedLater = shapes[9];
    struct Change
    {
        std::string name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"move a box", [&] { box->moveBy(30, 20); }},
        {"shift an outline", [&] { ringShape->translate(15, -10); ringShape->update(); }},
        {"rewrite an outline (undo)",
         [&] { ringShape->setWkt(ring(QPointF(420, 330), 70, 9, 0.4)); }},
        {"resize a box", [&] { box->setRect(box->rect().adjusted(-10, -5, 25, 30)); }},
        {"recolour", [&] { shapes[2]->setColor(QColor(250, 250, 250)); shapes[2]->update(); }},
        {"fill off", [&] { scene.slotShowRoiFillings(false); }},
        {"fill on", [&] { scene.slotShowRoiFillings(true); }},
        {"hide one", [&] { shapes[4]->setVisible(false); }},
        {"show the hidden group", [&] { for (IShape* s : hiddenGroup) s->setVisible(true); }},
        {"hide the group again", [&] { for (IShape* s : hiddenGroup) s->setVisible(false); }},
        {"raise one over its neighbours", [&] { shapes[1]->setZValue(1); }},
        {"select one", [&] { shapes[6]->setSelected(true); }},
        {"drag the selected one", [&] { shapes[6]->moveBy(-40, 25); }},
        {"drag again", [&] { shapes[6]->moveBy(12, 12); }},
        {"deselect it", [&] { shapes[6]->setSelected(false); }},
        {"remove one", [&] { scene.removeItem(removedLater); }},
        {"put it back", [&] { scene.addItem(removedLater); }},
        {"delete one", [&] { delete shapes[10]; shapes[10] = nullptr; }},
        {"a new shape", [&] { polygon(QPointF(300, 200), 60, QColor(255, 128, 0)); }},
        // Drawn by its item from then on, and so is what lies over it.
        {"an outline past the picture's edge",
         [&] { shapes[0]->setWkt(ring(QPointF(15, 150), 60, 12, 0.2)); }},
        {"delete the whole-image ROI", [&] { delete whole; whole = nullptr; }},
        {"delete most", [&] {
             for (size_t i = 11; i < shapes.size(); ++i)
                 delete shapes[i];
             shapes.resize(11);
         }},
    };
    settle();
    for (const Change& change : changes) {
        const QImage before = cached();
        change.apply();
        const QImage after = cached();
        expectAsDrawnStraight(after, change.name);
        EXPECT_GT(compare(before, after).pixels, 20) << change.name << " did not show";
        EXPECT_GT(view->shapeLayer()->heldShapes(), 0) << change.name;
    }
}

// While the image for a new zoom is drawn, the old one stands in; a change
// made meanwhile shows at once, and the new image has it too.
TEST_F(ShapeLayerTest, ChangeDuringAZoomStepShowsAtOnce)
{
    show(900, 700);
    IShape* lone = polygon(QPointF(120, 110), 45, QColor(255, 60, 60));
    for (int i = 0; i < 10; ++i)
        polygon(QPointF(400 + (i % 5) * 90, 300 + (i / 5) * 150), 50,
                QColor::fromHsv(i * 30, 200, 255));
    settle();

    view->zoomIn();
    const QRect where = view->mapFromScene(lone->sceneBoundingRect()).boundingRect();
    const QImage standIn = cached();
    EXPECT_FALSE(view->shapeLayer()->isCurrent());
    EXPECT_GT(compare(standIn, straight(), where).pixels, 0) << "the stand-in is scaled";

    delete lone;
    const QImage without = cached();
    EXPECT_EQ(compare(without, straight(), where).pixels, 0) << "a deleted shape stays";

    settle();
    expectAsDrawnStraight(cached(), "after the zoom step");
}

// Zoomed in on a large picture only the view and a margin are held; past
// it the shapes draw themselves until the image is drawn for the new place.
TEST_F(ShapeLayerTest, ScrollingPastTheHeldAreaDrawsEveryShape)
{
    show(2400, 2400, QSize(400, 400));
    for (int i = 0; i < 36; ++i) {
        const QPointF c(150 + (i % 6) * 380, 150 + (i / 6) * 380);
        polygon(c, 90, QColor::fromHsv(i * 23 % 360, 220, 250));
    }
    view->scaleView(200.0 / view->zoomPercent());
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    settle();
    const int held = view->shapeLayer()->heldShapes();
    EXPECT_GT(held, 0);
    EXPECT_LT(held, 36) << "the whole picture is too large to hold";

    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    expectAsDrawnStraight(cached(), "right after the scroll");
    settle();
    expectAsDrawnStraight(cached(), "drawn for the new place");
}

TEST_F(ShapeLayerTest, OffEveryShapeDrawsItself)
{
    show(900, 700);
    annotate();
    settle();
    view->shapeLayer()->setEnabled(false);
    EXPECT_EQ(view->shapeLayer()->heldShapes(), 0);
    for (IShape* shape : shapes)
        EXPECT_EQ(shape->layerViewport(), nullptr);
    expectAsDrawnStraight(cached(), "off");
    view->shapeLayer()->setEnabled(true);
    settle();
    EXPECT_GT(view->shapeLayer()->heldShapes(), 0);
}

// Another picture in the scene would lie over the image; the shapes then
// draw themselves.
TEST_F(ShapeLayerTest, AnotherPictureTurnsTheLayerAside)
{
    show(900, 700);
    annotate();
    settle();
    QPixmap small(50, 50);
    small.fill(Qt::white);
    QGraphicsPixmapItem* other = scene.addPixmap(small);
    other->setZValue(-1);
    const QImage image = cached();
    EXPECT_EQ(view->shapeLayer()->heldShapes(), 0);
    expectAsDrawnStraight(image, "second picture");
    delete other;
    settle();
    EXPECT_GT(view->shapeLayer()->heldShapes(), 0);
}

TEST_F(ShapeLayerTest, ViewGoesWhileAnImageIsDrawn)
{
    show(900, 700);
    annotate();
    settle();
    view->zoomIn();
    cached();
    EXPECT_FALSE(view->shapeLayer()->isCurrent());
    view.reset();
    QCoreApplication::processEvents();
    for (IShape* shape : shapes)
        EXPECT_EQ(shape->layerViewport(), nullptr) << "shapes draw themselves again";
}

// Thousands of shapes: their first image is drawn on the worker threads.
// Until it is done no shape shows, neither one by one nor stale; then all
// show together, as drawn straight. A change of every shape goes the same way.
TEST_F(ShapeLayerTest, ManyShapesShowTogetherOnceTheirImageIsDrawn)
{
    show(900, 700);
    settle();
    addSmallShapes(3000);
    // The picture alone, as the view shows it now.
    const auto bare = [&] {
        for (IShape* shape : shapes)
            shape->setVisible(false);
        const QImage image = straight();
        for (IShape* shape : shapes)
            shape->setVisible(true);
        return image;
    };
    const QImage first = cached();
    EXPECT_FALSE(view->shapeLayer()->isCurrent());
    EXPECT_EQ(compare(first, bare()).pixels, 0) << "shapes drawn before their image is done";
    settle();
    EXPECT_EQ(view->shapeLayer()->heldShapes(), 3000);
    expectAsDrawnStraight(cached(), "many shapes");

    for (IShape* shape : shapes) {
        shape->setColor(QColor(255, 40, 40));
        shape->update();
    }
    const QImage during = cached();
    EXPECT_FALSE(view->shapeLayer()->isCurrent());
    EXPECT_EQ(compare(during, bare()).pixels, 0) << "stale shapes shown while drawn anew";
    settle();
    EXPECT_EQ(view->shapeLayer()->heldShapes(), 3000);
    expectAsDrawnStraight(cached(), "many shapes recoloured");
}

} // namespace

namespace {

// A view whose layer paints alone (the prediction viewer's) looks as drawn
// straight, steps aside while a shape is selected, and shows a group shown
// again once its viewport is repainted.
TEST_F(ShapeLayerTest, PaintingAloneLooksAsDrawnStraightAndStepsAsideForASelection)
{
    show(900, 700);
    view->setLayerPaintsAlone(true);
    annotate();
    selected->setSelected(false);
    settle();
    cached();
    EXPECT_TRUE(view->lastPaintWasLayerAlone());
    expectAsDrawnStraight(cached(), "painted alone");

    selected->setSelected(true);
    const QImage withSelection = cached();
    EXPECT_FALSE(view->lastPaintWasLayerAlone());
    expectAsDrawnStraight(withSelection, "with a selection");

    selected->setSelected(false);
    for (IShape* hidden : hiddenGroup)
        hidden->setVisible(true);
    view->viewport()->update();
    settle();
    const QImage shownAgain = cached();
    EXPECT_TRUE(view->lastPaintWasLayerAlone());
    expectAsDrawnStraight(shownAgain, "a group shown again");
}

// Tens of thousands of shapes are scanned in runs on several threads: a
// shape selected in the last run and one recoloured in a middle one come
// out as drawn straight, and the rest stay in the image.
TEST_F(ShapeLayerTest, ShapesScannedOnSeveralThreadsLookAsDrawnStraight)
{
    show(2400, 2200, QSize(900, 700));
    settle();
    constexpr int kShapes = 20000;
    for (int i = 0; i < kShapes; ++i) {
        const QPointF c(8 + (i % 150) * 16.0, 8 + (i / 150) * 16.0);
        shapes.push_back(polygon(c, 5, QColor::fromHsv(i * 37 % 360, 220, 240), 8, 0.1));
    }
    settle();
    EXPECT_EQ(view->shapeLayer()->heldShapes(), kShapes);
    expectAsDrawnStraight(cached(), "scanned in runs");

    shapes[kShapes - 10]->setSelected(true);
    shapes[kShapes / 2]->setColor(QColor(255, 40, 40));
    shapes[kShapes / 2]->update();
    settle();
    expectAsDrawnStraight(cached(), "a selection and a recolouring in other runs");
    EXPECT_GE(view->shapeLayer()->heldShapes(), kShapes - 2);

    // One goes from the first run and one comes at the end: as many shapes
    // as before, but the one gone must leave the image.
    delete shapes[20];
    shapes[20] = polygon(QPointF(2380, 2180), 5, QColor(40, 255, 255), 8, 0.1);
    settle();
    expectAsDrawnStraight(cached(), "one gone and one come");

    view->zoomIn();
    settle();
    expectAsDrawnStraight(cached(), "a zoom step");

    // Close in, where the image holds a part of the picture, and back to
    // the whole of it, most shapes in view held by no image.
    for (int i = 0; i < 4; ++i)
        view->zoomIn();
    settle();
    expectAsDrawnStraight(cached(), "close in");
    view->fitToWindow();
    settle();
    expectAsDrawnStraight(cached(), "the whole picture again");
    EXPECT_EQ(view->shapeLayer()->heldShapes(), kShapes);
}

// The first image of thousands of shapes is made and drawn on the workers:
// a zoom, a change of every shape and the view going, each while it is
// drawn, leave the right look or shapes that draw themselves again.
TEST_F(ShapeLayerTest, ThousandsOfShapesOutliveChangesWhileTheirFirstImageIsDrawn)
{
    show(900, 700);
    settle();
    addSmallShapes(3000);
    cached();
    EXPECT_FALSE(view->shapeLayer()->isCurrent());
    view->zoomIn();
    cached();
    settle();
    EXPECT_GT(view->shapeLayer()->heldShapes(), 0);
    expectAsDrawnStraight(cached(), "zoomed while drawn");

    view->fitToWindow();
    settle();
    EXPECT_EQ(view->shapeLayer()->heldShapes(), 3000);
    for (IShape* shape : shapes) {
        shape->setColor(QColor(40, 255, 40));
        shape->update();
    }
    cached();
    for (IShape* shape : shapes) {
        shape->setColor(QColor(255, 40, 40));
        shape->update();
    }
    cached();
    settle();
    expectAsDrawnStraight(cached(), "recoloured twice while drawn");

    for (IShape* shape : shapes)
        shape->update();
    shapes.front()->setColor(QColor(0, 0, 255));
    for (IShape* shape : shapes)
        shape->setColor(QColor(255, 255, 0));
    cached();
    view.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    for (IShape* shape : shapes)
        EXPECT_EQ(shape->layerViewport(), nullptr) << "shapes draw themselves again";
}

} // namespace
