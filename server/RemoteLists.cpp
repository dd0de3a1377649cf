#include "server/RemoteLists.h"

#include <algorithm>
#include <cctype>

RemoteModelLists remoteModels;
std::vector<Http::DtoImageset> remoteImagesets;

void storeRemoteImagesets(std::vector<Http::DtoImageset> imagesets)
{
    auto lower = [](const std::string& s) {
        std::string out = s;
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    std::stable_sort(imagesets.begin(), imagesets.end(),
                     [&](const Http::DtoImageset& a, const Http::DtoImageset& b) {
                         return lower(a.name) < lower(b.name);
                     });
    remoteImagesets = std::move(imagesets);
}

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
