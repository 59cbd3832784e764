// What the station's login may do through the labsim ODBC driver, and how
// the driver shares the file: a refused statement changes nothing, a
// connect never waits for another connection's write, runaway statements
// stop.

#include "support/labsim_file.h"
#include "support/raw_odbc.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace TestSupport;

namespace {

// What one statement may add to the process's memory at its peak (the
// process holds the driver, as the station does).
constexpr long long kMemoryBound = 100LL << 20;

} // namespace

namespace {

// What a refused statement could have changed, read with full rights.
std::string fingerprint(LabsimFile& file)
{
    // Runs with full rights through file.exec, not the station's login. It packs into one text
    // value the batch log count, each rack's holder and station, the sample count, each tracking
    // row's status and weight, and every password hash, with '-' for nulls. Any change a refused
    // statement made therefore shows as a different string.
    const labsim::Answer a = file.exec(
        "select cast((select count(*) from labrack.dbo.instrument_batch_log) as text) || '|' || "
        "(select group_concat(coalesce(curr_user, '-') || coalesce(curr_station, '-')) from labrack.dbo.racks) || '|' || "
        "cast((select count(*) from lab.dbo.samples) as text) || '|' || "
        "(select group_concat(status || coalesce(weight, '-')) from lab.dbo.lab_tracking) || '|' || "
        "(select group_concat(pw_hash) from pelmo.dbo.employees) as f");
    EXPECT_FALSE(a.failed);
    // A failed read returns an empty string, but the EXPECT above has already failed the test, so
    // a later match of two empty fingerprints cannot hide it.
    return a.failed ? std::string() : std::get<std::string>(*a.results.at(0).rows.at(0).at(0));
}

// A statement the station's login must be refused, with the native error number and the exact
// message it must answer with.
struct Refusal {
    const char* statement;
    SQLINTEGER native;
    const char* message;
};

// The one record a statement answered: "<state> <native> <message>".
std::string onlyRecord(SQLHSTMT stmt)
{
    // Any count other than one yields a text such as "2 records", which never equals an expected
    // record, so a failed comparison reports the count.
    const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, stmt);
    if (records.size() != 1)
        return std::to_string(records.size()) + " records";
    return records[0].state + " " + std::to_string(records[0].native) + " " + records[0].message;
}

// A statement time-out, so a statement that would run for ever fails the
// test instead of hanging it.
constexpr SQLULEN kGenerousSeconds = 30;

SQLRETURN runBounded(RawConnection& connection, SQLHSTMT stmt, const std::string& sql)
{
    // The result of setting the time-out is not checked; the run goes ahead either way.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kGenerousSeconds), 0);
    return connection.run(stmt, sql);
}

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
    // Each case gets a fresh connection, so an error or state left by one refusal cannot affect
    // the next.
    for (const Refusal& c : cases) {
        RawConnection connection;
        ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
        SQLHSTMT stmt = connection.statement();
        EXPECT_EQ(connection.run(stmt, c.statement), SQL_ERROR) << c.statement;
        const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(records.size(), 1u) << c.statement;
        // Invalid-object errors (native 208) carry state 42S02; every other refusal here carries
        // 42000.
        EXPECT_EQ(records[0].state, c.native == 208 ? "42S02" : "42000") << c.statement;
        EXPECT_EQ(records[0].native, c.native) << c.statement;
        EXPECT_EQ(records[0].message, c.message) << c.statement;
    }
    // Compared once after all the refusals, so a change made by any one of them fails here.
    EXPECT_EQ(fingerprint(file), before);
    // The procedures and the file's format are untouched: a station still
    // connects and runs them.
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    // A tgrp_query call that answers with more than ten columns shows that the procedure table and
    // the file's format record survived the statements aimed at labsim_procedure and labsim_meta.
    ASSERT_EQ(connection.run(stmt, "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100021"),
              SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    EXPECT_GT(columns, 10);
}

TEST(LabsimRights, TheStationsOwnReadsAndWeightUpdatesAreAllowed)
{
    LabsimFile file;
    // The station's everyday statements: reads through hints and a table function, weight updates,
    // and the rack acquisition procedure.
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
        // SQL_NO_DATA counts as success because ODBC returns it for an update that matched no
        // rows.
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
    // Opens the file with SQLite directly, outside the driver. Begin immediate takes the write
    // lock at once, and the uncommitted update keeps it held until release commits. A failed
    // EXPECT here is reported, but the test goes on.
    explicit HeldWrite(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_,
                               "begin immediate; update lab__samples set customer = 'held' where lab_id = 4100021",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // Without release, closing the handle leaves the transaction uncommitted, so SQLite rolls the
    // update back.
    ~HeldWrite() { sqlite3_close(db_); }
    void release() { sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

// Hands the statement handle out before running, so the caller can read its diagnostics even when
// the run fails. A seconds value of 0 means no time-out in ODBC.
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
    // The write lock is held from here until release below, through every connect and read that
    // follows.
    HeldWrite write(file.path());

    // Connecting and reading (plain or through a procedure) do not wait.
    const auto start = std::chrono::steady_clock::now();
    RawConnection reader;
    ASSERT_EQ(reader.open(file.connectionString()), SQL_SUCCESS) << firstState(SQL_HANDLE_DBC, reader.dbc);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // With a time-out of 0 a read would wait without limit. Finishing under 5 seconds therefore
    // shows the reads never waited on the held write.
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
        // With a one-second time-out, each write must fail with HYT00. It must wait at least 900
        // ms, a little under the second to allow clock slack, and well under 10 s.
        EXPECT_EQ(runWithTimeout(reader, sql, 1, &stmt), SQL_ERROR) << sql;
        EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "HYT00") << sql;
        EXPECT_GE(elapsedMs(waited), 900.0) << sql;
        EXPECT_LT(elapsedMs(waited), 10000.0) << sql;
    }
    // Once the other write is done, the same statement goes through.
    write.release();
    // The same reader connection is reused, so the earlier time-outs must have left it usable.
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
        // Levels are counted down each row's own path, as the server goes:
        // a body that adds two rows a level reaches level 101 at once.
        {"with x(n) as (select 1 union all select n + 1 from x, (select 1 union all select 2) t where n < 1000) "
         "select count(*) from x",
         ""},
        // Several rows in the anchor, all followed down.
        {"with r(n, s) as (select 1, 'a' union all select 2, 'b' union all select n + 10, s from r where n < 30) "
         "select count(*), sum(n), min(s) from r",
         "8,132,a"},
    };
    // An empty answer marks a case that must fail with native 530. The first case runs from 0
    // while n < 100, giving 0 through 100: 101 rows, max 100. The last follows anchor rows 1 and 2
    // down in steps of 10 while below 30: 1, 11, 21, 31 and 2, 12, 22, 32. That is 8 rows summing
    // 132 with min s 'a'.
    for (const auto& c : cases) {
        SQLHSTMT stmt = connection.statement();
        const SQLRETURN rc = runBounded(connection, stmt, c.sql);
        if (*c.answer == '\0') {
            EXPECT_EQ(rc, SQL_ERROR) << c.sql;
            const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, stmt);
            ASSERT_EQ(records.size(), 1u) << c.sql;
            EXPECT_EQ(records[0].native, 530);
            EXPECT_EQ(records[0].message,
                      "The statement terminated. The maximum recursion 100 has been exhausted before statement "
                      "completion.");
            // A failed statement has no result, so the fetch below is skipped.
            continue;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << c.sql << ": " << firstState(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        std::string row;
        // ODBC column numbers start at 1. Each cell is read as character data and joined with
        // commas.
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
    // Four copies of the 100-row table cross-join to 100^4 = 100,000,000 combinations, far more
    // than one second allows. The time-out must therefore end the statement while it is still
    // producing rows.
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
    // An update on a new connection with a one-second time-out succeeds only if the timed-out
    // statement left no lock behind.
    EXPECT_EQ(runWithTimeout(writer, "update lab.dbo.lab_tracking set weight = 1 where lab_id = 4200425", 1, &stmt),
              SQL_SUCCESS);
}

TEST(LabsimLocks, A16MegabyteValueArrivesWholeInPieces)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    // The largest value labsim makes: 16 MiB.
    ASSERT_EQ(connection.run(stmt, "select hex(zeroblob(8388606)) || 'end!' as v"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    std::vector<char> piece(65536);
    std::size_t total = 0;
    std::string tail;
    SQLRETURN rc;
    // Each call fills at most 65535 characters plus a terminating NUL, and SQL_NO_DATA comes once
    // the value is used up. 16777216 characters make 256 full pieces (16776960) and a last piece
    // of 256, so the tail below is long enough to slice.
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece.data(), static_cast<SQLLEN>(piece.size()), nullptr))
           != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc));
        const std::size_t got = std::strlen(piece.data());
        total += got;
        // Only the last piece is kept, to check that the end of the value arrived intact.
        tail = std::string(piece.data(), got);
    }
    EXPECT_EQ(total, 16u * 1024 * 1024);
    EXPECT_EQ(tail.substr(tail.size() - 6), "00end!");
}

TEST(LabsimRights, AProcedureCannotStandInFromAndNothingRunsBeforeTheCheck)
{
    LabsimFile file;
    const std::string before = fingerprint(file);
    // The record expected for any use of the acquisition procedure in a from clause, whatever
    // surrounds it.
    const std::string notAFunction =
        "42000 215 Parameters supplied for object 'labrack.dbo.rack_acquisition_upd' which is not a function. If the "
        "parameters are intended as a table hint, a WITH keyword is required.";
    const struct {
        const char* statement;
        std::string record;
    } cases[] = {
        // Each of these once took rack 1 for employee 999 before its refusal.
        {"delete from labrack.dbo.racks where rack_id in "
         "(select ERROR from labrack.dbo.rack_acquisition_upd(1, 999, 'EVIL1', 'GET'))",
         notAFunction},
        {"select ERROR from labrack.dbo.rack_acquisition_upd(1, 999, 'EVIL1', 'GET')", notAFunction},
        {"select * from labrack.dbo.rack_acquisition_upd(1, 999, 'EVIL1', 'GET'); select 1", notAFunction},
        {"select * from labrack.dbo.rack_acquisition_upd(1, 999, 'EVIL1', 'GET') where (", notAFunction},
        // A table function is one, but the statement around it is refused.
        {"select * from labrack.dbo.TBL_TestGroup_Count('KORVID', null); select 1", "42000 262 BATCH OF SEVERAL "
                                                                                     "STATEMENTS permission denied in "
                                                                                     "database 'lab'."},
        {"update labrack.dbo.racks set curr_user = 999 where rack_id in "
         "(select TESTS from labrack.dbo.TBL_TestGroup_Count('KORVID', null))",
         "42000 229 The UPDATE permission was denied on the object 'racks', database 'labrack', schema 'dbo'."},
        {"exec labrack.dbo.TBL_TestGroup_Count 'KORVID'",
         "42000 2809 The request for procedure 'TBL_TestGroup_Count' failed because 'TBL_TestGroup_Count' is a table "
         "valued function object."},
        {"select * from labrack.dbo.no_such_function(1)", "42S02 208 Invalid object name 'labrack.dbo.no_such_function'."},
    };
    // Each statement runs on its own connection. The fingerprint taken after all of them shows the
    // procedure never ran before its refusal.
    for (const auto& c : cases) {
        RawConnection connection;
        ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
        SQLHSTMT stmt = connection.statement();
        EXPECT_EQ(runBounded(connection, stmt, c.statement), SQL_ERROR) << c.statement;
        EXPECT_EQ(onlyRecord(stmt), c.record) << c.statement;
    }
    EXPECT_EQ(fingerprint(file), before);
}

TEST(LabsimRights, OnlyRecursionTheEngineLimitedRunsWhateverItIsCalled)
{
    LabsimFile file;
    const std::string before = fingerprint(file);
    // The record of a recursion stopped at 100 levels, expected wherever the with clause sits.
    const std::string exhausted =
        "42000 530 The statement terminated. The maximum recursion 100 has been exhausted before statement completion.";
    const struct {
        const char* statement;
        std::string record;
    } cases[] = {
        // SQLite's names of laboratory objects and labsim's own names are
        // nobody's to use, as a common table expression's name neither.
        {"with lab__x as (select 1 union all select 1 from lab__x) select count(*) from lab__x",
         "42S02 208 Invalid object name 'lab__x'."},
        {"with labsim_rec_x(n) as (select 1 union all select n from labsim_rec_x) select count(*) from labsim_rec_x",
         "42S02 208 Invalid object name 'labsim_rec_x'."},
        {"select count(*) from lab__samples", "42S02 208 Invalid object name 'lab__samples'."},
        {"select pw_hash from [pelmo__employees]", "42S02 208 Invalid object name 'pelmo__employees'."},
        // Named like a laboratory view, an expression would read as one.
        {"with pelmo__v as (select pw_hash from pelmo.dbo.employees) select * from pelmo__v",
         "42S02 208 Invalid object name 'pelmo__v'."},
        {"select * from `lab.dbo.samples`", "42000 102 Incorrect syntax near '`'."},
        // Recursion whose levels cannot be counted does not run.
        {"with r as (select 1 union all select 1 from r) select count(*) from r",
         "42000 50001 labsim: the recursive common table expression 'r' is not run: labsim stops recursion after 100 "
         "levels only in a union of selects whose columns have names."},
        // A with clause inside a subquery or an update is limited as well.
        {"select c from (with r(n) as (select 1 union all select n + 1 from r) select count(*) as c from r) x",
         exhausted},
        {"with r(n) as (select 1 union all select n + 1 from r) "
         "update lab.dbo.lab_tracking set weight = (select count(*) from r) where lab_id = 4200425",
         exhausted},
    };
    // Each case must fail within the 30-second window, so a recursion the engine did not limit
    // would show here as a time-out or a slow run.
    for (const auto& c : cases) {
        RawConnection connection;
        ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
        SQLHSTMT stmt = connection.statement();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(runBounded(connection, stmt, c.statement), SQL_ERROR) << c.statement;
        EXPECT_EQ(onlyRecord(stmt), c.record) << c.statement;
        EXPECT_LT(elapsedMs(start), kGenerousSeconds * 1000.0) << c.statement;
    }
    EXPECT_EQ(fingerprint(file), before);
}

TEST(LabsimRights, AFailureOfOneStatementDoesNotAnswerForTheNext)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    // All five statements run on one connection, each on its own statement handle.
    const char* const statements[] = {
        "with r(n) as (select 1 union all select n + 1 from r) select count(*) from r",
        "update labrack.dbo.racks set curr_user = 1005",
        "select pw_hash from pelmo.dbo.employees",
        "select * from lab.dbo.no_such_table",
        "exec lab.dbo.no_such_procedure",
    };
    // The native numbers expected in order: recursion limit, denied update, denied column, unknown
    // object, unknown procedure.
    const char* const natives[] = {"530", "229", "230", "208", "2812"};
    for (std::size_t i = 0; i < std::size(statements); ++i) {
        SQLHSTMT stmt = connection.statement();
        EXPECT_EQ(runBounded(connection, stmt, statements[i]), SQL_ERROR) << statements[i];
        // Every state here is five characters, so the native number starts at offset 6 of "state
        // native message". Taking one character more than the number checks the space after it, so
        // 530 could not match a 5300.
        EXPECT_EQ(onlyRecord(stmt).substr(6, std::strlen(natives[i]) + 1), std::string(natives[i]) + " ")
            << statements[i] << ": " << onlyRecord(stmt);
    }
}

namespace {

// The most memory the process has held since the last reset, in bytes; the
// kernel forgets the earlier peak when told to.
void resetPeakMemory()
{
    // On Linux, writing 5 to clear_refs resets the VmHWM peak to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Reads VmHWM, given in kB, and converts it to bytes: "VmHWM:   2048 kB" gives 2097152. std::stoll
// skips the leading blanks and stops at " kB". Returns -1 when the line is absent.
long long peakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

} // namespace

TEST(LabsimLimits, HugeOrDeepStatementsAndValuesAnswerAnErrorInTimeAndBoundedMemory)
{
    LabsimFile file;
    const std::string before = fingerprint(file);
    // Builds times copies of piece into one string, reserving the full size first so
    // multi-megabyte statements need one allocation.
    auto repeated = [](const std::string& piece, std::size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // with a1(n) as (with a0(n) as (select 1 as n) select n from a0) select n from a1, deeper.
    auto nestedWith = [](int levels) {
        std::string out = "select 1 as n";
        for (int k = 0; k < levels; ++k)
            out = "with a" + std::to_string(k) + "(n) as (" + out + ") select n from a" + std::to_string(k);
        return out;
    };
    const std::string tooComplex = "42000 8623 The query processor ran out of internal resources";
    const std::string tooDeep = "42000 191 Some part of your SQL statement is nested too deeply.";
    const std::string tooBig = "42000 7119 Attempting to grow LOB beyond maximum allowed size of 16777216 bytes.";
    // The batch of 30000 statements still gets the batch refusal, while 100000 or more are too
    // complex. 20000 nested levels are too deep, while 5,000,000 tokens are too complex. hex of
    // 8388608 bytes is 16777216 characters, and 'end' makes 16777219, three bytes over the limit.
    const struct {
        std::string statement;
        std::string record;  // the start of the one record
    } cases[] = {
        {repeated("select 1;", 30000), "42000 262 BATCH OF SEVERAL STATEMENTS"},
        {repeated("select 1;", 100000), tooComplex},
        {repeated("select 1;", 1000000), tooComplex},
        {"select 1" + repeated("+1", 5000000), tooComplex},
        {"select 1" + repeated("+1", 20000), tooDeep},
        {repeated("(", 5000000), tooComplex},
        {"select " + repeated("(", 20000) + "1", tooDeep},
        {nestedWith(8000), tooDeep},
        {"select printf('%.*c', 999999999, 'x')", "42000 195 'printf' is not a recognized built-in function name."},
        {"select hex(zeroblob(8388608)) || 'end'", tooBig},
        {"select length(zeroblob(900000000))", tooBig},
        {"update lab.dbo.lab_tracking set weight = zeroblob(900000000) where lab_id = 4200425", tooBig},
    };
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    // One connection serves every case, with a five-second time-out on each statement. The peak is
    // reset just before each run, so the growth measured is that statement's, checked against
    // kMemoryBound.
    for (const auto& c : cases) {
        const std::string shown = c.statement.substr(0, 40) + "... (" + std::to_string(c.statement.size()) + " bytes)";
        SQLHSTMT stmt = connection.statement();
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
        resetPeakMemory();
        const long long start = peakMemoryBytes();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(connection.run(stmt, c.statement), SQL_ERROR) << shown;
        EXPECT_LT(elapsedMs(started), kGenerousSeconds * 1000.0) << shown;
        EXPECT_LT(peakMemoryBytes() - start, kMemoryBound) << shown;
        // Only the start of the record is compared, as long as each expected text.
        EXPECT_EQ(onlyRecord(stmt).substr(0, c.record.size()), c.record) << shown << ": " << onlyRecord(stmt);
    }
    // The zeroblob update on lab_tracking, among others, must have been refused without changing
    // anything.
    EXPECT_EQ(fingerprint(file), before);
}

TEST(LabsimLimits, WeightsAreNumbersOrNothing)
{
    LabsimFile file;
    const std::string before = fingerprint(file);
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    // Text that is no number, empty text, a blob literal and a zeroblob are all refused with the
    // server's conversion error.
    const char* const refused[] = {
        "update lab.dbo.lab_tracking set weight = 'heavy' where lab_id = 4200425 and test_group = 'TBN'",
        "update lab.dbo.lab_tracking set weight = '' where lab_id = 4200425 and test_group = 'TBN'",
        "update lab.dbo.testgroup_tbn set weight = x'00ff' where lab_id = 4200425",
        "update lab.dbo.testgroup_tbn set weight = zeroblob(1000000) where lab_id = 4200425",
    };
    for (const char* sql : refused) {
        SQLHSTMT stmt = connection.statement();
        EXPECT_EQ(runBounded(connection, stmt, sql), SQL_ERROR) << sql;
        EXPECT_EQ(onlyRecord(stmt), "22018 8114 Error converting data type varchar to numeric.") << sql;
    }
    EXPECT_EQ(fingerprint(file), before);

    // Text that reads as a number is stored as that number.
    SQLHSTMT stmt = connection.statement();
    // The leading blank in ' 2.75' does not stop it from reading as a number.
    ASSERT_EQ(connection.run(stmt, "update lab.dbo.testgroup_tbn set weight = ' 2.75' where lab_id = 4200425"),
              SQL_SUCCESS)
        << onlyRecord(stmt);
    // typeof reports how SQLite stored the value, so real shows the text was converted rather than
    // kept as text.
    const labsim::Answer a = file.exec("select typeof(weight) || ' ' || weight from lab.dbo.testgroup_tbn "
                                       "where lab_id = 4200425");
    ASSERT_FALSE(a.failed);
    EXPECT_EQ(std::get<std::string>(*a.results.at(0).rows.at(0).at(0)), "real 2.75");
}
