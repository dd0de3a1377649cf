// The server's custom nodes on the pipeline screen: the palette's "CUSTOM
// NODES" section, its menu, the wizards that inspect, refine and edit a node,
// and the save and delete requests.
#include "pipeline/editor/screen/PipelineCustomNodes.h"

#include "core/Log.h"
#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/NodeRegistry.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/editor/screen/PipelineRun.h"
#include "pipeline/exchange/customnode/CustomNodeCodePages.h"
#include "pipeline/exchange/customnode/CustomNodeCreateWizard.h"
#include "pipeline/exchange/customnode/CustomNodeDescriptionStep.h"
#include "pipeline/exchange/customnode/CustomNodeInfo.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace oxel_train_gui {

namespace {

// The palette shows this title only while at least one custom node is listed:
// addCustomNodeToPalette adds the section with the first entry and removeCustomNodeFromEditor
// takes it away with the last.
const QString kCustomNodeSection = QStringLiteral("CUSTOM NODES");
// Prefix of a custom node's type name in the graph. removeCustomNodeFromEditor finds a node's
// instances by it, so "Blur" is looked for as "CustomNode_Blur". It has to match the type names
// the registered models report, or a deletion would leave the instances in the graph.
const QString kModelPrefix = QStringLiteral("CustomNode_");

} // namespace

// The host in parts becomes the QObject parent and so the owner. The editor page must already have
// run buildPage, since both build steps reach into its palette.
PipelineCustomNodes::PipelineCustomNodes(PipelineParts& parts) : QObject(parts.host), m_parts(parts)
{
    // Must come before buildWizards, which connects to a signal of the wizard created here.
    buildCreateWizard();
    buildWizards();
}

void PipelineCustomNodes::notify(const QString& text, int duration, bool progress)
{
    m_parts.notices->notify(text, duration, progress);
}

void PipelineCustomNodes::lock(bool on)
{
    m_parts.notices->lock(on);
}

void PipelineCustomNodes::buildCreateWizard()
{
    PipelineNotices* notices = m_parts.notices;
    // The palette's "Add Custom Node" opens the creation wizard.
    m_customNodeWizard = new oxel_gui::CustomNodeCreateWizard(m_parts.host);
    // The wizard's notices are passed on as the notices object's own signals. Using that object as
    // the context drops the connection when it is destroyed, so the captured pointer cannot
    // outlive it.
    connect(m_customNodeWizard, &oxel_gui::CustomNodeCreateWizard::signalDisplayNotification, notices,
            [notices](QString text, bool progress, int duration, QString text2) {
                emit notices->signalDisplayNotification(text, progress, duration, text2);
            });
    connect(m_customNodeWizard, &oxel_gui::CustomNodeCreateWizard::signalHideNotification, notices,
            &PipelineNotices::signalHideNotification);
    connect(m_customNodeWizard, &oxel_gui::CustomNodeCreateWizard::signalRequestLockScreen, notices,
            &PipelineNotices::signalRequestLockScreen);
    // The button is found by the object name that fillPalette gives it. If either string changes
    // alone, nothing is connected and the button stays silent.
    if (auto* add = m_parts.editor->palette()->findChild<QPushButton*>(QStringLiteral("addCustomNodeButton")))
        connect(add, &QPushButton::clicked, this, &PipelineCustomNodes::startAddCustomNode);
}

// Builds the three wizards that work on an existing node (info, refine, update), then the two HTTP
// clients. Each wizard lives as long as the host and is reused, so every showing must first load
// its page with the chosen node.
void PipelineCustomNodes::buildWizards()
{
    PipelineNotices* notices = m_parts.notices;
    auto forwardNotice = [notices](QString text, bool progress, int duration, QString text2) {
        emit notices->signalDisplayNotification(text, progress, duration, text2);
    };
    // Common part of the three wizards: the label of the finishing button and the forwarding of
    // lock requests to the notices.
    auto makeWizard = [this, notices](const QString& finishText) {
        auto* wizard = new oxel_gui::wxVirtualWizard(m_parts.host);
        wizard->setFinishButtonText(finishText);
        connect(wizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, notices,
                &PipelineNotices::signalRequestLockScreen);
        return wizard;
    };

    m_customNodeInfoWizard = makeWizard(QStringLiteral("Close"));
    m_customNodeInfoPage = new oxel_gui::CustomNodeInfo(m_customNodeInfoWizard);
    m_customNodeInfoWizard->addStep(m_customNodeInfoPage, QStringLiteral("Custom Node Info"));
    connect(m_customNodeInfoPage, &oxel_gui::CustomNodeInfo::setNextButtonEnabled, m_customNodeInfoWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    // Finishing empties the page, so the details of one node do not linger until the next is
    // shown.
    connect(m_customNodeInfoWizard, &oxel_gui::wxVirtualWizard::finished, m_customNodeInfoPage,
            [this](QStackedWidget*) { m_customNodeInfoPage->clear(); });

    m_customNodeRefineWizard = makeWizard(QStringLiteral("Refine"));
    m_customNodeRefinePage = new oxel_gui::CustomNodeWizardDescriptionRefine(m_customNodeRefineWizard);
    m_customNodeRefineCodePage = new oxel_gui::CustomNodeWizardCodeEditor(m_customNodeRefineWizard);
    m_customNodeRefineWizard->addStep(m_customNodeRefinePage, QStringLiteral("Enter Description"));
    m_customNodeRefineWizard->addStep(m_customNodeRefineCodePage, QStringLiteral("Edit Code"));
    // Ties the two steps together, so the description page feeds the code page. Both pages must
    // exist and be added as steps by now.
    oxel_gui::connectDescriptionToCode(m_customNodeRefineWizard, m_customNodeRefinePage, m_customNodeRefineCodePage, this);
    connect(m_customNodeRefinePage, &oxel_gui::CustomNodeDescriptionStep::signalDisplayNotification, notices, forwardNotice);
    connect(m_customNodeRefineCodePage, &oxel_gui::CustomNodeCodePage::signalDisplayNotification, notices, forwardNotice);
    connect(m_customNodeRefinePage, &oxel_gui::CustomNodeDescriptionStep::signalHideNotification, notices,
            &PipelineNotices::signalHideNotification);
    connect(m_customNodeRefineCodePage, &oxel_gui::CustomNodeCodePage::signalHideNotification, notices,
            &PipelineNotices::signalHideNotification);
    connect(m_customNodeRefinePage, &oxel_gui::CustomNodeDescriptionStep::signalRequestLockScreen, notices,
            &PipelineNotices::signalRequestLockScreen);
    // Finishing the wizard is what saves: saveRefinedCustomNode reads its values back from the two
    // pages, not from the signal's argument.
    connect(m_customNodeRefineWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { saveRefinedCustomNode(); });

    m_customNodeUpdateWizard = makeWizard(QStringLiteral("Update"));
    m_customNodeUpdatePage = new oxel_gui::CustomNodeUpdateCodeEditor(m_customNodeUpdateWizard);
    m_customNodeUpdateWizard->addStep(m_customNodeUpdatePage, QStringLiteral("Custom Node Info"));
    // The page itself decides when the wizard may go on, by switching the button as its code
    // changes state.
    connect(m_customNodeUpdatePage, &oxel_gui::CustomNodeCodePage::setNextButtonEnabled, m_customNodeUpdateWizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(m_customNodeUpdatePage, &oxel_gui::CustomNodeCodePage::signalDisableWizard, m_customNodeUpdateWizard,
            [this](bool off) { m_customNodeUpdateWizard->setDisabled(off); });
    connect(m_customNodeUpdatePage, &oxel_gui::CustomNodeCodePage::signalDisplayNotification, notices, forwardNotice);
    connect(m_customNodeUpdatePage, &oxel_gui::CustomNodeCodePage::signalHideNotification, notices,
            &PipelineNotices::signalHideNotification);
    connect(m_customNodeUpdateWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { saveUpdatedCustomNode(); });

    // A created node is not put into the palette directly. The list is fetched again, and
    // onAvailableCustomNodes adds the name it did not know.
    connect(m_customNodeWizard, &oxel_gui::CustomNodeCreateWizard::customNodeSaved, this,
            [this](QString) { requestCustomNodeList(); });
    // The palette reports right clicks on built-in entries through the same signal, so the slot
    // has to filter by name.
    connect(m_parts.editor->palette(), &BurgerMenu::actionRightClicked, this,
            &PipelineCustomNodes::slotCustomNodeRightClicked);

    // Created without a parent and then adopted, so this object deletes the client.
    m_customNodeHttp = new Http::HttpConnectionManager();
    m_customNodeHttp->setParent(this);
    connect(m_customNodeHttp, &Http::HttpConnectionManager::SignalGetAvailCustomNodesCompleted, this,
            &PipelineCustomNodes::onAvailableCustomNodes);
    // After a save the list is fetched again, which brings the new description into the palette
    // and the new code into m_availableCustomNodes.
    connect(m_customNodeHttp, &Http::HttpConnectionManager::SignalNodeGenSaveCompleted, this,
            &PipelineCustomNodes::requestCustomNodeList);
    connect(m_customNodeHttp, &Http::HttpConnectionManager::SignalErrorOccured, this,
            [notices](const std::string& msg) { notices->requestFailed(msg); });
    m_customNodeDeleteHttp = new Http::HttpConnectionManager();
    m_customNodeDeleteHttp->setParent(this);
    connect(m_customNodeDeleteHttp, &Http::HttpConnectionManager::SignalNodeGenDeleteCompleted, this,
            &PipelineCustomNodes::customNodeDeleted);
    connect(m_customNodeDeleteHttp, &Http::HttpConnectionManager::SignalErrorOccured, this,
            [this](const std::string& msg) {
                // Refused: the entry and the graph's nodes stay.
                m_pendingCustomNodeDelete.clear();
                // The pending name is cleared before this call because deleteCustomNode returns
                // early while it is set; left in place, one refused delete would block all later
                // ones.
                m_parts.notices->requestFailed(msg);
            });
}

// The list ------------------------------------------------------------------------

void PipelineCustomNodes::fetchCustomNodes()
{
    requestCustomNodeList();
    // The second load is started from the event loop about 100 ms later and does not wait for the
    // custom node list to arrive. With m_parts.run as context, the call is dropped if that object
    // is gone by then.
    QTimer::singleShot(100, m_parts.run, &PipelineRun::loadServerData);
}

void PipelineCustomNodes::requestCustomNodeList()
{
    // The notice and the lock set here are taken back in onAvailableCustomNodes when the list
    // arrives.
    notify(QStringLiteral("Fetching Custom Nodes..."), -1, true);
    lock(true);
    // Lets the notice and the lock take effect on screen before the request goes out. Other
    // pending events are handled here too, so slots may run in the middle of this method.
    QApplication::processEvents();
    sendToMainServer(m_customNodeHttp, int(Http::RequestType::GetAvailableCustomNodes));
}

void PipelineCustomNodes::onAvailableCustomNodes(const QVector<Http::DtoCustomNode>& list)
{
    // The stored copy is what findCustomNode searches. Replacing it invalidates pointers that
    // findCustomNode returned earlier.
    m_availableCustomNodes = list;
    QStringList names;
    for (const Http::DtoCustomNode& node : list)
        names << QString::fromStdString(node.name);
    qDebug() << "availCustomNodes.size: " << list.size();
    m_parts.notices->hide();
    lock(false);

    // An updated or refined node keeps its name; its description may have changed.
    for (const Http::DtoCustomNode& node : list)
        refreshCustomNodeEntry(QString::fromStdString(node.name), QString::fromStdString(node.prompt));
    // The comparison includes the order. With A, B known, an answer of A, B ends here, because the
    // descriptions were already refreshed above; A, B, C goes on, and the loop below adds only C.
    if (names == m_customNodeNames)
        return;
    for (const Http::DtoCustomNode& node : list) {
        const QString name = QString::fromStdString(node.name);
        if (!m_customNodeNames.contains(name))
            addCustomNodeToPalette(name, QString::fromStdString(node.prompt));
    }
    // Replaced only after the loop, which needs the old names to tell what is new. A name that
    // occurs twice in one answer therefore passes the test twice, and addCustomNodeToPalette turns
    // the second one away.
    m_customNodeNames = names;
    m_parts.editor->palette()->moveWidgetBeforeStretch(m_parts.editor->addCustomNodeRow());
}

// Makes a node usable in three places: its model in the registry, its entry in the palette and its
// name in the view's list. The name is the key in all of them.
void PipelineCustomNodes::addCustomNodeToPalette(const QString& name, const QString& prompt)
{
    for (QAction* action : m_customNodeActions)
        if (action->text() == name)
            return;
    // A newly registered model hands back its prompt as a shared string, which is kept by name.
    // Otherwise the name may be known from before, as after a log-out, since removing an entry
    // leaves m_customNodePrompts untouched; the held string is then overwritten in place, so
    // whoever shares it sees the new text.
    if (CustomNodePrompt held = registerCustomNodeModel(m_parts.editor->graphModel()->registry(), name, prompt))
        m_customNodePrompts.insert(name, held);
    else if (const std::shared_ptr<QString> known = m_customNodePrompts.value(name))
        *known = prompt;

    // One closing stretch; the section and its entries go above "Add Custom Node".
    m_parts.editor->palette()->removeStretch();
    // Tests the entries rather than the labels: it is true for the first custom node and again
    // after the last one was removed, when the section has to be built anew.
    if (m_customNodeActions.isEmpty())
        m_customNodeSectionLabels.append(m_parts.editor->palette()->addSection(kCustomNodeSection));
    QAction* action =
        m_parts.editor->palette()->addMenuAction(QIcon(QStringLiteral(":/Main/Assets/Icons/Pipeline/ic_custom_node.svg")), name, prompt);
    // Kept on the action so that refreshCustomNodeEntry can tell whether a later description
    // differs.
    action->setData(prompt);
    m_customNodeActions.append(action);
    m_parts.editor->palette()->addStretch();
    m_parts.editor->palette()->moveWidgetBeforeStretch(m_parts.editor->addCustomNodeRow());
    giveViewCustomNodeNames();
}

// Brings a changed description to an existing entry: the action's data, the text shown in the
// palette and the string shared with the model. A name without an entry matches nothing here and
// is left to addCustomNodeToPalette.
void PipelineCustomNodes::refreshCustomNodeEntry(const QString& name, const QString& prompt)
{
    for (QAction* action : m_customNodeActions) {
        if (action->text() != name || action->data().toString() == prompt)
            continue;
        action->setData(prompt);
        m_parts.editor->palette()->setEntryDescription(action, prompt);
        // The string is changed through the pointer and not replaced by a new one, because the
        // other holders would go on reading the old one.
        if (const std::shared_ptr<QString> held = m_customNodePrompts.value(name))
            *held = prompt;
    }
}

// Rebuilds the view's list from the palette's actions, so it must run after each change to
// m_customNodeActions.
void PipelineCustomNodes::giveViewCustomNodeNames()
{
    QStringList names;
    for (QAction* action : m_customNodeActions)
        names << action->text();
    m_parts.editor->graphView()->customNodeNames = names;
}

// Returns a pointer into m_availableCustomNodes, or null for an unknown name. It holds only until
// the next list arrives, which is why the callers hand the pages a copy. The loop runs to the end,
// so of two nodes with the same name the later one wins.
const Http::DtoCustomNode* PipelineCustomNodes::findCustomNode(const QString& name) const
{
    const Http::DtoCustomNode* found = nullptr;
    for (const Http::DtoCustomNode& node : m_availableCustomNodes)
        if (QString::fromStdString(node.name) == name)
            found = &node;
    return found;
}

// The menu ------------------------------------------------------------------------

void PipelineCustomNodes::slotCustomNodeRightClicked(QString nodeName)
{
    // Built-in entries such as "Flip" have no menu; only names from the server's last list get
    // past this line.
    if (!m_customNodeNames.contains(nodeName))
        return;
    QMenu menu(m_parts.host);
    menu.setFixedWidth(230);
    const QString edit = QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_rename.svg");
    // The order must follow CustomNodeMenuEntry, because the index is passed on as the enum value:
    // Info is 0, Refine 1, Edit Code 2 and Delete 3. A new entry also needs the loop bound below
    // and a case in runCustomNodeMenuEntry.
    const QAction* entries[] = {
        menu.addAction(QIcon(QStringLiteral(":/Icons/Assets/Icons/Training/info.svg")), QStringLiteral("Info")),
        menu.addAction(QIcon(edit), QStringLiteral("Refine")),
        menu.addAction(QIcon(edit), QStringLiteral("Edit Code")),
        menu.addAction(QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")), QStringLiteral("Delete")),
    };
    // Blocks until the menu closes and gives null if it was dismissed, in which case nothing is
    // run.
    const QAction* chosen = menu.exec(QCursor::pos());
    for (int i = 0; i < 4; ++i)
        if (chosen && chosen == entries[i])
            runCustomNodeMenuEntry(i, nodeName);
}

void PipelineCustomNodes::runCustomNodeMenuEntry(int entry, const QString& nodeName)
{
    switch (entry) {
    case CustomNodeMenuInfo: showCustomNodeInfo(nodeName); break;
    case CustomNodeMenuRefine: showCustomNodeRefine(nodeName); break;
    case CustomNodeMenuEditCode: showCustomNodeCodeEditor(nodeName); break;
    case CustomNodeMenuDelete: deleteCustomNode(nodeName); break;
    default: break;
    }
}

// The wizards -----------------------------------------------------------------------

void PipelineCustomNodes::startAddCustomNode()
{
    // The wizard receives the names known at this moment, as left by the last list or delete.
    m_customNodeWizard->start(m_customNodeNames);
}

void PipelineCustomNodes::showCustomNodeInfo(const QString& name)
{
    lock(true);
    // The step's title is set when it is added, so the page is taken out and put back to carry the
    // current name, for example "Blur Info".
    m_customNodeInfoWizard->removeStep(m_customNodeInfoPage);
    m_customNodeInfoWizard->addStep(m_customNodeInfoPage, name + QStringLiteral(" Info"));
    // A name missing from the last list opens nothing; the screen is unlocked again either way.
    if (const Http::DtoCustomNode* node = findCustomNode(name)) {
        m_customNodeInfoPage->setCustomNode(Http::DtoCustomNode(*node));
        m_customNodeInfoWizard->run();
    }
    lock(false);
}

void PipelineCustomNodes::showCustomNodeCodeEditor(const QString& name)
{
    lock(true);
    if (const Http::DtoCustomNode* node = findCustomNode(name)) {
        // The page keeps the node, and saveUpdatedCustomNode later takes the name and prompt from
        // there.
        m_customNodeUpdatePage->setCustomNode(Http::DtoCustomNode(*node));
        m_customNodeUpdateWizard->run();
    }
    lock(false);
}

void PipelineCustomNodes::showCustomNodeRefine(const QString& name)
{
    lock(true);
    if (const Http::DtoCustomNode* node = findCustomNode(name)) {
        // Next waits for a refinement of this node.
        m_customNodeRefinePage->codeGenerated = false;
        // The flag is reset before the page gets its node, so a refinement made for the previously
        // shown node does not count for this one.
        m_customNodeRefinePage->setCustomNode(Http::DtoCustomNode(*node));
        m_customNodeRefineWizard->run();
    }
    lock(false);
}

// Saving ------------------------------------------------------------------------------

void PipelineCustomNodes::saveUpdatedCustomNode()
{
    const Http::DtoCustomNode& node = m_customNodeUpdatePage->customNode;
    // Trimmed first, so code made of blanks and line breaks alone counts as empty and is not sent.
    const QString code = m_customNodeUpdatePage->getCode().trimmed();
    // "Update" is enabled only for validated, non-empty code.
    if (code.isEmpty() || !m_customNodeUpdatePage->currentTextValidated()) {
        notify(QStringLiteral("Code cannot be empty!"), 2000);
        return;
    }
    // Only the code is new here: the name and prompt go back as they came from the server, with
    // refine set to false.
    sendCustomNodeSave(QStringLiteral("Updating the custom node code..."), QString::fromStdString(node.name),
                       QString::fromStdString(node.prompt), code, false);
}

void PipelineCustomNodes::saveRefinedCustomNode()
{
    // The code comes from the second step, while the name and the refinement text sent below come
    // from the first.
    const QString code = m_customNodeRefineCodePage->getCode().trimmed();
    // "Refine" is enabled only for validated, non-empty code.
    if (code.isEmpty() || !m_customNodeRefineCodePage->currentTextValidated()) {
        notify(QStringLiteral("Code cannot be empty!"), 2000);
        return;
    }
    sendCustomNodeSave(QStringLiteral("Refining the custom node..."), m_customNodeRefinePage->nodeName,
                       m_customNodeRefinePage->getRefinePrompt(), code, true);
}

// Sends both kinds of save, which differ only in their values. A node "Blur" with edited code goes
// out as an object with node_name "Blur", its prompt, the code and refine false. The notice has no
// end time of its own; on success the list request that follows replaces it.
void PipelineCustomNodes::sendCustomNodeSave(const QString& notice, const QString& name, const QString& prompt,
                                        const QString& code, bool refine)
{
    notify(notice, -1, true);
    QApplication::processEvents();
    QJsonObject body;
    body.insert(QStringLiteral("node_name"), name);
    body.insert(QStringLiteral("prompt"), prompt);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("refine"), refine);
    sendToMainServer(m_customNodeHttp, int(Http::RequestType::SaveCustomNode), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Deleting ----------------------------------------------------------------------------

void PipelineCustomNodes::deleteCustomNode(const QString& name)
{
    // One delete at a time: its answer carries no name.
    if (!m_pendingCustomNodeDelete.isEmpty())
        return;
    auto* box = wxDialogQuestionBox::instance();
    const int answer = box->run(QStringLiteral("Delete Node"), QStringLiteral("Do you really want to delete this node?"),
                                QStringLiteral("Delete"), QStringLiteral("Cancel"),
                                IconRegistry::instance()->signDeletePixmap());
    // Only 1, the "Delete" answer, goes on.
    if (answer != 1)
        return;
    // The node leaves the palette and the graph only once the server has deleted it.
    m_pendingCustomNodeDelete = name;
    notify(QStringLiteral("Deleting the custom node..."), -1, true);
    lock(true);
    QApplication::processEvents();
    // The body is the bare name in UTF-8, not a JSON object as for a save. The pending name must
    // be set before this, since customNodeDeleted learns from it which node the answer is about.
    sendToMainServer(m_customNodeDeleteHttp, int(Http::RequestType::DeleteCustomNode), name.toUtf8());
}

// Runs when the server confirms a delete, and is the only path by which a single node leaves the
// palette and graph.
void PipelineCustomNodes::customNodeDeleted()
{
    const QString name = m_pendingCustomNodeDelete;
    m_pendingCustomNodeDelete.clear();
    m_parts.notices->hide();
    lock(false);
    // The name is empty if forgetCustomNodes ran while the request was under way. The entries are
    // gone by then, so only the notice and the lock had to be undone.
    if (name.isEmpty())
        return;
    removeCustomNodeFromEditor(name);
    // If the name stayed here, a node created later under the same name would look known to
    // onAvailableCustomNodes and get no entry.
    m_customNodeNames.removeOne(name);
}

void PipelineCustomNodes::forgetCustomNodes()
{
    // The names are copied first because each removal below changes m_customNodeActions, which
    // must not happen while it is being iterated.
    QStringList names;
    for (QAction* action : m_customNodeActions)
        names << action->text();
    for (const QString& name : names)
        removeCustomNodeFromEditor(name);
    m_availableCustomNodes.clear();
    // With no known names left, the next list adds all its nodes again.
    m_customNodeNames.clear();
    m_pendingCustomNodeDelete.clear();
}

// Removes a node's instances from the graph first, then its palette entry, and the whole section
// with the last entry. The registered model and its shared prompt stay, which
// addCustomNodeToPalette relies on when the name returns.
void PipelineCustomNodes::removeCustomNodeFromEditor(const QString& name)
{
    QAction* entry = nullptr;
    for (QAction* action : m_customNodeActions)
        if (action->text() == name)
            entry = action;
    if (!entry)
        return;
    // Each deletion is a graph edit, stored at once while a pipeline is open.
    const QString type = kModelPrefix + name;
    for (PipelineGraphModel::NodeId id : m_parts.editor->graphModel()->allNodeIds())
        if (m_parts.editor->graphModel()->nodeType(id) == type)
            m_parts.editor->graphModel()->deleteNode(id);

    // The palette and the list must let go of the action before it is deleted, or both would keep
    // a dangling pointer.
    m_parts.editor->palette()->removeMenuAction(entry);
    m_customNodeActions.removeOne(entry);
    delete entry;
    if (m_customNodeActions.isEmpty()) {
        for (QLabel* label : m_customNodeSectionLabels)
            m_parts.editor->palette()->removeSection(label);
        m_customNodeSectionLabels.clear();
    }
    giveViewCustomNodeNames();
}

} // namespace oxel_train_gui
