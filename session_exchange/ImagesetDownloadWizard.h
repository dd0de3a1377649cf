#pragma once
#include "widgets/wxVirtualWizard.h"

#include <string>

namespace oxel_gui {

class DownloadImagesetStep;

// The one-page wizard ("Download Imageset", finish "Done") that brings a
// training-server imageset into the active session by its key. A screen that
// opens an imageset it does not hold yet runs it modally.
class ImagesetDownloadWizard : public wxVirtualWizard
{
    Q_OBJECT
public:
    explicit ImagesetDownloadWizard(QWidget* parent);

    DownloadImagesetStep* page() const { return m_page; }
    // Runs modally; true when the imageset came into the store. The wizard
    // closes itself 400 ms after a finished download.
    bool download(const std::string& imagesetKey);

signals:
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();

private:
    DownloadImagesetStep* m_page = nullptr;
    bool m_done = false;
};

} // namespace oxel_gui
