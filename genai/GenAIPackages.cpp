/*
 * Carries defect packages both ways over SFTP and pairs each transfer with a request to the main
 * server. An import uploads the chosen zip, then sends ImportDefect, whose reply reloads the
 * library. An export sends ExportDefect first; the reply starts a download into a part file, which
 * is renamed at the end. Both directions call reconnectSftp, which replaces the client and raises
 * m_transfer: delayed timers compare that number, and the completion and progress slots compare
 * sender() with m_sftp.
 */
#include "genai/GenAIPackages.h"

#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "genai/GenAILibraryPage.h"
#include "genai/GenAIParts.h"
#include "genai/GenAIScreen.h"
#include "genai/GenAISourceData.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxDialogQuestionBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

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

// The SFTP client connects for an upload or an export, not with the screen.
GenAIPackages::GenAIPackages(const GenAIParts& parts, QObject* parent) : QObject(parent), m_parts(parts) {}

void GenAIPackages::connectParts()
{
    connect(m_parts.client, &Http::HttpConnectionManager::SignalImportDefectCompleted, this, [this] {
        m_parts.sources->clearPendingImagesetKey();
        m_parts.library->loadDefects();
    });
    connect(m_parts.client, &Http::HttpConnectionManager::SignalExportDefectCompleted, this,
            &GenAIPackages::onExportReply);
}

void GenAIPackages::reconnectSftp()
{
    if (m_sftp) {
        if (m_sftp->hasChannel())
            m_sftp->closeChannel();
        // The old client lives until control returns to the event loop, so its connections to this
        // object are cut first; a signal it still sends would otherwise act on the new transfer.
        m_sftp->disconnect(this);
        m_sftp->deleteLater();
    }
    m_sftp = new SftpClient();
    m_sftp->setParent(this);
    m_sftp->setPort(GenAIScreen::sftpPort());
    connectSftpSignals();
    m_sftp->connectToHost();
}

void GenAIPackages::connectSftpSignals()
{
    // Each new client starts with the transfer state reset, and the raised number makes the timers
    // of earlier transfers do nothing when they fire.
    m_uploading = false;
    m_progressCount = 0;
    ++m_transfer;
    connect(m_sftp, &SftpClient::fileUploadCompleted, this, &GenAIPackages::onUploadCompleted);
    connect(m_sftp, &SftpClient::fileUploadFailed, this, [this](QString error) {
        // An error that comes while no upload is active, such as after the timeout has given the
        // upload up, is dropped without a notice.
        if (!m_uploading)
            return;
        m_uploading = false; // no late permission notice after a reported failure
        m_parts.notices->notify(error.isEmpty() ? QStringLiteral("Upload failed") : error, false, 2000);
        m_parts.notices->lock(false);
    });
    // This object is the connection's context, so sender() inside onDownloadCompleted still
    // returns the client.
    connect(m_sftp, &SftpClient::fileDownloadCompleted, this, [this](std::string) { onDownloadCompleted(); });
    connect(m_sftp, &SftpClient::fileDownloadFailed, this, &GenAIPackages::onDownloadFailed);
    connect(m_sftp, &SftpClient::fileTransferProgress, this, &GenAIPackages::onTransferProgress);
    connect(m_sftp, &SftpClient::statFileCompleted, this,
            [](bool successful) { qDebug() << "statFileCompleted" << successful; });
}

void GenAIPackages::slotUploadDefectClicked()
{
    reconnectSftp();
    const QString path =
        oxel_gui::chooseOpenFile(m_parts.host, tr("Select a zip file"), QDir::homePath(), tr("Zip File (*.zip)"));
    if (path.isEmpty())
        return;
    const QString fileName = QFileInfo(path).fileName();
    const QString base = baseNameOf(fileName);
    // The base name is the package's name on the trainer: it must be one
    // plain file-name component.
    if (base.isEmpty() || !isSafeFileNameComponent(base) || !isSafeFileNameComponent(fileName)) {
        m_parts.notices->notify(QStringLiteral("The package name is not usable: %1").arg(fileName), false, 3000);
        return;
    }
    m_parts.notices->notify(QStringLiteral("Uploading Defect..."), true, -1);
    m_parts.notices->lock(true);
    QCoreApplication::processEvents();
    m_uploadDone = false;
    m_uploading = true;
    const int transfer = m_transfer;
    // m_uploadDone turns true at the 50th counted progress report or at completion. An upload that
    // has reached neither after ten seconds is given up here. The copied number keeps this timer
    // away from a later upload started in the meantime.
    QTimer::singleShot(10000, this, [this, transfer] {
        if (transfer == m_transfer && m_uploading && !m_uploadDone) {
            m_parts.notices->notify(QStringLiteral("Permission denied on the SFTP server"), false, 2000);
            m_parts.notices->lock(false);
            // The stalled upload is given up: its late completion starts nothing.
            m_uploading = false;
        }
    });
    // The client holds the transfer until its channel is open; a connection
    // that fails fails the transfer with its reason.
    m_sftp->uploadFileByKey(GenAIScreen::exchangeFolder(), path, base + QLatin1Char('.') + suffixOf(fileName), base);
}

void GenAIPackages::onUploadCompleted(const std::string& key)
{
    // Drops the completion of a replaced client or of an upload already given up, so that no
    // import is requested for it.
    if (sender() != m_sftp || !m_uploading)
        return;
    m_uploading = false;
    m_uploadDone = true;
    m_parts.notices->notify(QStringLiteral("Extracting Defect"), true, -1);
    QCoreApplication::processEvents();
    m_parts.client->SetMainServerUrl();
    m_parts.client->SendRequest(Http::RequestType::ImportDefect, QByteArray::fromStdString(key),
                                QByteArray::fromStdString(LoginState.token));
}

void GenAIPackages::exportDefect(const std::string& defectKey, const std::string& defectName)
{
    // The folder is kept as the starting point of the next choice. An empty folder, key or name
    // ends the export before a connection is made.
    m_exportFolder = oxel_gui::chooseDirectory(m_parts.host, tr("Select a folder"), m_exportFolder);
    if (m_exportFolder.isEmpty() || defectKey.empty() || defectName.empty())
        return;
    const QString name = QString::fromStdString(defectName);
    const QString target = m_exportFolder + QLatin1Char('/') + name + QStringLiteral(".zip");
    // The second test catches a name that leads out of the chosen folder: a/b in /tmp gives
    // /tmp/a/b.zip, whose directory /tmp/a differs from /tmp.
    if (!isSafeFileNameComponent(name) ||
        QFileInfo(target).absolutePath() != QFileInfo(m_exportFolder).absoluteFilePath()) {
        m_parts.notices->notify(QStringLiteral("The defect name cannot be used as a file name: %1").arg(name), false,
                                3000);
        return;
    }
    m_exportKey = defectKey;
    m_exportName = name;
    m_parts.notices->lock(true);
    m_parts.notices->notify(QStringLiteral("Preparing the defect..."), true, -1);
    QCoreApplication::processEvents();
    reconnectSftp();
    // Copied after reconnectSftp has raised m_transfer; an earlier copy would never match, and the
    // export request would not be sent.
    const int transfer = m_transfer;
    // If reconnectSftp has run for another transfer within these three seconds, the number differs
    // and this request is not sent.
    QTimer::singleShot(3000, this, [this, transfer] {
        if (transfer != m_transfer)
            return;
        m_parts.client->SetMainServerUrl();
        m_parts.client->SendRequest(Http::RequestType::ExportDefect, QByteArray::fromStdString(m_exportKey),
                                    QByteArray::fromStdString(LoginState.token));
    });
}

void GenAIPackages::onExportReply()
{
    // The folder is joined without a separator, so exchangeFolder() must end in a slash.
    const QString remote = GenAIScreen::exchangeFolder() + m_exportName + QStringLiteral(".zip");
    qDebug() << "SignalExportDefectCompleted " << remote;
    if (!m_sftp)
        return;
    // Downloaded beside the target under a name of its own; the final name
    // is taken only once the transfer is whole.
    m_downloadPath = m_exportFolder + QStringLiteral("/.") + m_exportName + QStringLiteral(".zip.part");
    // For the defect scratch in /tmp this is /tmp/.scratch.zip.part; a file left there by an
    // earlier attempt goes first.
    QFile::remove(m_downloadPath);
    m_sftp->downloadFile(remote, m_downloadPath);
}

void GenAIPackages::onDownloadCompleted()
{
    // An empty m_downloadPath means that no download is open, so a second completion or one after
    // a failure does nothing.
    if (sender() != m_sftp || m_downloadPath.isEmpty())
        return;
    const QString local = m_exportFolder + QLatin1Char('/') + m_exportName + QStringLiteral(".zip");
    const QFileInfo info(local);
    // The saved name gets an underscore before its suffix: scratch.zip becomes scratch_.zip, and
    // that name is the one tested for an existing file.
    const QString final = info.absolutePath() + QLatin1Char('/') + baseNameOf(info.fileName()) + QStringLiteral("_.") +
        suffixOf(info.fileName());
    const QString part = m_downloadPath;
    // Cleared before the question is asked, so that a repeated completion arriving while the box
    // is open returns at the top.
    m_downloadPath.clear();
    if (QFileInfo::exists(final)) {
        const bool replace = replaceAsker
            ? replaceAsker(final)
            : wxDialogQuestionBox::instance()->run(QStringLiteral("Replace File"),
                                                   QStringLiteral("%1 exists already. Replace it?").arg(final),
                                                   QStringLiteral("Replace"), QStringLiteral("Cancel"), nullptr) == 1;
        if (!replace) {
            QFile::remove(part);
            m_parts.notices->notify(QStringLiteral("Export cancelled: %1 was kept").arg(QFileInfo(final).fileName()),
                                    false, 2000);
            m_parts.notices->lock(false);
            return;
        }
        // QFile::rename does not overwrite, so the old package has to go before the part file can
        // take its name.
        QFile::remove(final);
    }
    if (!QFile::rename(part, final)) {
        QFile::remove(part);
        m_parts.notices->notify(QStringLiteral("The package could not be written to %1").arg(final), false, 3000);
        m_parts.notices->lock(false);
        return;
    }
    m_parts.notices->notify(QStringLiteral("Export is done"), false, 2000);
    m_parts.notices->lock(false);
}

void GenAIPackages::onDownloadFailed(const QString& error)
{
    if (sender() != m_sftp)
        return;
    qDebug() << "defect download failed:" << error;
    // The partial file is removed and its path cleared, so a late completion of this download is
    // ignored. The reason itself goes only to the log.
    if (!m_downloadPath.isEmpty())
        QFile::remove(m_downloadPath);
    m_downloadPath.clear();
    m_parts.notices->notify(QStringLiteral("File is not found via SFTP"), false, 2000);
    m_parts.notices->lock(false);
}

void GenAIPackages::onTransferProgress(float progress, float total)
{
    qDebug() << "fileTransferProgress";
    // A zero total would be the divisor below; such reports are not counted either.
    if (total == 0 || sender() != m_sftp)
        return;
    // Of 120 counted reports only the 50th and the 100th reach the status display.
    if (++m_progressCount % 50 != 0)
        return;
    m_parts.notices->lock(true);
    QString status = QStringLiteral("Downloading Defect");
    if (m_uploading) {
        // Data is moving, so the ten-second timer no longer gives this upload up.
        m_uploadDone = true;
        status = QStringLiteral("Uploading Defect");
    }
    emit m_parts.notices->signalDisplayNotificationWithPercentage(status, QString(), progress / total, 2);
}

} // namespace oxel_train_gui
