/*
 * Implements two wizard pages, one that names a generated dataset and one that sets its generation
 * parameters. Both check their fields on every text change and again when shown, and report the
 * outcome through setNextButtonEnabled, so the surrounding wizard needs no knowledge of the rules.
 * The parameters page funnels its checks through revalidate, which keeps the error text and the
 * button state in step. Values are not cached: the getters read the widgets at the moment of the
 * call, so they belong after a successful check.
 */
#include "genai/GenerateWizardPages.h"

#include "genai/GenAIPageParts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxInformationDialog.h"
#include "widgets/wxTextBox.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

const char* const kLabelStyle = "height:18px;font-family:'Inter';font-style:normal;font-weight:500;font-size:15px;"
                                "line-height:18px;color:#E0E0E0;";
const char* const kNumberFieldStyle =
    "QLineEdit { color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;"
    "line-height:18px;height:48px;background:#222529;border-radius:4px;} QLineEdit:disabled "
    "{background-color: #33363B;color: #888888;}";
const char* const kErrorStyle =
    "background-color:transparent; color:#ef4040; font-family:'Inter'; font-size:15px; font-weight:400; padding: 5px;";
const QString kInvalidInput = QStringLiteral("Invalid input!");

QLabel* parameterLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(kLabelStyle));
    return label;
}

// Builds a number field that owns its validator: callers pass a fresh one without a parent, and
// setParent ties its lifetime to the field. The validator gets the shared number locale, so that
// typed text is judged by the same number format that loadDefaults writes.
QLineEdit* numberField(QWidget* parent, const QString& placeholder, const QString& text, QValidator* validator)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    validator->setParent(field);
    validator->setLocale(genAINumberLocale());
    field->setValidator(validator);
    field->setStyleSheet(QString::fromLatin1(kNumberFieldStyle));
    field->setTextMargins(16, 12, 16, 12);
    field->setContextMenuPolicy(Qt::PreventContextMenu);
    field->setText(text);
    return field;
}

// A validator lets unfinished text stay in the field, so its verdict must be asked for again here.
// With a range of 1 to 1000, "0" can be typed but is only Intermediate and fails. The field must
// have a validator, since the pointer is used unchecked.
bool acceptable(const QLineEdit* field)
{
    // validate takes both arguments by non-const reference and may change them, hence the local
    // copies.
    QString text = field->text();
    int pos = 0;
    return !text.isEmpty() && field->validator()->validate(text, pos) == QValidator::Acceptable;
}

} // namespace

GenerateWizardDatasetName::GenerateWizardDatasetName(QWidget* parent) : QWidget(parent)
{
    IconRegistry::instance();
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    auto* title = new QLabel(QStringLiteral("Dataset Name"), this);
    title->setProperty("color", "white");
    title->setFont(genAIFont(10, 50));
    title->setAlignment(Qt::AlignTop);

    // The prefix is a separate label, so the user cannot edit it and the text box holds only what
    // follows it.
    m_prefix = new QLabel(kGeneratedDatasetPrefix, this);
    QPalette palette = m_prefix->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, Qt::darkGray);
    m_prefix->setPalette(palette);
    m_prefix->setFont(genAIFont(9, 57));

    m_name = new wxTextBox(this, QString(), QStringLiteral("white"), QStringLiteral("#56585b"));
    m_name->setValidator(newGenAINameValidator(50, m_name));
    m_name->setStyleSheet(QStringLiteral(
        "background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:12px;"));
    m_name->setFont(genAIFont(10, 50));
    m_name->setContextMenuPolicy(Qt::NoContextMenu);
    m_name->setAlignment(Qt::AlignTop);
    m_name->setFixedSize(470, 48);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 24, 24, 0);
    titleRow->addWidget(title);
    layout->addLayout(titleRow);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(24, 12, 24, 0);
    nameRow->setAlignment(Qt::AlignLeft);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    // No gap between label and box, so that prefix and typed text read as one name.
    inner->setSpacing(0);
    inner->addWidget(m_prefix);
    inner->addWidget(m_name);
    nameRow->addLayout(inner);
    layout->addLayout(nameRow);
    layout->addStretch();

    // Programmatic changes such as clearName also arrive through this signal, not just typing.
    connect(m_name, &QLineEdit::textChanged, this, &GenerateWizardDatasetName::validateName);
}

// Typing "cats" gives "GenAI_cats". An empty field gives the bare prefix, a state in which
// validateName keeps Next disabled.
QString GenerateWizardDatasetName::datasetName() const
{
    return kGeneratedDatasetPrefix + m_name->text();
}

// Expects full names, prefix included, and should be called before the user types, because
// validateName compares against the list only when the text changes.
void GenerateWizardDatasetName::setExistingDatasetNames(const std::vector<std::string>& names)
{
    m_existingNames = names;
}

// Clearing a filled field fires textChanged, so validateName runs with empty text and disables
// Next.
void GenerateWizardDatasetName::clearName()
{
    m_name->clear();
}

// Decides whether Next is available for the typed text. The prefix is added before comparing,
// since the stored names are full ones: "cats" collides with an existing "GenAI_cats", not with
// "cats". The comparison is exact, including upper and lower case.
void GenerateWizardDatasetName::validateName(const QString& text)
{
    // Nothing typed is not worth a notification, it just blocks Next.
    if (text.isEmpty()) {
        emit setNextButtonEnabled(false);
        return;
    }
    const std::string full = (kGeneratedDatasetPrefix + text).toStdString();
    bool taken = false;
    for (const std::string& existing : m_existingNames) {
        if (existing == full) {
            taken = true;
            emit signalDisplayNotification(QStringLiteral("Dataset name already exists!"), false, 2000, QString());
        }
    }
    emit setNextButtonEnabled(!taken);
}

void GenerateWizardDatasetName::keyPressEvent(QKeyEvent* event)
{
    handleGenAIPageKey(event, "GenerateWizardDatasetName");
}

void GenerateWizardDatasetName::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Puts the cursor into the name field, so that typing works as soon as the page appears.
    m_name->setFocus(Qt::OtherFocusReason);
    emit setNextButtonEnabled(!m_name->text().isEmpty());
}

GenerateWizardParameters::GenerateWizardParameters(QWidget* parent) : QWidget(parent)
{
    IconRegistry::instance();
    // Lets the page itself take focus by click or Tab, so a click beside the fields ends editing
    // and key presses reach keyPressEvent of the page.
    setFocusPolicy(Qt::StrongFocus);

    auto* outputLabel = parameterLabel(QStringLiteral("Number of Output Images (1 - 1000)"), this);
    // The range appears in the label, the placeholder and the validator, and the default 50 again
    // in loadDefaults. Change them together.
    m_outputImages = numberField(this, QStringLiteral("Valid input: Integer in range 1 - 1000"), QStringLiteral("50"),
                                 new QIntValidator(1, 1000));
    auto* defectsLabel = parameterLabel(QStringLiteral("Number of Defect per Image (1 - 3)"), this);
    m_defectsPerImage = numberField(this, QStringLiteral("Valid input: Integer in range 1 - 3"), QStringLiteral("1"),
                                    new QIntValidator(1, 3));
    // Kept at its default and still sent with the task.
    defectsLabel->hide();
    m_defectsPerImage->hide();

    m_chevron = newAdvancedChevron(this);
    m_advancedButton = newAdvancedButton(this, m_chevron);

    // Everything advanced is a child of this panel, so hiding or showing the panel is enough to
    // fold the whole section.
    m_panel = new QWidget(this);
    m_preserveColor = new wxCheckBox(m_panel, QStringLiteral("Preserve Color"));
    m_preserveColor->setMinimumHeight(25);
    m_preserveColor->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_preserveColor->setFont(genAIFont(9, 50));
    m_preserveColor->setCheckedMode(false);
    auto* colorInfo = newInfoButton(m_panel, {QStringLiteral("Maintains the original color of the defect."),
                                              QStringLiteral("Enable when the color important for realism,"),
                                              QStringLiteral("however could creates artifacts. (Default: Off)")});
    auto* blendingLabel = parameterLabel(QStringLiteral("Blending Strength (0.0 - 1.0)"), m_panel);
    auto* blendingInfo =
        newInfoButton(m_panel, {QStringLiteral("Adjusts how strong the defect matches the background's lighting."),
                                QStringLiteral("Higher values could make the defect faint. "),
                                QStringLiteral("Using 0.5 as an alternative advised. (Default: 0)")});
    // At most two decimals: "0.55" is acceptable, "0.555" is not.
    auto* blendingValidator = new QDoubleValidator(0.0, 1.0, 2);
    // The default notation would also admit exponents such as "1e-1".
    blendingValidator->setNotation(QDoubleValidator::StandardNotation);
    m_blending = numberField(m_panel, QStringLiteral("Valid input: Double in range 0.0 - 1.0"), QStringLiteral("0"),
                             blendingValidator);

    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 10, 0, 0);
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(8);
    colorRow->addWidget(m_preserveColor);
    colorRow->addWidget(colorInfo);
    colorRow->addStretch();
    panelLayout->addLayout(colorRow);
    panelLayout->addSpacing(10);
    auto* blendingBlock = new QVBoxLayout;
    auto* blendingRow = new QHBoxLayout;
    blendingRow->setSpacing(8);
    blendingRow->addWidget(blendingLabel);
    blendingRow->addWidget(blendingInfo);
    blendingRow->addStretch();
    blendingBlock->addLayout(blendingRow);
    blendingBlock->addWidget(m_blending);
    panelLayout->addLayout(blendingBlock);
    panelLayout->addStretch();
    // Starts folded. The blending field is still validated and read while the panel is hidden.
    m_panel->hide();

    m_error = new QLabel(this);
    m_error->setStyleSheet(QString::fromLatin1(kErrorStyle));
    m_loadDefaults = new wxButtonGreen(QStringLiteral("Load defaults"), this);
    m_loadDefaults->setStyleSheet(QStringLiteral(
        "QPushButton{background: #43BD43; border-radius: 4px; color: #101317;} QPushButton::disabled{background: "
        "#222529; border-radius: 4px; color: #101317;}"));
    // One dialog serves both info buttons; showParameterInfo swaps its title and text before each
    // use.
    m_info = new dialogInfo(this);
    m_info->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(10);
    auto* outputBlock = new QVBoxLayout;
    outputBlock->addWidget(outputLabel);
    outputBlock->addWidget(m_outputImages);
    layout->addLayout(outputBlock);
    auto* defectsBlock = new QVBoxLayout;
    defectsBlock->addWidget(defectsLabel);
    defectsBlock->addWidget(m_defectsPerImage);
    layout->addLayout(defectsBlock);
    layout->addSpacing(10);
    layout->addSpacing(10);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_chevron);
    header->addWidget(m_advancedButton);
    header->addStretch();
    layout->addLayout(header);
    layout->addWidget(m_panel);
    layout->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_error, 0, Qt::AlignLeft);
    bottom->addWidget(m_loadDefaults, 0, Qt::AlignRight);
    layout->addLayout(bottom);

    connect(m_chevron, &QPushButton::toggled, this, &GenerateWizardParameters::setAdvancedSettingsVisible);
    connect(colorInfo, &QPushButton::clicked, this, [this] {
        showParameterInfo(QStringLiteral("Preserve Color"),
                          QStringLiteral("Maintains the original color of the defect. Enable when the color important "
                                         "for realism, however could creates artifacts. (Default: Off)"));
    });
    connect(blendingInfo, &QPushButton::clicked, this, [this] {
        showParameterInfo(QStringLiteral("Blending Strength"),
                          QStringLiteral("Adjusts how strong the defect matches the background's lighting. Higher "
                                         "values could make the defect faint. Using 0.5 as an alternative advised. "
                                         "(Default: 0)"));
    });
    connect(m_loadDefaults, &QPushButton::clicked, this, &GenerateWizardParameters::loadDefaults);
    // Connected only after the fields have their initial texts and m_error exists, because the
    // slot ends up writing to that label.
    for (QLineEdit* field : {m_outputImages, m_defectsPerImage, m_blending})
        connect(field, &QLineEdit::textChanged, this, &GenerateWizardParameters::leInputValidator);
    // Sets the initial error state. Nobody can be connected to the signal during construction, so
    // showEvent repeats the check for the listeners.
    revalidate();
}

// Reads the text as it stands, so call validateInputs first to be sure that it is a number in
// range.
int GenerateWizardParameters::outputImageCount() const
{
    return readIntField(m_outputImages->text());
}

int GenerateWizardParameters::defectsPerImage() const
{
    return readIntField(m_defectsPerImage->text());
}

bool GenerateWizardParameters::preserveColor() const
{
    return m_preserveColor->isChecked();
}

// Uses the same reader as the fallback in validateInputs, so a text accepted there, such as "0.",
// yields here the value that was checked.
double GenerateWizardParameters::blendingStrength() const
{
    return readDoubleField(m_blending->text());
}

// The two integer fields must satisfy their validators outright, while blending gets a second
// chance by its parsed value. Only failure touches the error label; removing an old message is
// left to revalidate.
bool GenerateWizardParameters::validateInputs()
{
    if (!acceptable(m_outputImages) || !acceptable(m_defectsPerImage)) {
        m_error->setText(kInvalidInput);
        return false;
    }
    if (!acceptable(m_blending)) {
        // "0." is only Intermediate to the validator but reads as 0.0.
        bool read = false;
        const double value = readDoubleField(m_blending->text(), &read);
        // The validator has not approved this text, so the range is enforced by hand. "0." reads
        // as 0.0 and passes, an empty field fails.
        if (m_blending->text().isEmpty() || !read || value < 0.0 || value > 1.0) {
            m_error->setText(kInvalidInput);
            return false;
        }
    }
    return true;
}

// The one place on this page that emits setNextButtonEnabled. Route new checks through here, or
// the message and the button can disagree.
void GenerateWizardParameters::revalidate()
{
    if (validateInputs()) {
        m_error->clear();
        emit setNextButtonEnabled(true);
    } else {
        emit setNextButtonEnabled(false);
    }
}

// Ignores the text it is given and checks all fields, since a valid edit in one field must not
// hide an error in another.
void GenerateWizardParameters::leInputValidator(const QString&)
{
    revalidate();
}

// Needs no explicit check at the end: each setText that changes a field fires textChanged and thus
// revalidate. With several bad fields Next stays disabled until the last of them is replaced. The
// values repeat those given in the constructor.
void GenerateWizardParameters::loadDefaults()
{
    setFocus(Qt::OtherFocusReason);
    m_outputImages->setText(QStringLiteral("50"));
    m_defectsPerImage->setText(QStringLiteral("1"));
    m_preserveColor->setCheckedMode(false);
    // The 'g' format writes 0.0 as a plain zero without decimals, in the locale the validator
    // uses.
    m_blending->setText(genAINumberLocale().toString(0.0, 'g'));
}

void GenerateWizardParameters::setAdvancedSettingsVisible(bool expanded)
{
    setAdvancedPanelVisible(m_chevron, m_panel, expanded);
}

// The lock and unlock signals form a pair around exec, which returns once the dialog is closed. An
// early return between them would leave the parent locked.
void GenerateWizardParameters::showParameterInfo(const QString& title, const QString& text)
{
    emit lockParentWidget(true);
    m_info->titleLabel->setText(title);
    m_info->setText(text);
    m_info->exec();
    emit lockParentWidget(false);
}

void GenerateWizardParameters::keyPressEvent(QKeyEvent* event)
{
    handleGenAIPageKey(event, "GenerateWizardParameters");
}

// Focus goes to the page rather than a field, and the check runs again so that Next matches the
// current contents each time the page appears.
void GenerateWizardParameters::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    revalidate();
}

} // namespace oxel_gui
