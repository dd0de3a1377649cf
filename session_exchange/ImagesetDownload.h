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
#include "storage/ImportJournal.h"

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

    // run: the download's run number, handed back with the answer.
    void storeImages(int run, DownloadTarget target, std::vector<Http::DtoImageGet> images, bool readAssignType);
    void storeAnnotations(int run, DownloadTarget target, std::vector<Http::DtoRoiGroup> groups,
                          bool predictionGroups);
    void storeAudit(int imagesetId, std::vector<std::vector<std::string>> classes,
                    std::vector<AuditDownloadedImage> images);

signals:
    void progress(QString status, float fraction);
    // failure: why the images could not be stored ("" when they could).
    void imagesStored(int run, int stored, QString failure);
    void annotationsStored(int run, bool ok);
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
    // Runs the call on the worker's thread, with the signed-in user of now
    // as the user of the rows it writes.
    void post(std::function<void(ImagesetDownloadWorker*)> job);
    // Cancels what runs and ends the thread (waiting for it).
    void stop();

private:
    QThread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    ImagesetDownloadWorker* m_worker = nullptr;
};

// One training-server imageset into the active session: the imageset record
// (request 28), its image list (33), every file over SFTP one after another,
// the image rows, then the annotations (8) and their rows. The chain runs on
// the GUI thread; the rows are written on a worker thread.
//
// The imageset is noted in the import journal before its row is made, and
// made under a key of its own that it trades for the server's key only when
// its images and annotations are stored: killed at any point, the next start
// removes what it had made. Every ending (done, failed, stopped, a lost
// connection, the log-out, the page going) goes through one end that puts
// back what the run set; replies, transfers and stored answers of an ended
// run change nothing.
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

    // Starts with the imageset of that key; nothing for an empty key. While
    // a download runs, or the rows of an ended one are still let go of, it
    // says why it does not start.
    void start(const std::string& imagesetKey);
    // Ends a running download; the partial imageset is removed.
    void stop();
    bool isRunning() const { return m_running; }
    // The rows of an ended download are still being let go of.
    bool isStoring() const { return m_storing; }
    // The local imageset made by the last download, while it exists.
    std::optional<DownloadTarget> target() const { return m_target; }

    // Asked when the imageset's key is already in local.db (RemoteList
    // only); the download then ends.
    std::function<void()> onImagesetExists;

    static const char* const kConnectionLostText;
    static const char* const kLoggedOutText;
    static const char* const kBusyText;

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
    // Taken away with this, so that the handlers do not grow per download.
    int m_logOutHandler = 0;
    // How a run ended.
    enum class Ending { Done, Failed, Stopped, LoggedOut, Gone };
    // The one end of a run: whatever ended it, it abandons the run's
    // requests and transfers, removes a partial imageset (or, done, gives it
    // the server's key) and clears the note, then tells the page.
    void end(Ending how, const QString& imageName = QString(), const QString& error = QString());
    void onImagesetRecord(const Http::DtoImageset& record);
    void onImageList(const std::vector<Http::DtoImageGet>& images);
    void downloadImage(int index);
    void onImageDownloaded(const std::string& key);
    void onImageDownloadFailed(const QString& error);
    void onSshError(const QString& error);
    void onImagesStored(int run, int stored, const QString& failure);
    void onGroups(const std::vector<Http::DtoRoiGroup>& groups);
    void onAnnotationsStored(int run, bool ok);
    void onRunHttpError(const std::string& message);
    void onPageHttpError(const std::string& message);
    void fail(const QString& imageName, const QString& error);
    // The partial imageset goes; the note with it once it is gone.
    void dropPartialImageset();
    // The stored imageset takes the server's key; the note is cleared.
    bool commitImageset();
    void send(int type, const std::string& key);

    Variant m_variant;
    // The page's own requests (listing, deletion).
    Http::HttpConnectionManager* m_http = nullptr;
    // The requests of a run (28, 33, 8), abandoned when it ends.
    Http::HttpConnectionManager* m_runHttp = nullptr;
    std::unique_ptr<SftpClient> m_sftp;
    DownloadWorkerThread m_store;
    std::string m_key;
    std::vector<Http::DtoImageGet> m_images;
    std::optional<DownloadTarget> m_target;
    // The row's name and session while it holds the key it was made under.
    std::string m_madeName;
    std::string m_madeKey;
    // Notes the imageset from before its row until it is whole or gone.
    std::unique_ptr<ImportJournal> m_journal;
    int m_transferred = 0;
    // Numbers the runs; what an earlier one brings changes nothing.
    int m_run = 0;
    bool m_running = false;
    bool m_storing = false;
};

} // namespace oxel_gui
