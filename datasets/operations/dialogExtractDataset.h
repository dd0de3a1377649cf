#pragma once
#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <string>

class QStackedWidget;

namespace oxel_gui {
class ExtractComponentSelectionStep;
class wxButton;
class wxButtonGreen;
class wxImageButton;
class wxProgressBar;
} // namespace oxel_gui

namespace oxel_train_gui {

// Cuts the bounding box of every ROI of the chosen components out of its
// image into a temporary folder of the working folder; the gallery then
// imports the cuts as a new imageset, one image per ROI.
class ExtractWorker : public QObject
{
    Q_OBJECT
public:
    explicit ExtractWorker(QObject* parent = nullptr);

signals:
    void signalExtractIsDone();
    void signalExtractProgress(int start, int end, int value);
    // Entries "folder/file|ROI key".
    void signalExtractFinished(QStringList filePaths);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalExtractCancelled();
    // Why the run that ends next made no result, when it knows.
    void signalExtractFailed(QString reason);

public slots:
    void onStartExtract(QString imageset_key, QString imagesetName, QStringList roi_groups);
    void onCancelExtract();

private:
    bool m_cancel = false;
};

class dialogExtractDataset : public QDialog
{
    Q_OBJECT
public:
    explicit dialogExtractDataset(QWidget* parent);
    ~dialogExtractDataset() override;

    void setImagesetKey(std::string key);

    oxel_gui::ExtractComponentSelectionStep* componentPage() const { return m_components; }
    oxel_gui::wxButtonGreen* extractButton() const { return m_extract; }
    oxel_gui::wxButton* cancelButton() const { return m_cancel; }
    bool isRunning() const { return m_running; }

signals:
    void signalExtractIsDone();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void startExtract(QString imageset_key, QString imagesetName, QStringList roi_groups);
    void signalCreateExtractedImages(QStringList extractedImages, bool fromExtraction, bool fromCropping,
                                     int genAIType);
    void cancelExtract();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotExtractProgress(int start, int end, int value);
    void slotExtractFinished(QStringList filePaths);
    void slotAccepted();

private:
    void resetPage();

    QStackedWidget* m_pages = nullptr;
    oxel_gui::ExtractComponentSelectionStep* m_components = nullptr;
    oxel_gui::wxButtonGreen* m_extract = nullptr;
    oxel_gui::wxButton* m_cancel = nullptr;
    oxel_gui::wxImageButton* m_close = nullptr;
    oxel_gui::wxProgressBar* m_progress = nullptr;
    ExtractWorker* m_worker = nullptr;
    QThread m_thread;
    std::string m_key;
    // The worker's reason for a run without results, told when it ends.
    QString m_failure;
    bool m_running = false;
};

} // namespace oxel_train_gui
