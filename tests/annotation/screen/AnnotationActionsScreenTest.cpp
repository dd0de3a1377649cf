/*
 * Drives an annotate screen through its annotation-set actions: adding, deleting, merging and
 * importing sets, removing a state's ROIs and copying ROIs between images. The tests prepare
 * database rows, open the screen on one image, and supply callbacks that answer for the menus,
 * wizards, dialogs and questions. Two signal spies attached by openScreen record notices and lock
 * requests, and the checks compare these with the rows, the undo stack and the models. A callback
 * has to be set before the tool is clicked, and background work has to be waited for before its
 * rows are counted. A derived fixture adds an HTTPS test server for imports from a model.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/AddNewComponent.h"
#include "annotation/canvas/ComponentsTableModel.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/screen/AnnotateWorker.h"
#include "annotation/screen/AnnotationActionRules.h"
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/screen/DialogMergeComponents.h"
#include "annotation/screen/RoiGroupModel.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "storage/ImagesetRows.h"
#include "widgets/wxComboBox.h"
#include "storage/RoiGroupRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "tests/testserver/TestCertificates.h"
#include "tests/testserver/TestServer.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QUndoStack>

using oxel_gui::IShape;
using oxel_train_gui::AnnotateScreen;
using oxel_train_gui::DialogMergeComponents;
using rowaccess::owned;

namespace {

using Notice = QList<QVariant>;

// Adds the two spies and the wizard helper to the base fixture. The picked model, the picked
// imageset and the prediction key are inputs that a test sets by hand, so they are reset around
// each test to keep one test's choice from reaching the next.
class AnnotationActionsTest : public AnnotationScreenTest
{
protected:
    void SetUp() override
    {
        AnnotationScreenTest::SetUp();
        pickedModelKey.clear();
        pickedModelName.clear();
        pickedModelType.clear();
        pickedImageset = ImagesetRecord{};
        latestPredictionGroupKey.clear();
    }
    void TearDown() override
    {
        // The key is cleared here as well as in SetUp, so a later test that does not use this
        // fixture does not inherit a prediction set.
        latestPredictionGroupKey.clear();
        AnnotationScreenTest::TearDown();
    }

    // Creates the screen, attaches the spies and only then opens the image. With this order,
    // notices and lock requests emitted while the image loads are recorded too.
    AnnotateScreen* openScreen(int imageId)
    {
        makeScreen();
        // qOverload selects the signal by its argument list. The text is the first argument, which
        // is the one noticeShown reads.
        notices = std::make_unique<QSignalSpy>(
            screen.get(), qOverload<QString, bool, int, QString>(&AnnotateScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen.get(), &AnnotateScreen::signalRequestLockScreen);
        open(imageId);
        return screen.get();
    }

    bool noticeShown(const QString& text) const
    {
        // Each entry holds the arguments of one emission. The comparison is exact, so a notice
        // with extra text around the expected words does not match.
        for (const Notice& n : *notices)
            if (n[0].toString() == text)
                return true;
        return false;
    }
    // A notice recorded before the call satisfies the wait at once. A test that needs a fresh one
    // must clear notices first, as the loop in ImportRefusalsAndErrors does.
    bool waitForNotice(const QString& text, int ms = 5000)
    {
        return waitFor([&] { return noticeShown(text); }, ms);
    }
    // The lock's last request, true while locked.
    bool locked() const { return !locks->isEmpty() && locks->last()[0].toBool(); }

    // Fills the new-annotation-set page and finishes the wizard.
    void finishNewSet(oxel_gui::wxVirtualWizard* wizard, const QString& name, const QStringList& states)
    {
        auto* page = qobject_cast<oxel_gui::AddNewComponent*>(screen->newAnnotationSetPageObject());
        // A failed ASSERT returns from this helper only, not from the test. The wizard is then
        // never reported as finished, and the caller's own checks fail afterwards.
        ASSERT_NE(page, nullptr);
        page->nameBox()->setText(name);
        for (const QString& s : states) {
            // States go in through the text box and the add button, one at a time, so the page
            // collects them as it would from typed input, in the given order.
            page->stateBox()->setText(s);
            page->addStateButton()->click();
        }
        // The finished signal is emitted directly instead of stepping through the wizard's
        // buttons, so only the handling of a completed wizard is exercised.
        emit wizard->finished(wizard->stack());
    }

    // Reads the state names of a set in the current imageset, in the order the query returns them.
    // A missing set gives an empty list just like a set without states, which lets waitFor poll
    // this before the set exists.
    std::vector<std::string> stateNamesOf(const std::string& groupName)
    {
        std::vector<std::string> out;
        auto group = owned(selectRoiGroupByName(groupName, imagesetId));
        if (!group)
            return out;
        for (const auto& s : owned(selectStatesOfRoiGroup(group->id)))
            out.push_back(s->name);
        return out;
    }

    // Both spies are null until openScreen runs, so noticeShown and locked must not be called
    // earlier. Clearing locks makes locked() return false until the next request arrives.
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> locks;
};

void selectRow(QTableView* view, int row)
{
    // Select without Clear adds to the present selection, and Rows widens the single index in
    // column 0 to the whole row.
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A closed ring around a 10 by 10 square from (2,2) to (12,12). It fits the 40 by 30 images of the
// copy test but reaches beyond the 8 by 8 one.
const char* kRect = "POLYGON((2 2,12 2,12 12,2 12,2 2))";

} // namespace

TEST(AnnotationActionsRules, NewStatesAreSortedWithoutRegardToCase)
{
    // The exact duplicate "b" is dropped, while "A" and "a" count as two names, so four inputs
    // give three. The order of "A" and "a" is left open because they compare equal without case;
    // only "b" has a fixed place, at the end.
    const QStringList sorted = oxel_train_gui::sortedNewStateNames({"b", "A", "a", "b"});
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted.last(), "b");
    EXPECT_TRUE(sorted.contains("A"));
    EXPECT_TRUE(sorted.contains("a"));
}

TEST_F(AnnotationActionsTest, BuildsTheSixWizardsAndDialogs)
{
    const int a = addImage("a");
    openScreen(a);
    ASSERT_NE(screen->newAnnotationSetWizardObject(), nullptr);
    EXPECT_EQ(screen->newAnnotationSetPageObject()->objectName(), "Set Annotation Set Name and States");
    EXPECT_EQ(screen->imagesetStepPage()->size(), QSize(570, 450));
    // The same dialog class serves both merges: mode 0 merges sets, and a non-zero mode merges
    // states.
    EXPECT_EQ(screen->mergeAnnotationSetsDialogObject()->mode(), 0);
    EXPECT_NE(screen->mergeStatesDialogObject()->mode(), 0);
    EXPECT_NE(screen->genAIInfoWizardObject(), nullptr);
    // isHidden tests the widget's own hidden state. A check for not being visible would also pass
    // merely because a parent is not shown.
    EXPECT_TRUE(screen->modelStepDimmer()->isHidden());
    EXPECT_EQ(screen->modelStepDimmer()->styleSheet(), "background-color: rgba(0,0,0,160);");
    // The cast gives null for any other type, so this checks the worker's class as well as its
    // presence.
    EXPECT_NE(qobject_cast<oxel_gui::AnnotateWorker*>(screen->workerObject()), nullptr);
}

TEST_F(AnnotationActionsTest, NewAnnotationSetAddsSortedStatesWithOneUndoEntry)
{
    const int a = addImage("a");
    openScreen(a);
    ASSERT_NE(screen->roiGroups(), nullptr) << "the STATES panel is not wired into the screen";
    // The old count is also the index at which the next command lands, which is how the command is
    // looked up below.
    const int before = screen->undoStackObject()->count();
    // The runner must be in place before the click, because the set is read back straight after it
    // without waiting.
    screen->setWizardRunnerForTests([this](oxel_gui::wxVirtualWizard* w) { finishNewSet(w, "Parts", {"b", "A", "a"}); });
    screen->addAnnotationSetTool()->click();
    const std::vector<std::string> names = stateNamesOf("Parts");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2], "b");
    // Compared in lower case, since either "A" or "a" may come first.
    EXPECT_EQ(QString::fromStdString(names[0]).toLower(), "a");
    EXPECT_EQ(QString::fromStdString(names[1]).toLower(), "a");
    // One set and three states were added, yet the stack grows by one, so a single undo step
    // covers them together.
    EXPECT_EQ(screen->undoStackObject()->count(), before + 1);
    EXPECT_EQ(screen->undoStackObject()->command(before)->text(), "add_group");
    ASSERT_NE(screen->pendingComponent(), nullptr);
    // After the set is added, the state waiting to be drawn with must be the first one in sorted
    // order.
    auto first = owned(selectStateByKey(screen->pendingStateKey()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, names[0]);
    EXPECT_FALSE(locked());
}

// The words "Add Annotation Set" beside the plus act as the plus does.
TEST_F(AnnotationActionsTest, TheAddAnnotationSetTextAddsASet)
{
    const int a = addImage("a");
    openScreen(a);
    auto* panels = screen->findChild<oxel_train_gui::AnnotationPanels*>();
    ASSERT_NE(panels, nullptr);
    QLabel* text = panels->addAnnotationSetText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Add Annotation Set");
    EXPECT_EQ(text->cursor().shape(), Qt::PointingHandCursor);
    // Counts wizard runs, so the test can tell that the right button opens none and the left
    // button exactly one.
    int wizards = 0;
    screen->setWizardRunnerForTests([&](oxel_gui::wxVirtualWizard* w) {
        ++wizards;
        finishNewSet(w, "Parts", {"ok"});
    });
    QTest::mouseClick(text, Qt::RightButton);
    EXPECT_EQ(wizards, 0);
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_EQ(wizards, 1);
    EXPECT_EQ(stateNamesOf("Parts"), std::vector<std::string>{"ok"});
    EXPECT_FALSE(locked());
}

TEST_F(AnnotationActionsTest, GenAIImagesetsRefuseSetChanges)
{
    // The row is changed before openScreen, so the screen loads the imageset with this usage type
    // already set.
    execSql("UPDATE imagesets SET usage_type = 2 WHERE id = ?", {imagesetId});
    const int a = addImage("a");
    openScreen(a);
    bool ran = false;
    screen->setWizardRunnerForTests([&](oxel_gui::wxVirtualWizard*) { ran = true; });
    screen->addAnnotationSetTool()->click();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(noticeShown("You cannot add new annotation sets in a GenAI dataset"));

    // A click on a disabled button does nothing in Qt. The tool is enabled by force so that the
    // click reaches the handler and its refusal can be observed.
    screen->deleteAnnotationSetTool()->setEnabled(true);
    screen->deleteAnnotationSetTool()->click();
    EXPECT_TRUE(noticeShown("You cannot delete the annotation set in a GenAI dataset"));

    int menus = 0;
    // The counter shows that the refusal comes before a menu is opened, not after a choice is
    // made.
    screen->setMenuRunnerForTests([&](oxel_gui::wxMenu*, QPoint) { ++menus; return -1; });
    screen->annotationSetMenuTool()->click();
    EXPECT_EQ(menus, 0);
    // The tool must not stay pressed in when its menu was refused.
    EXPECT_FALSE(screen->annotationSetMenuTool()->isChecked());
    EXPECT_TRUE(noticeShown("You cannot edit annotation states in a GenAI dataset"));
}

TEST_F(AnnotationActionsTest, DeletingASetRemovesItsRoisOnEveryImageInTheBackgroundAndUnlocks)
{
    const int a = addImage("a");
    int group = 0;
    const int st = addComponent("g1", "s1", "#ff0000", &group);
    int keep = 0;
    const int keepState = addComponent("g2", "s2", "#00ff00", &keep);
    for (int i = 0; i < 6; ++i) {
        // The first pass reuses the image that will be opened, and the other five add new ones.
        // Each of the six images gets one ROI in g1 and one in g2, so leftovers and excess
        // deletions both show in the counts.
        const int image = i == 0 ? a : addImage("i" + std::to_string(i));
        addRoi("r" + std::to_string(i), image, group, st, "rect", kRect);
        addRoi("k" + std::to_string(i), image, keep, keepState, "rect", kRect);
    }
    openScreen(a);
    ASSERT_NE(screen->roiGroups(), nullptr) << "the STATES panel is not wired into the screen";
    ASSERT_NE(screen->findShape("r0"), nullptr);
    QStringList asked;
    // Returns 1 to agree and keeps the titles, so the test can check that an ordinary set brings
    // exactly one question.
    screen->setActionQuestionForTests([&](const QString& title, const QString&) { asked << title; return 1; });
    // Finds the row by the key stored under UserRole, so the test does not depend on the order of
    // sets in the panel. The result is -1 if the key is missing, which the assertion below
    // catches.
    const int row = [&] {
        for (int r = 0; r < screen->roiGroups()->rowCount(); ++r)
            if (screen->roiGroups()->index(r, 0).data(Qt::UserRole).toString() == "g1")
                return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    screen->statesTreeView()->selectionModel()->select(screen->roiGroups()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Drops the requests made while the image loaded, so locked() reflects the deletion alone.
    locks->clear();
    screen->deleteAnnotationSetTool()->setEnabled(true);
    screen->deleteAnnotationSetTool()->click();
    EXPECT_EQ(asked, QStringList{"Are you sure?"});
    EXPECT_TRUE(noticeShown("Deleting Annotation Set..."));
    // Pushed before the worker's queued completion can reload the image.
    ASSERT_GT(screen->undoStackObject()->count(), 0);
    EXPECT_EQ(screen->undoStackObject()->command(screen->undoStackObject()->count() - 1)->text(), "delete_group");
    // Both conditions are needed: the row can vanish before the unlock arrives, and the lock alone
    // says nothing about the row.
    ASSERT_TRUE(waitFor([&] { return scalar("SELECT count(*) FROM roi_groups WHERE key = 'g1'") == 0 && !locked(); }));
    waitReady();
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {group}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE group_id = ?", {group}), 0);
    // The second set keeps its six ROIs, one per image, which shows that the deletion is limited
    // to the chosen set.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {keep}), 6);
    EXPECT_EQ(screen->findShape("r0"), nullptr);
    EXPECT_NE(screen->findShape("k0"), nullptr);
    for (int r = 0; r < screen->roiGroups()->rowCount(); ++r)
        EXPECT_NE(screen->roiGroups()->index(r, 0).data(Qt::UserRole).toString(), "g1");
}

TEST_F(AnnotationActionsTest, AFailedSetDeletionKeepsEverythingAndUnlocks)
{
    const int a = addImage("a");
    int group = 0;
    const int st = addComponent("g1", "s1", "#ff0000", &group);
    addRoi("r1", a, group, st, "rect", kRect);
    // The trigger makes SQLite abort the removal of the set's own row. ROIs and states have no
    // such trigger, so finding them intact below means that a failure leaves no partial deletion
    // behind.
    execSql("CREATE TRIGGER refuse BEFORE DELETE ON roi_groups BEGIN SELECT RAISE(ABORT, 'refused'); END");
    openScreen(a);
    ASSERT_NE(screen->roiGroups(), nullptr) << "the STATES panel is not wired into the screen";
    screen->setActionQuestionForTests([](const QString&, const QString&) { return 1; });
    screen->statesTreeView()->selectionModel()->select(screen->roiGroups()->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    locks->clear();
    screen->deleteAnnotationSetTool()->setEnabled(true);
    screen->deleteAnnotationSetTool()->click();
    // The deletion fails in the background, so its notice has to be waited for before the rows are
    // counted.
    ASSERT_TRUE(waitForNotice("Deleting Annotation Set failed"));
    waitReady();
    EXPECT_FALSE(locked());
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {group}), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE group_id = ?", {group}), 1);
    EXPECT_NE(screen->findShape("r1"), nullptr);
    EXPECT_EQ(screen->roiGroups()->rowCount(), 1);
}

TEST_F(AnnotationActionsTest, ThePredictionSetAsksASecondQuestionAndCancelKeepsEverything)
{
    const int a = addImage("a");
    int group = 0;
    const int st = addComponent("pred", "s1", "#ff0000", &group);
    addRoi("r1", a, group, st, "rect", kRect);
    // Has to equal the key of the set created above for the second question to be asked.
    latestPredictionGroupKey = "pred";
    openScreen(a);
    ASSERT_NE(screen->roiGroups(), nullptr) << "the STATES panel is not wired into the screen";
    QStringList asked;
    screen->setActionQuestionForTests([&](const QString& title, const QString&) {
        asked << title;
        // Agrees to the first question with 1 and cancels the second with 0, so the cancel is
        // tested at the last possible point.
        return title == "Prediction Data" ? 0 : 1;
    });
    screen->statesTreeView()->selectionModel()->select(screen->roiGroups()->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    locks->clear();
    screen->deleteAnnotationSetTool()->setEnabled(true);
    screen->deleteAnnotationSetTool()->click();
    EXPECT_EQ(asked, (QStringList{"Are you sure?", "Prediction Data"}));
    // Gives a deletion started by mistake time to change the rows. Without the pause, the count
    // could pass before such a job had run.
    QTest::qWait(100);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {group}), 1);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(noticeShown("Deleting Annotation Set..."));
}

TEST_F(AnnotationActionsTest, RemovingAStateCompletesInThePanelAndUnlocksAlsoWhenGone)
{
    const int a = addImage("a");
    int group = 0;
    const int st = addComponent("g1", "s1", "#ff0000", &group);
    // The second state gives the set something to keep: 13 ROIs on the image become 1 once the 12
    // of s1 are removed.
    const int other = static_cast<int>(execInsertSql(
        "INSERT INTO states (key, name, group_id, state_color) VALUES ('s2', 's2', ?, '#0000ff')", {group}));
    for (int i = 0; i < 12; ++i)
        addRoi("r" + std::to_string(i), a, group, st, "rect", kRect);
    addRoi("o1", a, group, other, "rect", kRect);
    openScreen(a);
    ASSERT_NE(screen->roiGroups(), nullptr) << "the STATES panel is not wired into the screen";
    const QModelIndex parent = screen->roiGroups()->index(0, 0);
    ASSERT_EQ(screen->roiGroups()->rowCount(parent), 2);
    locks->clear();
    // The removal is requested directly below, so the test raises the lock itself. Without it,
    // locked() would be false from the start and the wait would end before the job had run.
    emit screen->signalRequestLockScreen(true);
    screen->requestRemoveStateRois(parent, "s1", 0);
    ASSERT_TRUE(waitFor([&] { return !locked(); }));
    waitReady();
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE image_id = ?", {a}), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE key = 's1'"), 0);
    // The parent index is fetched again because a plain QModelIndex must not be used after the
    // model has changed.
    EXPECT_EQ(screen->roiGroups()->rowCount(screen->roiGroups()->index(0, 0)), 1);

    // A state that is already gone still ends the job and the lock.
    emit screen->signalRequestLockScreen(true);
    // The key matches no state. The job still has to finish, since otherwise the lock raised above
    // would never be released.
    screen->requestRemoveStateRois(screen->roiGroups()->index(0, 0), "never", 5);
    ASSERT_TRUE(waitFor([&] { return !locked(); }));
    waitReady();
    EXPECT_EQ(screen->roiGroups()->rowCount(screen->roiGroups()->index(0, 0)), 1);
}

TEST_F(AnnotationActionsTest, CopyConfirmationCountsTheImagesTheJobCopiesTo)
{
    const int a = addImage("a", 40, 30);
    const int b = addImage("b", 40, 30);
    // Too small for the ROI, whose far corner lies at 12 while this image is 8 wide and 8 high.
    const int small = addImage("c", 8, 8);
    int group = 0;
    const int st = addComponent("g1", "s1", "#ff0000", &group);
    addRoi("r1", a, group, st, "rect", kRect);
    openScreen(a);
    IShape* shape = screen->findShape("r1");
    ASSERT_NE(shape, nullptr);
    // IShape is a separate interface, so a dynamic_cast is needed to reach the QGraphicsItem side
    // that holds the selection.
    dynamic_cast<QGraphicsItem*>(shape)->setSelected(true);
    locks->clear();
    screen->showCopyRoiDialog();
    EXPECT_TRUE(locked());
    // The open image is left out of the targets, while the small one stays in. It is skipped only
    // when the ROI does not fit.
    EXPECT_EQ(screen->copyTargetImages(), (std::vector<int>{b, small}));
    auto* dialog = screen->copyRoiDialogObject();
    QLabel* message = nullptr;
    // The label is found by the start of its text, so the full wording can be compared afterwards
    // with a readable failure message.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().startsWith("Total Images"))
            message = label;
    ASSERT_NE(message, nullptr);
    // Three images exist: the open one, the one that fits and the small one. The 1 in the second
    // sentence is the small image.
    EXPECT_EQ(message->text(),
              "Total Images: 3\n\n Selected ROIs can't be copied to 1 image\nbecause its size is too small.");
    // Accepting the dialog starts the copy, and the lock taken when it was shown lasts until the
    // job has finished.
    dialog->accept();
    ASSERT_TRUE(waitForNotice("Copying ROIs Finished"));
    EXPECT_FALSE(locked());
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE image_id = ?", {b}), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE image_id = ?", {small}), 0);
    // Still one: the source image does not receive a copy of its own ROI.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE image_id = ?", {a}), 1);
    // The fixture destroys the screen with the shape still selected.
}

TEST_F(AnnotationActionsTest, CopyWithOneImageRefusesWithoutLocking)
{
    const int a = addImage("a");
    openScreen(a);
    locks->clear();
    screen->showCopyRoiDialog();
    EXPECT_TRUE(noticeShown("There are no any other image"));
    // Stricter than checking locked(): no request may have been sent, not even a lock that was
    // released at once.
    EXPECT_TRUE(locks->isEmpty());
}

TEST_F(AnnotationActionsTest, MergingSetsFromTheMenuReportsSuccess)
{
    const int a = addImage("a");
    int g1 = 0;
    int g2 = 0;
    const int s1 = addComponent("g1", "OK", "#ff0000", &g1);
    const int s2 = addComponent("g2", "OK2", "#00ff00", &g2);
    execSql("INSERT INTO roi_groups (key, name, imageset_id, hide) VALUES ('hidden', 'hidden', ?, 1)", {imagesetId});
    addRoi("r1", a, g1, s1, "rect", kRect);
    addRoi("r2", a, g2, s2, "rect", kRect);
    openScreen(a);
    // The returned number stands for the chosen menu entry; 0 leads to the merge of sets.
    screen->setMenuRunnerForTests([](oxel_gui::wxMenu*, QPoint) { return 0; });
    // Starts at -1, so a dialog that never ran cannot be mistaken for one with an empty table.
    int rows = -1;
    // The callback works the dialog while the screen waits for its answer, then hands back the
    // result that the merge button left in it.
    screen->setDialogRunnerForTests([&](DialogMergeComponents* dialog) {
        rows = dialog->sourceRows()->rowCount();
        // Row 0 as source and row 1 as output merge g1 into g2. The source set disappears, and its
        // one ROI joins the one already in g2, giving 2.
        selectRow(dialog->sourceTable(), 0);
        selectRow(dialog->outputTable(), 1);
        dialog->mergeButton()->click();
        return dialog->result();
    });
    screen->annotationSetMenuTool()->click();
    EXPECT_EQ(rows, 2);  // the hidden set is not offered
    ASSERT_TRUE(waitForNotice("Merge is successful"));
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE key = 'g1'"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {g2}), 2);
    EXPECT_FALSE(screen->annotationSetMenuTool()->isChecked());
    waitReady();
    EXPECT_FALSE(locked());
}

TEST_F(AnnotationActionsTest, MergeStatesOffersOnlySetsWithStates)
{
    const int a = addImage("a");
    int g1 = 0;
    addComponent("g1", "OK", "#ff0000", &g1);
    execInsertSql("INSERT INTO roi_groups (key, name, imageset_id, hide) VALUES ('empty', 'empty', ?, 0)", {imagesetId});
    openScreen(a);
    screen->setMenuRunnerForTests([](oxel_gui::wxMenu*, QPoint) { return 2; });
    int entries = -1;
    screen->setDialogRunnerForTests([&](DialogMergeComponents* dialog) {
        // A missing box gives -1, which keeps it apart from a box without entries. Of the two
        // sets, only g1 has a state, so one entry is expected.
        entries = dialog->annotationSetBox() ? dialog->annotationSetBox()->count() : -1;
        dialog->cancelButton()->click();
        return 0;
    });
    screen->annotationSetMenuTool()->click();
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(locked());
}

TEST_F(AnnotationActionsTest, ImportFromAnImagesetTwiceGivesFourSetsSharingAColourPerImport)
{
    const int a = addImage("a");
    execSql("INSERT INTO imagesets (key, name, session_id) VALUES ('other', 'Other', 1)");
    const int other = scalar("SELECT id FROM imagesets WHERE key = 'other'");
    // Two source sets imported twice give four. Both carry the same colour here, so the colours
    // checked below can only differ between imports if each import assigns its own.
    for (const char* name : {"X", "Y"}) {
        const int g = static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id, parent_color, hide) VALUES (?, ?, ?, '#123456', 0)",
            {std::string(name) + "-k", name, other}));
        execInsertSql("INSERT INTO states (key, name, group_id, state_color) VALUES (?, 'OK', ?, '#abcdef')",
                      {std::string(name) + "-s", g});
    }
    // A hidden set in the source imageset must not be imported. It would raise the total from 4 to
    // 6.
    execInsertSql("INSERT INTO roi_groups (key, name, imageset_id, hide) VALUES ('h', 'Hidden', ?, 1)", {other});
    openScreen(a);
    pickedImageset = *owned(selectImagesetById(other));
    screen->setMenuRunnerForTests([](oxel_gui::wxMenu*, QPoint) { return 6; });
    // Finishes the wizard without touching its pages; the choice comes from pickedImageset
    // instead.
    screen->setWizardRunnerForTests([](oxel_gui::wxVirtualWizard* w) { emit w->finished(w->stack()); });
    screen->annotationSetMenuTool()->click();
    // The first import has to be settled before the menu is used again.
    waitReady();
    screen->annotationSetMenuTool()->click();
    waitReady();
    const auto groups = owned(selectRoiGroupsOfImageset(imagesetId));
    ASSERT_EQ(groups.size(), 4u);
    // The first two rows belong to the first import and the last two to the second, so a colour is
    // shared inside each pair and differs between the pairs.
    EXPECT_EQ(groups[0]->parent_color, groups[1]->parent_color);
    EXPECT_EQ(groups[2]->parent_color, groups[3]->parent_color);
    EXPECT_NE(groups[0]->parent_color, groups[2]->parent_color);
    for (const auto& g : groups) {
        EXPECT_NE(g->name, "Hidden");
        const auto states = owned(selectStatesOfRoiGroup(g->id));
        ASSERT_EQ(states.size(), 1u);
        // State colours are copied unchanged, unlike the set's parent colour.
        EXPECT_EQ(states[0]->state_color, "#abcdef");
    }
    EXPECT_FALSE(locked());
}

TEST_F(AnnotationActionsTest, ImportFromAnImagesetWithoutSetsSaysSo)
{
    const int a = addImage("a");
    openScreen(a);
    pickedImageset = *owned(selectImagesetById(imagesetId));
    // The imageset is picked first and its sets are deleted afterwards, so the import finds a
    // valid source with nothing in it.
    execSql("DELETE FROM roi_groups");
    screen->setMenuRunnerForTests([](oxel_gui::wxMenu*, QPoint) { return 6; });
    screen->setWizardRunnerForTests([](oxel_gui::wxVirtualWizard* w) { emit w->finished(w->stack()); });
    screen->annotationSetMenuTool()->click();
    EXPECT_TRUE(noticeShown("No Annotation Set to Import"));
}

// Import from a model against the project's HTTPS test server.
class AnnotationActionsServerTest : public AnnotationActionsTest
{
protected:
    void SetUp() override
    {
        AnnotationActionsTest::SetUp();
        QString error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its certificates or server.
        ASSERT_TRUE(certs.create(m_dir.file("certs"), &error)) << error.toStdString();
        ASSERT_TRUE(server.start(testserver::TestServer::Mode::Https, certs.serverCertFile, certs.serverKeyFile));
        // Points the HTTP client to the test's own certificate authority, so that it accepts the
        // server's certificate. The path is known only after the certificates have been created.
        qputenv(Http::kCaFileVariable, certs.caFile.toUtf8());
        Http::setTokenServerUrl(QString());
        g_settings.base_url = "127.0.0.1";
        // The port can be read only once the server has started.
        g_settings.base_port = server.port();
        LoginState.token = "token-1";
    }
    void TearDown() override
    {
        // Environment variables belong to the whole process. The time-out is removed here too,
        // although a single test sets it, so that it is gone even if that test stops early.
        qunsetenv(Http::kCaFileVariable);
        qunsetenv(Http::kRequestTimeoutVariable);
        LoginState.clear();
        AnnotationActionsTest::TearDown();
    }

    // Chooses menu entry 4 and finishes the wizard at once. The server's reply arrives later, so
    // callers have to wait for a notice or for rows.
    void importModel()
    {
        screen->setMenuRunnerForTests([](oxel_gui::wxMenu*, QPoint) { return 4; });
        screen->setWizardRunnerForTests([](oxel_gui::wxVirtualWizard* w) { emit w->finished(w->stack()); });
        screen->annotationSetMenuTool()->click();
    }

    testserver::TestCertificates certs;
    testserver::TestServer server;
};

TEST_F(AnnotationActionsServerTest, ImportFromAModelCreatesASetNamedAfterItTwice)
{
    // The reply lists Scratch before Dent, and the check below expects Dent first, so the states
    // are sorted on import and not kept in reply order.
    server.setReply("/raroder/get_state_colors_by_model_key/model-1",
                    R"({"result":"succeed","content":{"Scratch":"#ff0000","Dent":"#00ff00"}})");
    const int a = addImage("a");
    openScreen(a);
    pickedModelKey = "model-1";
    pickedModelName = "Detector";
    pickedModelType = "detection";
    // Set to true beforehand so that the check after the import proves the flag was cleared.
    modelPickerForFineTuning = true;
    importModel();
    EXPECT_FALSE(modelPickerForFineTuning);
    EXPECT_TRUE(noticeShown("Import States"));
    ASSERT_TRUE(waitFor([&] { return stateNamesOf("Detector").size() == 2; }, 10000));
    EXPECT_EQ(stateNamesOf("Detector"), (std::vector<std::string>{"Dent", "Scratch"}));
    ASSERT_GE(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().header("Authorization"), "token-1");
    // Kept for comparison with the client used by the second import.
    QObject* client = screen->importClientObject();
    waitReady();

    importModel();
    // The name Detector is taken by now, so the second set gets the suffix " (1)".
    ASSERT_TRUE(waitFor([&] { return stateNamesOf("Detector (1)").size() == 2; }, 10000));
    EXPECT_EQ(screen->importClientObject(), client);  // one client per screen
    waitReady();
    EXPECT_FALSE(locked());
}

TEST_F(AnnotationActionsServerTest, ImportRefusalsAndErrors)
{
    const int a = addImage("a");
    openScreen(a);
    struct Case { const char* type; QByteArray body; int status; const char* notice; };
    // The first reply would succeed, so that refusal must come from the model type. The second is
    // a success without states. The third shows that the server's own error text reaches the
    // notice.
    const Case cases[] = {
        {"anomaly_detection", R"({"result":"succeed","content":{"OK":"#ff0000"}})", 200,
         "Cannot import from an anomaly model"},
        {"detection", R"({"result":"succeed","content":{}})", 200, "Importing Failed"},
        {"detection", R"({"error":"no such model"})", 404, "no such model"},
    };
    for (const Case& c : cases) {
        server.setReply("/raroder/get_state_colors_by_model_key/m", c.body, c.status);
        pickedModelKey = "m";
        pickedModelName = "Model";
        pickedModelType = c.type;
        // Without this, a notice from an earlier case could satisfy the wait.
        notices->clear();
        importModel();
        EXPECT_TRUE(waitForNotice(c.notice, 10000)) << c.notice;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups"), 0);
}

// The import's request is not answered: the time-out ends it with a notice,
// and nothing is imported.
TEST_F(AnnotationActionsServerTest, AnUnansweredImportEndsWithTheTimeOutNotice)
{
    // Set before the import so that its request uses this limit. The value returns word for word
    // in the expected notice.
    qputenv(Http::kRequestTimeoutVariable, "1.5");
    server.setReply("/raroder/get_state_colors_by_model_key/m", testserver::CannedReply::never());
    const int a = addImage("a");
    openScreen(a);
    pickedModelKey = "m";
    pickedModelName = "Model";
    pickedModelType = "detection";
    importModel();
    // The wait of 5 seconds leaves room beyond the 1.5 second limit, so a failure here means a
    // missing notice and not a tight deadline.
    EXPECT_TRUE(waitForNotice("The server did not answer within 1.5 seconds.", 5000));
    // Exactly one request: the import is not repeated after the time-out.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups"), 0);
    EXPECT_FALSE(locked());
}
