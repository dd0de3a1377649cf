#pragma once
#include "storage/Records.h"

#include <memory>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// Writes many new ROIs in a row, each with its geometry and its state link,
// as addRoiWithGeometry does for one (name "Roi n" after the last ROI made
// anywhere, new keys, the date of today, the whole-image rule), but with its
// statements prepared once. For imports: inside a LocalTransaction a ROI
// costs a few bound steps; outside one each ROI is a transaction of its own.
// Use it on one thread, and only while the connection it was made on is open.
class RoiBatchWriter
{
public:
    RoiBatchWriter();
    ~RoiBatchWriter();
    RoiBatchWriter(const RoiBatchWriter&) = delete;
    RoiBatchWriter& operator=(const RoiBatchWriter&) = delete;

    // The new ROI's id (no user key unless withUser), or 0 after a database
    // error or for a state id below 1; nothing of a failed ROI is left.
    int add(int imageId, int groupId, int stateId, bool locked, bool wholeImage,
            const std::string& geometryType, const std::string& wkt, bool withUser = false);

    // A ROI as it is given (key, name, image, group, locked and whole-image
    // flags; no user key, not approved) with its geometries as given and,
    // for a state id above 0, its state link; the whole-image rule as above.
    // The new ROI's id, or 0 after a database error; nothing of a failed ROI
    // is left.
    int addGiven(const RoiRecord& roi, const std::vector<GeometryRecord>& geometries, int stateId);

    // ROIs as drawn shapes make them, one for each outline in order: named
    // on from the last ROI made, new keys, the user's key, not locked, not
    // whole-image, no state link yet; a whole-image ROI of the group on the
    // image gives way. All or none. Their keys in order, or none after a
    // database error.
    std::vector<std::string> addDrawn(int imageId, int groupId, const std::string& geometryType,
                                      const std::vector<std::string>& wkts);

    // Lets the prepared statements go; the next add prepares them again.
    // Call it before the connection may close.
    void release();

private:
    struct Statements;
    // Under the store's lock: the statements for the database open now.
    Statements& statements(SQLite::Database& db);
    // Inside a caller's transaction, or as one of its own; 0 after an error.
    template <class Write>
    int run(Write&& write);
    void clearForWhole(int imageId, int groupId, bool wholeImage);
    // The name of the ROI made last, anywhere; "" when there is none.
    std::string lastRoiName();
    // user: the user key written, "" for none.
    int insertRoiRow(const std::string& key, const std::string& name, int imageId, int groupId,
                     const std::string& user, bool locked, bool wholeImage);
    void insertGeometryRow(const std::string& key, const std::string& type, const std::string& wkt, int roiId);
    void insertLinkRow(int roiId, int stateId);
    // Takes out again what a failed ROI wrote.
    void takeOut(int roiId);
    int write(int imageId, int groupId, int stateId, bool locked, bool wholeImage,
              const std::string& geometryType, const std::string& wkt, bool withUser);
    std::unique_ptr<Statements> m_st;
};
