/*
 * Checks that the picker pages handed to the annotation and gallery screens are the models and
 * training ones, and that a choice made on them arrives where the screens read it. Choices travel
 * through process-wide variables such as pickedModelKey, pickedImageset and activeImageset, so the
 * fixture and the tests reset them to keep one test from feeding the next. Pages are driven
 * directly: slots are called, list items selected, and runners replace the blocking menu and
 * wizard. Tests that need data first insert a session, make it active, and then add an imageset
 * and images under its key.
 */
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/screen/AnnotationScreen.h"
#include "app/MainWindowFactory.h"
#include "app/PickerSteps.h"
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryState.h"
#include "gallery/screen/GalleryFolderMenu.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryScreen.h"
#include "gallery/screen/GalleryStateDistribution.h"
#include "gallery/wxGalleryFolder.h"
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
#include "training/TrainingComponentSelection.h"
#include "training/TrainingStateDist.h"
#include "training/plot/StateDistributionChart.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTest>

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Several rounds, because handling one event may post another. It handles what is pending and does
// not wait for timers that are due later.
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
        // Cleared so that a pick left by an earlier test cannot satisfy the checks of this one.
        pickedModelKey.clear();
        pickedModelName.clear();
        pickedModelType.clear();
        pickedImageset = ImagesetRecord{};
    }
    void TearDown() override
    {
        clearActiveSession();
        fineTuningSelected = false;
        modelPickerForFineTuning = false;
        closeLocalDatabase();
    }
    // As a member it is built before SetUp() and destroyed after TearDown(), so the database is
    // closed before the work folder's object goes.
    ScopedWorkDir dir;
};

TEST_F(AnnotationPickerSteps, ModelPickReachesTheAnnotationScreen)
{
    std::unique_ptr<QWidget> page(oxel_gui::makeModelPickerPage(annotationPickerSteps(), nullptr));
    auto* step = qobject_cast<oxel_gui::PredictionWizardStepOne*>(page.get());
    ASSERT_NE(step, nullptr);

    // A training wizard left a fine-tuning set up; the annotation import is none.
    fineTuningSelected = true;
    trainingTypeName = "semseg";
    modelPickerForFineTuning = false;
    // Showing the page is what drops the leftover: fineTuningSelected goes from true to false
    // while modelPickerForFineTuning is false.
    step->show();
    EXPECT_FALSE(fineTuningSelected);

    Http::DtoModelWithParams model;
    model.key = "m-1";
    model.name = "Detector";
    model.model_type = "anomaly_detection";
    // Calls the slot with a list of one model in place of a server's reply. No item is clicked
    // afterwards, so the arrival of the list alone has to make the pick.
    step->slotGetModelsWithParamsCompleted({model});
    spin();
    EXPECT_EQ(pickedModelKey, "m-1");
    EXPECT_EQ(pickedModelName, "Detector");
    EXPECT_EQ(pickedModelType, "anomaly_detection");
}

TEST_F(AnnotationPickerSteps, ImagesetPickReachesTheAnnotationScreen)
{
    SessionRecord session(0, newKey(), "S", "Local", "Editor");
    // The record starts with id 0; the folder path below is derived from the id that the insert
    // returns.
    session.id = insertSession(&session);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
    setActiveSession(session.key, session.name);
    std::unique_ptr<ImagesetRecord> set(insertImageset("Parts", session.key));
    ASSERT_TRUE(set);
    // The path names a file this test never creates; the row's link to the imageset is what counts
    // here.
    ImageRecord image(0, newKey(), "a.png", "h", "/nowhere/a.png", "", set->id, 0, 1, 1, 3);
    insertImage(&image);

    std::unique_ptr<QWidget> page(oxel_gui::makeImagesetPickerPage(annotationPickerSteps(), nullptr));
    auto* step = qobject_cast<oxel_gui::PredictionWizardStepTwo*>(page.get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->mode, 0);
    step->show();
    spin();
    // With exactly one entry, the first item below can only be "Parts".
    ASSERT_EQ(step->list()->items().size(), 1);
    step->list()->selectItem(step->list()->items().first());
    spin();
    EXPECT_EQ(pickedImageset.id, set->id);
    EXPECT_EQ(pickedImageset.name, "Parts");
}

// The program hands its steps to the screens it makes and sets nothing
// process-wide: a screen made on its own beside them keeps its plain steps.
TEST_F(AnnotationPickerSteps, TheProgramsStepsReachOnlyTheScreensItMakes)
{
    const oxel_train_gui::MainWindowParts parts = programScreens();
    // Declared before the screens made on it, so they are destroyed first and leave their parent.
    // The other way round the window would delete children that the unique_ptr and the stack still
    // own.
    QWidget window;
    window.resize(1600, 900);

    std::unique_ptr<oxel_train_gui::AnnotationScreenBase> annotation(parts.annotation(&window));
    auto* made = qobject_cast<oxel_train_gui::AnnotateScreen*>(annotation.get());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(qobject_cast<oxel_gui::PredictionWizardStepOne*>(made->modelStepPage()), nullptr);
    oxel_train_gui::AnnotateScreen annotationAlone(&window);
    EXPECT_EQ(qobject_cast<oxel_gui::PredictionWizardStepOne*>(annotationAlone.modelStepPage()), nullptr);

    std::unique_ptr<oxel_train_gui::GalleryScreenBase> gallery(parts.gallery(&window));
    auto* galleryMade = qobject_cast<oxel_train_gui::GalleryScreen*>(gallery.get());
    ASSERT_NE(galleryMade, nullptr);
    // Two pages, the annotation sets and the chart, against none in the screen made without steps.
    EXPECT_EQ(galleryMade->parts().stateDistribution->stateDistributionFrame()->stack()->count(), 2);
    oxel_train_gui::GalleryScreen galleryAlone(&window, "scn_gallery");
    EXPECT_EQ(galleryAlone.parts().stateDistribution->stateDistributionFrame()->stack()->count(), 0);
}

// The gallery's "State Distribution" runs the training wizard's pages: the
// annotation sets of the tile's imageset, then the count of each state, and
// "Close" ends it ready for the next run.
TEST_F(AnnotationPickerSteps, GalleryStateDistributionRunsTheTrainingPages)
{
    SessionRecord session(0, newKey(), "S", "Local", "Editor");
    session.id = insertSession(&session);
    QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
    setActiveSession(session.key, session.name);
    std::unique_ptr<ImagesetRecord> set(insertImageset("Parts", session.key));
    ASSERT_TRUE(set);
    ImageRecord image(0, newKey(), "a.png", "h", "/nowhere/a.png", "", set->id, 0, 1, 1, 3);
    const int imageId = insertImage(&image);
    ASSERT_GT(imageId, 0);
    // The returned row id links the states and ROIs below to this group.
    const auto group = execInsertSql(
        "INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, hide, parent_color, "
        "date) VALUES (?, 'Screws', ?, '', '', 0, 0, '#ffffff', datetime('now'))",
        {newKey(), set->id});
    auto state = [&](const char* name) {
        return execInsertSql("INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, ?, "
                             "datetime('now'), ?, '#00ff00')",
                             {newKey(), std::string(name), group});
    };
    const auto ok = state("ok");
    const auto bad = state("bad");
    // Three ROIs with one state each, "ok" twice and "bad" once. The group's row must therefore
    // read "Screws 3", and the chart must count 1 for "bad" and 2 for "ok".
    for (auto s : {ok, ok, bad}) {
        const auto roi = execInsertSql(
            "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, is_approved, "
            "is_whole_image_roi, date) VALUES (?, 'Roi', ?, ?, '', '', 0, 0, 0, datetime('now'))",
            {newKey(), imageId, group});
        execInsertSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, s});
    }
    // A training wizard left its choices; the gallery's check is for none.
    fineTuningSelected = true;
    trainingTypeName = "classification";

    QWidget window;
    window.resize(1600, 900);
    oxel_train_gui::GalleryScreen screen(&window, "scn_gallery", galleryStateDistributionSteps());
    window.show();
    screen.parts().folders->slotSyncImagesets();
    spin();
    ASSERT_EQ(screen.parts().folders->tiles().size(), 1);

    QStringList titles, rows;
    QString lastButton;
    QVector<int> counts;
    QStringList labels;
    // Returns the chosen entry's id at once, where a real menu would wait for the user.
    screen.runners().menu = [](oxel_gui::wxMenu*, QPoint) {
        return int(oxel_train_gui::GalleryScreen::MenuStateDistribution);
    };
    // Plays the user inside the wizard. An ASSERT that fails here leaves only this lambda; the
    // checks after the run then see the lists as far as they were filled.
    screen.runners().wizard = [&](oxel_gui::wxVirtualWizard* wizard) {
        wizard->restart();
        wizard->show();
        spin();
        auto* next = wizard->findChild<QAbstractButton*>(QStringLiteral("nextButton"));
        ASSERT_NE(next, nullptr);
        auto* pick = qobject_cast<oxel_train_gui::TrainingComponentSelection*>(wizard->stack()->currentWidget());
        ASSERT_NE(pick, nullptr);
        titles << pick->objectName();
        for (oxel_gui::wxWidgetListItem* item : pick->list()->items())
            if (auto* row = qobject_cast<oxel_train_gui::TrainingComponentSelectionItem*>(item))
                rows << row->name() + QLatin1Char(' ') + row->roiCountText();
        // Nothing is selected yet, so the way on is closed until an annotation set is picked.
        EXPECT_FALSE(next->isEnabled());
        ASSERT_FALSE(pick->list()->items().isEmpty());
        pick->list()->selectItem(pick->list()->items().first());
        spin();
        ASSERT_TRUE(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        spin();
        auto* chart = qobject_cast<oxel_train_gui::TrainingStateDist*>(wizard->stack()->currentWidget());
        ASSERT_NE(chart, nullptr);
        titles << chart->objectName();
        // Read while the chart page is current, before the last click ends the run.
        labels = chart->chart()->labels();
        counts = chart->chart()->counts();
        lastButton = next->text();
        ASSERT_TRUE(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        spin();
    };
    // Sets off the chain: the menu runner answers with the state distribution entry, and the
    // screen then hands its wizard to the wizard runner.
    screen.parts().folderMenu->showMenuFolderEdit(screen.parts().folders->tiles().first());
    spin();

    EXPECT_EQ(titles, QStringList({"Select Annotation Set", "State Distribution"}));
    EXPECT_EQ(rows, QStringList({"Screws 3"}));
    // States by name, each with its ROIs.
    EXPECT_EQ(labels, QStringList({"bad", "ok"}));
    // Runs parallel to the labels: "bad" comes first by name although "ok" was inserted first.
    EXPECT_EQ(counts, QVector<int>({1, 2}));
    EXPECT_EQ(lastButton, QStringLiteral("Close"));
    // The values set before the run, true and "classification", must be gone.
    EXPECT_FALSE(fineTuningSelected);
    EXPECT_TRUE(trainingTypeName.empty());
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(activeImageset->key, set->key);
    EXPECT_FALSE(screen.parts().stateDistribution->stateDistributionFrame()->isVisible());
    EXPECT_EQ(screen.parts().stateDistribution->stateDistributionFrame()->currentIndex(), 0);

    // TearDown() does not touch these two, so they are cleared here; otherwise a later test would
    // start with this imageset and annotation set.
    activeImageset.reset();
    selectedAnnotationSet.reset();
}

} // namespace
