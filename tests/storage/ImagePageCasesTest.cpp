// The image pages and their counts against the plain statements, on a
// generated store: every filter, pages anywhere in the list, and again after
// each kind of change.
#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImageRows.h"

#include <random>
#include <sstream>

namespace {

std::vector<int> idsOf(std::vector<ImageRecord*> records)
{
    std::vector<int> ids;
    for (ImageRecord* r : records) {
        ids.push_back(r->id);
        delete r;
    }
    return ids;
}

std::string describe(int set, const std::string& pattern, bool byState, int assign, int status)
{
    std::ostringstream out;
    out << "imageset " << set << " pattern " << pattern << (byState ? " by state" : " by name")
        << " assign " << assign << " status " << status;
    return out.str();
}

struct Filter
{
    std::string pattern;
    bool byState;
    int assign, status;
};

class ImagePageCases : public SessionStoreTest
{
protected:
    // Imageset "interleaved" has 700 images, each followed by three images of
    // imageset "other" that all carry a ROI; imageset "contiguous" has 700
    // images in one run of ids. Names, assignments (every type and one out of
    // range), ROIs with no, one or two state links, in hidden and prediction
    // components, ROIs of another imageset's image, without an image id or
    // with a fractional one, links to missing states: all drawn at random.
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        const SessionRecord s = makeSession();
        interleaved = makeImageset(s, "interleaved").id;
        other = makeImageset(s, "other").id;
        contiguous = makeImageset(s, "contiguous").id;

        std::mt19937 rng(20240611);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        LocalTransaction tx;
        const int groups[] = {addGroup(interleaved), addGroup(interleaved, "hidden", true),
                              addGroup(interleaved, "prediction", false, true), addGroup(contiguous)};
        const char* stateNames[] = {"Scratch", "Dent", "OK", "scratch deep", "100%", "it's", "a_b"};
        std::vector<int> states;
        for (int g : groups)
            for (const char* name : stateNames)
                states.push_back(addState(g, name));

        auto image = [&](int set, int n) {
            ImageRecord r(0, newKey(), "", "h", "./sessions/none/x", "", set, pick(4), 4, 3, 4);
            const int kind = pick(10);
            r.name = kind == 0 ? "IMG_" + std::to_string(n) + ".JPG"
                : kind == 1    ? "it's_" + std::to_string(n) + ".png"
                : kind == 2    ? "100%_" + std::to_string(n) + ".png"
                               : "img_" + std::to_string(n) + ".png";
            if (pick(25) == 0)
                r.assign_type = 5;
            const int id = insertImage(&r);
            if (pick(40) == 0)
                execSql("UPDATE images SET name = NULL WHERE id = ?", {id});
            return id;
        };
        auto annotate = [&](int imageId) {
            const int rois = pick(6) < 3 ? 0 : 1 + pick(3);
            for (int i = 0; i < rois; ++i) {
                const int roi = addRoi(imageId, groups[pick(4)]);
                const int links = pick(4); // 0: a ROI without a state
                for (int l = 0; l < links && l < 2; ++l)
                    execSql("INSERT OR IGNORE INTO roi_states (roi_id, state_id) VALUES (?, ?)",
                            {roi, states[pick(static_cast<int>(states.size()))]});
                if (links == 3)
                    execSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, 9999)", {roi});
            }
        };
        for (int n = 0; n < 700; ++n) {
            const int id = image(interleaved, n);
            annotate(id);
            for (int k = 0; k < 3; ++k)
                addRoi(image(other, n * 3 + k), groups[0], states[0]);
            if (n % 50 == 0) {
                // A ROI of this imageset's component on the next image of "other".
                addRoi(id + 1, groups[1], states[1]);
            }
        }
        for (int n = 0; n < 700; ++n)
            annotate(image(contiguous, n));
        execSql("INSERT INTO rois (key, name, image_id, roi_group_id) VALUES ('n', 'Roi 1', NULL, 1)");
        const int fractional = static_cast<int>(execInsertSql(
            "INSERT INTO rois (key, name, image_id, roi_group_id) VALUES ('f', 'Roi 1', "
            "(SELECT MIN(id) FROM images WHERE imageset_id = ?) + 0.5, 1)",
            {contiguous}));
        execSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {fractional, states[0]});
        tx.commit();
    }

    // The whole list, the count and pages anywhere in it answer what the
    // plain statements answer.
    void expectSameAsPlain(int set, const Filter& f, const std::string& when = "")
    {
        SCOPED_TRACE(describe(set, f.pattern, f.byState, f.assign, f.status) + when);
        const std::vector<int> all =
            idsOf(queryImagesPagePlain(set, f.pattern, f.assign, f.status, -1, 0, f.byState));
        ASSERT_EQ(countImagesPagePlain(set, f.assign, f.status, f.pattern, f.byState),
                  static_cast<int>(all.size()));
        EXPECT_EQ(countImagesPage(set, f.assign, f.status, f.pattern, f.byState), static_cast<int>(all.size()));
        EXPECT_EQ(idsOf(queryImagesPage(set, f.pattern, f.assign, f.status, -1, 0, f.byState)), all);
        const int n = static_cast<int>(all.size());
        const struct
        {
            int limit, offset;
        } pages[] = {{20, 0}, {20, n / 2}, {20, n > 0 ? (n - 1) / 20 * 20 : 0}, {7, 13}, {2147483647, 5},
                     {214748364, 0}, {0, 0}, {20, -5}, {20, n}, {-3, n / 3}};
        for (const auto& p : pages) {
            const int begin = std::min(n, std::max(0, p.offset));
            const int end = p.limit < 0 ? n : static_cast<int>(std::min<long long>(n, 1LL * begin + p.limit));
            const std::vector<int> expected(all.begin() + begin, all.begin() + std::max(begin, end));
            EXPECT_EQ(idsOf(queryImagesPage(set, f.pattern, f.assign, f.status, p.limit, p.offset, f.byState)),
                      expected)
                << "limit " << p.limit << " offset " << p.offset;
        }
    }

    // A ROI with a state link on an image of the imageset; 0 when none.
    static int roiWithStateOn(int set)
    {
        int id = 0;
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), "SELECT rois.id FROM rois JOIN roi_states ON roi_states.roi_id = rois.id "
                                              "JOIN images ON images.id = rois.image_id WHERE images.imageset_id = ? "
                                              "ORDER BY rois.id LIMIT 1");
        st.bind(1, set);
        if (st.executeStep())
            id = st.getColumn(0).getInt();
        return id;
    }

    int interleaved = 0, other = 0, contiguous = 0;
};

} // namespace

TEST_F(ImagePageCases, EveryFilterAnswersAsThePlainStatements)
{
    const char* patterns[] = {"%%", "%1%", "%scratch%", "%'%", "%100%%", "%_%"};
    for (int set : {interleaved, contiguous})
        for (const char* pattern : patterns)
            for (bool byState : {false, true})
                for (int assign : {-1, 0, 1, 5})
                    for (int status : {0, 1, 2, 3})
                        expectSameAsPlain(set, {pattern, byState, assign, status});
    for (int status : {0, 1, 2})
        expectSameAsPlain(other, {"%", false, -1, status});
}

// Whatever changes the store, the next page and count see it. Few enough
// filters that all of them stay kept between two changes.
TEST_F(ImagePageCases, EveryKindOfChangeIsSeen)
{
    const Filter filters[] = {{"%%", false, -1, 1}, {"%%", false, 1, 2}, {"%scratch%", true, -1, 1},
                              {"%scratch%", true, 1, 0}};
    auto expectAll = [&](const std::string& when) {
        for (int set : {interleaved, contiguous})
            for (const Filter& f : filters)
                expectSameAsPlain(set, f, " after " + when);
    };
    expectAll("nothing");
    auto firstOf = [&](int set, int status) {
        const std::vector<int> ids = idsOf(queryImagesPagePlain(set, "%%", -1, status, 1, 0, false));
        return ids.empty() ? 0 : ids.front();
    };
    const int group = addGroup(contiguous);
    const int scratch = addState(group, "Scratch");

    const int bare = firstOf(contiguous, 2);
    ASSERT_GT(bare, 0);
    const int roi = addRoi(bare, group, scratch);
    expectAll("a new ROI with a state");
    execSql("DELETE FROM roi_states WHERE roi_id = ?", {roi});
    expectAll("a removed state link");
    execSql("DELETE FROM rois WHERE id = ?", {roi});
    expectAll("a removed ROI");
    execSql("UPDATE images SET assign_type = 2, name = 'img_1x.png' WHERE id = ?", {bare});
    expectAll("a new assignment and name");
    execSql("UPDATE images SET name = NULL WHERE id = ?", {firstOf(interleaved, 1)});
    expectAll("a name gone");
    execSql("UPDATE states SET name = 'Scratched' WHERE name = 'Dent'");
    expectAll("a renamed state");
    ImageRecord added(0, newKey(), "img_1new.png", "h", "./sessions/none/n", "", interleaved, 1, 1, 1, 4);
    added.id = insertImage(&added);
    expectAll("a new image");
    std::unique_ptr<ImageRecord> doomed(selectImageById(firstOf(interleaved, 1)));
    ASSERT_TRUE(doomed);
    EXPECT_TRUE(deleteImageCascade(doomed.get()));
    expectAll("a deleted image");

    // The images of a state pattern outlive changes of image rows, but no
    // change of a ROI, a link or a state, whatever statement makes it.
    const int moved = roiWithStateOn(interleaved);
    ASSERT_GT(moved, 0);
    execSql("UPDATE images SET assign_type = 1 WHERE id = ?", {bare});
    expectAll("an image change only");
    execSql("UPDATE rois SET image_id = ? WHERE id = ?", {firstOf(contiguous, 2), moved});
    expectAll("a ROI moved to another image");
    execSql("INSERT OR REPLACE INTO roi_states (roi_id, state_id) VALUES (?, ?)", {moved, scratch});
    expectAll("a replaced state link");
    execSql("UPDATE states SET name = 'scratch' WHERE id = ?", {scratch});
    expectAll("a state renamed to a matching name");
    // Kept lists are mended from the changed rows: ids and image links that
    // change in unusual ways too.
    execSql("UPDATE rois SET image_id = ? WHERE key = 'f'", {firstOf(contiguous, 2)});
    expectAll("a ROI of a fractional image id given a real one");
    execSql("UPDATE rois SET id = id + 1000000 WHERE id = ?", {moved});
    expectAll("a ROI given another id");
    const int renumbered = firstOf(interleaved, 1);
    execSql("UPDATE images SET id = id + 1000000 WHERE id = ?", {renumbered});
    execSql("UPDATE rois SET image_id = image_id + 1000000 WHERE image_id = ?", {renumbered});
    expectAll("an image given another id");
    execSql("UPDATE images SET assign_type = 1 - assign_type WHERE imageset_id = ?", {interleaved});
    expectAll("every image of an imageset changed at once");
    {
        LocalTransaction tx;
        execSql("DELETE FROM rois WHERE image_id = ?", {firstOf(contiguous, 1)});
        execSql("UPDATE images SET name = 'img_1rolled.png' WHERE id = ?", {firstOf(interleaved, 0)});
    }
    expectAll("changes rolled back after the lists were kept");
    closeLocalDatabase();
    initializeLocalDatabase();
    expectAll("a new connection");
    execSql("DELETE FROM roi_states");
    expectAll("every state link removed at once");

    // Rows read inside a transaction that is rolled back are not kept.
    {
        LocalTransaction tx;
        ImageRecord temporary(0, newKey(), "img_1tmp.png", "h", "./sessions/none/t", "", contiguous, 1, 1, 1, 4);
        insertImage(&temporary);
        addRoi(firstOf(contiguous, 2), group, scratch);
        expectAll("a write inside a transaction");
    }
    expectAll("a rolled back transaction");

    // A commit of another connection to the same file.
    {
        SQLite::Database second(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
        second.setBusyTimeout(2000);
        SQLite::Statement st(second, "INSERT INTO rois (key, name, image_id, roi_group_id) VALUES ('x', 'Roi 1', ?, ?)");
        st.bind(1, firstOf(interleaved, 2));
        st.bind(2, group);
        st.exec();
    }
    expectAll("a commit of another connection");
}

// A new connection to another file starts with nothing kept, even when the
// two connections have made the same number of changes.
TEST_F(ImagePageCases, AnotherFileIsReadAfresh)
{
    closeLocalDatabase();
    const int before = countImagesPage(contiguous, -1, 0, "%%", false);
    ASSERT_EQ(before, countImagesPagePlain(contiguous, -1, 0, "%%", false));
    ASSERT_GT(before, 1);
    closeLocalDatabase();
    ScopedWorkDir elsewhere;
    initializeLocalDatabase();
    {
        SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
        SQLite::Statement st(db, "INSERT INTO images (key, name, imageset_id) VALUES ('k', 'lone.png', ?)");
        st.bind(1, contiguous);
        st.exec();
    }
    closeLocalDatabase();
    EXPECT_EQ(countImagesPage(contiguous, -1, 0, "%%", false), 1);
    EXPECT_EQ(idsOf(queryImagesPage(contiguous, "%%", -1, 0, 100, 0, false)).size(), 1u);
    closeLocalDatabase();
}

// A count that fails answers 0; the page lets the database error through.
TEST_F(ImagePageCases, AFailingCountAnswersZero)
{
    ASSERT_GT(countImagesPage(contiguous, -1, 0, "%%", false), 0);
    execSql("DROP TABLE rois");
    testing::internal::CaptureStdout();
    EXPECT_EQ(countImagesPage(contiguous, -1, 1, "%%", false), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no such table"), std::string::npos);
    EXPECT_THROW(queryImagesPage(contiguous, "%%", -1, 1, 20, 0, false), SQLite::Exception);
}
