#pragma once
#include "server/DtoRuntime.h"

#include <QObject>
#include <QString>

#include <vector>

namespace oxel_gui {
class AddNewAudit;
class PipelineWizardAuditRuleStep;
class PipelineWizardInspPointStep;
class PipelineWizardSelectStep;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

struct AuditParts;

// The two pipeline wizards of the audit screen: "New Audit" (name and
// acquisition, pipeline, data source, rule) that adds an audit, and "Add
// Pipeline" that adds a pipeline to the audit shown once the runtime says it
// is not the one running.
class AuditPipelineWizards : public QObject
{
    Q_OBJECT
public:
    AuditPipelineWizards(const AuditParts& parts, QObject* parent);

    // Connects the client's replies and the detail view's "Add Pipeline".
    void connectParts();

    oxel_gui::wxVirtualWizard* newAuditWizard() const { return m_newAuditWizard; }
    oxel_gui::wxVirtualWizard* addPipelineWizard() const { return m_addPipelineWizard; }
    oxel_gui::AddNewAudit* newAuditPage() const { return m_newAuditPage; }
    oxel_gui::PipelineWizardSelectStep* newAuditSelectPage() const { return m_newSelectPage; }
    oxel_gui::PipelineWizardInspPointStep* newAuditSourcePage() const { return m_newSourcePage; }
    oxel_gui::PipelineWizardAuditRuleStep* newAuditRulePage() const { return m_newRulePage; }
    oxel_gui::PipelineWizardSelectStep* addPipelineSelectPage() const { return m_addSelectPage; }
    oxel_gui::PipelineWizardInspPointStep* addPipelineSourcePage() const { return m_addSourcePage; }
    oxel_gui::PipelineWizardAuditRuleStep* addPipelineRulePage() const { return m_addRulePage; }

    // The audits as listed: names the wizards must not take again.
    void setAudits(const std::vector<Http::DtoAuditConfigs>& audits);
    // A failed request: the status check waits no more.
    void dropPendingCheck() { m_pendingModifyAudit.clear(); }

public slots:
    void runNewAuditWizard();
    void slotAddNewPipeline();

private:
    void buildNewAuditWizard();
    void buildAddPipelineWizard();
    void createAuditFromWizard();
    void startAddPipelineCheck();
    void onAddPipelineSelectionChanged(bool enabled);
    void addPipelineToLoadedAudit();
    void onAvailablePipelines(const Http::DtoAuditPipelines& pipelines);
    void onAuditStatus(const Http::DtoAuditStatus& status);

    const AuditParts& m_parts;
    QString m_pendingModifyAudit;

    oxel_gui::wxVirtualWizard* m_newAuditWizard = nullptr;
    oxel_gui::AddNewAudit* m_newAuditPage = nullptr;
    oxel_gui::PipelineWizardSelectStep* m_newSelectPage = nullptr;
    oxel_gui::PipelineWizardInspPointStep* m_newSourcePage = nullptr;
    oxel_gui::PipelineWizardAuditRuleStep* m_newRulePage = nullptr;
    oxel_gui::wxVirtualWizard* m_addPipelineWizard = nullptr;
    oxel_gui::PipelineWizardSelectStep* m_addSelectPage = nullptr;
    oxel_gui::PipelineWizardInspPointStep* m_addSourcePage = nullptr;
    oxel_gui::PipelineWizardAuditRuleStep* m_addRulePage = nullptr;
    bool m_newAuditFinished = false;
    bool m_addPipelineFinished = false;
};

} // namespace oxel_train_gui
