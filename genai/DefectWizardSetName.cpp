/*
 * Lets the user enter a new defect's name and description and set two training options, and tells
 * the wizard whether it may go on. Nothing is stored on the side: the getters read the widgets at
 * the moment they are called. Edits of the name run validateName, which compares the text with the
 * list from setExistingDefectNames and reports through setNextButtonEnabled. Setting that list
 * starts no check, so it has to be supplied before the user types. The advanced options sit in a
 * panel that the chevron opens and closes.
 */
#include "genai/DefectWizardSetName.h"

#include "genai/GenAIPageParts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxTextBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

const char* const kFieldStyle =
    "background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:12px;";

QLabel* pageLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("color", "white");
    label->setFont(genAIFont(10, 50));
    label->setAlignment(Qt::AlignTop);
    return label;
}

// The validator is a child of the field and is deleted with it. maxLength is the only difference
// between the two fields made here: 50 for the name, 80 for the description.
wxTextBox* detailsField(QWidget* parent, int maxLength)
{
    auto* field = new wxTextBox(parent, QString(), QStringLiteral("white"), QStringLiteral("#56585b"));
    field->setValidator(newGenAINameValidator(maxLength, field));
    field->setStyleSheet(QString::fromLatin1(kFieldStyle));
    field->setFont(genAIFont(10, 50));
    field->setAlignment(Qt::AlignTop);
    field->setFixedSize(530, 48);
    return field;
}

// Starts checked, which is also the state reset() returns to.
wxCheckBox* optionBox(const QString& text, QWidget* parent)
{
    auto* box = new wxCheckBox(parent, text);
    box->setMinimumHeight(25);
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    box->setFont(genAIFont(9, 50));
    box->setCheckedMode(true);
    return box;
}

// One row per widget gives each its own margins, and the left alignment keeps the widget at its
// own width instead of stretching it across the page.
QHBoxLayout* row(QWidget* widget, int left, int top, int right, int bottom)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(widget, 0, Qt::AlignLeft);
    return layout;
}

} // namespace

DefectWizardSetName::DefectWizardSetName(QWidget* parent) : QWidget(parent)
{
    IconRegistry::instance();
    setFixedHeight(450);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    m_name = detailsField(this, 50);
    m_name->setContextMenuPolicy(Qt::NoContextMenu);
    m_description = detailsField(this, 80);

    m_chevron = newAdvancedChevron(this);
    m_advancedButton = newAdvancedButton(this, m_chevron);

    m_panel = new QWidget(this);
    m_multipleTokens = optionBox(QStringLiteral("Enable Mutiple Tokens"), m_panel);
    auto* info = newInfoButton(m_panel, {QStringLiteral("Controls the expressiveness of defect learning."),
                                         QStringLiteral("When enabled, training typically produces the"),
                                         QStringLiteral("best results but may cause training artifacts."),
                                         QStringLiteral("Disable for a more stable, conservative output.")});
    m_preprocessing = optionBox(QStringLiteral("Enable Preprocessing"), m_panel);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(24, 10, 24, 0);
    auto* tokensRow = new QHBoxLayout;
    tokensRow->setSpacing(8);
    tokensRow->addWidget(m_multipleTokens);
    tokensRow->addWidget(info);
    tokensRow->addStretch();
    panelLayout->addLayout(tokensRow);
    panelLayout->addSpacing(10);
    panelLayout->addWidget(m_preprocessing);
    // Hiding the panel only takes its boxes out of sight. tokenCount() and
    // isPreprocessingEnabled() still read them, so a panel that was never opened means both
    // options are on.
    m_panel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row(pageLabel(QStringLiteral("Defect Name"), this), 24, 24, 24, 0));
    layout->addLayout(row(m_name, 24, 0, 24, 0));
    layout->addSpacing(20);
    layout->addLayout(row(pageLabel(QStringLiteral("Description"), this), 24, 12, 24, 0));
    layout->addLayout(row(m_description, 24, 0, 24, 0));
    layout->addSpacing(20);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 0, 24, 0);
    header->addWidget(m_chevron);
    header->addWidget(m_advancedButton);
    header->addStretch();
    layout->addLayout(header);
    layout->addWidget(m_panel);
    layout->addStretch();

    // Toggling the token box repeats the name check as well, so a name that is already taken is
    // announced again.
    connect(m_name, &QLineEdit::textChanged, this, &DefectWizardSetName::validateName);
    connect(m_multipleTokens, &QPushButton::toggled, this, &DefectWizardSetName::validateName);
    connect(m_chevron, &QPushButton::toggled, this, &DefectWizardSetName::setAdvancedSettingsVisible);
}

QString DefectWizardSetName::defectName() const
{
    return m_name->text();
}

QString DefectWizardSetName::defectDescription() const
{
    return m_description->text();
}

int DefectWizardSetName::tokenCount() const
{
    return m_multipleTokens->isChecked() ? 77 : 1;
}

bool DefectWizardSetName::isPreprocessingEnabled() const
{
    return m_preprocessing->isChecked();
}

void DefectWizardSetName::setExistingDefectNames(const std::vector<std::string>& names)
{
    m_existingNames = names;
}

// The name goes first: clearing a filled field fires textChanged, and validateName turns Next off.
// If checking the token box then sets off another check, it finds an empty name and shows no
// notification. The list of existing names is kept.
void DefectWizardSetName::reset()
{
    m_name->clear();
    m_description->clear();
    m_multipleTokens->setCheckedMode(true);
    m_preprocessing->setCheckedMode(true);
    m_chevron->setChecked(false);
    // setChecked() emits toggled only when the state changes, so the panel is also hidden
    // directly.
    m_panel->hide();
}

// Compares whole names exactly, so case counts: with Scratch in the list, Scratch is refused and
// scratch is accepted. An empty name turns Next off without a message. The loop ends at the first
// match, so one check raises at most one notification.
void DefectWizardSetName::validateName()
{
    const QString text = m_name->text();
    if (text.isEmpty()) {
        emit setNextButtonEnabled(false);
        return;
    }
    const std::string name = text.toStdString();
    for (const std::string& existing : m_existingNames) {
        if (existing == name) {
            emit signalDisplayNotification(QStringLiteral("Defect name already exists!"), false, 2000, QString());
            emit setNextButtonEnabled(false);
            return;
        }
    }
    emit setNextButtonEnabled(true);
}

void DefectWizardSetName::setAdvancedSettingsVisible(bool expanded)
{
    setAdvancedPanelVisible(m_chevron, m_panel, expanded);
}

// The event goes to a handler called with this page's name; QWidget's own key handling is not
// called from here.
void DefectWizardSetName::keyPressEvent(QKeyEvent* event)
{
    handleGenAIPageKey(event, "DefectWizardSetName");
}

// The focus is set anew each time the page is shown, so the user can type a name without clicking
// first.
void DefectWizardSetName::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_name->setFocus(Qt::OtherFocusReason);
    emit setNextButtonEnabled(!m_name->text().isEmpty());
}

} // namespace oxel_gui
