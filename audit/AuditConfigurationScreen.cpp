#include "audit/AuditConfigurationScreen.h"

#include "audit/AuditModals.h"
#include "audit/AuditRules.h"
#include "audit/AuditServer.h"
#include "audit/AuditTables.h"
#include "audit/AuditWizardPages.h"
#include "audit/dialogAuditHistoryClear.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "server/SftpClient.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableView>

#include <algorithm>

namespace oxel_train_gui {

using oxel_gui::AuditPipelineRow;

namespace {

QByteArray smallBody(const char* key, const QString& value)
{
    QJsonObject o;
    o.insert(QLatin1String(key), value);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace

AuditConfigurationScreen::AuditConfigurationScreen(QWidget* parent)
    : ShellScreen(parent), m_auditHttp(std::make_unique<Http::HttpConnectionManager>())
{
    using M = Http::HttpConnectionManager;
    audit::pointAtAuditServer(*m_auditHttp);
    connect(m_auditHttp.get(), &M::SignalGetAuditConfigsCompleted, this, &AuditConfigurationScreen::onAuditsReceived);
    connect(m_auditHttp.get(), &M::SignalGetAvailableAuditPipelinesCompleted, this,
            &AuditConfigurationScreen::onAvailablePipelines);
    connect(m_auditHttp.get(), &M::SignalGetAuditStatusCompleted, this, &AuditConfigurationScreen::onAuditStatus);
    connect(m_auditHttp.get(), &M::SignalDeleteAuditCompleted, this,
            [this] { reloadList("SignalDeleteAuditCompleted"); });
    connect(m_auditHttp.get(), &M::SignalAddAuditCompleted, this, [this] { reloadList("SignalAddAuditCompleted"); });
    connect(m_auditHttp.get(), &M::SignalUpdateAuditCompleted, this, [this] {
        m_saveInFlight = false;
        m_unsavedChanges = false;
        reloadList("SignalUpdateAuditCompleted");
    });
    connect(m_auditHttp.get(), &M::SignalCheckAuditPipelineStatesCompleted, this,
            &AuditConfigurationScreen::onPipelineUpdateChecked);
    connect(m_auditHttp.get(), &M::SignalErrorOccured, this, &AuditConfigurationScreen::onAuditServerError);
    connect(m_auditHttp.get(), &M::SignalAuditExportCompleted, this, &AuditConfigurationScreen::onExportAuditCompleted);
    connect(m_auditHttp.get(), &M::SignalAuditImportCompleted, this,
            [this] { reloadList("SignalAuditImportCompleted"); });

    buildUi();
    buildNewAuditWizard();
    buildAddPipelineWizard();
    buildDiskGuardClient();
    buildSettingsWizard();
    buildTestAuditWizard();
    buildResultWizard();
    startResultsConsumer();
    // Connecting runs on the client's own thread: an unreachable file store
    // never holds up the screen.
    recreateSftpClient(false);
    connect(m_btnImportAudit, &QPushButton::clicked, this, &AuditConfigurationScreen::slotUploadAuditClicked);
    connect(m_btnSettings, &QPushButton::clicked, this, &AuditConfigurationScreen::slotSetIP);
    showListView(true);
    if (parent) {
        move(76, 76);
        resize(parent->width() - 76, parent->height() - 148);
    }
}

AuditConfigurationScreen::~AuditConfigurationScreen() = default;

// ------------------------------------------------------------------ helpers

void AuditConfigurationScreen::busy(const QString& text)
{
    emit signalDisplayNotification(text, true, -1, QString());
    emit signalRequestLockScreen(true);
    QApplication::processEvents();
}

void AuditConfigurationScreen::message(const QString& text, int durationMs)
{
    emit signalDisplayNotification(text, false, durationMs, QString());
}

void AuditConfigurationScreen::reloadList(const char* cause)
{
    qDebug() << cause;
    // The runtime is not the server that issued the login token.
    m_auditHttp->SendRequest(Http::RequestType::GetAudits);
}

void AuditConfigurationScreen::sendAudit(Http::RequestType type, const Http::DtoAuditConfigs& audit,
                                         const QString& busyText)
{
    busy(busyText);
    m_auditHttp->SendRequest(type, audit::auditConfigJson(audit));
}

void AuditConfigurationScreen::refreshEmptyState()
{
    const bool any = m_auditModel->rowCount() > 0;
    if (m_btnCreateNew->isVisibleTo(this) != any)
        m_btnCreateNew->setVisible(any);
    if (!any)
        m_emptyStateWidget->centerIn(rect());
}

void AuditConfigurationScreen::paintEvent(QPaintEvent*)
{
    refreshEmptyState();
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

void AuditConfigurationScreen::updateSaveButton()
{
    bool filled = true;
    for (const AuditRulesTableWidget* w : m_ruleWidgets)
        filled = filled && w->allValuesFilled();
    // An empty value cell would be saved as 0.
    m_btnCreateNew->setEnabled(m_unsavedChanges && filled && !m_saveInFlight);
}

void AuditConfigurationScreen::clearRuleWidgets()
{
    qDeleteAll(m_ruleWidgets);
    m_ruleWidgets.clear();
}

// --------------------------------------------------------------- activation

void AuditConfigurationScreen::activate(bool alreadyCurrent)
{
    showListView(true);
    m_btnCreateNew->setText(QStringLiteral("Create New"));
    if (alreadyCurrent)
        return;
    busy(QStringLiteral("Fetching Audits..."));
    audit::pointAtAuditServer(*m_auditHttp);
    m_auditHttp->SendRequest(Http::RequestType::GetAvailableAuditPipelines);
    m_auditHttp->SendRequest(Http::RequestType::GetAudits);
}

void AuditConfigurationScreen::slotOnLogOut()
{
    ShellScreen::slotOnLogOut();
    m_audits.clear();
    m_auditModel->clear();
    m_pipelineModel->clear();
    clearRuleWidgets();
    m_currentAuditName.clear();
    m_unsavedChanges = false;
    m_reloadAfterList = false;
    showListView(true);
}

void AuditConfigurationScreen::onAvailablePipelines(const Http::DtoAuditPipelines& pipelines)
{
    m_newSelectPage->setPipelines(pipelines.pipelines);
    m_addSelectPage->setPipelines(pipelines.pipelines);
}

void AuditConfigurationScreen::onAuditsReceived(const std::vector<Http::DtoAuditConfigs>& list)
{
    std::vector<Http::DtoAuditConfigs> sorted = list;
    for (Http::DtoAuditConfigs& a : sorted)
        std::stable_sort(a.inspection_points.begin(), a.inspection_points.end(),
                         [](const AuditInspectionPoint& x, const AuditInspectionPoint& y) { return x.view < y.view; });
    m_audits = sorted;
    m_newAuditPage->setAudits(m_audits);
    m_addSourcePage->setAudits(m_audits);
    m_auditModel->clear();
    m_pipelineModel->clear();
    for (const Http::DtoAuditConfigs& a : m_audits)
        m_auditModel->addAudit(a);
    emit signalRequestLockScreen(false);
    emit signalHideNotification();
    if (!m_audits.empty()) {
        m_emptyStateWidget->hide();
        if (m_reloadAfterList)
            loadAuditWithName(m_currentAuditName);
        else
            showListView(true);
    } else {
        m_reloadAfterList = false;
        showListView(true);
        m_emptyStateWidget->show();
        m_auditTableView->hide();
    }
    refreshEmptyState();
    showSettingsRefusal();
}

// ------------------------------------------------------------------- views

void AuditConfigurationScreen::showListView(bool list)
{
    m_listView = list;
    m_auditTableView->setVisible(list);
    m_detailPage->setVisible(!list);
    m_pipelinesPanel->setVisible(!list);
    m_btnImportAudit->setVisible(list);
    m_btnClearHistory->setVisible(list);
    m_btnSettings->setVisible(list);
    m_btnPipelineUpdates->setVisible(!list);
    m_btnTestAudit->hide();
    if (list) {
        m_btnAuditNameCrumb->setText(QString());
        m_lblCrumbSeparator->setText(QString());
        m_btnCreateNew->setEnabled(true);
    }
    m_selectedPipeline.clear();
}

void AuditConfigurationScreen::backToAuditList()
{
    if (m_unsavedChanges) {
        if (audit::askQuestion(this, QStringLiteral("Unsaved Changes"), QStringLiteral("Do you really want to discard them?"),
                               QStringLiteral("Discard")) != 1)
            return;
        m_unsavedChanges = false;
    }
    showListView(true);
    m_btnCreateNew->setText(QStringLiteral("Create New"));
    m_btnAuditsCrumb->setText(QStringLiteral("Audits"));
    m_btnAuditNameCrumb->setText(QString());
    m_lblCrumbSeparator->setText(QString());
}

void AuditConfigurationScreen::loadAudit(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString rules = m_auditModel->data(m_auditModel->index(index.row(), 6), Qt::DisplayRole).toString();
    if (rules == QLatin1String("NULL")) {
        message(QStringLiteral("This audit is out dated. (below V5.0.0)"));
        return;
    }
    m_pipelineUpdateMessage.clear();
    loadAuditWithName(m_auditModel->data(m_auditModel->index(index.row(), 2), Qt::DisplayRole).toString());
}

void AuditConfigurationScreen::loadAuditWithName(const QString& name)
{
    busy(QStringLiteral("Fetching Audit Details..."));
    m_currentAuditName = name;
    m_reloadAfterList = false;
    m_unsavedChanges = false;
    m_btnCreateNew->setEnabled(false);

    const Http::DtoAuditConfigs* found = audit::findAudit(m_audits, name.toStdString());
    if (!found) {
        // Gone from the runtime since it was last listed.
        showListView(true);
        m_btnCreateNew->setText(QStringLiteral("Create New"));
        emit signalRequestLockScreen(false);
        emit signalHideNotification();
        return;
    }
    const Http::DtoAuditConfigs audit = *found;
    m_currentAcquisitionType = QString::fromStdString(audit.acquisition_type);
    m_pipelineModel->clear();
    clearRuleWidgets();
    m_rulesLayout->removeItem(m_rulesSpacer);
    m_rulesContainer->setFixedWidth(ruleColumnWidth);
    showListView(false);
    m_lblCrumbSeparator->setText(QStringLiteral(" > "));
    m_btnAuditNameCrumb->setText(name);

    for (const AuditInspectionPoint& point : audit.inspection_points) {
        const QString source = QString::fromStdString(point.name);
        for (const AuditPipelineConfig& pipeline : point.pipelines) {
            m_pipelineModel->addPipelineRow(QString::fromStdString(pipeline.name), source, point.view);
            for (auto it = pipeline.branches.cbegin(); it != pipeline.branches.cend(); ++it) {
                auto* widget = new AuditRulesTableWidget(pipeline, true, source, it.key(), m_rulesContainer);
                widget->hide(); // the filter below shows the ones of the selected row
                connect(widget, &AuditRulesTableWidget::signalRequestLockScreen, this,
                        &ShellScreen::signalRequestLockScreen);
                connect(widget, qOverload<QString, bool, int, QString>(&AuditRulesTableWidget::signalDisplayNotification),
                        this, qOverload<QString, bool, int, QString>(&ShellScreen::signalDisplayNotification));
                connect(widget, &AuditRulesTableWidget::signalEdited, this, [this](bool edited) {
                    m_unsavedChanges = edited;
                    updateSaveButton();
                });
                connect(widget, &AuditRulesTableWidget::validInput, this, [this] { updateSaveButton(); });
                m_ruleWidgets.append(widget);
                m_rulesContainer->setFixedWidth(m_ruleWidgets.size() * ruleColumnWidth);
                m_rulesLayout->addWidget(widget);
            }
        }
    }
    m_rulesLayout->addSpacerItem(m_rulesSpacer);
    m_rulesLayout->setSpacing(20);
    m_btnCreateNew->setText(QStringLiteral("Save"));
    {
        const QSignalBlocker quiet(m_toggleShowAllRules);
        m_toggleShowAllRules->setChecked(false);
    }
    if (m_pipelineModel->rowCount() > 0) {
        m_pipelineTableView->selectRow(0);
        const AuditPipelineRow first = m_pipelineModel->rows().first();
        m_selectedPipeline = first.pipeline;
        m_selectedPipelineRow = 0;
        filterRuleWidgets(0, first.pipeline, first.dataSource);
    }
    emit signalRequestLockScreen(false);
    emit signalHideNotification();
    if (!m_pipelineUpdateMessage.isEmpty())
        message(m_pipelineUpdateMessage);
    QApplication::processEvents();
}

void AuditConfigurationScreen::filterRuleWidgets(int row, const QString& pipeline, const QString& dataSource)
{
    if (row < 0) {
        for (AuditRulesTableWidget* w : m_ruleWidgets) {
            w->setPipelineLabelVisible(true);
            w->show();
        }
        m_rulesContainer->setFixedWidth(m_ruleWidgets.size() * ruleColumnWidth - 1);
        m_selectedPipeline.clear();
    } else {
        int shown = 0;
        for (AuditRulesTableWidget* w : m_ruleWidgets) {
            w->setPipelineLabelVisible(false);
            const bool match = w->pipelineName() == pipeline && w->sourceName() == dataSource;
            w->setVisible(match);
            shown += match ? 1 : 0;
        }
        m_rulesContainer->setFixedWidth(shown * ruleColumnWidth);
    }
    QApplication::processEvents();
}

void AuditConfigurationScreen::onShowAllRulesToggled(bool on)
{
    if (on) {
        m_pipelineTableView->clearSelection();
        filterRuleWidgets(-1, QString(), QString());
        return;
    }
    if (m_pipelineModel->rowCount() == 0)
        return;
    m_pipelineTableView->selectRow(0);
    const AuditPipelineRow first = m_pipelineModel->rows().first();
    filterRuleWidgets(0, first.pipeline, first.dataSource);
}

void AuditConfigurationScreen::onPipelineTableViewClicked(const QModelIndex& index)
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_pipelineModel->rowCount())
        return;
    const AuditPipelineRow clicked = m_pipelineModel->rows().at(row);
    m_selectedPipeline = clicked.pipeline;
    m_selectedPipelineRow = row;
    {
        const QSignalBlocker quiet(m_toggleShowAllRules);
        m_toggleShowAllRules->setChecked(false);
    }
    filterRuleWidgets(row, clicked.pipeline, clicked.dataSource);
    if (index.column() == 2) {
        bool held = false;
        if (const Http::DtoAuditConfigs* a = audit::findAudit(m_audits, m_currentAuditName.toStdString()))
            for (const AuditInspectionPoint& point : a->inspection_points)
                if (QString::fromStdString(point.name) == clicked.dataSource)
                    for (const AuditPipelineConfig& p : point.pipelines)
                        held = held || QString::fromStdString(p.name) == clicked.pipeline;
        if (held)
            removePipelineRow(row);
    }
    m_pipelineTableView->selectRow(row);
}

void AuditConfigurationScreen::removePipelineRow(int row)
{
    if (m_pipelineModel->rowCount() == 1) {
        message(QStringLiteral("You cannot delete the last pipeline in an audit"));
        return;
    }
    if (audit::askQuestion(this, QStringLiteral("Delete Pipeline"), QStringLiteral("Do you really want to delete this pipeline?"),
                           QStringLiteral("Delete")) != 1)
        return;
    const AuditPipelineRow removed = m_pipelineModel->rows().at(row);
    m_pipelineModel->removePipelineRow(row);
    for (int i = m_ruleWidgets.size() - 1; i >= 0; --i) {
        AuditRulesTableWidget* w = m_ruleWidgets.at(i);
        if (w->pipelineName() == removed.pipeline && w->sourceName() == removed.dataSource) {
            m_ruleWidgets.removeAt(i);
            delete w;
        }
    }
    m_rulesContainer->setFixedWidth(m_ruleWidgets.size() * ruleColumnWidth - 1);
    slotCreateNewAudit(); // "Save" in the detail view
}

// -------------------------------------------------------------------- save

AuditBranchRules AuditConfigurationScreen::collectBranchRules(const QString& pipeline, const QString& source) const
{
    AuditBranchRules rules;
    for (const AuditRulesTableWidget* w : m_ruleWidgets)
        if (w->pipelineName() == pipeline && w->sourceName() == source)
            audit::mergeBranchResult(rules, w->branchResult(), w->branchName());
    return rules;
}

void AuditConfigurationScreen::slotCreateNewAudit()
{
    if (m_btnCreateNew->text() == QLatin1String("Save"))
        saveLoadedAudit();
    else
        runNewAuditWizard();
}

void AuditConfigurationScreen::saveLoadedAudit()
{
    Http::DtoAuditConfigs audit;
    audit.name = m_currentAuditName.toStdString();
    audit.user_name = LoginState.user_name;
    audit.acquisition_type = m_currentAcquisitionType.toStdString();
    for (const AuditPipelineRow& row : m_pipelineModel->rows()) {
        AuditPipelineConfig pipeline;
        pipeline.name = row.pipeline.toStdString();
        pipeline.result = "Status_OK";
        pipeline.branches = collectBranchRules(row.pipeline, row.dataSource);
        const std::string source = row.dataSource.toStdString();
        auto point = std::find_if(audit.inspection_points.begin(), audit.inspection_points.end(),
                                  [&source](const AuditInspectionPoint& p) { return p.name == source; });
        if (point != audit.inspection_points.end()) {
            point->pipelines.push_back(pipeline);
        } else {
            AuditInspectionPoint added;
            added.name = source;
            added.view = row.view;
            added.pipelines.push_back(pipeline);
            audit.inspection_points.push_back(added);
        }
    }
    m_reloadAfterList = true;
    m_pipelineUpdateMessage.clear();
    m_btnCreateNew->setEnabled(false);
    busy(QStringLiteral("Updating the audit..."));
    m_saveInFlight = true;
    m_auditHttp->SendRequest(Http::RequestType::UpdateAudit, audit::auditConfigJson(audit));
}

// ----------------------------------------------------------- create / add

void AuditConfigurationScreen::runNewAuditWizard()
{
    emit signalRequestLockScreen(true);
    m_newAuditFinished = false;
    audit::runWizard(m_newAuditWizard);
    emit signalRequestLockScreen(false);
    // Sent once the wizard is closed, so its request keeps the lock.
    if (m_newAuditFinished)
        createAuditFromWizard();
}

void AuditConfigurationScreen::createAuditFromWizard()
{
    m_newAuditFinished = false;
    const QString name = m_newAuditPage->auditName();
    if (audit::findAudit(m_audits, name.toStdString())) {
        message(QStringLiteral("Audit with this name exists"));
        return;
    }
    Http::DtoAuditConfigs audit;
    audit.name = name.toStdString();
    audit.user_name = LoginState.user_name;
    audit.acquisition_type = m_newAuditPage->acquisitionType() == 1 ? "camera" : "file_monitor";
    AuditInspectionPoint point;
    point.name = m_newSourcePage->dataSourceName();
    point.pipelines.push_back(m_newRulePage->pipelineConfig());
    audit.inspection_points.push_back(point);
    sendAudit(Http::RequestType::AddAudit, audit, QStringLiteral("Adding the new audit..."));
}

void AuditConfigurationScreen::startAddPipelineCheck()
{
    m_pendingModifyAudit = m_currentAuditName;
    busy(QStringLiteral("Checking Audit..."));
    m_auditHttp->SendRequest(Http::RequestType::GetAuditStatus);
}

void AuditConfigurationScreen::slotAddNewPipeline()
{
    if (!m_addPipelineWizard)
        return;
    emit signalRequestLockScreen(true);
    const QStringList sources = m_pipelineModel->dataSourceNames();
    m_addSourcePage->clearDataSources();
    m_addSourcePage->setExistingDataSources(sources);
    m_addSourcePage->addDataSources(sources);
    m_addPipelineFinished = false;
    audit::runWizard(m_addPipelineWizard);
    emit signalRequestLockScreen(false);
    if (m_addPipelineFinished)
        addPipelineToLoadedAudit();
}

void AuditConfigurationScreen::onAddPipelineSelectionChanged(bool enabled)
{
    m_addPipelineWizard->setNextButtonEnabled(enabled);
    m_addPipelineWizard->clearFocus();
    m_addSourcePage->setAuditName(m_currentAuditName);
    m_addSourcePage->setPipelineName(QString::fromStdString(m_addSelectPage->selectedPipelineName()));
    if (m_currentAcquisitionType == QLatin1String("file_monitor"))
        m_addSourcePage->setCameraMode(0);
    else if (m_currentAcquisitionType == QLatin1String("camera"))
        m_addSourcePage->setCameraMode(1);
}

void AuditConfigurationScreen::addPipelineToLoadedAudit()
{
    m_addPipelineFinished = false;
    const Http::DtoAuditConfigs* found = audit::findAudit(m_audits, m_currentAuditName.toStdString());
    if (!found)
        return;
    Http::DtoAuditConfigs copy = *found;
    const AuditPipelineConfig pipeline = m_addRulePage->pipelineConfig();
    const std::string source = m_addSourcePage->dataSourceName();
    auto point = std::find_if(copy.inspection_points.begin(), copy.inspection_points.end(),
                              [&source](const AuditInspectionPoint& p) { return p.name == source; });
    if (point != copy.inspection_points.end()) {
        point->pipelines.push_back(pipeline);
    } else {
        AuditInspectionPoint added;
        added.name = source;
        added.view = int(copy.inspection_points.size());
        added.pipelines.push_back(pipeline);
        copy.inspection_points.push_back(added);
    }
    copy.user_name = LoginState.user_name;
    m_reloadAfterList = true;
    m_pipelineUpdateMessage.clear();
    sendAudit(Http::RequestType::UpdateAudit, copy, QStringLiteral("Updating the audit..."));
}

// ---------------------------------------------------------------- row menu

void AuditConfigurationScreen::slotApplyAuditMenuOperation(int row, int operation)
{
    if (row < 0 || operation < 0 || row >= int(m_audits.size()))
        return;
    switch (operation) {
    case 0: duplicateAudit(row); break;
    case 1: exportAudit(row); break;
    case 2: askDeleteAudit(row); break;
    default: break;
    }
}

void AuditConfigurationScreen::duplicateAudit(int row)
{
    emit signalRequestLockScreen(true);
    QApplication::processEvents();
    QString text;
    const int result = audit::askText(m_duplicateNameInput, QStringLiteral("Duplicate"),
                                      QStringLiteral("Enter a new audit name"), &text);
    emit signalRequestLockScreen(false);
    const QString name = text.trimmed();
    if (result != 1 || name.isEmpty())
        return;
    if (audit::findAudit(m_audits, name.toStdString())) {
        message(QStringLiteral("Audit with this name exists"));
        return;
    }
    // A copy takes the new name: the list keeps its rows until the runtime
    // has the new audit.
    Http::DtoAuditConfigs copy = m_audits[size_t(row)];
    copy.name = name.toStdString();
    sendAudit(Http::RequestType::AddAudit, copy, QStringLiteral("Duplicating the audit..."));
}

void AuditConfigurationScreen::askDeleteAudit(int row)
{
    if (audit::askQuestion(this, QStringLiteral("Delete Audit"), QStringLiteral("Do you really want to delete this audit?"),
                           QStringLiteral("Delete")) != 1)
        return;
    busy(QStringLiteral("Deleting Audit..."));
    m_pendingDeleteAudit = QString::fromStdString(m_audits[size_t(row)].name);
    m_auditHttp->SendRequest(Http::RequestType::GetAuditStatus);
}

void AuditConfigurationScreen::onAuditStatus(const Http::DtoAuditStatus& status)
{
    const QString running = QString::fromStdString(status.current_audit);
    if (!m_pendingDeleteAudit.isEmpty()) {
        const QString name = m_pendingDeleteAudit;
        m_pendingDeleteAudit.clear();
        if (name == running) {
            message(QStringLiteral(
                "This audit is initialized in the server. Cannot be deleted. Clear it first from OxelWeb to proceed."));
            emit signalRequestLockScreen(false);
        } else {
            m_auditHttp->SendRequest(Http::RequestType::DeleteAudit, smallBody("audit_name", name));
        }
    }
    if (!m_pendingModifyAudit.isEmpty()) {
        const QString name = m_pendingModifyAudit;
        m_pendingModifyAudit.clear();
        if (name != running) {
            emit signalRequestLockScreen(false);
            emit signalHideNotification();
            slotAddNewPipeline();
        } else {
            message(QStringLiteral(
                "This audit is initialized in the server. Cannot be modified. Clear it first from OxelWeb to proceed."));
            emit signalRequestLockScreen(false);
        }
    }
}

// --------------------------------------------------------- pipeline updates

void AuditConfigurationScreen::checkPipelineStates()
{
    if (m_pipelineModel->rowCount() == 1)
        m_selectedPipeline = m_pipelineModel->rows().first().pipeline;
    if (m_selectedPipeline.isEmpty()) {
        message(QStringLiteral("Select a pipeline from the pipeline list first."));
        return;
    }
    busy(QStringLiteral("Checking Pipeline Updates..."));
    m_auditHttp->SendRequest(Http::RequestType::UpdateAuditPipeline, smallBody("name", m_selectedPipeline));
}

void AuditConfigurationScreen::onPipelineUpdateChecked(const QJsonValue& value)
{
    // Only this reply's text is shown after the reload.
    m_pipelineUpdateMessage.clear();
    if (value.isString()) {
        const QString text = value.toString();
        if (text.contains(QLatin1String("No changes")) || text.contains(QLatin1String("Pipeline zip not found"))) {
            message(QStringLiteral("Pipeline is up to date"));
            emit signalRequestLockScreen(false);
            return;
        }
        if (text.contains(QLatin1String("You cannot update the pipeline"))) {
            message(QStringLiteral("You cannot update the pipeline that is active in the server. Clear the active "
                                   "audit from OxelWeb to proceed."));
            emit signalRequestLockScreen(false);
            return;
        }
        m_pipelineUpdateMessage = text;
    }
    m_reloadAfterList = true;
    m_unsavedChanges = false;
    reloadList("SignalCheckAuditPipelineStatesCompleted");
}

// ----------------------------------------------------------------- history

void AuditConfigurationScreen::slotClearHistory()
{
    emit signalRequestLockScreen(true);
    m_historyClearDialog->setAudits(m_audits);
    audit::runDialog(m_historyClearDialog);
    emit signalRequestLockScreen(false);
}

// ------------------------------------------------------------------ errors

void AuditConfigurationScreen::onAuditServerError(const std::string& error)
{
    qDebug() << "ERROR " << QString::fromStdString(error);
    Http::forceReplySuccess = false;
    if (!m_settingsRefusal.isEmpty()) {
        // The list after a refused save failed too: both are told.
        m_settingsRefusal = audit::serverMessage(error) + QLatin1Char('\n') + m_settingsRefusal;
        showSettingsRefusal();
    } else {
        message(audit::serverMessage(error));
    }
    emit signalRequestLockScreen(false);
    // Nothing waits for a reply any more: a later reply must not act on
    // what this request had started.
    m_pendingDeleteAudit.clear();
    m_pendingModifyAudit.clear();
    m_reloadAfterList = false;
    if (m_transferSeen)
        m_transferActive = false;
    resetTestRun();
    if (m_saveInFlight) {
        m_saveInFlight = false;
        m_unsavedChanges = true;
        m_btnCreateNew->setEnabled(true);
    }
}

} // namespace oxel_train_gui
