/*
 * Finalizes a held statement when another takes its place, and prepares whole statement texts
 * straight into a SqliteStatement.
 */
#include "core/sqlite_statement.h"

#include <sqlite3.h>

namespace labsim::detail {

void SqliteStatement::reset(sqlite3_stmt* stmt) noexcept
{
    if (stmt_ != stmt)
        sqlite3_finalize(stmt_);
    stmt_ = stmt;
}

int prepareStatement(sqlite3* db, const char* sql, SqliteStatement* stmt)
{
    return sqlite3_prepare_v2(db, sql, -1, stmt->out(), nullptr);
}

} // namespace labsim::detail
