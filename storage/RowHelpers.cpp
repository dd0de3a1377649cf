#include "storage/RowHelpers.h"
#include "storage/RowAccess.h"

namespace rowhelpers {

bool isColumnOf(const std::string& table, const std::string& column)
{
    if (column.empty())
        return false;
    bool found = false;
    rowaccess::forEachRow("SELECT name FROM pragma_table_info(?)", {table}, [&](SQLite::Statement& st) {
        if (rowaccess::columnText(st, 0) == column)
            found = true;
    });
    return found;
}

bool keyIsUsed(const std::string& table, const std::string& key)
{
    static const char* const kKeyed[] = {"sessions", "imagesets", "images", "roi_groups",
                                         "rois", "geometries", "states"};
    for (const char* keyed : kKeyed) {
        if (table != keyed)
            continue;
        // The table name is one of the fixed names above; the key is bound.
        const std::string sql = "SELECT 1 FROM " + table + " WHERE key = ? LIMIT 1";
        bool found = false;
        rowaccess::forEachRow(sql.c_str(), {key}, [&](SQLite::Statement&) { found = true; });
        return found;
    }
    return false;
}

} // namespace rowhelpers
