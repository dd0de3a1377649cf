/*
 * Builds two frameless pop-ups, one offering a look at a freshly generated dataset and one showing
 * why a server task failed. buildFrame makes the part they share and hands back the layout, so
 * that each constructor can add its own buttons below. Every button closes its dialog; only Check
 * Dataset also emits a signal, and that signal is how a caller learns of the choice.
 */
#include "genai/GenAIDialogs.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxInformationDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace oxel_gui {

namespace {

const QString kFailedFirstLine = QStringLiteral("GenAI operation failed. \n");

// The frame both dialogs share, down to the spacing above the buttons.
QVBoxLayout* buildFrame(QDialog* dialog, int height, const QPixmap* icon, const QString& title, QLabel** titleLabel,
                        QLabel** messageLabel, wxImageButton** closeButton)
{
    // The fonts are loaded first, because the style sheets below ask for the Inter family by name.
    loadInterFonts();
    // Without a window frame there is no title bar to close the dialog by, so the close button
    // below takes that role.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setStyleSheet(QStringLiteral("QDialog{background-color: #1A1D21;}"));
    dialog->setFixedWidth(432);
    dialog->setFixedHeight(height);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(40, 30, 40, 30);
    auto* close = new wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                    QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                    QSize(24, 24));
    // The constructor call names no parent; this ties the button's lifetime to the dialog.
    close->setParent(dialog);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);
    layout->addLayout(closeRow);
    layout->addSpacing(26);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(new wxImage(dialog, icon ? *icon : QPixmap(), 80, 80));
    layout->addLayout(iconRow);
    layout->addSpacing(30);
    auto* titleText = new QLabel(title, dialog);
    titleText->setAlignment(Qt::AlignCenter);
    titleText->setStyleSheet(QStringLiteral("color: white; font-size: 35px; font-family: Inter; font-weight: 600;"));
    layout->addWidget(titleText);
    layout->addSpacing(20);
    auto* message = new QLabel(dialog);
    // Rich text reads tags and shows a bare newline as a space, so text from outside has to be
    // escaped before it is set on this label.
    message->setTextFormat(Qt::RichText);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: #BDBDBD; font-size: 18px; font-family: Inter; font-weight: 400;"));
    layout->addWidget(message);
    layout->addStretch();
    layout->addSpacing(90);
    *titleLabel = titleText;
    *messageLabel = message;
    // This pointer is optional, and the failure pop-up passes null for it. The two label pointers
    // are written without a test and must not be null.
    if (closeButton)
        *closeButton = close;
    return layout;
}

wxButton* dialogButton(QDialog* dialog, const QString& text, const char* type)
{
    auto* button = new wxButton(dialog, text);
    // Two of these fit side by side: 432 px less two margins of 40 leaves 352, and 2 x 156 = 312.
    button->setFixedSize(156, 40);
    button->setProperty("type", QString::fromLatin1(type));
    button->show();
    return button;
}

} // namespace

GenerateFinalDialog::GenerateFinalDialog(QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* layout = buildFrame(this, 520, IconRegistry::instance()->warningCirclePixmap(),
                                     QStringLiteral("Dataset Generated"), &m_title, &m_message, &m_close);
    m_message->setText(QStringLiteral("Do you want to check the generated dataset or stay in this page?"));
    m_stay = dialogButton(this, QStringLiteral("Stay Here"), "transparent_button");
    m_check = dialogButton(this, QStringLiteral("Check Dataset"), "green_button");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stay);
    buttons->addWidget(m_check);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_stay, &QPushButton::clicked, this, &QDialog::close);
    // close() comes first, so the dialog is off the screen before the receiver acts. It ends the
    // dialog as rejected, just as Stay Here does, so the result code cannot tell the two apart.
    connect(m_check, &QPushButton::clicked, this, [this] {
        close();
        emit signalGoToGalleryScreen();
    });
}

GenAITaskFailedPopup::GenAITaskFailedPopup(QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* layout = buildFrame(this, 560, IconRegistry::instance()->warningCircleRedPixmap(),
                                     QStringLiteral("Server Warning"), &m_title, &m_message, nullptr);
    // Has to follow buildFrame, which creates m_message. The text is a default that stands until a
    // caller sets another.
    setErrorMessage(QStringLiteral("Out of Memory."));
    m_ok = dialogButton(this, QStringLiteral("OK"), "green_button");
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::close);
}

void GenAITaskFailedPopup::setErrorMessage(const QString& message)
{
    // A rich-text label: the server's text is escaped and the line break
    // written as one that rich text shows.
    m_message->setText(escapeServerText(kFailedFirstLine + message));
}

} // namespace oxel_gui
