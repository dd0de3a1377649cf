#pragma once
#include "server/DtoImages.h"
#include "server/DtoRois.h"
#include "storage/Records.h"

#include <optional>

// The imageset and annotation set that the next synchronisation or remote
// task uses, as chosen last in the gallery or a wizard step. Empty at start;
// GUI thread only. The imageset's id is its local row id.
extern std::optional<Http::DtoImageset> activeImageset;
extern std::optional<Http::DtoRoiGroup> selectedAnnotationSet;

// The imageset row as the server record: local id, key, name, usage type.
Http::DtoImageset copyImagesetRecord(const ImagesetRecord& record);
