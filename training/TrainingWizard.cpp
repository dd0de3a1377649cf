// The training wizard's pages and how they reach each other.
#include "training/TrainingWizard.h"

#include "models/PredictionWizardStepOne.h"
#include "session_exchange/SynchData.h"
#include "training/TrainingArchitectureSelection.h"
#include "training/TrainingChoiceSteps.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHyperparameterSelection.h"
#include "training/TrainingRoadmapSelection.h"
#include "training/TrainingState.h"
#include "training/TrainingTaskStart.h"
#include "training/TrainingWizardPages.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>
#include <QStackedWidget>

#include <algorithm>
#include <type_traits>

namespace oxel_train_gui {

namespace {

using oxel_gui::wxVirtualWizard;
constexpr auto kScreenNotification = &TrainingNotices::signalDisplayNotification;

template <class Step>
Step* makeStep(QWidget* parent, const QString& title)
{
    if constexpr (std::is_constructible_v<Step, QWidget*, QString>)
        return new Step(parent, title);
    else
        return new Step(parent);
}

// The pages that report their work to the screen and may disable the whole
// wizard (imageset and annotation set).
template <class Step>
void connectWorkingStep(Step* step, TrainingNotices* notices, wxVirtualWizard* wizard)
{
    QObject::connect(step, qOverload<QString, bool, int, QString>(&Step::signalDisplayNotification), notices,
                     kScreenNotification);
    QObject::connect(step, &Step::signalDisplayNotificationWithPercentage, notices,
                     &TrainingNotices::signalDisplayNotificationWithPercentage);
    QObject::connect(step, &Step::signalRequestLockScreen, notices, &TrainingNotices::signalRequestLockScreen);
    QObject::connect(step, &Step::signalHideNotification, notices, &TrainingNotices::signalHideNotification);
    QObject::connect(step, &Step::signalDisableWizard, wizard, &QWidget::setDisabled);
}

using Steps = std::vector<std::pair<QWidget*, QString>>;

// Lists the table's pages after position `kept` (from 0) again, in the
// table's order, leaving out those given. The pages up to `kept`, the one
// shown among them, stay where they are.
void relistAfter(wxVirtualWizard* wizard, const Steps& steps, size_t kept, std::initializer_list<QWidget*> left)
{
    for (size_t i = kept + 1; i < steps.size(); ++i)
        wizard->removeStep(steps[i].first);
    for (size_t i = kept + 1; i < steps.size(); ++i)
        if (std::find(left.begin(), left.end(), steps[i].first) == left.end())
            wizard->addStep(steps[i].first, steps[i].second);
}

// The route of a first training: no scenario page, the model page skipped
// (the step counter leaves it out by the skip flag).
void arrangeFirstTraining(wxVirtualWizard* wizard, const Steps& steps)
{
    wizard->setStepSkippingDisabled(false);
    wizard->setSkipThirdStep(true);
    wizard->setSkipFifthAndSixthSteps(false);
    fineTuningScenario = -1;
    relistAfter(wizard, steps, 0, {steps[TrainingWizard::ScenarioStep - 1].first});
}

} // namespace

TrainingWizard::TrainingWizard(TrainingParts& parts) : QObject(parts.host), m_parts(parts)
{
    m_hyperparameters = new oxel_gui::TrainingHyperparameterSelection(nullptr);
    m_hyperparameters->setParent(parts.host, Qt::Widget);
    m_hyperparameters->hide();
    createTrainingWizard();
    // The roadmap page opens without a choice, and Next waits for one; the
    // counter counts the usual route from the first page on, so that picking
    // a first training leaves it as it was.
    arrangeFirstTraining(m_trainingWizard, m_wizardSteps);
}

void TrainingWizard::run()
{
    arrangeFirstTraining(m_trainingWizard, m_wizardSteps);
    m_trainingWizard->run();
    m_modelNameStep->clearName();
}

void TrainingWizard::createTrainingWizard()
{
    QWidget* host = m_parts.host;
    TrainingNotices* notices = m_parts.notices;
    auto* wizard = new wxVirtualWizard(host);
    m_trainingWizard = wizard;
    wizard->setFinishButtonText(QStringLiteral("Start Training"));

    auto* roadmap = new TrainingRoadmapSelection(host);
    auto* scenario = new TrainingFineTuningScenarioSelection(host);
    auto* type = new oxel_gui::TrainingTypeSelection(host);
    auto* model = new oxel_gui::PredictionWizardStepOne(host);
    auto* imageset = makeStep<TrainingImagesetStep>(host, QStringLiteral("Select Imageset"));
    auto* annotationSet = makeStep<TrainingAnnotationSetStep>(host, QStringLiteral("Select Annotation Set"));
    auto* distribution = makeStep<TrainingStateDistributionStep>(host, QStringLiteral("Verify State Distribution"));
    auto* architecture = new oxel_gui::TrainingArchitectureSelection(host);
    auto* modelName = new oxel_gui::TrainingSetModelName(host);
    oxel_gui::TrainingHyperparameterSelection* parameters = m_hyperparameters;
    auto* synch = new SynchData(host, false, false);
    m_modelNameStep = modelName;

    connect(synch, &SynchData::signalDisplayNotification, notices, kScreenNotification);
    connect(synch, &SynchData::signalHideNotification, notices, &TrainingNotices::signalHideNotification);
    // The page connects at every show: only what the user is looking at is
    // told. The page stops its run and says why itself; the wizard keeps the
    // screen lock it asked for.
    connect(synch, &SynchData::signalSSHErrorOccured, this, [this, synch](const QString& error) {
        if (m_trainingWizard->isVisible() && m_trainingWizard->stack()->currentWidget() == synch)
            m_parts.notices->notify(error, 2000);
    });

    m_wizardSteps = {
        {roadmap, QStringLiteral("Select Roadmap")},
        {scenario, QStringLiteral("Select Fine-Tuning Scenario")},
        {type, QStringLiteral("Select Training Type")},
        {model, QStringLiteral("Select Model")},
        {imageset, QStringLiteral("Select Imageset")},
        {annotationSet, QStringLiteral("Select Annotation Set")},
        {distribution, QStringLiteral("Verify State Distribution")},
        {architecture, QStringLiteral("Select Architecture")},
        {modelName, QStringLiteral("Set Model Name")},
        {parameters, QStringLiteral("Set Training Parameters")},
        {synch, QStringLiteral("Synchronization")},
    };
    for (const auto& [page, title] : m_wizardSteps)
        wizard->addStep(page, title);

    // A page's word on Next counts only while it is the page shown: the
    // parameter and architecture pages also react, hidden, to the type and
    // scenario choices, and must not switch Next on the page in front.
    auto nextFrom = [wizard](QWidget* page) {
        return [wizard, page](bool enabled) {
            if (wizard->stack()->currentWidget() == page)
                wizard->setNextButtonEnabled(enabled);
        };
    };
    connect(roadmap, &TrainingRoadmapSelection::setNextButtonEnabled, wizard, nextFrom(roadmap));
    connect(roadmap, &TrainingRoadmapSelection::isRetrainingSelected, this, &TrainingWizard::applyRoadmapChoice);

    connect(scenario, &TrainingFineTuningScenarioSelection::setNextButtonEnabled, wizard,
            [next = nextFrom(scenario), parameters](bool on) {
        next(on);
        parameters->clearEpochs();
    });

    // A first training of anomaly detection has no annotation set: its two
    // pages leave the list (rather than being skipped), so the counter counts
    // the pages shown. Decided by the type, again whenever the imageset page
    // reports; only pages after the one shown move.
    auto fitAnnotationPages = [this, wizard, imageset, annotationSet, distribution] {
        QStackedWidget* stack = wizard->stack();
        if (stack->indexOf(wizardStep(ScenarioStep)) >= 0 || wizard->currentIndex() > stack->indexOf(imageset))
            return;
        const bool anomaly = m_parts.follow->trainingType() == TrainingType::AnomalyDetection;
        if (anomaly == (stack->indexOf(annotationSet) < 0))
            return;
        QWidget* scenarioPage = wizardStep(ScenarioStep);
        if (anomaly)
            relistAfter(wizard, m_wizardSteps, ImagesetStep - 1, {scenarioPage, annotationSet, distribution});
        else
            relistAfter(wizard, m_wizardSteps, ImagesetStep - 1, {scenarioPage});
    };

    using Type = oxel_gui::TrainingTypeSelection;
    using Arch = oxel_gui::TrainingArchitectureSelection;
    using Params = oxel_gui::TrainingHyperparameterSelection;
    connect(type, &Type::setNextButtonEnabled, wizard, nextFrom(type));
    // Each type reaches the screen's defaults, then the architecture cards,
    // then the parameter page, in this order.
    const struct
    {
        void (Type::*signal)();
        void (TrainingWizard::*defaults)();
        void (Arch::*cards)();
        void (Params::*page)();
    } types[] = {
        {&Type::setTrainingTypeDetection, &TrainingWizard::applyDetectionDefaults, &Arch::showDetectionChoices,
         &Params::setTrainingTypeDetection},
        {&Type::setTrainingTypeClassification, &TrainingWizard::applyClassificationDefaults,
         &Arch::showClassificationChoices, &Params::setTrainingTypeClassification},
        {&Type::setTrainingTypeSemanticSegmentation, &TrainingWizard::applySemanticSegmentationDefaults,
         &Arch::showSemanticSegmentationChoices, &Params::setTrainingTypeSemanticSegmentation},
        {&Type::setTrainingTypeInstanceSegmentation, &TrainingWizard::refuseInstanceSegmentation,
         &Arch::showInstanceSegmentationChoices, &Params::setTrainingTypeInstanceSegmentation},
        {&Type::setTrainingTypeAnomalyDetection, &TrainingWizard::applyAnomalyDefaults,
         &Arch::showAnomalyDetectionChoices, &Params::setTrainingTypeAnomalyDetection},
    };
    for (const auto& t : types) {
        connect(type, t.signal, this, t.defaults);
        connect(type, t.signal, this, fitAnnotationPages);
        connect(type, t.signal, architecture, t.cards);
        connect(type, t.signal, parameters, t.page);
    }

    using Model = oxel_gui::PredictionWizardStepOne;
    connect(model, &Model::setNextButtonEnabled, wizard, nextFrom(model));
    connect(model, &Model::signalDisplayNotification, notices, kScreenNotification);
    connect(model, &Model::signalDisplayNotificationWithPercentage, notices,
            &TrainingNotices::signalDisplayNotificationWithPercentage);
    connect(model, &Model::signalHideNotification, notices, &TrainingNotices::signalHideNotification);
    connect(model, &Model::signalDisableWizard, wizard, &QWidget::setDisabled);
    connect(model, &Model::lockParentWidget, this, &TrainingWizard::showWizardOverlay);

    connectWorkingStep(imageset, notices, wizard);
    connect(imageset, &TrainingImagesetStep::setNextButtonEnabled, this,
            [next = nextFrom(imageset), fitAnnotationPages](bool on) {
        next(on);
        fitAnnotationPages();
    });
    connectWorkingStep(annotationSet, notices, wizard);
    connect(annotationSet, &TrainingAnnotationSetStep::setNextButtonEnabled, wizard, nextFrom(annotationSet));
    connect(distribution, &TrainingStateDistributionStep::setNextButtonEnabled, wizard, nextFrom(distribution));

    connect(architecture, &Arch::signalDisplayNotification, notices, kScreenNotification);
    connect(architecture, &Arch::setNextButtonEnabled, wizard, nextFrom(architecture));
    connect(architecture, &Arch::setTrainingArch, this, &TrainingWizard::applyArchitectureDefaults);

    // A new name means synchronising again.
    connect(modelName, &oxel_gui::TrainingSetModelName::setNextButtonEnabled, wizard,
            [next = nextFrom(modelName), synch](bool on) {
        next(on);
        synch->slotClearWidget();
    });
    connect(modelName, &oxel_gui::TrainingSetModelName::signalDisplayNotification, notices, kScreenNotification);

    connect(parameters, &Params::setNextButtonEnabled, wizard, nextFrom(parameters));
    connect(parameters, &Params::lockParentWidget, this, &TrainingWizard::showWizardOverlay);

    connect(synch, &SynchData::setNextButtonEnabled, wizard, nextFrom(synch));
    connect(synch, &SynchData::setCloseButtonDisabled, wizard, &wxVirtualWizard::setCloseButtonDisabled);

    connect(wizard, &wxVirtualWizard::slotRequestLockScreen, notices, &TrainingNotices::signalRequestLockScreen);
    connect(wizard, &wxVirtualWizard::signalJobInProgress, notices, &TrainingNotices::signalJobInProgress);
    connect(wizard, &wxVirtualWizard::finished, this, [this](QStackedWidget*) { m_parts.start->slotStartTraining(); });

    m_wizardOverlay = new QLabel(QStringLiteral(" "), wizard);
    m_wizardOverlay->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    m_wizardOverlay->hide();
}

void TrainingWizard::showWizardOverlay(bool show)
{
    if (!show) {
        m_wizardOverlay->hide();
        return;
    }
    // The wizard's size now; a later resize is not followed.
    m_wizardOverlay->setFixedSize(m_trainingWizard->size());
    m_wizardOverlay->raise();
    m_wizardOverlay->show();
    m_wizardOverlay->repaint();
}

void TrainingWizard::applyRoadmapChoice(bool fineTuning)
{
    wxVirtualWizard* wizard = m_trainingWizard;
    wizard->setNextButtonEnabled(true);
    if (!fineTuning) {
        arrangeFirstTraining(wizard, m_wizardSteps);
        return;
    }
    wizard->setStepSkippingDisabled(true);
    wizard->setSkipThirdStep(false);
    // Everything after the roadmap again, in order, whatever was removed.
    relistAfter(wizard, m_wizardSteps, 0, {});
}

} // namespace oxel_train_gui
