// labsim over the network: FreeTDS's ODBC driver (tdsodbc through unixODBC)
// and tsql against `labsim serve`, as a laboratory's station reaches its
// server. The same statements through labsim's own in-process driver and
// through FreeTDS must leave the station the same records, columns and values.

#include "support/labsim_file.h"
#include "support/labsim_serve_process.h"
#include "support/raw_odbc.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

const char* const kStationStatement = "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , "
                                      "@priority = null, @spat = null, @visual = -1 ";

// What a statement left the station: the records, then every result with
// columns (a result that only counts rows is left out), cells as text.
struct Outcome {
    std::string returned;  // "success", "info", "error", "no data"
    std::vector<Diag> records;
    std::vector<std::vector<std::string>> columns;
    std::vector<std::vector<SQLSMALLINT>> types;
    std::vector<std::vector<std::vector<std::string>>> rows;
};

std::string returnName(SQLRETURN rc)
{
    switch (rc) {
    case SQL_SUCCESS:
        return "success";
    case SQL_SUCCESS_WITH_INFO:
        return "info";
    case SQL_NO_DATA:
        return "no data";
    default:
        return "error";
    }
}

// FreeTDS puts its own tag before the server's text.
std::vector<Diag> withoutTags(std::vector<Diag> records)
{
    for (Diag& d : records) {
        for (const char* tag : {"[FreeTDS][SQL Server]", "[labsim]"}) {
            if (d.message.rfind(tag, 0) == 0)
                d.message.erase(0, std::strlen(tag));
        }
    }
    return records;
}

Outcome runOn(RawConnection& connection, const std::string& sql)
{
    Outcome out;
    // A handle of its own, freed at the end as the station frees it.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, connection.dbc, &stmt);
    SQLRETURN rc = connection.run(stmt, sql);
    out.returned = returnName(rc);
    out.records = withoutTags(diagnostics(SQL_HANDLE_STMT, stmt));
    while (SQL_SUCCEEDED(rc)) {
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt, &count);
        if (count > 0) {
            std::vector<std::string> names;
            std::vector<SQLSMALLINT> types;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
                SQLCHAR name[256] = {};
                SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
                SQLULEN size = 0;
                SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable);
                names.emplace_back(reinterpret_cast<char*>(name));
                types.push_back(type);
            }
            std::vector<std::vector<std::string>> rows;
            while (SQLFetch(stmt) == SQL_SUCCESS) {
                std::vector<std::string> row;
                for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c)
                    row.push_back(charData(stmt, c));
                rows.push_back(std::move(row));
            }
            out.columns.push_back(std::move(names));
            out.types.push_back(std::move(types));
            out.rows.push_back(std::move(rows));
        }
        rc = SQLMoreResults(stmt);
        if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) {
            for (Diag& d : withoutTags(diagnostics(SQL_HANDLE_STMT, stmt)))
                out.records.push_back(std::move(d));
            if (rc == SQL_ERROR)
                out.returned = "error";
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return out;
}

std::string describe(const std::vector<Diag>& records)
{
    std::string text;
    for (const Diag& d : records)
        text += d.state + " " + std::to_string(d.native) + " " + d.message + "\n";
    return text;
}

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!freetdsOdbcAvailable())
            GTEST_SKIP() << "FreeTDS's ODBC driver (tdsodbc) is not installed";
    }
};

SQLRETURN runWithTimeout(RawConnection& connection, const std::string& sql, SQLULEN seconds, SQLHSTMT* out)
{
    SQLHSTMT stmt = connection.statement();
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
    *out = stmt;
    return connection.run(stmt, sql);
}

// A statement that runs for many seconds unless stopped.
const char* const kSlowStatement =
    "with a(x) as (select 1 union all select x + 1 from a where x < 100) "
    "select a1.x, a2.x from a a1, a a2, a a3, a a4 where (a1.x * 7 + a2.x * 13 + a3.x * 17 + a4.x) % 1000 = 0";

} // namespace

TEST_F(ServeTest, FreeTdsGetsTheSameAnswersAsTheInProcessDriver)
{
    LabsimFile local;
    LabsimFile remote;
    LabsimServeProcess server(remote.path());
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();

    RawConnection direct;
    ASSERT_TRUE(SQL_SUCCEEDED(direct.open(local.connectionString())));
    RawConnection freetds;
    ASSERT_TRUE(SQL_SUCCEEDED(freetds.open(server.freetdsConnectionString())))
        << describe(diagnostics(SQL_HANDLE_DBC, freetds.dbc));

    struct Case {
        const char* sql;
        // What FreeTDS returns where it differs from the in-process driver:
        // a server counts the rows an update changed, none included, so
        // FreeTDS answers success where labsim's driver answers no data.
        const char* freetdsReturns = nullptr;
        // FreeTDS writes a datetime with its milliseconds (".000").
        bool millisecondsAdded = false;
    };
    const Case cases[] = {
        {kStationStatement},
        {"select 1 as one, 'x' as two, null as nothing, 2.5 as half, 'Grüße' as text"},
        {"select lab_id, run_no, status, weight, date_inserted from lab.dbo.lab_tracking where lab_id = 4100023 "
         "order by run_no",
         nullptr, true},
        {"exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100021"},
        // error records: unknown procedure, syntax, unknown object and column,
        // rights, a procedure's raise
        {"exec lab.dbo.no_such_procedure"},
        {"select from"},
        {"select * from lab.dbo.no_such_table"},
        {"select no_such_column from lab.dbo.samples"},
        {"delete from lab.dbo.samples"},
        {"exec lab.dbo.tgrp_query @testgroup = 'OTHER', @labid = 4100021"},
        // a new run; then a PRINT inside the procedure, with the run it answers
        {"exec Lab.dbo.labtrack_inserttest  @labnumber = '04200521', @labcode = 'KORVID', @testgrp = 'PrtCount'"},
        {"exec Lab.dbo.labtrack_inserttest  @labnumber = '04200521', @labcode = 'KORVID', @testgrp = 'PrtCount'"},
        // rows changed, none changed
        {"update lab.dbo.lab_tracking set weight = 1 where lab_id = 4200425 and test_group = 'TBN'"},
        {"update lab.dbo.lab_tracking set weight = 1 where lab_id = -1", "success"},
    };
    for (const Case& c : cases) {
        const Outcome expected = runOn(direct, c.sql);
        Outcome got = runOn(freetds, c.sql);
        if (c.millisecondsAdded) {
            for (auto& result : got.rows)
                for (auto& row : result)
                    for (std::string& cell : row)
                        if (cell.size() == 23 && cell.compare(19, 4, ".000") == 0)
                            cell.resize(19);
        }
        EXPECT_EQ(got.returned, c.freetdsReturns ? c.freetdsReturns : expected.returned) << c.sql;
        EXPECT_EQ(describe(got.records), describe(expected.records)) << c.sql;
        EXPECT_EQ(got.columns, expected.columns) << c.sql;
        EXPECT_EQ(got.types, expected.types) << c.sql;
        EXPECT_EQ(got.rows, expected.rows) << c.sql;
    }
}
