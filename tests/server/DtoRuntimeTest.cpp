/*
 * Checks the readers for audit configurations, audit state, the disk guard, pipeline import and
 * the audit image and result lists. Each test turns JSON text into a value with jsonValue, passes
 * it to a reader and inspects the record that comes back. The readers do not treat bad list
 * elements alike: some drop them, others keep an empty entry in their place, and the expected
 * sizes pin down which one does what. Where a JSON object is flattened into a list, the order is
 * that of the keys, not of the text.
 */
#include "server/DtoRuntime.h"
#include "tests/server/DtoTestUtil.h"
#include "tests/support/ParamNames.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

TEST(DtoAuditConfigs, AuditsInAscendingKeyOrder)
{
    // zeta comes first in the text but second in the result, because the records follow key order.
    // The key itself becomes the name.
    const auto audits = Http::ParseAuditConfigs(jsonValue(
        R"({"zeta":{"user_name":"z","acquisition_type":"camera"},"alpha":{"user_name":"a","last_modified":"m"}})"));
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0].name, "alpha");
    EXPECT_EQ(audits[0].user_name, "a");
    EXPECT_EQ(audits[0].last_modified, "m");
    EXPECT_EQ(audits[1].name, "zeta");
    EXPECT_EQ(audits[1].acquisition_type, "camera");
    EXPECT_TRUE(Http::ParseAuditConfigs(jsonValue("[{}]")).empty());
}

// The two branches have different combine_operator values, and their rules have operators of their
// own, so a mix-up of the two levels would show. The string in inspection_points tests an element
// that is not an object.
const char* kAudit = R"({
  "acquisition_type":"file_monitor","user_name":"u","last_modified":"2024-05-01",
  "inspection_points":[{"name":"top","view":2,"pipelines":[{"name":"p1","branches":[
     {"name":"b1","result":"Status_OK","combine_operator":"&","OK_result":[
        {"state":"OK","operator":">","value":3,"combine_operator":"|"},
        {"state":"NG","operator":"=","value":0,"combine_operator":""}]},
     {"name":"b2","result":"Status_NULL","combine_operator":"|","OK_result":[
        {"state":"X","operator":"<","value":1,"combine_operator":"&"}]}]}]},
   "junk"]})";

TEST(DtoAuditConfigs, FirstBranchGivesResultAndRulesCarryTheirBranchOperator)
{
    const auto audit = Http::ParseAuditConfig("a1", jsonValue(kAudit));
    EXPECT_EQ(audit.name, "a1");
    EXPECT_EQ(audit.acquisition_type, "file_monitor");
    // The bare string still takes a place in the list, as a point with an empty name;
    // ParseAuditInspectionPoints drops such an element.
    ASSERT_EQ(audit.inspection_points.size(), 2u);
    EXPECT_EQ(audit.inspection_points[1].name, "");
    const auto& point = audit.inspection_points[0];
    EXPECT_EQ(point.name, "top");
    EXPECT_EQ(point.view, 2);
    ASSERT_EQ(point.pipelines.size(), 1u);
    const auto& p = point.pipelines[0];
    EXPECT_EQ(p.name, "p1");
    // The pipeline takes the result of its first branch; Status_NULL of b2 is not used.
    EXPECT_EQ(p.result, "Status_OK");
    // Rules are kept per branch in the map, and the flat list stays empty.
    EXPECT_TRUE(p.rules.empty());
    ASSERT_EQ(p.branches.size(), 2);
    const auto b1 = p.branches.value("b1");
    ASSERT_EQ(b1.size(), 2u);
    EXPECT_EQ(b1[0].state, "OK");
    EXPECT_EQ(b1[0].operator_, ">");
    EXPECT_EQ(b1[0].value, 3);
    EXPECT_EQ(b1[0].combine_operator, "|");
    // Each rule carries its branch's operator next to its own: the first rule of b1 has | itself
    // and & from the branch.
    EXPECT_EQ(b1[0].branch_combine_operator, "&");
    EXPECT_EQ(b1[1].branch_combine_operator, "&");
    const auto b2 = p.branches.value("b2");
    ASSERT_EQ(b2.size(), 1u);
    EXPECT_EQ(b2[0].operator_, "<");
    EXPECT_EQ(b2[0].branch_combine_operator, "|");
}

TEST(DtoAuditConfigs, LastBranchOfOneNameWins)
{
    const auto audit = Http::ParseAuditConfig("a", jsonValue(R"({"inspection_points":[{"pipelines":[{"branches":[
        {"name":"b","result":"R1","OK_result":[{"state":"first"}]},
        {"name":"b","result":"R2","OK_result":[{"state":"second"},{"state":"third"}]}]}]}]})"));
    const auto& p = audit.inspection_points.at(0).pipelines.at(0);
    // The two branches share one map key, so the second replaces the rules of the first instead of
    // adding to them, giving 2 rules and not 3. The result still comes from the first branch, so
    // it stays R1.
    EXPECT_EQ(p.result, "R1");
    ASSERT_EQ(p.branches.size(), 1);
    const auto rules = p.branches.value("b");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].state, "second");
}

TEST(DtoAuditLists, AcquisitionsAndPipelinesSkipNonStrings)
{
    // Here an element of the wrong kind vanishes and the indexes close up: camera moves from index
    // 2 to index 1.
    const auto acq = Http::ParseAuditAcquisitions(jsonValue(R"(["file_monitor", 3, "camera"])"));
    ASSERT_EQ(acq.acquisitions.size(), 2u);
    EXPECT_EQ(acq.acquisitions[0], "file_monitor");
    EXPECT_EQ(acq.acquisitions[1], "camera");
    const auto pipes = Http::ParseAuditPipelines(jsonValue(R"([null, "p1", {"name":"p2"}])"));
    ASSERT_EQ(pipes.pipelines.size(), 1u);
    EXPECT_EQ(pipes.pipelines[0], "p1");
    EXPECT_TRUE(Http::ParseAuditPipelines(jsonValue(R"({"p":"x"})")).pipelines.empty());
}

TEST(DtoAuditLists, TypesKeepNonStringsAsEmptyNames)
{
    const auto types = Http::ParseTypeList(jsonValue(R"(["classification", 4])"));
    // Unlike the acquisition and pipeline lists, this one keeps the 4 as an empty name, so
    // positions match the input.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].name, "classification");
    EXPECT_EQ(types[1].name, "");
}

TEST(DtoAuditPipelineStates, OnlyArrayKeysGetEntries)
{
    // out1 loses its 1 but keeps its texts. The empty array of out3 still makes an entry, while
    // the plain text of out2 makes none; only contains can tell these two apart, since value gives
    // an empty list for both.
    const auto s = Http::ParseAuditPipelineStates(jsonValue(R"({"out1":["OK",1,"NG"],"out2":"OK","out3":[]})"));
    ASSERT_EQ(s.outputs.size(), 2);
    EXPECT_EQ(s.outputs.value("out1"), (QStringList{"OK", "NG"}));
    EXPECT_TRUE(s.outputs.contains("out3"));
    EXPECT_TRUE(s.outputs.value("out3").isEmpty());
    EXPECT_FALSE(s.outputs.contains("out2"));
    EXPECT_TRUE(Http::ParseAuditPipelineStates(jsonValue(R"([["OK"]])")).outputs.isEmpty());
}

TEST(DtoAuditInspectionPoints, FirstOfOneNameWins)
{
    // Four elements give two points: the 5 is dropped, and the second top, with view 3, is ignored
    // in favour of the one with view 1.
    const auto points = Http::ParseAuditInspectionPoints(
        jsonValue(R"([{"name":"top","view":1}, 5, {"name":"side","view":2}, {"name":"top","view":3}])"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name, "top");
    EXPECT_EQ(points[0].view, 1);
    EXPECT_EQ(points[1].name, "side");
}

// One JSON value with the results of two readers that can differ for the same input. Empty json
// means that the member is absent.
struct CurrentAuditCase
{
    const char* json;
    std::string auditStatus; // request type 74
    std::string status;      // request type 67
};

void PrintTo(const CurrentAuditCase& c, std::ostream* os)
{
    *os << (*c.json ? c.json : "(missing)");
}

class DtoCurrentAudit : public testing::TestWithParam<CurrentAuditCase>
{
};

TEST_P(DtoCurrentAudit, NullDefaultOnlyForAuditStatus)
{
    const QByteArray doc = objectWith("current_audit", GetParam().json);
    EXPECT_EQ(Http::ParseAuditStatus(jsonValue(doc.constData())).current_audit, GetParam().auditStatus);
    EXPECT_EQ(Http::ParseStatus(jsonValue(doc.constData())).current_audit, GetParam().status);
}

// Absent and null give the text NULL in the first reader and empty text in the second. A number
// such as 7 is present but not text, so it gives empty text in both.
INSTANTIATE_TEST_SUITE_P(Cases, DtoCurrentAudit,
                         testing::Values(CurrentAuditCase{"", "NULL", ""}, CurrentAuditCase{"null", "NULL", ""},
                                         CurrentAuditCase{"\"a1\"", "a1", "a1"}, CurrentAuditCase{"7", "", ""},
                                         CurrentAuditCase{"\"\"", "", ""}),
                         NameByMembers<&CurrentAuditCase::json>());

TEST(DtoAuditStatus, ReadsAuditsAndStatus)
{
    const auto s = Http::ParseAuditStatus(jsonValue(R"({"all_audits":["a",2,"b"],"audit_status":"running"})"));
    // The 2 is kept as an empty name, so the list has three entries.
    ASSERT_EQ(s.all_audits.size(), 3u);
    EXPECT_EQ(s.all_audits[1], "");
    EXPECT_EQ(s.audit_status, "running");
    // A non-object value leaves the record as it starts.
    EXPECT_EQ(Http::ParseAuditStatus(jsonValue("[1]")).current_audit, "");
    // Text where an array is expected gives an empty list, not a list of one.
    const auto st = Http::ParseStatus(jsonValue(R"({"all_audits":"a"})"));
    EXPECT_TRUE(st.all_audits.empty());
}

TEST(DtoDiskGuard, OnlyLowerCaseSuccessIsRead)
{
    const char* content = R"({"running":true,"check_interval":60,"start_clean_percent":90,"stop_clean_percent":70,
        "with_ftp":true,"ftp_server":"10.0.0.2","ftp_user":"ftp","ftp_password":"secret"})";
    const QByteArray ok = QByteArray(R"({"result":"success","content":)") + content + "}";
    const auto s = Http::ParseDiskGuardStatus(jsonValue(ok.constData()));
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.check_interval, 60);
    EXPECT_EQ(s.start_clean_percent, 90);
    EXPECT_EQ(s.stop_clean_percent, 70);
    EXPECT_TRUE(s.with_ftp);
    EXPECT_EQ(s.ftp_server, "10.0.0.2");
    EXPECT_EQ(s.ftp_port, 0);
    EXPECT_EQ(s.ftp_user, "ftp");
    EXPECT_EQ(s.ftp_password, "secret");

    // The content is the same each time and only the result changes, so a default record proves
    // that the result decides. The comparison is exact: SUCCESS in capitals is refused.
    for (const char* result : {"\"SUCCESS\"", "\"succeed\"", "\"\"", "1", "null"}) {
        const QByteArray other = QByteArray(R"({"result":)") + result + R"(,"content":)" + content + "}";
        const auto r = Http::ParseDiskGuardStatus(jsonValue(other.constData()));
        EXPECT_FALSE(r.running) << result;
        EXPECT_EQ(r.check_interval, 0) << result;
        EXPECT_EQ(r.ftp_password, "") << result;
    }
    // Passing the settings without the wrapper reads nothing, even though running is true in them.
    EXPECT_FALSE(Http::ParseDiskGuardStatus(jsonValue(content)).running);
    EXPECT_EQ(Http::ParseDiskGuardStatus(jsonValue(R"({"result":"success","content":[1]})")).ftp_port, 0);
}

TEST(DtoPipelineImport, ErrorReplyCarriesItsMessage)
{
    const auto r = Http::ParsePipelineImportResult(jsonValue(R"({"result":"ERROR","error_message":"bad zip"})"));
    EXPECT_EQ(r.result, "ERROR");
    EXPECT_EQ(r.error_message, "bad zip");
}

TEST(DtoAuditManager, ModelsAndTasks)
{
    // The trailing 1 becomes a record with initial values, so the list is as long as its input.
    // Null members read as empty text or 0.
    const auto models = Http::ParseModelWithParamsAuditList(jsonValue(
        R"([{"model_key":"m","model_name":"n","epoch":3,"res_x":64,"res_y":32,"inference_speed":12,"date":null,
             "processed":5,"reviewed":null,"is_active":true,"review_accuracy":0.5,"val_iou":0.25}, 1])"));
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].model_key, "m");
    EXPECT_EQ(models[0].res_y, 32);
    EXPECT_EQ(models[0].inference_speed, 12);
    EXPECT_EQ(models[0].date, "");
    EXPECT_EQ(models[0].processed, 5);
    EXPECT_EQ(models[0].reviewed, 0);
    EXPECT_TRUE(models[0].is_active);
    EXPECT_DOUBLE_EQ(models[0].review_accuracy, 0.5);
    EXPECT_DOUBLE_EQ(models[0].val_iou, 0.25);
    EXPECT_EQ(models[1].model_key, "");

    const auto tasks = Http::ParseTaskAuditList(jsonValue(
        R"([{"task_key":"t","task_name":"n","active_model_name":"m","active_model_type":"det",
             "activated_date":null,"train_acc":0.9,"val_acc":0.8,"review_acc":null,"inference_speed":7,"reviewed":2}])"));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].active_model_type, "det");
    EXPECT_EQ(tasks[0].activated_date, "");
    EXPECT_DOUBLE_EQ(tasks[0].review_acc, 0.0);
    EXPECT_EQ(tasks[0].inference_speed, 7);
    EXPECT_EQ(tasks[0].reviewed, 2);
}

TEST(DtoAuditManager, RetrievedImagesKeepRoiEntriesInOrder)
{
    // The reader returns a pair, class names in first and images in second. Both keep bad elements
    // as empty entries: the 3 gives an empty name and the 7 an image without a key.
    const auto r = Http::ParseRetrievedImages(jsonValue(
        R"({"classes":["OK",3,"NG"],"images":[
            {"key":"k","name":"a.png","path":"/x/a.png","rois":{"top":[{"roi":"r1","pred_results":"OK"},
                                                                     {"roi":"r2","pred_results":"NG"}],
                                                             "none":[], "odd":"x"}},
            7]})"));
    ASSERT_EQ(r.first.size(), 3u);
    EXPECT_EQ(r.first[1], "");
    ASSERT_EQ(r.second.size(), 2u);
    const auto& img = r.second[0];
    EXPECT_EQ(img.key, "k");
    EXPECT_EQ(img.path, "/x/a.png");
    ASSERT_EQ(img.rois.count("top"), 1u);
    const auto& top = img.rois.at("top");
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].roi, "r1");
    EXPECT_EQ(top[1].pred_results, "NG");
    EXPECT_EQ(r.second[1].key, "");
}

TEST(DtoAuditManager, ExportedImagesClassRowsInKeyOrder)
{
    const auto r = Http::ParseExportedImages(jsonValue(
        R"({"classes":[{"pipeB":{"z":["s1"],"a":["s2",4]},"pipeA":{"b":[]}}, 3],
            "images":[{"key":"k","rois":{"v":[{"pipeline_name":"p","branch_name":"b","pred_results":"OK","roi":"r"}]}}]})"));
    // A row is the pipeline, the branch and then the listed texts, with one row per branch. pipeA
    // and a sort before pipeB and z although they come later in the text. The empty list of b
    // still gives a row of two, the 4 becomes empty text, and the bare 3 adds no row.
    ASSERT_EQ(r.first.size(), 3u);
    EXPECT_EQ(r.first[0], (std::vector<std::string>{"pipeA", "b"}));
    EXPECT_EQ(r.first[1], (std::vector<std::string>{"pipeB", "a", "s2", ""}));
    EXPECT_EQ(r.first[2], (std::vector<std::string>{"pipeB", "z", "s1"}));
    ASSERT_EQ(r.second.size(), 1u);
    const auto& v = r.second[0].rois.at("v");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].pipeline_name, "p");
    EXPECT_EQ(v[0].branch_name, "b");
    EXPECT_EQ(v[0].pred_results, "OK");
    EXPECT_EQ(v[0].roi, "r");
}

TEST(DtoAuditResult, SkipsNonObjectDefects)
{
    const auto r = Http::ParseAuditResult(jsonValue(
        R"({"audit_id":9,"audit_name":"A","audit_result":"NG","image_dir":"/img","serial_number":"SN1",
            "supervisor_action":"none","timestamp":"t",
            "defects":[{"confidence":0.75,"expected_status":"OK","name":"scratch","predicted_status":"NG",
                        "roi":"r","view_id":2}, "text"]})"));
    EXPECT_EQ(r.audit_id, 9);
    EXPECT_EQ(r.audit_name, "A");
    EXPECT_EQ(r.serial_number, "SN1");
    ASSERT_EQ(r.defects.size(), 1);
    EXPECT_DOUBLE_EQ(r.defects[0].confidence, 0.75);
    EXPECT_EQ(r.defects[0].predicted_status, "NG");
    EXPECT_EQ(r.defects[0].view_id, 2);

    // An array is not searched for a fitting object, so the 9 inside it is never read and the
    // record keeps its initial values.
    const auto fromArray = Http::ParseAuditResult(jsonValue(R"([{"audit_id":9}])"));
    EXPECT_EQ(fromArray.audit_id, 0);
    EXPECT_TRUE(fromArray.defects.isEmpty());
}

} // namespace
