/*
 * Checks the wizard step where training parameters are typed in: which inputs it accepts per
 * training type, the messages and hints it shows, the defaults it loads, and what it writes to the
 * local database when it is left. Inputs come through the page's setters and fields and through
 * globals such as trainingModelArch and fineTuningSelected, which are set before the page is
 * shown. Showing the page picks up the defaults, and hiding it stores valid inputs, so the tests
 * use show and hide as the user's arrival and departure. The last test places the step in the real
 * wizard to measure its layout.
 */
#include "models/PredictionContext.h"
#include "storage/Database.h"
#include "storage/RowAccess.h"
#include "storage/Schema.h"
#include "storage/TrainingParameterRows.h"
#include "tests/support/TestDir.h"
#include "training/TrainingHyperparameterSelection.h"
#include "training/TrainingState.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using oxel_gui::TrainingHyperparameterSelection;

// The table name is joined into the text because SQL cannot bind a name as a parameter; pass only
// fixed names. The start value -1 keeps a query that gave no row apart from an empty table, which
// gives 0.
int rowsOf(const char* table)
{
    int n = -1;
    rowaccess::forEachRow((std::string("select count(*) from ") + table).c_str(), {},
                          [&n](SQLite::Statement& st) { n = rowaccess::columnInt(st, 0); });
    return n;
}

class HyperparameterStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initializeLocalDatabase();
        // The page reads shared globals, and a former test may have changed them. They are reset
        // before the page is built, so that it starts from known values.
        fineTuningSelected = false;
        trainingModelArch.clear();
        imagesetMaxWidth = -1;
        imagesetMaxHeight = -1;
        bestModelUse = false;
        stratifiedSplitting = false;
        page = std::make_unique<TrainingHyperparameterSelection>(nullptr);
    }
    void TearDown() override
    {
        // The page goes before the database is closed, because leaving the page can write to it.
        page.reset();
        closeLocalDatabase();
    }

    void setType(int type)
    {
        switch (type) {
        case TrainingType::Detection: page->setTrainingTypeDetection(); break;
        case TrainingType::Classification: page->setTrainingTypeClassification(); break;
        case TrainingType::SemanticSegmentation: page->setTrainingTypeSemanticSegmentation(); break;
        case TrainingType::InstanceSegmentation: page->setTrainingTypeInstanceSegmentation(); break;
        case TrainingType::AnomalyDetection: page->setTrainingTypeAnomalyDetection(); break;
        // Any other number leaves the page as it was built, which the "no type" row below relies
        // on.
        default: break;
        }
    }

    ScopedWorkDir dir;
    std::unique_ptr<TrainingHyperparameterSelection> page;
};

TEST_F(HyperparameterStep, NewPageIsInvalid)
{
    // Nothing has been typed yet, so the empty fields alone must make the page invalid.
    EXPECT_FALSE(page->validateInputs());
    EXPECT_EQ(page->messageLabel()->text(), "Invalid input!");
    EXPECT_EQ(page->epochField()->placeholderText(), "Range 5 - 10000");
}

TEST_F(HyperparameterStep, ValidateInputsPerTypeAndArchitecture)
{
    struct Case
    {
        const char* name;
        int type;
        int divisor;
        int detectionMinimum;
        int minimum;
        QString epoch, x, y, lr, momentum, decay;
        bool valid;
        QString message;
    };
    const QString invalid = "Invalid input!";
    const QString same = "Resolution values for X and Y must be same!";
    // Most refused rows break one rule only, so that the message can be traced to it. 650 is 20 *
    // 32 + 10 and fails on the divisor, while 384 is 12 * 32 and fails on the minimum of 416. 640
    // and 672 are both multiples of 32 and fail for being different. 48 with a minimum of 48
    // passes, so the bound is inclusive. 130 passes for type 4 and for no type, which shows that
    // neither divisor nor minimum applies there.
    const Case cases[] = {
        {"detection 640", 1, 32, 416, 224, "300", "640", "640", "0.01", "0.937", "0.0005", true, ""},
        {"detection 650", 1, 32, 416, 224, "300", "650", "650", "0.01", "0.937", "0.0005", false,
         "Resolution values must be dividable by 32"},
        {"detection under minimum", 1, 32, 416, 224, "300", "384", "384", "0.01", "0.937", "0.0005", false, invalid},
        {"detection X and Y differ", 1, 32, 416, 224, "300", "640", "672", "0.01", "0.937", "0.0005", false, same},
        {"detection max 48 divisor 16", 1, 16, 48, 224, "40", "48", "48", "0.0001", "0.937", "0.0001", true, ""},
        {"detection epochs too few", 1, 32, 416, 224, "4", "640", "640", "0.01", "0.937", "0.0005", false, invalid},
        {"detection no epochs", 1, 32, 416, 224, "", "640", "640", "0.01", "0.937", "0.0005", false, invalid},
        {"classification X and Y differ", 2, 32, 416, 224, "300", "224", "256", "0.0001", "0.99", "0.0005", true, ""},
        {"classification under minimum", 2, 32, 416, 224, "300", "192", "192", "0.0001", "0.99", "0.0005", false,
         invalid},
        {"semseg above 3072", 3, 32, 416, 224, "300", "3104", "3104", "0.01", "0.937", "0.0005", false, invalid},
        {"instance 12 and 48", 3, 12, 416, 48, "40", "504", "504", "0.0001", "0.937", "0.0001", true, ""},
        {"instance not a multiple of 12", 3, 12, 416, 48, "40", "500", "500", "0.0001", "0.937", "0.0001", false,
         "Resolution values must be dividable by 12"},
        {"instance segmentation type", 4, 32, 416, 224, "100", "130", "130", "0.01", "0.937", "0.0005", true, ""},
        {"no type", 0, 32, 416, 224, "100", "130", "130", "0.01", "0.937", "0.0005", true, ""},
        {"anomaly 224", 5, 32, 416, 224, "", "224", "224", "0.01", "0.937", "0.0005", true, ""},
        {"anomaly 704", 5, 32, 416, 224, "", "704", "704", "0.01", "0.937", "0.0005", false, invalid},
        {"anomaly X and Y differ", 5, 32, 416, 224, "", "224", "256", "0.01", "0.937", "0.0005", false, same},
        {"learning rate 0.2", 1, 32, 416, 224, "300", "640", "640", "0.2", "0.937", "0.0005", false, invalid},
        {"no weight decay", 2, 32, 416, 224, "300", "224", "224", "0.0001", "0.99", "", false, invalid},
        {"comma decimal", 2, 32, 416, 224, "300", "224", "224", "0,0001", "0.99", "0.0005", false, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each row keeps the divisor, minimums and texts of one row out of the
        // next.
        page = std::make_unique<TrainingHyperparameterSelection>(nullptr);
        setType(c.type);
        // Divisor and minimums are written after the type, so the row's own numbers are the ones
        // in force when the inputs are checked.
        page->resolutionDivisor = c.divisor;
        page->setDetectionMinimumResolution(c.detectionMinimum);
        page->setMinimumResolution(c.minimum);
        page->epochField()->setText(c.epoch);
        page->resolutionXField()->setText(c.x);
        page->resolutionYField()->setText(c.y);
        // The validators keep typing in bounds; a set text still reaches the check.
        page->learningRateField()->setText(c.lr);
        page->momentumField()->setText(c.momentum);
        page->weightDecayField()->setText(c.decay);
        // This call also writes the message label, so it has to come before the label is read.
        EXPECT_EQ(page->validateInputs(), c.valid);
        // A valid anomaly page does not clear its message: it shows the defect size hint there, so
        // the table's empty text is replaced by the hint.
        const QString expected = c.type == 5 && c.valid ? page->anomalyHint() : c.message;
        EXPECT_EQ(page->messageLabel()->text(), expected);
    }
}

TEST_F(HyperparameterStep, NextFollowsEveryEdit)
{
    page->setTrainingTypeClassification();
    // Connected after the type is set, so the spy holds only what the edits below emit.
    QSignalSpy next(page.get(), &TrainingHyperparameterSelection::setNextButtonEnabled);
    page->setEpochs(300);
    page->setResolution(224);
    page->setLearningRate(0.0001);
    page->setMomentum(0.99);
    page->setWeightDecay(0.0005);
    ASSERT_FALSE(next.isEmpty());
    EXPECT_TRUE(next.last().at(0).toBool());
    EXPECT_EQ(page->resolutionYField()->text(), "224") << "Y follows X";
    // One emptied field is enough to take the step back to invalid, and the signal has to say so
    // without a call to validateInputs().
    page->weightDecayField()->clear();
    EXPECT_FALSE(next.last().at(0).toBool());
    page->setLearningRate(0.00001);
    // The text has the short form of a general number format, which turns to an exponent below
    // 0.0001. The default 0.0001 therefore still reads "0.0001", but a tenth of it reads "1e-05".
    EXPECT_EQ(page->learningRateField()->text(), "1e-05");
}

TEST_F(HyperparameterStep, AnomalyHintTexts)
{
    struct Case
    {
        const char* name;
        int width, height, resolution;
        QString hint;
    };
    // Taken from an untouched page, this is the text that has to remain when the extents are
    // unknown (-1).
    const QString initial = page->anomalyHint();
    // The numbers fit the larger extent divided by the resolution in whole numbers, times 5, and
    // at least 5. 2048 / 224 gives 9 and so 45; 3000 / 700 gives 4 and so 20, with the height as
    // the larger side; 100 / 224 gives 0 and is raised to 5.
    const Case cases[] = {
        {"no extents keeps the hint", -1, -1, 224, initial},
        {"2048 at 224", 2048, 1000, 224,
         "Min detectable defect size is 45 px.\nChoose tiling if the defect to be detected is smaller."},
        {"3000 at 700", 1200, 3000, 700,
         "Min detectable defect size is 20 px.\nChoose tiling if the defect to be detected is smaller."},
        {"small images at least 5", 100, 80, 224,
         "Min detectable defect size is 5 px.\nChoose tiling if the defect to be detected is smaller."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = std::make_unique<TrainingHyperparameterSelection>(nullptr);
        page->setTrainingTypeAnomalyDetection();
        // The extents are set before the resolution, so that they are already known when the edits
        // below bring the hint up to date.
        imagesetMaxWidth = c.width;
        imagesetMaxHeight = c.height;
        page->setResolution(c.resolution);
        page->setLearningRate(0.01);
        page->setMomentum(0.937);
        page->setWeightDecay(0.0005);
        EXPECT_TRUE(page->validateInputs());
        EXPECT_EQ(page->anomalyHint(), c.hint);
        EXPECT_EQ(page->messageLabel()->text(), c.hint);
        // No epochs were entered here: the page supplies 100 itself and hides the field for this
        // type.
        EXPECT_EQ(page->epochField()->text(), "100");
        // isHidden() is asked because the page is not shown in this test. isVisible() would be
        // false for every child and prove nothing.
        EXPECT_TRUE(page->epochField()->isHidden());
    }
}

TEST_F(HyperparameterStep, LoadDefaultsPerTypeAndArchitecture)
{
    struct Case
    {
        const char* name;
        int type;
        std::string arch;
        QString epoch, x, lr, momentum, decay;
    };
    // The same type can have two sets of defaults, chosen by architecture: "OxelNetDet-Medium"
    // trains 300 epochs at 640, "OxelNetDet-Max" 40 epochs at 704. Instance segmentation has an
    // empty architecture and gets the defaults of its type.
    const Case cases[] = {
        {"detection", 1, "OxelNetDet-Medium", "300", "640", "0.01", "0.937", "0.0005"},
        {"detection max", 1, "OxelNetDet-Max", "40", "704", "0.0001", "0.937", "0.0001"},
        {"semseg", 3, "OxelNetSeg-Semantic", "300", "224", "0.01", "0.937", "0.0005"},
        {"semseg instant", 3, "OxelNetSeg-Instant", "40", "504", "0.0001", "0.937", "0.0001"},
        {"classification", 2, "OxelNetCls-Small", "300", "224", "0.0001", "0.99", "0.0005"},
        {"instance segmentation", 4, "", "100", "224", "0.01", "0.937", "0.0005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = std::make_unique<TrainingHyperparameterSelection>(nullptr);
        // Has to be set before show(), which is where the defaults for the architecture are
        // chosen.
        trainingModelArch = c.arch;
        setType(c.type);
        page->show(); // the show picks the architecture's defaults
        // Tiling, stratified splitting and the convergence choice are first moved away from their
        // defaults. Otherwise the checks after the click would pass even if the button left them
        // alone.
        page->setTilingChecked(true);
        page->setStratifiedSplittingChecked(true);
        page->convergenceButton()->setChecked(true);
        page->loadDefaultsButton()->click();
        EXPECT_EQ(page->epochField()->text(), c.epoch);
        EXPECT_EQ(page->resolutionXField()->text(), c.x);
        EXPECT_EQ(page->resolutionYField()->text(), c.x);
        EXPECT_EQ(page->learningRateField()->text(), c.lr);
        EXPECT_EQ(page->momentumField()->text(), c.momentum);
        EXPECT_EQ(page->weightDecayField()->text(), c.decay);
        EXPECT_FALSE(page->tilingBox()->isChecked());
        EXPECT_FALSE(page->stratifiedBox()->isChecked());
        // The global is checked along with the box, since the two could drift apart if the button
        // changed only the widget.
        EXPECT_FALSE(stratifiedSplitting);
        EXPECT_TRUE(page->bestObservedButton()->isChecked());
        EXPECT_FALSE(bestModelUse);
        page->hide();
    }
}

TEST_F(HyperparameterStep, LoadDefaultsWhileFineTuningKeepsTheBaseModel)
{
    // The base model's values differ from the classification defaults on purpose: 320 x 256 with
    // tiling against 224 x 224 without. If the button overwrote them, the fields would show 224.
    fineTuningSelected = true;
    baseModelResolution = {320, 256};
    baseModelTiling = true;
    page->setTrainingTypeClassification();
    page->show();
    page->loadDefaultsButton()->click();
    EXPECT_EQ(page->resolutionXField()->text(), "320");
    EXPECT_EQ(page->resolutionYField()->text(), "256");
    EXPECT_FALSE(page->resolutionXField()->isEnabled());
    EXPECT_FALSE(page->resolutionYField()->isEnabled());
    EXPECT_TRUE(page->tilingBox()->isChecked());
    EXPECT_FALSE(page->tilingBox()->isEnabled());
    EXPECT_TRUE(page->validateInputs()) << "classification has no equality check";
    fineTuningSelected = false;
}

TEST_F(HyperparameterStep, LeavingWithValidInputsKeepsOneRowPerTable)
{
    page->setTrainingTypeDetection();
    page->setEpochs(300);
    page->setResolution(640);
    page->setLearningRate(0.01);
    page->setMomentum(0.937);
    page->setWeightDecay(0.0005);
    page->setTilingChecked(true);
    // Holds the row id of the first visit. Later visits must update that row, as a delete and
    // insert could give a new id while the row count stayed 1.
    std::int64_t id = 0;
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        page->show();
        // Each visit stores another epoch count (100, 101, 102), which proves that the write
        // happened on this hide and was not left from the one before.
        page->setEpochs(100 + visit);
        page->hide();
        EXPECT_EQ(rowsOf("training_parameters"), 1);
        EXPECT_EQ(rowsOf("training_parameters_step2"), 1);
        const TrainingParameterRow row = readTrainingParameters();
        if (visit == 0)
            id = row.id;
        EXPECT_EQ(row.id, id);
        EXPECT_EQ(row.epoch, 100 + visit);
        EXPECT_EQ(row.res_x, 640);
        EXPECT_TRUE(row.tile_use);
        EXPECT_DOUBLE_EQ(readTrainingParametersStep2().momentum, 0.937);
    }
    EXPECT_TRUE(page->parametersStored());

    // Invalid inputs store nothing.
    page->show();
    // 2 is below the lowest accepted epoch count of 5, so hiding the page must leave the stored
    // 102 of the last visit in place.
    page->setEpochs(2);
    page->hide();
    EXPECT_EQ(readTrainingParameters().epoch, 102);
}

TEST_F(HyperparameterStep, FailedWriteIsShownAndKeepsNextOff)
{
    page->setTrainingTypeClassification();
    page->setEpochs(300);
    page->setResolution(224);
    page->setLearningRate(0.0001);
    page->setMomentum(0.99);
    page->setWeightDecay(0.0005);
    page->show();
    // Dropping the second table makes the write fail although the inputs are valid. It happens
    // after show() and before hide(), so the failure falls on the save.
    execSql("drop table training_parameters_step2");
    // Connected just before hide(), so a false in it can come only from the failed save and not
    // from the edits above.
    QSignalSpy next(page.get(), &TrainingHyperparameterSelection::setNextButtonEnabled);
    page->hide();
    EXPECT_FALSE(page->parametersStored());
    EXPECT_EQ(page->messageLabel()->text(), "Saving training parameters to DB failed!");
    ASSERT_FALSE(next.isEmpty());
    EXPECT_FALSE(next.last().at(0).toBool());
}

} // namespace

// Unfolded in the wizard, the advanced options show whole: their area is no
// strip that scrolls two rows of fields, for every type that has them.
TEST_F(HyperparameterStep, AdvancedOptionsShowWholeInTheWizard)
{
    for (int type : {int(TrainingType::Detection), int(TrainingType::Classification),
                     int(TrainingType::AnomalyDetection)}) {
        SCOPED_TRACE(type);
        oxel_gui::wxVirtualWizard wizard(nullptr);
        auto* shown = new TrainingHyperparameterSelection(nullptr);
        wizard.addStep(shown, QStringLiteral("Set Training Parameters"));
        // The type is chosen here again because setType() works on the fixture's own page, not on
        // the one inside the wizard.
        switch (type) {
        case TrainingType::Detection: shown->setTrainingTypeDetection(); break;
        case TrainingType::Classification: shown->setTrainingTypeClassification(); break;
        default: shown->setTrainingTypeAnomalyDetection(); break;
        }
        wizard.restart();
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        shown->advancedButton()->click();
        // Unfolding changes sizes at several levels, and each level may post another layout event.
        // A few rounds let them settle before anything is measured.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        auto* container = shown->findChild<QWidget*>(QStringLiteral("ToggleableContainer"));
        ASSERT_NE(container, nullptr);
        // A scroll area puts its widget inside a viewport, so the area itself is two parents above
        // the container.
        auto* area = qobject_cast<QScrollArea*>(container->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        ASSERT_TRUE(area->isVisible());
        EXPECT_GE(area->viewport()->height(), container->sizeHint().height());
        // A maximum of 0 means that the scroll bar has nowhere to go, so the whole content fits.
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "the options scroll inside their area";
        wizard.hide();
    }
}
