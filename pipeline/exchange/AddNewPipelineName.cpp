/*
 * Builds the wizard page with a name field and a purpose field, and turns each edit into the
 * values the wizard reads. Text changes run through two handlers that store the name and purpose
 * and report whether Next may be enabled, which depends on the name alone. Blanks are taken out of
 * the name as they are typed, with a note telling the user so. Each show starts over with empty
 * fields.
 */
#include "pipeline/exchange/AddNewPipelineName.h"

#include "core/Fonts.h"
#include "pipeline/exchange/PipelineNames.h"
#include "widgets/wxTextBox.h"

#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

QLabel* fieldTitle(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral(
        "font-family: Inter; font-weight: 500; font-size: 15px; line-height: 18px; color: #FFFFFF; border: none;"));
    return label;
}

wxTextBox* field(QWidget* parent, const QString& placeholder, const char* name)
{
    auto* box = new wxTextBox(parent, placeholder, QStringLiteral("white"), QStringLiteral("#56585b"));
    box->setObjectName(QLatin1String(name));
    box->setFixedSize(530, 48);
    QFont font = loadInterFonts()->interFontFamily(QFont::Normal, 10);
    font.setStyleStrategy(QFont::PreferAntialias);
    box->setFont(font);
    box->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    box->setStyleSheet(QStringLiteral(
        "background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:12px;"));
    return box;
}

} // namespace

AddNewPipelineName::AddNewPipelineName(QWidget* parent) : QWidget(parent)
{
    setFixedSize(600, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 0);
    layout->setSpacing(0);
    m_nameField = field(this, QStringLiteral("E.g: 'Latch Pipeline' or 'Fan Pipeline'"), "pipelineNameField");
    m_purposeField = field(this, QStringLiteral("Open Latch, Closed Latch"), "pipelinePurposeField");
    // One validator serves both fields, so the purpose is held to the same character pattern as
    // the name. The page owns it.
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(pipelineNamePattern()), this);
    m_nameField->setValidator(validator);
    m_purposeField->setValidator(validator);

    layout->addSpacing(10);
    layout->addWidget(fieldTitle(this, QStringLiteral("Pipeline Name")));
    layout->addSpacing(10);
    layout->addWidget(m_nameField);
    // In the gap above the purpose, so the page keeps its layout.
    m_blanksNote = new QLabel(this);
    m_blanksNote->setObjectName(QStringLiteral("blanksNote"));
    m_blanksNote->setFixedHeight(30);
    m_blanksNote->setStyleSheet(QStringLiteral("color: #9aa0a6; border: none;"));
    m_blanksNote->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    QSizePolicy keepRoom = m_blanksNote->sizePolicy();
    // Without this, the note's first appearance would push the purpose field down by its 30
    // pixels.
    keepRoom.setRetainSizeWhenHidden(true);
    m_blanksNote->setSizePolicy(keepRoom);
    m_blanksNote->hide();
    layout->addWidget(m_blanksNote);
    layout->addWidget(fieldTitle(this, QStringLiteral("Purpose/Task")));
    layout->addSpacing(10);
    layout->addWidget(m_purposeField);
    layout->addStretch();

    connect(m_nameField, &QLineEdit::textChanged, this, &AddNewPipelineName::onNameChanged);
    connect(m_purposeField, &QLineEdit::textChanged, this, &AddNewPipelineName::onPurposeChanged);
}

// Typing "Fan " rewrites the field to "Fan", and setText() calls this handler again before
// returning. That inner call finds no blank, words the note for "Fan", stores the name and reports
// Next.
void AddNewPipelineName::onNameChanged(const QString& text)
{
    if (text.contains(QLatin1Char(' '))) {
        QString joined = text;
        joined.remove(QLatin1Char(' '));
        // Has to precede setText(), because the inner call only words the note if it is already
        // visible. If the blank was the only character, the inner call gets an empty text and
        // hides the note again.
        m_blanksNote->setVisible(true);
        m_nameField->setText(joined);  // reports again with the joined text
        return;
    }
    // Once a blank was dropped, the note follows the name as typed on.
    if (text.isEmpty())
        m_blanksNote->hide();
    else if (m_blanksNote->isVisibleTo(this))
        m_blanksNote->setText(blanksDroppedText(text));
    // "." and ".." pass the field's character set but are no name.
    m_name = isValidPipelineName(text) ? text : QString();
    // An invalid name is held as an empty one, so this single test covers both cases.
    emit setNextButtonEnabled(!m_name.isEmpty());
}

void AddNewPipelineName::onPurposeChanged(const QString& text)
{
    // Rewriting the field with its trimmed text would swallow every blank as it is
    // typed ("Open Latch" would become "OpenLatch"); only the held purpose is trimmed.
    m_purpose = text.trimmed();
    // Repeats the state set by the name, so a purpose typed on its own does not enable Next.
    emit setNextButtonEnabled(!m_name.isEmpty());
}

// Clearing a filled field runs its handler, which also empties the stored name or purpose.
void AddNewPipelineName::showEvent(QShowEvent* event)
{
    m_nameField->clear();
    m_purposeField->clear();
    m_blanksNote->hide();
    // Sent explicitly, because clearing a field that is already empty emits no textChanged and so
    // reports nothing.
    emit setNextButtonEnabled(false);
    QWidget::showEvent(event);
}

} // namespace oxel_gui
