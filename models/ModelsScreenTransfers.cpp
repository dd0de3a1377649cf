// Import, export and deletion of models, and saving the graphs.
#include "models/ModelsScreen.h"

#include "core/LoginState.h"
#include "core/SafePaths.h"
#include "models/ModelArchiveTransfer.h"
#include "models/ModelDetailsPage.h"
#include "models/ModelDialogs.h"
#include "models/ModelsModel.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"

#include <qwt_plot.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include <algorithm>

namespace oxel_train_gui {

namespace {

// A server's model name as one file-name part: separators, ".." and control
// characters become "_".
QString fileNamePart(QString name)
{
    // Separators go first, then the double dots: "a/../b" becomes "a_.._b" and then "a___b". Since
    // the replacement is "_", no step can bring back a character that an earlier one removed.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return name;
}

bool saveWidget(QWidget* widget, const QString& folder, const QString& fileName)
{
    const QString path = QDir(folder).filePath(fileName);
    // The name comes partly from the server, so the finished path is checked again before anything
    // is written. The caller gets the same false for a path outside the folder as for a failed
    // write.
    if (!pathLiesInside(path, folder))
        return false;
    return widget->grab().save(path, "JPEG");
}

} // namespace

void ModelsScreen::recreateSftpClient()
{
    m_transfer->reconnect();
}

void ModelsScreen::connectTransfer()
{
    connect(m_transfer, &ModelArchiveTransfer::progressReport, this, [this](float fraction) {
        emit signalRequestLockScreen(true);
        // One signal reports both directions, so uploading() decides the wording.
        const QString status =
            m_transfer->uploading() ? QStringLiteral("Uploading Model") : QStringLiteral("Downloading Model");
        emit signalDisplayNotificationWithPercentage(status, QString(), fraction, 2);
        QCoreApplication::processEvents();
    });
    connect(m_transfer, &ModelArchiveTransfer::noConnection, this, [this] {
        notify(kNoSftpConnectionText, false, 3000);
        emit signalRequestLockScreen(false);
    });
    connect(m_transfer, &ModelArchiveTransfer::uploadCompleted, this, &ModelsScreen::onUploaded);
    connect(m_transfer, &ModelArchiveTransfer::uploadFailed, this, [this](const QString& message) {
        notify(message, false, 2000);
        emit signalRequestLockScreen(false);
    });
    connect(m_transfer, &ModelArchiveTransfer::downloadCompleted, this,
            [this](const QString& savedPath, const QString& serverKey) {
                qDebug() << "Model saved as" << savedPath;
                emit signalHideNotification();
                // The lock is released before the request below, so the user does not wait while
                // the server removes the exported zip, which is no longer needed once the file is
                // saved.
                emit signalRequestLockScreen(false);
                m_client->SetMainServerUrl();
                m_client->SendRequest(Http::RequestType::DeleteExportedModelZip, serverKey.toUtf8(),
                                      QByteArray::fromStdString(LoginState.token));
            });
    connect(m_transfer, &ModelArchiveTransfer::downloadFailed, this, [this](const QString& message) {
        notify(message, false, 2000);
        emit signalRequestLockScreen(false);
    });
}

void ModelsScreen::slotUploadModelClicked()
{
    recreateSftpClient();
    const QString file = modelDialogs().chooseFile(this, tr("Select a zip file"), QDir::homePath(),
                                                   tr("Zip File (*.zip)"));
    if (file.isEmpty())
        return;
    // baseName() ends at the first dot, so for "cat.v2.zip" only "cat" is tested. The test comes
    // before the lock, which leaves nothing to release on refusal.
    if (!isUsableImportKey(QFileInfo(file).baseName())) {
        notify(kUnusableImportNameText, false, 3000);
        return;
    }
    notify(QStringLiteral("Uploading Model..."), true, -1);
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    // The upload is handed to whenConnected() because the reconnect above need not have finished
    // by now. The file name is captured by value, as the lambda may run after this slot has
    // returned.
    m_transfer->whenConnected([this, file] { m_transfer->upload(file); });
}

void ModelsScreen::onUploaded(const QString& key)
{
    // The upload is only half of an import: the server still has to unpack the archive. The lock
    // therefore stays on until the list has been reloaded after SignalImportModelCompleted.
    notify(QStringLiteral("Extracting Model"), true, -1);
    QCoreApplication::processEvents();
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::ImportModel, key.toUtf8(), QByteArray::fromStdString(LoginState.token));
}

void ModelsScreen::slotDownloadModelClicked(int row)
{
    m_lastExportFolder = modelDialogs().chooseFolder(this, QStringLiteral("Select a folder"), m_lastExportFolder);
    if (m_lastExportFolder.isEmpty())
        return;
    const QString key = m_model->index(row, 0).data(Qt::UserRole).toString();
    if (key.isEmpty())
        return;
    const std::string name = m_model->nameAt(row);
    if (name.empty())
        return;
    if (!isUsableModelName(QString::fromStdString(name))) {
        notify(kUnusableModelNameText, false, 3000);
        return;
    }
    // The export reply carries no model name, so it is kept here for onExportReply(). It is set
    // only after the checks above, so a refused export leaves no name behind.
    m_exportKey = key.toStdString();
    m_exportName = name;
    emit signalRequestLockScreen(true);
    notify(QStringLiteral("Preparing the model..."), true, -1);
    QCoreApplication::processEvents();
    recreateSftpClient();
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::ExportModel, key.toUtf8(), QByteArray::fromStdString(LoginState.token));
}

void ModelsScreen::onExportReply()
{
    if (m_exportName.empty())
        return;
    const QString name = QString::fromStdString(m_exportName);
    // Name and folder are copied before the members are cleared, because the download may start
    // later, when another export could have changed them. The cleared name also makes a second
    // reply do nothing.
    const QString folder = m_lastExportFolder;
    m_exportName.clear();
    m_exportKey.clear();
    m_transfer->whenConnected([this, name, folder] { m_transfer->download(name, folder); });
}

// Locks the screen, then asks. On true the lock is still held, and the caller must either start
// the deletion or release it; on false it has been released here.
bool ModelsScreen::confirmDeletion(const QString& title, const QString& message)
{
    emit signalRequestLockScreen(true);
    oxel_gui::wxFramelessDialog dialog(*IconRegistry::instance()->signDeletePixmap(), title, message, this, true, true,
                                       true, nullptr);
    dialog.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(26,29,33);}"));
    dialog.setConfirmButtonText(QStringLiteral("Delete"));
    dialog.setIcon(*IconRegistry::instance()->signDeletePixmap());
    if (modelDialogs().runDialog(&dialog) == 1)
        return true;
    emit signalRequestLockScreen(false);
    return false;
}

void ModelsScreen::slotApplyAuditMenuOperation(int row, int entry)
{
    switch (entry) {
    case 0:
        slotDownloadModelClicked(row);
        break;
    case 1:
        slotViewSourceData(row);
        break;
    // The braces give the key a scope of its own; without them the jump to default would cross its
    // initialization, which C++ does not allow. The key is tested before confirmDeletion(), so
    // that return has no lock to release.
    case 2: {
        const QString key = m_model->index(row, 0).data(Qt::UserRole).toString();
        if (key.isEmpty())
            return;
        if (!confirmDeletion(QStringLiteral("Delete Model"), QStringLiteral("This will permanently delete the selected model")))
            return;
        notify(QStringLiteral("Deleting the model..."), true, -1);
        emit signalRequestLockScreen(true);
        // Set before the request is sent, because onDeleteAnswered() ignores an answer while the
        // counter is zero.
        m_pendingDeletions = 1;
        m_deleteClient->SetMainServerUrl();
        m_deleteClient->SendRequest(Http::RequestType::DeleteModelByKey, key.toUtf8(),
                                    QByteArray::fromStdString(LoginState.token));
        break;
    }
    default:
        break;
    }
}

void ModelsScreen::slotDeleteMultipleModels(QList<int> rows)
{
    if (rows.isEmpty())
        return;
    if (!confirmDeletion(QStringLiteral("Delete Models"), QStringLiteral("This will permanently delete the selected models")))
        return;
    std::sort(rows.begin(), rows.end());
    // The keys are collected before anything is sent, because a row number refers only to the
    // table's present contents. Rows without a key are left out and so are not counted as pending.
    std::vector<std::string> keys;
    for (int row : rows) {
        const std::string key = m_model->modelAt(row).key;
        if (!key.empty())
            keys.push_back(key);
    }
    if (keys.empty()) {
        // confirmDeletion() left the lock on, and with nothing to send no answer would come to end
        // it.
        emit signalRequestLockScreen(false);
        return;
    }
    // The whole batch is counted before the first request. Counting one by one could let an early
    // answer bring the counter to zero and reload the list too soon.
    m_pendingDeletions = int(keys.size());
    m_deleteClient->SetMainServerUrl();
    for (const std::string& key : keys) {
        notify(QStringLiteral("Deleting the models..."), true, -1);
        emit signalRequestLockScreen(true);
        m_deleteClient->SendRequest(Http::RequestType::DeleteModelByKey, QByteArray::fromStdString(key),
                                    QByteArray::fromStdString(LoginState.token));
    }
}

void ModelsScreen::onDeleteAnswered()
{
    // Success or failure, the list is asked for once after the last answer.
    if (m_pendingDeletions.load() <= 0)
        return;
    // With three deletions the counter goes from 3 to 2, 1 and 0, and the list is requested at the
    // third answer only.
    if (--m_pendingDeletions == 0)
        requestModels();
}

void ModelsScreen::slotSaveGraphs()
{
    if (!m_details->hasGraphs()) {
        notify(QStringLiteral("No Graphs to Save"), false, 2000);
        return;
    }
    const QString folder = modelDialogs().chooseFolder(this, QStringLiteral("Select a folder"), QString());
    if (folder.isEmpty())
        return;
    // The button's text is the open model's name, put there by setListPageVisible(false). A model
    // "cat/dog" with a loss title of "Loss" is saved as "cat_dog_Loss.jpg".
    const QString name = fileNamePart(m_modelNameButton->text());
    if (!saveWidget(m_details->lossPlot(), folder,
                    name + QStringLiteral("_") + m_details->lossTitle() + QStringLiteral(".jpg"))) {
        notify(QStringLiteral("Error Saving the Loss Graph"), false, 2000);
        return;
    }
    // Reached only when the loss graph has been written; that file stays even if this second one
    // fails.
    const bool saved = saveWidget(m_details->metricPlot(), folder,
                                  name + QStringLiteral("_") + m_details->metricTitle() + QStringLiteral(".jpg"));
    notify(saved ? QStringLiteral("Graphs are saved") : QStringLiteral("Error Saving the Graph"), false, 2000);
}

} // namespace oxel_train_gui
