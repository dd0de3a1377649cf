// The server URL dialog, the SFTP credentials form and the screen's SFTP client.
#include "training/TrainingServerSettings.h"

#include "core/Settings.h"
#include "models/ModelDialogs.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "training/TrainingHeader.h"
#include "training/TrainingScreen.h"
#include "widgets/wxImageDialogs.h"
#include "widgets/wxSFTPCredentialsDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace oxel_train_gui {

namespace {

// The main server is always reached over https.
constexpr int kDefaultHttpsPort = 443;
// Long enough to read which server refused and where to fix it.
constexpr int kLoginRefusedNoticeMs = 6000;

} // namespace

TrainingServerSettings::TrainingServerSettings(TrainingParts& parts) : QObject(parts.host), m_parts(parts)
{
    m_urlDialog = new oxel_gui::wxDialogImageInput(parts.host,
                                                   QPixmap(QStringLiteral(":/Icons/Assets/Icons/Dialogs/https.svg")), 88, 88);
    m_urlDialog->setFixedSize(432, 520);
    m_urlDialog->setConfirmButtonText(QStringLiteral("Save"));
    connect(m_parts.header->sftpCredentialsButton(), &QPushButton::clicked, this,
            &TrainingServerSettings::slotShowSftpCredentialsDialog);
    m_parts.sftp = std::make_unique<SftpClient>();
    m_parts.sftp->setPort(TrainingScreen::sftpPort());
    connect(m_parts.sftp.get(), &SftpClient::signalSSHErrorOccured, this, &TrainingServerSettings::onSshError);
}

void TrainingServerSettings::connectOnFirstShow()
{
    // Connected on the first show rather than at construction: the login
    // page gets no SSH notice for a server nobody has chosen yet.
    if (!m_sftpStarted) {
        m_sftpStarted = true;
        m_parts.sftp->connectToHost();
    }
}

QString TrainingServerSettings::sftpErrorNotice(const QString& error, const QString& host, int port)
{
    // libssh's own words name neither the server nor the place to fix it.
    static const QString refused = QStringLiteral("Authentication failed: ");
    if (!error.startsWith(refused))
        return error;
    return QStringLiteral("The file server %1:%2 refused the SFTP login (%3).\n"
                          "Set the user name and password under \"SFTP Credentials\".")
        .arg(host)
        .arg(port)
        .arg(error.mid(refused.size()).trimmed());
}

void TrainingServerSettings::onSshError(const QString& error)
{
    qDebug() << "signalSSHErrorOccured";
    const QString notice = sftpErrorNotice(error, m_parts.sftp->connectionParameters().host,
                                           m_parts.sftp->connectionParameters().port);
    m_parts.notices->notify(notice, notice == error ? 2000 : kLoginRefusedNoticeMs);
    emit m_parts.notices->signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

void TrainingServerSettings::slotBtnShowIpDialog()
{
    emit m_parts.notices->signalRequestLockScreen(true);
    const QString current = m_parts.client->GetBaseUrl();
    if (m_urlDialog->run(QStringLiteral("Please enter server URL"), current) == QDialog::Accepted) {
        const QString text = m_urlDialog->text();
        static const QRegularExpression urlPattern(QStringLiteral("(http(s)?)://\\S+"));
        if (text.isEmpty() || !urlPattern.match(text).hasMatch()) {
            m_parts.notices->notify(text.isEmpty() ? QStringLiteral("Server URL can't be empty!") : QStringLiteral("Server URL is invalid!"),
                   2000);
            QTimer::singleShot(300, this, &TrainingServerSettings::slotBtnShowIpDialog);
        } else if (text != current) {
            const QUrl url(text);
            AppSettings settings = g_settings;
            settings.base_url = url.host(QUrl::FullyDecoded).toStdString();
            settings.base_port = url.port(kDefaultHttpsPort);
            if (writeSettings(settings)) {
                g_settings = settings;
                m_parts.client->SetMainServerUrl();
                m_parts.broker->Close();
                m_parts.notices->notify(QStringLiteral("Server URL is updated"), 2000);
            } else {
                m_parts.notices->notify(QStringLiteral("Server URL could not be saved!"), 2000);
            }
        }
    }
    emit m_parts.notices->signalRequestLockScreen(false);
}

void TrainingServerSettings::slotShowSftpCredentialsDialog()
{
    emit m_parts.notices->signalRequestLockScreen(true);
    auto* dialog = new oxel_gui::wxSFTPCredentialsDialog(m_parts.host);
    oxel_gui::fillSftpCredentialsFromSettings(dialog);
    // The check opens a connection of its own with the saved values (the
    // form enables Check only when nothing is unsaved, so they are the
    // settings) and answers once the server has answered a stat of its home.
    oxel_gui::connectSftpConnectionCheck(dialog, [this](const QString&, const QString&, const QString&,
                                                        std::function<void(bool)> done) {
        auto* probe = new SftpClient();
        probe->setParent(m_parts.host);
        probe->setPort(TrainingScreen::sftpPort());
        auto answered = std::make_shared<bool>(false);
        auto finish = [probe, answered, done](bool ok) {
            if (*answered)
                return;
            *answered = true;
            done(ok);
            probe->deleteLater();
        };
        connect(probe, &SftpClient::statFileCompleted, this, finish);
        connect(probe, &SftpClient::signalSSHErrorOccured, this, [finish](const QString&) { finish(false); });
        probe->connectToHost();
        probe->statFile(QStringLiteral("."));
    });
    connect(dialog, &oxel_gui::wxSFTPCredentialsDialog::saveClicked, this, [this, dialog](bool) {
        if (oxel_gui::saveSftpCredentialsToSettings(dialog))
            m_parts.notices->notify(QStringLiteral("Server credentials are updated!"), 2000);
        else
            m_parts.notices->notify(QStringLiteral("Error updating server credentials!"), 2000);
    });
    modelDialogs().runDialog(dialog);
    emit m_parts.notices->signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
