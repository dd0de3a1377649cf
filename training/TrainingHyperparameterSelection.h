#pragma once
#include <QString>
#include <QWidget>

class QButtonGroup;
class QGridLayout;
class QIntValidator;
class QDoubleValidator;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace oxel_gui {

class dialogInfo;
class wxButtonGreen;
class wxCheckBox;
class wxIconButton;

// Wizard page "Set Training Parameters": epochs, resolution, tiling and
// stratified splitting, and under "Advanced Options" learning rate,
// momentum, weight decay and the rule that picks the final model. Checks the
// inputs by training type and stores them in the one row of
// training_parameters and training_parameters_step2 when it is left with
// valid inputs.
class TrainingHyperparameterSelection : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingHyperparameterSelection(QWidget* parent);

    // Resolutions must be multiples of it (detection, classification,
    // semantic segmentation).
    int resolutionDivisor = 32;

    void setEpochs(int epochs);
    void setResolution(int resolution);
    void setLearningRate(double value);
    void setMomentum(double value);
    void setWeightDecay(double value);
    void setTilingChecked(bool on);
    void setStratifiedSplittingChecked(bool on);
    // Ticks "Tiling" and shows the "Model Selection" caption when on, and
    // checks "Best Observed".
    void setTilingOptions(bool on);
    void setDetectionMinimumResolution(int resolution);
    void setMinimumResolution(int resolution);

    // The checks of the inputs; the message label tells what is wrong.
    bool validateInputs();
    void loadDefaults();
    void setAdvancedOptionsVisible(bool show);
    // Empties the epoch field (the training wizard does, when the scenario
    // changes).
    void clearEpochs();

    // False after a write of the parameter tables failed, until the next
    // write succeeds: a task must not start from the stale rows.
    bool parametersStored() const { return m_stored; }

    int trainingType() const { return m_trainingType; }
    int minimumDetectionResolution() const { return m_minimumDetectionResolution; }
    int minimumResolution() const { return m_minimumResolution; }
    QString anomalyHint() const { return m_anomalyHint; }
    int detectionEpochs() const { return m_detectionEpochs; }
    int segmentationEpochs() const { return m_segmentationEpochs; }
    QSize detectionResolution() const { return m_detectionResolution; }
    QSize segmentationResolution() const { return m_segmentationResolution; }
    double learningRateDefault() const { return m_learningRateDefault; }
    double weightDecayDefault() const { return m_weightDecayDefault; }

    QLineEdit* epochField() const { return m_epoch; }
    QLabel* epochCaption() const { return m_epochCaption; }
    QLineEdit* resolutionXField() const { return m_resX; }
    QLineEdit* resolutionYField() const { return m_resY; }
    QLineEdit* learningRateField() const { return m_learningRate; }
    QLineEdit* momentumField() const { return m_momentum; }
    QLineEdit* weightDecayField() const { return m_weightDecay; }
    wxCheckBox* tilingBox() const { return m_tiling; }
    wxCheckBox* stratifiedBox() const { return m_stratified; }
    wxIconButton* tilingInfo() const { return m_tilingInfo; }
    wxIconButton* stratifiedInfo() const { return m_stratifiedInfo; }
    QRadioButton* bestObservedButton() const { return m_bestObserved; }
    QRadioButton* convergenceButton() const { return m_convergence; }
    wxIconButton* bestObservedInfo() const { return m_bestObservedInfo; }
    wxIconButton* convergenceInfo() const { return m_convergenceInfo; }
    QLabel* modelSelectionCaption() const { return m_modelSelectionCaption; }
    QLabel* messageLabel() const { return m_message; }
    wxButtonGreen* loadDefaultsButton() const { return m_loadDefaults; }
    wxIconButton* expandButton() const { return m_expand; }
    QPushButton* advancedButton() const { return m_advanced; }
    dialogInfo* infoDialog() const { return m_info; }

signals:
    void setNextButtonEnabled(bool enabled);
    void lockParentWidget(bool lock);

public slots:
    void setTrainingTypeDetection();
    void setTrainingTypeClassification();
    void setTrainingTypeSemanticSegmentation();
    void setTrainingTypeInstanceSegmentation();
    void setTrainingTypeAnomalyDetection();

private slots:
    void leInputValidator(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* makeField(const QString& placeholder);
    QLabel* makeCaption(const QString& text);
    wxIconButton* makeInfoButton(const QString& toolTip, const QString& title, const QString& text);
    void applyType(int type, bool tilingShown, bool stratifiedShown, bool epochShown);
    bool fail(const QString& message);
    bool acceptable(const QLineEdit* field) const;
    void storeParameters();

    int m_trainingType = 0;
    int m_detectionEpochs = 300;
    int m_segmentationEpochs = 300;
    int m_classificationEpochs = 300;
    QSize m_detectionResolution{640, 640};
    QSize m_segmentationResolution{224, 224};
    double m_learningRateDefault = 0.01;
    double m_weightDecayDefault = 0.0005;
    int m_minimumDetectionResolution = 416;
    int m_minimumResolution = 224;
    QString m_anomalyHint;
    bool m_stored = true;

    QLabel* m_epochCaption = nullptr;
    QLineEdit* m_epoch = nullptr;
    QIntValidator* m_epochValidator = nullptr;
    wxCheckBox* m_tiling = nullptr;
    wxIconButton* m_tilingInfo = nullptr;
    wxCheckBox* m_stratified = nullptr;
    wxIconButton* m_stratifiedInfo = nullptr;
    wxIconButton* m_expand = nullptr;
    QPushButton* m_advanced = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_container = nullptr;
    QLabel* m_resXCaption = nullptr;
    QLineEdit* m_resX = nullptr;
    QLabel* m_resYCaption = nullptr;
    QLineEdit* m_resY = nullptr;
    QIntValidator* m_resolutionValidator = nullptr;
    QLabel* m_learningRateCaption = nullptr;
    QLineEdit* m_learningRate = nullptr;
    QLabel* m_momentumCaption = nullptr;
    QLineEdit* m_momentum = nullptr;
    QLabel* m_weightDecayCaption = nullptr;
    QLineEdit* m_weightDecay = nullptr;
    QLabel* m_modelSelectionCaption = nullptr;
    QRadioButton* m_bestObserved = nullptr;
    wxIconButton* m_bestObservedInfo = nullptr;
    QRadioButton* m_convergence = nullptr;
    wxIconButton* m_convergenceInfo = nullptr;
    QButtonGroup* m_modelSelection = nullptr;
    QLabel* m_message = nullptr;
    wxButtonGreen* m_loadDefaults = nullptr;
    dialogInfo* m_info = nullptr;
};

} // namespace oxel_gui
