#include "storage/RowHelpers.h"
#include "storage/RowAccess.h"

namespace rowhelpers {

bool isColumnOf(const std::string& table, const std::string& column)
{
    if (column.empty())
        return false;
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), "SELECT name FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.executeStep()) {
        if (rowaccess::columnText(st, 0) == column)
            return true;
    }
    return false;
}

} // namespace rowhelpers
