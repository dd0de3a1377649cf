#include "training/TrainingWorker.h"
