#include "widgets/wxImageDialogs.h"

#include "widgets/InputDialogSupport.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"

namespace oxel_gui {

wxFramelessImageDialog::wxFramelessImageDialog(const QPixmap& picture, int pictureWidth,
                                               int pictureHeight, const QString& /*title*/,
                                               const QString& message, QWidget* parent,
                                               bool showClose, bool showCancel, bool showConfirm,
                                               QLayout* content)
    : QDialog(parent)
{
    loadInterFonts();

    setMinimumSize(431, 521);
    setMaximumSize(450, 600);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setStyleSheet(QStringLiteral("QDialog{background-color: #1A1D21;}"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(38, 38, 38, 38);

    m_closeButton = new wxImageButton(QSize(24, 24),
                                      QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                      QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"),
                                      QString(), QSize(36, 36));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_mainLayout->addWidget(m_closeButton, 0, Qt::AlignRight);
    m_mainLayout->addSpacing(30);

    m_picture = new wxImage(this, picture, pictureWidth, pictureHeight);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setFixedSize(pictureWidth, pictureHeight);
    m_mainLayout->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_mainLayout->addSpacing(40);

    m_messageLabel = new QLabel(message, this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setStyleSheet(QStringLiteral(
        "font-family:'Inter';font-style:normal;font-weight:400;font-size:18px;"
        "text-align:center;line-height:25px;color:#BDBDBD;"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    m_mainLayout->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    m_mainLayout->addSpacing(24);

    m_contentWidget = new QWidget(this);
    m_contentWidget->setObjectName(QStringLiteral("contentWidget"));
    m_mainLayout->addWidget(m_contentWidget);
    m_mainLayout->addSpacing(66);

    // Confirm is the default button, so Return confirms rather than cancels.
    m_confirmButton = new wxButtonGreen(QStringLiteral("Confirm"), this);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmButton->setDefault(true);
    m_confirmButton->hide();
    m_cancelButton = new wxButtonRed(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->hide();

    m_buttonRow = new QHBoxLayout();
    m_buttonRow->addStretch();
    m_buttonRow->addWidget(m_cancelButton);
    m_buttonRow->addSpacing(5);
    m_buttonRow->addWidget(m_confirmButton);
    m_buttonRow->addStretch();
    m_mainLayout->addLayout(m_buttonRow);

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirmButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_closeButton, &QToolButton::clicked, this, &wxFramelessImageDialog::skipDialog);

    m_cancelButton->setVisible(showCancel);
    m_confirmButton->setVisible(showConfirm);
    m_closeButton->setVisible(showClose);

    if (content)
        m_contentWidget->setLayout(content);

    connect(this, &QDialog::finished, this, [this](int) { emit signalRequestLockScreen(false); });
}

void wxFramelessImageDialog::open()
{
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    QDialog::open();
}

void wxFramelessImageDialog::skipDialog()
{
    done(-1);
}

void wxFramelessImageDialog::setConfirmButtonText(const QString& text)
{
    if (!text.isEmpty()) {
        m_confirmButton->setText(text);
        m_confirmButton->setVisible(true);
    } else {
        m_confirmButton->setVisible(false);
    }
    m_confirmButton->update();
}

void wxFramelessImageDialog::setContentLayout(QLayout* layout)
{
    if (!layout || m_contentWidget->layout())
        return;
    m_contentWidget->setLayout(layout);
    m_contentWidget->update();
}

// ---------------------------------------------------------------------------

wxDialogImageInput::wxDialogImageInput(QWidget* parent, const QPixmap& picture, int pictureWidth,
                                       int pictureHeight)
    : wxFramelessImageDialog(picture, pictureWidth, pictureHeight, QStringLiteral("Input"),
                             QStringLiteral("Enter text here"), parent, true, true, true, nullptr)
{
    m_contentLayout = new QVBoxLayout();
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setFixedSize(384, 48);
    m_lineEdit->setTextMargins(16, 12, 16, 12);
    m_lineEdit->setStyleSheet(QStringLiteral(
        "color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;"
        "line-height:18px;width:384px;height:48px;background:#222529;border-radius:4px;"));
    m_lineEdit->setContextMenuPolicy(Qt::PreventContextMenu);
    m_contentLayout->addWidget(m_lineEdit);

    setConfirmButtonText(QStringLiteral("Rename"));
    setContentLayout(m_contentLayout);
}

int wxDialogImageInput::run(const QString& message, const QString& initialText)
{
    m_messageLabel->setText(message);
    return execLineInput(this, m_lineEdit, initialText, m_text);
}

void wxDialogImageInput::keyPressEvent(QKeyEvent* event)
{
    if (!handleLineInputKey(this, m_lineEdit, event, m_text))
        QDialog::keyPressEvent(event);
}

void wxDialogImageInput::slotTextValueAccepted()
{
    m_text = m_lineEdit->text().trimmed();
    accept();
}

} // namespace oxel_gui
