// What the gateway costs over bare ODBC calls: one round trip (connect, run a
// rack query, read every column of every row, close) both ways, against labsim,
// in the same run. Report the ratio gateway / bare.
#include "db/gateway.h"
#include "core/engine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const char* const kStatement =
    "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0004', @test_group = 'SCREEN'";

std::string& benchFolder()
{
    static std::string folder;
    return folder;
}

// Each benchmark gets a fresh demo database of its own, so neither inherits
// the other's journal.
std::string freshDatabase(const char* name)
{
    const std::string path = benchFolder() + "/" + name + ".db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
    std::string error;
    if (!labsim::createDatabase(path, &error) || !labsim::seedDemo(path, &error)) {
        fprintf(stderr, "labsim: %s\n", error.c_str());
        std::exit(1);
    }
    return "DSN=labsim;UID=station;PWD=station;QuotedID=No;Database=" + path;
}

void BM_BareOdbc(benchmark::State& state)
{
    SQLHENV env = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    const std::string conn = freshDatabase("bare");
    std::int64_t rows = 0;
    for (auto _ : state) {
        SQLHDBC dbc = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLULEN loginTimeout = 300;
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(loginTimeout), 0);
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)conn.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT))) {
            state.SkipWithError("connect failed");
            break;
        }
        SQLHSTMT stmt = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLULEN queryTimeout = 60;
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(queryTimeout), 0);
        SQLExecDirect(stmt, (SQLCHAR*)kStatement, SQL_NTS);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        char buffer[4096];
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                SQLLEN indicator = 0;
                SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
                benchmark::DoNotOptimize(buffer);
            }
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_Gateway(benchmark::State& state)
{
    g_Conn_String = QString::fromStdString(freshDatabase("gateway"));
    const QString statement = QString::fromLatin1(kStatement);
    std::int64_t rows = 0;
    for (auto _ : state) {
        RecordSet rs = Get_Recordset(statement, true);
        const QStringList names = rs.fieldNames();
        while (!rs.Eof()) {
            for (const QString& name : names)
                benchmark::DoNotOptimize(rs.Field(name));
            rs.MoveNext();
            ++rows;
        }
        rs.Close();
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BareOdbc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gateway)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("ODBCSYSINI", STATION_ODBC_DIR, 0);
    setenv("ODBCINI", STATION_ODBC_DIR "/odbc.ini", 0);
    char folder[] = "/tmp/gateway-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    benchFolder() = folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
