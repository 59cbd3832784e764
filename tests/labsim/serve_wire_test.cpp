// `labsim serve` against clients that send what they should not: broken
// packets, logins with texts outside the message, messages past the limit,
// silence, and a client that stops reading. Each gets the server's answer or
// a close; none crashes, hangs or grows the server, and the next client is
// served. Also the pure pieces the server is built from.

#include "support/labsim_file.h"
#include "tds/answer_tokens.h"
#include "tds/column_types.h"
#include "tds/login7.h"
#include "tds/packet.h"
#include "tds/server.h"
#include "tds_test_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace TdsTest;
using labsim::tds::packet_type::Attention;
using labsim::tds::packet_type::Login7;
using labsim::tds::packet_type::PreLogin;
using labsim::tds::packet_type::Rpc;
using labsim::tds::packet_type::SqlBatch;

namespace {

// A server on a free loopback port, run on a thread of the test.
class RunningServer {
public:
    explicit RunningServer(const QString& database, labsim::tds::ServeOptions options = {})
    {
        options.databasePath = database.toStdString();
        options.host = "127.0.0.1";
        options.port = 0;
        server_ = std::make_unique<labsim::tds::Server>(options);
        std::string error;
        if (!server_->listen(&error))
            throw std::runtime_error(error);
        thread_ = std::thread([this] { server_->run(); });
    }
    ~RunningServer()
    {
        server_->stop();
        thread_.join();
    }
    int port() const { return server_->port(); }
    std::size_t activeConnections() { return server_->activeConnections(); }

    // Waits until no more than `count` clients are served; false after
    // `seconds`.
    bool waitForConnections(std::size_t count, int seconds = 20)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            if (activeConnections() <= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::unique_ptr<labsim::tds::Server> server_;
    std::thread thread_;
};

labsim::tds::ServeOptions shortTimes()
{
    labsim::tds::ServeOptions options;
    options.loginTimeout = std::chrono::milliseconds(300);
    options.sendTimeout = std::chrono::milliseconds(300);
    options.maxMessageBytes = 64 * 1024;
    return options;
}

Bytes header(std::uint8_t type, std::uint8_t status, std::uint16_t length)
{
    return {type, status, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0, 1, 0};
}

Bytes framed(std::uint8_t type, const Bytes& payload)
{
    return labsim::tds::framePackets(type, payload, 4096);
}

// A LOGIN7 with one of its texts pointing past the message.
Bytes loginWithTextOutside()
{
    Bytes login = login7Payload("station", "station");
    login[36 + 4] = 0xF0;  // user name offset
    login[36 + 5] = 0xFF;
    return login;
}

} // namespace

TEST(ServeWire, BrokenInputGetsACloseOrTheServersAnswerAndTheNextClientIsServed)
{
    LabsimFile file;
    RunningServer server(file.path(), shortTimes());

    Bytes login = login7Payload("station", "station");
    Bytes wrongLength = login;
    wrongLength[0] ^= 0x01;
    Bytes noTerminator = preLoginPayload();
    noTerminator.resize(5);
    Bytes optionOutside = preLoginPayload();
    optionOutside[3] = 0x7F;  // the version's length

    const struct {
        const char* what;
        bool logInFirst;
        Bytes bytes;
        std::int32_t answeredWith;  // 0: the server closes the connection
    } cases[] = {
        {"a header shorter than itself", false, header(PreLogin, 1, 4), 0},
        {"a PRELOGIN with an option outside it", false, framed(PreLogin, optionOutside), 0},
        {"a PRELOGIN without a terminator", false, framed(PreLogin, noTerminator), 0},
        {"a LOGIN7 shorter than its fixed part", false, framed(Login7, Bytes(40, 0)), 0},
        {"a LOGIN7 that states another length", false, framed(Login7, wrongLength), 0},
        {"a LOGIN7 with a text outside it", false, framed(Login7, loginWithTextOutside()), 0},
        {"an unknown packet type before login", false, framed(0x55, Bytes(10, 1)), 0},
        {"a batch before login", false, framed(SqlBatch, batchPayload("select 1")), 0},
        {"an unknown packet type after login", true, framed(0x55, Bytes(10, 1)), 0},
        {"a packet longer than the packet size", true, header(SqlBatch, 1, 0xFFFF), 0},
        {"a batch whose headers run past it", true, framed(SqlBatch, Bytes{0xFF, 0, 0, 0, 'x', 0}), 0},
        {"a batch without its headers", true, framed(SqlBatch, Bytes{1, 0}), 0},
        {"another type inside a message", true,
         [] {
             Bytes first = header(SqlBatch, 0, 12);
             first.insert(first.end(), {22, 0, 0, 0});
             const Bytes second = framed(Rpc, Bytes(4, 0));
             first.insert(first.end(), second.begin(), second.end());
             return first;
         }(),
         0},
        {"a remote procedure call without its headers", true, framed(Rpc, Bytes(30, 0)), 8009},
        {"a transaction-manager request", true, framed(labsim::tds::packet_type::TransactionManager, Bytes(30, 0)),
         50001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(server.port());
        ASSERT_TRUE(client.connected());
        if (c.logInFirst) {
            ASSERT_TRUE(client.logIn());
        }
        ASSERT_TRUE(client.sendRaw(c.bytes));
        Bytes reply;
        const Client::Got got = client.read(&reply);
        if (c.answeredWith == 0) {
            EXPECT_EQ(got, Client::Got::Closed);
        } else {
            ASSERT_EQ(got, Client::Got::Reply);
            EXPECT_TRUE(Client::hasMessage(reply, c.answeredWith));
            ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
            EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
        }
        // The next client logs in and is answered.
        Client next(server.port());
        ASSERT_TRUE(next.logIn());
        ASSERT_EQ(next.query("select 1 as one", &reply), Client::Got::Reply);
        EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);  // DONE with a row count
    }
}

TEST(ServeWire, BeforeTheLoginOnlySmallMessagesAreTaken)
{
    LabsimFile file;
    RunningServer server(file.path());  // messages of up to 4 MiB once logged in
    Bytes padded = preLoginPayload();
    padded.resize(200 * 1024);
    Client client(server.port());
    ASSERT_TRUE(client.send(PreLogin, padded));
    Bytes reply;
    EXPECT_EQ(client.read(&reply), Client::Got::Closed);
}

TEST(ServeWire, ABatchOverManyPacketsIsAnsweredAndOneOverTheLimitIsRefusedUnread)
{
    LabsimFile file;
    RunningServer server(file.path(), shortTimes());
    Client client(server.port());
    ASSERT_TRUE(client.logIn());

    // 512-byte packets: the statement arrives in about 30.
    const std::string padded = "select 'end' as v /*" + std::string(7000, '-') + "*/";
    Bytes reply;
    ASSERT_EQ(client.query(padded, &reply, 512), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
    const Bytes end = {3, 0, 'e', 'n', 'd'};  // varchar: its length, then code page 1252
    EXPECT_EQ(std::search(reply.begin(), reply.end(), end.begin(), end.end()) == reply.end(), false);

    // Past the 64 KiB limit: the server's record for a statement too large,
    // and the connection goes on.
    const std::string huge = "select 1 /*" + std::string(70000, '-') + "*/";
    ASSERT_EQ(client.query(huge, &reply), Client::Got::Reply);
    EXPECT_TRUE(Client::hasMessage(reply, 8623));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST(ServeWire, SilentAndNonReadingClientsAreClosed)
{
    LabsimFile file;
    RunningServer server(file.path(), shortTimes());
    Bytes reply;

    // Connected and silent, or silent after half a packet: closed once the
    // login time-out has passed.
    Client silent(server.port());
    Client halfway(server.port());
    ASSERT_TRUE(halfway.sendRaw(Bytes{PreLogin, 1, 0, 40, 0}));
    EXPECT_EQ(silent.read(&reply, std::chrono::milliseconds(5000)), Client::Got::Closed);
    EXPECT_EQ(halfway.read(&reply, std::chrono::milliseconds(5000)), Client::Got::Closed);

    // A client that sends statements with large answers and reads none: the
    // server reads ahead no more than one of them, stops waiting for the
    // client after its send time-out and closes.
    ASSERT_TRUE(server.waitForConnections(0));
    Client greedy(server.port());
    ASSERT_TRUE(greedy.logIn());
    const Bytes batch = framed(SqlBatch, batchPayload("select hex(zeroblob(500000)) as v"));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(greedy.sendRaw(batch));
    EXPECT_TRUE(server.waitForConnections(0));
    std::size_t drained = 0;
    Client::Got got;
    while ((got = greedy.read(&reply, std::chrono::milliseconds(5000))) == Client::Got::Reply)
        drained += reply.size();
    EXPECT_EQ(got, Client::Got::Closed);
    EXPECT_LT(drained, 20u * 1000000u);

    Client next(server.port());
    EXPECT_TRUE(next.logIn());
}

TEST(ServeWire, AClientThatLeavesMidStatementStopsItsStatement)
{
    LabsimFile file;
    RunningServer server(file.path(), shortTimes());
    {
        Client client(server.port());
        ASSERT_TRUE(client.logIn());
        // Runs for minutes unless stopped.
        ASSERT_TRUE(client.send(SqlBatch, batchPayload("with a(x) as (select 1 union all select x + 1 from a where "
                                                       "x < 100) select count(*) from a a1, a a2, a a3, a a4, a a5 "
                                                       "where (a1.x * 7 + a2.x * 13 + a3.x + a4.x + a5.x) % 1000 = 0")));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(server.activeConnections(), 1u);
    }
    EXPECT_TRUE(server.waitForConnections(0, 3));
}

TEST(ServeWire, AttentionWithNothingRunningIsAnsweredAndTheConnectionCapHolds)
{
    LabsimFile file;
    labsim::tds::ServeOptions options = shortTimes();
    options.maxConnections = 2;
    RunningServer server(file.path(), options);
    Client first(server.port());
    ASSERT_TRUE(first.logIn());
    ASSERT_TRUE(first.send(Attention, {}));
    Bytes reply;
    ASSERT_EQ(first.read(&reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x20);  // DONE with ATTN

    Client second(server.port());
    ASSERT_TRUE(second.logIn());
    // A third at once is closed unserved; once one leaves, there is room.
    Client third(server.port());
    EXPECT_EQ(third.read(&reply), Client::Got::Closed);
    second.sendRaw(header(0x55, 1, 8));  // breaks the protocol: closed
    EXPECT_EQ(second.read(&reply), Client::Got::Closed);
    bool served = false;
    for (int attempt = 0; attempt < 30 && !served; ++attempt) {
        Client later(server.port());
        served = later.logIn();
        if (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
}

TEST(ServeWire, ACancelledAnswerEndsBeforeTheAttentionIsAcknowledgedAndAWithdrawnRequestIsAnswered)
{
    LabsimFile file;
    RunningServer server(file.path());
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    Bytes reply;

    // A statement that runs for minutes, cancelled while it runs: first the
    // end of its answer, then the acknowledgement in a message of its own.
    ASSERT_TRUE(client.send(SqlBatch, batchPayload("with a(x) as (select 1 union all select x + 1 from a where "
                                                   "x < 100) select count(*) from a a1, a a2, a a3, a a4, a a5 "
                                                   "where (a1.x * 7 + a2.x * 13 + a3.x + a4.x + a5.x) % 1000 = 0")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(client.send(Attention, {}));
    ASSERT_EQ(client.read(&reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply) & 0x20, 0);
    ASSERT_EQ(client.read(&reply), Client::Got::Reply);
    EXPECT_EQ(reply.size(), 13u);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x20);

    // A request whose last packet carries IGNORE is answered with DONE alone.
    Bytes withdrawn = framed(SqlBatch, batchPayload("select 1 as one"));
    withdrawn[1] |= labsim::tds::kStatusIgnore;
    ASSERT_TRUE(client.sendRaw(withdrawn));
    ASSERT_EQ(client.read(&reply), Client::Got::Reply);
    EXPECT_EQ(reply.size(), 13u);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x00);

    ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST(ServeWire, AStatementPastTheTimeLimitIsStoppedWithTheServersErrorAndASaveBehindItGoesThrough)
{
    LabsimFile file;
    labsim::tds::ServeOptions options;
    options.statementTimeout = std::chrono::milliseconds(2000);
    RunningServer server(file.path(), options);
    Client hog(server.port());
    Client station(server.port());
    ASSERT_TRUE(hog.logIn());
    ASSERT_TRUE(station.logIn());

    // Holds the write lock while it counts for minutes.
    ASSERT_TRUE(hog.send(SqlBatch, batchPayload(
        "with a(x) as (select 1 union all select x + 1 from a where x < 100) "
        "update lab.dbo.lab_tracking set weight = (select count(*) from a a1, a a2, a a3, a a4 "
        "where (a1.x * 7 + a2.x * 13 + a3.x * 17 + a4.x) % 1000 = 0) where lab_id = 4200425 and test_group = 'TBN'")));
    // Sent a second after the hog began, the save waits for the hog's limit
    // to pass (a second more), well within its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    Bytes reply;
    ASSERT_EQ(station.query("update lab.dbo.lab_tracking set weight = 1 where lab_id = 4200425 and test_group = 'TBN'",
                            &reply),
              Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);  // a count of rows changed, no error
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

    ASSERT_EQ(hog.read(&reply), Client::Got::Reply);
    EXPECT_TRUE(Client::hasMessage(reply, 8649));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    ASSERT_EQ(hog.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST(ServeWire, AStatementPastTheCapOnTemporaryFilesFailsWithTheServersErrorAndTheConnectionGoesOn)
{
    LabsimFile file;
    labsim::tds::ServeOptions options;
    options.maxTemporaryFileBytes = 1 << 20;
    RunningServer server(file.path(), options);
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    Bytes reply;
    // A million distinct values: a work table of many megabytes.
    ASSERT_EQ(client.query("with a(x) as (select 1 union all select x + 1 from a where x < 100) "
                           "select count(distinct a1.x * 1000000 + a2.x * 1000 + a3.x) as n from a a1, a a2, a a3",
                           &reply),
              Client::Got::Reply);
    EXPECT_TRUE(Client::hasMessage(reply, 1105));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    // A small sort stays within it.
    ASSERT_EQ(client.query("select lab_id from lab.dbo.lab_tracking order by lab_id desc", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST(ServePieces, TheAssemblerJoinsPacketsFedByteByByte)
{
    Bytes stream = labsim::tds::framePackets(SqlBatch, Bytes(1500, 7), 512);  // 4 packets
    Bytes withdrawn = labsim::tds::framePackets(SqlBatch, Bytes(10, 9), 512);
    withdrawn[1] |= labsim::tds::kStatusIgnore;  // the client withdrew it
    const Bytes attention = labsim::tds::framePackets(Attention, {}, 512);
    stream.insert(stream.end(), withdrawn.begin(), withdrawn.end());
    stream.insert(stream.end(), attention.begin(), attention.end());

    labsim::tds::PacketAssembler assembler(4096);
    std::vector<labsim::tds::PacketEvent> events;
    for (std::uint8_t byte : stream) {
        EXPECT_EQ(assembler.feed(&byte, 1), 1u);
        while (auto event = assembler.next())
            events.push_back(std::move(*event));
    }
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].payload, Bytes(1500, 7));
    // The withdrawn message is reported without its bytes: it is answered.
    EXPECT_EQ(events[1].kind, labsim::tds::PacketEvent::Kind::Withdrawn);
    EXPECT_TRUE(events[1].payload.empty());
    EXPECT_EQ(events[2].type, Attention);
    EXPECT_TRUE(events[2].payload.empty());

    // Over the limit: drained and reported once, then the next message.
    labsim::tds::PacketAssembler small(1000);
    Bytes both = labsim::tds::framePackets(SqlBatch, Bytes(1500, 7), 512);
    const Bytes after = labsim::tds::framePackets(SqlBatch, Bytes(5, 1), 512);
    both.insert(both.end(), after.begin(), after.end());
    std::size_t at = 0;
    std::vector<labsim::tds::PacketEvent::Kind> kinds;
    while (at < both.size()) {
        at += small.feed(both.data() + at, both.size() - at);
        while (auto event = small.next())
            kinds.push_back(event->kind);
    }
    EXPECT_EQ(kinds, (std::vector{labsim::tds::PacketEvent::Kind::TooLarge, labsim::tds::PacketEvent::Kind::Message}));
}

TEST(ServePieces, ALoginIsReadWithItsPasswordRevealed)
{
    std::string problem;
    const auto login = labsim::tds::parseLogin7(login7Payload("Station7", "pä;}ss", "labrack", 8192), &problem);
    ASSERT_TRUE(login) << problem;
    EXPECT_EQ(login->userName, "Station7");
    EXPECT_EQ(login->password, "pä;}ss");
    EXPECT_EQ(login->database, "labrack");
    EXPECT_EQ(login->packetSize, 8192u);
    EXPECT_EQ(login->appName, "test");
}

TEST(ServePieces, DateTimesBecomeDaysAndThreeHundredthsOfASecond)
{
    const struct {
        const char* text;
        bool valid;
        std::int32_t days;
        std::uint32_t ticks;
    } cases[] = {
        {"1900-01-01 00:00:00", true, 0, 0},
        {"1900-01-02", true, 1, 0},
        {"1753-01-01 00:00:00", true, -53690, 0},
        {"2026-11-21 08:00:00", true, 46345, 8 * 3600 * 300},
        {"2026-11-21T08:00:00.010", true, 46345, 8 * 3600 * 300 + 3},
        {"2024-02-29 23:59:59.999", true, 45350, 0},  // rounds into the next day
        {"2023-02-29 00:00:00", false, 0, 0},
        {"1752-12-31 00:00:00", false, 0, 0},
        {"2024-01-01 24:00:00", false, 0, 0},
        {"2024-01-01 10:00", false, 0, 0},
        {"2024-01-01 10:00:00 x", false, 0, 0},
        {"yesterday", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::int32_t days = 0;
        std::uint32_t ticks = 0;
        EXPECT_EQ(labsim::tds::datetimeParts(c.text, &days, &ticks), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(days, c.days) << c.text;
            EXPECT_EQ(ticks, c.ticks) << c.text;
        }
    }
}

TEST(ServePieces, ColumnsGetTheServersTypesAndValuesThatDoNotFitWidenThem)
{
    using labsim::Cell;
    using labsim::ColumnType;
    using labsim::tds::WireKind;
    const struct {
        ColumnType type;
        const char* declared;
        std::vector<Cell> cells;
        WireKind kind;
        int size;  // Int: bytes; VarChar: longest; Decimal: precision
    } cases[] = {
        {ColumnType::Integer, "INTEGER", {1, std::nullopt}, WireKind::Int, 4},
        {ColumnType::Integer, "SMALLINT", {-1, 0}, WireKind::Int, 2},
        {ColumnType::Integer, "SMALLINT", {70000}, WireKind::Int, 4},
        {ColumnType::Integer, "TINYINT", {-1}, WireKind::Int, 2},
        {ColumnType::Integer, "", {5000000000LL}, WireKind::Int, 8},
        {ColumnType::Integer, "BIT", {0, 1}, WireKind::Bit, 1},
        {ColumnType::Integer, "BIT", {2}, WireKind::VarChar, 1},
        {ColumnType::Real, "DECIMAL(9,2)", {12.5, 3LL}, WireKind::Decimal, 9},
        {ColumnType::Real, "DECIMAL(3,2)", {12.5}, WireKind::VarChar, 4},
        {ColumnType::Real, "REAL", {2.5}, WireKind::Float, 8},
        {ColumnType::DateTime, "DATETIME", {std::string("2026-01-02 03:04:05")}, WireKind::DateTime, 8},
        {ColumnType::DateTime, "DATETIME", {std::string("soon")}, WireKind::VarChar, 4},
        {ColumnType::Text, "VARCHAR(40)", {std::string("abc")}, WireKind::VarChar, 40},
        {ColumnType::Text, "TEXT", {std::string("Grüße")}, WireKind::VarChar, 5},
        {ColumnType::Text, "NVARCHAR(10)", {std::string("Grüße")}, WireKind::NVarChar, 20},
        {ColumnType::Text, "TEXT", {std::string(9000, 'x')}, WireKind::VarChar, 0xFFFF},
    };
    for (const auto& c : cases) {
        labsim::ResultSet result;
        result.columns.push_back(labsim::Column{"c", c.type, c.declared});
        for (const Cell& cell : c.cells)
            result.rows.push_back({cell});
        const auto columns = labsim::tds::wireColumns(result);
        ASSERT_EQ(columns.size(), 1u);
        const auto& w = columns[0];
        EXPECT_EQ(w.kind, c.kind) << c.declared;
        const int size = w.kind == WireKind::VarChar || w.kind == WireKind::NVarChar ? w.maxBytes
            : w.kind == WireKind::Decimal                                           ? w.precision
                                                                                    : w.size;
        EXPECT_EQ(size, c.size) << c.declared;
    }
}

TEST(ServePieces, ProcedureCallsAreKnownWithOrWithoutExec)
{
    EXPECT_EQ(labsim::tds::calledProcedure("exec lab.dbo.tgrp_query @labid = 1"), "tgrp_query");
    EXPECT_EQ(labsim::tds::calledProcedure("labrack.dbo.outstanding_racks @lab_code = 'X'"), "outstanding_racks");
    EXPECT_EQ(labsim::tds::calledProcedure("select 1"), std::nullopt);
    EXPECT_EQ(labsim::tds::calledProcedure("exec"), std::nullopt);
}

TEST(ServePieces, ServeArgumentsAndKnobValuesAreReadOrRefused)
{
    const struct {
        std::vector<std::string> args;
        bool accepted;
    } cases[] = {
        {{"lab.db"}, true},
        {{"lab.db", "--listen", "0.0.0.0:0", "--fail-statement", " +3 ", "--login-timeout-ms", "250"}, true},
        {{}, false},
        {{"lab.db", "--fail-statement", "-1"}, false},
        {{"lab.db", "--drop-after-rows", "two"}, false},
        {{"lab.db", "--statement-delay-ms", ""}, false},
        {{"lab.db", "--listen", "localhost"}, false},
        {{"lab.db", "--listen", "localhost:70000"}, false},
        {{"lab.db", "--max-connections", "0"}, false},
        {{"lab.db", "--login-timeout-ms"}, false},
        {{"lab.db", "--no-such-option", "1"}, false},
    };
    for (const auto& c : cases) {
        labsim::tds::ServeOptions options;
        std::string error;
        EXPECT_EQ(labsim::tds::parseServeArguments(c.args, &options, &error), c.accepted)
            << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(error.empty(), c.accepted) << error;
    }
    labsim::tds::ServeOptions options;
    std::string error;
    ASSERT_TRUE(labsim::tds::parseServeArguments(
        {"lab.db", "--listen", "0.0.0.0:0", "--fail-statement", " +3 ", "--login-timeout-ms", "250"}, &options,
        &error));
    EXPECT_EQ(options.host, "0.0.0.0");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.faults.failStatement, 3);
    EXPECT_EQ(options.loginTimeout, std::chrono::milliseconds(250));
    EXPECT_EQ(options.statementTimeout, std::chrono::milliseconds(10000));  // unless set
    ASSERT_TRUE(labsim::tds::parseServeArguments({"lab.db", "--statement-timeout-ms", "1500"}, &options, &error));
    EXPECT_EQ(options.statementTimeout, std::chrono::milliseconds(1500));
    ASSERT_TRUE(labsim::tds::parseServeArguments({"lab.db", "--max-temp-file-bytes", "0"}, &options, &error));
    EXPECT_EQ(options.maxTemporaryFileBytes, 0);
    ASSERT_TRUE(labsim::tds::parseServeArguments({"lab.db", "--listen", "[::1]:1433"}, &options, &error));
    EXPECT_EQ(options.host, "::1");
    EXPECT_EQ(options.port, 1433);
}

TEST(ServeWire, AnErrorOverThirtyTwoThousandCharactersComesInATokenOfItsTrueLength)
{
    LabsimFile file;
    RunningServer server(file.path());
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    Bytes reply;
    ASSERT_EQ(client.query("exec " + std::string(40000, 'p'), &reply), Client::Got::Reply);
    // The unknown procedure's ERROR token, then the closing DONE and nothing
    // else: the token's stated length leads exactly to the DONE.
    ASSERT_GE(reply.size(), 3u + 13u);
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(3u + (reply[1] | reply[2] << 8) + 13u, reply.size());
    EXPECT_TRUE(Client::hasMessage(reply, 2812));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}
