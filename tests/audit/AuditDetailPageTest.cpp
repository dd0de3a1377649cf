// The detail view of one audit: its rows, rule tables, save, pipeline removal
// and pipeline updates.
#include "tests/audit/AuditScreenFixture.h"

using oxel_train_gui::AuditConfigurationScreen;
using oxel_train_gui::AuditRulesTableWidget;
using oxel_train_gui::dialogAuditHistoryClear;

// A row stands for one pipeline at one inspection point. Rows 0 and 2 are both inspect, on cam_a
// and on cam_b, so the filter has to compare the source as well as the pipeline name.
TEST_F(AuditScreen, DetailViewRowsRuleWidgetsAndFilters)
{
    openScreen();
    openAudit("Line1");
    ASSERT_EQ(detail().pipelineModel()->rowCount(), 3);
    EXPECT_EQ(detail().ruleWidgets().size(), 4);
    // The list page's create button doubles as Save while an audit is open, and it stays disabled
    // until something is edited.
    EXPECT_EQ(listPage().createNewButton()->text(), "Save");
    EXPECT_FALSE(listPage().createNewButton()->isEnabled());
    EXPECT_EQ(detail().selectedPipeline(), "inspect");
    // Row 0 shows the branches of inspect on cam_a only.
    EXPECT_TRUE(widget("inspect", "cam_a", "Good")->isVisibleTo(screen.get()));
    EXPECT_FALSE(widget("inspect", "cam_b", "Good")->isVisibleTo(screen.get()));
    // Two editors of 450 are showing, Good and Rest of inspect on cam_a, which gives 900. With all
    // four showing, the width expected further down is 1799.
    EXPECT_EQ(detail().rulesContainer()->width(), 2 * 450);
    detail().showAllRulesToggle()->click();
    for (AuditRulesTableWidget* w : detail().ruleWidgets())
        EXPECT_TRUE(w->isVisibleTo(screen.get()));
    EXPECT_EQ(detail().rulesContainer()->width(), 4 * 450 - 1);
    EXPECT_TRUE(detail().selectedPipeline().isEmpty());
    // Clicking a row ends the show-all state and filters again, so the toggle must follow without
    // being clicked itself.
    detail().onPipelineTableViewClicked(detail().pipelineModel()->index(2, 0));
    EXPECT_FALSE(detail().showAllRulesToggle()->isChecked());
    EXPECT_TRUE(widget("inspect", "cam_b", "Good")->isVisibleTo(screen.get()));
    EXPECT_FALSE(widget("inspect", "cam_a", "Good")->isVisibleTo(screen.get()));
    EXPECT_EQ(detail().selectedPipeline(), "inspect");

    // An out-of-date audit does not open.
    listPage().auditsCrumb()->click();
    // Looks the audit up by the name in column 2, so the test does not depend on the order of the
    // list.
    for (int row = 0; row < listPage().auditModel()->rowCount(); ++row)
        if (listPage().auditModel()->data(listPage().auditModel()->index(row, 2), Qt::DisplayRole) == "Old")
            detail().loadAudit(listPage().auditModel()->index(row, 0));
    EXPECT_TRUE(listPage().isListView());
    EXPECT_EQ(messages().last(), "This audit is out dated. (below V5.0.0)");
}

// Rows 0 and 1 share cam_a and must be saved as one inspection point with two pipelines, while
// cam_b becomes a second point with its own pipeline.
TEST_F(AuditScreen, SaveGroupsRowsIntoInspectionPointsAndWritesNullBranches)
{
    openScreen();
    openAudit("Line1");
    AuditRulesTableWidget* rest = widget("inspect", "cam_a", "Rest");
    ASSERT_NE(rest, nullptr);
    rest->nullBox()->click();
    EXPECT_TRUE(detail().unsavedChanges());
    ASSERT_TRUE(listPage().createNewButton()->isEnabled());
    listPage().createNewButton()->click();
    // One list fetch took place before the save and the second follows it. Waiting for the lock to
    // clear as well makes sure that reply has been handled before the view is checked.
    ASSERT_TRUE(waitFor([&] { return count("/update_audit") == 1 && count("/get_audits") == 2 && !locked(); }));
    const QJsonObject body = lastBody("/update_audit");
    EXPECT_EQ(body["name"].toString(), "Line1");
    EXPECT_EQ(body["user_name"].toString(), "tester");
    EXPECT_EQ(body["acquisition_type"].toString(), "file_monitor");
    const QJsonArray points = body["inspection_points"].toArray();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].toObject()["name"].toString(), "cam_a");
    EXPECT_EQ(points[0].toObject()["pipelines"].toArray().size(), 2);
    EXPECT_EQ(points[1].toObject()["name"].toString(), "cam_b");
    const QJsonArray branches = branchesOf(body, 0, 0);
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches[0].toObject()["name"].toString(), "Good");
    EXPECT_EQ(branches[0].toObject()["combine_operator"].toString(), "|");
    // The whole object is compared, so leftover criteria or a combine_operator on a NULL branch
    // would fail here.
    EXPECT_EQ(branches[1].toObject(), (QJsonObject{{"name", "Rest"}, {"result", "Status_NULL"}}));
    // The list reply reopens the audit.
    EXPECT_FALSE(listPage().isListView());
    EXPECT_FALSE(detail().unsavedChanges());
    EXPECT_FALSE(listPage().createNewButton()->isEnabled());
    // Looked up again because rest was taken before the audit was reopened.
    ASSERT_NE(widget("inspect", "cam_a", "Rest"), nullptr);
    EXPECT_TRUE(widget("inspect", "cam_a", "Rest")->isNull());
}

// A failed save must not fetch the list again, because reopening the audit from the stored version
// would throw away the typed 9. The /get_audits count therefore stays at 1.
TEST_F(AuditScreen, AFailedSaveKeepsTheEditsAndSaveEnabled)
{
    openScreen();
    openAudit("Line1");
    fake->setReply("/update_audit", R"({"error":"audit store busy"})", 500);
    AuditRulesTableWidget* good = widget("inspect", "cam_a", "Good");
    good->valueField(0)->setText("9");
    listPage().createNewButton()->click();
    // Can be checked right after the click, since the reply is not handled until waitFor lets
    // events run.
    EXPECT_TRUE(detail().saveInFlight());
    ASSERT_TRUE(waitFor([&] { return !detail().saveInFlight(); }));
    EXPECT_TRUE(listPage().createNewButton()->isEnabled());
    EXPECT_TRUE(detail().unsavedChanges());
    EXPECT_EQ(good->valueField(0)->text(), "9");
    EXPECT_EQ(messages().last(), "audit store busy");
    EXPECT_EQ(shown->last().at(2).toInt(), 2000);
    EXPECT_FALSE(locked());
    EXPECT_EQ(count("/get_audits"), 1);
}

// Save needs two things: an unsaved change and a number in every value cell. Clearing the cell
// meets the first and breaks the second.
TEST_F(AuditScreen, AnEmptyValueCellKeepsSaveDisabled)
{
    openScreen();
    openAudit("Line1");
    AuditRulesTableWidget* good = widget("inspect", "cam_a", "Good");
    good->valueField(0)->clear();
    EXPECT_TRUE(detail().unsavedChanges());
    EXPECT_FALSE(listPage().createNewButton()->isEnabled());
    good->valueField(0)->setText("3");
    EXPECT_TRUE(listPage().createNewButton()->isEnabled());
}

TEST_F(AuditScreen, RemovingPipelines)
{
    // Nested as inspection point, pipeline, branch, rules. With a single pipeline in the whole
    // audit, it is the one that may not be removed.
    fake->putAudit(storedAudit("Single", "file_monitor", {{"s", {{"inspect", {{"Good", {okRule("Ok", "=", 1)}}}}}}}));
    openScreen();
    int questions = 0;
    audit::modalHooks().question = [&](const QString& title, const QString&, const QString&) {
        EXPECT_EQ(title, "Delete Pipeline");
        // Counts the question and answers it with 1, which confirms. The count shows that the last
        // pipeline is refused before anything is asked.
        return ++questions, 1;
    };
    openAudit("Single");
    // A click in column 2 asks for removal, whereas a click in column 0 selects the row.
    detail().onPipelineTableViewClicked(detail().pipelineModel()->index(0, 2));
    EXPECT_EQ(messages().last(), "You cannot delete the last pipeline in an audit");
    EXPECT_EQ(questions, 0);

    listPage().auditsCrumb()->click();
    openAudit("Line1");
    detail().onPipelineTableViewClicked(detail().pipelineModel()->index(1, 2)); // measure on cam_a
    // A confirmed removal is saved at once, without a click on Save, and the list is then fetched
    // again.
    ASSERT_TRUE(waitFor([&] { return count("/update_audit") == 1 && count("/get_audits") == 2 && !locked(); }));
    EXPECT_EQ(questions, 1);
    const QJsonObject body = lastBody("/update_audit");
    const QJsonArray points = body["inspection_points"].toArray();
    ASSERT_EQ(points.size(), 2);
    ASSERT_EQ(points[0].toObject()["pipelines"].toArray().size(), 1);
    EXPECT_EQ(points[0].toObject()["pipelines"].toArray()[0].toObject()["name"].toString(), "inspect");
    EXPECT_EQ(detail().pipelineModel()->rowCount(), 2);
}

// The reply's content decides what happens. The first three texts are mapped to fixed messages and
// leave the audit as it is; another text is shown unchanged after a reload; an object reloads
// without a message, so the fetching notice stays the last one.
TEST_F(AuditScreen, PipelineUpdateReplies)
{
    openScreen();
    openAudit("Line2");
    struct Case
    {
        const char* what;
        QJsonValue content;
        bool reloads;
        QString message; // shown last, empty: none after the reload
    } cases[] = {
        {"no changes", "No changes in the pipeline", false, "Pipeline is up to date"},
        {"no zip", "Pipeline zip not found", false, "Pipeline is up to date"},
        {"refused", "You cannot update the pipeline while it runs", false,
         "You cannot update the pipeline that is active in the server. Clear the active audit from OxelWeb to proceed."},
        {"another text", "Pipeline updated: 2 nodes", true, "Pipeline updated: 2 nodes"},
        {"an object", QJsonObject{{"nodes", 2}}, true, ""},
    };
    for (const Case& c : cases) {
        // Requests and messages are cleared for each case, because the counts below are per case
        // and the last message must not come from the case before.
        runtime.clearRequests();
        shown->clear();
        fake->setReply("/update_pipeline", testserver::AuditRuntime::content(c.content));
        listPage().pipelineUpdatesButton()->click();
        ASSERT_TRUE(waitFor([&] { return count("/update_pipeline") == 1 && !locked(); })) << c.what;
        if (c.reloads) {
            ASSERT_TRUE(waitFor([&] { return count("/get_audits") == 1 && !locked(); })) << c.what;
        }
        // Leaves time for an unwanted list request to show up before the count is expected to be
        // 0.
        spin(20);
        EXPECT_EQ(count("/get_audits"), c.reloads ? 1 : 0) << c.what;
        EXPECT_EQ(lastBody("/update_pipeline"), (QJsonObject{{"name", "inspect"}})) << c.what;
        if (c.message.isEmpty())
            EXPECT_EQ(messages().last(), "Fetching Audit Details...") << c.what << messages().join("|").toStdString();
        else
            EXPECT_EQ(messages().last(), c.message) << c.what << messages().join("|").toStdString();
        EXPECT_FALSE(listPage().isListView()) << c.what;
    }
}

TEST_F(AuditScreen, PipelineUpdatesNeedAPipeline)
{
    openScreen();
    openAudit("Line1");
    detail().showAllRulesToggle()->click(); // clears the selection
    // Called directly, without the button, to reach the check for a missing selection.
    detail().checkPipelineStates();
    EXPECT_EQ(messages().last(), "Select a pipeline from the pipeline list first.");
    spin(20);
    EXPECT_EQ(count("/update_pipeline"), 0);
}

TEST_F(AuditScreen, UnsavedChangesAskBeforeLeaving)
{
    openScreen();
    openAudit("Line1");
    widget("inspect", "cam_a", "Good")->orBox()->click();
    int answer = 0;
    QStringList asked;
    // Takes answer by reference, so setting it to 1 later changes the reply to the second question
    // without installing a new hook.
    audit::modalHooks().question = [&](const QString& title, const QString& message, const QString& confirm) {
        asked << title << message << confirm;
        return answer;
    };
    listPage().auditsCrumb()->click();
    EXPECT_FALSE(listPage().isListView());
    // Compared before the second click, which adds three more strings to the list.
    EXPECT_EQ(asked, QStringList({"Unsaved Changes", "Do you really want to discard them?", "Discard"}));
    answer = 1;
    listPage().auditsCrumb()->click();
    EXPECT_TRUE(listPage().isListView());
}
