/*
 * Loads and saves the training settings, which are split over two tables of one row each. The two
 * halves are independent: storing one leaves the other as it was, and a full set takes both reads.
 * A read that finds nothing and a read that fails give the same zeroed row.
 */
#include "storage/TrainingParameterRows.h"

#include "storage/Database.h"
#include "storage/RowAccess.h"

using rowaccess::columnInt;
using rowaccess::forEachRow;

#include <iostream>

TrainingParameterRow readTrainingParameters()
{
    TrainingParameterRow row;
    try {
        // Without a row the callback does not run and the defaults remain.
        forEachRow("select id, epoch, res_x, res_y, tile_use from training_parameters limit 1", {},
                   [&row](SQLite::Statement& st) {
                       row.id = columnInt(st, 0);
                       row.epoch = columnInt(st, 1);
                       row.res_x = columnInt(st, 2);
                       row.res_y = columnInt(st, 3);
                       row.tile_use = columnInt(st, 4) != 0;
                   });
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        // A fresh row, because an error midway could leave the first one partly filled.
        return TrainingParameterRow{};
    }
    return row;
}

TrainingParameterStep2Row readTrainingParametersStep2()
{
    TrainingParameterStep2Row row;
    try {
        forEachRow("select id, lr, momentum, weight_decay from training_parameters_step2 limit 1", {},
                   [&row](SQLite::Statement& st) {
                       row.id = columnInt(st, 0);
                       row.lr = st.getColumn(1).getDouble();
                       row.momentum = st.getColumn(2).getDouble();
                       row.weight_decay = st.getColumn(3).getDouble();
                   });
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return TrainingParameterStep2Row{};
    }
    return row;
}

std::int64_t storeTrainingParameters(int epoch, int res_x, int res_y, bool tile_use)
{
    // The inner select supplies the id of the present row, so the insert collides with it and
    // replaces it: a row with id 1 and epoch 50 becomes id 1 with epoch 80. In an empty table it
    // yields NULL, and SQLite assigns the id.
    return execInsertSql("insert or replace into training_parameters(id, epoch, res_x, res_y, tile_use) "
                         "values((select id from training_parameters limit 1), ?, ?, ?, ?)",
                         {epoch, res_x, res_y, tile_use ? 1 : 0});
}

std::int64_t storeTrainingParametersStep2(double lr, double momentum, double weight_decay)
{
    return execInsertSql("insert or replace into training_parameters_step2(id, lr, momentum, weight_decay) "
                         "values((select id from training_parameters_step2 limit 1), ?, ?, ?)",
                         {lr, momentum, weight_decay});
}
