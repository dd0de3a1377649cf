/*
 * Exercises the picture view and its scene: where a picture and its shapes are placed, how zoom,
 * scroll and panning react, and what loading, clearing and selecting leave behind. The picture is
 * centred by whole-pixel halves, and the shapes use the same halves to convert between image
 * pixels and scene units, so the two must agree. Input is sent as Qt events, which
 * QApplication::sendEvent delivers before it returns, so results can be checked on the next line.
 * The zoom is also kept in the global currentViewScale, which the fixture resets around each test.
 */
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "tests/annotation/canvas/CanvasTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

using namespace oxel_gui;

namespace {

class PictureViewTest : public ::testing::Test
{
protected:
    PictureViewTest() : view(&scene, &parent)
    {
        // The scale is global, so a zoom left by an earlier test would otherwise carry over into
        // this one.
        currentViewScale = 1.0;
        // The fixed 400 by 400 size is what the fit results and the event positions below rely on.
        parent.resize(400, 400);
        view.resize(400, 400);
    }
    ~PictureViewTest() override { currentViewScale = 1.0; }

    QString writePicture(const QString& name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir.file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The database id is the same for every record made here, so the key and the path are what
    // tell two images apart.
    ImageRecord record(const std::string& key, const QString& path)
    {
        ImageRecord r;
        r.id = 1;
        r.key = key;
        r.path = path.toStdString();
        return r;
    }
    // One notch of a common mouse wheel is 120; a positive value zooms in and a negative one zooms
    // out.
    void wheel(int dy)
    {
        QWheelEvent event(QPointF(200, 200), QPointF(200, 200), QPoint(0, 0), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Goes to the viewport, since that is the widget of a scroll area that receives wheel and
        // mouse events; key events go to the view itself.
        QApplication::sendEvent(view.viewport(), &event);
    }
    void key(int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    // Members are destroyed in reverse order, so the view goes before the scene it shows and
    // before its parent widget. The other way round, the parent would try to delete a child that
    // is not on the heap.
    ScopedWorkDir dir;
    QWidget parent;
    wxBaseGraphicsScene scene;
    wxBaseGraphicsView view;
};

} // namespace

// The position is minus the size halved with integer division: 5 x 3 gives halves of 2 and 1, so
// the picture starts at (-2, -1). An exact half of 2.5 would put odd-sized pictures between whole
// scene units.
TEST_F(PictureViewTest, PicturePlacementUsesWholeHalvesForOddAndEvenSizes)
{
    struct Case
    {
        int w, h;
        QPointF pos;
        QRectF rect;
    };
    const Case cases[] = {
        {5, 3, QPointF(-2, -1), QRectF(-2, -1, 5, 3)},
        {4, 2, QPointF(-2, -1), QRectF(-2, -1, 4, 2)},
        {101, 51, QPointF(-50, -25), QRectF(-50, -25, 101, 51)},
        {1, 1, QPointF(0, 0), QRectF(0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        QPixmap pixmap(c.w, c.h);
        pixmap.fill(Qt::red);
        ASSERT_TRUE(view.setPixmap(pixmap));
        EXPECT_EQ(view.pixmapItem()->pos(), c.pos) << c.w << "x" << c.h;
        // The same view takes all the cases in turn, so the scene rectangle must also shrink when
        // a smaller picture follows a larger one.
        EXPECT_EQ(scene.sceneRect(), c.rect) << c.w << "x" << c.h;
        // The picture's pixel (0, 0) is scene (pos); the mapping agrees.
        const QPoint half = imageHalfSize(view.pixmapItem());
        // Converting to pixels adds the half and converting to the scene subtracts it. For 5 x 3,
        // -2 + 2 gives pixel 0, and pixel (5, 3) gives scene (3, 2), the bottom right of the
        // rectangle.
        EXPECT_EQ(sceneToImagePixel(c.pos, half), QPointF(0, 0));
        EXPECT_EQ(imagePixelToScene(QPointF(c.w, c.h), half), c.rect.bottomRight());
    }
    // An empty pixmap is refused.
    EXPECT_FALSE(view.setPixmap(QPixmap()));
}

// A 101 x 51 picture has halves 50 and 25. Shapes subtract them when built from WKT and add them
// when giving pixels back, so a shape's text survives the round trip.
TEST_F(PictureViewTest, ShapesUseTheSameMappingAsThePicture)
{
    QPixmap pixmap(101, 51);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(view.setPixmap(pixmap));
    // Item (0, 0) of a shape at (0, 0) is pixel (50, 25).
    auto* poly = new PolygonItem(&scene, GeometryRecord(0, "", "poly",
                                                        "POLYGON((50 25,60 25,60 35,50 25))", 0),
                                 false);
    EXPECT_EQ(poly->outline()->at(0), QPointF(0, 0));
    EXPECT_EQ(poly->pixelBoundingRect(), QRectF(50, 25, 10, 10));
    // The picture's corner pixel lands on the picture item's corner in the scene.
    auto* rect = new RectangleItem(&scene, GeometryRecord(0, "", "rect",
                                                          "POLYGON((0 0,101 0,101 51,0 51,0 0))", 0),
                                   true);
    // Covers the whole picture: pixel (0, 0) becomes scene (-50, -25), exactly the picture item's
    // position.
    EXPECT_EQ(rect->rect(), QRectF(view.pixmapItem()->pos(), QSizeF(101, 51)));
    EXPECT_EQ(rect->pixelRect(), QRectF(0, 0, 101, 51));
    EXPECT_EQ(rect->toGeometry().toWkt(), "POLYGON((0 0,101 0,101 51,0 51,0 0))");
}

// With no scene or no picture there is nothing to halve; the answer is (0, 0) with a debug line,
// so pixel and scene coordinates coincide.
TEST_F(PictureViewTest, HalfSizeWithoutSceneOrPicture)
{
    DebugLines debug;
    RectangleItem loose(nullptr, GeometryRecord(), false);
    EXPECT_EQ(imageHalfSize(&loose), QPoint(0, 0));
    EXPECT_TRUE(debug.contains("No scene!"));
    QGraphicsScene empty;
    EXPECT_EQ(imageHalfSize(nullptr, &empty), QPoint(0, 0));
    EXPECT_TRUE(debug.contains("Warning: no image item found"));
}

// A step multiplies or divides the scale by 1.1, and results are held between 10 % and 1600 %.
// Buttons, wheel and keys must obey the same limits.
TEST_F(PictureViewTest, ZoomStepsAndLimits)
{
    QSignalSpy zoom(&view, &wxBaseGraphicsView::zoomChanged);
    view.zoomIn();
    EXPECT_FLOAT_EQ(view.zoomPercent(), 110.0f);
    EXPECT_NEAR(currentViewScale, 1.1, 1e-9);
    view.zoomOut();
    EXPECT_FLOAT_EQ(view.zoomPercent(), 100.0f);
    EXPECT_NEAR(view.scaleFactor(), 1.0, 1e-9);
    // Each step that changes the zoom announces it once.
    EXPECT_EQ(zoom.count(), 2);

    // The argument is a factor on the present scale, not a target: 15 times 100 %.
    view.scaleView(15);  // 1500 %
    EXPECT_FLOAT_EQ(view.zoomPercent(), 1500.0f);
    view.zoomIn();
    // A full step would give 1650 %, so it is cut to the limit. The comparison is exact because
    // the limit itself must be stored, not a rounded product.
    EXPECT_EQ(view.zoomPercent(), 1600.0f);  // exactly the limit
    EXPECT_NEAR(currentViewScale, 16.0, 1e-6);
    zoom.clear();
    view.zoomIn();
    wheel(120);
    key(Qt::Key_Plus);
    // At the limit a step does nothing at all, not even send a signal, whichever input asked for
    // it.
    EXPECT_EQ(zoom.count(), 0);
    EXPECT_EQ(view.zoomPercent(), 1600.0f);

    // The view stands at 1600 %, so this factor brings it to 10.5 %. The next step down would give
    // about 9.5 % and is held at 10 %.
    view.scaleView(10.5 / 1600.0);
    EXPECT_FLOAT_EQ(view.zoomPercent(), 10.5f);
    key(Qt::Key_Minus);
    EXPECT_EQ(view.zoomPercent(), 10.0f);
    zoom.clear();
    view.zoomOut();
    wheel(-120);
    key(Qt::Key_Minus);
    EXPECT_EQ(zoom.count(), 0);
    EXPECT_EQ(view.zoomPercent(), 10.0f);

    wheel(120);
    EXPECT_FLOAT_EQ(view.zoomPercent(), 11.0f);
    wheel(-120);
    EXPECT_FLOAT_EQ(view.zoomPercent(), 10.0f);
    // An unguarded step is still held to the limits.
    view.scaleView(1000);
    EXPECT_EQ(view.zoomPercent(), 1600.0f);
}

// Fitting may go below the 10 % limit that binds the steps: 400 / 8000 is 5 %. A step down from
// there must leave the zoom alone and not raise it to 10 %.
TEST_F(PictureViewTest, FitBelowTheLowerLimitThenStepUpToTheLimit)
{
    QPixmap wide(8000, 400);
    wide.fill(Qt::gray);
    ASSERT_TRUE(view.setPixmap(wide));
    view.fitToWindow();
    const float fitted = view.zoomPercent();
    EXPECT_NEAR(fitted, 5.0f, 0.01f);
    EXPECT_NEAR(currentViewScale, view.scaleFactor(), 1e-12);
    view.zoomOut();
    EXPECT_EQ(view.zoomPercent(), fitted);
    // One step from 5 % would give 5.5 %, still below the range, so it goes straight to the lower
    // limit.
    view.zoomIn();
    EXPECT_EQ(view.zoomPercent(), 10.0f);

    // A picture smaller than the view shows at 100 %.
    QPixmap small(50, 40);
    small.fill(Qt::gray);
    ASSERT_TRUE(view.setPixmap(small));
    view.fitToWindow();
    // The view could hold the picture about 8 times over, but fitting does not enlarge beyond full
    // size.
    EXPECT_EQ(view.zoomPercent(), 100.0f);
}

// Loading an image whose key is already shown changes nothing and returns false, so a repeated
// request does not throw away the user's zoom and scroll position.
TEST_F(PictureViewTest, LoadingTheSameImageTwiceKeepsZoomAndScroll)
{
    const QString path = writePicture("a.png", 900, 700);
    const ImageRecord a = record("key-a", path);
    EXPECT_TRUE(view.loadImage(&a));
    EXPECT_EQ(view.imageKey(), "key-a");
    EXPECT_EQ(scene.sceneRect(), QRectF(-450, -350, 900, 700));
    view.zoomIn();
    // Moves off the position the view chose for itself, so that a reset of the scroll would show.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 30);
    const int scroll = view.horizontalScrollBar()->value();

    EXPECT_FALSE(view.loadImage(&a));
    EXPECT_FLOAT_EQ(view.zoomPercent(), 110.0f);
    EXPECT_EQ(view.horizontalScrollBar()->value(), scroll);

    // Clearing forgets the key as well; otherwise the next load would take the image for the one
    // already shown and skip it.
    view.clearView();
    EXPECT_EQ(view.imageKey(), "");
    EXPECT_TRUE(view.loadImage(&a));
    EXPECT_FALSE(view.loadImage(nullptr));
}

TEST_F(PictureViewTest, UnreadablePictureIsReportedAndShowsNothing)
{
    const QString good = writePicture("good.png", 64, 48);
    // A good picture is shown first, so the checks below prove that a failed load removes it and
    // does not leave the old image under the new name.
    const ImageRecord shown = record("good", good);
    ASSERT_TRUE(view.loadImage(&shown));

    QFile junk(dir.file("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    QSignalSpy failed(&view, &wxBaseGraphicsView::imageLoadFailed);
    // Covers a file that exists but cannot be decoded and one that does not exist; both must end
    // in the same state.
    for (const QString& path : {dir.file("junk.png"), dir.file("missing.png")}) {
        const ImageRecord bad = record("bad", path);
        EXPECT_FALSE(view.loadImage(&bad));
        EXPECT_TRUE(view.pixmapItem()->pixmap().isNull());
        EXPECT_EQ(view.imageKey(), "");
        // No picture: shapes would have nowhere to sit.
        EXPECT_EQ(imageHalfSize(view.pixmapItem()), QPoint(0, 0));
    }
    // One signal for each failed load, with the message as its first argument.
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(0).at(0).toString(), "cannot read image");
}

// Both a selected shape and an unselected one must go, while the picture item stays in the scene.
TEST_F(PictureViewTest, ClearViewKeepsOnlyThePicture)
{
    QPixmap pixmap(100, 100);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(view.setPixmap(pixmap));
    auto* rect = new RectangleItem(&scene, GeometryRecord(0, "", "rect",
                                                          "POLYGON((1 1,9 1,9 9,1 9,1 1))", 0),
                                   false);
    rect->setSelected(true);
    new PolygonItem(&scene);
    view.clearView();
    ASSERT_EQ(scene.items().size(), 1);
    EXPECT_EQ(scene.items().first(), view.pixmapItem());
}

// Dragging moves the content with the pointer: going from (200, 200) to (170, 180) is 30 left and
// 20 up, so the scroll bars grow by 30 and 20. The 2000 pixel picture leaves them room to move.
TEST_F(PictureViewTest, MiddleButtonPansWithoutReleaseSignal)
{
    QPixmap pixmap(2000, 2000);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(view.setPixmap(pixmap));
    QSignalSpy released(&view, &wxBaseGraphicsView::mouseReleased);
    const int h = view.horizontalScrollBar()->value();
    const int v = view.verticalScrollBar()->value();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 200), Qt::MiddleButton,
                      Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_TRUE(view.isPanning());
    // A move has no button of its own; the middle one is passed as held down, as Qt does during a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(170, 180), Qt::NoButton, Qt::MiddleButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(view.horizontalScrollBar()->value(), h + 30);
    EXPECT_EQ(view.verticalScrollBar()->value(), v + 20);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(170, 180), Qt::MiddleButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    EXPECT_FALSE(view.isPanning());
    EXPECT_EQ(released.count(), 0);

    // A left release after the pan must still be reported, so swallowing the signal is limited to
    // the middle button.
    QMouseEvent left(QEvent::MouseButtonRelease, QPointF(170, 180), Qt::LeftButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &left);
    EXPECT_EQ(released.count(), 1);
}

TEST_F(PictureViewTest, SelectByRoiKey)
{
    QPixmap pixmap(100, 100);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(view.setPixmap(pixmap));
    // Both shapes have the same geometry, so the ROI key is the one thing that can tell them
    // apart.
    auto* a = new RectangleItem(&scene, GeometryRecord(0, "", "rect", "POLYGON((1 1,9 1,9 9,1 9,1 1))", 0), false);
    auto* b = new RectangleItem(&scene, GeometryRecord(0, "", "rect", "POLYGON((1 1,9 1,9 9,1 9,1 1))", 0), false);
    a->setRoiKey("a");
    b->setRoiKey("b");
    EXPECT_EQ(scene.findItemByRoiKey("b"), b);
    EXPECT_EQ(scene.findItemByRoiKey("c"), nullptr);
    scene.setSelectedRoi("b");
    EXPECT_EQ(scene.selectedItems(), QList<QGraphicsItem*>{b});
    DebugLines debug;
    // An unknown key still clears the earlier selection, so b does not stay marked when another
    // ROI was asked for.
    scene.setSelectedRoi("c");
    EXPECT_TRUE(scene.selectedItems().isEmpty());
    EXPECT_TRUE(debug.contains("Roi not found in scene!"));
    scene.selectAllShapes();
    // The scene holds three items, but the picture is not a shape and stays unselected.
    EXPECT_EQ(scene.selectedItems().size(), 2);
}
