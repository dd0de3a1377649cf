// One table of cases per member kind; each case runs through a text reader and
// a value reader, so both forms follow the same conversions.
#include "server/Dto.h"
#include "tests/server/DtoTestUtil.h"
#include "tests/support/ParamNames.h"

#include <gtest/gtest.h>
#include <ostream>
#include <limits>

namespace {

// Pins down how a JSON value becomes a record member, one group of code per kind: text, int,
// double and bool. A case holds the JSON for one member and the value expected from it; objectWith
// puts that JSON under a member name, and the test body hands the result to readers as raw bytes,
// as a parsed object, or both. JSON of the wrong kind is never converted: the member keeps its
// empty, zero or false value, just as when the key is missing. The last tests cover input that is
// no object at all, and the token.
struct TextCase
{
    const char* json; // "" = key missing
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase. A failure then shows the JSON instead of a dump of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << (*c.json ? c.json : "(missing)");
}

class DtoTextMember : public testing::TestWithParam<TextCase>
{
};

TEST_P(DtoTextMember, ReadsOnlyStrings)
{
    const TextCase& c = GetParam();
    const QByteArray doc = objectWith("username", c.json);
    EXPECT_EQ(Http::ParseUser(doc).username, c.expected);
    EXPECT_EQ(Http::ParseUser(QJsonDocument::fromJson(doc).object()).username, c.expected);
    // Status and audit result are read here from a parsed value only, so the bytes go through
    // QJsonDocument first.
    const QByteArray stateDoc = objectWith("audit_status", c.json);
    EXPECT_EQ(Http::ParseStatus(QJsonDocument::fromJson(stateDoc).object()).audit_status, c.expected);
    EXPECT_EQ(Http::ParseAuditResult(QJsonDocument::fromJson(objectWith("audit_name", c.json)).object())
                  .audit_name.toStdString(),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DtoTextMember,
                         testing::Values(TextCase{"\"abc\"", "abc"}, TextCase{"\"\"", ""},
                                         TextCase{"\"Gr\\u00fc\\u00dfe \xe2\x82\xac\"", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
                                         TextCase{"null", ""}, TextCase{"12", ""}, TextCase{"0", ""},
                                         TextCase{"true", ""}, TextCase{"false", ""}, TextCase{"[\"a\"]", ""},
                                         TextCase{"{\"a\":\"b\"}", ""}, TextCase{"", ""}),
                         NameByMembers<&TextCase::json>());

struct IntCase
{
    const char* json;
    int expected;
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << (*c.json ? c.json : "(missing)");
}

class DtoIntMember : public testing::TestWithParam<IntCase>
{
};

TEST_P(DtoIntMember, ReadsOnlyNumbers)
{
    const IntCase& c = GetParam();
    const QByteArray doc = objectWith("width", c.json);
    EXPECT_EQ(Http::ParseImageGet(doc).width, c.expected);
    EXPECT_EQ(Http::ParseImageGet(QJsonDocument::fromJson(doc).object()).width, c.expected);
    // The id goes through the text reader only, because the value reader of a single user leaves
    // id at 0.
    EXPECT_EQ(Http::ParseUser(objectWith("id", c.json)).id, c.expected);
    EXPECT_EQ(Http::ParseAuditDefect(QJsonDocument::fromJson(objectWith("view_id", c.json)).object()).view_id,
              c.expected);
}

// Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. Both int limits still read,
// but 2147483648, one above the maximum, gives 0 and is neither wrapped nor clamped. A number in
// quotes is text and also gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, DtoIntMember,
                         testing::Values(IntCase{"42", 42}, IntCase{"-7", -7}, IntCase{"0", 0},
                                         IntCase{"3.9", 3}, IntCase{"-3.9", -3},
                                         IntCase{"2147483647", std::numeric_limits<int>::max()},
                                         IntCase{"-2147483648", std::numeric_limits<int>::min()},
                                         IntCase{"2147483648", 0}, IntCase{"1e300", 0}, IntCase{"\"42\"", 0},
                                         IntCase{"null", 0}, IntCase{"true", 0}, IntCase{"[1]", 0},
                                         IntCase{"{}", 0}, IntCase{"", 0}),
                         NameByMembers<&IntCase::json>());

struct DoubleCase
{
    const char* json;
    double expected;
};

void PrintTo(const DoubleCase& c, std::ostream* os)
{
    *os << (*c.json ? c.json : "(missing)");
}

class DtoDoubleMember : public testing::TestWithParam<DoubleCase>
{
};

TEST_P(DtoDoubleMember, ReadsOnlyNumbers)
{
    const DoubleCase& c = GetParam();
    EXPECT_DOUBLE_EQ(Http::ParseModel(objectWith("val_loss", c.json)).val_loss, c.expected);
    EXPECT_DOUBLE_EQ(Http::ParseIteration(objectWith("train_loss", c.json)).train_loss, c.expected);
    EXPECT_DOUBLE_EQ(
        Http::ParseAuditDefect(QJsonDocument::fromJson(objectWith("confidence", c.json)).object()).confidence,
        c.expected);
}

// 1e300 is kept here, while the same text gives 0 for an int member.
INSTANTIATE_TEST_SUITE_P(Cases, DtoDoubleMember,
                         testing::Values(DoubleCase{"0.5", 0.5}, DoubleCase{"-1e-3", -0.001}, DoubleCase{"3", 3.0},
                                         DoubleCase{"1e300", 1e300}, DoubleCase{"\"0.5\"", 0.0},
                                         DoubleCase{"null", 0.0}, DoubleCase{"false", 0.0},
                                         DoubleCase{"[0.5]", 0.0}, DoubleCase{"{}", 0.0}, DoubleCase{"", 0.0}),
                         NameByMembers<&DoubleCase::json>());

struct BoolCase
{
    const char* json;
    bool expected;
};

void PrintTo(const BoolCase& c, std::ostream* os)
{
    *os << (*c.json ? c.json : "(missing)");
}

class DtoBoolMember : public testing::TestWithParam<BoolCase>
{
};

TEST_P(DtoBoolMember, ReadsOnlyBooleans)
{
    const BoolCase& c = GetParam();
    EXPECT_EQ(Http::ParseModelWithParams(objectWith("tile_use", c.json)).tile_use, c.expected);
    // is_locked sits two levels down, so the case is wrapped as the only ROI of a group. The size
    // checks must be ASSERTs, since the lines after them index into the lists.
    const QByteArray group = QByteArray("{\"rois\":[") + objectWith("is_locked", c.json) + "]}";
    const auto groups = Http::ParseRoiGroupList(QJsonDocument::fromJson(group).object());
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].rois.size(), 1u);
    EXPECT_EQ(groups[0].rois[0].is_locked, c.expected);
    // The running flag is read from inside "content" of a reply whose result is "success", not
    // from the top level.
    const QByteArray guard = QByteArray("{\"result\":\"success\",\"content\":") + objectWith("running", c.json) + "}";
    EXPECT_EQ(Http::ParseDiskGuardStatus(QJsonDocument::fromJson(guard).object()).running, c.expected);
}

// Only a JSON true gives true: neither 1 nor the text "true" counts.
INSTANTIATE_TEST_SUITE_P(Cases, DtoBoolMember,
                         testing::Values(BoolCase{"true", true}, BoolCase{"false", false}, BoolCase{"1", false},
                                         BoolCase{"0", false}, BoolCase{"\"true\"", false},
                                         BoolCase{"null", false}, BoolCase{"[true]", false},
                                         BoolCase{"{}", false}, BoolCase{"", false}),
                         NameByMembers<&BoolCase::json>());

// A text reader given something that is not one JSON object starts from the
// initial record; so does a value reader given a non-object value.
class DtoNotAnObject : public testing::TestWithParam<const char*>
{
};

TEST_P(DtoNotAnObject, GivesInitialRecord)
{
    const QByteArray text = GetParam();
    const Http::DtoUser fromText = Http::ParseUser(text);
    EXPECT_TRUE(fromText.key.empty());
    EXPECT_EQ(fromText.id, 0);
    // jsonValue turns the same input into a QJsonValue, which selects the value reader instead of
    // the text reader.
    const Http::DtoUser fromValue = Http::ParseUser(jsonValue(GetParam()));
    EXPECT_TRUE(fromValue.key.empty());
    EXPECT_TRUE(fromValue.username.empty());
    const Http::DtoModelWithParams m = Http::ParseModelWithParams(text);
    EXPECT_TRUE(m.state_names.empty());
    EXPECT_FALSE(m.is_retrainable);
}

// The array case holds a proper object with key "k", yet the key must stay empty: a reader of one
// record doesn't reach into a list. The case after it is an object cut off before its value.
INSTANTIATE_TEST_SUITE_P(Cases, DtoNotAnObject,
                         testing::Values("", "null", "5", "\"text\"", "[{\"key\":\"k\"}]", "{\"key\":", "true"),
                         NameByValue());

// The reply itself is the token string, so an object with a "token" member gives an empty token,
// as do a number and null.
TEST(DtoToken, IsTheReplyValueAsText)
{
    EXPECT_EQ(Http::ParseToken(QJsonValue("abc.def")).token, "abc.def");
    EXPECT_EQ(Http::ParseToken(QJsonValue(5)).token, "");
    EXPECT_EQ(Http::ParseToken(QJsonValue(QJsonValue::Null)).token, "");
    EXPECT_EQ(Http::ParseToken(jsonValue("{\"token\":\"abc\"}")).token, "");
}

} // namespace
