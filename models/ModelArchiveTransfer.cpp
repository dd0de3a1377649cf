/*
 * Moves model archives to and from the exchange folder over SFTP and turns the client's signals
 * into this class's own. reconnect() must come first: it replaces the client and raises the run
 * number, and whenConnected() then holds an action back until the channel is up. upload() and
 * download() refuse unusable names before the client is asked for anything. A download goes to a
 * part file, which onDownloaded() renames to a free name; on failure, restart or destruction
 * dropTemporary() deletes it.
 */
#include "models/ModelArchiveTransfer.h"

#include "core/SafePaths.h"
#include "server/SftpClient.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

const QString kNoSftpConnectionText = QStringLiteral("Client has no connection with SFTP. Please restart OxelUI.");
const QString kFileNotFoundViaSftpText = QStringLiteral("File is not found via SFTP");
const QString kUnusableModelNameText =
    QStringLiteral("The model name cannot be used as a file name (no \"/\", \"\\\" or \"..\")");
const QString kUnusableImportNameText =
    QStringLiteral("The archive name may only hold letters, digits, \"_\" and \"-\" before its suffix");

ModelExchange& modelExchange()
{
    // Built on the first call and handed out by reference. The port is read in reconnect() and the
    // folder at each upload or download, so a change of port needs a new connection.
    static ModelExchange exchange;
    return exchange;
}

bool isUsableModelName(const QString& name)
{
    // ".." is refused anywhere in the name, so "v1..2" fails while "v1.2" passes.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool isUsableImportKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        // Compared by code unit, because a general letter test would also let "é" through:
        // "gauge_2" passes, "gauge 2" does not.
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString renamedArchiveName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.baseName() + QStringLiteral("_.") + info.suffix();
}

QString freeFilePath(const QDir& folder, const QString& fileName)
{
    QString candidate = folder.filePath(fileName);
    // exists() follows links and answers false for a link whose target is gone, so the link itself
    // is tested too; otherwise its name would count as free.
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
        return candidate;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // The extra 1 is the dot: "Gauge_.zip" has 10 characters and a suffix of 3, so the stem is the
    // first 6, "Gauge_", and the next candidate is "Gauge__2.zip".
    const QString stem = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    for (int n = 2;; ++n) {
        const QString name = stem + QStringLiteral("_%1").arg(n) + (suffix.isEmpty() ? QString() : "." + suffix);
        candidate = folder.filePath(name);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

ModelArchiveTransfer::ModelArchiveTransfer(QObject* parent) : QObject(parent) {}

ModelArchiveTransfer::~ModelArchiveTransfer()
{
    dropTemporary();
}

void ModelArchiveTransfer::reconnect()
{
    // A new transfer: a wait of the earlier one that still ends does nothing.
    ++m_run;
    if (m_client && m_client->hasChannel())
        m_client->closeChannel();
    m_client.reset();
    // This also empties m_tempPath, so a completion of the old client that arrived late would make
    // onDownloaded() return at once.
    dropTemporary();
    m_uploading = false;
    m_reports = 0;

    m_client = std::make_unique<SftpClient>();
    m_client->setPort(modelExchange().sftpPort);
    SftpClient* client = m_client.get();
    // All signals are connected before connectToHost(), so none that it causes can be missed.
    connect(client, &SftpClient::fileDownloadCompleted, this, [this] { onDownloaded(); });
    connect(client, &SftpClient::fileTransferProgress, this, &ModelArchiveTransfer::onProgress);
    connect(client, &SftpClient::fileDownloadFailed, this, &ModelArchiveTransfer::onDownloadFailed);
    connect(client, &SftpClient::statFileCompleted, this,
            [](bool successful) { qDebug() << "statFileCompleted" << successful; });
    connect(client, &SftpClient::fileUploadCompleted, this,
            [this](std::string key) { emit uploadCompleted(QString::fromStdString(key)); });
    connect(client, &SftpClient::fileUploadFailed, this, [this](QString error) {
        qDebug() << "Model upload failed:" << error;
        emit uploadFailed(error.contains(QStringLiteral("Permission denied"), Qt::CaseInsensitive)
                              ? QStringLiteral("Permission denied on the SFTP server")
                              : error);
    });
    client->connectToHost();
}

bool ModelArchiveTransfer::isConnected() const
{
    return m_client && m_client->hasChannel();
}

void ModelArchiveTransfer::whenConnected(std::function<void()> action)
{
    // With the channel up the action runs inside this call, before whenConnected() returns.
    if (isConnected()) {
        action();
        return;
    }
    qDebug() << "Waiting for " << retryDelayMs << " sec";
    // Looked at again every 100 ms, so a channel that comes up early is used
    // at once; at the end of the wait the answer is final.
    auto* poll = new QTimer(this);
    poll->setInterval(100);
    QElapsedTimer clock;
    clock.start();
    // The lambda keeps its own copy of the run number; once reconnect() has raised m_run the two
    // differ and the wait ends silently.
    connect(poll, &QTimer::timeout, this, [this, poll, clock, run = m_run, action = std::move(action)] {
        if (run != m_run) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        const bool connected = isConnected();
        if (!connected && clock.elapsed() < retryDelayMs)
            return;
        // Stopped before the action runs, so an action that opens an event loop is not started
        // again by the next tick. The timer is emitting at this moment, hence deleteLater().
        poll->stop();
        poll->deleteLater();
        if (connected)
            action();
        else
            emit noConnection();
    });
    // A short delay shortens the interval as well: 3000 gives 100 ms, 40 gives 40 ms, and 0 gives
    // 1 ms.
    poll->start(std::min(100, std::max(1, retryDelayMs)));
}

void ModelArchiveTransfer::upload(const QString& localPath)
{
    const QFileInfo info(localPath);
    const QString key = info.baseName();
    m_uploading = true;
    m_reports = 0;
    if (!isUsableImportKey(key) || !m_client) {
        // Emitted from the event loop, so the caller gets the failure after upload() has returned,
        // as with one from the server.
        QTimer::singleShot(0, this, [this] { emit uploadFailed(kUnusableImportNameText); });
        return;
    }
    m_client->uploadFileByKey(modelExchange().folder, localPath, info.fileName(), key);
}

void ModelArchiveTransfer::download(const QString& modelName, const QString& folder)
{
    m_uploading = false;
    m_reports = 0;
    dropTemporary();
    // Joined as plain text, so the exchange folder must end in "/".
    const QString remotePath = modelExchange().folder + modelName + QStringLiteral(".zip");
    const QDir dir(folder);
    const QString temp = dir.filePath(QStringLiteral(".") + modelName + QStringLiteral(".zip.part"));
    if (!isUsableModelName(modelName) || !m_client || !dir.exists() || !pathLiesInside(temp, folder)) {
        QTimer::singleShot(0, this, [this] { emit downloadFailed(kUnusableModelNameText); });
        return;
    }
    // Recorded only after the checks, so a refused download leaves no path for dropTemporary() to
    // delete.
    m_targetName = modelName + QStringLiteral(".zip");
    m_folder = folder;
    m_tempPath = temp;
    qDebug() << "remotePath " << remotePath;
    qDebug() << "local_folder_path " << temp;
    m_client->downloadFile(remotePath, temp);
}

void ModelArchiveTransfer::onProgress(float progress, float total)
{
    if (total == 0.0f)
        return;
    ++m_reports;
    // A transfer with fewer than 50 reports emits no progress, and the last fraction may be below
    // 1; the end is told by the completion signal.
    if (m_reports % 50 == 0) {
        qDebug() << "fileTransferProgress" << progress / total;
        emit progressReport(progress / total);
    }
}

void ModelArchiveTransfer::onDownloaded()
{
    qDebug() << "fileDownloadCompleted";
    if (m_tempPath.isEmpty())
        return;
    const QDir dir(m_folder);
    const QString target = freeFilePath(dir, renamedArchiveName(m_targetName));
    const QString serverKey = QFileInfo(m_targetName).baseName();
    const QString temp = m_tempPath;
    m_tempPath.clear();
    // QFile::rename() does not overwrite, so a file that took the target name in the meantime
    // survives and the download is reported as failed.
    if (!pathLiesInside(target, m_folder) || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        emit downloadFailed(QStringLiteral("The model archive could not be saved as ") + target);
        return;
    }
    emit downloadCompleted(target, serverKey);
}

void ModelArchiveTransfer::onDownloadFailed(const QString& error)
{
    qDebug() << "Download PILELINE ZIP failed:" << error;
    // The cause goes only to the log; listeners get the same fixed text for each failure.
    dropTemporary();
    emit downloadFailed(kFileNotFoundViaSftpText);
}

void ModelArchiveTransfer::dropTemporary()
{
    if (!m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
    m_tempPath.clear();
}
