/*
 * Checks how the wizard judges the annotation set to train on, first through the check functions
 * alone and then through the page that lists the sets. The fixture stores one imageset with three
 * images and one annotation set in the test database, and each test adds the states and ROIs it
 * needs. The verdict depends on the training type, the fine-tuning flag and the states of the base
 * model, which are globals that have to be set before the check runs. The page tests follow a pick
 * from the row through the check to the Next signal and the loaded selectedAnnotationSet.
 */
#include "gallery/GalleryState.h"
#include "models/PredictionContext.h"
#include "storage/RowAccess.h"
#include "tests/gallery/GalleryTestSupport.h"
#include "training/TrainingComponentSelection.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using oxel_train_gui::AnnotationSetVerdict;
using oxel_train_gui::TrainingComponentSelection;

namespace {

// Each test starts with the set "Screws" without states or ROIs, classification as the training
// type, fine-tuning off and nothing selected. Tests that need other globals change them before the
// page or check() uses them.
class ComponentStep : public GalleryStoreTest
{
protected:
    void SetUp() override
    {
        GalleryStoreTest::SetUp();
        parts = imageset("parts");
        images = addRows(parts, 3, [](int i) { return i == 3 ? 2 : 1; });
        group = addGroup(parts.id, "Screws");
        groupKey = keyOfGroup(group);
        activeImageset = copyImagesetRecord(parts);
        fineTuningSelected = false;
        baseModelStateNames.clear();
        trainingTypeName = "classification";
        selectedAnnotationSet.reset();
    }
    void TearDown() override
    {
        // Globals outlive the fixture, so the records taken from this test's database are dropped
        // before the base class tears down.
        activeImageset.reset();
        selectedAnnotationSet.reset();
        GalleryStoreTest::TearDown();
    }
    // The helpers that add rows work with ids, while the check and the loaded set use the key. An
    // unknown id gives an empty string, as the callback then never runs.
    static std::string keyOfGroup(int id)
    {
        std::string key;
        rowaccess::forEachRow("SELECT key FROM roi_groups WHERE id = ?", {id},
                              [&key](SQLite::Statement& st) { key = rowaccess::columnText(st, 0); });
        return key;
    }
public:
    // For the set-up steps of the case table.
    using SessionStoreTest::addGroup;
    using SessionStoreTest::addRoi;
    using SessionStoreTest::addState;

    // Reads the two fine-tuning globals at the time of the call, so a test can change them and
    // check the same rows again.
    AnnotationSetVerdict check(const std::string& type)
    {
        return oxel_train_gui::checkAnnotationSet(groupKey, parts.key, type, fineTuningSelected, baseModelStateNames,
                                                  nullptr);
    }

    ImagesetRecord parts;
    std::vector<int> images;
    int group = 0;
    std::string groupKey;
};

} // namespace

// Order does not matter, but count and case do: {A, B} matches {B, A} and not {A, A, B}, while {A,
// A, B} matches {A, B, A}. Two empty lists match.
TEST(AnnotationSetStates, UsedStatesMatchTheBaseModelInAnyOrderAndCount)
{
    using V = std::vector<std::string>;
    struct Case
    {
        V used, base;
        bool match;
    };
    const Case cases[] = {
        {{"A", "B"}, {"B", "A"}, true},    {{"A", "B"}, {"A", "A", "B"}, false}, {{"A", "A", "B"}, {"A", "B", "A"}, true},
        {{"a"}, {"A"}, false},             {{}, {}, true},                       {{"A"}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oxel_train_gui::statesMatchBaseModel(c.used, c.base), c.match);
}

TEST_F(ComponentStep, ChecksPerTrainingType)
{
    struct Case
    {
        const char* name;
        const char* type;
        // Receives the fixture as an argument because the table is built once, while the rows are
        // added only when the loop reaches the case.
        std::function<void(ComponentStep&)> setUp;
        bool usable;
        const char* notice;
        int duration;
    };
    // One ROI per image, in states a, b, a.
    auto onePerImage = [](ComponentStep& t) {
        // The smallest set that classification accepts: two states in use and exactly one ROI on
        // every image. Several cases below start from it and break one rule.
        const int a = t.addState(t.group, "a");
        const int b = t.addState(t.group, "b");
        t.addRoi(t.images[0], t.group, a);
        t.addRoi(t.images[1], t.group, b);
        t.addRoi(t.images[2], t.group, a);
    };
    const Case cases[] = {
        {"one state", "classification",
         [](ComponentStep& t) {
             const int a = t.addState(t.group, "a");
             for (int image : t.images)
                 t.addRoi(image, t.group, a);
         },
         false, "Cannot train classification model with one state", 3000},
        {"one used state of three", "classification",
         [](ComponentStep& t) {
             // Every ROI has state a, while b and c have none. The notice differs from the case
             // above, where the set has a single state to begin with.
             const int a = t.addState(t.group, "a");
             t.addState(t.group, "b");
             t.addState(t.group, "c");
             for (int image : t.images)
                 t.addRoi(image, t.group, a);
         },
         false, "Cannot train classification model with states without ROIs", 3000},
        {"test image without ROI", "classification",
         [](ComponentStep& t) {
             const int a = t.addState(t.group, "a");
             const int b = t.addState(t.group, "b");
             // images[2] is left without a ROI. Two states are in use, so the missing annotation
             // is what decides.
             t.addRoi(t.images[0], t.group, a);
             t.addRoi(t.images[1], t.group, b);
         },
         false, "Not annotated images in the imageset. Cannot train classification model", 3000},
        {"two ROIs on an image", "classification",
         [onePerImage](ComponentStep& t) {
             onePerImage(t);
             // Four ROIs on three images. The extra one gets a new state c, so each state has a
             // ROI and only the two ROIs on images[1] can be the cause.
             t.addRoi(t.images[1], t.group, t.addState(t.group, "c"));
         },
         false, "Multiple ROIs in some images in the imageset. Cannot train classification model", 3000},
        {"one ROI per image", "classification", onePerImage, true, "", 0},
        {"whole-image ROI for detection", "detection",
         [onePerImage](ComponentStep& t) {
             // A warning, not a refusal: the set stays usable and the notice is shown for 2000
             // instead of 3000.
             onePerImage(t);
             execSql("UPDATE rois SET is_whole_image_roi = 1 WHERE image_id = ?", {t.images[1]});
         },
         true, "There are whole image annotations which are not compatible with the detection training", 2000},
        {"whole-image ROI for semseg", "semseg",
         [onePerImage](ComponentStep& t) {
             onePerImage(t);
             execSql("UPDATE rois SET is_whole_image_roi = 1 WHERE image_id = ?", {t.images[0]});
         },
         true, "There are whole image annotations which are not compatible with the semantic segmentation training",
         2000},
        {"rectangles for detection", "detection", onePerImage, true, "", 0},
        {"anything for anomaly", "anomaly", [](ComponentStep&) {}, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty annotation set. The image and group rows stay, so the ids
        // held by the fixture remain valid for the next setUp.
        execSql("DELETE FROM roi_states");
        execSql("DELETE FROM geometries");
        execSql("DELETE FROM rois");
        execSql("DELETE FROM states");
        c.setUp(*this);
        const AnnotationSetVerdict v = check(c.type);
        EXPECT_EQ(v.usable, c.usable);
        // Compared for usable sets too: a set with nothing to report must give an empty notice and
        // a duration of 0.
        EXPECT_EQ(v.notice, QString(c.notice));
        EXPECT_EQ(v.duration, c.duration);
    }
}

TEST_F(ComponentStep, FineTuningComparesOnlyTheStatesInUse)
{
    fineTuningSelected = true;
    const int a = addState(group, "A");
    const int b = addState(group, "B");
    addState(group, "C");
    addRoi(images[0], group, a);
    addRoi(images[1], group, b);
    addRoi(images[2], group, a);

    // The three ROIs have the states A, B, A, but each used state counts once, so the set compares
    // as {A, B}. C has no ROI and is left out.
    baseModelStateNames = {"B", "A"};
    EXPECT_TRUE(check("detection").usable);
    // Classification accepts the unused state C here, since two states are in use and each image
    // has one ROI.
    EXPECT_TRUE(check("classification").usable);

    // A base list with A twice has three entries against the two used states, so it does not match
    // although the names are the same.
    baseModelStateNames = {"A", "A", "B"};
    const AnnotationSetVerdict v = check("detection");
    EXPECT_FALSE(v.usable);
    EXPECT_EQ(v.notice, QString("Cannot fine-tune with different states than the base model states"));
}

TEST_F(ComponentStep, PageListsVisibleSetsAndChecksEveryPick)
{
    const int a = addState(group, "a");
    addRoi(images[0], group, a);
    addGroup(parts.id, "Empty");
    // The two flags keep this set out of the list, which is why two rows are expected below and
    // not three.
    addGroup(parts.id, "pred", true, true);
    TrainingComponentSelection page(nullptr);
    QSignalSpy next(&page, &TrainingComponentSelection::setNextButtonEnabled);
    QSignalSpy notes(&page, &TrainingComponentSelection::signalDisplayNotification);
    QSignalSpy disable(&page, &TrainingComponentSelection::signalDisableWizard);
    page.show();
    // Lets the events posted by show() run, so that the rows are there before they are counted.
    QApplication::processEvents();

    ASSERT_EQ(page.list()->items().size(), 2);
    EXPECT_FALSE(page.row("pred"));
    EXPECT_EQ(page.row("Screws")->roiCountText(), QString("1"));
    EXPECT_TRUE(page.row("Screws")->hasRois());
    EXPECT_FALSE(page.row("Empty")->hasRois());
    EXPECT_FALSE(page.noAnnotationLabel()->isVisible());
    ASSERT_FALSE(next.isEmpty());
    EXPECT_FALSE(next.last().at(0).toBool());

    // A set without ROIs can be clicked, but it neither turns Next on nor becomes the selected
    // set.
    page.list()->selectItem(page.row("Empty"));
    EXPECT_FALSE(next.last().at(0).toBool());
    EXPECT_FALSE(selectedAnnotationSet);

    // Classification refuses the set, which is loaded all the same.
    page.list()->selectItem(page.row("Screws"));
    EXPECT_FALSE(next.last().at(0).toBool());
    // The last value sent must be false, or the wizard would stay locked after the check.
    EXPECT_FALSE(disable.last().at(0).toBool());
    EXPECT_EQ(notes.last().at(0).toString(), QString("Cannot train classification model with one state"));
    ASSERT_TRUE(selectedAnnotationSet);
    EXPECT_EQ(selectedAnnotationSet->key, groupKey);
    EXPECT_EQ(selectedAnnotationSet->rois.size(), 1u);

    // A second click on the same row checks again.
    trainingTypeName = "detection";
    // The row is already selected and only the training type has changed, so the check has to
    // follow each click and not a change of selection. One ROI is enough for detection, so Next
    // goes on.
    page.list()->selectItem(page.row("Screws"));
    EXPECT_TRUE(next.last().at(0).toBool());
}

// The page lets pending events run once its rows are up and the wizard is
// enabled again: a click that was waiting (the user clicked while the rows
// were read) lands then, and its check must decide Next, not the reload.
TEST_F(ComponentStep, APickMadeWhileThePageSettlesKeepsItsVerdict)
{
    trainingTypeName = "detection";
    addRoi(images[0], group, addState(group, "a"));
    TrainingComponentSelection page(nullptr);
    QSignalSpy next(&page, &TrainingComponentSelection::setNextButtonEnabled);
    bool clicked = false;
    QObject::connect(&page, &TrainingComponentSelection::signalHideNotification, &page, [&] {
        // The signal can come before the rows exist, and again after the click is queued. The
        // guard waits for the rows and queues a single click.
        if (clicked || page.list()->items().isEmpty())
            return;
        clicked = true;
        // Queued: it runs among the events the reload lets through.
        QMetaObject::invokeMethod(
            &page,
            [&page] {
                // The row is looked up when the queued call runs, not when it is queued, because a
                // reload in between may replace the row widgets.
                QPointer<QWidget> row = page.row("Screws");
                if (row && row->isVisible())
                    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
            },
            Qt::QueuedConnection);
    });
    page.show();
    QApplication::processEvents();

    ASSERT_TRUE(clicked);
    // Shows that the click landed. Without it, a missed click would look like a wrong verdict in
    // the check of Next below.
    ASSERT_EQ(page.list()->selectedItem(), page.row("Screws")) << "the click never reached the row";
    ASSERT_FALSE(next.isEmpty());
    EXPECT_TRUE(next.last().at(0).toBool()) << "the row is picked and checked, yet Next is off";
    ASSERT_TRUE(selectedAnnotationSet);
    EXPECT_EQ(selectedAnnotationSet->key, groupKey);

    // Shown again, the page starts with no pick and Next off.
    page.hide();
    // clicked is still true, so no second click is queued and the state seen is the one the page
    // itself starts with.
    page.show();
    QApplication::processEvents();
    EXPECT_FALSE(page.list()->hasSelection());
    EXPECT_FALSE(next.last().at(0).toBool());
}

TEST_F(ComponentStep, AnImagesetWithoutVisibleSetsSaysSo)
{
    // The set is hidden, not deleted, so the page must go by visibility and not by whether rows
    // exist.
    execSql("UPDATE roi_groups SET hide = 1");
    TrainingComponentSelection page(nullptr);
    QSignalSpy next(&page, &TrainingComponentSelection::setNextButtonEnabled);
    page.show();
    QApplication::processEvents();
    EXPECT_TRUE(page.list()->items().isEmpty());
    EXPECT_TRUE(page.noAnnotationLabel()->isVisible());
    // An empty list must still send a value: Next would otherwise stay as the previous page left
    // it.
    ASSERT_FALSE(next.isEmpty());
    EXPECT_FALSE(next.last().at(0).toBool());
}
