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
const QString kDefaultAnomalyHint = QStringLiteral(
    "If the defects to be detected are small relative to \nthe overall image size, using higher-resolution \n"
    "input for the AI model is beneficial.");

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

QDoubleValidator* cLocaleValidator(double bottom, double top, QObject* parent)
{
    auto* v = new QDoubleValidator(bottom, top, 8, parent);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    return v;
}

} // namespace

TrainingHyperparameterSelection::TrainingHyperparameterSelection(QWidget* parent)
    : QWidget(parent), m_anomalyHint(kDefaultAnomalyHint)
{
    InterFontProvider* fonts = loadInterFonts();
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(8);

    m_epochCaption = makeCaption(QStringLiteral("Epoch"));
    m_epoch = makeField(QStringLiteral("Range 5 - 10000"));
    m_epochValidator = new QIntValidator(5, 10000, this);
    m_epoch->setValidator(m_epochValidator);
    layout->addWidget(m_epochCaption);
    layout->addWidget(m_epoch);

    auto* checks = new QHBoxLayout();
    checks->setSpacing(6);
    m_tiling = new wxCheckBox(this, QStringLiteral("Tiling"));
    m_tilingInfo = makeInfoButton(
        QStringLiteral("Avoids image scaling to utilize the full image resolution which\ncan be critical for small "
                       "sized structures (such as tiny scratches)\nthat can be lost in case of scaling."),
        QStringLiteral("Tiling"),
        QStringLiteral("Avoids image scaling to utilize the full image resolution which can be critical for small "
                       "sized structures (such as tiny scratches) that can be lost in case of scaling."));
    m_stratified = new wxCheckBox(this, QStringLiteral("Stratified Splitting"));
    m_stratifiedInfo = makeInfoButton(
        QStringLiteral("Choosing stratified splitting temporarily overwrites the default\nrandom train/test splitting "
                       "with a class balanced train/test splitting."),
        QStringLiteral("Stratified Splitting"),
        QStringLiteral("Choosing stratified splitting temporarily overwrites the default random train/test splitting "
                       "with a class balanced train/test splitting."));
    checks->addWidget(m_tiling);
    checks->addWidget(m_tilingInfo);
    checks->addSpacing(24);
    checks->addWidget(m_stratified);
    checks->addWidget(m_stratifiedInfo);
    checks->addStretch();
    layout->addLayout(checks);

    auto* header = new QHBoxLayout();
    m_expand = new wxIconButton(this, *IconRegistry::instance()->chevronRightIcon(), 1, QSize(24, 24));
    m_expand->setFixedSize(24, 24);
    m_expand->setCheckable(true);
    m_advanced = new QPushButton(QStringLiteral("Advanced Options"), this);
    m_advanced->setCheckable(true);
    // A text link on the dark page: no button face under the white text,
    // checked or not.
    m_advanced->setStyleSheet(
        QStringLiteral("QPushButton{ color: white; background-color: transparent; border: none; padding: 4px 2px; }"));
    m_advanced->setFont(fonts->interFontFamily(QFont::Bold, 12));
    m_advanced->setFlat(true);
    header->addWidget(m_expand);
    header->addWidget(m_advanced);
    header->addStretch();
    layout->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_container = new QWidget(m_scroll);
    m_container->setObjectName(QStringLiteral("ToggleableContainer"));
    auto* grid = new QGridLayout(m_container);
    grid->setContentsMargins(0, 0, 0, 0);
    m_resXCaption = makeCaption(QStringLiteral("Resolution on X and Y axes"));
    m_resX = makeField(QString());
    m_resY = makeField(QString());
    m_resolutionValidator = new QIntValidator(128, 3072, this);
    m_resX->setValidator(m_resolutionValidator);
    m_resY->setValidator(m_resolutionValidator);
    m_resYCaption = makeCaption(QStringLiteral("Resolution on Y axes"));
    m_learningRateCaption = makeCaption(QStringLiteral("Initial Learning Rate"));
    m_learningRate = makeField(QStringLiteral("Range 0.00001 - 0.1"));
    m_learningRate->setValidator(cLocaleValidator(0.00001, 0.1, this));
    m_momentumCaption = makeCaption(QStringLiteral("Momentum"));
    m_momentum = makeField(QStringLiteral("Range 0.0 - 1.0"));
    m_momentum->setValidator(cLocaleValidator(0.0, 1.0, this));
    m_weightDecayCaption = makeCaption(QStringLiteral("Weight Decay"));
    m_weightDecay = makeField(QStringLiteral("Range 0 - 0.1"));
    m_weightDecay->setValidator(cLocaleValidator(0.0, 0.1, this));
    grid->addWidget(m_resXCaption, 0, 0);
    grid->addWidget(m_resX, 1, 0);
    grid->addWidget(m_learningRateCaption, 0, 1);
    grid->addWidget(m_learningRate, 1, 1);
    grid->addWidget(m_momentumCaption, 2, 0);
    grid->addWidget(m_momentum, 3, 0);
    grid->addWidget(m_weightDecayCaption, 2, 1);
    grid->addWidget(m_weightDecay, 3, 1);

    auto* selection = new QHBoxLayout();
    m_modelSelectionCaption = makeCaption(QStringLiteral("Model Selection"));
    m_modelSelectionCaption->hide();
    m_bestObserved = new QRadioButton(QStringLiteral("Best Observed"), m_container);
    m_bestObserved->setChecked(true);
    m_bestObservedInfo = makeInfoButton(QStringLiteral("Selects the best performing model across all training epochs."),
                                        QStringLiteral("Best Observed"),
                                        QStringLiteral("Selects the best performing model across all training epochs."));
    m_convergence = new QRadioButton(QStringLiteral("Convergence Sensitive"), m_container);
    m_convergenceInfo = makeInfoButton(
        QStringLiteral("Detects training convergence and selects the best performing\nmodel across converged epochs."),
        QStringLiteral("Convergence\nSensitive"),
        QStringLiteral("Detects training convergence and selects the best performing model across converged epochs."));
    for (QRadioButton* radio : {m_bestObserved, m_convergence}) {
        radio->setStyleSheet(QStringLiteral("QRadioButton { color: white; }"));
        radio->setFont(fonts->interFontFamily(QFont::Normal, 10));
    }
    m_modelSelection = new QButtonGroup(this);
    m_modelSelection->setExclusive(true);
    m_modelSelection->addButton(m_bestObserved, 0);
    m_modelSelection->addButton(m_convergence, 1);
    selection->addWidget(m_modelSelectionCaption);
    selection->addWidget(m_bestObserved);
    selection->addWidget(m_bestObservedInfo);
    selection->addWidget(m_convergence);
    selection->addWidget(m_convergenceInfo);
    selection->addStretch();
    grid->addLayout(selection, 4, 0, 1, 2);
    m_scroll->setWidget(m_container);
    layout->addWidget(m_scroll);

    m_resYCaption->hide();
    m_resY->hide();
    layout->addWidget(m_resYCaption);
    layout->addWidget(m_resY);

    auto* footer = new QHBoxLayout();
    m_message = new QLabel(this);
    m_message->setStyleSheet(QStringLiteral("color: #f25555;"));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_message->setFont(fonts->interFontFamily(QFont::Normal, 9));
    m_loadDefaults = new wxButtonGreen(QStringLiteral("Load defaults"), this);
    footer->addWidget(m_message, 1);
    footer->addWidget(m_loadDefaults, 0, Qt::AlignRight);
    layout->addStretch();
    layout->addLayout(footer);

    m_info = new dialogInfo(this);

    connect(m_resX, &QLineEdit::textChanged, m_resY, &QLineEdit::setText);
    for (QLineEdit* field : {m_epoch, m_resX, m_resY, m_learningRate, m_momentum, m_weightDecay})
        connect(field, &QLineEdit::textChanged, this, &TrainingHyperparameterSelection::leInputValidator);
    connect(m_loadDefaults, &QPushButton::clicked, this, &TrainingHyperparameterSelection::loadDefaults);
    connect(m_stratified, &QPushButton::toggled, this, [](bool on) { stratifiedSplitting = on; });
    connect(m_modelSelection, qOverload<int, bool>(&QButtonGroup::buttonToggled), this,
            [this](int, bool) { bestModelUse = m_convergence->isChecked(); });
    connect(m_expand, &QPushButton::toggled, this, [this](bool on) {
        m_expand->setIcon(on ? *IconRegistry::instance()->chevronDownIcon()
                             : *IconRegistry::instance()->chevronRightIcon());
        setAdvancedOptionsVisible(on);
    });
    connect(m_advanced, &QPushButton::clicked, this, [this] { m_expand->setChecked(!m_expand->isChecked()); });

    setAdvancedOptionsVisible(false);
    leInputValidator(QString());
}

QLineEdit* TrainingHyperparameterSelection::makeField(const QString& placeholder)
{
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(48);
    field->setTextMargins(16, 12, 16, 12);
    field->setContextMenuPolicy(Qt::PreventContextMenu);
    field->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    field->setStyleSheet(
        QStringLiteral("background-color:#222529; color:#ffffff; border: none; border-radius: 5px;"));
    return field;
}

QLabel* TrainingHyperparameterSelection::makeCaption(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    return label;
}

wxIconButton* TrainingHyperparameterSelection::makeInfoButton(const QString& toolTip, const QString& title,
                                                              const QString& text)
{
    auto* button = new wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Training/info.svg"), 1, QSize(20, 20));
    button->setFixedSize(20, 20);
    button->setToolTip(toolTip);
    connect(button, &QPushButton::clicked, this, [this, title, text] {
        emit lockParentWidget(true);
        m_info->titleLabel->setText(title);
        m_info->setText(text);
        modelDialogs().runDialog(m_info);
        emit lockParentWidget(false);
    });
    return button;
}

void TrainingHyperparameterSelection::setEpochs(int epochs)
{
    if (m_epoch)
        m_epoch->setText(QString::number(epochs));
}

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
    stratifiedSplitting = on;
}

void TrainingHyperparameterSelection::setTilingOptions(bool on)
{
    m_tiling->setChecked(on);
    m_modelSelectionCaption->setVisible(on);
    m_bestObserved->setChecked(true);
    bestModelUse = false;
}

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

void TrainingHyperparameterSelection::clearEpochs()
{
    if (m_epoch)
        m_epoch->clear();
}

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
    m_resX->setPlaceholderText(QStringLiteral("Range 128 - 3072"));
    m_resY->setPlaceholderText(QStringLiteral("Range 128 - 3072"));
}

void TrainingHyperparameterSelection::setTrainingTypeAnomalyDetection()
{
    applyType(TrainingType::AnomalyDetection, true, false, false);
    m_epoch->setText(QStringLiteral("100"));
    m_resX->setPlaceholderText(QStringLiteral("Range 224 - 700"));
    m_resY->setPlaceholderText(QStringLiteral("Range 224 - 700"));
}

bool TrainingHyperparameterSelection::fail(const QString& message)
{
    m_message->setText(message);
    return false;
}

bool TrainingHyperparameterSelection::acceptable(const QLineEdit* field) const
{
    if (!field->validator())
        return true;
    QString text = field->text();
    int position = 0;
    return field->validator()->validate(text, position) == QValidator::Acceptable;
}

bool TrainingHyperparameterSelection::validateInputs()
{
    const int x = m_resX->text().toInt();
    const int y = m_resY->text().toInt();
    if (m_trainingType == TrainingType::AnomalyDetection) {
        if (m_resX->text().isEmpty() || m_resY->text().isEmpty() || !acceptable(m_resX) || !acceptable(m_resY)
            || x < 224 || x > 700 || y < 224 || y > 700)
            return fail(kInvalidInput);
        if (x != y)
            return fail(kResolutionsDiffer);
        if (imagesetMaxWidth != -1 && imagesetMaxHeight != -1) {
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
            const int divisor = resolutionDivisor > 0 ? resolutionDivisor : 1;
            if (x % divisor != 0 || y % divisor != 0)
                return fail(QStringLiteral("Resolution values must be dividable by ") + QString::number(divisor));
            break;
        }
        default:
            if (!acceptable(m_epoch) || !acceptable(m_resX) || !acceptable(m_resY))
                return fail(kInvalidInput);
            break;
        }
    }
    for (const QLineEdit* field : {m_learningRate, m_momentum, m_weightDecay})
        if (field->text().isEmpty() || !acceptable(field))
            return fail(kInvalidInput);
    m_message->setText(m_trainingType == TrainingType::AnomalyDetection ? m_anomalyHint : QString());
    return true;
}

void TrainingHyperparameterSelection::leInputValidator(const QString&)
{
    emit setNextButtonEnabled(validateInputs());
}

void TrainingHyperparameterSelection::loadDefaults()
{
    setFocus();
    switch (m_trainingType) {
    case TrainingType::Detection:
        setEpochs(m_detectionEpochs);
        setResolution(m_detectionResolution.width());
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
    if (fineTuningSelected) {
        setResolution(baseModelResolution.res_x);
        m_resY->setText(QString::number(baseModelResolution.res_y));
        m_resX->setEnabled(false);
        m_resY->setEnabled(false);
        setTilingChecked(baseModelTiling);
        m_tiling->setEnabled(false);
    }
}

void TrainingHyperparameterSelection::setAdvancedOptionsVisible(bool show)
{
    m_resXCaption->setVisible(show);
    m_resX->setVisible(show);
    m_container->setVisible(show);
    m_scroll->setVisible(show);
    const bool selectable = m_trainingType == TrainingType::Classification
                            || m_trainingType == TrainingType::SemanticSegmentation;
    for (QWidget* w : std::initializer_list<QWidget*>{m_modelSelectionCaption, m_bestObserved, m_convergence,
                                                      m_bestObservedInfo, m_convergenceInfo})
        w->setVisible(selectable && show);
    if (!selectable)
        m_bestObserved->setChecked(true);
    const bool rates = m_trainingType != TrainingType::AnomalyDetection && show;
    for (QWidget* w : std::initializer_list<QWidget*>{m_learningRateCaption, m_learningRate, m_momentumCaption,
                                                      m_momentum, m_weightDecayCaption, m_weightDecay})
        w->setVisible(rates);
}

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
    setAdvancedOptionsVisible(m_expand->isChecked());
    if (m_trainingType == TrainingType::AnomalyDetection) {
        m_message->setText(m_anomalyHint);
        m_epochCaption->hide();
        m_epoch->hide();
    }
    if (!fineTuningSelected) {
        m_epoch->setPlaceholderText(QStringLiteral("Range 5 - 10000"));
        m_epochValidator->setRange(5, 10000);
        m_resX->setEnabled(true);
        m_resY->setEnabled(true);
        m_tiling->setEnabled(true);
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

void TrainingHyperparameterSelection::storeParameters()
{
    const int epoch = m_epoch->text().toInt();
    const bool first = storeTrainingParameters(epoch, m_resX->text().toInt(), m_resY->text().toInt(),
                                               m_tiling->isChecked()) != 0;
    if (!first)
        qDebug() << "Saving training parameters to DB failed!";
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

void TrainingHyperparameterSelection::hideEvent(QHideEvent* event)
{
    if (validateInputs())
        storeParameters();
    QWidget::hideEvent(event);
}

} // namespace oxel_gui
