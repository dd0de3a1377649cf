/*
 * Drives the annotation screen through real signals and then compares the shapes on the canvas
 * with the rows in the store. A scripted wizard runner stands in for the user, so a click in the
 * state picker can create a set, or be cancelled, within one emission. The other tests check the
 * whole-image notices, the lock over the model wizard, and the end of the copy worker. Rows are
 * added before the screen is made or the image opened, and spies are attached before the signal
 * they count.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/AddNewComponent.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/screen/AnnotateWorker.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/screen/RoiListModel.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoStack>

#include <atomic>

using oxel_gui::IShape;
using oxel_train_gui::AnnotateScreen;
using rowaccess::owned;

namespace {

// A closed ring, so the first point is repeated at the end. It spans 2 to 12 on both axes, the
// same area as the QRectF(2, 2, 10, 10) used by the copy test.
const char* kRect = "POLYGON((2 2,12 2,12 12,2 12,2 2))";

// A model page of another library as the screen sees it: found by its
// signals only.
class FakeModelStep : public QWidget
{
    Q_OBJECT
public:
    explicit FakeModelStep(QWidget* parent) : QWidget(parent) {}
signals:
    void setNextButtonEnabled(bool enabled);
    // With true the screen shows its dimmer over the wizard, with false it hides it again.
    void lockParentWidget(bool lock);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
};

class AnnotationActionsShapeTest : public AnnotationScreenTest
{
protected:
    // Null both when the scene has no picker and when the picker is of another class, so tests
    // assert it before they emit from it.
    oxel_gui::RoiStateSelectionDialog* picker()
    {
        oxel_gui::IRoiStatePicker* p = screen->scene()->roiStateSelectionDialog();
        return p ? dynamic_cast<oxel_gui::RoiStateSelectionDialog*>(p) : nullptr;
    }
    // The wizard run creates the set "New" with the one state "X".
    void createSetOnWizardRun(bool finish)
    {
        // The lambda runs later, when the screen opens a wizard, so finish is captured by value.
        screen->setWizardRunnerForTests([this, finish](oxel_gui::wxVirtualWizard* w) {
            // Returning without emitting finished is how a closed wizard looks to the screen. Any
            // wizard other than the new-set one is treated the same way.
            if (w != screen->newAnnotationSetWizardObject() || !finish)
                return;
            auto* page = qobject_cast<oxel_gui::AddNewComponent*>(screen->newAnnotationSetPageObject());
            page->nameBox()->setText("New");
            page->stateBox()->setText("X");
            // The click has to come after the state's text is set and before finished is emitted,
            // so that "X" is in the page's list when the screen reads it.
            page->addStateButton()->click();
            emit w->finished(w->stack());
        });
    }
};

} // namespace

// Follows one shape from component g1 to the newly made set: first the rows, then the undo
// command, then the colour and the pending fields.
TEST_F(AnnotationActionsShapeTest, ANewSetsStateGoesToTheShapeWithAColourCommand)
{
    const int a = addImage("a");
    int group = 0;
    const int st = addComponent("g1", "s1", "#ff0000", &group);
    int wholeGroup = 0;
    const int wholeState = addComponent("g2", "s2", "#00ff00", &wholeGroup);
    addRoi("r1", a, group, st, "rect", kRect);
    // This ROI covers 40 x 30 and is flagged whole-image. With it on the scene, the test can tell
    // whether the flag leaks into r1 when r1 changes its set.
    addRoi("w1", a, wholeGroup, wholeState, "rect", "POLYGON((0 0,40 0,40 30,0 30,0 0))", true);
    makeScreen();
    open(a);
    ASSERT_NE(screen->scene()->wholeImageItem(), nullptr);
    ASSERT_NE(picker(), nullptr);
    IShape* shape = screen->findShape("r1");
    ASSERT_NE(shape, nullptr);
    QSignalSpy undo(picker(), &oxel_gui::RoiStateSelectionDialog::addUndoCommand);
    createSetOnWizardRun(true);
    // The store is read straight after this line without a wait, so the wizard run, the inserts
    // and the relinking must all be done inside the emission.
    emit picker()->addStateClicked(shape);

    auto roi = owned(selectRoiByKey("r1"));
    ASSERT_TRUE(roi);
    auto set = owned(selectRoiGroupByName("New", imagesetId));
    ASSERT_TRUE(set);
    // The shape keeps its row and key. Only its group id moves from g1 to the new set, and its
    // state link to "X".
    EXPECT_EQ(roi->roi_group_id, set->id);
    auto link = owned(selectRoiStateOfRoi(roi->id));
    ASSERT_TRUE(link);
    auto state = owned(selectStateById(link->state_id));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->name, "X");
    // Only the whole-image rectangle itself is marked whole-image.
    EXPECT_FALSE(roi->is_whole_image_roi);
    EXPECT_FALSE(roi->is_locked);
    ASSERT_EQ(undo.count(), 1);
    // Arguments 1 and 2 carry the component name and state id from before the change, here "g1"
    // and st.
    EXPECT_EQ(undo[0][1].value<std::string>(), "g1");
    EXPECT_EQ(undo[0][2].toInt(), st);
    QColor expected(QString::fromStdString(state->state_color));
    // QColor's comparison includes alpha, so the opaque colour read from the state needs the
    // shape's alpha of 128 before the two can be equal.
    expected.setAlpha(128);
    EXPECT_EQ(shape->color(), expected);
    // Both pending values must be empty again, or they would still be set when the next shape asks
    // for a state.
    EXPECT_EQ(screen->pendingComponent(), nullptr);
    EXPECT_TRUE(screen->pendingStateKey().empty());
}

// The runner returns without finishing, so the shape must keep its group and colour, and the count
// of 1 shows that no half-made set stays in the store.
TEST_F(AnnotationActionsShapeTest, CancellingTheWizardFromThePickerChangesNothing)
{
    const int a = addImage("a");
    int group = 0;
    const int st = addComponent("g1", "s1", "#ff0000", &group);
    addRoi("r1", a, group, st, "rect", kRect);
    makeScreen();
    open(a);
    ASSERT_NE(picker(), nullptr);
    IShape* shape = screen->findShape("r1");
    ASSERT_NE(shape, nullptr);
    const QColor before = shape->color();
    createSetOnWizardRun(false);
    emit picker()->addStateClicked(shape);
    EXPECT_EQ(owned(selectRoiByKey("r1"))->roi_group_id, group);
    EXPECT_EQ(shape->color(), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups"), 1);
}

TEST_F(AnnotationActionsShapeTest, WholeImageNotices)
{
    const int a = addImage("a");
    makeScreen();
    open(a);
    // Created after open(), so notices from loading the image do not enter the count of 2 below.
    // qOverload picks the four-argument form of the signal.
    QSignalSpy notices(screen.get(), qOverload<QString, bool, int, QString>(&AnnotateScreen::signalDisplayNotification));
    screen->slotWholeroiAdded();
    EXPECT_TRUE(screen->deleteWholeImageRoiTool()->isEnabled());
    // Leaves the select tool first. Otherwise the later check on selectTool() could pass without
    // the deletion having switched tools.
    screen->drawTool()->setChecked(true);
    screen->slotWholeroiDeleted();
    EXPECT_FALSE(screen->deleteWholeImageRoiTool()->isEnabled());
    EXPECT_TRUE(screen->selectTool()->isChecked());
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices[0][0].toString(), "Whole Image ROI is added");
    EXPECT_EQ(notices[1][0].toString(), "Whole Image ROI is deleted");
}

TEST_F(AnnotationActionsShapeTest, TheModelStepsLockCoversTheWizardAtItsSizeThen)
{
    oxel_gui::AnnotationPickerPages pickers;
    // The factory must be set before makeScreen(), which takes the pickers by move.
    pickers.modelStep = [](QWidget* parent) { return new FakeModelStep(parent); };
    makeScreen(std::move(pickers));
    auto* step = qobject_cast<FakeModelStep*>(screen->modelStepPage());
    ASSERT_NE(step, nullptr);
    QSignalSpy notices(screen.get(), qOverload<QString, bool, int, QString>(&AnnotateScreen::signalDisplayNotification));
    // A notice from the step must reach the screen's own signal exactly once.
    emit step->signalDisplayNotification("downloading", true, -1, QString());
    EXPECT_EQ(notices.count(), 1);

    screen->importFromModelWizardObject()->resize(500, 400);
    emit step->lockParentWidget(true);
    QLabel* dimmer = screen->modelStepDimmer();
    // isHidden() reads the widget's own flag, so the check also holds while the wizard itself is
    // not on display.
    EXPECT_FALSE(dimmer->isHidden());
    EXPECT_EQ(dimmer->size(), screen->importFromModelWizardObject()->size());
    const QSize first = dimmer->size();
    // The dimmer takes its size at the moment of the lock: it stays 500 x 400 although the wizard
    // grows to 620 x 480.
    screen->importFromModelWizardObject()->resize(620, 480);
    EXPECT_EQ(dimmer->size(), first);
    emit step->lockParentWidget(false);
    EXPECT_TRUE(dimmer->isHidden());
}

TEST_F(AnnotationActionsShapeTest, DestroyingTheScreenWaitsForARunningCopy)
{
    const int a = addImage("a");
    int group = 0;
    const int st = addComponent("g1", "s1", "#ff0000", &group);
    addRoi("r1", a, group, st, "rect", kRect);
    std::vector<int> targets;
    for (int i = 0; i < 40; ++i)
        targets.push_back(addImage("t" + std::to_string(i)));
    makeScreen();
    // A QPointer turns null when its object is destroyed, which lets the test ask about the worker
    // after the screen is gone.
    QPointer<QObject> worker = screen->workerObject();
    ASSERT_TRUE(worker);
    // Atomic because the direct connection runs the lambda in whichever thread emits the signal,
    // while the test's thread polls the value.
    std::atomic<bool> started{false};
    QObject::connect(qobject_cast<oxel_gui::AnnotateWorker*>(worker.data()),
                     &oxel_gui::AnnotateWorker::signalDisplayNotificationWithPercentage, worker.data(),
                     [&](QString, QString, float, int) { started = true; }, Qt::DirectConnection);
    emit screen->signalCopyRoisToImages({"r1"}, QRectF(2, 2, 10, 10), imagesetId, targets);
    // The copy must be under way before the screen is destroyed, or the test would not cover a
    // running job.
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    screen.reset();  // the running job ends first
    EXPECT_TRUE(worker.isNull());
    // One source ROI plus 40 copies makes 41. A smaller number would mean that the job was cut off
    // midway.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 41);
}

#include "AnnotationActionsShapeTest.moc"
