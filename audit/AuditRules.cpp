/*
 * Edits the rules of one pipeline branch in a widget that loads its data at once and makes its
 * controls late. The constructor copies the rules out of the configuration; build() turns them
 * into table rows at the first show or the first accessor call that needs a control.
 * branchResult() hands the rules back, from the loaded copy before the build and from the controls
 * after it, so both paths must agree. Unticking NULL with no states known asks the audit server
 * for them, and the reply or the error releases the screen lock.
 */
#include "audit/AuditRules.h"

#include "audit/AuditLook.h"
#include "audit/AuditServer.h"
#include "audit/AuditTables.h"
#include "audit/AuditWizardPages.h"
#include "core/Fonts.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/PlainToolTip.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableWidget>
#include <algorithm>
#include <QVBoxLayout>

namespace {

// Compared with both the states of loaded rules and the states the server reports; a match locks
// the branch to NULL.
const char* kOcrState = "_ocrreadout_";
const char* kOcrRefused = "Pipelines with OCR_Readout node cannot be assigned rules";
const char* kNoRules = "No rules avaiable for this branch";
// Item data role in column 3 that holds the row's OR flag as a bool. The icon is only its picture,
// so read the flag from here and change both through setRowMark().
constexpr int kMarkRole = Qt::UserRole + 1;

// The #nullLabel selector matches the object name given in build(); if the two drift apart the
// label silently loses its gray.
const char* kEditorSheet =
    "QTableWidget::item{ padding-bottom: 5px; }"
    " QHeaderView::section{ color: rgb(130,130,130); font: 8pt 'Inter'; font-weight: 500; background-color: rgb(26, "
    "29, 33); border: none;}"
    " QComboBox{background-color:#36393C;}"
    " QLineEdit{color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;line-height:18px;"
    "height:48px;background:#36393C;border-radius:4px;}"
    " QLabel#nullLabel{ color : gray; }";

// The value cells take whole numbers 0 to 1000; a number past the top is
// refused as typed rather than left as an unfinished entry.
class RuleValueValidator : public QIntValidator
{
public:
    using QIntValidator::QIntValidator;
    // Turns an unfinished answer from the base class into a refusal when the text is already a
    // number out of range: 1001 against a top of 1000 comes back Invalid and the line edit drops
    // the keystroke. This relies on a bottom of 0. With a bottom of 10, the 1 typed on the way to
    // 15 would be refused too.
    State validate(QString& input, int& pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        // Empty text stays Intermediate so that a field can be cleared before a new number is
        // typed; allValuesFilled() is what notices a field left that way.
        if (state != Intermediate || input.isEmpty())
            return state;
        bool ok = false;
        const qlonglong value = input.toLongLong(&ok);
        return ok && (value > top() || value < bottom()) ? Invalid : state;
    }
};

} // namespace

namespace oxel_train_gui {

// Makes no child widgets, so every control pointer stays null until build() has run. Methods that
// touch controls must go through ensureBuilt() or test m_built first.
AuditRulesTableWidget::AuditRulesTableWidget(const AuditPipelineConfig& pipeline, bool showPipelineLabel,
                                             const QString& sourceName, const QString& branchName, QWidget* parent)
    : QWidget(parent),
      m_pipelineName(QString::fromStdString(pipeline.name)),
      m_branchName(branchName),
      m_sourceName(sourceName),
      m_showLabel(showPipelineLabel),
      m_checkedIcon(*IconRegistry::instance()->checkboxSelectedIcon()),
      m_uncheckedIcon(*IconRegistry::instance()->checkboxUnselectedIcon())
{
    setFixedWidth(420);
    readRules(pipeline);
}

bool AuditRulesTableWidget::event(QEvent* event)
{
    // A screen holds hundreds of editors and shows a few: each builds its
    // controls when it is first shown. Children made now missed the showing
    // of their parent, so they are shown here.
    if (event->type() == QEvent::Show && !m_built) {
        build();
        // A child that was shown or hidden on purpose during build() carries the ExplicitShowHide
        // attribute and is skipped; without that test the hidden NULL label would appear.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
    }
    return QWidget::event(event);
}

// A branch without an entry keeps the defaults: not NULL, no rules, zero states. An entry with an
// empty list, or with the OCR state as its single rule, starts in NULL mode.
void AuditRulesTableWidget::readRules(const AuditPipelineConfig& pipeline)
{
    const auto entry = pipeline.branches.constFind(m_branchName);
    if (entry == pipeline.branches.constEnd())
        return;
    m_hasEntry = true;
    m_rules = entry.value();
    m_stateCount = int(m_rules.size());
    if (!m_rules.empty())
        m_orChecked = m_rules.back().branch_combine_operator == "|"; // the last rule decides
    if (m_rules.empty() || (m_rules.size() == 1 && m_rules.front().state == kOcrState)) {
        m_null = true;
        // An empty list sets this flag as well, so isOcrLocked() answers true for it until the
        // server reports other states. The two cases are told apart by m_stateCount, 0 for the
        // empty list and 1 for the OCR rule.
        m_ocr = true;
    }
}

void AuditRulesTableWidget::ensureBuilt() const
{
    // The const accessors may be the first to need a control, hence the cast. Building changes no
    // rule, just the form in which the rules are held.
    if (!m_built)
        const_cast<AuditRulesTableWidget*>(this)->build();
}

void AuditRulesTableWidget::build()
{
    // Set before any control exists, so a call that comes back through ensureBuilt() or a Show
    // event during the build does not start a second one.
    m_built = true;
    // One sheet for the whole editor: a screen shows hundreds of them.
    setStyleSheet(QLatin1String(kEditorSheet));
    // One validator serves the value fields of all rows, so it must exist before the first
    // addRuleRow().
    m_validator = new RuleValueValidator(0, 1000, this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_layout->setAlignment(Qt::AlignTop);

    m_pipelineLabel = audit::plainLabel(QStringLiteral("Pipeline: ") + m_pipelineName + QStringLiteral(" - Source: ") +
                                            m_sourceName,
                                        this);
    m_pipelineLabel->setProperty("color", "white");
    m_pipelineLabel->setFont(audit::interFont(10, 25));
    m_pipelineLabel->setAlignment(Qt::AlignTop);
    m_pipelineLabel->setVisible(m_showLabel);
    m_layout->addWidget(m_pipelineLabel);

    auto* branchRow = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(branchRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* branch = audit::plainLabel(QStringLiteral("Branch:") + m_branchName, branchRow);
    branch->setProperty("color", "white");
    branch->setFont(audit::interFont(10, 25));
    branch->setToolTip(oxel_gui::plainToolTip(m_branchName));
    // A long name gives way (its tool tip has it whole), not the boxes.
    branch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_nullBox = new oxel_gui::wxCheckBox(branchRow, QStringLiteral("NULL"));
    m_orBox = new oxel_gui::wxCheckBox(branchRow, QStringLiteral("OR"));
    for (oxel_gui::wxCheckBox* box : {m_nullBox, m_orBox}) {
        box->setMaximumHeight(20);
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        box->setFont(audit::interFont(9, 50));
        // The mark whole within the 20 px row: a 32 px one is cut to "[ ]".
        box->setIconSize(QSize(20, 20));
    }
    rowLayout->addWidget(branch, 1);
    rowLayout->addWidget(m_nullBox);
    rowLayout->addWidget(m_orBox);
    // toggled also fires for setChecked() from code. onNullToggled() and the server reply rely on
    // that, and the initial state below has to block it.
    connect(m_nullBox, &QPushButton::toggled, this, &AuditRulesTableWidget::onNullToggled);
    connect(m_orBox, &QPushButton::toggled, this, [this] { emit signalEdited(true); });
    m_layout->addWidget(branchRow);
    // A widget without a branch has no branch row to show.
    branchRow->setVisible(!m_branchName.isEmpty());

    m_nullLabel = new QLabel(QStringLiteral("This pipeline is selected as NULL"), this);
    m_nullLabel->setObjectName(QStringLiteral("nullLabel"));
    m_nullLabel->setFixedSize(325, 20);
    m_nullLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_nullLabel->setAlignment(Qt::AlignTop);
    m_nullLabel->hide();
    m_layout->addWidget(m_nullLabel);

    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("State"), QStringLiteral("Operator"), QStringLiteral("Value"), QStringLiteral("   OR")});
    // The cells' boxes inherit their font from here, without a font change.
    m_table->viewport()->setFont(audit::interFont(11, 50));
    m_table->horizontalHeader()->setMinimumSectionSize(1);
    const int widths[4] = {150, 100, 100, 25};
    for (int i = 0; i < 4; ++i)
        m_table->setColumnWidth(i, widths[i]);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setFixedHeight(34);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->installEventFilter(new HeaderEventFilter(m_table->horizontalHeader()));
    m_table->setIconSize(QSize(32, 32));
    // The OR heading and marks whole, not a 25 px "C".
    m_table->horizontalHeader()->ensurePolished();
    // The widest of 25, the heading's own hint and 36 (a 32 px mark plus 4) wins, so the column is
    // at least 36 px. The other three take 350 of the widget's 420 px.
    m_table->setColumnWidth(3, std::max({widths[3], m_table->horizontalHeader()->sectionSizeHint(3), 32 + 4}));
    connect(m_table, &QTableWidget::cellClicked, this, &AuditRulesTableWidget::onTableCellClicked);
    m_layout->addWidget(m_table);

    m_spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_layout->addSpacerItem(m_spacer);

    // Rows are made in NULL mode too, where the table is merely hidden.
    for (const AuditRule& rule : m_rules)
        addRuleRow(QString::fromStdString(rule.state), rule.operator_, QString::number(rule.value),
                   rule.combine_operator == "|");
    {
        // Without the blockers, showing the loaded state would report an edit and run
        // onNullToggled(), which can send a request to the server.
        const QSignalBlocker quietNull(m_nullBox);
        const QSignalBlocker quietOr(m_orBox);
        m_nullBox->setCheckedMode(m_null);
        m_orBox->setCheckedMode(!m_null && m_orChecked);
        m_orBox->setEnabled(!m_null);
    }
    if (m_null)
        showNullMode();
    else if (!m_rules.empty())
        showRulesMode();
    fitTableHeight();
}

// Defaulted here and not in the header because the unique_ptr needs the complete
// HttpConnectionManager type to delete it, and the header only declares that class.
AuditRulesTableWidget::~AuditRulesTableWidget() = default;

// The connections are made together with the object, so each signal reaches its handler once
// however often this is called. The client is deleted with the widget.
Http::HttpConnectionManager* AuditRulesTableWidget::client()
{
    if (!m_client) {
        m_client = std::make_unique<Http::HttpConnectionManager>();
        audit::pointAtAuditServer(*m_client);
        connect(m_client.get(), &Http::HttpConnectionManager::SignalErrorOccured, this,
                &AuditRulesTableWidget::onError);
        connect(m_client.get(), &Http::HttpConnectionManager::SignalExtractAuditPipelineCompleted, this,
                &AuditRulesTableWidget::onExtractPipelineCompleted);
    }
    return m_client.get();
}

void AuditRulesTableWidget::setPipelineLabelVisible(bool visible)
{
    // Before the build the wish is only stored; build() applies it when it makes the label.
    m_showLabel = visible;
    if (m_built)
        m_pipelineLabel->setVisible(visible);
}

QTableWidget* AuditRulesTableWidget::table() const
{
    ensureBuilt();
    return m_table;
}

oxel_gui::wxCheckBox* AuditRulesTableWidget::nullBox() const
{
    ensureBuilt();
    return m_nullBox;
}

oxel_gui::wxCheckBox* AuditRulesTableWidget::orBox() const
{
    ensureBuilt();
    return m_orBox;
}

QLabel* AuditRulesTableWidget::nullLabel() const
{
    ensureBuilt();
    return m_nullLabel;
}

QLabel* AuditRulesTableWidget::pipelineLabel() const
{
    ensureBuilt();
    return m_pipelineLabel;
}

// Answers null for a row outside the table, as valueField() does, so callers test the pointer.
oxel_gui::wxComboBox* AuditRulesTableWidget::operatorBox(int row) const
{
    ensureBuilt();
    return qobject_cast<oxel_gui::wxComboBox*>(m_table->cellWidget(row, 1));
}

QLineEdit* AuditRulesTableWidget::valueField(int row) const
{
    ensureBuilt();
    return qobject_cast<QLineEdit*>(m_table->cellWidget(row, 2));
}

bool AuditRulesTableWidget::rowMarkedOr(int row) const
{
    ensureBuilt();
    QTableWidgetItem* mark = m_table->item(row, 3);
    return mark && mark->data(kMarkRole).toBool();
}

// Looks for empty fields only; the range is the validator's business.
bool AuditRulesTableWidget::allValuesFilled() const
{
    // Unbuilt, the values are the loaded numbers.
    if (m_null || !m_built)
        return true;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QLineEdit* value = valueField(row);
        if (!value || value->text().isEmpty())
            return false;
    }
    return true;
}

// Emits nothing, so that filling the table does not count as an edit. onTableCellClicked() reports
// the change itself.
void AuditRulesTableWidget::setRowMark(int row, bool orMark)
{
    QTableWidgetItem* mark = m_table->item(row, 3);
    if (!mark)
        return;
    mark->setData(kMarkRole, orMark);
    mark->setIcon(orMark ? m_checkedIcon : m_uncheckedIcon);
}

// Appends one row at the end. The sign and the value are set before their signals are connected,
// so making a row never emits signalEdited.
void AuditRulesTableWidget::addRuleRow(const QString& state, const std::string& operatorText, const QString& value,
                                       bool orMark)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* stateItem = new QTableWidgetItem(state);
    stateItem->setToolTip(oxel_gui::plainToolTip(state));
    stateItem->setFlags(Qt::ItemIsEnabled);
    m_table->setItem(row, 0, stateItem);

    auto* sign = new oxel_gui::wxComboBox(m_table->viewport(), QSize(24, 24), QSize(24, 24));
    sign->setFixedSize(90, 30);
    sign->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sign->addItems(audit::operatorSigns());
    sign->setComboFont(audit::interFont(11, 50));
    int index = audit::operatorIndex(operatorText);
    // The unknown sign goes behind the offered ones: with N of them it gets index N, which is
    // count() - 1. branchResult() reads the current text, so an untouched row returns the same
    // sign.
    if (index < 0) {
        // A sign this editor does not offer stays as the server wrote it.
        sign->addItem(QString::fromStdString(operatorText));
        index = sign->count() - 1;
    }
    sign->setCurrentIndex(index);
    connect(sign, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { emit signalEdited(true); });
    m_table->setCellWidget(row, 1, sign);

    auto* field = new QLineEdit(m_table->viewport());
    field->setPlaceholderText(QStringLiteral("Enter"));
    field->setTextMargins(5, 1, 1, 1);
    field->setContextMenuPolicy(Qt::PreventContextMenu);
    field->setValidator(m_validator);
    field->setFixedSize(90, 30);
    field->setText(value);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Speaks for this one field: it is true as soon as the field has text, even while another
        // row is empty. Use allValuesFilled() for the whole table.
        emit validInput(!text.isEmpty());
        emit signalEdited(true);
    });
    m_table->setCellWidget(row, 2, field);

    auto* mark = new QTableWidgetItem(QString());
    mark->setFlags(Qt::ItemIsEnabled);
    m_table->setItem(row, 3, mark);
    setRowMark(row, orMark);
}

void AuditRulesTableWidget::relayout()
{
    m_spacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // A layout does not notice changeSize() on one of its spacers; it has to be invalidated to use
    // the new size.
    m_layout->invalidate();
}

// Switches only what is visible. The callers keep m_null and the two boxes in step with it, as
// they do for showRulesMode().
void AuditRulesTableWidget::showNullMode()
{
    m_nullLabel->show();
    m_table->hide();
    relayout();
}

void AuditRulesTableWidget::showRulesMode()
{
    m_nullLabel->hide();
    m_table->show();
    relayout();
}

// Ticking hides the table and clears and disables OR, but keeps the rows, so unticking brings them
// back as they were. Unticking takes one of three ways: ask the server, refuse, or show the rules.
void AuditRulesTableWidget::onNullToggled(bool checked)
{
    emit signalEdited(true);
    if (checked) {
        m_null = true;
        showNullMode();
        m_orBox->setChecked(false);
        m_orBox->setEnabled(false);
        return;
    }
    // Must come before the m_ocr test: an empty rule list has set m_ocr too, and would be refused
    // as OCR without the server ever being asked.
    if (m_stateCount == 0) {
        m_orBox->setEnabled(true);
        // The lock has to be released by whichever ends the request, onExtractPipelineCompleted()
        // or onError().
        emit signalRequestLockScreen(true);
        emit signalDisplayNotification(QStringLiteral("Extracting the possible states"), true, -1, QString());
        Http::HttpConnectionManager* c = client();
        audit::pointAtAuditServer(*c);
        c->SendRequest(Http::RequestType::ExtractAuditPipeline, m_pipelineName.toUtf8());
        return;
    }
    if (m_ocr) {
        emit signalDisplayNotification(QLatin1String(kOcrRefused), false, 2000, QString());
        m_null = true;
        showNullMode();
        m_nullBox->setChecked(true); // runs the checked case
        m_orBox->setEnabled(false);
        return;
    }
    m_orBox->setEnabled(true);
    m_null = false;
    showRulesMode();
}

void AuditRulesTableWidget::onExtractPipelineCompleted(const Http::DtoAuditPipelineStates& states)
{
    emit signalDisplayNotification(QStringLiteral("Extracting the possible states"), true, 10, QString());
    const auto entry = states.outputs.constFind(m_branchName);
    const QStringList list = entry == states.outputs.constEnd() ? QStringList() : entry.value();
    // Stored before the boxes change, since their toggled handler reads it. A count of 0 also
    // means that the next untick asks the server again.
    m_stateCount = list.size();
    if (!list.isEmpty() && list.first() == QLatin1String(kOcrState)) {
        m_nullBox->setChecked(true);
        showNullMode();
        m_null = true;
        m_ocr = true;
        emit signalDisplayNotification(QLatin1String(kOcrRefused), false, 2000, QString());
    } else if (!list.isEmpty()) {
        for (const QString& state : list)
            addRuleRow(state, "=", QStringLiteral("0"), false);
        m_orBox->setChecked(false);
        // Cleared before the NULL box is unticked; if that fires toggled, a stale true would tick
        // the box again.
        m_ocr = false;
        m_nullBox->setChecked(false);
        m_null = false;
        showRulesMode();
        // The height was fitted to the rows present at build time, so it is worked out again for
        // the new ones.
        fitTableHeight();
    } else {
        // No states, or no entry for this branch at all: it stays NULL.
        m_nullBox->setChecked(true);
        showNullMode();
        m_null = true;
        m_ocr = false;
        emit signalDisplayNotification(QLatin1String(kNoRules), false, 2000, QString());
    }
    emit signalRequestLockScreen(false);
}

void AuditRulesTableWidget::onError(const std::string& message)
{
    emit signalDisplayNotification(audit::serverMessage(message), false, 2000, QString());
    emit signalRequestLockScreen(false);
}

// NULL mode gives a status and no branch entry; otherwise the entry is there even when it holds no
// rules.
AuditPipelineConfig AuditRulesTableWidget::branchResult() const
{
    AuditPipelineConfig result;
    result.name = m_pipelineName.toStdString();
    if (m_null) {
        result.result = "Status_NULL";
        return result;
    }
    result.result = "Status_OK";
    std::vector<AuditRule> rules;
    if (!m_built) {
        // What the controls would read back, without making them.
        for (AuditRule rule : m_rules) {
            // Anything but "|" becomes "&", as the OR column would read back. The branch operator
            // is evened out as well: two loaded rules with "&" and then "|" both leave with "|",
            // because the last one decides m_orChecked.
            rule.combine_operator = rule.combine_operator == "|" ? "|" : "&";
            rule.branch_combine_operator = m_orChecked ? "|" : "&";
            rules.push_back(std::move(rule));
        }
        result.branches.insert(m_branchName, std::move(rules));
        return result;
    }
    const std::string branchOperator = m_orBox->isChecked() ? "|" : "&";
    for (int row = 0; row < m_table->rowCount(); ++row) {
        AuditRule rule;
        rule.state = m_table->item(row, 0) ? m_table->item(row, 0)->text().toStdString() : std::string();
        const oxel_gui::wxComboBox* sign = operatorBox(row);
        rule.operator_ = sign ? sign->currentText().toStdString() : std::string("=");
        bool ok = false;
        // toInt() fails on an empty field, and the rule then carries 0.
        const int value = valueField(row) ? valueField(row)->text().toInt(&ok) : 0;
        rule.value = ok ? value : 0;
        rule.combine_operator = rowMarkedOr(row) ? "|" : "&";
        rule.branch_combine_operator = branchOperator;
        rules.push_back(std::move(rule));
    }
    result.branches.insert(m_branchName, std::move(rules));
    return result;
}

void AuditRulesTableWidget::onTableCellClicked(int row, int column)
{
    if (column != 3 || !m_table->item(row, column))
        return;
    setRowMark(row, !rowMarkedOr(row));
    emit signalEdited(true);
}

// Sums the header, 2 px and the rows, and has to run after rows are added. With rows of 30 px, ten
// give 34 + 2 + 300 = 336 and no scroll bar; thirteen give 426, so the table stops at 400 and may
// scroll.
void AuditRulesTableWidget::fitTableHeight()
{
    int height = m_table->horizontalHeader()->height() + 2;
    for (int row = 0; row < m_table->rowCount(); ++row)
        height += m_table->rowHeight(row);
    if (height > 400) {
        m_table->setFixedHeight(400);
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        m_table->setFixedHeight(height);
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

} // namespace oxel_train_gui
