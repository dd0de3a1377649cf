/*
 * Lets the user pick a network architecture from a list of cards, which is folded behind an
 * expander when a default is preselected. One of the show...Choices calls has to come first:
 * through offer() it selects the visible cards, may check one and sets m_collapsible, which
 * showEvent reads when the page appears. After that, a card's toggled signal announces the choice
 * and enables Next. showEvent also locks the cards during fine-tuning and writes
 * trainingModelArch, whereas a click on a card only emits signals.
 */
#include "training/TrainingArchitectureSelection.h"

#include "core/Fonts.h"
#include "models/PredictionContext.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/wxSelectablePushButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

struct CardText
{
    const char* title;
    const char* description;
};

// Indexed by Card, so the entries must stand in the order of that enum. The length comes from
// CardCount: a forgotten entry would leave null texts at the end.
const CardText kCards[TrainingArchitectureSelection::CardCount] = {
    {"OxelNetCls-Small", "Small size network"},
    {"OxelNetCls-Medium", "Normal size network"},
    {"OxelNetDet-Max", "Our fastest and best performing network"},
    {"OxelNetDet-Medium", "Normal size network"},
    {"OxelNetSeg-Semantic", "Classifies pixel categories without separating individual objects."},
    {"OxelNetSeg-Instance", "Identifies each individual object as a unique entity."},
    {"OxelNetAnomaly-Medium", "Normal size network"},
};

} // namespace

TrainingArchitecture TrainingArchitectureSelection::architectureOf(Card c)
{
    switch (c) {
    case ClsSmall: return TrainingArchitecture::ClsSmall;
    case ClsMedium: return TrainingArchitecture::ClsMedium;
    case DetMax: return TrainingArchitecture::DetMax;
    case DetMedium: return TrainingArchitecture::DetMedium;
    case SegSemantic: return TrainingArchitecture::SegSemantic;
    case SegInstance: return TrainingArchitecture::SegInstant;
    case AnomalyMedium:
    case CardCount: break;
    }
    return TrainingArchitecture::AnomalyMedium;
}

TrainingArchitectureSelection::TrainingArchitectureSelection(QWidget* parent) : QWidget(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();
    setFixedHeight(450);
    setSizePolicy(QSizePolicy::Minimum, sizePolicy().verticalPolicy());
    setFocusPolicy(Qt::StrongFocus);

    m_container = new QWidget(this);
    auto* cards = new QVBoxLayout(m_container);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(5);
    for (int i = 0; i < CardCount; ++i) {
        auto* card = new wxSelectablePushButton(*icons->networkPixmap(), QString::fromUtf8(kCards[i].title),
                                                QString::fromUtf8(kCards[i].description), m_container, true);
        card->infoImage()->hide();
        cards->addWidget(card);
        // Pushed in Card order, so m_cards[c] is the card for c; offer(), uncheck() and showEvent
        // depend on this.
        m_cards.push_back(card);
        const TrainingArchitecture arch = architectureOf(Card(i));
        connect(card, &QPushButton::toggled, this, [this, arch](bool selected) {
            // Moving from one card to another toggles both. The released card reports false and is
            // ignored, so only the new choice is announced.
            if (!selected)
                return;
            emit setTrainingArch(arch);
            emit setNextButtonEnabled(true);
        });
    }
    // The folded list keeps its place in the layout, so opening it does not move the other rows.
    // sizePolicy() returns a copy, which has to be set back to take effect.
    QSizePolicy keepSpace = m_container->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    m_container->setSizePolicy(keepSpace);
    m_container->hide();

    m_detected = new QWidget(this);
    auto* detectedRow = new QHBoxLayout(m_detected);
    detectedRow->setContentsMargins(0, 24, 0, 0);
    auto* detectedText = new QLabel(QStringLiteral("The optimal architecture have been detected."), m_detected);
    detectedText->setStyleSheet(QStringLiteral("color: white;"));
    detectedText->setFont(fonts->interFontFamily(QFont::Normal, 10));
    detectedRow->addWidget(detectedText);
    detectedRow->addWidget(new wxImage(m_detected, *icons->verifiedPixmap(), 24, 24));
    detectedRow->addStretch();

    m_expand = new wxIconButton(this, *icons->chevronRightIcon(), 1, QSize(24, 24));
    m_expand->setFixedSize(24, 24);
    m_expand->setCheckable(true);
    m_expand->setChecked(false);
    m_advanced = new QPushButton(QStringLiteral("Advanced Options"), this);
    // A text link on the dark page: no button face under the white text,
    // checked or not.
    m_advanced->setStyleSheet(
        QStringLiteral("QPushButton{ color: white; background-color: transparent; border: none; padding: 4px 2px; }"));
    m_advanced->setFont(fonts->interFontFamily(QFont::Bold, 12));
    m_advanced->setCheckable(true);
    m_advanced->setChecked(false);
    auto* toggleRow = new QHBoxLayout();
    toggleRow->addWidget(m_expand);
    toggleRow->addWidget(m_advanced);
    toggleRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(23, 0, 23, 0);
    layout->setSpacing(10);
    layout->addWidget(m_detected);
    layout->addSpacing(30);
    layout->addLayout(toggleRow);
    layout->addSpacing(20);
    layout->addWidget(m_container);
    layout->addStretch();

    connect(m_expand, &QPushButton::toggled, this, &TrainingArchitectureSelection::setExpanded);
    // The text is a second handle of the chevron; its own checked state means nothing.
    connect(m_advanced, &QPushButton::clicked, this, [this] { m_expand->setChecked(!m_expand->isChecked()); });
}

void TrainingArchitectureSelection::setExpanded(bool expanded)
{
    IconRegistry* icons = IconRegistry::instance();
    m_expand->setIcon(expanded ? *icons->chevronDownIcon() : *icons->chevronRightIcon());
    m_container->setVisible(expanded);
}

void TrainingArchitectureSelection::uncheck(Card c)
{
    wxSelectablePushButton* card = m_cards[c];
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so the card leaves the
    // group for a moment. The toggled(false) that follows is ignored by the constructor's handler,
    // so nothing is announced.
    card->setAutoExclusive(false);
    card->setChecked(false);
    card->setAutoExclusive(true);
    card->update();
}

void TrainingArchitectureSelection::offer(std::initializer_list<Card> offered, bool preselect, bool collapsible)
{
    for (int i = 0; i < CardCount; ++i)
        m_cards[i]->hide();
    for (Card c : offered) {
        m_cards[c]->setEnabled(true);
        m_cards[c]->show();
    }
    // Preselecting needs at least one offered card, since begin() is dereferenced. A card that was
    // unchecked fires its toggled handler here, so the architecture is announced before the page
    // is shown. One that was already checked sends no signal and is announced by the last loop of
    // showEvent.
    if (preselect)
        m_cards[*offered.begin()]->setChecked(true);
    m_collapsible = collapsible;
}

void TrainingArchitectureSelection::showDetectionChoices()
{
    offer({DetMax, DetMedium}, true, true);
}

void TrainingArchitectureSelection::showClassificationChoices()
{
    offer({ClsSmall, ClsMedium}, true, true);
}

void TrainingArchitectureSelection::showSemanticSegmentationChoices()
{
    // Neither card is preselected and the list does not fold, so outside fine-tuning Next stays
    // off until the user picks one.
    offer({SegSemantic, SegInstance}, false, false);
    // A card of another type left selected would be published for this one.
    for (int i = 0; i < CardCount; ++i)
        uncheck(Card(i));
}

void TrainingArchitectureSelection::showInstanceSegmentationChoices()
{
    offer({SegInstance}, true, true);
}

void TrainingArchitectureSelection::showAnomalyDetectionChoices()
{
    offer({AnomalyMedium}, true, true);
}

void TrainingArchitectureSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
    if (m_collapsible) {
        m_detected->show();
        m_expand->setChecked(false);
        m_expand->show();
        m_advanced->show();
    } else {
        // Checking the chevron runs setExpanded, which opens the list. The chevron is then hidden,
        // so the user cannot fold it again.
        m_expand->setChecked(true);
        m_expand->hide();
        m_advanced->hide();
        m_detected->hide();
        uncheck(SegSemantic);
        uncheck(SegInstance);
    }
    // A collapsible page comes with a preselected card, so Next can be used at once; otherwise a
    // choice is awaited. This goes out before the fine-tuning step, where checking a card can
    // enable Next through its toggled handler.
    emit setNextButtonEnabled(m_collapsible);

    // The card is found by comparing names with trainingModelArch, so this has to run before the
    // last loop overwrites that value. With no match the checked state stays as it is.
    if (fineTuningSelected) {
        for (wxSelectablePushButton* card : m_cards)
            card->setEnabled(false);
        // The anomaly card is left out: no anomaly model is fine-tuned.
        for (int i = 0; i < AnomalyMedium; ++i)
            if (trainingModelArch == trainingArchitectureName(architectureOf(Card(i))))
                m_cards[i]->setChecked(true);
        emit signalDisplayNotification(QStringLiteral("Architecture cannot be changed during fine-tuning"), false,
                                       1500, QString());
    } else {
        // Undoes the lock that an earlier showing during fine-tuning may have left on the cards.
        for (wxSelectablePushButton* card : m_cards)
            card->setEnabled(true);
    }

    // Announces the checked card even when it was checked before and so sent no toggled signal.
    // With no card checked, trainingModelArch keeps its value.
    for (int i = 0; i < CardCount; ++i) {
        if (!m_cards[i]->isChecked())
            continue;
        const TrainingArchitecture arch = architectureOf(Card(i));
        trainingModelArch = trainingArchitectureName(arch);
        emit setTrainingArch(arch);
        break;
    }
}

void TrainingArchitectureSelection::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed in TrainingArchitectureSelection!";
        // QWidget's handler ignores the key, so Enter travels on to the parent widget. Other keys
        // are accepted below and stop here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace oxel_gui
