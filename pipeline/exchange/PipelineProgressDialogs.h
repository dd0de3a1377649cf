#pragma once
#include <QDialog>
#include <QString>

class QLabel;

namespace oxel_gui {

class wxButton;
class wxButtonGreen;
class wxButtonRed;
class wxImageButton;
class wxProgressBar;
class wxProgressChart;

// Frameless progress of a long server operation on a pipeline: moving it to
// the inspection runtime (import mode) or, in execute mode, running it on
// the training server, where Abort stops the task and the dialog closes
// itself when the operation ends.
class ImportPipelineProgress : public QDialog
{
    Q_OBJECT
public:
    explicit ImportPipelineProgress(QWidget* parent);

    void setExecuteMode(bool executeMode);
    bool executeMode() const { return m_executeMode; }
    void setStatusText(const QString& text);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* statusLabel() const { return m_status; }
    wxProgressChart* ring() const { return m_ring; }
    wxButtonRed* abortButton() const { return m_abort; }
    wxButton* doneButton() const { return m_done; }
    wxImageButton* closeButton() const { return m_close; }

public slots:
    void onImportProgressChange(float percent);
    void onImportDone(bool success, QString message = QString(), int percent = 100);
    // The run's abort was refused: it can be asked again.
    void abortRefused();

signals:
    void stopPipelineExecution();
    void stopImport();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void abortExecution();

    bool m_executeMode = false;
    wxImageButton* m_close = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    wxProgressChart* m_ring = nullptr;
    QLabel* m_status = nullptr;
    wxButtonRed* m_abort = nullptr;
    wxButton* m_done = nullptr;
};

} // namespace oxel_gui

namespace oxel_train_gui {

// The page of the download wizard: asks for a folder and shows the download
// of the exported pipeline zip into it.
class ExportPipelineDownloadProgress : public QDialog
{
    Q_OBJECT
public:
    explicit ExportPipelineDownloadProgress(QWidget* parent);

    oxel_gui::wxProgressBar* progressBar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }
    oxel_gui::wxButtonGreen* downloadButton() const { return m_download; }

signals:
    void startDownloadingZip(QString target_path);
    void setCloseButtonDisabled(bool disabled);
    void setNextButtonEnabled(bool enabled);
    void stopImagesetSynch(bool stop);

public slots:
    void slotClearWidget();
    void slotBtnSynchClicked();
    void setProgressBarImageProcessing(double progress);
    void setProgressBarDownload(double progress);
    void fileDownloadFailed(QString imageName, QString error);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    oxel_gui::wxProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    oxel_gui::wxButtonGreen* m_download = nullptr;
};

} // namespace oxel_train_gui
