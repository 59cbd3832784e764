// The gateway against a third-party driver: the SQLite ODBC driver.
#include "common/dialogs.h"
#include "common/station_error.h"
#include "db/gateway.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a new database file in its own temporary directory, reached through the global
// connection string by driver name. It holds two rows: 7 with a date, a ratio and a null weight,
// and 8 with an apostrophe, padded text and nulls.
class GatewaySqlite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The connection uses a DRIVER key with a file path rather than a DSN.
        g_Conn_String = QStringLiteral("DRIVER=%1;Database=%2")
                            .arg(QStringLiteral(SQLITE_ODBC_DRIVER), m_dir.filePath(QStringLiteral("lab.db")));
        ASSERT_TRUE(Execute_Command(QStringLiteral("create table samples (LAB_ID integer, WORK_ORDER_NO varchar(8), "
                                                   "DESIRED_WEIGHT varchar(10), RECEIVED timestamp, RATIO double)"),
                                    true));
        ASSERT_TRUE(Execute_Command(QStringLiteral("insert into samples values (7, '01234567', null, "
                                                   "'2026-03-04 05:06:07', 2.5)"),
                                    true));
        // In SQL, '' is one quote, so WORK_ORDER_NO reads back as it's; the spaces around 12 are
        // there to show they are kept.
        ASSERT_TRUE(Execute_Command(QStringLiteral("insert into samples values (8, 'it''s', '  12 ', null, null)"),
                                    true));
    }
    // Clearing the global string keeps later tests from reaching this directory after it is
    // removed.
    void TearDown() override { g_Conn_String.clear(); }

    QTemporaryDir m_dir;
    ScopedRecordingDialogs m_dialogs;
};

} // namespace

TEST_F(GatewaySqlite, ReadsRowsAndNullsByColumnNameWithoutRegardToCase)
{
    RecordSet rs = Get_Recordset(QStringLiteral("select * from samples order by lab_id"), true);
    ASSERT_TRUE(rs.isOpen());
    ASSERT_FALSE(rs.Eof());
    // Column names match whatever their case. Comparing with QVariant(7) also checks that the
    // value arrives as an int.
    EXPECT_EQ(rs.Field(QStringLiteral("lab_id")), QVariant(7));
    EXPECT_EQ(rs.Field(QStringLiteral("Work_Order_No")).toString(), QStringLiteral("01234567"));
    EXPECT_TRUE(rs.Field(QStringLiteral("DESIRED_WEIGHT")).isNull());
    EXPECT_EQ(rs.Field(QStringLiteral("RECEIVED")).toDateTime(),
              QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_DOUBLE_EQ(rs.Field(QStringLiteral("RATIO")).toDouble(), 2.5);
    // An unknown column throws instead of giving a null value.
    EXPECT_THROW(rs.Field(QStringLiteral("NO_SUCH_COLUMN")), StationError);

    rs.MoveNext();
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("WORK_ORDER_NO")).toString(), QStringLiteral("it's"));
    // The padding is kept: the text is not trimmed.
    EXPECT_EQ(rs.Field(QStringLiteral("DESIRED_WEIGHT")).toString(), QStringLiteral("  12 "));
    EXPECT_TRUE(rs.Field(QStringLiteral("RECEIVED")).isNull());

    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    // Past the last row, both Field and MoveNext throw.
    EXPECT_THROW(rs.Field(QStringLiteral("LAB_ID")), StationError);
    EXPECT_THROW(rs.MoveNext(), StationError);
    rs.Close();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_TRUE(m_dialogs->messages.empty());
}

TEST_F(GatewaySqlite, LongTextArrivesWhole)
{
    const QString longText(10000, QLatin1Char('x'));
    // The value is far longer than the declared varchar(8), which SQLite does not enforce, so this
    // checks that a long value is read back in full.
    ASSERT_TRUE(Execute_Command(QStringLiteral("insert into samples (LAB_ID, WORK_ORDER_NO) values (9, '%1')").arg(longText),
                                true));
    RecordSet rs = Get_Recordset(QStringLiteral("select WORK_ORDER_NO from samples where LAB_ID = 9"), true);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("work_order_no")).toString(), longText);
}

TEST_F(GatewaySqlite, FailedStatementGivesAClosedEmptyResultAndNoMessage)
{
    // Even with messages asked for, a failed statement gives a closed result that reads as Eof,
    // and no dialog.
    RecordSet rs = Get_Recordset(QStringLiteral("select * from no_such_table"), true);
    EXPECT_FALSE(rs.isOpen());
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.Field(QStringLiteral("LAB_ID")), StationError);
    EXPECT_THROW(rs.MoveNext(), StationError);
    EXPECT_TRUE(m_dialogs->messages.empty());

    EXPECT_FALSE(Execute_Command(QStringLiteral("update no_such_table set x = 1"), true));
    EXPECT_TRUE(m_dialogs->messages.empty());
}

TEST_F(GatewaySqlite, StatementWithoutRowsReadsAsNoRows)
{
    // A statement with no result columns reads as no rows, but its change is still made, as the
    // next read shows.
    RecordSet rs = Get_Recordset(QStringLiteral("update samples set RATIO = 1 where LAB_ID = 8"), true);
    EXPECT_TRUE(rs.Eof());
    RecordSet check = Get_Recordset(QStringLiteral("select RATIO from samples where LAB_ID = 8"), true);
    ASSERT_FALSE(check.Eof());
    EXPECT_DOUBLE_EQ(check.Field(QStringLiteral("RATIO")).toDouble(), 1.0);
}

TEST_F(GatewaySqlite, ABitArrivesAsTheNumberTheServerStores)
{
    ASSERT_TRUE(Execute_Command(QStringLiteral("create table flags (ISADMIN bit)"), true));
    ASSERT_TRUE(Execute_Command(QStringLiteral("insert into flags values (1)"), true));
    RecordSet rs = Get_Recordset(QStringLiteral("select ISADMIN from flags"), true);
    ASSERT_FALSE(rs.Eof());
    const QVariant value = rs.Field(QStringLiteral("ISADMIN"));
    EXPECT_EQ(value.toInt(), 1);
    EXPECT_EQ(value.typeId(), QMetaType::Int); // not a boolean, which counts as -1
}

TEST_F(GatewaySqlite, MoveFirstGoesBackOverReadRowsThenOnToUnreadOnes)
{
    ASSERT_TRUE(Execute_Command(QStringLiteral("insert into samples (LAB_ID) values (9)"), true));
    RecordSet rs = Get_Recordset(QStringLiteral("select LAB_ID from samples order by LAB_ID"), true);
    ASSERT_FALSE(rs.Eof());
    rs.MoveNext(); // on 8; 9 not read yet
    // MoveFirst returns to 7. Reading on then passes the already-read 8 and fetches 9, which had
    // not been read yet.
    rs.MoveFirst();
    QList<int> seen;
    for (; !rs.Eof(); rs.MoveNext())
        seen << rs.Field(QStringLiteral("LAB_ID")).toInt();
    EXPECT_EQ(seen, (QList<int>{7, 8, 9}));
    rs.MoveFirst();
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("LAB_ID")).toInt(), 7);

    RecordSet failed = Get_Recordset(QStringLiteral("select * from no_such_table"), true);
    // MoveFirst on a result that never opened throws.
    EXPECT_THROW(failed.MoveFirst(), StationError);
}
