/*
 * Tests the two-level tree model that lists the components of an image set with their states below
 * them. Edits made through the model are compared with the rows in the store, and a model tester
 * checks after each change signal that indexes, parents and row counts still agree. Several tests
 * attach a tree view, because persistent indexes and open editors show whether row changes were
 * announced correctly. The model keeps its own list: a row deleted behind its back stays listed
 * until the model removes it or loads the image set again.
 */
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiListModel.h"
#include "RoiListModelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeView>

using oxel_gui::RoiGroupModel;

namespace {

// The helpers keyOf and nameOf ask the model, while stateKey asks the store, so comparing the two
// shows whether a model row stands for the right record.
class RoiGroupModelTest : public PanelStoreTest
{
protected:
    std::string keyOf(const QModelIndex& index) const
    {
        return index.data(RoiGroupModel::KeyRole).toString().toStdString();
    }
    QString nameOf(const QModelIndex& index) const
    {
        return index.data(RoiGroupModel::NameRole).toString();
    }
    std::string stateKey(int id) { return text("SELECT key FROM states WHERE id = ?", {id}); }
};

} // namespace

TEST_F(RoiGroupModelTest, EmptyWithoutImageset)
{
    addGroup("Part");
    RoiGroupModel model;
    // In Fatal mode an inconsistency ends the test program at once, so the tester needs no check
    // of its own. It must be created before the changes it is to watch.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
    // The store does hold a component, but without an image set the model has nowhere to add one
    // and gives null.
    EXPECT_EQ(model.addComponent("Part"), nullptr);
    EXPECT_EQ(model.newStateName(), "State");
    model.setImageset(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    // The titles do not depend on the orientation, as this vertical request shows.
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "Color");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Column3");
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
}

TEST_F(RoiGroupModelTest, RolesAndItemIds)
{
    const int part = addGroup("Part", false, false, "#aabbcc");
    addGroup("Gone", true);
    const int nok = addState(part, "NOK", "#ff0000");
    const int ok = addState(part, "OK", "#00ff00");
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImageset(&imageset);

    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex c = model.index(0, 0);
    ASSERT_EQ(model.rowCount(c), 2);
    const QModelIndex s = model.index(1, 0, c);
    // A QModelIndex carries just a row, a column and this id, so the id has to tell the two levels
    // apart and let parent() find a state's component. 0xFFFF marks a component.
    EXPECT_EQ(c.internalId(), quintptr(0xFFFF));
    EXPECT_EQ(s.internalId(), quintptr(1));
    EXPECT_EQ(s.parent(), c);

    // Qt::UserRole is 256, so the roles run from there without a gap. The table below uses the
    // bare numbers, and these checks tie them to their names.
    EXPECT_EQ(RoiGroupModel::KeyRole, 256);
    EXPECT_EQ(RoiGroupModel::ColorRole, 257);
    EXPECT_EQ(RoiGroupModel::ComponentIdRole, 258);
    EXPECT_EQ(RoiGroupModel::StateIdRole, 259);
    EXPECT_EQ(RoiGroupModel::NameRole, 260);
    // Both models use the same number for the key, so code can ask an index for its key without
    // knowing which of the two it came from.
    EXPECT_EQ(oxel_gui::RoiListModel::KeyRole, 256);

    struct Case {
        QModelIndex index;
        int role;
        QVariant expected;
    };
    // An empty QVariant means that the role has no answer in that cell. Colours come from column 1
    // alone, a component id belongs to component rows and a state id to state rows, while key and
    // name also answer outside column 0.
    const Case cases[] = {
        {c, Qt::ToolTipRole, "Part"},
        {model.index(0, 1), Qt::ToolTipRole, QVariant()},
        {model.index(0, 2), 256, QString::fromStdString(text("SELECT key FROM roi_groups WHERE id = ?", {part}))},
        {model.index(0, 1), 257, "#aabbcc"},
        {c, 257, QVariant()},
        {model.index(0, 2), 258, part},
        {c, 259, QVariant()},
        {model.index(0, 1), 260, "Part"},
        {s, Qt::ToolTipRole, "OK"},
        {model.index(1, 2, c), 256, QString::fromStdString(stateKey(ok))},
        {model.index(0, 1, c), 257, "#ff0000"},
        {model.index(0, 0, c), 257, QVariant()},
        {model.index(0, 2, c), 258, QVariant()},
        {model.index(0, 2, c), 259, nok},
        {model.index(0, 1, c), 260, "NOK"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.index.data(k.role), k.expected)
            << "row " << k.index.row() << " column " << k.index.column() << " role " << k.role;
    // The text is given through NameRole, so a plain delegate, which draws DisplayRole, would show
    // empty cells.
    for (int col = 0; col < 3; ++col) {
        EXPECT_FALSE(model.index(0, col).data(Qt::DisplayRole).isValid());
        EXPECT_FALSE(model.index(0, col, c).data(Qt::DisplayRole).isValid());
    }
    // ItemIsEditable is missing, so the view's usual edit triggers, such as a double click, start
    // no editor.
    EXPECT_EQ(model.flags(s), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(c), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

TEST_F(RoiGroupModelTest, UniqueComponentNames)
{
    addGroup("Part");
    addGroup("Part2");
    addGroup("Hidden", true);
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImageset(&imageset);

    struct Case {
        const char* asked;
        const char* stored;
    };
    const Case cases[] = {
        {"Part", "Part3"},   // Part and Part2 taken
        {"Part", "Part4"},   // and now Part3
        {"part", "part"},    // case counts
        {"Screw", "Screw"},  // free
        {"Screw", "Screw2"}, // numbers start at 2
    };
    for (const Case& k : cases) {
        // The record holds the name after it was made unique, which can differ from the one asked
        // for; a caller has to read it back from here.
        RoiGroupRecord* added = model.addComponent(k.asked);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->name, k.stored) << k.asked;
        EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = ?", {added->key}), k.stored);
        // A new component goes to the end of the list, so the last row is the one just added.
        EXPECT_EQ(nameOf(model.index(model.rowCount() - 1, 0)).toStdString(), k.stored);
        EXPECT_TRUE(QRegularExpression("^#[0-9a-f]{6}$")
                        .match(QString::fromStdString(added->parent_color))
                        .hasMatch())
            << added->parent_color;
        EXPECT_EQ(text("SELECT parent_color FROM roi_groups WHERE key = ?", {added->key}),
                  added->parent_color);
        // Adding a component does not add a first state; that takes a separate insertRows call.
        EXPECT_EQ(model.rowCount(model.index(model.rowCount() - 1, 0)), 0);
    }
    // The name of a hidden component is the store's to adjust.
    RoiGroupRecord* hidden = model.addComponent("Hidden");
    // The model does not list hidden components, so it finds the name free and passes it on as it
    // is. The store then makes it unique in its own style, with a number in brackets, and the
    // record shows the result.
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->name, "Hidden (1)");

    EXPECT_TRUE(model.isComponentNameFree("Other"));
    EXPECT_FALSE(model.isComponentNameFree("Part3"));

    // Renaming: the component itself counts as taken.
    const QModelIndex first = model.index(0, 0);
    // Part to Part4 are taken at this point, the first by the row being renamed, so the name
    // becomes Part5. A caller that wants an unchanged name left alone has to skip the call.
    ASSERT_TRUE(model.setData(first, "Part", RoiGroupModel::NameRole));
    EXPECT_EQ(nameOf(first), "Part5");
    // A name can be set through column 2 as well as column 0, unlike a colour, which needs column
    // 1.
    ASSERT_TRUE(model.setData(model.index(0, 2), "Bolt", RoiGroupModel::NameRole));
    EXPECT_EQ(nameOf(first), "Bolt");
    EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = ?", {keyOf(first)}), "Bolt");
}

TEST_F(RoiGroupModelTest, UniqueStateNames)
{
    const int part = addGroup("Part");
    const int hidden = addGroup("Hidden", true);
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImageset(&imageset);
    const QModelIndex c = model.index(0, 0);
    const std::string key = keyOf(c);

    // Each insert asks at row = the current state count.
    auto insert = [&] { return model.insertRows(model.rowCount(c), 1, c); };
    struct Case {
        const char* base; // empty: keep the last base name
        const char* stored;
    };
    const Case cases[] = {
        {"", "State"},        // first state: the new-state name
        {"", "State2"},       // row 1: State taken, tries State2
        {"", "State3"},       // row 2: State taken, then State3
        {"Scratch", "Scratch"},
        {"Scratch", "Scratch5"}, // row 4: numbers start at row + 1
    };
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (const Case& k : cases) {
        // The base name stays set between inserts, so the cases with an empty base go on using the
        // last one.
        if (*k.base)
            model.setNewStateName(k.base);
        ASSERT_TRUE(insert());
        const QModelIndex last = model.index(model.rowCount(c) - 1, 0, c);
        EXPECT_EQ(nameOf(last).toStdString(), k.stored);
        EXPECT_FALSE(keyOf(last).empty());
        EXPECT_EQ(text("SELECT name FROM states WHERE key = ?", {keyOf(last)}), k.stored);
        EXPECT_EQ(count("SELECT group_id FROM states WHERE key = ?", {keyOf(last)}), part);
        EXPECT_TRUE(QRegularExpression("^#[0-9a-f]{6}$")
                        .match(model.index(last.row(), 1, c).data(RoiGroupModel::ColorRole).toString())
                        .hasMatch());
    }
    EXPECT_EQ(inserted.count(), 5);
    // Making a name unique does not alter the base: the last row was stored as Scratch5, yet the
    // next insert starts from Scratch again.
    EXPECT_EQ(model.newStateName(), "Scratch");

    EXPECT_TRUE(model.isStateNameFree("Other", key));
    EXPECT_FALSE(model.isStateNameFree("State2", key));
    // A hidden or unknown component also gives false, so false does not prove that a state has
    // this name.
    EXPECT_FALSE(model.isStateNameFree("Other", text("SELECT key FROM roi_groups WHERE id = ?", {hidden})));
    EXPECT_FALSE(model.isStateNameFree("Other", "nope"));

    // Renaming a state to its own name appends from 1.
    const QModelIndex s0 = model.index(0, 0, c);
    ASSERT_TRUE(model.setData(s0, "State", RoiGroupModel::NameRole));
    EXPECT_EQ(nameOf(s0), "State1");
    // Scratch belongs to row 3, and the first number tried is 1, so the result is Scratch1 even
    // though Scratch5 exists. An insert would have started from its row number plus one.
    ASSERT_TRUE(model.setData(s0, "Scratch", RoiGroupModel::NameRole));
    EXPECT_EQ(nameOf(s0), "Scratch1");
    EXPECT_EQ(text("SELECT name FROM states WHERE key = ?", {keyOf(s0)}), "Scratch1");

    // Not below a component: nothing.
    EXPECT_FALSE(model.insertRows(0, 1, QModelIndex()));
    EXPECT_FALSE(model.insertRows(0, 1, s0));
}

TEST_F(RoiGroupModelTest, FailedInsertLeavesTheRowsAsTheyWere)
{
    const int part = addGroup("Part");
    addState(part, "OK");
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    model.setImageset(&imageset);
    view.expandAll();
    const QModelIndex c = model.index(0, 0);
    QSignalSpy about(&model, &QAbstractItemModel::rowsAboutToBeInserted);

    // The trigger makes SQLite reject the insert with an error, which stands in for a failing
    // store.
    execSql("CREATE TRIGGER refuse BEFORE INSERT ON states BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(model.insertRows(1, 1, c));
    // The row has to be stored before the model announces it. Once beginInsertRows has run, Qt has
    // no way to take the announcement back, and the view would count a row that does not exist.
    EXPECT_EQ(about.count(), 0);
    EXPECT_EQ(model.rowCount(c), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 1);

    execSql("DROP TRIGGER refuse");
    // The same call now works, so the failure left nothing behind that blocks a later insert.
    EXPECT_TRUE(model.insertRows(1, 1, c));
    EXPECT_EQ(model.rowCount(c), 2);
    EXPECT_EQ(about.count(), 1);
}

TEST_F(RoiGroupModelTest, RemovingStatesDeletesThemWithTheirLinks)
{
    const int part = addGroup("Part");
    const int s0 = addState(part, "A");
    const int s1 = addState(part, "B");
    const int s2 = addState(part, "C");
    const int image = addImage(imageset.id);
    const int roi = addRoi(image, part, s0);
    // This second ROI hangs on state B, so a delete that took away more links than those of A
    // would show up below.
    addRoi(image, part, s1);
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    model.setImageset(&imageset);
    view.expandAll();
    const QModelIndex c = model.index(0, 0);
    // A persistent index follows its row through announced changes: C starts at row 2 and has to
    // end at row 1 once row 0 is gone.
    QPersistentModelIndex last(model.index(2, 2, c));
    view.openPersistentEditor(last);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    ASSERT_TRUE(model.removeRows(0, 1, c));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(model.rowCount(c), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states WHERE id = ?", {s0}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE state_id = ?", {s0}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE id = ?", {roi}), 1) << "ROIs are the worker's";
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE state_id = ?", {s1}), 1);
    EXPECT_EQ(last.row(), 1);
    // The index must match a freshly made one in full, id included, or the view could not find the
    // widget it keeps for that row.
    EXPECT_EQ(QModelIndex(last), model.index(1, 2, c));
    EXPECT_EQ(keyOf(last), stateKey(s2));
    EXPECT_NE(view.indexWidget(model.index(1, 2, c)), nullptr) << "the editor moved with its row";

    // A state already gone from local.db only leaves the list.
    execSql("DELETE FROM states WHERE id = ?", {s2});
    // The delete finds no row in the store, and that still counts as success; refusing would leave
    // a dead row in the list for good.
    EXPECT_TRUE(model.removeRows(1, 1, c));
    EXPECT_EQ(model.rowCount(c), 1);
    EXPECT_EQ(keyOf(model.index(0, 0, c)), stateKey(s1));

    // A row past the end and a missing parent are both refused, and the list keeps its single
    // state.
    EXPECT_FALSE(model.removeRows(5, 1, c));
    EXPECT_FALSE(model.removeRows(0, 1, QModelIndex()));
    EXPECT_EQ(model.rowCount(c), 1);
}

TEST_F(RoiGroupModelTest, RemovingAComponentKeepsLaterRowsAddressable)
{
    const int a = addGroup("A");
    addState(a, "a1");
    const int b = addGroup("B");
    addState(b, "b1");
    const int b2 = addState(b, "b2");
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    model.setImageset(&imageset);
    view.expandAll();
    // The state b2 sits below row 1, and removing A moves its component to row 0. An index that
    // relied on the old component row would then lead nowhere.
    QPersistentModelIndex stateOfB(model.index(1, 2, model.index(1, 0)));
    view.openPersistentEditor(stateOfB);

    // An invalid index is ignored: both components are still there for the next call.
    model.removeComponent(QModelIndex());
    model.removeComponent(model.index(0, 0).sibling(0, 0));
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex bRow = model.index(0, 0);
    EXPECT_EQ(nameOf(bRow), "B");
    EXPECT_EQ(QModelIndex(stateOfB), model.index(1, 2, bRow));
    EXPECT_EQ(keyOf(stateOfB), stateKey(b2));
    EXPECT_NE(view.indexWidget(model.index(1, 2, bRow)), nullptr);
    // The view keeps the expanded state by index as well, so this too would be lost if the model
    // were reset instead of announcing one removed row.
    EXPECT_TRUE(view.isExpanded(bRow));
    EXPECT_FALSE(model.isComponentNameFree("B"));
    EXPECT_TRUE(model.isComponentNameFree("A"));

    // The removed component's key has no states any more.
    EXPECT_FALSE(model.isStateNameFree("x", text("SELECT key FROM roi_groups WHERE id = ?", {a})));
}

TEST_F(RoiGroupModelTest, ColoursOnlyInColumnOne)
{
    const int part = addGroup("Part", false, false, "#010101");
    const int st = addState(part, "OK", "#020202");
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImageset(&imageset);
    const QModelIndex c = model.index(0, 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Refused changes must also stay silent, since dataChanged would make views repaint for
    // nothing; the count of 0 below covers all of these calls.
    EXPECT_FALSE(model.setData(model.index(0, 0), "#ffffff", RoiGroupModel::ColorRole));
    EXPECT_FALSE(model.setData(model.index(0, 2, c), "#ffffff", RoiGroupModel::ColorRole));
    EXPECT_FALSE(model.setData(model.index(0, 1), "x", Qt::DisplayRole));
    EXPECT_EQ(changed.count(), 0);

    ASSERT_TRUE(model.setData(model.index(0, 1), "#123456", RoiGroupModel::ColorRole));
    ASSERT_EQ(changed.count(), 1);
    // The signal names the one role that changed, so a listener can tell a new colour, 257, from a
    // new name, 260.
    EXPECT_EQ(changed[0][2].value<QVector<int>>(), QVector<int>{257});
    EXPECT_EQ(text("SELECT parent_color FROM roi_groups WHERE id = ?", {part}), "#123456");
    EXPECT_EQ(model.index(0, 1).data(RoiGroupModel::ColorRole).toString(), "#123456");

    ASSERT_TRUE(model.setData(model.index(0, 1, c), "#abcdef", RoiGroupModel::ColorRole));
    EXPECT_EQ(text("SELECT state_color FROM states WHERE id = ?", {st}), "#abcdef");

    ASSERT_TRUE(model.setData(model.index(0, 0, c), "Fine", RoiGroupModel::NameRole));
    EXPECT_EQ(changed.back()[2].value<QVector<int>>(), QVector<int>{260});

    // A row gone from local.db takes no change and shows none.
    execSql("DELETE FROM states WHERE id = ?", {st});
    // The update touches no row in the store, so setData reports failure and the model keeps
    // showing the old colour, not one that was never saved.
    EXPECT_FALSE(model.setData(model.index(0, 1, c), "#000000", RoiGroupModel::ColorRole));
    EXPECT_EQ(model.index(0, 1, c).data(RoiGroupModel::ColorRole).toString(), "#abcdef");
}

// Mixes adds and removals so that rows shift several times between calls. The numbers at the end
// hold only if each call reaches the component that is at that row at that moment.
TEST_F(RoiGroupModelTest, AddsAndRemovalsInSequence)
{
    RoiGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    model.setImageset(&imageset);
    // Three components with three states each make nine stored states.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(model.addComponent("Part"), nullptr);
        const QModelIndex c = model.index(i, 0);
        for (int s = 0; s < 3; ++s)
            ASSERT_TRUE(model.insertRows(model.rowCount(c), 1, c));
    }
    view.expandAll();
    model.removeRows(1, 1, model.index(1, 0));
    // The second component has two states left. They stay in the store when it leaves the list.
    model.removeComponent(model.index(1, 0));
    // Row 1 is now the component added third, which drops from three states to two.
    model.removeRows(2, 1, model.index(1, 0));
    ASSERT_NE(model.addComponent("Part"), nullptr);
    model.removeComponent(model.index(0, 0));
    EXPECT_EQ(model.rowCount(), 2);
    // What is left is the third component with its two states, followed by the newly added one
    // without any.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 2);
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
    // Nine states less the two removed through removeRows make 7; removing a component from the
    // list deleted none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 7) << "component rows are the worker's to delete";

    model.setImageset(&imageset);
    // Loading again brings back the two removed components, as their rows are still stored: three
    // from the loop and one added later make 4. A reload before those rows are deleted therefore
    // undoes the removal on screen.
    EXPECT_EQ(model.rowCount(), 4);
}
