/*
 * Tests the delegate that paints a ROI's state in column 1 of the tree and lets the user pick
 * another one from a list. A seeded store feeds the list model, a real tree view shows it, and
 * mouse clicks or direct paints drive the delegate. A click on the arrow opens the list, a new
 * current index in it stands for the user's choice, and the outcome is read from roiColorChanged
 * and from the database. A test has to open the list before it uses stateList(), which is null
 * until then.
 */
#include "annotation/screen/RoiComboBoxDelegate.h"
#include "annotation/screen/RoiListModel.h"
#include "RoiListModelTestSupport.h"

#include <QSignalSpy>

using oxel_gui::RoiComboBoxDelegate;
using oxel_gui::RoiListModel;

namespace {

class RoiComboBoxDelegateTest : public PanelStoreTest
{
protected:
    // The hidden component has a state too, so the list would show four entries if hidden
    // components were let in; the expected three are NOK and OK of A, then NOK of C. Passing 0 as
    // the state makes a ROI without a state link. The rows are stored before setImage, so the
    // model has them to list.
    void SetUp() override
    {
        PanelStoreTest::SetUp();
        image = addImage(imageset.id);
        groupA = addGroup("A");
        nokA = addState(groupA, "NOK", "#ff0000");
        okA = addState(groupA, "OK", "#00ff00");
        const int hidden = addGroup("Hidden", true);
        addState(hidden, "Never", "#ffffff");
        groupC = addGroup("C");
        nokC = addState(groupC, "NOK", "#0000ff");
        withState = addRoi(image, groupA, nokA, "Roi 1");
        withoutState = addRoi(image, groupA, 0, "Roi 2");
        locked = addRoi(image, groupA, okA, "Roi 3", true);
        model.setImage(&imageset, image);
        delegate = new RoiComboBoxDelegate(&view);
        view.setItemDelegateForColumn(1, delegate);
        prepareTree(view, &model, {162, 120, 35});
    }
    // The row counts ROIs below the first component, A: 0 has a state, 1 has none, 2 is locked.
    QModelIndex stateCell(int row) { return model.index(row, 1, model.index(0, 0)); }
    void clickArrow(const QModelIndex& index)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellPoint(view, index, -20));
    }
    // Asks the store and not the model, so a test sees what was really saved.
    int linkOf(int roi) { return count("SELECT state_id FROM roi_states WHERE roi_id = ?", {roi}); }
    int groupOf(int roi) { return count("SELECT roi_group_id FROM rois WHERE id = ?", {roi}); }

    // The view is declared after the model and so is destroyed first, while the model it points to
    // still exists.
    RoiListModel model;
    QTreeView view;
    RoiComboBoxDelegate* delegate = nullptr;
    int image = 0, groupA = 0, nokA = 0, okA = 0, groupC = 0, nokC = 0;
    int withState = 0, withoutState = 0, locked = 0;
};

} // namespace

TEST_F(RoiComboBoxDelegateTest, ArrowOpensEveryStateOfTheListedComponents)
{
    clickArrow(stateCell(0));
    oxel_gui::wxComboBox* list = delegate->stateList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parentWidget(), &view);
    EXPECT_FALSE(list->isVisible()) << "only its pop-up shows";
    EXPECT_EQ(list->property("type").toString(), "roi_combo_box");
    EXPECT_EQ(list->pos(), view.visualRect(stateCell(0)).topLeft());
    EXPECT_GE(list->minimumWidth(), 120);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "NOK");
    EXPECT_EQ(list->itemText(1), "OK");
    EXPECT_EQ(list->itemText(2), "NOK");
    EXPECT_EQ(list->itemData(1, Qt::UserRole).toString(), "#00ff00");
    EXPECT_FALSE(list->itemIcon(0).isNull());
    EXPECT_EQ(list->currentIndex(), 0) << "the ROI's own state";
    list->hidePopup();
}

TEST_F(RoiComboBoxDelegateTest, ClicksOutsideTheArrowOpenNothing)
{
    // On the state name, on a component row, with the right button, on press.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellPoint(view, stateCell(0), 30));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellPoint(view, model.index(0, 1), -20));
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier,
                      cellPoint(view, stateCell(0), -20));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellPoint(view, stateCell(0), -20));
    // One check covers all the events above, because the list stays null until it first opens.
    EXPECT_EQ(delegate->stateList(), nullptr);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                        cellPoint(view, stateCell(0), -20));
    EXPECT_NE(delegate->stateList(), nullptr) << "the release opens it";
    delegate->stateList()->hidePopup();

    // The zone: 30 to 10 pixels from the right edge.
    const QRect cell(10, 0, 120, 24);
    // The cell spans x 10 to 130, so the zone starts at 130 - 30 = 100 and is 20 wide. A cell that
    // does not start at 0 shows that the zone follows the cell's own edge.
    EXPECT_EQ(RoiComboBoxDelegate::arrowZone(cell), QRect(100, 0, 20, 24));
}

TEST_F(RoiComboBoxDelegateTest, ChoosingAnotherComponentsStateMovesTheRoi)
{
    QSignalSpy changed(delegate, &RoiComboBoxDelegate::roiColorChanged);
    clickArrow(stateCell(0));
    ASSERT_NE(delegate->stateList(), nullptr);
    // Entries 0 and 2 share a name, so a choice matched by name could not tell them apart. Setting
    // the index is enough to save the choice; no click in the pop-up is needed.
    delegate->stateList()->setCurrentIndex(2); // NOK of component C, same name as A's

    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString().toStdString(),
              text("SELECT key FROM rois WHERE id = ?", {withState}));
    EXPECT_EQ(changed[0][1].toString(), "#0000ff");
    // The last two arguments give the component and state from before the move, while the colour
    // before them is the new one.
    EXPECT_EQ(changed[0][2].toInt(), groupA);
    EXPECT_EQ(changed[0][3].toInt(), nokA);
    EXPECT_EQ(linkOf(withState), nokC);
    EXPECT_EQ(groupOf(withState), groupC);
    // The old link is replaced; a second row would give the ROI two states.
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE roi_id = ?", {withState}), 1);
}

TEST_F(RoiComboBoxDelegateTest, RoiWithoutStateGetsALink)
{
    QSignalSpy changed(delegate, &RoiComboBoxDelegate::roiColorChanged);
    clickArrow(stateCell(1));
    ASSERT_NE(delegate->stateList(), nullptr);
    EXPECT_EQ(delegate->stateList()->currentIndex(), -1);
    delegate->stateList()->setCurrentIndex(1);
    ASSERT_EQ(changed.count(), 1);
    // There was no link before, so there is no old state id to report and -1 takes its place.
    EXPECT_EQ(changed[0][3].toInt(), -1);
    EXPECT_EQ(linkOf(withoutState), okA);
    EXPECT_EQ(groupOf(withoutState), groupA);
}

TEST_F(RoiComboBoxDelegateTest, LockedRoiKeepsItsState)
{
    QSignalSpy changed(delegate, &RoiComboBoxDelegate::roiColorChanged);
    clickArrow(stateCell(2));
    ASSERT_NE(delegate->stateList(), nullptr);
    // The ROI holds OK, index 1, so index 2 is a real change that has to be refused. The list
    // still opens for a locked ROI; the refusal comes at the choice.
    delegate->stateList()->setCurrentIndex(2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(linkOf(locked), okA);
    EXPECT_EQ(groupOf(locked), groupA);
}

TEST_F(RoiComboBoxDelegateTest, StateGoneSinceOpeningChangesNothing)
{
    QSignalSpy changed(delegate, &RoiComboBoxDelegate::roiColorChanged);
    clickArrow(stateCell(0));
    ASSERT_NE(delegate->stateList(), nullptr);
    execSql("DELETE FROM states WHERE id = ?", {okA});
    // The open list still offers the deleted OK, so the choice must be checked against the store
    // before the ROI's link is touched.
    delegate->stateList()->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(linkOf(withState), nokA) << "the ROI keeps its link";
}

TEST_F(RoiComboBoxDelegateTest, PaintsTheStatesDotAndName)
{
    const QSize size(120, 24);
    const QImage withDot = paintCell(*delegate, stateCell(0), size);
    EXPECT_EQ(withDot.pixelColor(8, 12), QColor("#ff0000"));
    EXPECT_GT(pixelsNear(withDot, Qt::white), 0) << "the state name";

    const QImage noState = paintCell(*delegate, stateCell(1), size);
    EXPECT_EQ(pixelsNear(noState, QColor("#ff0000")), 0);

    // A ROI gone from the store: no dot, no name.
    execSql("DELETE FROM rois WHERE id = ?", {withState});
    // The model is not told of the delete, so the blank cell shows that painting depends on what
    // the store holds now.
    const QImage gone = paintCell(*delegate, stateCell(0), size);
    EXPECT_EQ(pixelsNear(gone, QColor("#ff0000")), 0);
    EXPECT_EQ(pixelsNear(gone, Qt::white), 0);
}
