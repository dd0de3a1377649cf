#pragma once
#include <string>

#include "server/DtoRois.h"

// The annotation set with that key as the server record: its ROIs in the
// order the store yields them, each with every geometry and the state of its
// first state link (a ROI without geometry carries no state), the key of
// its imageset and the key of each ROI's image (empty when those rows are
// gone). A new record the caller owns; none for an unknown key or when the
// store fails (the error is printed).
Http::DtoRoiGroup* selectImagesetAnnotations(const std::string& roiGroupKey);
