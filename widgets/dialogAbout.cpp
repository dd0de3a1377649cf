/*
 * Builds two frameless dialogs of fixed size that share a style sheet and a close button helper.
 * The first is a confirmation prompt: its constructor lays out empty labels and the buttons, then
 * run() requests the lock screen by signal, fills in the texts and blocks in exec() until the
 * dialog ends, when the finished signal withdraws the request. The second is an information page
 * filled in its constructor, whose web address and legal notice can be replaced through
 * environment variables.
 */
#include "widgets/dialogAbout.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVariant>
#include <QVBoxLayout>

#include "core/Fonts.h"
#include "core/Version.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"

namespace oxel_train_gui {

namespace {

const char* const kDialogSheet = "QDialog{background-color: rgb(26,29,33);}";
const char* const kDefaultWebAddress = "https://www.quantiva.ai";
const char* const kDefaultLegalNotice = "\u00a9 Quantiva. All rights reserved.";

QString fromEnvironment(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// Created without a parent: the caller has to add it to a layout, which gives it to the dialog.
oxel_gui::wxImageButton* makeCloseButton()
{
    auto* button = new oxel_gui::wxImageButton(
        QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
        QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(36, 36));
    button->setFixedSize(24, 24);
    button->setObjectName(QStringLiteral("closeButton"));
    return button;
}

// Has no parent until it is added to the dialog's layout. Both char arguments are read as Latin-1,
// so keep them to plain ASCII.
QLabel* styledLabel(const QString& text, const char* sheet, const char* name)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString::fromLatin1(sheet));
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

QString aboutWebAddress()
{
    return fromEnvironment("OXEL_ABOUT_URL", kDefaultWebAddress);
}

QString aboutLegalNotice()
{
    return fromEnvironment("OXEL_ABOUT_NOTICE", kDefaultLegalNotice);
}

// The scheme is compared in lower case and a host is required. A local file address fails on its
// scheme, and so does a bare host name, which QUrl parses as a relative path without a scheme.
bool isBrowsableUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

// ---------------------------------------------------------------------------

dialogAboutTasks::dialogAboutTasks(QWidget* parent) : QDialog(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    setFixedSize(432, 520);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(QString::fromLatin1(kDialogSheet));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(38, 38, 38, 38);

    auto* closeButton = makeCloseButton();
    // Makes exec() return -1, which callers can tell from the 1 of Confirm and the 0 of Cancel.
    connect(closeButton, &QAbstractButton::clicked, this, [this] { done(-1); });
    m_layout->addWidget(closeButton, 0, Qt::AlignRight);
    m_layout->addSpacing(30);

    // Starts with an empty pixmap; run() puts a picture in when it is given one.
    m_icon = new oxel_gui::wxImage(this, QPixmap(), 64, 64);
    m_icon->setFixedSize(64, 64);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_layout->addWidget(m_icon, 0, Qt::AlignCenter);
    m_layout->addSpacing(30);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // A dynamic property, not a colour value: style sheet rules can select on its text.
    m_titleLabel->setProperty("color", QStringLiteral("white-tasks"));
    QFont titleFont = fonts->interFontFamily(57, 21);
    titleFont.setStyleStrategy(QFont::PreferAntialias);
    m_titleLabel->setFont(titleFont);
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignCenter);
    m_layout->addSpacing(12);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setProperty("color", QStringLiteral("gray-tasks"));
    m_messageLabel->setWordWrap(true);
    // The margins leave 432 - 2 * 38 = 356 pixels of width, so 352 fits.
    m_messageLabel->setFixedSize(352, 25);
    m_layout->addWidget(m_messageLabel, 0, Qt::AlignCenter);
    m_layout->addSpacing(30);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_countLabel->setAlignment(Qt::AlignCenter);
    m_countLabel->setProperty("color", QStringLiteral("gray-small"));
    m_countLabel->setWordWrap(true);
    m_countLabel->setFixedSize(352, 25);
    m_layout->addWidget(m_countLabel);
    m_layout->addSpacing(10);
    // Takes up the spare height, which pushes the buttons to the bottom edge.
    m_layout->addStretch();

    m_confirmButton = new oxel_gui::wxButtonGreen(QStringLiteral("Confirm"), this);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_cancelButton = new oxel_gui::wxButtonRed(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addSpacing(5);
    buttons->addWidget(m_confirmButton);
    buttons->addStretch();
    m_layout->addLayout(buttons);

    connect(m_confirmButton, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    // The three buttons and Escape all end in done(), which emits finished, so the lock screen
    // requested by run() is withdrawn whichever way the user leaves.
    connect(this, &QDialog::finished, this, [this](int) { emit signalRequestLockScreen(false); });
}

int dialogAboutTasks::run(const QString& title, const QString& message, const QString& confirmText,
                          const QString& cancelText, int activeTaskCount, const QPixmap* icon)
{
    emit signalRequestLockScreen(true);
    // Delivers pending events now, so that repaints queued by the signal's receivers happen before
    // the dialog opens. Other waiting events are handled here as well, before the texts below are
    // set.
    QCoreApplication::processEvents();

    // Without a usable picture the icon stays as it is, which on a second run is the one from the
    // run before. The scaling ignores proportions: 128 x 64 becomes 64 x 64.
    if (icon && !icon->isNull())
        m_icon->setPixmap(icon->scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    m_titleLabel->setText(title);
    m_messageLabel->setText(message);
    m_countLabel->setText(QStringLiteral("Number of Active Tasks: ") + QString::number(activeTaskCount));

    // An empty text hides its button, so the prompt can serve as a notice with one button.
    // Visibility is set on every run, which brings back a button hidden by an earlier one.
    m_confirmButton->setVisible(!confirmText.isEmpty());
    if (!confirmText.isEmpty())
        m_confirmButton->setText(confirmText);
    m_cancelButton->setVisible(!cancelText.isEmpty());
    if (!cancelText.isEmpty())
        m_cancelButton->setText(cancelText);

    update();
    return exec();
}

// ---------------------------------------------------------------------------

dialogAbout::dialogAbout(QWidget* parent) : QDialog(parent)
{
    // Called for its effect alone: the label sheets below refer to the font family 'Inter' by
    // name.
    loadInterFonts();
    setFixedSize(448, 517);
    setStyleSheet(QString::fromLatin1(kDialogSheet));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(8);

    auto* closeRow = new QHBoxLayout();
    closeRow->addStretch();
    auto* closeButton = makeCloseButton();
    // Closing a visible QDialog rejects it, so exec() would return 0 here, not the -1 of the other
    // dialog's close button.
    connect(closeButton, &QAbstractButton::clicked, this, &QWidget::close);
    closeRow->addWidget(closeButton);
    layout->addLayout(closeRow);
    layout->addSpacing(80);

    auto* logoRow = new QHBoxLayout();
    auto* logo = new oxel_gui::wxImage(
        this, QPixmap(QStringLiteral(":/Icons/Assets/Icons/Quantiva_Logo_Full.svg")), 211, 30);
    logo->setFixedSize(211, 30);
    logo->setObjectName(QStringLiteral("logo"));
    logoRow->addWidget(logo);
    layout->addLayout(logoRow);
    layout->addSpacing(20);

    layout->addWidget(styledLabel(QStringLiteral("OxelUI Desktop Application"),
                                  "color: white; font: 12pt 'Inter'; font-weight: 500;", "nameLabel"));
    layout->addWidget(styledLabel(QStringLiteral("Version ") + QString::fromStdString(g_versionText),
                                  "color: white; font: 11pt 'Inter'; font-weight: 300;",
                                  "versionLabel"));
    // Empty until setLinkText() is called, which is why this label is kept in a member.
    m_linkLabel = styledLabel(QString(), "color: grey; font: 10pt 'Inter'; font-weight: 250;",
                              "linkLabel");
    m_linkLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_linkLabel);
    layout->addStretch();
    // A label with a single space keeps one line of text height free above the notice.
    layout->addWidget(styledLabel(QStringLiteral(" "),
                                  "color: rgb(190,190,190); font: 9pt 'Inter'; font-weight: 500;",
                                  "blankLabel"));
    QLabel* notice = styledLabel(aboutLegalNotice(),
                                 "color: rgb(142,142,142); font: 9pt 'Inter'; font-weight: 400;",
                                 "noticeLabel");
    // The notice may come from the environment; as plain text, anything in it that looks like
    // markup is shown as typed.
    notice->setTextFormat(Qt::PlainText);
    layout->addWidget(notice);

    const QString address = aboutWebAddress();
    auto* webButton = new oxel_gui::wxTextButton(this, address, Qt::AlignCenter,
                                                 QStringLiteral("rgb(255,255,255)"));
    webButton->setObjectName(QStringLiteral("webButton"));
    // The address is captured by value, as the local variable is gone by the time of a click.
    connect(webButton, &QAbstractButton::clicked, this, [address] {
        // The address may come from the environment: only web pages go to
        // the browser, never local files or other handlers.
        const QUrl url(address);
        if (isBrowsableUrl(url))
            QDesktopServices::openUrl(url);
    });
    layout->addWidget(webButton);
}

// Changes the shown text only; the web button keeps the address it was built with.
void dialogAbout::setLinkText(const QString& text)
{
    m_linkLabel->setText(text);
}

} // namespace oxel_train_gui
