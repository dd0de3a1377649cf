/*
 * Drives the audit configuration screen against a fake runtime and checks both what the user sees
 * and which requests go out. A typical test opens the screen, puts its own code in a modal hook
 * where a dialog or wizard would run, triggers the action through a button or menu slot, then
 * waits until the requests have arrived and the screen is unlocked. The request log keeps growing
 * unless a test clears it, so the first /get_audits belongs to the activation and a second one
 * marks the reload after a change.
 */
#include "tests/audit/AuditScreenFixture.h"

using oxel_train_gui::AuditConfigurationScreen;
using oxel_train_gui::AuditRulesTableWidget;
using oxel_train_gui::dialogAuditHistoryClear;

TEST_F(AuditScreen, ActivationFetchesPipelinesThenAudits)
{
    makeScreen();
    EXPECT_EQ(runtime.requestCount(), 0); // nothing before the first activation
    openScreen();
    EXPECT_EQ(paths(), QStringList({"/get_available_pipelines", "/get_audits"}));
    EXPECT_EQ(messages().first(), "Fetching Audits...");
    EXPECT_EQ(listPage().auditModel()->rowCount(), 3);
    EXPECT_TRUE(listPage().isListView());
    EXPECT_TRUE(listPage().auditTableView()->isVisibleTo(screen.get()));
    EXPECT_FALSE(listPage().emptyStateWidget()->isVisibleTo(screen.get()));
    EXPECT_TRUE(listPage().createNewButton()->isVisibleTo(screen.get()));
    // The two wizards have separate selection pages, and both must have been filled by the time
    // the screen has finished opening.
    EXPECT_EQ(pipelineWizards().newAuditSelectPage()->list()->items().size(), 2);
    EXPECT_EQ(pipelineWizards().addPipelineSelectPage()->list()->items().size(), 2);

    // With the log emptied, the zero below means that activating a loaded screen again fetched
    // nothing. The short spin gives a stray request time to show up.
    runtime.clearRequests();
    screen->activate(true);
    spin(50);
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST_F(AuditScreen, AnEmptyListShowsTheEmptyState)
{
    // The reply has to be in place before the screen opens, because activation is what fetches the
    // list.
    fake->setReply("/get_audits", testserver::AuditRuntime::content(QJsonObject{}));
    openScreen();
    EXPECT_TRUE(listPage().emptyStateWidget()->isVisibleTo(screen.get()));
    EXPECT_EQ(listPage().emptyStateWidget()->titleLabel()->text(), "No Audits Available");
    EXPECT_FALSE(listPage().auditTableView()->isVisibleTo(screen.get()));
    // The button's visibility is read after a forced repaint, so the check also covers whatever
    // painting does to it.
    screen->repaint();
    EXPECT_FALSE(listPage().createNewButton()->isVisibleTo(screen.get()));
}

TEST_F(AuditScreen, HeaderButtonsAndTheirToolTips)
{
    openScreen();
    struct Case
    {
        oxel_gui::wxIconButton* button;
        QString title, text;
        bool dark;
    } cases[] = {
        {listPage().importButton(), "Import Audit", "Import Audits into OxelTrain", false},
        {listPage().clearHistoryButton(), "Clear Audit History", "Delete older audit data", true},
        {listPage().settingsButton(), "OxelAudit Settings", "Set IP of OxelAudit", true},
        {listPage().pipelineUpdatesButton(), "Get Pipeline Updates",
         "Check if there are any updates on this pipeline in the server", true},
    };
    for (const Case& c : cases) {
        // The null check is an ASSERT because the lines after it dereference the tooltip; the
        // title in its message tells which button failed.
        oxel_gui::wxToolTip* tip = c.button->toolTipWidget();
        ASSERT_NE(tip, nullptr) << c.title.toStdString();
        EXPECT_EQ(tip->topLabel()->text(), c.title);
        EXPECT_EQ(tip->bottomLabel()->text(), c.text);
        // A dark tooltip is one that is not filled, so the flag is inverted: the import button's
        // must be filled and the other three must not.
        EXPECT_EQ(tip->isFilled(), !c.dark) << c.title.toStdString();
        EXPECT_EQ(c.button->size(), QSize(44, 34));
    }
    // The header changes with the view. In the list the pipeline updates button is hidden; once
    // Line1 is open it appears and the import button goes, while the test audit button stays
    // hidden in both.
    EXPECT_FALSE(listPage().pipelineUpdatesButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(listPage().testAuditButton()->isVisibleTo(screen.get()));
    openAudit("Line1");
    EXPECT_FALSE(listPage().testAuditButton()->isVisibleTo(screen.get()));
    EXPECT_TRUE(listPage().pipelineUpdatesButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(listPage().importButton()->isVisibleTo(screen.get()));
    EXPECT_EQ(listPage().crumbSeparator()->text(), " > ");
    EXPECT_EQ(listPage().auditNameCrumb()->text(), "Line1");
    listPage().auditNameCrumb()->click(); // does nothing
    EXPECT_FALSE(listPage().isListView());
    // Of the two crumbs only this one navigates: clicking the audit's own name above left the
    // detail view open.
    listPage().auditsCrumb()->click();
    EXPECT_TRUE(listPage().isListView());
    EXPECT_EQ(listPage().createNewButton()->text(), "Create New");
}

TEST_F(AuditScreen, TheHiddenTestAuditButtonRunsTheTestAuditWizard)
{
    openScreen();
    openAudit("Line1");
    QList<oxel_gui::wxVirtualWizard*> ran;
    int rows = -1;
    // The row count is read inside the hook because that is the moment the user would see the
    // wizard, so its image page must be filled before the wizard runs. Starting rows at -1 keeps a
    // hook that never ran apart from an empty page.
    audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
        ran.append(w);
        rows = testRun().testImagePage()->rowCount();
    };
    listPage().testAuditButton()->click();
    // The hook refers to local variables of this test, so it is emptied before they go out of
    // scope.
    audit::modalHooks().wizard = nullptr;
    ASSERT_EQ(ran.size(), 1);
    EXPECT_EQ(ran.front(), testRun().testAuditWizard());
    EXPECT_EQ(rows, 2) << "one row per data source of the loaded audit";
    EXPECT_FALSE(listPage().testAuditButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(locked());
}

TEST_F(AuditScreen, CreateFromTheWizard)
{
    // Two kinds of branch are offered: Size with two states and Rest with none. The body checked
    // at the end must therefore hold two criteria for Size and no criteria for Rest.
    fake->pipelineStates.insert("measure", QJsonObject{{"Size", QJsonArray{"Big", "Small"}}, {"Rest", QJsonArray{}}});
    openScreen();
    audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
        ASSERT_EQ(w, pipelineWizards().newAuditWizard());
        w->show();
        pipelineWizards().newAuditPage()->show();
        pipelineWizards().newAuditPage()->nameBox()->setText("Line 3");
        // The second entry is measure, the pipeline whose states were set above. It is selected
        // before the rule page is shown, since that page loads the branches of the chosen
        // pipeline.
        pipelineWizards().newAuditSelectPage()->list()->selectItem(pipelineWizards().newAuditSelectPage()->list()->items().at(1));
        pipelineWizards().newAuditSourcePage()->show();
        pipelineWizards().newAuditSourcePage()->box()->setEditText("watched");
        // The spy must exist before the page is shown, or the first emission would be missed. The
        // wait is for the second one, when loading is over and the wizard can be used again;
        // finishing sooner would act on a page that is still loading.
        QSignalSpy disable(pipelineWizards().newAuditRulePage(), &oxel_gui::PipelineWizardAuditRuleStep::signalDisableWizard);
        pipelineWizards().newAuditRulePage()->show();
        ASSERT_TRUE(waitFor([&] { return disable.count() == 2; }));
        // Nothing runs the wizard while the hook is set, so the test emits finished itself to
        // stand for the user completing the last step.
        emit w->finished(w->stack());
        w->hide();
    };
    listPage().createNewButton()->click();
    // The second /get_audits is the reload after the add. Waiting for the lock to clear as well
    // makes sure its reply has been handled before the list is checked.
    ASSERT_TRUE(waitFor([&] { return count("/add_audit") == 1 && count("/get_audits") == 2 && !locked(); }));
    const QJsonObject body = lastBody("/add_audit");
    EXPECT_EQ(body["name"].toString(), "Line3");
    EXPECT_EQ(body["acquisition_type"].toString(), "file_monitor");
    const QJsonArray points = body["inspection_points"].toArray();
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].toObject()["name"].toString(), "watched");
    EXPECT_EQ(points[0].toObject()["pipelines"].toArray()[0].toObject()["name"].toString(), "measure");
    const QJsonArray branches = branchesOf(body, 0, 0);
    ASSERT_EQ(branches.size(), 2);
    // QJsonObject keeps its keys sorted, so Rest comes before Size although Size was written
    // first. Having no states, Rest is sent with a result and without a criteria key; Size gets
    // one criterion each for Big and Small.
    EXPECT_EQ(branches[0].toObject(), (QJsonObject{{"name", "Rest"}, {"result", "Status_NULL"}}));
    EXPECT_EQ(branches[1].toObject()["criteria"].toArray().size(), 2);
    EXPECT_TRUE(listPage().isListView());
    EXPECT_EQ(listPage().auditModel()->rowCount(), 4);
}

TEST_F(AuditScreen, CreateRefusesANameThatAppearedMeanwhile)
{
    openScreen();
    audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
        pipelineWizards().newAuditPage()->show();
        pipelineWizards().newAuditPage()->nameBox()->setText("Line2b");
        // Meanwhile another client created it.
        auto stale = listPage().audits();
        // The added entry is a copy of the first audit, so only its name sets it apart from the
        // real ones.
        stale.push_back(stale.front());
        stale.back().name = "Line2b";
        // Emitting the client's signal by hand imitates a list reply. It comes after the name was
        // typed and before the wizard finishes, so the name was free when entered and is taken
        // when the screen is about to send it.
        QMetaObject::invokeMethod(screen->parts().client, "SignalGetAuditConfigsCompleted",
                                  Q_ARG(std::vector<Http::DtoAuditConfigs>, stale));
        emit w->finished(w->stack());
    };
    listPage().createNewButton()->click();
    spin(50);
    EXPECT_EQ(count("/add_audit"), 0);
    EXPECT_EQ(messages().last(), "Audit with this name exists");
}

// Runs one menu operation with four answers to the name prompt. The typed name is trimmed, a blank
// one is dropped, and the comparison with existing names respects letter case: "Line2" is refused,
// while " line2 " is sent as "line2".
TEST_F(AuditScreen, Duplicate)
{
    openScreen();
    struct Case
    {
        const char* what;
        int answer;
        QString typed;
        bool sent;
        QString message;
    } cases[] = {
        {"cancelled", 0, "Copy", false, ""},
        {"empty", 1, "   ", false, ""},
        {"existing name", 1, "Line2", false, "Audit with this name exists"},
        {"another letter case", 1, " line2 ", true, ""},
    };
    for (const Case& c : cases) {
        runtime.clearRequests();
        shown->clear();
        // Stands in for the input dialog: it writes the typed text through the pointer and returns
        // the user's answer, where 0 is cancel and 1 is accept.
        audit::modalHooks().input = [&](const QString& title, const QString& message, QString* text) {
            EXPECT_EQ(title, "Duplicate");
            EXPECT_EQ(message, "Enter a new audit name");
            *text = c.typed;
            return c.answer;
        };
        listPage().slotApplyAuditMenuOperation(0, 0);
        ASSERT_TRUE(waitIdle()) << c.what;
        // When no request is expected there is nothing to wait for, so a short spin gives an
        // unwanted one the chance to arrive before the count.
        spin(30);
        EXPECT_EQ(count("/add_audit"), c.sent ? 1 : 0) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messages().last(), c.message) << c.what;
        }
    }
    // Only the last case sends anything, and the log is cleared at the start of each case, so this
    // body is the copy named line2.
    const QJsonObject copy = lastBody("/add_audit");
    EXPECT_EQ(copy["name"].toString(), "line2");
    EXPECT_EQ(copy["user_name"].toString(), "author"); // the chosen audit's
    EXPECT_EQ(copy["inspection_points"].toArray().size(), 2);
    // The first branch of cam_a's inspect pipeline has one rule in Line1, and the copy must carry
    // it along with the structure.
    EXPECT_EQ(branchesOf(copy, 0, 0)[0].toObject()["criteria"].toArray().size(), 1);
}

TEST_F(AuditScreen, AFailedDuplicateLeavesTheListAsItWas)
{
    openScreen();
    // The error text in the body of the failed reply is what the user must be shown.
    fake->setReply("/add_audit", R"({"error":"disk full"})", 500);
    audit::modalHooks().input = [](const QString&, const QString&, QString* text) {
        *text = "Copy";
        return 1;
    };
    listPage().slotApplyAuditMenuOperation(0, 0);
    ASSERT_TRUE(waitFor([&] { return messages().contains("disk full"); }));
    // The copy is made from the audit in row 0, so a failure must not leave the new name behind
    // there. Both the stored audits and the table's name column are checked, as either could be
    // changed without the other.
    EXPECT_EQ(listPage().audits()[0].name, "Line1");
    EXPECT_EQ(listPage().auditModel()->data(listPage().auditModel()->index(0, 2), Qt::DisplayRole).toString(), "Line1");
    EXPECT_EQ(listPage().audits().size(), 3u);
    EXPECT_FALSE(locked());
}

TEST_F(AuditScreen, DeleteChecksTheRunningAudit)
{
    openScreen();
    QStringList asked;
    audit::modalHooks().question = [&](const QString& title, const QString& message, const QString& confirm) {
        asked << title << message << confirm;
        return 1;
    };
    // Makes the audit in row 0 the one the runtime has initialized. The confirmation is still
    // shown for it, but no delete request may follow.
    fake->currentAudit = "Line1";
    listPage().slotApplyAuditMenuOperation(0, 2);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(asked, QStringList({"Delete Audit", "Do you really want to delete this audit?", "Delete"}));
    EXPECT_EQ(messages().last(),
              "This audit is initialized in the server. Cannot be deleted. Clear it first from OxelWeb to proceed.");
    EXPECT_EQ(count("/delete_audit"), 0);

    listPage().slotApplyAuditMenuOperation(1, 2);
    // One fetch came from opening the screen, the second follows the delete. The refused attempt
    // before must not have caused a reload, or the count would already have passed two.
    ASSERT_TRUE(waitFor([&] { return count("/get_audits") == 2 && !locked(); }));
    EXPECT_EQ(lastBody("/delete_audit"), (QJsonObject{{"audit_name", "Line2"}}));
    EXPECT_EQ(listPage().auditModel()->rowCount(), 2);

    // Out of range or negative: nothing.
    runtime.clearRequests();
    // Two rows are left by now, so row 5 is past the end. The other two calls pass a negative row
    // and a negative operation; none of the three may reach the runtime.
    listPage().slotApplyAuditMenuOperation(5, 2);
    listPage().slotApplyAuditMenuOperation(-1, 0);
    listPage().slotApplyAuditMenuOperation(0, -1);
    spin(30);
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST_F(AuditScreen, AddPipelineChecksTheRunningAuditThenRunsTheWizard)
{
    fake->pipelineStates.insert("measure", QJsonObject{{"Size", QJsonArray{"Big"}}});
    openScreen();
    openAudit("Line1");
    int wizards = 0;
    // Installed before the first click, so the counter would also notice a wizard that opened for
    // the audit the runtime is using.
    audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
        ++wizards;
        ASSERT_EQ(w, pipelineWizards().addPipelineWizard());
        w->show();
        oxel_gui::PipelineWizardInspPointStep* source = pipelineWizards().addPipelineSourcePage();
        EXPECT_EQ(source->box()->count(), 2); // the audit's data sources
        // The pipeline is chosen before the data source because the source's validity depends on
        // it: measure already runs on cam_a but not on cam_b.
        pipelineWizards().addPipelineSelectPage()->list()->selectItem(pipelineWizards().addPipelineSelectPage()->list()->items().at(1));
        EXPECT_EQ(source->cameraMode(), 0);
        source->show();
        source->box()->setCurrentIndex(0); // cam_a already runs measure
        EXPECT_FALSE(source->sourceValid());
        source->box()->setCurrentIndex(1);
        EXPECT_TRUE(source->sourceValid());
        QSignalSpy disable(pipelineWizards().addPipelineRulePage(), &oxel_gui::PipelineWizardAuditRuleStep::signalDisableWizard);
        pipelineWizards().addPipelineRulePage()->show();
        ASSERT_TRUE(waitFor([&] { return disable.count() == 2; }));
        // By the second emission the wizard must have been enabled again, or the user could not
        // finish it.
        EXPECT_TRUE(w->isEnabled());
        emit w->finished(w->stack());
        w->hide();
    };
    fake->currentAudit = "Line1";
    detail().addPipelineButton()->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(messages().last(),
              "This audit is initialized in the server. Cannot be modified. Clear it first from OxelWeb to proceed.");
    EXPECT_EQ(wizards, 0);

    // With no audit initialized, the same click passes the check and reaches the wizard, which is
    // why the counter goes from 0 to 1 here.
    fake->currentAudit.clear();
    detail().addPipelineButton()->click();
    ASSERT_TRUE(waitFor([&] { return count("/update_audit") == 1 && count("/get_audits") == 2 && !locked(); }));
    EXPECT_EQ(wizards, 1);
    const QJsonObject body = lastBody("/update_audit");
    // A changed audit is sent under the current user's name, unlike a duplicate, which keeps the
    // name from the audit it was copied from.
    EXPECT_EQ(body["user_name"].toString(), "tester");
    const QJsonArray points = body["inspection_points"].toArray();
    ASSERT_EQ(points.size(), 2);
    const QJsonArray camB = points[1].toObject()["pipelines"].toArray();
    // cam_b ran inspect alone, and the new pipeline is appended after it, which makes two with
    // measure at index 1.
    ASSERT_EQ(camB.size(), 2);
    EXPECT_EQ(camB[1].toObject()["name"].toString(), "measure");
    EXPECT_FALSE(listPage().isListView());
    // Line1 started with three pipelines, two on cam_a and one on cam_b; the added one makes four.
    // The detail view stays open across the reload and must show the new state.
    EXPECT_EQ(detail().pipelineModel()->rowCount(), 4);
}

TEST_F(AuditScreen, RuntimeSilenceAndGarbageEndWithAMessageAndNoLock)
{
    // Shortens the request timeout to one second so the silent case ends soon. The wait below
    // allows 5000 ms, which leaves room for the timeout to strike first.
    qputenv(Http::kRequestTimeoutVariable, "1");
    struct Case
    {
        const char* what;
        testserver::CannedReply reply;
        QString message;
    } cases[] = {
        {"no answer", testserver::CannedReply::never(), "The server did not answer within 1 seconds."},
        {"not JSON", testserver::CannedReply::html("<h1>proxy</h1>"), "OxelAudit sent a reply that could not be read."},
        {"error status without a body", testserver::CannedReply::json("", 502), ""},
    };
    for (const Case& c : cases) {
        fake->setReply("/get_audits", c.reply);
        // A new screen for each case makes its activation a first one, which fetches, and keeps
        // audits from an earlier screen out of the check for an empty list.
        screen.reset();
        runtime.clearRequests();
        makeScreen();
        screen->activate(false);
        ASSERT_TRUE(waitFor([&] { return !locked() && count("/get_audits") == 1; }, 5000)) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messages().last(), c.message) << c.what;
        }
        // The third case leaves the wording open, but a bare error status must still produce some
        // text for the user.
        EXPECT_FALSE(messages().last().isEmpty()) << c.what;
        EXPECT_TRUE(listPage().audits().empty()) << c.what;
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run after this one.
    qunsetenv(Http::kRequestTimeoutVariable);
}
