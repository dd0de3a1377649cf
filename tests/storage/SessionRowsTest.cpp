/*
 * Runs the session row functions against a new SQLite database and real folders, then checks their
 * answers with plain SQL counts and file checks. The SessionStoreTest fixture sets up the database
 * and supplies makeSession(), makeImageset() and the annotation helpers, whose ids chain from
 * session to imageset to image, group, state and roi. The deletion tests look at both sides, since
 * rows can be rolled back and folders cannot. The last test needs no database and works in a
 * ScopedWorkDir of its own.
 */
#include "tests/storage/SessionStoreFixture.h"

#include "storage/ImageRows.h"

#include <QFileInfo>

using SessionRows = SessionStoreTest;

TEST_F(SessionRows, InsertAndReadBack)
{
    SessionRecord remote(0, newKey(), "Remote one", "Remote", "Editor");
    remote.type = 1;
    // The new row id comes back as the return value, so the test puts it into the record before
    // using it for the lookups below.
    remote.id = insertSession(&remote);
    ASSERT_GT(remote.id, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE type = 'Remote' AND role_type = 'Editor'"), 1);

    // The stored texts follow the numbers, not the constructor's "Local": type 7 and role_type 3
    // have no name, so both columns get '-'.
    SessionRecord odd(0, newKey(), "Odd", "Local", "");
    odd.type = 7;
    odd.role_type = 3;
    const int oddId = insertSession(&odd);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ? AND type = '-' AND role_type = '-'",
                    {oddId}),
              1);

    // The select and find functions hand over a record the caller must delete, hence the
    // unique_ptr around each call.
    std::unique_ptr<SessionRecord> byId(selectSessionById(remote.id));
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->key, remote.key);
    EXPECT_EQ(byId->name, "Remote one");
    EXPECT_EQ(byId->type, 1);
    std::unique_ptr<SessionRecord> byKey(findSessionByKey(remote.key));
    ASSERT_TRUE(byKey);
    EXPECT_EQ(byKey->id, remote.id);
    // An unknown key or id answers null, and inserting a null record answers 0, which is not the
    // id of a stored row.
    EXPECT_FALSE(std::unique_ptr<SessionRecord>(selectSessionByKey("no such key")));
    EXPECT_FALSE(std::unique_ptr<SessionRecord>(selectSessionById(999)));
    EXPECT_EQ(insertSession(nullptr), 0);
}

TEST_F(SessionRows, UniqueSessionNames)
{
    // With "Line A" and "Line A (1)" both stored, the first free number for "Line A" is 2. A
    // request that already ends in a number is treated as a whole name: "Line A (1)" gets a second
    // suffix instead of counting up to (2).
    makeSession("Line A");
    makeSession("Line A (1)");
    makeSession("New Session");
    const struct
    {
        const char* requested;
        const char* answer;
    } cases[] = {
        {"", "New Session"},            // even though that name is taken
        {"Line B", "Line B"},           // free
        {"Line A", "Line A (2)"},       // request and (1) taken
        {"line a", "line a"},           // names compare case-sensitively
        {"Line A (1)", "Line A (1) (1)"},
        {"O'Brien; DROP TABLE sessions", "O'Brien; DROP TABLE sessions"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeUniqueSessionName(c.requested), c.answer) << c.requested;
    // The whole name has to match; the prefix "Line" of a stored name does not count.
    EXPECT_TRUE(sessionNameExists("Line A"));
    EXPECT_FALSE(sessionNameExists("Line"));
    // Still three rows: asking for a unique name reserves nothing, and the quote and SQL text in
    // the last case were handled as data.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 3);
}

// A column name cannot be bound as an SQL parameter, so it has to be compared with the known
// columns before it goes into the statement. The check is exact: "NAME", "id DESC" and "1" are
// refused although SQLite would accept each of them in ORDER BY.
TEST_F(SessionRows, OrderedByAColumnOfTheTableOnly)
{
    makeSession("b");
    makeSession("a");
    makeSession("c");
    // Joins the names in the order received and deletes the records, which belong to the caller.
    auto names = [](std::vector<SessionRecord*> v) {
        std::string out;
        for (SessionRecord* s : v) {
            out += s->name;
            delete s;
        }
        return out;
    };
    EXPECT_EQ(names(selectSessionsByColumn("name")), "abc");
    // Ids grow in insertion order, so sorting by id gives b, a, c.
    EXPECT_EQ(names(selectSessionsByColumn("id")), "bac");
    EXPECT_EQ(names(selectSessionsOrderedBy("name")), "abc");
    for (const char* bad : {"nope", "", "name; DROP TABLE sessions", "id DESC", "NAME", "1"}) {
        EXPECT_TRUE(selectSessionsByColumn(bad).empty()) << bad;
        EXPECT_TRUE(selectSessionsOrderedBy(bad).empty()) << bad;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 3);
}

TEST_F(SessionRows, OrderedByMakesTheSessionsFolder)
{
    // SetUp() has already made the folder, so it must go first or the check would pass without the
    // call doing anything.
    QDir("sessions").removeRecursively();
    selectSessionsOrderedBy("id");
    EXPECT_TRUE(QFileInfo("sessions").isDir());
}

TEST_F(SessionRows, DeleteSessionCascadesToRowsAndFolders)
{
    const SessionRecord s = makeSession("S");
    const SessionRecord other = makeSession("Other");
    const ImagesetRecord a = makeImageset(s, "a");
    const ImagesetRecord b = makeImageset(s, "b");
    const ImagesetRecord keep = makeImageset(other, "keep");
    // Each of the three imagesets gets one image, group, state, roi, geometry and roi-state link.
    // Every table counted below thus starts with three such rows, and exactly the one under "keep"
    // may remain.
    for (const ImagesetRecord* set : {&a, &b, &keep}) {
        ImageRecord image(0, newKey(), "x.png", "", "", "", set->id, 0, 1, 1, 4);
        const int imageId = insertImage(&image);
        const int group = addGroup(set->id);
        // The inner addState() runs first, because addRoi() needs the state's id for the link row.
        addRoi(imageId, group, addState(group, "OK"));
    }
    // Without this check, a folder that was never made would pass as a removed one below.
    ASSERT_TRUE(exists(imagesetFolderPath(s.id, a.id)));

    EXPECT_TRUE(deleteSessionById(s.id));
    EXPECT_FALSE(exists(sessionFolderPath(s.id)));
    EXPECT_TRUE(exists(imagesetFolderPath(other.id, keep.id)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM geometries"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM states"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_states"), 1);
}

// Imagesets that name a session id without a session row lose their images
// and components, keep their own rows, and the answer is false.
TEST_F(SessionRows, DeleteMissingSessionStillClearsItsImagesetsRows)
{
    // Written by SQL because makeImageset() needs a session record with a key, and session 42 has
    // no row.
    execInsertSql("INSERT INTO imagesets (key, name, session_id, date) VALUES ('k', 'orphan', 42, "
                  "datetime('now'))");
    // count() returns the first column of the first row, so here it reads an id and not a number
    // of rows.
    const int setId = count("SELECT id FROM imagesets WHERE key = 'k'");
    ImageRecord image(0, newKey(), "x.png", "", "", "", setId, 0, 1, 1, 4);
    insertImage(&image);
    addGroup(setId);
    EXPECT_FALSE(deleteSessionById(42));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM roi_groups"), 0);
}

TEST_F(SessionRows, AFailingSessionDeletionRollsBackAndKeepsTheFolders)
{
    const SessionRecord s = makeSession("S");
    const ImagesetRecord a = makeImageset(s, "a");
    ImageRecord image(0, newKey(), "x.png", "", "", "", a.id, 0, 1, 1, 4);
    insertImage(&image);
    // The trigger aborts the statement that deletes the session row. Whatever was deleted earlier
    // in the same transaction must come back, so the three counts stay at 1. The folders must not
    // be touched before the commit, since a rollback cannot restore files.
    execSql("CREATE TRIGGER refuse BEFORE DELETE ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(deleteSessionById(s.id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    EXPECT_TRUE(exists(imagesetFolderPath(s.id, a.id)));
}

TEST_F(SessionRows, SessionFolderOutsideTheTreeIsNotFollowed)
{
    // No folder is made, which leaves its path free for the symbolic link below.
    const SessionRecord s = makeSession("S", false);
    QDir().mkpath("precious/ist_1");
    writeFile("precious/keep.txt", "data");
    // The link target is absolute because a relative one would be resolved from the folder that
    // holds the link, not from the working folder.
    ASSERT_TRUE(QFile::link(QDir::current().absoluteFilePath("precious"),
                            QString::fromStdString(sessionFolderPath(s.id))));
    // The session row is deleted and the answer is true, but the removal must stop at the link:
    // the file behind it stays.
    EXPECT_TRUE(deleteSessionById(s.id));
    EXPECT_TRUE(QFile::exists("precious/keep.txt"));
}

TEST(SessionFolders, FileHelpers)
{
    ScopedWorkDir dir;
    writeFile("src/a.txt", "hello");
    QDir().mkpath("dst");
    EXPECT_TRUE(copyFileToFolder("b.txt", "src/a.txt", "dst/"));
    EXPECT_TRUE(QFile::exists("dst/b.txt"));
    EXPECT_FALSE(copyFileToFolder("b.txt", "src/a.txt", "dst/")) << "an existing target is kept";
    EXPECT_FALSE(copyFileToFolder("c.txt", "src/missing.txt", "dst/"));
    // The target must be a plain file name. "../c.txt" would leave dst/ and land in the working
    // folder, which the check after the loop looks for.
    for (const char* bad : {"../c.txt", "sub/c.txt", "..", "", "."})
        EXPECT_FALSE(copyFileToFolder(bad, "src/a.txt", "dst/")) << bad;
    EXPECT_FALSE(QFile::exists("c.txt"));

    EXPECT_EQ(parentFolderName("dst/b.txt"), "dst");
    EXPECT_EQ(parentFolderName(QDir::current().absoluteFilePath("src/a.txt").toStdString()), "src");
    // A bare file name is resolved against the working folder and answers that folder's name. A
    // file directly under the root has a parent without a name, so the answer is empty.
    EXPECT_EQ(parentFolderName("b.txt"), QDir::current().dirName().toStdString());
    EXPECT_EQ(parentFolderName("/b.txt"), "");

    // A missing path and a plain file both answer false; only an existing folder is removed, with
    // its contents.
    EXPECT_FALSE(removeDirectory("missing"));
    EXPECT_FALSE(removeDirectory("src/a.txt"));
    EXPECT_TRUE(removeDirectory("dst"));
    EXPECT_FALSE(QFile::exists("dst"));

    // src is a real folder but lies outside sessions/, so the call refuses it and leaves its file
    // in place.
    EXPECT_FALSE(removeSessionTreeFolder("src"));
    EXPECT_TRUE(QFile::exists("src/a.txt"));
}
