#pragma once
#include <QObject>
#include <QString>

#include <string>

class QLabel;

namespace oxel_gui {
class DefectWizardSetName;
class GenerateWizardDatasetName;
class GenerateWizardDefectSize;
class GenerateWizardParameters;
class PredictionWizardStepTwo;
class wxVirtualWizard;
}

namespace oxel_train_gui {

class SynchData;
struct GenAIParts;

// The two wizards of the GenAI screen: "Add New Defect" teaches the trainer
// a defect from an imageset, a card's button generates a dataset with one.
// Neither opens while a task or a training runs; a finished wizard asks for
// its task with its signal.
class GenAIWizards : public QObject
{
    Q_OBJECT
public:
    GenAIWizards(const GenAIParts& parts, QObject* parent);

    oxel_gui::wxVirtualWizard* defectWizard() const { return m_defectWizard; }
    oxel_gui::wxVirtualWizard* generateWizard() const { return m_generateWizard; }
    oxel_gui::DefectWizardSetName* defectDetailsPage() const { return m_defectDetails; }
    oxel_gui::GenerateWizardDatasetName* datasetNamePage() const { return m_datasetName; }
    oxel_gui::GenerateWizardParameters* parametersPage() const { return m_parameters; }
    oxel_gui::GenerateWizardDefectSize* defectSizePage() const { return m_defectSize; }
    // The defect of the last generation wizard opened from a card.
    QString chosenDefectName() const { return m_chosenDefectName; }

signals:
    void signalStartDefectEmbedding();
    void signalStartGenerateData();

public slots:
    // Opens the defect wizard ("Add New Defect") or, from a card, the
    // generation wizard, unless a task runs.
    void openDefectWizard();
    void openGenerateWizard(std::string defect_key, std::string defect_name);

private:
    void buildDefectWizard();
    void buildGenerateWizard();
    bool guardTaskStart();

    const GenAIParts& m_parts;
    QString m_chosenDefectName;
    oxel_gui::wxVirtualWizard* m_defectWizard = nullptr;
    oxel_gui::PredictionWizardStepTwo* m_defectImagesetPage = nullptr;
    oxel_gui::DefectWizardSetName* m_defectDetails = nullptr;
    SynchData* m_defectSync = nullptr;
    oxel_gui::wxVirtualWizard* m_generateWizard = nullptr;
    oxel_gui::PredictionWizardStepTwo* m_baseImagesetPage = nullptr;
    oxel_gui::GenerateWizardDatasetName* m_datasetName = nullptr;
    oxel_gui::GenerateWizardParameters* m_parameters = nullptr;
    oxel_gui::GenerateWizardDefectSize* m_defectSize = nullptr;
    SynchData* m_generateSync = nullptr;
    QLabel* m_wizardOverlay = nullptr;
};

} // namespace oxel_train_gui
