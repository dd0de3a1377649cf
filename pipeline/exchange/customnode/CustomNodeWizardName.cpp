/*
 * Lets the user type a node name and tells the wizard, by signal, whether it may go on. Each text
 * change and each showing of the page runs validateName, which checks the field against
 * existingNodeNames and the pipeline name rule and then emits setNextButtonEnabled. The list has
 * to be filled before the page is shown, since changing it alone triggers no check.
 */
#include "pipeline/exchange/customnode/CustomNodeWizardName.h"

#include "core/Fonts.h"
#include "pipeline/exchange/PipelineNames.h"
#include "widgets/wxTextBox.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace oxel_gui {

CustomNodeWizardName::CustomNodeWizardName(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    setFixedSize(620, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Node Name"), this);
    title->setProperty("color", QStringLiteral("white"));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    title->setAlignment(Qt::AlignTop);
    auto* titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(24, 24, 24, 0);
    titleRow->addWidget(title);
    layout->addLayout(titleRow);

    m_nameField = new wxTextBox(this, QString(), QStringLiteral("white"), QStringLiteral("#56585b"));
    m_nameField->setObjectName(QStringLiteral("customNodeNameField"));
    m_nameField->setFixedSize(560, 48);
    m_nameField->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    m_nameField->setContextMenuPolicy(Qt::NoContextMenu);
    m_nameField->setStyleSheet(QStringLiteral(
        "background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:12px;"));
    // The validator filters what is typed or pasted. Text set by code bypasses it, which is one
    // reason validateName checks the name again.
    m_nameField->setValidator(new QRegularExpressionValidator(QRegularExpression(pipelineNamePattern()), this));
    auto* fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(24, 12, 24, 0);
    fieldRow->addWidget(m_nameField);
    layout->addLayout(fieldRow);
    layout->addStretch();

    // textChanged also fires when code sets the text, unlike textEdited, so the Next button
    // follows both.
    connect(m_nameField, &QLineEdit::textChanged, this, &CustomNodeWizardName::validateName);
}

QString CustomNodeWizardName::getNodeName() const
{
    return m_nameField->text();
}

// An empty field just disables Next without a notification. The comparison is case-sensitive: with
// "Blur" in the list, "Blur" is refused and "blur" goes on to the pattern check.
void CustomNodeWizardName::validateName()
{
    const QString name = m_nameField->text();
    if (name.isEmpty()) {
        emit setNextButtonEnabled(false);
        return;
    }
    bool taken = false;
    for (const QString& existing : qAsConst(existingNodeNames)) {
        if (existing == name) {
            taken = true;
            emit signalDisplayNotification(QStringLiteral("Node name already exists!"), false, 2000, QString());
        }
    }
    // "." and ".." pass the field's character set but are no name.
    emit setNextButtonEnabled(!taken && isValidPipelineName(name));
}

// Ignoring Enter passes it on to the parent widget, which can then act on it. Key events arrive
// accepted, so without ignore() it would end here, as the other keys reaching this page do.
void CustomNodeWizardName::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed in CustomNodeWizardName!";
        event->ignore();
        return;
    }
    event->accept();
}

void CustomNodeWizardName::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFixedSize(620, 450);
    m_nameField->setFocus();
    // Neither the name nor the button state may be current after a return to this page or a refill
    // of the list, so check without waiting for an edit.
    validateName();
}

} // namespace oxel_gui
