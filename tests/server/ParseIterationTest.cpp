/*
 * Checks how the JSON text of one training iteration becomes a DtoIteration, and what happens when
 * the text is wrong. ParseIteration never fails outwardly: a member that is missing or of the
 * wrong type keeps its initial value, and text that is not JSON gives an empty record and one line
 * on standard output. The tests therefore capture that output as well as comparing the members.
 * Text with NaN or Infinity has to pass through IterationTextWithoutNonFinite first.
 */
#include "server/ParseIteration.h"
#include "tests/server/DtoTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Each loss and score has a value of its own, so two members read from each other's names would
// show up.
const char* kFull = R"({"id":4,"key":"it","user_key":"u","train_key":"t","epoch":12,"learning_rate":0.001,
  "train_loss":0.5,"train_iou":0.6,"train_acc":0.7,"train_map50":0.8,
  "val_loss":0.55,"val_iou":0.65,"val_acc":0.75,"val_map50":0.85,"remaining_time":"00:10:00"})";

TEST(ParseIteration, ReadsEveryMember)
{
    testing::internal::CaptureStdout();
    const Http::DtoIteration it = Http::ParseIteration(kFull);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(it.id, 4);
    EXPECT_EQ(it.key, "it");
    EXPECT_EQ(it.user_key, "u");
    EXPECT_EQ(it.train_key, "t");
    EXPECT_EQ(it.epoch, 12);
    EXPECT_DOUBLE_EQ(it.learning_rate, 0.001);
    EXPECT_DOUBLE_EQ(it.train_loss, 0.5);
    EXPECT_DOUBLE_EQ(it.train_iou, 0.6);
    EXPECT_DOUBLE_EQ(it.train_acc, 0.7);
    EXPECT_DOUBLE_EQ(it.train_map50, 0.8);
    EXPECT_DOUBLE_EQ(it.val_loss, 0.55);
    EXPECT_DOUBLE_EQ(it.val_iou, 0.65);
    EXPECT_DOUBLE_EQ(it.val_acc, 0.75);
    EXPECT_DOUBLE_EQ(it.val_map50, 0.85);
    EXPECT_EQ(it.remaining_time, "00:10:00");
}

TEST(ParseIteration, NumbersSentAsStringsGiveZero)
{
    // Strings are not converted, so "0.5" gives 0.0 and not 0.5, but one wrong member does not
    // stop the others from being read.
    const Http::DtoIteration it = Http::ParseIteration(
        R"({"id":"4","epoch":"3","train_loss":"0.5","learning_rate":"1e-3","val_acc":0.9,"train_key":"t"})");
    EXPECT_EQ(it.id, 0);
    EXPECT_EQ(it.epoch, 0);
    EXPECT_DOUBLE_EQ(it.train_loss, 0.0);
    EXPECT_DOUBLE_EQ(it.learning_rate, 0.0);
    EXPECT_DOUBLE_EQ(it.val_acc, 0.9);
    EXPECT_EQ(it.train_key, "t");
}

TEST(ParseIteration, MissingMembersKeepInitialValues)
{
    const Http::DtoIteration it = Http::ParseIteration(R"({"train_key":"t"})");
    EXPECT_EQ(it.train_key, "t");
    EXPECT_EQ(it.id, 0);
    EXPECT_EQ(it.key, "");
    EXPECT_DOUBLE_EQ(it.val_map50, 0.0);
    EXPECT_EQ(it.remaining_time, "");
    // The same rule the other way round: a number where text is expected leaves the text empty.
    EXPECT_EQ(Http::ParseIteration(R"({"remaining_time":17})").remaining_time, "");
}

TEST(ParseIteration, TextThatIsNotJsonWritesOneLine)
{
    testing::internal::CaptureStdout();
    // NaN is not a JSON value, so the whole text is rejected; even train_key, which stands before
    // it, stays empty.
    const Http::DtoIteration it = Http::ParseIteration(R"({"train_key":"t","train_loss":NaN})");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Iteration: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(it.train_key, "");
    EXPECT_DOUBLE_EQ(it.train_loss, 0.0);
}

TEST(ParseIteration, ValidJsonOfAnotherShapeWritesNothing)
{
    testing::internal::CaptureStdout();
    // An array is valid JSON, so no line is written, but the object inside it is not looked into.
    EXPECT_EQ(Http::ParseIteration("[{\"train_key\":\"t\"}]").train_key, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ParseIteration, NonFiniteWordsAreReplacedBeforeReading)
{
    // The bare NaN that spoilt the whole message above now costs only its own member: the three
    // non-finite values read as 0.0, while train_key and 0.25 survive.
    const std::string message =
        R"({"train_key":"t","train_loss":NaN,"val_loss":Infinity,"val_acc":-Infinity,"train_acc":0.25})";
    testing::internal::CaptureStdout();
    const Http::DtoIteration it = Http::ParseIteration(Http::IterationTextWithoutNonFinite(message));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(it.train_key, "t");
    EXPECT_DOUBLE_EQ(it.train_loss, 0.0);
    EXPECT_DOUBLE_EQ(it.val_loss, 0.0);
    EXPECT_DOUBLE_EQ(it.val_acc, 0.0);
    EXPECT_DOUBLE_EQ(it.train_acc, 0.25);
}

TEST(ParseIteration, ListReadsEveryElement)
{
    // The "x" is not an object but still yields an element with initial values, so the positions
    // in the list match those in the JSON.
    const auto list = Http::ParseIterationList(jsonValue(R"([{"epoch":1},{"epoch":2},"x"])"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].epoch, 1);
    EXPECT_EQ(list[1].epoch, 2);
    EXPECT_EQ(list[2].epoch, 0);
}

} // namespace
