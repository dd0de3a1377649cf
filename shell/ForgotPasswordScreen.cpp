/*
 * Draws a page with two states, request and sent, told apart by m_sent. Both states use the same
 * widgets: the constructor builds them all, and the slots change texts and show or hide widgets to
 * switch. The main button moves the page from request to sent and, once there, resets it and
 * signals the way back to the login page. Each way out of the sent state goes through resetForm().
 */
#include "shell/ForgotPasswordScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxLineEdit.h"

namespace oxel_train_gui {

namespace {
// These texts are read with fromLatin1(), so a character outside Latin-1 would come out garbled.
// The request pair is used by both the constructor and resetForm(), which keeps a reset page the
// same as a new one.
const char* const kRequestTitle = "Forgot Password";
const char* const kRequestSubtitle = "Please enter your email or username to send request.";
const char* const kSentTitle = "Forgot Pasword Request Sent";
const char* const kSentSubtitle =
    "Your request has been sent to your admin. Your admin \nwill be in touch with you. Please check your e-mail.";
} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent, const BottomBarMaker& bottomBar) : QWidget(parent)
{
    setObjectName(QStringLiteral("forgotPasswordScreen"));
    // The image stays null if it cannot be loaded; paintEvent() then leaves the plain fill.
    m_background = QImage(QStringLiteral(":/Main/Assets/Development/LoginBackground.svg"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_title = new QLabel(QString::fromLatin1(kRequestTitle), this);
    m_title->setObjectName(QStringLiteral("forgotTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("background-color:transparent; color:white; font-family:'Inter'; "
                                          "font-style: normal; font-size:32px; font-weight:500; line-height: 44px"));
    m_title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    m_subtitle = new QLabel(QString::fromLatin1(kRequestSubtitle), this);
    m_subtitle->setObjectName(QStringLiteral("forgotSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:rgb(115,115,115); font-family:'Inter'; font-size:14px; font-weight:500;"));
    m_subtitle->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("forgotErrorBox"));
    m_errorBox->setFixedWidth(472);
    m_errorBox->setStyleSheet(QStringLiteral("background-color:#392629;"));
    auto* errorLayout = new QHBoxLayout(m_errorBox);
    auto* icon = new oxel_gui::wxImage(m_errorBox, *IconRegistry::instance()->alertTrianglePixmap(), 21, 21);
    icon->setFixedSize(21, 21);
    errorLayout->addWidget(icon);
    errorLayout->addSpacing(10);
    m_errorLabel = new QLabel(QStringLiteral("Credentials can not be empty."), m_errorBox);
    m_errorLabel->setObjectName(QStringLiteral("forgotErrorLabel"));
    m_errorLabel->setFixedSize(472, 21);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#FF6B6B; font-family:'Inter'; font-size:14px; font-weight:400;"));
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addStretch();
    // A hidden widget takes no room in the layout, so the form closes up until the error is shown.
    m_errorBox->hide();

    m_input = new oxel_gui::wxLineEdit(QString(), this);
    m_input->setObjectName(QStringLiteral("forgotInput"));
    m_input->setFixedSize(472, 48);
    m_input->setPlaceholderText(QStringLiteral("Email or Username"));
    m_input->setStyleSheet(QStringLiteral("color: white; background-color: rgba(255,255,255,22); font-family:'Inter'; "
                                          "font-size:16px; font-weight:500; border:none; border-radius: 4px;"));
    m_input->setTextMargins(14, 4, 14, 4);

    m_mainButton = new oxel_gui::wxButtonGreen(QStringLiteral("Send Request"), this);
    m_mainButton->setObjectName(QStringLiteral("forgotMainButton"));
    m_mainButton->setFixedSize(472, 48);
    m_mainButton->setStyleSheet(QStringLiteral("font-family:'Inter';"));

    m_resendButton = new oxel_gui::wxTextButton(this, QStringLiteral("Resend Request"), Qt::AlignCenter,
                                                QStringLiteral("rgb(255,255,255)"));
    m_resendButton->setObjectName(QStringLiteral("resendButton"));
    m_resendButton->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#BDBDBD; font-family:'Inter'; font-style: normal; font-size:15px; "
        "font-weight:600; line-height: 18px"));
    m_resendButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_resendButton->hide();

    m_bottomBar = makeBottomBar(bottomBar, this);

    // The form needs no parent here: it gets one when row and screen take it in below. The three
    // stretches share the spare height above the title, between the two buttons and under the
    // resend button.
    auto* form = new QVBoxLayout();
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(15);
    form->addStretch();
    form->addWidget(m_title);
    form->addWidget(m_subtitle);
    form->addSpacing(20);
    form->addWidget(m_errorBox);
    form->addWidget(m_input);
    form->addSpacing(16);
    form->addWidget(m_mainButton);
    form->addStretch();
    form->addWidget(m_resendButton);
    form->addStretch();

    // Equal stretches on both sides keep the form centred across the page, and those in the screen
    // layout push the bottom bar to the lower edge.
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addLayout(form);
    row->addStretch();

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addStretch();
    screen->addLayout(row);
    screen->addStretch();
    screen->addWidget(m_bottomBar);

    connect(m_mainButton, &QAbstractButton::clicked, this, &ForgotPasswordScreen::slotButtonForgotClicked);
    connect(m_resendButton, &QAbstractButton::clicked, this, &ForgotPasswordScreen::slotButtonResendRequest);

    // Leaves the top 76 pixels of the parent free: in a parent 800 high the page is 724 high and
    // ends at the lower edge. This is done once, so a later resize of the parent has to be
    // followed from outside.
    if (parent) {
        resize(parent->width(), parent->height() - 76);
        move(0, 76);
    }
}

void ForgotPasswordScreen::slotButtonForgotClicked()
{
    // Hidden before any check, so an old error does not outlast a new attempt.
    m_errorBox->hide();
    if (m_sent) {
        // The reset comes before the signal, so listeners find the page back in its request state
        // with an empty field.
        resetForm();
        emit signalBackToLoginPage();
        return;
    }
    // Only blank input is turned down: "  " trims to nothing and shows the error, while "a"
    // passes. The form of an e-mail address is not checked.
    if (m_input->text().trimmed().isEmpty()) {
        m_errorBox->show();
        return;
    }
    m_title->setText(QString::fromLatin1(kSentTitle));
    m_subtitle->setText(QString::fromLatin1(kSentSubtitle));
    // The sent text has a line break of its own; wrapping lets its lines break further where the
    // label is narrow. resetForm() turns wrapping off again.
    m_subtitle->setWordWrap(true);
    m_mainButton->setText(QStringLiteral("Back to Login"));
    m_resendButton->show();
    m_input->hide();
    m_sent = true;
}

void ForgotPasswordScreen::slotButtonResendRequest()
{
    // Leads back to the request page with an empty field, so the user has to enter the name again.
    resetForm();
}

void ForgotPasswordScreen::TokenCompleted(Http::DtoToken)
{
}

// Undoes each change made on entering the sent state and also clears the input. The error box is
// not touched; the click that led to the sent state has already hidden it.
void ForgotPasswordScreen::resetForm()
{
    m_title->setText(QString::fromLatin1(kRequestTitle));
    m_subtitle->setText(QString::fromLatin1(kRequestSubtitle));
    m_subtitle->setWordWrap(false);
    m_mainButton->setText(QStringLiteral("Send Request"));
    m_resendButton->hide();
    m_input->show();
    m_input->clear();
    m_sent = false;
}

void ForgotPasswordScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The fill comes first because the image is drawn unscaled and may not cover the page. The
    // image starts 40 pixels above the top edge, so its first 40 rows are cut off.
    painter.fillRect(rect(), QColor(34, 37, 42));
    if (!m_background.isNull())
        painter.drawImage(QPoint(0, -40), m_background);
}

} // namespace oxel_train_gui
