/*
 * Passes the notices of a screen's parts on to the screen by connecting signal to signal, so an
 * emit here becomes an emit of the screen with the same arguments. Call relayTo() once per screen:
 * a second call would connect everything again and deliver each notice twice.
 */
#include "shell/ScreenNotices.h"

#include "shell/ScreenInterface.h"

namespace oxel_train_gui {

void ScreenNotices::relayTo(ShellScreen* screen)
{
    using S = ShellScreen;
    connect(this, &ScreenNotices::signalRequestLockScreen, screen, &S::signalRequestLockScreen);
    // ShellScreen has this signal with three and with four arguments, so a bare member pointer
    // would be ambiguous; qOverload picks the form that matches.
    connect(this, &ScreenNotices::signalDisplayNotification, screen,
            qOverload<QString, bool, int, QString>(&S::signalDisplayNotification));
    connect(this, &ScreenNotices::signalDisplayNotificationWithPercentage, screen,
            &S::signalDisplayNotificationWithPercentage);
    connect(this, &ScreenNotices::signalHideNotification, screen, &S::signalHideNotification);
    connect(this, &ScreenNotices::signalUpdateStatusbarPercentage, screen, &S::signalUpdateStatusbarPercentage);
    connect(this, &ScreenNotices::signalSetStatusbarLoadingMode, screen, &S::signalSetStatusbarLoadingMode);
    connect(this, &ScreenNotices::signalGoToGalleryScreen, screen, &S::signalGoToGalleryScreen);
    connect(this, &ScreenNotices::signalGoToAnnotateTabImage, screen, &S::signalGoToAnnotateTabImage);
    connect(this, &ScreenNotices::signalSetSessionName, screen, &S::signalSetSessionName);
}

} // namespace oxel_train_gui
