#pragma once
#include <QDialog>
#include <QString>
#include <QTimer>

#include <vector>
#include <functional>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QLineEdit;
class QVBoxLayout;

namespace oxel_gui {

class wxButtonGreen;
class wxButtonRed;
class wxImage;
class wxImageButton;

// The form for the SFTP user name, password and target path. It knows
// nothing of SFTP or the settings file: its owner fills it, tests the saved
// values on checkClicked and stores them on saveClicked. Check is enabled
// only while nothing is unsaved, Save only while something is. The password
// stays masked and is never written to any log. Deletes itself once it ends.
class wxSFTPCredentialsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit wxSFTPCredentialsDialog(QWidget* parent);

    QString username() const;
    QString password() const;
    QString targetPath() const;

    // A non-empty value becomes the saved value and then the field's text,
    // so filling the form is no change by the user; an empty one does nothing.
    void setUsername(const QString& value);
    void setPassword(const QString& value);
    void setTargetPath(const QString& value);

    // Green (success) or red text under the buttons, cleared after 2000 ms.
    void showStatusMessage(const QString& text, bool success);

signals:
    void checkClicked(bool clicked);
    void saveClicked(bool clicked);

private slots:
    void lastUserInputDetector(const QString& text);
    void resetErrorMessage();

protected:
    // The window's style sheet reaches the fields only once they are in it.
    void showEvent(QShowEvent* event) override;

private:
    void save();
    // Fields, status line and dialog as high as their text needs.
    void fitToText();

    QString m_savedUsername;
    QString m_savedPassword;
    QString m_savedTargetPath;
    QVBoxLayout* m_outerLayout = nullptr;
    QVBoxLayout* m_innerLayout = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    wxImageButton* m_closeButton = nullptr;
    QWidget* m_container = nullptr;
    wxImage* m_picture = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    QLabel* m_usernameLabel = nullptr;
    QLineEdit* m_usernameField = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLabel* m_targetPathLabel = nullptr;
    QLineEdit* m_targetPathField = nullptr;
    wxButtonRed* m_checkButton = nullptr;
    wxButtonGreen* m_saveButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QTimer m_statusTimer;
    // The fixed gaps between the rows, with their full heights.
    struct Gap
    {
        QSpacerItem* item;
        int height;
    };
    std::vector<Gap> m_gaps;
};

// What the owner of the form plugs in to test a connection: called with the
// saved user name, password and target path; calls `done` once with the
// outcome, now or later (on the GUI thread).
using SftpConnectionCheck = std::function<void(const QString& username, const QString& password,
                                               const QString& targetPath,
                                               std::function<void(bool ok)> done)>;

// Fills the form from the process-wide settings.
void fillSftpCredentialsFromSettings(wxSFTPCredentialsDialog* dialog);

// Copies the form's values into the process-wide settings and writes
// settings.json; false (settings left as they were) when the write fails.
bool saveSftpCredentialsToSettings(const wxSFTPCredentialsDialog* dialog);

// Runs `check` on every Check click and reports its outcome in the form:
// "Connection to server OK!" or "Can't connect to the server!". An outcome
// arriving after the form has gone is dropped.
void connectSftpConnectionCheck(wxSFTPCredentialsDialog* dialog, SftpConnectionCheck check);

} // namespace oxel_gui
