/*
 * Drives the annotation screen with synthetic key events and direct signals, then checks its
 * toolbar, read-outs and worker thread. Each test seeds images through the fixture first, builds
 * the screen with makeScreen(), and opens an image only where the case needs one. Since navigation
 * reloads the scene and keys are refused until it is ready, a test waits with waitReady() between
 * navigating keys. The last test destroys the screen itself to check the shutdown of its thread.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "widgets/wxButtons.h"
#include "widgets/wxMenu.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"

#include <QLabel>
#include <QThread>
#include <atomic>
#include <QStackedWidget>

using oxel_train_gui::AnnotateScreen;

// No image is opened here, so the counter reads 0/0 and the tools that need a selection, an image
// or an undo history are all disabled.
TEST_F(AnnotationScreenTest, StartsWithTheToolbarInItsInitialStates)
{
    makeScreen();
    EXPECT_TRUE(screen->selectTool()->isChecked());
    EXPECT_FALSE(screen->drawTool()->isChecked());
    EXPECT_FALSE(screen->undoTool()->isEnabled());
    EXPECT_FALSE(screen->redoTool()->isEnabled());
    EXPECT_FALSE(screen->editPolygonTool()->isEnabled());
    EXPECT_FALSE(screen->deleteNodeTool()->isEnabled());
    EXPECT_FALSE(screen->deleteWholeImageRoiTool()->isEnabled());
    EXPECT_FALSE(screen->roiInfoTool()->isEnabled());
    EXPECT_FALSE(screen->deleteAnnotationSetTool()->isEnabled());
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("0/0"));
    EXPECT_EQ(screen->zoomText()->text(), QStringLiteral("100%"));
    EXPECT_EQ(screen->coordinates()->text(), QStringLiteral(" X:0 Y:0)"));
    EXPECT_EQ(screen->previousTool()->toolTipWidget()->topLabel()->text(), QStringLiteral("Previous Image"));
    EXPECT_EQ(screen->drawTool()->toolTipWidget()->bottomLabel()->text(),
              QStringLiteral("Short Key W - allows drawing ROIs"));
    EXPECT_EQ(screen->currentDrawShape(), 0);
    EXPECT_EQ(screen->pages()->currentIndex(), 0);
    EXPECT_EQ(screen->emptyStatePage()->titleLabel()->text(), QStringLiteral("Import Data"));
    EXPECT_EQ(screen->zoomMenuWidget()->actions().at(0)->text(), QStringLiteral("Zoom In     "));
}

TEST_F(AnnotationScreenTest, EmptyPageActionGoesToTheGallery)
{
    makeScreen();
    QSignalSpy spy(screen.get(), &AnnotateScreen::signalGoToPageFolderView);
    emit screen->emptyStatePage()->signalActionButtonClicked();
    EXPECT_EQ(spy.count(), 1);
}

// 99.9 is the telling case: rounding would show 100%, while cutting off the fraction shows 99%.
TEST_F(AnnotationScreenTest, ZoomReadOutTruncates)
{
    makeScreen();
    const struct { double scale; const char* text; } cases[] = {{99.9, "99%"}, {100.0, "100%"}, {250.4, "250%"}};
    for (const auto& c : cases) {
        screen->onGraphicsViewZoomChanged(c.scale);
        EXPECT_EQ(screen->zoomText()->text(), QString::fromLatin1(c.text));
    }
}

TEST_F(AnnotationScreenTest, KeysDoNothingWhileTheSceneIsNotReady)
{
    const int a = addImage("a");
    addImage("b");
    makeScreen();
    screen->setActiveImage(a, true);
    // Called directly instead of through open(), which would wait until the scene is ready and
    // miss the window under test.
    screen->activate(false);
    // Within the 250 ms after the load keys are off.
    ASSERT_FALSE(screen->isSceneReady());
    key(screen.get(), Qt::Key_D);
    key(screen.get(), Qt::Key_W);
    EXPECT_EQ(screen->currentImage()->id, a);
    EXPECT_TRUE(screen->selectTool()->isChecked());
    // Control is still released.
    QKeyEvent ctrlDown(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(screen.get(), &ctrlDown);
    EXPECT_FALSE(screen->isCtrlPressed());
    waitReady();
    QApplication::sendEvent(screen.get(), &ctrlDown);
    EXPECT_TRUE(screen->isCtrlPressed());
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &ctrlUp);
    EXPECT_FALSE(screen->isCtrlPressed());
}

// With three images, D steps from a to b, A steps back to a, and a further A wraps from the first
// image to c. The first two steps also hold Shift, which must not stop navigation.
TEST_F(AnnotationScreenTest, NavigationAndToolKeys)
{
    const int a = addImage("a");
    const int b = addImage("b");
    const int c = addImage("c");
    makeScreen();
    open(a);
    key(screen.get(), Qt::Key_D, Qt::ShiftModifier);
    waitReady();
    EXPECT_EQ(screen->currentImage()->id, b);
    key(screen.get(), Qt::Key_A, Qt::ShiftModifier);
    waitReady();
    EXPECT_EQ(screen->currentImage()->id, a);
    key(screen.get(), Qt::Key_A);
    waitReady();
    EXPECT_EQ(screen->currentImage()->id, c);
    // Ctrl+Shift+A neither selects nor navigates.
    key(screen.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(screen->currentImage()->id, c);

    key(screen.get(), Qt::Key_W);
    EXPECT_TRUE(screen->drawTool()->isChecked());
    EXPECT_FALSE(screen->selectTool()->isChecked());
    key(screen.get(), Qt::Key_S);
    EXPECT_TRUE(screen->selectTool()->isChecked());
    EXPECT_FALSE(screen->drawTool()->isChecked());
    // A second S must leave the select tool checked; a plain toggle would switch it off.
    key(screen.get(), Qt::Key_S);
    EXPECT_TRUE(screen->selectTool()->isChecked());
}

TEST_F(AnnotationScreenTest, DestroyingTheScreenWaitsForItsThread)
{
    makeScreen();
    QThread* thread = screen->workerThreadObject();
    // The thread may not have been started yet, and without a running event loop the queued job
    // below would never begin.
    if (!thread->isRunning())
        thread->start();
    auto* job = new QObject;
    job->moveToThread(thread);
    // The job lives in the worker thread and has no parent, so it is deleted when that thread
    // finishes.
    QObject::connect(thread, &QThread::finished, job, &QObject::deleteLater);
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    QMetaObject::invokeMethod(job, [&] {
        started = true;
        QThread::msleep(300);
        finished = true;
    }, Qt::QueuedConnection);
    // The screen may be destroyed only once the job is running; otherwise the thread could quit
    // before taking the job from its queue, and finished would stay false.
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    // The job sleeps 300 ms and writes to locals of this test by reference, so the destructor has
    // to block until the thread ends. If it returned early, finished would still be false below.
    screen.reset();
    EXPECT_TRUE(finished);
}
