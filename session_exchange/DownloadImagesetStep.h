#pragma once
#include <QWidget>

#include <string>

namespace oxel_train_gui {
class AuditImagesDownloadProgress;
}

namespace oxel_gui {

class ImagesetDownload;

// "Download Imageset": downloads the training-server imageset of a known key
// (one a server task produced) into the active session; shown as "Sync
// Data". Showing the page starts the download three seconds later.
class DownloadImagesetStep : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadImagesetStep(QWidget* parent);

    void setImagesetKey(const std::string& key) { m_key = key; }
    std::string imagesetKey() const { return m_key; }
    ImagesetDownload* download() const { return m_download; }
    oxel_train_gui::AuditImagesDownloadProgress* view() const { return m_view; }
    // Tests: the pause before the automatic start (3000 ms).
    void setStartDelayMs(int ms) { m_startDelayMs = ms; }

signals:
    void setNextButtonEnabled(bool enabled);
    void setCloseButtonDisabled(bool disabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void signalDownloadDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    oxel_train_gui::AuditImagesDownloadProgress* m_view = nullptr;
    ImagesetDownload* m_download = nullptr;
    std::string m_key;
    int m_startDelayMs = 3000;
};

} // namespace oxel_gui
