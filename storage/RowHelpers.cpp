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

} // namespace rowhelpers
