/*
 * Shows a frameless form for SFTP credentials and decides which of its two buttons may be used.
 * The fields are compared with the last saved texts: equal texts enable Check, a difference
 * enables Save. The dialog itself neither connects nor writes; it emits checkClicked and
 * saveClicked, and the free functions at the end fill it from g_settings, store its fields there
 * and attach the connection check. Its layout is fitted in the constructor and again at each show.
 * Closing deletes the dialog, so callers must not keep a plain pointer to it.
 */
#include "widgets/wxSFTPCredentialsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/Settings.h"
#include "widgets/DialogPlacement.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"

namespace oxel_gui {

namespace {

// The height the form aims at; fitToText goes below it in a small window and above it only when
// the rows need more.
constexpr int kHeight = 741;

const char* const kFieldLabelSheet =
    "width:116px;height:18px;font-family:'Inter';font-style:normal;font-weight:500;"
    "font-size:15px;line-height:18px;color:#E0E0E0;";
const char* const kFieldSheet =
    "color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;"
    "line-height:18px;width:384px;height:48px;background:#222529;border-radius:4px;";

QLabel* fieldLabel(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QString::fromLatin1(kFieldLabelSheet));
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* field(const QString& placeholder, const char* name)
{
    auto* edit = new QLineEdit();
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(QString::fromLatin1(kFieldSheet));
    // The 12 px above and below count towards the size hint, which is why fitHeight may have to
    // exceed the height asked for.
    edit->setTextMargins(16, 12, 16, 12);
    // Unlike NoContextMenu, this does not pass the right click on to the parent.
    edit->setContextMenuPolicy(Qt::PreventContextMenu);
    return edit;
}

// The given height where the field's font fits in it with the text margins,
// else the height the text needs: a clipped line shows password dots as
// dashes and cuts a path at mid-height.
void fitHeight(QLineEdit* edit, int height)
{
    // The style sheet's font must be applied first, or the size hint would measure the default
    // one.
    edit->ensurePolished();
    edit->setFixedHeight(std::max(height, edit->sizeHint().height()));
}

// The status line at least as high as its text, in the sheet it has now.
void fitStatusHeight(QLabel* label, int height)
{
    // A separate label with sample text is measured because the real one is usually empty.
    QLabel probe(QStringLiteral("Xg"));
    probe.setStyleSheet(label->styleSheet());
    probe.ensurePolished();
    // The present height counts as well, so the line never gets lower when a later sheet has less
    // padding.
    label->setFixedHeight(std::max({height, probe.sizeHint().height(), label->height()}));
}

} // namespace

wxSFTPCredentialsDialog::wxSFTPCredentialsDialog(QWidget* parent) : QDialog(parent)
{
    setFixedSize(432, kHeight);
    // Any pointer held across closing needs a guard, as in connectSftpConnectionCheck.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    const QString background = QStringLiteral("background: #1A1D21;");
    setStyleSheet(background);
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("container"));
    m_container->setStyleSheet(background);
    m_outerLayout = new QVBoxLayout(this);
    m_outerLayout->addWidget(m_container);
    m_innerLayout = new QVBoxLayout(m_container);

    m_closeButton = new wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                      QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"),
                                      QString(), QSize(36, 36));
    m_closeButton->setFixedSize(24, 24);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_innerLayout->addWidget(m_closeButton, 0, Qt::AlignRight);
    // The spacings added straight to this layout are the ones fitToText may shrink; the spacing
    // inside the button row is not among them.
    m_innerLayout->addSpacing(30);

    m_picture = new wxImage(m_container, QPixmap(QStringLiteral(":/Icons/Assets/Icons/Dialogs/ftp.svg")),
                            88, 88);
    m_picture->setFixedSize(88, 88);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_innerLayout->addWidget(m_picture, 0, Qt::AlignCenter);
    m_innerLayout->addSpacing(40);

    m_titleLabel = new QLabel(QStringLiteral("SFTP Credentials"));
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setStyleSheet(QStringLiteral(
        "font-family:'Inter';font-style:normal;font-weight:600;font-size:35px;line-height:45px;"
        "color:#FFFFFF;"));
    m_innerLayout->addWidget(m_titleLabel, 0, Qt::AlignCenter);
    m_innerLayout->addSpacing(12);

    m_subtitleLabel = new QLabel(QStringLiteral("Pleas enter valid SFTP credentials"));
    m_subtitleLabel->setObjectName(QStringLiteral("subtitleLabel"));
    m_subtitleLabel->setStyleSheet(QStringLiteral(
        "font-family:'Inter';font-style:normal;font-weight:400;font-size:18px;text-align:center;"
        "line-height:25px;color:#BDBDBD;"));
    m_innerLayout->addWidget(m_subtitleLabel, 0, Qt::AlignCenter);
    m_innerLayout->addSpacing(52);

    m_usernameLabel = fieldLabel(QStringLiteral("SFTP Username"), "usernameLabel");
    m_usernameField = field(QStringLiteral("SFTP Username"), "usernameField");
    m_usernameField->setFixedSize(384, 48);
    m_passwordLabel = fieldLabel(QStringLiteral("SFTP Password"), "passwordLabel");
    m_passwordField = field(QStringLiteral("SFTP Password"), "passwordField");
    m_passwordField->setFixedWidth(384);
    m_passwordField->setFixedHeight(40);
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_targetPathLabel = fieldLabel(QStringLiteral("SFTP Target Path"), "targetPathLabel");
    m_targetPathField = field(QStringLiteral("SFTP Target Path"), "targetPathField");
    m_targetPathField->setFixedWidth(384);
    m_targetPathField->setFixedHeight(40);

    m_innerLayout->addWidget(m_usernameLabel);
    m_innerLayout->addWidget(m_usernameField);
    m_innerLayout->addSpacing(15);
    m_innerLayout->addWidget(m_passwordLabel);
    m_innerLayout->addWidget(m_passwordField);
    m_innerLayout->addSpacing(15);
    m_innerLayout->addWidget(m_targetPathLabel);
    m_innerLayout->addWidget(m_targetPathField);
    m_innerLayout->addSpacing(50);

    m_checkButton = new wxButtonRed(QStringLiteral("Check"), m_container);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_saveButton = new wxButtonGreen(QStringLiteral("Save"), m_container);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // All fields and saved texts are still empty and so equal, the state in which
    // lastUserInputDetector disables Save too.
    m_saveButton->setEnabled(false);
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton{background: #43BD43; border-radius: 4px; color: #101317;} "
        "QPushButton::disabled{background: #222529; border-radius: 4px; color: #101317;}"));
    m_buttonRow = new QHBoxLayout();
    m_buttonRow->addStretch();
    m_buttonRow->addWidget(m_checkButton);
    m_buttonRow->addSpacing(5);
    m_buttonRow->addWidget(m_saveButton);
    m_buttonRow->addStretch();
    m_innerLayout->addLayout(m_buttonRow);

    m_statusLabel = new QLabel(m_container);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // Messages appear literally, even if they contain something that looks like markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#ef4040; font-family:'Inter'; font-size:14px; "
        "font-weight:400; padding: 5px;"));
    // Needed before fitToText: fitStatusHeight counts the label's current height, which would
    // otherwise be a new widget's default.
    m_statusLabel->setFixedHeight(15);
    m_innerLayout->addWidget(m_statusLabel);
    // Has to follow the last addition to the layout, because the first run records the gaps and
    // later runs reuse that record.
    fitToText();

    m_statusTimer.setSingleShot(true);
    m_statusTimer.setInterval(2000);
    connect(&m_statusTimer, &QTimer::timeout, this, &wxSFTPCredentialsDialog::resetErrorMessage);

    connect(m_checkButton, &QAbstractButton::clicked, this, &wxSFTPCredentialsDialog::checkClicked);
    connect(m_saveButton, &QAbstractButton::clicked, this, &wxSFTPCredentialsDialog::save);
    // There is no title bar to close by, hence this button; done() also triggers the deletion set
    // by WA_DeleteOnClose.
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });

    // textChanged, unlike textEdited, also fires for setText, so filling the form from code
    // updates the buttons too.
    for (QLineEdit* edit : {m_usernameField, m_passwordField, m_targetPathField})
        connect(edit, &QLineEdit::textChanged, this, &wxSFTPCredentialsDialog::lastUserInputDetector);
}

void wxSFTPCredentialsDialog::fitToText()
{
    fitHeight(m_usernameField, 48);
    fitHeight(m_passwordField, 40);
    fitHeight(m_targetPathField, 40);
    fitStatusHeight(m_statusLabel, 15);
    // Taller fields must not squeeze the rest of the form, nor push the
    // dialog past 741 px, nor past the room its window leaves below the
    // title bar (1366 x 768): the gaps between the rows give way first.
    if (m_gaps.empty())
        for (int i = 0; i < m_innerLayout->count(); ++i)
            if (QSpacerItem* gap = m_innerLayout->itemAt(i)->spacerItem())
                m_gaps.push_back({gap, gap->sizeHint().height()});
    // An empty rectangle means no limit from the window, and the full 741 px apply.
    const QRect room = dialogRoom(this);
    const int most = room.isEmpty() ? kHeight : std::min(kHeight, room.height());
    const QMargins outer = m_outerLayout->contentsMargins();
    // The layout caches its sizes; without invalidate() the changed spacers would not show in the
    // new total.
    const auto needed = [&] {
        m_innerLayout->invalidate();
        return m_innerLayout->totalMinimumSize().height() + outer.top() + outer.bottom();
    };
    // Each run starts from the style's spacing and the recorded gaps, not from what the previous
    // run cut, so the form can open up again when there is more room.
    m_innerLayout->setSpacing(-1);
    int total = 0;
    for (const Gap& gap : m_gaps) {
        gap.item->changeSize(0, gap.height, QSizePolicy::Minimum, QSizePolicy::Fixed);
        total += gap.height;
    }
    int excess = needed() - most;
    if (excess > 0 && total > 0) {
        // Each gap gives way by its share.
        const int cut = std::min(excess, total);
        // The share is rounded up so that the cuts add up to at least the excess. The gaps total
        // 214 px; with an excess of 100 the 30 px gap loses (3000 + 213) / 214 = 15 and the 52 px
        // gap loses 25. When everything must go, each gap ends at exactly 0.
        for (const Gap& gap : m_gaps)
            gap.item->changeSize(0, gap.height - (cut * gap.height + total - 1) / total, QSizePolicy::Minimum,
                                 QSizePolicy::Fixed);
        // Measured again, since the gaps alone may not have been enough.
        excess = needed() - most;
    }
    if (excess > 0) {
        // The layout's spacing lies between its widgets and rows only.
        int shown = 0;
        // Spacers report themselves as empty, so only widgets and the button row are counted.
        for (int i = 0; i < m_innerLayout->count(); ++i)
            shown += m_innerLayout->itemAt(i)->isEmpty() ? 0 : 1;
        // Twelve entries have 11 spaces between them; an excess of 15 then takes (15 + 10) / 11 =
        // 2 px from each. The minimum of 1 avoids a division by zero.
        const int gaps = std::max(1, shown - 1);
        m_innerLayout->setSpacing(std::max(0, m_innerLayout->spacing() - (excess + gaps - 1) / gaps));
    }
    // If the rows still need more than the room allows, their need wins and nothing is clipped.
    setFixedSize(432, std::max(most, needed()));
}

void wxSFTPCredentialsDialog::showEvent(QShowEvent* event)
{
    // Fonts and the window's room can differ from those at construction, so the form is fitted
    // again here. Centring comes last because it needs the final size.
    ensurePolished();
    fitToText();
    QDialog::showEvent(event);
    centreInDialogRoom(this);
}

QString wxSFTPCredentialsDialog::username() const
{
    return m_usernameField->text();
}

QString wxSFTPCredentialsDialog::password() const
{
    return m_passwordField->text();
}

QString wxSFTPCredentialsDialog::targetPath() const
{
    return m_targetPathField->text();
}

void wxSFTPCredentialsDialog::setUsername(const QString& value)
{
    // An empty value is ignored, so this cannot clear the field; the other two setters do the
    // same.
    if (value.isEmpty())
        return;
    // The saved text goes first: setText runs lastUserInputDetector at once, which would otherwise
    // see a difference and enable Save.
    m_savedUsername = value;
    m_usernameField->setText(value);
}

void wxSFTPCredentialsDialog::setPassword(const QString& value)
{
    if (value.isEmpty())
        return;
    m_savedPassword = value;
    m_passwordField->setText(value);
}

void wxSFTPCredentialsDialog::setTargetPath(const QString& value)
{
    if (value.isEmpty())
        return;
    m_savedTargetPath = value;
    m_targetPathField->setText(value);
}

void wxSFTPCredentialsDialog::showStatusMessage(const QString& text, bool success)
{
    // Replaces the constructor's whole sheet, font size and padding included, so the height has to
    // be fitted again.
    m_statusLabel->setStyleSheet(success ? QStringLiteral("color:#8fce00;")
                                         : QStringLiteral("color:#ef4040;"));
    fitStatusHeight(m_statusLabel, 15);
    m_statusLabel->setText(text);
    // Starting a running timer restarts it, so a second message also gets its full 2 s.
    m_statusTimer.start();
}

void wxSFTPCredentialsDialog::lastUserInputDetector(const QString&)
{
    // Typing a change and then undoing it counts as unchanged, because texts are compared and not
    // keystrokes.
    const bool changed = m_usernameField->text() != m_savedUsername
                         || m_passwordField->text() != m_savedPassword
                         || m_targetPathField->text() != m_savedTargetPath;
    m_saveButton->setEnabled(changed);
    // Exactly one of the two buttons is enabled after this, so edited credentials must be saved
    // before they can be checked.
    m_checkButton->setEnabled(!m_saveButton->isEnabled());
}

void wxSFTPCredentialsDialog::resetErrorMessage()
{
    m_statusLabel->setText(QString());
}

void wxSFTPCredentialsDialog::save()
{
    m_savedUsername = m_usernameField->text();
    m_savedPassword = m_passwordField->text();
    m_savedTargetPath = m_targetPathField->text();
    // Called by hand, as no text changed and no signal would do it; Save goes off and Check comes
    // on before receivers run.
    lastUserInputDetector(QString());
    emit saveClicked(true);
}

// ---------------------------------------------------------------------------

void fillSftpCredentialsFromSettings(wxSFTPCredentialsDialog* dialog)
{
    // A setting that is empty leaves its field as it was, because the setters skip empty values.
    dialog->setUsername(QString::fromStdString(g_settings.sftp_username));
    dialog->setPassword(QString::fromStdString(g_settings.sftp_password));
    dialog->setTargetPath(QString::fromStdString(g_settings.sftp_target_path));
}

bool saveSftpCredentialsToSettings(const wxSFTPCredentialsDialog* dialog)
{
    // Works on a copy of all settings, so the other entries are written back unchanged. Unlike the
    // setters, this stores empty fields too.
    AppSettings updated = g_settings;
    updated.sftp_username = dialog->username().toStdString();
    updated.sftp_password = dialog->password().toStdString();
    updated.sftp_target_path = dialog->targetPath().toStdString();
    // g_settings is replaced only after a successful write; on failure the program goes on with
    // the old values and the caller gets false.
    if (!writeSettings(updated))
        return false;
    g_settings = updated;
    return true;
}

void connectSftpConnectionCheck(wxSFTPCredentialsDialog* dialog, SftpConnectionCheck check)
{
    // With the dialog as context, the connection ends when it is deleted. Call this once per
    // dialog, as a second call would run a second check on each click.
    QObject::connect(dialog, &wxSFTPCredentialsDialog::checkClicked, dialog, [dialog, check](bool) {
        // The answer may come after the dialog was closed and deleted; the guard is null then and
        // the result is dropped. The callback must run on the GUI thread, since it touches
        // widgets.
        QPointer<wxSFTPCredentialsDialog> guard(dialog);
        check(dialog->username(), dialog->password(), dialog->targetPath(), [guard](bool ok) {
            if (!guard)
                return;
            if (ok)
                guard->showStatusMessage(QStringLiteral("Connection to server OK!"), true);
            else
                guard->showStatusMessage(QStringLiteral("Can't connect to the server!"), false);
        });
    });
}

} // namespace oxel_gui
