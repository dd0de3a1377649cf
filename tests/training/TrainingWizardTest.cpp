/*
 * Checks the order of the training wizard's pages, and the architecture page by itself. The first
 * fixture works on the wizard inside a full training screen and walks it by clicking its real
 * buttons, comparing page titles and step counters with the expected route. The second builds only
 * the architecture page and watches its signals. Both depend on global training state such as
 * fineTuningSelected and trainingModelArch, which the pages read or write, so the order in which a
 * test sets a global, calls a handler and shows a page matters.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/training/TrainingTestSupport.h"

#include "training/TrainingArchitectureSelection.h"
#include "training/TrainingChoiceSteps.h"
#include "training/TrainingHyperparameterSelection.h"
#include "training/TrainingRoadmapSelection.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>
#include <QStackedWidget>

using oxel_gui::TrainingArchitecture;
using oxel_gui::TrainingArchitectureSelection;
using oxel_gui::TrainingTypeSelection;
using oxel_gui::wxVirtualWizard;
using oxel_train_gui::TrainingRoadmapSelection;

// Lets the architecture be read back from the QVariant a signal spy records, as archValues() does.
// The macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(oxel_gui::TrainingArchitecture)

namespace {

// The eleven steps in the order of a fine-tuning, the longest route. Index 1 is the scenario step,
// which the tests remove to get the page list of a first training.
const QStringList kAllSteps = {"Select Roadmap",        "Select Fine-Tuning Scenario", "Select Training Type",
                               "Select Model",          "Select Imageset",             "Select Annotation Set",
                               "Verify State Distribution", "Select Architecture",     "Set Model Name",
                               "Set Training Parameters", "Synchronization"};

class TrainingWizardTest : public TrainingFixture
{
protected:
    void SetUp() override
    {
        TrainingFixture::SetUp();
        // The model page waits for the server's models before it lets the wizard go on.
        main.setReply("/raroder/get_models_with_params", R"({"result":"success","models":[]})");
        // The wizard belongs to the screen, which is new for each test, so the pointer is fetched
        // again here and is not deleted by the fixture.
        wizard = wizardPart().trainingWizard();
    }
    void TearDown() override
    {
        wizard->hide();
        fineTuningSelected = false;
        // The base fixture does not reset the scenario, so it is put back here for the next test.
        fineTuningScenario = -1;
        TrainingFixture::TearDown();
    }

    // Lists the pages held by the stack, including those the current route skips. What the user
    // actually passes is collected by walk().
    QStringList stepTitles() const
    {
        QStringList titles;
        for (int i = 0; i < wizard->stack()->count(); ++i)
            titles << wizard->stack()->widget(i)->objectName();
        return titles;
    }
    QString currentTitle() const { return wizard->stack()->currentWidget()->objectName(); }
    QString counter() const { return wizard->findChild<QLabel*>("stepCounter")->text(); }
    QPushButton* button(const char* name) const { return wizard->findChild<QPushButton*>(name); }
    TrainingRoadmapSelection* roadmap() const
    {
        // The cast is unchecked, so the step asked for and the class must belong together.
        return static_cast<TrainingRoadmapSelection*>(wizardPart().wizardStep(oxel_train_gui::TrainingWizard::RoadmapStep));
    }
    TrainingTypeSelection* typeStep() const
    {
        return static_cast<TrainingTypeSelection*>(wizardPart().wizardStep(oxel_train_gui::TrainingWizard::TypeStep));
    }

    // Lets the shown page settle (the model page waits for the server), then
    // goes on as a page with complete input would.
    void press(const char* which)
    {
        QDeadlineTimer deadline(qint64(5000) * kSanitizerTimeScale);
        while (!wizard->isEnabled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A failed ASSERT leaves only this helper, not the calling test; the click is then not
        // made.
        ASSERT_TRUE(wizard->isEnabled()) << currentTitle().toStdString();
        QWidget* page = wizard->stack()->currentWidget();
        // The imageset page must send its own signal instead of having the button set directly,
        // because its report also decides whether the steps skipped for anomaly detection come
        // back.
        if (page == wizardPart().wizardStep(oxel_train_gui::TrainingWizard::ImagesetStep))
            QMetaObject::invokeMethod(page, "setNextButtonEnabled", Q_ARG(bool, true));
        else
            wizard->setNextButtonEnabled(true);
        // A click on a disabled button does nothing, which is why the page's input is treated as
        // complete first.
        button(which)->click();
    }

    // Starts the wizard, takes the roadmap choice and the type card, and
    // walks to the last page and back: the titles shown on the way (and the
    // step counter of each page on the way there).
    std::pair<QStringList, QStringList> walk(bool fineTuning, TrainingTypeSelection::Card type,
                                             QStringList* counters = nullptr)
    {
        wizard->restart();
        wizard->show();
        (fineTuning ? roadmap()->fineTuningCard() : roadmap()->firstTrainingCard())->click();
        // The list starts with the roadmap page, and each press adds the page it led to. A page
        // that does not change therefore appears twice and fails the comparison.
        QStringList forward{currentTitle()};
        QStringList seen;
        // The longest route takes ten presses, so the limit of 20 only stops a wizard that is
        // stuck, and the test fails instead of hanging.
        for (int guard = 0; guard < 20 && wizard->currentIndex() < wizard->stack()->count() - 1; ++guard) {
            if (wizard->stack()->currentWidget() == typeStep()) {
                if (type == TrainingTypeSelection::AnomalyDetection && fineTuning)
                    wizardPart().applyAnomalyDefaults(); // the card is not offered in a fine-tuning
                else
                    typeStep()->card(type)->click();
            }
            // Read after the type was picked but before leaving the page, so the type page already
            // shows the length of the chosen route: "Step: 2/7" for a first anomaly training.
            seen << counter();
            press("nextButton");
            forward << currentTitle();
        }
        // The loop ends on arriving at the last page, whose counter is still to be read. With it
        // there are as many counters as titles.
        seen << counter();
        if (counters)
            *counters = seen;
        QStringList backward{currentTitle()};
        for (int guard = 0; guard < 20 && wizard->currentIndex() > 0; ++guard) {
            press("previousButton");
            backward << currentTitle();
        }
        return {forward, backward};
    }

    wxVirtualWizard* wizard = nullptr;
};

// Works on its own copy, so the expected list of the caller keeps its order.
QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// Before the roadmap choice the wizard stands on the route of a first
// training, so the counter of the first page does not change with that pick.
TEST_F(TrainingWizardTest, NewWizardHoldsTheFirstTrainingRoute)
{
    QStringList withoutScenario = kAllSteps;
    withoutScenario.removeAt(1);
    // The stack holds ten pages while the counter below says nine: "Select Model" stays in the
    // stack of a first training but is skipped on the way.
    EXPECT_EQ(stepTitles(), withoutScenario);
    wizard->restart();
    EXPECT_EQ(counter(), "Step: 1/9");
    EXPECT_EQ(wizardPart().wizardStep(oxel_train_gui::TrainingWizard::ParametersStep), wizardPart().hyperparameterStep());
    EXPECT_EQ(wizardPart().wizardOverlay()->parent(), wizard);
    EXPECT_FALSE(wizardPart().wizardOverlay()->isVisible());
    EXPECT_EQ(wizardPart().wizardOverlay()->text(), " ");
}

TEST_F(TrainingWizardTest, StepsAndSkipsPerScenario)
{
    // Compared with the full list, the scenario and model steps are missing, which leaves nine
    // pages.
    const QStringList first = {"Select Roadmap",           "Select Training Type", "Select Imageset",
                               "Select Annotation Set",    "Verify State Distribution",
                               "Select Architecture",      "Set Model Name",       "Set Training Parameters",
                               "Synchronization"};
    // Anomaly detection also skips the annotation set and the state distribution, so seven pages
    // remain.
    const QStringList anomaly = {"Select Roadmap",      "Select Training Type",    "Select Imageset",
                                 "Select Architecture", "Set Model Name",          "Set Training Parameters",
                                 "Synchronization"};
    // The cases run in this order on one wizard, so each also checks that nothing is left over
    // from the routes before it. The last case depends on an anomaly training having run earlier.
    const struct
    {
        const char* name;
        bool fineTuning;
        TrainingTypeSelection::Card type;
        QStringList shown;
    } cases[] = {
        {"first training", false, TrainingTypeSelection::Detection, first},
        {"first anomaly training", false, TrainingTypeSelection::AnomalyDetection, anomaly},
        {"fine-tuning", true, TrainingTypeSelection::Classification, kAllSteps},
        {"anomaly fine-tuning", true, TrainingTypeSelection::AnomalyDetection, kAllSteps},
        // The anomaly skip goes once the imageset page reports for another type.
        {"first training after anomaly", false, TrainingTypeSelection::Segmentation, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList counters;
        const auto [forward, backward] = walk(c.fineTuning, c.type, &counters);
        EXPECT_EQ(forward, c.shown);
        // Going back has to skip the same pages as going forward.
        EXPECT_EQ(backward, reversed(c.shown));
        // The counter numbers the pages shown out of as many; the roadmap
        // page counts a first training of any type but anomaly detection,
        // which is picked later and shortens the route.
        QStringList numbered;
        // For the anomaly training this builds "Step: 1/7" to "Step: 7/7", and the first entry is
        // then replaced by "Step: 1/9", since the type is not known on the roadmap page.
        for (int i = 1; i <= c.shown.size(); ++i)
            numbered << QString("Step: %1/%2").arg(i).arg(c.shown.size());
        if (!c.fineTuning)
            numbered[0] = "Step: 1/9";
        EXPECT_EQ(counters, numbered);
        EXPECT_EQ(fineTuningSelected, c.fineTuning);
        if (!c.fineTuning) {
            EXPECT_EQ(fineTuningScenario, -1);
        }
    }
}

TEST_F(TrainingWizardTest, RoadmapChoicesRearrangeTheList)
{
    QStringList withoutScenario = kAllSteps;
    withoutScenario.removeAt(1);
    wizard->restart();
    wizard->show();
    QSignalSpy retraining(roadmap(), &TrainingRoadmapSelection::isRetrainingSelected);
    EXPECT_EQ(counter(), "Step: 1/9");
    // A leftover scenario from an earlier fine-tuning; picking a first training has to set it back
    // to -1.
    fineTuningScenario = 2;
    roadmap()->firstTrainingCard()->click();
    EXPECT_EQ(stepTitles(), withoutScenario);
    EXPECT_EQ(counter(), "Step: 1/9") << "the first page counts the same before and after the pick";
    EXPECT_EQ(fineTuningScenario, -1);
    roadmap()->firstTrainingCard()->click();
    EXPECT_EQ(stepTitles(), withoutScenario) << "a second first training changes nothing";
    EXPECT_TRUE(button("nextButton")->isEnabled());

    roadmap()->fineTuningCard()->click();
    EXPECT_EQ(stepTitles(), kAllSteps);
    EXPECT_EQ(counter(), "Step: 1/11") << "a fine-tuning is the longer route";
    EXPECT_TRUE(fineTuningSelected);
    EXPECT_TRUE(roadmap()->infoLabel()->text().startsWith("The OxelVision AI Platform supports fine-tuning"));
    roadmap()->firstTrainingCard()->click();
    EXPECT_EQ(stepTitles(), withoutScenario);
    EXPECT_TRUE(roadmap()->infoLabel()->text().isEmpty());
    // Four clicks give four signals, the repeated click on the first training card included. Index
    // 2 is the click on the fine-tuning card, the only one that asks for the longer route.
    ASSERT_EQ(retraining.count(), 4);
    EXPECT_TRUE(retraining.at(2).at(0).toBool());
}

TEST_F(TrainingWizardTest, RoadmapShowsBothCardsUnselectedWithNextOff)
{
    wizard->restart();
    wizard->show();
    roadmap()->fineTuningCard()->click();
    press("nextButton");
    EXPECT_EQ(currentTitle(), "Select Fine-Tuning Scenario");
    EXPECT_FALSE(roadmap()->fineTuningCard()->isChecked()) << "hiding unselects";
    // The card is checked again while its page is hidden, so the page must also clear the
    // selection on the way back and not rely on the earlier hiding.
    roadmap()->fineTuningCard()->setChecked(true);
    // The button is clicked directly because press() would switch Next on first, and the test
    // wants to see it off.
    button("previousButton")->click();
    EXPECT_EQ(currentTitle(), "Select Roadmap");
    EXPECT_FALSE(roadmap()->firstTrainingCard()->isChecked());
    EXPECT_FALSE(roadmap()->fineTuningCard()->isChecked());
    EXPECT_FALSE(button("nextButton")->isEnabled());
}

TEST_F(TrainingWizardTest, HiddenPagesLeaveNextAlone)
{
    wizard->restart();
    wizard->show();
    roadmap()->fineTuningCard()->click();
    press("nextButton");
    ASSERT_EQ(currentTitle(), "Select Fine-Tuning Scenario");
    auto* parameters = wizardPart().hyperparameterStep();
    // Gives the epoch field a value, so that finding it empty after the scenario pick proves a
    // change.
    parameters->setEpochs(300);
    // A scenario pick empties the epoch count of the parameter page, whose
    // check then fails; Next stays on for the scenario page all the same.
    auto* scenario = static_cast<oxel_train_gui::TrainingFineTuningScenarioSelection*>(
        wizardPart().wizardStep(oxel_train_gui::TrainingWizard::ScenarioStep));
    scenario->card(0)->click();
    EXPECT_TRUE(parameters->epochField()->text().isEmpty());
    EXPECT_TRUE(button("nextButton")->isEnabled());
    // Sent by hand from a page that is not shown: the wizard must ignore it, or a hidden page
    // could block the visible one.
    emit parameters->setNextButtonEnabled(false);
    EXPECT_TRUE(button("nextButton")->isEnabled());
    // On the type page a type's defaults and architecture reach hidden pages.
    press("nextButton");
    ASSERT_EQ(currentTitle(), "Select Training Type");
    // The opposite direction: with Next off, a hidden page reporting complete input must not
    // switch it on.
    wizard->setNextButtonEnabled(false);
    emit parameters->setNextButtonEnabled(true);
    EXPECT_FALSE(button("nextButton")->isEnabled());
}

TEST_F(TrainingWizardTest, SynchronizationErrorsAreToldOnlyOnItsPage)
{
    QWidget* synch = wizardPart().wizardStep(oxel_train_gui::TrainingWizard::SynchronizationStep);
    // Lets notifications already under way arrive, so that clearing the spy removes them too.
    spinEvents(300);
    notices->clear();
    // The step is known here only as a QWidget, so its signal is sent by name through the meta
    // object. The page is not the current one, so the text must not reach the screen.
    QMetaObject::invokeMethod(synch, "signalSSHErrorOccured", Q_ARG(QString, "not yet"));
    EXPECT_FALSE(notificationTexts(*notices).contains("not yet"));
    wizard->restart();
    wizard->show();
    roadmap()->firstTrainingCard()->click();
    // No card is picked on the type page, as press() switches Next on by itself. A first training
    // needs eight presses, so the limit of 12 leaves some room.
    for (int guard = 0; guard < 12 && wizard->stack()->currentWidget() != synch; ++guard)
        press("nextButton");
    ASSERT_EQ(currentTitle(), "Synchronization");
    spinEvents(300);
    // Drops whatever reaching the page has raised, so the check concerns only the error sent next.
    notices->clear();
    QMetaObject::invokeMethod(synch, "signalSSHErrorOccured", Q_ARG(QString, "upload refused"));
    EXPECT_TRUE(notificationTexts(*notices).contains("upload refused"));
}

TEST_F(TrainingWizardTest, OverlayTakesTheWizardSizeWhenAsked)
{
    wizard->restart();
    wizard->show();
    // The size at the moment of the lock request is what counts; the later resize of the wizard
    // must leave the overlay as it is.
    const QSize asked = wizard->size();
    emit wizardPart().hyperparameterStep()->lockParentWidget(true);
    EXPECT_TRUE(wizardPart().wizardOverlay()->isVisible());
    EXPECT_EQ(wizardPart().wizardOverlay()->size(), asked);
    wizard->resize(asked + QSize(100, 100));
    EXPECT_EQ(wizardPart().wizardOverlay()->size(), asked);
    emit wizardPart().hyperparameterStep()->lockParentWidget(false);
    EXPECT_FALSE(wizardPart().wizardOverlay()->isVisible());
}

TEST_F(TrainingWizardTest, ArchitecturePickReachesTheScreenDefaults)
{
    auto* arch = static_cast<TrainingArchitectureSelection*>(wizardPart().wizardStep(oxel_train_gui::TrainingWizard::ArchitectureStep));
    // Neither the wizard nor the screen is shown in this test, so the picks have to reach the
    // other parts without a visible page.
    typeStep()->card(TrainingTypeSelection::Segmentation)->click();
    EXPECT_EQ(following().trainingType(), TrainingType::SemanticSegmentation);
    arch->card(TrainingArchitectureSelection::SegInstance)->click();
    EXPECT_EQ(trainingModelArch, "OxelNetSeg-Instant");
    EXPECT_EQ(wizardPart().hyperparameterStep()->resolutionDivisor, 12);
}

// The architecture page on its own.
class ArchitectureStepTest : public TrainingFixture
{
protected:
    // Set in the constructor because the base SetUp reads the flag. The test then has no training
    // screen, and the accessors for its parts cannot be used.
    ArchitectureStepTest() { makeScreenInSetUp = false; }
    void SetUp() override
    {
        TrainingFixture::SetUp();
        // The type is registered before the spies are made, since a spy can only store argument
        // types the meta type system knows.
        qRegisterMetaType<TrainingArchitecture>();
        page = std::make_unique<TrainingArchitectureSelection>(nullptr);
        arch = std::make_unique<QSignalSpy>(page.get(), &TrainingArchitectureSelection::setTrainingArch);
        next = std::make_unique<QSignalSpy>(page.get(), &TrainingArchitectureSelection::setNextButtonEnabled);
        shown = std::make_unique<QSignalSpy>(page.get(), &TrainingArchitectureSelection::signalDisplayNotification);
    }
    void TearDown() override
    {
        page.reset();
        fineTuningSelected = false;
        TrainingFixture::TearDown();
    }
    // Turns the published architectures into plain numbers for the tables below, where 3 stands
    // for the DetMax card, 0 for ClsSmall and 6 for SegInstance.
    std::vector<int> archValues() const
    {
        std::vector<int> values;
        for (const QList<QVariant>& args : *arch)
            values.push_back(int(args.at(0).value<TrainingArchitecture>()));
        return values;
    }
    std::vector<TrainingArchitectureSelection::Card> visibleCards() const
    {
        std::vector<TrainingArchitectureSelection::Card> cards;
        // Visibility is asked relative to the container, so the cards offered for a type are found
        // even while the container itself is collapsed.
        for (int i = 0; i < TrainingArchitectureSelection::CardCount; ++i)
            if (page->card(TrainingArchitectureSelection::Card(i))->isVisibleTo(page->cardContainer()))
                cards.push_back(TrainingArchitectureSelection::Card(i));
        return cards;
    }
    // Gives the first checked card, or -1 when none is checked, as with semantic segmentation
    // before a pick.
    int selectedCard() const
    {
        for (int i = 0; i < TrainingArchitectureSelection::CardCount; ++i)
            if (page->card(TrainingArchitectureSelection::Card(i))->isChecked())
                return i;
        return -1;
    }
    // show() does nothing on a page that is already visible, so it is hidden first to make a real
    // new visit.
    void reshow()
    {
        page->hide();
        page->show();
    }

    std::unique_ptr<TrainingArchitectureSelection> page;
    std::unique_ptr<QSignalSpy> arch;
    std::unique_ptr<QSignalSpy> next;
    std::unique_ptr<QSignalSpy> shown;
};

using Arch = TrainingArchitectureSelection;

TEST_F(ArchitectureStepTest, CardsPerType)
{
    const struct
    {
        const char* name;
        void (Arch::*handler)();
        std::vector<Arch::Card> cards;
        // -1 means that the user has to choose. Such a case starts with the cards open, publishes
        // nothing and keeps Next off.
        int selected;
        bool collapsed;
        std::vector<int> published; // setTrainingArch by the handler, then by showing
    } cases[] = {
        {"detection", &Arch::showDetectionChoices, {Arch::DetMax, Arch::DetMedium}, Arch::DetMax, true, {3, 3}},
        {"classification", &Arch::showClassificationChoices, {Arch::ClsSmall, Arch::ClsMedium}, Arch::ClsSmall, true,
         {0, 0}},
        {"semantic segmentation", &Arch::showSemanticSegmentationChoices, {Arch::SegSemantic, Arch::SegInstance}, -1,
         false, {}},
        {"instance segmentation", &Arch::showInstanceSegmentationChoices, {Arch::SegInstance}, Arch::SegInstance, true,
         {6, 6}},
        {"anomaly detection", &Arch::showAnomalyDetectionChoices, {Arch::AnomalyMedium}, Arch::AnomalyMedium, true,
         {7, 7}},
        // Back to detection after segmentation: preselected and collapsed again.
        {"detection again", &Arch::showDetectionChoices, {Arch::DetMax, Arch::DetMedium}, Arch::DetMax, true, {3, 3}},
    };
    page->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler has to run on a hidden page, so that the handler and the showing after it
        // each publish once. Detection thus records {3, 3}: 3 from preselecting DetMax and 3 again
        // from the visit.
        page->hide();
        arch->clear();
        next->clear();
        (page.get()->*c.handler)();
        page->show();
        EXPECT_EQ(visibleCards(), c.cards);
        EXPECT_EQ(selectedCard(), c.selected);
        EXPECT_EQ(archValues(), c.published);
        EXPECT_EQ(page->cardContainer()->isVisible(), !c.collapsed);
        EXPECT_EQ(page->advancedButton()->isVisible(), c.collapsed);
        EXPECT_EQ(page->expandButton()->isVisible(), c.collapsed);
        EXPECT_EQ(page->detectedRow()->isVisible(), c.collapsed);
        ASSERT_FALSE(next->isEmpty());
        // Only the last report counts, because the page may send several while it is set up and
        // shown.
        EXPECT_EQ(next->last().at(0).toBool(), c.collapsed) << "Next at once unless a pick is needed";
        // Without a selected card there is no architecture name to compare with.
        if (c.selected >= 0) {
            EXPECT_EQ(trainingModelArch,
                      oxel_gui::trainingArchitectureName(Arch::architectureOf(Arch::Card(c.selected))));
        }
        EXPECT_TRUE(shown->isEmpty());
    }
}

TEST_F(ArchitectureStepTest, SegmentationWaitsForAPick)
{
    page->showSemanticSegmentationChoices();
    page->show();
    // Forgets the reports made by showing the page, so that exactly one is expected from the
    // click.
    next->clear();
    page->card(Arch::SegInstance)->click();
    EXPECT_EQ(archValues(), std::vector<int>{6});
    EXPECT_EQ(lockStates(*next), std::vector<bool>{true});
    page->card(Arch::SegInstance)->click();
    EXPECT_EQ(archValues(), std::vector<int>{6}) << "a selected card emits nothing";
}

TEST_F(ArchitectureStepTest, AdvancedOptionsIsASecondHandleOfTheChevron)
{
    page->showDetectionChoices();
    page->show();
    // QIcon has no comparison operator, so the cache key is used to tell whether the icon was
    // exchanged.
    const qint64 collapsedIcon = page->expandButton()->icon().cacheKey();
    page->advancedButton()->click();
    EXPECT_TRUE(page->cardContainer()->isVisible());
    EXPECT_TRUE(page->expandButton()->isChecked());
    EXPECT_NE(page->expandButton()->icon().cacheKey(), collapsedIcon);
    EXPECT_EQ(visibleCards(), (std::vector<Arch::Card>{Arch::DetMax, Arch::DetMedium}));
    page->advancedButton()->click();
    EXPECT_FALSE(page->cardContainer()->isVisible());
    EXPECT_FALSE(page->expandButton()->isChecked());
    // Opened through the advanced button before and through the chevron now: both must act on the
    // same state, or this click would not open the cards.
    page->expandButton()->click();
    EXPECT_TRUE(page->cardContainer()->isVisible());
}

TEST_F(ArchitectureStepTest, FineTuningLocksTheBaseArchitecture)
{
    const struct
    {
        const char* name;
        void (Arch::*handler)();
        std::string baseArch;
        int selected;
        int published;
    } cases[] = {
        {"detection medium", &Arch::showDetectionChoices, "OxelNetDet-Medium", Arch::DetMedium, 4},
        {"semantic", &Arch::showSemanticSegmentationChoices, "OxelNetSeg-Semantic", Arch::SegSemantic, 5},
        {"instance", &Arch::showSemanticSegmentationChoices, "OxelNetSeg-Instant", Arch::SegInstance, 6},
        // No card has the text: the preselected card stays and is published.
        {"unknown", &Arch::showClassificationChoices, "OxelNetCls-Huge", Arch::ClsSmall, 0},
    };
    page->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->hide();
        // The handler runs as for a first training and the flag is raised afterwards, so the lock
        // has to come from showing the page.
        fineTuningSelected = false;
        (page.get()->*c.handler)();
        fineTuningSelected = true;
        // Set after the handler, since preselecting a card can write this same global. On showing,
        // the page looks for the card with this name.
        trainingModelArch = c.baseArch;
        arch->clear();
        shown->clear();
        page->show();
        EXPECT_EQ(selectedCard(), c.selected);
        // Covers the cards of other types too, not only those offered for the current one.
        for (int i = 0; i < Arch::CardCount; ++i)
            EXPECT_FALSE(page->card(Arch::Card(i))->isEnabled()) << i;
        ASSERT_FALSE(arch->isEmpty());
        // The preselected card may be published before the base architecture is found, so only the
        // last value has to be right.
        EXPECT_EQ(archValues().back(), c.published);
        ASSERT_EQ(shown->count(), 1);
        EXPECT_EQ(shown->at(0).at(0).toString(), "Architecture cannot be changed during fine-tuning");
        EXPECT_EQ(shown->at(0).at(2).toInt(), 1500);
        // Next is on even for semantic segmentation, which waits for a pick in a first training:
        // here the base model has already decided.
        EXPECT_TRUE(lockStates(*next).back());
    }
    // Every visit tells it again; a first training unlocks the cards.
    reshow();
    // One message is from the last case of the loop, which cleared the spy before its visit, and
    // one from this new visit.
    EXPECT_EQ(shown->count(), 2);
    fineTuningSelected = false;
    reshow();
    EXPECT_TRUE(page->card(Arch::ClsSmall)->isEnabled());
}

TEST_F(ArchitectureStepTest, CardTextsAndTheInstanceName)
{
    EXPECT_EQ(page->card(Arch::SegInstance)->titleLabel()->text(), "OxelNetSeg-Instance");
    // The title on the card and the name stored for the training end differently, "Instance" and
    // "Instant". Comparisons with trainingModelArch need the stored form, as the fine-tuning cases
    // above use it.
    EXPECT_EQ(oxel_gui::trainingArchitectureName(Arch::architectureOf(Arch::SegInstance)), "OxelNetSeg-Instant");
    EXPECT_EQ(page->card(Arch::DetMax)->descriptionLabel()->text(), "Our fastest and best performing network");
    // Asked relative to the card, because the page is never shown in this test and isVisible()
    // would be false anyway.
    EXPECT_FALSE(page->card(Arch::DetMax)->infoImage()->isVisibleTo(page->card(Arch::DetMax)));
}

} // namespace
