#pragma once
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/DtoImages.h"
#include "server/DtoRois.h"
#include "session_exchange/ImagesetDownloadStore.h"

class SftpClient;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {

// Runs the store side of a download on its own thread; jobs arrive as
// queued calls and report back by queued signals.
class ImagesetDownloadWorker : public QObject
{
    Q_OBJECT
public:
    explicit ImagesetDownloadWorker(std::shared_ptr<std::atomic<bool>> cancel) : m_cancel(std::move(cancel)) {}

    void storeImages(DownloadTarget target, std::vector<Http::DtoImageGet> images, bool readAssignType);
    void storeAnnotations(DownloadTarget target, std::vector<Http::DtoRoiGroup> groups, bool predictionGroups);
    void storeAudit(int imagesetId, std::vector<std::vector<std::string>> classes,
                    std::vector<AuditDownloadedImage> images);

signals:
    void progress(QString status, float fraction);
    void imagesStored(int stored);
    void annotationsStored(bool ok);
    void auditStored(int added);

private:
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

// Ends the client's transfers: its channel is closed when it has one.
void closeSftpChannel(SftpClient* client);
// Removes a partly made imageset with its rows and folder; reports a failure.
void removePartialImageset(int imagesetId);

// Owns a worker thread for ImagesetDownloadWorker jobs.
class DownloadWorkerThread
{
public:
    DownloadWorkerThread();
    ~DownloadWorkerThread();
    ImagesetDownloadWorker* worker() const { return m_worker; }
    std::atomic<bool>& cancel() { return *m_cancel; }
    // Runs the call on the worker's thread.
    void post(std::function<void(ImagesetDownloadWorker*)> job);

private:
    QThread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    ImagesetDownloadWorker* m_worker = nullptr;
};

// One training-server imageset into the active session: the imageset record
// (request 28), its image list (33), every file over SFTP one after another,
// the image rows, then the annotations (8) and their rows. The chain runs on
// the GUI thread; the rows are written on a worker thread.
class ImagesetDownload : public QObject
{
    Q_OBJECT
public:
    enum class Variant {
        RemoteList, // the gallery's remote imageset page
        ByKey       // a key a server task produced
    };
    ImagesetDownload(QObject* parent, Variant variant);
    ~ImagesetDownload() override;

    Variant variant() const { return m_variant; }
    Http::HttpConnectionManager* http() const { return m_http; }
    SftpClient* sftpClient() const { return m_sftp.get(); }
    // A new SFTP client that connects at once (the old one is dropped).
    void recreateSftpClient();

    // Starts with the imageset of that key; nothing for an empty key.
    void start(const std::string& imagesetKey);
    // Ends a running download; the partial imageset is removed.
    void stop();
    bool isRunning() const { return m_running; }
    // The local imageset made by the last download, while it exists.
    std::optional<DownloadTarget> target() const { return m_target; }

    // Asked when the imageset's key is already in local.db (RemoteList
    // only); the download then ends.
    std::function<void()> onImagesetExists;

    static const char* const kConnectionLostText;

signals:
    void setNextButtonEnabled(bool enabled);
    void setProgressBarDownload(double progress);
    void setProgressBarImageProcessing(double progress);
    void signalFileDownloadFiled(QString imageName, QString error);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();
    void signalStopImagesetSynch();
    void signalSwitchSyncButtonState(bool synch_is_working);
    // The imageset, its images and annotations are in the store.
    void downloadDone();

private:
    void onImagesetRecord(const Http::DtoImageset& record);
    void onImageList(const std::vector<Http::DtoImageGet>& images);
    void downloadImage(int index);
    void onImageDownloaded();
    void onImageDownloadFailed(const QString& error);
    void onSshError(const QString& error);
    void onImagesStored(int stored);
    void onGroups(const std::vector<Http::DtoRoiGroup>& groups);
    void onAnnotationsStored(bool ok);
    void onHttpError(const std::string& message);
    void fail(const QString& imageName, const QString& error);
    void dropPartialImageset();
    void send(int type, const std::string& key);

    Variant m_variant;
    Http::HttpConnectionManager* m_http = nullptr;
    std::unique_ptr<SftpClient> m_sftp;
    DownloadWorkerThread m_store;
    std::string m_key;
    std::vector<Http::DtoImageGet> m_images;
    std::optional<DownloadTarget> m_target;
    int m_transferred = 0;
    bool m_running = false;
    bool m_storing = false;
};

} // namespace oxel_gui
