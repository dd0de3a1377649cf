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

// Row changes of this connection in the tables a filter reads, as the
// pre-update hook reports them: the images whose rows changed, the images of
// changed ROIs, the ROIs of changed state links. The hook sees every row a
// statement changes, those of a REPLACE, a cascade and a DELETE of a whole
// table included (with the hook on, SQLite deletes row by row). The kept
// lists are then mended for those images alone; past a few thousand, or
// for a change it cannot follow, everything is read afresh. Changes of
// rows rolled back are mended too: the images are read as they are.
struct Pending
{
    std::vector<int> images;
    std::vector<sqlite3_int64> rois;
    bool states = false;    // a state row changed: its name decides searches
    bool overflow = false;  // too many, or not followed

    bool empty() const { return images.empty() && rois.empty() && !states && !overflow; }
    void clear() { *this = Pending(); }
};

constexpr std::size_t kMendedLimit = 4000;

// Touched only under the database lock (the hook runs inside statements).
Pending g_pending;
sqlite3* g_hooked = nullptr;
std::uint64_t g_hookedGeneration = 0;
int g_roiImageColumn = -1;
int g_linkRoiColumn = -1;

void noteImage(sqlite3_value* value)
{
    // Only an integer can equal an image's id.
    if (value && sqlite3_value_type(value) == SQLITE_INTEGER)
        g_pending.images.push_back(static_cast<int>(sqlite3_value_int64(value)));
}

void noteColumn(sqlite3* db, int op, int column, bool roi)
{
    if (column < 0) {
        g_pending.overflow = true;
        return;
    }
    for (bool old : {true, false}) {
        if ((old && op == SQLITE_INSERT) || (!old && op == SQLITE_DELETE))
            continue;
        sqlite3_value* value = nullptr;
        const int rc = old ? sqlite3_preupdate_old(db, column, &value) : sqlite3_preupdate_new(db, column, &value);
        if (rc != SQLITE_OK) {
            g_pending.overflow = true;
            return;
        }
        if (!roi) {
            noteImage(value);
        } else if (value && sqlite3_value_type(value) == SQLITE_INTEGER) {
            g_pending.rois.push_back(sqlite3_value_int64(value));
        }
    }
}

void onRowChange(void*, sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64 oldRowid,
                 sqlite3_int64 newRowid)
{
    if (g_pending.overflow || std::strcmp(schema, "main") != 0)
        return;
    if (std::strcmp(table, "images") == 0) {
        if (op != SQLITE_INSERT)
            g_pending.images.push_back(static_cast<int>(oldRowid));
        if (op != SQLITE_DELETE)
            g_pending.images.push_back(static_cast<int>(newRowid));
    } else if (std::strcmp(table, "rois") == 0) {
        // A ROI that takes another id leaves its links behind.
        if (op == SQLITE_UPDATE && oldRowid != newRowid)
            g_pending.overflow = true;
        noteColumn(db, op, g_roiImageColumn, false);
    } else if (std::strcmp(table, "roi_states") == 0) {
        noteColumn(db, op, g_linkRoiColumn, true);
    } else if (std::strcmp(table, "states") == 0) {
        g_pending.states = true;
    } else {
        return;
    }
    if (g_pending.images.size() + g_pending.rois.size() > kMendedLimit)
        g_pending.overflow = true;
}

int columnIndex(SQLite::Database& db, const char* table, const char* column)
{
    SQLite::Statement st(db, std::string("PRAGMA table_info(") + table + ")");
    while (st.executeStep())
        if (st.getColumn(1).getString() == column)
            return st.getColumn(0).getInt();
    return -1;
}

// False when the hook was only now set on this connection: changes before
// it are unknown.
bool hooked(SQLite::Database& db, std::uint64_t generation)
{
    sqlite3* handle = db.getHandle();
    if (g_hooked == handle && g_hookedGeneration == generation)
        return true;
    g_roiImageColumn = columnIndex(db, "rois", "image_id");
    g_linkRoiColumn = columnIndex(db, "roi_states", "roi_id");
    sqlite3_preupdate_hook(handle, onRowChange, nullptr);
    g_hooked = handle;
    g_hookedGeneration = generation;
    g_pending.clear();
    return false;
}

long long dataVersionOf(SQLite::Database& db)
{
    SQLite::Statement st(db, "PRAGMA data_version");
    return st.executeStep() ? st.getColumn(0).getInt64() : -1;
}

// "?,?,..." for n values.
std::string placeholders(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ",?" : "?";
    return out;
}

constexpr std::size_t kChunk = 500;

struct Entry
{
    Filter filter;
    std::shared_ptr<const std::vector<int>> ids;
};

// Only touched under the database lock.
struct Kept
{
    std::uint64_t generation = 0;
    long long dataVersion = -1;
    std::deque<Entry> entries; // most recently used first
    // The images of a state pattern, shared by the filters that search it
    // (with another assignment or status, in another imageset).
    std::deque<std::pair<std::string, std::shared_ptr<const std::vector<int>>>> statePatterns;

    void drop()
    {
        entries.clear();
        statePatterns.clear();
    }
};

Kept& kept()
{
    static Kept k;
    return k;
}

// The images that a ROI linked to a state of a matching name names. The
// states are resolved first (a small table), then their links, then the
// ROIs by id. Only integer image ids can equal an image's id.
// With `only` (at most kChunk ids), those of them.
std::vector<int> readImagesWithStateLike(SQLite::Database& db, const std::string& pattern,
                                         const std::vector<int>* only = nullptr)
{
    std::string sql = "SELECT rois.image_id FROM roi_states "
                      "JOIN rois ON rois.id = roi_states.roi_id "
                      "WHERE roi_states.state_id IN (SELECT id FROM states WHERE name LIKE ?)";
    SqlValues values{pattern};
    if (only) {
        sql += " AND rois.image_id IN (" + placeholders(only->size()) + ")";
        values.insert(values.end(), only->begin(), only->end());
    }
    SQLite::Statement st(db, sql);
    bindValues(st, values);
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

// The matching ids, ascending; with `only` (at most kChunk ids), those of
// them that match.
std::vector<int> computeIds(SQLite::Database& db, const Filter& f, bool keep, const std::vector<int>* only = nullptr)
{
    const bool stateSearch = f.byState && f.pattern != kNoSearch;
    const bool nameSearch = !stateSearch && f.pattern != kNoSearch;

    std::string where = " WHERE imageset_id = ?";
    SqlValues values{f.imagesetId};
    if (only) {
        if (only->empty())
            return {};
        where += " AND images.id IN (" + placeholders(only->size()) + ")";
        for (int id : *only)
            values.emplace_back(id);
    }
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

// Calls `f` with the ids in slices of at most kChunk.
template <class F>
void inChunks(const std::vector<int>& ids, F&& f)
{
    for (std::size_t at = 0; at < ids.size(); at += kChunk) {
        const std::vector<int> chunk(ids.begin() + long(at), ids.begin() + long(std::min(ids.size(), at + kChunk)));
        f(chunk);
    }
}

// `list` with the touched ids taken out and those of them in `matches` put
// back, ascending.
std::shared_ptr<const std::vector<int>> mended(const std::vector<int>& list, const std::vector<int>& touched,
                                               std::vector<int> matches)
{
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    std::vector<int> rest;
    rest.reserve(list.size());
    std::set_difference(list.begin(), list.end(), touched.begin(), touched.end(), std::back_inserter(rest));
    auto out = std::make_shared<std::vector<int>>();
    out->reserve(rest.size() + matches.size());
    std::merge(rest.begin(), rest.end(), matches.begin(), matches.end(), std::back_inserter(*out));
    return out;
}

// Brings the kept lists up to the noted changes, reading only the images
// they touched.
void mend(SQLite::Database& db, Kept& k)
{
    std::vector<int> touched = g_pending.images;
    std::vector<int> rois;
    for (sqlite3_int64 id : g_pending.rois)
        rois.push_back(static_cast<int>(id));
    std::sort(rois.begin(), rois.end());
    rois.erase(std::unique(rois.begin(), rois.end()), rois.end());
    inChunks(rois, [&](const std::vector<int>& chunk) {
        SqlValues values(chunk.begin(), chunk.end());
        SQLite::Statement st(db, "SELECT image_id FROM rois WHERE id IN (" + placeholders(chunk.size()) + ")");
        bindValues(st, values);
        while (st.executeStep()) {
            const SQLite::Column id = st.getColumn(0);
            if (id.isInteger())
                touched.push_back(id.getInt());
        }
    });
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

    if (g_pending.states) {
        // A state's name decides which links count: searched afresh.
        k.statePatterns.clear();
        k.entries.erase(std::remove_if(k.entries.begin(), k.entries.end(),
                                       [](const Entry& e) { return e.filter.byState; }),
                        k.entries.end());
    }
    if (touched.empty())
        return;
    for (auto& list : k.statePatterns) {
        std::vector<int> matches;
        inChunks(touched, [&](const std::vector<int>& chunk) {
            const std::vector<int> found = readImagesWithStateLike(db, list.first, &chunk);
            matches.insert(matches.end(), found.begin(), found.end());
        });
        list.second = mended(*list.second, touched, std::move(matches));
    }
    for (Entry& e : k.entries) {
        std::vector<int> matches;
        inChunks(touched, [&](const std::vector<int>& chunk) {
            const std::vector<int> found = computeIds(db, e.filter, true, &chunk);
            matches.insert(matches.end(), found.begin(), found.end());
        });
        e.ids = mended(*e.ids, touched, std::move(matches));
    }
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
    const std::uint64_t generation = localDatabaseGeneration();
    const long long dataVersion = dataVersionOf(db);
    // Another connection's commit or a new connection: nothing is known of
    // what changed.
    if (!hooked(db, generation) || k.generation != generation || k.dataVersion != dataVersion) {
        k.drop();
        k.generation = generation;
        k.dataVersion = dataVersion;
        g_pending.clear();
    } else if (!g_pending.empty()) {
        if (g_pending.overflow) {
            k.drop();
        } else {
            try {
                mend(db, k);
            } catch (...) {
                k.drop();
                g_pending.clear();
                throw;
            }
        }
        g_pending.clear();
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
