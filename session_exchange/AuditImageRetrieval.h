#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/DtoRuntime.h"
#include "session_exchange/ImagesetDownload.h"

class SftpClient;

namespace Http {
class HttpConnectionManager;
}

// The values of one audit image request (type 68).
struct AuditImagesRequest
{
    std::string audit_name;
    std::string after_date;  // "yyyy-MM-dd 00:00:00"
    std::string before_date; // "yyyy-MM-dd 23:59:59"
    std::vector<int> inspection_points;
    bool disputed_only = false;
};

// The indented JSON body of request 68; "inspection_points" only when there
// is at least one point.
QByteArray exportImagesRequestBody(const AuditImagesRequest& request);

// The imageset's name before it is made unique: the audit, followed by "_"
// and the data source when exactly one is chosen.
std::string auditImagesetName(const std::string& auditName, const std::vector<std::string>& pointNames);

// The remote file of an audit image below the runtime's data folder, with
// backslashes as slashes; empty when the path is empty, absolute or steps
// out with "..".
QString auditRemotePath(const std::string& path);

namespace oxel_gui {

// Brings the images of an audit from an inspection runtime into a new
// imageset of the active session: request 68 (no login token), every file
// over SFTP, then the rows on a worker thread.
class AuditImageRetrieval : public QObject
{
    Q_OBJECT
public:
    explicit AuditImageRetrieval(QObject* parent);
    ~AuditImageRetrieval() override;

    // Starts a retrieval from the runtime at url; false (with the reason in
    // fileDownloadFailed) when the URL is not a runtime address.
    bool start(const QString& url, const AuditImagesRequest& request, const std::vector<std::string>& pointNames);
    void stop();
    bool isRunning() const { return m_running; }
    Http::HttpConnectionManager* http() const { return m_http; }
    SftpClient* sftpClient() const { return m_sftp.get(); }
    std::optional<int> imagesetId() const { return m_imagesetId; }

signals:
    void setProgressBarDownload(double progress);
    void setProgressBarImageProcessing(double progress);
    void fileDownloadFailed(QString imageName, QString error);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    // The imageset holds the images that arrived.
    void retrievalDone(int added);

private:
    void fetchAuditImages(const Http::ExportedImages& reply);
    void onFileDone(const std::string& key, bool ok);
    void onStored(int added);
    void fail(const QString& imageName, const QString& error);
    void removeImageset();

    Http::HttpConnectionManager* m_http = nullptr;
    std::unique_ptr<SftpClient> m_sftp;
    DownloadWorkerThread m_store;
    AuditImagesRequest m_request;
    std::vector<std::string> m_pointNames;
    std::vector<Http::DtoAuditImportImage> m_images;
    std::vector<std::vector<std::string>> m_classes;
    std::vector<QString> m_files;       // local file per image, empty when refused
    std::vector<bool> m_arrived;
    std::vector<QString> m_failedNames;
    int m_finished = 0;
    std::optional<int> m_imagesetId;
    int m_sessionId = 0;
    bool m_running = false;
    bool m_storing = false;
};

} // namespace oxel_gui
