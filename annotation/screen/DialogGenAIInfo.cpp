/*
 * Shows a fixed page of three instruction cards, built once from a constant table, and tells its
 * surroundings that the next button may be used. The cards are for reading only; the page itself
 * takes the keyboard focus when shown and decides which keys pass on.
 */
#include "annotation/screen/DialogGenAIInfo.h"

#include "widgets/wxSelectablePushButton.h"

#include <QDebug>
#include <QIcon>
#include <QKeyEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

struct CardText
{
    const char* title;
    const char* description;
    const char* picture;
};

// The line breaks are placed by hand for the fixed card width, so longer text needs a new look at
// the card size. The loop in the constructor and the check in card() both count on three entries.
const CardText kCards[3] = {
    {"1. Annotate Defective Areas",
     "Annotate all images where you want to add defect by\nselecting above annotation tools.",
     ":/Icons/Assets/Icons/Annotate/ic_genAIInfo1.svg"},
    {"2. Annotate Non-Defective Areas (Optional)",
     "Annotate images where you don't want to add defect by\nselecting above annotation tools.",
     ":/Icons/Assets/Icons/Annotate/ic_genAIInfo2.svg"},
    {"3. Complete All Annotations, Go to GenAI Page",
     "Once all annotations are completed, go to GenAI page to\ngenerate data.",
     ":/Icons/Assets/Icons/Annotate/ic_genAIInfo3.svg"},
};

} // namespace

DialogGenAIInfo::DialogGenAIInfo(QWidget* parent) : QWidget(parent)
{
    setFixedSize(600, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 18, 0, 12);
    layout->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    scroll->setMinimumSize(20, 20);
    layout->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        const CardText& c = kCards[i];
        auto* card = new wxSelectablePushButton(QIcon(QString::fromLatin1(c.picture)).pixmap(48, 48),
                                                QString::fromUtf8(c.title),
                                                QString::fromUtf8(c.description), this);
        card->setFixedSize(550, 120);
        // Mouse events pass through the card and it takes no focus, so it cannot be clicked or
        // reached by keyboard, yet it stays enabled and is not drawn greyed out.
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        card->setFocusPolicy(Qt::NoFocus);
        card->setEnabled(true);
        cards->addWidget(card);
        m_cards[i] = card;
    }
    // Takes the spare height below the cards, keeping them together at the top.
    cards->addItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scroll->setWidget(content);

    emit setNextButtonEnabled(true);
}

DialogGenAIInfo::~DialogGenAIInfo() = default;

// Returns null for an index outside 0 to 2; the page keeps ownership of the card.
wxSelectablePushButton* DialogGenAIInfo::card(int index) const
{
    return index >= 0 && index < 3 ? m_cards[index] : nullptr;
}

void DialogGenAIInfo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed in DialogGenAIInfo!";
        // The base class ignores the key, so Qt offers it to the parent widget, which can then act
        // on Enter.
        QWidget::keyPressEvent(event);
    }
    else {
        event->accept();  // any other key stops at the page
    }
}

void DialogGenAIInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Key events reach the page only while it has the focus, and the cards refuse it.
    setFocus(Qt::OtherFocusReason);
    // Sent on every showing, because a receiver connected after construction has missed the
    // constructor's signal.
    emit setNextButtonEnabled(true);
}

} // namespace oxel_gui
