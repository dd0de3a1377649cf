/*
 * Collects a user name, a password typed twice and a role, and reports the user's choice to its
 * owner through signals. The owner calls prepare before showing the dialog, because the input
 * checks and showEvent depend on the mode stored there. Changes to the input lead to
 * onInputChanged, which grades the password with passwordStrength and enables the button of the
 * current mode.
 */
#pragma once
#include <QDialog>
#include <QIcon>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace oxel_gui {
class wxButton;
class wxButtonGreen;
class wxButtonRed;
class wxComboBox;
class wxImageButton;
} // namespace oxel_gui

namespace oxel_train_gui {

// Add, edit or delete one user account; sends nothing itself, it hands the
// result to its owner by signal.
class NewUserDlg : public QDialog
{
    Q_OBJECT
public:
    // None stands for an empty password and is kept apart from Weak: it shows no message, and in
    // edit mode it does not block the Edit button.
    enum class Strength { None, Weak, Strong };

    explicit NewUserDlg(QWidget* parent = nullptr);

    // userKey is stored in both modes; the other texts are used in edit mode only.
    void prepare(bool editMode, QString userKey, QString userName, QString password, QString role);
    void clearInputs();
    // Replaces the content of message: the first rule not met for Weak, "Strong" on success, empty
    // for None.
    static Strength passwordStrength(const QString& password, QString& message);

    // How long a generated password stays on the clipboard.
    static int clipboardClearDelayMs();
    static void setClipboardClearDelayMsForTests(int ms);

    QLineEdit* userNameField() const { return m_userName; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* repeatField() const { return m_repeat; }
    QLabel* userNameMessage() const { return m_userNameMessage; }
    QLabel* passwordMessage() const { return m_passwordMessage; }
    QLabel* mismatchMessage() const { return m_mismatchMessage; }
    oxel_gui::wxComboBox* roleBox() const { return m_role; }
    oxel_gui::wxButtonGreen* addButton() const { return m_add; }
    oxel_gui::wxButtonGreen* editButton() const { return m_edit; }
    oxel_gui::wxButtonRed* deleteButton() const { return m_delete; }
    QAction* generateAction() const { return m_generate; }
    QAction* passwordEyeAction() const { return m_passwordEye; }
    QLabel* titleLabel() const { return m_title; }

signals:
    // The dialog emits this four-argument form. As the name is overloaded, connecting by member
    // pointer needs QOverload to pick it.
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalDisplayNotification(QString text1, bool showProgress);
    void signalDisplayNotification(QString text1);
    void signalAddUser(QString name, QString password, QString role);
    // userkey is the key given to prepare. An empty password means the user left the current one
    // as it is.
    void signalEditUser(QString userkey, QString name, QString password, QString role);
    void signalDeleteUser(QString userkey);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private slots:
    void slotAccepted();
    void slotDeleteUser();
    void slotEditUser();
    void onInputChanged();
    void slotTogglePasswordVisibility();
    void slotTogglePasswordAgainVisibility();
    void slotGeneratePassword();

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_mainLayout = nullptr;
    oxel_gui::wxButtonGreen* m_add = nullptr;
    oxel_gui::wxButtonGreen* m_edit = nullptr;
    oxel_gui::wxImageButton* m_close = nullptr;
    oxel_gui::wxButton* m_cancel = nullptr;
    QLineEdit* m_userName = nullptr;
    QLabel* m_userNameMessage = nullptr;
    QLineEdit* m_password = nullptr;
    QAction* m_passwordEye = nullptr;
    QAction* m_generate = nullptr;
    QIcon m_eyeClosed;
    QIcon m_eyeOpen;
    QLabel* m_passwordMessage = nullptr;
    QLineEdit* m_repeat = nullptr;
    QAction* m_repeatEye = nullptr;
    QIcon m_repeatEyeClosed;
    QIcon m_repeatEyeOpen;
    QLabel* m_mismatchMessage = nullptr;
    oxel_gui::wxComboBox* m_role = nullptr;
    oxel_gui::wxButtonRed* m_delete = nullptr;
    bool m_passwordShown = false;
    bool m_repeatShown = false;
    // Read by onInputChanged and showEvent; set last in prepare.
    bool m_editMode = false;
    QString m_userKey;
    QTimer* m_clipboardTimer = nullptr;
    // The last generated password, kept to recognise it on the clipboard; empty again once the
    // timer has fired.
    QString m_copiedPassword;
};

} // namespace oxel_train_gui
