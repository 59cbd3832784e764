#pragma once

// What every benchmark program of labsim needs: a temporary folder made on
// first use and removed at exit (so --help leaves nothing behind), a main
// that finds the build's ODBC configuration, and one open connection through
// bare ODBC calls.

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace BenchSupport {

// /tmp/<prefix>-XXXXXX, the same folder on every call of the program.
inline const std::string& folder(const char* prefix)
{
    static const std::string made = [prefix] {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return pattern;
    }();
    return made;
}

inline int runAll(int argc, char** argv)
{
    setenv("ODBCSYSINI", STATION_ODBC_DIR, 0);
    setenv("ODBCINI", STATION_ODBC_DIR "/odbc.ini", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// One open bare ODBC connection, closed when the object dies.
class BareConnection {
public:
    explicit BareConnection(const std::string& connectionString)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        m_open = SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connectionString.c_str(), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~BareConnection()
    {
        if (m_open)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    bool open() const { return m_open; }
    SQLHDBC dbc() const { return m_dbc; }

    // Runs a statement and reads every column of every row of every result.
    void run(const std::string& sql)
    {
        SQLHSTMT stmt = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        char buffer[4096];
        do {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            while (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
                for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                    SQLLEN indicator = 0;
                    SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
                }
            }
        } while (SQL_SUCCEEDED(SQLMoreResults(stmt)));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

private:
    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    bool m_open = false;
};

} // namespace BenchSupport
