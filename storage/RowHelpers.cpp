#include "storage/RowHelpers.h"

namespace rowhelpers {

std::string text(SQLite::Statement& st, int column)
{
    const SQLite::Column c = st.getColumn(column);
    if (c.isNull())
        return std::string();
    return std::string(c.getText(), static_cast<std::size_t>(c.getBytes()));
}

int integer(SQLite::Statement& st, int column)
{
    return st.getColumn(column).getInt();
}

int runOrThrow(const std::string& sql, const SqlValues& values)
{
    LocalDbLock lock;
    SQLite::Database& db = localDatabase();
    SQLite::Statement st(db, sql);
    bindValues(st, values);
    return st.exec();
}

bool isColumnOf(const std::string& table, const std::string& column)
{
    if (column.empty())
        return false;
    LocalDbLock lock;
    SQLite::Statement st(localDatabase(), "SELECT name FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.executeStep()) {
        if (text(st, 0) == column)
            return true;
    }
    return false;
}

} // namespace rowhelpers
