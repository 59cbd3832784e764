#include "core/rights.h"

#include "core/statement.h"

#include <sqlite3.h>

#include <string_view>

namespace labsim::detail {

namespace {

// Password hashes are kept from the station's login, whatever else it may
// read (an administrator sees them).
bool isSecretColumn(std::string_view table, std::string_view column)
{
    return equalsIgnoreCase(table, "pelmo__employees")
        && equalsIgnoreCase(column, "pw_hash");
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Where a laboratory object's SQLite name ends its database part
// ("labrack__racks": 7); npos for a name of no laboratory database. The
// databases' names hold no underscore, so the first "__" is the one.
std::size_t databaseSplit(std::string_view table)
{
    const std::size_t split = table.find("__");
    if (split == std::string_view::npos || !isKnownDatabase(table.substr(0, split)))
        return std::string_view::npos;
    return split;
}

bool isLabObject(std::string_view table)
{
    return databaseSplit(table) != std::string_view::npos;
}

// "labrack__racks" -> ("labrack", "racks"); what the server names in its text.
struct ServerName {
    std::string database = "lab";
    std::string object;
};

ServerName serverName(std::string_view table)
{
    ServerName name;
    name.object = std::string(table);
    const std::size_t split = databaseSplit(table);
    if (split != std::string_view::npos) {
        name.database = toLower(table.substr(0, split));
        name.object = std::string(table.substr(split + 2));
    }
    return name;
}

std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

Diagnostic objectDenied(std::string_view permission, std::string_view table)
{
    const ServerName name = serverName(table);
    return Diagnostic{"42000", 229,
                      "The " + std::string(permission) + " permission was denied on the object '" + name.object
                          + "', database '" + name.database + "', schema 'dbo'."};
}

Diagnostic columnDenied(std::string_view permission, std::string_view table, std::string_view column)
{
    const ServerName name = serverName(table);
    return Diagnostic{"42000", 230,
                      "The " + std::string(permission) + " permission was denied on the column '"
                          + std::string(column) + "' of the object '" + name.object + "', database '"
                          + name.database + "', schema 'dbo'."};
}

Diagnostic databaseDenied(std::string_view what)
{
    return Diagnostic{"42000", 262, std::string(what) + " permission denied in database 'lab'."};
}

Diagnostic noSuchObject(std::string_view table)
{
    return Diagnostic{"42S02", 208, "Invalid object name '" + std::string(table) + "'."};
}

// Objects of labsim itself and of SQLite: to every client they do not exist.
bool isInternal(std::string_view table)
{
    return startsWith(table, "labsim_") || startsWith(table, "sqlite_");
}

const char* statementKind(int action)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
        return "CREATE INDEX";
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VTABLE:
        return "CREATE TABLE";
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
        return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
        return "CREATE VIEW";
    case SQLITE_ALTER_TABLE:
        return "ALTER TABLE";
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return "ALTER DATABASE";
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return "BEGIN TRANSACTION";
    default:
        return "ALTER ANY DATABASE";
    }
}

} // namespace

Rights::Rights(Access access, std::set<std::string> weightTables) : access_(access)
{
    for (const std::string& table : weightTables)
        weightTables_.insert(toLower(table));
}

void Rights::install(sqlite3* db)
{
    sqlite3_set_authorizer(db, &Rights::authorize, this);
}

void Rights::begin(std::set<std::string> ownNames)
{
    ownNames_ = std::move(ownNames);
    checking_ = true;
    denial_.reset();
}

void Rights::end()
{
    checking_ = false;
    ownNames_.clear();
}

int Rights::authorize(void* self, int action, const char* a1, const char* a2, const char* db, const char* inner)
{
    auto* rights = static_cast<Rights*>(self);
    if (!rights->checking_)
        return SQLITE_OK;
    return rights->check(action, a1, a2, db, inner);
}

int Rights::deny(Diagnostic record)
{
    if (!denial_)
        denial_ = std::move(record);
    return SQLITE_DENY;
}

int Rights::check(int action, const char* a1, const char* a2, const char* db, const char* inner)
{
    const bool station = access_ == Access::Station;
    const std::string table = text(a1);
    const std::string column = text(a2);
    // What a laboratory view reads, or a laboratory trigger reads and
    // writes (the counts it keeps), is the owner's business: only the
    // schema makes views and triggers.
    const bool throughView = inner != nullptr && isLabObject(inner);
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // The server has no printf: SQLite's would fill a value of any
        // width one character at a time, past every limit and time-out.
        if (equalsIgnoreCase(column, "printf") || equalsIgnoreCase(column, "format"))
            return deny(Diagnostic{"42000", 195, "'" + column + "' is not a recognized built-in function name."});
        return SQLITE_OK;
    case SQLITE_RECURSIVE:
        // SQLite names the expression being coded as the inner object.
        if (inner && ownNames_.count(inner) > 0)
            return SQLITE_OK;
        return deny(Diagnostic{"42000", 50001,
                               "labsim: the recursive common table expression '" + text(inner)
                                   + "' is not run: labsim stops recursion after "
                                   + std::to_string(kMaxRecursion)
                                   + " levels only in a union of selects whose columns have names."});
    case SQLITE_READ:
        // Rows of a common table expression or a subquery: what they read
        // is checked on its own.
        if (db == nullptr)
            return SQLITE_OK;
        // A table function's rows, stored for the select that reads them.
        if (text(db) == "temp" && ownNames_.count(table) > 0)
            return SQLITE_OK;
        if (isInternal(table))
            return deny(noSuchObject(table));
        if (throughView)
            return SQLITE_OK;
        if (station && isSecretColumn(table, column))
            return deny(columnDenied("SELECT", table, column));
        if (!station || isLabObject(table))
            return SQLITE_OK;
        return deny(noSuchObject(table));
    case SQLITE_UPDATE:
        if (isInternal(table))
            return deny(noSuchObject(table));
        if (!station || throughView)
            return SQLITE_OK;
        if (weightTables_.count(toLower(table)) == 0)
            return deny(objectDenied("UPDATE", table));
        if (!equalsIgnoreCase(column, "weight"))
            return deny(columnDenied("UPDATE", table, column));
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
        if (isInternal(table))
            return deny(noSuchObject(table));
        if (!station || throughView)
            return SQLITE_OK;
        return deny(objectDenied(action == SQLITE_INSERT ? "INSERT" : "DELETE", table));
    case SQLITE_PRAGMA:
        // A pragma reads the catalogue first; the pragma is what was asked.
        denial_.reset();
        return deny(databaseDenied("VIEW DATABASE STATE"));
    default:
        // Creating, dropping and altering objects, attaching files,
        // transactions of the client's own: the engine does those itself.
        return deny(databaseDenied(statementKind(action)));
    }
}

} // namespace labsim::detail
