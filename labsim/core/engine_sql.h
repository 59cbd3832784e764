#pragma once

// SQLite plumbing shared by the engine: the functions the schema and the
// procedures call, running statement texts into result sets, and turning
// SQLite's errors into the server's records.

#include "core/engine_types.h"
#include "core/sqlite_statement.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace labsim::detail {

class Rights;

// What the registered functions report to the statement that called them.
struct SqlContext {
    std::int64_t connectionId = 0;
    std::vector<Diagnostic> messages;   // print / raise_info, in order
    std::optional<std::string> raised;  // raise_error's text, when it aborted
    std::optional<Diagnostic> failure;  // a server record that aborted the statement
    const Rights* rights = nullptr;     // what refused a client's statement
    bool timeLimited = false;  // a time-out applies: a lock wait that runs out is one
};

void registerFunctions(sqlite3* db, SqlContext* context);

// "YYYY-MM-DD HH:MM:SS.fff", local time.
std::string nowText();

// Binds the parameters of one prepared statement; returns false with a
// record in *error when it cannot.
using Binder = std::function<bool(sqlite3_stmt*, Diagnostic* error)>;

struct RunResult {
    bool ok = true;
    std::optional<Diagnostic> error;
    std::vector<ResultSet> results;  // one per statement that returned columns
    std::int64_t rowCount = -1;      // changes of the last insert/update/delete
    bool busy = false;               // another writer held the database
};

class StatementCache;

// The first statement of a text, prepared already, and where the text goes
// on after it.
struct Prepared {
    SqliteStatement stmt;
    const char* tail = nullptr;
};

// Runs every statement of `sql` in order (the whole text of a std::string,
// see prepareInPlace); with a cache, its statements are
// parsed once and kept there (the text must then outlive the cache).
// Without a cache, `first` (when set) is the text's first statement as the
// caller prepared it: it runs as it is.
// A result of a statement that only reads goes through `stream` (when set)
// once it holds more than kStreamAfter...Bytes; the result kept then has no
// rows and is marked streamed.
RunResult runSql(sqlite3* db, std::string_view sql, SqlContext* context, const Binder& binder = {},
                 StatementCache* cache = nullptr, Prepared first = {}, ResultStream* stream = nullptr);

// How much of a result is held before it goes to a stream: its values'
// bytes, or what its rows cost held (many small values). Answers up to this
// size keep the column types their whole rows give them, and a client's
// time-out still finds a slow statement of short rows that has sent nothing.
constexpr std::size_t kStreamAfterValueBytes = 1u << 20;
constexpr std::size_t kStreamAfterHeldBytes = 8u << 20;
// While the other results held over all connections pass their budget
// (held_results.h), a result streams once it holds this much.
constexpr std::size_t kStreamEarlyAfterHeldBytes = 64u << 10;

// sqlite3_prepare_v2 on the text from `at` to `end`, where *end is the NUL
// that closes the whole text (a std::string's): counting it lets SQLite read
// the text in place, where it would copy the rest of the text first for
// each statement of a long batch.
int prepareInPlace(sqlite3* db, const char* at, const char* end, SqliteStatement* stmt, const char** tail);

// Sets the largest statement text and value SQLite makes on `db`.
void limitSizes(sqlite3* db);

// The most bytes one statement text and one value may have, and the most
// bytes of text and blobs one answer may hold.
constexpr std::size_t kMaxStatementBytes = 1 << 20;
constexpr std::size_t kMaxValueBytes = 16 << 20;
constexpr std::size_t kMaxAnswerBytes = 64 << 20;

// Runs a statement that returns nothing; false and *error on failure.
bool execPlain(sqlite3* db, const char* sql, std::string* error);

// The server's record for SQLite's last error on `db`.
Diagnostic sqliteDiagnostic(sqlite3* db, const SqlContext* context);

void bindCell(sqlite3_stmt* stmt, int index, const Cell& cell);

} // namespace labsim::detail
