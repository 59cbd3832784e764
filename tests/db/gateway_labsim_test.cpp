// The gateway against labsim through unixODBC: the message rules, the one
// repeat of a command, a connection lost in the middle of an answer.
#include "common/dialogs.h"
#include "common/station_error.h"
#include "db/gateway.h"
#include "db/save_in_doubt.h"
#include "support/freetds_road.h"
#include "support/labsim_file.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class GatewayLabsim : public ::testing::Test {
protected:
    void TearDown() override { Gateway::setCommandTimeoutSeconds(Gateway::kCommandTimeoutSeconds); }

    LabsimFile m_file{LabsimFile::Contents::Empty};
    ScopedRecordingDialogs m_dialogs;
};

class GatewayLabsimInProcess : public TestSupport::InProcessOnly<GatewayLabsim> {};

} // namespace

TEST_F(GatewayLabsimInProcess, TwoErrorRecordsMakeOneMessageInListOrderAndTheRowsStillArrive)
{
    m_file.useAsStation();
    RecordSet rs = Get_Recordset(QStringLiteral("select print('note') as a, raise_warning('first') as b, "
                                                "raise_warning('second', 50001) as c, 7 as n"),
                                 true);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("N")).toInt(), 7);
    ASSERT_EQ(m_dialogs->messages.size(), 1u);
    EXPECT_EQ(m_dialogs->messages[0].text,
              QStringLiteral("Error[50000]\r\n\r\nfirst\r\n\r\n\r\nError[50001]\r\n\r\nsecond\r\n\r\n\r\n"));
}

TEST_F(GatewayLabsimInProcess, MessagesFollowTheShowErrorsFlag)
{
    m_file.useAsStation();
    const QString warning = QStringLiteral("select raise_warning('careful') as w");
    const QString note = QStringLiteral("select print('only a note') as p");
    struct Case {
        QString sql;
        bool show;
        bool expectedResult;
        size_t expectedMessages;
    };
    const Case cases[] = {
        {note, true, true, 0},     // records numbered 0 only: success, silence
        {warning, true, false, 1}, // a counted record: shown, and the command reports failure
        {warning, false, false, 0},
    };
    for (const Case& c : cases) {
        m_dialogs->messages.clear();
        EXPECT_EQ(Execute_Command(c.sql, c.show), c.expectedResult) << c.sql.toStdString();
        EXPECT_EQ(m_dialogs->messages.size(), c.expectedMessages) << c.sql.toStdString();
    }
    m_dialogs->messages.clear();
    RecordSet rs = Get_Recordset(warning, false);
    EXPECT_FALSE(rs.Eof());
    EXPECT_TRUE(m_dialogs->messages.empty());
}

TEST_F(GatewayLabsim, FailedCommandWithRecordsIsFalseAndSilent)
{
    m_file.useAsStation();
    EXPECT_FALSE(Execute_Command(QStringLiteral("select raise_error('refused') as x"), true));
    EXPECT_FALSE(Execute_Command(QStringLiteral("exec lab.dbo.no_such_procedure @x = 1"), true));
    EXPECT_TRUE(m_dialogs->messages.empty());
}

TEST_F(GatewayLabsim, CommandThatFailedWithoutRecordsIsRepeatedOnce)
{
    const QString sql = QStringLiteral("select 1 as one");
    {
        // The first try fails without a record; the repeat goes through.
        m_file.useAsStation(QStringLiteral("FailStatementQuietly=1"));
        m_file.clearJournalMark();
        EXPECT_TRUE(Execute_Command(sql, true));
        EXPECT_EQ(m_file.statementsSinceMark(), QStringList{sql});
    }
}

TEST(GatewayLabsimRepeat, FailedRepeatReachesTheCaller)
{
    ScopedRecordingDialogs dialogs;
    LabsimFile file{LabsimFile::Contents::Empty};
    file.useAsStation(QStringLiteral("FailStatementQuietly=1;FailStatement=2"));
    EXPECT_THROW(Execute_Command(QStringLiteral("select 1 as one"), true), StationError);
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(GatewayLabsim, ConnectionLostInTheMiddleOfAnAnswer)
{
    m_file.useAsStation(QStringLiteral("DropAfterRows=1"));
    RecordSet rs = Get_Recordset(QStringLiteral("select 1 as n union all select 2 union all select 3"), true);
    ASSERT_FALSE(rs.Eof());
    EXPECT_THROW(rs.MoveNext(), StationError);
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.MoveNext(), StationError);
}

TEST_F(GatewayLabsim, TypesArriveAsTheServerWouldGiveThem)
{
    LabsimFile demo;
    demo.useAsStation();
    RecordSet rs = Get_Recordset(
        QStringLiteral("exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'o''neil3', @labcode = 'KORVID'"),
        true);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("emp_num")).typeId(), QMetaType::Int);
    EXPECT_EQ(rs.Field(QStringLiteral("EMP_NUM")).toInt(), 1003);
    EXPECT_EQ(rs.Field(QStringLiteral("LASTNAME")).toString(), QStringLiteral("O'Neil"));
    for (const QString& entry : demo.journal())
        EXPECT_FALSE(entry.contains(QStringLiteral("neil3"))) << entry.toStdString();
}

TEST_F(GatewayLabsim, BadStatementsAreFailuresNeverCrashes)
{
    m_file.useAsStation();
    QString nul = QStringLiteral("select 1 as a");
    nul.insert(8, QChar(0));
    const QString statements[] = {
        QStringLiteral("select '") + QString(1024 * 1024, QLatin1Char('x')),            // 1 MB, quote never closed
        QStringLiteral("exec lab.dbo.tgrp_query ") + QString(512 * 1024, QLatin1Char('(')), // 512 KB of punctuation
        QStringLiteral("exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'x"),
        nul,
        QStringLiteral("exec nowhere.dbo.tgrp_query @lab_id = 1"),
        QStringLiteral("exec lab.dbo.tgrp_query @no_such_parameter = 1"),
    };
    for (const QString& sql : statements) {
        // FreeTDS carries a NUL inside the text on to the server, which
        // answers it unlike labsim's own driver: the server's matter.
        if (sql == nul && TestSupport::overFreeTds())
            continue;
        RecordSet rs = Get_Recordset(sql, true);
        EXPECT_TRUE(rs.Eof()) << sql.left(80).toStdString();
        EXPECT_FALSE(Execute_Command(sql, true)) << sql.left(80).toStdString();
    }
    EXPECT_TRUE(m_dialogs->messages.empty());

    // Values of the wrong kind are the procedure's business: it refuses.
    RecordSet refused = Get_Recordset(QStringLiteral("exec labrack.dbo.rack_acquisition_upd @rack_id = 'abc', "
                                                     "@emp_num = 'x', @station = 3, @action = 7"),
                                      true);
    ASSERT_FALSE(refused.Eof());
    EXPECT_NE(refused.Field(QStringLiteral("ERROR")).toInt(), 0);

    // The database still answers afterwards.
    RecordSet rs = Get_Recordset(QStringLiteral("select 5 as n"), true);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("n")).toInt(), 5);
}

TEST_F(GatewayLabsim, ThePasswordIsMaskedWhereverTheDriverRepeatsIt)
{
    // labsim names the database file in its connect error and repeats a
    // warning's text: here both hold the password.
    const QString password = QStringLiteral("Pa55-Secret");
    m_file.keepStationLogin(QStringLiteral("station"), password);
    m_file.useAsStation();
    const QString keys = QStringLiteral("DSN=labsim;UID=station;PWD=") + password + QStringLiteral(";QuotedID=No;");
    g_Conn_String = keys + QStringLiteral("Database=") + m_file.path() + QLatin1Char('.') + password
        + QStringLiteral("/gone.db");
    try {
        Get_Recordset(QStringLiteral("select 1 as n"), true);
        ADD_FAILURE() << "the connect did not fail";
    } catch (const StationError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("gone.db"))) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(password)) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("****"))) << error.message().toStdString();
    }

    g_Conn_String = keys + QStringLiteral("Database=") + m_file.path();
    EXPECT_FALSE(Execute_Command(QStringLiteral("select raise_warning('login with ' || 'Pa55' || '-Secret' || "
                                                "' refused') as w"),
                                 true));
    ASSERT_EQ(m_dialogs->messages.size(), 1u);
    EXPECT_EQ(m_dialogs->messages[0].text, QStringLiteral("Error[50000]\r\n\r\nlogin with **** refused\r\n\r\n\r\n"));
}

TEST_F(GatewayLabsimInProcess, ARecordWithoutANativeNumberIsNumberedMinusOneAndCounts)
{
    // The driver's own records (a lost link, say) carry no server number.
    m_file.useAsStation();
    EXPECT_FALSE(Execute_Command(QStringLiteral("select raise_warning('Communication link failure', 0) as w"), true));
    ASSERT_EQ(m_dialogs->messages.size(), 1u);
    EXPECT_EQ(m_dialogs->messages[0].text, QStringLiteral("Error[-1]\r\n\r\nCommunication link failure\r\n\r\n\r\n"));

    // Beside an informational record numbered 0, which stays out.
    m_dialogs->messages.clear();
    RecordSet rs = Get_Recordset(QStringLiteral("select print('checked') as p, "
                                                "raise_warning('Communication link failure', 0) as w, 3 as n"),
                                 true);
    ASSERT_FALSE(rs.Eof());
    ASSERT_EQ(m_dialogs->messages.size(), 1u);
    EXPECT_EQ(m_dialogs->messages[0].text, QStringLiteral("Error[-1]\r\n\r\nCommunication link failure\r\n\r\n\r\n"));
}

TEST_F(GatewayLabsim, AServerThatStallsAfterTheLoginEndsEveryCallAtTheCommandTimeOut)
{
    // The station's time-out is 60 s; one second shows the same rule.
    Gateway::setCommandTimeoutSeconds(1);
    std::string error;
    ASSERT_TRUE(labsim::runScriptOn(m_file.path().toStdString(),
                                    "insert into lab__testgroup_tbn (lab_id, run_no, weight) values (1, 1, 0);", &error))
        << error;
    m_file.useAsStation(QStringLiteral("StatementDelayMs=4000"));
    // A weight save and a read: neither waits for the answer that does not
    // come, and the save changed nothing.
    EXPECT_FALSE(Execute_Command(QStringLiteral("update lab.dbo.testgroup_tbn set weight = 5 where lab_id = 1"), true));
    EXPECT_FALSE(Get_Recordset(QStringLiteral("select 1 as n"), true).isOpen());
    EXPECT_EQ(std::get<std::int64_t>(*m_file.exec(QStringLiteral("select cast(weight as integer) as seen from "
                                                                  "lab.dbo.testgroup_tbn where lab_id = 1"))
                                           .results.at(0).rows.at(0).at(0)),
              0);
    EXPECT_TRUE(m_dialogs->messages.empty());
}

// Only a sample's results save, whose caller sends it again later, says
// that its outcome is unknown, and why; every other call answers as before:
// a result set that is not open.
TEST_F(GatewayLabsim, AResultsSaveCutOffWithoutAnAnswerIsInDoubtAndSaysWhy)
{
    Gateway::setCommandTimeoutSeconds(1);
    const QString sql = QStringLiteral("select 1 as n");
    struct Case {
        const char* name;
        QString knobs;
        Gateway::Call call;
        std::optional<SaveInDoubt::Why> inDoubt;
    };
    const Case cases[] = {
        {"link lost, results", QStringLiteral("FailStatement=1"), Gateway::Call::Results, SaveInDoubt::Why::LinkBroke},
        {"link lost, another save", QStringLiteral("FailStatement=1"), Gateway::Call::Save, std::nullopt},
        {"link lost, read", QStringLiteral("FailStatement=1"), Gateway::Call::Read, std::nullopt},
        {"no answer, results", QStringLiteral("StatementDelayMs=4000"), Gateway::Call::Results,
         SaveInDoubt::Why::NoAnswerInTime},
        {"no answer, another save", QStringLiteral("StatementDelayMs=4000"), Gateway::Call::Save, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own: its first statement is the one the knobs mean.
        LabsimFile file{LabsimFile::Contents::Empty};
        file.useAsStation(c.knobs);
        std::optional<SaveInDoubt::Why> why;
        try {
            EXPECT_FALSE(Get_Recordset(sql, false, c.call).isOpen());
        } catch (const SaveInDoubt& doubt) {
            why = doubt.why();
        }
        EXPECT_EQ(why, c.inDoubt);
    }
    // A refusal is an answer: nothing in doubt.
    m_file.useAsStation();
    EXPECT_FALSE(Get_Recordset(QStringLiteral("select raise_error('refused') as x"), false, Gateway::Call::Results)
                     .isOpen());
    EXPECT_EQ(Gateway::lastRefusal(), QStringLiteral("refused"));
}
