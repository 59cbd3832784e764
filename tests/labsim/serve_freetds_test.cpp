// labsim over the network: FreeTDS's ODBC driver (tdsodbc through unixODBC)
// and tsql against `labsim serve`, as a laboratory's station reaches its
// server. The same statements through labsim's own in-process driver and
// through FreeTDS must leave the station the same records, columns and values.

#include "support/labsim_file.h"
#include "support/labsim_serve_process.h"
#include "support/raw_odbc.h"
#include "tds_test_client.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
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
    // Holds one of returnName's four words, taken from the first run, and turned to "error" if a
    // later SQLMoreResults fails.
    std::string returned;  // "success", "info", "error", "no data"
    // The first run's records come first, then those of each later result in the order they
    // arrived, with the tags stripped.
    std::vector<Diag> records;
    // The columns, types and rows lists run in parallel: index r in each refers to the same result
    // with columns.
    std::vector<std::vector<std::string>> columns;
    // The SQL type codes SQLDescribeCol reports, compared so that a driver naming a column's type
    // differently shows up.
    std::vector<std::vector<SQLSMALLINT>> types;
    // The rows are held as rows[result][row][column], each cell as the text charData returns.
    std::vector<std::vector<std::vector<std::string>>> rows;
};

// Any code other than these three, for example SQL_INVALID_HANDLE or SQL_STILL_EXECUTING, is
// reported as "error".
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
    // rfind(tag, 0) == 0 tests whether the message starts with the tag. Both tags are tried in
    // turn on the already shortened text, so "[FreeTDS][SQL Server]Login failed" becomes "Login
    // failed". A message that starts with the FreeTDS tag followed by the labsim one loses both.
    for (Diag& d : records) {
        for (const char* tag : {"[FreeTDS][SQL Server]", "[labsim]"}) {
            if (d.message.rfind(tag, 0) == 0)
                d.message.erase(0, std::strlen(tag));
        }
    }
    return records;
}

// Each call gets a fresh statement handle, so no cursor or attribute is left over from an earlier
// case. The diagnostics are read straight after the run, before SQLNumResultCols or any other call
// on the handle, because each ODBC call clears that handle's records. If the first run fails, the
// loop never starts and the Outcome has records but no columns.
Outcome runOn(RawConnection& connection, const std::string& sql)
{
    Outcome out;
    // A handle of its own, freed at the end as the station frees it.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // The return code is not checked; a failed allocation shows up later as an error from the run.
    SQLAllocHandle(SQL_HANDLE_STMT, connection.dbc, &stmt);
    SQLRETURN rc = connection.run(stmt, sql);
    out.returned = returnName(rc);
    out.records = withoutTags(diagnostics(SQL_HANDLE_STMT, stmt));
    // The loop goes on while the run or SQLMoreResults succeeds; SQL_NO_DATA from SQLMoreResults
    // ends it.
    while (SQL_SUCCEEDED(rc)) {
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt, &count);
        // A count of zero means the result only counts rows, so it is not recorded.
        if (count > 0) {
            std::vector<std::string> names;
            std::vector<SQLSMALLINT> types;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
                // The buffer is zero-filled, so the name is terminated even when the driver writes
                // nothing.
                SQLCHAR name[256] = {};
                SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
                SQLULEN size = 0;
                SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable);
                names.emplace_back(reinterpret_cast<char*>(name));
                types.push_back(type);
            }
            std::vector<std::vector<std::string>> rows;
            // Fetching stops at any code other than SQL_SUCCESS, so a row fetched with info, or a
            // failed fetch, ends the result without recording its diagnostics.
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
        // Records from a later result are appended after the first run's records. An error here
        // overrides an earlier success, while info keeps the word the first run gave.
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

// Each record becomes a line such as "42000 18456 Login failed for user 'x'.\n". An empty list
// gives "", which the tests use to mean no record at all. Comparing the text lets gtest print the
// differing records whole.
std::string describe(const std::vector<Diag>& records)
{
    std::string text;
    for (const Diag& d : records)
        text += d.state + " " + std::to_string(d.native) + " " + d.message + "\n";
    return text;
}

// Every test is skipped rather than failed on a machine without tdsodbc.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!freetdsOdbcAvailable())
            GTEST_SKIP() << "FreeTDS's ODBC driver (tdsodbc) is not installed";
    }
};

// The handle is stored in *out before the run, so the caller can read its diagnostics even when
// the run fails. The timeout is passed as a pointer-sized integer, as SQLSetStmtAttr takes integer
// attributes. The handle is not freed here.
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
    // There are two separate files, and each case runs on both, so the inserts and updates below
    // leave the two files in step for later cases.
    LabsimFile local;
    LabsimFile remote;
    LabsimServeProcess server(remote.path());
    // A port of 0 means the server did not come up; its error output is shown.
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();

    RawConnection direct;
    ASSERT_TRUE(SQL_SUCCEEDED(direct.open(local.connectionString())));
    RawConnection freetds;
    ASSERT_TRUE(SQL_SUCCEEDED(freetds.open(server.freetdsConnectionString())))
        << describe(diagnostics(SQL_HANDLE_DBC, freetds.dbc));

    // The default members let most cases give only the statement.
    struct Case {
        const char* sql;
        // What FreeTDS returns where it differs from the in-process driver:
        // a server counts the rows an update changed, none included, so
        // FreeTDS answers success where labsim's driver answers no data.
        const char* freetdsReturns = nullptr;
        // FreeTDS writes a datetime with its milliseconds (".000").
        bool millisecondsAdded = false;
        // FreeTDS derives the SQLSTATE from the server's number by a table
        // of its own, which gives some numbers another state than labsim's
        // driver does.
        const char* freetdsState = nullptr;
        // Columns the schema declares finer than the driver's four types
        // (the driver says SQL_INTEGER for any integer).
        std::vector<std::pair<std::string, SQLSMALLINT>> finerTypes = {};
    };
    // Order matters: the two identical inserts differ only because the first one has already run.
    // The updates then change rows that both files share.
    const Case cases[] = {
        {kStationStatement},
        {"select 1 as one, 'x' as two, null as nothing, 2.5 as half, 'Grüße' as text"},
        {"select lab_id, run_no, status, weight, date_inserted from lab.dbo.lab_tracking where lab_id = 4100023 "
         "order by run_no",
         nullptr, true},
        {"exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100021", nullptr, false, nullptr,
         {{"STATUS_VISUAL", SQL_SMALLINT}, {"STATUS_SPAT", SQL_SMALLINT}, {"STATUS_IMAGE", SQL_SMALLINT}}},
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
        {"update lab.dbo.lab_tracking set weight = 'heavy' where lab_id = 4200425 and test_group = 'TBN'", nullptr,
         false, "42000"},
        // longer than a varchar's 8000 bytes: sent as varchar(max)
        {"select hex(zeroblob(6000)) || 'end' as v"},
    };
    for (const Case& c : cases) {
        // The expected outcome is adjusted to FreeTDS's known differences before the FreeTDS
        // outcome is normalised and compared.
        Outcome expected = runOn(direct, c.sql);
        // Only the first record's state is replaced; for the 'heavy' update, labsim's state is
        // changed to "42000".
        if (c.freetdsState && !expected.records.empty())
            expected.records[0].state = c.freetdsState;
        // A named column's expected type is replaced in every result that has it; for example,
        // STATUS_VISUAL is expected as SQL_SMALLINT where the in-process driver reports
        // SQL_INTEGER.
        for (const auto& [name, type] : c.finerTypes) {
            for (std::size_t r = 0; r < expected.columns.size(); ++r)
                for (std::size_t i = 0; i < expected.columns[r].size(); ++i)
                    if (expected.columns[r][i] == name)
                        expected.types[r][i] = type;
        }
        Outcome got = runOn(freetds, c.sql);
        // A 23-character cell with ".000" at offset 19, such as "YYYY-MM-DD hh:mm:ss.000", is cut
        // to its 19 characters. Cells with other milliseconds or another length are left as they
        // are.
        if (c.millisecondsAdded) {
            for (auto& result : got.rows)
                for (auto& row : result)
                    for (std::string& cell : row)
                        if (cell.size() == 23 && cell.compare(19, 4, ".000") == 0)
                            cell.resize(19);
        }
        // Only the return word has an override; the records, columns, types and rows must match
        // exactly.
        EXPECT_EQ(got.returned, c.freetdsReturns ? c.freetdsReturns : expected.returned) << c.sql;
        EXPECT_EQ(describe(got.records), describe(expected.records)) << c.sql;
        EXPECT_EQ(got.columns, expected.columns) << c.sql;
        EXPECT_EQ(got.types, expected.types) << c.sql;
        EXPECT_EQ(got.rows, expected.rows) << c.sql;
    }
}

TEST_F(ServeTest, LogsInOnlyWithTheFilesStationLoginAndAKnownDatabase)
{
    LabsimFile file;
    // Going by the cases below, the login name is matched without regard to case and the password
    // with it.
    file.keepStationLogin(QStringLiteral("Station7"), QStringLiteral("s3cret"));
    LabsimServeProcess server(file.path());
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();
    // records is the expected describe() text after tags are stripped.
    const struct {
        QString login, password, database;
        std::string records;  // "" for a login that succeeds
    } cases[] = {
        {"station7", "s3cret", "lab", ""},  // the name in any case
        {"Station7", "s3cret", "labrack", ""},
        {"Station7", "S3CRET", "lab",
         "42000 18456 Login failed for user 'Station7'.\n08001 0 Unable to connect to data source\n"},
        {"someone", "s3cret", "lab",
         "42000 18456 Login failed for user 'someone'.\n08001 0 Unable to connect to data source\n"},
        // FreeTDS ranks the graver record (class 14) before the other (11).
        {"Station7", "s3cret", "master",
         "42000 18456 Login failed for user 'Station7'.\n"
         "42000 4060 Cannot open database \"master\" requested by the login. The login failed.\n"
         "08001 0 Unable to connect to data source\n"},
    };
    for (const auto& c : cases) {
        RawConnection connection;
        QString text = server.freetdsConnectionString(c.login, c.password);
        // The database is swapped into the connection string by text replacement; if the string
        // has no "Database=lab;", nothing changes.
        text.replace(QStringLiteral("Database=lab;"), QStringLiteral("Database=%1;").arg(c.database));
        const SQLRETURN rc = connection.open(text);
        // The records are checked for every case, so a successful login must leave no record at
        // all.
        EXPECT_EQ(describe(withoutTags(diagnostics(SQL_HANDLE_DBC, connection.dbc))), c.records)
            << c.login.toStdString() << "/" << c.database.toStdString();
        if (!c.records.empty()) {
            EXPECT_EQ(rc, SQL_ERROR);
            continue;
        }
        ASSERT_TRUE(SQL_SUCCEEDED(rc));
        // The at() calls throw if there is no row, which fails the test instead of reading out of
        // range.
        EXPECT_EQ(runOn(connection, kStationStatement).rows.at(0).at(0).at(0), "SCR-0001");
    }
    // A refused login is not journalled as a statement, and the password
    // never reaches the server's output.
    EXPECT_EQ(file.journal().size(), 2) << file.journal().join(QLatin1Char('\n')).toStdString();
    // An exit code of 0 is expected. Only after the stop is the whole error output checked for the
    // password.
    EXPECT_EQ(server.stop(), 0);
    EXPECT_FALSE(server.errorOutput().contains(QStringLiteral("s3cret")));
}

TEST_F(ServeTest, ATimeOutCancelsTheStatementOnTheServerAndTheConnectionGoesOn)
{
    LabsimFile file;
    LabsimServeProcess server(file.path());
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(server.freetdsConnectionString())));

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // A one-second timeout is set against a statement that runs for many seconds, so the expected
    // outcome is SQL_ERROR with HYT00.
    EXPECT_EQ(runWithTimeout(connection, kSlowStatement, 1, &stmt), SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "HYT00");

    // The same connection answers the next statement, and the statement it
    // was cancelled in holds no lock: a write goes through at once.
    const Outcome next = runOn(connection, kStationStatement);
    EXPECT_EQ(next.returned, "success") << describe(next.records);
    // If the cancelled statement still held a lock, this update would wait out its two seconds and
    // fail with HYT00 instead of returning SQL_SUCCESS. stmt is reused so its diagnostics can be
    // printed.
    EXPECT_EQ(runWithTimeout(connection, "update lab.dbo.lab_tracking set weight = 1 where lab_id = 4200425", 2,
                             &stmt),
              SQL_SUCCESS)
        << describe(diagnostics(SQL_HANDLE_STMT, stmt));
}

TEST_F(ServeTest, TwoConnectionsAreServedAtOnce)
{
    LabsimFile file;
    LabsimServeProcess server(file.path());
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();
    RawConnection slow;
    RawConnection quick;
    ASSERT_TRUE(SQL_SUCCEEDED(slow.open(server.freetdsConnectionString())));
    ASSERT_TRUE(SQL_SUCCEEDED(quick.open(server.freetdsConnectionString())));

    // slowDone is atomic because the worker thread writes it while the main thread reads it.
    // slowState is only read after the join.
    std::atomic<bool> slowDone{false};
    std::string slowState;
    std::thread running([&] {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        // The four-second timeout limits how long the slow statement runs; it is expected to end
        // in HYT00.
        runWithTimeout(slow, kSlowStatement, 4, &stmt);
        slowState = firstState(SQL_HANDLE_STMT, stmt);
        slowDone = true;
    });
    // The 200 ms head start lets the slow statement get under way before the quick one is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // While the first connection's statement runs, the second is answered.
    const Outcome answer = runOn(quick, kStationStatement);
    // This is read before the join: if the quick answer came only after the slow statement ended,
    // the flag is false and the test fails.
    const bool answeredMeanwhile = !slowDone;
    running.join();
    EXPECT_EQ(answer.returned, "success") << describe(answer.records);
    EXPECT_TRUE(answeredMeanwhile);
    EXPECT_EQ(slowState, "HYT00");
}

TEST_F(ServeTest, TheFaultKnobsFailAsAServerOnTheWireWould)
{
    LabsimFile file;
    // Rows are counted until a fetch stops. fetchFailed is SQL_ERROR only when that last fetch
    // failed; SQL_NO_DATA counts as success. If the run itself fails, nothing is fetched and
    // fetched stays SQL_SUCCESS.
    auto rowsOf = [](RawConnection& connection, SQLRETURN* fetchFailed) {
        SQLHSTMT stmt = connection.statement();
        const SQLRETURN rc = connection.run(stmt, "select lab_id from lab.dbo.samples");
        int rows = 0;
        SQLRETURN fetched = SQL_SUCCESS;
        while (SQL_SUCCEEDED(rc) && (fetched = SQLFetch(stmt)) == SQL_SUCCESS)
            ++rows;
        *fetchFailed = fetched == SQL_ERROR ? SQL_ERROR : SQL_SUCCESS;
        return std::make_pair(rows, firstState(SQL_HANDLE_STMT, stmt));
    };
    const struct {
        QStringList knobs;
        std::function<void(LabsimServeProcess&)> check;
    } cases[] = {
        {{"--fail-connect", "1"},
         [](LabsimServeProcess& server) {
             // With the knob at 1, the first connection is refused with 08001 and the next one is
             // accepted.
             RawConnection first;
             EXPECT_EQ(first.open(server.freetdsConnectionString()), SQL_ERROR);
             EXPECT_EQ(firstState(SQL_HANDLE_DBC, first.dbc), "08001");
             RawConnection second;
             EXPECT_TRUE(SQL_SUCCEEDED(second.open(server.freetdsConnectionString())));
         }},
        {{"--connect-delay-ms", "3000"},
         [](LabsimServeProcess& server) {
             RawConnection connection;
             // There is a one-second login timeout against a 3000 ms delay. Finishing under 2900
             // ms shows the driver gave up instead of waiting for the server.
             SQLSetConnectAttr(connection.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
             const auto start = std::chrono::steady_clock::now();
             EXPECT_EQ(connection.open(server.freetdsConnectionString()), SQL_ERROR);
             EXPECT_EQ(firstState(SQL_HANDLE_DBC, connection.dbc), "HYT00");
             EXPECT_LT(elapsedMs(start), 2900.0);
         }},
        {{"--fail-statement", "2"},
         [](LabsimServeProcess& server) {
             // The first statement succeeds and the second finds the connection closed, which
             // FreeTDS reports as its own 20017 record.
             RawConnection connection;
             ASSERT_TRUE(SQL_SUCCEEDED(connection.open(server.freetdsConnectionString())));
             EXPECT_EQ(runOn(connection, kStationStatement).returned, "success");
             const Outcome lost = runOn(connection, kStationStatement);
             EXPECT_EQ(lost.returned, "error");
             ASSERT_FALSE(lost.records.empty());
             // FreeTDS's record for a connection the server closed.
             EXPECT_EQ(describe(lost.records), "01000 20017 Unexpected EOF from the server\n");
         }},
        {{"--fail-statement-quietly", "1"},
         [](LabsimServeProcess& server) {
             RawConnection connection;
             ASSERT_TRUE(SQL_SUCCEEDED(connection.open(server.freetdsConnectionString())));
             // The quiet failure returns an error with no record, and the same connection then
             // answers the next statement.
             const Outcome quiet = runOn(connection, kStationStatement);
             EXPECT_EQ(quiet.returned, "error");
             EXPECT_EQ(describe(quiet.records), "");
             EXPECT_EQ(runOn(connection, kStationStatement).returned, "success");
         }},
        {{"--drop-after-rows", "2"},
         [&](LabsimServeProcess& server) {
             // Two rows arrive, then the fetch fails with state 01000 as the connection drops.
             RawConnection connection;
             ASSERT_TRUE(SQL_SUCCEEDED(connection.open(server.freetdsConnectionString())));
             SQLRETURN fetchFailed = SQL_SUCCESS;
             const auto [rows, state] = rowsOf(connection, &fetchFailed);
             EXPECT_EQ(rows, 2);
             EXPECT_EQ(fetchFailed, SQL_ERROR);
             EXPECT_EQ(state, "01000");
         }},
        {{"--statement-delay-ms", "2500"},
         [](LabsimServeProcess& server) {
             // A 2500 ms delay against a one-second timeout gives HYT00. A five-second timeout
             // then covers the delay on the same connection.
             RawConnection connection;
             ASSERT_TRUE(SQL_SUCCEEDED(connection.open(server.freetdsConnectionString())));
             SQLHSTMT stmt = SQL_NULL_HSTMT;
             EXPECT_EQ(runWithTimeout(connection, kStationStatement, 1, &stmt), SQL_ERROR);
             EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "HYT00");
             EXPECT_EQ(runWithTimeout(connection, kStationStatement, 5, &stmt), SQL_SUCCESS);
         }},
    };
    for (const auto& c : cases) {
        // The knobs are named in any failure from this case.
        SCOPED_TRACE(c.knobs.join(QLatin1Char(' ')).toStdString());
        // Each case gets its own server on the same file, stopped when it goes out of scope at the
        // end of the iteration.
        LabsimServeProcess server(file.path(), c.knobs);
        ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();
        c.check(server);
    }
}

TEST_F(ServeTest, TsqlLogsInAndRunsAProcedureAndStopsTheServerCleanly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tsql")).isEmpty())
        GTEST_SKIP() << "tsql (freetds-bin) is not installed";
    LabsimFile file;
    LabsimServeProcess server(file.path());
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();
    // tsql runs with the server's host and port and the login "station". The input is written to
    // its stdin, and closing the channel lets tsql end after the batch. The channels are merged so
    // that error messages are part of the output. After 30 seconds the process is killed.
    auto tsql = [&](const QString& password, const QString& input) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("tsql"), {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                               QString::number(server.port()), QStringLiteral("-U"),
                                               QStringLiteral("station"), QStringLiteral("-P"), password});
        process.write(input.toUtf8());
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
        }
        return QString::fromUtf8(process.readAll());
    };
    // "go" ends the batch; the output must show the column header, a cell and the procedure's
    // return status.
    const QString output = tsql(QStringLiteral("station"), QString::fromLatin1(kStationStatement) + "\ngo\n");
    EXPECT_TRUE(output.contains(QStringLiteral("RACK_DESC"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("SCR-0001"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("return status = 0"))) << output.toStdString();

    // With a wrong password, tsql prints the server's message number and text.
    const QString refused = tsql(QStringLiteral("wrong"), QStringLiteral("select 1\ngo\n"));
    EXPECT_TRUE(refused.contains(QStringLiteral("Msg 18456"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("Login failed for user 'station'."))) << refused.toStdString();

    // SIGTERM with a client still connected: the server closes it and ends.
    RawConnection connected;
    // The client stays open while the server is stopped, and a clean exit still returns 0.
    ASSERT_TRUE(SQL_SUCCEEDED(connected.open(server.freetdsConnectionString())));
    EXPECT_EQ(server.stop(), 0);
}

// Silent sockets from another machine, reopened as soon as the server closes
// one, hold every slot for logins under way (and would hold every slot of
// the server if they could): a station is served all the same.
TEST_F(ServeTest, AStationIsServedWhileAHogHoldsEverySlotForLoginsUnderWay)
{
    LabsimFile file;
    // The limits are eight connections in all, four logins under way and a 30-second login
    // timeout. The hog tries to hold eight sockets.
    LabsimServeProcess server(file.path(), {"--max-connections", "8", "--max-pending-logins", "4",
                                            "--login-timeout-ms", "30000"});
    ASSERT_NE(server.port(), 0) << server.errorOutput().toStdString();

    std::atomic<bool> done{false};
    std::atomic<int> held{0};
    // The hog never sends a login. Each round it drops the sockets the server closed (a 1 ms
    // read), records how many remain, refills to eight from another source address, and sleeps 20
    // ms.
    std::thread hog([&] {
        std::vector<std::unique_ptr<TdsTest::Client>> sockets;
        while (!done) {
            labsim::tds::Bytes reply;
            std::erase_if(sockets, [&](const auto& s) {
                return s->read(&reply, std::chrono::milliseconds(1)) == TdsTest::Client::Got::Closed;
            });
            held = static_cast<int>(sockets.size());
            while (sockets.size() < 8)
                sockets.push_back(std::make_unique<TdsTest::Client>(server.port(), "127.0.0.2"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // This waits up to 500 × 10 ms, that is five seconds, for the hog to hold at least four
    // sockets.
    for (int i = 0; i < 500 && held < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(held, 4);

    // Three stations in turn must each log in and run the statement while the hog keeps its
    // sockets open.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RawConnection station;
        ASSERT_TRUE(SQL_SUCCEEDED(station.open(server.freetdsConnectionString())))
            << describe(diagnostics(SQL_HANDLE_DBC, station.dbc));
        const Outcome answer = runOn(station, kStationStatement);
        EXPECT_EQ(answer.returned, "success") << describe(answer.records);
    }
    // done ends the hog's loop; its sockets close when its vector goes out of scope.
    done = true;
    hog.join();
}
