// Connections kept between calls: one connect serves many statements, yet
// each statement keeps its own transaction and its own error records, and a
// connection that a call left in doubt is never handed out again.
#include "common/dialogs.h"
#include "common/station_error.h"
#include "db/connection_pool.h"
#include "db/gateway.h"
#include "support/freetds_road.h"
#include "support/labsim_file.h"
#include "support/labsim_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class ConnectionPoolLabsim : public ::testing::Test {
protected:
    void SetUp() override { ConnectionPool::clear(); }
    void TearDown() override
    {
        ConnectionPool::setCapacity(ConnectionPool::kDefaultCapacity);
        ConnectionPool::setIdleLimit(ConnectionPool::kDefaultIdleLimit);
        Gateway::setCommandTimeoutSeconds(Gateway::kCommandTimeoutSeconds);
    }

    // The journal's connection number of each statement the station sent
    // since the mark (the test's own look-ups through the core say "seen").
    static std::vector<std::int64_t> connectionsSince(const LabsimFile& file, std::int64_t mark)
    {
        std::vector<std::int64_t> numbers;
        for (const labsim::JournalEntry& entry : labsim::readJournal(file.path().toStdString()))
            if (entry.id > mark && entry.statement.find(" as seen ") == std::string::npos)
                numbers.push_back(entry.connection);
        return numbers;
    }
    std::vector<std::int64_t> connectionsSince(std::int64_t mark) const { return connectionsSince(m_file, mark); }
    std::int64_t journalEnd() const
    {
        const auto all = labsim::readJournal(m_file.path().toStdString());
        return all.empty() ? 0 : all.back().id;
    }
    int readN()
    {
        RecordSet rs = Get_Recordset(QStringLiteral("select weight from lab.dbo.testgroup_tbn where lab_id = 1"), true);
        return rs.Eof() ? -1 : rs.Field(QStringLiteral("weight")).toInt();
    }

    LabsimFile m_file{LabsimFile::Contents::Empty};
    ScopedRecordingDialogs m_dialogs;
};

class ConnectionPoolLabsimInProcess : public TestSupport::InProcessOnly<ConnectionPoolLabsim> {};

} // namespace

TEST_F(ConnectionPoolLabsim, QueriesAndCommandsShareOneConnectionAndEachStatementCommitsOnItsOwn)
{
    std::string error;
    ASSERT_TRUE(labsim::runScriptOn(m_file.path().toStdString(),
                                    "insert into lab__testgroup_tbn (lab_id, run_no, weight) values (1, 1, 0);", &error))
        << error;
    m_file.useAsStation();
    const std::int64_t mark = journalEnd();
    const ConnectionPool::Counters before = ConnectionPool::counters();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(Execute_Command(QStringLiteral("update lab.dbo.testgroup_tbn set weight = weight + 1 where lab_id = 1"), true));
        // The station's login may change a weight and nothing else of a
        // table, so a weight serves as the counter.
        // Another connection of the file sees each change at once: nothing
        // waits in an open transaction on the kept connection.
        EXPECT_EQ(std::get<std::int64_t>(*m_file.exec(QStringLiteral("select cast(weight as integer) as seen from lab.dbo.testgroup_tbn where lab_id = 1")).results.at(0).rows.at(0).at(0)), i);
        EXPECT_EQ(readN(), i);
    }
    const ConnectionPool::Counters after = ConnectionPool::counters();
    EXPECT_EQ(after.opened - before.opened, 1);
    EXPECT_EQ(after.reused - before.reused, 5);
    const std::vector<std::int64_t> numbers = connectionsSince(mark);
    ASSERT_EQ(numbers.size(), 6u);
    for (std::int64_t number : numbers)
        EXPECT_EQ(number, numbers.front());
    EXPECT_TRUE(m_dialogs->messages.empty());
}

TEST_F(ConnectionPoolLabsimInProcess, AKeptConnectionStartsEachCallWithoutTheLastCallsRecords)
{
    m_file.useAsStation();
    EXPECT_FALSE(Execute_Command(QStringLiteral("select raise_warning('careful') as w"), true));
    ASSERT_EQ(m_dialogs->messages.size(), 1u);
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    RecordSet rs = Get_Recordset(QStringLiteral("select 2 as two"), true);
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(m_dialogs->messages.size(), 1u);
    EXPECT_GT(ConnectionPool::counters().reused, 0);
}

TEST_F(ConnectionPoolLabsim, AConnectionLeftInDoubtIsClosedAndTheNextCallOpensANewOne)
{
    struct Case {
        const char* knobs;
        std::function<void()> call; // the call that leaves the connection in doubt
    };
    const Case cases[] = {
        // The link is lost at the first statement (08S01).
        {"FailStatement=2",
         [] { EXPECT_TRUE(Get_Recordset(QStringLiteral("select 1 as n"), true).Eof()); }},
        // A statement fails without saying why, and so does its repeat.
        {"FailStatementQuietly=2;FailStatement=3",
         [] { EXPECT_THROW(Execute_Command(QStringLiteral("select 1 as n"), true), StationError); }},
        // The answer breaks off after its first row.
        {"DropAfterRows=1",
         [] {
             RecordSet rs = Get_Recordset(QStringLiteral("select 1 as n union all select 2"), true);
             EXPECT_THROW(rs.MoveNext(), StationError);
         }},
        // The doubt the driver does not know of: its link stays usable as far
        // as it can tell, yet nobody knows what the server made of the call.
        // A query fails without a record.
        {"FailStatementQuietly=2",
         [] { EXPECT_FALSE(Get_Recordset(QStringLiteral("select 1 as n"), true).isOpen()); }},
        // A query runs past its time-out (every statement here takes 1.5 s;
        // this one may take 1 s).
        {"StatementDelayMs=1500",
         [] {
             Gateway::setCommandTimeoutSeconds(1);
             EXPECT_FALSE(Get_Recordset(QStringLiteral("select 1 as n"), true).isOpen());
             Gateway::setCommandTimeoutSeconds(Gateway::kCommandTimeoutSeconds);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knobs);
        LabsimFile file{LabsimFile::Contents::Empty};
        file.useAsStation(QString::fromLatin1(c.knobs));
        // A first call leaves a connection waiting; the second is served by it.
        EXPECT_TRUE(Execute_Command(QStringLiteral("select 0 as warmup"), true));
        const std::int64_t warmup = file.lastStatementId();
        const ConnectionPool::Counters before = ConnectionPool::counters();
        c.call();
        const ConnectionPool::Counters middle = ConnectionPool::counters();
        EXPECT_EQ(middle.reused - before.reused, 1);
        // The next call answers, on a new connection: labsim saw a connect
        // of its own for it.
        RecordSet rs = Get_Recordset(QStringLiteral("select 7 as n"), true);
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Field(QStringLiteral("n")).toInt(), 7);
        EXPECT_EQ(ConnectionPool::counters().opened - middle.opened, 1);
        EXPECT_EQ(ConnectionPool::counters().reused - middle.reused, 0);
        const std::vector<std::int64_t> numbers = connectionsSince(file, warmup - 1);
        ASSERT_GE(numbers.size(), 2u);
        EXPECT_NE(numbers.back(), numbers.front());
    }
    EXPECT_TRUE(m_dialogs->messages.empty());
}

TEST_F(ConnectionPoolLabsim, WithoutCapacityEveryCallOpensItsOwnConnection)
{
    ConnectionPool::setCapacity(0);
    m_file.useAsStation();
    const std::int64_t mark = journalEnd();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    const std::vector<std::int64_t> numbers = connectionsSince(mark);
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_NE(numbers[0], numbers[1]);
    EXPECT_NE(numbers[1], numbers[2]);
}

TEST_F(ConnectionPoolLabsim, ConnectionsOfAnotherStringAreNotHandedOutAndTheOldestWaitingGoesFirst)
{
    LabsimFile other{LabsimFile::Contents::Empty};
    LabsimFile third{LabsimFile::Contents::Empty};
    const ConnectionPool::Counters start = ConnectionPool::counters();
    for (LabsimFile* file : {&m_file, &other, &third, &m_file}) {
        file->useAsStation();
        EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    }
    // Two may wait: the first file's connection went when the third's came
    // back, so the fourth call opened a new one.
    EXPECT_EQ(ConnectionPool::counters().opened - start.opened, 4);
    EXPECT_EQ(ConnectionPool::counters().reused - start.reused, 0);
    third.useAsStation();
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    EXPECT_EQ(ConnectionPool::counters().reused - start.reused, 1);
}

TEST_F(ConnectionPoolLabsim, AConnectionThatWaitedTooLongIsClosedNotHandedOut)
{
    // A quiet link may have been dropped by the server or a firewall.
    ConnectionPool::setIdleLimit(std::chrono::milliseconds(100));
    m_file.useAsStation();
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true)); // at once: kept
    const ConnectionPool::Counters before = ConnectionPool::counters();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    EXPECT_EQ(ConnectionPool::counters().opened - before.opened, 1);
    EXPECT_EQ(ConnectionPool::counters().reused - before.reused, 0);
}

TEST_F(ConnectionPoolLabsim, AConnectionIsClosedWhenItHasWaitedTooLongWithoutAnotherCall)
{
    ConnectionPool::setIdleLimit(std::chrono::milliseconds(200));
    m_file.useAsStation();
    const ConnectionPool::Counters before = ConnectionPool::counters();
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    EXPECT_EQ(ConnectionPool::waiting(), 1);
    // No call comes: the connection goes all the same, soon after its time.
    for (int i = 0; i < 100 && ConnectionPool::waiting() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ConnectionPool::waiting(), 0);
    EXPECT_EQ(ConnectionPool::counters().closedIdle - before.closedIdle, 1);
}

// A server closes a logged-in connection that stays idle past its own
// time-out; the station's kept connection is then gone, and the next call
// opens a new one instead of failing on it.
TEST_F(ConnectionPoolLabsim, AKeptConnectionTheServerClosedForIdlenessIsReplacedAtTheNextCall)
{
    LabsimServer server(m_file.path(), {QStringLiteral("--idle-timeout-ms"), QStringLiteral("300")});
    m_file.useAsStation();
    g_Conn_String = m_file.freeTdsConnectionString(server.port());
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    ASSERT_EQ(ConnectionPool::waiting(), 1);
    for (int i = 0; i < 200 && !server.log().contains(QStringLiteral("closed a connection")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(server.log().contains(QStringLiteral("idle for 300 ms"))) << server.log().toStdString();

    const ConnectionPool::Counters before = ConnectionPool::counters();
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    EXPECT_EQ(ConnectionPool::counters().opened - before.opened, 1);
    EXPECT_TRUE(m_dialogs->messages.empty());
}
