/*
 * Writes ROIs with their geometries and state links through statements that are prepared once and
 * reused, so adding many costs no new parsing. add() and addGiven() go through run(), which takes
 * the database lock, makes sure the statements exist and opens a transaction unless the caller has
 * one. addDrawn() does the same for a whole list under one atomic scope. The private helpers use
 * m_st directly, so statements() must have run under the same lock before them. Database errors do
 * not leave the public adders: they are printed, passed to noteStoreFault() and answered with 0 or
 * an empty list.
 */
#include "storage/RoiBatchWriter.h"

#include "core/Keys.h"
#include "core/LoginState.h"
#include "storage/Database.h"
#include "storage/StoreFaults.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"

#include <sqlite3.h>

#include <iostream>
#include <vector>

// The prepared statements together with the database they belong to; that reference lets
// statements() notice when another database is in use.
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
    // Orders by id over the whole table, so the name comes from the newest ROI of any image or
    // group.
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
    // After a failed step sqlite3_reset reports the same error again, so reset() can throw while
    // that error is already unwinding; an exception leaving this destructor would end the program.
    // Bindings left over do no harm, as each use binds all its parameters anew.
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
    // Finalising the statements touches the connection, so it needs the lock like any other use. A
    // second call finds nothing to drop, and the next add prepares them again.
    LocalDbLock lock;
    m_st.reset();
}

RoiBatchWriter::Statements& RoiBatchWriter::statements(SQLite::Database& db)
{
    // Comes before the cache is looked at, so when it throws nothing has been prepared or written.
    refuseOutsideRolledBackTransaction(db);
    // Only the address is compared, so the statements must be released before their database
    // object goes away.
    if (!m_st || &m_st->db != &db)
        m_st = std::make_unique<Statements>(db);
    return *m_st;
}

template <class Write>
int RoiBatchWriter::run(Write&& write)
{
    try {
        LocalDbLock lock;
        SQLite::Database& db = localDatabase();
        statements(db);
        // SQLite answers non-zero here when no transaction is open. When write() throws, commit()
        // is not reached.
        if (sqlite3_get_autocommit(db.getHandle())) {
            // Not inside a caller's transaction: this ROI is one of its own.
            LocalTransaction tx;
            const int id = write();
            tx.commit();
            return id;
        }
        // The caller's transaction decides whether this ROI stays. A failure is answered with 0
        // and that transaction remains open, which is why the writers clean up after themselves
        // with takeOut().
        return write();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        noteStoreFault(e);
        return 0;
    }
}

int RoiBatchWriter::add(int imageId, int groupId, int stateId, bool locked, bool wholeImage,
                        const std::string& geometryType, const std::string& wkt, bool withUser)
{
    // A state is required here, while addGiven() accepts 0 and then writes no link.
    if (stateId < 1)
        return 0;
    return run([&] { return write(imageId, groupId, stateId, locked, wholeImage, geometryType, wkt, withUser); });
}

// Keeps the key, name and flags for locked and whole-image from the record. The row gets a new id,
// the current time, an empty user and no approval, whatever the record holds.
int RoiBatchWriter::addGiven(const RoiRecord& roi, const std::vector<GeometryRecord>& geometries, int stateId)
{
    return run([&] {
        clearForWhole(roi.image_id, roi.roi_group_id, roi.is_whole_image_roi);
        int roiId = 0;
        try {
            roiId = insertRoiRow(roi.key, roi.name, roi.image_id, roi.roi_group_id, std::string(), roi.is_locked,
                                 roi.is_whole_image_roi);
            for (const GeometryRecord& g : geometries)
                insertGeometryRow(g.key, g.type, g.wkt, roiId);
            if (stateId > 0)
                insertLinkRow(roiId, stateId);
        } catch (...) {
            takeOut(roiId);
            throw;
        }
        return roiId;
    });
}

// Answers the new keys in the order of wkts, or none at all after an error. No state link is
// written for these ROIs.
std::vector<std::string> RoiBatchWriter::addDrawn(int imageId, int groupId, const std::string& geometryType,
                                                  const std::vector<std::string>& wkts)
{
    if (wkts.empty())
        return {};
    std::vector<std::string> keys;
    try {
        LocalDbLock lock;
        statements(localDatabase());
        rowaccess::AtomicScope scope;
        // Under the lock no other ROI is made in between: the names follow
        // each other from the last one.
        std::string name = lastRoiName();
        // Once is enough for the list: the ROIs added below are not whole-image ones, so none of
        // them could call for another clearing.
        clearForWhole(imageId, groupId, false);
        const std::string user = rowUserKey();
        keys.reserve(wkts.size());
        for (const std::string& wkt : wkts) {
            // Each name is built from the one before, so the last name is queried only once
            // however long the list is.
            name = roiNameAfter(name);
            std::string key = newKey();
            const int roiId = insertRoiRow(key, name, imageId, groupId, user, false, false);
            insertGeometryRow(newKey(), geometryType, wkt, roiId);
            keys.push_back(std::move(key));
        }
        scope.release();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        noteStoreFault(e);
        return {};
    }
    return keys;
}

void RoiBatchWriter::clearForWhole(int imageId, int groupId, bool wholeImage)
{
    // The whole-image rule: a whole-image ROI replaces the ROIs of its
    // component on the image, and a drawn ROI replaces a whole-image one.
    Statements& s = *m_st;
    bool clear = wholeImage;
    // A whole-image ROI clears without looking. A drawn one clears only when the lookup finds a
    // whole-image ROI, and with image id 0 it skips the lookup and clears nothing.
    if (!clear && imageId != 0) {
        // Reset ends with this block, so the SELECT on rois is closed before the rows are deleted.
        Reset r{s.wholeOfGroup};
        s.wholeOfGroup.bind(1, imageId);
        s.wholeOfGroup.bind(2, groupId);
        clear = s.wholeOfGroup.executeStep();
    }
    if (clear)
        cascade::deleteRoisOfImageInRoiGroup(imageId, groupId);
}

std::string RoiBatchWriter::lastRoiName()
{
    Statements& s = *m_st;
    Reset r{s.lastName};
    // The text is copied into the returned string before Reset runs, since SQLite's pointer does
    // not outlive the reset. An empty table or a NULL name gives "".
    return s.lastName.executeStep() ? s.lastName.getColumn(0).getText("") : std::string();
}

int RoiBatchWriter::insertRoiRow(const std::string& key, const std::string& name, int imageId, int groupId,
                                 const std::string& user, bool locked, bool wholeImage)
{
    Statements& s = *m_st;
    Reset r{s.insertRoi};
    s.insertRoi.bind(1, key);
    s.insertRoi.bind(2, name);
    s.insertRoi.bind(3, imageId);
    s.insertRoi.bind(4, groupId);
    s.insertRoi.bind(5, user);
    s.insertRoi.bind(6, locked ? 1 : 0);
    s.insertRoi.bind(7, wholeImage ? 1 : 0);
    s.insertRoi.exec();
    // The connection remembers only its latest insert, so this has to be read under the lock,
    // before the geometry is inserted.
    return static_cast<int>(s.db.getLastInsertRowid());
}

void RoiBatchWriter::insertGeometryRow(const std::string& key, const std::string& type, const std::string& wkt,
                                       int roiId)
{
    Statements& s = *m_st;
    Reset r{s.insertGeometry};
    s.insertGeometry.bind(1, key);
    s.insertGeometry.bind(2, type);
    s.insertGeometry.bind(3, wkt);
    s.insertGeometry.bind(4, roiId);
    s.insertGeometry.exec();
}

void RoiBatchWriter::insertLinkRow(int roiId, int stateId)
{
    Statements& s = *m_st;
    Reset r{s.insertLink};
    s.insertLink.bind(1, roiId);
    s.insertLink.bind(2, stateId);
    s.insertLink.exec();
}

void RoiBatchWriter::takeOut(int roiId)
{
    // Inside the caller's transaction there is no savepoint to go back
    // to: what this ROI wrote is taken out again.
    if (roiId <= 0)
        return;
    // Runs while another exception is being handled. An error here is swallowed so that the
    // caller's throw passes on the first one, which names the real cause.
    try {
        cascade::deleteGeometriesOfRoi(roiId);
        cascade::deleteRoiStatesOfRoi(roiId);
        cascade::deleteRoi(roiId);
    } catch (...) {
    }
}

int RoiBatchWriter::write(int imageId, int groupId, int stateId, bool locked, bool wholeImage,
                          const std::string& geometryType, const std::string& wkt, bool withUser)
{
    // Read before the clearing, which may delete the newest ROI; the new name then still follows
    // on from it.
    const std::string last = lastRoiName();
    // Must come before the insert: for a whole-image ROI it deletes every ROI of the group on this
    // image, and would take the new one too.
    clearForWhole(imageId, groupId, wholeImage);
    int roiId = 0;
    try {
        roiId = insertRoiRow(newKey(), roiNameAfter(last), imageId, groupId, withUser ? rowUserKey() : std::string(),
                             locked, wholeImage);
        insertGeometryRow(newKey(), geometryType, wkt, roiId);
        // Needs the ROI's id, so it comes after insertRoiRow(); if it fails, the ROI and its
        // geometry are taken out again.
        insertLinkRow(roiId, stateId);
    } catch (...) {
        takeOut(roiId);
        throw;
    }
    return roiId;
}
