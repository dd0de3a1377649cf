#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class SftpClient;
class QDir;

// Where the trainer exchanges model archives with us over SFTP. The tests
// point it at a folder and port of their own SFTP server.
struct ModelExchange
{
    QString folder = QStringLiteral("/home/data/export_import/raroder/");
    int sftpPort = 5002;
};
ModelExchange& modelExchange();

// Server model names become file names here and in the exchange folder: no
// empty name, no "/", "\", "..", NUL or other control characters.
bool isUsableModelName(const QString& name);
// An archive to import gives its base name as key of the request and as the
// remote file name: letters, digits, "_" and "-" only.
bool isUsableImportKey(const QString& key);

// "Gauge.zip" -> "Gauge_.zip", "a.b.zip" -> "a_.zip": the file name up to its
// first dot, "_.", and the part after its last dot.
QString renamedArchiveName(const QString& fileName);
// The file name in the folder, or when it is taken the first free one with
// "_2", "_3", ... before the suffix.
QString freeFilePath(const QDir& folder, const QString& fileName);

extern const QString kNoSftpConnectionText;   // "Client has no connection with SFTP. Please restart OxelUI."
extern const QString kFileNotFoundViaSftpText; // "File is not found via SFTP"
extern const QString kUnusableModelNameText;
extern const QString kUnusableImportNameText;

// The SFTP side of importing and exporting a model archive, shared by the
// models screen and the model step: one fresh connection per transfer, the
// channel test with one retry, progress on every 50th report, downloads to a
// temporary name that only a complete archive leaves.
class ModelArchiveTransfer : public QObject
{
    Q_OBJECT
public:
    explicit ModelArchiveTransfer(QObject* parent = nullptr);
    ~ModelArchiveTransfer() override;

    // Closes and drops the client (abandoning its transfer), makes a new one
    // and starts connecting.
    void reconnect();
    bool isConnected() const;
    SftpClient* client() const { return m_client.get(); }

    // Runs the action once the client holds its channel: now, or as soon as
    // it holds one within retryDelayMs; otherwise emits noConnection(). A
    // reconnect() meanwhile ends the wait without either.
    void whenConnected(std::function<void()> action);
    int retryDelayMs = 3000;

    // Uploads the archive as exchange folder + key + "." + suffix, key the
    // file's base name.
    void upload(const QString& localPath);
    // Downloads exchange folder + name + ".zip" into the folder and keeps it
    // as renamedArchiveName (or a free variant of it).
    void download(const QString& modelName, const QString& folder);

    bool uploading() const { return m_uploading; }

signals:
    void progressReport(float fraction);
    void uploadCompleted(QString key);
    void uploadFailed(QString message);
    // savedPath: where the archive now lies; serverKey: the base name the
    // server's copy is deleted by.
    void downloadCompleted(QString savedPath, QString serverKey);
    void downloadFailed(QString message);
    void noConnection();

private:
    void onProgress(float progress, float total);
    void onDownloaded();
    void onDownloadFailed(const QString& error);
    void dropTemporary();

    std::unique_ptr<SftpClient> m_client;
    // Numbers the transfers (each reconnect() begins one).
    int m_run = 0;
    int m_reports = 0;
    bool m_uploading = false;
    QString m_tempPath;
    QString m_targetName;
    QString m_folder;
};
