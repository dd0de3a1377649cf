/*
 * Tests the delegate that puts an add button on component rows and a delete button on state rows,
 * in column 2 of the tree. The buttons are persistent editors, opened once the model has its rows.
 * The tests click them or call the delegate's slots directly, with prepared answers for the
 * dialogs that come up. The delegate reports a wish through its signals, and the tests compare
 * those signals with the store, whose usage value for the image set can forbid both actions.
 */
#include "annotation/screen/RoiGroupButtonDelegate.h"
#include "annotation/screen/RoiGroupModel.h"
#include "RoiListModelTestSupport.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"

#include <QSignalSpy>

using oxel_gui::RoiGroupButtonDelegate;
using oxel_gui::RoiGroupModel;

namespace {

// Holds the arguments of one roiStateAboutToBeDeleted signal, in the signal's order.
struct Deletion {
    QModelIndex parent;
    std::string key;
    int row = -1;
};

class RoiGroupButtonDelegateTest : public PanelStoreTest
{
protected:
    // The order matters: openPersistentEditor asks the delegate of that column for a widget, so
    // the rows must be in the model and the delegate set on column 2 before the loop. B gets a
    // single state for the test of the last state.
    void SetUp() override
    {
        PanelStoreTest::SetUp();
        groupA = addGroup("A");
        s1 = addState(groupA, "OK");
        s2 = addState(groupA, "NOK");
        groupB = addGroup("B");
        addState(groupB, "Only");
        model.setImageset(&imageset);
        delegate = new RoiGroupButtonDelegate(&screen);
        view.setItemDelegateForColumn(2, delegate);
        prepareTree(view, &model, {225, 56, 36});
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex c = model.index(r, 0);
            view.openPersistentEditor(model.index(r, 2));
            for (int s = 0; s < model.rowCount(c); ++s)
                view.openPersistentEditor(model.index(s, 2, c));
        }
        QObject::connect(delegate, &RoiGroupButtonDelegate::roiStateAboutToBeDeleted,
                         [this](QModelIndex parent, std::string key, int row) {
                             deletions.push_back({parent, key, row});
                         });
    }
    // Gives null when the cell has no persistent editor or holds another kind of widget.
    oxel_gui::wxIconButton* button(const QModelIndex& index)
    {
        return qobject_cast<oxel_gui::wxIconButton*>(view.indexWidget(index));
    }
    // Changes the stored row and leaves the imageset object given to the model as it was, so the
    // delegate's answer has to follow the store.
    void setUsage(int usage)
    {
        execSql("UPDATE imagesets SET usage_type = ? WHERE id = ?", {usage, imageset.id});
    }

    QObject screen;
    RoiGroupModel model;
    QTreeView view;
    RoiGroupButtonDelegate* delegate = nullptr;
    std::vector<Deletion> deletions;
    int groupA = 0, groupB = 0, s1 = 0, s2 = 0;
};

} // namespace

TEST_F(RoiGroupButtonDelegateTest, ButtonsOfComponentAndStateRows)
{
    const QModelIndex a = model.index(0, 0);
    oxel_gui::wxIconButton* add = button(model.index(0, 2));
    oxel_gui::wxIconButton* remove = button(model.index(1, 2, a));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(add->size(), QSize(28, 28));
    EXPECT_EQ(remove->size(), QSize(28, 28));
    EXPECT_EQ(add->iconSize(), QSize(24, 24));
    EXPECT_EQ(add->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    ASSERT_NE(add->toolTipWidget(), nullptr);
    EXPECT_EQ(add->toolTipWidget()->topLabel()->text(), "Add state");
    EXPECT_EQ(remove->toolTipWidget(), nullptr);
    EXPECT_EQ(add->y(), view.visualRect(model.index(0, 2)).y() + 2) << "top edge 2 pixels down";

    QWidget editor;
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 36, 30);
    delegate->updateEditorGeometry(&editor, option, model.index(0, 2));
    // The top moves from 20 to 22 and the height shrinks from 30 to 28, so the bottom edge stays
    // at 50.
    EXPECT_EQ(editor.geometry(), QRect(10, 22, 36, 28));
}

TEST_F(RoiGroupButtonDelegateTest, AddButtonAsksForAState)
{
    QSignalSpy added(delegate, &RoiGroupButtonDelegate::newRoiStateAdded);
    QTest::mouseClick(button(model.index(1, 2)), Qt::LeftButton);
    ASSERT_EQ(added.count(), 1);
    // The button sits in column 2, but the signal names the component by its column 0 index, the
    // one that can act as a parent for state rows.
    EXPECT_EQ(added[0][0].value<QModelIndex>(), model.index(1, 0));
    EXPECT_EQ(added[0][1].toString(), "State");
    EXPECT_EQ(added[0][2].toBool(), true);
}

TEST_F(RoiGroupButtonDelegateTest, GenAiSetsRefuseAddAndDelete)
{
    const struct {
        int usage;
        bool refused;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& k : cases) {
        setUsage(k.usage);
        QSignalSpy added(delegate, &RoiGroupButtonDelegate::newRoiStateAdded);
        QSignalSpy notes(delegate, &RoiGroupButtonDelegate::signalDisplayNotification);
        delegate->addStateClicked(model.index(0, 2));
        EXPECT_EQ(added.count(), k.refused ? 0 : 1) << "usage " << k.usage;
        if (k.refused) {
            deletions.clear();
            // No dialog answer is prepared here, so the refusal has to come before any question is
            // asked.
            delegate->deleteStateClicked(model.index(0, 2, model.index(0, 0)));
            EXPECT_TRUE(deletions.empty());
            // One notice comes from the add and one from the delete.
            ASSERT_EQ(notes.count(), 2) << "usage " << k.usage;
            for (const auto& note : notes) {
                EXPECT_EQ(note[0].toString(), "You cannot edit states of a GenAI dataset");
                EXPECT_EQ(note[1].toBool(), false);
                EXPECT_EQ(note[2].toInt(), 2000);
                EXPECT_EQ(note[3].toString(), "");
            }
        } else {
            EXPECT_EQ(notes.count(), 0);
        }
    }
}

TEST_F(RoiGroupButtonDelegateTest, DeleteAsksAndReportsOnlyOnConfirm)
{
    const QModelIndex a = model.index(0, 0);
    const std::string key = text("SELECT key FROM states WHERE id = ?", {s2});
    QStringList seen;
    // The answer is set up before the click, because the click does not return until the dialog
    // has been dealt with.
    answerNextDialog(0, &seen); // Cancel
    QTest::mouseClick(button(model.index(1, 2, a)), Qt::LeftButton);
    EXPECT_TRUE(deletions.empty());
    EXPECT_TRUE(seen.contains("Delete ROI"));
    EXPECT_TRUE(seen.contains("All the ROIs assigned to this state will be deleted"));

    answerNextDialog(-1); // closed
    // Closing the box without choosing a button counts as a refusal, just like Cancel.
    delegate->deleteStateClicked(model.index(1, 2, a));
    EXPECT_TRUE(deletions.empty());

    answerNextDialog(1);
    delegate->deleteStateClicked(model.index(1, 2, a));
    ASSERT_EQ(deletions.size(), 1u);
    // The slot was given a column 2 index; what it reports is the component's column 0 index and
    // the state's row below it.
    EXPECT_EQ(deletions[0].parent, a);
    EXPECT_EQ(deletions[0].key, key);
    EXPECT_EQ(deletions[0].row, 1);
    EXPECT_EQ(model.rowCount(a), 2) << "the screen removes the row once the ROIs are gone";
}

TEST_F(RoiGroupButtonDelegateTest, LastStateCannotBeDeleted)
{
    QStringList seen;
    answerNextDialog(1, &seen);
    // B has one state, at row 0. Even with the confirming answer ready nothing is reported, since
    // this box tells the user why and does not ask.
    delegate->deleteStateClicked(model.index(0, 2, model.index(1, 0)));
    EXPECT_TRUE(deletions.empty());
    EXPECT_TRUE(seen.contains("Delete State"));
    EXPECT_TRUE(seen.contains("You cannot delete the last state in a component"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM states WHERE group_id = ?", {groupB}), 1);

    delegate->deleteStateClicked(QModelIndex()); // nothing, no box
}
