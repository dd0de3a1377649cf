/*
 * Builds the header and audit table, and turns button presses, row menu choices and runtime
 * replies into requests or calls on the other parts held in AuditParts. The constructor creates
 * the widgets; connectParts must follow once the other parts exist. Adding, deleting or importing
 * an audit does not edit the local list: the reply triggers a new list request, and
 * onAuditsReceived replaces m_audits and the table rows together. Table rows serve as indexes into
 * m_audits, so the two must keep the same order. Errors end in one handler that unlocks the screen
 * and drops whatever was waiting.
 */
#include "audit/AuditListPage.h"

#include "audit/AuditConfig.h"
#include "audit/AuditDetailPage.h"
#include "widgets/RowKeys.h"
#include "audit/AuditLook.h"
#include "audit/AuditModals.h"
#include "audit/AuditParts.h"
#include "audit/AuditPipelineWizards.h"
#include "audit/AuditServer.h"
#include "audit/AuditServerSettings.h"
#include "audit/AuditTables.h"
#include "audit/AuditTestRun.h"
#include "audit/AuditTransfers.h"
#include "audit/dialogAuditHistoryClear.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

const char* kIconButtonSheet =
    "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: rgba(67, 189, 67, "
    "255);}";

wxIconButton* headerIconButton(QWidget* parent, const QString& file, const QSize& iconSize)
{
    auto* button = new wxIconButton(parent, file, 1, iconSize);
    button->setStyleSheet(QLatin1String(kIconButtonSheet));
    button->setFixedSize(44, 34);
    return button;
}

// With dark set, the tip and both its labels are coloured here; otherwise it keeps the look
// wxToolTip gives itself.
void attachToolTip(wxIconButton* button, QWidget* owner, const QString& title, const QString& text, bool dark)
{
    auto* tip = new wxToolTip(title, text, owner, !dark);
    if (dark) {
        tip->setStyleSheet(QStringLiteral("background-color: #101317"));
        tip->topLabel()->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
        tip->bottomLabel()->setStyleSheet(QStringLiteral("color: #77787A;"));
        tip->setFilled(false);
    }
    button->setToolTipWidget(tip);
}

} // namespace

// Needs host and notices already set in parts, since buildHeader uses both. The parts are kept by
// reference and must outlive this page. The other parts are first touched in connectParts, which
// lets them be created after this one.
AuditListPage::AuditListPage(const AuditParts& parts, QVBoxLayout* column, QObject* parent)
    : QObject(parent), m_parts(parts)
{
    QWidget* host = m_parts.host;
    IconRegistry* icons = IconRegistry::instance();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    buildHeader(header);

    m_listPage = new QWidget(host);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_auditTableView = new AuditTableView(m_listPage);
    m_auditModel = new AuditModel(m_auditTableView);
    m_auditTableView->setModel(m_auditModel);
    listLayout->addWidget(m_auditTableView);

    m_emptyStateWidget = new wxFirstActionWidget(
        QStringLiteral("No Audits Available"), QStringLiteral("Create an audit to start the OxelAudit configuration"),
        QStringLiteral("Create"), *icons->deployIconPixmap(), true, host);
    connect(m_emptyStateWidget, &wxFirstActionWidget::signalActionButtonClicked, this,
            &AuditListPage::slotCreateNewAudit);
    m_emptyStateWidget->hide();

    column->addLayout(header);
    column->addSpacing(40);
    // The empty state and the list share this place in the column; onAuditsReceived shows one and
    // hides the other.
    column->addWidget(m_emptyStateWidget);
    column->addWidget(m_listPage);

    m_duplicateNameInput = new wxDialogInput(host);
    m_duplicateNameInput->setConfirmButtonText(QStringLiteral("Duplicate"));
    connect(m_auditTableView, &AuditTableView::signalApplyMenuSelected, this,
            &AuditListPage::slotApplyAuditMenuOperation);
}

void AuditListPage::buildHeader(QHBoxLayout* header)
{
    QWidget* host = m_parts.host;
    const QFont crumbFont = audit::interFont(18, QFont::Medium);
    m_btnAuditsCrumb = new wxTextButton(host, QStringLiteral("Audits"), Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
    m_btnAuditsCrumb->setFont(crumbFont);
    m_lblCrumbSeparator = new QLabel(host);
    m_lblCrumbSeparator->setStyleSheet(QStringLiteral("color: rgb(122,122,122);"));
    m_lblCrumbSeparator->setFont(audit::interFont(16, QFont::Normal));
    m_btnAuditNameCrumb = new wxTextButton(host, QString(), Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
    m_btnAuditNameCrumb->setFont(crumbFont);
    // The open audit's name only reads; pressed it does nothing, so it is
    // no Tab stop (on the list it is an empty box).
    m_btnAuditNameCrumb->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : {static_cast<QWidget*>(m_btnAuditsCrumb), static_cast<QWidget*>(m_lblCrumbSeparator),
                       static_cast<QWidget*>(m_btnAuditNameCrumb)}) {
        w->setFixedHeight(80);
        w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    connect(m_btnAuditsCrumb, &QPushButton::released, this, &AuditListPage::backToAuditList);

    m_btnImportAudit = headerIconButton(host, QStringLiteral(":/Icons/Assets/Icons/Shared/Import.svg"), QSize(20, 20));
    m_btnClearHistory = headerIconButton(host, QStringLiteral(":/Main/Assets/Icons/Main/trash_white.svg"), QSize(18, 18));
    m_historyClearDialog = new dialogAuditHistoryClear(host);
    m_btnSettings = headerIconButton(host, QStringLiteral(":/Main/Assets/Icons/Main/settings_white.svg"), QSize(18, 18));
    m_btnPipelineUpdates =
        headerIconButton(host, QStringLiteral(":/Main/Assets/Icons/Main/loop_white.svg"), QSize(18, 18));
    // The page starts in the list view, where this button has no use; showListView swaps it with
    // the import, history and settings buttons.
    m_btnPipelineUpdates->hide();
    attachToolTip(m_btnImportAudit, host, QStringLiteral("Import Audit"), QStringLiteral("Import Audits into OxelTrain"),
                  false);
    attachToolTip(m_btnClearHistory, host, QStringLiteral("Clear Audit History"),
                  QStringLiteral("Delete older audit data"), true);
    attachToolTip(m_btnSettings, host, QStringLiteral("OxelAudit Settings"), QStringLiteral("Set IP of OxelAudit"), true);
    attachToolTip(m_btnPipelineUpdates, host, QStringLiteral("Get Pipeline Updates"),
                  QStringLiteral("Check if there are any updates on this pipeline in the server"), true);

    m_btnTestAudit = new wxButtonGreen(QStringLiteral("Test Audit"), host);
    m_btnTestAudit->hide();
    m_btnCreateNew = new wxButtonGreen(QStringLiteral("Create New"), host);

    header->addSpacing(16);
    header->addWidget(m_btnAuditsCrumb);
    header->addWidget(m_lblCrumbSeparator);
    header->addWidget(m_btnAuditNameCrumb);
    header->addStretch();
    header->addWidget(m_btnImportAudit);
    header->addSpacing(20);
    header->addWidget(m_btnClearHistory);
    header->addSpacing(20);
    header->addWidget(m_btnSettings);
    header->addWidget(m_btnPipelineUpdates);
    header->addSpacing(16);
    header->addWidget(m_btnTestAudit);
    header->addSpacing(16);
    header->addWidget(m_btnCreateNew);

    // The history dialog has no notice area of its own to rely on here: its notices and lock
    // requests are passed on to the screen's shared ones.
    m_parts.notices->forwardNotices(m_historyClearDialog);
    m_parts.notices->forwardLock(m_historyClearDialog);
    connect(m_btnClearHistory, &QPushButton::clicked, this, &AuditListPage::slotClearHistory);
    connect(m_btnCreateNew, &QPushButton::released, this, &AuditListPage::slotCreateNewAudit);
}

// Call it once, after client, detail, testRun, transfers, settings and wizards are set in the
// parts. A second call would connect everything twice, so one reply would be handled two times.
void AuditListPage::connectParts()
{
    using M = Http::HttpConnectionManager;
    M* client = m_parts.client;
    connect(client, &M::SignalGetAuditConfigsCompleted, this, &AuditListPage::onAuditsReceived);
    connect(client, &M::SignalGetAuditStatusCompleted, this, &AuditListPage::onAuditStatus);
    // A finished change only asks for the list again, so the rows show what the runtime holds and
    // not what was sent to it.
    connect(client, &M::SignalDeleteAuditCompleted, this, [this] { reloadList("SignalDeleteAuditCompleted"); });
    connect(client, &M::SignalAddAuditCompleted, this, [this] { reloadList("SignalAddAuditCompleted"); });
    connect(client, &M::SignalErrorOccured, this, &AuditListPage::onAuditServerError);
    connect(client, &M::SignalAuditImportCompleted, this, [this] { reloadList("SignalAuditImportCompleted"); });

    connect(m_auditTableView, &QTableView::doubleClicked, m_parts.detail, &AuditDetailPage::loadAudit);
    oxel_gui::openRowsByKeys(m_auditTableView);
    connect(m_btnPipelineUpdates, &QPushButton::clicked, m_parts.detail, &AuditDetailPage::checkPipelineStates);
    // Never shown, but wired: the test-audit wizard stays one release away.
    connect(m_btnTestAudit, &QPushButton::released, m_parts.testRun, &AuditTestRun::slotTestAudit);
    connect(m_btnImportAudit, &QPushButton::clicked, m_parts.transfers, &AuditTransfers::slotUploadAuditClicked);
    connect(m_btnSettings, &QPushButton::clicked, m_parts.settings, &AuditServerSettings::slotSetIP);
    connect(this, &AuditListPage::signalSaveRequested, m_parts.detail, &AuditDetailPage::saveLoadedAudit);
    connect(this, &AuditListPage::signalNewAuditRequested, m_parts.wizards, &AuditPipelineWizards::runNewAuditWizard);
    connect(this, &AuditListPage::signalExportRequested, m_parts.transfers, &AuditTransfers::exportAudit);
}

void AuditListPage::reloadList(const char* cause)
{
    qDebug() << cause;
    // The runtime is not the server that issued the login token.
    m_parts.client->SendRequest(Http::RequestType::GetAudits);
}

// The busy notice stays up after this returns. For an added audit it ends when the reloaded list
// arrives in onAuditsReceived, or in onAuditServerError if the request fails.
void AuditListPage::sendAudit(Http::RequestType type, const Http::DtoAuditConfigs& audit, const QString& busyText)
{
    m_parts.notices->busy(busyText);
    m_parts.client->SendRequest(type, audit::auditConfigJson(audit));
}

void AuditListPage::refreshEmptyState()
{
    // isVisibleTo asks whether the button would show if the host did. Plain isVisible would be
    // false while the whole screen is hidden, and the comparison would then be wrong.
    const bool any = m_auditModel->rowCount() > 0;
    if (m_btnCreateNew->isVisibleTo(m_parts.host) != any)
        m_btnCreateNew->setVisible(any);
    if (!any)
        m_emptyStateWidget->centerIn(m_parts.host->rect());
}

void AuditListPage::clear()
{
    m_audits.clear();
    m_auditModel->clear();
}

// Takes over a fresh list from the runtime: stores it, refills the table, ends the wait and then
// picks the view. With audits present it either opens the current audit again or shows the list;
// with none it shows the empty state.
void AuditListPage::onAuditsReceived(const std::vector<Http::DtoAuditConfigs>& list)
{
    std::vector<Http::DtoAuditConfigs> sorted = list;
    for (Http::DtoAuditConfigs& a : sorted)
        std::stable_sort(a.inspection_points.begin(), a.inspection_points.end(),
                         [](const AuditInspectionPoint& x, const AuditInspectionPoint& y) { return x.view < y.view; });
    m_audits = sorted;
    m_parts.wizards->setAudits(m_audits);
    m_auditModel->clear();
    m_parts.detail->clearPipelineRows();
    // Rows are added in the order of m_audits because the row menu uses the row number as an index
    // into it.
    for (const Http::DtoAuditConfigs& a : m_audits)
        m_auditModel->addAudit(a);
    m_parts.notices->lock(false);
    m_parts.notices->hide();
    if (!m_audits.empty()) {
        m_emptyStateWidget->hide();
        if (m_parts.detail->reopensAfterList())
            m_parts.detail->loadAuditWithName(m_parts.detail->currentAuditName());
        else
            showListView(true);
    } else {
        m_parts.detail->setReopenAfterList(false);
        // showListView makes the table visible, so the table has to be hidden after this call and
        // not before it.
        showListView(true);
        m_emptyStateWidget->show();
        m_auditTableView->hide();
    }
    refreshEmptyState();
    // Runs after the notices were hidden above, so that a refusal told here is not wiped at once.
    m_parts.settings->showSettingsRefusal();
}

// ------------------------------------------------------------------- views

void AuditListPage::showListView(bool list)
{
    // Switches which header buttons and which page are visible. It does not touch the label of the
    // Create New button; backToAuditList resets that. The selected pipeline is dropped in both
    // directions, so neither view starts with an old selection.
    m_listView = list;
    m_auditTableView->setVisible(list);
    m_parts.detail->setShown(!list);
    m_btnImportAudit->setVisible(list);
    m_btnClearHistory->setVisible(list);
    m_btnSettings->setVisible(list);
    m_btnPipelineUpdates->setVisible(!list);
    m_btnTestAudit->hide();
    if (list) {
        m_btnAuditNameCrumb->setText(QString());
        m_lblCrumbSeparator->setText(QString());
        // The detail view uses this same button as Save, so a disabled state left from there must
        // not block creating an audit.
        m_btnCreateNew->setEnabled(true);
    }
    m_parts.detail->clearSelectedPipeline();
}

void AuditListPage::backToAuditList()
{
    // An answer other than 1 keeps the detail view open with its edits. discardChanges only drops
    // the unsaved flag, which stops the same question from coming up again.
    if (m_parts.detail->unsavedChanges()) {
        if (audit::askQuestion(m_parts.host, QStringLiteral("Unsaved Changes"),
                               QStringLiteral("Do you really want to discard them?"), QStringLiteral("Discard")) != 1)
            return;
        m_parts.detail->discardChanges();
    }
    showListView(true);
    // The label is more than text: slotCreateNewAudit reads it to choose between saving and
    // creating.
    m_btnCreateNew->setText(QStringLiteral("Create New"));
    m_btnAuditsCrumb->setText(QStringLiteral("Audits"));
    m_btnAuditNameCrumb->setText(QString());
    m_lblCrumbSeparator->setText(QString());
}

void AuditListPage::slotCreateNewAudit()
{
    // The button's label decides the action, so this text must match the one set for the detail
    // view exactly. The empty state's button arrives here too.
    if (m_btnCreateNew->text() == QLatin1String("Save"))
        emit signalSaveRequested();
    else
        emit signalNewAuditRequested();
}

// ---------------------------------------------------------------- row menu

void AuditListPage::slotApplyAuditMenuOperation(int row, int operation)
{
    // Guards the index into m_audits: with three audits rows 0 to 2 pass, while 3 or a negative
    // row is ignored. The numbers below have to agree with those the table's menu sends; unknown
    // ones do nothing.
    if (row < 0 || operation < 0 || row >= int(m_audits.size()))
        return;
    switch (operation) {
    case 0: duplicateAudit(row); break;
    case 1: emit signalExportRequested(row); break;
    case 2: askDeleteAudit(row); break;
    default: break;
    }
}

// Asks for a name, then sends a full copy of the row's audit under it as a new audit. The name is
// trimmed first, so " Line A " clashes with an existing "Line A", and one made of blanks counts as
// cancelled.
void AuditListPage::duplicateAudit(int row)
{
    m_parts.notices->lock(true);
    QApplication::processEvents();
    QString text;
    const int result = audit::askText(m_duplicateNameInput, QStringLiteral("Duplicate"),
                                      QStringLiteral("Enter a new audit name"), &text);
    // Unlocked straight after the dialog, so the early returns below cannot leave the screen
    // locked.
    m_parts.notices->lock(false);
    const QString name = text.trimmed();
    if (result != 1 || name.isEmpty())
        return;
    if (audit::findAudit(m_audits, name.toStdString())) {
        m_parts.notices->message(QStringLiteral("Audit with this name exists"));
        return;
    }
    // A copy takes the new name: the list keeps its rows until the runtime
    // has the new audit.
    Http::DtoAuditConfigs copy = m_audits[size_t(row)];
    copy.name = name.toStdString();
    sendAudit(Http::RequestType::AddAudit, copy, QStringLiteral("Duplicating the audit..."));
}

// Deletion takes two steps: this one asks for the runtime's status, and onAuditStatus sends the
// delete request once it knows the audit is not the current one.
void AuditListPage::askDeleteAudit(int row)
{
    if (audit::askQuestion(m_parts.host, QStringLiteral("Delete Audit"),
                           QStringLiteral("Do you really want to delete this audit?"), QStringLiteral("Delete")) != 1)
        return;
    m_parts.notices->busy(QStringLiteral("Deleting Audit..."));
    // The name is kept, not the row, because a reloaded list may number its rows differently. It
    // is set before the request so that the reply finds it.
    m_pendingDeleteAudit = QString::fromStdString(m_audits[size_t(row)].name);
    m_parts.client->SendRequest(Http::RequestType::GetAuditStatus);
}

// Finishes a deletion begun in askDeleteAudit. If the waiting name is A and the runtime's current
// audit is also A, the user is told and the screen unlocked; if the current one is B, A is deleted
// and the wait lasts until the list is reloaded.
void AuditListPage::onAuditStatus(const Http::DtoAuditStatus& status)
{
    // Without a waiting name the status does not belong to a deletion and is ignored. The name is
    // cleared before acting, so a second status reply cannot delete again.
    if (m_pendingDeleteAudit.isEmpty())
        return;
    const QString name = m_pendingDeleteAudit;
    m_pendingDeleteAudit.clear();
    if (name == QString::fromStdString(status.current_audit)) {
        m_parts.notices->message(QStringLiteral(
            "This audit is initialized in the server. Cannot be deleted. Clear it first from OxelWeb to proceed."));
        m_parts.notices->lock(false);
    } else {
        m_parts.client->SendRequest(Http::RequestType::DeleteAudit, audit::jsonBody(QJsonObject{{"audit_name", name}}));
    }
}

// ----------------------------------------------------------------- history

void AuditListPage::slotClearHistory()
{
    // The dialog is built once and reused, so it is given the present audits each time before it
    // runs.
    m_parts.notices->lock(true);
    m_historyClearDialog->setAudits(m_audits);
    audit::runDialog(m_historyClearDialog);
    m_parts.notices->lock(false);
}

// ------------------------------------------------------------------ errors

void AuditListPage::onAuditServerError(const std::string& error)
{
    // Handles a failure of any request sent through the shared client, whichever part sent it,
    // which is why all parts are reset here. For example, if the status request of a deletion
    // fails, a kept name would let the next status reply delete that audit without a new question.
    qDebug() << "ERROR " << QString::fromStdString(error);
    Http::forceReplySuccess = false;
    // After a refused settings save the failed list is told with the refusal.
    if (!m_parts.settings->showRefusalAfter(audit::serverMessage(error)))
        m_parts.notices->message(audit::serverMessage(error));
    m_parts.notices->lock(false);
    // Nothing waits for a reply any more: a later reply must not act on
    // what this request had started.
    m_pendingDeleteAudit.clear();
    m_parts.wizards->dropPendingCheck();
    m_parts.transfers->requestFailed();
    m_parts.testRun->resetTestRun();
    m_parts.detail->requestFailed();
}

} // namespace oxel_train_gui
