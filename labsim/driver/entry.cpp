// The exported ODBC entry points. Each looks its handle up (SQL_INVALID_HANDLE
// when it is not a live handle of ours), clears the handle's records, runs
// the implementation inside a guard so no exception ever leaves the driver,
// and remembers the answer for SQL_DIAG_RETURNCODE.

#include "driver/convert.h"
#include "driver/driver.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// extern "C" keeps the names unmangled, and default visibility exports them even when the rest of
// the library is built with hidden symbols.
#define LABSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace labsim::odbc;

// LABSIM_ODBC_TRACE=1 writes each entry point's name and answer to stderr
// (never its arguments, which may carry a password).
bool tracing()
{
    // The function-local static is initialised once, on the first call, so changing the variable
    // afterwards has no effect. Any non-empty value other than "0" turns tracing on: "1" or "yes"
    // trace, while "0" or an empty value do not.
    static const bool on = [] {
        const char* value = std::getenv("LABSIM_ODBC_TRACE");
        return value && *value && std::string(value) != "0";
    }();
    return on;
}

// Returns rc unchanged, so it can wrap any return expression without changing the answer.
SQLRETURN traced(const char* name, SQLRETURN rc)
{
    if (tracing())
        std::fprintf(stderr, "[labsim odbc] %s -> %d\n", name, static_cast<int>(rc));
    return rc;
}

// The macro expands inside each exported function, so __func__ names that entry point (for example
// "SQLFetch") rather than a helper.
#define GUARDED(handle, body) traced(__func__, guarded(handle, body))

// A null pointer from toEnv, toDbc or toStmt means the handle was not live or was of the wrong
// kind, and it is refused before any record is touched. Records are cleared before the body runs,
// so after the call they describe only this call.
template <typename H, typename F>
SQLRETURN guarded(H* handle, F&& body)
{
    if (!handle)
        return SQL_INVALID_HANDLE;
    handle->clearDiagnostics();
    SQLRETURN rc = SQL_ERROR;
    try {
        // The bad_alloc handler must stay ahead of the std::exception handler: bad_alloc derives
        // from std::exception and would otherwise be reported as HY000 instead of HY001.
        rc = body(handle);
    } catch (const std::bad_alloc&) {
        handle->addDiagnostic("HY001", 0, "Memory allocation error");
        rc = SQL_ERROR;
    } catch (const std::exception& error) {
        handle->addDiagnostic("HY000", 0, std::string("General error: ") + error.what());
        rc = SQL_ERROR;
    } catch (...) {
        handle->addDiagnostic("HY000", 0, "General error");
        rc = SQL_ERROR;
    }
    // Set on every path, including after a caught exception, so the stored code always matches
    // what the caller receives.
    handle->lastReturn = rc;
    return rc;
}

// A statement freed by its own call must not be touched afterwards.
template <typename F>
SQLRETURN unguardedFree(F&& body)
{
    try {
        return body();
    } catch (...) {
        return SQL_ERROR;
    }
}

// SQL_NTS reads up to the NUL. A non-negative length copies exactly that many bytes, so "hello
// world" with length 5 gives "hello". Any other negative length, or a null pointer, gives an empty
// string. SQLSMALLINT lengths widen with their sign, so SQL_NTS is still recognised after
// widening.
std::string text(const SQLCHAR* chars, SQLINTEGER length)
{
    if (!chars)
        return {};
    const char* start = reinterpret_cast<const char*>(chars);
    if (length == SQL_NTS)
        return std::string(start);
    if (length < 0)
        return {};
    return std::string(start, static_cast<std::size_t>(length));
}

} // namespace

LABSIM_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)
{
    // There is no live handle to record on yet, so this goes through unguardedFree instead of
    // GUARDED.
    return traced(__func__, unguardedFree([&] { return allocHandle(type, input, output); }));
}

LABSIM_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    // The handle is destroyed inside the body, and guarded's write to lastReturn afterwards would
    // reach freed memory.
    return traced(__func__, unguardedFree([&] { return freeHandle(type, handle); }));
}

LABSIM_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option)
{
    Stmt* stmt = toStmt(handle);
    if (!stmt)
        return SQL_INVALID_HANDLE;
    // Only SQL_DROP destroys the statement; every other option leaves it alive, so those go
    // through the normal guard and trace.
    if (option == SQL_DROP)
        return unguardedFree([&] { return freeStmt(stmt, option); });
    return GUARDED(stmt, [&](Stmt* s) { return freeStmt(s, option); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER length)
{
    return GUARDED(toEnv(handle), [&](Env* env) { return setEnvAttr(env, attribute, value, length); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER bufferLength, SQLINTEGER* length)
{
    return GUARDED(toEnv(handle),
                   [&](Env* env) { return getEnvAttr(env, attribute, value, bufferLength, length); });
}

// The window handle and completion arguments are unnamed and never read.
LABSIM_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength,
                                                 SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                                 SQLUSMALLINT)
{
    return GUARDED(toDbc(handle), [&](Dbc* dbc) {
        // The lambda owns this copy, which is why it can be overwritten below without affecting
        // the caller's buffer.
        std::string connection = text(in, inLength);
        const SQLRETURN rc = driverConnect(dbc, connection, out, outMax, outLength);
        std::fill(connection.begin(), connection.end(), '\0'); // it held the password
        return rc;
    });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* user,
                                           SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength)
{
    return GUARDED(toDbc(handle), [&](Dbc* dbc) {
        return connect(dbc, text(dsn, dsnLength), text(user, userLength), text(password, passwordLength));
    });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle)
{
    return GUARDED(toDbc(handle), [&](Dbc* dbc) { return disconnect(dbc); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER length)
{
    return GUARDED(toDbc(handle), [&](Dbc* dbc) { return setConnectAttr(dbc, attribute, value, length); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER bufferLength, SQLINTEGER* length)
{
    return GUARDED(toDbc(handle),
                   [&](Dbc* dbc) { return getConnectAttr(dbc, attribute, value, bufferLength, length); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER length)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return setStmtAttr(stmt, attribute, value, length); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER bufferLength, SQLINTEGER* length)
{
    return GUARDED(toStmt(handle),
                   [&](Stmt* stmt) { return getStmtAttr(stmt, attribute, value, bufferLength, length); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR* statement, SQLINTEGER length)
{
    // The statement length is an SQLINTEGER, so texts longer than an SQLSMALLINT can hold pass
    // through text unchanged.
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return execDirect(stmt, text(statement, length)); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR* statement, SQLINTEGER length)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return prepare(stmt, text(statement, length)); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT handle)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return execute(stmt); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return numResultCols(stmt, count); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR* name,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                               SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* decimals,
                                               SQLSMALLINT* nullable)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) {
        return describeCol(stmt, column, name, bufferLength, nameLength, type, size, decimals, nullable);
    });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field,
                                                SQLPOINTER textValue, SQLSMALLINT bufferLength,
                                                SQLSMALLINT* textLength, SQLLEN* number)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) {
        return colAttribute(stmt, column, field, textValue, bufferLength, textLength, number);
    });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT handle)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return fetch(stmt); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType,
                                           SQLPOINTER target, SQLLEN bufferLength, SQLLEN* indicator)
{
    // Passes the column's progress state on the Stmt through unchanged; piecewise reads rely on it
    // surviving between calls.
    return GUARDED(toStmt(handle),
                   [&](Stmt* stmt) { return getData(stmt, column, cType, target, bufferLength, indicator); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return moreResults(stmt); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return closeCursor(stmt); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* count)
{
    return GUARDED(toStmt(handle), [&](Stmt* stmt) { return rowCount(stmt, count); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT handle)
{
    // May come from another thread while the statement runs: it only raises
    // a flag and leaves the statement's records alone.
    Stmt* stmt = toStmt(handle);
    if (!stmt)
        return SQL_INVALID_HANDLE;
    // Called without guarded, so the answer is passed straight through, and lastReturn keeps the
    // value from the call that is running.
    return traced(__func__, cancel(stmt));
}

LABSIM_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value,
                                           SQLSMALLINT bufferLength, SQLSMALLINT* length)
{
    return GUARDED(toDbc(handle), [&](Dbc* dbc) { return getInfo(dbc, type, value, bufferLength, length); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completion)
{
    // toHandle gives nullptr for a handle type it does not know, so an unsupported handleType
    // answers SQL_INVALID_HANDLE. endTran still receives the type to tell the kinds apart.
    return GUARDED(toHandle(handleType, handle),
                   [&](Handle* h) { return endTran(handleType, h, completion); });
}

LABSIM_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                                              SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    Handle* h = toHandle(handleType, handle);
    if (!h)
        return SQL_INVALID_HANDLE;
    // guarded would clear the very records being read. An exception here therefore yields
    // SQL_ERROR without adding a record, which leaves the earlier call's records intact.
    try {
        return traced(__func__, getDiagRec(h, record, state, native, message, bufferLength, textLength));
    } catch (...) {
        return SQL_ERROR;
    }
}

LABSIM_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                                                SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT bufferLength,
                                                SQLSMALLINT* length)
{
    Handle* h = toHandle(handleType, handle);
    if (!h)
        return SQL_INVALID_HANDLE;
    // Same arrangement as SQLGetDiagRec: no clearing, no new record, and tracing only on a normal
    // return.
    try {
        return traced(__func__, getDiagField(h, record, field, value, bufferLength, length));
    } catch (...) {
        return SQL_ERROR;
    }
}
