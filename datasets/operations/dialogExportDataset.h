#pragma once
#include "datasets/formats/DatasetFormat.h"

#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <functional>
#include <string>

class QStackedWidget;

namespace oxel_gui {
class ExportComponentSelectionStep;
class wxButton;
class wxButtonGreen;
class wxImageButton;
class wxProgressBar;
class wxSelectablePushButton;
} // namespace oxel_gui

namespace oxel_train_gui {

// Runs one exporter per request on the dialog's worker thread.
class ExportWorker : public QObject
{
    Q_OBJECT
public:
    explicit ExportWorker(QObject* parent = nullptr);

signals:
    void signalExportIsDone();
    void SignalExportProgress(int start, int end, int value);
    void SignalExportFinished();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    // The exporter answered false (nothing or not everything was written).
    void signalExportFailed();
    // The export stopped at the user's request; what was written stays.
    void signalExportCancelled();
    void cancelRequested();

public slots:
    void onStartExport(ImportExport::Format format, QString imageset_key, QStringList roi_groups,
                       QString pathDataset, bool exportImages);
};

// Writes one whole imageset out as LabelMe, COCO or a YOLO layout: format
// page, component page and, for YOLO, a warning page; the export runs on
// the dialog's worker and can be stopped.
class dialogExportDataset : public QDialog
{
    Q_OBJECT
public:
    explicit dialogExportDataset(QWidget* parent);
    ~dialogExportDataset() override;

    void setImagesetKey(std::string key);
    void setInputsDisabled(bool disabled);

    // The folder chooser (tests answer in its place); empty when cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& caption)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    int selectedFormat() const { return m_format; }
    QStackedWidget* pages() const { return m_pages; }
    oxel_gui::ExportComponentSelectionStep* componentPage() const { return m_components; }
    const QVector<oxel_gui::wxSelectablePushButton*>& formatButtons() const { return m_buttons; }
    oxel_gui::wxButtonGreen* actionButton() const { return m_action; }
    oxel_gui::wxButton* previousButton() const { return m_previous; }
    oxel_gui::wxProgressBar* progressBar() const { return m_progress; }
    oxel_gui::wxImageButton* closeButton() const { return m_close; }
    bool isExporting() const { return m_exporting; }

signals:
    void signalExportIsDone();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void startExport(ImportExport::Format format, QString imageset_key, QStringList roi_groups, QString pathDataset,
                     bool exportImages);
    void cancelExport();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotExportProgress(int start, int end, int value);
    void slotExportFinished();
    void slotAccepted();
    void setPreviousButtonEnable(int index);
    void onPreviousButtonClicked();

private:
    void beginExport(const QString& folder);
    void endExport(const QString& notice);
    QStringList checkedComponents() const;

    QStackedWidget* m_pages = nullptr;
    oxel_gui::ExportComponentSelectionStep* m_components = nullptr;
    QVector<oxel_gui::wxSelectablePushButton*> m_buttons;
    oxel_gui::wxButtonGreen* m_action = nullptr;
    oxel_gui::wxButton* m_previous = nullptr;
    oxel_gui::wxProgressBar* m_progress = nullptr;
    oxel_gui::wxImageButton* m_close = nullptr;
    ExportWorker* m_worker = nullptr;
    QThread m_thread;
    std::string m_imagesetKey;
    QString m_caption;
    FolderChooser m_chooseFolder;
    int m_format = -1;
    bool m_exporting = false;
};

} // namespace oxel_train_gui
