/*
 * Checks the wizard pages on which the user picks a fine-tuning scenario, a training type and a
 * model name. Each test builds a page by itself, drives its cards or its text field, and reads the
 * outcome from signal spies, above all the sequence of values sent to switch the Next button. The
 * pages also read and write globals such as fineTuningSelected and trainingModelName, which the
 * tests set before showing a page and the fixture clears afterwards. The name tests add a canned
 * model list that reaches the page some time after it is shown.
 */
#include "tests/models/ModelsTestSupport.h"
#include "tests/training/TrainingTestSupport.h"
#include "training/TrainingChoiceSteps.h"
#include "widgets/wxSelectablePushButton.h"

#include <QValidator>

using oxel_gui::TrainingSetModelName;
using oxel_gui::TrainingTypeSelection;
using oxel_train_gui::TrainingFineTuningScenarioSelection;

namespace {

class ChoiceStepsTest : public TrainingFixture
{
protected:
    // Set in the constructor because GoogleTest runs SetUp() right after it. These tests build
    // their own page and do not want the one of the fixture.
    ChoiceStepsTest() { makeScreenInSetUp = false; }
    void TearDown() override
    {
        // The pages share these globals, so a value left here would change what the next test
        // sees.
        fineTuningSelected = false;
        baseModelName.clear();
        trainingModelName.clear();
        TrainingFixture::TearDown();
    }
};

// Gives the values in the order they were sent. Comparing the whole list also catches a signal
// sent once too often, which looking at the last value would miss.
std::vector<bool> nextStates(const QSignalSpy& spy)
{
    return lockStates(spy);
}

TEST_F(ChoiceStepsTest, ScenarioPageAlwaysStartsWithoutChoice)
{
    TrainingFineTuningScenarioSelection page(nullptr);
    QSignalSpy next(&page, &TrainingFineTuningScenarioSelection::setNextButtonEnabled);
    page.show();
    EXPECT_EQ(page.choice(), -1);
    EXPECT_EQ(nextStates(next), std::vector<bool>({false}));

    // Cards count from 0 and choices from 1, so card(1) is choice 2; -1 means no choice.
    page.card(1)->click();
    EXPECT_EQ(page.choice(), 2);
    page.card(2)->click();
    EXPECT_EQ(page.choice(), 3) << "one card at a time";
    // One false from showing the page and one true for each click. Moving from one card to the
    // other sends no false in between.
    EXPECT_EQ(nextStates(next), std::vector<bool>({false, true, true}));

    page.hide();
    EXPECT_EQ(page.choice(), -1);
    // A card checked while the page is hidden must not survive either: showing the page clears it
    // again.
    page.card(0)->setChecked(true);
    page.show();
    EXPECT_EQ(page.choice(), -1);
    EXPECT_FALSE(nextStates(next).back());
}

TEST_F(ChoiceStepsTest, TypeCardsAnnounceTheirTypeAndOpenNext)
{
    // Signal index: 0 detection .. 4 instance segmentation, -1 none.
    const struct
    {
        TrainingTypeSelection::Card card;
        bool fineTuning;
        int signal;
        bool next;
    } cases[] = {
        {TrainingTypeSelection::Detection, false, 0, true},
        {TrainingTypeSelection::Classification, true, 1, true},
        {TrainingTypeSelection::Segmentation, false, 2, true},
        {TrainingTypeSelection::AnomalyDetection, false, 3, true},
        {TrainingTypeSelection::AnomalyDetection, true, -1, false},
        {TrainingTypeSelection::InstanceSegmentation, false, 4, false},
    };
    for (const auto& c : cases) {
        // Makes the two AnomalyDetection rows differ in the last digit, 0 without fine-tuning and
        // 1 with it.
        SCOPED_TRACE(int(c.card) * 10 + c.fineTuning);
        fineTuningSelected = c.fineTuning;
        TrainingTypeSelection page(nullptr);
        EXPECT_TRUE(page.card(TrainingTypeSelection::InstanceSegmentation)->isHidden());
        QSignalSpy next(&page, &TrainingTypeSelection::setNextButtonEnabled);
        QSignalSpy det(&page, &TrainingTypeSelection::setTrainingTypeDetection);
        QSignalSpy cls(&page, &TrainingTypeSelection::setTrainingTypeClassification);
        QSignalSpy seg(&page, &TrainingTypeSelection::setTrainingTypeSemanticSegmentation);
        QSignalSpy ano(&page, &TrainingTypeSelection::setTrainingTypeAnomalyDetection);
        QSignalSpy ins(&page, &TrainingTypeSelection::setTrainingTypeInstanceSegmentation);
        // click() also works on a hidden button, which is how the hidden InstanceSegmentation card
        // is tested: it still sends its signal, but Next stays off.
        page.card(c.card)->click();
        const int counts[] = {det.count(), cls.count(), seg.count(), ano.count(), ins.count()};
        // counts has the order of the signal index in the table. With -1 no s matches, so all five
        // counts must be 0.
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(counts[s], s == c.signal ? 1 : 0) << s;
        EXPECT_EQ(nextStates(next), std::vector<bool>({c.next}));
    }
}

TEST_F(ChoiceStepsTest, TypePageShowingInFineTuningHidesAnomaly)
{
    TrainingTypeSelection page(nullptr);
    QSignalSpy next(&page, &TrainingTypeSelection::setNextButtonEnabled);
    page.show();
    EXPECT_EQ(next.count(), 0) << "nothing checked: Next stays as the previous page left it";

    page.card(TrainingTypeSelection::AnomalyDetection)->click();
    page.hide();
    next.clear();
    fineTuningSelected = true;
    page.show();
    EXPECT_TRUE(page.card(TrainingTypeSelection::AnomalyDetection)->isHidden());
    // The checked card first turns Next on, then hiding the anomaly card takes that back. The
    // order matters, since the last value is the one that stands.
    EXPECT_EQ(nextStates(next), std::vector<bool>({true, false}));

    page.card(TrainingTypeSelection::Detection)->click();
    EXPECT_TRUE(nextStates(next).back());
    page.hide();
    next.clear();
    page.show();
    EXPECT_EQ(nextStates(next), std::vector<bool>({true})) << "the earlier pick stays";

    page.hide();
    // The card must come back: its visibility is decided at each showing, not once when the page
    // is built.
    fineTuningSelected = false;
    page.show();
    EXPECT_FALSE(page.card(TrainingTypeSelection::AnomalyDetection)->isHidden());
}

// The limit is 50 characters: 50 pass and 51 do not. Of the two slashes only the forward one is
// refused.
TEST_F(ChoiceStepsTest, ModelNameValidatorRefusesReservedCharacters)
{
    TrainingSetModelName page(nullptr);
    const struct
    {
        QString text;
        bool accepted;
    } cases[] = {
        {"model-1 v2", true}, {"back\\slash", true}, {QString(50, 'a'), true}, {QString(51, 'a'), false},
        {"a*b", false},       {"a?b", false},        {"a<b", false},         {"a>b", false},
        {"a|b", false},       {"a\"b", false},       {"a/b", false},         {"a:b", false},
        {"a%b", false},       {"a&b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // validate() takes its text by non-const reference, so it needs a copy of the const table
        // entry.
        QString text = c.text;
        int pos = 0;
        // Intermediate counts as refused, just like Invalid.
        EXPECT_EQ(page.nameField()->validator()->validate(text, pos) == QValidator::Acceptable, c.accepted);
    }
}

// The page is made by showPage() and not in SetUp(), so that each test can first set the server
// reply and the globals the page starts from.
class ModelNameTest : public ChoiceStepsTest
{
protected:
    void showPage()
    {
        page = std::make_unique<TrainingSetModelName>(nullptr);
        // Both spies are attached before show(), because the signals sent while the page is being
        // shown are part of what the tests check.
        next = std::make_unique<QSignalSpy>(page.get(), &TrainingSetModelName::setNextButtonEnabled);
        pageNotices = std::make_unique<QSignalSpy>(page.get(), &TrainingSetModelName::signalDisplayNotification);
        page->show();
    }
    // The ASSERT leaves only this helper. A timeout is recorded as a failure, but the calling test
    // goes on.
    void waitForList(int size)
    {
        ASSERT_TRUE(waitUntil([&] { return page->existingModelNames().size() == size; }));
    }
    std::unique_ptr<TrainingSetModelName> page;
    std::unique_ptr<QSignalSpy> next;
    std::unique_ptr<QSignalSpy> pageNotices;
};

TEST_F(ModelNameTest, NamesOfServerModelsAreRefusedCaseSensitively)
{
    main.setReply("/raroder/get_models_with_params",
                  modelList({modelJson("Alpha", "Detection"), modelJson("beta", "Detection")}));
    showPage();
    EXPECT_FALSE(nextStates(*next).back()) << "empty field";
    waitForList(2);
    EXPECT_EQ(page->existingModelNames(), QStringList({"Alpha", "beta"}));

    // Case decides: "alpha" is free beside the model "Alpha", and "Beta" beside "beta". The empty
    // name is refused too, but without a notice.
    const struct
    {
        QString text;
        bool next;
    } cases[] = {{"alpha", true}, {"Alpha", false}, {"Beta", true}, {"beta", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Without this, the notice for an earlier refused name would still be found in a later
        // row.
        pageNotices->clear();
        page->nameField()->setText(c.text);
        // This spy is not cleared, so a row whose name leaves Next unchanged is judged by the last
        // value sent before it.
        EXPECT_EQ(nextStates(*next).back(), c.next);
        EXPECT_EQ(notificationTexts(*pageNotices).contains("Model name already exists!"),
                  !c.next && !c.text.isEmpty());
    }
    page->nameField()->setText("Gamma");
    EXPECT_EQ(trainingModelName, "Gamma");
    page->clearName();
    EXPECT_TRUE(page->nameField()->text().isEmpty());
    EXPECT_FALSE(nextStates(*next).back());
}

// Until the list arrives no name counts as taken, so Next goes on. The arrival alone must then
// repeat the check, with no further typing.
TEST_F(ModelNameTest, NameTypedBeforeTheListIsCheckedWhenItArrives)
{
    main.setReply("/raroder/get_models_with_params", modelList({modelJson("Alpha", "Detection")}));
    showPage();
    page->nameField()->setText("Alpha");
    EXPECT_TRUE(nextStates(*next).back()) << "no list yet";
    waitForList(1);
    EXPECT_FALSE(nextStates(*next).back());
    EXPECT_TRUE(notificationTexts(*pageNotices).contains("Model name already exists!"));
}

// The name filled in from the base model keeps Next off even before the list is there, unlike a
// typed name. Once the list arrives it is refused as the name of an existing model, and only a new
// name such as "Base v2" turns Next on.
TEST_F(ModelNameTest, FineTuningStartsFromTheBaseNameWithNextOff)
{
    main.setReply("/raroder/get_models_with_params", modelList({modelJson("Base", "Detection")}));
    fineTuningSelected = true;
    baseModelName = "Base";
    showPage();
    EXPECT_EQ(page->nameField()->text(), "Base");
    EXPECT_FALSE(nextStates(*next).back());
    waitForList(1);
    EXPECT_FALSE(nextStates(*next).back());
    page->nameField()->setText("Base v2");
    EXPECT_TRUE(nextStates(*next).back());
}

TEST_F(ModelNameTest, ServerErrorIsShownAndTheListKept)
{
    main.setReply("/raroder/get_models_with_params", modelList({modelJson("Alpha", "Detection")}));
    showPage();
    waitForList(1);
    main.setReply("/raroder/get_models_with_params", QByteArray(R"({"result":"error","error":"no models today"})"),
                  500);
    // Showing the page again makes it ask for the list again, and this time it gets the error
    // reply.
    page->hide();
    page->show();
    ASSERT_TRUE(waitUntil([&] { return notificationTexts(*pageNotices).contains("no models today"); }));
    EXPECT_EQ(page->existingModelNames(), QStringList({"Alpha"}));
    // The list from the first answer is still in force, so a known name stays refused after a
    // failed reload.
    page->nameField()->setText("Alpha");
    EXPECT_FALSE(nextStates(*next).back());
}

} // namespace
