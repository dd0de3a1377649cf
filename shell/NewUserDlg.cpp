/*
 * Builds the form for adding, editing or deleting a user account and keeps its buttons in step
 * with what is typed. Changes to the name, the passwords or the role run onInputChanged, which
 * validates the whole form again and sets the messages and buttons. Generating a password fills
 * both password fields and the clipboard, and a timer later takes the clipboard copy back. The Add
 * and Edit slots copy the fields, close the dialog and then emit their signal, in that order,
 * because closing runs done, which empties the passwords.
 */
#include "shell/NewUserDlg.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxImageButton.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

const char* kLabelStyle = "height:18px;font-family:'Inter';font-style:normal;font-weight:500;font-size:15px;"
                          "line-height:18px;color:#E0E0E0;";
const char* kFieldStyle = "color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;"
                          "line-height:18px;height:48px;background:#222529;border-radius:4px;";
const char* kRedStyle = "color:#ef4040; font-family:'Inter'; font-size:13px; font-weight:400; padding-left: 5px;";
const char* kGreenStyle = "color:#43BD43; font-family:'Inter'; font-size:13px; font-weight:400; padding-left: 5px;";

// Milliseconds, shared by all dialogs of the process. slotGeneratePassword reads it when it starts
// the timer, so a new value does not affect a countdown already running.
int g_clipboardClearDelayMs = 30000;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(kLabelStyle));
    return label;
}

QLineEdit* textField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setStyleSheet(QString::fromLatin1(kFieldStyle));
    field->setTextMargins(16, 12, 16, 12);
    // The fields offer no right-click menu; the keyboard shortcuts for copy and paste are not
    // affected by this.
    field->setContextMenuPolicy(Qt::PreventContextMenu);
    return field;
}

// A uniform index below n from the securely seeded generator.
int pick(int n)
{
    // The draw is cut to 32 bits so that its product with n fits into 64; the shift then divides
    // by 2^32 and leaves 0 to n - 1. For n = 26 a draw of 0x80000000 gives 2147483648 * 26 >> 32 =
    // 13. The result is used as an index, so n must be positive.
    return int((quint64(QRandomGenerator64::global()->generate() & 0xffffffffu) * quint64(n)) >> 32);
}

} // namespace

int NewUserDlg::clipboardClearDelayMs()
{
    return g_clipboardClearDelayMs;
}

void NewUserDlg::setClipboardClearDelayMsForTests(int ms)
{
    g_clipboardClearDelayMs = ms;
}

NewUserDlg::NewUserDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    InterFontProvider* fonts = loadInterFonts();
    setFixedSize(590, 560);
    setProperty("type", QStringLiteral("import_export_dialog"));
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(30, 10, 30, 10);
    m_mainLayout->setSpacing(3);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(QStringLiteral("Add New User"), this);
    m_title->setMinimumHeight(85);
    m_title->setProperty("type", QStringLiteral("select_format"));
    QFont titleFont = fonts->interFontFamily(QFont::Normal, 20);
    titleFont.setStyleStrategy(QFont::PreferAntialias);
    m_title->setFont(titleFont);
    m_title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Created without a parent: the dialog becomes its parent, and so its owner, when titleRow is
    // added to the main layout below.
    m_close = new wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(36, 36));
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_close);
    m_mainLayout->addLayout(titleRow);
    m_mainLayout->addSpacing(10);

    m_mainLayout->addWidget(fieldLabel(QStringLiteral("Username"), this));
    m_userName = textField(this);
    // A text shorter than 8 characters counts as intermediate, so it can be typed on the way to a
    // full name, while an excluded character or a 51st one is turned away. setText does not pass
    // through the validator, which is why onInputChanged validates the name again.
    m_userName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^ *\\?<>|\"/\\:%&]{8,50}")), m_userName));
    m_mainLayout->addWidget(m_userName);
    m_userNameMessage = new QLabel(this);
    m_userNameMessage->setStyleSheet(QString::fromLatin1(kRedStyle));
    m_userNameMessage->hide();
    m_mainLayout->addWidget(m_userNameMessage);
    m_mainLayout->addSpacing(10);

    IconRegistry* icons = IconRegistry::instance();
    m_mainLayout->addWidget(fieldLabel(QStringLiteral("Password"), this));
    m_password = textField(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_eyeOpen = QIcon(*icons->eyeOpenPixmap());
    m_eyeClosed = QIcon(*icons->eyeClosedPixmap());
    m_passwordEye = m_password->addAction(m_eyeOpen, QLineEdit::TrailingPosition);
    m_generate = m_password->addAction(QIcon(QStringLiteral(":/Icons/Assets/Icons/Shared/user_password_key.svg")),
                                       QLineEdit::TrailingPosition);
    m_generate->setToolTip(QStringLiteral("Generate a random password"));
    m_mainLayout->addWidget(m_password);
    m_passwordMessage = new QLabel(this);
    m_passwordMessage->hide();
    m_mainLayout->addWidget(m_passwordMessage);
    m_mainLayout->addSpacing(10);

    m_mainLayout->addWidget(fieldLabel(QStringLiteral("Password (Again)"), this));
    m_repeat = textField(this);
    m_repeat->setEchoMode(QLineEdit::Password);
    m_repeatEyeOpen = m_eyeOpen;
    m_repeatEyeClosed = m_eyeClosed;
    m_repeatEye = m_repeat->addAction(m_repeatEyeOpen, QLineEdit::TrailingPosition);
    m_mainLayout->addWidget(m_repeat);
    m_mismatchMessage = new QLabel(this);
    m_mismatchMessage->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#ef4040; font-family:'Inter'; font-size:15px; font-weight:400; "
        "padding: 5px;"));
    m_mismatchMessage->hide();
    m_mainLayout->addWidget(m_mismatchMessage);
    m_mainLayout->addSpacing(10);

    m_mainLayout->addWidget(fieldLabel(QStringLiteral("Role"), this));
    m_role = new wxComboBox(this, QSize(24, 24), QSize(24, 24));
    m_role->setFixedHeight(50);
    // The order matters: prepare and clearInputs select by index, 0 for Administrator and 1 for
    // User. The texts matter too, since prepare compares the role with this word and the Add and
    // Edit signals send the current text as the role.
    m_role->addItem(QStringLiteral("Administrator"));
    m_role->addItem(QStringLiteral("User"));
    QFont roleFont = fonts->interFontFamily(QFont::Normal, 9);
    roleFont.setStyleStrategy(QFont::PreferAntialias);
    m_role->setComboFont(roleFont);
    m_role->setStyleSheet(QStringLiteral(
        "color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;line-height:18px;"
        "height:48px;background:#222529;border-radius:4px;padding:5px 20px 5px 20px;"));
    m_mainLayout->addWidget(m_role);
    m_mainLayout->addSpacing(10);
    m_mainLayout->addStretch();

    m_add = new wxButtonGreen(QStringLiteral("Add"), this);
    m_add->setEnabled(false);
    // Edit and Add share one place in the row; prepare shows the one that fits the mode and hides
    // the other. Until prepare is called the form stands in add mode.
    m_edit = new wxButtonGreen(QStringLiteral("Edit"), this);
    m_edit->setEnabled(false);
    m_edit->hide();
    m_cancel = new wxButton(this, QStringLiteral("Cancel"));
    m_cancel->setProperty("type", QStringLiteral("transparent_button"));
    m_cancel->setFixedSize(156, 40);
    m_delete = new wxButtonRed(QStringLiteral("Delete User"), this);
    m_delete->setRed(true);
    m_delete->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addSpacing(15);
    buttons->addWidget(m_delete, 0, Qt::AlignLeft);
    buttons->addSpacing(3);
    buttons->addWidget(m_edit);
    buttons->addSpacing(3);
    buttons->addWidget(m_add);
    buttons->addSpacing(3);
    buttons->addWidget(m_cancel);
    m_mainLayout->addLayout(buttons);
    m_mainLayout->addSpacing(20);

    m_clipboardTimer = new QTimer(this);
    // Fires once per start. Starting it again while it runs begins the delay anew, so a second
    // generated password gets its full time on the clipboard.
    m_clipboardTimer->setSingleShot(true);
    connect(m_clipboardTimer, &QTimer::timeout, this, [this] {
        // Only our own text is taken back; anything copied since stays.
        QClipboard* clipboard = QApplication::clipboard();
        if (!m_copiedPassword.isEmpty() && clipboard->text() == m_copiedPassword)
            clipboard->clear();
        // Forgotten whether or not the clipboard still held it, so the plain text is not kept in
        // the dialog past the delay.
        m_copiedPassword.clear();
    });

    // The cross, Cancel and Escape all end in close(), which for a visible QDialog leads through
    // reject() to done(), so the password fields are emptied on each of these ways out.
    connect(m_close, &wxImageButton::clicked, this, &QDialog::close);
    connect(m_passwordEye, &QAction::triggered, this, &NewUserDlg::slotTogglePasswordVisibility);
    connect(m_generate, &QAction::triggered, this, &NewUserDlg::slotGeneratePassword);
    connect(m_repeatEye, &QAction::triggered, this, &NewUserDlg::slotTogglePasswordAgainVisibility);
    connect(m_add, &wxButtonGreen::clicked, this, &NewUserDlg::slotAccepted);
    connect(m_edit, &wxButtonGreen::clicked, this, &NewUserDlg::slotEditUser);
    connect(m_cancel, &wxButton::clicked, this, &QDialog::close);
    connect(m_delete, &wxButtonRed::clicked, this, &NewUserDlg::slotDeleteUser);
    // Connected only after the widgets exist and the roles are filled in, because onInputChanged
    // touches nearly all of them and would otherwise run on a half-built form.
    connect(m_userName, &QLineEdit::textChanged, this, &NewUserDlg::onInputChanged);
    connect(m_password, &QLineEdit::textChanged, this, &NewUserDlg::onInputChanged);
    connect(m_repeat, &QLineEdit::textChanged, this, &NewUserDlg::onInputChanged);
    // The role plays no part in the validation, but showEvent disables Edit, and this connection
    // lets a change of the role alone enable it again.
    connect(m_role, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &NewUserDlg::onInputChanged);
    onInputChanged();
}

void NewUserDlg::prepare(bool editMode, QString userKey, QString userName, QString password, QString role)
{
    // Only edit mode fills the form. In add mode the name, password and role arguments are not
    // used and the fields keep their content, so an owner that wants a blank form calls
    // clearInputs as well. Any role other than "Administrator" selects User.
    if (editMode) {
        m_userName->setText(userName);
        m_password->setText(password);
        m_repeat->setText(password);
        m_role->setCurrentIndex(role == QLatin1String("Administrator") ? 0 : 1);
        m_add->hide();
        m_edit->show();
        m_delete->show();
        m_title->setText(QStringLiteral("Edit User"));
    } else {
        m_title->setText(QStringLiteral("Add New User"));
        m_delete->hide();
        m_edit->hide();
        m_add->show();
    }
    // Stored in both modes; slotEditUser and slotDeleteUser send this key back to say which
    // account is meant. The texts set above have already run onInputChanged under the previous
    // mode, but showEvent resets both buttons before the user can act.
    m_userKey = userKey;
    m_editMode = editMode;
}

void NewUserDlg::clearInputs()
{
    m_userName->clear();
    m_password->clear();
    m_repeat->clear();
    m_role->setCurrentIndex(0);
    // clear() emits textChanged only when there was text to remove, so the explicit call brings
    // messages and buttons up to date even if the form was already blank.
    onInputChanged();
}

// The rules are checked in a fixed order and the first one not met sets the message, so the user
// is given one demand at a time. "Abcdef1!" has 8 characters but a single capital and is Weak with
// the uppercase message; "ABcdef1!" meets all rules and is Strong. An empty password is None with
// an empty message.
NewUserDlg::Strength NewUserDlg::passwordStrength(const QString& password, QString& message)
{
    message.clear();
    if (password.isEmpty())
        return Strength::None;
    if (password.size() < 8) {
        message = QStringLiteral("Weak: Must be at least 8 characters.");
        return Strength::Weak;
    }
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // Whatever is not an ASCII letter or digit counts as special, so a space or an accented letter
    // satisfies this rule, while an accented capital does not count towards the two uppercase
    // letters.
    static const QRegularExpression special(QStringLiteral("[^A-Za-z0-9]"));
    int uppers = 0;
    // The pattern matches a single letter, so the number of matches is the number of capitals. The
    // next() in the loop header is what moves the iterator on.
    for (auto it = upper.globalMatch(password); it.hasNext(); it.next())
        ++uppers;
    if (uppers < 2) {
        message = QStringLiteral("Weak: Must include at least 2 uppercase letters (A-Z).");
        return Strength::Weak;
    }
    if (!digit.match(password).hasMatch()) {
        message = QStringLiteral("Weak: Must include at least 1 digit (0-9).");
        return Strength::Weak;
    }
    if (!special.match(password).hasMatch()) {
        message = QStringLiteral("Weak: Must include at least 1 special character (e.g., $, !, @, #).");
        return Strength::Weak;
    }
    message = QStringLiteral("Strong");
    return Strength::Strong;
}

void NewUserDlg::onInputChanged()
{
    const QString name = m_userName->text();
    int pos = 0;
    // validate takes its text by non-const reference and may alter it, so it is given a copy.
    QString copy = name;
    const bool accepted = m_userName->validator()->validate(copy, pos) == QValidator::Acceptable;
    const bool nameValid = !name.isEmpty() && accepted && name.size() > 7;
    if (nameValid) {
        m_userNameMessage->hide();
    } else {
        m_userNameMessage->setText(QStringLiteral("Username must be at least 8 letters"));
        m_userNameMessage->show();
    }
    if (name.isEmpty())
        m_userNameMessage->hide();

    QString message;
    bool acceptable = false;
    switch (passwordStrength(m_password->text(), message)) {
    case Strength::None:
        m_passwordMessage->hide();
        break;
    case Strength::Weak:
        m_passwordMessage->setText(message);
        m_passwordMessage->setStyleSheet(QString::fromLatin1(kRedStyle));
        m_passwordMessage->show();
        break;
    case Strength::Strong:
        m_passwordMessage->setText(message);
        m_passwordMessage->setStyleSheet(QString::fromLatin1(kGreenStyle));
        m_passwordMessage->show();
        acceptable = true;
        break;
    }

    bool match = false;
    // An empty second field is not reported as a mismatch, since the user has not reached it yet.
    // It still leaves match false: with "ABcdef1!" above and nothing below, no error is shown but
    // Add stays disabled.
    if (!m_repeat->text().isEmpty() && m_repeat->text() != m_password->text()) {
        m_mismatchMessage->setText(QStringLiteral("Passwords do not match."));
        m_mismatchMessage->show();
    } else {
        m_mismatchMessage->hide();
        match = !m_password->text().isEmpty() && m_password->text() == m_repeat->text();
    }
    if (m_password->text().isEmpty())
        m_passwordMessage->hide();
    if (m_repeat->text().isEmpty())
        m_mismatchMessage->hide();

    m_add->setEnabled(nameValid && acceptable && match);
    // When editing, an empty password is accepted, in line with the placeholder set in showEvent.
    // With the name "operator1" and both password fields empty, Edit is enabled; once a password
    // is typed it must be Strong and repeated exactly.
    if (m_editMode)
        m_edit->setEnabled(nameValid && (m_password->text().isEmpty() || (acceptable && match)));
}

void NewUserDlg::slotTogglePasswordVisibility()
{
    if (!m_passwordShown) {
        m_password->setEchoMode(QLineEdit::Normal);
        // The icon shows what a click will do next: a closed eye while the password is readable,
        // an open one while it is masked. The second field has its own flag and toggles
        // independently.
        m_passwordEye->setIcon(m_eyeClosed);
    } else {
        m_password->setEchoMode(QLineEdit::Password);
        m_passwordEye->setIcon(m_eyeOpen);
    }
    m_passwordShown = !m_passwordShown;
}

void NewUserDlg::slotTogglePasswordAgainVisibility()
{
    if (!m_repeatShown) {
        m_repeat->setEchoMode(QLineEdit::Normal);
        m_repeatEye->setIcon(m_repeatEyeClosed);
    } else {
        m_repeat->setEchoMode(QLineEdit::Password);
        m_repeatEye->setIcon(m_repeatEyeOpen);
    }
    m_repeatShown = !m_repeatShown;
}

void NewUserDlg::slotGeneratePassword()
{
    static const QString upper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    static const QString lower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    static const QString digits = QStringLiteral("0123456789");
    static const QString specials = QStringLiteral("!@#$%^&*()_-+=[]{}\\|:;'\",.<>/?");
    static const QString pool = upper + lower + digits + specials;

    QString text;
    // Two capitals, a digit and a special character are drawn first, so the result meets each rule
    // of passwordStrength whatever the pool yields for the other eight places.
    text += upper.at(pick(upper.size()));
    text += upper.at(pick(upper.size()));
    text += digits.at(pick(digits.size()));
    text += specials.at(pick(specials.size()));
    while (text.size() < 12)
        text += pool.at(pick(pool.size()));
    // Fisher-Yates shuffle, without which the first four places would always hold the same kinds
    // of character. For 12 characters i runs from 11 down to 1 and j is drawn from 0 to i, so a
    // character may also stay where it is.
    for (int i = text.size() - 1; i > 0; --i) {
        const int j = pick(i + 1);
        const QChar c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
    // The first setText can bring up the mismatch message against an older repeat text; the second
    // one makes the fields equal and clears it within the same call.
    m_password->setText(text);
    m_repeat->setText(text);
    QApplication::clipboard()->setText(text);
    m_copiedPassword = text;
    // Closing the dialog does not stop the timer, so the password can be pasted elsewhere after
    // the account has been added.
    m_clipboardTimer->start(g_clipboardClearDelayMs);
    emit signalDisplayNotification(QStringLiteral("Password Copied."), false, 1000, QString());
}

void NewUserDlg::slotAccepted()
{
    // Copied before close(), because done() empties both password fields. The signal goes out with
    // the dialog already hidden, so whatever the owner shows in response does not appear behind
    // it.
    const QString name = m_userName->text(), password = m_password->text(), role = m_role->currentText();
    close();
    emit signalAddUser(name, password, role);
}

void NewUserDlg::slotEditUser()
{
    const QString name = m_userName->text(), password = m_password->text(), role = m_role->currentText();
    close();
    emit signalEditUser(m_userKey, name, password, role);
}

void NewUserDlg::slotDeleteUser()
{
    // The account that is logged in is refused before any question is asked, and the dialog stays
    // open.
    if (m_userKey == QString::fromStdString(LoginState.user_key)) {
        emit signalDisplayNotification(QStringLiteral("Current user cannot be deleted."), false, 3000, QString());
        return;
    }
    auto* blur = new QGraphicsBlurEffect(this);
    blur->setBlurRadius(3);
    // The dialog takes ownership of the effect and is blurred while the confirmation runs its own
    // event loop. Setting a null effect afterwards removes and deletes it, so blur must not be
    // used past that point.
    setGraphicsEffect(blur);
    wxFramelessDialog confirm(*IconRegistry::instance()->signDeletePixmap(), QStringLiteral("Delete User"),
                              QStringLiteral("This will permanently delete the selected user"), this, true, true,
                              true, nullptr);
    confirm.setObjectName(QStringLiteral("deleteConfirmation"));
    confirm.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(34,37,41);}"));
    confirm.setConfirmButtonText(QStringLiteral("Delete"));
    const int answer = confirm.exec();
    setGraphicsEffect(nullptr);
    // Any other answer returns to the form with its input intact.
    if (answer == 1) {
        close();
        emit signalDeleteUser(m_userKey);
    }
}

void NewUserDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NewUserDlg::showEvent(QShowEvent*)
{
    // Both buttons start disabled each time the dialog is shown, even if prepare has filled in
    // valid values; the first change to a field or the role makes onInputChanged decide again. An
    // unchanged account therefore cannot be submitted straight away.
    m_edit->setEnabled(false);
    m_add->setEnabled(false);
    const QString hint = m_editMode ? QStringLiteral("Leave empty to keep current password") : QString();
    m_password->setPlaceholderText(hint);
    m_repeat->setPlaceholderText(hint);
    // The form opens on its first field, not on the close cross.
    m_userName->setFocus(Qt::ActiveWindowFocusReason);
}

void NewUserDlg::done(int result)
{
    // Passwords do not stay in a hidden dialog between runs. The signals of
    // Add and Edit read the texts before the dialog closes.
    QDialog::done(result);
    // QDialog::done emits finished, so a slot connected directly to it still sees the passwords.
    // The user name and role are left in place; clearInputs resets those.
    m_password->clear();
    m_repeat->clear();
}

} // namespace oxel_train_gui
