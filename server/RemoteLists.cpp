/*
 * Fills the shared model and imageset lists. Each store function replaces the previous contents as
 * a whole, so a pointer or iterator to an old element must not be kept across a call.
 */
#include "server/RemoteLists.h"

#include "core/Log.h"

#include <algorithm>
#include <cctype>
#include <string>

RemoteModelLists remoteModels;
std::vector<Http::DtoImageset> remoteImagesets;

void storeRemoteImagesets(std::vector<Http::DtoImageset> imagesets)
{
    auto lower = [](const std::string& s) {
        std::string out = s;
        // tolower is undefined for a negative char, hence the unsigned char.
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    // Stable, so names that differ only in case, such as Cam and cam, keep their incoming order.
    std::stable_sort(imagesets.begin(), imagesets.end(),
                     [&](const Http::DtoImageset& a, const Http::DtoImageset& b) {
                         return lower(a.name) < lower(b.name);
                     });
    remoteImagesets = std::move(imagesets);
}

// The match is exact and case-sensitive. The pointer refers to a member of this object, so the
// caller must not delete it and must test for null.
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

void replaceRemoteModels(const std::vector<Http::DtoModelWithParams>& models)
{
    remoteModels.clear();
    for (const Http::DtoModelWithParams& model : models)
        if (std::vector<Http::DtoModelWithParams>* list = remoteModels.ofType(model.model_type))
            list->push_back(model);
    consoleLog("REMOTE MODELS (CLASSIFICATION) : " + std::to_string(remoteModels.classification.size()), 0);
    consoleLog("REMOTE MODELS (DETECTION) : " + std::to_string(remoteModels.detection.size()), 0);
    consoleLog("REMOTE MODELS (SEMSEG) : " + std::to_string(remoteModels.semseg.size()), 0);
    consoleLog("REMOTE MODELS (ANOMALY) : " + std::to_string(remoteModels.anomaly_detection.size()), 0);
}
