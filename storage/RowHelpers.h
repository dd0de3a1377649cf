#pragma once
#include "storage/Database.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Small pieces shared by the session, imageset and image row functions.
namespace rowhelpers {

// True when column is exactly the name of a column of table, as the
// database itself lists them. Order columns come only through this check.
bool isColumnOf(const std::string& table, const std::string& column);

// True when a row of the table carries the key. The table must be one of
// the keyed tables of the store (sessions, imagesets, images, roi_groups,
// rois, geometries, states); any other name answers false. Lets
// SQLite::Exception through.
bool keyIsUsed(const std::string& table, const std::string& key);

// keyIsUsed for many keys in a row (an import asks once per row it writes):
// one statement per table, prepared at its first use and kept. Use it on one
// thread, and only while the connection it was made on is open.
class KeyCheck
{
public:
    KeyCheck();
    ~KeyCheck();
    KeyCheck(const KeyCheck&) = delete;
    KeyCheck& operator=(const KeyCheck&) = delete;
    bool isUsed(const std::string& table, const std::string& key);

private:
    std::map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
    std::uint64_t m_generation = 0;
};

// Frees every record of a reader's vector (used when a reader drops what it
// read after a failure).
template <typename T>
void freeAll(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

} // namespace rowhelpers
