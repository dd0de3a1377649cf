/*
 * Builds two wizards once and turns their answers into requests to add or update an audit. New
 * Audit's pages become an audit with one data source and one pipeline. The Add Pipeline button
 * first asks the runtime for its status, and the reply opens the wizard unless the shown audit is
 * the current one there; the result is merged into a copy of that audit from the list. Both runs
 * follow one pattern: clear a finished flag and lock the screen, run the wizard, unlock, then send
 * only if the finished signal has set the flag.
 */
#include "audit/AuditPipelineWizards.h"

#include "audit/AuditConfig.h"
#include "audit/AuditDetailPage.h"
#include "audit/AuditListPage.h"
#include "audit/AuditModals.h"
#include "audit/AuditParts.h"
#include "audit/AuditRules.h"
#include "audit/AuditTables.h"
#include "audit/AuditWizardPages.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QStackedWidget>

#include <algorithm>

namespace oxel_train_gui {

using namespace oxel_gui;

// Needs host and notices already set in the table, because both builders use them. The table is
// kept by reference and must outlive this object.
AuditPipelineWizards::AuditPipelineWizards(const AuditParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    buildNewAuditWizard();
    buildAddPipelineWizard();
}

// Kept apart from the constructor because it needs the client and the detail page, which may join
// the table later. Call it once: a second call would connect every handler twice.
void AuditPipelineWizards::connectParts()
{
    using M = Http::HttpConnectionManager;
    connect(m_parts.client, &M::SignalGetAvailableAuditPipelinesCompleted, this,
            &AuditPipelineWizards::onAvailablePipelines);
    connect(m_parts.client, &M::SignalGetAuditStatusCompleted, this, &AuditPipelineWizards::onAuditStatus);
    connect(m_parts.detail->addPipelineButton(), &QPushButton::released, this,
            &AuditPipelineWizards::startAddPipelineCheck);
}

void AuditPipelineWizards::buildNewAuditWizard()
{
    m_newAuditWizard = new wxVirtualWizard(m_parts.host);
    m_newAuditWizard->setFinishButtonText(QStringLiteral("Create"));
    m_newAuditPage = new AddNewAudit(m_newAuditWizard);
    m_newSelectPage = new PipelineWizardSelectStep(m_newAuditWizard);
    m_newSourcePage = new PipelineWizardInspPointStep(m_newAuditWizard);
    m_newRulePage = new PipelineWizardAuditRuleStep(m_newAuditWizard);
    m_newAuditWizard->addStep(m_newAuditPage, QStringLiteral("New Audit"));
    m_newAuditWizard->addStep(m_newSelectPage, QStringLiteral("Select Pipeline"));
    m_newAuditWizard->addStep(m_newSourcePage, QStringLiteral("Data Source"));
    m_newAuditWizard->addStep(m_newRulePage, QStringLiteral("Audit Rule"));

    wxVirtualWizard* wizard = m_newAuditWizard;
    // Captures the wizard pointer by value, so the lambda stays valid after this function returns.
    auto next = [wizard](bool enabled) {
        wizard->setNextButtonEnabled(enabled);
        wizard->clearFocus();
    };
    connect(m_newAuditPage, &AddNewAudit::setNextButtonEnabled, wizard, next);
    connect(m_newSelectPage, &PipelineWizardSelectStep::setNextButtonEnabled, wizard, next);
    connect(m_newSourcePage, &PipelineWizardInspPointStep::setNextButtonEnabled, wizard, next);
    connect(m_newRulePage, &PipelineWizardAuditRuleStep::setNextButtonEnabled, wizard, next);
    // The camera list from the first page feeds the data source page, so both describe the same
    // audit.
    connect(m_newAuditPage, &AddNewAudit::signalSendCamList, m_newSourcePage,
            &PipelineWizardInspPointStep::onSetAuditCamList);

    AuditNotices* notices = m_parts.notices;
    notices->forwardNotices(m_newAuditPage);
    notices->forwardNotices(m_newSelectPage);
    notices->forwardNotices(m_newRulePage);
    notices->forwardLock(m_newSelectPage);
    notices->forwardLock(m_newRulePage);
    // In this wizard a page that waits disables only itself.
    connect(m_newAuditPage, &AddNewAudit::signalDisableWizard, m_newAuditPage, &QWidget::setDisabled);
    connect(m_newSelectPage, &PipelineWizardSelectStep::signalDisableWizard, m_newSelectPage, &QWidget::setDisabled);
    connect(m_newRulePage, &PipelineWizardAuditRuleStep::signalDisableWizard, m_newRulePage, &QWidget::setDisabled);

    // runWizard() returns nothing, so this flag is how runNewAuditWizard() learns that the wizard
    // was finished.
    connect(wizard, &wxVirtualWizard::finished, this, [this] { m_newAuditFinished = true; });
}

void AuditPipelineWizards::buildAddPipelineWizard()
{
    m_addPipelineWizard = new wxVirtualWizard(m_parts.host);
    m_addPipelineWizard->setFinishButtonText(QStringLiteral("Add"));
    m_addSelectPage = new PipelineWizardSelectStep(m_addPipelineWizard);
    m_addSourcePage = new PipelineWizardInspPointStep(m_addPipelineWizard);
    m_addRulePage = new PipelineWizardAuditRuleStep(m_addPipelineWizard);
    m_addPipelineWizard->addStep(m_addSelectPage, QStringLiteral("Select Pipeline"));
    m_addPipelineWizard->addStep(m_addSourcePage, QStringLiteral("Data Source"));
    m_addPipelineWizard->addStep(m_addRulePage, QStringLiteral("Audit Rule"));

    wxVirtualWizard* wizard = m_addPipelineWizard;
    auto next = [wizard](bool enabled) {
        wizard->setNextButtonEnabled(enabled);
        wizard->clearFocus();
    };
    // Goes through a handler instead of the plain lambda, because a new selection must also
    // prepare the data source page.
    connect(m_addSelectPage, &PipelineWizardSelectStep::setNextButtonEnabled, this,
            &AuditPipelineWizards::onAddPipelineSelectionChanged);
    connect(m_addSourcePage, &PipelineWizardInspPointStep::setNextButtonEnabled, wizard, next);
    connect(m_addRulePage, &PipelineWizardAuditRuleStep::setNextButtonEnabled, wizard, next);

    AuditNotices* notices = m_parts.notices;
    notices->forwardNotices(m_addSelectPage);
    notices->forwardNotices(m_addSourcePage);
    notices->forwardNotices(m_addRulePage);
    notices->forwardLock(m_addSelectPage);
    notices->forwardLock(m_addSourcePage);
    notices->forwardLock(m_addRulePage);
    // Here the rule page's wait holds the whole wizard, Previous and Close too.
    connect(m_addRulePage, &PipelineWizardAuditRuleStep::signalDisableWizard, wizard, &QWidget::setDisabled);

    connect(wizard, &wxVirtualWizard::finished, this, [this] { m_addPipelineFinished = true; });
}

// The new audit page needs the list for audit names, the add wizard's source page for the audit it
// extends.
void AuditPipelineWizards::setAudits(const std::vector<Http::DtoAuditConfigs>& audits)
{
    m_newAuditPage->setAudits(audits);
    m_addSourcePage->setAudits(audits);
}

// One reply fills the selection pages of both wizards, whichever of them is opened next.
void AuditPipelineWizards::onAvailablePipelines(const Http::DtoAuditPipelines& pipelines)
{
    m_newSelectPage->setPipelines(pipelines.pipelines);
    m_addSelectPage->setPipelines(pipelines.pipelines);
}

// -------------------------------------------------------------- new audit

void AuditPipelineWizards::runNewAuditWizard()
{
    m_parts.notices->lock(true);
    // Cleared before the run, so a finish from an earlier run can't create an audit after this one
    // is cancelled.
    m_newAuditFinished = false;
    audit::runWizard(m_newAuditWizard);
    m_parts.notices->lock(false);
    // Sent once the wizard is closed, so its request keeps the lock.
    if (m_newAuditFinished)
        createAuditFromWizard();
}

void AuditPipelineWizards::createAuditFromWizard()
{
    m_newAuditFinished = false;
    const QString name = m_newAuditPage->auditName();
    // Checked against the list as it stands now, after the wizard has closed. A duplicate name
    // sends nothing.
    if (audit::findAudit(m_parts.list->audits(), name.toStdString())) {
        m_parts.notices->message(QStringLiteral("Audit with this name exists"));
        return;
    }
    Http::DtoAuditConfigs audit;
    audit.name = name.toStdString();
    audit.user_name = LoginState.user_name;
    // Type 1 is a camera and every other value a file monitor; onAddPipelineSelectionChanged()
    // maps the same two names back to 1 and 0.
    audit.acquisition_type = m_newAuditPage->acquisitionType() == 1 ? "camera" : "file_monitor";
    AuditInspectionPoint point;
    point.name = m_newSourcePage->dataSourceName();
    point.pipelines.push_back(m_newRulePage->pipelineConfig());
    audit.inspection_points.push_back(point);
    m_parts.list->sendAudit(Http::RequestType::AddAudit, audit, QStringLiteral("Adding the new audit..."));
}

// ----------------------------------------------------------- add pipeline

void AuditPipelineWizards::startAddPipelineCheck()
{
    // The reply comes later, so the name is kept here. A name that is set also marks a check as
    // waiting.
    m_pendingModifyAudit = m_parts.detail->currentAuditName();
    m_parts.notices->busy(QStringLiteral("Checking Audit..."));
    m_parts.client->SendRequest(Http::RequestType::GetAuditStatus);
}

void AuditPipelineWizards::onAuditStatus(const Http::DtoAuditStatus& status)
{
    // Status replies that arrive while no check is waiting are ignored, so they can't open the
    // wizard.
    if (m_pendingModifyAudit.isEmpty())
        return;
    const QString name = m_pendingModifyAudit;
    // Cleared before acting on the reply, so a second status reply doesn't open the wizard again.
    m_pendingModifyAudit.clear();
    // With "A" waiting, a current audit "B" opens the wizard and a current audit "A" is refused.
    // The lock taken by busy() is released on both paths.
    if (name != QString::fromStdString(status.current_audit)) {
        m_parts.notices->lock(false);
        m_parts.notices->hide();
        slotAddNewPipeline();
    } else {
        m_parts.notices->message(QStringLiteral(
            "This audit is initialized in the server. Cannot be modified. Clear it first from OxelWeb to proceed."));
        m_parts.notices->lock(false);
    }
}

void AuditPipelineWizards::slotAddNewPipeline()
{
    if (!m_addPipelineWizard)
        return;
    m_parts.notices->lock(true);
    const QStringList sources = m_parts.detail->pipelineModel()->dataSourceNames();
    // The page is reused between runs, so the old sources are cleared before those of the audit
    // now shown go in.
    m_addSourcePage->clearDataSources();
    m_addSourcePage->setExistingDataSources(sources);
    m_addSourcePage->addDataSources(sources);
    m_addPipelineFinished = false;
    audit::runWizard(m_addPipelineWizard);
    m_parts.notices->lock(false);
    if (m_addPipelineFinished)
        addPipelineToLoadedAudit();
}

// Runs at each change of the selection, so the source page has the audit, pipeline and mode before
// the user reaches it.
void AuditPipelineWizards::onAddPipelineSelectionChanged(bool enabled)
{
    m_addPipelineWizard->setNextButtonEnabled(enabled);
    m_addPipelineWizard->clearFocus();
    m_addSourcePage->setAuditName(m_parts.detail->currentAuditName());
    m_addSourcePage->setPipelineName(QString::fromStdString(m_addSelectPage->selectedPipelineName()));
    const QString type = m_parts.detail->currentAcquisitionType();
    // Any other type leaves the page's mode as it was.
    if (type == QLatin1String("file_monitor"))
        m_addSourcePage->setCameraMode(0);
    else if (type == QLatin1String("camera"))
        m_addSourcePage->setCameraMode(1);
}

void AuditPipelineWizards::addPipelineToLoadedAudit()
{
    m_addPipelineFinished = false;
    // The audit is looked up by name again after the wizard closes. If the list no longer holds
    // it, nothing is sent.
    const Http::DtoAuditConfigs* found =
        audit::findAudit(m_parts.list->audits(), m_parts.detail->currentAuditName().toStdString());
    if (!found)
        return;
    // Edits a copy, so the listed audit stays unchanged whether or not the update succeeds.
    Http::DtoAuditConfigs copy = *found;
    const AuditPipelineConfig pipeline = m_addRulePage->pipelineConfig();
    const std::string source = m_addSourcePage->dataSourceName();
    auto point = std::find_if(copy.inspection_points.begin(), copy.inspection_points.end(),
                              [&source](const AuditInspectionPoint& p) { return p.name == source; });
    // A known data source gains a further pipeline. A new name becomes a new inspection point at
    // the end.
    if (point != copy.inspection_points.end()) {
        point->pipelines.push_back(pipeline);
    } else {
        AuditInspectionPoint added;
        added.name = source;
        // The size is read before the point is added, so the view is its index: with two points
        // present, the new one gets view 2.
        added.view = int(copy.inspection_points.size());
        added.pipelines.push_back(pipeline);
        copy.inspection_points.push_back(added);
    }
    copy.user_name = LoginState.user_name;
    // Set before sending, so the flag is in place when the reply is handled.
    m_parts.detail->setReopenAfterList(true);
    m_parts.list->sendAudit(Http::RequestType::UpdateAudit, copy, QStringLiteral("Updating the audit..."));
}

} // namespace oxel_train_gui
