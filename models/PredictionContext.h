#pragma once
#include "shell/TaskState.h"

#include <string>
#include <vector>

// What the model and imageset steps hand on to the code that starts a remote
// task. Process-wide, each value kept until written again; GUI thread only.

struct ModelResolution
{
    int res_x = 0;
    int res_y = 0;
};

// The model of the next prediction (or of the annotation import).
extern std::string predictionModelKey;
extern std::string predictionName;
extern std::string predictionModelType;  // "detection", "classification", "semseg", "anomaly_detection", "pipeline"
extern std::string predictionModelArch;
extern ModelResolution predictionModelResolution;
extern bool predictionModelTiling;
// The imageset of the next prediction or GenAI task.
extern std::string predictionImagesetKey;
// The pipeline run whose results are shown reads OCR texts.
extern bool pipelineHasOcr;

// A fine-tuning is being set up: the model step then picks its base model.
extern bool fineTuningSelected;
// The training type being set up: "detection", "classification", "semseg" or
// "anomaly".
extern std::string trainingTypeName;
extern std::string trainingModelArch;
extern std::string baseModelKey;
extern std::string baseModelName;
extern std::string baseModelType;
extern std::string baseModelArch;
extern ModelResolution baseModelResolution;
extern bool baseModelTiling;
extern std::vector<std::string> baseModelStateNames;

// activeTaskRunning and jobInProgress: shell/TaskState.h.

// The model_type that a training type name selects among the server's models
// ("anomaly" trains "anomaly_detection" models; the others are equal).
std::string modelTypeOfTrainingType(const std::string& trainingType);
