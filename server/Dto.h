#pragma once
// Every reply record and reader, and their meta-type registration.
#include "server/DtoIdentity.h"
#include "server/DtoImages.h"
#include "server/DtoModels.h"
#include "server/DtoPipelines.h"
#include "server/DtoRois.h"
#include "server/DtoRuntime.h"
#include "server/JsonRead.h"
#include "server/ParseIteration.h"

namespace Http {

// Registers the records, and the lists and maps the completion signals carry,
// under their short names ("DtoUser", "std::vector<DtoPredictionRoi>", ...).
// Safe to call more than once.
void registerDtoMetaTypes();

} // namespace Http
