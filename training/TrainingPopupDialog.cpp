/*
 * Builds a frameless error dialog of fixed size in its constructor: a close icon, a warning
 * picture, a title, a message and a Done button, stacked in one column. Both buttons lead to
 * QDialog::close, so the dialog reports no choice back through them. Closing hides the dialog and
 * does not delete it unless Qt::WA_DeleteOnClose is set, which lets one instance be run again. The
 * accessors hand out the labels and buttons, which the dialog keeps as child widgets.
 */
#include "training/TrainingPopupDialog.h"

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVariant>
#include <QVBoxLayout>

namespace oxel_gui {

TrainingPopupDialog::TrainingPopupDialog(QWidget* parent) : QDialog(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(300, 400);
    // A dynamic property, which a Qt style sheet can select on; the Done button carries one too.
    setProperty("type", QStringLiteral("import_export_dialog"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 25, 0, 45);
    outer->setSpacing(0);
    auto* panel = new QWidget(this);
    panel->setFixedSize(300, 400);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addSpacing(10);
    auto* closeRow = new QHBoxLayout();
    closeRow->setContentsMargins(0, 0, 20, 0);
    m_closeButton = new wxImageButton(QSize(30, 30), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                      QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                      QSize(36, 36));
    m_closeButton->setFixedSize(30, 30);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // The stretch takes the free width and pushes the icon to the right, 20 pixels from the
    // panel's edge.
    closeRow->addStretch();
    closeRow->addWidget(m_closeButton);
    column->addLayout(closeRow);
    column->addSpacing(10);

    m_picture = new wxImage(panel, QPixmap(QStringLiteral(":/Icons/Assets/Icons/Session/Triangle-Red.svg")), 32, 32);
    m_picture->setFixedSize(32, 32);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    m_titleLabel = new QLabel(QStringLiteral("Training Error!"), panel);
    m_titleLabel->setFixedSize(200, 42);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(fonts->interFontFamily(QFont::DemiBold, 18));
    m_titleLabel->setStyleSheet(QStringLiteral("line-height:42px;text-align:center;color:#FFFFFF;font-size:18px;"));
    column->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    column->addSpacing(15);

    m_messageLabel = new QLabel(QStringLiteral("The training failed. Out of Memory.\nPlease try again with lower "
                                               "resolutions\nor smaller architecture."),
                                panel);
    // The label does not grow with its text and has no word wrap, so a new message must bring its
    // own line breaks.
    m_messageLabel->setFixedSize(230, 100);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setFont(fonts->interFontFamily(QFont::Normal, 12));
    m_messageLabel->setStyleSheet(QStringLiteral("line-height:17px;color:#BDBDBD;font-size:12px;"));
    column->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    m_doneButton = new wxButton(panel, QStringLiteral("Done"));
    m_doneButton->setFixedSize(156, 40);
    m_doneButton->setProperty("type", QStringLiteral("green_button"));
    m_doneButton->setEnabled(true);
    column->addWidget(m_doneButton, 0, Qt::AlignHCenter);
    // Takes the height left over: the rows and gaps above add up to 299 of the panel's 400 pixels,
    // so 101 remain below the button.
    column->addStretch();

    connect(m_closeButton, &QAbstractButton::clicked, this, &QDialog::close);
    connect(m_doneButton, &QAbstractButton::clicked, this, &QDialog::close);
}

TrainingPopupDialog::~TrainingPopupDialog() = default;

} // namespace oxel_gui
