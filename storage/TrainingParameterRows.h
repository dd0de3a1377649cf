#pragma once
#include <cstdint>

// The one row each of training_parameters and training_parameters_step2: the
// training wizard's parameter step writes them, a task start reads them.

struct TrainingParameterRow
{
    int id = 0;
    int epoch = 0;
    int res_x = 0;
    int res_y = 0;
    bool tile_use = false;
};

struct TrainingParameterStep2Row
{
    int id = 0;
    double lr = 0.0;
    double momentum = 0.0;
    double weight_decay = 0.0;
};

// The first row; all 0 when the table has none or cannot be read.
TrainingParameterRow readTrainingParameters();
TrainingParameterStep2Row readTrainingParametersStep2();

// Insert or replace the table's first row (its id stays; the first write makes
// the row). Answers the row id, 0 when the write failed.
std::int64_t storeTrainingParameters(int epoch, int res_x, int res_y, bool tile_use);
std::int64_t storeTrainingParametersStep2(double lr, double momentum, double weight_decay);
