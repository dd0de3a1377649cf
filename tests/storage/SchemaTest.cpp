/*
 * Checks how the local database file is created, brought up to date and cleared of orphans. Each
 * test gets its own folder, lets initializeLocalDatabase() meet a missing, old or broken file, and
 * then looks at the result. The helpers read through short read-only connections of their own, so
 * they see what has been committed to the file and not the state of the shared connection. That
 * shared connection has to be closed before a test can start on another file.
 */
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh folder and a fresh shared connection.
struct DbDir
{
    // The folder is made before the constructor body runs and removed after the destructor body.
    // The connection is thus closed while its file still exists; Windows would not delete a file
    // that is open.
    ScopedWorkDir dir;
    DbDir() { closeLocalDatabase(); }
    ~DbDir() { closeLocalDatabase(); }
};

// Dumps the schema as sorted lines, so that two dumps can be compared with ==. SQLite keeps no SQL
// text for its automatic indexes, and joining a NULL would turn the whole line into NULL; hence
// ifnull.
std::vector<std::string> schemaRows()
{
    // A read-only open never creates the file, so a missing database throws here instead of
    // passing as an empty one.
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY type, name");
    std::vector<std::string> rows;
    while (st.executeStep())
        rows.push_back(st.getColumn(0).getString());
    return rows;
}

// Leaves out names that begin with "sqlite_", such as the automatic index behind a UNIQUE column,
// so the result holds the objects that the schema names itself.
std::set<std::string> namesOf(const char* type)
{
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
    st.bind(1, type);
    std::set<std::string> names;
    while (st.executeStep())
        names.insert(st.getColumn(0).getString());
    return names;
}

std::set<std::string> columnsOf(const std::string& table)
{
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?)");
    st.bind(1, table);
    std::set<std::string> names;
    while (st.executeStep())
        names.insert(st.getColumn(0).getString());
    return names;
}

// The query must yield a row, as COUNT(*) does even on an empty table. The value is read as an
// integer.
long long scalar(const std::string& sql)
{
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READONLY);
    SQLite::Statement st(db, sql);
    st.executeStep();
    return st.getColumn(0).getInt64();
}

std::string text(const std::string& sql)
{
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READONLY);
    SQLite::Statement st(db, sql);
    st.executeStep();
    return st.getColumn(0).getString();
}

// The schema of an early version: no executed, tile_use, hide, usage_type,
// no server_urls and none of the later indexes.
void writeOldDatabase()
{
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE sessions (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, date DATETIME, "
            "type TEXT(20) DEFAULT Local, role_type TEXT(20) DEFAULT Editor, PRIMARY KEY (id))");
    db.exec("CREATE TABLE imagesets (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, session_id INTEGER, "
            "date DATETIME, PRIMARY KEY (id))");
    db.exec("CREATE TABLE images (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, hash VARCHAR, path VARCHAR, "
            "imageset_id INTEGER, date DATETIME, assign_type INTEGER DEFAULT 0, th_path VARCHAR, width INTEGER, "
            "height INTEGER, channel INTEGER, CONSTRAINT IMAGES_PK PRIMARY KEY (id))");
    // imageset_id is a text column in this table, unlike in images, so the group inserted below
    // stores its imageset as '1'.
    db.exec("CREATE TABLE roi_groups (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, imageset_id VARCHAR, "
            "user_key VARCHAR, group_key VARCHAR, is_prediction INTEGER, parent_color TEXT(20), date DATETIME, "
            "PRIMARY KEY (id))");
    db.exec("CREATE TABLE rois (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, image_id INTEGER, roi_group_id INTEGER, "
            "user_key VARCHAR, group_key VARCHAR, is_locked INTEGER, is_approved INTEGER, is_whole_image_roi INTEGER, "
            "date DATETIME, PRIMARY KEY (id))");
    db.exec("CREATE TABLE geometries (id INTEGER NOT NULL, key VARCHAR, type VARCHAR, wkt VARCHAR, roi_id INTEGER, "
            "date DATETIME, PRIMARY KEY (id))");
    db.exec("CREATE TABLE states (id INTEGER NOT NULL, key VARCHAR UNIQUE, name VARCHAR, date DATETIME, "
            "group_id NUMERIC NOT NULL, state_color TEXT(20), PRIMARY KEY (id))");
    db.exec("CREATE TABLE roi_states (roi_id INTEGER NOT NULL, state_id INTEGER NOT NULL, UNIQUE (roi_id, state_id))");
    db.exec("CREATE TABLE login_info (id INTEGER NOT NULL, username VARCHAR, password VARCHAR, PRIMARY KEY (id))");
    db.exec("CREATE TABLE training_parameters (id INTEGER NOT NULL, epoch INTEGER DEFAULT 100, res_x INTEGER DEFAULT 224, "
            "res_y INTEGER DEFAULT 224, PRIMARY KEY (id))");
    db.exec("CREATE TABLE training_parameters_step2 (id INTEGER NOT NULL, lr DOUBLE DEFAULT 0.01, "
            "momentum DOUBLE DEFAULT 0.937, weight_decay DOUBLE DEFAULT 0.0005, PRIMARY KEY (id))");
    db.exec("CREATE TABLE pipelines (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, session_id INTEGER, "
            "pipeline_data VARCHAR, purpose VARCHAR, date DATETIME, PRIMARY KEY (id))");

    db.exec("INSERT INTO sessions (id, key, name) VALUES (1, 's', 'S')");
    // One date has the "T" of the ISO form and the other has a blank. The migration must rewrite
    // the first and leave the second as it is.
    db.exec("INSERT INTO imagesets (id, key, name, session_id, date) VALUES "
            "(1, 'a', 'A', 1, '2023-05-01T10:20:30'), (2, 'b', 'B', 1, '2023-05-02 11:00:00')");
    db.exec("INSERT INTO images (id, key, name, imageset_id) VALUES (10, 'i10', 'img', 1)");
    db.exec("INSERT INTO roi_groups (id, key, name, imageset_id) VALUES (1, 'g', 'G', '1')");
    // ROI 100 keeps its image; ROI 101's image is gone.
    db.exec("INSERT INTO rois (id, key, image_id, roi_group_id) VALUES (100, 'r100', 10, 1), (101, 'r101', 99, 1)");
    // One geometry for each situation: its ROI stays, its ROI goes because image 99 is missing,
    // its ROI never existed, and it has no ROI at all.
    db.exec("INSERT INTO geometries (id, key, roi_id) VALUES (1, 'g1', 100), (2, 'g2', 101), (3, 'g3', 555), (4, 'g4', NULL)");
    db.exec("INSERT INTO training_parameters (id, epoch) VALUES (1, 50)");
    db.exec("INSERT INTO pipelines (id, key, name) VALUES (1, 'p', 'P')");
}

} // namespace

// The thirty indexes of the first schema and the three of the image pages.
TEST(Schema, NewFileGetsThirteenTablesAndItsIndexes)
{
    DbDir d;
    initializeLocalDatabase();
    // Comparing whole sets catches a table too many as well as one that is missing.
    EXPECT_EQ(namesOf("table"), (std::set<std::string>{"sessions", "imagesets", "images", "roi_groups", "rois",
                                                        "geometries", "states", "roi_states", "login_info",
                                                        "server_urls", "training_parameters",
                                                        "training_parameters_step2", "pipelines"}));
    const std::set<std::string> indexes = namesOf("index");
    EXPECT_EQ(indexes.size(), 34u);
    for (const char* ix : {"ix_sessions_id", "ix_roi_state_name", "ix_server_urls_last_used", "ix_rois_image_id",
                           "ix_geometries_roi_id", "ix_states_group_id", "ix_images_imageset_id",
                           "ix_images_imageset_assign", "ix_images_imageset_name", "ix_roi_states_state_roi",
                           "ix_rois_image_group_whole"})
        EXPECT_EQ(indexes.count(ix), 1u) << ix;

    // Defaults of the bare words.
    execSql("INSERT INTO sessions (key) VALUES ('k')");
    // The insert above names neither column, so both values come from the defaults.
    EXPECT_EQ(text("SELECT type || '/' || role_type FROM sessions"), "Local/Editor");
}

TEST(Schema, SecondRunChangesNothing)
{
    DbDir d;
    initializeLocalDatabase();
    // Two kinds of repeat follow: one opens the existing file again after a close, the other runs
    // while the connection is already open. Neither may alter the schema.
    const auto before = schemaRows();
    closeLocalDatabase();
    initializeLocalDatabase();
    initializeLocalDatabase();
    EXPECT_EQ(schemaRows(), before);
}

TEST(Schema, OldFileIsMigrated)
{
    DbDir d;
    writeOldDatabase();
    initializeLocalDatabase();

    // These four columns are absent from the old file, so their presence shows that each was added
    // to an existing table.
    EXPECT_EQ(columnsOf("pipelines").count("executed"), 1u);
    EXPECT_EQ(columnsOf("training_parameters").count("tile_use"), 1u);
    EXPECT_EQ(columnsOf("roi_groups").count("hide"), 1u);
    EXPECT_EQ(columnsOf("imagesets").count("usage_type"), 1u);
    // Old rows read the defaults.
    EXPECT_EQ(scalar("SELECT executed FROM pipelines WHERE id = 1"), 0);
    EXPECT_EQ(scalar("SELECT tile_use FROM training_parameters WHERE id = 1"), 0);
    // typeof() tells the integer 0 from the text '0'. A NULL would fail as well, since its type is
    // 'null'.
    EXPECT_EQ(scalar("SELECT typeof(hide) = 'integer' AND hide = 0 FROM roi_groups WHERE id = 1"), 1);
    EXPECT_EQ(scalar("SELECT usage_type FROM imagesets WHERE id = 1"), 0);

    EXPECT_EQ(text("SELECT date FROM imagesets WHERE id = 1"), "2023-05-01 10:20:30");
    EXPECT_EQ(text("SELECT date FROM imagesets WHERE id = 2"), "2023-05-02 11:00:00");

    // Image 99 has no row, so its ROI is removed, while ROI 100 on image 10 stays.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE id = 101"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois WHERE id = 100"), 1);
    EXPECT_EQ(scalar("SELECT group_concat(id) FROM (SELECT id FROM geometries ORDER BY id)"), 1);

    EXPECT_EQ(namesOf("table").count("server_urls"), 1u);
    const auto indexes = namesOf("index");
    for (const char* ix : {"ix_server_urls_last_used", "ix_rois_image_id", "ix_geometries_roi_id",
                           "ix_states_group_id", "ix_images_imageset_id", "ix_images_imageset_assign",
                           "ix_images_imageset_name", "ix_roi_states_state_roi", "ix_rois_image_group_whole"})
        EXPECT_EQ(indexes.count(ix), 1u) << ix;

    // A migrated file must be settled after one run: opening it again finds nothing left to add.
    const auto migrated = schemaRows();
    closeLocalDatabase();
    initializeLocalDatabase();
    EXPECT_EQ(schemaRows(), migrated);
}

TEST(Schema, OrphanDeletionsAnswerTheirOwnCounts)
{
    DbDir d;
    initializeLocalDatabase();
    execSql("INSERT INTO images (id, key) VALUES (1, 'i')");
    // ROIs 2 and 3 point at images 7 and 8, which have no row; ROI 1 is the one with an image.
    execSql("INSERT INTO rois (id, key, image_id) VALUES (1, 'a', 1), (2, 'b', 7), (3, 'c', 8)");
    execSql("INSERT INTO geometries (key, roi_id) VALUES ('x', 1), ('y', 2), ('z', 3), ('w', 40)");
    // The order of the two deletions matters for the counts. Geometries 'y' and 'z' still have
    // their ROIs at this point, so 'w' alone is an orphan.
    EXPECT_EQ(deleteOrphanGeometries(), 1);     // roi 40
    EXPECT_EQ(deleteOrphanGeometries(), 0);
    // The answer adds up both tables, two ROIs and two geometries. The repeated call must answer 0
    // and not the count of the call before.
    EXPECT_EQ(deleteOrphanRois(), 4);           // rois 2, 3 and their geometries
    EXPECT_EQ(deleteOrphanRois(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rois"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM geometries"), 1);
}

TEST(Schema, EmptyOrCorruptFileThrows)
{
    struct Case { const char* name; QByteArray bytes; };
    // SQLite itself takes a file of zero bytes for a new database, so the first case needs a check
    // of its own. The second is refused because its bytes lack the header of a database file.
    const Case cases[] = {{"empty", QByteArray()}, {"corrupt", QByteArray(4096, 'x')}};
    for (const Case& c : cases) {
        DbDir d;
        {
            // The inner block closes the file, which writes the bytes out before the database code
            // opens it.
            QFile f(kLocalDatabaseFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_THROW(initializeLocalDatabase(), SQLite::Exception) << c.name;
        // The file is not given a schema.
        EXPECT_EQ(QFileInfo(kLocalDatabaseFile).size(), c.bytes.size()) << c.name;
    }
}

TEST(Schema, AddColumnTakesOnlyKnownColumns)
{
    DbDir d;
    initializeLocalDatabase();
    // Table and column names cannot be bound and end up in the SQL text, so a name that is not
    // known has to throw before a statement is built from it.
    EXPECT_THROW(addColumnIfMissing("sessions", "x; DROP TABLE rois", "INTEGER", "0"), std::invalid_argument);
    // A known column is refused too when its type differs from the expected one.
    EXPECT_THROW(addColumnIfMissing("pipelines", "executed", "TEXT", "0"), std::invalid_argument);
    // The column exists already in a new file, so the call does nothing and is not an error. This
    // lets the migration run at each start.
    EXPECT_NO_THROW(addColumnIfMissing("pipelines", "executed", "INTEGER", "0"));
    EXPECT_EQ(namesOf("table").count("rois"), 1u);
}
