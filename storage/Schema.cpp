#include "storage/Schema.h"
#include "storage/Database.h"
#include "storage/ImportJournal.h"
#include "core/KillPoint.h"
#include "core/Log.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

const char* const kCreateTables[] = {
    "CREATE TABLE sessions (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, date DATETIME, "
    "type TEXT(20) DEFAULT Local, role_type TEXT(20) DEFAULT Editor, PRIMARY KEY (id))",
    "CREATE TABLE imagesets (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, session_id INTEGER, "
    "date DATETIME, usage_type INTEGER default 0, PRIMARY KEY (id), "
    "FOREIGN KEY(session_id) REFERENCES sessions (id) ON DELETE CASCADE)",
    "CREATE TABLE images (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, hash VARCHAR, path VARCHAR, "
    "imageset_id INTEGER, date DATETIME, assign_type INTEGER DEFAULT 0, th_path VARCHAR, width INTEGER, "
    "height INTEGER, channel INTEGER, CONSTRAINT IMAGES_PK PRIMARY KEY (id), "
    "CONSTRAINT FK_images_imagesets FOREIGN KEY (imageset_id) REFERENCES imagesets(id) ON DELETE CASCADE)",
    "CREATE TABLE roi_groups (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, imageset_id VARCHAR, "
    "user_key VARCHAR, group_key VARCHAR, is_prediction INTEGER, hide INTEGER, parent_color TEXT(20), "
    "date DATETIME, PRIMARY KEY (id), FOREIGN KEY(imageset_id) REFERENCES imagesets (id) ON DELETE CASCADE)",
    "CREATE TABLE rois (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, image_id INTEGER, roi_group_id INTEGER, "
    "user_key VARCHAR, group_key VARCHAR, is_locked INTEGER, is_approved INTEGER, is_whole_image_roi INTEGER, "
    "date DATETIME, PRIMARY KEY (id), "
    "FOREIGN KEY(roi_group_id) REFERENCES roi_groups (id) ON DELETE CASCADE, "
    "FOREIGN KEY(image_id) REFERENCES images (id) ON DELETE CASCADE)",
    "CREATE TABLE geometries (id INTEGER NOT NULL, key VARCHAR, type VARCHAR, wkt VARCHAR, roi_id INTEGER, "
    "date DATETIME, PRIMARY KEY (id), FOREIGN KEY(roi_id) REFERENCES rois (id) ON DELETE CASCADE)",
    "CREATE TABLE states (id INTEGER NOT NULL, key VARCHAR UNIQUE, name VARCHAR, date DATETIME, "
    "group_id NUMERIC NOT NULL, state_color TEXT(20), PRIMARY KEY (id))",
    "CREATE TABLE roi_states (roi_id INTEGER NOT NULL, state_id INTEGER NOT NULL, UNIQUE (roi_id, state_id), "
    "FOREIGN KEY(roi_id) REFERENCES rois (id), FOREIGN KEY(state_id) REFERENCES states (id))",
    "CREATE TABLE login_info (id INTEGER NOT NULL, username VARCHAR, password VARCHAR, PRIMARY KEY (id))",
    "CREATE TABLE server_urls (id INTEGER NOT NULL, url VARCHAR UNIQUE, last_used DATETIME, PRIMARY KEY (id))",
    "CREATE TABLE training_parameters (id INTEGER NOT NULL, epoch INTEGER DEFAULT 100, res_x INTEGER DEFAULT 224, "
    "res_y INTEGER DEFAULT 224, tile_use BOOLEAN DEFAULT false, PRIMARY KEY (id))",
    "CREATE TABLE training_parameters_step2 (id INTEGER NOT NULL, lr DOUBLE DEFAULT 0.01, "
    "momentum DOUBLE DEFAULT 0.937, weight_decay DOUBLE DEFAULT 0.0005, PRIMARY KEY (id))",
    "CREATE TABLE pipelines (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, session_id INTEGER, "
    "pipeline_data VARCHAR, purpose VARCHAR, executed INTEGER DEFAULT 0, date DATETIME, PRIMARY KEY (id), "
    "FOREIGN KEY(session_id) REFERENCES sessions (id) ON DELETE CASCADE)",
};

const char* const kCreateIndexes[] = {
    "CREATE INDEX ix_sessions_id ON sessions (id)",
    "CREATE INDEX ix_sessions_key ON sessions (key)",
    "CREATE INDEX ix_imagesets_id ON imagesets (id)",
    "CREATE INDEX ix_imagesets_key ON imagesets (key)",
    "CREATE INDEX ix_imagesets_name ON imagesets (name)",
    "CREATE INDEX ix_images_id ON images (id)",
    "CREATE INDEX ix_images_key ON images (key)",
    "CREATE INDEX ix_images_name ON images (name)",
    "CREATE INDEX ix_roi_groups_id ON roi_groups (id)",
    "CREATE INDEX ix_roi_groups_key ON roi_groups (key)",
    "CREATE INDEX ix_roi_groups_name ON roi_groups (name)",
    "CREATE INDEX ix_rois_id ON rois (id)",
    "CREATE INDEX ix_rois_key ON rois (key)",
    "CREATE INDEX ix_rois_name ON rois (name)",
    "CREATE INDEX ix_geometries_id ON geometries (id)",
    "CREATE INDEX ix_geometries_key ON geometries (key)",
    "CREATE INDEX ix_geometries_type ON geometries (type)",
    "CREATE INDEX ix_roi_id ON roi_states (roi_id)",
    "CREATE INDEX ix_state_id ON roi_states (state_id)",
    "CREATE INDEX ix_roi_state_id ON states (id)",
    "CREATE INDEX ix_roi_state_key ON states (key)",
    "CREATE INDEX ix_roi_state_name ON states (name)",
    "CREATE INDEX ix_login_info_id ON login_info (id)",
    "CREATE INDEX ix_server_urls_last_used ON server_urls (last_used)",
    "CREATE INDEX ix_training_parameters ON training_parameters (id)",
    "CREATE INDEX ix_training_parameters_step2 ON training_parameters_step2 (id)",
    "CREATE INDEX IF NOT EXISTS ix_rois_image_id ON rois (image_id)",
    "CREATE INDEX IF NOT EXISTS ix_geometries_roi_id ON geometries (roi_id)",
    "CREATE INDEX IF NOT EXISTS ix_states_group_id ON states (group_id)",
    "CREATE INDEX IF NOT EXISTS ix_images_imageset_id ON images (imageset_id)",
};

// Composite indexes of the gallery's image pages: images of an imageset by
// assignment and by name (the name search reads the names from the index),
// the ROI links of a state, and the ROIs of an image in a group. Files of
// every version receive them; they add nothing to any row, so earlier
// builds read and write such files alike.
const char* const kPageIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_images_imageset_assign ON images (imageset_id, assign_type)",
    "CREATE INDEX IF NOT EXISTS ix_images_imageset_name ON images (imageset_id, name, assign_type)",
    "CREATE INDEX IF NOT EXISTS ix_roi_states_state_roi ON roi_states (state_id, roi_id)",
    // The whole-image check of every new ROI, on images with many ROIs.
    "CREATE INDEX IF NOT EXISTS ix_rois_image_group_whole ON rois (image_id, roi_group_id, is_whole_image_roi)",
};

// The statement with IF NOT EXISTS, so it completes a schema a start cut
// short left half made.
std::string ifMissing(const char* sql)
{
    std::string s(sql);
    for (const char* head : {"CREATE TABLE ", "CREATE INDEX "}) {
        const std::string h(head);
        if (s.compare(0, h.size(), h) == 0 && s.compare(h.size(), 14, "IF NOT EXISTS ") != 0)
            return h + "IF NOT EXISTS " + s.substr(h.size());
    }
    return s;
}

// Every table and index of the schema that is missing, in one transaction:
// whole or not at all.
void makeMissingSchema(SQLite::Database& db)
{
    SQLite::Transaction tx(db);
    for (const char* sql : kCreateTables) {
        db.exec(ifMissing(sql));
        testKillPoint("schema-statement");
    }
    for (const char* sql : kCreateIndexes) {
        db.exec(ifMissing(sql));
        testKillPoint("schema-statement");
    }
    for (const char* sql : kPageIndexes)
        db.exec(sql);
    tx.commit();
}

// Whether the file holds a table of the schema: a store of ours, perhaps
// left half made by an earlier build, not an empty or foreign file.
bool holdsOwnTable(SQLite::Database& db)
{
    SQLite::Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (st.executeStep()) {
        const std::string name = st.getColumn(0).getString();
        for (const char* sql : kCreateTables)
            if (std::string(sql).compare(0, 13 + name.size() + 1, "CREATE TABLE " + name + " ") == 0)
                return true;
    }
    return false;
}

void createSchema()
{
    verboseLog("database not found.it will created", 1);
    // Made under another name and renamed once whole: local.db never exists
    // without its full schema, whatever ends the first start.
    const std::string pending = std::string(kLocalDatabaseFile) + ".new";
    const auto removePending = [&pending] {
        for (const std::string& leftOver : {pending, pending + "-journal"})
            QFile::remove(QString::fromStdString(leftOver));
    };
    removePending();
    try {
        SQLite::Database db(pending, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The store holds remembered logins: owner-only, like settings.json.
        QFile::setPermissions(QString::fromStdString(pending), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        makeMissingSchema(db);
    } catch (...) {
        removePending();
        throw;
    }
    if (std::rename(pending.c_str(), kLocalDatabaseFile) != 0) {
        const int error = errno;
        QFile::remove(QString::fromStdString(pending));
        throw SQLite::Exception(std::string("local.db could not be made: ") + std::strerror(error), SQLITE_CANTOPEN);
    }
    consoleLog("Database created", 0);
}

// Columns added by later versions of the program. addColumnIfMissing only
// accepts these: identifiers never come from outside.
struct LaterColumn
{
    const char* table;
    const char* column;
    const char* type;
    const char* defaultValue;
};

constexpr LaterColumn kLaterColumns[] = {
    {"pipelines", "executed", "INTEGER", "0"},
    {"training_parameters", "tile_use", "BOOLEAN", "false"},
    {"roi_groups", "hide", "BOOLEAN", "false"},
    {"imagesets", "usage_type", "INTEGER", "0"},
};

const char* const kLaterIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_rois_image_id ON rois (image_id)",
    "CREATE INDEX IF NOT EXISTS ix_geometries_roi_id ON geometries (roi_id)",
    "CREATE INDEX IF NOT EXISTS ix_states_group_id ON states (group_id)",
    "CREATE INDEX IF NOT EXISTS ix_images_imageset_id ON images (imageset_id)",
};

const LaterColumn* findLaterColumn(const std::string& table, const std::string& column,
                                   const std::string& type, const std::string& defaultValue)
{
    for (const LaterColumn& c : kLaterColumns) {
        if (table == c.table && column == c.column && type == c.type && defaultValue == c.defaultValue)
            return &c;
    }
    return nullptr;
}

void migrateSchema()
{
    SQLite::Database& db = localDatabase();

    // A store an earlier build left half made (killed at its first start)
    // gets what it lacks; an empty or foreign file is left as it is.
    if (holdsOwnTable(db))
        makeMissingSchema(db);

    for (const LaterColumn& c : kLaterColumns)
        addColumnIfMissing(c.table, c.column, c.type, c.defaultValue);

    db.exec("UPDATE imagesets SET date = replace(date, 'T', ' ') WHERE instr(date, 'T') > 0");

    deleteOrphanGeometries();
    deleteOrphanRois();

    db.exec("CREATE TABLE IF NOT EXISTS server_urls (id INTEGER NOT NULL, url VARCHAR UNIQUE, "
            "last_used DATETIME, PRIMARY KEY (id))");
    db.exec("CREATE INDEX IF NOT EXISTS ix_server_urls_last_used ON server_urls (last_used)");

    SQLite::Database indexes(kLocalDatabaseFile, SQLite::OPEN_READWRITE);
    indexes.setBusyTimeout(200);
    for (const char* sql : kLaterIndexes)
        indexes.exec(sql);
    for (const char* sql : kPageIndexes)
        indexes.exec(sql);
}

} // namespace

void addColumnIfMissing(const std::string& table, const std::string& column,
                        const std::string& type, const std::string& defaultValue)
{
    const LaterColumn* c = findLaterColumn(table, column, type, defaultValue);
    if (!c)
        throw std::invalid_argument("addColumnIfMissing: not a known column: " + table + "." + column);

    LocalDbLock lock;
    SQLite::Database& db = localDatabase();
    SQLite::Statement count(db, "SELECT COUNT(*) AS CNTREC FROM pragma_table_info(?) WHERE name = ?");
    count.bind(1, c->table);
    count.bind(2, c->column);
    int existing = 0;
    while (count.executeStep())
        existing = count.getColumn(0).getInt();
    if (existing == 0) {
        db.exec(std::string("alter table ") + c->table + " add " + c->column + " " + c->type
                + " default " + c->defaultValue);
    }
}

int deleteOrphanGeometries()
{
    return execSql("DELETE FROM geometries WHERE NOT EXISTS "
                   "(SELECT 1 FROM rois WHERE rois.id = geometries.roi_id)");
}

int deleteOrphanRois()
{
    LocalDbLock lock;
    try {
        SQLite::Database& db = localDatabase();
        const int before = db.getTotalChanges();
        LocalTransaction tx;
        db.exec("DELETE FROM geometries WHERE roi_id IN (SELECT id FROM rois WHERE NOT EXISTS "
                "(SELECT 1 FROM images WHERE images.id = rois.image_id))");
        db.exec("DELETE FROM rois WHERE NOT EXISTS (SELECT 1 FROM images WHERE images.id = rois.image_id)");
        tx.commit();
        return db.getTotalChanges() - before;
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        return 0;
    }
}

void restrictLocalDatabaseFiles()
{
    const QString base = QString::fromUtf8(kLocalDatabaseFile);
    for (const QString& path : {base, base + QStringLiteral("-wal"), base + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path) && !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            consoleLog(path.toStdString() + " could not be made owner-only", 3);
    }
}

void initializeLocalDatabase()
{
    LocalDbLock lock;
    // Before the first connection: SQLite gives new -wal and -shm files the
    // mode of the database file.
    restrictLocalDatabaseFiles();
    if (!QFileInfo::exists(QString::fromUtf8(kLocalDatabaseFile)))
        createSchema();
    else
        migrateSchema();
    // The room an undo of the store needs on a disk that fills up.
    keepRoomForUndo();
}
