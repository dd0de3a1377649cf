/*
 * Lets the user edit a node's Python code and has the server check it before the wizard may go on.
 * The shared base sends the text, remembers which text was accepted and reports through signals
 * whether the next button may be enabled. Its two pages supply the hooks that show progress,
 * success or failure and react to edits. A load runs forgetValidation before setEditorText, and an
 * answer counts only for the text saved in m_sentText.
 */
#include "pipeline/exchange/customnode/CustomNodeCodePages.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "pipeline/exchange/PythonCodeEditor.h"
#include "pipeline/exchange/customnode/CustomNodeLooks.h"
#include "server/HttpClient.h"
#include "widgets/wxButtons.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

const QString kValidatingText = QStringLiteral("⏳  Validating… this can take up to a minute.");
const QString kValidatedText = QStringLiteral("Code validated successfully.");

QString validateButtonStyle()
{
    return QStringLiteral("QPushButton { background-color: #43BD43; color: white; border: none; border-radius: 5px; }"
                          "QPushButton:disabled { background-color: #36393C; color: #808080; }");
}

// The side margins leave 620 - 2 * 24 = 572 pixels on a page 620 wide, enough for the 570 of the
// editor and the status line.
QHBoxLayout* row(QVBoxLayout* column, int top, int bottom)
{
    auto* r = new QHBoxLayout;
    r->setContentsMargins(24, top, 24, bottom);
    column->addLayout(r);
    return r;
}

QLabel* makeIntroLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("introLabel"));
    label->setWordWrap(true);
    label->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    label->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    return label;
}

} // namespace

// Creates the editor and the Validate button but places neither; each page's constructor lays them
// out and creates m_status, which is null until then.
CustomNodeCodePage::CustomNodeCodePage(QWidget* parent)
    : QWidget(parent), m_http(std::make_unique<Http::HttpConnectionManager>())
{
    loadInterFonts();
    m_editor = new PythonCodeEditor(this);
    m_editor->setObjectName(QStringLiteral("codeEditor"));
    m_editor->setContextMenuPolicy(Qt::NoContextMenu);
    m_editor->setStyleSheet(codeViewStyle());
    m_validate = new wxButtonGreen(QStringLiteral("Validate"), this);
    m_validate->setObjectName(QStringLiteral("validateButton"));
    m_validate->setStyleSheet(validateButtonStyle());

    m_http->SetMainServerUrl();
    connect(m_http.get(), &Http::HttpConnectionManager::SignalNodeGenCodeValidateCompleted, this,
            &CustomNodeCodePage::onValidateCompleted);
    connect(m_http.get(), &Http::HttpConnectionManager::SignalErrorOccured, this,
            &CustomNodeCodePage::onValidateError);
    connect(m_validate, &QPushButton::clicked, this, &CustomNodeCodePage::validateCode);
    // Keeps a load by setEditorText from reaching the edit hook, which would treat it as typing by
    // the user.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            onCodeEdited();
    });
}

// Defined here because the header only declares HttpConnectionManager, and unique_ptr needs the
// complete type to delete it.
CustomNodeCodePage::~CustomNodeCodePage() = default;

QString CustomNodeCodePage::getCode() const
{
    return m_editor->toPlainText();
}

// The flag is needed beside the text: after forgetValidation the stored text is empty and would
// equal an empty editor. The comparison is exact, so one added blank makes the result false and
// removing it makes it true again.
bool CustomNodeCodePage::currentTextValidated() const
{
    return m_hasValidated && m_validatedText == m_editor->toPlainText();
}

void CustomNodeCodePage::setEditorText(const QString& code)
{
    // The page's own loading is no edit, but it is new text: what the
    // server validated before no longer applies.
    m_loading = true;
    // setPlainText emits textChanged before it returns, so m_loading has to be set around this
    // call. The validation itself is not reset here; both callers do that first.
    m_editor->setPlainText(code);
    m_loading = false;
}

// Starts a validation; the outcome arrives later in onValidateCompleted or onValidateError, which
// both enable the wizard again.
void CustomNodeCodePage::validateCode()
{
    const QString trimmed = m_editor->toPlainText().trimmed();
    // Text of nothing but blanks and line breaks counts as empty and is refused without a request.
    if (trimmed.isEmpty()) {
        refuseEmptyCode();
        emit signalDisplayNotification(QStringLiteral("Code cannot be empty!"), false, 2000, QString());
        return;
    }
    emit signalDisplayNotification(QStringLiteral("Validating..."), true, -1, QString());
    emit signalDisableWizard(true);
    // Has to precede processEvents below, which also delivers waiting clicks; a second click on
    // Validate would otherwise start another request.
    m_validate->setEnabled(false);
    showValidating();
    // Lets the notification and the status line be painted before the request goes out.
    QCoreApplication::processEvents();

    // Kept untrimmed because it is later compared with the editor's raw text. For "x = 1" plus a
    // line break the server gets "x = 1", while this copy keeps the break and still matches.
    m_sentText = m_editor->toPlainText();
    QJsonObject body;
    body.insert(QStringLiteral("code"), trimmed);
    // The page is built before the login chooses the server.
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType::ValidateCustomNode, QJsonDocument(body).toJson(QJsonDocument::Indented),
                        QByteArray::fromStdString(LoginState.token));
}

void CustomNodeCodePage::onValidateCompleted()
{
    // Both members must be set before currentTextValidated is called below. That result is emitted
    // instead of a plain true, so text changed since the request does not enable the next button.
    m_validatedText = m_sentText;
    m_hasValidated = true;
    emit signalDisableWizard(false);
    showValidated();
    emit setNextButtonEnabled(currentTextValidated());
}

void CustomNodeCodePage::onValidateError(const std::string& message)
{
    // A failure also drops an earlier success, even if the editor holds that text again later.
    forgetValidation();
    emit signalDisableWizard(false);
    emit signalHideNotification();
    // Done here for both pages; after a success each page decides in showValidated whether the
    // button comes back.
    m_validate->setEnabled(true);
    showFailed(QString::fromStdString(message));
    emit setNextButtonEnabled(false);
}

// ---- creation and refine code page

CustomNodeWizardCodeEditor::CustomNodeWizardCodeEditor(QWidget* parent) : CustomNodeCodePage(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    QHBoxLayout* top = row(column, 12, 0);
    top->setSpacing(12);
    m_intro = makeIntroLabel(QStringLiteral("Custom Node is ready to be created. You can review the code."), this);
    top->addWidget(m_intro);
    top->addStretch();
    m_toggle = makeLinkButton(QStringLiteral("View / Edit Code"), QStringLiteral("#43BD43"),
                              QStringLiteral("#5ED65E"), 600, 10, this, "toggleCodeButton");
    top->addWidget(m_toggle);
    m_editor->setPlaceholderText(QStringLiteral("# Generated code will appear here"));
    row(column, 12, 0)->addWidget(m_editor);
    m_status = makeStatusLine(this, 570, "statusLine");
    row(column, 12, 0)->addWidget(m_status);
    column->addStretch();
    QHBoxLayout* bottom = row(column, 12, 24);
    bottom->addStretch();
    bottom->addWidget(m_validate);

    // The first setCodeVisible call must follow the creation of all widgets, since it touches the
    // intro, the toggle and, through updateStatus, the status line.
    connect(m_toggle, &QPushButton::clicked, this, [this] { setCodeVisible(!m_codeShown); });
    setCodeVisible(false);
}

void CustomNodeWizardCodeEditor::setCode(const QString& code)
{
    // The flag tells a first, empty code from none given yet. If A was given, edited to B and B
    // validated, giving A again leaves B in place and still validated, so true is emitted below.
    if (!m_hasGivenCode || code != m_givenCode) {
        m_givenCode = code;
        m_hasGivenCode = true;
        forgetValidation();
        setEditorText(code);
    }
    setStatusKind(0);
    setCodeVisible(false);
    emit setNextButtonEnabled(currentTextValidated());
}

void CustomNodeWizardCodeEditor::setCodeVisible(bool visible)
{
    m_codeShown = visible;
    m_editor->setVisible(visible);
    m_validate->setVisible(visible);
    m_intro->setVisible(!visible);
    m_toggle->setText(visible ? QStringLiteral("Hide Code") : QStringLiteral("View / Edit Code"));
    if (visible)
        m_editor->setFocus();
    updateStatus();
}

// Kinds are 0 for no status, 1 validating, 2 validated and 3 failed. Leaving out the message
// clears the previous one.
void CustomNodeWizardCodeEditor::setStatusKind(int kind, const QString& message)
{
    m_statusKind = kind;
    m_statusMessage = message;
    updateStatus();
}

void CustomNodeWizardCodeEditor::updateStatus()
{
    // Hiding the code hides the line but keeps its kind and message, so a failure shows again when
    // the code is reopened.
    if (!m_codeShown || m_statusKind == 0) {
        m_status->hide();
        return;
    }
    if (m_statusKind == 1)
        showStatusLine(m_status, StatusLook::Neutral, kValidatingText);
    else if (m_statusKind == 2)
        showStatusLine(m_status, StatusLook::Success,
                       QStringLiteral("✓  ") + (m_statusMessage.isEmpty() ? kValidatedText : m_statusMessage));
    else
        showStatusLine(m_status, StatusLook::Failure, QStringLiteral("✕  ") + m_statusMessage);
}

void CustomNodeWizardCodeEditor::showValidating()
{
    setStatusKind(1);
}

void CustomNodeWizardCodeEditor::showValidated()
{
    emit signalDisplayNotification(QStringLiteral("Code validated"), false, 2000, QString());
    m_validate->setEnabled(true);
    setStatusKind(2);
}

void CustomNodeWizardCodeEditor::showFailed(const QString& message)
{
    qDebug() << "Error Occured in HTTP request:" << message;
    setStatusKind(3, message);
}

void CustomNodeWizardCodeEditor::onCodeEdited()
{
    emit setNextButtonEnabled(false);
    setStatusKind(0);
}

void CustomNodeWizardCodeEditor::refuseEmptyCode()
{
    emit setNextButtonEnabled(false);
}

// Each showing starts with the code collapsed and no status. The next button is reported again
// because hideEvent turned it off, and validated text stays valid across the change of page.
void CustomNodeWizardCodeEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFixedSize(620, 640);
    m_editor->setFixedSize(570, 440);
    setStatusKind(0);
    setCodeVisible(false);
    emit setNextButtonEnabled(currentTextValidated());
}

// Gives up the large fixed size while hidden, because a QStackedWidget sizes itself for its
// largest page, hidden ones included. showEvent restores it.
void CustomNodeWizardCodeEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    setFixedSize(580, 450);
    m_editor->setFixedSize(10, 40);
    emit setNextButtonEnabled(false);
    setStatusKind(0);
}

// ---- update page

CustomNodeUpdateCodeEditor::CustomNodeUpdateCodeEditor(QWidget* parent) : CustomNodeCodePage(parent)
{
    setFixedSize(620, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row(column, 16, 0)->addWidget(makeIntroLabel(QStringLiteral("Edit the generated code below. Validate before saving."), this));
    m_editor->setSizePolicy(QSizePolicy::Expanding, m_editor->sizePolicy().verticalPolicy());
    row(column, 12, 0)->addWidget(m_editor);
    m_status = makeStatusLine(this, 570, "statusLine");
    row(column, 8, 0)->addWidget(m_status);
    column->addStretch();
    QHBoxLayout* bottom = row(column, 12, 24);
    bottom->addStretch();
    bottom->addWidget(m_validate);
    // Stays off until the first edit; onCodeEdited turns it on.
    m_validate->setEnabled(false);
}

// Keeps a copy of the node; later edits change the editor only, not customNode.code. The load does
// not trigger onCodeEdited, so the buttons and the status line are reset by hand.
void CustomNodeUpdateCodeEditor::setCustomNode(const Http::DtoCustomNode& node)
{
    customNode = node;
    forgetValidation();
    setEditorText(QString::fromStdString(node.code));
    m_validate->setEnabled(false);
    m_status->hide();
    emit setNextButtonEnabled(false);
}

void CustomNodeUpdateCodeEditor::showValidating()
{
    showStatusLine(m_status, StatusLook::Neutral, kValidatingText);
}

void CustomNodeUpdateCodeEditor::showValidated()
{
    emit signalHideNotification();
    // The text just accepted needs no second check; the next edit enables the button again.
    m_validate->setEnabled(false);
    showStatusLine(m_status, StatusLook::Success, QStringLiteral("✓  ") + kValidatedText);
}

void CustomNodeUpdateCodeEditor::showFailed(const QString& message)
{
    showStatusLine(m_status, StatusLook::Failure, QStringLiteral("?  ") + message);
}

void CustomNodeUpdateCodeEditor::onCodeEdited()
{
    m_validate->setEnabled(true);
    emit setNextButtonEnabled(false);
    m_status->hide();
}

// Nothing is left to do: the edit or load that emptied the editor has already reported false for
// the next button, and validateCode shows the notification.
void CustomNodeUpdateCodeEditor::refuseEmptyCode() {}

void CustomNodeUpdateCodeEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFixedSize(620, 640);
    m_editor->setFixedSize(570, 440);
    m_status->hide();
}

} // namespace oxel_gui
