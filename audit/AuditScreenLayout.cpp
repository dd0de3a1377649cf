// The widgets of the audit screen and its two pipeline wizards.
#include "audit/AuditConfigurationScreen.h"

#include "audit/AuditLook.h"
#include "audit/AuditRules.h"
#include "audit/AuditTables.h"
#include "audit/AuditWizardPages.h"
#include "audit/dialogAuditHistoryClear.h"
#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxToolTip.h"
#include "widgets/wxVirtualWizard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

const char* kIconButtonSheet =
    "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: rgba(67, 189, 67, "
    "255);}";

// Gives the header's icon buttons one frame of 44 x 34 px; only the icon size differs between
// callers, to suit each drawing.
wxIconButton* headerIconButton(QWidget* parent, const QString& file, const QSize& iconSize)
{
    auto* button = new wxIconButton(parent, file, 1, iconSize);
    button->setStyleSheet(QLatin1String(kIconButtonSheet));
    button->setFixedSize(44, 34);
    return button;
}

// The tip is created with the owner, here the screen, and then handed to the button. The flag
// reaches the constructor inverted, so dark = true passes false there and then sets the colours by
// hand.
void attachToolTip(wxIconButton* button, QWidget* owner, const QString& title, const QString& text, bool dark)
{
    auto* tip = new wxToolTip(title, text, owner, !dark);
    if (dark) {
        tip->setStyleSheet(QStringLiteral("background-color: #101317"));
        // The tip's own sheet names just a background, so each of the two labels gets its text
        // colour separately.
        tip->topLabel()->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
        tip->bottomLabel()->setStyleSheet(QStringLiteral("color: #77787A;"));
        tip->setFilled(false);
    }
    button->setToolTipWidget(tip);
}

QLabel* panelTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A dynamic property paints nothing by itself. It works through a style sheet rule that
    // selects on it, so its name and value must match that rule exactly; the "type" properties
    // below follow the same scheme.
    label->setProperty("color", "white");
    label->setFont(audit::interFont(11, QFont::Medium));
    return label;
}

QLabel* separator(QWidget* parent)
{
    // A 2 px high label serves as the line; its look comes from the "type" property.
    auto* line = new QLabel(QStringLiteral(" "), parent);
    line->setFixedHeight(2);
    line->setProperty("type", "annotate_line");
    return line;
}

} // namespace

// Creates the permanent widgets of the screen. The two wizards are not among them:
// buildNewAuditWizard() and buildAddPipelineWizard() make those, and their page pointers are of no
// use before that.
void AuditConfigurationScreen::buildUi()
{
    // Comes first because the header and both panels ask for Inter fonts while they are built.
    loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The root layout has no margins; this inner column carries the 32 px side and 16 px top and
    // bottom margins for the header and the pages alike.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(0);
    root->addLayout(column);

    // The layout has no parent while buildHeader() fills it. That works because the header's
    // widgets are created as children of the screen; the column adopts the layout further down.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    buildHeader(header);

    m_listPage = new QWidget(this);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_auditTableView = new AuditTableView(m_listPage);
    m_auditModel = new AuditModel(m_auditTableView);
    m_auditTableView->setModel(m_auditModel);
    listLayout->addWidget(m_auditTableView);

    // Offers the same action as the Create New button in the header: both end in
    // slotCreateNewAudit().
    m_emptyStateWidget = new wxFirstActionWidget(
        QStringLiteral("No Audits Available"), QStringLiteral("Create an audit to start the OxelAudit configuration"),
        QStringLiteral("Create"), *icons->deployIconPixmap(), true, this);
    connect(m_emptyStateWidget, &wxFirstActionWidget::signalActionButtonClicked, this,
            &AuditConfigurationScreen::slotCreateNewAudit);
    m_emptyStateWidget->hide();

    m_detailPage = new QWidget(this);
    auto* detail = new QHBoxLayout(m_detailPage);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(32);
    // Both panels are made as children of m_detailPage, so the page must exist before these calls,
    // and the panels before they go into its layout. The pipelines panel has a fixed width policy
    // and the rules panel an expanding one, so extra width goes to the rules.
    buildPipelinesPanel();
    buildRulesPanel();
    detail->addWidget(m_pipelinesPanel);
    detail->addWidget(m_rulesPanel);

    column->addLayout(header);
    column->addSpacing(40);
    // The empty state, the list and the detail page share one column, so two of them visible
    // together would be stacked. Only the empty state is hidden here.
    column->addWidget(m_emptyStateWidget);
    column->addWidget(m_listPage);
    column->addWidget(m_detailPage);

    m_duplicateNameInput = new wxDialogInput(this);
    m_duplicateNameInput->setConfirmButtonText(QStringLiteral("Duplicate"));
    // Kept out of every layout for now. A spacer item is not a QObject, so the screen does not own
    // it as it owns the widgets; a layout takes ownership when the item is added.
    m_rulesSpacer = new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);

    connect(m_auditTableView, &QTableView::doubleClicked, this, &AuditConfigurationScreen::loadAudit);
    connect(m_auditTableView, &AuditTableView::signalApplyMenuSelected, this,
            &AuditConfigurationScreen::slotApplyAuditMenuOperation);
}

// Lays out a breadcrumb on the left and the buttons on the right, with a stretch between them. The
// dialog is created here too, because its signals are forwarded at the end.
void AuditConfigurationScreen::buildHeader(QHBoxLayout* header)
{
    const QFont crumbFont = audit::interFont(18, QFont::Medium);
    m_btnAuditsCrumb = new wxTextButton(this, QStringLiteral("Audits"), Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
    m_btnAuditsCrumb->setFont(crumbFont);
    // Separator and audit name start without text, so at first the breadcrumb reads just "Audits".
    m_lblCrumbSeparator = new QLabel(this);
    m_lblCrumbSeparator->setStyleSheet(QStringLiteral("color: rgb(122,122,122);"));
    m_lblCrumbSeparator->setFont(audit::interFont(16, QFont::Normal));
    m_btnAuditNameCrumb = new wxTextButton(this, QString(), Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
    m_btnAuditNameCrumb->setFont(crumbFont);
    // A braced list needs one element type, and the compiler does not find the common base of
    // different pointer types itself, hence the casts.
    for (QWidget* w : {static_cast<QWidget*>(m_btnAuditsCrumb), static_cast<QWidget*>(m_lblCrumbSeparator),
                       static_cast<QWidget*>(m_btnAuditNameCrumb)}) {
        w->setFixedHeight(80);
        w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    connect(m_btnAuditsCrumb, &QPushButton::released, this, &AuditConfigurationScreen::backToAuditList);

    m_btnImportAudit = headerIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Shared/Import.svg"), QSize(20, 20));
    m_btnClearHistory = headerIconButton(this, QStringLiteral(":/Main/Assets/Icons/Main/trash_white.svg"), QSize(18, 18));
    m_historyClearDialog = new dialogAuditHistoryClear(this);
    m_btnSettings = headerIconButton(this, QStringLiteral(":/Main/Assets/Icons/Main/settings_white.svg"), QSize(18, 18));
    m_btnPipelineUpdates =
        headerIconButton(this, QStringLiteral(":/Main/Assets/Icons/Main/loop_white.svg"), QSize(18, 18));
    // Hidden from the start, and a hidden widget takes no room in a box layout.
    m_btnPipelineUpdates->hide();
    attachToolTip(m_btnImportAudit, this, QStringLiteral("Import Audit"), QStringLiteral("Import Audits into OxelTrain"),
                  false);
    attachToolTip(m_btnClearHistory, this, QStringLiteral("Clear Audit History"),
                  QStringLiteral("Delete older audit data"), true);
    attachToolTip(m_btnSettings, this, QStringLiteral("OxelAudit Settings"), QStringLiteral("Set IP of OxelAudit"), true);
    attachToolTip(m_btnPipelineUpdates, this, QStringLiteral("Get Pipeline Updates"),
                  QStringLiteral("Check if there are any updates on this pipeline in the server"), true);

    m_btnTestAudit = new wxButtonGreen(QStringLiteral("Test Audit"), this);
    m_btnTestAudit->hide();
    m_btnCreateNew = new wxButtonGreen(QStringLiteral("Create New"), this);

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
    // Spacing stays even when its neighbours are hidden. With the updates and test buttons both
    // hidden, the two gaps add up to 16 + 16 = 32 px between Settings and Create New.
    header->addSpacing(16);
    header->addWidget(m_btnTestAudit);
    header->addSpacing(16);
    header->addWidget(m_btnCreateNew);

    // Connects signal to signal, so the dialog's messages leave through the screen's own signals
    // and the dialog need not know the shell. qOverload names the four-argument form because an
    // overloaded signal has no single address.
    connect(m_historyClearDialog, &dialogAuditHistoryClear::signalDisplayNotification, this,
            qOverload<QString, bool, int, QString>(&ShellScreen::signalDisplayNotification));
    connect(m_historyClearDialog, &dialogAuditHistoryClear::signalHideNotification, this,
            &ShellScreen::signalHideNotification);
    connect(m_historyClearDialog, &dialogAuditHistoryClear::signalRequestLockScreen, this,
            &ShellScreen::signalRequestLockScreen);
    connect(m_btnClearHistory, &QPushButton::clicked, this, &AuditConfigurationScreen::slotClearHistory);
    connect(m_btnPipelineUpdates, &QPushButton::clicked, this, &AuditConfigurationScreen::checkPipelineStates);
    connect(m_btnCreateNew, &QPushButton::released, this, &AuditConfigurationScreen::slotCreateNewAudit);
    // Never shown, but wired: the test-audit wizard stays one release away.
    connect(m_btnTestAudit, &QPushButton::released, this, &AuditConfigurationScreen::slotTestAudit);
}

// Builds the left panel: title row with the add button, pipeline table, and the Show All Rules
// switch at the bottom.
void AuditConfigurationScreen::buildPipelinesPanel()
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
    // The icon alone is wired; the text beside it is a plain label. A press goes to the check
    // first and does not open the wizard directly.
    connect(m_btnAddPipeline, &QPushButton::released, this, &AuditConfigurationScreen::startAddPipelineCheck);

    m_pipelineTableView = new QTableView(m_pipelinesPanel);
    m_pipelineTableView->setIconSize(QSize(32, 32));
    m_pipelineTableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Whole rows and one at a time, so a click on any cell selects the pipeline of that row.
    m_pipelineTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pipelineTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pipelineTableView->setFocusPolicy(Qt::NoFocus);
    m_pipelineTableView->setAlternatingRowColors(false);
    m_pipelineTableView->setShowGrid(false);
    m_pipelineTableView->setStyleSheet(QStringLiteral("QTableView {background-color: rgb(26, 29, 33);}"));
    m_pipelineTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The step counts pixels because the scroll mode above is per pixel; per item, the same 6
    // would skip six rows.
    m_pipelineTableView->verticalScrollBar()->setSingleStep(6);
    m_pipelineTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Overrides the expanding policy in height: a longer list scrolls inside the 600 px and does
    // not stretch the panel.
    m_pipelineTableView->setFixedHeight(600);
    m_pipelineTableView->verticalHeader()->hide();
    // Replaces the header that the view made for itself. A header made by hand starts with
    // sections that cannot be clicked, unlike the view's own.
    auto* tableHeader = new QHeaderView(Qt::Horizontal, m_pipelineTableView);
    tableHeader->setStyleSheet(QLatin1String(audit::kHeaderSheet));
    tableHeader->setFixedHeight(34);
    tableHeader->setDefaultAlignment(Qt::AlignLeft);
    // Lets the last column be as narrow as 18 px; a larger minimum would widen it.
    tableHeader->setMinimumSectionSize(1);
    tableHeader->installEventFilter(new HeaderEventFilter(tableHeader));
    m_pipelineTableView->setHorizontalHeader(tableHeader);
    m_pipelineModel = new AuditPipelineModel(this);
    m_pipelineTableView->setModel(m_pipelineModel);
    tableHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Has to follow setModel(): a header without a model has no sections, and resizing one that
    // does not exist does nothing. The widths add up to 150 + 150 + 18 = 318 px, within the 349 px
    // that the 379 px panel leaves between its 15 px margins.
    tableHeader->resizeSection(0, 150);
    tableHeader->resizeSection(1, 150);
    tableHeader->resizeSection(2, 18);
    connect(m_pipelineTableView, &QTableView::clicked, this, &AuditConfigurationScreen::onPipelineTableViewClicked);

    m_toggleShowAllRules = new wxToggleButton(m_pipelinesPanel, QSize(48, 24), QColor("#222529"), QColor("#43bd43"),
                                              QColor("#505255"));
    m_toggleShowAllRules->setFixedSize(48, 24);
    // Set before the connection, so building the panel does not run onShowAllRulesToggled().
    m_toggleShowAllRules->setChecked(false);
    connect(m_toggleShowAllRules, &wxToggleButton::buttonToggled, this, &AuditConfigurationScreen::onShowAllRulesToggled);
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
    // The table has a fixed height, so the stretch takes what is left and keeps the switch at the
    // lower edge.
    layout->addStretch();
    layout->addWidget(separator(m_pipelinesPanel));
    layout->addSpacing(5);
    layout->addLayout(toggleRow);
}

// Builds the right panel: headings on top and below them a scroll area whose container lines up
// its contents from left to right in m_rulesLayout.
void AuditConfigurationScreen::buildRulesPanel()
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
    // Styles the horizontal bar only, the direction in which the row of rule columns grows.
    m_rulesScrollArea->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { height: 10px; background: #1a1d21; margin: 0px; } QScrollBar::handle:horizontal { "
        "background: #4a4d52; min-width: 30px; border-radius: 5px; } QScrollBar::handle:horizontal:hover { "
        "background: #6a6d72; } QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; "
        "height: 0px; } "
        // The rule tables sit on the panel, not on the light window colour.
        "QScrollArea, QScrollArea > QWidget > QWidget { background-color: transparent; border: none; }"));
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    m_rulesContainer = new QWidget;
    m_rulesContainer->setMinimumSize(800, ruleColumnWidth);
    m_rulesContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rulesLayout = new QHBoxLayout(m_rulesContainer);
    m_rulesLayout->setContentsMargins(1, 15, 15, 10);
    // The container must have its layout before this call, or widgets added through it later may
    // stay invisible. The area is not set to resize its widget, so the container keeps its own
    // size and does not follow the viewport.
    m_rulesScrollArea->setWidget(m_rulesContainer);
    layout->addWidget(m_rulesScrollArea);
}

// Makes the four-step wizard for a new audit and wires its pages to the screen. A further call
// would make another wizard and overwrite the member pointers, so it should run once for each
// wizard in use.
void AuditConfigurationScreen::buildNewAuditWizard()
{
    m_newAuditWizard = new wxVirtualWizard(this);
    m_newAuditWizard->setFinishButtonText(QStringLiteral("Create"));
    m_newAuditPage = new AddNewAudit(m_newAuditWizard);
    m_newSelectPage = new PipelineWizardSelectStep(m_newAuditWizard);
    m_newSourcePage = new PipelineWizardInspPointStep(m_newAuditWizard);
    m_newRulePage = new PipelineWizardAuditRuleStep(m_newAuditWizard);
    // The order of the addStep() calls is the order of the steps; the pages only need to exist
    // before they are added and connected.
    m_newAuditWizard->addStep(m_newAuditPage, QStringLiteral("New Audit"));
    m_newAuditWizard->addStep(m_newSelectPage, QStringLiteral("Select Pipeline"));
    m_newAuditWizard->addStep(m_newSourcePage, QStringLiteral("Data Source"));
    m_newAuditWizard->addStep(m_newRulePage, QStringLiteral("Audit Rule"));

    // A local copy of the pointer lets the lambda capture the wizard alone and not the screen, so
    // it stays bound to this wizard if the member changes later.
    wxVirtualWizard* wizard = m_newAuditWizard;
    auto next = [wizard](bool enabled) {
        wizard->setNextButtonEnabled(enabled);
        wizard->clearFocus();
    };
    // The wizard is the context object of these connections, so they end when it is deleted and
    // the lambda cannot run on a dead pointer.
    connect(m_newAuditPage, &AddNewAudit::setNextButtonEnabled, wizard, next);
    connect(m_newSelectPage, &PipelineWizardSelectStep::setNextButtonEnabled, wizard, next);
    connect(m_newSourcePage, &PipelineWizardInspPointStep::setNextButtonEnabled, wizard, next);
    connect(m_newRulePage, &PipelineWizardAuditRuleStep::setNextButtonEnabled, wizard, next);
    // Hands the list from the first step straight to the third; the selection step in between
    // takes no part.
    connect(m_newAuditPage, &AddNewAudit::signalSendCamList, m_newSourcePage,
            &PipelineWizardInspPointStep::onSetAuditCamList);

    // The pages declare a three-argument form of this signal as well. Picking the four-argument
    // one on both sides keeps the argument lists equal; the shorter form is not forwarded here.
    const auto notify = qOverload<QString, bool, int, QString>(&ShellScreen::signalDisplayNotification);
    connect(m_newAuditPage, qOverload<QString, bool, int, QString>(&AddNewAudit::signalDisplayNotification), this, notify);
    connect(m_newSelectPage, qOverload<QString, bool, int, QString>(&PipelineWizardSelectStep::signalDisplayNotification),
            this, notify);
    connect(m_newRulePage, qOverload<QString, bool, int, QString>(&PipelineWizardAuditRuleStep::signalDisplayNotification),
            this, notify);
    connect(m_newAuditPage, &AddNewAudit::signalHideNotification, this, &ShellScreen::signalHideNotification);
    connect(m_newSelectPage, &PipelineWizardSelectStep::signalHideNotification, this,
            &ShellScreen::signalHideNotification);
    connect(m_newRulePage, &PipelineWizardAuditRuleStep::signalHideNotification, this,
            &ShellScreen::signalHideNotification);
    // The lock travels on with its bool, so a page that asks for it with true must also send
    // false, on failure as well as on success.
    connect(m_newSelectPage, &PipelineWizardSelectStep::signalRequestLockScreen, this,
            &ShellScreen::signalRequestLockScreen);
    connect(m_newRulePage, &PipelineWizardAuditRuleStep::signalRequestLockScreen, this,
            &ShellScreen::signalRequestLockScreen);
    // In this wizard a page that waits disables only itself.
    connect(m_newAuditPage, &AddNewAudit::signalDisableWizard, m_newAuditPage, &QWidget::setDisabled);
    // The signal's bool goes straight into setDisabled(): true blocks the page and false frees it
    // again.
    connect(m_newSelectPage, &PipelineWizardSelectStep::signalDisableWizard, m_newSelectPage, &QWidget::setDisabled);
    connect(m_newRulePage, &PipelineWizardAuditRuleStep::signalDisableWizard, m_newRulePage, &QWidget::setDisabled);

    // Merely records the signal in a flag; the audit itself is not created here. Nothing in this
    // connection clears the flag, so it stays true until other code resets it.
    connect(wizard, &wxVirtualWizard::finished, this, [this] { m_newAuditFinished = true; });
}

// Makes the shorter wizard for adding a pipeline: the same selection, source and rule pages as
// above, without the New Audit step. Like the other builder it replaces the member pointers at
// each call.
void AuditConfigurationScreen::buildAddPipelineWizard()
{
    m_addPipelineWizard = new wxVirtualWizard(this);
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
    // Unlike in the new-audit wizard, the selection page does not reach the Next button directly.
    // The signal goes to the screen, so onAddPipelineSelectionChanged() has to see to the button.
    connect(m_addSelectPage, &PipelineWizardSelectStep::setNextButtonEnabled, this,
            &AuditConfigurationScreen::onAddPipelineSelectionChanged);
    connect(m_addSourcePage, &PipelineWizardInspPointStep::setNextButtonEnabled, wizard, next);
    connect(m_addRulePage, &PipelineWizardAuditRuleStep::setNextButtonEnabled, wizard, next);

    const auto notify = qOverload<QString, bool, int, QString>(&ShellScreen::signalDisplayNotification);
    // Same choice of the four-argument signal as in the other wizard, here for all three pages.
    connect(m_addSelectPage, qOverload<QString, bool, int, QString>(&PipelineWizardSelectStep::signalDisplayNotification),
            this, notify);
    connect(m_addSourcePage,
            qOverload<QString, bool, int, QString>(&PipelineWizardInspPointStep::signalDisplayNotification), this, notify);
    connect(m_addRulePage, qOverload<QString, bool, int, QString>(&PipelineWizardAuditRuleStep::signalDisplayNotification),
            this, notify);
    connect(m_addSelectPage, &PipelineWizardSelectStep::signalHideNotification, this,
            &ShellScreen::signalHideNotification);
    connect(m_addSourcePage, &PipelineWizardInspPointStep::signalHideNotification, this,
            &ShellScreen::signalHideNotification);
    connect(m_addRulePage, &PipelineWizardAuditRuleStep::signalHideNotification, this,
            &ShellScreen::signalHideNotification);
    connect(m_addSelectPage, &PipelineWizardSelectStep::signalRequestLockScreen, this,
            &ShellScreen::signalRequestLockScreen);
    connect(m_addSourcePage, &PipelineWizardInspPointStep::signalRequestLockScreen, this,
            &ShellScreen::signalRequestLockScreen);
    connect(m_addRulePage, &PipelineWizardAuditRuleStep::signalRequestLockScreen, this,
            &ShellScreen::signalRequestLockScreen);
    // Here the rule page's wait holds the whole wizard, Previous and Close too.
    connect(m_addRulePage, &PipelineWizardAuditRuleStep::signalDisableWizard, wizard, &QWidget::setDisabled);

    // Counterpart of m_newAuditFinished with a flag of its own, so the screen can tell which of
    // the two wizards was finished.
    connect(wizard, &wxVirtualWizard::finished, this, [this] { m_addPipelineFinished = true; });
}

} // namespace oxel_train_gui
