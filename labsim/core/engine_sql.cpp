/*
 * Registers the SQL functions the schema and procedures call, runs each statement of a text
 * through SQLite into typed result sets, and turns SQLite's errors into the server's diagnostic
 * records. registerFunctions gives every function one SqlContext as user data. The functions write
 * messages, raised text and failures into it, and sqliteDiagnostic reads them back after a failed
 * step, so runSql clears raised and failure before each statement. runSql prepares each statement
 * through the cache, prepareInPlace or the caller's first one, binds it and reads rows with
 * readCell. It either holds the rows until settleTypes types the columns, or hands them to a
 * ResultStream once they pass the size thresholds, sharing a process-wide budget through
 * HeldShare.
 */
#include "core/engine_sql.h"

#include "core/held_results.h"
#include "core/rights.h"
#include "core/statement_cache.h"
#include "core/statement.h"

#include <sodium.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace labsim::detail {

namespace {

// A runaway query (a recursive CTE without end) fails instead of eating
// all memory.
constexpr std::size_t kMaxRows = 1000000;

// The SqlContext registerFunctions passed as user data to sqlite3_create_function; every function
// registered there gets the same one.
SqlContext* contextOf(sqlite3_context* ctx)
{
    return static_cast<SqlContext*>(sqlite3_user_data(ctx));
}

std::string argText(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text)
        return {};
    // sqlite3_value_bytes is read after sqlite3_value_text so the count is that of the UTF-8 text
    // just produced; taking that many bytes keeps any NUL inside the value, and a SQL NULL gives
    // the empty string.
    return std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

void fnRaiseError(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    std::string text = argText(argv[0]);
    // Stored before failing so sqliteDiagnostic reports this text as error 50000 rather than
    // SQLite's own function error; runSql clears it before each statement.
    contextOf(ctx)->raised = text;
    sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

void fnRaiseInfo(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Queued, not raised: the statement goes on and the record joins the messages in call order,
    // with SQLSTATE 01000 and native error 0.
    contextOf(ctx)->messages.push_back(Diagnostic{"01000", 0, argText(argv[0])});
    sqlite3_result_null(ctx);
}

// An error record that does not stop the statement, as the server's raise of
// a user error inside a procedure that goes on: optional second argument, the
// error number (50000 when left out).
void fnRaiseWarning(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The number is narrowed to 32 bits; raise_warning('x') gives native 50000 and
    // raise_warning('x', 50010) gives 50010.
    const std::int32_t number = argc > 1 ? static_cast<std::int32_t>(sqlite3_value_int64(argv[1])) : 50000;
    contextOf(ctx)->messages.push_back(Diagnostic{"42000", number, argText(argv[0])});
    sqlite3_result_null(ctx);
}

// Argon2id through libsodium. The station logs in by password alone, so a
// login checks the password against every employee of the laboratory, one
// hash after another. labsim is a substitute server for tests and the demo:
// one pass over 64 KiB (about 0.07 ms) keeps a login far below a statement's
// network delay while the stored form stays a salted Argon2id hash. A real
// server keeps its own, much higher cost; a deployment with many employees
// per laboratory would rather add a user name than lower it.
constexpr unsigned long long kPasswordOps = 1;
constexpr std::size_t kPasswordMemory = 64 * 1024;

bool sodiumReady()
{
    // Function-local static, so sodium_init runs once on first use and its outcome is kept for
    // every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// hash_password(password): the stored form, salt and cost included.
void fnHashPassword(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string password = argText(argv[0]);
    // crypto_pwhash_STRBYTES bounds the NUL-terminated encoded form, which carries algorithm, cost
    // and salt, so password_matches needs nothing but this text.
    char stored[crypto_pwhash_STRBYTES];
    if (!sodiumReady()
        || crypto_pwhash_str(stored, password.data(), password.size(), kPasswordOps, kPasswordMemory) != 0) {
        sqlite3_result_error(ctx, "labsim: the password could not be hashed", -1);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the stack buffer before this function returns.
    sqlite3_result_text(ctx, stored, -1, SQLITE_TRANSIENT);
}

// password_matches(stored, password): 1 when the password is the one stored.
void fnPasswordMatches(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        // A null stored hash or null password never matches and gives 0, not null.
        sqlite3_result_int(ctx, 0);
        return;
    }
    const std::string stored = argText(argv[0]);
    const std::string password = argText(argv[1]);
    // A stored text that fills or passes the buffer cannot be one crypto_pwhash_str wrote, and
    // refusing it here leaves room for the terminating NUL in the copy below.
    if (!sodiumReady() || stored.size() >= crypto_pwhash_STRBYTES) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // Zero-filled because std::string::copy writes no terminator and the verify call reads a C
    // string.
    char terminated[crypto_pwhash_STRBYTES] = {};
    stored.copy(terminated, stored.size());
    // Verification reruns Argon2id with the cost recorded in the stored text, so the low
    // kPasswordOps and kPasswordMemory keep a check over every employee cheap.
    sqlite3_result_int(ctx, crypto_pwhash_str_verify(terminated, password.data(), password.size()) == 0);
}

// labsim_next_level(level): the level of a row a recursive common table
// expression adds; stops the statement past the server's recursion limit.
void fnNextLevel(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A row at level L yields L + 1; once that passes kMaxRecursion the statement stops.
    const std::int64_t next = sqlite3_value_int64(argv[0]) + 1;
    if (next > kMaxRecursion) {
        // Kept in failure, which sqliteDiagnostic checks first, so the client sees error 530
        // instead of the short text passed to sqlite3_result_error.
        contextOf(ctx)->failure = Diagnostic{"42000", 530,
                                             "The statement terminated. The maximum recursion "
                                                 + std::to_string(kMaxRecursion)
                                                 + " has been exhausted before statement completion."};
        sqlite3_result_error(ctx, "maximum recursion", -1);
        return;
    }
    sqlite3_result_int64(ctx, next);
}

void fnConnectionId(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_int64(ctx, contextOf(ctx)->connectionId);
}

void fnNowText(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Registered without SQLITE_DETERMINISTIC, so SQLite calls it at each use and two uses may
    // return different milliseconds.
    const std::string now = nowText();
    sqlite3_result_text(ctx, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

// 1-based byte position of the first argument in the second from an
// optional 1-based start; 0 when absent. Null in, null out.
void fnCharindex(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // Any null argument, the start included, makes the result null.
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const std::string needle = argText(argv[0]);
    const std::string hay = argText(argv[1]);
    std::int64_t start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    // A start below 1 searches from the first byte, as start 1 does.
    if (start < 1)
        start = 1;
    // An empty needle gives 0, and so does a start more than one byte past the end; with hay
    // 'abc', start 4 still reaches find, which returns npos, and start 5 answers 0 here.
    if (needle.empty() || static_cast<std::uint64_t>(start - 1) > hay.size()) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    // Example: charindex('b', 'abcb', 3) searches from index 2, finds index 3 and answers 4.
    const std::size_t at = hay.find(needle, static_cast<std::size_t>(start - 1));
    sqlite3_result_int64(ctx, at == std::string::npos ? 0 : static_cast<std::int64_t>(at) + 1);
}

// Checks run in order, so the first group matched wins: 'INTEGER' and 'POINT' both contain 'int'
// and are Integer, 'DATETIME' is DateTime, 'DECIMAL(9,2)' is Real. A null declaration, an
// expression column, gives Text until settleTypes looks at its rows.
ColumnType typeFromDecl(const char* decl)
{
    if (!decl)
        return ColumnType::Text;
    const std::string d = toLower(decl);
    if (d.find("int") != std::string::npos)
        return ColumnType::Integer;
    if (d.find("datetime") != std::string::npos || d.find("timestamp") != std::string::npos
        || d.find("date") != std::string::npos)
        return ColumnType::DateTime;
    for (const char* real : {"real", "floa", "doub", "numeric", "decimal"})
        if (d.find(real) != std::string::npos)
            return ColumnType::Real;
    return ColumnType::Text;
}

std::string numberText(double v)
{
    char buffer[64];
    // %.15g keeps at most 15 significant digits and drops trailing zeros: 2.5 gives '2.5', 1e20
    // gives '1e+20'.
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

// Makes each cell fit the column's type where the conversion is lossless.
void coerce(Cell& cell, ColumnType type)
{
    // A null cell stays null whatever the column's type.
    if (!cell)
        return;
    Value& v = *cell;
    switch (type) {
    case ColumnType::Integer:
        // Only a whole double below about 9.2e18 in magnitude, inside the int64 range, becomes an
        // integer: 3.0 becomes 3, 3.5 stays a double, text is left as it is.
        if (const double* d = std::get_if<double>(&v);
            d && std::nearbyint(*d) == *d && std::fabs(*d) < 9.2e18)
            v = static_cast<std::int64_t>(*d);
        break;
    case ColumnType::Real:
        // An integer in a Real column becomes a double, 3 giving 3.0; text is left as it is.
        if (const auto* i = std::get_if<std::int64_t>(&v))
            v = static_cast<double>(*i);
        break;
    case ColumnType::Text:
    case ColumnType::DateTime:
        // Numbers in a Text or DateTime column become their text; text already there is kept
        // without checking its form.
        if (const auto* i = std::get_if<std::int64_t>(&v))
            v = std::to_string(*i);
        else if (const double* d = std::get_if<double>(&v))
            v = numberText(*d);
        break;
    }
}

Cell readCell(sqlite3_stmt* stmt, int column)
{
    // Keeps the storage class of this row's value, so one column may mix integers, doubles and
    // text until coerce runs.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return Value{static_cast<std::int64_t>(sqlite3_column_int64(stmt, column))};
    case SQLITE_FLOAT:
        return Value{sqlite3_column_double(stmt, column)};
    default: {
        // Text and blob both come back as std::string through the blob accessor, which keeps NUL
        // bytes; a zero-length value may give a null pointer, read as empty.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        return Value{std::string(data ? data : "", static_cast<std::size_t>(size))};
    }
    }
}

// Maps SQLite's internal object names back to the names the station uses.
std::string stationNames(std::string text)
{
    // Example: 'lab__sample' becomes 'lab.dbo.sample'; a prefix that follows a letter, digit or
    // underscore, as in 'mylab__x', is left alone.
    for (const char* db : {"labrack__", "lab__", "sop__", "pelmo__"}) {
        const std::string prefix = db;
        std::size_t at = 0;
        while ((at = text.find(prefix, at)) != std::string::npos) {
            const bool boundary = at == 0
                || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
            if (!boundary) {
                at += prefix.size();
                continue;
            }
            // Drops the two trailing underscores and adds '.dbo.': 'labrack__' becomes
            // 'labrack.dbo.'.
            const std::string replacement = prefix.substr(0, prefix.size() - 2) + ".dbo.";
            text.replace(at, prefix.size(), replacement);
            // The search goes on after the replacement, so the inserted text is never matched
            // again.
            at += replacement.size();
        }
    }
    return text;
}

} // namespace

std::string nowText()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds of the current second, which to_time_t drops.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills the caller's tm rather than a shared static one, so threads calling this
    // at once do not overwrite each other.
    localtime_r(&seconds, &local);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return buffer;
}

void registerFunctions(sqlite3* db, SqlContext* context)
{
    const int flags = SQLITE_UTF8;
    // SQLITE_DETERMINISTIC lets SQLite reuse a call's answer for the same arguments within a
    // statement; only functions whose answer depends on their arguments alone get it.
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "raise_error", 1, flags, context, fnRaiseError, nullptr, nullptr);
    sqlite3_create_function(db, "raise_info", 1, flags, context, fnRaiseInfo, nullptr, nullptr);
    sqlite3_create_function(db, "raise_warning", 1, flags, context, fnRaiseWarning, nullptr, nullptr);
    // SQLite picks a function by name and argument count, so both registrations reach
    // fnRaiseWarning, which reads argc.
    sqlite3_create_function(db, "raise_warning", 2, flags, context, fnRaiseWarning, nullptr, nullptr);
    // print is raise_info under another name.
    sqlite3_create_function(db, "print", 1, flags, context, fnRaiseInfo, nullptr, nullptr);
    sqlite3_create_function(db, "hash_password", 1, flags, context, fnHashPassword, nullptr, nullptr);
    sqlite3_create_function(db, "password_matches", 2, pure, context, fnPasswordMatches, nullptr, nullptr);
    sqlite3_create_function(db, "labsim_next_level", 1, flags, context, fnNextLevel, nullptr, nullptr);
    sqlite3_create_function(db, "connection_id", 0, flags, context, fnConnectionId, nullptr, nullptr);
    sqlite3_create_function(db, "now_text", 0, flags, context, fnNowText, nullptr, nullptr);
    // getdate is now_text under the server's name.
    sqlite3_create_function(db, "getdate", 0, flags, context, fnNowText, nullptr, nullptr);
    sqlite3_create_function(db, "charindex", 2, pure, context, fnCharindex, nullptr, nullptr);
    sqlite3_create_function(db, "charindex", 3, pure, context, fnCharindex, nullptr, nullptr);
}

// Order matters: a record a function left in the context comes first, then a refusal by the
// rights, then the mapping of SQLite's code and message.
Diagnostic sqliteDiagnostic(sqlite3* db, const SqlContext* context)
{
    if (context && context->failure)
        return *context->failure;
    if (context && context->raised)
        return Diagnostic{"42000", 50000, *context->raised};
    if (context && context->rights) {
        if (auto refusal = context->rights->refusal())
            return *refusal;
    }
    // The low byte is the primary result code, so extended codes such as SQLITE_BUSY_SNAPSHOT map
    // as SQLITE_BUSY.
    const int code = sqlite3_errcode(db) & 0xff;
    // With a time-out in force, a lock wait that ran out reads as the client's query time-out
    // HYT00; without one it is lock error 1222.
    if (code == SQLITE_INTERRUPT || (code == SQLITE_BUSY && context && context->timeLimited))
        return Diagnostic{"HYT00", 0, "Query timeout expired"};
    if (code == SQLITE_BUSY)
        return Diagnostic{"HY000", 1222, "Lock request time out period exceeded."};
    if (code == SQLITE_FULL)  // past the cap on temporary files (temp_files.h)
        return Diagnostic{"42000", 1105, "Could not allocate space for the statement's work tables in "
                                         "database 'tempdb': the server's limit for them is reached."};
    const std::string message = sqlite3_errmsg(db);
    // SQLite reports an overlong statement and an overlong value both as SQLITE_TOOBIG; the
    // message tells them apart.
    if (code == SQLITE_TOOBIG && message == "statement too long")
        return tooComplex();
    if (code == SQLITE_TOOBIG)
        return Diagnostic{"42000", 7119, "Attempting to grow LOB beyond maximum allowed size of "
                                             + std::to_string(kMaxValueBytes) + " bytes."};
    // Both messages mean an expression nested past SQLite's limits.
    if (message.rfind("Expression tree is too large", 0) == 0 || message == "parser stack overflow")
        return nestedTooDeeply();
    // A failed check named weight_is_a_number is reported as the server's failed conversion, 8114.
    if (code == SQLITE_CONSTRAINT && message.find("weight_is_a_number") != std::string::npos)
        return Diagnostic{"22018", 8114, "Error converting data type varchar to numeric."};
    static const std::string noTable = "no such table: ";
    static const std::string noColumn = "no such column: ";
    if (message.rfind(noTable, 0) == 0) {
        std::string name = message.substr(noTable.size());
        // Example: 'no such table: main.lab__sample' gives "Invalid object name
        // 'lab.dbo.sample'.".
        if (name.rfind("main.", 0) == 0)
            name = name.substr(5);
        return Diagnostic{"42S02", 208, "Invalid object name '" + stationNames(name) + "'."};
    }
    if (message.rfind(noColumn, 0) == 0)
        return Diagnostic{"42S22", 207, "Invalid column name '" + message.substr(noColumn.size()) + "'."};
    if (message.find("syntax error") != std::string::npos)
        return Diagnostic{"42000", 102, stationNames(message)};
    // Any other error keeps SQLite's text, with station names, under native error 50001.
    return Diagnostic{"42000", 50001, stationNames(message)};
}

void bindCell(sqlite3_stmt* stmt, int index, const Cell& cell)
{
    if (!cell) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    // Binds by the variant's alternative; text goes in as UTF-8 with SQLITE_TRANSIENT, so SQLite
    // copies it and the cell need not outlive the step.
    if (const auto* i = std::get_if<std::int64_t>(&*cell))
        sqlite3_bind_int64(stmt, index, *i);
    else if (const double* d = std::get_if<double>(&*cell))
        sqlite3_bind_double(stmt, index, *d);
    else {
        const std::string& s = std::get<std::string>(*cell);
        sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
}

namespace {


// Types the expression columns of a result from its rows (the first value
// that is not null decides) and makes every value fit its column.
void settleTypes(ResultSet& set, const std::vector<bool>& declared)
{
    // A declared column keeps the type typeFromDecl gave it; an expression column stays Text
    // unless its first non-null value is an integer or double. Example: values null, 4, 'x' make
    // the column Integer, and coerce then leaves 'x' as text.
    for (std::size_t c = 0; c < set.columns.size(); ++c) {
        auto& column = set.columns[c];
        if (!declared[c]) {
            for (const auto& row : set.rows) {
                const Cell& cell = row[c];
                if (!cell)
                    continue;
                if (std::holds_alternative<std::int64_t>(*cell))
                    column.type = ColumnType::Integer;
                else if (std::holds_alternative<double>(*cell))
                    column.type = ColumnType::Real;
                // Stops at the first non-null value even when it is text, so later numbers do not
                // change the type.
                break;
            }
        }
        for (auto& row : set.rows)
            coerce(row[c], column.type);
    }
}

} // namespace

// Walks the text one statement at a time: each turn prepares from `at`, binds, steps every row,
// then moves `at` to SQLite's tail. The first failure hands the statement back through done() and
// returns with ok false; results of earlier statements stay in result.results.
RunResult runSql(sqlite3* db, std::string_view sql, SqlContext* context, const Binder& binder,
                 StatementCache* cache, Prepared first, ResultStream* stream)
{
    // A statement of the cache goes back to it; one of our own (`first`, or
    // prepared here without a cache) is finalized by its owner.
    SqliteStatement owned;
    // Called on each exit from a statement, so a statement this function owns is finalized and one
    // from the cache goes back to it; owned comes first since its statement never came from the
    // cache.
    auto done = [cache, &owned](sqlite3_stmt* stmt) {
        if (owned)
            owned.reset();
        else if (cache)
            cache->release(stmt);
    };
    RunResult result;
    // Counts value bytes over every statement of the text, unlike valueBytes, which restarts for
    // each result.
    std::size_t answerBytes = 0;
    const char* at = sql.data();
    const char* end = sql.data() + sql.size();
    auto fail = [&](Diagnostic d) {
        result.ok = false;
        result.error = std::move(d);
        return result;
    };
    while (at < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (context) {
            // Records left by the previous statement's functions must not be reported for this
            // one.
            context->raised.reset();
            context->failure.reset();
        }
        int prepared = SQLITE_OK;
        // The caller's prepared statement takes the place of preparing here, and its tail tells
        // where the text goes on.
        if (first.stmt) {
            owned = std::move(first.stmt);
            tail = first.tail;
        } else if (cache) {
            prepared = cache->prepare(at, end, &stmt, &tail);
        } else {
            prepared = prepareInPlace(db, at, end, &owned, &tail);
        }
        // A statement in owned, from first or prepareInPlace, is the one to run; the cache sets
        // stmt itself.
        if (owned)
            stmt = owned.get();
        if (prepared != SQLITE_OK) {
            done(stmt);
            // busy tells the caller that another writer held the database, apart from the record.
            result.busy = (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY;
            return fail(sqliteDiagnostic(db, context));
        }
        if (!stmt) {
            // Only blanks or comments left, or a NUL byte that SQLite reads
            // as the end of the text.
            if (!tail || tail <= at || *tail == '\0')
                break;
            // Steps over the blanks or comments so the next prepare starts after them.
            at = tail;
            continue;
        }
        // A tail that did not advance sets `at` to end, so the loop stops after this statement
        // instead of preparing the same text again.
        at = tail && tail > at ? tail : end;
        if (binder) {
            Diagnostic bindError;
            if (!binder(stmt, &bindError)) {
                done(stmt);
                return fail(bindError);
            }
        }
        const int columns = sqlite3_column_count(stmt);
        ResultSet set;
        // Marks the columns whose type came from a declaration, which settleTypes leaves as they
        // are.
        std::vector<bool> declared(static_cast<std::size_t>(columns), false);
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(stmt, c);
            const char* decl = sqlite3_column_decltype(stmt, c);
            set.columns.push_back(Column{name ? name : "", typeFromDecl(decl), decl ? decl : ""});
            declared[static_cast<std::size_t>(c)] = decl != nullptr;
        }
        // Only a statement that reads streams: one that writes would hold
        // the write lock while a client takes its time.
        ResultStream* rowsTo = columns > 0 && sqlite3_stmt_readonly(stmt) != 0 ? stream : nullptr;
        // valueBytes and held restart for each result and decide when this result starts
        // streaming.
        std::size_t valueBytes = 0;
        std::size_t held = 0;
        HeldShare share;  // of what all results held to stream hold
        std::uint64_t rowsRead = 0;
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            // The count is checked before it is raised, so rows 1 to kMaxRows are read and the
            // next one fails the statement; streamed rows count too.
            if (rowsRead++ >= kMaxRows) {
                done(stmt);
                return fail(Diagnostic{"42000", 50001, "labsim: more than " + std::to_string(kMaxRows)
                                                           + " rows in one result"});
            }
            std::vector<Cell> row;
            row.reserve(static_cast<std::size_t>(columns));
            // The row's cost held: the vector and its cells plus the bytes of its values.
            std::size_t rowHeld = sizeof(row) + sizeof(Cell) * static_cast<std::size_t>(columns);
            for (int c = 0; c < columns; ++c) {
                // Counted before the cell is read, so an answer past kMaxAnswerBytes fails before
                // this value is copied.
                const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                answerBytes += bytes;
                valueBytes += bytes;
                rowHeld += bytes;
                if (answerBytes > kMaxAnswerBytes) {
                    done(stmt);
                    return fail(Diagnostic{"42000", 50001, "labsim: more than " + std::to_string(kMaxAnswerBytes >> 20)
                                                               + " MB of values in one answer"});
                }
                row.push_back(readCell(stmt, c));
            }
            std::optional<Diagnostic> refused;
            // Once streaming, each row is made to fit the types begin() announced and goes
            // straight to the stream without being held.
            if (set.streamed) {
                for (int c = 0; c < columns; ++c)
                    coerce(row[static_cast<std::size_t>(c)], set.columns[static_cast<std::size_t>(c)].type);
                refused = rowsTo->row(row);
                ++set.streamedRows;
            } else {
                set.rows.push_back(std::move(row));
                held += rowHeld;
                // While other results hold past their budget, a long one goes out
                // early; a short one (a station's) keeps its exact types.
                const bool overBudget = rowsTo && share.add(rowHeld) && held > kStreamEarlyAfterHeldBytes;
                // Example: many short rows reach 8 MiB held, counting vectors and cells, well
                // before 1 MiB of values. While the other results across the process hold more
                // than their budget, 64 KiB held is enough; add() runs only when there is a
                // stream.
                if (rowsTo && (valueBytes > kStreamAfterValueBytes || held > kStreamAfterHeldBytes || overBudget)) {
                    // Types are fixed from the rows read so far, before begin(), because every
                    // later row is coerced to them.
                    settleTypes(set, declared);
                    refused = rowsTo->begin(set);
                    set.streamed = true;
                    // The rows handed to begin() count as streamed.
                    set.streamedRows = set.rows.size();
                    set.rows = {};
                    // Counted until sent: a client that does not read holds
                    // these rows in begin() meanwhile.
                    share.release();
                }
            }
            // A record from begin() or row() stops the statement and becomes the answer's error.
            if (refused) {
                done(stmt);
                return fail(std::move(*refused));
            }
        }
        if (step != SQLITE_DONE) {
            result.busy = (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY;
            // The record is taken before done(), while the step's error is still the connection's
            // last one.
            Diagnostic d = sqliteDiagnostic(db, context);
            done(stmt);
            return fail(d);
        }
        // Read before done(), which may finalize the statement.
        const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
        if (cache)
            cache->ran(stmt);
        done(stmt);
        // A statement with columns adds a result even with no rows; one without columns that
        // writes sets rowCount, so after several writes it holds the last one's changes.
        if (columns > 0) {
            if (!set.streamed)
                settleTypes(set, declared);
            result.results.push_back(std::move(set));
        } else if (!readOnly) {
            result.rowCount = sqlite3_changes64(db);
        }
    }
    return result;
}

int prepareInPlace(sqlite3* db, const char* at, const char* end, SqliteStatement* stmt, const char** tail)
{
    // The length is end - at + 1: for a std::string holding 'select 1' read from its start, 9
    // bytes with the closing NUL.
    return sqlite3_prepare_v2(db, at, static_cast<int>(end - at + 1), stmt->out(), tail);
}

void limitSizes(sqlite3* db)
{
    // A longer text or bigger value then fails with SQLITE_TOOBIG, which sqliteDiagnostic maps to
    // the server's errors.
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, static_cast<int>(kMaxStatementBytes));
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxValueBytes));
}

bool execPlain(sqlite3* db, const char* sql, std::string* error)
{
    char* message = nullptr;
    // sqlite3_exec runs every statement of the text and stops at the first error; a message it
    // sets is SQLite's allocation, freed below.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

} // namespace labsim::detail
