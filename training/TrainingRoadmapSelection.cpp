/*
 * Offers two cards, a first training or the fine-tuning of an existing model, and passes the
 * choice on. A click runs choose, which stores it in the shared fineTuningSelected, updates the
 * explanation and emits the signals for the choice and the Next button. Showing or hiding the page
 * clears the checked card, so each visit starts without a visible choice.
 */
#include "training/TrainingRoadmapSelection.h"

#include "models/PredictionContext.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxSelectablePushButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

const char* const kFineTuningInfo =
    "The OxelVision AI Platform supports fine-tuning workflows that allow users to continue training, adapt models "
    "to new data, transfer knowledge to new tasks - without starting from scratch.";

} // namespace

TrainingRoadmapSelection::TrainingRoadmapSelection(QWidget* parent) : QWidget(parent)
{
    setFixedSize(580, 450);
    // Lets the page itself take keyboard focus, which keyPressEvent depends on.
    setFocusPolicy(Qt::StrongFocus);
    const QPixmap picture = *IconRegistry::instance()->trainingPixmap();
    m_firstTraining = new oxel_gui::wxSelectablePushButton(picture, QStringLiteral("First Training"), this);
    m_fineTuning = new oxel_gui::wxSelectablePushButton(picture, QStringLiteral("Fine-Tuning of an Existing Model"),
                                                        this);
    m_info = new QLabel(this);
    m_info->setStyleSheet(QStringLiteral("color:#888888; font-family:'Inter'; font-size:12px; font-style:italic; "
                                         "line-height:16px; background-color:transparent;"));
    m_info->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addSpacing(18);
    layout->addWidget(m_firstTraining, 0, Qt::AlignHCenter);
    layout->addWidget(m_fineTuning, 0, Qt::AlignHCenter);
    layout->addStretch();
    auto* infoRow = new QHBoxLayout();
    infoRow->addSpacing(10);
    infoRow->addWidget(m_info);
    layout->addLayout(infoRow);
    layout->addSpacing(25);

    connect(m_firstTraining, &QPushButton::released, this, [this] { choose(false); });
    connect(m_fineTuning, &QPushButton::released, this, [this] { choose(true); });
}

void TrainingRoadmapSelection::choose(bool fineTuning)
{
    // Takes the focus back from the clicked card, so that keys reach this page.
    setFocus();
    // Stored before the signals go out, so a directly connected slot already reads the new value.
    fineTuningSelected = fineTuning;
    m_info->setText(fineTuning ? QString::fromLatin1(kFineTuningInfo) : QString());
    emit isRetrainingSelected(fineTuning);
    emit setNextButtonEnabled(true);
}

// Clears the cards only; fineTuningSelected keeps its last value until the next click.
void TrainingRoadmapSelection::clearChoice()
{
    // Auto-exclusive buttons refuse to uncheck the last checked one.
    for (oxel_gui::wxSelectablePushButton* card : {m_firstTraining, m_fineTuning}) {
        card->setAutoExclusive(false);
        card->setChecked(false);
        card->setAutoExclusive(true);
        card->update();
    }
}

void TrainingRoadmapSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
    clearChoice();
    m_info->clear();
}

void TrainingRoadmapSelection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    clearChoice();
}

// Return and Enter go to the base class, which ignores them, so Qt offers them to the parent
// widget. Other keys that arrive here are accepted and go no further.
void TrainingRoadmapSelection::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed in TrainingRoadmapSelection!";
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace oxel_train_gui
