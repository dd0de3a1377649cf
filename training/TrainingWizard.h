#pragma once
#include "training/TrainingParts.h"

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace oxel_gui {
class TrainingHyperparameterSelection;
class TrainingSetModelName;
class wxVirtualWizard;
enum class TrainingArchitecture : int;
}

namespace oxel_train_gui {

// The training wizard: its pages, the overlay that darkens it while a page
// asks, the roadmap's choice of steps, and the training defaults that the
// type and architecture choices put on the parameter page.
class TrainingWizard : public QObject
{
    Q_OBJECT
public:
    // The pages in their first order (position 1 is the roadmap).
    enum Step {
        RoadmapStep = 1, ScenarioStep, TypeStep, ModelStep, ImagesetStep, AnnotationSetStep, StateDistributionStep,
        ArchitectureStep, ModelNameStep, ParametersStep, SynchronizationStep
    };
    explicit TrainingWizard(TrainingParts& parts);

    // Runs the wizard; the model name is empty for the next run.
    void run();

    oxel_gui::wxVirtualWizard* trainingWizard() const { return m_trainingWizard; }
    QWidget* wizardStep(Step step) const { return m_wizardSteps.at(step - 1).first; }
    QLabel* wizardOverlay() const { return m_wizardOverlay; }
    oxel_gui::TrainingHyperparameterSelection* hyperparameterStep() const { return m_hyperparameters; }

public slots:
    // The roadmap page chose a first training (false) or a fine-tuning.
    void applyRoadmapChoice(bool fineTuning);
    // The training defaults of the type and architecture choices.
    void applyDetectionDefaults();
    void applyClassificationDefaults();
    void applySemanticSegmentationDefaults();
    void applyAnomalyDefaults();
    void applyArchitectureDefaults(oxel_gui::TrainingArchitecture arch);
    // Instance segmentation is not offered: a notice, nothing set.
    void refuseInstanceSegmentation();

private:
    void createTrainingWizard();
    void showWizardOverlay(bool show);
    void applyTypeDefaults(int epochs, int resolution, double learningRate, double momentum, double weightDecay);

    TrainingParts& m_parts;
    oxel_gui::TrainingHyperparameterSelection* m_hyperparameters = nullptr;
    oxel_gui::wxVirtualWizard* m_trainingWizard = nullptr;
    std::vector<std::pair<QWidget*, QString>> m_wizardSteps;
    oxel_gui::TrainingSetModelName* m_modelNameStep = nullptr;
    QLabel* m_wizardOverlay = nullptr;
};

} // namespace oxel_train_gui
