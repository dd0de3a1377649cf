/*
 * Checks how a task request is written as JSON: which keys appear for which kind of task, which
 * JSON types the values get, and how the text is laid out. The requests are turned into text by
 * taskRequestToJson and mostly read back through parse, so the checks do not depend on the layout;
 * the last test alone looks at the lines themselves. The key tables are the reference: a new key
 * in the writer has to be added to them as well.
 */
#include "server/TaskRequest.h"
#include "tests/support/ParamNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The sixteen keys written for every request, whatever its type. The order here does not matter,
// as the test sorts.
const QStringList kAlways = {"key", "operation_type", "model_type", "model_name", "model_arch", "imageset_key",
                             "roi_group_key", "epoch", "res_x", "res_y", "stratified_splitting", "lr",
                             "momentum", "weight_decay", "model_key", "state_colors"};

// One pair of model type and operation type, with the keys expected beyond kAlways.
struct KeyCase
{
    const char* modelType;
    const char* operationType;
    QStringList extra;
};

// GoogleTest finds this function through the namespace of KeyCase, so it has to stay beside it. A
// failing case is then shown as "genai/train" instead of raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.modelType << "/" << c.operationType;
}

const QStringList kGenaiTrain = {"defect_name_list", "defect_description", "genai_token_count", "genai_preprocessing"};
const QStringList kGenaiPred = {"defect_name_list", "defect_description", "output_dataset_name",
                                "output_image_count", "num_defects_per_img", "genai_preserve_color",
                                "genai_use_scale", "genai_defect_scale", "genai_cdf_matching_alpha"};

// Types are compared with their case: "Classification" and "Pipeline" get no extra keys. For genai
// the two defect keys depend on the model type alone, so "retrain" and the unknown "Pred" still
// have them, while the longer sets need exactly "train" or "pred".
const KeyCase kKeyCases[] = {
    {"detection", "train", {"tile_use"}},
    {"anomaly_detection", "train", {"tile_use"}},
    {"semseg", "train", {"tile_use", "best_model_use"}},
    {"classification", "retrain", {"best_model_use"}},
    {"Classification", "train", {}},
    {"", "", {}},
    {"genai", "train", kGenaiTrain},
    {"genai", "pred", kGenaiPred},
    {"genai", "retrain", {"defect_name_list", "defect_description"}},
    {"genai", "Pred", {"defect_name_list", "defect_description"}},
    {"pipeline", "pred", {"pipeline"}},
    {"Pipeline", "pred", {}},
};

class TaskRequestKeys : public ::testing::TestWithParam<KeyCase>
{
};

// Text that does not parse is recorded as a failure and gives an empty object, so the caller's
// checks go on without crashing.
QJsonObject parse(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return doc.object();
}

} // namespace

TEST_P(TaskRequestKeys, WritesTheCommonKeysAndThoseOfItsType)
{
    const KeyCase& c = GetParam();
    Http::DtoTaskRequest r;
    r.model_type = c.modelType;
    r.operation_type = c.operationType;
    // Pipeline and defect names are filled in for every case. Where their keys are missing, it is
    // the type that left them out and not an empty value.
    r.pipeline = QJsonObject{{"nodes", QJsonArray{1}}};
    r.defect_name_list = {"scratch"};
    QStringList expected = kAlways + c.extra;
    expected.sort();
    QStringList actual = parse(Http::taskRequestToJson(r)).keys();
    // Both lists are sorted, as QJsonObject returns its keys in ascending order. Equality thus
    // rules out missing keys as well as extra ones.
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskRequestKeys, ::testing::ValuesIn(kKeyCases),
                         (NameByMembers<&KeyCase::modelType, &KeyCase::operationType>()));

TEST(TaskRequest, DefaultRequestHasSixteenMembersOfEmptyZeroAndFalse)
{
    const QByteArray text = Http::taskRequestToJson(Http::DtoTaskRequest{});
    const QJsonObject o = parse(text);
    EXPECT_EQ(o.size(), 16);
    // A missing key would give an undefined value, which differs from an empty string, so this
    // also proves that the keys are present.
    for (const char* k : {"key", "operation_type", "model_type", "model_name", "model_arch", "imageset_key",
                             "roi_group_key", "model_key", "state_colors"})
        EXPECT_EQ(o.value(k), QJsonValue(QString())) << k;
    for (const char* k : {"epoch", "res_x", "res_y", "lr", "momentum", "weight_decay"})
        EXPECT_EQ(o.value(k), QJsonValue(0)) << k;
    EXPECT_EQ(o.value("stratified_splitting"), QJsonValue(false));
}

TEST(TaskRequest, ValuesAndTheirJsonTypes)
{
    Http::DtoTaskRequest r;
    r.key = "7d3c2b1a-0000-4000-8000-000000000001";
    r.operation_type = "pred";
    r.model_type = "genai";
    // Quotes must be escaped and the accented letter must survive as UTF-8 to come back unchanged.
    r.model_name = "Défaut \"quoted\"";
    r.model_arch = "stable-diffusion";
    r.state_colors = "Defect;#ff0000";
    r.epoch = 50;
    r.res_x = 640;
    r.res_y = 480;
    r.lr = 0.001;
    r.momentum = 0.9;
    r.weight_decay = 5e-4;
    r.stratified_splitting = true;
    r.defect_name_list = {"scratch", "dent"};
    r.output_dataset_name = "synthetic";
    r.output_image_count = 20;
    r.num_defects_per_img = 3;
    r.genai_preserve_color = true;
    r.genai_use_scale = true;
    r.genai_defect_scale = 2;
    r.genai_cdf_matching_alpha = 0.25;
    r.genai_token_count = 99; // a train-only key: not written
    const QJsonObject o = parse(Http::taskRequestToJson(r));
    EXPECT_EQ(o.value("model_name").toString(), QString::fromUtf8("Défaut \"quoted\""));
    // Comparing QJsonValue objects checks the type too: the string "50" would not pass.
    EXPECT_EQ(o.value("epoch"), QJsonValue(50));
    EXPECT_DOUBLE_EQ(o.value("lr").toDouble(), 0.001);
    EXPECT_DOUBLE_EQ(o.value("weight_decay").toDouble(), 5e-4);
    EXPECT_EQ(o.value("stratified_splitting"), QJsonValue(true));
    EXPECT_EQ(o.value("defect_name_list"), QJsonValue(QJsonArray{"scratch", "dent"}));
    EXPECT_EQ(o.value("output_image_count"), QJsonValue(20));
    EXPECT_EQ(o.value("genai_use_scale"), QJsonValue(true));
    EXPECT_DOUBLE_EQ(o.value("genai_cdf_matching_alpha").toDouble(), 0.25);
    EXPECT_FALSE(o.contains("genai_token_count"));
}

TEST(TaskRequest, EmptyDefectListIsAnEmptyArrayAndPipelineIsCopiedUnchanged)
{
    Http::DtoTaskRequest genai;
    genai.model_type = "genai";
    // With no defects the key is still written. Were it left out, the value would be undefined and
    // not equal to an empty array.
    EXPECT_EQ(parse(Http::taskRequestToJson(genai)).value("defect_name_list"), QJsonValue(QJsonArray()));

    Http::DtoTaskRequest pipe;
    pipe.model_type = "pipeline";
    pipe.pipeline = QJsonObject{{"nodes", QJsonArray{QJsonObject{{"id", 1}}}}, {"name", "p"}};
    EXPECT_EQ(parse(Http::taskRequestToJson(pipe)).value("pipeline").toObject(), pipe.pipeline);
}

TEST(TaskRequest, IndentedByFourBlanksWithKeysInAscendingOrder)
{
    Http::DtoTaskRequest r;
    r.model_type = "semseg";
    r.epoch = 3;
    const QByteArray text = Http::taskRequestToJson(r);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.first(), "{");
    // First of the semseg keys in ascending order, hence directly after the brace.
    EXPECT_EQ(lines.at(1), "    \"best_model_use\": false,");
    QByteArrayList keys;
    // Collects the top-level keys. Deeper lines are indented further and do not match. The name
    // starts at index 5, after four blanks and a quote: in the line for "epoch" the closing quote
    // is at 10, so 10 - 5 = 5 characters are taken.
    for (const QByteArray& line : lines)
        if (line.startsWith("    \""))
            keys.append(line.mid(5, line.indexOf('"', 5) - 5));
    QByteArrayList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // The sixteen common keys plus tile_use and best_model_use for semseg.
    EXPECT_EQ(keys.size(), 18);
    EXPECT_TRUE(text.contains("\n    \"epoch\": 3,\n"));
}
