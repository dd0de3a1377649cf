/*
 * Builds three forms of a checkable card from the same small helpers and dresses them with one
 * style sheet. Each constructor fixes the size, makes the child widgets its form needs and lays
 * them out; the pointers of parts it leaves out stay null. finish() comes last, because it reads
 * m_description to tell the forms apart. Later calls such as setPixmap() rely on the same null
 * pointers.
 */
#include "widgets/wxSelectablePushButton.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"

#include <QVariant>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace oxel_gui {

// The button is the parent of the label and so deletes it. The dynamic property gives style sheets
// something to select on.
QLabel* wxSelectablePushButton::makeTitle(const QString& title, int pointSize, int weight)
{
    auto* label = new QLabel(title, this);
    label->setProperty("color", "white");
    label->setFont(loadInterFonts()->interFontFamily(weight, pointSize));
    return label;
}

QLabel* wxSelectablePushButton::makeDescription(const QString& description)
{
    auto* label = new QLabel(description, this);
    label->setProperty("color", "gray");
    label->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 8));
    return label;
}

// The registry's pointer is dereferenced at once, so it must hold the info picture before a card
// with the mark is built.
wxImage* wxSelectablePushButton::makeInfo()
{
    return new wxImage(this, *IconRegistry::instance()->infoPixmap(), 18, 18);
}

wxSelectablePushButton::wxSelectablePushButton(const QPixmap& pixmap, const QString& title,
                                               const QString& description, QWidget* parent,
                                               bool withInfo)
    : QPushButton(parent)
{
    setFixedSize(533, 99);
    m_image = new wxImage(this, pixmap, 48, 48);
    // Without the info mark m_info stays null, and infoImage() then answers null; the layout code
    // below tests for it.
    if (withInfo)
        m_info = makeInfo();
    m_title = makeTitle(title, 11, QFont::DemiBold);
    m_description = makeDescription(description);
    // The labels cover part of the button. With this attribute the mouse events over them go to
    // the card itself, so a press on the text counts as a press on the card.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_description->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Made without a parent: addLayout() below hands it to m_hLayout, which then owns it.
    m_vLayout = new QVBoxLayout;
    m_vLayout->addSpacing(13);
    m_vLayout->addWidget(m_title);
    m_vLayout->addWidget(m_description);
    m_vLayout->addSpacing(13);

    m_hLayout = new QHBoxLayout(this);
    m_hLayout->addSpacing(20);
    m_hLayout->addWidget(m_image);
    m_hLayout->addSpacing(15);
    m_hLayout->addLayout(m_vLayout);
    // The stretch takes up the spare width, which keeps the texts at the left and pushes the info
    // mark to the right edge.
    m_hLayout->addStretch();
    if (m_info)
        m_hLayout->addWidget(m_info);
    m_hLayout->addSpacing(18);
    finish(false);
}

wxSelectablePushButton::wxSelectablePushButton(const QPixmap& pixmap, const QString& title,
                                               QWidget* parent)
    : QPushButton(parent)
{
    setFixedSize(533, 58);
    m_image = new wxImage(this, pixmap, 32, 32);
    m_title = makeTitle(title, 9, QFont::Normal);

    m_hLayout = new QHBoxLayout(this);
    // Zero margins leave the whole 58 pixels of height to the picture and the title.
    m_hLayout->setContentsMargins(0, 0, 0, 0);
    m_hLayout->setSpacing(3);
    m_hLayout->addSpacing(20);
    m_hLayout->addWidget(m_image);
    m_hLayout->addSpacing(15);
    m_hLayout->addWidget(m_title);
    m_hLayout->addStretch();
    finish(false);
}

wxSelectablePushButton::wxSelectablePushButton(const QString& title, const QString& description,
                                               QWidget* parent)
    : QPushButton(parent)
{
    setFixedSize(533, 99);
    m_info = makeInfo();
    m_title = makeTitle(title, 11, QFont::DemiBold);
    m_description = makeDescription(description);

    m_vLayout = new QVBoxLayout;
    m_vLayout->addSpacing(13);
    m_vLayout->addWidget(m_title);
    m_vLayout->addWidget(m_description);
    m_vLayout->addSpacing(13);

    m_hLayout = new QHBoxLayout(this);
    m_hLayout->addSpacing(20);
    m_hLayout->addLayout(m_vLayout);
    m_hLayout->addStretch();
    m_hLayout->addWidget(m_info);
    m_hLayout->addSpacing(18);
    finish(true);
}

// Must run once the labels exist. The full card gets transparent labels, the one-line row only the
// button rules, and the card without picture also gets the rules for its disabled look.
void wxSelectablePushButton::finish(bool withoutPicture)
{
    QString sheet;
    // Both forms with a picture pass false; only the full card has a description, so this test
    // singles it out.
    if (!withoutPicture && m_description)
        sheet += QStringLiteral("QLabel{background: transparent;}");
    if (withoutPicture)
        sheet += QStringLiteral("QLabel{background: transparent;}QLabel:disabled{color: #6A6A6A;}");
    // These rules are equally specific, so the later one wins where two apply. A card that is both
    // checked and focused shows the dashed focus border but keeps the checked background, as the
    // focus rule sets none. Moving the focus rule above the checked one would hide the keyboard
    // position on the picked card.
    sheet += QStringLiteral(
        "QPushButton{margin: 6px; color: white; background-color: rgb(34, 37, 41); border: 3px; "
        "border-color: none; border-radius: 4px;}"
        "QPushButton:hover{color: white; background-color: #1e313f;}"
        "QPushButton:pressed{background-color: #1e313f;}"
        "QPushButton:checked{border-radius: 2px; border-style: outset; border-width: 1px; "
        "border-color: #0576b9; background-color: #1e313f;}"
        // Where Tab has put the keyboard, picked or not yet.
        "QPushButton:focus{border-radius: 2px; border-style: dashed; border-width: 1px; border-color: #8fa3b5;}");
    if (withoutPicture)
        sheet += QStringLiteral(
            "QPushButton:disabled{color: #4a4a4a; background-color: rgb(44, 47, 51); "
            "border-color: none; border-radius: 4px; opacity: 0.7;}");
    setStyleSheet(sheet);
    // Exclusiveness works among checkable siblings of one parent. A click on the picked card
    // leaves it checked, and no card is checked until one is picked.
    setAutoExclusive(true);
    setCheckable(true);
    setFlat(true);
}

// Does nothing on the card without picture, where m_image is null. Proportions are not kept: a 96
// x 24 pixmap is squeezed and stretched to 48 x 48.
void wxSelectablePushButton::setPixmap(const QPixmap& pixmap)
{
    if (pixmap.isNull() || !m_image)
        return;
    m_image->setPixmap(pixmap.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The first click of the pair has already been handled when this runs. The base call treats the
// second press as an ordinary one, so its release can emit clicked() again after doubleClicked().
void wxSelectablePushButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QPushButton::mouseDoubleClickEvent(event);
}

} // namespace oxel_gui
