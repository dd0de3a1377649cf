#include "audit/AuditModals.h"
#include "audit/AuditRules.h"
#include "audit/AuditTestPages.h"
#include "audit/AuditWizardPages.h"
#include "audit/dialogAuditHistoryClear.h"
#include "tests/audit/AuditTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxToolTip.h"
#include "widgets/wxVirtualWizard.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>

using oxel_train_gui::AuditConfigurationScreen;
using oxel_train_gui::AuditRulesTableWidget;
using oxel_train_gui::dialogAuditHistoryClear;

namespace {

QJsonArray branchesOf(const QJsonObject& audit, int point, int pipeline)
{
    return audit["inspection_points"].toArray()[point].toObject()["pipelines"].toArray()[pipeline].toObject()["branches"]
        .toArray();
}

} // namespace

class AuditScreen : public AuditScreenFixture
{
protected:
    void SetUp() override
    {
        AuditScreenFixture::SetUp();
        // Line1: cam_a runs inspect and measure, cam_b runs inspect.
        fake->putAudit(storedAudit(
            "Line1", "file_monitor",
            {{"cam_a",
              {{"inspect", {{"Good", {okRule("Ok", "=", 1)}, "|"}, {"Rest", {okRule("Ng", ">", 2)}}}},
               {"measure", {{"Size", {okRule("Big", "<", 3, "|")}}}}}},
             {"cam_b", {{"inspect", {{"Good", {okRule("Ok", "=", 4)}}}}}}}));
        fake->putAudit(storedAudit("Line2", "camera", {{"cam_1_1", {{"inspect", {{"Good", {okRule("Ok", "=", 1)}}}}}}}));
        fake->putAudit(storedAudit("Old", "file_monitor", {{"src", {{"inspect", {}}}}}));
    }

    AuditRulesTableWidget* widget(const QString& pipeline, const QString& source, const QString& branch) const
    {
        for (AuditRulesTableWidget* w : detail().ruleWidgets())
            if (w->pipelineName() == pipeline && w->sourceName() == source && w->branchName() == branch)
                return w;
        return nullptr;
    }
};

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
    EXPECT_EQ(pipelineWizards().newAuditSelectPage()->list()->items().size(), 2);
    EXPECT_EQ(pipelineWizards().addPipelineSelectPage()->list()->items().size(), 2);

    runtime.clearRequests();
    screen->activate(true);
    spin(50);
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST_F(AuditScreen, AnEmptyListShowsTheEmptyState)
{
    fake->setReply("/get_audits", testserver::AuditRuntime::content(QJsonObject{}));
    openScreen();
    EXPECT_TRUE(listPage().emptyStateWidget()->isVisibleTo(screen.get()));
    EXPECT_EQ(listPage().emptyStateWidget()->titleLabel()->text(), "No Audits Available");
    EXPECT_FALSE(listPage().auditTableView()->isVisibleTo(screen.get()));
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
        oxel_gui::wxToolTip* tip = c.button->toolTipWidget();
        ASSERT_NE(tip, nullptr) << c.title.toStdString();
        EXPECT_EQ(tip->topLabel()->text(), c.title);
        EXPECT_EQ(tip->bottomLabel()->text(), c.text);
        EXPECT_EQ(tip->isFilled(), !c.dark) << c.title.toStdString();
        EXPECT_EQ(c.button->size(), QSize(44, 34));
    }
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
    audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
        ran.append(w);
        rows = testRun().testImagePage()->rowCount();
    };
    listPage().testAuditButton()->click();
    audit::modalHooks().wizard = nullptr;
    ASSERT_EQ(ran.size(), 1);
    EXPECT_EQ(ran.front(), testRun().testAuditWizard());
    EXPECT_EQ(rows, 2) << "one row per data source of the loaded audit";
    EXPECT_FALSE(listPage().testAuditButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(locked());
}

TEST_F(AuditScreen, DetailViewRowsRuleWidgetsAndFilters)
{
    openScreen();
    openAudit("Line1");
    ASSERT_EQ(detail().pipelineModel()->rowCount(), 3);
    EXPECT_EQ(detail().ruleWidgets().size(), 4);
    EXPECT_EQ(listPage().createNewButton()->text(), "Save");
    EXPECT_FALSE(listPage().createNewButton()->isEnabled());
    EXPECT_EQ(detail().selectedPipeline(), "inspect");
    // Row 0 shows the branches of inspect on cam_a only.
    EXPECT_TRUE(widget("inspect", "cam_a", "Good")->isVisibleTo(screen.get()));
    EXPECT_FALSE(widget("inspect", "cam_b", "Good")->isVisibleTo(screen.get()));
    EXPECT_EQ(detail().rulesContainer()->width(), 2 * 450);
    detail().showAllRulesToggle()->click();
    for (AuditRulesTableWidget* w : detail().ruleWidgets())
        EXPECT_TRUE(w->isVisibleTo(screen.get()));
    EXPECT_EQ(detail().rulesContainer()->width(), 4 * 450 - 1);
    EXPECT_TRUE(detail().selectedPipeline().isEmpty());
    detail().onPipelineTableViewClicked(detail().pipelineModel()->index(2, 0));
    EXPECT_FALSE(detail().showAllRulesToggle()->isChecked());
    EXPECT_TRUE(widget("inspect", "cam_b", "Good")->isVisibleTo(screen.get()));
    EXPECT_FALSE(widget("inspect", "cam_a", "Good")->isVisibleTo(screen.get()));
    EXPECT_EQ(detail().selectedPipeline(), "inspect");

    // An out-of-date audit does not open.
    listPage().auditsCrumb()->click();
    for (int row = 0; row < listPage().auditModel()->rowCount(); ++row)
        if (listPage().auditModel()->data(listPage().auditModel()->index(row, 2), Qt::DisplayRole) == "Old")
            detail().loadAudit(listPage().auditModel()->index(row, 0));
    EXPECT_TRUE(listPage().isListView());
    EXPECT_EQ(messages().last(), "This audit is out dated. (below V5.0.0)");
}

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
    EXPECT_EQ(branches[1].toObject(), (QJsonObject{{"name", "Rest"}, {"result", "Status_NULL"}}));
    // The list reply reopens the audit.
    EXPECT_FALSE(listPage().isListView());
    EXPECT_FALSE(detail().unsavedChanges());
    EXPECT_FALSE(listPage().createNewButton()->isEnabled());
    ASSERT_NE(widget("inspect", "cam_a", "Rest"), nullptr);
    EXPECT_TRUE(widget("inspect", "cam_a", "Rest")->isNull());
}

TEST_F(AuditScreen, AFailedSaveKeepsTheEditsAndSaveEnabled)
{
    openScreen();
    openAudit("Line1");
    fake->setReply("/update_audit", R"({"error":"audit store busy"})", 500);
    AuditRulesTableWidget* good = widget("inspect", "cam_a", "Good");
    good->valueField(0)->setText("9");
    listPage().createNewButton()->click();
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

TEST_F(AuditScreen, CreateFromTheWizard)
{
    fake->pipelineStates.insert("measure", QJsonObject{{"Size", QJsonArray{"Big", "Small"}}, {"Rest", QJsonArray{}}});
    openScreen();
    audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
        ASSERT_EQ(w, pipelineWizards().newAuditWizard());
        w->show();
        pipelineWizards().newAuditPage()->show();
        pipelineWizards().newAuditPage()->nameBox()->setText("Line 3");
        pipelineWizards().newAuditSelectPage()->list()->selectItem(pipelineWizards().newAuditSelectPage()->list()->items().at(1));
        pipelineWizards().newAuditSourcePage()->show();
        pipelineWizards().newAuditSourcePage()->box()->setEditText("watched");
        QSignalSpy disable(pipelineWizards().newAuditRulePage(), &oxel_gui::PipelineWizardAuditRuleStep::signalDisableWizard);
        pipelineWizards().newAuditRulePage()->show();
        ASSERT_TRUE(waitFor([&] { return disable.count() == 2; }));
        emit w->finished(w->stack());
        w->hide();
    };
    listPage().createNewButton()->click();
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
        stale.push_back(stale.front());
        stale.back().name = "Line2b";
        QMetaObject::invokeMethod(screen->parts().client, "SignalGetAuditConfigsCompleted",
                                  Q_ARG(std::vector<Http::DtoAuditConfigs>, stale));
        emit w->finished(w->stack());
    };
    listPage().createNewButton()->click();
    spin(50);
    EXPECT_EQ(count("/add_audit"), 0);
    EXPECT_EQ(messages().last(), "Audit with this name exists");
}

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
        audit::modalHooks().input = [&](const QString& title, const QString& message, QString* text) {
            EXPECT_EQ(title, "Duplicate");
            EXPECT_EQ(message, "Enter a new audit name");
            *text = c.typed;
            return c.answer;
        };
        listPage().slotApplyAuditMenuOperation(0, 0);
        ASSERT_TRUE(waitIdle()) << c.what;
        spin(30);
        EXPECT_EQ(count("/add_audit"), c.sent ? 1 : 0) << c.what;
        if (!c.message.isEmpty())
            EXPECT_EQ(messages().last(), c.message) << c.what;
    }
    const QJsonObject copy = lastBody("/add_audit");
    EXPECT_EQ(copy["name"].toString(), "line2");
    EXPECT_EQ(copy["user_name"].toString(), "author"); // the chosen audit's
    EXPECT_EQ(copy["inspection_points"].toArray().size(), 2);
    EXPECT_EQ(branchesOf(copy, 0, 0)[0].toObject()["criteria"].toArray().size(), 1);
}

TEST_F(AuditScreen, AFailedDuplicateLeavesTheListAsItWas)
{
    openScreen();
    fake->setReply("/add_audit", R"({"error":"disk full"})", 500);
    audit::modalHooks().input = [](const QString&, const QString&, QString* text) {
        *text = "Copy";
        return 1;
    };
    listPage().slotApplyAuditMenuOperation(0, 0);
    ASSERT_TRUE(waitFor([&] { return messages().contains("disk full"); }));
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
    fake->currentAudit = "Line1";
    listPage().slotApplyAuditMenuOperation(0, 2);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(asked, QStringList({"Delete Audit", "Do you really want to delete this audit?", "Delete"}));
    EXPECT_EQ(messages().last(),
              "This audit is initialized in the server. Cannot be deleted. Clear it first from OxelWeb to proceed.");
    EXPECT_EQ(count("/delete_audit"), 0);

    listPage().slotApplyAuditMenuOperation(1, 2);
    ASSERT_TRUE(waitFor([&] { return count("/get_audits") == 2 && !locked(); }));
    EXPECT_EQ(lastBody("/delete_audit"), (QJsonObject{{"audit_name", "Line2"}}));
    EXPECT_EQ(listPage().auditModel()->rowCount(), 2);

    // Out of range or negative: nothing.
    runtime.clearRequests();
    listPage().slotApplyAuditMenuOperation(5, 2);
    listPage().slotApplyAuditMenuOperation(-1, 0);
    listPage().slotApplyAuditMenuOperation(0, -1);
    spin(30);
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST_F(AuditScreen, RemovingPipelines)
{
    fake->putAudit(storedAudit("Single", "file_monitor", {{"s", {{"inspect", {{"Good", {okRule("Ok", "=", 1)}}}}}}}));
    openScreen();
    int questions = 0;
    audit::modalHooks().question = [&](const QString& title, const QString&, const QString&) {
        EXPECT_EQ(title, "Delete Pipeline");
        return ++questions, 1;
    };
    openAudit("Single");
    detail().onPipelineTableViewClicked(detail().pipelineModel()->index(0, 2));
    EXPECT_EQ(messages().last(), "You cannot delete the last pipeline in an audit");
    EXPECT_EQ(questions, 0);

    listPage().auditsCrumb()->click();
    openAudit("Line1");
    detail().onPipelineTableViewClicked(detail().pipelineModel()->index(1, 2)); // measure on cam_a
    ASSERT_TRUE(waitFor([&] { return count("/update_audit") == 1 && count("/get_audits") == 2 && !locked(); }));
    EXPECT_EQ(questions, 1);
    const QJsonObject body = lastBody("/update_audit");
    const QJsonArray points = body["inspection_points"].toArray();
    ASSERT_EQ(points.size(), 2);
    ASSERT_EQ(points[0].toObject()["pipelines"].toArray().size(), 1);
    EXPECT_EQ(points[0].toObject()["pipelines"].toArray()[0].toObject()["name"].toString(), "inspect");
    EXPECT_EQ(detail().pipelineModel()->rowCount(), 2);
}

TEST_F(AuditScreen, AddPipelineChecksTheRunningAuditThenRunsTheWizard)
{
    fake->pipelineStates.insert("measure", QJsonObject{{"Size", QJsonArray{"Big"}}});
    openScreen();
    openAudit("Line1");
    int wizards = 0;
    audit::modalHooks().wizard = [&](oxel_gui::wxVirtualWizard* w) {
        ++wizards;
        ASSERT_EQ(w, pipelineWizards().addPipelineWizard());
        w->show();
        oxel_gui::PipelineWizardInspPointStep* source = pipelineWizards().addPipelineSourcePage();
        EXPECT_EQ(source->box()->count(), 2); // the audit's data sources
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

    fake->currentAudit.clear();
    detail().addPipelineButton()->click();
    ASSERT_TRUE(waitFor([&] { return count("/update_audit") == 1 && count("/get_audits") == 2 && !locked(); }));
    EXPECT_EQ(wizards, 1);
    const QJsonObject body = lastBody("/update_audit");
    EXPECT_EQ(body["user_name"].toString(), "tester");
    const QJsonArray points = body["inspection_points"].toArray();
    ASSERT_EQ(points.size(), 2);
    const QJsonArray camB = points[1].toObject()["pipelines"].toArray();
    ASSERT_EQ(camB.size(), 2);
    EXPECT_EQ(camB[1].toObject()["name"].toString(), "measure");
    EXPECT_FALSE(listPage().isListView());
    EXPECT_EQ(detail().pipelineModel()->rowCount(), 4);
}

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
        runtime.clearRequests();
        shown->clear();
        fake->setReply("/update_pipeline", testserver::AuditRuntime::content(c.content));
        listPage().pipelineUpdatesButton()->click();
        ASSERT_TRUE(waitFor([&] { return count("/update_pipeline") == 1 && !locked(); })) << c.what;
        if (c.reloads)
            ASSERT_TRUE(waitFor([&] { return count("/get_audits") == 1 && !locked(); })) << c.what;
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
    audit::modalHooks().question = [&](const QString& title, const QString& message, const QString& confirm) {
        asked << title << message << confirm;
        return answer;
    };
    listPage().auditsCrumb()->click();
    EXPECT_FALSE(listPage().isListView());
    EXPECT_EQ(asked, QStringList({"Unsaved Changes", "Do you really want to discard them?", "Discard"}));
    answer = 1;
    listPage().auditsCrumb()->click();
    EXPECT_TRUE(listPage().isListView());
}

TEST_F(AuditScreen, RuntimeSilenceAndGarbageEndWithAMessageAndNoLock)
{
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
        screen.reset();
        runtime.clearRequests();
        makeScreen();
        screen->activate(false);
        ASSERT_TRUE(waitFor([&] { return !locked() && count("/get_audits") == 1; }, 5000)) << c.what;
        if (!c.message.isEmpty())
            EXPECT_EQ(messages().last(), c.message) << c.what;
        EXPECT_FALSE(messages().last().isEmpty()) << c.what;
        EXPECT_TRUE(listPage().audits().empty()) << c.what;
    }
    qunsetenv(Http::kRequestTimeoutVariable);
}

class AuditHistory : public AuditScreenFixture
{
protected:
    void SetUp() override
    {
        AuditScreenFixture::SetUp();
        fake->putAudit(storedAudit("Line1", "file_monitor", {{"s", {{"p", {{"b", {okRule("Ok", "=", 1)}}}}}}}));
        fake->putAudit(storedAudit("Line2", "file_monitor", {{"s", {{"p", {{"b", {okRule("Ok", "=", 1)}}}}}}}));
        openScreen();
        dialog = listPage().historyClearDialog();
    }

    // Opens the dialog through the screen; `fill` sets it up, then Delete is
    // pressed when it is enabled and the confirmation answered.
    void run(const std::function<void(dialogAuditHistoryClear*)>& fill, int confirm = 1)
    {
        audit::modalHooks().dialog = [&](QDialog* d) {
            if (d == dialog) {
                fill(dialog);
                if (dialog->deleteButton()->isEnabled())
                    dialog->deleteButton()->click();
                return 0;
            }
            return confirm;
        };
        listPage().clearHistoryButton()->click();
        EXPECT_FALSE(locked());
    }

    void pick(QCalendarWidget* calendar, const QDate& date)
    {
        calendar->setSelectedDate(date);
        emit calendar->clicked(date);
    }

    dialogAuditHistoryClear* dialog = nullptr;
};

TEST_F(AuditHistory, BodiesOfTheThreeModes)
{
    struct Case
    {
        const char* what;
        std::function<void(dialogAuditHistoryClear*)> fill;
        QJsonObject body;
    } cases[] = {
        {"dates, all audits",
         [this](dialogAuditHistoryClear* d) {
             d->startCalendarButton()->click();
             pick(d->startCalendar(), QDate(2024, 3, 1));
             d->endCalendarButton()->click();
             pick(d->endCalendar(), QDate(2024, 3, 31));
         },
         QJsonObject{{"after_date", "2024-03-01 00:00:00"}, {"before_date", "2024-03-31 23:59:59"}}},
        {"one day", [this](dialogAuditHistoryClear* d) { pick(d->endCalendar(), QDate(2024, 3, 1)); pick(d->startCalendar(), QDate(2024, 3, 1)); },
         QJsonObject{{"after_date", "2024-03-01 00:00:00"}, {"before_date", "2024-03-01 23:59:59"}}},
        {"ids",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("5");
             d->endIdField()->setText("2147483647");
         },
         QJsonObject{{"after_audit_id", 5}, {"before_audit_id", 2147483647LL}}},
        {"ids of one audit",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("0");
             d->endIdField()->setText("12");
             d->auditCombo()->setCurrentIndex(2);
         },
         QJsonObject{{"after_audit_id", 0}, {"before_audit_id", 12}, {"audit_names", QJsonArray{"Line2"}}}},
    };
    for (const Case& c : cases) {
        runtime.clearRequests();
        run(c.fill);
        ASSERT_TRUE(waitFor([&] { return count("/delete_audit_history") == 1; })) << c.what;
        const auto sent = requestsTo("/delete_audit_history");
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(jsonObject(sent[0].body), c.body) << c.what << sent[0].body.constData();
        ASSERT_TRUE(waitFor([&] { return messages().last() == "Delete Completed"; })) << c.what;
    }
}

TEST_F(AuditHistory, RangesThatAreRefusedBeforeSending)
{
    struct Case
    {
        const char* what;
        std::function<void(dialogAuditHistoryClear*)> fill;
        QString message;
    } cases[] = {
        {"equal ids",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("5");
             d->endIdField()->setText("5");
         },
         "Start ID should be lower than end ID"},
        {"an id past 32 bits",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("99999999999");
             d->endIdField()->setText("5");
         },
         "Audit IDs go up to 2147483647"},
        {"an end id past 32 bits",
         [](dialogAuditHistoryClear* d) {
             d->startIdField()->setText("1");
             d->endIdField()->setText("2147483648");
         },
         "Audit IDs go up to 2147483647"},
        {"start date after the end date",
         [this](dialogAuditHistoryClear* d) {
             d->dateBox()->click();
             pick(d->startCalendar(), QDate(2024, 5, 2));
             pick(d->endCalendar(), QDate(2024, 5, 1));
         },
         "Start date should not be after end date"},
    };
    for (const Case& c : cases) {
        runtime.clearRequests();
        shown->clear();
        run([&](dialogAuditHistoryClear* d) {
            c.fill(d);
            EXPECT_FALSE(d->deleteButton()->isEnabled()) << c.what;
            d->slotAccepted(); // even a forced Delete sends nothing
        });
        spin(30);
        EXPECT_EQ(count("/delete_audit_history"), 0) << c.what;
        EXPECT_TRUE(messages().contains(c.message)) << c.what;
    }
    // A valid range again after the equal ids.
    run([](dialogAuditHistoryClear* d) {
        d->startIdField()->setText("5");
        d->endIdField()->setText("6");
        EXPECT_TRUE(d->deleteButton()->isEnabled());
    });
    ASSERT_TRUE(waitFor([&] { return count("/delete_audit_history") == 1; }));
}

TEST_F(AuditHistory, ModesLabelsAndCancel)
{
    run([this](dialogAuditHistoryClear* d) {
        EXPECT_TRUE(d->dateMode());
        EXPECT_FALSE(d->deleteButton()->isEnabled());
        pick(d->startCalendar(), QDate(2024, 1, 2));
        EXPECT_FALSE(d->deleteButton()->isEnabled()); // one date only
        EXPECT_EQ(d->startDateLabel()->text(), "Tue Jan 2 2024");
        EXPECT_TRUE(d->startDateLabel()->styleSheet().contains("rgb(255, 255, 255)"));
        d->startIdField()->setText("1"); // typing switches to ids
        EXPECT_FALSE(d->dateMode());
        EXPECT_TRUE(d->startDateLabel()->styleSheet().contains("0.55"));
        d->dateBox()->click();
        EXPECT_TRUE(d->dateMode());
        EXPECT_TRUE(d->startDateLabel()->styleSheet().contains("rgb(255, 255, 255)"));
        EXPECT_TRUE(d->endDateLabel()->styleSheet().contains("0.55"));
        pick(d->endCalendar(), QDate(2024, 1, 3));
        EXPECT_TRUE(d->deleteButton()->isEnabled());
        d->auditCombo()->setCurrentIndex(1);
    }, 0); // the confirmation is cancelled
    spin(30);
    EXPECT_EQ(count("/delete_audit_history"), 0);
    // Reopened: the dates and ids of the last opening are still there.
    run([](dialogAuditHistoryClear* d) {
        EXPECT_EQ(d->startIdField()->text(), "1");
        EXPECT_TRUE(d->deleteButton()->isEnabled());
        EXPECT_EQ(d->auditCombo()->count(), 3);
        EXPECT_EQ(d->auditCombo()->itemText(0), "ALL AUDITS");
        EXPECT_EQ(d->auditCombo()->currentIndex(), 0);
    }, 0);
}
