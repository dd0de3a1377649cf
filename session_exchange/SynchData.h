#pragma once
#include <QDialog>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/DtoImages.h"
#include "server/ImagesetBodies.h"
#include "storage/Records.h"

class QLabel;
class QProgressBar;
class QTimer;
class SftpClient;
template <typename T>
class QFutureWatcher;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class wxButtonGreen;
class wxButtonRed;
} // namespace oxel_gui

namespace oxel_train_gui {

// The synchronisation record of the local imageset with that key: its key,
// name, usage type and images in row id order. None, with the reason, when
// the imageset is not in the local store or the store cannot be read.
std::optional<Http::ImagesetSynchRecord> localImagesetSynchRecord(const std::string& imagesetKey, QString* error);

// The synchronisation body (request 53) of a local imageset, or why there is
// none (body empty, error set).
struct ImagesetSynchBody
{
    QByteArray body;
    QString error;
};

// Reads the record and writes its body on a worker thread that reads
// local.db on a connection of its own, so that the window goes on while a
// large imageset is built. adjust, when given, changes the record before it
// is written; it runs on the worker and must only touch the record.
QFuture<ImagesetSynchBody> buildImagesetSynchBody(const std::string& imagesetKey,
                                                  std::function<void(Http::ImagesetSynchRecord&)> adjust = {});

// The "Sync Data" wizard page: sends the active imageset to the training
// server in three steps, always in this order: its annotation sets (request
// 39), the imageset record with its images (request 53), and the image files
// the server asks for, over SFTP, one after another. Everything but the
// building of the imageset record's body runs on the GUI thread; no step
// waits in a loop of its own.
class SynchData : public QDialog
{
    Q_OBJECT
public:
    // imagesOnly skips the annotation step; allAnnotationSets sends every
    // visible annotation set instead of the selected one.
    SynchData(QWidget* parent, bool imagesOnly, bool allAnnotationSets);
    ~SynchData() override;

    // Texts of the page.
    static const char* const kNameTakenText;
    static const char* const kCorruptedDataText;
    // Where the user mends the file server's login and target path.
    static const char* const kSftpSettingsHint;

    // The texts of a run that the file server ended: the page's error line
    // (with the reason) and the shorter notice for the host. They name the
    // server by host and port; lost: the connection had been open.
    static QString sftpFailureLine(const QString& host, int port, const QString& reason, bool lost);
    static QString sftpFailureNotice(const QString& host, int port, bool lost);

    // Tests: the pause before an automatic retry (1000 ms).
    void setRetryDelayMs(int ms) { retryDelayMs = ms; }

    QProgressBar* roiBar() const { return bars[0]; }
    QProgressBar* imagesetBar() const { return bars[1]; }
    QProgressBar* imageBar() const { return bars[2]; }
    QLabel* roiPercent() const { return percents[0]; }
    QLabel* imagesetPercent() const { return percents[1]; }
    QLabel* imagePercent() const { return percents[2]; }
    QLabel* statusWord() const { return statusLabel; }
    QLabel* fileName() const { return fileLabel; }
    QLabel* sizeLine() const { return sizeLabel; }
    QLabel* errorLine() const { return errorLabel; }
    oxel_gui::wxButtonGreen* synchronizeButton() const { return synchButton; }
    oxel_gui::wxButtonRed* stopButton() const { return stopSynchButton; }
    SftpClient* sftpClient() const { return sftp.get(); }
    bool isFailed() const { return is_failed; }
    bool isStopped() const { return is_stopped; }
    int retries() const { return retry_count; }

signals:
    void setNextButtonEnabled(bool enabled);
    void setCloseButtonDisabled(bool disabled);
    void signalSSHErrorOccured(QString errorString);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2 = QString());
    void signalHideNotification();

public slots:
    void slotClearWidget();
    void slotSynchImagesetCompleted(Http::DtoSynchImageResult synch_image_result);
    void slotCreateOrUpdateRoiGroupCompleted(bool result);
    void slotCreateImageCompleted(std::string image_key);
    void slotUploadProgress(float progress, float total);
    void slotBtnSynchClicked();
    void slotBtnStopSynchClicked();
    void slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void synchRoiGroups();
    void synchImageset();
    void dropBodyBuild();
    // The run's requests, timers and body build are abandoned: what they
    // bring later changes nothing.
    void endRunRequests();
    void uploadImageFiles(QStringList keys);
    void uploadNextFile();
    void updateProgress();
    void finish();
    // Ends the run as failed with the text in the error line.
    void failRun(const QString& text);
    // The error line with the whole text, the progress lines emptied.
    void showErrorLine(const QString& text);
    void handleHttpError(const std::string& msg);
    void handleSshError(const QString& errorString);
    // The file server refused or lost the connection: the run stops and
    // the page says so, keeping the progress it had reached.
    void stopOnSftpFailure(const QString& reason, bool lost);
    void handleUploadFailed(const QString& error);
    // A folder of the upload path cannot be made on the file server.
    void handleFolderFailed(const QString& folder, const QString& error);
    void stopRun(bool reconnect, bool clear = true);
    void resetSftpClient();
    void dropSftpClient();
    void lockButtonsBriefly();
    void send(int type, const QByteArray& body, const QByteArray& secondKey = QByteArray());
    void setRow(int row, int percent);

    bool imagesOnly;
    bool allAnnotationSets;
    Http::HttpConnectionManager* http = nullptr;
    Http::HttpConnectionManager* listing = nullptr;
    // Numbers the runs; a timer or reply of an earlier one changes nothing.
    int m_run = 0;
    std::unique_ptr<SftpClient> sftp;
    QFutureWatcher<ImagesetSynchBody>* bodyBuild = nullptr;

    bool is_roi_group_synchronized = false;
    bool is_imageset_synchronized = false;
    bool is_image_data_synchronized = false;
    int uploaded_count = 0;
    int upload_total = 0;
    bool is_stopped = false;
    bool is_failed = false;
    int retry_count = 0;
    bool is_retry_pending = false;
    // A run is between Synchronize and its finish, failure or stop.
    bool running = false;
    int retryDelayMs = 1000;

    // The upload step: the requested keys, where they go and what they are.
    QStringList uploadKeys;
    int uploadIndex = 0;
    QString remoteFolder;
    std::vector<ImageRecord> localImages;
    QTimer* channelWait = nullptr;
    // The current SFTP client has opened its channel once.
    bool sftpChannelSeen = false;
    // The file server of the current SFTP client, for the failure texts.
    QString sftpHost;
    int sftpPort = 0;
    int channelWaitedMs = 0;

    QProgressBar* bars[3] = {};
    QLabel* percents[3] = {};
    QLabel* statusLabel = nullptr;
    QLabel* fileLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    QLabel* errorLabel = nullptr;
    oxel_gui::wxButtonGreen* synchButton = nullptr;
    oxel_gui::wxButtonRed* stopSynchButton = nullptr;
};

} // namespace oxel_train_gui
