#pragma once
#include <memory>
#include <string>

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

    // Lets the prepared statements go; the next add prepares them again.
    // Call it before the connection may close.
    void release();

private:
    struct Statements;
    int write(int imageId, int groupId, int stateId, bool locked, bool wholeImage,
              const std::string& geometryType, const std::string& wkt, bool withUser);
    std::unique_ptr<Statements> m_st;
};
