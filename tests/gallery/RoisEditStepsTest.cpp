/*
 * Tests the three steps of editing ROIs: ticking groups, ticking ROIs of those groups, and
 * choosing one state. The first and third steps load an imageset by its key, the second takes
 * group ids such as checkedGroupIds() of the first returns. The fixture's group names differ only
 * in case or by an added word, so a loose comparison would pick the wrong rows. Ticks are set by
 * clicking the check boxes, which also exercises the signals.
 */
#include "tests/gallery/GalleryTestSupport.h"

#include "gallery/RoisEditSteps.h"
#include "gallery/wxRoiGroupLists.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"

#include <QLabel>
#include <QSignalSpy>

using namespace oxel_gui;

// Groups Scratch (Deep, Shallow), "Scratch large" (Deep), scratch (Deep) and
// a hidden Empty without ROIs. ROIs: Scratch/Deep, Scratch/Shallow, a
// Scratch ROI without state, "Scratch large"/Deep and scratch/Deep.
class RoisEdit : public GalleryStoreTest
{
protected:
    void SetUp() override
    {
        // The override replaces the base set-up, so it has to call it, and before the first helper
        // that writes to the store.
        GalleryStoreTest::SetUp();
        set = imageset("Parts");
        const int image = addImage(set, "a.png");
        scratch = addGroup(set.id, "Scratch");
        large = addGroup(set.id, "Scratch large");
        lower = addGroup(set.id, "scratch");
        // Created last and expected last in step one, although its name would sort first: that
        // list follows creation, not the alphabet. Being hidden does not keep the group out of it.
        empty = addGroup(set.id, "Empty", true);
        deep = addState(scratch, "Deep");
        shallow = addState(scratch, "Shallow");
        largeDeep = addState(large, "Deep");
        lowerDeep = addState(lower, "Deep");
        rDeep = addRoi(image, scratch, deep);
        rShallow = addRoi(image, scratch, shallow);
        rNone = addRoi(image, scratch);
        rLarge = addRoi(image, large, largeDeep);
        rLower = addRoi(image, lower, lowerDeep);
    }

    // Gives the ids in row order. items() holds just the rows the current filter lets through, so
    // one comparison checks both the selection and its order.
    std::vector<int> listedIds(const wxRoiGroupExtractList* list)
    {
        std::vector<int> ids;
        for (const wxRoiGroupExtractItem* row : list->items())
            ids.push_back(row->itemId());
        return ids;
    }
    void choose(RoisEditStepTwo& step, const QString& filter)
    {
        // Looks the entry up by its data. An unknown text gives -1, which the assertion stops
        // before it becomes the current index.
        const int index = step.stateFilter()->findData(filter);
        ASSERT_GE(index, 0) << filter.toStdString();
        step.stateFilter()->setCurrentIndex(index);
    }
    wxRoiGroupExtractItem* rowOf(const wxRoiGroupExtractList* list, int id)
    {
        for (wxRoiGroupExtractItem* row : list->items())
            if (row->itemId() == id)
                return row;
        // Callers use the result without a null check, so ask only for a row the current filter
        // shows.
        return nullptr;
    }

    ImagesetRecord set;
    int scratch = 0, large = 0, lower = 0, empty = 0;
    int deep = 0, shallow = 0, largeDeep = 0, lowerDeep = 0;
    int rDeep = 0, rShallow = 0, rNone = 0, rLarge = 0, rLower = 0;
};

TEST_F(RoisEdit, StepOneListsEveryGroupWithItsRoiCount)
{
    RoisEditStepOne step(nullptr);
    step.loadImageset(set.key);
    EXPECT_EQ(step.nameLabel()->text(), QStringLiteral("Parts"));
    ASSERT_EQ(step.list()->items().size(), 4);
    const std::vector<std::pair<QString, int>> expected{
        {"Scratch", 3}, {"Scratch large", 1}, {"scratch", 1}, {"Empty", 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(step.list()->items()[i]->itemName(), expected[i].first);
        EXPECT_EQ(step.list()->items()[i]->itemNumber(), expected[i].second);
    }
    // Clicked from the bottom up, so an answer in click order would put lower first and fail.
    step.list()->items()[2]->checkBox()->click();
    step.list()->items()[0]->checkBox()->click();
    EXPECT_EQ(step.checkedGroupIds(), (std::vector<int>{scratch, lower}));  // row order

    // An imageset without groups, or none at all: an empty list, and Next off.
    for (const std::string& key : {imageset("Bare").key, std::string("no such key")}) {
        step.loadImageset(key);
        EXPECT_TRUE(step.list()->items().isEmpty());
        // Connected after loading, so the one signal counted comes from show().
        QSignalSpy any(&step, &RoisEditStepOne::anyRoiGroupSelected);
        step.show();
        ASSERT_EQ(any.count(), 1);
        EXPECT_FALSE(any.at(0).at(0).toBool());
        // Hidden so that show() in the next round is a real change; on a visible page it would do
        // nothing.
        step.hide();
    }
    EXPECT_TRUE(step.nameLabel()->text().isEmpty());
}

TEST_F(RoisEdit, StepTwoListsRoisWithTheirStatesAndOffersTheFilters)
{
    RoisEditStepTwo step(nullptr);
    step.loadRoiGroups({scratch, large, lower, empty}, false);
    EXPECT_TRUE(step.isLoaded());
    EXPECT_EQ(listedIds(step.list()), (std::vector<int>{rDeep, rShallow, rNone, rLarge, rLower}));
    // The second text: the group, and ": " and the state when there is one.
    const QList<QLabel*> labels = rowOf(step.list(), rNone)->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Scratch: Roi 1"));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("Scratch"));
    EXPECT_EQ(rowOf(step.list(), rDeep)->findChildren<QLabel*>()[1]->text(), QStringLiteral("Scratch: Deep"));

    QStringList entries;
    for (int i = 0; i < step.stateFilter()->count(); ++i)
        entries << step.stateFilter()->itemData(i).toString();
    // One entry for all, then each group followed by its states: 1 + 3 + 2 + 2 = 8. Empty has
    // neither ROIs nor states and adds none.
    EXPECT_EQ(entries, (QStringList{"Show All States", "Scratch", "Scratch: Deep", "Scratch: Shallow", "Scratch large",
                                    "Scratch large: Deep", "scratch", "scratch: Deep"}));

    step.loadRoiGroups({scratch}, true);
    EXPECT_EQ(step.stateFilter()->count(), 1);
    EXPECT_EQ(listedIds(step.list()), (std::vector<int>{rDeep, rShallow, rNone}));
}

// The filter is a case-sensitive substring of each ROI's state text.
TEST_F(RoisEdit, FilterCases)
{
    RoisEditStepTwo step(nullptr);
    step.loadRoiGroups({scratch, large, lower}, false);
    struct Case
    {
        const char* filter;
        std::vector<int> shown;
    };
    // "Scratch" is also part of "Scratch large: Deep", so rLarge is shown with the three Scratch
    // ROIs. "Scratch: Deep" is not, because " large" stands between the group's first word and the
    // colon, so only rDeep remains. "Show All States" is not compared but shows all five.
    const Case cases[] = {
        {"Scratch", {rDeep, rShallow, rNone, rLarge}},
        {"Scratch: Deep", {rDeep}},
        {"Scratch: Shallow", {rShallow}},
        {"Scratch large", {rLarge}},
        {"scratch", {rLower}},
        {"scratch: Deep", {rLower}},
        {"Show All States", {rDeep, rShallow, rNone, rLarge, rLower}},
    };
    // The cases run on one step, so each filter must start from all loaded rows: the last case
    // brings back five after the one before it left a single row.
    for (const Case& c : cases) {
        choose(step, c.filter);
        EXPECT_EQ(listedIds(step.list()), c.shown) << c.filter;
    }
}

TEST_F(RoisEdit, SelectAllTicksWhatTheFilterShowsAndTicksSurviveTheFilter)
{
    RoisEditStepTwo step(nullptr);
    step.loadRoiGroups({scratch, large, lower}, false);
    EXPECT_TRUE(step.selectedRoiIds().empty());

    choose(step, "Scratch: Deep");
    QSignalSpy any(&step, &RoisEditStepTwo::anyRoiGroupSelected);
    step.selectAllBox()->click();
    EXPECT_TRUE(step.selectAllBox()->isChecked());
    ASSERT_EQ(any.count(), 1);
    EXPECT_TRUE(any.at(0).at(0).toBool());
    EXPECT_EQ(step.selectedRoiIds(), (std::vector<int>{rDeep}));

    // Another filter: the hidden tick stays, the box follows the shown rows.
    choose(step, "scratch");
    // Only the unticked rLower is shown; the ticked rDeep is hidden and does not count for the
    // box.
    EXPECT_FALSE(step.selectAllBox()->isChecked());
    rowOf(step.list(), rLower)->checkBox()->click();
    EXPECT_EQ(step.selectedRoiIds(), (std::vector<int>{rDeep, rLower}));

    choose(step, "Show All States");
    EXPECT_FALSE(step.selectAllBox()->isChecked());  // some shown rows unticked
    EXPECT_TRUE(rowOf(step.list(), rDeep)->isChecked());
    EXPECT_TRUE(rowOf(step.list(), rLower)->isChecked());
    EXPECT_FALSE(rowOf(step.list(), rShallow)->isChecked());

    choose(step, "Scratch: Deep");
    EXPECT_TRUE(step.selectAllBox()->isChecked());  // every shown row ticked

    // Unticking all that is shown keeps the hidden one.
    step.selectAllBox()->click();
    EXPECT_EQ(step.selectedRoiIds(), (std::vector<int>{rLower}));

    // A new load starts unticked.
    step.loadRoiGroups({scratch}, false);
    EXPECT_TRUE(step.selectedRoiIds().empty());
}

TEST_F(RoisEdit, StepThreeListsEveryStateAsGroupAndState)
{
    RoisEditStepThree step(nullptr);
    step.loadImageset(set.key);
    QStringList texts;
    for (const wxRoiGroupExtractItem* row : step.list()->items())
        texts << row->itemName();
    EXPECT_EQ(texts, (QStringList{"Scratch: Deep", "Scratch: Shallow", "Scratch large: Deep", "scratch: Deep"}));
    EXPECT_EQ(step.selectedStateId(), -1);
    step.list()->items()[2]->checkBox()->click();
    // Three groups have a state named Deep, so the id must come from the clicked row: index 2 is
    // "Scratch large: Deep".
    EXPECT_EQ(step.selectedStateId(), largeDeep);

    // Groups without states: nothing to choose.
    const ImagesetRecord bare = imageset("Bare");
    addGroup(bare.id, "NoStates");
    step.loadImageset(bare.key);
    EXPECT_TRUE(step.list()->items().isEmpty());
    // The earlier choice of largeDeep must not outlive the new load.
    EXPECT_EQ(step.selectedStateId(), -1);
}
