#pragma once
#include <QObject>
#include <QString>

#include <memory>
#include <string>

class SftpClient;

namespace oxel_train_gui {

struct AuditParts;

// The audit screen's file transfers through the main server's file store:
// an audit's export (the runtime packs it, the zip is downloaded) and import
// (a zip is uploaded, the runtime unpacks it), and the test audit's image
// uploads. One SFTP client, made again for every transfer; an upload that
// shows no progress in time is given up.
class AuditTransfers : public QObject
{
    Q_OBJECT
public:
    AuditTransfers(const AuditParts& parts, QObject* parent);
    ~AuditTransfers() override;

    // Connects the client's export reply.
    void connectParts();

    // The file store's folder of the audit zips, under the data folder of
    // the settings.
    static QString auditExchangeFolder();

    SftpClient* sftpClient() const { return m_sftpClient.get(); }
    QString exportFolder() const { return m_exportFolder; }
    int transferReports() const { return m_transferReports; }
    int channelRetryMs() const { return m_channelRetryMs; }

    // The platform's SFTP port is fixed; a test server listens elsewhere.
    // Applies to the clients made from now on.
    void setSftpPort(int port) { m_sftpPort = port; }
    // How long an upload may go without progress before it is reported
    // (5000 ms).
    void setUploadWatchdogMs(int ms) { m_watchdogMs = ms; }
    // How long a transfer that finds no channel yet waits for one (3000 ms).
    void setChannelRetryMs(int ms) { m_channelRetryMs = ms; }

    // Connecting runs on the client's own thread: an unreachable file store
    // never holds up the screen.
    void recreateSftpClient(bool recreate);
    // Uploads a test image under key into folder.
    void uploadTestImage(const QString& folder, const QString& path, const QString& key);
    // The test run stops: its upload, if any, is no longer followed.
    void dropTestImageUpload();
    // A request of the runtime failed: an upload that got under way is over.
    void requestFailed();

signals:
    // The current test image is on the file store.
    void signalTestImageUploaded();
    // A test image's upload found no connection or was given up: the test
    // run ends.
    void signalTestImageUploadEnded();

public slots:
    void slotUploadAuditClicked();
    void exportAudit(int row);

private:
    void connectSftpSignals();
    void onExportAuditCompleted();
    void startAuditZipDownload(bool retry);
    void onFileDownloadCompleted(const std::string& key);
    void onFileDownloadFailed(const QString& error);
    void startAuditZipUpload(bool retry);
    void onFileUploadCompleted(const std::string& key);
    void onFileUploadFailed(const QString& error);
    void onTransferProgress(float progress, float total);
    void onSshError(const QString& error);
    void armUploadWatchdog(bool firstAttempt);
    void endTransfer(const QString& text, int durationMs);
    void reportNoSftpConnection();
    bool transferIsStale() const { return m_abandonedGeneration != 0 && m_abandonedGeneration == m_transferGeneration; }

    const AuditParts& m_parts;
    std::unique_ptr<SftpClient> m_sftpClient;
    int m_sftpPort = 5002;
    int m_watchdogMs = 5000;
    int m_channelRetryMs = 3000;
    QString m_exportAuditName;
    QString m_exportFolder;
    QString m_exportZipPath;
    QString m_exportPartPath; // the download lands here, then takes the zip's name
    QString m_importedAuditName;
    QString m_importPath;
    QString m_lastSshError;
    bool m_transferActive = false; // an upload is under way
    bool m_transferSeen = false;   // it has shown progress or completed
    bool m_uploadingAuditZip = false;
    bool m_uploadingTestImages = false;
    bool m_downloadActive = false;
    int m_transferReports = 0;
    // Every transfer gets the next number; one given up after a stall keeps
    // its number here, so its late completion starts nothing.
    quint64 m_transferGeneration = 0;
    quint64 m_abandonedGeneration = 0;
};

} // namespace oxel_train_gui
