/*
 * Drives the merge dialog by selecting rows in its source and output tables and reading the check
 * marks of the models behind them. One mode merges whole annotation sets, the other merges states
 * within a set chosen in a combo box. A row taken as source is no longer offered as output, and
 * after a reset the merge button needs a source and an output. Pressing it sends out ids, and the
 * last test follows those through the worker to the store.
 */
#include "annotation/canvas/ComponentsTableModel.h"
#include "annotation/screen/DialogMergeComponents.h"
#include "tests/annotation/screen/AnnotationActionsSupport.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "widgets/wxComboBox.h"
#include "widgets/wxImageButton.h"

using oxel_train_gui::DialogMergeComponents;

namespace {

// Select without Clear adds to the selection, so two calls leave two rows selected. The Rows flag
// widens the single index to its whole row. Going through the selection model works without
// showing the dialog.
void selectRow(QTableView* view, int row)
{
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Adds nothing to the store fixture; it only gives these tests a suite name of their own.
class MergeDialogTest : public AnnotationStoreTest
{
};

} // namespace

TEST_F(MergeDialogTest, SourcesCannotBeTheOutputAndMergeNeedsBoth)
{
    // The second argument chooses the mode: 0 merges annotation sets, 1 merges states.
    DialogMergeComponents dialog(nullptr, 0);
    EXPECT_EQ(dialog.titleLabel()->text(), "Merge Annotation Sets");
    EXPECT_TRUE(dialog.mergeButton()->isEnabled());  // until the first reset
    dialog.reset();
    EXPECT_FALSE(dialog.mergeButton()->isEnabled());
    // The third argument preselects the row as a source and the last is the id sent on merging.
    // Ids 11 to 13 differ from rows 0 to 2, so sending row numbers by mistake would be noticed.
    dialog.addAnnotationSet("A", 3, false, 11);
    dialog.addAnnotationSet("B", 0, false, 12);
    dialog.addAnnotationSet("C", 5, false, 13);
    dialog.setImagesetId(imagesetId);

    selectRow(dialog.sourceTable(), 0);
    selectRow(dialog.sourceTable(), 1);
    EXPECT_TRUE(dialog.sourceRows()->isChecked(0));
    EXPECT_TRUE(dialog.sourceRows()->isChecked(1));
    // Being a source takes away the row's check box in the output table; a set cannot be merged
    // into itself.
    EXPECT_FALSE(dialog.outputRows()->isCheckable(0));
    EXPECT_FALSE(dialog.outputRows()->isCheckable(1));
    EXPECT_TRUE(dialog.outputRows()->isCheckable(2));
    EXPECT_FALSE(dialog.mergeButton()->isEnabled());  // no output yet

    selectRow(dialog.outputTable(), 2);
    EXPECT_TRUE(dialog.mergeButton()->isEnabled());

    QSignalSpy start(&dialog, &DialogMergeComponents::startMerge);
    dialog.mergeButton()->click();
    ASSERT_EQ(start.count(), 1);
    // Rows 0 and 1 become the source ids 11 and 12, and row 2 becomes the target id 13.
    EXPECT_EQ(start[0][0].value<QList<int>>(), (QList<int>{11, 12}));
    EXPECT_EQ(start[0][1].toInt(), imagesetId);
    EXPECT_EQ(start[0][2].toInt(), 13);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// When one row is picked on both sides the source wins: the output mark is removed and the button
// goes off, even though the row was chosen as output first.
TEST_F(MergeDialogTest, ChoosingTheOutputAsSourceUnchecksItAndDisablesMerge)
{
    DialogMergeComponents dialog(nullptr, 0);
    dialog.reset();
    dialog.addAnnotationSet("A", 1, false, 1);
    dialog.addAnnotationSet("B", 1, false, 2);
    selectRow(dialog.outputTable(), 1);
    EXPECT_TRUE(dialog.outputRows()->isChecked(1));
    selectRow(dialog.sourceTable(), 1);
    EXPECT_FALSE(dialog.outputRows()->isChecked(1));
    EXPECT_FALSE(dialog.mergeButton()->isEnabled());
    // A non-checkable selected output row stays unchecked.
    selectRow(dialog.outputTable(), 1);
    EXPECT_FALSE(dialog.outputRows()->isChecked(1));
    selectRow(dialog.sourceTable(), 0);  // still no output
    EXPECT_FALSE(dialog.mergeButton()->isEnabled());
}

// A preselected row must behave as if the user had picked it, so the output side has to learn of
// it while the row is being added.
TEST_F(MergeDialogTest, PreselectedRowsAreNotOfferedAsOutput)
{
    DialogMergeComponents dialog(nullptr, 0);
    dialog.reset();
    dialog.addAnnotationSet("A", 1, true, 1);
    EXPECT_TRUE(dialog.sourceRows()->isChecked(0));
    EXPECT_FALSE(dialog.outputRows()->isCheckable(0));
    EXPECT_FALSE(dialog.outputRows()->isChecked(0));
}

// Both ways out must end in the same state: rejected, one lock release and no merge request.
TEST_F(MergeDialogTest, CancelAndCloseReleaseTheLockAndSendNothing)
{
    for (bool viaClose : {false, true}) {
        DialogMergeComponents dialog(nullptr, 0);
        dialog.reset();
        dialog.addAnnotationSet("A", 1, false, 1);
        dialog.addAnnotationSet("B", 1, false, 2);
        QSignalSpy lock(&dialog, &DialogMergeComponents::signalRequestLockScreen);
        QSignalSpy start(&dialog, &DialogMergeComponents::startMerge);
        int answer = -5;
        // exec() blocks in an event loop of its own, so the click is queued beforehand and runs
        // once that loop has started.
        QTimer::singleShot(0, &dialog, [&] {
            if (viaClose)
                dialog.closeButton()->click();
            else
                dialog.cancelButton()->click();
        });
        answer = dialog.exec();
        EXPECT_EQ(answer, QDialog::Rejected);
        // The only lock signal is a release. The dialog requests no lock when it opens, so whoever
        // locked the screen relies on this signal to free it.
        ASSERT_EQ(lock.count(), 1);
        EXPECT_FALSE(lock[0][0].toBool());
        EXPECT_EQ(start.count(), 0);
    }
}

TEST_F(MergeDialogTest, StatesModeFillsTablesFromTheChosenSetWithLinkCounts)
{
    const int image = addImage(imagesetId, "a.png", 10, 10);
    const RoiGroupRecord g1 = group(imagesetId, "set");
    const RoiGroupRecord g2 = group(imagesetId, "other");
    const StateRecord ok = state(g1.id, "OK");
    const StateRecord ng = state(g1.id, "NG");
    const StateRecord x = state(g2.id, "X");
    // Two ROIs are linked to OK, none to NG and one to X, which gives the counts 2 and 0 expected
    // for the first set.
    roi(image, g1.id, ok.id);
    roi(image, g1.id, ok.id);
    roi(image, g2.id, x.id);

    DialogMergeComponents dialog(nullptr, 1);
    EXPECT_EQ(dialog.titleLabel()->text(), "Merge States");
    dialog.reset();
    dialog.addAnnotationSetStates("set", {ok, ng});
    dialog.addAnnotationSetStates("other", {x});
    dialog.addAnnotationSetStates("set", {x});  // same name: keeps the first list
    // The repeated name still gets an entry in the box, so there are three entries but only two
    // different lists.
    ASSERT_EQ(dialog.annotationSetBox()->count(), 3);
    ASSERT_EQ(dialog.sourceRows()->rowCount(), 2);
    // Column 2 holds the number of ROIs linked to the state of that row.
    EXPECT_EQ(dialog.sourceRows()->data(dialog.sourceRows()->index(0, 2), Qt::DisplayRole).toInt(), 2);
    EXPECT_EQ(dialog.sourceRows()->data(dialog.sourceRows()->index(1, 2), Qt::DisplayRole).toInt(), 0);
    EXPECT_EQ(dialog.outputRows()->id(1), ng.id);

    selectRow(dialog.sourceTable(), 0);
    selectRow(dialog.outputTable(), 1);
    EXPECT_TRUE(dialog.mergeButton()->isEnabled());
    // Another set means other states, so the selection and the output choice must be dropped; kept
    // row numbers would point at the wrong states.
    dialog.annotationSetBox()->setCurrentIndex(1);
    EXPECT_FALSE(dialog.mergeButton()->isEnabled());
    ASSERT_EQ(dialog.sourceRows()->rowCount(), 1);
    EXPECT_EQ(dialog.sourceRows()->id(0), x.id);
    EXPECT_TRUE(dialog.sourceTable()->selectionModel()->selectedRows().isEmpty());
    dialog.annotationSetBox()->setCurrentIndex(2);  // the duplicate name shows the first list
    ASSERT_EQ(dialog.sourceRows()->rowCount(), 2);
    EXPECT_EQ(dialog.sourceRows()->id(0), ok.id);

    // Source and output are the reverse of the first choice, so NG has to be sent as source and OK
    // as target. Anything left over from before the switches would show up in the ids.
    selectRow(dialog.sourceTable(), 1);
    selectRow(dialog.outputTable(), 0);
    QSignalSpy start(&dialog, &DialogMergeComponents::startMergeStates);
    dialog.mergeButton()->click();
    ASSERT_EQ(start.count(), 1);
    EXPECT_EQ(start[0][0].value<QList<int>>(), QList<int>{ng.id});
    EXPECT_EQ(start[0][1].toInt(), ok.id);
}

// Uses a real store and the dialog's own worker: set A is merged into set B and the tables are
// read afterwards.
TEST_F(MergeDialogTest, MergingSetsRunsOnTheWorkerAndReportsDone)
{
    const int image = addImage(imagesetId, "a.png", 10, 10);
    const RoiGroupRecord a = group(imagesetId, "A");
    const RoiGroupRecord b = group(imagesetId, "B");
    const StateRecord aOk = state(a.id, "OK");
    const StateRecord bOk = state(b.id, "OK");
    roi(image, a.id, aOk.id);
    roi(image, b.id, bOk.id);

    DialogMergeComponents dialog(nullptr, 0);
    dialog.reset();
    dialog.addAnnotationSet("A", 1, false, a.id);
    dialog.addAnnotationSet("B", 1, false, b.id);
    dialog.setImagesetId(imagesetId);
    selectRow(dialog.sourceTable(), 0);
    selectRow(dialog.outputTable(), 1);
    // Connected before the click, since the worker may report at any time after it.
    QSignalSpy done(&dialog, &DialogMergeComponents::signalMergeIsDone);
    QSignalSpy lock(&dialog, &DialogMergeComponents::signalRequestLockScreen);
    dialog.mergeButton()->click();
    // The rows may be reset at once: the worker holds ids only.
    dialog.reset();
    // The merge runs on another thread, so the store may be read only after the done signal has
    // arrived.
    ASSERT_TRUE(waitFor(done));
    ASSERT_GE(lock.count(), 1);
    // Here the first lock signal is a request, while cancelling sends a release.
    EXPECT_TRUE(lock[0][0].toBool());
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE id = ?", {a.id}), 0);
    // B's own ROI plus the one that came over from A.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {b.id}), 2);
}
