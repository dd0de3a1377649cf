/*
 * Creates the synchronization step and connects it before handing it back. Button states go
 * straight to the wizard, while notices are emitted again as signals of the prediction page.
 */
#include "training/PredictionSyncPage.h"

#include "session_exchange/SynchData.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxVirtualWizard.h"

namespace oxel_train_gui {

QWidget* makePredictionSyncPage(oxel_gui::wxVirtualWizard* wizard, PredictionPage* page)
{
    auto* sync = new SynchData(wizard, true, false);
    QObject::connect(sync, &SynchData::setNextButtonEnabled, wizard, &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    QObject::connect(sync, &SynchData::setCloseButtonDisabled, wizard,
                     &oxel_gui::wxVirtualWizard::setCloseButtonDisabled);
    // The page is the context object, so Qt drops this connection when the page is destroyed and
    // the captured pointer is not used afterwards.
    QObject::connect(sync, &SynchData::signalDisplayNotification, page,
                     [page](QString text1, bool showProgress, int duration, QString text2) {
                         emit page->signalDisplayNotification(text1, showProgress, duration, text2);
                     });
    QObject::connect(sync, &SynchData::signalHideNotification, page, &PredictionPage::signalHideNotification);
    // Only what the user is looking at is told: a connection the page opened
    // may still fail after the wizard has closed.
    QObject::connect(sync, &SynchData::signalSSHErrorOccured, page, [page, sync](QString error) {
        // An error that arrives while the step is hidden is dropped, not kept for later.
        if (sync->isVisible())
            emit page->signalDisplayNotification(error, false, 2000, QString());
    });
    return sync;
}

} // namespace oxel_train_gui
