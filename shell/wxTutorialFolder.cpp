/*
 * Builds two kinds of card, one for tutorials and one for use cases, from the same helpers for
 * frame, picture and name. A card is itself a push button, but the work hangs on the blue button
 * inside it: its release emits the card's signal with the stored name or link. Loading the
 * tutorial or opening the link is left to the receiver.
 */
#include "shell/wxTutorialFolder.h"

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

// The name serves as object name and tooltip too. The width of 336 is the 288 pixels of picture
// and text plus the two side margins of 24 that both cards set, so these numbers change together.
void setUpCard(QPushButton* card, const QString& name, int height)
{
    card->setObjectName(name);
    card->setToolTip(name);
    card->setFixedSize(336, height);
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    card->setCursor(Qt::PointingHandCursor);
    card->setProperty("type", QStringLiteral("deploy_folder"));
    card->setStyleSheet(QStringLiteral("QPushButton::pressed { background-color: rgb(26,29,33); } "));
}

// The row has no parent until the caller's addLayout takes it over, so the picture gets its parent
// passed in directly.
QHBoxLayout* pictureRow(QWidget* parent, const QString& thumbnail)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 20, 0, 0);
    QPixmap pixmap;
    // A picture that fails to load is only logged. The card is still built, with a null pixmap in
    // the picture's place.
    if (!pixmap.load(thumbnail))
        qDebug() << "Error loading image from file!";
    row->addStretch();
    row->addWidget(new wxImage(parent, pixmap, 288, 111));
    row->addStretch();
    return row;
}

QHBoxLayout* nameRow(QWidget* parent, const QString& name)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(name, parent);
    label->setObjectName(QStringLiteral("nameLabel"));
    // Long names wrap within the fixed 288 pixels. The card's height is fixed too, so extra lines
    // take space from the rest of the card.
    label->setWordWrap(true);
    label->setFixedWidth(288);
    label->setProperty("type", QStringLiteral("normal"));
    label->setAlignment(Qt::AlignLeft);
    label->setFont(loadInterFonts()->interFontFamily(57, 11));
    row->addWidget(label);
    row->addStretch();
    return row;
}

} // namespace

wxTutorialFolder::wxTutorialFolder(QWidget* parent, QString thumbnail, QString name, QString detail)
    : QPushButton(parent), m_thumbnail(thumbnail), m_name(name), m_detailText(detail)
{
    InterFontProvider* fonts = loadInterFonts();
    // 40 pixels taller than the use-case card, which has no detail text.
    setUpCard(this, name, 315);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 0, 24, 24);
    m_layout->addLayout(pictureRow(this, thumbnail));
    m_layout->addSpacing(24);
    m_layout->addLayout(nameRow(this, name));
    m_layout->addSpacing(6);

    auto* detailRow = new QHBoxLayout;
    m_detail = new QLabel(detail, this);
    m_detail->setWordWrap(true);
    m_detail->setFixedWidth(288);
    m_detail->setFont(fonts->interFontFamily(57, 8));
    // The grey of the other cards' second lines: 4.5 : 1 and more on the
    // card, where the darker grey read at 2.2 : 1.
    m_detail->setStyleSheet(QStringLiteral("QLabel {color: #909193;}"));
    detailRow->addWidget(m_detail);
    detailRow->addStretch();
    m_layout->addLayout(detailRow);
    m_layout->addSpacing(4);

    // Together with the 4 above, these spacers add up to 34 pixels between the detail text and the
    // button.
    m_layout->addSpacing(20);
    m_layout->addSpacing(10);
    m_button = new wxButtonBlue(QStringLiteral("Start Tutorial"), this);
    m_button->setBlue(true);
    m_button->setFixedSize(280, 34);
    m_layout->addWidget(m_button);
    m_layout->addSpacing(10);
    // The name is read when the button is released, not when the connection is made. With this as
    // the context object, the connection ends with the card.
    connect(m_button, &wxButtonBlue::released, this, [this] { emit signalLoadTutorial(m_name); });
}

// Changes the caption only; the button still emits signalLoadTutorial with the same name.
void wxTutorialFolder::setButtonText(QString text)
{
    m_button->setText(text);
}

void wxTutorialFolder::mouseReleaseEvent(QMouseEvent* event)
{
    // Passed on unchanged, so the card's own clicked() still works like that of any push button.
    QPushButton::mouseReleaseEvent(event);
}

void wxTutorialFolder::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget treats a double click as a further press by default, so the second press also
    // reaches the button's normal press handling.
    QWidget::mouseDoubleClickEvent(event);
}

wxUseCaseFolder::wxUseCaseFolder(QWidget* parent, QString thumbnail, QString name, QString datasetLink,
                                 QString instructionLink)
    : QPushButton(parent), m_thumbnail(thumbnail), m_name(name), m_datasetLink(datasetLink),
      m_instructionLink(instructionLink)
{
    setUpCard(this, name, 275);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 0, 24, 24);
    m_layout->addLayout(pictureRow(this, thumbnail));
    m_layout->addSpacing(24);
    m_layout->addLayout(nameRow(this, name));
    m_layout->addSpacing(6);
    m_layout->addSpacing(10);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    // The doubled "&" shows as a single one; alone it would mark a keyboard shortcut and vanish
    // from the text.
    m_button = new wxButtonBlue(QStringLiteral("Dataset && Instructions"), this);
    // Makes the button look like a link: no background or border, blue text that turns white under
    // the mouse.
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton{ background-color: transparent; color: rgb(5,118,185); border:none; border-radius: 4px; "
        "font-family: 'Inter'; font-size: 16px; font-weight: 500; } QPushButton::hover{color: white;}"));
    m_button->setIcon(QIcon(QStringLiteral(":/Icons/Assets/Icons/Shared/DownloadBlue.svg")));
    buttonRow->addWidget(m_button);
    buttonRow->addStretch();
    m_layout->addLayout(buttonRow);
    // Hands over the stored dataset link as it is, without checking whether it is empty.
    connect(m_button, &wxButtonBlue::released, this, [this] { emit signalOpenLink(m_datasetLink); });
}

void wxUseCaseFolder::mouseReleaseEvent(QMouseEvent* event)
{
    // As in the tutorial card, release and double click go to the base classes and add nothing of
    // their own.
    QPushButton::mouseReleaseEvent(event);
}

void wxUseCaseFolder::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace oxel_gui
