/*
 * Holds the global values that describe the current training and offers two helpers, one recording
 * whether a training runs and one turning an architecture into its model name. The globals start
 * out empty, false, zero or -1.
 */
#include "training/TrainingState.h"

#include "models/PredictionContext.h"
#include "shell/ShellState.h"
#include "shell/TaskState.h"

int trainingEpochs = 0;
bool trainingTiling = false;
std::string trainingModelName;
std::string trainingImagesetKey;
std::optional<Http::DtoImageset> trainingImageset;
// No real width or height is negative, so -1 stays distinct from a size.
int imagesetMaxWidth = -1;
int imagesetMaxHeight = -1;
bool bestModelUse = false;
bool stratifiedSplitting = false;
int fineTuningScenario = -1;

// Passes one value to both records of the running task, so they change together.
void setTrainingTaskRunning(bool running)
{
    setTaskRunning(UserTaskOwner::Training, running);
    markUserTaskRunning(UserTaskOwner::Training, running);
}

namespace oxel_gui {

std::string trainingArchitectureName(TrainingArchitecture arch)
{
    // Without a default branch, compilers can warn about an unhandled enumerator; a value outside
    // the list yields an empty string.
    switch (arch) {
    case TrainingArchitecture::ClsSmall: return "OxelNetCls-Small";
    case TrainingArchitecture::ClsMedium: return "OxelNetCls-Medium";
    case TrainingArchitecture::ClsLarge: return "OxelNetCls-Large";
    case TrainingArchitecture::DetMax: return "OxelNetDet-Max";
    case TrainingArchitecture::DetMedium: return "OxelNetDet-Medium";
    case TrainingArchitecture::SegSemantic: return "OxelNetSeg-Semantic";
    case TrainingArchitecture::SegInstant: return "OxelNetSeg-Instant";
    case TrainingArchitecture::AnomalyMedium: return "OxelNetAnomaly-Medium";
    }
    return std::string();
}

} // namespace oxel_gui
