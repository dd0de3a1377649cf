#pragma once
#include "datasets/formats/DatasetFormat.h"

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWidget>

#include <functional>
#include <mutex>

namespace oxel_gui {
class wxSelectablePushButton;
}

namespace oxel_train_gui {

using ImportExport::Format;

// Runs one dataset importer per request on the dialog's worker thread and
// turns its answer into one completion signal.
class ImportWorker : public QObject
{
    Q_OBJECT
public:
    explicit ImportWorker(QObject* parent = nullptr);

signals:
    void signalImportIsDone(bool success);
    void signalImportIsFailed();
    void SignalImportProgress(int start, int end, int value);
    void SignalImportFinished();
    void SignalFailedImport();
    void SignalCancelImport();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalErrorOccured(QString error);

public:
    // Safe from any thread: the import under way stops at its next item
    // (its cancel reaches it at once, not after it).
    void cancel();
    // The cancel of the importer at work; none between imports.
    void setCurrentCancel(std::function<void()> cancel);

public slots:
    void onStartImport(ImportExport::Format format, QStringList files);

private:
    std::mutex m_cancelMutex;
    std::function<void()> m_cancelCurrent;
};

// The "Select Format" page of the gallery's dataset import wizard: seven
// format cards; the chosen files or folder go to the import worker.
class dialogImportDataset : public QWidget
{
    Q_OBJECT
public:
    explicit dialogImportDataset(QWidget* parent);
    ~dialogImportDataset() override;

    // true for a GenAI dataset: only LabelMe can be chosen.
    void setDatasetUsageType(const bool& isGenAI);
    // Opens the chooser of the selected format and starts the import; false
    // when no format is selected or nothing was chosen.
    bool selectFilesAndStartImport();

    // The file and folder choosers (tests answer in their place): for a
    // folder format the answer is the one folder.
    using Chooser = std::function<QStringList(QWidget* parent, bool folder, const QString& caption,
                                              const QString& filter)>;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    int selectedFormat() const { return m_format; }
    const QVector<oxel_gui::wxSelectablePushButton*>& cards() const { return m_cards; }
    QThread* workerThread() { return &m_thread; }

signals:
    void signalImportIsDone(bool success);
    void signalImportIsFailed();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void startImport(ImportExport::Format format, QStringList files);
    void setNextButtonEnabled(bool enabled);
    void importProgress(float percent);
    void signalCancelImport();
    void signalErrorOccured(QString error);
    void signalFormatDoubleClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotImportProgress(int start, int end, int value);
    void slotImportFinished();
    void slotImportFailed();

private:
    QVector<oxel_gui::wxSelectablePushButton*> m_cards;
    ImportWorker* m_worker = nullptr;
    QThread m_thread;
    Chooser m_chooser;
    int m_format = -1;
    bool m_isGenAI = false;
};

} // namespace oxel_train_gui
