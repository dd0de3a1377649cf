/*
 * Checks the name a new imageset gets when the wished one may be taken. Each case stores its taken
 * names, spread over two sessions, and compares the answer for the given name.
 */
#include "datasets/formats/DatasetFormat.h"
#include "tests/support/ParamNames.h"
#include "FormatsFixture.h"

#include <memory>

namespace {

struct NameCase
{
    std::vector<std::string> taken;
    std::string given;
    std::string expected;
};

class UniqueImagesetNameTest : public FormatsTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(UniqueImagesetNameTest, AnswersTheFirstFreeName)
{
    // A second session: names count across every session.
    SessionRecord other(0, newKey(), "Other", "Local", "Editor");
    other.id = insertSession(&other);
    bool alternate = false;
    for (const std::string& name : GetParam().taken) {
        // The temporary pointer frees the returned record at once; the stored row is what counts.
        // With "Parts" and "Parts (1)" taken, the second goes to the other session, so answering
        // "Parts (2)" needs both.
        std::unique_ptr<ImagesetRecord>(insertImageset(name, alternate ? other.key : session.key));
        alternate = !alternate;
    }
    EXPECT_EQ(ImportExport::uniqueImagesetName(GetParam().given), GetParam().expected);
}

// Gaps are filled: "Parts" and "Parts (2)" give "Parts (1)". Case and trailing blanks make names
// differ, and a given "Parts (1)" gets a further suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueImagesetNameTest,
    ::testing::Values(NameCase{{}, "Parts", "Parts"},
                      NameCase{{"Parts"}, "Parts", "Parts (1)"},
                      NameCase{{"Parts", "Parts (1)"}, "Parts", "Parts (2)"},
                      NameCase{{"Parts (1)"}, "Parts", "Parts"},
                      NameCase{{"Parts", "Parts (2)"}, "Parts", "Parts (1)"},
                      NameCase{{"Parts (1)"}, "Parts (1)", "Parts (1) (1)"},
                      NameCase{{"parts", "PARTS"}, "Parts", "Parts"},
                      NameCase{{"Parts ", "Parts"}, "Parts", "Parts (1)"},
                      NameCase{{""}, "", " (1)"},
                      NameCase{{"Teile ä"}, "Teile ä", "Teile ä (1)"}),
                         NameByMembers<&NameCase::given>());

} // namespace
