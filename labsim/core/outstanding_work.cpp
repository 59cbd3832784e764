/*
 * Brings an older laboratory file up to date once. When the view of outstanding tests exists
 * without the table of outstanding work, it runs the embedded outstanding_work.sql script and
 * replaces the stored text of each procedure this build also embeds, all inside one immediate
 * transaction. keepOutstandingCounts checks first without a lock, then again holding the write
 * lock, so connections opening together run the script only once.
 */
#include "core/outstanding_work.h"

#include "core/embedded.h"
#include "core/engine_sql.h"
#include "core/sqlite_statement.h"

#include <sqlite3.h>

#include <string_view>

namespace labsim::detail {

namespace {

constexpr std::string_view kProcedurePrefix = "procedures/";
constexpr std::string_view kSqlSuffix = ".sql";

// 0: nothing to do; 1: a laboratory without the counts; -1: the file could
// not be read.
int needsCounts(sqlite3* db)
{
    SqliteStatement stmt;
    // Stays -1 when preparing or stepping fails; otherwise it is the query's single 0 or 1.
    int answer = -1;
    if (prepareStatement(db,
                         "select exists (select 1 from sqlite_master where type = 'view' "
                         "                 and name = 'labrack__outstanding_tests') "
                         "   and not exists (select 1 from sqlite_master where type = 'table' "
                         "                     and name = 'labrack__outstanding_work')",
                         &stmt)
            == SQLITE_OK
        && sqlite3_step(stmt.get()) == SQLITE_ROW)
        answer = sqlite3_column_int(stmt.get(), 0);
    return answer;
}

// Every procedure of the file that this build also has takes this build's
// text ("procedures/labrack.get_rack_priority.sql" is labrack's
// get_rack_priority).
bool updateProcedures(sqlite3* db, std::string* error)
{
    SqliteStatement stmt;
    // Matches 'db.name' without regard to case, so 'labrack.get_rack_priority' updates the row
    // with db labrack and name get_rack_priority; a procedure with no row is left out.
    if (prepareStatement(db, "update labsim_procedure set text = ?2 where lower(db || '.' || name) = lower(?1)", &stmt)
        != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    bool ok = true;
    for (const embedded::File* f = embedded::all(); ok && f->name; ++f) {
        std::string_view name = f->name;
        // Skips embedded files outside procedures/.
        if (name.substr(0, kProcedurePrefix.size()) != kProcedurePrefix || name.size() <= kSqlSuffix.size())
            continue;
        name.remove_prefix(kProcedurePrefix.size());
        name.remove_suffix(kSqlSuffix.size());
        sqlite3_bind_text(stmt.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt.get(), 2, f->text, static_cast<int>(f->size), SQLITE_STATIC);
        ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
        // Reset so the statement runs again with the next file's bindings.
        sqlite3_reset(stmt.get());
    }
    if (!ok)
        *error = sqlite3_errmsg(db);
    return ok;
}

} // namespace

const std::string& outstandingWorkScript()
{
    // The lambda runs on the first call and later calls get the same string; it is empty when no
    // embedded file has that name.
    static const std::string text = [] {
        for (const embedded::File* f = embedded::all(); f->name; ++f)
            if (std::string_view(f->name) == "outstanding_work.sql")
                return std::string(f->text, f->size);
        return std::string();
    }();
    return text;
}

bool keepOutstandingCounts(sqlite3* db, std::string* error)
{
    // The usual open reads one row of the catalogue and goes on.
    if (needsCounts(db) == 0)
        return true;
    // Receives rollback's error, which would otherwise overwrite the error that led to it.
    std::string ignored;
    // begin immediate takes the write lock at once, so two connections cannot both find the counts
    // missing and both run the script.
    if (!execPlain(db, "begin immediate", error))
        return false;
    // Another connection may have brought the file up to date meanwhile.
    const int needed = needsCounts(db);
    bool ok = needed >= 0;
    if (!ok)
        *error = sqlite3_errmsg(db);
    if (ok && needed == 1) {
        // The script and the procedure texts change together, or the rollback below undoes both.
        ok = execPlain(db, outstandingWorkScript().c_str(), error) && updateProcedures(db, error);
        if (!ok)
            *error = "keeping the counts of outstanding work: " + *error;
    }
    if (!ok) {
        execPlain(db, "rollback", &ignored);
        return false;
    }
    // The changes stand only once the commit succeeds; its error goes to *error.
    return execPlain(db, "commit", error);
}

} // namespace labsim::detail
