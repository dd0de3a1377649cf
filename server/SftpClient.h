#pragma once
#include <QObject>
#include <QString>
#include <QList>
#include <atomic>
#include <deque>
#include <memory>
#include <string>

class QThread;
class SftpWorker;

using SftpJobId = quint32;

// Connection parameters of one SFTP client.
struct SftpConnectionParameters
{
    QString host;
    QString userName;
    QString password;
    int port = 5002;
    int timeoutSeconds = 300;
};

// File transfers with the main server (or an inspection runtime server) over
// one SSH connection with one SFTP channel.
//
// Every operation returns at once; the blocking libssh calls run one after
// another on the client's own worker thread and their results come back as
// queued signals on the owner's thread. Operations started while another one
// runs wait for it in order, so completions are never mixed up.
class SftpClient : public QObject
{
    Q_OBJECT
public:
    SftpClient();
    ~SftpClient() override;

    void connectToHost();
    void connectToAuditHost();
    void logConnectingToHost();
    bool hasChannel() const;

    void uploadFileByKey(const QString& remoteFolder, const QString& localFilePath,
                         const QString& fileName, const std::string& key);
    void uploadFileByKey(const QString& remoteFolder, const QString& localFilePath,
                         const QString& fileName, const QString& key);
    void downloadFileByKey(const QString& remoteFilePath, const QString& localFolder,
                           const QString& localFileName, const std::string& key);
    void downloadFileByKey(const QString& remoteFilePath, const QString& localFolder,
                           const QString& localFileName, const QString& key);
    void downloadFile(const QString& remoteFilePath, const QString& localFilePath);
    void createDirectory(const QString& remotePath);
    // Makes the folder and every missing folder above it, as mkdir -p does;
    // folders already there are kept. directoryCreated(remotePath) once all
    // exist, else directoryCreationFailed(the folder that could not be made,
    // "Cannot create remote folder '<it>': <reason>").
    void createDirectoryPath(const QString& remotePath);
    void statFile(const QString& remotePath);
    void closeChannel();

    int state() const { return m_state; }
    const SftpConnectionParameters& connectionParameters() const { return m_parameters; }
    // The port is fixed for the platform's servers; test servers use their own.
    void setPort(int port) { m_parameters.port = port; }
    // Where the known host keys are kept (owner-only file).
    static QString knownHostsFile();

signals:
    void fileUploadCompleted(std::string image_key);
    void fileDownloadCompleted(std::string image_key);
    void fileDownloadFailed(QString error);
    void fileTransferProgress(float progress, float total);
    void directoryCreated(QString name);
    void statFileCompleted(bool successful);
    void signalSSHErrorOccured(QString errorString);
    void signalChannelClosed();
    void imagesetRetrieved();
    void fileUploadFailed(QString error);
    void directoryCreationFailed(QString name, QString error);
    // The channel is open: operations run from now on.
    void channelOpened();
    // The connection or the channel could not be set up (refused, changed
    // host key, failed login, no SFTP subsystem); no channel will come.
    void channelFailed(QString reason);

private slots:
    void handleConnected();
    void handleError(QString errorText);
    void handleDisconnected();
    void handleChannelInitialized();
    void handleChannelInitializationFailure(QString reason);
    void handleSftpJobFinished(SftpJobId job, int errorType, QString error);
    void handleFileInfo(SftpJobId job, QList<qulonglong> fileInfoList);
    void handleChannelClosed();
    void handleFolderFailed(SftpJobId job, QString folder);
    void handleTransferProgress(SftpJobId job, qulonglong progress, qulonglong total);

private:
    enum class JobKind { Upload, Download, MakeDirectory, MakePath, Stat };
    struct Job
    {
        JobKind kind = JobKind::Upload;
        SftpJobId id = 0;
        QString remotePath;
        QString localPath;
        QString key;
        bool byKey = false;
    };

    void startConnecting(const SftpConnectionParameters& parameters);
    void enqueue(Job job);
    void startNextJob();
    bool jobIdMatches(SftpJobId job, const char* what) const;
    void unexpectedState(const char* handler, bool blank = true) const;
    void finishCurrentJob();

    SftpConnectionParameters m_parameters;
    QThread* m_thread = nullptr;
    SftpWorker* m_worker = nullptr;
    bool m_channel = false;
    bool m_hadChannel = false;
    SftpJobId m_jobId = 0;
    SftpJobId m_nextJobId = 0;
    QString m_key;
    QString m_directoryName;
    // The folder of the running path job that could not be made.
    QString m_failedFolder;
    int m_state = 0;
    bool m_hadError = false;
    bool m_tolerantJobIds = false;
    bool m_jobRunning = false;
    std::deque<Job> m_pending;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
