// Feeds arbitrary bytes through the labsim ODBC driver's own entry points,
// as a station's round trip uses them: connect, execute, describe, fetch,
// read every value in pieces, read the diagnostic records, more results.
// The first byte sets the size of a SQLGetData piece (1 to 256 bytes), the
// second how each column is read; the rest is the statement. Every input
// runs on a database restored from a pristine seeded copy, so no input
// sees another's changes.
// Built as a libFuzzer target with -DSTATION_FUZZ=ON (clang), linked with
// the driver's code (not through a driver manager); the corpus test links
// the same entry point into a GoogleTest program.

#include "core/engine.h"

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Files {
    std::string pristine;
    std::string work;
};

const Files& files()
{
    static const Files made = [] {
        const auto dir = std::filesystem::temp_directory_path()
            / ("labsim_driver_fuzz_" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        static std::filesystem::path removeAtExit;
        removeAtExit = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        Files f{(dir / "pristine.db").string(), (dir / "work.db").string()};
        std::string error;
        if (!labsim::createDatabaseFrom(f.pristine, labsim::embeddedSources(), true, &error))
            std::abort();  // the fuzzer cannot do its work without a database
        return f;
    }();
    return made;
}

// The work database as the seed left it. Creating and seeding leave the
// pristine file whole, so copying the one file restores everything.
void restore()
{
    const Files& f = files();
    std::error_code ec;
    // The database and its journal, each with SQLite's write-ahead files.
    for (const std::string& file : {f.work, labsim::journalPath(f.work)})
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file + suffix, ec);
    if (!std::filesystem::copy_file(f.pristine, f.work, ec))
        std::abort();
}

bool ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Reads every record of a handle twice: they stay until the next call.
int readRecords(SQLSMALLINT type, SQLHANDLE handle)
{
    int first = 0;
    for (int pass = 0; pass < 2; ++pass) {
        int count = 0;
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLCHAR text[64];
            SQLSMALLINT length = 0;
            const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length);
            if (!ok(rc))
                break;
            if (std::strlen(reinterpret_cast<char*>(state)) != 5 || length < 0)
                std::abort();
            ++count;
        }
        SQLINTEGER number = -1;
        SQLGetDiagField(type, handle, 0, SQL_DIAG_NUMBER, &number, 0, nullptr);
        if (number != count)
            std::abort();
        if (pass == 0)
            first = count;
        else if (count != first)
            std::abort();
    }
    return first;
}

// Reads one value in pieces of `piece` bytes; the pieces must add up to
// the length the first one announced.
void readPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::size_t piece)
{
    std::vector<char> buffer(piece);
    const std::size_t room = cType == SQL_C_CHAR ? piece - 1 : piece;
    SQLLEN announced = -1;
    std::size_t got = 0;
    for (int calls = 0; calls < (1 << 22); ++calls) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer.data(), static_cast<SQLLEN>(piece), &indicator);
        if (rc == SQL_NO_DATA || !ok(rc)) {
            if (rc == SQL_ERROR && readRecords(SQL_HANDLE_STMT, stmt) == 0)
                std::abort();
            break;
        }
        if (indicator == SQL_NULL_DATA)
            return;
        if (announced < 0)
            announced = indicator;
        const std::size_t now = std::min<std::size_t>(room, static_cast<std::size_t>(indicator));
        if (cType == SQL_C_CHAR && buffer[now] != '\0')
            std::abort();
        got += now;
        if (rc == SQL_SUCCESS)
            break;
        if (room == 0)
            return;  // a piece with room for the terminator only
    }
    if (announced >= 0 && got != static_cast<std::size_t>(announced))
        std::abort();
}

void readValue(SQLHSTMT stmt, SQLUSMALLINT column, unsigned how, std::size_t piece)
{
    static const SQLSMALLINT kinds[] = {SQL_C_CHAR,   SQL_C_BINARY, SQL_C_SLONG,
                                        SQL_C_DOUBLE, SQL_C_TYPE_TIMESTAMP, SQL_C_DEFAULT};
    const SQLSMALLINT cType = kinds[(how + column) % (sizeof kinds / sizeof kinds[0])];
    if (cType == SQL_C_CHAR || cType == SQL_C_BINARY) {
        readPieces(stmt, column, cType, piece);
        return;
    }
    alignas(16) unsigned char target[64] = {};
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, cType, target, sizeof target, &indicator);
    if (rc == SQL_ERROR && readRecords(SQL_HANDLE_STMT, stmt) == 0)
        std::abort();
}

void readAnswer(SQLHSTMT stmt, unsigned how, std::size_t piece)
{
    for (int result = 0; result < 16; ++result) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            SQLCHAR name[32];
            SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable);
            SQLCHAR typeName[32];
            SQLLEN number = 0;
            SQLColAttribute(stmt, c, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, nullptr, nullptr);
            SQLColAttribute(stmt, c, SQL_DESC_LENGTH, nullptr, 0, nullptr, &number);
        }
        for (int row = 0; row < 200; ++row) {
            const SQLRETURN rc = SQLFetch(stmt);
            if (!ok(rc))
                break;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c)
                readValue(stmt, c, how, piece);
        }
        if (!ok(SQLMoreResults(stmt)))
            break;
    }
    SQLLEN count = 0;
    SQLRowCount(stmt, &count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t piece = std::size_t{1} + data[0];
    const unsigned how = data[1];
    const std::string statement(reinterpret_cast<const char*>(data) + 2, size - 2);
    restore();

    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::string conn = "UID=station;PWD=station;QuotedID=No;Database=" + files().work;
    if (!ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)conn.c_str(), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT)))
        std::abort();  // a restored database always connects
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    // A runaway statement is not a finding.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{2}), 0);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)statement.data(), static_cast<SQLINTEGER>(statement.size()));
    const int records = readRecords(SQL_HANDLE_STMT, stmt);
    // A failure or a warning always says why.
    if ((rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) && records == 0)
        std::abort();
    if (ok(rc))
        readAnswer(stmt, how, piece);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
