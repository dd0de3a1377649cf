/*
 * Defines the constructor and destructor where both server client headers are included.
 */
#include "training/TrainingParts.h"

#include "server/Mbroker.h"
#include "server/SftpClient.h"

namespace oxel_train_gui {

TrainingParts::TrainingParts() = default;
TrainingParts::~TrainingParts() = default;

} // namespace oxel_train_gui
