#include "annotation/screen/AnnotationPickerSteps.h"
#include "app/PickerSteps.h"
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "models/PredictionContext.h"
#include "models/PredictionWizardStepOne.h"
#include "models/PredictionWizardStepTwo.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/support/TestDir.h"
#include "widgets/wxWidgetList.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The annotation screen's import wizards get the steps of the models
// library, and a pick reaches the values the screen reads.
class AnnotationPickerSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initializeLocalDatabase();
        ensureSessionsFolder();
        installAnnotationPickerSteps();
        pickedModelKey.clear();
        pickedModelName.clear();
        pickedModelType.clear();
        pickedImageset = ImagesetRecord{};
    }
    void TearDown() override
    {
        oxel_gui::setAnnotationPickerPageFactories(nullptr, nullptr);
        clearActiveSession();
        fineTuningSelected = false;
        modelPickerForFineTuning = false;
        closeLocalDatabase();
    }
    ScopedWorkDir dir;
};

TEST_F(AnnotationPickerSteps, ModelPickReachesTheAnnotationScreen)
{
    std::unique_ptr<QWidget> page(oxel_gui::makeModelPickerPage(nullptr));
    auto* step = qobject_cast<oxel_gui::PredictionWizardStepOne*>(page.get());
    ASSERT_NE(step, nullptr);

    // A training wizard left a fine-tuning set up; the annotation import is none.
    fineTuningSelected = true;
    trainingTypeName = "semseg";
    modelPickerForFineTuning = false;
    step->show();
    EXPECT_FALSE(fineTuningSelected);

    Http::DtoModelWithParams model;
    model.key = "m-1";
    model.name = "Detector";
    model.model_type = "anomaly_detection";
    step->slotGetModelsWithParamsCompleted({model});
    spin();
    EXPECT_EQ(pickedModelKey, "m-1");
    EXPECT_EQ(pickedModelName, "Detector");
    EXPECT_EQ(pickedModelType, "anomaly_detection");
}

TEST_F(AnnotationPickerSteps, ImagesetPickReachesTheAnnotationScreen)
{
    SessionRecord session(0, newKey(), "S", "Local", "Editor");
    session.id = insertSession(&session);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
    setActiveSession(session.key, session.name);
    std::unique_ptr<ImagesetRecord> set(insertImageset("Parts", session.key));
    ASSERT_TRUE(set);
    ImageRecord image(0, newKey(), "a.png", "h", "/nowhere/a.png", "", set->id, 0, 1, 1, 3);
    insertImage(&image);

    std::unique_ptr<QWidget> page(oxel_gui::makeImagesetPickerPage(nullptr));
    auto* step = qobject_cast<oxel_gui::PredictionWizardStepTwo*>(page.get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->mode, 0);
    step->show();
    spin();
    ASSERT_EQ(step->list()->items().size(), 1);
    step->list()->selectItem(step->list()->items().first());
    spin();
    EXPECT_EQ(pickedImageset.id, set->id);
    EXPECT_EQ(pickedImageset.name, "Parts");
}

} // namespace
