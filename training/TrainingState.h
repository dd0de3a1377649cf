#pragma once
#include "server/DtoImages.h"

#include <QString>

#include <optional>
#include <string>

// The choices of the training wizard and the state of the followed task,
// beside those the model and imageset steps share (models/PredictionContext.h:
// fineTuningSelected, trainingTypeName, trainingModelArch, the base model,
// activeTaskRunning and jobInProgress) and the chosen imageset and annotation set
// (gallery/GalleryState.h). Process-wide, each kept until written again; GUI
// thread only.

// Training type codes.
namespace TrainingType {
enum : int {
    None = 0,
    Detection = 1,
    Classification = 2,
    SemanticSegmentation = 3,
    InstanceSegmentation = 4,
    AnomalyDetection = 5,
};
}

namespace oxel_gui {

// The architectures of the OxelNet families.
enum class TrainingArchitecture : int {
    ClsSmall = 0,
    ClsMedium = 1,
    ClsLarge = 2,
    DetMax = 3,
    DetMedium = 4,
    SegSemantic = 5,
    SegInstant = 6,
    AnomalyMedium = 7,
};

// The name sent to the trainer ("OxelNetSeg-Instant" for the instance card);
// empty for a value outside 0..7.
std::string trainingArchitectureName(TrainingArchitecture arch);

} // namespace oxel_gui

// Epoch count of the followed training (0 at start).
extern int trainingEpochs;
// tile_use of the stored training parameters of the followed training.
extern bool trainingTiling;
// The name of the model to train (model-name step).
extern std::string trainingModelName;
// The imageset chosen for the training, its key and its extents (largest
// image width and height, -1 without images).
extern std::string trainingImagesetKey;
extern std::optional<Http::DtoImageset> trainingImageset;
extern int imagesetMaxWidth;
extern int imagesetMaxHeight;
// "Convergence Sensitive" chosen, and "Stratified Splitting" ticked.
extern bool bestModelUse;
extern bool stratifiedSplitting;
// The fine-tuning scenario 1, 2 or 3; -1 for a first training.
extern int fineTuningScenario;

// A training or prediction task of this screen runs (activeTaskRunning), and
// the quit question knows of it, from its request to its end.
void setTrainingTaskRunning(bool running);
