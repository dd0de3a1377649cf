// The parameter page's layout: fields, captions, the advanced options and
// the information buttons.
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
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

// Keeps the options' scroll area as large as the options: where the screen
// is short the wizard scrolls the page rather than leave them a strip.
class ContentHeightFollower : public QObject
{
public:
    // The scroll area is the parent, so the filter is deleted along with the area it points to.
    explicit ContentHeightFollower(QScrollArea* area) : QObject(area), m_area(area) {}

    // Reacts when the container's layout asks for a new pass, for example after options are shown
    // or hidden, and when the container itself is shown. The container's size hint then becomes
    // the area's minimum size.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
            // The cast relies on the filter being installed on widgets only, as the constructor
            // does with m_container.
            const QSize size = static_cast<QWidget*>(watched)->sizeHint();
            // An unchanged size is skipped, so a layout request that alters nothing does not set
            // off another one.
            if (m_area->minimumSize() != size)
                m_area->setMinimumSize(size);
        }
        // False lets the event go on to the container, which still needs it for its own layout.
        return false;
    }

private:
    QScrollArea* m_area;
};

} // namespace

namespace {

// Starting value of m_anomalyHint. validateInputs replaces it with a computed defect size once the
// image dimensions are known.
const QString kDefaultAnomalyHint = QStringLiteral(
    "If the defects to be detected are small relative to \nthe overall image size, using higher-resolution \n"
    "input for the AI model is beneficial.");

// Accepts up to 8 decimals in plain notation, so an exponent such as 1e-3 is not valid input. The
// C locale fixes the decimal separator as a point whatever the system language, which matches how
// storeParameters reads the text back. The parent owns the validator.
QDoubleValidator* cLocaleValidator(double bottom, double top, QObject* parent)
{
    auto* v = new QDoubleValidator(bottom, top, 8, parent);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    return v;
}

} // namespace

// Creates every widget first, then connects the signals, then applies the collapsed state and runs
// a first validation. Those last two steps touch nearly all the fields, so a new field has to be
// created before them.
TrainingHyperparameterSelection::TrainingHyperparameterSelection(QWidget* parent)
    : QWidget(parent), m_anomalyHint(kDefaultAnomalyHint)
{
    InterFontProvider* fonts = loadInterFonts();
    // Lets the page itself hold the focus, which showEvent and loadDefaults use to take it away
    // from the fields.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(8);

    m_epochCaption = makeCaption(QStringLiteral("Epoch"));
    m_epoch = makeField(QStringLiteral("Range 5 - 10000"));
    // Kept as a member because showEvent sets its range again.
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
    // The arrow button holds the expanded state in its checked flag; showEvent reads it to restore
    // the options.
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
    // Lets the container grow to the area's width instead of staying at its own size hint.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));

    m_container = new QWidget(m_scroll);
    m_container->setObjectName(QStringLiteral("ToggleableContainer"));
    auto* grid = new QGridLayout(m_container);
    grid->setContentsMargins(0, 0, 0, 0);
    m_resXCaption = makeCaption(QStringLiteral("Resolution on X and Y axes"));
    // The placeholder is left empty because the range depends on the training type; the type and
    // minimum resolution setters fill it in.
    m_resX = makeField(QString());
    m_resY = makeField(QString());
    // Shared by both resolution fields as the widest range. Narrower limits, such as 224 to 700
    // for anomaly detection, are checked in validateInputs.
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
    // The fields were made as children of the page. Adding them to the grid moves them into
    // m_container, so they hide and scroll along with it.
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
    // One radio button is checked from the start, and the exclusive group then keeps exactly one
    // checked.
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
    // Row 4 spans both columns, below the two rows of captions and fields.
    grid->addLayout(selection, 4, 0, 1, 2);
    m_scroll->setWidget(m_container);
    // Installed after the grid is filled; the filter then follows each later change in the
    // container's size hint.
    m_container->installEventFilter(new ContentHeightFollower(m_scroll));
    layout->addWidget(m_scroll);

    // The Y field stays hidden and out of the grid. It normally copies X, but it is still
    // validated and stored as a value of its own.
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
    // The stretch factor of 1 gives the message the width that the button does not need.
    footer->addWidget(m_message, 1);
    footer->addWidget(m_loadDefaults, 0, Qt::AlignRight);
    layout->addStretch();
    layout->addLayout(footer);

    // Created after the information buttons, which is fine because their handlers read m_info only
    // when clicked.
    m_info = new dialogInfo(this);

    // Must be connected before the validation loop below, since slots run in connection order.
    // Typing 640 in X first copies 640 to Y and only then validates; the other way round,
    // validation would compare the new X with the old Y and briefly report a mismatch. The copy
    // goes one way, so code can still set Y on its own afterwards.
    connect(m_resX, &QLineEdit::textChanged, m_resY, &QLineEdit::setText);
    for (QLineEdit* field : {m_epoch, m_resX, m_resY, m_learningRate, m_momentum, m_weightDecay})
        connect(field, &QLineEdit::textChanged, this, &TrainingHyperparameterSelection::leInputValidator);
    connect(m_loadDefaults, &QPushButton::clicked, this, &TrainingHyperparameterSelection::loadDefaults);
    // Writes straight to the shared setting. The tiling box has no such handler; its state is read
    // in storeParameters.
    connect(m_stratified, &QPushButton::toggled, this, [](bool on) { stratifiedSplitting = on; });
    // A switch fires this twice, once for the button released and once for the one chosen. Reading
    // the Convergence button instead of the arguments gives the right result both times:
    // bestModelUse is true while Convergence Sensitive is selected.
    connect(m_modelSelection, &QButtonGroup::idToggled, this,
            [this](int, bool) { bestModelUse = m_convergence->isChecked(); });
    // The one place where the options open and close, whether the change came from the arrow or
    // from the text link.
    connect(m_expand, &QPushButton::toggled, this, [this](bool on) {
        m_expand->setIcon(on ? *IconRegistry::instance()->chevronDownIcon()
                             : *IconRegistry::instance()->chevronRightIcon());
        setAdvancedOptionsVisible(on);
    });
    // The link only flips the arrow's state, so both controls share the handler above. The link's
    // own checked flag is not used for this.
    connect(m_advanced, &QPushButton::clicked, this, [this] { m_expand->setChecked(!m_expand->isChecked()); });

    // The arrow starts unchecked and has sent no toggled signal yet, so the collapsed state is
    // applied by hand.
    setAdvancedOptionsVisible(false);
    leInputValidator(QString());
}

// Makes a styled text field without a validator; the caller adds one where it is needed. Of the
// 48px height, the 12px margins above and below leave about 24px for the text.
QLineEdit* TrainingHyperparameterSelection::makeField(const QString& placeholder)
{
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(48);
    field->setTextMargins(16, 12, 16, 12);
    // Turns off the right-click menu of the field; keyboard shortcuts such as paste still work.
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

// The tool tip carries its own line breaks, while the dialog gets the same wording without them.
// All information buttons share the one m_info dialog, so title and text are set anew on each
// click.
wxIconButton* TrainingHyperparameterSelection::makeInfoButton(const QString& toolTip, const QString& title,
                                                              const QString& text)
{
    auto* button = new wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Training/info.svg"), 1, QSize(20, 20));
    button->setFixedSize(20, 20);
    button->setToolTip(toolTip);
    // Title and text are captured by value because the handler runs long after the caller's
    // strings are gone.
    connect(button, &QPushButton::clicked, this, [this, title, text] {
        // The lock and unlock signals must stay paired around runDialog; an early return between
        // them would leave the parent locked.
        emit lockParentWidget(true);
        m_info->titleLabel->setText(title);
        m_info->setText(text);
        modelDialogs().runDialog(m_info);
        emit lockParentWidget(false);
    });
    return button;
}

} // namespace oxel_gui
