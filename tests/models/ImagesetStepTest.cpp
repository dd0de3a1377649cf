/*
 * Tests the wizard step in which the user picks an imageset for prediction or GenAI work. The
 * step's mode selects which usage types are listed when it is shown. A choice is passed on through
 * three globals, activeImageset, selectedAnnotationSet and predictionImagesetKey, while signals
 * switch the Next button and show a notice on refusal. For modes 1 and 2 the choice must also pass
 * genAIUnsuitability, a static check that works on stored data and is therefore tested without a
 * step as well.
 */
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryState.h"
#include "models/PredictionContext.h"
#include "models/PredictionSelectionItems.h"
#include "models/PredictionWizardStepTwo.h"
#include "storage/ImageRows.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxWidgetList.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>

using oxel_gui::PredictionImagesetSelectionItem;
using oxel_gui::PredictionWizardStepTwo;

namespace {

// Lets queued work finish before a test looks at the result. Several rounds are run because
// handling one event can queue another.
void spin(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

// Each test starts with an open session and with the three globals emptied. They outlive a test,
// so a choice left by an earlier one would otherwise satisfy or upset the checks of the next.
class ImagesetStepTest : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession();
        setActiveSession(session.key, session.name);
        activeImageset.reset();
        selectedAnnotationSet.reset();
        predictionImagesetKey.clear();
    }
    void TearDown() override
    {
        clearActiveSession();
        SessionStoreTest::TearDown();
    }

    // The usage type is written to the database by id after the imageset is created, so the
    // returned record does not reflect it. Tests use that record for its id, key and name.
    ImagesetRecord imagesetOfType(const std::string& name, int usageType, int images = 1)
    {
        ImagesetRecord r = makeImageset(session, name);
        setImagesetUsageType(usageType, r.id);
        for (int i = 0; i < images; ++i)
            addImage(r.id, name + std::to_string(i));
        return r;
    }
    int addImage(int imagesetId, const std::string& name)
    {
        ImageRecord image(0, newKey(), name, "h", "/nowhere/" + name, "", imagesetId, 0, 1, 1, 3);
        return insertImage(&image);
    }
    // The select returns records the caller owns, so each is deleted once its id is taken.
    std::vector<int> imagesOf(int imagesetId)
    {
        std::vector<int> ids;
        for (auto* image : selectImagesOfImageset(imagesetId)) {
            ids.push_back(image->id);
            delete image;
        }
        return ids;
    }

    // The mode is set before show because the list is built on showing. The spies are attached
    // before it too, since showing already emits the signal that turns Next off. Calling this
    // again replaces the previous step and its spies.
    PredictionWizardStepTwo& showStep(int mode)
    {
        step = std::make_unique<PredictionWizardStepTwo>(nullptr);
        step->mode = mode;
        next = std::make_unique<QSignalSpy>(step.get(), &PredictionWizardStepTwo::setNextButtonEnabled);
        notices = std::make_unique<QSignalSpy>(step.get(), &PredictionWizardStepTwo::signalDisplayNotification);
        step->show();
        spin();
        return *step;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (auto* item : step->list()->items())
            names << QString::fromStdString(static_cast<PredictionImagesetSelectionItem*>(item)->name());
        return names;
    }
    void select(int index)
    {
        // The index counts positions in the sorted list, not the order in which imagesets were
        // created.
        step->list()->selectItem(step->list()->items().at(index));
        spin();
    }

    SessionRecord session;
    std::unique_ptr<PredictionWizardStepTwo> step;
    std::unique_ptr<QSignalSpy> next;
    std::unique_ptr<QSignalSpy> notices;
};

TEST_F(ImagesetStepTest, ModesListTheirUsageTypes)
{
    for (int type = 0; type < 4; ++type)
        imagesetOfType("t" + std::to_string(type), type);
    // Mode 0 covers two usage types, 0 and 3; modes 1 and 2 list only the type with their own
    // number.
    const struct
    {
        int mode;
        QStringList names;
    } cases[] = {{0, {"t0", "t3"}}, {1, {"t1"}}, {2, {"t2"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        showStep(c.mode);
        EXPECT_EQ(rowNames(), c.names);
        EXPECT_TRUE(step->emptyLabel()->isHidden());
        // Nothing is chosen yet, so showing the step must leave Next off.
        EXPECT_FALSE(next->last()[0].toBool());
    }
}

TEST_F(ImagesetStepTest, EmptyListTextsByMode)
{
    // This imageset has type 0, so modes 1 and 2 find nothing although the session is not empty.
    // Mode 0 would list it, which is why the table is emptied before that mode is checked.
    imagesetOfType("plain", 0);
    const struct
    {
        int mode;
        const char* text;
    } cases[] = {{1, "There are no GenAI related imagesets.\nImport data from gallery for GenAI."},
                 {2, "There are no GenAI related imagesets.\nImport data from gallery for GenAI."}};
    for (const auto& c : cases) {
        showStep(c.mode);
        EXPECT_EQ(step->emptyLabel()->text(), c.text);
        EXPECT_FALSE(step->emptyLabel()->isHidden());
        EXPECT_TRUE(step->scrollArea()->isHidden());
        EXPECT_TRUE(step->searchBox()->isHidden());
    }
    execSql("DELETE FROM imagesets");
    showStep(0);
    EXPECT_EQ(step->emptyLabel()->text(), "There are no imagesets.\nImport data from gallery.");
}

TEST_F(ImagesetStepTest, SortedByNameIgnoringCase)
{
    imagesetOfType("beta", 0);
    imagesetOfType("Alpha", 0);
    imagesetOfType("gamma", 0);
    showStep(0);
    EXPECT_EQ(rowNames(), QStringList({"Alpha", "beta", "gamma"}));
}

TEST_F(ImagesetStepTest, NoOpenSessionKeepsTheList)
{
    imagesetOfType("one", 0);
    showStep(0);
    // Showing the step again would normally reload the list. With no session to load from, the
    // rows already there must stay.
    clearActiveSession();
    step->hide();
    step->show();
    spin();
    EXPECT_EQ(rowNames(), QStringList({"one"}));
}

// Uses type 3 so that the usage type handed on can be told from the mode, which is 0. Outside the
// GenAI modes no annotation set is chosen along with the imageset.
TEST_F(ImagesetStepTest, ChoiceHandsOnTheImageset)
{
    const ImagesetRecord set = imagesetOfType("one", 3);
    showStep(0);
    select(0);
    EXPECT_TRUE(next->last()[0].toBool());
    EXPECT_EQ(predictionImagesetKey, set.key);
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(activeImageset->id, set.id);
    EXPECT_EQ(activeImageset->key, set.key);
    EXPECT_EQ(activeImageset->name, "one");
    EXPECT_EQ(activeImageset->usage_type, 3);
    EXPECT_FALSE(selectedAnnotationSet);
}

// An empty imageset is listed with a count of 0 and can be clicked, but the click neither enables
// Next nor sets activeImageset.
TEST_F(ImagesetStepTest, ImagesetWithoutImagesKeepsNextOff)
{
    imagesetOfType("empty", 0, 0);
    showStep(0);
    auto* row = static_cast<PredictionImagesetSelectionItem*>(step->list()->items().at(0));
    EXPECT_TRUE(row->hasNoImages());
    EXPECT_EQ(row->countLabel()->text(), "0");
    select(0);
    EXPECT_FALSE(next->last()[0].toBool());
    EXPECT_FALSE(activeImageset);
}

// Filtering clears the highlight but keeps Next and what was handed on.
TEST_F(ImagesetStepTest, FilterClearsTheHighlightOnly)
{
    imagesetOfType("alpha", 0);
    imagesetOfType("beta", 0);
    showStep(0);
    // Picks beta, which the filter then hides: "AL" matches only alpha, whatever the case.
    select(1);
    const int emitted = next->count();
    step->searchBox()->setText("AL");
    spin();
    EXPECT_FALSE(step->list()->hasSelection());
    // An unchanged count shows that clearing the highlight sent no signal at all, so Next stays as
    // the choice left it.
    EXPECT_EQ(next->count(), emitted);
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(activeImageset->name, "beta");
    // The hidden row remains in items(), which is why index 1 is still beta.
    EXPECT_FALSE(step->list()->items().at(1)->isVisibleTo(step->list()));
}

// The GenAI rules, checked on the imageset's first annotation set.
TEST_F(ImagesetStepTest, GenAISuitabilityRules)
{
    // The image field is a position in the imageset's list of images, not a database id.
    struct Roi
    {
        int image;
        const char* state; // nullptr: no state link
    };
    struct Case
    {
        const char* what;
        int mode;
        std::vector<const char*> states;
        std::vector<Roi> rois;
        const char* problem;
    };
    // An empty problem means the imageset is suitable. In mode 1 each image needs at least one
    // Defect_Area ROI; others beside it, like Scratch in the first case, do no harm. That case
    // also shows that a third state may have any name, while with exactly two states a wrong name
    // is refused. Mode 2 demands exactly one state, named Defect.
    const Case cases[] = {
        {"three states, every image with Defect_Area", 1, {"Defect_Area", "No_Defect_Area", "Scratch"},
         {{0, "Defect_Area"}, {1, "Defect_Area"}, {1, "Scratch"}}, ""},
        {"an image whose only ROI has No_Defect_Area", 1, {"Defect_Area", "No_Defect_Area"},
         {{0, "Defect_Area"}, {1, "No_Defect_Area"}}, "Imageset has images without defect area rois "},
        {"an image without ROI", 1, {"Defect_Area"}, {{0, "Defect_Area"}},
         "Not annotated images in the imageset. Not suitable for the GenAI operations."},
        {"a ROI without state link", 1, {"Defect_Area"}, {{0, "Defect_Area"}, {1, nullptr}},
         "Imageset has images without defect area rois "},
        {"two states with a wrong name", 1, {"Defect_Area", "Other"}, {{0, "Defect_Area"}, {1, "Defect_Area"}},
         "This imageset is not suitable for GenAI. States names are wrong."},
        {"mode 2, Defect alone", 2, {"Defect"}, {{0, "Defect"}, {1, "Defect"}}, ""},
        {"mode 2, two states", 2, {"Defect", "Other"}, {{0, "Defect"}, {1, "Other"}},
         "This imageset is not suitable for GenAI. States size is not correct."},
        {"mode 2, one wrongly named state", 2, {"Defects"}, {{0, "Defects"}, {1, "Defects"}},
         "This imageset is not suitable for GenAI. States names are wrong."},
        {"mode 2, no state", 2, {}, {{0, nullptr}, {1, nullptr}},
         "This imageset is not suitable for GenAI. States size is not correct."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an imageset of its own under a new name, because the data of earlier
        // cases stays in the database.
        const ImagesetRecord set = imagesetOfType("g" + std::to_string(n++), c.mode, 2);
        const std::vector<int> images = imagesOf(set.id);
        const int group = addGroup(set.id, "Set");
        std::map<std::string, int> stateIds;
        for (const char* name : c.states)
            stateIds[name] = addState(group, name);
        // A state id of 0 stands for a ROI without a state link.
        for (const Roi& r : c.rois)
            addRoi(images[size_t(r.image)], group, r.state ? stateIds[r.state] : 0);
        // The texts are compared exactly, including the space at the end of the message about
        // defect area ROIs.
        EXPECT_EQ(PredictionWizardStepTwo::genAIUnsuitability(c.mode, set.id), QString::fromLatin1(c.problem));
    }
    // Has an image but no annotation set. Mode 1 reports that, while mode 0 has no such
    // requirement and returns an empty text.
    const ImagesetRecord bare = imagesetOfType("bare", 1, 1);
    EXPECT_EQ(PredictionWizardStepTwo::genAIUnsuitability(1, bare.id), "Imageset has no annotation set");
    EXPECT_TRUE(PredictionWizardStepTwo::genAIUnsuitability(0, bare.id).isEmpty());
}

// A single state that is not Defect_Area, while the ROIs carry a
// Defect_Area state of another set.
TEST_F(ImagesetStepTest, GenAIBaseSetNeedsItsDefectAreaState)
{
    const ImagesetRecord set = imagesetOfType("g", 1, 1);
    const int image = imagesOf(set.id).front();
    const int first = addGroup(set.id, "First");
    const int second = addGroup(set.id, "Second");
    addState(first, "Something");
    // The ROI lies in the first set but links to a state of the second. The image thus passes as
    // having a defect area, and the refusal comes from the first set's own states.
    addRoi(image, first, addState(second, "Defect_Area"));
    EXPECT_EQ(PredictionWizardStepTwo::genAIUnsuitability(1, set.id),
              "This imageset is not suitable for GenAI. No State with Defect Area.");
}

// Only the set with the lowest id counts.
TEST_F(ImagesetStepTest, FirstAnnotationSetDecides)
{
    const ImagesetRecord set = imagesetOfType("g", 2, 1);
    const int image = imagesOf(set.id).front();
    // Created first, so it has the lower id and is the one examined. It has neither ROIs nor
    // states, and the message is about missing annotations, so that check comes before the one on
    // the number of states. The second set would pass in mode 2 but is not consulted.
    addGroup(set.id, "Incomplete");
    const int second = addGroup(set.id, "Complete");
    addRoi(image, second, addState(second, "Defect"));
    EXPECT_EQ(PredictionWizardStepTwo::genAIUnsuitability(2, set.id),
              "Not annotated images in the imageset. Not suitable for the GenAI operations.");
}

TEST_F(ImagesetStepTest, GenAIChoiceHandsOnTheFirstSet)
{
    const ImagesetRecord bad = imagesetOfType("bad", 2, 1);
    const ImagesetRecord good = imagesetOfType("good", 2, 1);
    const int group = addGroup(good.id, "Defects");
    addRoi(imagesOf(good.id).front(), group, addState(group, "Defect"));
    // A second set with a higher id, which must not replace Defects as the set handed on.
    addGroup(good.id, "Later");
    showStep(2);
    ASSERT_EQ(rowNames(), QStringList({"bad", "good"}));

    select(1);
    EXPECT_TRUE(next->last()[0].toBool());
    ASSERT_TRUE(selectedAnnotationSet);
    EXPECT_EQ(selectedAnnotationSet->name, "Defects");
    EXPECT_EQ(selectedAnnotationSet->imageset_key, good.key);
    // The set is handed on without its ROIs, although one is stored for it.
    EXPECT_TRUE(selectedAnnotationSet->rois.empty());
    EXPECT_EQ(predictionImagesetKey, good.key);

    // Drops earlier notices so that the count of 1 belongs to the refused choice alone.
    notices->clear();
    // Choosing the unsuitable imageset turns Next off and shows the reason, but leaves the globals
    // on the last accepted choice. Code that reads them must not take them for the highlighted
    // row.
    select(0);
    EXPECT_FALSE(next->last()[0].toBool());
    ASSERT_EQ(notices->count(), 1);
    EXPECT_EQ(notices->at(0)[0].toString(), "Imageset has no annotation set");
    EXPECT_EQ(notices->at(0)[2].toInt(), 3000);
    EXPECT_EQ(predictionImagesetKey, good.key) << "the earlier choice stays";
    EXPECT_EQ(activeImageset->key, good.key);
    (void)bad;
}

} // namespace
