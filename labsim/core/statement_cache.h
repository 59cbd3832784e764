#pragma once

// The prepared statements of the procedures' bodies, kept for the life of one
// connection. Parsing a procedure's statements costs far more than running
// them on the laboratory's small tables, so a connection parses each one
// once, then resets and rebinds it on every call.
//
// A procedure's work tables ("DROP TABLE IF EXISTS temp.x" followed by
// "CREATE TEMP TABLE x AS select") change the schema on every call, and a
// schema change makes SQLite parse every kept statement that reads them
// again. So a work table the connection made stays: while it exists, the
// drop empties it ("DELETE FROM temp.x") and the create fills it ("INSERT
// INTO temp.x select", or empties a table made by its columns), which leave
// the same rows, columns and types without touching the schema. A work table
// that is gone (a rolled back transaction, another statement dropped it) is
// made anew as written.

#include "core/sqlite_statement.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace labsim::detail {

class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Like sqlite3_prepare_v2 on the text from `at` to `end`, the first
    // statement of it: SQLITE_OK with *stmt (nullptr when only blanks or
    // comments are left) and *tail, or SQLite's error. The statement belongs
    // to the cache: hand it back with release() once done.
    int prepare(const char* at, const char* end, sqlite3_stmt** stmt, const char** tail);

    // Resets a statement from prepare() and clears its parameters.
    void release(sqlite3_stmt* stmt);

    // Call after a statement from prepare() ran to its end.
    void ran(sqlite3_stmt* stmt);

    // The work table `name` was made by a statement of this cache.
    bool isWorkTable(const std::string& name) const { return madeBy_.count(name) > 0; }

    // Empties a work table (see isWorkTable); false when it cannot.
    bool empty(const std::string& name);

    // A statement of a fixed text, prepared once; nullptr when it does not
    // prepare. Reset it after use; never finalize it.
    sqlite3_stmt* kept(const std::string& sql);

private:
    enum class Kind { Plain, DropWorkTable, MakeWorkTable };
    struct Entry {
        SqliteStatement original;  // as written
        SqliteStatement reuse;     // delete from / insert into the kept table
        std::size_t length = 0;            // bytes up to the tail
        Kind kind = Kind::Plain;
        std::string table;
        std::size_t selectAt = 0;  // where the select of "AS select" starts
    };

    void classify(Entry& entry);
    bool tableExists(const std::string& name) const;
    bool dropsInTheWay(std::string_view text);
    void dropWorkTable(const std::string& name);

    sqlite3* db_;
    std::map<std::string, Entry, std::less<>> entries_;    // by the text from the statement to the body's end
    std::map<sqlite3_stmt*, Entry*> running_;              // a statement handed out, to its entry
    std::map<std::string, const Entry*> madeBy_;           // work table -> the statement that made it
    std::map<std::string, SqliteStatement, std::less<>> kept_;  // texts of the cache's own
};

} // namespace labsim::detail
