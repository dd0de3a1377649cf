#pragma once
#include "server/DtoModels.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class wxSelectablePushButton;
}

namespace oxel_train_gui {

// Wizard page "Select Fine-Tuning Scenario": three cards; picking one only
// opens the way to Next.
class TrainingFineTuningScenarioSelection : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingFineTuningScenarioSelection(QWidget* parent);

    // The checked card, 1..3, or -1.
    int choice() const;
    oxel_gui::wxSelectablePushButton* card(int index) const { return m_cards.at(index); }

signals:
    void setNextButtonEnabled(bool enabled);
    void isRetrainingSelected(bool is_retraining_selected);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void clearChoice();
    std::vector<oxel_gui::wxSelectablePushButton*> m_cards;
};

} // namespace oxel_train_gui

namespace oxel_gui {

// Wizard page "Select Training Type": one card per training type; a pick is
// announced by the card's signal.
class TrainingTypeSelection : public QWidget
{
    Q_OBJECT
public:
    enum Card { Detection, Classification, Segmentation, AnomalyDetection, InstanceSegmentation };
    explicit TrainingTypeSelection(QWidget* parent);

    wxSelectablePushButton* card(Card c) const { return m_cards.at(c); }

signals:
    void setNextButtonEnabled(bool enabled);
    void setTrainingTypeDetection();
    void setTrainingTypeClassification();
    void setTrainingTypeSemanticSegmentation();
    void setTrainingTypeAnomalyDetection();
    void setTrainingTypeInstanceSegmentation();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void picked(Card c);
    std::vector<wxSelectablePushButton*> m_cards;
};

// Wizard page "Set Model Name": the new model's name, refused when a model of
// the main server already has it.
class TrainingSetModelName : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingSetModelName(QWidget* parent);

    // Empties the field; the training screen calls it when a wizard run ends.
    void clearName();

    QLineEdit* nameField() const { return m_name; }
    QStringList existingModelNames() const { return m_existing; }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);

public slots:
    void slotGetModelsWithParamsCompleted(std::vector<Http::DtoModelWithParams> models);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void checkName(const QString& text);

    QLineEdit* m_name = nullptr;
    QStringList m_existing;
    Http::HttpConnectionManager* m_client = nullptr;
};

} // namespace oxel_gui
