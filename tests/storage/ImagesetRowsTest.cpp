/*
 * Checks how imagesets are stored as a database row plus a folder on disk: insert, rename, listing
 * order, generated SQL and deletion. The plain tests build their rows through the fixture's
 * helpers, while the deletion tests start from one prepared session holding two identical
 * imagesets, so that one can be removed and the other compared against fixed counts. Most checks
 * read the tables directly with SQL and look at the folders, so a function's return value is not
 * the only evidence. The select and insert functions hand out raw pointers that the caller must
 * delete, hence the unique_ptr wrappers and the deleting loops.
 */
#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"

#include <QFileInfo>

using ImagesetRows = SessionStoreTest;

namespace {

// Joins the names in list order and deletes each record on the way, so a select call can be passed
// straight in. The pointers are dead afterwards; an empty list gives an empty string.
std::string names(std::vector<ImagesetRecord*> v, char sep = ',')
{
    std::string out;
    for (ImagesetRecord* r : v) {
        if (!out.empty())
            out += sep;
        out += r->name;
        delete r;
    }
    return out;
}

} // namespace

TEST_F(ImagesetRows, InsertMakesTheFolderInsideTheSessionFolder)
{
    const SessionRecord s = makeSession();
    std::unique_ptr<ImagesetRecord> set(insertImageset("Parts", s.key));
    ASSERT_TRUE(set);
    EXPECT_GT(set->id, 0);
    EXPECT_EQ(set->session_id, s.id);
    EXPECT_EQ(set->usage_type, 0);
    EXPECT_EQ(set->key.size(), 36u);
    // The folder name comes from the two row ids, not from the name or key: session 1 and imageset
    // 2 give sessions/ses_1/ist_2. It is relative to the working directory, and imagesetFolderPath
    // puts "./" in front.
    const QString folder = QString("sessions/ses_%1/ist_%2").arg(s.id).arg(set->id);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(imagesetFolderPath(s.id, set->id), "./" + folder.toStdString());

    std::unique_ptr<ImagesetRecord> read(getImagesetByKey(set->key));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, set->id);
    EXPECT_EQ(read->name, "Parts");
    std::unique_ptr<ImagesetRecord> byId(selectImagesetById(set->id));
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->key, set->key);
}

TEST_F(ImagesetRows, InsertWithoutSessionOrFolder)
{
    // A refused insert returns null, which the unique_ptr turns into false; if a record did come
    // back, the wrapper would still free it.
    EXPECT_FALSE(std::unique_ptr<ImagesetRecord>(insertImageset("x", "no such session")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 0);

    // No session folder: the row exists, no folder is made, intake fails.
    const SessionRecord s = makeSession("S", false);
    std::unique_ptr<ImagesetRecord> set(insertImageset("x", s.key));
    ASSERT_TRUE(set);
    EXPECT_FALSE(exists(sessionFolderPath(s.id)));
    EXPECT_FALSE(exists(imagesetFolderPath(s.id, set->id)));
    // The source is a real, readable picture, so the missing folder is what makes both ways of
    // intake fail. The first takes a file path, the queued one takes the bytes as base64 text.
    const std::string source = writeFile("in/a.png", pictureBytes(10, 10));
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImageset("a.png", source, set->id, 0)));
    const std::string data = pictureBytes(10, 10).toBase64().toStdString();
    EXPECT_FALSE(std::unique_ptr<ImageRecord>(addImageToImagesetQueued("a.png", data, set->id)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    // Neither failed intake may create the missing folders as a side effect.
    EXPECT_FALSE(exists(sessionFolderPath(s.id)));
}

TEST_F(ImagesetRows, UpdateRenameUsageAndNames)
{
    const SessionRecord s = makeSession();
    const SessionRecord t = makeSession("T");
    ImagesetRecord set = makeImageset(s, "old");
    makeImageset(t, "elsewhere");
    EXPECT_TRUE(updateImageset(&set, "new"));
    EXPECT_EQ(set.name, "new");
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE name = 'new'"), 1);
    EXPECT_FALSE(updateImageset(nullptr, "x"));

    // A copy with an id that no row has: the update matches nothing and returns false, but the
    // name in the passed record has already changed. Callers cannot take the record's name as
    // proof of what is stored.
    ImagesetRecord gone = set;
    gone.id = 999;
    EXPECT_FALSE(updateImageset(&gone, "renamed"));
    EXPECT_EQ(gone.name, "renamed") << "the record carries the new name also on failure";

    // The value comes first and the imageset id second.
    EXPECT_EQ(setImagesetUsageType(1, set.id), 1);
    std::unique_ptr<ImagesetRecord> read(selectImagesetById(set.id));
    EXPECT_EQ(read->usage_type, 1);

    EXPECT_TRUE(imagesetNameExists("elsewhere")) << "any session counts";
    EXPECT_TRUE(imagesetNameExists("new"));
    // The name comparison is case-sensitive, unlike the ordering by name, which lower-cases.
    EXPECT_FALSE(imagesetNameExists("New"));
    EXPECT_FALSE(imagesetNameExists("old"));
}

// The order of the Part: lower-cased text of the column, descending, except
// "date" ascending. Ids thus sort as text.
TEST_F(ImagesetRows, OrderingsOfTheImagesetsOfASession)
{
    const SessionRecord s = makeSession();
    const SessionRecord other = makeSession("other");
    std::vector<ImagesetRecord> sets;
    // Ten names are needed so that an id with two digits exists; with nine, text order and numeric
    // order of the ids would look the same. The mixed capitals do the same job for the ordering by
    // name.
    const char* setNames[] = {"beta", "Alpha", "gamma", "delta", "Epsilon", "zeta", "eta", "theta", "iota", "kappa"};
    for (int i = 0; i < 10; ++i)
        sets.push_back(makeImageset(s, setNames[i]));
    makeImageset(other, "not mine");
    // Dates out of insertion order, so "date" shows its own order.
    const char* dates[] = {"2023-05-03 10:00:00", "2023-05-01 10:00:00", "2023-05-02 10:00:00",
                           "2023-06-01 00:00:00", "2022-01-01 00:00:00", "2024-01-01 00:00:00",
                           "2023-05-01 09:59:59", "2023-07-01 00:00:00", "2023-08-01 00:00:00",
                           "2023-09-01 00:00:00"};
    for (int i = 0; i < 10; ++i)
        execSql("UPDATE imagesets SET date = ? WHERE id = ?", {dates[i], sets[i].id});

    // The expected id string below is written out literally, so it holds only if this session's
    // rows got ids 1 to 10.
    ASSERT_EQ(sets.front().id, 1);
    ASSERT_EQ(sets.back().id, 10);
    std::string ids;
    for (ImagesetRecord* r : selectImagesetsOfSession(s.id, "id")) {
        ids += std::to_string(r->id) + " ";
        delete r;
    }
    // Compared as text and descending, "2" comes before "10" because '2' is greater than '1', and
    // "10" comes before "1" because the longer text is greater.
    EXPECT_EQ(ids, "9 8 7 6 5 4 3 2 10 1 ");
    // Epsilon stands between eta and delta only because of the lower-casing; by raw bytes both
    // capitalised names would come last.
    EXPECT_EQ(names(selectImagesetsOfSession(s.id, "name")),
              "zeta,theta,kappa,iota,gamma,eta,Epsilon,delta,beta,Alpha");
    // Eta is dated one second before Alpha, so the time of day has to count as well as the day.
    EXPECT_EQ(names(selectImagesetsOfSession(s.id, "date")),
              "Epsilon,eta,Alpha,gamma,beta,delta,theta,iota,kappa,zeta");
    EXPECT_EQ(names(selectImagesetsOfSessionByKey(s.key, "date")),
              "Epsilon,eta,Alpha,gamma,beta,delta,theta,iota,kappa,zeta");
    EXPECT_TRUE(selectImagesetsOfSessionByKey("no such key", "name").empty());
    // Only exact column names are accepted as an order. Everything else, even "NAME" in capitals,
    // yields an empty list rather than a default order, so the text never reaches the SQL as a
    // fragment.
    for (const char* bad : {"nope", "", "name DESC", "name; DROP TABLE imagesets", "lower(name)", "NAME"}) {
        EXPECT_TRUE(selectImagesetsOfSession(s.id, bad).empty()) << bad;
        EXPECT_TRUE(selectImagesetsOfSessionByKey(s.key, bad).empty()) << bad;
    }
    // Ten imagesets of this session and one of the other: the DROP TABLE text had no effect.
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 11);

    std::string all;
    // The list over all sessions is in ascending numeric order, with 10 and 11 at the end, unlike
    // the text order of "id" above.
    for (ImagesetRecord* r : selectAllImagesets()) {
        all += std::to_string(r->id) + " ";
        delete r;
    }
    EXPECT_EQ(all, "1 2 3 4 5 6 7 8 9 10 11 ");
}

TEST_F(ImagesetRows, StatementBuilders)
{
    // The builders only return text. An id of zero or below, or a null record, gives an empty
    // string instead of a statement.
    EXPECT_EQ(sqlDeleteImagesOfImageset(12), "DELETE FROM images WHERE imageset_id = 12;");
    EXPECT_EQ(sqlDeleteImagesOfImageset(0), "");
    EXPECT_EQ(sqlDeleteImagesOfImageset(-3), "");
    ImagesetRecord r(7, "k", "n", 1, 0);
    EXPECT_EQ(sqlDeleteImageset(&r), "DELETE FROM imagesets WHERE id = 7;");
    EXPECT_EQ(sqlDeleteImageset(nullptr), "");
}

// Two imagesets of one session with the same content: tests delete the first and use the second to
// show that nothing else was touched. The image ids stay 0 until world() fills them in.
struct CascadeWorld
{
    SessionRecord session;
    ImagesetRecord doomed, kept;
    int doomedImage = 0, keptImage = 0;
};

class ImagesetDeletion : public SessionStoreTest
{
protected:
    // Gives each imageset one image, one group, two states and two ROIs. The totals over both are
    // therefore 2 images, 2 groups, 4 states and 4 ROIs, and the tests below rely on these
    // numbers.
    CascadeWorld world()
    {
        CascadeWorld w;
        w.session = makeSession();
        w.doomed = makeImageset(w.session, "doomed");
        w.kept = makeImageset(w.session, "kept");
        for (ImagesetRecord* set : {&w.doomed, &w.kept}) {
            // Written again for each imageset, so the second intake does not depend on what the
            // first one left of the file.
            const std::string src = writeFile("in/a.png", pictureBytes(20, 10));
            std::unique_ptr<ImageRecord> image(addImageToImageset("a.png", src, set->id, 0));
            EXPECT_TRUE(image);
            const int group = addGroup(set->id);
            const int ok = addState(group, "OK");
            // No ROI uses this state, so a cascade that looked for states through the ROIs instead
            // of the group would leave it behind.
            addState(group, "NG");
            addRoi(image->id, group, ok);
            addRoi(image->id, group, ok);
            (set == &w.doomed ? w.doomedImage : w.keptImage) = image->id;
        }
        return w;
    }
    // Geometries and ROI states are counted through the ROIs of the kept image, and states through
    // its group, so the rows must still be linked to their parents and not merely exist.
    void expectKeptIntact(const CascadeWorld& w)
    {
        EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {w.kept.id}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ?", {w.kept.id}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois WHERE image_id = ?", {w.keptImage}), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM geometries WHERE roi_id IN (SELECT id FROM rois WHERE image_id = ?)", {w.keptImage}), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states WHERE roi_id IN (SELECT id FROM rois WHERE image_id = ?)", {w.keptImage}), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM states WHERE group_id IN (SELECT id FROM roi_groups WHERE imageset_id = ?)", {w.kept.id}), 2);
        EXPECT_TRUE(exists(imagesetFolderPath(w.session.id, w.kept.id)));
    }
};

TEST_F(ImagesetDeletion, WithCascadeRemovesEverythingOfTheImageset)
{
    const CascadeWorld w = world();
    EXPECT_TRUE(deleteImagesetByKey(w.doomed.key, true));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE id = ?", {w.doomed.id}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {w.doomed.id}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ?", {w.doomed.id}), 0);
    // Counted over the whole table, because rows orphaned by the deletion could no longer be found
    // through their imageset. Of 4 ROIs, the 2 of the kept imageset remain.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 2);
    EXPECT_FALSE(exists(imagesetFolderPath(w.session.id, w.doomed.id)));
    expectKeptIntact(w);
}

TEST_F(ImagesetDeletion, WithoutCascadeRemovesOnlyTheRow)
{
    const CascadeWorld w = world();
    EXPECT_TRUE(deleteImagesetByKey(w.doomed.key, false));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE id = ?", {w.doomed.id}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {w.doomed.id}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups WHERE imageset_id = ?", {w.doomed.id}), 1);
    // Without the cascade the ROIs of both imagesets remain, 2 + 2, although the row of one
    // imageset is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 4);
    EXPECT_TRUE(exists(imagesetFolderPath(w.session.id, w.doomed.id)));
}

TEST_F(ImagesetDeletion, UnknownImagesetOrSessionDeletesNothing)
{
    const CascadeWorld w = world();
    EXPECT_FALSE(deleteImagesetByKey("no such key", true));
    // Removes only the session row; both imagesets stay in their table. The key is then still
    // known, but the deletion is refused because its session cannot be found.
    execSql("DELETE FROM sessions WHERE id = ?", {w.session.id});
    EXPECT_FALSE(deleteImagesetByKey(w.doomed.key, true));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 4);
    EXPECT_TRUE(exists(imagesetFolderPath(w.session.id, w.doomed.id)));
}

// A statement that fails in the middle of the cascade rolls every earlier
// one back, answers false and leaves the folder.
TEST_F(ImagesetDeletion, AForcedFailureRollsEverythingBack)
{
    // Each trigger blocks the cascade at a different table. In SQLite, RAISE(ABORT) undoes only
    // the failing statement and leaves the transaction open, so the full counts below require an
    // explicit rollback of the deletes that had already run.
    const char* triggers[] = {
        "CREATE TRIGGER refuse BEFORE DELETE ON imagesets BEGIN SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse BEFORE DELETE ON states BEGIN SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse BEFORE DELETE ON roi_groups BEGIN SELECT RAISE(ABORT, 'refused'); END",
    };
    for (const char* trigger : triggers) {
        SCOPED_TRACE(trigger);
        // Has to come before the wipe, since a trigger still in place would refuse those deletes.
        execSql("DROP TRIGGER IF EXISTS refuse");
        // The previous pass leaves its kept imageset behind; without the wipe the totals below
        // would grow with each pass.
        execSql("DELETE FROM images; DELETE FROM imagesets; DELETE FROM rois; DELETE FROM geometries; "
                "DELETE FROM roi_states; DELETE FROM states; DELETE FROM roi_groups; DELETE FROM sessions;");
        const CascadeWorld w = world();
        execSql(trigger);
        EXPECT_FALSE(deleteImagesetByKey(w.doomed.key, true));
        EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 4);
        EXPECT_EQ(count("SELECT COUNT(*) FROM geometries"), 4);
        EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 4);
        EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 4);
        EXPECT_TRUE(exists(imagesetFolderPath(w.session.id, w.doomed.id)));
        // The connection is usable afterwards: no transaction was left open.
        execSql("DROP TRIGGER refuse");
        EXPECT_TRUE(deleteImagesetByKey(w.doomed.key, true));
    }
}

TEST_F(ImagesetDeletion, AllImagesetsOfASession)
{
    const CascadeWorld w = world();
    const SessionRecord other = makeSession("other");
    const ImagesetRecord foreign = makeImageset(other, "foreign");
    // Takes both imagesets of the session, including the one called kept, so the only row left is
    // the foreign one, which has no images or ROIs.
    EXPECT_TRUE(deleteImagesetsOfSession(w.session.id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 0);
    EXPECT_FALSE(exists(imagesetFolderPath(w.session.id, w.doomed.id)));
    EXPECT_FALSE(exists(imagesetFolderPath(w.session.id, w.kept.id)));
    // Only the imageset folders go; the session's own folder stays.
    EXPECT_TRUE(exists(sessionFolderPath(w.session.id)));
    EXPECT_TRUE(exists(imagesetFolderPath(other.id, foreign.id)));
}

TEST_F(ImagesetDeletion, AnImagesetFolderThatIsALinkOutOfTheTreeIsNotFollowed)
{
    const SessionRecord s = makeSession();
    const ImagesetRecord set = makeImageset(s, "x");
    const QString folder = QString::fromStdString(imagesetFolderPath(s.id, set.id));
    // The real folder must go first, because a link cannot be created under a name that is taken.
    QDir(folder).removeRecursively();
    writeFile("precious/keep.txt", "data");
    // The target is absolute because a relative one would be resolved from the link's own
    // directory, not from the working directory.
    ASSERT_TRUE(QFile::link(QDir::current().absoluteFilePath("precious"), folder));
    EXPECT_TRUE(deleteImagesetByKey(set.key, true));
    // A recursive removal that went through the link would have emptied the target folder.
    EXPECT_TRUE(QFile::exists("precious/keep.txt"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 0);
}
