/*
 * Checks how a custom node's stored history reaches the screen: first the single history card,
 * then the info panel that collects such cards, and last the refine page. The helpers build nodes
 * in memory, so the card and panel tests need no server; only the refine request runs on the
 * server fixture. Most tests feed a table of cases through one widget, so each row also checks
 * that the previous row's state was replaced. Signals are read through spies, where the last
 * recorded flag tells whether the Next button would be on.
 */
#include "tests/pipeline/exchange/customnode/CustomNodeServerFixture.h"

#include "pipeline/exchange/PythonCodeEditor.h"
#include "pipeline/exchange/customnode/CustomNodeDescriptionStep.h"
#include "pipeline/exchange/customnode/CustomNodeInfo.h"
#include "pipeline/exchange/customnode/CustomNodeLooks.h"
#include "widgets/wxButtons.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>

using Http::DtoCustomNode;
using Http::DtoCustomNodeHistory;
using oxel_gui::CustomNodeInfo;
using oxel_gui::CustomNodeWizardDescriptionRefine;

namespace {

// The prompt is derived from the type, so entry("REFINE", 1) carries "prompt REFINE" and a card
// can be matched to its entry by text.
DtoCustomNodeHistory entry(const std::string& type, int index, const std::string& code = "code",
                           const std::string& timestamp = "2025-03-04T09:15:42.120Z")
{
    DtoCustomNodeHistory e;
    e.type = type;
    e.index = index;
    e.prompt = "prompt " + type;
    e.timestamp = timestamp;
    e.code_snapshot = code;
    return e;
}

// The default code "latest = 1" differs from the snapshots used in the tables, so a test can tell
// whether a view took its text from the node or from its history.
DtoCustomNode node(std::vector<DtoCustomNodeHistory> history, const std::string& code = "latest = 1")
{
    DtoCustomNode n;
    n.name = "Filter1";
    n.prompt = "Keep wide boxes";
    n.code = code;
    n.history = std::move(history);
    return n;
}

// The card must hold a QLabel with this object name, because the result of findChild is used
// without a null test.
QString labelText(QWidget* card, const char* name)
{
    return card->findChild<QLabel*>(name)->text();
}

} // namespace

TEST(CustomNodeHistoryCard, BadgeAndTimeTable)
{
    // Index 0 of INITIAL is not shown, while the two edit types add "#" and their index. Types are
    // matched with letter case: "refine" and an unknown type give an empty badge, yet still take
    // the green of REFINE.
    struct Case
    {
        DtoCustomNodeHistory e;
        QString badge;
        const char* colour;
    } cases[] = {
        {entry("INITIAL", 0), "INITIAL", "#9CA3AF"},
        {entry("REFINE", 1), "REFINE #1", "#43BD43"},
        {entry("MANUAL_EDIT", 2), "MANUAL EDIT #2", "#60A5FA"},
        {entry("refine", 3), "", "#43BD43"},
        {entry("SOMETHING", 4), "", "#43BD43"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oxel_gui::historyBadgeText(c.e), c.badge);
        // The card gets no parent, so the unique_ptr is its sole owner and deletes it at the end
        // of each round.
        std::unique_ptr<QWidget> card(oxel_gui::makeHistoryCard(c.e, nullptr));
        QLabel* badge = card->findChild<QLabel*>("historyBadge");
        EXPECT_EQ(badge->text(), c.badge);
        EXPECT_TRUE(badge->styleSheet().contains(QString("color: ") + c.colour)) << c.e.type;
        EXPECT_EQ(labelText(card.get(), "historyPrompt"), QString::fromStdString(c.e.prompt));
        // Plain text keeps a prompt that contains markup from being rendered as rich text.
        EXPECT_EQ(card->findChild<QLabel*>("historyPrompt")->textFormat(), Qt::PlainText);
    }
    // The stamp is cut to the minute and its "T" becomes two spaces, with no time zone conversion:
    // 09:15:42.120Z stays 09:15. A short stamp such as "2025-03T1" is split in the same way, and
    // an empty one stays empty.
    struct Time
    {
        const char* stamp;
        const char* shown;
    } times[] = {
        {"2025-03-04T09:15:42.120Z", "2025-03-04  09:15"},
        {"2025-03-04T09:15", "2025-03-04  09:15"},
        {"2025-03T1", "2025-03  1"},
        {"", ""},
    };
    for (const Time& t : times)
        EXPECT_EQ(oxel_gui::historyTimeText(t.stamp), QString(t.shown)) << t.stamp;
}

TEST(CustomNodeInfoPanel, HistoryAndLatestCodeTable)
{
    // The latest code is the snapshot of the last entry, even an empty one; the node's own code is
    // used only when the history is empty. The toggle counts edits, not entries, so four entries
    // with one INITIAL give "3 edits". A small-letter "refine" is no edit and leaves the section
    // hidden, but its snapshot "z" is still the latest code.
    struct Case
    {
        const char* what;
        DtoCustomNode n;
        bool historyShown;
        QString toggle;
        int cards;
        QString latest;
    } cases[] = {
        {"empty history", node({}), false, "", 0, "latest = 1"},
        {"only the first entry", node({entry("INITIAL", 0, "first = 0")}), false, "", 0, "first = 0"},
        {"one edit", node({entry("INITIAL", 0), entry("REFINE", 1, "r = 1")}), true, "Show  (1 edit)", 2, "r = 1"},
        {"three edits",
         node({entry("INITIAL", 0), entry("REFINE", 1), entry("MANUAL_EDIT", 2), entry("REFINE", 3, "last")}), true,
         "Show  (3 edits)", 4, "last"},
        {"small-letter type is no edit", node({entry("INITIAL", 0), entry("refine", 1, "z")}), false, "", 0, "z"},
        {"empty last snapshot", node({entry("INITIAL", 0), entry("MANUAL_EDIT", 1, "")}), true, "Show  (1 edit)", 2, ""},
    };
    // One panel serves all rows, so cards must not pile up: the row with four cards is followed by
    // one that expects none.
    CustomNodeInfo panel;
    panel.show();
    QSignalSpy next(&panel, &CustomNodeInfo::setNextButtonEnabled);
    for (const Case& c : cases) {
        // lastFlag gives false for an empty spy, so after this clear a true can only come from the
        // setCustomNode call of the same round.
        next.clear();
        panel.setCustomNode(c.n);
        EXPECT_TRUE(lastFlag(next)) << c.what;
        EXPECT_EQ(panel.descriptionView()->toPlainText(), QString("Keep wide boxes")) << c.what;
        EXPECT_EQ(panel.latestCodeView()->toPlainText(), c.latest) << c.what;
        EXPECT_TRUE(panel.latestCodeView()->isReadOnly());
        EXPECT_TRUE(panel.latestCodeView()->isHidden()) << c.what;
        EXPECT_EQ(panel.latestCodeButton()->text(), QString("View Code"));
        // isHidden reports the widget's own hidden state, so the check does not depend on whether
        // its parents are on screen.
        EXPECT_EQ(!panel.historySection()->isHidden(), c.historyShown) << c.what;
        EXPECT_EQ(int(panel.historyCards().size()), c.cards) << c.what;
        if (c.historyShown) {
            EXPECT_EQ(panel.historyToggle()->text(), c.toggle) << c.what;
            EXPECT_TRUE(panel.historyCardsContainer()->isHidden());
        }
    }
}

TEST(CustomNodeInfoPanel, TogglesAndClear)
{
    CustomNodeInfo panel;
    panel.show();
    panel.setCustomNode(node({entry("INITIAL", 0, "a = 0"), entry("REFINE", 1, "a = 1")}));
    panel.historyToggle()->click();
    EXPECT_EQ(panel.historyToggle()->text(), QString("Hide  (1 edit)"));
    EXPECT_FALSE(panel.historyCardsContainer()->isHidden());
    panel.historyToggle()->click();
    EXPECT_EQ(panel.historyToggle()->text(), QString("Show  (1 edit)"));

    // Cards follow the order of the history, so card 0 is the INITIAL entry with "a = 0". The
    // pointers taken from it are not used after clear(), which empties the card list.
    QWidget* card = panel.historyCards().at(0);
    QPushButton* snapshotButton = card->findChild<QPushButton*>("snapshotToggle");
    PythonCodeEditor* snapshot = card->findChild<PythonCodeEditor*>("snapshotView");
    EXPECT_EQ(labelText(card, "historyBadge"), QString("INITIAL"));
    EXPECT_EQ(snapshot->toPlainText(), QString("a = 0"));
    EXPECT_TRUE(snapshot->isReadOnly());
    EXPECT_EQ(snapshotButton->text(), QString("View code snapshot"));
    // The two clicks above left the cards folded, so this one opens them before the card's own
    // button is tried.
    panel.historyToggle()->click();
    snapshotButton->click();
    EXPECT_FALSE(snapshot->isHidden());
    EXPECT_EQ(snapshotButton->text(), QString("Hide code snapshot"));
    snapshotButton->click();
    EXPECT_EQ(snapshotButton->text(), QString("View code snapshot"));

    panel.latestCodeButton()->click();
    EXPECT_FALSE(panel.latestCodeView()->isHidden());
    EXPECT_EQ(panel.latestCodeButton()->text(), QString("Hide Code"));

    // The code view was opened just before, so finding it hidden with "View Code" on its button
    // shows that clear() also folds it, besides emptying the texts.
    panel.clear();
    EXPECT_TRUE(panel.descriptionView()->toPlainText().isEmpty());
    EXPECT_TRUE(panel.latestCodeView()->toPlainText().isEmpty());
    EXPECT_TRUE(panel.latestCodeView()->isHidden());
    EXPECT_EQ(panel.latestCodeButton()->text(), QString("View Code"));
    EXPECT_TRUE(panel.historySection()->isHidden());
    EXPECT_TRUE(panel.historyCards().empty());
}

TEST(CustomNodeRefineHistory, PreviousDescriptionsTable)
{
    CustomNodeWizardDescriptionRefine page;
    page.show();
    // The area grows by 75 per card and stops at 150: one card gives 75, two give 150, and three
    // still give 150. Unlike the info panel, this page shows its box for a lone INITIAL entry.
    struct Case
    {
        std::vector<DtoCustomNodeHistory> history;
        bool shown;
        int height;
    } cases[] = {
        {{}, false, 0},
        {{entry("INITIAL", 0)}, true, 75},
        {{entry("INITIAL", 0), entry("REFINE", 1)}, true, 150},
        {{entry("INITIAL", 0), entry("REFINE", 1), entry("MANUAL_EDIT", 2)}, true, 150},
    };
    for (const Case& c : cases) {
        page.setCustomNode(node(c.history));
        EXPECT_EQ(page.nodeName, QString("Filter1"));
        EXPECT_EQ(!page.historyBox()->isHidden(), c.shown);
        EXPECT_EQ(int(page.historyCards().size()), int(c.history.size()));
        if (c.shown) {
            EXPECT_EQ(page.historyScrollArea()->height(), c.height);
        }
    }
}

using CustomNodeRefine = CustomNodeServerTest;

TEST_F(CustomNodeRefine, RefineBodyAndStatusTexts)
{
    CustomNodeWizardDescriptionRefine page;
    page.show();
    page.setCustomNode(node({entry("INITIAL", 0)}));
    // The spy is made after setCustomNode, so it holds only what editing and generating emit.
    QSignalSpy next(&page, &CustomNodeWizardDescriptionRefine::setNextButtonEnabled);
    server.setReply("/raroder/refine_custom_node", R"({"result":"succeed","content":{"code":"y = 0.8"}})");
    page.promptEdit()->setPlainText(" Change the threshold to 0.8 ");
    page.generateButton()->click();
    ASSERT_TRUE(waitFor([&] { return lastFlag(next); }));
    const QList<testserver::RecordedRequest> sent = requestsTo("/raroder/refine_custom_node");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = bodyOf(sent[0]);
    // QJsonObject returns its keys sorted, so this list checks which fields exist, not the order
    // in which they were sent. It also proves that "images" is present, which the empty array
    // check below could not tell from a missing field.
    EXPECT_EQ(body.keys(), (QStringList{"images", "node_name", "refine_prompt"}));
    EXPECT_EQ(body.value("node_name").toString(), QString("Filter1"));
    // The outer spaces must survive: the prompt is sent as typed, not trimmed.
    EXPECT_EQ(body.value("refine_prompt").toString(), QString(" Change the threshold to 0.8 "));
    EXPECT_TRUE(body.value("images").toArray().isEmpty());
    EXPECT_EQ(page.getRefinePrompt(), QString(" Change the threshold to 0.8 "));
    EXPECT_EQ(page.generatedCode, QString("y = 0.8"));
    EXPECT_EQ(page.statusLine()->text(), QString::fromUtf8("✓  Generation successful - code generated."));

    server.setReply("/raroder/refine_custom_node", R"({"result":"failed","error":"GEMINI_API_KEY is not configured."})");
    page.promptEdit()->setPlainText("again");
    page.generateButton()->click();
    ASSERT_TRUE(waitFor([&] { return page.statusLine()->text().startsWith("?"); }));
    EXPECT_EQ(page.statusLine()->text(), QString("?  API_KEY is not configured."));
    // The spy was not cleared, so it still holds the true of the first run; false here means that
    // a later signal turned Next off again.
    EXPECT_FALSE(lastFlag(next));
}
