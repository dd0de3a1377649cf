/*
 * Checks the training page that charts how many annotated regions carry each state of the selected
 * annotation set. The fixture stores an imageset with two images and a group without states, and
 * selects that group through a global. Tests add states and regions first and then show the page,
 * because it reads its data when shown. A signal spy records whether the page lets the wizard go
 * on.
 */
#include "gallery/GalleryState.h"
#include "storage/RowAccess.h"
#include "tests/gallery/GalleryTestSupport.h"
#include "training/TrainingStateDist.h"
#include "training/plot/StateDistributionChart.h"

#include <QApplication>
#include <QScrollArea>

using oxel_train_gui::TrainingStateDist;

namespace {

class StateDistPage : public GalleryStoreTest
{
protected:
    void SetUp() override
    {
        GalleryStoreTest::SetUp();
        parts = imageset("parts");
        images = addRows(parts, 2);
        group = addGroup(parts.id, "Screws");
        Http::DtoRoiGroup set;
        // addGroup gives a row id, but the selection works with the group's key, so the key is
        // read back from the row.
        rowaccess::forEachRow("SELECT key FROM roi_groups WHERE id = ?", {group},
                              [&set](SQLite::Statement& st) { set.key = rowaccess::columnText(st, 0); });
        selectedAnnotationSet = set;
        page = std::make_unique<TrainingStateDist>(nullptr);
        next = std::make_unique<QSignalSpy>(page.get(), &TrainingStateDist::setNextButtonEnabled);
    }
    void TearDown() override
    {
        // The spy goes before the page it watches.
        next.reset();
        page.reset();
        selectedAnnotationSet.reset();
        GalleryStoreTest::TearDown();
    }
    void showPage()
    {
        // Qt sends no new show event to a visible widget, so hiding first makes the page load
        // again on a repeated call.
        page->hide();
        page->show();
        QApplication::processEvents();
    }

    ImagesetRecord parts;
    std::vector<int> images;
    int group = 0;
    std::unique_ptr<TrainingStateDist> page;
    std::unique_ptr<QSignalSpy> next;
};

} // namespace

TEST_F(StateDistPage, StatesInByteOrderWithTheirCountsAndZeros)
{
    const int scratch = addState(group, "scratch");
    const int dent = addState(group, "Dent");
    addState(group, "bent");
    addRoi(images[0], group, scratch);
    addRoi(images[1], group, scratch);
    addRoi(images[1], group, dent);
    showPage();

    // Byte order puts capitals before small letters, so "Dent" comes before "bent". The counts
    // follow the same order: one region, none, two.
    EXPECT_EQ(page->chart()->labels(), (QStringList{"Dent", "bent", "scratch"}));
    EXPECT_EQ(page->chart()->values(), (QList<double>{1, 0, 2}));
    EXPECT_EQ(page->legend()->entryText(1), QString("bent (0)"));
    EXPECT_EQ(page->legend()->entryText(2), QString("scratch (2)"));
    EXPECT_EQ(page->legend()->height(), 299);
    EXPECT_EQ(page->legendScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(page->chart()->isVisible());
    ASSERT_FALSE(next->isEmpty());
    EXPECT_TRUE(next->last().at(0).toBool());

    // Leaving the page empties it.
    page->hide();
    EXPECT_TRUE(page->chart()->labels().isEmpty());
    EXPECT_TRUE(page->legend()->labels().isEmpty());
}

TEST_F(StateDistPage, ElevenStatesScrollAndEqualNamesKeepTheirOwnCounts)
{
    for (int i = 0; i < 10; ++i)
        addState(group, "s" + std::to_string(i));
    // A second state with the name "s0" but its own id. The region below refers to this id, so the
    // first "s0" must stay at 0.
    const int twin = addState(group, "s0");
    addRoi(images[0], group, twin);
    showPage();
    EXPECT_EQ(page->chart()->labels().size(), 11);
    EXPECT_EQ(page->legend()->height(), 297);
    // Eleven entries switch the scroll bar on permanently, while the three of the test above leave
    // it to need.
    EXPECT_EQ(page->legendScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Both "s0" entries, each with its own count.
    EXPECT_EQ(page->legend()->entryText(0), QString("s0 (0)"));
    EXPECT_EQ(page->legend()->entryText(1), QString("s0 (1)"));
}

TEST_F(StateDistPage, NothingToCountStillLetsTheWizardGoOn)
{
    selectedAnnotationSet.reset();
    showPage();
    EXPECT_TRUE(page->chart()->labels().isEmpty());
    EXPECT_TRUE(next->last().at(0).toBool());

    // A set whose group is gone, and a group without states.
    Http::DtoRoiGroup gone;
    // A key that no stored group has, so the lookup finds nothing to chart.
    gone.key = "no-such-group";
    selectedAnnotationSet = gone;
    showPage();
    EXPECT_TRUE(page->chart()->labels().isEmpty());
    EXPECT_TRUE(next->last().at(0).toBool());
}
