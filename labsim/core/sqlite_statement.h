#pragma once

// One owner for a prepared SQLite statement: it is finalized exactly once,
// when its owner goes or takes another, on every path out of a function,
// an exception's included. Move-only, so a statement has one owner at a time.

struct sqlite3;
struct sqlite3_stmt;

namespace labsim::detail {

class SqliteStatement {
public:
    SqliteStatement() noexcept = default;
    explicit SqliteStatement(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}
    ~SqliteStatement() { reset(); }

    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement(SqliteStatement&& other) noexcept : stmt_(other.release()) {}
    SqliteStatement& operator=(SqliteStatement&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    sqlite3_stmt* get() const noexcept { return stmt_; }
    explicit operator bool() const noexcept { return stmt_ != nullptr; }

    // Finalizes the statement held and takes `stmt` in its place.
    void reset(sqlite3_stmt* stmt = nullptr) noexcept;

    // The place sqlite3_prepare_v2 writes a new statement to; the one held
    // before is finalized first.
    sqlite3_stmt** out() noexcept
    {
        reset();
        return &stmt_;
    }

    sqlite3_stmt* release() noexcept
    {
        sqlite3_stmt* stmt = stmt_;
        stmt_ = nullptr;
        return stmt;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// sqlite3_prepare_v2 of a whole NUL-terminated text into `stmt`.
int prepareStatement(sqlite3* db, const char* sql, SqliteStatement* stmt);

} // namespace labsim::detail
