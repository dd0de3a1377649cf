/*
 * Runs the detail view of one audit: a table of its pipelines beside one rule table per branch
 * entry. loadAuditWithName builds both from the list page's records, filterRuleWidgets decides
 * which rule tables are seen, and saveLoadedAudit builds a whole new audit from the rows and
 * tables held here. Saves and pipeline checks end in replies that reload the list, while
 * m_reloadAfterList and m_pipelineUpdateMessage carry over what is to follow. The list page's
 * button serves as Save, and m_unsavedChanges and m_saveInFlight help decide whether it can be
 * pressed.
 */
#include "audit/AuditDetailPage.h"

#include "audit/AuditListPage.h"
#include "audit/AuditLook.h"
#include "audit/AuditModals.h"
#include "audit/AuditParts.h"
#include "audit/AuditRules.h"
#include "audit/AuditServer.h"
#include "audit/AuditTables.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToggleButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

QLabel* panelTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("color", "white");
    label->setFont(audit::interFont(11, QFont::Medium));
    return label;
}

QLabel* separator(QWidget* parent)
{
    auto* line = new QLabel(QStringLiteral(" "), parent);
    line->setFixedHeight(2);
    line->setProperty("type", "annotate_line");
    return line;
}

} // namespace

AuditDetailPage::AuditDetailPage(const AuditParts& parts, QVBoxLayout* column, QObject* parent)
    : QObject(parent), m_parts(parts)
{
    m_detailPage = new QWidget(m_parts.host);
    auto* detail = new QHBoxLayout(m_detailPage);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(32);
    buildPipelinesPanel();
    buildRulesPanel();
    detail->addWidget(m_pipelinesPanel);
    detail->addWidget(m_rulesPanel);
    column->addWidget(m_detailPage);
    // Starts outside the layout, so the page owns it until the first load puts it behind the rule
    // tables.
    m_rulesSpacer = new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

AuditDetailPage::~AuditDetailPage()
{
    // The spacer is owned by the rules layout only while it sits in it.
    if (m_rulesSpacer && (!m_rulesLayout || m_rulesLayout->indexOf(m_rulesSpacer) < 0))
        delete m_rulesSpacer;
}

void AuditDetailPage::connectParts()
{
    using M = Http::HttpConnectionManager;
    // The save has ended, so both flags drop before the list is fetched again; the reopen flag set
    // by saveLoadedAudit stays up for that reload.
    connect(m_parts.client, &M::SignalUpdateAuditCompleted, this, [this] {
        m_saveInFlight = false;
        m_unsavedChanges = false;
        m_parts.list->reloadList("SignalUpdateAuditCompleted");
    });
    connect(m_parts.client, &M::SignalCheckAuditPipelineStatesCompleted, this,
            &AuditDetailPage::onPipelineUpdateChecked);
}

void AuditDetailPage::buildPipelinesPanel()
{
    m_pipelinesPanel = new QWidget(m_detailPage);
    m_pipelinesPanel->setMinimumSize(379, 210);
    m_pipelinesPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pipelinesPanel->setProperty("type", "states_roi");
    auto* layout = new QVBoxLayout(m_pipelinesPanel);
    layout->setContentsMargins(15, 15, 15, 10);

    auto* titleRow = new QWidget(m_pipelinesPanel);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_btnAddPipeline = new wxIconButton(titleRow, QStringLiteral(":/Icons/Assets/Icons/Annotate/CirclePlusGreen.svg"), 1,
                                        QSize(24, 24));
    m_btnAddPipeline->setFixedSize(20, 20);
    auto* addLabel = new QLabel(QStringLiteral("Add Pipeline"), titleRow);
    addLabel->setProperty("type", "add_state_label");
    titleLayout->addWidget(panelTitle(QStringLiteral("PIPELINES"), titleRow));
    titleLayout->addStretch();
    titleLayout->addWidget(m_btnAddPipeline);
    titleLayout->addWidget(addLabel);

    m_pipelineTableView = new QTableView(m_pipelinesPanel);
    m_pipelineTableView->setIconSize(QSize(32, 32));
    m_pipelineTableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pipelineTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pipelineTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pipelineTableView->setFocusPolicy(Qt::NoFocus);
    m_pipelineTableView->setAlternatingRowColors(false);
    m_pipelineTableView->setShowGrid(false);
    m_pipelineTableView->setStyleSheet(QStringLiteral("QTableView {background-color: rgb(26, 29, 33);}"));
    m_pipelineTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pipelineTableView->verticalScrollBar()->setSingleStep(6);
    m_pipelineTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pipelineTableView->setFixedHeight(600);
    m_pipelineTableView->verticalHeader()->hide();
    auto* tableHeader = new QHeaderView(Qt::Horizontal, m_pipelineTableView);
    tableHeader->setStyleSheet(QLatin1String(audit::kHeaderSheet));
    tableHeader->setFixedHeight(34);
    tableHeader->setDefaultAlignment(Qt::AlignLeft);
    // Lets column 2 be as narrow as the 18 pixels it gets below.
    tableHeader->setMinimumSectionSize(1);
    // The filter is a child of the header it watches, so the two go together.
    tableHeader->installEventFilter(new HeaderEventFilter(tableHeader));
    m_pipelineTableView->setHorizontalHeader(tableHeader);
    m_pipelineModel = new AuditPipelineModel(m_parts.host);
    m_pipelineTableView->setModel(m_pipelineModel);
    tableHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Widths are set after setModel, because without a model the header has no sections to resize.
    // The three add up to 318 pixels, which fits the 349 left between the side margins of a 379
    // pixel panel; the horizontal scroll bar is off, so wider columns would be cut.
    tableHeader->resizeSection(0, 150);
    tableHeader->resizeSection(1, 150);
    tableHeader->resizeSection(2, 18);
    connect(m_pipelineTableView, &QTableView::clicked, this, &AuditDetailPage::onPipelineTableViewClicked);

    m_toggleShowAllRules = new wxToggleButton(m_pipelinesPanel, QSize(48, 24), QColor("#222529"), QColor("#43bd43"),
                                              QColor("#505255"));
    m_toggleShowAllRules->setFixedSize(48, 24);
    m_toggleShowAllRules->setChecked(false);
    connect(m_toggleShowAllRules, &wxToggleButton::buttonToggled, this, &AuditDetailPage::onShowAllRulesToggled);
    auto* toggleRow = new QHBoxLayout;
    auto* toggleLabel = new QLabel(QStringLiteral("Show All Rules"), m_pipelinesPanel);
    toggleLabel->setFont(audit::interFont(8, QFont::Medium));
    toggleLabel->setStyleSheet(QStringLiteral("color:rgb(189,189,189); text-align: center;"));
    toggleRow->addWidget(toggleLabel, 0, Qt::AlignLeft);
    toggleRow->addWidget(m_toggleShowAllRules, 0, Qt::AlignRight);

    layout->addWidget(titleRow);
    layout->addWidget(separator(m_pipelinesPanel));
    layout->addSpacing(20);
    layout->addWidget(m_pipelineTableView);
    layout->addStretch();
    layout->addWidget(separator(m_pipelinesPanel));
    layout->addSpacing(5);
    layout->addLayout(toggleRow);
}

void AuditDetailPage::buildRulesPanel()
{
    m_rulesPanel = new QWidget(m_detailPage);
    m_rulesPanel->setMinimumSize(340, 300);
    m_rulesPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rulesPanel->setProperty("type", "states_roi");
    auto* layout = new QVBoxLayout(m_rulesPanel);
    layout->setContentsMargins(15, 15, 15, 10);
    layout->addWidget(panelTitle(QStringLiteral("RULES"), m_rulesPanel));
    layout->addWidget(separator(m_rulesPanel));
    layout->addSpacing(20);
    layout->addWidget(panelTitle(QStringLiteral("OK Criteria"), m_rulesPanel));
    m_rulesScrollArea = new QScrollArea(m_rulesPanel);
    m_rulesScrollArea->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { height: 10px; background: #1a1d21; margin: 0px; } QScrollBar::handle:horizontal { "
        "background: #4a4d52; min-width: 30px; border-radius: 5px; } QScrollBar::handle:horizontal:hover { "
        "background: #6a6d72; } QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; "
        "height: 0px; } "
        // The rule tables sit on the panel, not on the light window colour.
        "QScrollArea, QScrollArea > QWidget > QWidget { background-color: transparent; border: none; }"));
    // Made without a parent because setWidget below hands it to the scroll area. The scroll area
    // is not set to resize its widget, so the container's width is the page's own job: loading,
    // filtering and removing each set it again from the number of rule tables.
    m_rulesContainer = new QWidget;
    m_rulesContainer->setMinimumSize(800, ruleColumnWidth);
    m_rulesContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rulesLayout = new QHBoxLayout(m_rulesContainer);
    m_rulesLayout->setContentsMargins(1, 15, 15, 10);
    // Comes after the container has its layout; QScrollArea expects the layout to be in place by
    // then.
    m_rulesScrollArea->setWidget(m_rulesContainer);
    layout->addWidget(m_rulesScrollArea);
}

// ------------------------------------------------------------------ state

void AuditDetailPage::setReopenAfterList(bool reopen)
{
    // Asking for a reopen also drops the text of an earlier pipeline check, so that it does not
    // turn up after an unrelated save. onPipelineUpdateChecked sets the flag directly for this
    // reason.
    m_reloadAfterList = reopen;
    if (reopen)
        m_pipelineUpdateMessage.clear();
}

void AuditDetailPage::setShown(bool shown)
{
    m_detailPage->setVisible(shown);
    m_pipelinesPanel->setVisible(shown);
}

// Empties the pipeline table only; the rule tables and the audit's name stay until clear or the
// next load.
void AuditDetailPage::clearPipelineRows()
{
    m_pipelineModel->clear();
}

void AuditDetailPage::requestFailed()
{
    // After an error there is no fresh list to reopen the audit from.
    m_reloadAfterList = false;
    // Tells a failed save from other failed requests. The edits are still in the rule tables but
    // did not reach the runtime, so they count as unsaved again and Save is offered for another
    // try.
    if (m_saveInFlight) {
        m_saveInFlight = false;
        m_unsavedChanges = true;
        m_parts.list->createNewButton()->setEnabled(true);
    }
}

void AuditDetailPage::clear()
{
    m_pipelineModel->clear();
    clearRuleWidgets();
    m_currentAuditName.clear();
    m_unsavedChanges = false;
    m_reloadAfterList = false;
    // A save whose reply was dropped (a log-out) has ended too.
    m_saveInFlight = false;
}

// Save needs three things at once: an unsaved edit, a value in every cell of every rule table, and
// no save on its way. Hidden tables count too, so one empty cell in a pipeline that is not
// selected keeps the button off.
void AuditDetailPage::updateSaveButton()
{
    bool filled = true;
    for (const AuditRulesTableWidget* w : m_ruleWidgets)
        filled = filled && w->allValuesFilled();
    // An empty value cell would be saved as 0.
    m_parts.list->createNewButton()->setEnabled(m_unsavedChanges && filled && !m_saveInFlight);
}

void AuditDetailPage::clearRuleWidgets()
{
    // The pointers dangle after the delete, so the list must be emptied before anything walks it
    // again.
    qDeleteAll(m_ruleWidgets);
    m_ruleWidgets.clear();
}

// ------------------------------------------------------------------- load

void AuditDetailPage::loadAudit(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    AuditModel* model = m_parts.list->auditModel();
    // Whichever cell was clicked, column 6 of its row decides whether the audit can be opened and
    // column 2 gives its name.
    const QString rules = model->data(model->index(index.row(), 6), Qt::DisplayRole).toString();
    if (rules == QLatin1String("NULL")) {
        m_parts.notices->message(QStringLiteral("This audit is out dated. (below V5.0.0)"));
        return;
    }
    // An audit opened by hand must not show the text of an earlier pipeline check.
    // loadAuditWithName leaves the text alone, since a reload after such a check has to show it.
    m_pipelineUpdateMessage.clear();
    loadAuditWithName(model->data(model->index(index.row(), 2), Qt::DisplayRole).toString());
}

void AuditDetailPage::loadAuditWithName(const QString& name)
{
    AuditNotices* notices = m_parts.notices;
    AuditListPage* list = m_parts.list;
    notices->busy(QStringLiteral("Fetching Audit Details..."));
    m_currentAuditName = name;
    // The request to reopen is used up by this load; left set, it would outlive the reload it was
    // meant for.
    m_reloadAfterList = false;
    m_unsavedChanges = false;
    // Nothing has been edited yet; signalEdited or validInput of a rule table brings the button
    // back through updateSaveButton.
    list->createNewButton()->setEnabled(false);

    const Http::DtoAuditConfigs* found = audit::findAudit(list->audits(), name.toStdString());
    if (!found) {
        // Gone from the runtime since it was last listed.
        list->showListView(true);
        list->createNewButton()->setText(QStringLiteral("Create New"));
        // The busy notice raised at the top has to be taken down on this early return as well.
        notices->lock(false);
        notices->hide();
        return;
    }
    // Copied, so the rest of the load does not depend on a pointer into the list page's records.
    const Http::DtoAuditConfigs audit = *found;
    // Kept for saveLoadedAudit, which builds its audit anew and finds this value in neither the
    // rows nor the rule tables.
    m_currentAcquisitionType = QString::fromStdString(audit.acquisition_type);
    m_pipelineModel->clear();
    clearRuleWidgets();
    // Taken out so that it can go in again behind the new tables. While it is out, the page owns
    // it, which is the case the destructor checks for.
    m_rulesLayout->removeItem(m_rulesSpacer);
    m_rulesContainer->setFixedWidth(ruleColumnWidth);
    list->showListView(false);
    list->crumbSeparator()->setText(QStringLiteral(" > "));
    list->auditNameCrumb()->setText(name);

    // Each pipeline gives one row and each of its branch entries one rule table. Two pipelines
    // with three branches each make 2 rows, 6 tables and a container 6 * ruleColumnWidth wide. A
    // pipeline without branches still gets its row.
    for (const AuditInspectionPoint& point : audit.inspection_points) {
        const QString source = QString::fromStdString(point.name);
        for (const AuditPipelineConfig& pipeline : point.pipelines) {
            m_pipelineModel->addPipelineRow(QString::fromStdString(pipeline.name), source, point.view);
            for (auto it = pipeline.branches.cbegin(); it != pipeline.branches.cend(); ++it) {
                auto* widget = new AuditRulesTableWidget(pipeline, true, source, it.key(), m_rulesContainer);
                widget->hide(); // the filter below shows the ones of the selected row
                notices->forwardLock(widget);
                connect(widget, qOverload<QString, bool, int, QString>(&AuditRulesTableWidget::signalDisplayNotification),
                        notices, &AuditNotices::signalDisplayNotification);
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
    // The layout owns the spacer again from here. As the last item it takes up spare width to the
    // right of the tables.
    m_rulesLayout->addSpacerItem(m_rulesSpacer);
    m_rulesLayout->setSpacing(20);
    list->createNewButton()->setText(QStringLiteral("Save"));
    {
        // Signals are held back so that resetting the toggle cannot run onShowAllRulesToggled,
        // which would select and filter by itself in the middle of the load.
        const QSignalBlocker quiet(m_toggleShowAllRules);
        m_toggleShowAllRules->setChecked(false);
    }
    if (m_pipelineModel->rowCount() > 0) {
        // selectRow does not emit clicked, so the selected name and the filter are set by hand as
        // a click would set them.
        m_pipelineTableView->selectRow(0);
        const AuditPipelineRow first = m_pipelineModel->rows().first();
        m_selectedPipeline = first.pipeline;
        filterRuleWidgets(0, first.pipeline, first.dataSource);
    }
    notices->lock(false);
    notices->hide();
    // Shown only after hide(), which would otherwise take the message down with the busy notice.
    if (!m_pipelineUpdateMessage.isEmpty())
        notices->message(m_pipelineUpdateMessage);
    // Pending events may call back into this page, so this stays last, when rows, tables and flags
    // all belong to the new audit.
    QApplication::processEvents();
}

// A negative row shows every table with its pipeline label; any other row shows the tables
// matching both names. The row number itself is not used to find them. Both names are needed
// because one pipeline can stand under two data sources. With five tables of which two match, the
// container becomes 2 * ruleColumnWidth wide. Pending events are handled before the call returns.
void AuditDetailPage::filterRuleWidgets(int row, const QString& pipeline, const QString& dataSource)
{
    if (row < 0) {
        for (AuditRulesTableWidget* w : m_ruleWidgets) {
            w->setPipelineLabelVisible(true);
            w->show();
        }
        m_rulesContainer->setFixedWidth(m_ruleWidgets.size() * ruleColumnWidth - 1);
        // With everything shown no pipeline is chosen, so checkPipelineStates asks for a selection
        // unless the audit has a single pipeline.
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

void AuditDetailPage::onShowAllRulesToggled(bool on)
{
    if (on) {
        m_pipelineTableView->clearSelection();
        filterRuleWidgets(-1, QString(), QString());
        return;
    }
    // Without rows there is no first one to select, and first() must not be called on an empty
    // list.
    if (m_pipelineModel->rowCount() == 0)
        return;
    m_pipelineTableView->selectRow(0);
    const AuditPipelineRow first = m_pipelineModel->rows().first();
    filterRuleWidgets(0, first.pipeline, first.dataSource);
}

void AuditDetailPage::onPipelineTableViewClicked(const QModelIndex& index)
{
    const int row = index.row();
    // Has to precede at(row), which requires a row inside the list.
    if (!index.isValid() || row < 0 || row >= m_pipelineModel->rowCount())
        return;
    const AuditPipelineRow clicked = m_pipelineModel->rows().at(row);
    m_selectedPipeline = clicked.pipeline;
    {
        // A click on a row ends "Show All Rules". The toggle's signal is blocked, or its handler
        // would jump to row 0 instead of the clicked row.
        const QSignalBlocker quiet(m_toggleShowAllRules);
        m_toggleShowAllRules->setChecked(false);
    }
    filterRuleWidgets(row, clicked.pipeline, clicked.dataSource);
    if (index.column() == 2) {
        // Column 2 is the remove column. It acts only if the list page's record of this audit
        // holds the pipeline under the same data source; otherwise the click merely selects the
        // row.
        bool held = false;
        if (const Http::DtoAuditConfigs* a = audit::findAudit(m_parts.list->audits(), m_currentAuditName.toStdString()))
            for (const AuditInspectionPoint& point : a->inspection_points)
                if (QString::fromStdString(point.name) == clicked.dataSource)
                    for (const AuditPipelineConfig& p : point.pipelines)
                        held = held || QString::fromStdString(p.name) == clicked.pipeline;
        if (held)
            removePipelineRow(row);
    }
    m_pipelineTableView->selectRow(row);
}

void AuditDetailPage::removePipelineRow(int row)
{
    // Refused before the question is asked, so an audit always keeps at least one pipeline here.
    if (m_pipelineModel->rowCount() == 1) {
        m_parts.notices->message(QStringLiteral("You cannot delete the last pipeline in an audit"));
        return;
    }
    if (audit::askQuestion(m_parts.host, QStringLiteral("Delete Pipeline"),
                           QStringLiteral("Do you really want to delete this pipeline?"), QStringLiteral("Delete")) != 1)
        return;
    // Copied before the model drops the row, because its two names are still needed to find the
    // rule tables.
    const AuditPipelineRow removed = m_pipelineModel->rows().at(row);
    m_pipelineModel->removePipelineRow(row);
    // Runs backwards so that removeAt does not shift entries still to be visited. The same
    // pipeline under another data source keeps its tables, as both names must match. Deleting a
    // widget also takes it out of the layout.
    for (int i = m_ruleWidgets.size() - 1; i >= 0; --i) {
        AuditRulesTableWidget* w = m_ruleWidgets.at(i);
        if (w->pipelineName() == removed.pipeline && w->sourceName() == removed.dataSource) {
            m_ruleWidgets.removeAt(i);
            delete w;
        }
    }
    m_rulesContainer->setFixedWidth(m_ruleWidgets.size() * ruleColumnWidth - 1);
    // The removal is saved at once rather than left pending. A save is built from the remaining
    // rows and tables, so other edits in them go out with it.
    m_parts.list->slotCreateNewAudit(); // "Save" in the detail view
}

// -------------------------------------------------------------------- save

AuditBranchRules AuditDetailPage::collectBranchRules(const QString& pipeline, const QString& source) const
{
    // Goes through all rule tables, hidden ones included, so the current filter has no effect on
    // what is saved. A table for branch "Lid" whose result has no rules adds "Lid_NULL" with the
    // placeholder, which keeps the branch in the audit.
    AuditBranchRules rules;
    for (const AuditRulesTableWidget* w : m_ruleWidgets)
        if (w->pipelineName() == pipeline && w->sourceName() == source)
            audit::mergeBranchResult(rules, w->branchResult(), w->branchName());
    return rules;
}

void AuditDetailPage::saveLoadedAudit()
{
    // Built from nothing instead of changing the loaded record: what is not in the rows, the rule
    // tables or the two remembered fields is not carried over. The user name becomes that of the
    // user logged in now.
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
        // Groups rows by data source in order of first appearance. Rows A/top, B/side, C/top give
        // point "top" with A and C, then "side" with B. A second point with the same name is never
        // added.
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
    setReopenAfterList(true);
    m_parts.list->createNewButton()->setEnabled(false);
    m_parts.notices->busy(QStringLiteral("Updating the audit..."));
    // Set before the request goes out, so that requestFailed can recognise the save however early
    // the error comes.
    m_saveInFlight = true;
    m_parts.client->SendRequest(Http::RequestType::UpdateAudit, audit::auditConfigJson(audit));
}

// --------------------------------------------------------- pipeline updates

void AuditDetailPage::checkPipelineStates()
{
    // A lone pipeline needs no selection, so the check also works after "Show All Rules" has
    // cleared it.
    if (m_pipelineModel->rowCount() == 1)
        m_selectedPipeline = m_pipelineModel->rows().first().pipeline;
    if (m_selectedPipeline.isEmpty()) {
        m_parts.notices->message(QStringLiteral("Select a pipeline from the pipeline list first."));
        return;
    }
    m_parts.notices->busy(QStringLiteral("Checking Pipeline Updates..."));
    // Only the pipeline's name is sent; the data source plays no part in the check.
    m_parts.client->SendRequest(Http::RequestType::UpdateAuditPipeline,
                                audit::jsonBody(QJsonObject{{"name", m_selectedPipeline}}));
}

void AuditDetailPage::onPipelineUpdateChecked(const QJsonValue& value)
{
    // Only this reply's text is shown after the reload.
    m_pipelineUpdateMessage.clear();
    // A text reply has three outcomes: up to date, refused because the pipeline is active, or
    // anything else, which is kept as the message for the reopened audit. A reply that is not a
    // string reloads without a message.
    if (value.isString()) {
        const QString text = value.toString();
        // Matched as parts of the text, so the runtime may put more words around them.
        if (text.contains(QLatin1String("No changes")) || text.contains(QLatin1String("Pipeline zip not found"))) {
            m_parts.notices->message(QStringLiteral("Pipeline is up to date"));
            // No reload follows on this path, so nothing later would release the lock; the refusal
            // below does the same.
            m_parts.notices->lock(false);
            return;
        }
        if (text.contains(QLatin1String("You cannot update the pipeline"))) {
            m_parts.notices->message(QStringLiteral("You cannot update the pipeline that is active in the server. "
                                                    "Clear the active audit from OxelWeb to proceed."));
            m_parts.notices->lock(false);
            return;
        }
        // Kept rather than shown now, because loadAuditWithName hides the notices at its end and
        // shows this text right after.
        m_pipelineUpdateMessage = text;
    }
    // Set directly, since setReopenAfterList(true) would erase the message just stored.
    m_reloadAfterList = true;
    // The reopened audit rebuilds its rule tables from the runtime's list, so edits not saved
    // before the check do not survive it.
    m_unsavedChanges = false;
    m_parts.list->reloadList("SignalCheckAuditPipelineStatesCompleted");
}

} // namespace oxel_train_gui
