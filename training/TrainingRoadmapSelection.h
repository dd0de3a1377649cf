#pragma once
#include <QWidget>

class QKeyEvent;
class QLabel;

namespace oxel_gui {
class wxSelectablePushButton;
}

namespace oxel_train_gui {

// Wizard page "Select Roadmap": a first training or the fine-tuning of an
// existing model. The choice goes into fineTuningSelected and out through
// isRetrainingSelected, which rearranges the wizard's pages.
class TrainingRoadmapSelection : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingRoadmapSelection(QWidget* parent);

    oxel_gui::wxSelectablePushButton* firstTrainingCard() const { return m_firstTraining; }
    oxel_gui::wxSelectablePushButton* fineTuningCard() const { return m_fineTuning; }
    QLabel* infoLabel() const { return m_info; }

signals:
    void setNextButtonEnabled(bool enabled);
    void isRetrainingSelected(bool is_retraining_selected);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(bool fineTuning);
    void clearChoice();

    oxel_gui::wxSelectablePushButton* m_firstTraining = nullptr;
    oxel_gui::wxSelectablePushButton* m_fineTuning = nullptr;
    QLabel* m_info = nullptr;
};

} // namespace oxel_train_gui
