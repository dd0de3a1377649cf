/*
 * Defines the shared values, which start out empty, zero or false, and the mapping from training
 * type to model type.
 */
#include "models/PredictionContext.h"

std::string predictionModelKey;
std::string predictionName;
std::string predictionModelType;
std::string predictionModelArch;
ModelResolution predictionModelResolution;
bool predictionModelTiling = false;
std::string predictionImagesetKey;
bool pipelineHasOcr = false;

bool fineTuningSelected = false;
std::string trainingTypeName;
std::string trainingModelArch;
std::string baseModelKey;
std::string baseModelName;
std::string baseModelType;
std::string baseModelArch;
ModelResolution baseModelResolution;
bool baseModelTiling = false;
std::vector<std::string> baseModelStateNames;

// Only the exact text "anomaly" is mapped; other names, even empty or unknown ones, come back
// unchanged.
std::string modelTypeOfTrainingType(const std::string& trainingType)
{
    return trainingType == "anomaly" ? std::string("anomaly_detection") : trainingType;
}
