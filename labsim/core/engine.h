#pragma once

// The substitute laboratory database: answers the station's statements from
// one SQLite file that holds the four laboratory databases (lab, labrack,
// sop, pelmo). No Qt here: the ODBC driver that wraps this is loaded into
// other programs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace labsim {

// The type the server would give a column; the ODBC driver maps it to an
// SQL type (Integer -> SQL_INTEGER, Real -> SQL_DOUBLE, Text -> SQL_VARCHAR,
// DateTime -> SQL_TYPE_TIMESTAMP).
enum class ColumnType { Integer, Real, Text, DateTime };

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    // The column's type as the schema declares it ("SMALLINT",
    // "VARCHAR(40)"), "" for an expression. The network server derives the
    // server's finer column types from it; the ODBC driver goes by `type`.
    std::string declaredType;
};

// A null cell is std::nullopt. A DateTime cell is text "YYYY-MM-DD HH:MM:SS"
// with optional ".fff".
using Value = std::variant<std::int64_t, double, std::string>;
using Cell = std::optional<Value>;

// A diagnostic record as the SQL server would leave it through FreeTDS:
// PRINT / informational raise 01000 native 0, error raise 42000 native 50000,
// unknown procedure 42000 native 2812, syntax error 42000 native 102.
struct Diagnostic {
    std::string sqlState;
    std::int32_t nativeError = 0;
    std::string message;
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    // A result handed to a ResultStream as it was read: `rows` is empty and
    // this counts the rows the stream took.
    bool streamed = false;
    std::uint64_t streamedRows = 0;
};

// Takes the rows of a long result while the statement reads them, so an
// answer is never held whole: a client's connection writes them out as they
// come, and the statement waits while the client does not take them. A
// result is held until it grows past a few hundred kilobytes; then begin()
// gets its columns, typed from the rows read so far, with those rows, and
// row() each further row, its values made to fit the column types already
// given. A record from either stops the statement, which then fails with it.
class ResultStream {
public:
    virtual ~ResultStream() = default;
    virtual std::optional<Diagnostic> begin(const ResultSet& firstRows) = 0;
    virtual std::optional<Diagnostic> row(const std::vector<Cell>& row) = 0;
};

// A value passed beside a statement or a procedure call rather than inside
// its text (a remote procedure call's parameter). `name` is without the at
// sign; for a procedure call it names the procedure's parameter, "" passes
// the value by position.
struct Parameter {
    std::string name;
    Cell value;
};

struct Answer {
    bool failed = false;                  // the statement failed (SQL_ERROR)
    std::vector<Diagnostic> diagnostics;  // in the order they were raised
    std::vector<ResultSet> results;       // zero or more, in order
    std::int64_t rowCount = -1;           // rows changed by an update; -1 when none
};

// Who is connected. The station's login (every ODBC connection) has the
// rights a laboratory server gives it: EXECUTE on the procedures, SELECT on
// the laboratory's tables, views and table functions, UPDATE of the weights
// the weight record writes, one statement per batch. An administrator (the
// command-line tool, a test arranging its data) may change any laboratory
// object. Neither reaches labsim's own tables.
enum class Access { Station, Administrator };

// One open labsim file, used by one ODBC connection at a time.
class Database {
public:
    // Opens an existing file. Returns nullptr and sets *error when the file
    // is missing or is not a labsim database. Opening never waits for
    // another connection's statement.
    static std::unique_ptr<Database> open(const std::string& path, Access access, std::string* error);

    // Opens a file for a station's connection (Access::Station) once the
    // login is the one the file keeps: the login's name in any case, its
    // password exactly. Another login answers nullptr with the server's
    // record in *refusal (SQLSTATE 28000, native 18456); a file that cannot
    // be opened answers nullptr with *error set.
    static std::unique_ptr<Database> openAsStation(const std::string& path, const std::string& login,
                                                   const std::string& password, std::string* error,
                                                   std::optional<Diagnostic>* refusal);
    virtual ~Database() = default;

    // Runs one statement text as the station sends it and records it in the
    // journal under this connection's number. Never throws. Nothing of it
    // runs before its rights are checked; a text over 1 MB is refused
    // unread, and reading a text stops at the statement's time-out.
    Answer execute(std::string_view statement) { return execute(statement, {}, nullptr); }

    // The same with values: each @name of the text that is one of
    // `parameters` (any case) stands for its value, which reaches SQLite
    // bound, never as text. Results of a plain statement that only reads go
    // through `stream` when one is given and they grow long.
    virtual Answer execute(std::string_view statement, const std::vector<Parameter>& parameters,
                           ResultStream* stream) = 0;

    // Calls a procedure by its name ("labrack.dbo.get_rack_priority") with
    // the given arguments, as "EXEC name @a = value, ..." would, with the
    // same checks. The journal keeps the call with the arguments' names only.
    virtual Answer callProcedure(std::string_view name, const std::vector<Parameter>& arguments) = 0;

    // The journal number of this connection.
    virtual std::int64_t connectionId() const = 0;

    // Limits how long one statement may run, waiting for another writer
    // included; 0 (the start value) means no limit of its own (a writer then
    // waits for another writer at most 30 s). A statement that overruns, or
    // one stopped by interrupt(), fails with HYT00 "Query timeout expired"
    // and changes nothing.
    virtual void setStatementTimeoutMs(std::int64_t ms) = 0;

    // Stops the statement running now; safe to call from another thread.
    virtual void interrupt() = 0;
};

// The login a station connects with. A labsim file keeps one: its name and
// a salted hash of its password.
struct StationLogin {
    std::string name;
    std::string password;
};

// The login a new file keeps until setStationLogin changes it; the demo's
// station.ini names it.
StationLogin defaultStationLogin();

// Makes `login` the one login the file accepts from a station.
bool setStationLogin(const std::string& path, const StationLogin& login, std::string* error);

// Creates a new, empty labsim file with every table, view and procedure,
// keeping defaultStationLogin(). Fails (false, *error set) when the file
// exists already.
bool createDatabase(const std::string& path, std::string* error);

// Fills a labsim file with the deterministic demo data.
bool seedDemo(const std::string& path, std::string* error);

// The most copies seedDemo makes: work orders keep their 8 digits.
constexpr int kMaxSeedCopies = 400;

// Fills a labsim file with the demo data `copies` times over (1 to
// kMaxSeedCopies): a laboratory of that many times the demo's racks, samples,
// tests and results, each copy numbered as the seed numbers its own.
bool seedDemo(const std::string& path, int copies, std::string* error);

struct JournalEntry {
    std::int64_t id = 0;
    std::string at;            // "YYYY-MM-DD HH:MM:SS.fff", local time
    std::int64_t connection = 0;
    std::string statement;     // passwords masked
};

// The statements the file has received, oldest first. The journal is kept
// in a file of its own beside the database (journalPath), so writing it
// never waits for a statement on the database.
std::vector<JournalEntry> readJournal(const std::string& path, std::string* error = nullptr);
std::string journalPath(const std::string& path);

// The journal keeps the newest statements only, 10000 unless set here
// (at least 1); the oldest go as new ones come. A statement is kept up to
// 4 KiB, the rest replaced by a marker that says how much was left out.
bool setJournalKeep(const std::string& path, std::int64_t statements, std::string* error);

// The texts a labsim file is built from. createDatabase uses the ones
// compiled in; tests build small databases from texts of their own.
struct Sources {
    std::string schema;  // CREATE TABLE / VIEW / INDEX / TRIGGER statements
    std::string seed;    // demo data
    // (file name, text): "lab.validate_password.sql" or with a leading
    // "procedures/"; the text starts with its "-- param @name [= default]"
    // lines.
    std::vector<std::pair<std::string, std::string>> procedures;
};

// The schema, demo data and procedures compiled into this library.
Sources embeddedSources();

// createDatabase from the given texts; runs the seed too when withSeed.
// A procedure file with a malformed name or declaration fails the whole
// creation (nothing is left behind).
bool createDatabaseFrom(const std::string& path, const Sources& sources, bool withSeed, std::string* error);

// Runs SQL statements on an existing labsim file in one transaction, with
// the registered functions available.
bool runScriptOn(const std::string& path, const std::string& text, std::string* error);

} // namespace labsim
