#include "storage/ImagePageIndex.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"

// The pre-update hook tells which table a row change of this connection
// touches; the system library is built with it.
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <deque>
#include <iterator>

namespace imagepage {

namespace {

// How many filters keep their ids (an id list of 100,000 images is 400 KB).
constexpr std::size_t kKeptFilters = 8;
constexpr std::size_t kKeptStatePatterns = 4;

const char* const kNoSearch = "%%";

std::vector<int> readIds(SQLite::Database& db, const std::string& sql, const SqlValues& values)
{
    SQLite::Statement st(db, sql);
    bindValues(st, values);
    std::vector<int> ids;
    while (st.executeStep())
        ids.push_back(st.getColumn(0).getInt());
    return ids;
}

void sortAscending(std::vector<int>& ids)
{
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
}

// What the kept lists were read from: this connection, its own changes so
// far and the commits of every other connection to the file.
struct Stamp
{
    std::uint64_t generation = 0;
    sqlite3_int64 totalChanges = -1;
    long long dataVersion = -1;

    bool operator==(const Stamp& o) const
    {
        return generation == o.generation && totalChanges == o.totalChanges
            && dataVersion == o.dataVersion;
    }
};

// Row changes of this connection in the tables a state search reads (rois,
// roi_states, states). The pre-update hook sees every row a statement
// changes, those of a REPLACE and of a DELETE of a whole table included
// (with the hook on, SQLite deletes row by row).
std::uint64_t g_stateTableChanges = 0;
sqlite3* g_hooked = nullptr;
std::uint64_t g_hookedGeneration = 0;

void onRowChange(void*, sqlite3*, int, const char*, const char* table, sqlite3_int64, sqlite3_int64)
{
    if (std::strcmp(table, "rois") == 0 || std::strcmp(table, "roi_states") == 0 || std::strcmp(table, "states") == 0)
        ++g_stateTableChanges;
}

Stamp stampOf(SQLite::Database& db)
{
    Stamp s;
    s.generation = localDatabaseGeneration();
    s.totalChanges = sqlite3_total_changes64(db.getHandle());
    SQLite::Statement st(db, "PRAGMA data_version");
    if (st.executeStep())
        s.dataVersion = st.getColumn(0).getInt64();
    return s;
}

// What the images of a state pattern were read from: as Stamp, but only the
// changes of this connection to the tables of a state search count.
struct StateStamp
{
    std::uint64_t generation = 0;
    long long dataVersion = -1;
    std::uint64_t stateTableChanges = 0;
    bool hooked = false;

    bool operator==(const StateStamp& o) const
    {
        return hooked && o.hooked && generation == o.generation && dataVersion == o.dataVersion
            && stateTableChanges == o.stateTableChanges;
    }
};

StateStamp stateStampOf(SQLite::Database& db, const Stamp& now)
{
    sqlite3* handle = db.getHandle();
    if (g_hooked != handle || g_hookedGeneration != now.generation) {
        // A new connection: changes before the hook are unknown, so nothing
        // kept from before counts (the generation differs anyway).
        sqlite3_preupdate_hook(handle, onRowChange, nullptr);
        g_hooked = handle;
        g_hookedGeneration = now.generation;
        ++g_stateTableChanges;
    }
    return {now.generation, now.dataVersion, g_stateTableChanges, true};
}

struct Entry
{
    Filter filter;
    std::shared_ptr<const std::vector<int>> ids;
};

// Only touched under the database lock.
struct Kept
{
    Stamp stamp;
    std::deque<Entry> entries; // most recently used first
    // The images of a state pattern, shared by the filters that search it
    // (with another assignment or status, in another imageset).
    std::deque<std::pair<std::string, std::shared_ptr<const std::vector<int>>>> statePatterns;
    // The state lists outlive changes elsewhere (images, geometries).
    StateStamp stateStamp;
};

Kept& kept()
{
    static Kept k;
    return k;
}

// The images that a ROI linked to a state of a matching name names. The
// states are resolved first (a small table), then their links, then the
// ROIs by id. Only integer image ids can equal an image's id.
std::vector<int> readImagesWithStateLike(SQLite::Database& db, const std::string& pattern)
{
    SQLite::Statement st(db, "SELECT rois.image_id FROM roi_states "
                             "JOIN rois ON rois.id = roi_states.roi_id "
                             "WHERE roi_states.state_id IN (SELECT id FROM states WHERE name LIKE ?)");
    st.bind(1, pattern);
    std::vector<int> ids;
    while (st.executeStep()) {
        const SQLite::Column id = st.getColumn(0);
        if (id.isInteger())
            ids.push_back(id.getInt());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The same, kept per pattern while `keep` (outside transactions).
std::shared_ptr<const std::vector<int>> imagesWithStateLike(SQLite::Database& db, const std::string& pattern,
                                                            bool keep)
{
    auto& lists = kept().statePatterns;
    if (keep) {
        for (const auto& entry : lists)
            if (entry.first == pattern)
                return entry.second;
    }
    auto ids = std::make_shared<const std::vector<int>>(readImagesWithStateLike(db, pattern));
    if (keep) {
        lists.emplace_front(pattern, ids);
        if (lists.size() > kKeptStatePatterns)
            lists.pop_back();
    }
    return ids;
}

std::vector<int> computeIds(SQLite::Database& db, const Filter& f, bool keep)
{
    const bool stateSearch = f.byState && f.pattern != kNoSearch;
    const bool nameSearch = !stateSearch && f.pattern != kNoSearch;

    std::string where = " WHERE imageset_id = ?";
    SqlValues values{f.imagesetId};
    if (f.assignFilter != kAnyAssignType) {
        // The "+" keeps the name search on the index that holds the names.
        where += nameSearch ? " AND +assign_type = ?" : " AND assign_type = ?";
        values.emplace_back(f.assignFilter);
    }

    if (stateSearch) {
        // An image found through a ROI's state link has that ROI: "annotated"
        // adds nothing and "not annotated" leaves nothing.
        if (f.annotationStatus == kImagesNotAnnotated)
            return {};
        const std::vector<int> ids = readIds(db, "SELECT id FROM images" + where + " ORDER BY id", values);
        if (ids.empty())
            return {};
        const auto withState = imagesWithStateLike(db, f.pattern, keep);
        std::vector<int> both;
        std::set_intersection(ids.begin(), ids.end(), withState->begin(), withState->end(),
                              std::back_inserter(both));
        return both;
    }

    // The images' own ROIs, looked up per image in id order, so the look-ups
    // walk the rois index from front to back.
    std::string annotation;
    if (f.annotationStatus == kImagesAnnotated)
        annotation = " AND EXISTS (SELECT 1 FROM rois WHERE rois.image_id = images.id)";
    else if (f.annotationStatus == kImagesNotAnnotated)
        annotation = " AND NOT EXISTS (SELECT 1 FROM rois WHERE rois.image_id = images.id)";

    if (nameSearch) {
        // The names come from the index of the imageset's names; the few
        // matches are sorted afterwards.
        SqlValues withPattern = values;
        withPattern.emplace_back(f.pattern);
        std::vector<int> ids =
            readIds(db, "SELECT id FROM images" + where + " AND name LIKE ?" + annotation, withPattern);
        sortAscending(ids);
        return ids;
    }

    std::vector<int> ids = readIds(db, "SELECT id FROM images" + where + annotation + " ORDER BY id", values);
    // The empty search is LIKE '%%', which every name meets but a missing one.
    std::vector<int> unnamed = readIds(db, "SELECT id FROM images" + where + " AND name IS NULL", values);
    if (!unnamed.empty() && !ids.empty()) {
        sortAscending(unnamed);
        std::vector<int> named;
        std::set_difference(ids.begin(), ids.end(), unnamed.begin(), unnamed.end(),
                            std::back_inserter(named));
        ids.swap(named);
    }
    return ids;
}

// Filters that select the same images share one entry.
Filter normalised(Filter f)
{
    if (f.annotationStatus != kImagesAnnotated && f.annotationStatus != kImagesNotAnnotated)
        f.annotationStatus = 0;
    if (f.pattern == kNoSearch)
        f.byState = false;
    return f;
}

bool sameFilter(const Filter& a, const Filter& b)
{
    return a.imagesetId == b.imagesetId && a.assignFilter == b.assignFilter
        && a.annotationStatus == b.annotationStatus && a.byState == b.byState
        && a.pattern == b.pattern;
}

} // namespace

std::shared_ptr<const std::vector<int>> matchingIds(const Filter& filter)
{
    LocalDbLock lock;
    SQLite::Database& db = localDatabase();
    const Filter f = normalised(filter);
    // Rows read inside a transaction may yet be rolled back: answer them,
    // keep nothing.
    if (sqlite3_get_autocommit(db.getHandle()) == 0)
        return std::make_shared<const std::vector<int>>(computeIds(db, f, false));

    Kept& k = kept();
    const Stamp now = stampOf(db);
    if (!(now == k.stamp)) {
        k.entries.clear();
        k.stamp = now;
    }
    const StateStamp stateNow = stateStampOf(db, now);
    if (!(stateNow == k.stateStamp)) {
        k.statePatterns.clear();
        k.stateStamp = stateNow;
    }
    for (auto it = k.entries.begin(); it != k.entries.end(); ++it) {
        if (sameFilter(it->filter, f)) {
            Entry hit = *it;
            k.entries.erase(it);
            k.entries.push_front(hit);
            return hit.ids;
        }
    }
    auto ids = std::make_shared<const std::vector<int>>(computeIds(db, f, true));
    k.entries.push_front({f, ids});
    if (k.entries.size() > kKeptFilters)
        k.entries.pop_back();
    return ids;
}

} // namespace imagepage
