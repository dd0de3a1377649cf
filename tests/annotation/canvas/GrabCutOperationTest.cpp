/*
 * Hint rectangles are drawn over painted pictures, and the polygon that the segmentation finds
 * inside them is checked in image pixels. Releasing a hint locks the screen and starts work that
 * runs beside the event loop, so a test must wait in segmentationDone before it looks at the
 * result. The fixture notes lock requests in `locks`, where a full run gives true and then false,
 * whether it succeeds, fails or is dropped. Two tests call runGrabCut directly and get the polygon
 * as its return value, with no wait.
 */
#include "tests/support/ThreadCpuTime.h"
#include "annotation/canvas/GrabCutOperation.h"
#include "annotation/canvas/PolygonItem.h"
#include "tests/annotation/canvas/SceneTestSupport.h"

#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QTest>
#include <QTimer>
#include <QPainter>

#include <cmath>

using namespace oxel_gui;

namespace {

// A dark disc on a light background, odd-sized so the halves are whole
// numbers below the exact ones: scene = pixel - (100, 75).
constexpr int kWidth = 201;
constexpr int kHeight = 151;
// With radius 25 the disc covers x 95 to 145 and y 45 to 95, so the hint from (80, 30) to (165,
// 115) surrounds it with background on every side.
const QPointF kDiscCentre(120, 70);
constexpr double kRadius = 25;

QImage discPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 235));
    QPainter painter(&image);
    // Without smoothing there are no mixed colours on the rim, so the picture has just two and the
    // edge is sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 30));
    painter.drawEllipse(kDiscCentre, kRadius, kRadius);
    return image;
}

class GrabCutOperationTest : public AnnotationSceneTest
{
protected:
    void SetUp() override
    {
        AnnotationSceneTest::SetUp();
        // Connected after the base class has made the scene, and before a test can start a
        // segmentation.
        QObject::connect(scene.get(), &GraphicsScene::requestLockScreen,
                         [this](bool lock) { locks.push_back(lock); });
    }
    void enterGrabCut()
    {
        scene->setOperation(SelectMode);
        scene->drawChecked(true, DrawAutoPolygon);
        ASSERT_EQ(scene->currentOperation(), GrabCutMode);
    }
    // Turns an image pixel into a scene point. The offsets are the halves of 201 x 151, so this
    // fits pictures of that size and no other.
    static QPointF scenePoint(double px, double py) { return QPointF(px - 100, py - 75); }
    void dragHint(QPointF fromPixel, QPointF toPixel)
    {
        mouse->drag(scenePoint(fromPixel.x(), fromPixel.y()), scenePoint(toPixel.x(), toPixel.y()));
    }
    // The segmentation of a released hint runs beside the event loop.
    bool segmentationDone()
    {
        QElapsedTimer clock;
        clock.start();
        while (scene->grabCutOperation()->isSegmenting()) {
            // Gives up after ten seconds, stretched by kSanitizerTimeScale, so a segmentation that
            // hangs fails the test instead of blocking the run.
            if (clock.elapsed() > qint64(10000) * kSanitizerTimeScale)
                return false;
            // Handles events while it waits. A plain sleep would hold up the event loop that the
            // segmentation runs beside.
            QTest::qWait(5);
        }
        return true;
    }

    // Lock requests in the order they came: true for lock, false for release.
    std::vector<bool> locks;
};

} // namespace

TEST_F(GrabCutOperationTest, EnteringTheModeShowsTheHint)
{
    showPicture(discPicture());
    enterGrabCut();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), "Draw a rectangle around the object to detect");
    EXPECT_EQ(durations.back(), 3000);
}

TEST_F(GrabCutOperationTest, DiscBecomesAClosedPolygonInsideTheHintInImagePixels)
{
    showPicture(discPicture());
    enterGrabCut();
    // The drag is done step by step here, because the hint can be seen just between the first move
    // and the release.
    mouse->press(scenePoint(80, 30));
    mouse->move(scenePoint(120, 70));
    ASSERT_NE(scene->grabCutOperation()->hintItem(), nullptr);
    EXPECT_EQ(scene->grabCutOperation()->hintItem()->zValue(), 1000);
    mouse->move(scenePoint(165, 115));
    mouse->release(scenePoint(165, 115));
    // The hint goes away on release, before the segmentation has finished.
    EXPECT_EQ(scene->grabCutOperation()->hintItem(), nullptr);
    ASSERT_TRUE(segmentationDone());

    ASSERT_EQ(added.size(), 1u);
    auto* polygon = dynamic_cast<PolygonItem*>(added[0]);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(notices.back(), "");
    // The mode stays on after a success, so the next hint can be drawn straight away.
    EXPECT_EQ(scene->currentOperation(), GrabCutMode);

    const GeometryHelper::Polygon outline = polygon->toGeometry();
    ASSERT_GE(outline.points.size(), 4u);
    EXPECT_EQ(outline.points.front().x, outline.points.back().x);
    EXPECT_EQ(outline.points.front().y, outline.points.back().y);
    double sx = 0;
    double sy = 0;
    // The ring ends on its first point again. Leaving that one out keeps it from counting twice in
    // the mean.
    const size_t n = outline.points.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        const GeometryHelper::Point& p = outline.points[i];
        EXPECT_GE(p.x, 80);
        EXPECT_LE(p.x, 165);
        EXPECT_GE(p.y, 30);
        EXPECT_LE(p.y, 115);
        // Every node lies on the disc's rim, in image pixels.
        const double r = std::hypot(p.x - kDiscCentre.x(), p.y - kDiscCentre.y());
        EXPECT_NEAR(r, kRadius, 2.5) << p.x << "," << p.y;
        sx += p.x;
        sy += p.y;
    }
    // The mean of the nodes must lie near the disc's centre. An outline left in scene coordinates
    // would be off by (100, 75).
    EXPECT_NEAR(sx / n, kDiscCentre.x(), 1.5);
    EXPECT_NEAR(sy / n, kDiscCentre.y(), 1.5);
}

TEST_F(GrabCutOperationTest, TooSmallAHintCreatesNothingAndSaysNothing)
{
    showPicture(discPicture());
    enterGrabCut();
    // Drops the hint text that entering the mode has shown; the loop below would fail on it.
    notices.clear();
    // The width of 9 is enough to refuse the hint, however tall it is. A null is reported, and the
    // empty `locks` shows that no segmentation was started.
    dragHint(QPointF(100, 10), QPointF(109, 140));  // 9 x 130
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], nullptr);
    EXPECT_TRUE(locks.empty());
    for (const QString& n : notices)
        EXPECT_EQ(n, "");
    EXPECT_EQ(shapeCount(), 0);
}

TEST_F(GrabCutOperationTest, UniformPictureFailsWithTheMessageAndReleasesTheLock)
{
    showPicture(120, 90);
    enterGrabCut();
    // The picture is 120 x 90, so scenePoint does not apply and scene points are given directly.
    // The hint covers pixels 20 to 100 by 15 to 75, well inside the picture.
    mouse->drag(QPointF(-40, -30), QPointF(40, 30));
    ASSERT_TRUE(segmentationDone());
    // A failed segmentation adds no entry, unlike a hint that is too small, which adds a null.
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), "Auto Polygon failed. Try a larger or clearer selection.");
    EXPECT_EQ(durations.back(), 2000);
    EXPECT_EQ(shapeCount(), 0);
}

TEST_F(GrabCutOperationTest, HintMostlyOffThePictureFails)
{
    showPicture(discPicture());
    enterGrabCut();
    // On the picture only 5 pixels wide: runGrabCut refuses it.
    PolygonItem* polygon = scene->grabCutOperation()->runGrabCut(
        QRectF(scenePoint(196, 20), QSizeF(60, 60)));
    // The part on the picture counts, not the hint as drawn: 201 - 196 = 5 pixels remain of its
    // 60.
    EXPECT_EQ(polygon, nullptr);
}

TEST_F(GrabCutOperationTest, EscapeDropsTheHintAndReturnsToSelect)
{
    showPicture(discPicture());
    enterGrabCut();
    int cancelled = 0;
    QObject::connect(scene.get(), &GraphicsScene::grabCutCancelled, [&] { ++cancelled; });
    mouse->press(scenePoint(50, 50));
    mouse->move(scenePoint(90, 90));
    ASSERT_NE(scene->grabCutOperation()->hintItem(), nullptr);
    // Pressed in the middle of the drag, with the button still down, so the hint has to be cleared
    // away without a release.
    strokeKey(*scene, Qt::Key_Escape);
    EXPECT_EQ(scene->currentOperation(), SelectMode);
    EXPECT_EQ(scene->grabCutOperation()->hintItem(), nullptr);
    EXPECT_EQ(cancelled, 1);
    // A null hint pointer alone would not show that the item has left the scene, so the remaining
    // plain rectangle items are counted as well.
    int rects = 0;
    for (QGraphicsItem* item : scene->items())
        rects += item->type() == QGraphicsRectItem::Type ? 1 : 0;
    EXPECT_EQ(rects, 0);
}

TEST_F(GrabCutOperationTest, OfTwoObjectsOnlyTheLargerBecomesThePolygon)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 235));
    {
        // The inner block ends the painter before the image is handed on.
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 20, 30));
        painter.drawEllipse(QPointF(60, 75), 28, 28);   // larger
        painter.drawEllipse(QPointF(150, 75), 12, 12);  // smaller
    }
    showPicture(image);
    enterGrabCut();
    dragHint(QPointF(20, 30), QPointF(185, 120));
    ASSERT_TRUE(segmentationDone());
    ASSERT_EQ(added.size(), 1u);
    ASSERT_NE(added[0], nullptr);
    const GeometryHelper::Polygon outline = added[0]->toGeometry();
    // The larger disc covers x 32 to 88 and the smaller one 138 to 162, so a limit of 100 tells
    // them apart.
    for (const GeometryHelper::Point& p : outline.points)
        EXPECT_LT(p.x, 100) << p.x;
}

TEST_F(GrabCutOperationTest, HintHalfOutsideThePictureIsClipped)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 235));
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 20, 30));
        painter.drawEllipse(QPointF(180, 75), 12, 12);
    }
    showPicture(image);
    enterGrabCut();
    PolygonItem* polygon =
        scene->grabCutOperation()->runGrabCut(QRectF(scenePoint(150, 40), QSizeF(100, 70)));
    ASSERT_NE(polygon, nullptr);
    for (const GeometryHelper::Point& p : polygon->toGeometry().points) {
        EXPECT_GE(p.x, 150);
        EXPECT_LE(p.x, kWidth);
        EXPECT_NEAR(std::hypot(p.x - 180, p.y - 75), 12, 2.5);
    }
}

// The segmentation runs beside the event loop: events go on being handled
// (the screen is locked meanwhile), a press meanwhile starts no second one,
// and the polygon arrives once, after the lock was taken and before it is
// released.
TEST_F(GrabCutOperationTest, SegmentationLetsTheEventLoopRunAndTakesNoSecondHint)
{
    showPicture(discPicture());
    enterGrabCut();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // Ticks are counted while the loop handles events, so a count above zero shows that the
    // segmentation did not block it.
    timer.start(1);
    dragHint(QPointF(80, 30), QPointF(165, 115));
    ASSERT_TRUE(scene->grabCutOperation()->isSegmenting());
    EXPECT_EQ(locks, (std::vector<bool>{true}));
    mouse->press(scenePoint(10, 10));
    EXPECT_EQ(scene->grabCutOperation()->hintItem(), nullptr) << "a hint began during the segmentation";
    mouse->release(scenePoint(10, 10));
    ASSERT_TRUE(segmentationDone());
    EXPECT_GT(ticks, 0);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0], nullptr);
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
}

// Leaving the mode, or another picture, while the segmentation runs: the
// outline is dropped, the lock released and no polygon appears.
TEST_F(GrabCutOperationTest, OutlineOfALeftModeOrAnotherPictureIsDropped)
{
    for (const bool leaveMode : {true, false}) {
        SCOPED_TRACE(leaveMode ? "mode left" : "picture changed");
        // Both passes share one fixture, so the records of the first must go before the second
        // begins.
        added.clear();
        locks.clear();
        showPicture(discPicture());
        enterGrabCut();
        dragHint(QPointF(80, 30), QPointF(165, 115));
        ASSERT_TRUE(scene->grabCutOperation()->isSegmenting());
        // Both changes happen while the segmentation is still running, as the check above makes
        // sure. Its result then belongs to a mode or picture that is gone.
        if (leaveMode)
            scene->setOperation(SelectMode);
        else
            showPicture(discPicture());
        ASSERT_TRUE(segmentationDone());
        EXPECT_TRUE(added.empty());
        EXPECT_EQ(shapeCount(), 0);
        // Dropping the outline must still release the lock, or the screen would stay blocked.
        EXPECT_EQ(locks, (std::vector<bool>{true, false}));
        EXPECT_EQ(notices.back(), "");
    }
}
