/*
 * Drives the gallery screen against a test database and checks what ends up in the tables as well
 * as what the widgets show. The tests that need data fill the tables first, then build and load
 * the screen, install a handler for the dialog or wizard, and only then click the button that
 * opens it. The handler plays the user from inside that flow. Notices are recorded by signal spies
 * and read as texts. The last test uses no data and looks at rendered pixels instead.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/gallery/screen/GalleryScreenTestSupport.h"

#include "datasets/operations/dialogMergeDataset.h"
#include "gallery/RoisEditSteps.h"
#include "gallery/wxFolderTableModel.h"
#include "gallery/wxRoiGroupLists.h"
#include "tests/support/Contrast.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxToolTip.h"
#include "widgets/wxVirtualWizard.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

#include <set>

using oxel_train_gui::dialogMergeDataset;
using oxel_train_gui::GalleryScreen;

namespace {

// Takes the first argument of each recorded notice, its text, and drops the rest. Emission order
// is kept, and an empty spy gives an empty list.
QStringList noticeTexts(const QSignalSpy& notices)
{
    QStringList texts;
    for (const QList<QVariant>& n : notices)
        texts << n.at(0).toString();
    return texts;
}

} // namespace

class GalleryMerge : public GalleryTest
{
};

// The folder page's merge button opens the dialog with the imagesets that
// can be merged; "Merge" runs the worker and the gallery reports the end.
TEST_F(GalleryMerge, TheMergeButtonMergesTheChosenImagesets)
{
    const ImagesetRecord a = imageset("A");
    const ImagesetRecord b = imageset("B");
    // The second argument decides what the dialog offers: the set made with 3 is listed like those
    // made without it, while 1 and 2 are left out.
    imageset("Base", 1);
    imageset("Defects", 2);
    imageset("Generated", 3);
    // Both images share one file name, so the final count of 2 in B also shows that equal names do
    // not collapse into one row.
    addImage(a, "a.png");
    addImage(b, "a.png");
    makeScreen();
    reload();

    std::set<QString> offered;
    onDialog = [&](QDialog* d) {
        auto* dialog = qobject_cast<dialogMergeDataset*>(d);
        // A lambda that returns a value cannot use ASSERT_TRUE, which returns nothing, so the null
        // case is left by hand.
        EXPECT_TRUE(dialog);
        if (!dialog)
            return 0;
        EXPECT_FALSE(dialog->mergeButton()->isEnabled());
        // Rows are looked up by name, so the model's order does not matter. A name that is absent
        // leaves -1, which gives an invalid index and selects nothing.
        int rowA = -1, rowB = -1;
        for (int row = 0; row < dialog->sourceModel()->rowCount(); ++row) {
            const QString name = dialog->sourceModel()->index(row, 2).data().toString();
            offered.insert(name);
            if (name == "A")
                rowA = row;
            if (name == "B")
                rowB = row;
        }
        dialog->sourceTable()->selectionModel()->select(dialog->sourceModel()->index(rowA, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog->outputTable()->selectionModel()->select(dialog->outputModel()->index(rowB, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog->mergeButton()->click();
        return 1;
    };
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    QSignalSpy locks(screen.get(), &GalleryScreen::signalRequestLockScreen);
    ASSERT_TRUE(folders().mergeImagesetsButton()->isEnabled());
    folders().mergeImagesetsButton()->click();
    // Waits at most 400 times 25 ms, 10 seconds before the sanitizer factor. The text is checked
    // before each wait, so a notice that already came during the click costs no time.
    for (int i = 0; i < 400 * kSanitizerTimeScale && !noticeTexts(notices).contains("Merge is successful"); ++i)
        notices.wait(25);
    EXPECT_EQ(offered, (std::set<QString>{"A", "B", "Generated"}));
    EXPECT_TRUE(noticeTexts(notices).contains("Merge is successful"));
    ASSERT_FALSE(locks.isEmpty());
    EXPECT_FALSE(locks.last().at(0).toBool());  // released at the end
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {b.id}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {a.id}), 1);  // kept
}

// The items page's "Edit ROIs states" button runs the wizard: groups, ROIs,
// the new state; every chosen ROI ends in the state's group with that state.
struct RoiEditCase
{
    const char* label;
    int chosen;  // ROIs of A ticked (one more of A stays unticked)
    bool notice;
};

class GalleryRoiEdit : public GalleryTest, public ::testing::WithParamInterface<RoiEditCase>
{
};

TEST_P(GalleryRoiEdit, TheWizardGivesTheChosenRoisTheNewState)
{
    const ImagesetRecord set = imageset("Parts");
    const int image = addImage(set, "a.png");
    const int groupA = addGroup(set.id, "A");
    const int groupB = addGroup(set.id, "B");
    const int good = addState(groupA, "Good");
    const int bad = addState(groupB, "Bad");
    const int worse = addState(groupB, "Worse");
    std::vector<int> rois;
    // The inclusive bound makes one ROI more than will be chosen: for 10 chosen, 11 are created
    // and the last is left unticked.
    for (int i = 0; i <= GetParam().chosen; ++i)
        rois.push_back(addRoi(image, groupA, good));
    // Already in the target group but with another state, so it reveals a copy that reaches ROIs
    // outside the selection.
    const int other = addRoi(image, groupB, worse);
    makeScreen();
    reload();
    openImageset("Parts");

    bool wizardDisabledWhileCopying = false;
    screen->runners().wizard = [&](oxel_gui::wxVirtualWizard* wizard) {
        auto* next = wizard->findChild<QPushButton*>("nextButton");
        // A failed ASSERT_TRUE here leaves only this handler; the checks after the button click
        // still run.
        ASSERT_TRUE(next);
        wizard->restart();
        wizard->show();
        QCoreApplication::processEvents();

        oxel_gui::RoisEditStepOne* one = roiEdit().roiEditGroupsPage();
        EXPECT_EQ(one->nameLabel()->text(), QStringLiteral("Parts"));
        EXPECT_FALSE(next->isEnabled());
        one->list()->items()[0]->checkBox()->click();  // A
        ASSERT_TRUE(next->isEnabled());
        next->click();
        QCoreApplication::processEvents();

        oxel_gui::RoisEditStepTwo* two = roiEdit().roiEditRoisPage();
        ASSERT_TRUE(two->isVisible());
        EXPECT_TRUE(wizard->isEnabled());
        // Only group A was ticked, so the ROI in B is absent: 11 rows for the case of 10.
        EXPECT_EQ(two->list()->items().size(), int(rois.size()));
        EXPECT_FALSE(next->isEnabled());
        two->selectAllBox()->click();
        two->list()->items().last()->checkBox()->click();  // the last ROI of A stays
        ASSERT_TRUE(next->isEnabled());
        next->click();
        QCoreApplication::processEvents();

        oxel_gui::RoisEditStepThree* three = roiEdit().roiEditStatesPage();
        ASSERT_TRUE(three->isVisible());
        EXPECT_FALSE(next->isEnabled());
        for (oxel_gui::wxRoiGroupExtractItem* row : three->list()->items())
            if (row->itemName() == "B: Bad")
                row->checkBox()->click();
        ASSERT_TRUE(next->isEnabled());
        // The wizard is hidden once the click has been handled, so its enabled state is sampled
        // when the notice arrives. As context object, the wizard ends the connection when it is
        // destroyed.
        QObject::connect(screen.get(),
                         QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification), wizard,
                         [&](QString text) {
                             if (text == "Coping ROI state...")
                                 wizardDisabledWhileCopying = !wizard->isEnabled();
                         });
        next->click();  // "Copy"
        QCoreApplication::processEvents();
        EXPECT_FALSE(wizard->isVisible());
    };
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    ASSERT_TRUE(items().roiStatesButton()->isEnabled());
    items().roiStatesButton()->click();

    EXPECT_TRUE(noticeTexts(notices).contains("Setting up ROIs"));
    EXPECT_EQ(noticeTexts(notices).contains("Coping ROI state..."), GetParam().notice);
    EXPECT_EQ(wizardDisabledWhileCopying, GetParam().notice);
    // The result per ROI: component and state.
    auto labelOf = [](int roi) {
        // Packs both ids into one number so that a single comparison covers them: group 2 with
        // state 3 gives 2003. An ROI with no state row, or with several, gives -1, which catches a
        // copy that adds the new state but keeps the old one.
        return count("SELECT COUNT(*) FROM rois r JOIN roi_states l ON l.roi_id = r.id WHERE r.id = ?", {roi}) == 1
                   ? count("SELECT r.roi_group_id * 1000 + l.state_id FROM rois r JOIN roi_states l ON l.roi_id = r.id "
                           "WHERE r.id = ?",
                           {roi})
                   : -1;
    };
    // Leaves out the last ROI without subtracting from an unsigned size: with 11 ROIs, indexes 0
    // to 9 are checked.
    for (size_t i = 0; i + 1 < rois.size(); ++i)
        EXPECT_EQ(labelOf(rois[i]), groupB * 1000 + bad) << i;
    EXPECT_EQ(labelOf(rois.back()), groupA * 1000 + good);
    EXPECT_EQ(labelOf(other), groupB * 1000 + worse);
}

// The counts sit on both sides of the limit: 10 ROIs are copied without the notice, 11 bring it
// and disable the wizard meanwhile.
INSTANTIATE_TEST_SUITE_P(Counts, GalleryRoiEdit,
                         ::testing::Values(RoiEditCase{"TenWithoutNotice", 10, false},
                                           RoiEditCase{"ElevenWithNotice", 11, true}),
                         [](const ::testing::TestParamInfo<RoiEditCase>& info) { return info.param.label; });

// Closing the wizard on its first page loads nothing and changes nothing.
TEST_F(GalleryMerge, ClosingTheRoiWizardChangesNothing)
{
    const ImagesetRecord set = imageset("Parts");
    const int image = addImage(set, "a.png");
    const int group = addGroup(set.id, "A");
    const int roi = addRoi(image, group, addState(group, "Good"));
    makeScreen();
    reload();
    openImageset("Parts");
    screen->runners().wizard = [&](oxel_gui::wxVirtualWizard* wizard) {
        wizard->restart();
        wizard->show();
        QCoreApplication::processEvents();
        // A group is ticked first, so closing has a choice to discard.
        roiEdit().roiEditGroupsPage()->list()->items()[0]->checkBox()->click();
        wizard->close();
        QCoreApplication::processEvents();
    };
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    items().roiStatesButton()->click();
    EXPECT_FALSE(noticeTexts(notices).contains("Setting up ROIs"));
    EXPECT_FALSE(roiEdit().roiEditRoisPage()->isLoaded());
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE roi_id = ?", {roi}), 1);
}

// The header buttons' tool tips are dark cards: title and text read on
// them, and the labels draw no bars of their own.
TEST_F(GalleryMerge, HeaderToolTipsAreReadableDarkCards)
{
    makeScreen();
    // Counts the cards examined, so that a changed title cannot let the loop pass with nothing
    // tested.
    int seen = 0;
    for (auto* tip : screen->findChildren<oxel_gui::wxToolTip*>()) {
        const QString title = tip->topLabel()->text();
        if (title != "Merge Image Sets" && title != "Remote Session")
            continue;
        ++seen;
        // The tip is not shown by this test, so it is sized by hand before grab() renders it.
        tip->adjustSize();
        const QImage image = tip->grab().toImage();
        const QRgb card = contrast_support::commonestColor(image, image.rect());
        EXPECT_LT(contrast_support::luminance(card), 0.05) << title.toStdString();
        for (QLabel* label : {tip->topLabel(), tip->bottomLabel()}) {
            // A label that painted its own background would make that colour the commonest in its
            // rectangle, and it would differ from the card's.
            EXPECT_EQ(contrast_support::commonestColor(image, label->geometry()), card) << label->text().toStdString();
            EXPECT_GE(contrast_support::textContrastIn(image, label->geometry()), 4.5) << label->text().toStdString();
        }
    }
    EXPECT_EQ(seen, 2);
}
