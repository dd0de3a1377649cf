#pragma once
#include "training/TrainingState.h"

#include <QString>
#include <QWidget>

#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace oxel_gui {

class wxIconButton;
class wxSelectablePushButton;

// Wizard page "Select Architecture": the OxelNet cards of the chosen training
// type, the default one preselected and the others behind "Advanced Options";
// in a fine-tuning the base model's architecture is shown locked.
class TrainingArchitectureSelection : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingArchitectureSelection(QWidget* parent);

    // The cards in list order: Cls-Small, Cls-Medium, Det-Max, Det-Medium,
    // Seg-Semantic, Seg-Instance, Anomaly-Medium.
    enum Card { ClsSmall, ClsMedium, DetMax, DetMedium, SegSemantic, SegInstance, AnomalyMedium, CardCount };
    wxSelectablePushButton* card(Card c) const { return m_cards.at(c); }
    static TrainingArchitecture architectureOf(Card c);
    QWidget* cardContainer() const { return m_container; }
    QWidget* detectedRow() const { return m_detected; }
    wxIconButton* expandButton() const { return m_expand; }
    QPushButton* advancedButton() const { return m_advanced; }
    bool collapsibleChoices() const { return m_collapsible; }

signals:
    void setNextButtonEnabled(bool enabled);
    void setTrainingArch(oxel_gui::TrainingArchitecture arch);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());

public slots:
    void showDetectionChoices();
    void showClassificationChoices();
    void showSemanticSegmentationChoices();
    void showInstanceSegmentationChoices();
    void showAnomalyDetectionChoices();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows exactly these cards, enabled; selects the first when preselect.
    void offer(std::initializer_list<Card> cards, bool preselect, bool collapsible);
    void setExpanded(bool expanded);
    void uncheck(Card c);

    std::vector<wxSelectablePushButton*> m_cards;
    QWidget* m_container = nullptr;
    QWidget* m_detected = nullptr;
    wxIconButton* m_expand = nullptr;
    QPushButton* m_advanced = nullptr;
    bool m_collapsible = true;
};

} // namespace oxel_gui
