// A local.db written by the build before the composite page indexes: the
// start-up migration only adds to it, it pages as before, and the earlier
// build's own statements still run on the migrated file.
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

void writeEarlierFile()
{
    QFile dump(QStringLiteral(OXEL_SOURCE_DIR) + "/tests/storage/data/earlier_local_db.sql");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(dump.readAll().toStdString());
}

// Every row of every table, with the storage class of each value.
std::map<std::string, std::vector<std::string>> allRows()
{
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READONLY);
    std::vector<std::string> tables;
    {
        SQLite::Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (st.executeStep())
            tables.push_back(st.getColumn(0).getString());
    }
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& table : tables) {
        SQLite::Statement st(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        while (st.executeStep()) {
            std::string row;
            for (int i = 0; i < st.getColumnCount(); ++i) {
                const SQLite::Column c = st.getColumn(i);
                row += std::to_string(c.getType()) + ":" + (c.isNull() ? "" : c.getString()) + "|";
            }
            rows[table].push_back(row);
        }
    }
    return rows;
}

std::vector<std::string> schemaOf(const char* type)
{
    SQLite::Database db(kLocalDatabaseFile, SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT name || ' ' || ifnull(sql, '') FROM sqlite_master WHERE type = ? ORDER BY name");
    st.bind(1, type);
    std::vector<std::string> out;
    while (st.executeStep())
        out.push_back(st.getColumn(0).getString());
    return out;
}

// The bytes of the file header that tell a reader which SQLite can read
// the file: write and read format versions (1: rollback journal, 2:
// write-ahead log, readable by every SQLite since 3.7.0, which every build
// of the program links) and the schema format number.
std::string headerFormat()
{
    QFile f(kLocalDatabaseFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray header = f.read(100);
    return std::to_string(header.at(18)) + "," + std::to_string(header.at(19)) + ","
        + std::to_string(header.at(47));
}

std::string names(std::vector<ImageRecord*> records)
{
    std::string out;
    for (ImageRecord* r : records) {
        out += (out.empty() ? "" : ",") + r->name;
        delete r;
    }
    return out;
}

} // namespace

TEST(EarlierFile, MigrationOnlyAddsAndPagesAsBefore)
{
    ScopedWorkDir dir;
    closeLocalDatabase();
    writeEarlierFile();
    const auto rowsBefore = allRows();
    const auto tablesBefore = schemaOf("table");
    const auto indexesBefore = schemaOf("index");
    const std::string formatBefore = headerFormat();
    ASSERT_EQ(indexesBefore.size(), 30u + 3u) << "30 indexes and those of the three UNIQUE constraints";

    initializeLocalDatabase();
    closeLocalDatabase();

    EXPECT_EQ(allRows(), rowsBefore) << "no stored row changes";
    EXPECT_EQ(schemaOf("table"), tablesBefore);
    std::vector<std::string> added;
    for (const std::string& ix : schemaOf("index"))
        if (std::find(indexesBefore.begin(), indexesBefore.end(), ix) == indexesBefore.end())
            added.push_back(ix.substr(0, ix.find(' ')));
    EXPECT_EQ(added, (std::vector<std::string>{"ix_images_imageset_assign", "ix_images_imageset_name",
                                               "ix_roi_states_state_roi", "ix_rois_image_group_whole"}));
    // The store switches to the write-ahead log at open; the schema format
    // stays the earlier build's.
    EXPECT_EQ(formatBefore.substr(0, 4), "1,1,");
    EXPECT_EQ(headerFormat(), "2,2," + formatBefore.substr(4));

    const struct
    {
        const char* pattern;
        int assign, status;
        bool byState;
        const char* expected;
    } cases[] = {
        {"%%", -1, 0, false, "a.png,b.png,scratch_01.jpg,c.png,d.png,it's.png"},
        {"%%", -1, 1, false, "a.png,scratch_01.jpg,c.png,it's.png"},
        {"%%", -1, 2, false, "b.png,d.png"},
        {"%Scratch%", -1, 0, true, "a.png,scratch_01.jpg"},
        {"%scratch%", -1, 0, false, "scratch_01.jpg"},
        {"%%", 1, 0, false, "b.png,c.png"},
        {"%Dent%", -1, 1, true, "it's.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(queryImagesPage(1, c.pattern, c.assign, c.status, 20, 0, c.byState)), c.expected)
            << c.pattern << " " << c.assign << " " << c.status;
        EXPECT_EQ(names(queryImagesPagePlain(1, c.pattern, c.assign, c.status, 20, 0, c.byState)), c.expected);
        EXPECT_EQ(countImagesPage(1, c.assign, c.status, c.pattern, c.byState),
                  countImagesPagePlain(1, c.assign, c.status, c.pattern, c.byState));
    }
    closeLocalDatabase();

    // The earlier build at its next start and in use: its migration steps,
    // its writes and its page statement, on a connection of its own.
    {
        SQLite::Database earlier(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
        EXPECT_EQ(earlier.execAndGet("PRAGMA integrity_check").getString(), "ok");
        earlier.exec("UPDATE imagesets SET date = replace(date, 'T', ' ') WHERE instr(date, 'T') > 0");
        earlier.exec("DELETE FROM geometries WHERE NOT EXISTS (SELECT 1 FROM rois WHERE rois.id = geometries.roi_id)");
        earlier.exec("CREATE TABLE IF NOT EXISTS server_urls (id INTEGER NOT NULL, url VARCHAR UNIQUE, "
                     "last_used DATETIME, PRIMARY KEY (id))");
        earlier.exec("CREATE INDEX IF NOT EXISTS ix_images_imageset_id ON images (imageset_id)");
        earlier.exec("INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, "
                     "height, channel) VALUES ('k9', 'g.png', 'h', 'p', 't', 1, 1, datetime('now'), 1, 1, 4)");
        earlier.exec("INSERT INTO rois (key, name, image_id, roi_group_id) VALUES ('r9', 'Roi 9', 2, 1)");
        earlier.exec("INSERT INTO roi_states (roi_id, state_id) VALUES (last_insert_rowid(), 2)");
        earlier.exec("DELETE FROM roi_states WHERE roi_id = 1");
        earlier.exec("UPDATE images SET assign_type = 2 WHERE name = 'c.png'");
        EXPECT_EQ(earlier.execAndGet("PRAGMA integrity_check").getString(), "ok");
    }
    for (const auto& c : cases)
        EXPECT_EQ(names(queryImagesPage(1, c.pattern, c.assign, c.status, 20, 0, c.byState)),
                  names(queryImagesPagePlain(1, c.pattern, c.assign, c.status, 20, 0, c.byState)))
            << c.pattern << " " << c.assign << " " << c.status;
    EXPECT_EQ(names(queryImagesPage(1, "%Scratch%", -1, 0, 20, 0, true)), "a.png,b.png,scratch_01.jpg");
    closeLocalDatabase();
}
