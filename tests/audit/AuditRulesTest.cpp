/*
 * Exercises the rule editor of a single branch and the wizard page that holds one editor per
 * branch, by clicking and typing in their controls and reading back the resulting
 * AuditPipelineConfig. An editor is built from a config and a branch name and answers through
 * branchResult(), where a NULL branch has no entries and the result Status_NULL. The page merges
 * those answers and stores NULL branches under a marked key. Possible states come from
 * /extract_pipeline on the fixture's runtime, so these tests set the reply first and then wait for
 * the second lock or disable signal, which ends the request.
 */
#include "audit/AuditRules.h"
#include "audit/AuditWizardPages.h"
#include "tests/audit/AuditTestSupport.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"

#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using oxel_gui::PipelineWizardAuditRuleStep;
using oxel_train_gui::AuditRulesTableWidget;

namespace {

// The signs at positions 3 and 4 of the operator box, as UTF-8 bytes, because AuditRule keeps its
// operator as a byte string.
const std::string kGe = "\xE2\x89\xA5";
const std::string kLe = "\xE2\x89\xA4";

AuditRule rule(const std::string& state, const std::string& op, int value, const std::string& combine,
               const std::string& branchCombine)
{
    AuditRule r;
    r.state = state;
    r.operator_ = op;
    r.value = value;
    r.combine_operator = combine;
    r.branch_combine_operator = branchCombine;
    return r;
}

// Leaves result unset, so a Status_OK seen later was produced by the editor and not carried over
// from the input.
AuditPipelineConfig pipelineWith(const QString& branch, std::vector<AuditRule> rules)
{
    AuditPipelineConfig p;
    p.name = "inspect";
    p.branches.insert(branch, std::move(rules));
    return p;
}

// The signal is overloaded, so qOverload has to pick the version with four arguments. The spy is
// returned by pointer because a QSignalSpy cannot be copied.
auto notifications(AuditRulesTableWidget& w)
{
    return std::make_unique<QSignalSpy>(
        &w, qOverload<QString, bool, int, QString>(&AuditRulesTableWidget::signalDisplayNotification));
}

} // namespace

class AuditRuleWidget : public AuditFixture
{
};

// The first rule carries the branch operator "&" and the last one "|". The OR box takes the last,
// and branchResult() then gives "|" to all three rules, so loading and saving evens out mixed
// values.
TEST_F(AuditRuleWidget, LoadedRulesAndTheirResult)
{
    AuditRulesTableWidget w(pipelineWith("Good", {rule("Ok", "=", 1, "|", "&"), rule("Ng", kGe, 3, "&", "|"),
                                                  rule("Odd", kLe, 7, "&", "|")}),
                            true, "cam_a", "Good");
    EXPECT_EQ(w.pipelineLabel()->text(), "Pipeline: inspect - Source: cam_a");
    EXPECT_EQ(w.pipelineLabel()->textFormat(), Qt::PlainText);
    ASSERT_EQ(w.table()->rowCount(), 3);
    EXPECT_EQ(w.stateCount(), 3);
    EXPECT_FALSE(w.isNull());
    EXPECT_EQ(w.operatorBox(0)->currentIndex(), 0);
    EXPECT_EQ(w.operatorBox(1)->currentIndex(), 3);
    EXPECT_EQ(w.operatorBox(2)->currentIndex(), 4);
    // A row's mark shows that rule's own combine_operator. It is independent of the OR box, which
    // stands for the operator of the branch.
    EXPECT_TRUE(w.rowMarkedOr(0));
    EXPECT_FALSE(w.rowMarkedOr(1));
    EXPECT_TRUE(w.orBox()->isChecked()); // the last rule decides
    EXPECT_TRUE(w.table()->isVisibleTo(&w));
    EXPECT_FALSE(w.nullLabel()->isVisibleTo(&w));

    const AuditPipelineConfig r = w.branchResult();
    EXPECT_EQ(r.name, "inspect");
    EXPECT_EQ(r.result, "Status_OK");
    ASSERT_EQ(r.branches.value("Good").size(), 3u);
    const auto rules = r.branches.value("Good");
    EXPECT_EQ(rules[0].operator_, "=");
    EXPECT_EQ(rules[0].combine_operator, "|");
    EXPECT_EQ(rules[1].operator_, kGe);
    EXPECT_EQ(rules[1].combine_operator, "&");
    EXPECT_EQ(rules[2].operator_, kLe);
    EXPECT_EQ(rules[2].value, 7);
    for (const AuditRule& x : rules)
        EXPECT_EQ(x.branch_combine_operator, "|");
}

// An editor creates its controls late, so branchResult() has to answer both from the loaded rules
// and from the controls, with equal results. The cases cover what could differ: an operator
// outside the five signs, empty operators, an empty list and the OCR state.
TEST_F(AuditRuleWidget, ResultIsTheSameBeforeAndAfterTheControlsAreBuilt)
{
    const std::vector<std::vector<AuditRule>> cases = {
        {rule("Ok", "=", 1, "|", "&"), rule("Ng", kGe, 3, "&", "|"), rule("x", ">=", 1000, "", "")},
        {rule("Ok", kLe, 0, "", "|")},
        {},
        {rule("_ocrreadout_", "=", 0, "", "")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        AuditRulesTableWidget w(pipelineWith("B", cases[i]), false, "", "B");
        ASSERT_FALSE(w.isBuilt()) << i;
        const AuditPipelineConfig before = w.branchResult();
        const bool filledBefore = w.allValuesFilled();
        // Called for its side effect: asking for the table builds the controls. That is why the
        // first result is read before any control is touched.
        w.table(); // builds
        ASSERT_TRUE(w.isBuilt()) << i;
        const AuditPipelineConfig after = w.branchResult();
        EXPECT_EQ(before.result, after.result) << i;
        EXPECT_EQ(filledBefore, w.allValuesFilled()) << i;
        // Compares the keys before the lists, because value("B") gives an empty list when the key
        // is missing. A NULL branch has no key at all, so the loop below has nothing to compare
        // for it.
        ASSERT_EQ(before.branches.keys(), after.branches.keys()) << i;
        const auto a = before.branches.value("B"), b = after.branches.value("B");
        ASSERT_EQ(a.size(), b.size()) << i;
        for (size_t r = 0; r < a.size(); ++r) {
            EXPECT_EQ(a[r].state, b[r].state) << i << r;
            EXPECT_EQ(a[r].operator_, b[r].operator_) << i << r;
            EXPECT_EQ(a[r].value, b[r].value) << i << r;
            EXPECT_EQ(a[r].combine_operator, b[r].combine_operator) << i << r;
            EXPECT_EQ(a[r].branch_combine_operator, b[r].branch_combine_operator) << i << r;
        }
    }
    // Shown, an editor builds itself and shows its controls.
    AuditRulesTableWidget shownWidget(pipelineWith("B", cases[0]), true, "s", "B");
    shownWidget.show();
    EXPECT_TRUE(shownWidget.isBuilt());
    EXPECT_TRUE(shownWidget.table()->isVisible());
    EXPECT_TRUE(shownWidget.pipelineLabel()->isVisible());
    EXPECT_FALSE(shownWidget.nullLabel()->isVisible());
}

// An operator outside the five signs is shown and returned as its own text. Falling back to "="
// would change a stored rule just by opening and saving it.
TEST_F(AuditRuleWidget, AnUnknownOperatorIsKeptAsItIs)
{
    AuditRulesTableWidget w(pipelineWith("B", {rule("Ok", ">=", 2, "&", "&"), rule("Ng", "!=", 0, "&", "&")}), false,
                            "", "B");
    EXPECT_EQ(w.operatorBox(0)->currentText(), ">=");
    EXPECT_EQ(w.operatorBox(1)->currentText(), "!=");
    const auto rules = w.branchResult().branches.value("B");
    EXPECT_EQ(rules[0].operator_, ">=");
    EXPECT_EQ(rules[1].operator_, "!=");
    // The five signs stay on offer.
    EXPECT_EQ(w.operatorBox(0)->itemText(4).toStdString(), kLe);
}

// The spies are attached before table() first builds the controls, so signals sent while building
// would be counted too. Clicks in columns 0 to 2 change nothing; column 3 toggles the OR mark and
// counts as an edit.
TEST_F(AuditRuleWidget, BuildingEmitsNothingAndUserEditsDo)
{
    AuditRulesTableWidget w(pipelineWith("B", {rule("Ok", "=", 1, "&", "&")}), false, "", "B");
    QSignalSpy edited(&w, &AuditRulesTableWidget::signalEdited);
    QSignalSpy valid(&w, &AuditRulesTableWidget::validInput);
    w.table()->cellClicked(0, 0);
    w.table()->cellClicked(0, 1);
    w.table()->cellClicked(0, 2);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_FALSE(w.rowMarkedOr(0));
    w.onTableCellClicked(0, 3);
    EXPECT_TRUE(w.rowMarkedOr(0));
    EXPECT_EQ(edited.count(), 1);
    w.operatorBox(0)->setCurrentIndex(2);
    EXPECT_EQ(edited.count(), 2);
    w.valueField(0)->clear();
    // Clearing the field must report exactly one validInput, with false.
    ASSERT_EQ(valid.count(), 1);
    EXPECT_FALSE(valid.last().at(0).toBool());
    EXPECT_FALSE(w.allValuesFilled());
    w.orBox()->click();
    EXPECT_EQ(w.branchResult().branches.value("B")[0].branch_combine_operator, "|");
    EXPECT_EQ(w.branchResult().branches.value("B")[0].value, 0); // empty reads 0
}

// Keys are sent one at a time, so each is accepted or refused against the text so far. For 1001
// the field holds 100 when the last 1 would exceed 1000, and that key is dropped; for -1 the minus
// is refused and 1 remains.
TEST_F(AuditRuleWidget, ValuesOutsideZeroToThousandCannotBeTyped)
{
    AuditRulesTableWidget w(pipelineWith("B", {rule("Ok", "=", 1, "&", "&")}), false, "", "B");
    w.show();
    QLineEdit* value = w.valueField(0);
    struct Case
    {
        const char* typed;
        const char* kept;
    } cases[] = {{"1001", "100"}, {"-1", "1"}, {"1000", "1000"}, {"0", "0"}, {"12a", "12"}};
    for (const Case& c : cases) {
        value->clear();
        QTest::keyClicks(value, c.typed);
        EXPECT_EQ(value->text(), c.kept) << c.typed;
    }
}

// Marking a branch NULL unchecks and disables the OR box, hides the table and empties the result.
// No value is needed then, so allValuesFilled() is true.
TEST_F(AuditRuleWidget, NullAndOrMarks)
{
    AuditRulesTableWidget w(pipelineWith("B", {rule("Ok", "=", 1, "&", "|")}), false, "", "B");
    ASSERT_TRUE(w.orBox()->isChecked());
    w.nullBox()->click();
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(w.orBox()->isChecked());
    EXPECT_FALSE(w.orBox()->isEnabled());
    EXPECT_TRUE(w.nullLabel()->isVisibleTo(&w));
    EXPECT_FALSE(w.table()->isVisibleTo(&w));
    const AuditPipelineConfig r = w.branchResult();
    EXPECT_EQ(r.result, "Status_NULL");
    EXPECT_TRUE(r.branches.isEmpty());
    EXPECT_TRUE(w.allValuesFilled());
    // States are known: clearing NULL gives the rules back without a request.
    w.nullBox()->click();
    EXPECT_FALSE(w.isNull());
    EXPECT_TRUE(w.orBox()->isEnabled());
    EXPECT_TRUE(w.table()->isVisibleTo(&w));
    // Gives a request time to show up before the count is expected to be 0.
    spin(30);
    EXPECT_EQ(runtime.requestCount(), 0);
}

// The state _ocrreadout_ locks the branch to NULL. A click unchecks the box first, so the editor
// has to check it again each time; three attempts show that this does not wear off and that every
// click brings one message.
TEST_F(AuditRuleWidget, OcrBranchStaysNullOnEveryAttempt)
{
    AuditRulesTableWidget w(pipelineWith("Serial", {rule("_ocrreadout_", "=", 0, "", "")}), false, "", "Serial");
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(w.isOcrLocked());
    EXPECT_TRUE(w.nullBox()->isChecked());
    auto shown = notifications(w);
    for (int attempt = 0; attempt < 3; ++attempt) {
        w.nullBox()->click();
        EXPECT_TRUE(w.nullBox()->isChecked()) << attempt;
        EXPECT_TRUE(w.isNull()) << attempt;
        EXPECT_FALSE(w.orBox()->isEnabled()) << attempt;
    }
    EXPECT_EQ(texts(*shown), QStringList({"Pipelines with OCR_Readout node cannot be assigned rules",
                                          "Pipelines with OCR_Readout node cannot be assigned rules",
                                          "Pipelines with OCR_Readout node cannot be assigned rules"}));
    EXPECT_EQ(w.branchResult().result, "Status_NULL");
    spin(30);
    EXPECT_EQ(runtime.requestCount(), 0);
}

// An editor built without rules starts as NULL and knows no states, so clearing NULL has to ask
// for them. It stays cleared only if the reply holds usable states for this branch; in the other
// cases the box returns to NULL with a message.
TEST_F(AuditRuleWidget, ClearingNullWithoutStatesAsksTheRuntime)
{
    struct Case
    {
        const char* what;
        QByteArray reply;
        int rows;
        bool null;
        QString lastMessage;
    } cases[] = {
        {"states", content(R"({"Rest":["Ok","Ng"],"Other":["x"]})"), 2, false, "Extracting the possible states"},
        {"no states", content(R"({"Rest":[]})"), 0, true, "No rules avaiable for this branch"},
        {"no entry for the branch", content(R"({"Other":["x"]})"), 0, true, "No rules avaiable for this branch"},
        {"an OCR pipeline", content(R"({"Rest":["_ocrreadout_"]})"), 0, true,
         "Pipelines with OCR_Readout node cannot be assigned rules"},
        {"not JSON", "garbage", 0, true, "OxelAudit sent a reply that could not be read."},
    };
    for (const Case& c : cases) {
        runtime.clearRequests();
        runtime.setReply("/extract_pipeline", c.reply);
        // Built anew for each case, because an editor that already knows its states would not send
        // a request.
        AuditRulesTableWidget w(pipelineWith("Rest", {}), true, "cam", "Rest");
        ASSERT_TRUE(w.isNull()) << c.what;
        QSignalSpy lock(&w, &AuditRulesTableWidget::signalRequestLockScreen);
        auto shown = notifications(w);
        w.nullBox()->click();
        // The first signal locks the screen and the second releases it, which must also happen
        // when the reply is unusable.
        ASSERT_TRUE(waitFor([&] { return lock.count() == 2; })) << c.what;
        EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false})) << c.what;
        EXPECT_EQ(texts(*shown).first(), "Extracting the possible states") << c.what;
        EXPECT_EQ(texts(*shown).last(), c.lastMessage) << c.what;
        EXPECT_EQ(w.table()->rowCount(), c.rows) << c.what;
        EXPECT_EQ(w.isNull(), c.null) << c.what;
        ASSERT_EQ(runtime.requestCount(), 1) << c.what;
        EXPECT_EQ(runtime.lastRequest().query, "pipeline_name=inspect") << c.what;
        if (c.rows > 0) {
            // States that arrive from the runtime start with the rule "= 0", joined with AND.
            EXPECT_EQ(w.operatorBox(1)->currentIndex(), 0);
            EXPECT_EQ(w.valueField(1)->text(), "0");
            EXPECT_FALSE(w.rowMarkedOr(1));
        }
    }
}

// The height is 34 for the header, plus the rows, plus 2. Thirty rows exceed the limit, so the
// table stops at 400 and may show a scroll bar.
TEST_F(AuditRuleWidget, TableHeightFollowsTheRowsUpTo400)
{
    AuditRulesTableWidget one(pipelineWith("B", {rule("s", "=", 0, "&", "&")}), false, "", "B");
    EXPECT_EQ(one.table()->height(), 34 + one.table()->rowHeight(0) + 2);
    EXPECT_EQ(one.table()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    std::vector<AuditRule> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(rule("s" + std::to_string(i), "=", i, "&", "&"));
    AuditRulesTableWidget tall(pipelineWith("B", many), false, "", "B");
    EXPECT_EQ(tall.table()->height(), 400);
    EXPECT_EQ(tall.table()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(tall.table()->horizontalHeader()->height(), 34);
    EXPECT_EQ(tall.table()->columnWidth(0), 150);
    // Wider where its heading needs it (see BoxesAndHeadingsShowWhole).
    EXPECT_GE(tall.table()->columnWidth(3), 25);
}

TEST_F(AuditRuleWidget, OutsideNamesAreShownAsTyped)
{
    AuditRulesTableWidget w(pipelineWith("<b>x</b>", {rule("<i>s</i>", "=", 0, "&", "&")}), true, "<u>src</u>",
                            "<b>x</b>");
    // By default a QLabel detects markup and would render these names as formatted text. Looking
    // through all child labels also covers those without an accessor.
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->text().contains('<')) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
}

// Sets the pipeline name that the wizard page reads when it is shown. The space in it makes the
// tests cover the encoding in the request, where it must appear as %20.
class AuditRulePage : public AuditFixture
{
protected:
    void SetUp() override
    {
        AuditFixture::SetUp();
        selectedAuditPipelineName = "inspect line";
    }
};

// The reply has four entries but gives three editors, because "weird" holds a string and not a
// list of states. An empty list gives a NULL editor, and _ocrreadout_ gives a locked one.
TEST_F(AuditRulePage, OneEditorPerBranchAndTheMergedConfig)
{
    runtime.setReply("/extract_pipeline",
                     content(R"({"Good":["Ok","Ng"],"Rest":[],"Serial":["_ocrreadout_"],"weird":"x"})"));
    PipelineWizardAuditRuleStep page;
    QSignalSpy next(&page, &PipelineWizardAuditRuleStep::setNextButtonEnabled);
    QSignalSpy disable(&page, &PipelineWizardAuditRuleStep::signalDisableWizard);
    page.show();
    // The wizard is disabled for the request and enabled again after it, so the second signal
    // means that the editors are in place.
    ASSERT_TRUE(waitFor([&] { return disable.count() == 2; }));
    ASSERT_EQ(page.ruleWidgets().size(), 3);
    EXPECT_EQ(runtime.lastRequest().query, "pipeline_name=inspect%20line");
    EXPECT_TRUE(next.last().at(0).toBool());
    EXPECT_FALSE(page.ruleWidgets()[0]->isNull());
    EXPECT_TRUE(page.ruleWidgets()[1]->isNull());
    EXPECT_TRUE(page.ruleWidgets()[2]->isOcrLocked());

    const AuditPipelineConfig config = page.pipelineConfig();
    EXPECT_EQ(config.name, "inspect line");
    EXPECT_EQ(config.result, "");
    EXPECT_TRUE(config.rules.empty());
    // NULL branches carry the marker in their key and hold one placeholder rule, so they stay in
    // the merged config even though their own result has no entries.
    EXPECT_EQ(config.branches.keys(), QStringList({"Good", "Rest_NULL", "Serial_NULL"}));
    ASSERT_EQ(config.branches.value("Good").size(), 2u);
    EXPECT_EQ(config.branches.value("Good")[0].combine_operator, "&");
    ASSERT_EQ(config.branches.value("Rest_NULL").size(), 1u);
    EXPECT_TRUE(audit::isNullPlaceholderRule(config.branches.value("Rest_NULL")[0]));
}

// Next depends on all editors together and not on the last one that reported. With A's second cell
// empty, valid edits in B or in A's first cell must leave Next disabled.
TEST_F(AuditRulePage, NextNeedsEveryValueOfEveryBranch)
{
    runtime.setReply("/extract_pipeline", content(R"({"A":["x","y"],"B":["z"]})"));
    PipelineWizardAuditRuleStep page;
    QSignalSpy next(&page, &PipelineWizardAuditRuleStep::setNextButtonEnabled);
    QSignalSpy disable(&page, &PipelineWizardAuditRuleStep::signalDisableWizard);
    page.show();
    ASSERT_TRUE(waitFor([&] { return disable.count() == 2; }));
    AuditRulesTableWidget* a = page.ruleWidgets()[0];
    AuditRulesTableWidget* b = page.ruleWidgets()[1];
    a->valueField(1)->clear();
    EXPECT_FALSE(next.last().at(0).toBool());
    // A valid edit elsewhere does not hide the empty cell.
    b->valueField(0)->setText("5");
    EXPECT_FALSE(next.last().at(0).toBool());
    a->valueField(0)->setText("7");
    EXPECT_FALSE(next.last().at(0).toBool());
    // A branch marked NULL is not judged, so its cells do not count.
    a->nullBox()->click();
    EXPECT_TRUE(next.last().at(0).toBool());
    // Clearing NULL brings the rows back with the cell still empty, so Next has to be disabled
    // again.
    a->nullBox()->click();
    EXPECT_FALSE(next.last().at(0).toBool());
    a->valueField(1)->setText("1");
    EXPECT_TRUE(next.last().at(0).toBool());
}

// One page is hidden and shown again for every case, and each showing fetches the branches anew.
// With an empty name no request is sent; each unusable reply must leave no editors and still
// release the wizard.
TEST_F(AuditRulePage, EmptyNameAndUnusableReplies)
{
    PipelineWizardAuditRuleStep page;
    auto shown = std::make_unique<QSignalSpy>(
        &page, qOverload<QString, bool, int, QString>(&PipelineWizardAuditRuleStep::signalDisplayNotification));
    selectedAuditPipelineName.clear();
    page.show();
    spin(30);
    EXPECT_EQ(runtime.requestCount(), 0);
    EXPECT_EQ(texts(*shown).last(), "Pipeline name is empty");
    page.hide();

    struct Case
    {
        const char* what;
        QByteArray body;
        int status;
        QString message;
    } cases[] = {
        {"no branches", content("{}"), 200,
         "Couldn't fetch the pipeline details. The selected pipeline is not suitable for audit."},
        {"wrong type", content(R"(["A"])"), 200,
         "Couldn't fetch the pipeline details. The selected pipeline is not suitable for audit."},
        {"not JSON", "{{{", 200, "OxelAudit sent a reply that could not be read."},
        {"server error", R"({"error":"pipeline zip not found"})", 404, "pipeline zip not found"},
    };
    selectedAuditPipelineName = "p";
    for (const Case& c : cases) {
        runtime.setReply("/extract_pipeline", c.body, c.status);
        // A new spy for each case starts at 0, so waiting for 2 signals covers this request alone.
        QSignalSpy disable(&page, &PipelineWizardAuditRuleStep::signalDisableWizard);
        page.show();
        ASSERT_TRUE(waitFor([&] { return disable.count() == 2; })) << c.what;
        EXPECT_FALSE(disable.last().at(0).toBool()) << c.what;
        EXPECT_EQ(texts(*shown).last(), c.message) << c.what;
        EXPECT_TRUE(page.ruleWidgets().isEmpty()) << c.what;
        // The config stays entirely empty after a failure, name included, although a pipeline is
        // selected.
        const AuditPipelineConfig empty = page.pipelineConfig();
        EXPECT_TRUE(empty.name.empty() && empty.branches.isEmpty()) << c.what;
        // Hidden so that show() in the next case is a real change and starts another fetch.
        page.hide();
    }
}

// The NULL and OR boxes show their whole mark and word, and the table's OR
// column its whole heading, with the program's style sheet, a long branch
// name included.
TEST_F(AuditRuleWidget, BoxesAndHeadingsShowWhole)
{
    // Uses the program's own sheet because its padding and fonts decide how much room the boxes
    // and headings need.
    QFile sheet(QStringLiteral(":/Styles/Styles/dark.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString style = QString::fromUtf8(sheet.readAll());
    for (const char* branch : {"B", "end_branch_of_the_surface_inspection_pipeline"}) {
        SCOPED_TRACE(branch);
        QWidget host;
        host.setStyleSheet(style);
        auto* layout = new QVBoxLayout(&host);
        // The host is its parent and deletes it at the end of each pass.
        auto* w = new AuditRulesTableWidget(pipelineWith(branch, {rule("Ok", "=", 1, "|", "&")}), true, "cam_a", branch,
                                            &host);
        layout->addWidget(w);
        host.show();
        // Sizes are measured once the window is exposed, when the layout has been applied.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        for (oxel_gui::wxCheckBox* box : {w->nullBox(), w->orBox()}) {
            const std::string word = box->text().toStdString();
            QStyleOptionButton option;
            // Filled in by hand to ask the style for the area left to the contents inside the
            // button frame. If that area is lower than the icon, the mark is cut.
            option.initFrom(box);
            option.text = box->text();
            option.icon = box->icon();
            option.iconSize = box->iconSize();
            const QRect contents = box->style()->subElementRect(QStyle::SE_PushButtonContents, &option, box);
            EXPECT_GE(contents.height(), box->iconSize().height()) << word << ": the mark is cut";
            EXPECT_GE(box->width(), box->sizeHint().width()) << word << ": the word is cut";
            // The box's rectangle is mapped into the editor's coordinates, since a long branch
            // name could push the box out of the editor without making it narrower.
            const QRect inRow(box->mapTo(w, QPoint(0, 0)), box->size());
            EXPECT_TRUE(w->rect().contains(inRow)) << word << " leaves the widget";
        }
        QHeaderView* header = w->table()->horizontalHeader();
        EXPECT_GE(header->sectionSize(3), header->sectionSizeHint(3)) << "the OR heading is cut";
        EXPECT_GE(header->sectionSize(3), w->table()->iconSize().width()) << "the OR marks are cut";
        // The columns together must fit the visible width, so widening the OR column may not push
        // the table past its viewport.
        EXPECT_LE(header->length(), w->table()->viewport()->width());
    }
}
