// A shape drawn on the canvas is stored only with a state: every way of
// leaving the state picker without one either stores the shape (with its
// geometry and state link) or removes it at once with a notice.
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/AddNewComponent.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "storage/Records.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoStack>

using oxel_gui::IShape;
using oxel_gui::RoiStateSelectionDialog;

namespace {

// removedNotices() compares the whole text, so this must match the screen's wording exactly.
const QString kRemoved = QStringLiteral("The shape was removed: a new shape is kept only with a state");
// Image pixels 2..12 of a 40 x 30 picture.
const char* kDrawn = "POLYGON((2 2,12 2,12 12,2 12,2 2))";

// Each test calls openShown() before anything else here, because it sets the picker and the notice
// spy that the other helpers use. draw() then leaves a shape waiting with the picker open, and the
// test decides how the picker is left.
class NewShapeState : public AnnotationScreenTest
{
protected:
    void openShown(int imageId)
    {
        makeScreen();
        // Attached before the image is opened, so notices from the load are recorded too. A new
        // spy for each screen also restarts the count at 0 for every case of a loop.
        notes = std::make_unique<QSignalSpy>(
            screen.get(),
            qOverload<QString, bool, int, QString>(&oxel_train_gui::AnnotateScreen::signalDisplayNotification));
        screen->show();
        // Synthetic clicks and focus changes need an exposed window. A failed ASSERT leaves only
        // this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        open(imageId);
        picker = dynamic_cast<RoiStateSelectionDialog*>(screen->scene()->roiStateSelectionDialog());
        ASSERT_NE(picker, nullptr);
    }

    // What the draw tool reports when a rectangle is finished.
    IShape* draw()
    {
        screen->drawTool()->setChecked(true);
        GeometryRecord row;
        row.type = "rect";
        row.wkt = kDrawn;
        auto* drawn = new oxel_gui::RectangleItem(screen->scene(), row, false);
        // Announces a hand-made item instead of simulating a drag. The picker is expected to be
        // open when the emission returns, since the tests check it without waiting.
        emit screen->scene()->newItemAdded(drawn);
        return drawn;
    }

    // Counts by the first argument alone, so other notices, such as those of a load, do not
    // disturb the number.
    int removedNotices() const
    {
        int n = 0;
        for (const QList<QVariant>& args : *notes)
            n += args.at(0).toString() == kRemoved ? 1 : 0;
        return n;
    }
    // The tests also pass shapes that have been removed. Treat the pointer as a bare address and
    // read the shape itself only after this returned true.
    bool onCanvas(IShape* shape) const { return picker->isLiveShape(shape); }
    // The image point (18, 27) becomes (-2, 12) in the scene. The view then maps it to viewport
    // pixels, which is why the clicks are sent to viewport().
    QPoint viewPointOfImage(QPointF imagePoint) const
    {
        // Scene units are image pixels with the origin at the picture's centre.
        return screen->view()->mapFromScene(imagePoint - QPointF(20, 15));
    }
    // Gives the first row with this text, or null when the picker has none, so check the result
    // before clicking it.
    oxel_gui::SelectableStates* rowNamed(const QString& name) const
    {
        for (oxel_gui::SelectableStates* row : picker->rows())
            if (row->text() == name)
                return row;
        return nullptr;
    }
    bool addRoiOnTop() const
    {
        // index() is the number of commands in effect, so index() - 1 is the latest one done, and
        // 0 means there is nothing to undo. Undone commands lie at index() and above and are not
        // looked at.
        QUndoStack* stack = screen->undoStackObject();
        return stack->index() > 0 && stack->command(stack->index() - 1)->text() == "add_roi";
    }
    // Fills the new-annotation-set page and finishes the wizard.
    void finishNewSet(oxel_gui::wxVirtualWizard* wizard)
    {
        auto* page = qobject_cast<oxel_gui::AddNewComponent*>(screen->newAnnotationSetPageObject());
        ASSERT_NE(page, nullptr);
        page->nameBox()->setText("Fresh");
        page->stateBox()->setText("ok");
        // Adds the typed state to the page. It has to happen before finished is emitted, because
        // the screen creates the set from that signal.
        page->addStateButton()->click();
        emit wizard->finished(wizard->stack());
    }

    std::unique_ptr<QSignalSpy> notes;
    // Not owned. After screen.reset() it must not be used until openShown() has set it again.
    RoiStateSelectionDialog* picker = nullptr;
};

} // namespace

TEST_F(NewShapeState, APickedStateStoresTheShapeWithItsGeometryAndLink)
{
    const int a = addImage("a");
    // Added before the screen is made, so that the picker has a row to click.
    addComponent("g1", "s1", "#ff0000");
    openShown(a);
    IShape* shape = draw();
    ASSERT_FALSE(picker->isHidden());
    ASSERT_NE(rowNamed("s1"), nullptr);
    QTest::mouseClick(rowNamed("s1"), Qt::LeftButton);
    // Turns the event loop for a moment, so that a removal queued when the picker closed would
    // have run before the checks.
    QTest::qWait(50);
    EXPECT_TRUE(picker->isHidden());
    ASSERT_TRUE(onCanvas(shape));
    EXPECT_FALSE(shape->roiKey().empty());
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE image_id = ?", {a}), 1);
    // The joins tie the geometry and the link to this image's ROI, so rows left without an owner
    // would not be counted.
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries g JOIN rois r ON g.roi_id = r.id WHERE r.image_id = ?", {a}),
              1);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states l JOIN rois r ON l.roi_id = r.id "
                     "JOIN states s ON l.state_id = s.id WHERE r.image_id = ? AND s.key = 's1'",
                     {a}),
              1);
    EXPECT_EQ(removedNotices(), 0);
    // The shape must also leave the list of those still waiting for a state, or a later step could
    // treat it as unfinished.
    EXPECT_EQ(screen->newShapesWaitingForTests(), 0);
}

// Every case starts from a fresh screen with one stored ROI and one drawn shape, leaves the picker
// in its own way, and must end with the stored ROI alone.
TEST_F(NewShapeState, LeavingThePickerWithoutAStateRemovesTheShapeWithANotice)
{
    struct Case
    {
        const char* what;
        // The lambdas capture this and read picker and screen when called, so they act on the
        // screen made for their own case.
        std::function<void()> leave;
    } cases[] = {
        {"the focus leaves the picker",
         [this] {
             // Sent straight to the picker, so the case does not depend on how the window system
             // moves the focus.
             QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
             QApplication::sendEvent(picker, &out);
         }},
        {"Escape", [this] { key(picker, Qt::Key_Escape); }},
        {"a click on the canvas beside the shape",
         [this] {
             // (18, 27) lies outside both the drawn square, 2 to 12, and the stored rectangle, x
             // 26 to 36 and y 20 to 26.
             QTest::mouseClick(screen->view()->viewport(), Qt::LeftButton, {},
                               viewPointOfImage(QPointF(18, 27)));
         }},
        {"another tool", [this] { screen->drawTool()->setChecked(true); }},
        {"a right click on another shape",
         [this] {
             // (30, 22) lies inside the stored rectangle, so the click lands on a shape other than
             // the new one.
             QTest::mouseClick(screen->view()->viewport(), Qt::RightButton, {},
                               viewPointOfImage(QPointF(30, 22)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old screen goes before its rows are deleted, so it cannot act on them any more.
        screen.reset();
        // Links and geometries refer to ROIs by id, so they are deleted before the ROIs.
        execSql("DELETE FROM roi_states");
        execSql("DELETE FROM geometries");
        execSql("DELETE FROM rois");
        // Images stay in the store between cases, so each pass needs a new name: a1, a2 and so on.
        // The component suffix below serves the same purpose.
        static int run = 0;
        const int a = addImage("a" + std::to_string(++run));
        int group = 0;
        static int components = 0;
        const std::string suffix = std::to_string(++components);
        const int st = addComponent("g" + suffix, "s" + suffix, "#ff0000", &group);
        addRoi("kept" + suffix, a, group, st, "rect", "POLYGON((26 20,36 20,36 26,26 26,26 20))");
        openShown(a);
        ASSERT_NE(screen->findShape("kept" + suffix), nullptr);
        IShape* shape = draw();
        // Makes sure the entry was there to begin with. Without this, the later check that it is
        // gone would prove nothing.
        ASSERT_TRUE(addRoiOnTop());
        ASSERT_FALSE(picker->isHidden());
        c.leave();
        // The removal may run from the event loop after the picker was left, so the test waits for
        // the notice before looking at the canvas.
        ASSERT_TRUE(waitFor([&] { return removedNotices() == 1; })) << "no notice";
        EXPECT_FALSE(onCanvas(shape)) << "shown as if kept";
        EXPECT_FALSE(addRoiOnTop()) << "a redo would bring back a shape that is not stored";
        // The one row left is the ROI added before the screen was opened.
        EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE image_id = ?", {a}), 1);
        EXPECT_NE(screen->findShape("kept" + suffix), nullptr);
        // Gives a second removal time to show itself: several events can report the same leave,
        // but there must be one notice.
        QTest::qWait(50);
        EXPECT_EQ(removedNotices(), 1);
    }
}

// Hiding the picker normally removes the shape. Here the same click reopens it for that shape at
// (7, 7), the middle of the 2 to 12 square, so the removal must not happen.
TEST_F(NewShapeState, ARightClickOnTheNewShapeKeepsItForItsState)
{
    const int a = addImage("a");
    addComponent("g1", "s1", "#ff0000");
    openShown(a);
    IShape* shape = draw();
    // The press hides the picker, the release opens it again for the shape.
    QTest::mouseClick(screen->view()->viewport(), Qt::RightButton, {}, viewPointOfImage(QPointF(7, 7)));
    // Long enough for a removal queued by the press to run, if it had not been dropped.
    QTest::qWait(50);
    ASSERT_TRUE(onCanvas(shape));
    ASSERT_FALSE(picker->isHidden());
    EXPECT_EQ(picker->item(), shape);
    EXPECT_EQ(removedNotices(), 0);
    QTest::mouseClick(rowNamed("s1"), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(onCanvas(shape));
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 1);
}

TEST_F(NewShapeState, AnotherImageTakesTheShapeAwayWithANoticeOnceItIsShown)
{
    const int a = addImage("a");
    addImage("b");
    addComponent("g1", "s1", "#ff0000");
    openShown(a);
    draw();
    // Moves on to image "b" while the shape drawn on "a" still has no state.
    screen->nextTool()->click();
    waitReady();
    // The notice must still come once the other image is ready, and the check after it requires it
    // to be the last one, so the load does not hide it.
    ASSERT_TRUE(waitFor([&] { return removedNotices() == 1; }));
    // After the load's own notices were hidden.
    EXPECT_EQ(notes->last().at(0).toString(), kRemoved);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
}

// Runs label and icon through both outcomes of the wizard: a finished one stores the shape under
// the new set, a closed one removes it with one notice.
TEST_F(NewShapeState, TheAddComponentTextActsLikeItsIcon)
{
    struct Case
    {
        const char* what;
        bool text;   // the text, else the icon
        bool finish; // the new-annotation-set wizard is finished, else closed
    } cases[] = {
        {"icon, finished", false, true},
        {"text, finished", true, true},
        {"icon, closed", false, false},
        {"text, closed", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.reset();
        execSql("DELETE FROM roi_states");
        execSql("DELETE FROM geometries");
        execSql("DELETE FROM rois");
        // States and groups go as well, unlike in the test above. A "Fresh" set left from an
        // earlier pass would give the picker a row, and the page without states would not appear.
        execSql("DELETE FROM states");
        execSql("DELETE FROM roi_groups");
        static int run = 0;
        const int a = addImage("n" + std::to_string(++run));
        openShown(a); // no component: the "No States" page
        int wizards = 0;
        // wizards and c are captured by reference, so this runner is valid only during the current
        // pass of the loop.
        screen->setWizardRunnerForTests([&](oxel_gui::wxVirtualWizard* w) {
            ++wizards;
            // The wizard takes the focus from the picker.
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(picker, &out);
            // A removal queued by the lost focus would run here, while the wizard is open. The
            // shape has to survive this to receive the new state.
            QTest::qWait(20);
            if (c.finish)
                finishNewSet(w);
        });
        IShape* shape = draw();
        // Index 0 is the page without states, which holds the label and the icon clicked next.
        ASSERT_EQ(picker->stack()->currentIndex(), 0);
        if (c.text)
            QTest::mouseClick(picker->addComponentLabel(), Qt::LeftButton);
        else
            QTest::mouseClick(picker->addComponentButton(), Qt::LeftButton);
        QTest::qWait(50);
        // One click must open one wizard, whichever of the two was clicked.
        EXPECT_EQ(wizards, 1);
        EXPECT_TRUE(picker->isHidden());
        if (c.finish) {
            ASSERT_TRUE(onCanvas(shape));
            EXPECT_EQ(scalar("SELECT count(*) FROM rois r JOIN roi_groups g ON r.roi_group_id = g.id "
                             "WHERE r.image_id = ? AND g.name = 'Fresh'",
                             {a}),
                      1);
            EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), 1);
            EXPECT_EQ(scalar("SELECT count(*) FROM roi_states l JOIN states s ON l.state_id = s.id "
                             "WHERE s.name = 'ok'"),
                      1);
            EXPECT_EQ(removedNotices(), 0);
        } else {
            // The removal is put off while the wizard is open, not cancelled: closing it without a
            // state must still end in one notice and no row.
            EXPECT_FALSE(onCanvas(shape));
            EXPECT_EQ(removedNotices(), 1);
            EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
        }
    }
}

// Takes the whole-image rectangle through three stages: left without a state, made again and
// stored, then deleted with the toolbar button.
TEST_F(NewShapeState, TheWholeImageRectangleLeftWithoutAStateGoesAsWell)
{
    const int a = addImage("a");
    const int b = addImage("b");
    addComponent("g1", "s1", "#ff0000");
    openShown(a);
    screen->scene()->drawChecked(true, oxel_gui::DrawWholeImage);
    IShape* whole = screen->scene()->wholeImageItem();
    ASSERT_NE(whole, nullptr);
    // Its carrier goes when the shape is freed.
    const QPointer<QObject> carrier = whole->shapeObject();
    ASSERT_FALSE(picker->isHidden());
    // The delete button is enabled as soon as the rectangle is on the image, before it has a
    // state.
    EXPECT_TRUE(screen->deleteWholeImageRoiTool()->isEnabled());
    key(picker, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return removedNotices() == 1; }));
    EXPECT_EQ(screen->scene()->wholeImageItem(), nullptr);
    EXPECT_FALSE(onCanvas(whole));
    // The shape may be freed by now, so whole is only compared as an address, and the QPointer
    // tells whether the object still exists.
    EXPECT_TRUE(carrier.isNull());
    EXPECT_FALSE(screen->deleteWholeImageRoiTool()->isEnabled());
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    // A new one can be made and kept with its state.
    screen->scene()->drawChecked(true, oxel_gui::DrawWholeImage);
    // The scene must have forgotten the first rectangle, otherwise a second one could not take its
    // place.
    ASSERT_NE(screen->scene()->wholeImageItem(), nullptr);
    ASSERT_NE(rowNamed("s1"), nullptr);
    QTest::mouseClick(rowNamed("s1"), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_NE(screen->scene()->wholeImageItem(), nullptr);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE is_whole_image_roi = 1"), 1);
    // One link in total shows that the abandoned rectangle left none behind.
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 1);
    // The toolbar's button takes it off the image and out of the store; the
    // undo entry of its state holds it until the entries go with the image.
    IShape* kept = screen->scene()->wholeImageItem();
    // Taken while the shape is alive, to see later when its last holder lets go.
    const QPointer<QObject> keptCarrier = kept->shapeObject();
    ASSERT_TRUE(screen->deleteWholeImageRoiTool()->isEnabled());
    screen->deleteWholeImageRoiTool()->click();
    EXPECT_EQ(screen->scene()->wholeImageItem(), nullptr);
    EXPECT_FALSE(onCanvas(kept));
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
    EXPECT_FALSE(screen->deleteWholeImageRoiTool()->isEnabled());
    // Opening another image drops the undo entries of the first, and with them the last hold on
    // the deleted rectangle, so its carrier must be gone afterwards.
    openShown(b);
    EXPECT_TRUE(keptCarrier.isNull());
}
