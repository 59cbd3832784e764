#pragma once

// What every benchmark program of labsim needs: a temporary folder made on
// first use and removed at exit (so --help leaves nothing behind), a main
// that finds the build's ODBC configuration, and one open connection through
// bare ODBC calls.

#include "db/odbc_handle.h"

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

// One open bare ODBC connection (on the process's ODBC 3 environment),
// disconnected and freed when the object dies.
class BareConnection {
public:
    explicit BareConnection(const std::string& connectionString)
        : m_env(Odbc::environment()), m_dbc(Odbc::allocate(SQL_HANDLE_DBC, m_env->get()))
    {
        m_open = SQL_SUCCEEDED(SQLDriverConnect(m_dbc.get(), nullptr, (SQLCHAR*)connectionString.c_str(), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }

    bool open() const { return m_open; }
    SQLHDBC dbc() const { return m_dbc.get(); }

    // Runs a statement and reads every column of every row of every result.
    void run(const std::string& sql)
    {
        const OdbcHandle owned = Odbc::allocate(SQL_HANDLE_STMT, m_dbc.get());
        SQLHSTMT stmt = owned.get();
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
    }

private:
    std::shared_ptr<OdbcHandle> m_env;
    OdbcHandle m_dbc;
    bool m_open = false;
};

} // namespace BenchSupport
