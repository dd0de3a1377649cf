/*
 * Checks how audit configurations are written as JSON, how branch results merge into one rule map,
 * when an audit counts as out of date, and how an audit list reply is read back. The JSON tests
 * build an audit with auditWith, pass it through audit::auditConfigJson and mostly parse the text
 * again, so they judge the written body and not the structs. The tests on AuditListReply send
 * requests through an HttpConnectionManager pointed at the fixture's runtime, so their results
 * arrive by signal and have to be waited for.
 */
#include "tests/support/ThreadCpuTime.h"
#include "audit/AuditConfig.h"
#include "audit/AuditServer.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "tests/audit/AuditTestSupport.h"

#include <QJsonArray>
#include <QLineEdit>

namespace {

// The branch operator is stored on every rule although it belongs to the branch as a whole. When
// the rules of one branch disagree, the last rule's value is written, as the mixed case in
// BranchObjects shows.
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

// One audit with one inspection point and one pipeline holding the entries.
Http::DtoAuditConfigs auditWith(const AuditBranchRules& branches)
{
    Http::DtoAuditConfigs a;
    a.name = "Line1";
    a.user_name = "tester";
    // Filled in so that a test can show it is left out of the written body. The view number and
    // the pipeline-level rule with the state "ignored" serve the same purpose.
    a.last_modified = "2024-01-01T00:00:00";
    a.acquisition_type = "file_monitor";
    AuditInspectionPoint point;
    point.name = "cam_top";
    point.view = 3;
    AuditPipelineConfig pipeline;
    pipeline.name = "inspect";
    pipeline.result = "Status_OK";
    pipeline.rules = {rule("ignored", "=", 5, "&", "&")};
    pipeline.branches = branches;
    point.pipelines.push_back(pipeline);
    a.inspection_points.push_back(point);
    return a;
}

// Writes the audit, parses the text again and steps down to the branches. Index 0 exists at both
// levels because auditWith adds exactly one inspection point and one pipeline.
QJsonArray writtenBranches(const AuditBranchRules& branches)
{
    const QJsonObject top = jsonObject(audit::auditConfigJson(auditWith(branches)));
    return top["inspection_points"].toArray()[0].toObject()["pipelines"].toArray()[0].toObject()["branches"].toArray();
}

// QJsonObject keeps its keys sorted, so expected strings must list them alphabetically and without
// spaces: combine_operator, criteria, name, result. A value that is not an object comes out as {}.
QString compact(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The UTF-8 bytes of ≥ and ≤, written as escapes so that they do not depend on the source
// encoding. The ASCII spelling ">=" is a different operator text and is not recognised as this
// sign.
const std::string kGe = "\xE2\x89\xA5";
const std::string kLe = "\xE2\x89\xA4";

} // namespace

// Compares byte for byte, so indentation, key order and line ends count as well as the values. A
// change to auditWith has to be matched in the data file.
TEST(AuditConfigJson, GoodAndRestEqualTheHandWrittenBody)
{
    AuditBranchRules branches;
    branches.insert("Good", {rule("Ok", "=", 1, "&", "|")});
    // A NULL branch needs both parts: the marked key and the placeholder as its rule. A marked key
    // with an ordinary rule is written as a normal branch with criteria.
    branches.insert(audit::nullBranchKey("Rest"), {audit::nullPlaceholderRule()});
    const QByteArray golden = readTestData("good_rest_audit.json");
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(audit::auditConfigJson(auditWith(branches)), golden);
}

// Pins how the key and the rule list together decide the written object. With the placeholder
// rule, one trailing marker is cut from the name and just name and result are written, so
// X_NULL_NULL becomes X_NULL. In the other cases the name stays whole and criteria are written;
// the result is Status_OK with rules, and Status_NULL with operator "&" when the list is empty.
TEST(AuditConfigJson, BranchObjects)
{
    struct Case
    {
        const char* what;
        QString key;
        std::vector<AuditRule> rules;
        QString written;
    } cases[] = {
        {"NULL branch", "Rest_NULL", {audit::nullPlaceholderRule()}, R"({"name":"Rest","result":"Status_NULL"})"},
        {"NULL mark on a branch whose name ends in the marker", "X_NULL_NULL", {audit::nullPlaceholderRule()},
         R"({"name":"X_NULL","result":"Status_NULL"})"},
        {"empty rule list", "Empty", {}, R"({"combine_operator":"&","criteria":[],"name":"Empty","result":"Status_NULL"})"},
        {"mixed branch operators: the last rule's", "Mixed",
         {rule("a", "=", 1, "|", "|"), rule("b", ">", 2, "&", "&")},
         R"({"combine_operator":"&","criteria":[{"combine_operator":"|","operator":"=","state":"a","value":1},)"
         R"({"combine_operator":"&","operator":">","state":"b","value":2}],"name":"Mixed","result":"Status_OK"})"},
        {"greater or equal and less or equal", "Signs",
         {rule("s", kGe, 3, "&", "|"), rule("t", kLe, 1000, "&", "|")},
         QString::fromUtf8(R"({"combine_operator":"|","criteria":[{"combine_operator":"&","operator":"≥","state":"s","value":3},)"
                           R"({"combine_operator":"&","operator":"≤","state":"t","value":1000}],"name":"Signs","result":"Status_OK"})")},
        {"marker text in the middle of a name keeps name and criteria", "A_NULL_B", {rule("Ok", "<", 4, "&", "&")},
         R"({"combine_operator":"&","criteria":[{"combine_operator":"&","operator":"<","state":"Ok","value":4}],)"
         R"("name":"A_NULL_B","result":"Status_OK"})"},
        {"name ending in the marker with criteria of its own", "Check_NULL", {rule("Ok", "=", 0, "|", "|")},
         R"({"combine_operator":"|","criteria":[{"combine_operator":"|","operator":"=","state":"Ok","value":0}],)"
         R"("name":"Check_NULL","result":"Status_OK"})"},
        {"marker in the middle without rules", "A_NULL_B", {},
         R"({"combine_operator":"&","criteria":[],"name":"A_NULL_B","result":"Status_NULL"})"},
    };
    for (const Case& c : cases) {
        AuditBranchRules branches;
        branches.insert(c.key, c.rules);
        const QJsonArray written = writtenBranches(branches);
        // Has to stop the test on failure, because the next line reads element 0.
        ASSERT_EQ(written.size(), 1) << c.what;
        EXPECT_EQ(compact(written[0]), c.written) << c.what;
    }
}

TEST(AuditConfigJson, KeysSortedAndValueIsANumberWhateverTheLocale)
{
    // German groups thousands with a dot, so a number formatted through the default locale would
    // come out as 1.000 and not 1000.
    QLocale::setDefault(QLocale(QLocale::German));
    AuditBranchRules branches;
    branches.insert("b", {rule("Ok", "=", 1000, "&", "&")});
    const QByteArray body = audit::auditConfigJson(auditWith(branches));
    // Put back before the checks, since the default locale is shared by the whole process and
    // would otherwise reach later tests.
    QLocale::setDefault(QLocale::c());
    // The line end can follow the number directly because "value" sorts last among the four keys
    // of a criterion, so no comma comes after it.
    EXPECT_TRUE(body.contains("\"value\": 1000\n")) << body.constData();
    EXPECT_FALSE(body.contains("last_modified"));
    EXPECT_FALSE(body.contains("\"view\""));
    EXPECT_FALSE(body.contains("ignored")); // the pipeline-level list is never written
    EXPECT_LT(body.indexOf("acquisition_type"), body.indexOf("inspection_points"));
    // Searches for the name together with its value, because the plain key "name" also occurs
    // inside the inspection points, ahead of the audit's own.
    EXPECT_LT(body.indexOf("inspection_points"), body.indexOf("\"name\": \"Line1\""));
}

// Adds one level at a time and expects an empty array below it. The isArray() checks tell a
// written empty array from a missing key, since toArray() returns an empty array for both.
TEST(AuditConfigJson, EmptyLevels)
{
    Http::DtoAuditConfigs a;
    a.name = "n";
    EXPECT_EQ(jsonObject(audit::auditConfigJson(a))["inspection_points"].toArray().size(), 0);
    a.inspection_points.push_back(AuditInspectionPoint{});
    EXPECT_TRUE(jsonObject(audit::auditConfigJson(a))["inspection_points"].toArray()[0].toObject()["pipelines"].isArray());
    a.inspection_points[0].pipelines.push_back(AuditPipelineConfig{});
    const QJsonObject p = jsonObject(audit::auditConfigJson(a))["inspection_points"].toArray()[0].toObject()["pipelines"]
                              .toArray()[0].toObject();
    EXPECT_TRUE(p["branches"].isArray());
    EXPECT_EQ(p["branches"].toArray().size(), 0);
}

TEST(AuditConfigJson, EndBranchNamedWithTheMarkerTextKeepsItsCriteria)
{
    // The name as the pipeline editor's End Branch node holds it.
    EndBranchModel node;
    node.setBranchName("scratch_NULL_left");
    const QString branch = node.outputText();
    ASSERT_EQ(branch, "scratch_NULL_left");
    AuditBranchRules branches;
    // The lambda runs at once and builds the argument. The branch name is passed separately
    // because a NULL result has no entries from which it could be read.
    audit::mergeBranchResult(branches, [&] {
        AuditPipelineConfig r;
        r.branches.insert(branch, {rule("Scratch", "<", 2, "&", "&")});
        return r;
    }(), branch);
    const QJsonArray written = writtenBranches(branches);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].toObject()["name"].toString(), branch);
    EXPECT_EQ(written[0].toObject()["criteria"].toArray().size(), 1);
    EXPECT_EQ(written[0].toObject()["result"].toString(), "Status_OK");
}

// Merging the same branch twice appends in call order, so A ends with x and then y. A NULL result
// instead replaces what its marked key held: the two old rules under B_NULL give way to one
// placeholder.
TEST(AuditConfigMerge, RulesAppendPerKeyAndNullReplaces)
{
    AuditBranchRules into;
    AuditPipelineConfig first;
    first.branches.insert("A", {rule("x", "=", 1, "&", "&")});
    AuditPipelineConfig second;
    second.branches.insert("A", {rule("y", "=", 2, "&", "&")});
    audit::mergeBranchResult(into, first, "A");
    audit::mergeBranchResult(into, second, "A");
    ASSERT_EQ(into.value("A").size(), 2u);
    EXPECT_EQ(into.value("A")[1].state, "y");

    AuditPipelineConfig nullResult; // no entries: the branch is NULL
    into.insert("B_NULL", {rule("old", "=", 9, "&", "&"), rule("older", "=", 9, "&", "&")});
    audit::mergeBranchResult(into, nullResult, "B");
    ASSERT_EQ(into.value("B_NULL").size(), 1u);
    EXPECT_TRUE(audit::isNullPlaceholderRule(into.value("B_NULL")[0]));
}

// The count is of branches, not of the rules inside them: every branch here has an empty list, yet
// 2 points with 2 pipelines of 3 branches must give 12. A count of zero means out of date, at
// whichever level the audit is empty.
TEST(AuditConfigOutOfDate, RuleCounts)
{
    struct Case
    {
        const char* what;
        int points, pipelinesEach, branchesEach;
        bool outOfDate;
    } cases[] = {
        {"no inspection points", 0, 0, 0, true},
        {"points without pipelines", 2, 0, 0, true},
        {"pipelines without branches", 2, 3, 0, true},
        {"one branch", 1, 1, 1, false},
        {"several", 2, 2, 3, false},
    };
    for (const Case& c : cases) {
        Http::DtoAuditConfigs a;
        for (int i = 0; i < c.points; ++i) {
            AuditInspectionPoint point;
            for (int j = 0; j < c.pipelinesEach; ++j) {
                AuditPipelineConfig p;
                for (int k = 0; k < c.branchesEach; ++k)
                    p.branches.insert(QString::number(k), {});
                point.pipelines.push_back(p);
            }
            a.inspection_points.push_back(point);
        }
        EXPECT_EQ(audit::isAuditOutOfDate(a), c.outOfDate) << c.what;
        EXPECT_EQ(audit::auditRuleCount(a), c.points * c.pipelinesEach * c.branchesEach) << c.what;
    }
}

// The index is the position in the editor's operator box, so reordering the signs would make
// loaded rules show the wrong operator. Unknown text gives -1.
TEST(AuditConfigOperators, SignsInEditorOrder)
{
    EXPECT_EQ(audit::operatorIndex("="), 0);
    EXPECT_EQ(audit::operatorIndex(">"), 1);
    EXPECT_EQ(audit::operatorIndex("<"), 2);
    EXPECT_EQ(audit::operatorIndex(kGe), 3);
    EXPECT_EQ(audit::operatorIndex(kLe), 4);
    EXPECT_EQ(audit::operatorIndex(">="), -1);
    EXPECT_EQ(audit::operatorSigns().at(3).toUtf8(), QByteArray(kGe.c_str()));
}

class AuditListReply : public AuditFixture
{
};

// The reply lists zeta first, but the audits are expected in key order, so alpha is at index 0.
// Criteria arrive under "OK_result" and are written under "criteria", which makes this a check of
// both formats.
TEST_F(AuditListReply, ReadThroughTheClientAndWrittenAgain)
{
    runtime.setReply("/get_audits", content(R"({
      "zeta": {"acquisition_type":"camera","user_name":"z","last_modified":"2024-03-05T14:07:09",
               "inspection_points":[{"name":"cam_1","view":1,"pipelines":[{"name":"p","branches":[
                 {"name":"Good","result":"Status_OK","combine_operator":"|","OK_result":[
                   {"state":"Ok","operator":"=","value":1,"combine_operator":"&"},
                   {"state":"Ng","operator":"<","value":2,"combine_operator":"|"}]},
                 {"name":"Rest","result":"Status_NULL","combine_operator":"&","OK_result":[]}]}]}]},
      "alpha": {"acquisition_type":"file_monitor","user_name":"a","inspection_points":[]}})"));
    Http::HttpConnectionManager client;
    audit::pointAtAuditServer(client);
    // Attached before the request is sent, so that the completion signal cannot be missed.
    QSignalSpy got(&client, &Http::HttpConnectionManager::SignalGetAuditConfigsCompleted);
    client.SendRequest(Http::RequestType::GetAudits, QByteArray(), QByteArray(kTestToken));
    ASSERT_TRUE(got.wait(5000 * kSanitizerTimeScale));
    const auto audits = got.at(0).at(0).value<std::vector<Http::DtoAuditConfigs>>();
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0].name, "alpha");
    EXPECT_TRUE(audit::isAuditOutOfDate(audits[0]));
    const Http::DtoAuditConfigs& zeta = audits[1];
    EXPECT_EQ(zeta.name, "zeta");
    EXPECT_FALSE(audit::isAuditOutOfDate(zeta));
    const AuditPipelineConfig& p = zeta.inspection_points[0].pipelines[0];
    EXPECT_EQ(p.result, "Status_OK");
    ASSERT_EQ(p.branches.value("Good").size(), 2u);
    EXPECT_EQ(p.branches.value("Good")[1].combine_operator, "|");
    // The branch's own operator "|" is copied onto both of its rules, while each rule keeps its
    // own combine_operator.
    EXPECT_EQ(p.branches.value("Good")[0].branch_combine_operator, "|");
    EXPECT_EQ(p.branches.value("Good")[1].branch_combine_operator, "|");
    // contains() is needed because value() also returns an empty list for a key that is absent.
    ASSERT_TRUE(p.branches.contains("Rest"));
    EXPECT_TRUE(p.branches.value("Rest").empty());

    // Written again unchanged: the empty branch is written as not judged.
    const QJsonArray branches = jsonObject(audit::auditConfigJson(zeta))["inspection_points"].toArray()[0].toObject()
                                    ["pipelines"].toArray()[0].toObject()["branches"].toArray();
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(compact(branches[1]), R"({"combine_operator":"&","criteria":[],"name":"Rest","result":"Status_NULL"})");
    EXPECT_EQ(branches[0].toObject()["criteria"].toArray().size(), 2);
}

// Both an unreadable body with status 200 and a readable error with status 500 must end in the
// error signal. The text shown may be neither empty nor the bare "Empty Error Field".
TEST_F(AuditListReply, GarbageGivesAMessage)
{
    struct Case
    {
        const char* what;
        QByteArray body;
        int status;
    } cases[] = {
        {"not JSON", "<html>busy</html>", 200},
        {"an error status", R"({"error":"audit store locked"})", 500},
    };
    for (const Case& c : cases) {
        runtime.setReply("/get_audits", c.body, c.status);
        Http::HttpConnectionManager client;
        audit::pointAtAuditServer(client);
        QSignalSpy failed(&client, &Http::HttpConnectionManager::SignalErrorOccured);
        client.SendRequest(Http::RequestType::GetAudits);
        ASSERT_TRUE(failed.wait(5000 * kSanitizerTimeScale)) << c.what;
        const QString shown = audit::serverMessage(failed.at(0).at(0).value<std::string>());
        EXPECT_FALSE(shown.isEmpty()) << c.what;
        EXPECT_NE(shown, "Empty Error Field") << c.what;
    }
}
