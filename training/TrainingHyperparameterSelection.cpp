/*
 * Checks, fills and stores the hyperparameters of a training. Each text change, typed or set by
 * code, goes through leInputValidator to validateInputs, which writes the message line and decides
 * whether the next button is enabled. Showing the page picks the defaults for the chosen
 * architecture and locks the fields fixed by a base model; loadDefaults copies those defaults into
 * the fields on request. Hiding the page stores the values if they are valid, with m_stored
 * recording the outcome. The training type steers nearly every step, so it should be set before
 * the page is shown.
 */
#include "training/TrainingHyperparameterSelection.h"

#include "core/Fonts.h"
#include "models/ModelDialogs.h"
#include "models/PredictionContext.h"
#include "storage/TrainingParameterRows.h"
#include "training/TrainingState.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxInformationDialog.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

const QString kInvalidInput = QStringLiteral("Invalid input!");
const QString kResolutionsDiffer = QStringLiteral("Resolution values for X and Y must be same!");

// Gives up to six significant digits without trailing zeros and with a decimal point in every
// locale, as the validators expect: 0.937 becomes "0.937" and 0.0001 becomes "0.0001".
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// setText does not consult the validator, so an out-of-range number does reach the field. The
// change signal then runs the validation, which reports it.
void TrainingHyperparameterSelection::setEpochs(int epochs)
{
    if (m_epoch)
        m_epoch->setText(QString::number(epochs));
}

// Writes X only; the connection made in the constructor copies it to Y. For a different height, Y
// must be set after this call.
void TrainingHyperparameterSelection::setResolution(int resolution)
{
    if (m_resX)
        m_resX->setText(QString::number(resolution));
}

void TrainingHyperparameterSelection::setLearningRate(double value)
{
    if (m_learningRate)
        m_learningRate->setText(numberText(value));
}

void TrainingHyperparameterSelection::setMomentum(double value)
{
    if (m_momentum)
        m_momentum->setText(numberText(value));
}

void TrainingHyperparameterSelection::setWeightDecay(double value)
{
    if (m_weightDecay)
        m_weightDecay->setText(numberText(value));
}

void TrainingHyperparameterSelection::setTilingChecked(bool on)
{
    m_tiling->setChecked(on);
}

void TrainingHyperparameterSelection::setStratifiedSplittingChecked(bool on)
{
    m_stratified->setChecked(on);
    // The toggled signal fires only when the box changes. Assigning here also corrects the shared
    // setting when the box already had this state.
    stratifiedSplitting = on;
}

// Also resets the model selection to Best Observed, whichever way tiling is set. bestModelUse is
// assigned directly because no signal comes if that button was already checked.
void TrainingHyperparameterSelection::setTilingOptions(bool on)
{
    m_tiling->setChecked(on);
    m_modelSelectionCaption->setVisible(on);
    m_bestObserved->setChecked(true);
    bestModelUse = false;
}

// This limit applies to detection only, while setMinimumResolution serves classification and
// semantic segmentation. Both write the same placeholders, so the last call decides the text
// shown. Neither validates again; a new limit takes effect at the next edit or when the page is
// shown.
void TrainingHyperparameterSelection::setDetectionMinimumResolution(int resolution)
{
    m_minimumDetectionResolution = resolution;
    const QString text = QStringLiteral("Range %1 - 3072").arg(resolution);
    m_resX->setPlaceholderText(text);
    m_resY->setPlaceholderText(text);
}

void TrainingHyperparameterSelection::setMinimumResolution(int resolution)
{
    m_minimumResolution = resolution;
    const QString text = QStringLiteral("Range %1 - 3072").arg(resolution);
    m_resX->setPlaceholderText(text);
    m_resY->setPlaceholderText(text);
}

// An empty epoch field fails validation for every type except anomaly detection.
void TrainingHyperparameterSelection::clearEpochs()
{
    if (m_epoch)
        m_epoch->clear();
}

// Sets the type and the visibility of the type-dependent controls above the advanced options. The
// advanced options themselves are adapted later, when showEvent calls setAdvancedOptionsVisible.
void TrainingHyperparameterSelection::applyType(int type, bool tilingShown, bool stratifiedShown, bool epochShown)
{
    m_trainingType = type;
    m_epochCaption->setVisible(epochShown);
    m_epoch->setVisible(epochShown);
    m_tiling->setVisible(tilingShown);
    m_tilingInfo->setVisible(tilingShown);
    m_stratified->setVisible(stratifiedShown);
    m_stratifiedInfo->setVisible(stratifiedShown);
}

void TrainingHyperparameterSelection::setTrainingTypeDetection()
{
    applyType(TrainingType::Detection, true, true, true);
}

void TrainingHyperparameterSelection::setTrainingTypeClassification()
{
    applyType(TrainingType::Classification, false, true, true);
}

void TrainingHyperparameterSelection::setTrainingTypeSemanticSegmentation()
{
    applyType(TrainingType::SemanticSegmentation, true, true, true);
}

void TrainingHyperparameterSelection::setTrainingTypeInstanceSegmentation()
{
    applyType(TrainingType::InstanceSegmentation, false, true, true);
    // Matches the 128 to 3072 validator, which is what validateInputs applies to this type.
    m_resX->setPlaceholderText(QStringLiteral("Range 128 - 3072"));
    m_resY->setPlaceholderText(QStringLiteral("Range 128 - 3072"));
}

void TrainingHyperparameterSelection::setTrainingTypeAnomalyDetection()
{
    applyType(TrainingType::AnomalyDetection, true, false, false);
    // The epoch field is hidden for this type but storeParameters still reads it, and an empty
    // field would be stored as 0.
    m_epoch->setText(QStringLiteral("100"));
    m_resX->setPlaceholderText(QStringLiteral("Range 224 - 700"));
    m_resY->setPlaceholderText(QStringLiteral("Range 224 - 700"));
}

// Always returns false, so a failed check can show its message and leave validateInputs in one
// statement.
bool TrainingHyperparameterSelection::fail(const QString& message)
{
    m_message->setText(message);
    return false;
}

// Partly typed input counts as not acceptable: "3" in the epoch field could still become 30, but
// on its own it is below the minimum of 5. A field without a validator passes.
bool TrainingHyperparameterSelection::acceptable(const QLineEdit* field) const
{
    if (!field->validator())
        return true;
    // validate() takes its text by non-const reference, so it works on a copy.
    QString text = field->text();
    int position = 0;
    return field->validator()->validate(text, position) == QValidator::Acceptable;
}

// Stops at the first failed check and shows its message. Besides returning the verdict it updates
// the message line and, for anomaly detection, m_anomalyHint. Both each text change and hideEvent
// call it.
bool TrainingHyperparameterSelection::validateInputs()
{
    // toInt() gives 0 for empty or non-numeric text, which the range checks below then reject.
    const int x = m_resX->text().toInt();
    const int y = m_resY->text().toInt();
    if (m_trainingType == TrainingType::AnomalyDetection) {
        if (m_resX->text().isEmpty() || m_resY->text().isEmpty() || !acceptable(m_resX) || !acceptable(m_resY)
            || x < 224 || x > 700 || y < 224 || y > 700)
            return fail(kInvalidInput);
        if (x != y)
            return fail(kResolutionsDiffer);
        // A value of -1 means that the image size is not known; the hint then keeps its earlier
        // text.
        if (imagesetMaxWidth != -1 && imagesetMaxHeight != -1) {
            // The whole-number division comes first: a longest side of 2048 at resolution 224
            // gives 9, times 5 is 45 px. When the images are smaller than the resolution the
            // quotient is 0, and the size is raised to 5. The range check above has already ruled
            // out x being 0.
            int size = (std::max(imagesetMaxWidth, imagesetMaxHeight) / x) * 5;
            if (size < 5)
                size = 5;
            m_anomalyHint = QStringLiteral("Min detectable defect size is ") + QString::number(size)
                            + QStringLiteral(" px.\nChoose tiling if the defect to be detected is smaller.");
        }
    } else {
        if (m_epoch->text().isEmpty() || m_resX->text().isEmpty() || m_resY->text().isEmpty())
            return fail(kInvalidInput);
        switch (m_trainingType) {
        case TrainingType::Detection:
        case TrainingType::Classification:
        case TrainingType::SemanticSegmentation: {
            const int minimum = m_trainingType == TrainingType::Detection ? m_minimumDetectionResolution
                                                                          : m_minimumResolution;
            if (!acceptable(m_epoch) || x < minimum || x > 3072 || y < minimum || y > 3072)
                return fail(kInvalidInput);
            if (m_trainingType == TrainingType::Detection && x != y)
                return fail(kResolutionsDiffer);
            // A divisor of 0 or less is treated as 1, which any resolution meets and which avoids
            // a modulo by zero. With a divisor of 32, 640 passes, while 650 leaves 10 and fails.
            const int divisor = resolutionDivisor > 0 ? resolutionDivisor : 1;
            if (x % divisor != 0 || y % divisor != 0)
                return fail(QStringLiteral("Resolution values must be dividable by ") + QString::number(divisor));
            break;
        }
        // The remaining types, such as instance segmentation, rely on the fields' validators
        // alone, with no check for equal sides or a divisor.
        default:
            if (!acceptable(m_epoch) || !acceptable(m_resX) || !acceptable(m_resY))
                return fail(kInvalidInput);
            break;
        }
    }
    // These apply to every type. Anomaly detection hides the three fields, yet they must hold
    // valid values there too.
    for (const QLineEdit* field : {m_learningRate, m_momentum, m_weightDecay})
        if (field->text().isEmpty() || !acceptable(field))
            return fail(kInvalidInput);
    // Clears an earlier error, or shows the defect size hint in its place.
    m_message->setText(m_trainingType == TrainingType::AnomalyDetection ? m_anomalyHint : QString());
    return true;
}

// The text argument is ignored because all fields are checked together; this also lets the page
// call it directly with an empty string.
void TrainingHyperparameterSelection::leInputValidator(const QString&)
{
    emit setNextButtonEnabled(validateInputs());
}

// The architecture-dependent values come from members that showEvent sets, so they reflect the
// choice made when the page was last shown.
void TrainingHyperparameterSelection::loadDefaults()
{
    setFocus();
    switch (m_trainingType) {
    case TrainingType::Detection:
        setEpochs(m_detectionEpochs);
        setResolution(m_detectionResolution.width());
        // Must follow setResolution, which has just copied the width into Y.
        m_resY->setText(QString::number(m_detectionResolution.height()));
        setLearningRate(m_learningRateDefault);
        setMomentum(0.937);
        setWeightDecay(m_weightDecayDefault);
        break;
    case TrainingType::SemanticSegmentation:
        setEpochs(m_segmentationEpochs);
        setResolution(m_segmentationResolution.width());
        m_resY->setText(QString::number(m_segmentationResolution.height()));
        setLearningRate(m_learningRateDefault);
        setMomentum(0.937);
        setWeightDecay(m_weightDecayDefault);
        break;
    case TrainingType::Classification:
        setEpochs(m_classificationEpochs);
        setResolution(224);
        setLearningRate(0.0001);
        setMomentum(0.99);
        setWeightDecay(0.0005);
        break;
    // Only the resolution is set here; epochs and rates keep their present text.
    case TrainingType::AnomalyDetection:
        setResolution(224);
        break;
    default:
        m_epoch->setText(QStringLiteral("100"));
        setResolution(m_segmentationResolution.width());
        m_resY->setText(QString::number(m_segmentationResolution.height()));
        setLearningRate(m_learningRateDefault);
        setMomentum(0.937);
        setWeightDecay(m_weightDecayDefault);
        break;
    }
    setTilingChecked(false);
    setStratifiedSplittingChecked(false);
    m_bestObserved->setChecked(true);
    // Runs after the type's defaults so that the base model's resolution and tiling win. Disabled
    // fields still take values set by code, so only the user is kept from changing them.
    if (fineTuningSelected) {
        setResolution(baseModelResolution.res_x);
        m_resY->setText(QString::number(baseModelResolution.res_y));
        m_resX->setEnabled(false);
        m_resY->setEnabled(false);
        setTilingChecked(baseModelTiling);
        m_tiling->setEnabled(false);
    }
}

// Shows or hides the advanced options, leaving out those that do not suit the training type. It
// has to be called again after a change of type.
void TrainingHyperparameterSelection::setAdvancedOptionsVisible(bool show)
{
    m_resXCaption->setVisible(show);
    m_resX->setVisible(show);
    m_container->setVisible(show);
    m_scroll->setVisible(show);
    // Only these two types offer a choice between Best Observed and Convergence Sensitive.
    const bool selectable = m_trainingType == TrainingType::Classification
                            || m_trainingType == TrainingType::SemanticSegmentation;
    for (QWidget* w : std::initializer_list<QWidget*>{m_modelSelectionCaption, m_bestObserved, m_convergence,
                                                      m_bestObservedInfo, m_convergenceInfo})
        w->setVisible(selectable && show);
    // A choice made under another type must not stay active out of sight. If the button changes,
    // the group's handler also sets bestModelUse to false.
    if (!selectable)
        m_bestObserved->setChecked(true);
    const bool rates = m_trainingType != TrainingType::AnomalyDetection && show;
    for (QWidget* w : std::initializer_list<QWidget*>{m_learningRateCaption, m_learningRate, m_momentumCaption,
                                                      m_momentum, m_weightDecayCaption, m_weightDecay})
        w->setVisible(rates);
}

// Passes Enter to the base class, which ignores it so that it can reach the parent widget. Other
// keys that arrive here are accepted and go no further.
void TrainingHyperparameterSelection::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed in TrainingHyperparameterSelection!";
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TrainingHyperparameterSelection::showEvent(QShowEvent* event)
{
    setFocus();
    leInputValidator(QString());
    // The type may have changed while the page was hidden, so the options are fitted to it again
    // with the arrow's present state.
    setAdvancedOptionsVisible(m_expand->isChecked());
    if (m_trainingType == TrainingType::AnomalyDetection) {
        m_message->setText(m_anomalyHint);
        m_epochCaption->hide();
        m_epoch->hide();
    }
    // Undoes the locks that an earlier fine-tuning visit may have left on the fields.
    if (!fineTuningSelected) {
        m_epoch->setPlaceholderText(QStringLiteral("Range 5 - 10000"));
        m_epochValidator->setRange(5, 10000);
        m_resX->setEnabled(true);
        m_resY->setEnabled(true);
        m_tiling->setEnabled(true);
        // Picks the values that loadDefaults will use; the fields themselves do not change here.
        // The learning rate and weight decay are shared by detection and segmentation, while
        // epochs and resolution are kept for each.
        if (trainingModelArch == "OxelNetDet-Max") {
            m_detectionEpochs = 40;
            m_detectionResolution = QSize(704, 704);
            m_learningRateDefault = 0.0001;
            m_weightDecayDefault = 0.0001;
        } else if (trainingModelArch == "OxelNetSeg-Instant") {
            m_segmentationEpochs = 40;
            m_segmentationResolution = QSize(504, 504);
            m_learningRateDefault = 0.0001;
            m_weightDecayDefault = 0.0001;
        } else {
            m_detectionEpochs = 300;
            m_segmentationEpochs = 300;
            m_detectionResolution = QSize(640, 640);
            m_segmentationResolution = QSize(224, 224);
            m_learningRateDefault = 0.01;
            m_weightDecayDefault = 0.0005;
        }
    } else {
        // Fine-tuning has to keep the base model's input size and tiling, so they are filled in at
        // once, without waiting for loadDefaults.
        setResolution(baseModelResolution.res_x);
        m_resY->setText(QString::number(baseModelResolution.res_y));
        m_resX->setEnabled(false);
        m_resY->setEnabled(false);
        setTilingChecked(baseModelTiling);
        m_tiling->setEnabled(false);
        m_detectionEpochs = trainingModelArch == "OxelNetDet-Max" ? 25 : 300;
    }
    QWidget::showEvent(event);
}

// Writes in two steps, and tries the second even if the first fails. Only two nonzero results
// count as stored.
void TrainingHyperparameterSelection::storeParameters()
{
    const int epoch = m_epoch->text().toInt();
    const bool first = storeTrainingParameters(epoch, m_resX->text().toInt(), m_resY->text().toInt(),
                                               m_tiling->isChecked()) != 0;
    if (!first)
        qDebug() << "Saving training parameters to DB failed!";
    // Reads the numbers in the C locale, the one their validators use, so "0.01" means the same on
    // every system.
    const bool second = storeTrainingParametersStep2(QLocale::c().toDouble(m_learningRate->text()),
                                                     QLocale::c().toDouble(m_momentum->text()),
                                                     QLocale::c().toDouble(m_weightDecay->text()))
                        != 0;
    m_stored = first && second;
    // A task must not start from rows this visit failed to replace.
    if (!m_stored) {
        m_message->setText(QStringLiteral("Saving training parameters to DB failed!"));
        emit setNextButtonEnabled(false);
    }
}

// Leaving the page is what saves it. The fields are validated again first; if they are not valid
// nothing is written and m_stored keeps its previous value.
void TrainingHyperparameterSelection::hideEvent(QHideEvent* event)
{
    if (validateInputs())
        storeParameters();
    QWidget::hideEvent(event);
}

} // namespace oxel_gui
