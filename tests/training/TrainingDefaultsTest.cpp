/*
 * Checks the default hyperparameters the training wizard fills in, first for a training type and
 * then for a model architecture. The tests call a handler through wizardPart() and read the
 * outcome from the text fields of the hyperparameter step, from the training type kept by
 * following(), from state such as trainingTypeName and trainingModelArch, and from the stored
 * parameter row. The architecture handler runs on top of a type handler, so a value it leaves
 * alone still shows what the type handler set. Numbers in the fields are compared as text, so
 * "0.0001" has to match character for character.
 */
#include "tests/training/TrainingTestSupport.h"

#include "storage/RowAccess.h"
#include "storage/TrainingParameterRows.h"
#include "training/TrainingHyperparameterSelection.h"
#include "widgets/wxCheckBox.h"

#include <QRadioButton>

namespace {

using oxel_gui::TrainingArchitecture;
using TrainingDefaults = TrainingFixture;

int rowsOf(const char* table)
{
    // Stays -1 if the callback never runs, so a query that yields no row cannot pass for an empty
    // table.
    int n = -1;
    rowaccess::forEachRow((std::string("select count(*) from ") + table).c_str(), {},
                          [&n](SQLite::Statement& st) { n = rowaccess::columnInt(st, 0); });
    return n;
}

// The case tables fill this by position, so the order of the members is part of every row: epochs,
// resolution, learning rate, momentum, weight decay.
struct Fields
{
    QString epochs, resolution, learningRate, momentum, weightDecay;
};

// Takes the resolution from the X field alone; PerType compares the Y field with the same expected
// value on its own.
Fields fieldsOf(const oxel_gui::TrainingHyperparameterSelection* step)
{
    return {step->epochField()->text(), step->resolutionXField()->text(), step->learningRateField()->text(),
            step->momentumField()->text(), step->weightDecayField()->text()};
}

void expectFields(const Fields& got, const Fields& want)
{
    EXPECT_EQ(got.epochs, want.epochs);
    EXPECT_EQ(got.resolution, want.resolution);
    EXPECT_EQ(got.learningRate, want.learningRate);
    EXPECT_EQ(got.momentum, want.momentum);
    EXPECT_EQ(got.weightDecay, want.weightDecay);
}

TEST_F(TrainingDefaults, PerType)
{
    struct Case
    {
        const char* name;
        void (oxel_train_gui::TrainingWizard::*handler)();
        Fields fields;
        int type;
        std::string typeName;
    };
    const Case cases[] = {
        {"detection", &oxel_train_gui::TrainingWizard::applyDetectionDefaults, {"300", "640", "0.01", "0.937", "0.0005"}, 1,
         "detection"},
        {"classification", &oxel_train_gui::TrainingWizard::applyClassificationDefaults, {"300", "224", "0.0001", "0.99", "0.0005"},
         2, "classification"},
        {"semantic segmentation", &oxel_train_gui::TrainingWizard::applySemanticSegmentationDefaults,
         {"300", "224", "0.01", "0.937", "0.0005"}, 3, "semseg"},
        {"anomaly detection", &oxel_train_gui::TrainingWizard::applyAnomalyDefaults, {"100", "224", "0.01", "0.937", "0.0005"}, 5,
         "anomaly"},
    };
    oxel_gui::TrainingHyperparameterSelection* step = wizardPart().hyperparameterStep();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both boxes are ticked before the handler runs. Without this, the unticked state expected
        // below could be left over from the previous case and would prove nothing about the
        // handler.
        step->setTilingChecked(true);
        step->setStratifiedSplittingChecked(true);
        (wizardPart().*c.handler)();
        expectFields(fieldsOf(step), c.fields);
        EXPECT_EQ(step->resolutionYField()->text(), c.fields.resolution) << "Y follows X";
        EXPECT_FALSE(step->tilingBox()->isChecked());
        EXPECT_FALSE(step->stratifiedBox()->isChecked());
        EXPECT_FALSE(stratifiedSplitting);
        EXPECT_EQ(following().trainingType(), c.type);
        EXPECT_EQ(trainingTypeName, c.typeName);
    }
}

// Six handler calls must leave one row, so later calls update or keep the row instead of adding to
// it. Classification runs last, yet the row still holds detection's 300 epochs and 640 by 640, not
// classification's 224.
TEST_F(TrainingDefaults, DetectionStoresOneParameterRow)
{
    ASSERT_EQ(rowsOf("training_parameters"), 0);
    for (int i = 0; i < 3; ++i) {
        wizardPart().applyDetectionDefaults();
        wizardPart().applyClassificationDefaults();
    }
    EXPECT_EQ(rowsOf("training_parameters"), 1);
    const TrainingParameterRow row = readTrainingParameters();
    EXPECT_EQ(row.epoch, 300);
    EXPECT_EQ(row.res_x, 640);
    EXPECT_EQ(row.res_y, 640);
    EXPECT_TRUE(row.tile_use);
}

TEST_F(TrainingDefaults, InstanceSegmentationIsRefused)
{
    // Gives the refusal a known state to leave untouched: type 2 and the name "classification"
    // must both survive it.
    wizardPart().applyClassificationDefaults();
    wizardPart().refuseInstanceSegmentation();
    EXPECT_EQ(notificationTexts(*notices), QStringList{"This feature is not available in this version!"});
    EXPECT_EQ(notices->at(0).at(2).toInt(), 300);
    EXPECT_EQ(following().trainingType(), 2);
    EXPECT_EQ(trainingTypeName, "classification");
}

TEST_F(TrainingDefaults, PerArchitecture)
{
    struct Case
    {
        const char* name;
        int type; // the handler run first: 1 detection, 2 classification, 3 semseg, 5 anomaly
        bool fineTuning;
        int arch;
        Fields fields;
        std::string archName;
        int divisor;
        int minimum;          // -1: not this one
        int detectionMinimum; // -1: not this one
    };
    // Rows differ where the two handlers meet. After classification, "det max" replaces epochs,
    // resolution, learning rate and weight decay but keeps the momentum of 0.99, while after
    // detection it shows 0.937. Fine-tuning lowers the epochs from 40 to 25 and changes nothing
    // else. The value 42 turns detection's 640 into 224 but leaves the architecture name and the
    // divisor as they were.
    const Case cases[] = {
        {"cls small", 2, false, 0, {"300", "224", "0.0001", "0.99", "0.0005"}, "OxelNetCls-Small", 32, 224, -1},
        {"cls medium", 2, false, 1, {"300", "224", "0.0001", "0.99", "0.0005"}, "OxelNetCls-Medium", 32, 224, -1},
        {"cls large", 2, false, 2, {"300", "224", "0.0001", "0.99", "0.0005"}, "OxelNetCls-Large", 32, 224, -1},
        {"det max", 1, false, 3, {"40", "704", "0.0001", "0.937", "0.0001"}, "OxelNetDet-Max", 16, -1, 48},
        {"det max fine-tuning", 1, true, 3, {"25", "704", "0.0001", "0.937", "0.0001"}, "OxelNetDet-Max", 16, -1, 48},
        {"det max after classification", 2, false, 3, {"40", "704", "0.0001", "0.99", "0.0001"}, "OxelNetDet-Max", 16,
         -1, 48},
        {"det medium", 1, false, 4, {"300", "640", "0.01", "0.937", "0.0005"}, "OxelNetDet-Medium", 32, -1, 416},
        {"seg semantic", 3, false, 5, {"300", "224", "0.01", "0.937", "0.0005"}, "OxelNetSeg-Semantic", 32, 224, -1},
        {"seg instant", 3, false, 6, {"40", "504", "0.0001", "0.937", "0.0001"}, "OxelNetSeg-Instant", 12, 48, -1},
        {"seg instant fine-tuning", 3, true, 6, {"25", "504", "0.0001", "0.937", "0.0001"}, "OxelNetSeg-Instant", 12,
         48, -1},
        {"anomaly", 5, false, 7, {"300", "224", "0.01", "0.937", "0.0005"}, "OxelNetAnomaly-Medium", 32, -1, -1},
        {"unknown value", 1, false, 42, {"300", "224", "0.01", "0.937", "0.0005"}, "previous", 32, -1, -1},
    };
    oxel_gui::TrainingHyperparameterSelection* step = wizardPart().hyperparameterStep();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These three are set afresh for each case because they outlive the loop body. The
        // "previous" name and the divisor 32 also serve as markers: the unknown architecture must
        // leave both standing.
        fineTuningSelected = c.fineTuning;
        trainingModelArch = "previous";
        step->resolutionDivisor = 32;
        switch (c.type) {
        case 1: wizardPart().applyDetectionDefaults(); break;
        case 2: wizardPart().applyClassificationDefaults(); break;
        case 3: wizardPart().applySemanticSegmentationDefaults(); break;
        default: wizardPart().applyAnomalyDefaults(); break;
        }
        step->setTilingOptions(true);
        wizardPart().applyArchitectureDefaults(static_cast<TrainingArchitecture>(c.arch));
        expectFields(fieldsOf(step), c.fields);
        EXPECT_EQ(trainingModelArch, c.archName);
        EXPECT_EQ(step->resolutionDivisor, c.divisor);
        // Minimums are compared just where the row names one; the anomaly and unknown rows have -1
        // in both columns and skip both checks.
        if (c.minimum > 0) {
            EXPECT_EQ(step->minimumResolution(), c.minimum);
        }
        if (c.detectionMinimum > 0) {
            EXPECT_EQ(step->minimumDetectionResolution(), c.detectionMinimum);
        }
        EXPECT_FALSE(step->tilingBox()->isChecked());
        EXPECT_TRUE(step->bestObservedButton()->isChecked());
    }
}

} // namespace
