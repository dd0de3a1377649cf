#pragma once
#include "training/TrainingParts.h"

#include <QObject>
#include <QString>

namespace oxel_gui {
class wxDialogImageInput;
}

namespace oxel_train_gui {

// The main server's address (the URL dialog) and the SFTP login of the file
// transfers (the credentials form), and the screen's own SFTP client, which
// connects on the screen's first show.
class TrainingServerSettings : public QObject
{
    Q_OBJECT
public:
    explicit TrainingServerSettings(TrainingParts& parts);

    oxel_gui::wxDialogImageInput* serverUrlDialog() const { return m_urlDialog; }
    // Screens show only after a login, so the host is the one signed in to.
    void connectOnFirstShow();
    // The notice of an SSH error of the screen's client: a refused login
    // names the server and where the credentials are set.
    static QString sftpErrorNotice(const QString& error, const QString& host, int port);

public slots:
    void slotBtnShowIpDialog();
    // The SFTP user, password and target path form, tested against and
    // saved for the screen's SFTP server.
    void slotShowSftpCredentialsDialog();

private:
    void onSshError(const QString& error);

    TrainingParts& m_parts;
    oxel_gui::wxDialogImageInput* m_urlDialog = nullptr;
    bool m_sftpStarted = false;
};

} // namespace oxel_train_gui
