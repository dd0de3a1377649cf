/*
 * Builds a frameless dialog as one column (close cross, picture, message, content area, button
 * row) and derives from it a prompt with a single text field. The base constructor lays out the
 * column, and the derived one then fills the content area left empty. run() sets the message and
 * opens the prompt; key presses that reach the dialog are offered to handleLineInputKey first, and
 * the entered text ends in m_text, which text() returns.
 */
#include "widgets/wxImageDialogs.h"

#include "widgets/InputDialogSupport.h"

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
    : wxLockingDialog(parent)
{
    loadInterFonts();

    // The window can vary by only 19 px in width and 79 px in height, whatever the picture size or
    // message length.
    setMinimumSize(431, 521);
    setMaximumSize(450, 600);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setStyleSheet(QStringLiteral("QDialog{background-color: #1A1D21;}"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(38, 38, 38, 38);

    // Created without a parent; adding it to m_mainLayout makes the dialog its owner. The empty
    // path means there is no disabled image.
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

    m_buttonRow = createButtonRow();
    m_mainLayout->addLayout(m_buttonRow);

    connect(m_closeButton, &QToolButton::clicked, this, &wxFramelessImageDialog::skipDialog);

    // A button hidden explicitly here stays hidden when the dialog is shown. A hidden cross gives
    // up its row, but the 30 px spacing under it stays, being a layout item of its own.
    m_cancelButton->setVisible(showCancel);
    m_confirmButton->setVisible(showConfirm);
    m_closeButton->setVisible(showClose);

    // A QWidget refuses a second layout while it has one, so a subclass that brings its own passes
    // null here and sets it later.
    if (content)
        m_contentWidget->setLayout(content);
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
    // No cut and paste menu on a right click; the keyboard shortcuts still work.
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
    // A true result means the key is dealt with. Passing it on as well could let the inherited
    // Enter and Escape handling act on the same key.
    if (!handleLineInputKey(this, m_lineEdit, event, m_text))
        wxFramelessImageDialog::keyPressEvent(event);
}

void wxDialogImageInput::slotTextValueAccepted()
{
    // Stored before accept(), which ends the modal loop and lets the caller read text(). Only
    // outer blanks go: " my host " is kept as "my host".
    m_text = m_lineEdit->text().trimmed();
    accept();
}

} // namespace oxel_gui
