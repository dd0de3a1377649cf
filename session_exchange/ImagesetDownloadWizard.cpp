/*
 * Puts one download page into a modal wizard and turns the page's finished signal into the result
 * of download(). The page's notifications and button states are passed on through the wizard.
 */
#include "session_exchange/ImagesetDownloadWizard.h"

#include "session_exchange/DownloadImagesetStep.h"

#include <QTimer>

namespace oxel_gui {

ImagesetDownloadWizard::ImagesetDownloadWizard(QWidget* parent) : wxVirtualWizard(parent)
{
    setFinishButtonText(QStringLiteral("Done"));
    m_page = new DownloadImagesetStep(this);
    addStep(m_page, QStringLiteral("Download Imageset"));
    connect(m_page, &DownloadImagesetStep::setCloseButtonDisabled, this, &wxVirtualWizard::setCloseButtonDisabled);
    connect(m_page, &DownloadImagesetStep::setNextButtonEnabled, this, &wxVirtualWizard::setNextButtonEnabled);
    connect(m_page, &DownloadImagesetStep::signalDisplayNotification, this,
            &ImagesetDownloadWizard::signalDisplayNotification);
    connect(m_page, &DownloadImagesetStep::signalDisplayNotificationWithPercentage, this,
            &ImagesetDownloadWizard::signalDisplayNotificationWithPercentage);
    connect(m_page, &DownloadImagesetStep::signalHideNotification, this,
            &ImagesetDownloadWizard::signalHideNotification);
    connect(m_page, &DownloadImagesetStep::signalDownloadDone, this, [this] {
        // Set before the delay, so closing the window by hand within the 400 ms still counts as
        // success.
        m_done = true;
        QTimer::singleShot(400, this, [this] { close(); });
    });
}

bool ImagesetDownloadWizard::download(const std::string& imagesetKey)
{
    // Cleared for each call; otherwise a cancelled second download would return the first one's
    // success.
    m_done = false;
    setCloseButtonDisabled(false);
    m_page->setImagesetKey(imagesetKey);
    run();
    return m_done;
}

} // namespace oxel_gui
