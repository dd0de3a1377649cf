#include "genai/GenAIScreen.h"

#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "datasets/formats/ActiveSession.h"
#include "genai/GenerateWizardPages.h"
#include "server/HttpClient.h"
#include "server/RemoteLists.h"
#include "server/SftpClient.h"
#include "session_exchange/ImagesetDownloadWizard.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionRows.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxDialogQuestionBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace oxel_train_gui {

namespace {


// A zip name split at the first and the last dot: "scratch.big.zip" gives
// "scratch" and "zip".
QString baseNameOf(const QString& fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}
QString suffixOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

} // namespace

QString& GenAIScreen::exchangeFolder()
{
    static QString folder = QStringLiteral("/home/data/export_import/raroder/");
    return folder;
}

int& GenAIScreen::sftpPort()
{
    static int port = 5002;
    return port;
}


void GenAIScreen::reconnectSftp()
{
    if (m_sftp) {
        if (m_sftp->hasChannel())
            m_sftp->closeChannel();
        m_sftp->disconnect(this);
        m_sftp->deleteLater();
    }
    m_sftp = new SftpClient();
    m_sftp->setParent(this);
    m_sftp->setPort(sftpPort());
    connectSftpSignals();
    m_sftp->connectToHost();
}

void GenAIScreen::connectSftpSignals()
{
    m_uploading = false;
    m_progressCount = 0;
    ++m_transfer;
    connect(m_sftp, &SftpClient::fileUploadCompleted, this, &GenAIScreen::onUploadCompleted);
    connect(m_sftp, &SftpClient::fileUploadFailed, this, [this](QString error) {
        if (!m_uploading)
            return;
        m_uploading = false; // no late permission notice after a reported failure
        notify(error.isEmpty() ? QStringLiteral("Upload failed") : error, false, 2000);
        emit signalRequestLockScreen(false);
    });
    connect(m_sftp, &SftpClient::fileDownloadCompleted, this, [this](std::string) { onDownloadCompleted(); });
    connect(m_sftp, &SftpClient::fileDownloadFailed, this, &GenAIScreen::onDownloadFailed);
    connect(m_sftp, &SftpClient::fileTransferProgress, this, &GenAIScreen::onTransferProgress);
    connect(m_sftp, &SftpClient::statFileCompleted, this,
            [](bool successful) { qDebug() << "statFileCompleted" << successful; });
}

void GenAIScreen::slotUploadDefectClicked()
{
    reconnectSftp();
    const QString path =
        oxel_gui::chooseOpenFile(this, tr("Select a zip file"), QDir::homePath(), tr("Zip File (*.zip)"));
    if (path.isEmpty())
        return;
    const QString fileName = QFileInfo(path).fileName();
    const QString base = baseNameOf(fileName);
    // The base name is the package's name on the trainer: it must be one
    // plain file-name component.
    if (base.isEmpty() || !isSafeFileNameComponent(base) || !isSafeFileNameComponent(fileName)) {
        notify(QStringLiteral("The package name is not usable: %1").arg(fileName), false, 3000);
        return;
    }
    notify(QStringLiteral("Uploading Defect..."), true, -1);
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    m_uploadDone = false;
    m_uploading = true;
    const int transfer = m_transfer;
    QTimer::singleShot(10000, this, [this, transfer] {
        if (transfer == m_transfer && m_uploading && !m_uploadDone) {
            notify(QStringLiteral("Permission denied on the SFTP server"), false, 2000);
            emit signalRequestLockScreen(false);
            // The stalled upload is given up: its late completion starts nothing.
            m_uploading = false;
        }
    });
    // The client holds the transfer until its channel is open; a connection
    // that fails fails the transfer with its reason.
    m_sftp->uploadFileByKey(exchangeFolder(), path, base + QLatin1Char('.') + suffixOf(fileName), base);
}

void GenAIScreen::onUploadCompleted(const std::string& key)
{
    if (sender() != m_sftp || !m_uploading)
        return;
    m_uploading = false;
    m_uploadDone = true;
    notify(QStringLiteral("Extracting Defect"), true, -1);
    QCoreApplication::processEvents();
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::ImportDefect, QByteArray::fromStdString(key),
                          QByteArray::fromStdString(LoginState.token));
}

void GenAIScreen::exportDefect(const std::string& defectKey, const std::string& defectName)
{
    m_exportFolder = oxel_gui::chooseDirectory(this, tr("Select a folder"), m_exportFolder);
    if (m_exportFolder.isEmpty() || defectKey.empty() || defectName.empty())
        return;
    const QString name = QString::fromStdString(defectName);
    const QString target = m_exportFolder + QLatin1Char('/') + name + QStringLiteral(".zip");
    if (!isSafeFileNameComponent(name) || QFileInfo(target).absolutePath() != QFileInfo(m_exportFolder).absoluteFilePath()) {
        notify(QStringLiteral("The defect name cannot be used as a file name: %1").arg(name), false, 3000);
        return;
    }
    m_exportKey = defectKey;
    m_exportName = name;
    emit signalRequestLockScreen(true);
    notify(QStringLiteral("Preparing the defect..."), true, -1);
    QCoreApplication::processEvents();
    reconnectSftp();
    const int transfer = m_transfer;
    QTimer::singleShot(3000, this, [this, transfer] {
        if (transfer != m_transfer)
            return;
        m_client->SetMainServerUrl();
        m_client->SendRequest(Http::RequestType::ExportDefect, QByteArray::fromStdString(m_exportKey),
                              QByteArray::fromStdString(LoginState.token));
    });
}

void GenAIScreen::onExportReply()
{
    const QString remote = exchangeFolder() + m_exportName + QStringLiteral(".zip");
    qDebug() << "SignalExportDefectCompleted " << remote;
    // Downloaded beside the target under a name of its own; the final name
    // is taken only once the transfer is whole.
    m_downloadPath = m_exportFolder + QStringLiteral("/.") + m_exportName + QStringLiteral(".zip.part");
    QFile::remove(m_downloadPath);
    m_sftp->downloadFile(remote, m_downloadPath);
}

void GenAIScreen::onDownloadCompleted()
{
    if (sender() != m_sftp || m_downloadPath.isEmpty())
        return;
    const QString local = m_exportFolder + QLatin1Char('/') + m_exportName + QStringLiteral(".zip");
    const QFileInfo info(local);
    const QString final = info.absolutePath() + QLatin1Char('/') + baseNameOf(info.fileName()) + QStringLiteral("_.") +
        suffixOf(info.fileName());
    const QString part = m_downloadPath;
    m_downloadPath.clear();
    if (QFileInfo::exists(final)) {
        const bool replace = replaceAsker
            ? replaceAsker(final)
            : wxDialogQuestionBox::instance()->run(QStringLiteral("Replace File"),
                                                   QStringLiteral("%1 exists already. Replace it?").arg(final),
                                                   QStringLiteral("Replace"), QStringLiteral("Cancel"), nullptr) == 1;
        if (!replace) {
            QFile::remove(part);
            notify(QStringLiteral("Export cancelled: %1 was kept").arg(QFileInfo(final).fileName()), false, 2000);
            emit signalRequestLockScreen(false);
            return;
        }
        QFile::remove(final);
    }
    if (!QFile::rename(part, final)) {
        QFile::remove(part);
        notify(QStringLiteral("The package could not be written to %1").arg(final), false, 3000);
        emit signalRequestLockScreen(false);
        return;
    }
    notify(QStringLiteral("Export is done"), false, 2000);
    emit signalRequestLockScreen(false);
}

void GenAIScreen::onDownloadFailed(const QString& error)
{
    if (sender() != m_sftp)
        return;
    qDebug() << "defect download failed:" << error;
    if (!m_downloadPath.isEmpty())
        QFile::remove(m_downloadPath);
    m_downloadPath.clear();
    notify(QStringLiteral("File is not found via SFTP"), false, 2000);
    emit signalRequestLockScreen(false);
}

void GenAIScreen::onTransferProgress(float progress, float total)
{
    qDebug() << "fileTransferProgress";
    if (total == 0 || sender() != m_sftp)
        return;
    if (++m_progressCount % 50 != 0)
        return;
    emit signalRequestLockScreen(true);
    QString status = QStringLiteral("Downloading Defect");
    if (m_uploading) {
        m_uploadDone = true;
        status = QStringLiteral("Uploading Defect");
    }
    emit signalDisplayNotificationWithPercentage(status, QString(), progress / total, 2);
}

// The first image by one row: a source imageset may hold many thousands.
int GenAIScreen::firstImageIdOf(const std::string& imagesetKey)
{
    std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
    std::unique_ptr<ImageRecord> first(imageset ? selectFirstImageOfImageset(imageset->id) : nullptr);
    return first ? first->id : 0;
}

void GenAIScreen::openFirstImageOf(const std::string& imagesetKey)
{
    const int first = firstImageIdOf(imagesetKey);
    if (first <= 0)
        return;
    m_pendingImagesetKey.clear();
    emit signalGoToAnnotateTabImage(first, false);
}

void GenAIScreen::viewSourceData(const std::string& sourceImagesetKey)
{
    m_pendingImagesetKey = QString::fromStdString(sourceImagesetKey);
    if (sourceImagesetKey.empty())
        return;
    std::unique_ptr<ImagesetRecord> local(selectImagesetByKey(sourceImagesetKey));
    if (!local) {
        emit signalRequestLockScreen(true);
        notify(QStringLiteral("Downloading the source imageset from the server."), true, -1);
        m_client->SetMainServerUrl();
        m_client->SendRequest(Http::RequestType::GetImagesets, QByteArray(), QByteArray::fromStdString(LoginState.token));
        return;
    }
    m_pendingImagesetKey.clear();
    std::unique_ptr<ImageRecord> firstImage(selectFirstImageOfImageset(local->id));
    if (!firstImage) {
        notify(QStringLiteral("No images found in the imageset. Try syncing it in the gallery"), false, 2000);
        return;
    }
    const int first = firstImage->id;
    const ActiveSession session = activeSession();
    if (session.key.empty())
        return;
    std::unique_ptr<SessionRecord> owner(selectSessionById(local->session_id));
    if (!owner)
        return;
    if (owner->key == session.key)
        emit signalGoToAnnotateTabImage(first, false);
    else
        notify(QStringLiteral("Source imageset is in another session (") + QString::fromStdString(owner->name) +
                   QStringLiteral(")"),
               false, 2000);
}

void GenAIScreen::checkGeneratedDataset()
{
    m_pendingImagesetKey = QStringLiteral("tobefilled");
    notify(QStringLiteral("Getting the imageset..."), true, -1);
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetImagesets, QByteArray(), QByteArray::fromStdString(LoginState.token));
}

void GenAIScreen::slotGetImagesetsCompleted(const std::vector<Http::DtoImageset>& imagesets)
{
    std::vector<Http::DtoImageset> sorted = imagesets;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Http::DtoImageset& a, const Http::DtoImageset& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    remoteImagesets = sorted;
    if (m_pendingImagesetKey.isEmpty())
        return;
    std::string resolved;
    if (m_pendingImagesetKey == QLatin1String("tobefilled")) {
        const std::string wanted = m_datasetName->datasetName().toStdString();
        for (const Http::DtoImageset& imageset : remoteImagesets)
            if (imageset.name == wanted)
                resolved = imageset.key;
    }
    if (resolved.empty()) {
        for (const Http::DtoImageset& imageset : remoteImagesets)
            if (imageset.key == m_pendingImagesetKey.toStdString())
                resolved = imageset.key;
    }
    // One attempt per request: a key that did not resolve must not come back
    // with every later library load.
    m_pendingImagesetKey.clear();
    if (resolved.empty()) {
        notify(QStringLiteral("Source imageset cannot be found in the server"), false, 2000);
        emit signalRequestLockScreen(false);
        return;
    }
    QTimer::singleShot(2000, this, [this] {
        notify(QStringLiteral("Downloading the source imageset from the server."), true, 1000);
    });
    emit signalRequestLockScreen(true);
    const bool downloaded = downloadRunner ? downloadRunner(resolved) : m_downloadWizard->download(resolved);
    emit signalRequestLockScreen(false);
    if (downloaded)
        openFirstImageOf(resolved);
}

} // namespace oxel_train_gui
