// The training defaults the wizard's type and architecture choices set.
#include "training/TrainingWizard.h"

#include "training/TrainingFollow.h"

#include "models/PredictionContext.h"
#include "storage/TrainingParameterRows.h"
#include "training/TrainingHyperparameterSelection.h"
#include "training/TrainingState.h"

#include <QDebug>

namespace oxel_train_gui {

using oxel_gui::TrainingArchitecture;

// Shared step of the four type defaults. Besides the five numbers it switches stratified splitting
// and tiling off, so that neither carries over from a type chosen before. The resolution divisor
// and minimum are left alone here; applyArchitectureDefaults sets those.
void TrainingWizard::applyTypeDefaults(int epochs, int resolution, double learningRate, double momentum,
                                       double weightDecay)
{
    m_hyperparameters->setEpochs(epochs);
    m_hyperparameters->setResolution(resolution);
    m_hyperparameters->setLearningRate(learningRate);
    m_hyperparameters->setMomentum(momentum);
    m_hyperparameters->setWeightDecay(weightDecay);
    m_hyperparameters->setStratifiedSplittingChecked(false);
    m_hyperparameters->setTilingChecked(false);
}

void TrainingWizard::applyDetectionDefaults()
{
    // A return of 0 is logged and nothing more: the detection defaults below are applied even when
    // the row was not stored.
    if (storeTrainingParameters(300, 640, 640, true) == 0)
        qDebug() << "Saving training parameters to DB failed!";
    applyTypeDefaults(300, 640, 0.01, 0.937, 0.0005);
    // The type goes to TrainingFollow because applyArchitectureDefaults reads it back from there.
    // It must therefore be set before an architecture's defaults are applied.
    m_parts.follow->setTrainingType(TrainingType::Detection);
    trainingTypeName = "detection";
}

void TrainingWizard::applyClassificationDefaults()
{
    // The learning rate 0.0001 and momentum 0.99 are repeated in applyArchitectureDefaults; change
    // both places together.
    applyTypeDefaults(300, 224, 0.0001, 0.99, 0.0005);
    m_parts.follow->setTrainingType(TrainingType::Classification);
    trainingTypeName = "classification";
}

void TrainingWizard::applySemanticSegmentationDefaults()
{
    applyTypeDefaults(300, 224, 0.01, 0.937, 0.0005);
    m_parts.follow->setTrainingType(TrainingType::SemanticSegmentation);
    trainingTypeName = "semseg";
}

void TrainingWizard::applyAnomalyDefaults()
{
    applyTypeDefaults(100, 224, 0.01, 0.937, 0.0005);
    m_parts.follow->setTrainingType(TrainingType::AnomalyDetection);
    trainingTypeName = "anomaly";
}

// Says so and changes nothing: the training type, its name and the hyperparameters stay as they
// were.
void TrainingWizard::refuseInstanceSegmentation()
{
    m_parts.notices->notify(QStringLiteral("This feature is not available in this version!"), 300);
}

void TrainingWizard::applyArchitectureDefaults(TrainingArchitecture arch)
{
    oxel_gui::TrainingHyperparameterSelection* step = m_hyperparameters;
    int epochs = 300;
    int resolution = 224;
    double learningRate = 0.01;
    double weightDecay = 0.0005;
    double momentum = 0.937;
    if (m_parts.follow->trainingType() == TrainingType::Classification) {
        learningRate = 0.0001;
        momentum = 0.99;
    }
    // An architecture without a name keeps the trainingModelArch set before.
    const std::string name = oxel_gui::trainingArchitectureName(arch);
    if (!name.empty())
        trainingModelArch = name;
    switch (arch) {
    case TrainingArchitecture::ClsSmall:
    case TrainingArchitecture::ClsMedium:
    case TrainingArchitecture::ClsLarge:
    case TrainingArchitecture::SegSemantic:
        // A default resolution should be a multiple of its divisor and not below the minimum: here
        // 224 is 7 times 32.
        step->resolutionDivisor = 32;
        step->setMinimumResolution(224);
        break;
    case TrainingArchitecture::DetMax:
        epochs = fineTuningSelected ? 25 : 40;
        // 704 is 44 times the divisor 16.
        resolution = 704;
        learningRate = 0.0001;
        weightDecay = 0.0001;
        step->resolutionDivisor = 16;
        step->setDetectionMinimumResolution(48);
        break;
    case TrainingArchitecture::DetMedium:
        resolution = 640;
        step->resolutionDivisor = 32;
        step->setDetectionMinimumResolution(416);
        break;
    case TrainingArchitecture::SegInstant:
        epochs = fineTuningSelected ? 25 : 40;
        // 504 is 42 times the divisor 12.
        resolution = 504;
        learningRate = 0.0001;
        weightDecay = 0.0001;
        step->resolutionDivisor = 12;
        step->setMinimumResolution(48);
        break;
    case TrainingArchitecture::AnomalyMedium:
        step->resolutionDivisor = 32;
        break;
    }
    step->setEpochs(epochs);
    step->setResolution(resolution);
    step->setLearningRate(learningRate);
    step->setWeightDecay(weightDecay);
    step->setMomentum(momentum);
    step->setTilingOptions(false);
}

} // namespace oxel_train_gui
