#pragma once
#include "server/SftpClient.h"
#include <QObject>
#include <atomic>
#include <memory>

struct ssh_session_struct;
struct sftp_session_struct;

// Runs the blocking libssh calls of one SftpClient on the client's worker
// thread, one request after another, and reports by signals (queued to the
// client's thread).
class SftpWorker : public QObject
{
    Q_OBJECT
public:
    explicit SftpWorker(std::shared_ptr<std::atomic<bool>> cancel);
    ~SftpWorker() override;

    // Transfer sizes; public so the benchmark can tune them.
    static int uploadChunkSize;
    static int downloadChunkSize;
    static int downloadRequestsInFlight;

    void doConnect(const SftpConnectionParameters& parameters, const QString& knownHosts);
    void doInitChannel();
    void doUpload(SftpJobId job, const QString& localPath, const QString& remotePath);
    void doDownload(SftpJobId job, const QString& remotePath, const QString& localPath);
    void doMakeDirectory(SftpJobId job, const QString& remotePath);
    // The folder and every missing one above it, top down (as mkdir -p).
    void doMakePath(SftpJobId job, const QString& remotePath);
    void doStat(SftpJobId job, const QString& remotePath);
    void doClose();
    void doShutdown();

signals:
    void connected();
    void error(QString errorText);
    void disconnected();
    void channelInitialized();
    void channelInitializationFailure(QString reason);
    void jobFinished(SftpJobId job, int errorType, QString error);
    // The folder of a path job that could not be made (before its jobFinished).
    void folderFailed(SftpJobId job, QString folder);
    void fileInfoAvailable(SftpJobId job, QList<qulonglong> fileInfo);
    void channelClosed();
    void transferProgress(SftpJobId job, qulonglong progress, qulonglong total);

private:
    enum class RemoteKind { Missing, Folder, Other };
    // What the remote path is (Missing also when it cannot be read).
    RemoteKind remoteKind(const QByteArray& remotePath) const;
    QString sftpErrorText(const char* what) const;
    void reportLostConnection();
    void freeSession();

    std::shared_ptr<std::atomic<bool>> m_cancel;
    ssh_session_struct* m_session = nullptr;
    sftp_session_struct* m_sftp = nullptr;
};
