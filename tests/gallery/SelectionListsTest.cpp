/*
 * Checks the gallery's checkbox lists and the export and extraction pages built on them. The plain
 * tests fill a list by hand with addItem, tick rows, then compare the checked names or ids with
 * what is expected, and count signals with QSignalSpy. The ComponentPages tests first write
 * imagesets, groups and ROIs to the store and let loadImageset build the rows, so the records must
 * exist before that call. Ticks made by click() stand for the user and are expected to signal.
 */
#include "gallery/ComponentSelectionSteps.h"
#include "gallery/wxRoiGroupLists.h"
#include "tests/gallery/GalleryTestSupport.h"
#include "widgets/wxCheckBox.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace oxel_gui;

namespace {

// The names top to bottom as the layout shows them.
QStringList shownOrder(QWidget* list)
{
    // Reads the layout rather than items(), so a sort that left the widgets in place would show up
    // here. Layout entries that are not extraction rows, such as spacers, fail the cast and are
    // skipped.
    QStringList names;
    auto* layout = qobject_cast<QVBoxLayout*>(list->layout());
    for (int i = 0; i < layout->count(); ++i)
        if (auto* row = qobject_cast<wxRoiGroupExtractItem*>(layout->itemAt(i)->widget()))
            names << row->itemName();
    return names;
}

} // namespace

TEST(SelectionLists, EmptyListsAnswerNothing)
{
    wxRoiGroupExtractList extract;
    wxRoiGroupExportList exportList;
    wxRoiStateSelectionList states;
    EXPECT_FALSE(extract.isAnyItemChecked());
    EXPECT_TRUE(extract.checkedIds().empty());
    EXPECT_EQ(extract.checkedNames(), "");
    EXPECT_EQ(exportList.checkedNames(), "");
    EXPECT_EQ(states.selectedId(), -1);
}

// Compared as text, 7 and 5 would both come before 12 in the descending order; as numbers, 12
// leads.
TEST(SelectionLists, SortFollowsNumbersAndTheCheckedNamesFollowTheSort)
{
    wxRoiGroupExtractList list;
    list.addItem("five", 5);
    list.addItem("twelve", 12);
    list.addItem("seven", 7);
    for (wxRoiGroupExtractItem* row : list.items())
        row->setChecked(true);
    list.sortItems(true);
    EXPECT_EQ(shownOrder(&list), QStringList({"twelve", "seven", "five"}));
    // The names run opposite to the rows on screen: twelve, seven, five from the top is answered
    // as five first. Each name ends with "|", the last one too.
    EXPECT_EQ(list.checkedNames(), "five|seven|twelve|");
    list.sortItems(false);
    EXPECT_EQ(shownOrder(&list), QStringList({"five", "seven", "twelve"}));
    EXPECT_EQ(list.checkedNames(), "twelve|seven|five|");
}

TEST(SelectionLists, ExportRowsWithoutRoisCannotBeChecked)
{
    wxRoiGroupExportList list;
    QSignalSpy any(&list, &wxRoiGroupExportList::anyCheckboxSelected);
    list.addItem("A", 3);
    list.addItem("Empty", 0);
    list.addItem("C", 1);
    EXPECT_FALSE(list.items().at(1)->isEnabled());
    for (wxRoiGroupExportItem* row : list.items())
        row->checkBox()->click();
    EXPECT_EQ(list.checkedNames(), "A|C|");
    // Three clicks, two signals: click() does nothing on a disabled button, and the row with 0
    // ROIs is disabled.
    EXPECT_EQ(any.count(), 2);
    EXPECT_TRUE(any.last().at(0).toBool());
    // Setting checks by program says nothing.
    list.setAllItemsChecked(false);
    EXPECT_EQ(any.count(), 2);
    EXPECT_FALSE(list.isAnyItemChecked());
}

TEST(SelectionLists, StateListKeepsExactlyOne)
{
    wxRoiStateSelectionList list;
    QSignalSpy any(&list, &wxRoiStateSelectionList::anyCheckboxSelected);
    list.addItem("OK", 11);
    list.addItem("NG", 12);
    list.items().at(0)->checkBox()->click();
    list.items().at(1)->checkBox()->click();
    EXPECT_EQ(list.selectedId(), 12);
    EXPECT_FALSE(list.items().at(0)->isChecked());
    list.items().at(1)->checkBox()->click();  // clicking the checked row keeps it
    EXPECT_EQ(list.selectedId(), 12);
    // One signal per click: unticking the first row as the second is chosen adds none, and the
    // click on the checked row still counts.
    ASSERT_EQ(any.count(), 3);
    EXPECT_TRUE(any.last().at(0).toBool());
}

TEST(SelectionLists, RoiRowsReportTheirIdAndStartChecked)
{
    wxRoiGroupExtractList list;
    QSignalSpy roi(&list, &wxRoiGroupExtractList::roiSelected);
    QSignalSpy any(&list, &wxRoiGroupExtractList::anyCheckboxSelected);
    list.addItem("Roi 1", 41, QStringLiteral("OK"), true);
    list.addItem("Roi 2", 41, QStringLiteral("NG"), false);
    EXPECT_EQ(any.count(), 0);
    // Both rows carry id 41 and only the first is checked, yet the entry for 41 reads true.
    EXPECT_EQ(list.checkStates().at(41), true);
    list.items().at(1)->checkBox()->click();
    ASSERT_EQ(roi.count(), 1);
    EXPECT_EQ(roi.at(0).at(0).toInt(), 41);
    EXPECT_TRUE(roi.at(0).at(1).toBool());
    // An id is listed once per checked row, so a shared id repeats.
    EXPECT_EQ(list.checkedIds(), std::vector<int>({41, 41}));
}

// Adds nothing to the store fixture; it only gives the page tests a suite name of their own.
class ComponentPages : public GalleryStoreTest
{
};

TEST_F(ComponentPages, ExportPageListsVisibleGroupsWithTheirRois)
{
    const ImagesetRecord set = imageset("Parts");
    const int image = addImage(set);
    const int screw = addGroup(set.id, "Screw");
    addGroup(set.id, "Hidden", true);
    addGroup(set.id, "Empty");
    const int nut = addGroup(set.id, "Nut");
    addRoi(image, screw, addState(screw, "OK"));
    addRoi(image, screw, addState(screw, "NG"));
    addRoi(image, nut, addState(nut, "OK"));

    ExportComponentSelectionStep page(nullptr);
    QSignalSpy any(&page, &ExportComponentSelectionStep::anyRoiGroupSelected);
    page.loadImageset(set.key);
    EXPECT_EQ(page.nameLabel()->text(), QStringLiteral("Parts"));
    ASSERT_EQ(page.list()->items().size(), 3);
    // Screw's two ROIs have different states, OK and NG, and count together for the group.
    EXPECT_EQ(page.list()->items().at(0)->itemNumber(), 2);
    EXPECT_FALSE(page.list()->items().at(1)->isEnabled());
    page.show();
    ASSERT_EQ(any.count(), 1);
    EXPECT_FALSE(any.last().at(0).toBool());
    page.list()->items().at(0)->checkBox()->click();
    page.list()->items().at(2)->checkBox()->click();
    EXPECT_EQ(page.checkedGroupNames(), "Screw|Nut|");
    // A second imageset replaces the rows and drops the ticks.
    const ImagesetRecord other = imageset("Other");
    page.loadImageset(other.key);
    EXPECT_TRUE(page.list()->items().isEmpty());
    EXPECT_EQ(page.checkedGroupNames(), "");
}

TEST_F(ComponentPages, ExtractPageHeaderSelectsAll)
{
    const ImagesetRecord set = imageset("Parts");
    const int image = addImage(set);
    const int screw = addGroup(set.id, "Screw");
    addGroup(set.id, "Empty");
    addRoi(image, screw, addState(screw, "OK"));
    ExtractComponentSelectionStep page(nullptr);
    QSignalSpy any(&page, &ExtractComponentSelectionStep::anyRoiGroupSelected);
    page.loadImageset(set.key);
    EXPECT_EQ(page.imagesetName(), "Parts");
    page.header()->selectAllBox()->click();
    // Unlike on the export page, a group without ROIs can be ticked here.
    EXPECT_EQ(page.checkedGroupNames(), "Screw|Empty|");
    ASSERT_GE(any.count(), 1);
    EXPECT_TRUE(any.last().at(0).toBool());
    page.header()->selectAllBox()->click();
    EXPECT_EQ(page.checkedGroupNames(), "");
    EXPECT_FALSE(any.last().at(0).toBool());
}
