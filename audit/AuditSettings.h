#pragma once
#include "server/DtoRuntime.h"

#include <QString>
#include <QWidget>

class QIntValidator;
class QLabel;
class QLineEdit;

namespace oxel_gui {

class wxButtonGreen;
class wxCheckBox;

// The page of the settings wizard: the runtime's address and port and its
// disk guard (interval, clean thresholds, FTP transfer of cleaned files).
// It sends nothing; "Save" is enabled only while every entry is acceptable.
class AuditSettings : public QWidget
{
    Q_OBJECT
public:
    explicit AuditSettings(QWidget* parent = nullptr);

    // "http://host:port": fills the address and the port; anything else
    // changes nothing.
    void setServerUrl(const QString& url);
    void setDiskGuardStatus(const Http::DtoDiskGuardStatus& status);

    QString serverAddress() const;
    QString serverPort() const;
    QString checkInterval() const;
    QString startCleanPercent() const;
    QString stopCleanPercent() const;
    QString ftpServer() const;
    QString ftpPort() const;
    QString ftpUser() const;
    QString ftpPassword() const;
    bool isDiskGuardEnabled() const;
    bool isFtpTransferEnabled() const;
    bool diskGuardWasRunning() const { return m_wasRunning; }
    bool isValid() const;

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* intervalField() const { return m_interval; }
    QLineEdit* startField() const { return m_start; }
    QLineEdit* stopField() const { return m_stop; }
    QLineEdit* ftpServerField() const { return m_ftpServer; }
    QLineEdit* ftpPortField() const { return m_ftpPort; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    wxCheckBox* diskGuardBox() const { return m_diskGuard; }
    wxCheckBox* ftpBox() const { return m_ftp; }
    QLabel* statusLabel() const { return m_status; }
    wxButtonGreen* defaultsButton() const { return m_defaults; }

    // An IPv4 address whose octets are each 0 to 255; host names whose
    // labels are all numbers are taken as such addresses.
    static bool isAcceptableHost(const QString& text, bool allowLocalhost);

public slots:
    void onDiskGuardToggled(bool checked);
    void onFtpTransferToggled(bool checked);
    void onTextChanged(const QString& text);
    void loadDefaults();

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    // The wizard turns "Save" off whenever it shows the page.
    void showEvent(QShowEvent* event) override;

private:
    void updateValidity();

    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    wxCheckBox* m_diskGuard = nullptr;
    QLineEdit* m_interval = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_stop = nullptr;
    wxCheckBox* m_ftp = nullptr;
    QLineEdit* m_ftpServer = nullptr;
    QLineEdit* m_ftpPort = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_status = nullptr;
    wxButtonGreen* m_defaults = nullptr;
    QIntValidator* m_portValidator = nullptr;
    QIntValidator* m_ftpPortValidator = nullptr;
    QIntValidator* m_intervalValidator = nullptr;
    QIntValidator* m_percentValidator = nullptr;
    bool m_wasRunning = false;
};

} // namespace oxel_gui
