/*
 * Carries out the ODBC calls for environment, connection and statement handles over the labsim
 * core: allocating and freeing handles, attributes, connecting, executing, fetching, driver
 * information and diagnostics. An Env keeps a mutex-guarded set of its connections and each Dbc
 * keeps the set of its statements. Freeing an environment needs its connections freed first, and
 * freeing a connection needs it disconnected, which frees its statements. A statement runs text
 * through the Dbc's Database, keeps the Answer, and walks its result sets with startResult, fetch
 * and moreResults; the columns that describeColumns builds feed describeCol and colAttribute.
 * Fault knobs in the connection's settings inject delays, refusals, silent failures and dropped
 * links, and a broken flag then makes later calls fail with 08S01.
 */
#include "driver/driver.h"

#include "driver/convert.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace labsim::odbc {

namespace {

// The name getInfo reports for SQL_DRIVER_NAME.
constexpr const char* kDriverName = "liblabsimodbc.so";

// Waits ms milliseconds, in short slices so a cancel request is seen.
// Answers false when the wait was cancelled.
bool wait(long long ms, const std::atomic<bool>* cancelled)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        // A null flag means the wait cannot be cancelled, as for the connect delay.
        if (cancelled && cancelled->load())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        // Sleeps at most 10 ms per slice, less near the end, so a cancel is noticed within about
        // 10 ms; a 25 ms wait runs as 10, 10 and 5.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now,
                                                                                 std::chrono::milliseconds(10)));
    }
}

// Overwrites the characters with zeros before clearing, so login text does not stay readable in
// the string's buffer.
void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Puts an integer attribute value where the caller asked for it.
template <typename T>
void putValue(SQLPOINTER target, T value)
{
    // A null target is skipped; the value is copied byte for byte at the size of T, so the caller
    // picks the width the attribute needs.
    if (target)
        std::memcpy(target, &value, sizeof value);
}

SQLULEN attributeNumber(SQLPOINTER value)
{
    // Integer attributes arrive in the pointer argument itself; this reads the number back out of
    // the pointer's bits.
    return static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
}

std::string braced(const std::string& value)
{
    // A value stays bare when it has no ; { or } and no leading or trailing space; an empty value
    // stays empty.
    const bool plain = value.find_first_of(";{}") == std::string::npos && (value.empty() || (value.front() != ' '
                                                                                             && value.back() != ' '));
    if (plain)
        return value;
    std::string result = "{";
    // Otherwise it is wrapped in braces with each } doubled: a;b}c becomes {a;b}}c}, so its ; and
    // } cannot end the value early.
    for (char c : value) {
        result += c;
        if (c == '}')
            result += '}';
    }
    return result + "}";
}

void freeStatement(Stmt* stmt)
{
    // Removed from the connection's set before deletion, so disconnect and freeHandle never meet a
    // freed pointer there.
    stmt->dbc->statements.erase(stmt);
    unregisterHandle(stmt);
    delete stmt;
}

// The classes of states that ISO 9075 defines; the rest are ODBC's own.
const char* originOf(const std::string& state)
{
    // Matched on the first two characters of the state, its class.
    static const char* const iso[] = {"01", "02", "07", "08", "21", "22", "23", "24", "25",
                                      "28", "34", "3C", "3D", "3F", "40", "42", "44", "HZ"};
    for (const char* prefix : iso) {
        if (state.compare(0, 2, prefix) == 0)
            return "ISO 9075";
    }
    return "ODBC 3.0";
}

// Copies text for the diagnostic functions, which queue no record of their own.
SQLRETURN copyDiagText(const std::string& text, SQLPOINTER buffer, SQLSMALLINT bufferLength, SQLSMALLINT* length)
{
    // The full length is reported even when the text is cut short, capped at 32767 so it fits in
    // SQLSMALLINT.
    if (length)
        *length = static_cast<SQLSMALLINT>(std::min<std::size_t>(text.size(), 32767));
    if (!buffer)
        return SQL_SUCCESS;
    // With a buffer but no room, nonempty text counts as truncated; unlike copyString, no 01004
    // record is queued on the handle being read.
    if (bufferLength <= 0)
        return text.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    // One byte is kept for the terminator: bufferLength 4 with the text error copies err and
    // answers SQL_SUCCESS_WITH_INFO.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bufferLength) - 1, text.size());
    std::memcpy(buffer, text.data(), n);
    static_cast<char*>(buffer)[n] = '\0';
    return n < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

void startResult(Stmt* stmt)
{
    // Columns are rebuilt for the result now current, or emptied when there is none, so
    // numResultCols then reads 0.
    stmt->columns = stmt->cursorOpen() ? describeColumns(*stmt->current()) : std::vector<ColumnInfo>{};
    // Row -1 means before the first row, and fetch moves to 0 first; the SQLGetData position and
    // fetched count restart for each result, so dropAfterRows counts within each result set.
    stmt->row = -1;
    stmt->rowsFetched = 0;
    stmt->dataColumn = 0;
    stmt->dataOffset = 0;
    stmt->dataDone = false;
}

} // namespace

// ---------------------------------------------------------------- handles

SQLRETURN allocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)
{
    // Without an output slot there is nowhere to return a handle.
    if (!output)
        return SQL_ERROR;
    *output = SQL_NULL_HANDLE;
    // Cleared first, so every failure below leaves SQL_NULL_HANDLE in the output.
    switch (type) {
    case SQL_HANDLE_ENV: {
        auto* env = new Env;
        registerHandle(env);
        *output = env;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
        Env* env = toEnv(input);
        if (!env)
            return SQL_INVALID_HANDLE;
        env->clearDiagnostics();
        auto* dbc = new Dbc(env);
        {
            // Guarded by the environment's mutex, the same one freeHandle holds while it checks
            // whether the set is empty.
            std::lock_guard lock(env->connectionsMutex);
            env->connections.insert(dbc);
        }
        registerHandle(dbc);
        *output = dbc;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
        Dbc* dbc = toDbc(input);
        if (!dbc)
            return SQL_INVALID_HANDLE;
        dbc->clearDiagnostics();
        // Statements need an open connection; 08003 otherwise, queued on the connection.
        if (!dbc->connected())
            return dbc->fail("08003", "Connection not open");
        auto* stmt = new Stmt(dbc);
        dbc->statements.insert(stmt);
        registerHandle(stmt);
        *output = stmt;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_DESC: {
        Dbc* dbc = toDbc(input);
        if (!dbc)
            return SQL_INVALID_HANDLE;
        // Descriptor handles are not offered; the request fails with HYC00 on the connection.
        return dbc->fail("HYC00", "Optional feature not implemented");
    }
    default:
        return SQL_ERROR;
    }
}

SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    switch (type) {
    case SQL_HANDLE_ENV: {
        Env* env = toEnv(handle);
        if (!env)
            return SQL_INVALID_HANDLE;
        env->clearDiagnostics();
        // Held only for the emptiness check and released before the delete, because the mutex is a
        // member of the environment being destroyed.
        std::unique_lock lock(env->connectionsMutex);
        if (!env->connections.empty())
            return env->fail("HY010", "Function sequence error: the environment still has connections");
        lock.unlock();
        unregisterHandle(env);
        delete env;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
        Dbc* dbc = toDbc(handle);
        if (!dbc)
            return SQL_INVALID_HANDLE;
        dbc->clearDiagnostics();
        // A connection must be disconnected before it is freed; disconnect frees its statements.
        if (dbc->connected() || !dbc->statements.empty())
            return dbc->fail("HY010", "Function sequence error: the connection is still open");
        {
            std::lock_guard lock(dbc->env->connectionsMutex);
            dbc->env->connections.erase(dbc);
        }
        unregisterHandle(dbc);
        delete dbc;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
        Stmt* stmt = toStmt(handle);
        if (!stmt)
            return SQL_INVALID_HANDLE;
        // The handle is deleted; the caller must not use it afterwards.
        freeStatement(stmt);
        return SQL_SUCCESS;
    }
    default:
        // Any other type, descriptors among them, answers SQL_INVALID_HANDLE.
        return SQL_INVALID_HANDLE;
    }
}

SQLRETURN freeStmt(Stmt* stmt, SQLUSMALLINT option)
{
    switch (option) {
    case SQL_CLOSE:
        // Closes any open cursor without the 24000 check that closeCursor makes, so it succeeds
        // with none open.
        stmt->closeCursor();
        return SQL_SUCCESS;
    case SQL_DROP:
        // The statement is deleted here; stmt must not be touched after this call.
        freeStatement(stmt);
        return SQL_SUCCESS;
    case SQL_UNBIND:
    case SQL_RESET_PARAMS:
        return SQL_SUCCESS; // nothing is ever bound
    default:
        return stmt->fail("HY092", "Invalid attribute/option identifier");
    }
}

// ---------------------------------------------------------------- environment

SQLRETURN setEnvAttr(Env* env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        // The version number comes in the pointer argument and is stored unchecked.
        env->odbcVersion = static_cast<SQLINTEGER>(attributeNumber(value));
        return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
        // Pooling settings are accepted and ignored; getEnvAttr reports pooling off whatever was
        // set.
        return SQL_SUCCESS;
    case SQL_ATTR_OUTPUT_NTS:
        // Output strings are null-terminated, so only SQL_TRUE is accepted.
        if (attributeNumber(value) == SQL_TRUE)
            return SQL_SUCCESS;
        return env->fail("HYC00", "Optional feature not implemented");
    default:
        return env->fail("HY092", "Invalid attribute/option identifier");
    }
}

SQLRETURN getEnvAttr(Env* env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length)
{
    SQLINTEGER number = 0;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        number = env->odbcVersion;
        break;
    case SQL_ATTR_CONNECTION_POOLING:
        number = SQL_CP_OFF;
        break;
    case SQL_ATTR_CP_MATCH:
        number = SQL_CP_STRICT_MATCH;
        break;
    case SQL_ATTR_OUTPUT_NTS:
        number = SQL_TRUE;
        break;
    default:
        return env->fail("HY092", "Invalid attribute/option identifier");
    }
    // Every answer is a 32-bit SQLINTEGER, and the buffer-length argument is not consulted.
    putValue(value, number);
    if (length)
        *length = sizeof number;
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- connection

SQLRETURN driverConnect(Dbc* dbc, const std::string& in, SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength)
{
    // A second connect on an open connection is refused with 08002 before anything is parsed.
    if (dbc->connected())
        return dbc->fail("08002", "Connection name in use");
    std::vector<KeyValue> keys = parseConnectionString(in);

    Settings settings;
    std::string error;
    // A failure here is held back until the login values have been read and wiped from keys, so no
    // early return leaves them there.
    const bool resolved = resolveSettings(keys, &settings, &error);
    // The login, from the connection string or else the DSN section; wiped
    // once the file has checked it.
    struct Secret {
        // The destructor wipes the value on every way out of this function, failures included.
        std::string value;
        ~Secret() { wipe(value); }
    } user, password;
    // A UID or PWD in the connection string wins; otherwise the DSN section is read.
    user.value = loginValue(keys, settings.dsn, "UID");
    password.value = loginValue(keys, settings.dsn, "PWD");

    // The completed string names everything but the password.
    std::string completed;
    // Example: DSN=lab;UID=u1;PWD=x completes as DSN=lab;UID=u1, since the UID value is appended
    // before it is wiped in keys.
    for (KeyValue& pair : keys) {
        if (pair.key != "PWD") {
            if (!completed.empty())
                completed += ';';
            completed += pair.key + "=" + braced(pair.value);
        }
        if (pair.key == "PWD" || pair.key == "UID")
            wipe(pair.value);
    }
    // The message resolveSettings gave is passed on with 08001.
    if (!resolved)
        return dbc->fail("08001", error);

    if (settings.database.empty())
        return dbc->fail("08001", "Unable to connect: no database file is named (set Database in the connection "
                                  "string or in the DSN).");
    // The key names the database for the fault counters; countConnect gives this attempt's number,
    // which connectFails then tests.
    const std::string key = databaseKeyOf(settings.database);
    const long long number = countConnect(key);

    const FaultKnobs& faults = settings.faults;
    if (faults.connectDelayMs > 0) {
        // loginTimeout is in seconds and 0 means no limit. With 5 and a delay of 8000 ms the call
        // waits 5000 ms and fails with HYT00; a 3000 ms delay just waits and goes on.
        const long long limit = static_cast<long long>(dbc->loginTimeout) * 1000;
        if (limit > 0 && faults.connectDelayMs > limit) {
            wait(limit, nullptr);
            return dbc->fail("HYT00", "Login timeout expired");
        }
        // These waits pass no cancel flag, so nothing can cut them short.
        wait(faults.connectDelayMs, nullptr);
    }
    if (faults.connectFails(number))
        return dbc->fail("08001", "Unable to connect: the server did not answer.");

    std::string openError;
    std::optional<labsim::Diagnostic> refusal;
    std::unique_ptr<labsim::Database> database =
        labsim::Database::openAsStation(settings.database, user.value, password.value, &openError, &refusal);
    // A refusal carries the core's own state, message and native code, and is checked before the
    // generic 08001 for a null database.
    if (refusal)
        return dbc->fail(refusal->sqlState, refusal->message, refusal->nativeError);
    if (!database)
        return dbc->fail("08001", "Unable to connect: the database file " + settings.database
                                      + " could not be opened" + (openError.empty() ? "." : ": " + openError));
    // Only a successful open changes the connection: database, settings, key and a cleared broken
    // flag are set together.
    dbc->database = std::move(database);
    dbc->settings = std::move(settings);
    dbc->databaseKey = key;
    dbc->broken = false;

    SQLRETURN rc = SQL_SUCCESS;
    // With no output buffer only the length is reported, so no truncation record can arise.
    if (out && outMax > 0)
        rc = copyString(dbc, completed, out, outMax, outLength);
    else if (outLength)
        *outLength = static_cast<SQLSMALLINT>(completed.size());
    return rc;
}

SQLRETURN connect(Dbc* dbc, const std::string& dsn, std::string user, std::string password)
{
    // Each value is braced, so a ; inside a password stays in its value instead of starting a new
    // key.
    std::string text = "DSN=" + braced(dsn) + ";UID=" + braced(user) + ";PWD=" + braced(password);
    const SQLRETURN rc = driverConnect(dbc, text, nullptr, 0, nullptr);
    // The built string and the by-value copies hold the password too, so all three are wiped
    // whether or not the connect succeeded.
    wipe(text);
    wipe(user);
    wipe(password);
    return rc;
}

SQLRETURN disconnect(Dbc* dbc)
{
    if (!dbc->connected())
        return dbc->fail("08003", "Connection not open");
    // freeStatement erases from the set, so the loop takes begin() again until the set is empty.
    while (!dbc->statements.empty())
        freeStatement(*dbc->statements.begin());
    // Releases the Database; broken is cleared so the next connection does not inherit a lost
    // link.
    dbc->database.reset();
    dbc->broken = false;
    return SQL_SUCCESS;
}

SQLRETURN setConnectAttr(Dbc* dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    // Every attribute here is numeric and read from the pointer's bits; timeouts are kept in
    // seconds.
    const SQLULEN number = attributeNumber(value);
    switch (attribute) {
    case SQL_ATTR_LOGIN_TIMEOUT:
        dbc->loginTimeout = number;
        return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_TIMEOUT:
        dbc->connectionTimeout = number;
        return SQL_SUCCESS;
    case SQL_ATTR_QUERY_TIMEOUT:
        dbc->queryTimeout = number;
        return SQL_SUCCESS;
    case SQL_ATTR_AUTOCOMMIT:
        // Only autocommit on is possible; any other value leaves it on and answers 01S02.
        if (number == SQL_AUTOCOMMIT_ON)
            return SQL_SUCCESS;
        // Every statement commits on its own; say so.
        dbc->addDiagnostic("01S02", 0, "Option value changed: statements always commit");
        return SQL_SUCCESS_WITH_INFO;
    case SQL_ATTR_ACCESS_MODE:
        dbc->accessMode = number;
        return SQL_SUCCESS;
    case SQL_ATTR_TXN_ISOLATION:
        dbc->txnIsolation = number;
        return SQL_SUCCESS;
    case SQL_ATTR_PACKET_SIZE:
        dbc->packetSize = number;
        return SQL_SUCCESS;
    case SQL_ATTR_CURRENT_CATALOG:
    // Accepted and ignored; getConnectAttr answers SQL_ATTR_CURRENT_CATALOG as lab whatever was
    // set.
    case SQL_ATTR_ANSI_APP:
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_ODBC_CURSORS:
    case SQL_ATTR_TRACE:
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_TRANSLATE_OPTION:
        return SQL_SUCCESS;
    case SQL_ATTR_ASYNC_ENABLE:
        // Asynchronous execution stays off; asking for it fails with HYC00.
        if (number == SQL_ASYNC_ENABLE_OFF)
            return SQL_SUCCESS;
        return dbc->fail("HYC00", "Optional feature not implemented");
    default:
        return dbc->fail("HY092", "Invalid attribute/option identifier");
    }
}

SQLRETURN getConnectAttr(Dbc* dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                         SQLINTEGER* length)
{
    SQLULEN number = 0;
    switch (attribute) {
    case SQL_ATTR_LOGIN_TIMEOUT:
        number = dbc->loginTimeout;
        break;
    case SQL_ATTR_CONNECTION_TIMEOUT:
        number = dbc->connectionTimeout;
        break;
    case SQL_ATTR_QUERY_TIMEOUT:
        number = dbc->queryTimeout;
        break;
    case SQL_ATTR_AUTOCOMMIT:
        number = SQL_AUTOCOMMIT_ON;
        break;
    case SQL_ATTR_ACCESS_MODE:
        number = dbc->accessMode;
        break;
    case SQL_ATTR_TXN_ISOLATION:
        number = dbc->txnIsolation;
        break;
    case SQL_ATTR_PACKET_SIZE:
        number = dbc->packetSize;
        break;
    case SQL_ATTR_ASYNC_ENABLE:
        number = SQL_ASYNC_ENABLE_OFF;
        break;
    case SQL_ATTR_CONNECTION_DEAD:
        // Dead when not connected, or when a fault has marked the link broken.
        number = (!dbc->connected() || dbc->broken) ? SQL_CD_TRUE : SQL_CD_FALSE;
        break;
    case SQL_ATTR_CURRENT_CATALOG: {
        SQLINTEGER full = 0;
        // The only string attribute: lab goes through copyString, which queues 01004 when it is
        // cut short.
        const SQLRETURN rc = copyString(dbc, std::string("lab"), value, bufferLength, &full);
        if (length)
            *length = full;
        return rc;
    }
    default:
        return dbc->fail("HY092", "Invalid attribute/option identifier");
    }
    // Integer attributes are SQLUINTEGER or SQLULEN; the caller's buffer
    // for them is at least 4 bytes.
    if (attribute == SQL_ATTR_LOGIN_TIMEOUT || attribute == SQL_ATTR_CONNECTION_TIMEOUT
        || attribute == SQL_ATTR_AUTOCOMMIT || attribute == SQL_ATTR_ACCESS_MODE
        || attribute == SQL_ATTR_TXN_ISOLATION || attribute == SQL_ATTR_PACKET_SIZE
        || attribute == SQL_ATTR_CONNECTION_DEAD) {
        // Narrowed to 32 bits here; query timeout and async enable take the other branch and are
        // written as a full SQLULEN.
        putValue(value, static_cast<SQLUINTEGER>(number));
        if (length)
            *length = sizeof(SQLUINTEGER);
    } else {
        putValue(value, number);
        if (length)
            *length = sizeof(SQLULEN);
    }
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- statement attributes

SQLRETURN setStmtAttr(Stmt* stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    const SQLULEN number = attributeNumber(value);
    // Accepts only the one value the driver supports. Any other value is not stored, so
    // getStmtAttr keeps reporting the supported one, and the call queues 01S02 and answers
    // SQL_SUCCESS_WITH_INFO; asking for a static cursor leaves it forward-only.
    auto onlyValue = [stmt, number](SQLULEN allowed) {
        if (number == allowed)
            return SQL_SUCCESS;
        stmt->addDiagnostic("01S02", 0, "Option value changed");
        return SQL_SUCCESS_WITH_INFO;
    };
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
        // Seconds; execDirect turns this into its millisecond limit.
        stmt->queryTimeout = number;
        return SQL_SUCCESS;
    case SQL_ATTR_MAX_ROWS:
        // 0 means no limit; otherwise fetch stops after maxRows rows of a result.
        stmt->maxRows = number;
        return SQL_SUCCESS;
    case SQL_ATTR_MAX_LENGTH:
        stmt->maxLength = number;
        return SQL_SUCCESS;
    case SQL_ATTR_NOSCAN:
        stmt->noScan = number;
        return SQL_SUCCESS;
    case SQL_ATTR_CURSOR_TYPE:
        return onlyValue(SQL_CURSOR_FORWARD_ONLY);
    case SQL_ATTR_CONCURRENCY:
        return onlyValue(SQL_CONCUR_READ_ONLY);
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
        return onlyValue(1);
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return onlyValue(SQL_NONSCROLLABLE);
    case SQL_ATTR_CURSOR_SENSITIVITY:
        return onlyValue(SQL_UNSPECIFIED);
    case SQL_ATTR_USE_BOOKMARKS:
        return onlyValue(SQL_UB_OFF);
    case SQL_ATTR_ASYNC_ENABLE:
        return onlyValue(SQL_ASYNC_ENABLE_OFF);
    case SQL_ATTR_RETRIEVE_DATA:
        return onlyValue(SQL_RD_ON);
    case SQL_ATTR_ROW_BIND_TYPE:
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
    case SQL_ATTR_ROW_STATUS_PTR:
    case SQL_ATTR_ROWS_FETCHED_PTR:
    case SQL_ATTR_PARAM_BIND_TYPE:
    case SQL_ATTR_PARAMSET_SIZE:
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
    case SQL_ATTR_PARAM_STATUS_PTR:
        // The driver manager keeps these for its own fetch; nothing is bound here.
        return SQL_SUCCESS;
    default:
        return stmt->fail("HY092", "Invalid attribute/option identifier");
    }
}

SQLRETURN getStmtAttr(Stmt* stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length)
{
    SQLULEN number = 0;
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
        number = stmt->queryTimeout;
        break;
    case SQL_ATTR_MAX_ROWS:
        number = stmt->maxRows;
        break;
    case SQL_ATTR_MAX_LENGTH:
        number = stmt->maxLength;
        break;
    case SQL_ATTR_NOSCAN:
        number = stmt->noScan;
        break;
    case SQL_ATTR_CURSOR_TYPE:
        number = SQL_CURSOR_FORWARD_ONLY;
        break;
    case SQL_ATTR_CONCURRENCY:
        number = SQL_CONCUR_READ_ONLY;
        break;
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_PARAMSET_SIZE:
        number = 1;
        break;
    case SQL_ATTR_CURSOR_SCROLLABLE:
        number = SQL_NONSCROLLABLE;
        break;
    case SQL_ATTR_CURSOR_SENSITIVITY:
        number = SQL_UNSPECIFIED;
        break;
    case SQL_ATTR_USE_BOOKMARKS:
        number = SQL_UB_OFF;
        break;
    case SQL_ATTR_ASYNC_ENABLE:
        number = SQL_ASYNC_ENABLE_OFF;
        break;
    case SQL_ATTR_RETRIEVE_DATA:
        number = SQL_RD_ON;
        break;
    case SQL_ATTR_ROW_BIND_TYPE:
        number = SQL_BIND_BY_COLUMN;
        break;
    case SQL_ATTR_ROW_NUMBER:
        // row is 0-based and -1 before the first fetch, so this answers 0 before it and 3 on the
        // third row.
        number = stmt->row >= 0 ? static_cast<SQLULEN>(stmt->row + 1) : 0;
        break;
    default:
        // Descriptors among them: this driver has none to hand out.
        return stmt->fail("HY092", "Invalid attribute/option identifier");
    }
    // Every answer is written as a full SQLULEN.
    putValue(value, number);
    if (length)
        *length = sizeof number;
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- execution

SQLRETURN execDirect(Stmt* stmt, const std::string& text)
{
    // An open cursor must be closed first; 24000 otherwise.
    if (stmt->cursorOpen())
        return stmt->fail("24000", "Invalid cursor state");
    // Clears what is left of an earlier finished result, and a cancel from before this call is
    // forgotten.
    stmt->closeCursor();
    stmt->cancelled = false;
    Dbc* dbc = stmt->dbc;
    if (!dbc->connected())
        return stmt->fail("08003", "Connection not open");
    // Once a fault has broken the link, every statement fails with 08S01 until disconnect clears
    // the flag.
    if (dbc->broken)
        return stmt->fail("08S01", "Communication link failure");

    const FaultKnobs& faults = dbc->settings.faults;
    // countStatement numbers statements per database key, and the knobs pick the fault, if any,
    // for that number.
    switch (faults.statementFault(countStatement(dbc->databaseKey))) {
    case FaultKnobs::StatementFault::FailQuietly:
        return SQL_ERROR; // deliberately without a record
    case FaultKnobs::StatementFault::LoseConnection:
        // Marks the connection broken, so later calls on it fail too.
        dbc->broken = true;
        return stmt->fail("08S01", "Communication link failure");
    case FaultKnobs::StatementFault::None:
        break;
    }
    // The query time-out covers the simulated delay and the statement's own run.
    const long long limit = static_cast<long long>(stmt->queryTimeout) * 1000;
    if (faults.statementDelayMs > 0) {
        const bool timesOut = limit > 0 && faults.statementDelayMs > limit;
        // cancel sets the flag this wait polls; a cancel during the delay answers HY008 before any
        // timeout is reported.
        if (!wait(timesOut ? limit : faults.statementDelayMs, &stmt->cancelled))
            return stmt->fail("HY008", "Operation canceled");
        if (timesOut)
            return stmt->fail("HYT00", "Query timeout expired");
    }
    // 0 means no engine limit; the floor of 1 keeps a used-up budget from reading as no limit.
    dbc->database->setStatementTimeoutMs(limit > 0 ? std::max(1LL, limit - faults.statementDelayMs) : 0);

    // running tells cancel that the engine must be interrupted, not just flagged.
    stmt->running = true;
    labsim::Answer answer = dbc->database->execute(text);
    stmt->running = false;
    // A cancel during the run wins over whatever the engine answered, and its records are not
    // queued.
    if (stmt->cancelled)
        return stmt->fail("HY008", "Operation canceled");
    // The engine's records are queued before the failure check, so a failed run still reports
    // them.
    for (labsim::Diagnostic& record : answer.diagnostics)
        stmt->addDiagnostic(std::move(record.sqlState), record.nativeError, std::move(record.message));
    if (answer.failed)
        return SQL_ERROR;

    // Worked out before the move empties answer.
    const bool nothing = answer.results.empty() && answer.rowCount <= 0;
    stmt->answer = std::move(answer);
    // Already queued on the statement above, so the kept answer holds none.
    stmt->answer.diagnostics.clear();
    stmt->executed = true;
    stmt->resultIndex = 0;
    // The first result becomes current and its columns are described.
    startResult(stmt);
    // A statement that answers no rows, changes none and says nothing.
    if (nothing && stmt->diagnostics.empty())
        return SQL_NO_DATA;
    return stmt->succeed();
}

SQLRETURN prepare(Stmt* stmt, const std::string& text)
{
    if (stmt->cursorOpen())
        return stmt->fail("24000", "Invalid cursor state");
    stmt->closeCursor();
    // Only the text is kept; nothing is checked until execute, which sends it through execDirect
    // each time, fault counters and delays included.
    stmt->prepared = text;
    stmt->hasPrepared = true;
    return SQL_SUCCESS;
}

SQLRETURN execute(Stmt* stmt)
{
    // HY010 when prepare was never called on this statement.
    if (!stmt->hasPrepared)
        return stmt->fail("HY010", "Function sequence error: no statement was prepared");
    return execDirect(stmt, stmt->prepared);
}

SQLRETURN numResultCols(Stmt* stmt, SQLSMALLINT* count)
{
    // 0 when there is no current result, since startResult then empties the column list.
    if (count)
        *count = static_cast<SQLSMALLINT>(stmt->columns.size());
    return SQL_SUCCESS;
}

SQLRETURN describeCol(Stmt* stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                      SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* decimals,
                      SQLSMALLINT* nullable)
{
    // A statement without an open cursor answers 07005.
    if (!stmt->cursorOpen())
        return stmt->fail("07005", "Prepared statement is not a query");
    // Columns are numbered from 1; column 0, the bookmark, is out of range.
    if (column < 1 || column > stmt->columns.size())
        return stmt->fail("07009", "Invalid descriptor index");
    const ColumnInfo& info = stmt->columns[column - 1];
    if (type)
        *type = info.sqlType;
    if (size)
        *size = info.size;
    if (decimals)
        *decimals = info.decimals;
    // Every column is reported nullable.
    if (nullable)
        *nullable = SQL_NULLABLE;
    // The name is copied last, so its truncation sets the return code after all other outputs are
    // filled.
    return copyString(stmt, info.name, name, bufferLength, nameLength);
}

SQLRETURN colAttribute(Stmt* stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength, SQLLEN* number)
{
    // The column count is answered even with no cursor open, as 0 then.
    if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
        if (number)
            *number = static_cast<SQLLEN>(stmt->columns.size());
        return SQL_SUCCESS;
    }
    if (!stmt->cursorOpen())
        return stmt->fail("07005", "Prepared statement is not a query");
    if (column < 1 || column > stmt->columns.size())
        return stmt->fail("07009", "Invalid descriptor index");
    const ColumnInfo& info = stmt->columns[column - 1];
    auto numeric = [number](SQLLEN value) {
        if (number)
            *number = value;
        return SQL_SUCCESS;
    };
    auto textual = [&](const std::string& value) {
        return copyString(stmt, value, text, bufferLength, textLength);
    };
    // Only SQL_VARCHAR counts as text for the literal prefix, sign, case and search fields.
    const bool isText = info.sqlType == SQL_VARCHAR;
    switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_COLUMN_NAME:
        return textual(info.name);
    case SQL_DESC_TYPE_NAME:
        // Any type other than integer, double and timestamp is named varchar.
        switch (info.sqlType) {
        case SQL_INTEGER:
            return textual("int");
        case SQL_DOUBLE:
            return textual("float");
        case SQL_TYPE_TIMESTAMP:
            return textual("datetime");
        default:
            return textual("varchar");
        }
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
        return textual("");
    case SQL_DESC_LITERAL_PREFIX:
        // Text and timestamps take a quote as literal prefix; other types take none.
        return textual(isText || info.sqlType == SQL_TYPE_TIMESTAMP ? "'" : "");
    case SQL_DESC_CONCISE_TYPE:
        return numeric(info.sqlType);
    case SQL_DESC_TYPE:
        // The verbose type for timestamps is SQL_DATETIME with SQL_CODE_TIMESTAMP as the subcode
        // below; other types read the same as the concise type.
        return numeric(info.sqlType == SQL_TYPE_TIMESTAMP ? SQL_DATETIME : info.sqlType);
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        return numeric(info.sqlType == SQL_TYPE_TIMESTAMP ? SQL_CODE_TIMESTAMP : 0);
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
        // For a timestamp the precision is its fractional digits, not the column size.
        if (field == SQL_DESC_PRECISION && info.sqlType == SQL_TYPE_TIMESTAMP)
            return numeric(info.decimals);
        return numeric(static_cast<SQLLEN>(info.size));
    case SQL_DESC_OCTET_LENGTH:
        // Octet length is the C storage of a value: 4 for an int, the size of a double, the struct
        // size for timestamps, and the column size for text.
        switch (info.sqlType) {
        case SQL_INTEGER:
            return numeric(sizeof(SQLINTEGER));
        case SQL_DOUBLE:
            return numeric(sizeof(double));
        case SQL_TYPE_TIMESTAMP:
            return numeric(sizeof(SQL_TIMESTAMP_STRUCT));
        default:
            return numeric(static_cast<SQLLEN>(info.size));
        }
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
        return numeric(info.decimals);
    case SQL_DESC_DISPLAY_SIZE:
        return numeric(info.displaySize);
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
        return numeric(SQL_NULLABLE);
    case SQL_DESC_UNSIGNED:
        // Non-numeric types answer SQL_TRUE, numbers SQL_FALSE.
        return numeric(isText || info.sqlType == SQL_TYPE_TIMESTAMP ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_NUM_PREC_RADIX:
        // Radix 10 for integers, 2 for doubles, 0 for the rest.
        return numeric(info.sqlType == SQL_INTEGER ? 10 : info.sqlType == SQL_DOUBLE ? 2 : 0);
    case SQL_DESC_CASE_SENSITIVE:
        return numeric(isText ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_SEARCHABLE:
        return numeric(isText ? SQL_PRED_SEARCHABLE : SQL_PRED_BASIC);
    case SQL_DESC_UPDATABLE:
        return numeric(SQL_ATTR_READONLY);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_FIXED_PREC_SCALE:
        return numeric(SQL_FALSE);
    case SQL_DESC_UNNAMED:
        return numeric(info.name.empty() ? SQL_UNNAMED : SQL_NAMED);
    default:
        // HY091 for any other field.
        return stmt->fail("HY091", "Invalid descriptor field identifier");
    }
}

SQLRETURN fetch(Stmt* stmt)
{
    const labsim::ResultSet* result = stmt->current();
    // A null current result means no cursor is open.
    if (!result)
        return stmt->fail("24000", "Invalid cursor state");
    if (stmt->dbc->broken)
        return stmt->fail("08S01", "Communication link failure");
    const long long dropAfter = stmt->dbc->settings.faults.dropAfterRows;
    // dropAfterRows below 0 turns the fault off. With 3, the fourth fetch on a result breaks the
    // connection; with 0, the first does.
    if (dropAfter >= 0 && static_cast<long long>(stmt->rowsFetched) >= dropAfter) {
        stmt->dbc->broken = true;
        return stmt->fail("08S01", "Communication link failure");
    }
    // Reset before the end check, so even a fetch past the last row leaves no SQLGetData position
    // behind.
    stmt->dataColumn = 0;
    stmt->dataOffset = 0;
    stmt->dataDone = false;
    const long long next = stmt->row + 1;
    // With maxRows 3 the fetches for rows 0, 1 and 2 succeed and the one for row 3 answers
    // SQL_NO_DATA.
    const bool beyondMax = stmt->maxRows > 0 && static_cast<SQLULEN>(next) >= stmt->maxRows;
    if (next >= static_cast<long long>(result->rows.size()) || beyondMax) {
        // Past the end, row stays at the row count, so repeated fetches keep answering
        // SQL_NO_DATA.
        stmt->row = static_cast<long long>(result->rows.size());
        return SQL_NO_DATA;
    }
    stmt->row = next;
    ++stmt->rowsFetched;
    return SQL_SUCCESS;
}

SQLRETURN moreResults(Stmt* stmt)
{
    // Before any execute there is nothing to move to.
    if (!stmt->executed)
        return SQL_NO_DATA;
    if (stmt->dbc->broken)
        return stmt->fail("08S01", "Communication link failure");
    // resultIndex counts the answer's result sets; the next one becomes current and is described
    // afresh.
    if (stmt->resultIndex + 1 < stmt->answer.results.size()) {
        ++stmt->resultIndex;
        startResult(stmt);
        return SQL_SUCCESS;
    }
    // With none left the cursor is closed, so the statement can be executed again.
    stmt->closeCursor();
    return SQL_NO_DATA;
}

SQLRETURN closeCursor(Stmt* stmt)
{
    // Unlike freeStmt with SQL_CLOSE, closing with no cursor open is an error, 24000.
    if (!stmt->cursorOpen())
        return stmt->fail("24000", "Invalid cursor state");
    stmt->closeCursor();
    return SQL_SUCCESS;
}

SQLRETURN rowCount(Stmt* stmt, SQLLEN* count)
{
    if (count)
        *count = stmt->executed && stmt->answer.results.empty() ? static_cast<SQLLEN>(stmt->answer.rowCount) : -1;
    return SQL_SUCCESS;
}

SQLRETURN cancel(Stmt* stmt)
{
    // Sets the flag read by execDirect's delay wait and its post-run check; the engine is
    // interrupted only while a statement runs.
    stmt->cancelled = true;
    if (stmt->running && stmt->dbc->database)
        stmt->dbc->database->interrupt();
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- information

SQLRETURN getInfo(Dbc* dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT bufferLength, SQLSMALLINT* length)
{
    // text copies through copyString with its 01004; small writes a 16-bit answer and whole a
    // 32-bit one, as each information type needs.
    auto text = [&](const std::string& answer) { return copyString(dbc, answer, value, bufferLength, length); };
    auto small = [&](SQLUSMALLINT answer) {
        putValue(value, answer);
        if (length)
            *length = sizeof answer;
        return SQL_SUCCESS;
    };
    auto whole = [&](SQLUINTEGER answer) {
        putValue(value, answer);
        if (length)
            *length = sizeof answer;
        return SQL_SUCCESS;
    };
    switch (type) {
    case SQL_DRIVER_ODBC_VER:
        return text("03.00");
    case SQL_DRIVER_NAME:
        return text(kDriverName);
    case SQL_DRIVER_VER:
    case SQL_DBMS_VER:
        return text("01.00.0000");
    case SQL_DBMS_NAME:
        return text("labsim");
    case SQL_SERVER_NAME:
        return text("labsim");
    case SQL_DATA_SOURCE_NAME:
        return text(dbc->settings.dsn);
    case SQL_DATABASE_NAME:
        return text("lab");
    case SQL_USER_NAME:
        return text(""); // the user name is not kept
    case SQL_IDENTIFIER_QUOTE_CHAR:
        return text("\"");
    case SQL_CATALOG_NAME_SEPARATOR:
        return text(".");
    case SQL_CATALOG_TERM:
        return text("database");
    case SQL_SCHEMA_TERM:
        return text("owner");
    case SQL_TABLE_TERM:
        return text("table");
    case SQL_PROCEDURE_TERM:
        return text("stored procedure");
    case SQL_SEARCH_PATTERN_ESCAPE:
        return text("\\");
    case SQL_SPECIAL_CHARACTERS:
    case SQL_KEYWORDS:
    case SQL_COLLATION_SEQ:
        return text("");
    case SQL_XOPEN_CLI_YEAR:
        return text("1995");
    case SQL_DATA_SOURCE_READ_ONLY:
    case SQL_NEED_LONG_DATA_LEN:
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
    case SQL_DESCRIBE_PARAMETER:
    case SQL_INTEGRITY:
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
    case SQL_ROW_UPDATES:
        return text("N");
    case SQL_MULT_RESULT_SETS:
    case SQL_MULTIPLE_ACTIVE_TXN:
    case SQL_PROCEDURES:
    case SQL_ACCESSIBLE_TABLES:
    case SQL_ACCESSIBLE_PROCEDURES:
    case SQL_EXPRESSIONS_IN_ORDERBY:
    case SQL_COLUMN_ALIAS:
    case SQL_CATALOG_NAME:
    case SQL_LIKE_ESCAPE_CLAUSE:
    case SQL_OUTER_JOINS:
        return text("Y");

    case SQL_MAX_DRIVER_CONNECTIONS:
    case SQL_MAX_CONCURRENT_ACTIVITIES:
    case SQL_ACTIVE_ENVIRONMENTS:
    case SQL_MAX_COLUMNS_IN_GROUP_BY:
    case SQL_MAX_COLUMNS_IN_INDEX:
    case SQL_MAX_COLUMNS_IN_ORDER_BY:
    case SQL_MAX_COLUMNS_IN_SELECT:
    case SQL_MAX_COLUMNS_IN_TABLE:
    case SQL_MAX_TABLES_IN_SELECT:
    case SQL_MAX_USER_NAME_LEN:
        // 0 in these answers stands for no fixed limit.
        return small(0);
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_IDENTIFIER_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
        return small(128);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        return small(SQL_CB_PRESERVE);
    case SQL_TXN_CAPABLE:
        return small(SQL_TC_NONE);
    case SQL_IDENTIFIER_CASE:
    case SQL_QUOTED_IDENTIFIER_CASE:
        return small(SQL_IC_MIXED);
    case SQL_NULL_COLLATION:
        return small(SQL_NC_LOW);
    case SQL_CONCAT_NULL_BEHAVIOR:
        return small(SQL_CB_NULL);
    case SQL_CORRELATION_NAME:
        return small(SQL_CN_ANY);
    case SQL_NON_NULLABLE_COLUMNS:
        return small(SQL_NNC_NON_NULL);
    case SQL_FILE_USAGE:
        return small(SQL_FILE_NOT_SUPPORTED);
    case SQL_GROUP_BY:
        return small(SQL_GB_GROUP_BY_CONTAINS_SELECT);
    case SQL_ODBC_API_CONFORMANCE:
        return small(SQL_OAC_LEVEL1);
    case SQL_ODBC_SQL_CONFORMANCE:
        return small(SQL_OSC_MINIMUM);

    case SQL_GETDATA_EXTENSIONS:
        return whole(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
    case SQL_SCROLL_OPTIONS:
        return whole(SQL_SO_FORWARD_ONLY);
    case SQL_FETCH_DIRECTION:
        return whole(SQL_FD_FETCH_NEXT);
    case SQL_ASYNC_MODE:
        return whole(SQL_AM_NONE);
    case SQL_DEFAULT_TXN_ISOLATION:
    case SQL_TXN_ISOLATION_OPTION:
        return whole(SQL_TXN_READ_COMMITTED);
    case SQL_ODBC_INTERFACE_CONFORMANCE:
        return whole(SQL_OIC_CORE);
    case SQL_SQL_CONFORMANCE:
        return whole(SQL_SC_SQL92_ENTRY);
    case SQL_BATCH_SUPPORT:
        return whole(SQL_BS_SELECT_PROC | SQL_BS_ROW_COUNT_PROC);
    case SQL_BATCH_ROW_COUNT:
        return whole(SQL_BRC_PROCEDURES);
    case SQL_PARAM_ARRAY_ROW_COUNTS:
        return whole(SQL_PARC_NO_BATCH);
    case SQL_PARAM_ARRAY_SELECTS:
        return whole(SQL_PAS_NO_SELECT);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        return whole(SQL_CA1_NEXT);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
        return whole(SQL_CA2_READ_ONLY_CONCURRENCY);
    case SQL_CURSOR_SENSITIVITY:
        return whole(SQL_UNSPECIFIED);
    case SQL_SCROLL_CONCURRENCY:
        return whole(SQL_SCCO_READ_ONLY);
    case SQL_UNION:
        return whole(SQL_U_UNION | SQL_U_UNION_ALL);
    case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS:
    case SQL_BOOKMARK_PERSISTENCE:
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
    case SQL_POS_OPERATIONS:
    case SQL_STATIC_SENSITIVITY:
    case SQL_LOCK_TYPES:
    case SQL_POSITIONED_STATEMENTS:
    case SQL_MAX_ROW_SIZE:
    case SQL_MAX_STATEMENT_LEN:
    case SQL_MAX_CHAR_LITERAL_LEN:
    case SQL_MAX_BINARY_LITERAL_LEN:
    case SQL_MAX_INDEX_SIZE:
    case SQL_CONVERT_FUNCTIONS:
    case SQL_NUMERIC_FUNCTIONS:
    case SQL_STRING_FUNCTIONS:
    case SQL_SYSTEM_FUNCTIONS:
    case SQL_TIMEDATE_FUNCTIONS:
    case SQL_TIMEDATE_ADD_INTERVALS:
    case SQL_TIMEDATE_DIFF_INTERVALS:
    case SQL_ALTER_TABLE:
    case SQL_DATETIME_LITERALS:
    case SQL_INFO_SCHEMA_VIEWS:
    case SQL_INSERT_STATEMENT:
    case SQL_DDL_INDEX:
    case SQL_INDEX_KEYWORDS:
    case SQL_STANDARD_CLI_CONFORMANCE:
    case SQL_CONVERT_BIGINT:
    case SQL_CONVERT_CHAR:
    case SQL_CONVERT_DOUBLE:
    case SQL_CONVERT_INTEGER:
    case SQL_CONVERT_VARCHAR:
    case SQL_CONVERT_TIMESTAMP:
        // 0 as a bitmask means none of the options is supported; as a maximum it means no fixed
        // limit.
        return whole(0);
    default:
        // HY096 for any other type.
        return dbc->fail("HY096", "Invalid information type");
    }
}

// The handle and its type are not read, and a bad completion type fails without a record.
SQLRETURN endTran(SQLSMALLINT, Handle*, SQLSMALLINT completion)
{
    // Each statement commits on its own: there is never anything to end.
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
        return SQL_ERROR;
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- diagnostics

SQLRETURN getDiagRec(Handle* handle, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                     SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    // A record below 1 or a negative buffer length fails without queuing a record.
    if (record < 1 || bufferLength < 0)
        return SQL_ERROR;
    // Records are numbered from 1; one beyond the queue answers SQL_NO_DATA.
    if (static_cast<std::size_t>(record) > handle->diagnostics.size())
        return SQL_NO_DATA;
    const DiagRecord& diag = handle->diagnostics[static_cast<std::size_t>(record) - 1];
    if (state) {
        // The state buffer is taken as 6 bytes: zeroed, then at most 5 characters copied, so it
        // stays terminated.
        std::memset(state, 0, 6);
        std::memcpy(state, diag.sqlState.data(), std::min<std::size_t>(5, diag.sqlState.size()));
    }
    if (native)
        *native = diag.native;
    return copyDiagText(diag.message, message, bufferLength, textLength);
}

SQLRETURN getDiagField(Handle* handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                       SQLSMALLINT bufferLength, SQLSMALLINT* length)
{
    // Gives the statement behind the handle, or null for other handle types, for the fields only
    // statements have.
    auto stmtOf = [handle]() -> Stmt* {
        return handle->type == SQL_HANDLE_STMT ? static_cast<Stmt*>(handle) : nullptr;
    };
    // Header fields.
    switch (field) {
    case SQL_DIAG_NUMBER:
        // Header fields are answered whatever record number was passed.
        putValue(value, static_cast<SQLINTEGER>(handle->diagnostics.size()));
        return SQL_SUCCESS;
    case SQL_DIAG_RETURNCODE:
        putValue(value, handle->lastReturn);
        return SQL_SUCCESS;
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT: {
        Stmt* stmt = stmtOf();
        if (!stmt)
            return SQL_ERROR;
        SQLLEN count = -1;
        // SQL_DIAG_ROW_COUNT follows rowCount, so -1 with result sets; the cursor count is the
        // rows in the current result, or -1 with none.
        if (field == SQL_DIAG_ROW_COUNT)
            rowCount(stmt, &count);
        else if (const labsim::ResultSet* result = stmt->current())
            count = static_cast<SQLLEN>(result->rows.size());
        putValue(value, count);
        return SQL_SUCCESS;
    }
    case SQL_DIAG_DYNAMIC_FUNCTION:
        if (!stmtOf())
            return SQL_ERROR;
        // No statement text is kept, so the dynamic function is empty and its code unknown.
        return copyDiagText("", value, bufferLength, length);
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        if (!stmtOf())
            return SQL_ERROR;
        putValue(value, static_cast<SQLINTEGER>(SQL_DIAG_UNKNOWN_STATEMENT));
        return SQL_SUCCESS;
    default:
        break;
    }
    // Record fields.
    if (record < 1)
        return SQL_ERROR;
    // Record fields need a record number from 1; one beyond the queue answers SQL_NO_DATA.
    if (static_cast<std::size_t>(record) > handle->diagnostics.size())
        return SQL_NO_DATA;
    const DiagRecord& diag = handle->diagnostics[static_cast<std::size_t>(record) - 1];
    switch (field) {
    case SQL_DIAG_SQLSTATE:
        return copyDiagText(diag.sqlState, value, bufferLength, length);
    case SQL_DIAG_NATIVE:
        putValue(value, static_cast<SQLINTEGER>(diag.native));
        return SQL_SUCCESS;
    case SQL_DIAG_MESSAGE_TEXT:
        return copyDiagText(diag.message, value, bufferLength, length);
    case SQL_DIAG_CLASS_ORIGIN:
        // Class and subclass origins both come from the state's two-character class: 42000 reads
        // ISO 9075, IM001 reads ODBC 3.0.
        return copyDiagText(originOf(diag.sqlState), value, bufferLength, length);
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return copyDiagText(originOf(diag.sqlState), value, bufferLength, length);
    case SQL_DIAG_CONNECTION_NAME:
        return copyDiagText("", value, bufferLength, length);
    case SQL_DIAG_SERVER_NAME: {
        std::string server;
        // The DSN serves as server name, from the connection or the statement's connection; an
        // environment answers empty.
        if (handle->type == SQL_HANDLE_DBC)
            server = static_cast<Dbc*>(handle)->settings.dsn;
        else if (Stmt* stmt = stmtOf())
            server = stmt->dbc->settings.dsn;
        return copyDiagText(server, value, bufferLength, length);
    }
    case SQL_DIAG_COLUMN_NUMBER:
        // The row and column behind a record are never known here.
        putValue(value, static_cast<SQLINTEGER>(SQL_COLUMN_NUMBER_UNKNOWN));
        return SQL_SUCCESS;
    case SQL_DIAG_ROW_NUMBER:
        putValue(value, static_cast<SQLLEN>(SQL_ROW_NUMBER_UNKNOWN));
        return SQL_SUCCESS;
    default:
        return SQL_ERROR;
    }
}

} // namespace labsim::odbc
