/*
 * Builds wizard pages for the annotation and gallery screens and ties them to state shared through
 * globals. Both functions return callables, so no page exists until one of these is called. The
 * annotation pages copy the current choice into the picked globals whenever they enable Next. The
 * gallery pages are wired to the wizard and the screen instead, and come with hooks for before and
 * after a run. Both sides write fineTuningSelected: one when the model page is shown, the other in
 * beforeRun.
 */
#include "app/PickerSteps.h"

#include "annotation/screen/AnnotationPickerSteps.h"
#include "gallery/GalleryState.h"
#include "gallery/screen/GalleryScreen.h"
#include "models/PredictionContext.h"
#include "models/PredictionWizardStepOne.h"
#include "models/PredictionWizardStepTwo.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
#include "training/TrainingComponentSelection.h"
#include "training/TrainingStateDist.h"
#include "widgets/wxVirtualWizard.h"

#include <QEvent>

namespace {

// Runs an action when the watched page is about to be shown, before the
// page's own show handling.
class BeforeShow : public QObject
{
public:
    // The page is also the QObject parent, so the filter is deleted with the page and needs no
    // other owner.
    BeforeShow(QObject* page, std::function<void()> action) : QObject(page), m_action(std::move(action))
    {
        page->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_action();
        // The base class answers false, so the event still goes on to the page after the action
        // has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

oxel_gui::AnnotationPickerPages annotationPickerSteps()
{
    oxel_gui::AnnotationPickerPages pages;
    pages.modelStep = [](QWidget* parent) -> QWidget* {
        auto* page = new oxel_gui::PredictionWizardStepOne(parent);
        // The annotation screen says per run whether the step serves a
        // fine-tuning; for its own imports it never does.
        new BeforeShow(page, [] { fineTuningSelected = modelPickerForFineTuning; });
        // Each enabling signal overwrites the previous pick, while a disabling one keeps it. In a
        // fine-tuning run the picked values stay untouched.
        QObject::connect(page, &oxel_gui::PredictionWizardStepOne::setNextButtonEnabled, page, [](bool enabled) {
            if (!enabled || modelPickerForFineTuning)
                return;
            pickedModelKey = predictionModelKey;
            pickedModelName = predictionName;
            pickedModelType = predictionModelType;
        });
        return page;
    };
    pages.imagesetStep = [](QWidget* parent) -> QWidget* {
        auto* page = new oxel_gui::PredictionWizardStepTwo(parent);
        QObject::connect(page, &oxel_gui::PredictionWizardStepTwo::setNextButtonEnabled, page, [](bool enabled) {
            if (!enabled || !activeImageset)
                return;
            // Looks the imageset up again by its id; when no record comes back, pickedImageset
            // keeps its former value.
            if (auto record = rowaccess::owned(selectImagesetById(activeImageset->id)))
                pickedImageset = *record;
        });
        return page;
    };
    return pages;
}

oxel_train_gui::StateDistributionStepsMaker galleryStateDistributionSteps()
{
    using namespace oxel_train_gui;
    using oxel_gui::wxVirtualWizard;
    return [](GalleryScreen* screen, wxVirtualWizard* wizard) {
        auto* selection = new TrainingComponentSelection(screen);
        auto* distribution = new TrainingStateDist(screen);
        using Pick = TrainingComponentSelection;
        // The distribution page is connected to the same slot below, so whichever page signalled
        // last decides the state of Next.
        QObject::connect(selection, &Pick::setNextButtonEnabled, wizard, &wxVirtualWizard::setNextButtonEnabled);
        QObject::connect(selection, &Pick::signalDisplayNotification, screen,
                         QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification));
        // Queued, so the percentage is relayed from the event loop and not inside the call that
        // emits it.
        QObject::connect(selection, &Pick::signalDisplayNotificationWithPercentage, screen,
                         &ShellScreen::signalDisplayNotificationWithPercentage, Qt::QueuedConnection);
        QObject::connect(selection, &Pick::signalRequestLockScreen, screen, &ShellScreen::signalRequestLockScreen);
        QObject::connect(selection, &Pick::signalHideNotification, screen, &ShellScreen::signalHideNotification);
        QObject::connect(selection, &Pick::signalDisableWizard, wizard, &QWidget::setDisabled);
        QObject::connect(distribution, &TrainingStateDist::setNextButtonEnabled, wizard,
                         &wxVirtualWizard::setNextButtonEnabled);
        StateDistributionSteps steps;
        steps.selection = selection;
        steps.distribution = distribution;
        // The gallery's check of a set is the one for no training type and
        // no base model.
        steps.beforeRun = [] {
            fineTuningSelected = false;
            trainingTypeName.clear();
        };
        // The hook holds a bare pointer, so it must not be called once the distribution page is
        // deleted.
        steps.afterRun = [distribution] { distribution->refreshChart(); };
        return steps;
    };
}
