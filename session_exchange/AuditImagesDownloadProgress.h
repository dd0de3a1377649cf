#pragma once
#include <QDialog>
#include <QString>

class QLabel;

namespace oxel_gui {
class wxButtonGreen;
class wxButtonRed;
class wxProgressBar;
} // namespace oxel_gui

namespace oxel_train_gui {

// Last page of the gallery's server download wizards: asks for the work by
// signals (it downloads nothing itself) and shows two bars, a status line,
// a failure line, and the start and stop buttons.
class AuditImagesDownloadProgress : public QDialog
{
    Q_OBJECT
public:
    // forImagesetDownload: the remote imageset wizard ("Download Images");
    // otherwise the audit image wizard ("Sync Data").
    AuditImagesDownloadProgress(QWidget* parent, bool forImagesetDownload);

    QLabel* title() const { return titleLabel; }
    QLabel* downloadPercent() const { return downloadPercentLabel; }
    QLabel* processingPercent() const { return processingPercentLabel; }
    oxel_gui::wxProgressBar* downloadBar() const { return downloadProgress; }
    oxel_gui::wxProgressBar* processingBar() const { return processingProgress; }
    QLabel* statusLine() const { return statusLabel; }
    QLabel* failureLine() const { return failureLabel; }
    oxel_gui::wxButtonGreen* startButton() const { return synchButton; }
    oxel_gui::wxButtonRed* stopButton() const { return stopSynchButton; }

signals:
    void setNextButtonEnabled(bool enabled);
    void setCloseButtonDisabled(bool disabled);
    void startGettingImages();
    void stopImagesetSynch(bool stop);

public slots:
    void slotClearWidget();
    void slotBtnSynchClicked();
    void slotBtnStopSynchClicked();
    void setProgressBarDownload(double progress);
    void setProgressBarImageProcessing(double progress);
    void fileDownloadFailed(QString imageName, QString error);
    void switchButtonState(bool synch_is_working);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void guardButtons();

    bool forImagesetDownload;
    QLabel* titleLabel = nullptr;
    QLabel* downloadPercentLabel = nullptr;
    QLabel* processingPercentLabel = nullptr;
    oxel_gui::wxProgressBar* downloadProgress = nullptr;
    oxel_gui::wxProgressBar* processingProgress = nullptr;
    QLabel* firstLine = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* thirdLine = nullptr;
    QLabel* failureLabel = nullptr;
    oxel_gui::wxButtonGreen* synchButton = nullptr;
    oxel_gui::wxButtonRed* stopSynchButton = nullptr;
};

} // namespace oxel_train_gui
