/*
 * Checks how pipeline results, pipeline names, generated code, custom nodes and defect records are
 * read from JSON. The name and node lists drop elements of the wrong kind, while a bad member
 * inside a good object falls back to a default and leaves the other members intact. Two
 * parameterised suites splice a raw JSON value into a document to run the same checks over many
 * kinds of input.
 */
#include "server/DtoPipelines.h"
#include "tests/server/DtoTestUtil.h"
#include "tests/support/ParamNames.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Builds a real PNG in memory, so the expected size is known from the arguments. QBuffer writes
// into bytes through a pointer, so bytes must be declared first and outlive it.
QByteArray pngBase64(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

TEST(DtoPipelineResult, ReadsFourTexts)
{
    const auto r = Http::ParsePipelineResult(jsonValue(
        R"({"result":"success","inference_type":"det","inference_task_key":"t","inference_imageset_key":"i"})"));
    EXPECT_EQ(r.result, "success");
    EXPECT_EQ(r.inference_type, "det");
    EXPECT_EQ(r.inference_task_key, "t");
    EXPECT_EQ(r.inference_imageset_key, "i");
    EXPECT_EQ(Http::ParsePipelineResult(jsonValue("[1]")).result, "");
}

TEST(DtoPipelineNames, KeepsObjectsWithStringName)
{
    // Five elements give two names: the object without a name, the numeric name and the bare
    // string are dropped, and the rest keep their order.
    const auto names = Http::ParsePipelineNames(
        jsonValue(R"([{"id":1},{"name":5},{"name":"line-A"},"line-B",{"name":"line-C"}])"));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "line-A");
    EXPECT_EQ(names[1], "line-C");
}

TEST(DtoGeneratedCode, CodeOfTheObject)
{
    // The \n in the raw string is a JSON escape; parsing turns it into the real line break of the
    // expected text.
    EXPECT_EQ(Http::ParseGeneratedCode(jsonValue(R"({"code":"def run(x):\n    return x"})")),
              QString("def run(x):\n    return x"));
    EXPECT_TRUE(Http::ParseGeneratedCode(jsonValue(R"([{"code":"x"}])")).isEmpty());
    EXPECT_TRUE(Http::ParseGeneratedCode(jsonValue(R"({"source":"x"})")).isEmpty());
    EXPECT_TRUE(Http::ParseGeneratedCode(jsonValue(R"({"code":1})")).isEmpty());
}

TEST(DtoCustomNodes, SkipNonObjectsAtBothLevels)
{
    // The bare string and the 3 in the history are skipped, not turned into empty records. A
    // history that is an object instead of an array reads as empty, but its node is kept.
    const auto nodes = Http::ParseCustomNodeList(jsonValue(
        R"(["x", {"name":"blur","prompt":"p","code":"c","timestamp":"t",
                  "history":[3,{"type":"INITIAL","index":0,"prompt":"p0","timestamp":"t0","code_snapshot":"c0"}]},
            {"name":"h-object","history":{"type":"REFINE"}}])"));
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0].name, "blur");
    EXPECT_EQ(nodes[0].code, "c");
    ASSERT_EQ(nodes[0].history.size(), 1u);
    EXPECT_EQ(nodes[0].history[0].type, "INITIAL");
    EXPECT_EQ(nodes[0].history[0].index, 0);
    EXPECT_EQ(nodes[0].history[0].code_snapshot, "c0");
    EXPECT_TRUE(nodes[1].history.empty());
}

struct SizeCase
{
    const char* json;
    int expected;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << (*c.json ? c.json : "(missing)");
}

class DtoDefectSize : public testing::TestWithParam<SizeCase>
{
};

// Each value is tried first as default_size and then as max_size, so both members must follow the
// same rule. The first document has no max_size, which must then be 50 whatever the default_size
// is.
TEST_P(DtoDefectSize, ZeroOrUnusableIsFifty)
{
    const QByteArray defaultDoc = QByteArray("[") + objectWith("default_size", GetParam().json) + "]";
    const auto a = Http::ParseDefectGenAIList(jsonValue(defaultDoc.constData()));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].default_size, GetParam().expected);
    EXPECT_EQ(a[0].max_size, 50);
    const QByteArray maxDoc = QByteArray("[") + objectWith("max_size", GetParam().json) + "]";
    const auto b = Http::ParseDefectGenAIList(jsonValue(maxDoc.constData()));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].max_size, GetParam().expected);
}

// The fallback covers 0, 0.4, null and the quoted 30, yet -5 is kept: negative sizes are not
// replaced.
INSTANTIATE_TEST_SUITE_P(Cases, DtoDefectSize,
                         testing::Values(SizeCase{"", 50}, SizeCase{"0", 50}, SizeCase{"30", 30},
                                         SizeCase{"\"30\"", 50}, SizeCase{"null", 50}, SizeCase{"-5", -5},
                                         SizeCase{"0.4", 50}),
                         NameByMembers<&SizeCase::json>());

TEST(DtoDefectGenAI, ThumbnailDecodesFromBase64)
{
    const QByteArray doc = "[{\"defect_key\":\"d\",\"thumbnail\":\"" + pngBase64(8, 6) + "\"}]";
    const auto list = Http::ParseDefectGenAIList(jsonValue(doc.constData()));
    ASSERT_EQ(list.size(), 1u);
    ASSERT_FALSE(list[0].thumbnail.isNull());
    EXPECT_EQ(list[0].thumbnail.width(), 8);
    EXPECT_EQ(list[0].thumbnail.height(), 6);
}

class DtoBadThumbnail : public testing::TestWithParam<const char*>
{
};

TEST_P(DtoBadThumbnail, GivesNullPixmapAndKeepsTheRest)
{
    // The literal stops right after the thumbnail key; the parameter supplies the value and the
    // last piece closes the object and the array.
    const QByteArray doc = QByteArray(R"([{"defect_key":"d","defect_name":"scratch","defect_description":"long",
        "creator":"c","user_name":"u","date":"2024","source_imageset_key":"s","default_size":20,"max_size":80,
        "thumbnail":)") + GetParam() + "}]";
    const auto list = Http::ParseDefectGenAIList(jsonValue(doc.constData()));
    ASSERT_EQ(list.size(), 1u);
    const Http::DtoDefectGenAI& d = list[0];
    EXPECT_TRUE(d.thumbnail.isNull());
    EXPECT_EQ(d.defect_key, "d");
    EXPECT_EQ(d.defect_name, "scratch");
    EXPECT_EQ(d.defect_description, "long");
    EXPECT_EQ(d.creator, "c");
    EXPECT_EQ(d.user_name, "u");
    EXPECT_EQ(d.date, "2024");
    EXPECT_EQ(d.source_imageset_key, "s");
    EXPECT_EQ(d.default_size, 20);
    EXPECT_EQ(d.max_size, 80);
}

// Parameters are raw JSON, so the strings carry their own quotes, while null and 12 cover values
// that are not text.
INSTANTIATE_TEST_SUITE_P(Cases, DtoBadThumbnail,
                         testing::Values("\"\"", "\"!!not base64!!\"", "\"aGVsbG8gd29ybGQ=\"", "null", "12",
                                         // a PNG header cut short
                                         "\"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAG\""),
                         NameByValue());

} // namespace
