#include "core/engine.h"
#include "core/temp_files.h"

#include "core/embedded.h"
#include "core/engine_sql.h"
#include "core/outstanding_work.h"
#include "core/rights.h"
#include "core/sqlite_statement.h"
#include "core/statement.h"
#include "core/statement_cache.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace labsim {

using namespace detail;

namespace {

constexpr int kBusyTimeoutMs = 30000;
// Version 2 keeps the journal and the connection counter in a file of their
// own, so a connect and a journal entry never wait for a statement. Version
// 3 keeps the station's login and types the weight columns.
constexpr int kFormat = 3;

// Tables of our own beside the laboratory's objects. Clients never reach
// them (see Rights).
constexpr const char* kBootstrap = R"sql(
pragma journal_mode = wal;
create table labsim_meta (key text primary key, value);
insert into labsim_meta (key, value) values ('format', 3);
create table labsim_procedure (
    db text not null,
    name text not null collate nocase,
    text text not null,
    primary key (db, name));
)sql";

// The journal keeps the newest `journal_keep` statements (see
// setJournalKeep): each entry drops the ones that fall out of that window.
constexpr const char* kJournalBootstrap = R"sql(
pragma journal_mode = wal;
create table if not exists labsim_meta (key text primary key, value);
insert or ignore into labsim_meta (key, value) values ('next_connection', 1);
insert or ignore into labsim_meta (key, value) values ('journal_keep', 10000);
create table if not exists labsim_journal (
    id integer primary key autoincrement,
    at text not null,
    connection integer not null,
    statement text not null);
create trigger if not exists labsim_journal_window after insert on labsim_journal begin
    delete from labsim_journal
    where id <= new.id - (select value from labsim_meta where key = 'journal_keep');
end;
)sql";

// The journal keeps a statement up to this many bytes, then a marker.
constexpr std::size_t kJournalStatementBytes = 4096;

std::string journalText(std::string text)
{
    if (text.size() <= kJournalStatementBytes)
        return text;
    std::size_t cut = kJournalStatementBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    const std::size_t dropped = text.size() - cut;
    text.resize(cut);
    return text + "...[" + std::to_string(dropped) + " more bytes not kept]";
}

struct Sqlite {
    sqlite3* db = nullptr;
    Sqlite() = default;
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    ~Sqlite() { sqlite3_close_v2(db); }
};

bool fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// A round trip opens and closes the files each time, so closing must cost
// nothing: the write-ahead log stays (no checkpoint, no delete on the last
// close) until it grows past kLogLimitBytes (see trimLog). A committed
// statement is in the log when the call returns, so it survives the program
// being killed; synchronous = normal does not flush the log at each commit,
// so a power cut may lose the last statements, never the file's consistency.
void tuneHandle(sqlite3* db)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    std::string ignored;
    execPlain(db, "pragma synchronous = normal", &ignored);
    // The driver runs inside the station's process: a kept connection's page
    // cache counts in the station's memory and, at SQLite's default of 2 MB,
    // fills for thousands of statements as the files grow. The laboratory's
    // tables are small; a small cache serves them as well.
    execPlain(db, "pragma cache_size = -128", &ignored);
    // A row INSERT OR REPLACE removes goes through its table's delete
    // triggers, so the counts they keep (outstanding_work.sql) lose it too.
    execPlain(db, "pragma recursive_triggers = on", &ignored);
}

// The first connection to open a file reads the whole write-ahead log to
// find its place in it, and a log that was copied back but not emptied is
// copied back again at the next commit. So a log past this size is emptied
// when a connection closes: two flushes once in many round trips.
constexpr std::uintmax_t kLogLimitBytes = 256 * 1024;

void trimLog(sqlite3* db, const std::string& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path + "-wal", ec);
    if (ec || size <= kLogLimitBytes)
        return;
    // Best effort: another connection busy with the file keeps it for later.
    sqlite3_busy_timeout(db, 0);
    std::string ignored;
    execPlain(db, "pragma wal_checkpoint(truncate)", &ignored);
}

// The query planner's statistics (sqlite_stat1), written once a file is
// created or filled: without them the planner guesses every table's size,
// and a guess that starts a join from the wrong table costs a scan of it for
// every row of the other. pragma optimize, run as a connection closes, writes
// them again for the tables that grew much since.
bool writeStatistics(sqlite3* db, std::string* error)
{
    if (!execPlain(db, "analyze", error))
        return false;
    std::string ignored;
    execPlain(db, "pragma wal_checkpoint(truncate)", &ignored);
    return true;
}

bool openFile(const std::string& path, Sqlite& handle, std::string* error, bool readOnly)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return fail(error, "no labsim database at " + path);
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.c_str(), &handle.db, flags, temporaryFilesVfs()) != SQLITE_OK)
        return fail(error, "cannot open " + path + ": " + sqlite3_errmsg(handle.db));
    tuneHandle(handle.db);
    return true;
}

// Opens the journal beside a database, making it when it is missing (a
// database copied without it starts a journal of its own).
bool openJournal(const std::string& path, Sqlite& handle, std::string* error)
{
    const std::string file = journalPath(path);
    if (sqlite3_open_v2(file.c_str(), &handle.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(error, "cannot open " + file + ": " + sqlite3_errmsg(handle.db));
    tuneHandle(handle.db);
    SqliteStatement probe;
    const bool ready = prepareStatement(handle.db, "select 1 from labsim_journal limit 0", &probe) == SQLITE_OK;
    if (!ready && !execPlain(handle.db, kJournalBootstrap, error))
        return false;
    return true;
}

// Opens an existing labsim file; false and *error otherwise. Only reads:
// it never waits for a writer.
bool openExisting(const std::string& path, Sqlite& handle, std::string* error, bool readOnly = false)
{
    if (!openFile(path, handle, error, readOnly))
        return false;
    bool ok = false;
    std::int64_t format = 0;
    {
        SqliteStatement stmt;
        ok = prepareStatement(handle.db, "select value from labsim_meta where key = 'format'", &stmt) == SQLITE_OK
            && sqlite3_step(stmt.get()) == SQLITE_ROW;
        format = ok ? sqlite3_column_int64(stmt.get(), 0) : 0;
    }
    if (!ok)
        return fail(error, path + " is not a labsim database");
    if (format != kFormat)
        return fail(error, path + " was made by another version of labsim: create it again");
    return readOnly || keepOutstandingCounts(handle.db, error);
}

// The station's login in labsim_meta: 'login' its name, 'login_hash' the
// salted hash of its password (as the employees' passwords are kept).
bool storeLogin(sqlite3* db, const StationLogin& login, std::string* error)
{
    if (login.name.empty())
        return fail(error, "the station's login needs a name");
    SqlContext context;
    registerFunctions(db, &context);
    SqliteStatement stmt;
    bool ok = prepareStatement(db,
                               "insert or replace into labsim_meta (key, value) "
                               "values ('login', ?1), ('login_hash', hash_password(?2))",
                               &stmt)
        == SQLITE_OK;
    if (ok) {
        sqlite3_bind_text64(stmt.get(), 1, login.name.data(), login.name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(stmt.get(), 2, login.password.data(), login.password.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
    }
    if (!ok)
        fail(error, std::string("storing the station's login: ") + sqlite3_errmsg(db));
    return ok;
}

// True when the login is the one kept (registered functions needed).
bool loginMatches(sqlite3* db, const std::string& name, const std::string& password)
{
    SqliteStatement stmt;
    bool ok = prepareStatement(db,
                               "select (select value from labsim_meta where key = 'login') = ?1 collate nocase "
                               "and password_matches((select value from labsim_meta where key = 'login_hash'), ?2)",
                               &stmt)
        == SQLITE_OK;
    if (ok) {
        sqlite3_bind_text64(stmt.get(), 1, name.data(), name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(stmt.get(), 2, password.data(), password.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        ok = sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_int(stmt.get(), 0) == 1;
    }
    return ok;
}

// "lab.Get_Thing.sql" or "procedures/lab.Get_Thing.sql" -> ("lab", "Get_Thing").
bool splitProcedureFileName(std::string name, std::string* db, std::string* proc)
{
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".sql")
        name = name.substr(0, name.size() - 4);
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size())
        return false;
    *db = toLower(name.substr(0, dot));
    *proc = name.substr(dot + 1);
    return isKnownDatabase(*db) && proc->find('.') == std::string::npos;
}

bool runScript(sqlite3* db, const std::string& text, const std::string& what, std::string* error)
{
    SqlContext context;
    registerFunctions(db, &context);
    if (!execPlain(db, "begin immediate", error))
        return false;
    const RunResult run = runSql(db, text, &context);
    if (!run.ok) {
        std::string ignored;
        execPlain(db, "rollback", &ignored);
        return fail(error, what + ": " + run.error->message);
    }
    if (!execPlain(db, "commit", error))
        return false;
    // Creating or filling a file leaves it whole, so a copy of the file
    // alone holds what the script wrote.
    std::string ignored;
    execPlain(db, "pragma wal_checkpoint(truncate)", &ignored);
    return true;
}

void removeFiles(const std::string& path)
{
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(path + suffix, ec);
        std::filesystem::remove(journalPath(path) + suffix, ec);
    }
}

Diagnostic serverError(std::int32_t native, std::string message)
{
    return Diagnostic{"42000", native, std::move(message)};
}

// Text passed to a varchar(n) parameter keeps its first n characters.
void cutToLength(Cell* cell, std::size_t maxLength)
{
    auto* text = maxLength > 0 && *cell ? std::get_if<std::string>(&**cell) : nullptr;
    if (!text)
        return;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text->size(); ++at) {
        // A byte that does not continue a UTF-8 sequence starts a character.
        if ((static_cast<unsigned char>((*text)[at]) & 0xC0) != 0x80 && characters++ == maxLength) {
            text->resize(at);
            return;
        }
    }
}

// The tables whose weight the station's weight record writes.
std::set<std::string> weightTables(sqlite3* db)
{
    std::set<std::string> tables{"lab__lab_tracking"};
    SqliteStatement stmt;
    if (prepareStatement(db, "select weight_table from lab__test_groups where weight_table is not null", &stmt)
        == SQLITE_OK) {
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
            if (name)
                tables.insert("lab__testgroup_" + std::string(name));
        }
    }
    return tables;
}

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(Access access) : rights_(access, {}) {}

    ~SqliteDatabase() override
    {
        journalInsert_.reset();
        cache_.reset();
        if (handle_.db) {
            // Best effort and never waiting: a busy file is analysed later.
            sqlite3_busy_timeout(handle_.db, 0);
            std::string ignored;
            execPlain(handle_.db, "pragma optimize", &ignored);
            trimLog(handle_.db, path_);
        }
        if (journal_.db)
            trimLog(journal_.db, journalPath(path_));
    }

    // With a login, the file must keep that one (else *refusal is set).
    bool init(const std::string& path, std::string* error, const StationLogin* login = nullptr,
              std::optional<Diagnostic>* refusal = nullptr)
    {
        path_ = path;
        if (!openExisting(path, handle_, error))
            return false;
        registerFunctions(handle_.db, &context_);
        if (login && !loginMatches(handle_.db, login->name, login->password)) {
            *refusal = Diagnostic{"28000", 18456, "Login failed for user '" + login->name + "'."};
            return false;
        }
        if (!openJournal(path, journal_, error))
            return false;
        std::string ignored;
        // Text literals reach SQLite in single quotes only, so a double-quoted
        // name is always a name: an unknown one is an error, never text.
        sqlite3_db_config(handle_.db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(handle_.db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        limitSizes(handle_.db);
        cache_ = std::make_unique<StatementCache>(handle_.db);
        rights_ = Rights(rights_.access(), weightTables(handle_.db));
        rights_.install(handle_.db);
        context_.rights = &rights_;
        // The connection number comes from the journal's file, so numbers
        // stay unique across every process that opens it; only journal
        // writers, which are quick, ever hold that file.
        bool ok = false;
        {
            SqliteStatement stmt;
            ok = prepareStatement(journal_.db,
                                  "update labsim_meta set value = value + 1 where key = 'next_connection' "
                                  "returning value - 1",
                                  &stmt)
                    == SQLITE_OK
                && sqlite3_step(stmt.get()) == SQLITE_ROW;
            if (ok)
                context_.connectionId = sqlite3_column_int64(stmt.get(), 0);
        }
        if (!ok)
            return fail(error, std::string("the journal of ") + path + " cannot be written: "
                                   + sqlite3_errmsg(journal_.db));
        return true;
    }

    std::int64_t connectionId() const override { return context_.connectionId; }

    void setStatementTimeoutMs(std::int64_t ms) override { timeoutMs_ = ms > 0 ? ms : 0; }

    void interrupt() override { sqlite3_interrupt(handle_.db); }

    using Database::execute;

    Answer execute(std::string_view statement, const std::vector<Parameter>& parameters,
                   ResultStream* stream) override
    {
        return guarded([&] { return executeChecked(statement, parameters, stream, nullptr); });
    }

    Answer callProcedure(std::string_view name, const std::vector<Parameter>& arguments) override
    {
        // The name alone must read as a call without arguments; anything
        // else in it names no procedure.
        const Parsed parsed = name.size() > 1024 ? Parsed{EmptyStatement{}} : parseStatement(name);
        const auto* call = std::get_if<ProcedureCall>(&parsed);
        if (!call || !call->args.empty() || name.find(';') != std::string_view::npos) {
            Answer answer;
            answer.failed = true;
            answer.diagnostics.push_back(
                serverError(2812, "Could not find stored procedure '" + std::string(name.substr(0, 1024)) + "'."));
            return answer;
        }
        ProcedureCall withArguments = *call;
        // What the journal keeps: the call with its arguments' names, no
        // values (a password may be one).
        std::string text = "exec " + std::string(name);
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            Argument arg;
            if (!arguments[i].name.empty())
                arg.name = arguments[i].name;
            arg.value = arguments[i].value;
            withArguments.args.push_back(std::move(arg));
            text += (i ? ", " : " ") + (arguments[i].name.empty() ? std::string("?") : "@" + arguments[i].name + " = ?");
        }
        return guarded([&] { return executeChecked(text, {}, nullptr, &withArguments); });
    }

private:
    template <typename Run>
    Answer guarded(Run run)
    {
        try {
            return run();
        } catch (const std::exception& e) {
            // Out of memory or the like mid-way: leave no transaction open
            // for the next statement.
            cleanup_ = true;
            std::string ignored;
            if (sqlite3_get_autocommit(handle_.db) == 0)
                execPlain(handle_.db, "rollback", &ignored);
            dropTempTables(true);
            cleanup_ = false;
            context_.messages.clear();
            Answer answer;
            answer.failed = true;
            answer.diagnostics.push_back(serverError(50001, std::string("labsim: ") + e.what()));
            return answer;
        }
    }

    static int progress(void* self)
    {
        const auto* db = static_cast<SqliteDatabase*>(self);
        return !db->cleanup_ && db->deadline_ && std::chrono::steady_clock::now() > *db->deadline_ ? 1 : 0;
    }

    // `rpcCall`, when set, is what runs; `statement` is then only the
    // journal's text of it.
    Answer executeChecked(std::string_view statement, const std::vector<Parameter>& parameters,
                          ResultStream* stream, const ProcedureCall* rpcCall)
    {
        if (timeoutMs_ > 0) {
            deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
            sqlite3_progress_handler(handle_.db, 1000, &SqliteDatabase::progress, this);
        } else {
            deadline_.reset();
            sqlite3_progress_handler(handle_.db, 0, nullptr, nullptr);
        }
        context_.timeLimited = deadline_.has_value();
        limitLockWait();
        Answer answer;
        // Nothing an earlier statement left may answer for this one.
        context_.messages.clear();
        context_.raised.reset();
        context_.failure.reset();
        const Parsed parsed = rpcCall                                   ? Parsed{*rpcCall}
            : statement.size() > kMaxStatementBytes                        ? Parsed{tooComplex()}
                                                                           : parseStatement(statement, deadline_.value_or(kNoDeadline), parameters);

        std::size_t passwordPosition = 1;
        if (const auto* call = std::get_if<ProcedureCall>(&parsed);
            call && equalsIgnoreCase(call->name, "validate_password")) {
            if (const ProcedureText* proc = findProcedure(call->database, call->name)) {
                for (std::size_t i = 0; i < proc->params.size(); ++i)
                    if (equalsIgnoreCase(proc->params[i].name, "UserPassword"))
                        passwordPosition = i;
            }
        }
        std::string journalError;
        if (!journal(maskPasswords(statement, passwordPosition), &journalError)) {
            answer.failed = true;
            answer.diagnostics.push_back(serverError(50001, "labsim: journal: " + journalError));
            return answer;
        }

        if (const auto* d = std::get_if<Diagnostic>(&parsed)) {
            answer.failed = true;
            answer.diagnostics.push_back(*d);
        } else if (const auto* call = std::get_if<ProcedureCall>(&parsed)) {
            std::vector<ResultSet> results;
            answer.failed = !runProcedure(*call, &answer, &results);
            if (!answer.failed && !results.empty())
                answer.results.push_back(std::move(results.back()));
        } else if (const auto* plain = std::get_if<PlainStatement>(&parsed)) {
            answer.failed = !runPlain(*plain, &answer, stream);
        }
        return answer;
    }

    bool journal(const std::string& text, std::string* error)
    {
        if (!journalInsert_
            && prepareStatement(journal_.db, "insert into labsim_journal (at, connection, statement) values (?, ?, ?)",
                                &journalInsert_)
                != SQLITE_OK) {
            *error = sqlite3_errmsg(journal_.db);
            return false;
        }
        sqlite3_stmt* stmt = journalInsert_.get();
        const std::string at = nowText();
        const std::string kept = journalText(text);
        sqlite3_bind_text(stmt, 1, at.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, context_.connectionId);
        sqlite3_bind_text64(stmt, 3, kept.data(), kept.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
        if (!ok)
            *error = sqlite3_errmsg(journal_.db);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return ok;
    }

    // A writer waits for another writer no longer than the statement may
    // run (or the 30 s of a statement without a time-out).
    void limitLockWait()
    {
        int ms = kBusyTimeoutMs;
        if (deadline_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  *deadline_ - std::chrono::steady_clock::now())
                                  .count();
            ms = static_cast<int>(std::clamp<long long>(left, 1, kBusyTimeoutMs));
        }
        sqlite3_busy_timeout(handle_.db, ms);
    }

    const ProcedureText* findProcedure(const std::string& db, const std::string& name)
    {
        if (db.empty())
            return nullptr;
        const std::string key = db + "." + toLower(name);
        if (auto it = procedures_.find(key); it != procedures_.end())
            return &it->second;
        std::optional<std::string> text;
        {
            SqliteStatement stmt;
            if (prepareStatement(handle_.db, "select text from labsim_procedure where db = ? and name = ?", &stmt)
                == SQLITE_OK) {
                sqlite3_bind_text(stmt.get(), 1, db.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(stmt.get()) == SQLITE_ROW) {
                    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
                    text = std::string(data ? data : "",
                                       static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
                }
            }
        }
        if (!text)
            return nullptr;
        std::string ignored;
        auto proc = parseProcedureText(*text, &ignored);  // checked when the file was created
        if (!proc)
            return nullptr;
        return &procedures_.emplace(key, std::move(*proc)).first->second;
    }

    // Runs a procedure in one transaction; false with the error appended to
    // answer->diagnostics when it fails. Messages it raised come first.
    // A table function (asTableFunction) runs the same way; what it may have
    // changed is rolled back.
    bool runProcedure(const ProcedureCall& call, Answer* answer, std::vector<ResultSet>* results,
                      bool asTableFunction = false)
    {
        const ProcedureText* proc = findProcedure(call.database, call.name);
        if (!proc) {
            answer->diagnostics.push_back(
                serverError(2812, "Could not find stored procedure '" + call.writtenName + "'."));
            return false;
        }
        if (proc->tableFunction && !asTableFunction) {
            answer->diagnostics.push_back(serverError(2809, "The request for procedure '" + call.name
                                                                + "' failed because '" + call.name
                                                                + "' is a table valued function object."));
            return false;
        }
        std::vector<std::optional<Cell>> values(proc->params.size());
        std::size_t position = 0;
        for (const Argument& arg : call.args) {
            std::size_t index = 0;
            if (arg.name) {
                while (index < proc->params.size() && !equalsIgnoreCase(proc->params[index].name, *arg.name))
                    ++index;
                if (index == proc->params.size()) {
                    answer->diagnostics.push_back(serverError(
                        8145, "@" + *arg.name + " is not a parameter for procedure " + call.name + "."));
                    return false;
                }
                if (values[index]) {
                    answer->diagnostics.push_back(
                        serverError(8143, "Parameter '@" + *arg.name + "' was supplied multiple times."));
                    return false;
                }
            } else {
                index = position++;
                if (index >= proc->params.size()) {
                    answer->diagnostics.push_back(serverError(
                        8144, "Procedure or function " + call.name + " has too many arguments specified."));
                    return false;
                }
            }
            values[index] = arg.value;
        }
        for (std::size_t i = 0; i < proc->params.size(); ++i) {
            if (values[i])
                continue;
            if (!proc->params[i].hasDefault) {
                answer->diagnostics.push_back(serverError(
                    201, "Procedure or function '" + call.name + "' expects parameter '@" + proc->params[i].name
                             + "', which was not supplied."));
                return false;
            }
            values[i] = proc->params[i].defaultValue;
        }
        for (std::size_t i = 0; i < proc->params.size(); ++i)
            cutToLength(&*values[i], proc->params[i].maxLength);

        // A procedure that only reads does not wait for a writer. One that
        // writes and finds the database changed under it, or held by
        // another writer, runs again from the start holding the write lock.
        const char* end = asTableFunction ? "rollback" : "commit";
        RunResult run = runProcedureOnce(*proc, values, "begin", end);
        if (run.busy) {
            tidyTempTables(false);
            limitLockWait();
            run = runProcedureOnce(*proc, values, "begin immediate", end);
        }
        for (Diagnostic& message : context_.messages)
            answer->diagnostics.push_back(std::move(message));
        context_.messages.clear();
        if (!run.ok)
            answer->diagnostics.push_back(*run.error);
        tidyTempTables(false);
        if (run.ok)
            *results = std::move(run.results);
        return run.ok;
    }

    // One attempt at a procedure's body in one transaction; the messages it
    // raised stay in context_.messages.
    RunResult runProcedureOnce(const ProcedureText& proc, const std::vector<std::optional<Cell>>& values,
                               const char* begin, const char* end)
    {
        context_.messages.clear();
        RunResult run;
        std::string error;
        if (!control(begin, &error)) {
            run.ok = false;
            run.busy = (sqlite3_errcode(handle_.db) & 0xff) == SQLITE_BUSY;
            run.error = sqliteDiagnostic(handle_.db, &context_);
            return run;
        }
        const Binder binder = [&](sqlite3_stmt* stmt, Diagnostic* bindError) {
            const int count = sqlite3_bind_parameter_count(stmt);
            for (int p = 1; p <= count; ++p) {
                const char* raw = sqlite3_bind_parameter_name(stmt, p);
                const std::string name = raw && raw[0] ? std::string(raw + 1) : std::string();
                std::size_t index = 0;
                while (index < proc.params.size() && !equalsIgnoreCase(proc.params[index].name, name))
                    ++index;
                if (name.empty() || index == proc.params.size()) {
                    *bindError = serverError(137, "Must declare the scalar variable \""
                                                      + std::string(raw ? raw : "?") + "\".");
                    return false;
                }
                bindCell(stmt, p, *values[index]);
            }
            return true;
        };
        run = runSql(handle_.db, proc.body, &context_, binder, cache_.get());
        struct Cleanup {
            bool& flag;
            explicit Cleanup(bool& f) : flag(f) { flag = true; }
            ~Cleanup() { flag = false; }
        } cleanup(cleanup_);
        if (run.ok && !control(end, &error)) {
            run.ok = false;
            run.busy = (sqlite3_errcode(handle_.db) & 0xff) == SQLITE_BUSY;
            run.error = serverError(50001, "labsim: " + error);
        }
        if (!run.ok && sqlite3_get_autocommit(handle_.db) == 0) {
            std::string ignored;
            control("rollback", &ignored);
        }
        return run;
    }

    // begin, commit or rollback of a procedure's transaction, parsed once.
    bool control(const char* sql, std::string* error)
    {
        sqlite3_stmt* stmt = cache_->kept(sql);
        if (!stmt)
            return execPlain(handle_.db, sql, error);
        const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
        if (!ok)
            *error = sqlite3_errmsg(handle_.db);
        sqlite3_reset(stmt);  // keeps the error code for sqliteDiagnostic
        return ok;
    }

    // Every statement of a client's batch is checked before any of them
    // runs, so a refused one changes nothing. Answers the refusal, if any.
    // A batch of one statement that passes leaves it prepared in *only, so
    // it is not parsed a second time to run. The station may send one
    // statement: its batch is refused at the second, unread past it.
    std::optional<Diagnostic> checkBatch(const std::string& sql, const std::set<std::string>& ownNames,
                                         Prepared* only)
    {
        const char* at = sql.data();
        const char* end = sql.data() + sql.size();
        int statements = 0;
        std::optional<Diagnostic> refusal;
        const bool station = rights_.access() == Access::Station;
        rights_.begin(ownNames);
        while (at < end && !refusal && !(station && statements > 1)) {
            SqliteStatement stmt;
            const char* tail = nullptr;
            const int rc = prepareInPlace(handle_.db, at, end, &stmt, &tail);
            const bool prepared = static_cast<bool>(stmt);
            if (rc != SQLITE_OK) {
                refusal = sqliteDiagnostic(handle_.db, &context_);
            } else if (prepared && ++statements == 1) {
                *only = Prepared{std::move(stmt), tail};
            }
            if (!tail || tail <= at || (!prepared && *tail == '\0'))
                break;
            at = tail;
        }
        rights_.end();
        if (!refusal && statements > 1 && station)
            refusal = Diagnostic{"42000", 262, "BATCH OF SEVERAL STATEMENTS permission denied in database 'lab'."};
        if (refusal || statements != 1)
            *only = Prepared{};
        return refusal;
    }

    // Nothing of a plain statement runs before its rights are checked. A
    // table function's rows go to a temp table that the rewritten statement
    // reads: it is made empty first, with the columns of the function's
    // select, the statement is checked against it, and only then do the
    // functions run and fill it.
    bool runPlain(const PlainStatement& plain, Answer* answer, ResultStream* stream)
    {
        std::set<std::string> ownNames(plain.limitedRecursion.begin(), plain.limitedRecursion.end());
        bool ok = true;
        for (const TableFunctionUse& use : plain.tableFunctions) {
            const ProcedureText* proc = findProcedure(use.database, use.name);
            if (!proc) {
                answer->diagnostics.push_back(
                    Diagnostic{"42S02", 208, "Invalid object name '" + use.writtenName + "'."});
                ok = false;
            } else if (!proc->tableFunction) {
                answer->diagnostics.push_back(serverError(
                    215, "Parameters supplied for object '" + use.writtenName
                             + "' which is not a function. If the parameters are intended as a table hint, a WITH "
                               "keyword is required."));
                ok = false;
            } else {
                ok = makePlaceholder(use.placeholder, *proc, answer);
            }
            if (!ok)
                break;
            ownNames.insert(use.placeholder);
        }
        Prepared only;
        if (ok) {
            if (auto refusal = checkBatch(plain.sql, ownNames, &only)) {
                // SQLite's words for a statement that stops short.
                if (refusal->message == "incomplete input") {
                    const Tokens tokens = tokenize(plain.sql);
                    *refusal = syntaxError(tokens.tokens.empty() ? std::string() : tokens.tokens.back().text);
                }
                answer->diagnostics.push_back(std::move(*refusal));
                ok = false;
            }
        }
        for (std::size_t i = 0; ok && i < plain.tableFunctions.size(); ++i)
            ok = runTableFunction(plain.tableFunctions[i], answer);
        if (ok) {
            rights_.begin(ownNames);
            Binder binder;
            if (!plain.bound.empty()) {
                binder = [&plain](sqlite3_stmt* stmt, Diagnostic*) {
                    for (std::size_t i = 0; i < plain.bound.size(); ++i)
                        bindCell(stmt, static_cast<int>(i) + 1, plain.bound[i]);
                    return true;
                };
            }
            RunResult run = runSql(handle_.db, plain.sql, &context_, binder, nullptr, std::move(only), stream);
            rights_.end();
            for (Diagnostic& message : context_.messages)
                answer->diagnostics.push_back(std::move(message));
            context_.messages.clear();
            if (run.ok) {
                answer->results = std::move(run.results);
                answer->rowCount = run.rowCount;
            } else {
                answer->diagnostics.push_back(*run.error);
                ok = false;
            }
        } else {
            only = Prepared{};  // it reads the placeholders about to go
        }
        cleanup_ = true;
        dropTempTables(true);
        cleanup_ = false;
        return ok;
    }

    // The empty temp table for a table function's rows: the columns its
    // select names, with the types it declares.
    bool makePlaceholder(const std::string& table, const ProcedureText& function, Answer* answer)
    {
        std::string create = "create temp table " + quoteIdentifier(table) + " (";
        {
            SqliteStatement select;
            if (prepareInPlace(handle_.db, function.body.data(), function.body.data() + function.body.size(),
                               &select, nullptr)
                    != SQLITE_OK
                || !select) {
                answer->diagnostics.push_back(sqliteDiagnostic(handle_.db, nullptr));
                return false;
            }
            const int columns = sqlite3_column_count(select.get());
            if (columns == 0)
                create += "labsim_empty integer";
            std::map<std::string, int> seen;
            for (int c = 0; c < columns; ++c) {
                const char* raw = sqlite3_column_name(select.get(), c);
                std::string name = raw ? raw : "";
                if (int n = seen[toLower(name)]++; n > 0)
                    name += "_" + std::to_string(n);
                const char* type = sqlite3_column_decltype(select.get(), c);
                create += (c ? ", " : "") + quoteIdentifier(name) + (type ? " " + quoteIdentifier(type) : "");
            }
            create += ")";
        }
        std::string error;
        if (!execPlain(handle_.db, create.c_str(), &error)) {
            answer->diagnostics.push_back(serverError(50001, "labsim: " + error));
            return false;
        }
        return true;
    }

    // Runs a table function and stores its rows in its placeholder.
    bool runTableFunction(const TableFunctionUse& use, Answer* answer)
    {
        ProcedureCall call;
        call.writtenName = use.writtenName;
        call.database = use.database;
        call.name = use.name;
        for (const Cell& value : use.args)
            call.args.push_back(Argument{std::nullopt, value, 0, 0});
        std::vector<ResultSet> results;
        if (!runProcedure(call, answer, &results, true))
            return false;
        if (results.empty() || results.back().columns.empty())
            return true;
        const ResultSet& rows = results.back();
        std::string insert = "insert into temp." + quoteIdentifier(use.placeholder) + " values (";
        for (std::size_t c = 0; c < rows.columns.size(); ++c)
            insert += c ? ", ?" : "?";
        insert += ")";
        SqliteStatement stmt;
        if (prepareStatement(handle_.db, insert.c_str(), &stmt) != SQLITE_OK) {
            answer->diagnostics.push_back(sqliteDiagnostic(handle_.db, nullptr));
            return false;
        }
        for (const auto& row : rows.rows) {
            for (std::size_t c = 0; c < row.size(); ++c)
                bindCell(stmt.get(), static_cast<int>(c) + 1, row[c]);
            sqlite3_step(stmt.get());
            sqlite3_reset(stmt.get());
        }
        return true;
    }

    // Drops temp tables past any deadline: tidying is never cut short.
    void tidyTempTables(bool withTableFunctions)
    {
        const bool was = cleanup_;
        cleanup_ = true;
        dropTempTables(withTableFunctions);
        cleanup_ = was;
    }

    // Temp tables live for one statement, as a procedure's #tables do. The
    // rows of table functions stay until the select that reads them is done.
    void dropTempTables(bool withTableFunctions)
    {
        std::vector<std::pair<std::string, std::string>> objects;
        if (sqlite3_stmt* stmt = cache_ ? cache_->kept("select type, name from sqlite_temp_master "
                                                       "where type in ('table', 'view') and name not like 'sqlite_%'")
                                        : nullptr) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                     reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
            sqlite3_reset(stmt);
        }
        for (const auto& [type, name] : objects) {
            if (!withTableFunctions && name.rfind("labsim_tf_", 0) == 0)
                continue;
            // A station's connection keeps the procedures' work tables, empty
            // (see StatementCache); an administrator may make tables of any
            // name, so there they go as before.
            if (rights_.access() == Access::Station && type == "table" && cache_
                && cache_->isWorkTable(toLower(name)) && cache_->empty(name))
                continue;
            const std::string drop = "drop " + type + " if exists temp." + quoteIdentifier(name);
            std::string ignored;
            execPlain(handle_.db, drop.c_str(), &ignored);
        }
    }

    std::string path_;
    Sqlite handle_;
    Sqlite journal_;
    // Closed before the files: it holds statements of handle_.
    std::unique_ptr<StatementCache> cache_;
    SqliteStatement journalInsert_;  // of journal_, kept for every statement
    Rights rights_;
    SqlContext context_;
    std::int64_t timeoutMs_ = 0;
    bool cleanup_ = false;  // commit, rollback and tidying run past the deadline
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::map<std::string, ProcedureText> procedures_;
};

} // namespace

std::unique_ptr<Database> Database::open(const std::string& path, Access access, std::string* error)
{
    std::string ignored;
    auto db = std::make_unique<SqliteDatabase>(access);
    if (!db->init(path, error ? error : &ignored))
        return nullptr;
    return db;
}

std::unique_ptr<Database> Database::openAsStation(const std::string& path, const std::string& login,
                                                  const std::string& password, std::string* error,
                                                  std::optional<Diagnostic>* refusal)
{
    std::string ignored;
    std::optional<Diagnostic> refused;
    auto db = std::make_unique<SqliteDatabase>(Access::Station);
    const StationLogin given{login, password};
    if (!db->init(path, error ? error : &ignored, &given, &refused)) {
        if (refusal)
            *refusal = refused;
        return nullptr;
    }
    return db;
}

StationLogin defaultStationLogin()
{
    return StationLogin{"station", "station"};
}

bool setStationLogin(const std::string& path, const StationLogin& login, std::string* error)
{
    Sqlite handle;
    if (!openExisting(path, handle, error) || !storeLogin(handle.db, login, error))
        return false;
    // As after creating: a copy of the file alone holds the login.
    std::string ignored;
    execPlain(handle.db, "pragma wal_checkpoint(truncate)", &ignored);
    return true;
}

Sources embeddedSources()
{
    Sources sources;
    for (const embedded::File* f = embedded::all(); f->name; ++f) {
        const std::string name = f->name;
        const std::string text(f->text, f->size);
        if (name == "schema.sql")
            sources.schema = text;
        else if (name == "seed.sql")
            sources.seed = text;
        else if (name != "seed_copies.sql" && name != "outstanding_work.sql")
            sources.procedures.emplace_back(name, text);
    }
    sources.schema += "\n" + outstandingWorkScript();
    return sources;
}

bool createDatabaseFrom(const std::string& path, const Sources& sources, bool withSeed, std::string* error)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return fail(error, path + " exists already");
    // Check every procedure before anything is written.
    struct Entry {
        std::string db, name, text;
    };
    std::vector<Entry> entries;
    for (const auto& [file, text] : sources.procedures) {
        Entry entry;
        if (!splitProcedureFileName(file, &entry.db, &entry.name))
            return fail(error, "procedure file name is not <db>.<Name>.sql: " + file);
        std::string problem;
        if (!parseProcedureText(text, &problem))
            return fail(error, file + ": " + problem);
        entry.text = text;
        entries.push_back(std::move(entry));
    }
    // A journal left from an earlier file of that name belongs to no one.
    removeFiles(path);
    bool ok = false;
    {
        Sqlite handle;
        Sqlite journal;
        if (sqlite3_open_v2(path.c_str(), &handle.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            fail(error, "cannot create " + path + ": " + sqlite3_errmsg(handle.db));
        } else if (openJournal(path, journal, error)) {
            tuneHandle(handle.db);
            ok = execPlain(handle.db, kBootstrap, error) && storeLogin(handle.db, defaultStationLogin(), error)
                && runScript(handle.db, sources.schema, "schema", error);
            if (ok) {
                SqliteStatement stmt;
                ok = prepareStatement(handle.db, "insert into labsim_procedure (db, name, text) values (?, ?, ?)",
                                      &stmt)
                    == SQLITE_OK;
                for (const Entry& entry : entries) {
                    if (!ok)
                        break;
                    sqlite3_bind_text(stmt.get(), 1, entry.db.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(stmt.get(), 2, entry.name.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text64(stmt.get(), 3, entry.text.data(), entry.text.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8);
                    ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
                    sqlite3_reset(stmt.get());
                }
                if (!ok)
                    fail(error, std::string("storing procedures: ") + sqlite3_errmsg(handle.db));
            }
            if (ok && withSeed && !sources.seed.empty())
                ok = runScript(handle.db, sources.seed, "seed", error);
            if (ok)
                ok = writeStatistics(handle.db, error);
        }
    }
    if (!ok)
        removeFiles(path);
    return ok;
}

bool createDatabase(const std::string& path, std::string* error)
{
    return createDatabaseFrom(path, embeddedSources(), false, error);
}

bool runScriptOn(const std::string& path, const std::string& text, std::string* error)
{
    Sqlite handle;
    if (!openExisting(path, handle, error))
        return false;
    return runScript(handle.db, text, "script", error);
}

bool seedDemo(const std::string& path, std::string* error)
{
    return seedDemo(path, 1, error);
}

bool seedDemo(const std::string& path, int copies, std::string* error)
{
    if (copies < 1 || copies > kMaxSeedCopies)
        return fail(error, "the demo data is made 1 to " + std::to_string(kMaxSeedCopies) + " times over");
    std::string script = embeddedSources().seed;
    if (copies > 1) {
        for (const embedded::File* f = embedded::all(); f->name; ++f)
            if (std::string_view(f->name) == "seed_copies.sql")
                script += "\nCREATE TEMP TABLE seed_scale AS SELECT " + std::to_string(copies) + " AS copies;\n"
                    + std::string(f->text, f->size);
    }
    Sqlite handle;
    return openExisting(path, handle, error) && runScript(handle.db, script, "seed", error)
        && writeStatistics(handle.db, error);
}

bool setJournalKeep(const std::string& path, std::int64_t statements, std::string* error)
{
    if (statements < 1)
        return fail(error, "the journal keeps at least one statement");
    Sqlite database;
    Sqlite handle;
    if (!openExisting(path, database, error, true) || !openJournal(path, handle, error))
        return false;
    SqliteStatement stmt;
    bool ok = prepareStatement(handle.db,
                               "insert or replace into labsim_meta (key, value) values ('journal_keep', ?)", &stmt)
        == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(stmt.get(), 1, statements);
        ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
    }
    if (!ok)
        fail(error, sqlite3_errmsg(handle.db));
    return ok;
}

std::string journalPath(const std::string& path)
{
    return path + ".journal";
}

std::vector<JournalEntry> readJournal(const std::string& path, std::string* error)
{
    std::vector<JournalEntry> entries;
    Sqlite database;
    Sqlite handle;
    if (!openExisting(path, database, error, true) || !openJournal(path, handle, error))
        return entries;
    SqliteStatement stmt;
    if (prepareStatement(handle.db, "select id, at, connection, statement from labsim_journal order by id", &stmt)
        != SQLITE_OK) {
        fail(error, sqlite3_errmsg(handle.db));
        return entries;
    }
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        JournalEntry entry;
        entry.id = sqlite3_column_int64(stmt.get(), 0);
        const auto* at = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
        entry.at = at ? at : "";
        entry.connection = sqlite3_column_int64(stmt.get(), 2);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 3));
        entry.statement = std::string(text ? text : "",
                                      static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 3)));
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace labsim
