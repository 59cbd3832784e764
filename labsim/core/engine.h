#pragma once

// The substitute laboratory database: answers the station's statements from
// one SQLite file that holds the four laboratory databases (lab, labrack,
// sop, pelmo). No Qt here: the ODBC driver that wraps this is loaded into
// other programs. The values it takes and answers with are in
// engine_types.h.

#include "core/engine_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace labsim {

struct Answer {
    bool failed = false;                  // the statement failed (SQL_ERROR)
    std::vector<Diagnostic> diagnostics;  // in the order they were raised
    std::vector<ResultSet> results;       // zero or more, in order
    std::int64_t rowCount = -1;           // rows changed by an update; -1 when none
};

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
