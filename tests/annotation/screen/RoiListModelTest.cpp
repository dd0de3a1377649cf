/*
 * Exercises the tree model that lists an imageset's visible components with the ROIs of one image
 * beneath them. Rows come from the store through setImage() and refresh(), and change singly as
 * ROIs or components are added and removed; names are looked up in the store when asked for, while
 * visibility lives in the model. An index carries its position in its internal id, so much of the
 * checking is about ids and persistent indexes staying right when rows move. Several tests attach
 * Qt's model tester, which aborts on a broken model contract as soon as a signal reveals it.
 */
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiListModel.h"
#include "RoiListModelTestSupport.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "tests/support/ShownToolTip.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QTreeView>

#include <memory>
#include <set>

using oxel_gui::RoiListModel;
namespace ids = oxel_gui::panelids;

namespace {

// Sets up two images and three components, of which the list shows two: "Scratches" in row 0 and
// "Dents" in row 1. The hidden one is created between them, so a row number counted over all
// components would be wrong for "Dents".
class RoiListModelTest : public PanelStoreTest
{
protected:
    void SetUp() override
    {
        PanelStoreTest::SetUp();
        image = addImage(imageset.id, "a.png");
        otherImage = addImage(imageset.id, "b.png");
        groupA = addGroup("Scratches");
        stateA = addState(groupA, "NOK", "#ff0000");
        hiddenGroup = addGroup("Hidden", true);
        // The last argument is what gives this component the image in column 1; "Scratches" goes
        // without one.
        groupB = addGroup("Dents", false, true);
        stateB = addState(groupB, "OK", "#00ff00");
    }

    // Works with an index of any of the three columns, since the key role answers the same for the
    // whole row.
    std::string keyOf(const QModelIndex& index) const
    {
        return index.data(RoiListModel::KeyRole).toString().toStdString();
    }
    std::string groupKey(int id)
    {
        return text("SELECT key FROM roi_groups WHERE id = ?", {id});
    }
    std::string roiKey(int id) { return text("SELECT key FROM rois WHERE id = ?", {id}); }

    int image = 0;
    int otherImage = 0;
    int groupA = 0;
    int stateA = 0;
    int hiddenGroup = 0;
    int groupB = 0;
    int stateB = 0;
};

} // namespace

TEST_F(RoiListModelTest, EmptyWithoutImageset)
{
    RoiListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
    const int roi = addRoi(image, groupA, stateA);
    // With no imageset set there is no component row to attach the ROI to, so reporting it gives
    // an invalid index and loading it resets nothing.
    EXPECT_FALSE(model.onNewRoiAddedToBackend(roiKey(roi)).isValid());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.onLoadRoiFromBackend(roiKey(roi));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(RoiListModelTest, HeaderTexts)
{
    RoiListModel model;
    const char* expected[] = {"Name", "Color", "Column3"};
    // Rows and columns share the same header texts. Section 3 is past the end and must give an
    // invalid value, not read beyond the table.
    for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(model.headerData(s, o, Qt::DisplayRole).toString(), expected[s]);
        EXPECT_FALSE(model.headerData(3, o, Qt::DisplayRole).isValid());
        EXPECT_FALSE(model.headerData(0, o, Qt::ToolTipRole).isValid());
    }
}

TEST_F(RoiListModelTest, ListsVisibleComponentsWithTheImagesRois)
{
    const int r1 = addRoi(image, groupA, stateA, "Roi 1");
    // A state id of 0 stands for a ROI without a state, which later must have no tip in column 1.
    const int r2 = addRoi(image, groupA, 0, "Roi 2");
    // This ROI lies on the other image and the next one in the hidden component, so neither may be
    // counted.
    addRoi(otherImage, groupA, stateA, "Roi 3");
    addRoi(image, hiddenGroup, 0, "Roi 4");

    RoiListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImage(&imageset, image);

    ASSERT_EQ(model.rowCount(), 2) << "the hidden component is not listed";
    const QModelIndex a = model.index(0, 0);
    const QModelIndex b = model.index(1, 0);
    EXPECT_EQ(keyOf(a), groupKey(groupA));
    EXPECT_EQ(keyOf(b), groupKey(groupB));
    ASSERT_EQ(model.rowCount(a), 2);
    EXPECT_EQ(model.rowCount(b), 0);
    EXPECT_EQ(keyOf(model.index(0, 0, a)), roiKey(r1));
    EXPECT_EQ(keyOf(model.index(1, 2, a)), roiKey(r2));

    // Item ids: (r << 16) + 0xFFFF for a component, (r << 16) + c for a ROI.
    EXPECT_EQ(a.internalId(), (quintptr(0) << 16) + 0xFFFF);
    // Row 1 gives 65536 + 65535 = 131071, while ROI 1 of component 0 has the id 1. The ids encode
    // positions, so they have to be rewritten whenever rows above them come or go.
    EXPECT_EQ(b.internalId(), (quintptr(1) << 16) + 0xFFFF);
    EXPECT_EQ(model.index(1, 0, a).internalId(), (quintptr(0) << 16) + 1);
    EXPECT_EQ(model.index(0, 1, a).parent(), a);
    EXPECT_FALSE(a.parent().isValid());

    // Cells of the component row.
    EXPECT_EQ(a.data(Qt::DisplayRole).toString(), "Scratches");
    EXPECT_EQ(a.data(Qt::ToolTipRole).toString(), "Scratches");
    // In a component row, column 1 shows the number of ROIs on this image and column 2 whether the
    // component is visible.
    EXPECT_EQ(model.index(0, 1).data().toString(), "2");
    EXPECT_EQ(model.index(0, 2).data().toBool(), true);
    // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128).
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), 130);
    EXPECT_FALSE(model.index(0, 0).data(Qt::TextAlignmentRole).isValid());
    EXPECT_TRUE(a.data(Qt::DecorationRole).value<QIcon>().availableSizes().size() >= 0);
    EXPECT_TRUE(a.data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.index(0, 1).data(Qt::DecorationRole).isValid()) << "no prediction tag";
    EXPECT_TRUE(model.index(1, 1).data(Qt::DecorationRole).canConvert<QImage>());
    EXPECT_FALSE(model.index(1, 1).data(Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_EQ(model.index(0, 1).data(RoiListModel::KeyRole).toString().toStdString(), groupKey(groupA));

    // Cells of a ROI row.
    const QModelIndex roi = model.index(0, 0, a);
    EXPECT_EQ(roi.data().toString(), "Roi 1");
    EXPECT_EQ(roi.data(Qt::ToolTipRole).toString(), "Roi 1");
    // In a ROI row, column 1 has no text of its own; the state's name appears just as the tip.
    EXPECT_EQ(model.index(0, 1, a).data(Qt::ToolTipRole).toString(), "NOK");
    EXPECT_FALSE(model.index(1, 1, a).data(Qt::ToolTipRole).isValid()) << "no state";
    EXPECT_FALSE(model.index(0, 1, a).data(Qt::DisplayRole).isValid());
    EXPECT_EQ(model.index(0, 2, a).data().toBool(), true);
    EXPECT_EQ(model.index(0, 1, a).data(Qt::TextAlignmentRole).toInt(), 130);

    // Flags: ROI rows are selectable, component rows are not; nothing is editable.
    EXPECT_EQ(model.flags(roi), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(a), Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

// Names of components, ROIs and states show as typed: as plain text in the
// list's plain cells, whole in the tips, whatever markup they hold.
TEST_F(RoiListModelTest, NamesShowAsTyped)
{
    const char* const names[] = {"<b>Bold</b>", "<img src='x'>cam", "a < b & c > d", "&lt;b&gt;",
                                 "<p style='white-space:pre'>x</p>"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString typed = QString::fromUtf8(name);
        // Each name gets its own image, so exactly one component has a ROI on the image shown.
        const int shown = addImage(imageset.id, std::string(name) + ".png");
        const int group = addGroup(name);
        addRoi(shown, group, addState(group, name), name);
        RoiListModel model;
        model.setImage(&imageset, shown);
        QTreeView view;
        view.setModel(&model);
        auto* cells = qobject_cast<QStyledItemDelegate*>(view.itemDelegate());
        ASSERT_NE(cells, nullptr);
        // Searched for rather than taken from a fixed row: the fixture's components and those of
        // earlier rounds are listed too, but without ROIs on this image.
        QModelIndex component;
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.rowCount(model.index(row, 0)) > 0)
                component = model.index(row, 0);
        ASSERT_TRUE(component.isValid());
        const QModelIndex roi = model.index(0, 0, component);
        for (const QModelIndex& index : {component, roi}) {
            // The delegate's text is what the cell paints, so this catches both changed and
            // escaped names.
            EXPECT_EQ(cells->displayText(index.data(), QLocale()), typed);
            EXPECT_EQ(shownToolTip(index.data(Qt::ToolTipRole).toString()), typed);
        }
        // The state has the same name, and its tip belongs to column 1 of the ROI row.
        EXPECT_EQ(shownToolTip(model.index(0, 1, component).data(Qt::ToolTipRole).toString()), typed);
    }
}

// The state picker's row cuts a long name; its tip then shows the whole name
// as typed.
TEST(SelectableStatesTip, ALongMarkupNameShowsAsTyped)
{
    const QString name = QStringLiteral("<img src='x'><b>") + QString(80, QLatin1Char('w')) + QStringLiteral("</b>");
    oxel_gui::SelectableStates row(nullptr, nullptr, nullptr, true, std::string(), std::string(), 0, name, QColor(),
                                   nullptr);
    row.resize(250, 30);
    row.show();
    // Lets pending events run, so that the row has its final width before its text is read.
    QCoreApplication::processEvents();
    // The name must really have been cut at 250 pixels, otherwise the tip check that follows would
    // prove little.
    ASSERT_NE(row.shownText(), name);
    EXPECT_EQ(shownToolTip(row.toolTip()), name);
}

TEST_F(RoiListModelTest, ImageIdZeroListsComponentsWithoutRois)
{
    addRoi(image, groupA, stateA);
    RoiListModel model;
    // Image id 0 means no image: the components are still listed, and the ROI added above must not
    // appear.
    model.setImage(&imageset, 0);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

TEST_F(RoiListModelTest, RenameElsewhereShowsWithoutACall)
{
    RoiListModel list;
    oxel_gui::RoiGroupModel states;
    list.setImage(&imageset, image);
    states.setImageset(&imageset);
    QSignalSpy listChanges(&list, &QAbstractItemModel::dataChanged);

    // The rename is made through the other panel's model. The list shows it at once without
    // emitting a change, because it reads the name from the store and keeps no copy. The reverse
    // side is that a view repaints only when something else prompts it.
    ASSERT_TRUE(states.setData(states.index(0, 0), "Cracks", oxel_gui::RoiGroupModel::NameRole));
    EXPECT_EQ(list.index(0, 0).data().toString(), "Cracks");
    EXPECT_EQ(list.index(0, 0).data(Qt::ToolTipRole).toString(), "Cracks");
    EXPECT_EQ(listChanges.count(), 0);

    // A component gone from local.db shows no name.
    execSql("DELETE FROM roi_groups WHERE id = ?", {groupA});
    EXPECT_FALSE(list.index(0, 0).data().isValid());
}

TEST_F(RoiListModelTest, NewRoisAppendAndAnswerTheirRow)
{
    RoiListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImage(&imageset, image);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    const QModelIndex first = model.onNewRoiAddedToBackend(roiKey(addRoi(image, groupA, stateA)));
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.row(), 0);
    // The answer is an index in column 1 of the new row, not in column 0.
    EXPECT_EQ(first.column(), 1);
    EXPECT_EQ(first.parent(), model.index(0, 0));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);

    model.onNewRoiAddedToBackend(roiKey(addRoi(image, groupA, stateA)));
    // The key is kept so that the same ROI can be reported a second time further down.
    const std::string third = roiKey(addRoi(image, groupA, stateA));
    const QModelIndex row2 = model.onNewRoiAddedToBackend(third);
    EXPECT_EQ(row2.row(), 2);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 3);

    // Reported twice (a refresh came first): no second row.
    EXPECT_EQ(model.onNewRoiAddedToBackend(third), row2);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 3);

    // Unplaceable: empty key, unknown key, a component the list does not show.
    EXPECT_FALSE(model.onNewRoiAddedToBackend("").isValid());
    EXPECT_FALSE(model.onNewRoiAddedToBackend("no-such-roi").isValid());
    EXPECT_FALSE(model.onNewRoiAddedToBackend(roiKey(addRoi(image, hiddenGroup, 0))).isValid());
    // Three ROIs were placed. Neither the repeated report nor the three that could not be placed
    // announced a row.
    EXPECT_EQ(inserted.count(), 3);
}

TEST_F(RoiListModelTest, RemoveRoiDeletesItAndKeepsLaterRowsAddressable)
{
    const int r1 = addRoi(image, groupA, stateA, "Roi 1");
    const int r2 = addRoi(image, groupA, stateA, "Roi 2");
    const int r3 = addRoi(image, groupA, stateA, "Roi 3");

    RoiListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    model.setImage(&imageset, image);
    // Child rows need to be expanded to have a rectangle, which the lookup by position at the end
    // relies on.
    view.expandAll();
    const QModelIndex a = model.index(0, 0);
    // A persistent index on the third ROI, taken in column 2 so that the column must survive the
    // move as well.
    QPersistentModelIndex last(model.index(2, 2, a));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // Unknown ROI or component: nothing changes.
    EXPECT_FALSE(model.removeRoi("nope", groupKey(groupA), groupA, 0).isValid());
    EXPECT_FALSE(model.removeRoi(roiKey(r2), "nope", 0, r2).isValid());
    // Both keys exist, but the ROI is not under that component. The pair has to match, or a ROI
    // would be deleted under the wrong parent.
    EXPECT_FALSE(model.removeRoi(roiKey(r2), groupKey(groupB), groupB, r2).isValid());
    EXPECT_EQ(removed.count(), 0);

    // The scene reaches the model through the QObject it was given.
    QObject* asObject = &model;
    // A sideways cast: QObject and the interface are separate bases of the model, so it is
    // resolved at run time and would give null if the model stopped deriving from the interface.
    oxel_gui::IRoiListBackend* backend = dynamic_cast<oxel_gui::IRoiListBackend*>(asObject);
    ASSERT_EQ(backend, static_cast<oxel_gui::IRoiListBackend*>(&model));
    const QModelIndex answer = backend->removeRoi(roiKey(r2), groupKey(groupA), groupA, r2);
    // As the row itself is gone, the answer is its component.
    EXPECT_EQ(answer, model.index(0, 0));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(model.rowCount(a), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE id = ?", {r2}), 0);
    // The geometry and the state link go with the ROI, and the total below shows that the other
    // two ROIs stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries WHERE roi_id = ?", {r2}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE roi_id = ?", {r2}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 2);

    // The row that moved up answers for its new position.
    ASSERT_TRUE(last.isValid());
    // It stood in row 2 with id 2. After the removal it must be row 1 with id 1; an id left at 2
    // would point past the two remaining rows.
    EXPECT_EQ(last.row(), 1);
    EXPECT_EQ(QModelIndex(last).internalId(), model.index(1, 2, a).internalId());
    EXPECT_EQ(QModelIndex(last), model.index(1, 2, a));
    EXPECT_EQ(keyOf(last), roiKey(r3));
    EXPECT_EQ(keyOf(model.index(0, 0, a)), roiKey(r1));
    // The view must find the moved row under its new index too, not under one it remembered from
    // before.
    EXPECT_EQ(view.indexAt(view.visualRect(model.index(1, 0, a)).center()), model.index(1, 0, a));
}

TEST_F(RoiListModelTest, ComponentsInsertedAndRemovedAmidPersistentRows)
{
    addRoi(image, groupA, stateA);
    const int rb = addRoi(image, groupB, stateB);
    RoiListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImage(&imageset, image);
    // Follows B's ROI while components are inserted and removed above it.
    QPersistentModelIndex roiOfB(model.index(0, 0, model.index(1, 0)));

    // A new component: only its ROIs on this image come with it.
    const int groupC = addGroup("New");
    addRoi(otherImage, groupC, 0);
    const int rc = addRoi(image, groupC, 0);
    // The key is read from the store, because the ROIs and the duplicate check go by the
    // component's identity.
    RoiGroupRecord c(groupC, groupKey(groupC), "New", imageset.id, "", "", "#000000", false, false);
    model.insertComponent(&c, 0);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(keyOf(model.index(0, 0)), c.key);
    ASSERT_EQ(model.rowCount(model.index(0, 0)), 1);
    EXPECT_EQ(keyOf(model.index(0, 0, model.index(0, 0))), roiKey(rc));
    // B moved from row 1 to row 2, so its first ROI's id changes from 65536 to 131072 and the
    // persistent index has to be updated with it.
    EXPECT_EQ(QModelIndex(roiOfB), model.index(0, 0, model.index(2, 0)));
    EXPECT_EQ(keyOf(roiOfB), roiKey(rb));
    // A component that is already listed is ignored, even when another row is asked for.
    model.insertComponent(&c, 1);
    EXPECT_EQ(model.rowCount(), 3) << "listed already";

    // Removing the first component moves B's ROI up with its component.
    model.removeComponent(model.index(0, 0));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(QModelIndex(roiOfB), model.index(0, 0, model.index(1, 0)));
    EXPECT_EQ(keyOf(roiOfB), roiKey(rb));

    // Beyond the list or invalid: nothing.
    model.removeComponent(QModelIndex());
    oxel_gui::RoiGroupModel states;
    states.setImageset(&imageset);
    // Just the row number of the index counts, whichever model it comes from. Row 1 of this list
    // is B, so B goes and A stays.
    model.removeComponent(states.index(1, 0));
    EXPECT_EQ(model.rowCount(), 1) << "an index of the other panel names the row";
    EXPECT_TRUE(model.roisOfComponent(groupKey(groupB)).empty());

    // Removing a component takes it off the list and leaves the store alone, so reading again
    // brings back A, B and the new one.
    model.refresh();
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(RoiListModelTest, EyesOfRoisAndComponents)
{
    addRoi(image, groupA, stateA);
    addRoi(image, groupA, stateA);
    RoiListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setImage(&imageset, image);
    const QModelIndex a = model.index(0, 0);
    // Records each signal with its key and flag, where true means that the whole component is now
    // hidden.
    std::vector<std::pair<std::string, bool>> hidden;
    QObject::connect(&model, &RoiListModel::signalGroupHidden,
                     [&](std::string key, bool hide) { hidden.emplace_back(key, hide); });

    // Only column 2 with the display role is written.
    EXPECT_FALSE(model.setData(model.index(0, 1, a), false, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(0, 2, a), false, Qt::ToolTipRole));

    EXPECT_TRUE(model.setData(model.index(0, 2, a), false, Qt::DisplayRole));
    ASSERT_EQ(hidden.size(), 1u);
    // The signal comes for each ROI that is switched, but its flag describes the component: with
    // the second ROI still visible it stays false.
    EXPECT_EQ(hidden[0].second, false) << "one ROI is still visible";
    EXPECT_TRUE(model.index(0, 2).data().toBool());

    EXPECT_TRUE(model.setData(model.index(1, 2, a), false, Qt::DisplayRole));
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[1].first, groupKey(groupA));
    EXPECT_EQ(hidden[1].second, true);
    EXPECT_FALSE(model.index(0, 2).data().toBool()) << "the component's eye closes";

    // Showing one ROI is enough to open the component's eye again.
    EXPECT_TRUE(model.setData(model.index(0, 2, a), true, Qt::DisplayRole));
    EXPECT_EQ(hidden[2].second, false);
    EXPECT_TRUE(model.index(0, 2).data().toBool());

    // A component's eye sets all its ROIs and emits nothing.
    EXPECT_TRUE(model.setData(model.index(0, 2), false, Qt::DisplayRole));
    EXPECT_EQ(hidden.size(), 3u);
    EXPECT_FALSE(model.index(0, 2, a).data().toBool());
    EXPECT_FALSE(model.index(1, 2, a).data().toBool());
    // The records handed out by the model must carry the new state too, not just the cells.
    for (RoiRecord* roi : model.roisOfComponent(groupKey(groupA)))
        EXPECT_FALSE(roi->visible);

    // Visibility is not stored: reading the list again makes everything visible.
    model.refresh();
    EXPECT_TRUE(model.index(0, 2).data().toBool());
    EXPECT_TRUE(model.index(1, 2, model.index(0, 0)).data().toBool());

    model.showAnnotationButtonsClicked(false);
    // Walks every component and ROI. "Dents" has no ROIs here, so its eye cannot follow from
    // theirs and has to be closed by itself.
    for (int r = 0; r < model.rowCount(); ++r) {
        EXPECT_FALSE(model.index(r, 2).data().toBool());
        const QModelIndex parent = model.index(r, 0);
        for (int c = 0; c < model.rowCount(parent); ++c)
            EXPECT_FALSE(model.index(c, 2, parent).data().toBool());
    }
    model.showAnnotationButtonsClicked(true);
    EXPECT_TRUE(model.index(1, 2, model.index(0, 0)).data().toBool());
}

TEST_F(RoiListModelTest, LookupsByKey)
{
    const int r1 = addRoi(image, groupA, stateA);
    RoiListModel model;
    model.setImage(&imageset, image);
    const QModelIndex found = model.roiIndex(groupKey(groupA), roiKey(r1));
    // Lookups answer in column 1, the same column as for a newly added ROI.
    EXPECT_EQ(found, model.index(0, 1, model.index(0, 0)));
    EXPECT_EQ(model.indexOfRoi(groupKey(groupA), roiKey(r1)), found);
    // The ROI exists but under another component, so the pair finds nothing.
    EXPECT_FALSE(model.roiIndex(groupKey(groupB), roiKey(r1)).isValid());
    EXPECT_FALSE(model.roiIndex("nope", roiKey(r1)).isValid());
    EXPECT_EQ(model.roisOfComponent(groupKey(groupA)).size(), 1u);
    EXPECT_TRUE(model.roisOfComponent("").empty());
    EXPECT_TRUE(model.roisOfComponent("nope").empty());
}

// More ROIs of one component on one image than 16 bits of position can
// hold: every row still has an id of its own.
TEST_F(RoiListModelTest, MoreRowsThanSixteenBitsOfPosition)
{
    // 65538 rows, two more than 16 bits can number, which gives positions 0 to 65537.
    const int total = 0x10000 + 2;
    {
        // One transaction around the inserts: SQLite would otherwise commit each of them
        // separately, which is far slower.
        LocalTransaction tx;
        SQLite::Statement st(localDatabase(),
                             "INSERT INTO rois (key, name, image_id, roi_group_id, is_locked) "
                             "VALUES (?, 'Roi', ?, ?, 0)");
        for (int i = 0; i < total; ++i) {
            st.bind(1, "k" + std::to_string(i));
            st.bind(2, image);
            // Component B is in row 1, so the upper part of the ids is not zero. With the plain
            // formula, position 0xFFFF would get 65536 + 65535 = 131071, B's own id, and position
            // 0x10000 would get 131072, which belongs to component row 2.
            st.bind(3, groupB);
            st.exec();
            // A statement has to be reset before new values can be bound for the next row.
            st.reset();
        }
        tx.commit();
    }
    RoiListModel model;
    model.setImage(&imageset, image);
    const QModelIndex b = model.index(1, 0);
    ASSERT_EQ(model.rowCount(b), total);

    // Starts with the ids of both components, so a ROI that takes one of those is noticed as well.
    std::set<quintptr> seen{model.index(0, 0).internalId(), b.internalId()};
    for (int c = 0; c < total; ++c) {
        const QModelIndex roi = model.index(c, 0, b);
        ASSERT_TRUE(roi.isValid());
        // insert() reports false for an id seen before. The assertion stops at the first clash
        // instead of printing thousands.
        ASSERT_TRUE(seen.insert(roi.internalId()).second) << "id of row " << c << " collides";
        ASSERT_EQ(roi.parent(), b);
    }
    // 0xFFFE is the last position the plain formula can hold, giving 131070; the rows after it
    // need ids of another form.
    EXPECT_EQ(model.index(0xFFFE, 0, b).internalId(), (quintptr(1) << 16) + 0xFFFE);
    EXPECT_EQ(keyOf(model.index(0xFFFF, 0, b)), "k65535");
    EXPECT_EQ(keyOf(model.index(total - 1, 0, b)), "k" + std::to_string(total - 1));
    // The helpers must understand those other ids too: the parent is still row 1, and the ROI at
    // 0xFFFF is not taken for a component.
    EXPECT_EQ(ids::parentRowOf(model.index(0x10000, 0, b).internalId()), 1);
    EXPECT_FALSE(ids::isComponentId(model.index(0xFFFF, 0, b).internalId()));
}
