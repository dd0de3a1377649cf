/*
 * Feeds small JSON documents to the readers for models, tasks, prediction ROIs, evaluations and
 * state colours, and compares the records they return. Some readers take raw text and parse it
 * themselves, others take a value already built by jsonValue. Many cases use input that is
 * missing, null, duplicated or of the wrong type, where the reader falls back to an initial or
 * empty value instead of failing. Two tests also watch what is written while reading, one through
 * a Qt message handler and one through captured stdout.
 */
#include "server/DtoModels.h"
#include "tests/server/DtoTestUtil.h"
#include "tests/support/ParamNames.h"

#include <QtGlobal>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Filled by collect while it is the installed handler. It lasts for the whole process, so the test
// clears it before use.
QStringList g_debug;
void collect(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_debug.append(msg);
}

TEST(DtoModel, NullOrMissingGiveInitialValues)
{
    // The second object has only a key, so its val_loss shows the value for absent input; the null
    // val_loss of the first must read the same.
    const auto models = Http::ParseModelList(jsonValue(
        R"([{"key":"m","name":"net","model_type":"det","model_arch":"yolo","train_loss":0.1,"val_loss":null,"date":null},
            {"key":"m2"}])"));
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].model_arch, "yolo");
    EXPECT_DOUBLE_EQ(models[0].train_loss, 0.1);
    EXPECT_DOUBLE_EQ(models[0].val_loss, 0.0);
    EXPECT_EQ(models[0].date, "");
    EXPECT_DOUBLE_EQ(models[1].val_loss, 0.0);
}

TEST(DtoModelWithParams, DuplicateStateNamesKeepFirstAndLogOnce)
{
    g_debug.clear();
    const QtMessageHandler old = qInstallMessageHandler(collect);
    const auto m = Http::ParseModelWithParams(
        R"({"name":"net-7","state_names":["OK","NG","OK"],"epoch":30,"res_x":640,"res_y":480,"tile_use":true,
            "is_retrainable":true,"task_key":"t"})");
    // Put the old handler back before the assertions: a failing ASSERT returns at once and would
    // leave collect installed for later tests.
    qInstallMessageHandler(old);
    ASSERT_EQ(m.state_names.size(), 2u);
    EXPECT_EQ(m.state_names[0], "OK");
    EXPECT_EQ(m.state_names[1], "NG");
    ASSERT_EQ(g_debug.size(), 1);
    EXPECT_TRUE(g_debug[0].startsWith("!!!!!Duplicate states ")) << g_debug[0].toStdString();
    EXPECT_TRUE(g_debug[0].contains("net-7"));
    EXPECT_EQ(m.epoch, 30);
    EXPECT_EQ(m.res_x, 640);
    EXPECT_EQ(m.res_y, 480);
    EXPECT_TRUE(m.tile_use);
    EXPECT_TRUE(m.is_retrainable);
    EXPECT_EQ(m.task_key, "t");
}

TEST(DtoModelWithParams, StateNamesRules)
{
    EXPECT_TRUE(Http::ParseModelWithParams(R"({"state_names":"OK"})").state_names.empty());
    EXPECT_TRUE(Http::ParseModelWithParams(R"({"state_names":{"a":"OK"}})").state_names.empty());
    // Non-strings read as empty text, which then counts as a name like any other.
    const auto m = Http::ParseModelWithParams(R"({"state_names":[1,"ok","Ok",null]})");
    // Four entries give three names: 1 reads as empty text, null reads as empty text again and is
    // dropped as a duplicate, while ok and Ok differ by case and both stay.
    ASSERT_EQ(m.state_names.size(), 3u);
    EXPECT_EQ(m.state_names[0], "");
    EXPECT_EQ(m.state_names[1], "ok");
    EXPECT_EQ(m.state_names[2], "Ok");
}

// json is pasted in as the raw value of the member, so quotes inside it make a JSON string; empty
// text stands for an object without the member.
struct PercentageCase
{
    const char* json;
    int expected;
};

void PrintTo(const PercentageCase& c, std::ostream* os)
{
    *os << (*c.json ? c.json : "(missing)");
}

class DtoPercentage : public testing::TestWithParam<PercentageCase>
{
};

TEST_P(DtoPercentage, AbsentIsMinusOne)
{
    const auto tasks = Http::ParsePendingTaskList(
        jsonValue((std::string("[") + objectWith("percentage", GetParam().json).constData() + "]").c_str()));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].percentage, GetParam().expected);
}

// Only an absent member gives -1. A null or quoted value is present but not a number and gives 0,
// and 99.5 loses its fraction to give 99.
INSTANTIATE_TEST_SUITE_P(Cases, DtoPercentage,
                         testing::Values(PercentageCase{"", -1}, PercentageCase{"40", 40}, PercentageCase{"0", 0},
                                         PercentageCase{"null", 0}, PercentageCase{"\"40\"", 0},
                                         PercentageCase{"99.5", 99}),
                         NameByMembers<&PercentageCase::json>());

TEST(DtoPendingTask, ReadsEveryMember)
{
    const auto t = Http::ParsePendingTask(
        R"({"id":3,"key":"k","type":"train","user_key":"u","model_type":"cls","model_arch":"resnet",
            "source_model_key":"s","imageset_key":"i","roi_group_key":"g","epoch":5,"res_x":224,"res_y":224,
            "percentage":10,"status":"RUNNING","start_date":"d"})");
    EXPECT_EQ(t.id, 3);
    EXPECT_EQ(t.type, "train");
    EXPECT_EQ(t.source_model_key, "s");
    EXPECT_EQ(t.roi_group_key, "g");
    EXPECT_EQ(t.res_y, 224);
    EXPECT_EQ(t.status, "RUNNING");
    EXPECT_EQ(t.start_date, "d");
}

TEST(DtoPredictionRoi, ReadsEveryMember)
{
    // The J delimiter is needed because the WKT text has a closing bracket followed by a quote,
    // which would end a plain raw string.
    const auto list = Http::ParsePredictionRoiList(jsonValue(
        R"J([{"id":1,"key":"k","task_key":"t","user_key":"u","wkt":"POINT(1 1)","image_key":"i","class_name":"NG",
             "class_color":"#fff","detection_info":"0.9"}])J"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[0].wkt, "POINT(1 1)");
    EXPECT_EQ(list[0].class_color, "#fff");
    EXPECT_EQ(list[0].detection_info, "0.9");
}

TEST(DtoEvaluation, FinalMetricComesFromTheReply)
{
    const auto list = Http::ParseDatasetEvaluationWithFinalMetric(jsonValue(
        R"({"final_metric":0.87,"eval_data":[{"key":"a","loss":0.1,"iou":0.2,"acc":0.3,"map50":0.4,
            "final_metric":0.1},{"key":"b"}]})"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key, "a");
    // The 0.87 at the top of the reply goes to both entries and replaces the 0.1 that entry a
    // carries itself.
    EXPECT_DOUBLE_EQ(list[0].final_metric, 0.87);
    EXPECT_DOUBLE_EQ(list[1].final_metric, 0.87);
    EXPECT_DOUBLE_EQ(list[0].map50, 0.4);

    const auto asText = Http::ParseDatasetEvaluationWithFinalMetric(
        jsonValue(R"({"final_metric":"0.87","eval_data":[{"key":"a"}]})"));
    ASSERT_EQ(asText.size(), 1u);
    EXPECT_DOUBLE_EQ(asText[0].final_metric, 0.0);

    EXPECT_TRUE(Http::ParseDatasetEvaluationWithFinalMetric(jsonValue(R"([{"key":"a"}])")).empty());
    EXPECT_TRUE(Http::ParseDatasetEvaluationWithFinalMetric(jsonValue(R"({"eval_data":{}})")).empty());
}

TEST(DtoEvaluation, PlainListKeepsFinalMetricZero)
{
    // This reader has no reply-level metric to hand out, and it ignores the 0.9 in the entry.
    const auto list = Http::ParseDatasetEvaluationResultList(jsonValue(R"([{"key":"a","final_metric":0.9}])"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list[0].final_metric, 0.0);
}

TEST(DtoEvaluation, SoftmaxIsAStringHoldingAnObject)
{
    // In a raw string the backslashes reach the JSON parser, so the member's value is text that
    // must be parsed a second time to get the two classes.
    const auto fromString = Http::ParseDatasetEvaluationResult(
        R"({"prediction_softmax":"{\"OK\":0.9,\"NG\":0.1}","image_name":"a.png"})");
    EXPECT_EQ(fromString.image_name, "a.png");
    ASSERT_EQ(fromString.prediction_softmax.size(), 2);
    EXPECT_DOUBLE_EQ(fromString.prediction_softmax.value("OK").toDouble(), 0.9);

    EXPECT_TRUE(Http::ParseDatasetEvaluationResult(R"({"prediction_softmax":{"OK":0.9}})").prediction_softmax.isEmpty());
    EXPECT_TRUE(Http::ParseDatasetEvaluationResult(R"({"prediction_softmax":"[1,2]"})").prediction_softmax.isEmpty());
    EXPECT_TRUE(Http::ParseDatasetEvaluationResult(R"({"prediction_softmax":"{bad"})").prediction_softmax.isEmpty());
    EXPECT_TRUE(Http::ParseDatasetEvaluationResult(R"({})").prediction_softmax.isEmpty());
}

TEST(DtoEvaluation, TextThatIsNotJsonWritesOneLine)
{
    testing::internal::CaptureStdout();
    const auto r = Http::ParseDatasetEvaluationResult("{\"key\":");
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("DatasetEvaluationResult: ", 0), 0u) << out;
    EXPECT_EQ(r.key, "");
}

TEST(DtoStateColors, KeepsStringMembersOnly)
{
    const auto map = Http::ParseStateColors(jsonValue(R"({"OK":"#00FF00","NG":5,"X":null})"));
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.value("OK"), "#00FF00");
    EXPECT_TRUE(Http::ParseStateColors(jsonValue(R"(["#fff"])")).isEmpty());
    EXPECT_TRUE(Http::ParseStateColors(jsonValue("null")).isEmpty());
}

} // namespace
