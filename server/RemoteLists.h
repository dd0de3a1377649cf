#pragma once
#include "server/DtoImages.h"
#include "server/DtoModels.h"
#include <vector>

// Lists read from the main server and shared by the screens: empty at start,
// written on the GUI thread only, no lock.

// Trained models with their parameters, by model type.
struct RemoteModelLists
{
    std::vector<Http::DtoModelWithParams> classification;    // "classification"
    std::vector<Http::DtoModelWithParams> detection;         // "detection"
    std::vector<Http::DtoModelWithParams> semseg;            // "semseg"
    std::vector<Http::DtoModelWithParams> anomaly_detection; // "anomaly_detection"

    // The list of a model type, or none for another type.
    std::vector<Http::DtoModelWithParams>* ofType(const std::string& modelType);
    void clear() { *this = RemoteModelLists{}; }
};

extern RemoteModelLists remoteModels;

// Empties the four lists and files each model, in the given order, under its
// exact model type (other types are dropped); prints the four counts.
void replaceRemoteModels(const std::vector<Http::DtoModelWithParams>& models);
extern std::vector<Http::DtoImageset> remoteImagesets;

// Replaces remoteImagesets with the list, sorted by name ignoring case.
void storeRemoteImagesets(std::vector<Http::DtoImageset> imagesets);
