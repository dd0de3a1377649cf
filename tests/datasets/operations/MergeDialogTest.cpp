/*
 * Tests the dialog that merges imagesets, from the choice in its two tables to the merge in the
 * store. Selecting rows in the source and output tables decides which outputs can be checked and
 * whether Merge is enabled. The button emits startMerge with keys, a worker on another thread does
 * the work, and its progress and end come back as signals of the dialog. The last test calls the
 * worker directly, without the dialog.
 */
#include "tests/support/ThreadCpuTime.h"
#include "datasets/operations/dialogMergeDataset.h"
#include "gallery/wxFolderTableModel.h"
#include "gallery/wxGalleryFolder.h"
#include "tests/gallery/GalleryTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImageButton.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTableView>

#include <memory>

using oxel_train_gui::dialogMergeDataset;
using oxel_train_gui::MergeWorker;

class MergeDialog : public GalleryStoreTest
{
protected:
    // Starts over with "Set 0" to "Set 2", whose ids are 10 to 12 and so cannot be taken for rows.
    // The default of -1 matches no row, so nothing is preselected.
    void fill(int preselected = -1)
    {
        dialog.resetTables();
        for (int row = 0; row < 3; ++row)
            dialog.addImageset(QString("Set %1").arg(row), row, row == preselected, 10 + row);
    }
    // Replaces the earlier selection, then adds the rows one by one in the order given. That order
    // matters: the keys are sent in it.
    void selectSources(std::initializer_list<int> rows)
    {
        QItemSelectionModel* model = dialog.sourceTable()->selectionModel();
        model->clearSelection();
        for (int row : rows)
            model->select(dialog.sourceModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // ClearAndSelect drops the former output, so one row at most is selected.
    void selectOutput(int row)
    {
        dialog.outputTable()->selectionModel()->select(dialog.outputModel()->index(row, 0),
                                                        QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Rows);
    }
    dialogMergeDataset dialog{nullptr};
};

// The rules between the tables, one selection after another.
TEST_F(MergeDialog, SourcesAndOutputRules)
{
    EXPECT_TRUE(dialog.mergeButton()->isEnabled());  // until the first reset
    struct Case
    {
        const char* name;
        std::vector<int> sources;
        int output;  // -1 none
        // Whether the output is selected before the sources; the result must follow the rules in
        // either order.
        bool outputFirst;
        bool mergeEnabled;
        // Expected state of the output table, one entry for each of the three rows.
        std::vector<bool> outputChecked, outputCheckable;
    };
    // Two rules give these results: a row selected as source cannot be checked as output, and
    // Merge needs a source and a checked output. With sources 0 and 2 only row 1 is left, and
    // choosing it enables Merge. With row 0 as both, the output stays unchecked and Merge stays
    // off.
    const Case cases[] = {
        {"nothing chosen", {}, -1, false, false, {false, false, false}, {true, true, true}},
        {"a source alone", {0}, -1, false, false, {false, false, false}, {false, true, true}},
        {"source and output", {0}, 1, false, true, {false, true, false}, {false, true, true}},
        {"the source as output", {0}, 0, false, false, {false, false, false}, {false, true, true}},
        {"two sources", {0, 2}, 1, false, true, {false, true, false}, {false, true, false}},
        {"the output becomes a source", {1}, 1, true, false, {false, false, false}, {true, false, true}},
    };
    for (const Case& c : cases) {
        // The cases share one dialog, so each begins with a reset, which must also turn Merge off
        // again.
        fill();
        EXPECT_FALSE(dialog.mergeButton()->isEnabled()) << c.name;
        if (c.outputFirst && c.output >= 0)
            selectOutput(c.output);
        QItemSelectionModel* sources = dialog.sourceTable()->selectionModel();
        // Each select() is a selection change of its own, so the output table is updated once for
        // each source.
        for (int row : c.sources)
            sources->select(dialog.sourceModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!c.outputFirst && c.output >= 0)
            selectOutput(c.output);
        EXPECT_EQ(dialog.mergeButton()->isEnabled(), c.mergeEnabled) << c.name;
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(dialog.outputModel()->isChecked(row), c.outputChecked[row]) << c.name << " row " << row;
            EXPECT_EQ(dialog.outputModel()->isCheckable(row), c.outputCheckable[row]) << c.name << " row " << row;
        }
    }
}

// A row added as preselected counts as a source at once, without a selection by the user, and so
// is barred as output.
TEST_F(MergeDialog, APreselectedRowIsNoOutput)
{
    fill(1);
    EXPECT_TRUE(dialog.sourceModel()->isChecked(1));
    EXPECT_FALSE(dialog.outputModel()->isCheckable(1));
    EXPECT_TRUE(dialog.outputModel()->isCheckable(0));
}

// Cancel, the cross and Escape end the dialog without a merge.
TEST_F(MergeDialog, OnlyMergeStartsAMerge)
{
    QSignalSpy started(&dialog, &dialogMergeDataset::startMerge);
    for (int way = 0; way < 3; ++way) {
        // Source and output are chosen anew on each pass, so Merge could be clicked and the
        // missing startMerge is due to the way the dialog was closed.
        fill();
        selectSources({0});
        selectOutput(1);
        dialog.show();
        // Made anew for each way, so that the count is 1 each time; the spy on startMerge lives
        // through all three.
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        if (way == 0)
            dialog.cancelButton()->click();
        else if (way == 1)
            dialog.closeButton()->click();
        else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &escape);
        }
        EXPECT_FALSE(dialog.isVisible()) << way;
        EXPECT_EQ(rejected.count(), 1) << way;
    }
    EXPECT_EQ(started.count(), 0);
}

// "Merge" sends the keys of the tiles (by value) and the delete choice; the
// worker merges on its own thread and reports progress, then the end.
TEST_F(MergeDialog, TheWorkerMergesOnItsThread)
{
    const ImagesetRecord a = imageset("A");
    const ImagesetRecord b = imageset("B");
    const ImagesetRecord out = imageset("Out");
    addImage(a, "a.png");
    addImage(b, "b.png");
    const int group = addGroup(b.id, "Dent");
    // B gets a second image, with a component on it. A and B together therefore bring three images
    // and one component to "Out".
    addRoi(addImage(b, "c.png"), group, addState(group, "Big"));
    std::vector<std::unique_ptr<oxel_gui::wxGalleryFolder>> tiles;
    QList<oxel_gui::wxGalleryFolder*> folders;
    dialog.resetTables();
    for (const ImagesetRecord& set : {a, b, out}) {
        // The vector owns the tiles, while the list handed to the dialog holds plain pointers to
        // them.
        tiles.emplace_back(new oxel_gui::wxGalleryFolder(nullptr, QString::fromStdString(set.name), 0, set.key, set.id));
        folders << tiles.back().get();
        dialog.addImageset(QString::fromStdString(set.name), 0, false, set.id);
    }
    dialog.setFolders(folders);
    tiles.clear();  // the dialog keeps keys, not tiles

    // Row 1 is selected before row 0, so B's key must come before A's: the keys follow the
    // selection, not the table.
    selectSources({1, 0});
    selectOutput(2);
    dialog.deleteSourcesBox()->setChecked(true);
    QSignalSpy started(&dialog, &dialogMergeDataset::startMerge);
    QSignalSpy locks(&dialog, &dialogMergeDataset::signalRequestLockScreen);
    QSignalSpy progress(&dialog, &dialogMergeDataset::signalDisplayNotificationWithPercentage);
    QSignalSpy done(&dialog, &dialogMergeDataset::signalMergeIsDone);
    dialog.mergeButton()->click();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toStringList(),
              (QStringList{QString::fromStdString(b.key), QString::fromStdString(a.key)}));
    EXPECT_EQ(started.at(0).at(1).toString(), QString::fromStdString(out.key));
    EXPECT_TRUE(started.at(0).at(2).toBool());
    EXPECT_EQ(dialog.worker()->thread() == QThread::currentThread(), false);

    // wait() runs the event loop, through which the worker's signals reach this thread, and counts
    // only a signal that arrives while it waits.
    ASSERT_TRUE(done.wait(20000 * kSanitizerTimeScale));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    ASSERT_GE(locks.count(), 1);
    EXPECT_TRUE(locks.at(0).at(0).toBool());
    // Three images and one component, then the two removals.
    std::vector<float> merging, removing;
    // Both phases report through the same signal and are told apart by their text. Four steps of
    // merging give 0.25 to 1 and two removals give 0.5 and 1. A float holds these fractions
    // exactly, so the lists can be compared with ==.
    for (const QList<QVariant>& p : progress) {
        EXPECT_EQ(p.at(3).toInt(), 2);
        (p.at(0).toString() == "Merging Datasets" ? merging : removing).push_back(p.at(2).toFloat());
    }
    EXPECT_EQ(merging, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(removing, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {out.id}), 3);
    // The delete box was checked, so A and B are gone and only "Out" is left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
}

TEST_F(MergeDialog, AFailedMergeIsReportedAsSuch)
{
    // This worker stays in the test's thread, so its end signal must have come by the time the
    // slot returns.
    MergeWorker worker;
    QSignalSpy done(&worker, &MergeWorker::signalMergeIsDone);
    worker.onStartMerge({QStringLiteral("no such key")}, QStringLiteral("nor this"), false);
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.at(0).at(0).toBool());
}
