/*
 * Checks that each of the two training parameter tables holds at most one row, which later stores
 * overwrite. Values go in through the store functions and are compared through the read functions,
 * with count() looking at the tables themselves.
 */
#include "storage/Database.h"
#include "storage/RowAccess.h"
#include "storage/Schema.h"
#include "storage/TrainingParameterRows.h"
#include "tests/support/TestDir.h"

#include <gtest/gtest.h>

namespace {

class TrainingParameterRows : public ::testing::Test
{
protected:
    void SetUp() override { initializeLocalDatabase(); }
    void TearDown() override { closeLocalDatabase(); }
    ScopedWorkDir dir;
};

int count(const char* table)
{
    // Stays -1 if no row is delivered, so a failed query cannot pass for an empty table. The table
    // name is joined into the text because SQL cannot bind it.
    int n = -1;
    rowaccess::forEachRow((std::string("select count(*) from ") + table).c_str(), {},
                          [&n](SQLite::Statement& st) { n = rowaccess::columnInt(st, 0); });
    return n;
}

// Without a row the readers answer zeros; id 0 tells this from a stored row, whose id is above 0.
TEST_F(TrainingParameterRows, EmptyTablesReadAsZeros)
{
    const TrainingParameterRow row = readTrainingParameters();
    EXPECT_EQ(row.id, 0);
    EXPECT_EQ(row.epoch, 0);
    EXPECT_EQ(readTrainingParametersStep2().lr, 0.0);
}

TEST_F(TrainingParameterRows, RepeatedStoresKeepOneRowAndItsId)
{
    const std::int64_t first = storeTrainingParameters(300, 640, 640, true);
    const std::int64_t firstStep2 = storeTrainingParametersStep2(0.01, 0.937, 0.0005);
    ASSERT_GT(first, 0);
    ASSERT_GT(firstStep2, 0);
    // The second store changes every value but answers the first id: the row is updated, not
    // added.
    EXPECT_EQ(storeTrainingParameters(40, 704, 512, false), first);
    EXPECT_EQ(storeTrainingParametersStep2(0.0001, 0.99, 0.0001), firstStep2);
    EXPECT_EQ(count("training_parameters"), 1);
    EXPECT_EQ(count("training_parameters_step2"), 1);
    const TrainingParameterRow row = readTrainingParameters();
    EXPECT_EQ(row.id, first);
    EXPECT_EQ(row.epoch, 40);
    EXPECT_EQ(row.res_x, 704);
    EXPECT_EQ(row.res_y, 512);
    EXPECT_FALSE(row.tile_use);
    const TrainingParameterStep2Row step2 = readTrainingParametersStep2();
    EXPECT_DOUBLE_EQ(step2.lr, 0.0001);
    EXPECT_DOUBLE_EQ(step2.momentum, 0.99);
    EXPECT_DOUBLE_EQ(step2.weight_decay, 0.0001);
}

} // namespace
