/*
 * Checks how image rows are stored, read, paged and deleted, on the store that SessionStoreTest
 * sets up for a test. Plain row tests and the paging tests insert records whose paths need no file
 * behind them, while the deletion tests take in real pictures so that both the rows and the
 * folders on disk can be checked. The two derived fixtures run the base SetUp first, then build an
 * imageset with components and states on top of it. Reading functions hand back raw ImageRecord
 * pointers that the test owns, so the results go into a unique_ptr or through joinNames, which
 * deletes them.
 */
#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"

#include <QFileInfo>

#include <algorithm>

using ImageRows = SessionStoreTest;

namespace {

// Takes over the records and deletes each after copying its name, so the caller must not use them
// again. The order of the list is kept, which lets one string comparison check both content and
// order; an empty list gives "".
std::string joinNames(std::vector<ImageRecord*> v)
{
    std::string out;
    for (ImageRecord* r : v) {
        if (!out.empty())
            out += ",";
        out += r->name;
        delete r;
    }
    return out;
}

// Writes a row only: the path names no real file, which is enough for queries but not for tests of
// files on disk. Returns the new row's id, since the local record keeps id 0.
int insertNamed(int imagesetId, const std::string& name, int assignType)
{
    ImageRecord r(0, newKey(), name, "h", "./sessions/none/" + name, "", imagesetId, assignType, 4, 3, 4);
    return insertImage(&r);
}

} // namespace

TEST_F(ImageRows, InsertReadUpdate)
{
    const SessionRecord s = makeSession();
    const ImagesetRecord set = makeImageset(s);
    ImageRecord r(0, newKey(), "a.png", "hash", "./sessions/p/a.png", "./sessions/p/th_a.png", set.id, 2, 640, 480, 4);
    // The id comes from the return value; the record passed in is not updated, so code that needs
    // it there must assign it.
    const int id = insertImage(&r);
    ASSERT_GT(id, 0);
    EXPECT_EQ(r.id, 0) << "insert leaves the record's id alone";
    EXPECT_EQ(insertImage(nullptr), 0);

    std::unique_ptr<ImageRecord> read(selectImageById(id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, r.key);
    EXPECT_EQ(read->name, "a.png");
    EXPECT_EQ(read->hash, "hash");
    EXPECT_EQ(read->path, "./sessions/p/a.png");
    EXPECT_EQ(read->th_path, "./sessions/p/th_a.png");
    EXPECT_EQ(read->imageset_id, set.id);
    EXPECT_EQ(read->assign_type, 2);
    EXPECT_EQ(read->width, 640);
    EXPECT_EQ(read->height, 480);
    EXPECT_EQ(read->channel, 4);

    // Both kinds of field are changed at once: name and assign_type must come back changed, while
    // width, height and channel must come back as inserted.
    read->name = "b.png";
    read->assign_type = 3;
    read->width = 1;
    read->height = 1;
    read->channel = 9;
    EXPECT_EQ(updateImage(read.get()), 1);
    EXPECT_EQ(updateImage(nullptr), 0);
    std::unique_ptr<ImageRecord> again(selectImageById(id));
    EXPECT_EQ(again->name, "b.png");
    EXPECT_EQ(again->assign_type, 3);
    EXPECT_EQ(again->width, 640) << "size and channel are not written by an update";
    EXPECT_EQ(again->height, 480);
    EXPECT_EQ(again->channel, 4);

    // A stored assign_type out of range reads as 0.
    execSql("UPDATE images SET assign_type = 7 WHERE id = ?", {id});
    EXPECT_EQ(std::unique_ptr<ImageRecord>(selectImageById(id))->assign_type, 0);
    // Only one image was inserted, so id + 100 matches no row and the lookup gives a null pointer.
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(selectImageById(id + 100)));
}

TEST_F(ImageRows, ByKeyAndOfImageset)
{
    const SessionRecord s = makeSession();
    const ImagesetRecord set = makeImageset(s, "one");
    const ImagesetRecord other = makeImageset(s, "two");
    // Two rows may share a key. The lookups by key must then give the one inserted last, while the
    // lists of the imageset still hold both, in insertion order.
    ImageRecord older(0, "same-key", "old.png", "", "", "", set.id, 0, 1, 1, 4);
    ImageRecord newer(0, "same-key", "new.png", "", "", "", set.id, 0, 1, 1, 4);
    insertImage(&older);
    insertImage(&newer);
    // An image in a second imageset shows that the lists are limited to the imageset asked for.
    insertNamed(other.id, "elsewhere.png", 0);
    EXPECT_EQ(std::unique_ptr<ImageRecord>(queryImageByKey("same-key"))->name, "new.png");
    EXPECT_EQ(std::unique_ptr<ImageRecord>(imageByKey("same-key"))->name, "new.png");
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(queryImageByKey("missing")));

    EXPECT_EQ(joinNames(selectImagesOfImageset(set.id)), "old.png,new.png");
    EXPECT_EQ(joinNames(selectImagesOfImagesetByKey(set.key)), "old.png,new.png");
    EXPECT_EQ(joinNames(findImagesOfImagesetByKey(other.key)), "elsewhere.png");
    EXPECT_TRUE(selectImagesOfImagesetByKey("no such imageset").empty());
}

// Eight images in imageset A cover the filters together: five have a ROI (cat, it's, a_b, axb,
// cow) and three have none (dog, 100%, zebra). The expected lists in the tests depend on these
// names, assignments and insertion order, so a change here means checking each expected string.
class ImagePage : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        const SessionRecord s = makeSession();
        set = makeImageset(s, "A");
        const ImagesetRecord other = makeImageset(s, "B");
        const int group = addGroup(set.id);
        // The component is both hidden and a prediction one; its ROI must still count as
        // annotation and its state must still be found by a state search.
        const int hiddenPrediction = addGroup(set.id, "pred", true, true);
        const int scratch = addState(group, "Scratch");
        const int dent = addState(group, "Dent");
        const int pred = addState(hiddenPrediction, "Pred");

        const int cat = insertNamed(set.id, "cat.png", 1);
        insertNamed(set.id, "dog.png", 2);
        const int quote = insertNamed(set.id, "it's.png", 1);
        insertNamed(set.id, "100%.png", 0);
        const int ab = insertNamed(set.id, "a_b.png", 3);
        const int axb = insertNamed(set.id, "axb.png", 1);
        const int cow = insertNamed(set.id, "cow.png", 2);
        insertNamed(set.id, "zebra.png", 0);
        addRoi(cat, group, scratch);
        addRoi(quote, group, dent);
        // Two ROIs with the same state on one image: a join that yields a row per ROI would list
        // a_b.png twice and shift the pages after it.
        addRoi(ab, group, scratch);
        addRoi(ab, group, scratch);
        addRoi(axb, hiddenPrediction, pred);
        addRoi(cow, group); // a ROI without a state link still annotates

        const int otherGroup = addGroup(other.id);
        // Same image name and same state name as in imageset A, so a query that forgets the
        // imageset would show a second cat.png.
        const int otherCat = insertNamed(other.id, "cat.png", 1);
        addRoi(otherCat, otherGroup, addState(otherGroup, "Scratch"));
    }
    ImagesetRecord set;
};

TEST_F(ImagePage, TableOfCases)
{
    const std::string all = "cat.png,dog.png,it's.png,100%.png,a_b.png,axb.png,cow.png,zebra.png";
    // Rows are filled by position, so the order of the fields matters. An assign of -1 means any
    // assignment; status 1 keeps images with a ROI, 2 those without, and 0 applies no condition.
    // For example, limit 3 with offset 2 skips cat and dog and gives it's, 100% and a_b. By state,
    // "%e%" with assignment 1 matches Dent on it's.png and Pred on axb.png, but not cat.png, whose
    // only state is Scratch.
    const struct
    {
        const char* what;
        const char* pattern;
        int assign, status, limit, offset;
        bool byState;
        std::string expected;
    } cases[] = {
        {"every image by id", "%%", -1, 0, 100, 0, false, all},
        {"limit and offset", "%%", -1, 0, 3, 2, false, "it's.png,100%.png,a_b.png"},
        {"offset past the end", "%%", -1, 0, 10, 100, false, ""},
        {"negative limit means all", "%%", -1, 0, -1, 6, false, "cow.png,zebra.png"},
        {"largest limit", "%%", -1, 0, 2147483647, 7, false, "zebra.png"},
        {"the other all-rows limit", "%%", -1, 0, 214748364, 7, false, "zebra.png"},
        {"annotated, hidden prediction group included", "%%", -1, 1, 100, 0, false,
         "cat.png,it's.png,a_b.png,axb.png,cow.png"},
        {"not annotated", "%%", -1, 2, 100, 0, false, "dog.png,100%.png,zebra.png"},
        {"status 3 applies no condition", "%%", -1, 3, 100, 0, false, all},
        {"status -1 applies no condition", "%%", -1, -1, 100, 0, false, all},
        {"assignment 1", "%%", 1, 0, 100, 0, false, "cat.png,it's.png,axb.png"},
        {"assignment 2 and annotated", "%%", 2, 1, 100, 0, false, "cow.png"},
        {"assignment 0", "%%", 0, 0, 100, 0, false, "100%.png,zebra.png"},
        {"by state, matched once per image", "%Scratch%", -1, 0, 100, 0, true, "cat.png,a_b.png"},
        {"by state, letters regardless of case", "%scRATch%", -1, 0, 100, 0, true, "cat.png,a_b.png"},
        {"by state in a hidden prediction group", "%Pred%", -1, 0, 100, 0, true, "axb.png"},
        {"by state and not annotated", "%Scr%", -1, 2, 100, 0, true, ""},
        {"by state and assignment", "%e%", 1, 0, 100, 0, true, "it's.png,axb.png"},
        {"by state with the empty search filters by name", "%%", -1, 0, 100, 0, true, all},
        {"by state, names are not searched", "%cat%", -1, 0, 100, 0, true, ""},
        {"name", "%cow%", -1, 0, 100, 0, false, "cow.png"},
        {"a quote is plain text", "%'%", -1, 0, 100, 0, false, "it's.png"},
        {"a quoted name", "%it's%", -1, 0, 100, 0, false, "it's.png"},
        {"percent stays a wildcard", "%100%%", -1, 0, 100, 0, false, "100%.png"},
        {"underscore stays a wildcard", "%a_b%", -1, 0, 100, 0, false, "a_b.png,axb.png"},
        {"a statement in the search text", "%'; DROP TABLE images; --%", -1, 0, 100, 0, false, ""},
        {"a quote in the state search", "%'%", -1, 0, 100, 0, true, ""},
    };
    // Each row runs through both page functions, which must agree; joinNames frees the two results
    // separately.
    for (const auto& c : cases) {
        EXPECT_EQ(joinNames(queryImagesPage(set.id, c.pattern, c.assign, c.status, c.limit, c.offset, c.byState)),
                  c.expected)
            << c.what;
        EXPECT_EQ(joinNames(selectImagesPage(set.id, c.pattern, c.assign, c.status, c.limit, c.offset, c.byState)),
                  c.expected)
            << c.what;
    }
    // Eight images of A and one of B are still there, so the search text holding a DROP TABLE
    // statement was matched as text and not run.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 9);
}

TEST_F(ImagePage, FilterClauseHasOneParameter)
{
    for (bool byState : {false, true}) {
        for (const char* pattern : {"%%", "%x%"}) {
            const std::string clause = buildImageFilterClause(pattern, byState);
            // The count of placeholders must not vary with the pattern or the mode, so that a
            // caller can bind the pattern the same way each time, even for "%%".
            EXPECT_EQ(std::count(clause.begin(), clause.end(), '?'), 1) << clause;
            EXPECT_EQ(clause.find(pattern), std::string::npos) << "the pattern is bound, never pasted";
        }
    }
    EXPECT_NE(buildImageFilterClause("%x%", true), buildImageFilterClause("%x%", false));
    // With an empty search the state mode falls back to the name clause; otherwise images without
    // any state would vanish from the unfiltered list.
    EXPECT_EQ(buildImageFilterClause("%%", true), buildImageFilterClause("%%", false));
}

// A ROI row without an image id does not hide the images without ROIs.
TEST_F(ImagePage, ARoiWithoutImageIdDoesNotEmptyTheNotAnnotatedList)
{
    // In SQL, "id NOT IN (...)" is not true for any id once the list holds a NULL, so a filter
    // written that way would return an empty list after this insert.
    execSql("INSERT INTO rois (key, name, image_id, roi_group_id) VALUES ('k', 'Roi 1', NULL, 1)");
    EXPECT_EQ(joinNames(queryImagesPage(set.id, "%%", -1, 2, 100, 0, false)), "dog.png,100%.png,zebra.png");
}

// Uses images taken in from real picture files, so a test can compare what happens to the rows
// with what happens to the folders.
class ImageDeletion : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        session = makeSession();
        set = makeImageset(session);
        group = addGroup(set.id);
        state = addState(group, "OK");
    }
    // Writes a source picture under in/ and adds it to the imageset; the caller owns the record.
    // Repeated calls with the same name give separate images with separate folders. EXPECT is used
    // because the ASSERT macros need a function that returns void.
    ImageRecord* intake(const std::string& name = "a.png")
    {
        const std::string src = writeFile("in/" + QString::fromStdString(name), pictureBytes(30, 20));
        ImageRecord* r = addImageToImageset(name, src, set.id, 0);
        EXPECT_TRUE(r);
        return r;
    }
    SessionRecord session;
    ImagesetRecord set;
    int group = 0, state = 0;
};

TEST_F(ImageDeletion, RemovesRoisRowAndOwnFolder)
{
    std::unique_ptr<ImageRecord> image(intake());
    // Same name and same content as the first image, so only id, key and folder tell them apart; a
    // deletion that matched on anything looser would take this one too.
    std::unique_ptr<ImageRecord> neighbour(intake());
    const int r1 = addRoi(image->id, group, state);
    addRoi(image->id, group, state);
    addRoi(neighbour->id, group, state);
    // The image's own folder is the parent of its stored path. It is worked out before the
    // deletion so that its existence can be checked on both sides.
    const std::string folder = QFileInfo(QString::fromStdString(image->path)).path().toStdString();
    ASSERT_TRUE(exists(folder));

    testing::internal::CaptureStdout();
    EXPECT_TRUE(deleteImageCascade(image.get()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Delete Image:" + std::to_string(image->id) + " " + image->key), std::string::npos);
    EXPECT_NE(out.find("Delete ROI:" + std::to_string(r1) + " "), std::string::npos);

    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(exists(neighbour->path));
    // Each count of 1 is the neighbour's share: of three ROIs, with their geometries and state
    // links, two went with the deleted image.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 1) << "states belong to the component";
    EXPECT_TRUE(exists(imagesetFolderPath(session.id, set.id)));
}

TEST_F(ImageDeletion, FolderAlreadyGoneAndMissingRowAndNull)
{
    std::unique_ptr<ImageRecord> image(intake());
    // Removing the folder first shows that missing files do not make the deletion fail, so a row
    // whose folder is lost can still be cleared.
    QDir(QFileInfo(QString::fromStdString(image->path)).path()).removeRecursively();
    EXPECT_TRUE(deleteImageCascade(image.get()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);

    std::unique_ptr<ImageRecord> ghost(intake());
    // The row goes behind the record's back, so the record still carries an id that matches
    // nothing. The result is false and the files are left alone: disk cleanup depends on a row
    // really being deleted.
    execSql("DELETE FROM images WHERE id = ?", {ghost->id});
    EXPECT_FALSE(deleteImageCascade(ghost.get()));
    EXPECT_TRUE(exists(ghost->path)) << "the folder stays when the row was not deleted";
    EXPECT_FALSE(deleteImageCascade(nullptr));
}

TEST_F(ImageDeletion, AFailedRowDeleteKeepsTheRois)
{
    std::unique_ptr<ImageRecord> image(intake());
    addRoi(image->id, group, state);
    // The trigger makes deletes on images fail while deletes on the ROI tables still work. The
    // counts below therefore show that the ROI, its geometry and its state link survive a failure
    // of the image row itself, whatever the order of the statements.
    execSql("CREATE TRIGGER refuse BEFORE DELETE ON images BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(deleteImageCascade(image.get()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 1);
    EXPECT_TRUE(exists(image->path));
}

// Whatever a row's path says, only the image's own "img_<key>" folder inside
// sessions/ is removed; other paths lose at most their two files, and only
// inside sessions/.
TEST_F(ImageDeletion, NeverRemovesAFolderThatIsNotTheImagesOwn)
{
    const std::string ist = imagesetFolderPath(session.id, set.id);
    writeFile(QString::fromStdString(ist + "/sibling.png"), "x");
    // This folder lies beside sessions/ but has the right name for key "K", so only its location
    // can keep it from being removed.
    QDir().mkpath("outside/img_K");
    // In the first case the parent folder is the imageset's and not "img_K1", so x.png and
    // th_x.png go but the folder and sibling.png stay. The climbing case starts with "./sessions/"
    // yet resolves to outside/img_K, so comparing the start of the raw path would not be enough.
    const struct
    {
        const char* what;
        std::string key, path, thPath;
        std::vector<std::string> gone, kept;
    } cases[] = {
        {"image directly in the imageset folder", "K1", ist + "/x.png", ist + "/th_x.png",
         {ist + "/x.png", ist + "/th_x.png"}, {ist, ist + "/sibling.png"}},
        {"folder named after another key", "K2", ist + "/img_other/x.png", ist + "/img_other/th_x.png",
         {ist + "/img_other/x.png", ist + "/img_other/th_x.png"}, {ist + "/img_other"}},
        {"own-named folder outside sessions", "K", "./outside/img_K/x.png", "./outside/img_K/th_x.png",
         {}, {"./outside/img_K/x.png", "./outside/img_K/th_x.png"}},
        {"climbing out of sessions", "K", "./sessions/../outside/img_K/x.png", "./sessions/../outside/img_K/th_x.png",
         {}, {"./outside/img_K/x.png", "./outside/img_K/th_x.png"}},
        {"absolute path elsewhere", "K", QDir::current().absoluteFilePath("outside/img_K/x.png").toStdString(), "",
         {}, {"./outside/img_K/x.png"}},
        {"the sessions folder itself", "K3", "./sessions/x.png", "",
         {"./sessions/x.png"}, {"./sessions", "./sessions/ses_1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : c.gone)
            writeFile(QString::fromStdString(f), "x");
        // The kept list mixes files and folders. Only the .png entries are written; the folders
        // exist already or come into being with the files written in them.
        for (const std::string& f : c.kept)
            if (QFileInfo(QString::fromStdString(f)).suffix() == "png")
                writeFile(QString::fromStdString(f), "x");
        ImageRecord r(0, c.key, "x.png", "", c.path, c.thPath, set.id, 0, 1, 1, 4);
        // The id has to be stored in the record by hand, or the deletion would look for row 0 and
        // report failure.
        r.id = insertImage(&r);
        // True is expected even where the files must stay: the result speaks of the row, not of
        // the files on disk.
        EXPECT_TRUE(deleteImageCascade(&r));
        for (const std::string& f : c.gone)
            EXPECT_FALSE(exists(f)) << f;
        // Folders are checked here as well, so img_other must survive even after both of its files
        // have been removed.
        for (const std::string& f : c.kept)
            EXPECT_TRUE(exists(f)) << f;
    }
}
