/*
 * Tests the dialog that picks the imageset to which selected images are moved. A checked row
 * enables Move, and the click sends that row with the delete choice and accepts the dialog. The
 * caller fills the table anew for each use, disables rows that must not be a target, and sets the
 * number of images.
 */
#include "datasets/operations/dialogMoveImages.h"
#include "gallery/wxFolderTableModel.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

using oxel_train_gui::dialogMoveImages;

class MoveImagesDialog : public ::testing::Test
{
protected:
    // The ids 11 to 13 differ from the rows 0 to 2, so a test can tell which of them was sent.
    void fill()
    {
        dialog.resetTable();
        dialog.addImageset(QStringLiteral("A"), 3, 11);
        dialog.addImageset(QStringLiteral("B"), 0, 12);
        dialog.addImageset(QStringLiteral("C"), 7, 13);
    }
    void select(int row)
    {
        dialog.table()->selectionModel()->select(dialog.tableModel()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    dialogMoveImages dialog{nullptr};
};

TEST_F(MoveImagesDialog, MoveWaitsForACheckableRow)
{
    fill();
    dialog.disableRow(1);
    dialog.disableRow(9);  // past the end: nothing
    EXPECT_EQ(dialog.tableModel()->rowCount(), 3);
    EXPECT_FALSE(dialog.moveButton()->isEnabled());

    select(1);  // disabled: no check, Move stays off
    EXPECT_FALSE(dialog.tableModel()->isChecked(1));
    EXPECT_FALSE(dialog.moveButton()->isEnabled());
    // A disabled row has no icon at all, not even that of an unchecked box.
    EXPECT_FALSE(dialog.tableModel()->data(dialog.tableModel()->index(1, 0), Qt::DecorationRole).isValid());

    select(2);
    EXPECT_TRUE(dialog.tableModel()->isChecked(2));
    EXPECT_TRUE(dialog.moveButton()->isEnabled());
    select(0);  // one row at a time
    EXPECT_TRUE(dialog.tableModel()->isChecked(0));
    EXPECT_FALSE(dialog.tableModel()->isChecked(2));
}

// The signal carries the row, not the imageset id.
TEST_F(MoveImagesDialog, MoveSendsTheRowAndTheDeleteChoice)
{
    fill();
    select(2);
    dialog.deleteSourcesBox()->setChecked(true);
    QSignalSpy done(&dialog, &dialogMoveImages::signalMoveIsDone);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.moveButton()->click();
    ASSERT_EQ(done.count(), 1);
    // Row 2 is "C", whose id is 13; the receiver has to map the row back to its own list.
    EXPECT_EQ(done.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(done.at(0).at(1).toBool());
    EXPECT_EQ(accepted.count(), 1);

    // The delete choice is kept for the next use; the table is not.
    fill();
    EXPECT_TRUE(dialog.deleteSourcesBox()->isChecked());
    EXPECT_FALSE(dialog.moveButton()->isEnabled());
    EXPECT_FALSE(dialog.tableModel()->isChecked(2));
}

TEST_F(MoveImagesDialog, CountTexts)
{
    dialog.setSelectedImageCount(1);
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("1 image is selected for moving operation"));
    dialog.setSelectedImageCount(12);
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("12 images are selected for moving operation"));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // With no image there is nothing to move, so the dialog rejects itself, yet it still updates
    // its text, with the plural for 0.
    dialog.setSelectedImageCount(0);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("0 images are selected for moving operation"));
}

TEST_F(MoveImagesDialog, CancelSendsNothing)
{
    fill();
    // With a row chosen Move could be clicked, so the missing signal is due to Cancel.
    select(0);
    QSignalSpy done(&dialog, &dialogMoveImages::signalMoveIsDone);
    dialog.cancelButton()->click();
    EXPECT_EQ(done.count(), 0);
}
