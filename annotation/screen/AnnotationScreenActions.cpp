#include "annotation/screen/AnnotationScreen.h"

// The annotation-set, state and import actions, the wizards and dialogs, and
// the worker jobs of the annotation screen.

namespace oxel_train_gui {

void AnnotateScreen::setupActionConnections() {}

void AnnotateScreen::requestRemoveStateRois(QModelIndex /*parent*/, std::string /*state_key*/, int /*row*/)
{
    // No worker yet: release what onRoiStateAboutToBeDeleted took.
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
}

void AnnotateScreen::runGenAIInfoWizard() {}

} // namespace oxel_train_gui
