// What the station's login may do through the labsim ODBC driver, and how
// the driver shares the file: a refused statement changes nothing, a
// connect never waits for another connection's write, runaway statements
// stop.

#include "support/labsim_file.h"
#include "support/raw_odbc.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

using namespace TestSupport;

namespace {

// What a refused statement could have changed, read with full rights.
std::string fingerprint(LabsimFile& file)
{
    const labsim::Answer a = file.exec(
        "select cast((select count(*) from labrack.dbo.instrument_batch_log) as text) || '|' || "
        "(select group_concat(coalesce(curr_user, '-')) from labrack.dbo.racks) || '|' || "
        "cast((select count(*) from lab.dbo.samples) as text) || '|' || "
        "(select group_concat(status || coalesce(weight, '-')) from lab.dbo.lab_tracking) || '|' || "
        "(select group_concat(pw_hash) from pelmo.dbo.employees) as f");
    EXPECT_FALSE(a.failed);
    return a.failed ? std::string() : std::get<std::string>(*a.results.at(0).rows.at(0).at(0));
}

struct Refusal {
    const char* statement;
    SQLINTEGER native;
    const char* message;
};

} // namespace

TEST(LabsimRights, TheStationsLoginGetsTheServersPermissionErrorsAndChangesNothing)
{
    LabsimFile file;
    const std::string before = fingerprint(file);
    const Refusal cases[] = {
        {"select 1; delete from labrack.dbo.instrument_batch_log", 229,
         "The DELETE permission was denied on the object 'instrument_batch_log', database 'labrack', schema 'dbo'."},
        {"update labrack.dbo.racks set curr_user = 1005, curr_station = 'X'", 229,
         "The UPDATE permission was denied on the object 'racks', database 'labrack', schema 'dbo'."},
        {"update lab.dbo.lab_tracking set status = 'DONE'", 230,
         "The UPDATE permission was denied on the column 'status' of the object 'lab_tracking', database 'lab', "
         "schema 'dbo'."},
        {"insert into lab.dbo.samples (lab_id, lab_code, work_order_no, component_code) values (1, 'K', '1', 'X')",
         229, "The INSERT permission was denied on the object 'samples', database 'lab', schema 'dbo'."},
        {"with gone as (select lab_id from lab.dbo.samples) delete from lab.dbo.samples", 229,
         "The DELETE permission was denied on the object 'samples', database 'lab', schema 'dbo'."},
        {"select emp_num, pw_hash from pelmo.dbo.employees", 230,
         "The SELECT permission was denied on the column 'pw_hash' of the object 'employees', database 'pelmo', "
         "schema 'dbo'."},
        {"select 1; select 2", 262, "BATCH OF SEVERAL STATEMENTS permission denied in database 'lab'."},
        // A pragma function reads SQLite's catalogue, which is not there.
        {"select * from pragma_table_info('lab__samples')", 208, "Invalid object name 'sqlite_master'."},
        // labsim's own tables and SQLite's catalogue do not exist for a client.
        {"delete from labsim_journal", 208, "Invalid object name 'labsim_journal'."},
        {"delete from labsim_meta where key = 'format'", 208, "Invalid object name 'labsim_meta'."},
        {"insert or replace into labsim_procedure (db, name, text) values ('lab', 'tgrp_query', 'select 1')", 208,
         "Invalid object name 'labsim_procedure'."},
        {"select name from sqlite_master", 208, "Invalid object name 'sqlite_master'."},
    };
    for (const Refusal& c : cases) {
        RawConnection connection;
        ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
        SQLHSTMT stmt = connection.statement();
        EXPECT_EQ(connection.run(stmt, c.statement), SQL_ERROR) << c.statement;
        const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(records.size(), 1u) << c.statement;
        EXPECT_EQ(records[0].state, c.native == 208 ? "42S02" : "42000") << c.statement;
        EXPECT_EQ(records[0].native, c.native) << c.statement;
        EXPECT_EQ(records[0].message, c.message) << c.statement;
    }
    EXPECT_EQ(fingerprint(file), before);
    // The procedures and the file's format are untouched: a station still
    // connects and runs them.
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    ASSERT_EQ(connection.run(stmt, "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100021"),
              SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    EXPECT_GT(columns, 10);
}

TEST(LabsimRights, TheStationsOwnReadsAndWeightUpdatesAreAllowed)
{
    LabsimFile file;
    const char* const allowed[] = {
        "select * from pelmo.dbo.view_employees (nolock) where lab_code = 'KORVID'",
        "select * from sop.dbo.documents (nolock) where charindex('SCREEN;', Test_Group) > 0",
        "select ibl.* from labrack.dbo.instrument_batch_log ibl (nolock) where ibl.[fileName] is null",
        "select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) where isWeighed = 1",
        "update lab.dbo.testgroup_tbn set weight = 2.5 where lab_id = 4200425 and run_no = 1",
        "update lab.dbo.lab_tracking set weight = 2.5 where lab_id = 4200425 and test_group = 'TBN'",
        "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1002, @station = 'VISUAL', @action = 'GET'",
    };
    for (const char* statement : allowed) {
        RawConnection connection;
        ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
        SQLHSTMT stmt = connection.statement();
        const SQLRETURN rc = connection.run(stmt, statement);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << statement << ": "
                                                             << (diagnostics(SQL_HANDLE_STMT, stmt).empty()
                                                                     ? std::string("no record")
                                                                     : diagnostics(SQL_HANDLE_STMT, stmt)[0].message);
    }
}

namespace {

// Another program's write transaction, held open until release().
class HeldWrite {
public:
    explicit HeldWrite(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_,
                               "begin immediate; update lab__samples set customer = 'held' where lab_id = 4100021",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    ~HeldWrite() { sqlite3_close(db_); }
    void release() { sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

SQLRETURN runWithTimeout(RawConnection& connection, const std::string& sql, SQLULEN seconds, SQLHSTMT* out)
{
    SQLHSTMT stmt = connection.statement();
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
    *out = stmt;
    return connection.run(stmt, sql);
}

} // namespace

TEST(LabsimLocks, ALongWriteLocksNobodyOutButWritersWaitAtMostTheirTimeOut)
{
    LabsimFile file;
    HeldWrite write(file.path());

    // Connecting and reading (plain or through a procedure) do not wait.
    const auto start = std::chrono::steady_clock::now();
    RawConnection reader;
    ASSERT_EQ(reader.open(file.connectionString()), SQL_SUCCESS) << firstState(SQL_HANDLE_DBC, reader.dbc);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(runWithTimeout(reader, "select count(*) from lab.dbo.samples", 0, &stmt), SQL_SUCCESS);
    EXPECT_EQ(runWithTimeout(reader,
                             "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , "
                             "@priority = null, @spat = null, @visual = -1 ",
                             0, &stmt),
              SQL_SUCCESS)
        << firstState(SQL_HANDLE_STMT, stmt);
    EXPECT_LT(elapsedMs(start), 5000.0);

    // A writer waits for the other writer no longer than its time-out.
    const char* const writes[] = {
        "update lab.dbo.lab_tracking set weight = 1 where lab_id = 4200425 and test_group = 'TBN'",
        "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1002, @station = 'VISUAL', @action = 'GET'",
    };
    for (const char* sql : writes) {
        const auto waited = std::chrono::steady_clock::now();
        EXPECT_EQ(runWithTimeout(reader, sql, 1, &stmt), SQL_ERROR) << sql;
        EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "HYT00") << sql;
        EXPECT_GE(elapsedMs(waited), 900.0) << sql;
        EXPECT_LT(elapsedMs(waited), 10000.0) << sql;
    }
    // Once the other write is done, the same statement goes through.
    write.release();
    EXPECT_EQ(runWithTimeout(reader, writes[0], 1, &stmt), SQL_SUCCESS) << firstState(SQL_HANDLE_STMT, stmt);
}

TEST(LabsimLocks, RecursionStopsAtTheServersLimitWithItsMessage)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    const struct {
        const char* sql;
        const char* answer;  // first row's cells joined by "," ("" for the error)
    } cases[] = {
        // An anchor and 100 levels below it are allowed.
        {"with r(n) as (select 0 union all select n + 1 from r where n < 100) select max(n), count(*) from r",
         "100,101"},
        {"with r as (select 1 as n, 'a' as s union all select r.n + 1, s || 'b' from r where n < 3) "
         "select * from r order by n desc",
         "3,abb"},
        {"with r(n) as (select 0 union all select x.n + 1 from r as x where x.n < 101) select count(*) from r", ""},
        {"with r(n) as (select 1 union all select n + 1 from r) select count(*) from r", ""},
    };
    for (const auto& c : cases) {
        SQLHSTMT stmt = connection.statement();
        const SQLRETURN rc = connection.run(stmt, c.sql);
        if (*c.answer == '\0') {
            EXPECT_EQ(rc, SQL_ERROR) << c.sql;
            const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, stmt);
            ASSERT_EQ(records.size(), 1u) << c.sql;
            EXPECT_EQ(records[0].native, 530);
            EXPECT_EQ(records[0].message,
                      "The statement terminated. The maximum recursion 100 has been exhausted before statement "
                      "completion.");
            continue;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << c.sql << ": " << firstState(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        std::string row;
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i)
            row += (i > 1 ? "," : "") + charData(stmt, i);
        EXPECT_EQ(row, c.answer) << c.sql;
    }
}

TEST(LabsimLocks, TheTimeOutStopsAStatementWhileItsRowsAreRead)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    // Rows come slowly: about one in every thousand combinations.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runWithTimeout(connection,
                             "with a(x) as (select 1 union all select x + 1 from a where x < 100) "
                             "select a1.x, a2.x from a a1, a a2, a a3, a a4 where (a1.x * 7 + a2.x * 13 + a3.x * 17 + a4.x) % 1000 = 0",
                             1, &stmt),
              SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "HYT00");
    EXPECT_LT(elapsedMs(start), 10000.0);
    // The database is free again at once.
    RawConnection writer;
    ASSERT_TRUE(SQL_SUCCEEDED(writer.open(file.connectionString())));
    EXPECT_EQ(runWithTimeout(writer, "update lab.dbo.lab_tracking set weight = 1 where lab_id = 4200425", 1, &stmt),
              SQL_SUCCESS);
}

TEST(LabsimLocks, A16MegabyteValueArrivesWholeInPieces)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    ASSERT_EQ(connection.run(stmt, "select hex(zeroblob(8388608)) || 'end' as v"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    std::vector<char> piece(65536);
    std::size_t total = 0;
    std::string tail;
    SQLRETURN rc;
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece.data(), static_cast<SQLLEN>(piece.size()), nullptr))
           != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc));
        const std::size_t got = std::strlen(piece.data());
        total += got;
        tail = std::string(piece.data(), got);
    }
    EXPECT_EQ(total, 16u * 1024 * 1024 + 3);
    EXPECT_EQ(tail.substr(tail.size() - 5), "00end");
}
