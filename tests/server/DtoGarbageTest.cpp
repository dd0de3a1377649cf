// Garbage in never crashes a reader: every reader gets truncated, mistyped,
// deeply nested and very large inputs.
#include "tests/support/ThreadCpuTime.h"
#include "tests/server/DtoAllReaders.h"
#include "tests/server/DtoTestUtil.h"
#include "tests/support/ParamNames.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Feeds cut, odd, deeply nested and very large JSON to the readers, mostly through
// DtoInput::readAll, where getting to the next line is the main check; a few results are then
// compared. Standard output is captured around these calls because some readers print parse errors
// there. GoogleTest allows one capture at a time, so each must be fetched before the next starts.
const char* kSample = R"J({"key":"k","name":"n","id":1,"rois":[{"key":"r","geoms":[{"wkt":"POINT(1 2)"}],
  "states":[{"color":""}]}],"state_names":["a","a"],"percentage":3,"eval_data":[{"prediction_softmax":"{\"a\":1}"}],
  "final_metric":0.5,"inspection_points":[{"pipelines":[{"branches":[{"name":"b","OK_result":[{"state":"s"}]}]}]}],
  "classes":[{"p":{"b":["s"]}}],"images":[{"rois":{"v":[{"roi":"r"}]}}],"result":"success",
  "content":{"running":true},"defects":[{"view_id":1},2],"history":[{"index":1}],"thumbnail":"AAAA",
  "uploaded":["x",1],"all_audits":[1,"a"],"current_audit":null,"code":"c"})J";

TEST(DtoGarbage, EveryPrefixOfAReplyReadsWithoutCrashing)
{
    const QByteArray full = kSample;
    testing::internal::CaptureStdout();
    // The bound is inclusive, so both the empty text and the whole reply are read. A shorter
    // prefix doesn't parse, which leaves the value readers with a null value; only the full text
    // gives them the object and its members.
    for (int n = 0; n <= full.size(); ++n)
        DtoInput::readAll(full.left(n));
    // The second pass puts two copies in an array, so that cuts also fall inside and between list
    // elements. Steps of 7 keep the longer text affordable.
    const QByteArray wrapped = "[" + full + "," + full + "]";
    for (int n = 0; n <= wrapped.size(); n += 7)
        DtoInput::readAll(wrapped.left(n));
    const std::string out = testing::internal::GetCapturedStdout();
    // Truncated texts are reported by the two readers that ask for the error.
    EXPECT_NE(out.find("Iteration: "), std::string::npos);
    EXPECT_NE(out.find("DatasetEvaluationResult: "), std::string::npos);
    // The whole text reads.
    EXPECT_EQ(Http::ParseUser(full).key, "k");
}

class DtoOddTopLevel : public testing::TestWithParam<const char*>
{
};

TEST_P(DtoOddTopLevel, GivesInitialRecords)
{
    testing::internal::CaptureStdout();
    DtoInput::readAll(GetParam());
    testing::internal::GetCapturedStdout();
    // The QByteArray conversion picks the text reader.
    EXPECT_EQ(Http::ParseUser(QByteArray(GetParam())).key, "");
    EXPECT_EQ(Http::ParseIteration(QByteArray(GetParam())).train_key, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DtoOddTopLevel,
                         testing::Values("42", "-1e999", "\"text\"", "null", "true", "", " ", "\xff\xfe\x00",
                                         "{\"name\":\"\\ud800\"}", "{\"key\":1}{\"key\":2}", "[[[[", "}}}}",
                                         "{\"a\":[1,2,,3]}", "\x00{\"key\":\"k\"}"),
                         NameByValue());

TEST(DtoGarbage, DeepNestingIsRefusedOrReadSafely)
{
    // Deeper than the JSON parser accepts: a parse error, not a stack overflow.
    const QByteArray tooDeep = QByteArray(200000, '[') + QByteArray(200000, ']');
    testing::internal::CaptureStdout();
    DtoInput::readAll(tooDeep);
    // The same depth built from objects, so that both kinds of nesting are tried.
    const QByteArray objects = QByteArray().append(QByteArray("{\"rois\":").repeated(200000)) + "1" +
                               QByteArray(200000, '}');
    DtoInput::readAll(objects);
    // The deepest nesting the parser accepts reads like any other document.
    const int depth = 500; // an object and an array per step: 1000 levels
    QByteArray ok;
    for (int i = 0; i < depth; ++i)
        ok += "{\"rois\":[";
    for (int i = 0; i < depth; ++i)
        ok += "]}";
    DtoInput::readAll(ok);
    testing::internal::GetCapturedStdout();
    const auto groups = Http::ParseRoiGroupList(QJsonDocument::fromJson(ok).object());
    // One group alone would prove little, since a null value also gives one empty group. The
    // single ROI inside it shows that the document did parse.
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].rois.size(), 1u);
    EXPECT_EQ(groups[0].rois[0].key, "");
}

TEST(DtoGarbage, FiftyMegabyteArray)
{
    // About 50 MB: 54 000 objects of about 1 KB each.
    const QByteArray filler(960, 'x');
    // Each element is 992 bytes with its comma, so 54000 of them make about 53.6 MB, above the 50
    // MB asserted below.
    const QByteArray element = "{\"key\":\"" + filler + "\",\"name\":\"n\",\"rois\":[]},";
    QByteArray big = "[";
    big.reserve(element.size() * 50000 + 16);
    for (int i = 0; i < 54000; ++i)
        big += element;
    // Drops the comma after the last element, which would make the whole array a parse error.
    big.chop(1);
    big += "]";
    ASSERT_GE(big.size(), 50 * 1000 * 1000);

    QElapsedTimer timer;
    timer.start();
    testing::internal::CaptureStdout();
    // Text readers see a top-level array: empty object.
    EXPECT_EQ(Http::ParseIteration(big).train_key, "");
    EXPECT_EQ(Http::ParseRoiGroup(big).key, "");
    // A top-level array is valid JSON, so ParseIteration has no parse error to report, unlike with
    // the cut texts above.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const QJsonValue v = QJsonDocument::fromJson(big).array();
    ASSERT_TRUE(v.isArray());
    const auto users = Http::ParseUserList(v);
    // This also guards the parse: array() of a failed document is an empty array and would pass
    // the isArray check.
    ASSERT_EQ(users.size(), 54000u);
    EXPECT_EQ(users.back().key.size(), 960u);
    EXPECT_EQ(Http::ParseCustomNodeList(v).size(), 54000);
    EXPECT_EQ(Http::ParseDefectGenAIList(v).size(), 54000u);
    EXPECT_EQ(Http::ParsePipelineNames(v).size(), 54000u);
    EXPECT_EQ(Http::ParseTypeList(v).size(), 54000u);
    EXPECT_TRUE(Http::ParseStateColors(v).isEmpty());
    EXPECT_LT(timer.elapsed(), 120000 * kSanitizerTimeScale);

    // 50 MB of numbers: every element skipped or read as empty.
    QByteArray numbers = "[" + QByteArray("1234567.5,").repeated(5 * 1000 * 1000) + "1]";
    const QJsonValue n = QJsonDocument::fromJson(numbers).array();
    // The parsed value holds its own data, so the 50 MB of text can be released before the readers
    // run.
    numbers.clear();
    EXPECT_TRUE(Http::ParseCustomNodeList(n).isEmpty());
    EXPECT_TRUE(Http::ParseAuditPipelines(n).pipelines.empty());
    EXPECT_EQ(Http::ParseAuditResult(n).audit_id, 0);
    // The timer was not restarted, so this limit covers both halves of the test.
    EXPECT_LT(timer.elapsed(), 240000 * kSanitizerTimeScale);
}

} // namespace
