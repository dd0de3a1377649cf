#pragma once
#include "audit/AuditConfig.h"

#include <QJsonValue>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>

class QHBoxLayout;
class QScrollArea;
class QSpacerItem;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {
class AuditPipelineModel;
class wxIconButton;
class wxToggleButton;
} // namespace oxel_gui

namespace oxel_train_gui {

class AuditRulesTableWidget;
struct AuditParts;

// The detail view of one audit: its pipelines per data source and the OK
// criteria of every branch as rule tables, the removal of a pipeline, saving
// the edited rules and asking the runtime for pipeline updates.
class AuditDetailPage : public QObject
{
    Q_OBJECT
public:
    // Builds the detail view into column.
    AuditDetailPage(const AuditParts& parts, QVBoxLayout* column, QObject* parent);
    ~AuditDetailPage() override;

    void connectParts();

    static constexpr int ruleColumnWidth = 450;

    QString currentAuditName() const { return m_currentAuditName; }
    QString currentAcquisitionType() const { return m_currentAcquisitionType; }
    QString selectedPipeline() const { return m_selectedPipeline; }
    bool unsavedChanges() const { return m_unsavedChanges; }
    bool saveInFlight() const { return m_saveInFlight; }
    const QList<AuditRulesTableWidget*>& ruleWidgets() const { return m_ruleWidgets; }

    QWidget* rulesContainer() const { return m_rulesContainer; }
    oxel_gui::wxIconButton* addPipelineButton() const { return m_btnAddPipeline; }
    oxel_gui::AuditPipelineModel* pipelineModel() const { return m_pipelineModel; }
    oxel_gui::wxToggleButton* showAllRulesToggle() const { return m_toggleShowAllRules; }

    // The next list reply opens the current audit again (after a save or
    // an update); a failed request or an empty list ends that.
    bool reopensAfterList() const { return m_reloadAfterList; }
    void setReopenAfterList(bool reopen);
    void setShown(bool shown);
    void clearSelectedPipeline() { m_selectedPipeline.clear(); }
    void clearPipelineRows();
    void discardChanges() { m_unsavedChanges = false; }
    // A request failed: a save in flight leaves its changes unsaved.
    void requestFailed();
    // Log-out: no audit is shown.
    void clear();

public slots:
    void loadAudit(const QModelIndex& index);
    void loadAuditWithName(const QString& name);
    void onPipelineTableViewClicked(const QModelIndex& index);
    void onShowAllRulesToggled(bool on);
    void filterRuleWidgets(int row, const QString& pipeline, const QString& dataSource);
    void checkPipelineStates();
    void saveLoadedAudit();

private:
    void buildPipelinesPanel();
    void buildRulesPanel();
    void updateSaveButton();
    void clearRuleWidgets();
    void removePipelineRow(int row);
    AuditBranchRules collectBranchRules(const QString& pipeline, const QString& source) const;
    void onPipelineUpdateChecked(const QJsonValue& value);

    const AuditParts& m_parts;
    QString m_currentAuditName;
    QString m_currentAcquisitionType;
    QString m_selectedPipeline;
    QString m_pipelineUpdateMessage;
    QList<AuditRulesTableWidget*> m_ruleWidgets;
    bool m_reloadAfterList = false;
    bool m_unsavedChanges = false;
    bool m_saveInFlight = false;

    QWidget* m_detailPage = nullptr;
    QWidget* m_pipelinesPanel = nullptr;
    QWidget* m_rulesPanel = nullptr;
    oxel_gui::wxIconButton* m_btnAddPipeline = nullptr;
    QTableView* m_pipelineTableView = nullptr;
    oxel_gui::AuditPipelineModel* m_pipelineModel = nullptr;
    oxel_gui::wxToggleButton* m_toggleShowAllRules = nullptr;
    QScrollArea* m_rulesScrollArea = nullptr;
    QWidget* m_rulesContainer = nullptr;
    QHBoxLayout* m_rulesLayout = nullptr;
    QSpacerItem* m_rulesSpacer = nullptr;
};

} // namespace oxel_train_gui
