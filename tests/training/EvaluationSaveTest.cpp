/*
 * Builds two imagesets in a session store, fills the evaluation page with chosen image keys,
 * clicks its save button and reads the outcome back with SQL and signal spies. The global
 * trainingImagesetKey decides which imageset the listed images must belong to, so each test sets
 * it before the click. A save runs between a lock and an unlock of the screen, and the helpers
 * wait for that pair before anything is checked. A separate test without a store measures the
 * layout of the page at two widths.
 */
#include "tests/storage/SessionStoreFixture.h"
#include "tests/training/TrainingTestSupport.h"

#include "datasets/formats/ActiveSession.h"
#include "models/EvaluationTable.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/RowAccess.h"
#include "storage/SessionRows.h"
#include "training/EvaluationPage.h"
#include "widgets/wxIconButton.h"

#include <QComboBox>
#include <QTest>

namespace {

using oxel_train_gui::EvaluationPage;

// The EVALUATION tab of a classification training on "parts": two images
// named alike and a third, one with an annotation, and a foreign image of
// "other", all misclassified.
class EvaluationSaveTest : public TrainingFixture
{
protected:
    void SetUp() override
    {
        TrainingFixture::SetUp();
        ensureSessionsFolder();
        SessionRecord s(0, newKey(), "Line 1", "Local", "Editor");
        s.id = insertSession(&s);
        QDir().mkpath(QString::fromStdString(sessionFolderPath(s.id)));
        // The session becomes active before the imagesets and images are added; both imagesets are
        // stored under its key.
        setActiveSession(s.key, s.name);
        parts.reset(insertImageset("parts", s.key));
        other.reset(insertImageset("other", s.key));
        ASSERT_TRUE(parts && other);
        // The order matters to the tests: keys[0] and keys[1] are the two images named a.png,
        // keys[2] is c.png. A copy that matched by name instead of key would mix up the first two.
        for (const char* name : {"a.png", "a.png", "c.png"})
            keys.push_back(addPicture(*parts, name));
        foreign = addPicture(*other, "a.png");
        // The annotation is written row by row, since each insert needs the id returned by an
        // earlier one: the group id goes into the state and the ROI, the ROI id into the geometry,
        // and both ROI and state ids into the link row.
        const int group = static_cast<int>(execInsertSql(
            "INSERT INTO roi_groups (key, name, imageset_id, user_key, group_key, is_prediction, hide, parent_color, "
            "date) VALUES (?, 'Screws', ?, '', '', 0, 0, '#ffffff', datetime('now'))",
            {newKey(), parts->id}));
        const int state = static_cast<int>(execInsertSql(
            "INSERT INTO states (key, name, date, group_id, state_color) VALUES (?, 'ok', datetime('now'), ?, '#000000')",
            {newKey(), group}));
        // The image is looked up by key because its name is not unique. The ROI sits on the second
        // a.png, so the first one must come through the save without it.
        const int roi = static_cast<int>(execInsertSql(
            "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, is_locked, is_approved, "
            "is_whole_image_roi, date) VALUES (?, 'Roi 7', (SELECT id FROM images WHERE key = ?), ?, 'u1', '', 0, 0, "
            "0, datetime('now'))",
            {newKey(), keys[1], group}));
        execInsertSql("INSERT INTO geometries (key, type, wkt, roi_id, date) VALUES (?, 'rect', "
                      "'POLYGON((0 0,4 0,4 4,0 4,0 0))', ?, datetime('now'))",
                      {newKey(), roi});
        execInsertSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, state});
        trainingImagesetKey = parts->key;
    }
    void TearDown() override
    {
        clearActiveSession();
        // Gives queued thumbnail work up to 20 seconds to finish before the base fixture takes its
        // own state down.
        thumbnailQueue.waitUntilIdle(20000);
        TrainingFixture::TearDown();
    }

    std::string addPicture(const ImagesetRecord& set, const std::string& name)
    {
        // The folder number comes from the keys gathered so far, which keeps files of the same
        // name apart: the two a.png of "parts" are src/1/a.png and src/2/a.png, and the foreign
        // one is src/4/a.png.
        const QString source = work.file(QStringLiteral("src/%1/%2").arg(keys.size() + 1).arg(QString::fromStdString(name)));
        const std::string path = writeFile(source, pictureBytes(40, 30));
        std::unique_ptr<ImageRecord> image(addImageToImageset(name, path, set.id, 1));
        EXPECT_TRUE(image);
        return image ? image->key : std::string();
    }

    // The evaluation lists the images of these keys as misclassified.
    void showMisclassified(const std::vector<std::string>& imageKeys)
    {
        std::vector<Http::DtoDatasetEvaluationResult> results;
        for (const std::string& key : imageKeys) {
            std::unique_ptr<ImageRecord> image(imageByKey(key));
            Http::DtoDatasetEvaluationResult r;
            r.image_key = key;
            // A key without an image row still gets a result line, under a substitute name, so a
            // test can list images that no longer exist.
            r.image_name = image ? image->name : "gone.png";
            r.acc = 0;
            results.push_back(r);
        }
        evaluationPage()->showEvaluation(results, 2, 4);
    }

    // Clicks the save button and waits until the screen lock is given back.
    void clickSave()
    {
        // Both spies are emptied first, so the lock pair and the first notice checked below belong
        // to this click and not to an earlier save.
        notices->clear();
        locks->clear();
        QTest::mouseClick(evaluationPage()->saveMispredictionsButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return lockStates(*locks).size() >= 2; }));
        EXPECT_EQ(lockStates(*locks), (std::vector<bool>{true, false}));
        ASSERT_FALSE(notices->isEmpty());
        EXPECT_EQ(notices->at(0).at(0).toString(), "Saving images");
        EXPECT_TRUE(notices->at(0).at(1).toBool()) << "with a progress indicator";
    }

    // Returns the first column of the last row, or 0 when the query yields no row. That lets it
    // fetch an id as well as a count: 0 then means that nothing was found.
    static int count(const std::string& sql, const SqlValues& values = {})
    {
        int n = 0;
        rowaccess::forEachRow(sql.c_str(), values, [&n](SQLite::Statement& st) { n = st.getColumn(0).getInt(); });
        return n;
    }
    static int imagesets() { return count("SELECT count(*) FROM imagesets"); }

    std::unique_ptr<ImagesetRecord> parts, other;
    std::vector<std::string> keys;
    std::string foreign;
};

} // namespace

TEST_F(EvaluationSaveTest, TheButtonCopiesTheListedImagesOfTheTrainingIntoAnEvalImageset)
{
    showMisclassified({keys[0], keys[1], keys[2], foreign});
    ASSERT_EQ(evaluationPage()->evaluationProxy()->rowCount(), 4);
    clickSave();
    EXPECT_EQ(notificationTexts(*notices), (QStringList{"Saving images", "A new imageset is saved"}));

    const int eval = count("SELECT id FROM imagesets WHERE name = 'parts_eval'");
    ASSERT_GT(eval, 0);
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE imageset_id = ?", {eval}), 3) << "the foreign image stays out";
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE imageset_id = ? AND name = 'a.png'", {eval}), 2)
        << "both images named a.png";
    // The joins give a row only for a ROI that has both a state and a geometry. A count of 1
    // therefore shows that the annotation was copied with its parts, and just once.
    EXPECT_EQ(count("SELECT count(*) FROM rois r JOIN images i ON i.id = r.image_id JOIN roi_states l ON "
                    "l.roi_id = r.id JOIN geometries g ON g.roi_id = r.id WHERE i.imageset_id = ? AND r.name = 'Roi 7'",
                    {eval}),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM images WHERE imageset_id = ?", {parts->id}), 3) << "the sources stay";

    // A second save makes the next name.
    clickSave();
    EXPECT_EQ(count("SELECT count(*) FROM imagesets WHERE name = 'parts_eval (1)'"), 1);
}

TEST_F(EvaluationSaveTest, ARefusedSaveLeavesNoImagesetAndGivesTheLockBack)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> listed;
        std::string training;
        const char* notice;
    };
    // The rows differ in where the refusal comes from: an empty list, a list with no image of the
    // training's imageset, and a training that now points to "other" while the list still holds
    // images of "parts".
    const Case cases[] = {
        {"nothing listed", {}, parts->key, "Evaluation imageset is empty"},
        {"only foreign images", {foreign}, parts->key,
         "Evaluation dataset is out dated. Rerun the training to activate imageset saving"},
        {"another training since", {keys[0], keys[2]}, other->key,
         "Evaluation dataset is out dated. Rerun the training to activate imageset saving"},
    };
    // Counted once before the loop, so an imageset left behind by one case also fails the cases
    // after it.
    const int before = imagesets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trainingImagesetKey = c.training;
        showMisclassified(c.listed);
        clickSave();
        EXPECT_EQ(notificationTexts(*notices), (QStringList{"Saving images", c.notice}));
        EXPECT_EQ(imagesets(), before);
    }
}

// The tool row (slider, sort and filter boxes) stays inside the page on a
// 1366-wide window, and keeps its gaps where there is room.
TEST(EvaluationPageFit, TheToolRowStaysInsideANarrowWindow)
{
    for (const int width : {1258, 1824}) {
        oxel_train_gui::EvaluationPage page(nullptr);
        page.resize(width, 500);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(page.width(), width) << "the page is held wider than the window";
        const QRect filter(page.filterBox()->mapTo(&page, QPoint(0, 0)), page.filterBox()->size());
        // QRect::right() is the last pixel inside the rectangle, so the limit is the width less
        // one: 1257 for a page 1258 wide.
        EXPECT_LE(filter.right(), page.width() - 1) << width;
        if (width > 1800) {
            // At 1824 the last pixel is 1823, so the filter box has to end at 1775 or earlier.
            EXPECT_GE(page.width() - 1 - filter.right(), 48) << width;
        }
        page.hide();
    }
}
