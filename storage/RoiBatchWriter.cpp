#include "storage/RoiBatchWriter.h"

#include "core/Keys.h"
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"

#include <sqlite3.h>

#include <iostream>
#include <vector>

struct RoiBatchWriter::Statements
{
    explicit Statements(SQLite::Database& db)
        : lastName(db, "SELECT name FROM rois ORDER BY id DESC LIMIT 1"),
          wholeOfGroup(db, "SELECT id FROM rois WHERE image_id = ? AND roi_group_id = ? AND "
                           "is_whole_image_roi > 0"),
          insertRoi(db, "INSERT INTO rois (key, name, image_id, roi_group_id, user_key, group_key, "
                        "is_locked, is_approved, is_whole_image_roi, date) "
                        "VALUES (?, ?, ?, ?, ?, '', ?, 0, ?, datetime('now'))"),
          insertGeometry(db, "INSERT INTO geometries (key, type, wkt, roi_id, date) "
                             "VALUES (?, ?, ?, ?, datetime('now'))"),
          insertLink(db, "INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)"),
          db(db)
    {
    }
    SQLite::Statement lastName;
    SQLite::Statement wholeOfGroup;
    SQLite::Statement insertRoi;
    SQLite::Statement insertGeometry;
    SQLite::Statement insertLink;
    SQLite::Database& db;
};

namespace {

// Resets a cached statement however its step ended.
struct Reset
{
    SQLite::Statement& st;
    ~Reset()
    {
        try {
            st.reset();
            st.clearBindings();
        } catch (...) {
        }
    }
};

} // namespace

RoiBatchWriter::RoiBatchWriter() = default;

RoiBatchWriter::~RoiBatchWriter()
{
    release();
}

void RoiBatchWriter::release()
{
    LocalDbLock lock;
    m_st.reset();
}

int RoiBatchWriter::add(int imageId, int groupId, int stateId, bool locked, bool wholeImage,
                        const std::string& geometryType, const std::string& wkt, bool withUser)
{
    if (stateId < 1)
        return 0;
    try {
        LocalDbLock lock;
        SQLite::Database& db = localDatabase();
        if (!m_st || &m_st->db != &db)
            m_st = std::make_unique<Statements>(db);
        if (sqlite3_get_autocommit(db.getHandle())) {
            // Not inside a caller's transaction: this ROI is one of its own.
            LocalTransaction tx;
            const int id = write(imageId, groupId, stateId, locked, wholeImage, geometryType, wkt,
                                 withUser);
            tx.commit();
            return id;
        }
        return write(imageId, groupId, stateId, locked, wholeImage, geometryType, wkt, withUser);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return 0;
    }
}

int RoiBatchWriter::write(int imageId, int groupId, int stateId, bool locked, bool wholeImage,
                          const std::string& geometryType, const std::string& wkt, bool withUser)
{
    Statements& s = *m_st;
    std::string last;
    {
        Reset r{s.lastName};
        if (s.lastName.executeStep())
            last = s.lastName.getColumn(0).getText("");
    }
    // The whole-image rule: a whole-image ROI replaces the ROIs of its
    // component on the image, and a drawn ROI replaces a whole-image one.
    bool clear = wholeImage;
    if (!clear && imageId != 0) {
        Reset r{s.wholeOfGroup};
        s.wholeOfGroup.bind(1, imageId);
        s.wholeOfGroup.bind(2, groupId);
        clear = s.wholeOfGroup.executeStep();
    }
    if (clear)
        cascade::deleteRoisOfImageInRoiGroup(imageId, groupId);

    int roiId = 0;
    try {
        {
            Reset r{s.insertRoi};
            s.insertRoi.bind(1, newKey());
            s.insertRoi.bind(2, roiNameAfter(last));
            s.insertRoi.bind(3, imageId);
            s.insertRoi.bind(4, groupId);
            s.insertRoi.bind(5, withUser ? rowUserKey() : std::string());
            s.insertRoi.bind(6, locked ? 1 : 0);
            s.insertRoi.bind(7, wholeImage ? 1 : 0);
            s.insertRoi.exec();
            roiId = static_cast<int>(s.db.getLastInsertRowid());
        }
        {
            Reset r{s.insertGeometry};
            s.insertGeometry.bind(1, newKey());
            s.insertGeometry.bind(2, geometryType);
            s.insertGeometry.bind(3, wkt);
            s.insertGeometry.bind(4, roiId);
            s.insertGeometry.exec();
        }
        {
            Reset r{s.insertLink};
            s.insertLink.bind(1, roiId);
            s.insertLink.bind(2, stateId);
            s.insertLink.exec();
        }
    } catch (...) {
        // Inside the caller's transaction there is no savepoint to go back
        // to: what this ROI wrote is taken out again.
        if (roiId > 0) {
            try {
                cascade::deleteGeometriesOfRoi(roiId);
                cascade::deleteRoiStatesOfRoi(roiId);
                cascade::deleteRoi(roiId);
            } catch (...) {
            }
        }
        throw;
    }
    return roiId;
}
