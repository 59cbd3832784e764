// What the gateway costs over bare ODBC calls. One round trip each way
// (connect, run the rack query, describe the columns, read every value by
// its type and every diagnostic record, close) against labsim. The bare side
// does the gateway's work with plain calls: it checks every return code,
// reads text in pieces until the value ends, and reads the records after
// executing. The two sides alternate within one benchmark, so a busy
// machine slows both alike; the counters give the ratio gateway / bare by
// wall time and by CPU time.
#include "bench_support.h"
#include "db/connection_pool.h"
#include "db/gateway.h"
#include "support/labsim_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kStatement =
    "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0004', @test_group = 'SCREEN'";

// A new demo database's connection string.
QString freshDatabase()
{
    // Google Benchmark may call a benchmark more than once: a new file each
    // time. Each is kept to the end, as the pool may still hold a connection
    // to it.
    static std::vector<std::unique_ptr<LabsimFile>> made;
    made.push_back(std::make_unique<LabsimFile>());
    return made.back()->connectionString();
}

bool ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Every diagnostic record of a handle, as the gateway reads them.
int readRecords(SQLSMALLINT type, SQLHANDLE handle)
{
    int count = 0;
    std::vector<SQLCHAR> text(512);
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!ok(SQLGetDiagRec(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                              &length)))
            return count;
        benchmark::DoNotOptimize(native);
        ++count;
    }
}

struct BareColumn {
    SQLSMALLINT type = 0;
};

// A value read the way its type asks; text in pieces until it ends.
bool readValue(SQLHSTMT stmt, SQLUSMALLINT index, SQLSMALLINT type, std::string* text)
{
    SQLLEN indicator = 0;
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT: {
        SQLINTEGER value = 0;
        if (!ok(SQLGetData(stmt, index, SQL_C_SLONG, &value, 0, &indicator)))
            return false;
        benchmark::DoNotOptimize(value);
        return true;
    }
    case SQL_DOUBLE:
    case SQL_FLOAT: {
        double value = 0;
        if (!ok(SQLGetData(stmt, index, SQL_C_DOUBLE, &value, 0, &indicator)))
            return false;
        benchmark::DoNotOptimize(value);
        return true;
    }
    case SQL_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT value{};
        if (!ok(SQLGetData(stmt, index, SQL_C_TYPE_TIMESTAMP, &value, sizeof value, &indicator)))
            return false;
        benchmark::DoNotOptimize(value);
        return true;
    }
    default: {
        text->clear();
        char buffer[4096];
        while (true) {
            const SQLRETURN rc = SQLGetData(stmt, index, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA || indicator == SQL_NULL_DATA)
                return true;
            if (!ok(rc))
                return false;
            const SQLLEN got = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)
                ? static_cast<SQLLEN>(sizeof buffer) - 1
                : indicator;
            text->append(buffer, static_cast<std::size_t>(got));
            if (rc == SQL_SUCCESS)
                return true;
        }
    }
    }
}

// One bare round trip; false when any call failed.
bool bareRoundTrip(SQLHENV env, const std::string& conn, std::int64_t* rows)
{
    SQLHDBC dbc = SQL_NULL_HANDLE;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        return false;
    bool good = ok(SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{300}), 0))
        && ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)conn.c_str(), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT));
    SQLHSTMT stmt = SQL_NULL_HANDLE;
    good = good && ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))
        && ok(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{60}), 0))
        && ok(SQLExecDirect(stmt, (SQLCHAR*)kStatement, SQL_NTS));
    readRecords(SQL_HANDLE_STMT, stmt);
    SQLSMALLINT count = 0;
    good = good && ok(SQLNumResultCols(stmt, &count));
    std::vector<BareColumn> columns;
    for (SQLUSMALLINT i = 1; good && i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        good = ok(SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable));
        columns.push_back(BareColumn{type});
    }
    std::string text;
    while (good) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        good = ok(rc);
        for (SQLUSMALLINT i = 1; good && i <= columns.size(); ++i)
            good = readValue(stmt, i, columns[i - 1].type, &text);
        ++*rows;
    }
    if (stmt != SQL_NULL_HANDLE)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return good;
}

bool gatewayRoundTrip(const QString& statement, std::int64_t* rows)
{
    RecordSet rs = Get_Recordset(statement, true);
    if (rs.Eof())
        return false;
    const QStringList names = rs.fieldNames();
    while (!rs.Eof()) {
        for (const QString& name : names)
            benchmark::DoNotOptimize(rs.Field(name));
        rs.MoveNext();
        ++*rows;
    }
    rs.Close();
    return true;
}

struct Clocks {
    double wall = 0;  // seconds
    double cpu = 0;

    static double cpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    template <typename F>
    bool time(F&& work)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = cpuNow();
        const bool good = work();
        cpu += cpuNow() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        return good;
    }
};

void BM_GatewayOverBareOdbc(benchmark::State& state)
{
    SQLHENV env = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // Like for like: the gateway opens and closes a connection for each
    // round trip too, instead of taking a kept one from the pool.
    const int keptConnections = ConnectionPool::capacity();
    ConnectionPool::setCapacity(0);
    // Each side has a database of its own, so neither reads the other's journal.
    const std::string bareConn = freshDatabase().toStdString();
    g_Conn_String = freshDatabase();
    const QString statement = QString::fromLatin1(kStatement);
    Clocks bare, gateway;
    std::int64_t bareRows = 0, gatewayRows = 0;
    for (auto _ : state) {
        if (!bare.time([&] { return bareRoundTrip(env, bareConn, &bareRows); })
            || !gateway.time([&] { return gatewayRoundTrip(statement, &gatewayRows); })) {
            state.SkipWithError("a round trip failed");
            break;
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    ConnectionPool::setCapacity(keptConnections);
    const double n = static_cast<double>(state.iterations());
    if (n == 0 || bareRows != gatewayRows)
        return;
    state.counters["bare_us"] = bare.wall / n * 1e6;
    state.counters["gateway_us"] = gateway.wall / n * 1e6;
    state.counters["ratio_wall"] = gateway.wall / bare.wall;
    state.counters["bare_cpu_us"] = bare.cpu / n * 1e6;
    state.counters["gateway_cpu_us"] = gateway.cpu / n * 1e6;
    state.counters["ratio_cpu"] = gateway.cpu / bare.cpu;
    state.counters["rows"] = static_cast<double>(bareRows) / n;
}

BENCHMARK(BM_GatewayOverBareOdbc)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runAll(argc, argv);
}
