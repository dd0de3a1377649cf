/*
 * Leads the user through name, description and code, then sends the finished node to the server.
 * The name goes to the description page, its generated code to the code page, and
 * saveNewCustomNode collects all three when the wizard finishes. Pages never touch the wizard's
 * button themselves: their reports pass through setNextFromShownPage. Notifications and lock
 * requests are relayed to this object's own signals, and the server's answer ends in
 * customNodeSaved or an error notification.
 */
#include "pipeline/exchange/customnode/CustomNodeCreateWizard.h"

#include "core/LoginState.h"
#include "pipeline/exchange/customnode/CustomNodeCodePages.h"
#include "pipeline/exchange/customnode/CustomNodeDescriptionStep.h"
#include "pipeline/exchange/customnode/CustomNodeWizardName.h"
#include "server/HttpClient.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>

namespace oxel_gui {

// Drops reports from other pages. When the description page hands over code, for example, the code
// page reports as well, but it is not the current widget and so leaves the button alone.
void setNextFromShownPage(wxVirtualWizard* wizard, QWidget* page, bool enabled)
{
    if (wizard->stack()->currentWidget() == page)
        wizard->setNextButtonEnabled(enabled);
}

void connectDescriptionToCode(wxVirtualWizard* wizard, CustomNodeDescriptionStep* description,
                              CustomNodeWizardCodeEditor* code, QObject* context)
{
    // Runs on every report of the description page, also on a false one, so the code page holds
    // the current generatedCode before the user gets there.
    QObject::connect(description, &CustomNodeDescriptionStep::setNextButtonEnabled, context,
                     [wizard, description, code](bool enabled) {
                         // setCode keeps the user's edits while the generated code is the same.
                         code->setCode(description->generatedCode);
                         setNextFromShownPage(wizard, description, enabled);
                     });
    QObject::connect(code, &CustomNodeCodePage::setNextButtonEnabled, context,
                     [wizard, code](bool enabled) { setNextFromShownPage(wizard, code, enabled); });
    // The requests are not counted: the latest one from either page decides for the whole wizard.
    QObject::connect(description, &CustomNodeDescriptionStep::signalDisableWizard, wizard,
                     [wizard](bool off) { wizard->setDisabled(off); });
    QObject::connect(code, &CustomNodeCodePage::signalDisableWizard, wizard,
                     [wizard](bool off) { wizard->setDisabled(off); });
}

CustomNodeCreateWizard::CustomNodeCreateWizard(QWidget* parent)
    : QObject(parent), m_http(std::make_unique<Http::HttpConnectionManager>())
{
    m_wizard = new wxVirtualWizard(parent);
    m_wizard->setFinishButtonText(QStringLiteral("Create"));
    m_name = new CustomNodeWizardName(m_wizard);
    m_description = new CustomNodeWizardDescription(m_wizard);
    m_code = new CustomNodeWizardCodeEditor(m_wizard);
    // The order of these calls is the order of the pages.
    m_wizard->addStep(m_name, QStringLiteral("Enter Custom Node Name"));
    m_wizard->addStep(m_description, QStringLiteral("Enter Description"));
    m_wizard->addStep(m_code, QStringLiteral("Edit Code"));

    // An emptied name field does not overwrite the last name handed to the description page,
    // though its report still reaches the button.
    connect(m_name, &CustomNodeWizardName::setNextButtonEnabled, this, [this](bool enabled) {
        if (!m_name->getNodeName().isEmpty())
            m_description->nodeName = m_name->getNodeName();
        setNextFromShownPage(m_wizard, m_name, enabled);
    });
    connectDescriptionToCode(m_wizard, m_description, m_code, this);

    auto notify = [this](QString a, bool b, int c, QString d) { emit signalDisplayNotification(a, b, c, d); };
    connect(m_name, &CustomNodeWizardName::signalDisplayNotification, this, notify);
    connect(m_description, &CustomNodeDescriptionStep::signalDisplayNotification, this, notify);
    connect(m_code, &CustomNodeCodePage::signalDisplayNotification, this, notify);
    connect(m_description, &CustomNodeDescriptionStep::signalHideNotification, this,
            &CustomNodeCreateWizard::signalHideNotification);
    connect(m_code, &CustomNodeCodePage::signalHideNotification, this,
            &CustomNodeCreateWizard::signalHideNotification);
    connect(m_description, &CustomNodeDescriptionStep::signalRequestLockScreen, this,
            &CustomNodeCreateWizard::signalRequestLockScreen);
    connect(m_wizard, &wxVirtualWizard::finished, this, &CustomNodeCreateWizard::saveNewCustomNode);

    // Reports the name stored when the request was made, not what the name page holds by the time
    // the answer arrives.
    connect(m_http.get(), &Http::HttpConnectionManager::SignalNodeGenSaveCompleted, this, [this] {
        emit signalHideNotification();
        emit customNodeSaved(m_savingName);
    });
    // The progress notification is hidden before the error is shown, so that the hide does not hit
    // the new message.
    connect(m_http.get(), &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& msg) {
        emit signalRequestLockScreen(false);
        emit signalHideNotification();
        emit signalDisplayNotification(QString::fromStdString(msg), false, 3000, QString());
    });
}

// Defined here, where HttpConnectionManager is a complete type that unique_ptr can delete.
CustomNodeCreateWizard::~CustomNodeCreateWizard() = default;

// Asks for the screen lock around the whole run and releases it once the wizard returns, finished
// or not. The names and the reset of the generation state must be in place before the run. A
// runner that was set takes the place of wxVirtualWizard::run.
void CustomNodeCreateWizard::start(const QStringList& existingNames)
{
    emit signalRequestLockScreen(true);
    m_name->existingNodeNames = existingNames;
    m_description->codeGenerated = false;
    m_description->clearExampleImages();
    if (m_runner)
        m_runner(m_wizard);
    else
        m_wizard->run();
    emit signalRequestLockScreen(false);
}

void CustomNodeCreateWizard::saveNewCustomNode()
{
    // Trimmed in the same way as in validateCode, so the stored code is the text the server
    // checked. currentTextValidated compares the untrimmed editor text.
    const QString code = m_code->getCode().trimmed();
    // Create is enabled only for validated, non-empty code; the wizard never
    // closes over empty code without a word.
    if (code.isEmpty() || !m_code->currentTextValidated()) {
        emit signalDisplayNotification(QStringLiteral("Code cannot be empty!"), false, 2000, QString());
        return;
    }
    // Taken before processEvents and used both in the request and in customNodeSaved, so the two
    // agree.
    m_savingName = m_name->getNodeName();
    emit signalDisplayNotification(QStringLiteral("Add the new custom node..."), true, -1, QString());
    // Gives the progress notification a chance to be painted before the request.
    QCoreApplication::processEvents();
    QJsonObject body;
    body.insert(QStringLiteral("node_name"), m_savingName);
    body.insert(QStringLiteral("prompt"), m_description->getPrompt());
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("refine"), false);
    // Sets the server address again for each save, because the constructor may have run before the
    // login chose the server.
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType::SaveCustomNode, QJsonDocument(body).toJson(QJsonDocument::Compact),
                        QByteArray::fromStdString(LoginState.token));
}

} // namespace oxel_gui
