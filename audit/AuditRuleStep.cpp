// The audit rule step of the pipeline wizards: the rule tables of the chosen
// pipeline's branches, read from the runtime when the step is shown.
#include "audit/AuditRules.h"

#include "audit/AuditConfig.h"
#include "audit/AuditLook.h"
#include "audit/AuditServer.h"
#include "audit/AuditWizardPages.h"
#include "core/Fonts.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxCheckBox.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace oxel_gui {

using oxel_train_gui::AuditRulesTableWidget;

// Lays out a fixed-size page with a scroll area and connects a client of its own. Each wizard has
// its own instance of this step, so a reply meant for one doesn't build tables in the other. No
// request is sent until the step is shown.
PipelineWizardAuditRuleStep::PipelineWizardAuditRuleStep(QWidget* parent)
    : QWidget(parent), m_client(std::make_unique<Http::HttpConnectionManager>())
{
    loadInterFonts();
    IconRegistry::instance();
    setFixedSize(500, 450);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 24, 24, 0);
    auto* title = new QLabel(QStringLiteral("Define OK Criteria(s)"), this);
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    title->setMinimumWidth(100);
    title->setProperty("color", "white");
    title->setFont(audit::interFont(10, 50));
    title->setAlignment(Qt::AlignTop);
    titleRow->addWidget(title);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 0, 0, 0);
    column->setAlignment(Qt::AlignLeft);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scroll->setMinimumSize(20, 20);
    m_scroll->setFixedWidth(470);
    column->addWidget(m_scroll);
    outer->addLayout(titleRow);
    outer->addLayout(column);

    m_content = new QWidget;
    m_content->setMaximumWidth(750);
    m_contentLayout = new QVBoxLayout(m_content);
    // Not in the layout yet: buildRuleWidgets() adds it below the tables and showEvent() takes it
    // out again. The destructor handles both states.
    m_spacer = new QSpacerItem(10, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_scroll->setWidget(m_content);

    audit::pointAtAuditServer(*m_client);
    connect(m_client.get(), &Http::HttpConnectionManager::SignalExtractAuditPipelineCompleted, this,
            &PipelineWizardAuditRuleStep::onExtractPipelineCompleted);
    connect(m_client.get(), &Http::HttpConnectionManager::SignalErrorOccured, this,
            &PipelineWizardAuditRuleStep::onError);
}

PipelineWizardAuditRuleStep::~PipelineWizardAuditRuleStep()
{
    // The spacer is owned by the layout only while it sits in it.
    if (m_contentLayout->indexOf(m_spacer) < 0)
        delete m_spacer;
}

// Starts a fresh read of the pipeline each time the step is shown, so rule values entered earlier
// are dropped with their tables. Without a pipeline name it only shows a notice and leaves the
// tables alone.
void PipelineWizardAuditRuleStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    qDebug() << "Audit rule page for pipeline" << QString::fromStdString(selectedAuditPipelineName);
    if (selectedAuditPipelineName.empty()) {
        emit signalDisplayNotification(QStringLiteral("Pipeline name is empty"), false, 2000, QString());
        return;
    }
    // Deleting a table also takes it out of the layout. The list must be cleared with them, since
    // updateNext() and pipelineConfig() follow its pointers.
    qDeleteAll(m_widgets);
    m_widgets.clear();
    // Taken out, not deleted, so the next tables land above it when it is added back.
    m_contentLayout->removeItem(m_spacer);
    m_content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_content->adjustSize();
    emit signalDisplayNotification(QStringLiteral("Fetching Pipeline Details..."), true, -1, QString());
    // Held until the reply or an error arrives; both handlers send the matching false.
    emit signalDisableWizard(true);
    QApplication::processEvents();
    // Set again before each request, so it doesn't depend on the address read when the page was
    // built.
    audit::pointAtAuditServer(*m_client);
    m_client->SendRequest(Http::RequestType::ExtractAuditPipeline, QByteArray::fromStdString(selectedAuditPipelineName));
}

void PipelineWizardAuditRuleStep::onExtractPipelineCompleted(const Http::DtoAuditPipelineStates& states)
{
    // Kept as a member because buildRuleWidgets() reads the branches from it.
    m_states = states;
    buildRuleWidgets();
    emit signalDisableWizard(false);
    emit signalHideNotification();
    // Must follow buildRuleWidgets(), which enables Next at its start; a pipeline without outputs
    // has to turn it off again.
    if (m_widgets.isEmpty()) {
        emit signalDisplayNotification(
            QStringLiteral("Couldn't fetch the pipeline details. The selected pipeline is not suitable for audit."),
            false, 2000, QString());
        emit setNextButtonEnabled(false);
    }
}

// Makes one table for each output branch, with one rule for each state. A branch with the states
// "OK" and "NG" gives one table of two rules, both starting with "=". It appends to m_widgets, so
// showEvent() must have emptied the list.
void PipelineWizardAuditRuleStep::buildRuleWidgets()
{
    emit setNextButtonEnabled(true);
    for (auto it = m_states.outputs.cbegin(); it != m_states.outputs.cend(); ++it) {
        AuditPipelineConfig config;
        config.name = selectedAuditPipelineName;
        std::vector<AuditRule> rules;
        for (const QString& state : it.value()) {
            AuditRule rule;
            rule.state = state.toStdString();
            rule.operator_ = "=";
            rules.push_back(std::move(rule));
        }
        config.branches.insert(it.key(), std::move(rules));
        // Created without a parent; adding it to the layout hands it to the content widget.
        auto* widget = new AuditRulesTableWidget(config, false, QString(), it.key(), nullptr);
        connect(widget, qOverload<QString, bool, int, QString>(&AuditRulesTableWidget::signalDisplayNotification), this,
                qOverload<QString, bool, int, QString>(&PipelineWizardAuditRuleStep::signalDisplayNotification));
        // Next follows every value cell of every branch, not the last edit.
        connect(widget, &AuditRulesTableWidget::validInput, this, &PipelineWizardAuditRuleStep::updateNext);
        // Toggling the box can change whether the table counts as filled without any edit of a
        // value, so it triggers the same check.
        connect(widget->nullBox(), &QPushButton::toggled, this, &PipelineWizardAuditRuleStep::updateNext);
        m_widgets.append(widget);
        m_contentLayout->addWidget(widget);
    }
    // Goes in last to take up the free height below the tables. From here the layout owns it.
    m_contentLayout->addSpacerItem(m_spacer);
    m_scroll->setWidget(m_content);
    QApplication::processEvents();
}

void PipelineWizardAuditRuleStep::updateNext()
{
    // Starts as false without tables, since the loop alone would count an empty page as filled.
    bool filled = !m_widgets.isEmpty();
    for (const AuditRulesTableWidget* w : m_widgets)
        filled = filled && w->allValuesFilled();
    emit setNextButtonEnabled(filled);
}

// Releases what showEvent() disabled; otherwise a failed request would leave the Add Pipeline
// wizard disabled, its Close button included.
void PipelineWizardAuditRuleStep::onError(const std::string& message)
{
    emit signalDisableWizard(false);
    emit signalDisplayNotification(audit::serverMessage(message), false, 2000, QString());
}

// Collects what the tables hold now, not what the runtime sent. Without tables the result has
// neither name nor branches.
AuditPipelineConfig PipelineWizardAuditRuleStep::pipelineConfig() const
{
    AuditPipelineConfig config;
    if (m_widgets.isEmpty())
        return config;
    // Each table covers one branch, so the results are merged one by one into a single
    // configuration under the branch names.
    for (const AuditRulesTableWidget* w : m_widgets)
        audit::mergeBranchResult(config.branches, w->branchResult(), w->branchName());
    config.name = selectedAuditPipelineName;
    return config;
}

} // namespace oxel_gui
