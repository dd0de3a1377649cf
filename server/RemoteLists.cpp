#include "server/RemoteLists.h"

RemoteModelLists remoteModels;
std::vector<Http::DtoImageset> remoteImagesets;

std::vector<Http::DtoModelWithParams>* RemoteModelLists::ofType(const std::string& modelType)
{
    if (modelType == "classification")
        return &classification;
    if (modelType == "detection")
        return &detection;
    if (modelType == "semseg")
        return &semseg;
    if (modelType == "anomaly_detection")
        return &anomaly_detection;
    return nullptr;
}
