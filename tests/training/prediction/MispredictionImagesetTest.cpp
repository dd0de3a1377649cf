/*
 * Checks how a list of image keys and a training imageset key become a new imageset in the
 * database, and which result code each refusal gives. The fixture fills a source imageset with
 * three images, two of them with the same name, and a second imageset with a foreign image. It
 * then changes columns of the source rows so that values reset by the copy can be told from values
 * carried over. The tests save and then read the tables back with SQL counts.
 */
#include "core/LoginState.h"
#include "storage/RowAccess.h"
#include "tests/gallery/GalleryTestSupport.h"
#include "training/prediction/MispredictionImageset.h"

using oxel_train_gui::saveMispredictionsAsImageset;

namespace {

class Mispredictions : public GalleryStoreTest
{
protected:
    void SetUp() override
    {
        GalleryStoreTest::SetUp();
        LoginState.user_key = "u1";
        parts = imageset("parts");
        first = addImage(parts, "a.png");
        second = addImage(parts, "a.png");
        third = addImage(parts, "c.png");
        other = imageset("other");
        foreign = addImage(other, "a.png");
        const int screws = addGroup(parts.id, "Screws");
        const int ok = addState(screws, "ok");
        // No ROI uses this state, so it reaches the copy only if the states are taken from the
        // group and not from the ROIs.
        addState(screws, "unused");
        addRoi(first, screws, ok);
        addRoi(second, screws, ok);
        // The sources now differ from what the copies must hold: user "u1", unlocked, and
        // assign_type 1. A plain copy of these columns would fail the first test.
        execSql("UPDATE rois SET user_key = 'someone', is_locked = 1");
        execSql("UPDATE images SET assign_type = 2 WHERE id = ?", {second});
    }
    // Gives an empty string when no image has this id, because the callback then never runs.
    static std::string keyOf(int imageId)
    {
        std::string key;
        rowaccess::forEachRow("SELECT key FROM images WHERE id = ?", {imageId},
                              [&key](SQLite::Statement& st) { key = rowaccess::columnText(st, 0); });
        return key;
    }
    static int imagesetsNamed(const std::string& name)
    {
        return count("SELECT count(*) FROM imagesets WHERE name = ?", {name});
    }
    // The count helper returns the integer that the query selects, so it can fetch an id as well.
    static int idOf(const std::string& imagesetName)
    {
        return count("SELECT id FROM imagesets WHERE name = ?", {imagesetName});
    }

    ImagesetRecord parts, other;
    int first = 0, second = 0, third = 0, foreign = 0;
};

} // namespace

TEST_F(Mispredictions, SameNamedImagesAreBothCopiedWithTheirAnnotations)
{
    // The two images called "a.png" differ only by key, so copying by name would lose or double
    // one of them.
    ASSERT_EQ(saveMispredictionsAsImageset({keyOf(first), keyOf(second), keyOf(third)}, parts.key),
              oxel_train_gui::MispredictionsSaved);
    const int eval = idOf("parts_eval");
    ASSERT_GT(eval, 0);
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE imageset_id = ?", {eval}), 3);
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE imageset_id = ? AND name = 'a.png'", {eval}), 2);
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE imageset_id = ? AND assign_type <> 1", {eval}), 0);
    const char* const roisOfEval = "SELECT count(*) FROM rois WHERE image_id IN "
                                   "(SELECT id FROM images WHERE imageset_id = ?)";
    // Two ROIs are expected for three images, since the third image has none.
    EXPECT_EQ(count(roisOfEval, {eval}), 2);
    // The added conditions must still match both ROIs, so each copy has the session's user and is
    // unlocked.
    EXPECT_EQ(count(std::string(roisOfEval) + " AND name = 'Roi 1' AND user_key = 'u1' AND is_locked = 0", {eval}),
              2);
    // One component, with every state of its source, also the unused one.
    EXPECT_EQ(count("SELECT count(*) FROM roi_groups WHERE imageset_id = ? AND name = 'Screws'", {eval}), 1);
    EXPECT_EQ(count("SELECT count(*) FROM states WHERE group_id IN (SELECT id FROM roi_groups WHERE imageset_id = ?)",
                    {eval}),
              2);
    // The sources stay as they were.
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE imageset_id = ?", {parts.id}), 3);
}

// The number depends on the imageset name alone: the third save passes another image and still
// becomes "parts_eval (2)". Each name is counted once, so no save reuses or overwrites an earlier
// imageset.
TEST_F(Mispredictions, ATakenNameGetsTheNextNumber)
{
    ASSERT_EQ(saveMispredictionsAsImageset({keyOf(third)}, parts.key), oxel_train_gui::MispredictionsSaved);
    ASSERT_EQ(saveMispredictionsAsImageset({keyOf(third)}, parts.key), oxel_train_gui::MispredictionsSaved);
    ASSERT_EQ(saveMispredictionsAsImageset({keyOf(first)}, parts.key), oxel_train_gui::MispredictionsSaved);
    EXPECT_EQ(imagesetsNamed("parts_eval"), 1);
    EXPECT_EQ(imagesetsNamed("parts_eval (1)"), 1);
    EXPECT_EQ(imagesetsNamed("parts_eval (2)"), 1);
}

TEST_F(Mispredictions, RefusalsLeaveNoImagesetBehind)
{
    const int before = count("SELECT count(*) FROM imagesets");
    struct Case
    {
        const char* name;
        std::vector<std::string> keys;
        std::string training;
        int result;
    };
    // An image that exists in another imageset is refused with the same result as a key that
    // exists nowhere.
    const Case cases[] = {
        {"empty table", {}, parts.key, oxel_train_gui::MispredictionsTableEmpty},
        {"images of another imageset", {keyOf(foreign)}, parts.key, oxel_train_gui::MispredictionsOutdated},
        {"unknown images", {"gone-1", "gone-2"}, parts.key, oxel_train_gui::MispredictionsOutdated},
        {"training imageset gone", {keyOf(first)}, "no-such-imageset", oxel_train_gui::MispredictionsOutdated},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveMispredictionsAsImageset(c.keys, c.training), c.result) << c.name;
        EXPECT_EQ(count("SELECT count(*) FROM imagesets"), before) << c.name;
    }
    // The arguments below are valid and succeed in the other tests. Only the missing session makes
    // this save fail, so it has to come after the table of cases.
    clearActiveSession();
    EXPECT_EQ(saveMispredictionsAsImageset({keyOf(first)}, parts.key), oxel_train_gui::MispredictionsNotSaved);
    EXPECT_EQ(count("SELECT count(*) FROM imagesets"), before);
}

TEST(MispredictionNotices, TextPerResult)
{
    using oxel_train_gui::mispredictionNotice;
    // The texts are looked up by plain number. A result without a notice, here -3, gives an empty
    // text.
    EXPECT_EQ(mispredictionNotice(1).text, QString("A new imageset is saved"));
    EXPECT_EQ(mispredictionNotice(-1).text, QString("Evaluation imageset is empty"));
    EXPECT_EQ(mispredictionNotice(-2).text,
              QString("Evaluation dataset is out dated. Rerun the training to activate imageset saving"));
    EXPECT_EQ(mispredictionNotice(-2).duration, 1000);
    EXPECT_TRUE(mispredictionNotice(-3).text.isEmpty());
}
