// The owner of a prepared statement: whatever happens to the owner, the
// connection is left with exactly the statements still owned.

#include "core/sqlite_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>

namespace {

using labsim::detail::prepareStatement;
using labsim::detail::SqliteStatement;

int liveStatements(sqlite3* db)
{
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++count;
    return count;
}

TEST(SqliteStatementOwner, EachStatementIsFinalizedOnceByItsLastOwner)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);

    {
        SqliteStatement first;
        ASSERT_EQ(prepareStatement(db, "select 1", &first), SQLITE_OK);
        ASSERT_TRUE(first);
        EXPECT_EQ(liveStatements(db), 1);

        // Moved: one statement, one owner.
        SqliteStatement second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(liveStatements(db), 1);

        // Assigned over: the statement it held goes.
        SqliteStatement third;
        ASSERT_EQ(prepareStatement(db, "select 2", &third), SQLITE_OK);
        EXPECT_EQ(liveStatements(db), 2);
        third = std::move(second);
        EXPECT_EQ(liveStatements(db), 1);
        EXPECT_STREQ(sqlite3_sql(third.get()), "select 1");

        // Prepared again into: the one held before goes first.
        ASSERT_EQ(prepareStatement(db, "select 3", &third), SQLITE_OK);
        EXPECT_EQ(liveStatements(db), 1);

        // A failed prepare leaves nothing held.
        EXPECT_NE(prepareStatement(db, "select from nowhere where", &third), SQLITE_OK);
        EXPECT_FALSE(third);
        EXPECT_EQ(liveStatements(db), 0);

        ASSERT_EQ(prepareStatement(db, "select 4", &third), SQLITE_OK);
    }
    // Gone with its owner: the connection closes without a statement left.
    EXPECT_EQ(liveStatements(db), 0);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

} // namespace
