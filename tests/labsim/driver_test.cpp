// The labsim ODBC driver through raw ODBC calls and the unixODBC driver
// manager, as any ODBC application reaches it.

#include "common/dialogs.h"
#include "db/gateway.h"
#include "support/labsim_file.h"
#include "support/raw_odbc.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QDateTime>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

// Exercises the labsim ODBC driver end to end: each test builds a temporary labsim file, opens a
// RawConnection with a connection string, and drives raw ODBC calls (SQLExecDirect through run,
// SQLFetch, SQLGetData, SQLGetDiagRec and the rest) against it. Results are checked against the
// return codes, SQLSTATEs and native numbers a SQL Server style server would give, and against the
// file's own journal of statements that reached it. Behaviour is tuned per connection through
// extra keys such as FailConnect, FailStatement, DropAfterRows and the delay keys. One test goes
// through the station gateway (Get_Recordset, Execute_Command) instead of raw handles.
const char* const kStationStatement = "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , "
                                      "@priority = null, @spat = null, @visual = -1 ";

} // namespace

TEST(LabsimDriver, ConnectsByDatabaseKeyAndCompletesWithoutPassword)
{
    // The file starts as a fresh database; the test copies it below to a path whose name needs
    // braces, so a successful query proves the Database key picked the copy rather than the
    // original.
    LabsimFile file;
    RawConnection connection;
    std::string completed;
    // Braced values may hold ";" and a doubled "}"; keys are not case-sensitive.
    const QString odd = file.path() + QStringLiteral(";copy}.db");
    // The password holds both ";" and "}", so it only survives parsing if the braced form below is
    // read with "}}" meaning one "}".
    file.keepStationLogin(QStringLiteral("station"), QStringLiteral("se;cr}et"));
    ASSERT_TRUE(QFile::copy(file.path(), odd));
    QString braced = odd;
    // Inside braces a closing "}" must be doubled, so both the path and the password text are
    // written with "}}".
    braced.replace(QLatin1String("}"), QLatin1String("}}"));
    const QString text =
        QStringLiteral("dsn=labsim;Uid=station;PWD={se;cr}}et};QuotedID=No;database={%1}").arg(braced);
    // The completed string is what the driver hands back as the finished connection string; on
    // failure the first SQLSTATE is streamed for diagnosis.
    ASSERT_EQ(connection.open(text, &completed), SQL_SUCCESS) << firstState(SQL_HANDLE_DBC, connection.dbc);
    // The completed string keeps the database value in its braced, doubled form, so it could be
    // passed back to connect again.
    EXPECT_NE(completed.find(braced.toStdString()), std::string::npos) << completed;
    // Neither the password's value nor its key may be echoed in the completed string.
    EXPECT_EQ(completed.find("cr}et"), std::string::npos) << completed;
    EXPECT_EQ(completed.find("PWD"), std::string::npos) << completed;

    SQLHSTMT stmt = connection.statement();
    // The station statement is sent verbatim, including its doubled spaces, so the journal check
    // below can compare it byte for byte.
    ASSERT_EQ(connection.run(stmt, kStationStatement), SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    EXPECT_EQ(columns, 4);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // The first column of the first row is the rack identifier the fixture provides for this lab
    // code and test group.
    EXPECT_EQ(charData(stmt, 1), "SCR-0001");
    // The statement reached the file's journal, exactly as sent.
    const std::vector<labsim::JournalEntry> journal = labsim::readJournal(odd.toStdString());
    // The journal is read from the copy, not from file.path(), because the connection wrote to the
    // copy.
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().statement, kStationStatement);
}

TEST(LabsimDriver, MissingFileOrNoFileIsAConnectFailureWithoutThePassword)
{
    LabsimFile file;
    // A path next to the real file that never exists, so the open fails with a missing database
    // rather than a bad login.
    const QString missing = file.path() + QStringLiteral(".gone");
    const struct {
        QString connectionString;
        const char* mentions;
    } cases[] = {
        {QStringLiteral("DSN=labsim;UID=station;PWD=Hush99;Database=") + missing, ".gone"},
        {QStringLiteral("DRIVER=labsim;UID=station;PWD=Hush99"), "Database"},
    };
    for (const auto& c : cases) {
        RawConnection connection;
        // Both failures are reported as SQLSTATE 08001, unable to connect.
        EXPECT_EQ(connection.open(c.connectionString), SQL_ERROR);
        const std::vector<Diag> records = diagnostics(SQL_HANDLE_DBC, connection.dbc);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front().state, "08001");
        EXPECT_NE(records.front().message.find(c.mentions), std::string::npos) << records.front().message;
        // Every record, not only the first, is searched for the password.
        for (const Diag& record : records)
            EXPECT_EQ(record.message.find("Hush99"), std::string::npos) << record.message;
    }
}

TEST(LabsimDriver, OnlyTheLoginTheFileKeepsConnects)
{
    LabsimFile file;
    // The file keeps exactly one login; every case below is measured against it.
    file.keepStationLogin(QStringLiteral("lab-station"), QStringLiteral("Hush99"));
    const QString database = QStringLiteral(";Database=") + file.path();
    const struct {
        QString keys;
        const char* refusedUser;  // nullptr: connects
    } cases[] = {
        {QStringLiteral("DSN=labsim;UID=lab-station;PWD=Hush99"), nullptr},
        {QStringLiteral("DSN=labsim;UID=LAB-Station;PWD=Hush99"), nullptr},
        {QStringLiteral("DSN=labsim;UID=nobody;PWD=wrong"), "nobody"},
        {QStringLiteral("DSN=labsim;UID=station;PWD=station"), "station"},
        {QStringLiteral("DSN=labsim;UID=lab-station;PWD=hush99"), "lab-station"},
        {QStringLiteral("DSN=labsim;UID=lab-station"), "lab-station"},
        {QStringLiteral("DSN=labsim"), ""},
    };
    // Journal snapshot before any attempt, so a refused login can be shown to add nothing.
    const std::string before = file.journal().join(QLatin1Char('\n')).toStdString();
    for (const auto& c : cases) {
        RawConnection connection;
        const SQLRETURN rc = connection.open(c.keys + database);
        if (!c.refusedUser) {
            EXPECT_EQ(rc, SQL_SUCCESS) << c.keys.toStdString() << ": " << firstState(SQL_HANDLE_DBC, connection.dbc);
            continue;
        }
        EXPECT_EQ(rc, SQL_ERROR) << c.keys.toStdString();
        const std::vector<Diag> records = diagnostics(SQL_HANDLE_DBC, connection.dbc);
        // A refused login yields exactly one record, with the server's login-failure state and
        // native number 18456.
        ASSERT_EQ(records.size(), 1u) << c.keys.toStdString();
        EXPECT_EQ(records[0].state, "28000");
        EXPECT_EQ(records[0].native, 18456);
        EXPECT_EQ(records[0].message, "Login failed for user '" + std::string(c.refusedUser) + "'.");
    }
    // A refused login reads and writes nothing; the password is nowhere in the file.
    EXPECT_EQ(file.journal().join(QLatin1Char('\n')).toStdString(), before);
    // The raw bytes of the file are scanned, so the password must be stored in some form other
    // than plain text.
    QFile raw(file.path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("Hush99"));
}

TEST(LabsimDriver, TheJournalKeepsTheNewestStatementsAndCutsLongOnes)
{
    LabsimFile file;
    std::string error;
    // Keeps only the last three statements; older entries are dropped as new ones arrive.
    ASSERT_TRUE(labsim::setJournalKeep(file.path().toStdString(), 3, &error)) << error;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    for (int i = 1; i <= 5; ++i) {
        SQLHSTMT stmt = connection.statement();
        ASSERT_EQ(connection.run(stmt, "select " + std::to_string(i)), SQL_SUCCESS);
    }
    // Five statements ran and only "select 3" to "select 5" remain, oldest first.
    EXPECT_EQ(file.journal(), (QStringList{"select 3", "select 4", "select 5"}));

    // The statement below is 8 + 10000 + 1 = 10009 bytes. The journal keeps 4096 bytes: "select '"
    // plus 4088 x's, and reports the other 10009 - 4096 = 5913 bytes as not kept.
    const std::string text(10000, 'x');
    SQLHSTMT stmt = connection.statement();
    ASSERT_EQ(connection.run(stmt, "select '" + text + "'"), SQL_SUCCESS);
    const QString kept = file.lastStatement();
    EXPECT_EQ(kept, QString::fromStdString("select '" + text.substr(0, 4096 - 8) + "...[5913 more bytes not kept]"));
}

TEST(LabsimDriver, ColumnsAreDescribedWithTheServersTypes)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    // One literal of each kind plus a real datetime column; the where clause makes sure a non-null
    // timestamp row exists.
    ASSERT_EQ(connection.run(stmt, "select 7 as N, 'abc' as T, null as Z, 2.5 as R, received_datetime as D "
                                   "from lab.dbo.samples (nolock) where received_datetime is not null"),
              SQL_SUCCESS);
    const struct {
        const char* name;
        SQLSMALLINT type;
        SQLULEN size;
    } expected[] = {
        {"N", SQL_INTEGER, 10},    {"T", SQL_VARCHAR, 3},           {"Z", SQL_VARCHAR, 1},
        {"R", SQL_DOUBLE, 15},     {"D", SQL_TYPE_TIMESTAMP, 23},
    };
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    ASSERT_EQ(count, 5);
    for (SQLUSMALLINT i = 1; i <= 5; ++i) {
        SQLCHAR name[64] = {};
        SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable),
                  SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char*>(name), expected[i - 1].name);
        EXPECT_EQ(type, expected[i - 1].type) << expected[i - 1].name;
        EXPECT_EQ(size, expected[i - 1].size) << expected[i - 1].name;
        SQLCHAR label[64] = {};
        SQLLEN display = 0;
        // The label attribute mirrors the alias given in the select list.
        EXPECT_EQ(SQLColAttribute(stmt, i, SQL_DESC_LABEL, label, sizeof label, nullptr, nullptr), SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char*>(label), expected[i - 1].name);
        EXPECT_EQ(SQLColAttribute(stmt, i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display), SQL_SUCCESS);
        // The display size may exceed the column size, for example to allow a sign, so only a
        // lower bound is checked.
        EXPECT_GE(display, static_cast<SQLLEN>(expected[i - 1].size));
    }
    SQLCHAR name[8];
    // Only five columns exist, so column 6 fails with 07009, invalid descriptor index.
    EXPECT_EQ(SQLDescribeCol(stmt, 6, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "07009");
}

TEST(LabsimDriver, GetDataConvertsCellsAndRefusesWhatDoesNotConvert)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    // A column is handed out once per row, so each case runs the statement afresh.
    auto rerun = [&] {
        // Closing the cursor before rerunning discards the previous row and any partially read
        // column.
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(connection.run(stmt, "select 7 as N, 'abc' as T, null as Z, 2.5 as R, '42' as S, 70000 as W, "
                                       "'2024-03-05 06:07:08.250' as D, 1 as B"),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    };
    struct Case {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        SQLRETURN rc;
        const char* state; // "" when no record is expected
        double value;      // numeric result where rc succeeded
    };
    // Each case gives column, target C type, expected return, expected SQLSTATE and value. Column
    // 4 (2.5) as a 32-bit integer becomes 2 with 01S07 for the dropped fraction; column 6 (70000)
    // overflows a 16-bit short, whose maximum is 32767, and is not 0 or 1 for a bit, so both give
    // 22003; non-numeric text, including the date text in column 7, gives 22018.
    const Case cases[] = {
        {1, SQL_C_SLONG, SQL_SUCCESS, "", 7},
        {1, SQL_C_SSHORT, SQL_SUCCESS, "", 7},
        {1, SQL_C_SBIGINT, SQL_SUCCESS, "", 7},
        {1, SQL_C_DOUBLE, SQL_SUCCESS, "", 7},
        {1, SQL_C_DEFAULT, SQL_SUCCESS, "", 7}, // SQL_INTEGER defaults to a 32-bit integer
        {4, SQL_C_DOUBLE, SQL_SUCCESS, "", 2.5},
        {4, SQL_C_FLOAT, SQL_SUCCESS, "", 2.5},
        {4, SQL_C_SLONG, SQL_SUCCESS_WITH_INFO, "01S07", 2}, // fraction dropped
        {5, SQL_C_SLONG, SQL_SUCCESS, "", 42},                // a numeric text
        {2, SQL_C_SLONG, SQL_ERROR, "22018", 0},              // a text that is no number
        {6, SQL_C_SSHORT, SQL_ERROR, "22003", 0},             // out of range
        {6, SQL_C_SLONG, SQL_SUCCESS, "", 70000},
        {7, SQL_C_SLONG, SQL_ERROR, "22018", 0},
        {8, SQL_C_BIT, SQL_SUCCESS, "", 1},
        {6, SQL_C_BIT, SQL_ERROR, "22003", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " as C type " << c.cType);
        rerun();
        // Sixteen bytes is room for the widest fixed type used here, an 8-byte double or bigint.
        unsigned char buffer[16] = {};
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, c.column, c.cType, buffer, sizeof buffer, &indicator);
        EXPECT_EQ(rc, c.rc);
        // firstState returns an empty string when there is no record, which is what the success
        // cases expect.
        EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), c.state);
        if (SQL_SUCCEEDED(rc)) {
            double got = 0;
            switch (c.cType) {
            case SQL_C_SLONG:
            case SQL_C_DEFAULT: {
                SQLINTEGER v;
                std::memcpy(&v, buffer, sizeof v);
                got = v;
                // For a 32-bit integer the indicator reports the 4 bytes written.
                EXPECT_EQ(indicator, static_cast<SQLLEN>(sizeof v));
                break;
            }
            case SQL_C_SSHORT: {
                SQLSMALLINT v;
                std::memcpy(&v, buffer, sizeof v);
                got = v;
                break;
            }
            case SQL_C_SBIGINT: {
                SQLBIGINT v;
                std::memcpy(&v, buffer, sizeof v);
                got = static_cast<double>(v);
                break;
            }
            case SQL_C_DOUBLE:
                std::memcpy(&got, buffer, sizeof got);
                break;
            case SQL_C_FLOAT: {
                float v;
                std::memcpy(&v, buffer, sizeof v);
                got = v;
                break;
            }
            case SQL_C_BIT:
                // A bit is one byte, 0 or 1.
                got = buffer[0];
                break;
            }
            EXPECT_EQ(got, c.value);
            // A fixed-size value is handed out once per row.
            EXPECT_EQ(SQLGetData(stmt, c.column, c.cType, buffer, sizeof buffer, &indicator), SQL_NO_DATA);
        }
    }

    // Null, text and the date-time forms.
    rerun();
    SQLLEN indicator = 0;
    // For a null cell the indicator is SQL_NULL_DATA and charData shows "<null>".
    EXPECT_EQ(charData(stmt, 3, nullptr, &indicator), "<null>");
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    SQLINTEGER number = 0;
    // The null column was already handed out once, so even a different C type gets SQL_NO_DATA.
    EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_SLONG, &number, 0, nullptr), SQL_NO_DATA); // already read
    EXPECT_EQ(charData(stmt, 4), "2.5");

    SQL_TIMESTAMP_STRUCT ts{};
    // The text '2024-03-05 06:07:08.250' is parsed into a timestamp struct.
    ASSERT_EQ(SQLGetData(stmt, 7, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator), SQL_SUCCESS);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.month, 3);
    EXPECT_EQ(ts.day, 5);
    EXPECT_EQ(ts.hour, 6);
    EXPECT_EQ(ts.minute, 7);
    EXPECT_EQ(ts.second, 8);
    // ODBC timestamp fractions are in nanoseconds, so .250 seconds is 250000000.
    EXPECT_EQ(ts.fraction, 250000000u);
    SQL_DATE_STRUCT date{};
    // Column 7 was just read in full, so asking for it again as a date gives SQL_NO_DATA.
    EXPECT_EQ(SQLGetData(stmt, 7, SQL_C_TYPE_DATE, &date, sizeof date, &indicator), SQL_NO_DATA);
    charData(stmt, 1); // another column resets the progress
    // As a date the value keeps year, month and day, and the dropped time of day is reported as
    // 01S07.
    EXPECT_EQ(SQLGetData(stmt, 7, SQL_C_TYPE_DATE, &date, sizeof date, &indicator), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "01S07"); // the time of day was dropped
    EXPECT_EQ(date.day, 5);
    // 'abc' cannot be parsed as a timestamp: 22018.
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator), SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "22018");
    // An integer column cannot be converted to a timestamp at all, which is 07006 rather than a
    // parse failure.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator), SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "07006");
    char small[8];
    // The select has eight columns, so 9 is an invalid descriptor index.
    EXPECT_EQ(SQLGetData(stmt, 9, SQL_C_CHAR, small, sizeof small, &indicator), SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "07009");

    // The query returns exactly one row and one result set.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
}

TEST(LabsimDriver, LongTextComesInPiecesThenNoData)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    // Column 1 is ten characters, column 2 three, both read through buffers too small to hold them
    // at once.
    ASSERT_EQ(connection.run(stmt, "select 'abcdefghij' as T, 'xyz' as B"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);

    const struct {
        SQLRETURN rc;
        SQLLEN indicator; // what was left before the piece
        const char* piece;
    } pieces[] = {
        {SQL_SUCCESS_WITH_INFO, 10, "abc"},
        {SQL_SUCCESS_WITH_INFO, 7, "def"},
        {SQL_SUCCESS_WITH_INFO, 4, "ghi"},
        {SQL_SUCCESS, 1, "j"},
    };
    for (const auto& p : pieces) {
        char buffer[4] = {};
        SQLLEN indicator = 0;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator), p.rc);
        EXPECT_EQ(indicator, p.indicator);
        EXPECT_STREQ(buffer, p.piece);
        // Each cut piece carries 01004, string data right truncated; the final piece carries no
        // record.
        EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), p.rc == SQL_SUCCESS ? "" : "01004");
    }
    char buffer[4] = {};
    SQLLEN indicator = 0;
    // After the last piece the column is exhausted.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_NO_DATA);

    // Binary pieces carry no terminator.
    char bytes[2] = {};
    // Binary pieces use the whole buffer with no terminator, so 3 bytes in a 2-byte buffer come as
    // "xy" with indicator 3, then "z" with indicator 1.
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, bytes, sizeof bytes, &indicator), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(indicator, 3);
    EXPECT_EQ(std::string(bytes, 2), "xy");
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, bytes, sizeof bytes, &indicator), SQL_SUCCESS);
    EXPECT_EQ(indicator, 1);
    EXPECT_EQ(bytes[0], 'z');
}

TEST(LabsimDriver, DiagnosticRecordsStayReadableUntilTheNextCall)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));

    // A failed statement: the server's unknown-procedure record.
    SQLHSTMT failed = connection.statement();
    // The server reports an unknown procedure as 42000 with native number 2812, and the message
    // names the procedure.
    EXPECT_EQ(connection.run(failed, "exec lab.dbo.no_such_procedure"), SQL_ERROR);
    // Reading the records twice proves reading does not consume them.
    for (int reading = 0; reading < 2; ++reading) {
        const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, failed);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, "42000");
        EXPECT_EQ(records[0].native, 2812);
        EXPECT_NE(records[0].message.find("no_such_procedure"), std::string::npos) << records[0].message;
    }
    SQLINTEGER number = 0;
    // Record number 0 is the header, whose SQL_DIAG_NUMBER field holds the count of records.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, failed, 0, SQL_DIAG_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(number, 1);
    SQLINTEGER native = 0;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, failed, 1, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(native, 2812);

    // An informational record beside rows.
    SQLHSTMT info = connection.statement();
    // raise_info adds an informational record while still producing a row, so the run returns
    // SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(connection.run(info, "select raise_info('Rack checked') as X, 3 as Y"), SQL_SUCCESS_WITH_INFO);
    for (int reading = 0; reading < 2; ++reading) {
        const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, info);
        ASSERT_EQ(records.size(), 1u);
        // An informational message uses state 01000 and native number 0.
        EXPECT_EQ(records[0].state, "01000");
        EXPECT_EQ(records[0].native, 0);
        EXPECT_EQ(records[0].message, "Rack checked");
    }
    // A message cut short says so and gives the whole length.
    SQLCHAR state[6], shortText[5];
    SQLSMALLINT length = 0;
    // shortText holds 5 bytes: "Rack" plus the terminator; the call returns SQL_SUCCESS_WITH_INFO
    // and length gives all 12 characters of "Rack checked".
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, info, 1, state, &native, shortText, sizeof shortText, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, 12);
    EXPECT_STREQ(reinterpret_cast<char*>(shortText), "Rack");
    // The next call on the handle starts a fresh list.
    ASSERT_EQ(SQLFetch(info), SQL_SUCCESS);
    EXPECT_TRUE(diagnostics(SQL_HANDLE_STMT, info).empty());
}

TEST(LabsimDriver, UpdatesCountTheirRowsAndAnUpdateOfNothingIsNoData)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    // The update writes the same value back, so it touches exactly the one fixture row without
    // changing data; on failure the first record's message is streamed.
    ASSERT_EQ(connection.run(stmt, "update lab.dbo.lab_tracking set weight = weight where lab_id = 4100021 "
                                   "and test_group = 'SCREEN'"),
              SQL_SUCCESS)
        << diagnostics(SQL_HANDLE_STMT, stmt).at(0).message;
    SQLLEN rows = 0;
    EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 1);
    SQLSMALLINT columns = -1;
    // An update produces no result set, so the column count is 0; it starts at -1 so that a call
    // which wrote nothing would show.
    SQLNumResultCols(stmt, &columns);
    EXPECT_EQ(columns, 0);
    SQLHSTMT none = connection.statement();
    // A searched update that touches no rows returns SQL_NO_DATA instead of success with a zero
    // count.
    EXPECT_EQ(connection.run(none, "update lab.dbo.lab_tracking set weight = weight where lab_id = -1"), SQL_NO_DATA);
}

TEST(LabsimDriver, FailConnectFailsOnlyTheNthConnectOfTheFile)
{
    LabsimFile file;
    // FailConnect=2 fails only the second connect made with this file; the unknown key is accepted
    // without affecting the outcome.
    const QString text = file.connectionString(QStringLiteral("FailConnect=2;SomeUnknownKey=1"));
    // Connects 1 and 3 succeed and only connect 2 fails, with 08001.
    const SQLRETURN expected[] = {SQL_SUCCESS, SQL_ERROR, SQL_SUCCESS};
    for (SQLRETURN want : expected) {
        RawConnection connection;
        EXPECT_EQ(connection.open(text), want);
        if (want == SQL_ERROR) {
            EXPECT_EQ(firstState(SQL_HANDLE_DBC, connection.dbc), "08001");
        }
    }
    // Another file keeps its own count.
    LabsimFile other;
    RawConnection first;
    // A first connect to a different file succeeds even with FailConnect=2.
    EXPECT_EQ(first.open(other.connectionString(QStringLiteral("FailConnect=2"))), SQL_SUCCESS);
}

TEST(LabsimDriver, FailStatementLosesTheLinkAtTheNthStatement)
{
    LabsimFile file;
    // FailStatement=2 breaks the second statement run on a connection.
    const QString text = file.connectionString(QStringLiteral("FailStatement=2"));
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(text)));
    EXPECT_EQ(connection.run(connection.statement(), "select 1 as A"), SQL_SUCCESS);
    SQLHSTMT second = connection.statement();
    // The second statement fails as a lost link, 08S01, with a fixed message.
    EXPECT_EQ(connection.run(second, "select 2 as A"), SQL_ERROR);
    const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, second);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, "08S01");
    EXPECT_EQ(records[0].message, "Communication link failure");
    // The link stays lost for this connection; a new one works.
    SQLHSTMT third = connection.statement();
    // Once lost, every later statement on this connection fails with 08S01.
    EXPECT_EQ(connection.run(third, "select 3 as A"), SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, third), "08S01");
    RawConnection fresh;
    // A fresh connection starts its own statement count, so its first statement runs.
    ASSERT_TRUE(SQL_SUCCEEDED(fresh.open(text)));
    EXPECT_EQ(fresh.run(fresh.statement(), "select 4 as A"), SQL_SUCCESS);
    // The failed statement never reached the server.
    EXPECT_FALSE(file.journal().contains(QStringLiteral("select 2 as A")));
    EXPECT_TRUE(file.journal().contains(QStringLiteral("select 4 as A")));
}

TEST(LabsimDriver, FailStatementQuietlyFailsWithoutAnyRecord)
{
    LabsimFile file;
    RawConnection connection;
    // FailStatementQuietly=1 fails the first statement without leaving any diagnostic record.
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString(QStringLiteral("FailStatementQuietly=1")))));
    SQLHSTMT stmt = connection.statement();
    EXPECT_EQ(connection.run(stmt, "select 1 as A"), SQL_ERROR);
    EXPECT_TRUE(diagnostics(SQL_HANDLE_STMT, stmt).empty());
    SQLHSTMT again = connection.statement();
    EXPECT_EQ(connection.run(again, "select 1 as A"), SQL_SUCCESS); // only the n-th
}

TEST(LabsimDriver, DropAfterRowsBreaksTheResultAfterNRows)
{
    LabsimFile file;
    RawConnection connection;
    // DropAfterRows=2 lets two rows through, then the third fetch reports a lost link; the samples
    // table must therefore hold at least three rows.
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString(QStringLiteral("DropAfterRows=2")))));
    SQLHSTMT stmt = connection.statement();
    ASSERT_EQ(connection.run(stmt, "select lab_id from lab.dbo.samples (nolock)"), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "08S01");
}

TEST(LabsimDriver, DelaysAreHonouredAndTimeOutsCutThemShort)
{
    LabsimFile file;
    {
        RawConnection connection;
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SQL_SUCCEEDED(
            connection.open(file.connectionString(QStringLiteral("ConnectDelayMs=200;StatementDelayMs=200")))));
        EXPECT_GE(elapsedMs(start), 200);
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(connection.run(connection.statement(), "select 1 as A"), SQL_SUCCESS);
        EXPECT_GE(elapsedMs(start), 200);
    }
    {
        // A statement slower than the query time-out.
        RawConnection connection;
        ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString(QStringLiteral("StatementDelayMs=4000")))));
        SQLHSTMT stmt = connection.statement();
        // A query time-out of 1 second is far below the 4000 ms statement delay.
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(connection.run(stmt, "select 1 as A"), SQL_ERROR);
        const double ms = elapsedMs(start);
        // The window from 950 to 3500 ms shows the call waited roughly the one-second time-out and
        // did not sit through the whole 4000 ms delay.
        EXPECT_GE(ms, 950);
        EXPECT_LT(ms, 3500);
        const std::vector<Diag> records = diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, "HYT00");
        EXPECT_EQ(records[0].message, "Query timeout expired");
    }
    {
        // A connect slower than the login time-out.
        RawConnection connection;
        // The login time-out must be set before connecting; 1 second cuts the 4000 ms connect
        // delay short.
        SQLSetConnectAttr(connection.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(connection.open(file.connectionString(QStringLiteral("ConnectDelayMs=4000"))), SQL_ERROR);
        EXPECT_LT(elapsedMs(start), 3500);
        // An expired login time-out is reported as HYT00 on the connection handle.
        EXPECT_EQ(firstState(SQL_HANDLE_DBC, connection.dbc), "HYT00");
    }
}

TEST(LabsimDriver, CancelStopsADelayedStatement)
{
    LabsimFile file;
    RawConnection connection;
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString(QStringLiteral("StatementDelayMs=5000")))));
    SQLHSTMT stmt = connection.statement();
    // The statement handle is copied into the thread, which cancels it 200 ms into the 5000 ms
    // delay while the main thread is blocked in run.
    std::thread canceller([stmt] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SQLCancel(stmt);
    });
    const auto start = std::chrono::steady_clock::now();
    const SQLRETURN rc = connection.run(stmt, "select 1 as A");
    // Joining before checking ensures SQLCancel has returned before the diagnostics are read.
    canceller.join();
    EXPECT_EQ(rc, SQL_ERROR);
    // HY008 is the state for an operation cancelled.
    EXPECT_EQ(firstState(SQL_HANDLE_STMT, stmt), "HY008");
    EXPECT_LT(elapsedMs(start), 4000);
}

TEST(LabsimDriver, HandleMisuseIsRefusedWithoutHarm)
{
    LabsimFile file;
    RawConnection connection;
    // A null statement handle is rejected with SQL_INVALID_HANDLE before anything else happens.
    EXPECT_EQ(SQLExecDirect(SQL_NULL_HSTMT, reinterpret_cast<SQLCHAR*>(const_cast<char*>("select 1")), SQL_NTS),
              SQL_INVALID_HANDLE);
    ASSERT_TRUE(SQL_SUCCEEDED(connection.open(file.connectionString())));
    SQLHSTMT stmt = connection.statement();
    // Fetching before anything ran, freeing a connection that still has a
    // statement and is open.
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    // Freeing a connection that is still open with a live statement is refused, and the connection
    // stays usable as the next lines show.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, connection.dbc), SQL_ERROR);
    EXPECT_EQ(connection.run(stmt, "select 1 as A"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // After both refused calls the statement still runs and returns its row.
    EXPECT_EQ(charData(stmt, 1), "1");
}

TEST(LabsimDriver, TheStationsGatewayReadsTypedValuesAndMessages)
{
    LabsimFile file;
    // Points the station's gateway at this file, so Get_Recordset and Execute_Command reach the
    // same driver.
    file.useAsStation();
    // Records dialog messages instead of showing them, so the test can check that none were
    // raised.
    ScopedRecordingDialogs dialogs;
    RecordSet rs = Get_Recordset(QStringLiteral("select 7 as N, 'abc' as T, null as Z, 2.5 as R, received_datetime as D, "
                                                "raise_info('Rack checked') as I from lab.dbo.samples (nolock) "
                                                "where lab_id = 4100021"),
                                 true);
    ASSERT_FALSE(rs.Eof());
    // Field lookup matches "n" against the column N regardless of letter case, and the integer
    // cell arrives typed as Int.
    EXPECT_EQ(rs.Field(QStringLiteral("n")).typeId(), QMetaType::Int);
    EXPECT_EQ(rs.Field(QStringLiteral("N")).toInt(), 7);
    EXPECT_EQ(rs.Field(QStringLiteral("T")).toString(), QStringLiteral("abc"));
    EXPECT_TRUE(rs.Field(QStringLiteral("Z")).isNull());
    EXPECT_EQ(rs.Field(QStringLiteral("R")).toDouble(), 2.5);
    EXPECT_EQ(rs.Field(QStringLiteral("D")).typeId(), QMetaType::QDateTime);
    // The date is the received_datetime stored for lab_id 4100021 in the fixture.
    EXPECT_EQ(rs.Field(QStringLiteral("D")).toDateTime().date(), QDate(2026, 11, 21));
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    // An informational record (number 0) shows nothing.
    EXPECT_TRUE(dialogs->messages.empty());

    // A failed statement reaches the gateway as a failure.
    EXPECT_FALSE(Execute_Command(QStringLiteral("exec lab.dbo.no_such_procedure"), true));
    // The failing statement still reached the server's journal; the failure came back from the
    // server, not from the link.
    EXPECT_EQ(file.lastStatement(), QStringLiteral("exec lab.dbo.no_such_procedure"));
}

TEST(LabsimDriver, ConnectionsOnSeveralThreadsDoNotDisturbEachOther)
{
    LabsimFile file;
    const QString text = file.connectionString();
    std::atomic<int> failures{0};
    // Each worker opens ten connections of its own and selects a number unique to it: thread 1
    // sends 100 to 109, thread 2 sends 200 to 209, so a crossed result shows up as a wrong value.
    auto work = [&](int thread) {
        for (int i = 0; i < 10; ++i) {
            RawConnection connection;
            if (!SQL_SUCCEEDED(connection.open(text))) {
                // failures is atomic because both threads increment it.
                ++failures;
                continue;
            }
            SQLHSTMT stmt = connection.statement();
            const std::string sql = "select " + std::to_string(thread * 100 + i) + " as N";
            if (connection.run(stmt, sql) != SQL_SUCCESS || SQLFetch(stmt) != SQL_SUCCESS
                || charData(stmt, 1) != std::to_string(thread * 100 + i))
                ++failures;
        }
    };
    std::thread first(work, 1), second(work, 2);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    // Two threads times ten statements should put 20 entries in the journal, one for each
    // statement.
    EXPECT_EQ(file.journal().size(), 20);
}
