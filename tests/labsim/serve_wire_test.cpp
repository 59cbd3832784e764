// `labsim serve` against clients that send what they should not: broken
// packets, logins with texts outside the message, messages past the limit,
// silence, and a client that stops reading. Each gets the server's answer or
// a close; none crashes, hangs or grows the server, and the next client is
// served. Also the pure pieces the server is built from.

#include "labsim/tls_test_certificate.h"
#include "support/labsim_file.h"
#include "tds/admission.h"
#include "tds/answer_tokens.h"
#include "tds/column_types.h"
#include "tds/login7.h"
#include "tds/login_throttle.h"
#include "tds/packet.h"
#include "tds/prelogin.h"
#include "tds/server.h"
#include "tds/tls_credentials.h"
#include "tds/tls_seam.h"
#include "tds_test_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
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
    // Writes the database path, loopback host and port 0 over whatever the caller's options held,
    // so callers only set limits and time-outs. Port 0 lets the system pick a free port, which
    // `port()` then reads back from the server.
    explicit RunningServer(const QString& database, labsim::tds::ServeOptions options = {})
    {
        options.databasePath = database.toStdString();
        options.host = "127.0.0.1";
        options.port = 0;
        server_ = std::make_unique<labsim::tds::Server>(options);
        std::string error;
        // Listening happens before the thread starts, so `port()` is valid as soon as the
        // constructor returns. A failed listen throws and ends the test before any client tries to
        // connect.
        if (!server_->listen(&error))
            throw std::runtime_error(error);
        // `run()` blocks serving clients on this thread until `stop()` is called.
        thread_ = std::thread([this] { server_->run(); });
    }
    ~RunningServer()
    {
        // `stop()` must come before `join()`, since `join()` blocks until `run()` returns on the
        // server thread.
        server_->stop();
        thread_.join();
    }
    // Called after construction, this is the port the system chose, not the 0 set in the options.
    int port() const { return server_->port(); }
    std::size_t activeConnections() { return server_->activeConnections(); }

    // Waits until no more than `count` clients are served; false after
    // `seconds`.
    bool waitForConnections(std::size_t count, int seconds = 20)
    {
        // Polls every 50 ms, twenty times a second. With the default of 20 seconds that is at most
        // 400 checks before giving up.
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

// Short limits keep the time-out cases fast: a silent client is dropped after 300 ms, a client
// that stops reading is given up on after 300 ms, and a message may hold at most 64 KiB.
labsim::tds::ServeOptions shortTimes()
{
    labsim::tds::ServeOptions options;
    options.loginTimeout = std::chrono::milliseconds(300);
    options.sendTimeout = std::chrono::milliseconds(300);
    options.maxMessageBytes = 64 * 1024;
    return options;
}

// Builds only the 8-byte packet header: type, status, the length high byte first, two zero bytes,
// packet number 1 and a zero byte. For example, length 4 gives bytes 0 and 4, a stated length
// smaller than the header itself.
Bytes header(std::uint8_t type, std::uint8_t status, std::uint16_t length)
{
    return {type, status, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0, 1, 0};
}

Bytes framed(std::uint8_t type, const Bytes& payload)
{
    // Splits a payload into 4096-byte packets with proper headers, so the fault in each case lies
    // only in the payload.
    return labsim::tds::framePackets(type, payload, 4096);
}

// A LOGIN7 with one of its texts pointing past the message.
Bytes loginWithTextOutside()
{
    // Starts from a login the server accepts, so the only fault is the bad offset written below.
    Bytes login = login7Payload("station", "station");
    // Byte 36 is where the login's table of text offsets and lengths begins; the user name's pair
    // comes four bytes later. The two bytes below give a little-endian offset of 0xFFF0, or 65520,
    // far beyond a login a few hundred bytes long.
    login[36 + 4] = 0xF0;  // user name offset
    login[36 + 5] = 0xFF;
    return login;
}

} // namespace

TEST(ServeWire, BrokenInputGetsACloseOrTheServersAnswerAndTheNextClientIsServed)
{
    LabsimFile file;
    RunningServer server(file.path(), shortTimes());

    // Each faulty payload below starts from a correct one and changes only a few bytes, so the
    // server must find exactly that fault.
    Bytes login = login7Payload("station", "station");
    Bytes wrongLength = login;
    // The login's first bytes state its total length; flipping the lowest bit changes that stated
    // length by one while the real size stays the same.
    wrongLength[0] ^= 0x01;
    Bytes noTerminator = preLoginPayload();
    // Five bytes keep the first option entry (a token, a 2-byte offset and a 2-byte length) but
    // cut off the terminator that should end the option list.
    noTerminator.resize(5);
    Bytes optionOutside = preLoginPayload();
    // Raises the first option's stated length so that the option's data would run far past the end
    // of the payload.
    optionOutside[3] = 0x7F;  // the version's length

    const struct {
        const char* what;
        bool logInFirst;
        Bytes bytes;
        // Cases with a nonzero message number must also leave the connection usable; the loop
        // checks this with a further query.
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
             // Status 0 marks this packet as not the last of its message. Length 12 is the 8-byte
             // header plus the four payload bytes added next. An RPC packet then arrives where the
             // batch's next packet belongs.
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
    // Each case gets a fresh connection, so a close caused by one case cannot hide the result of
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(server.port());
        ASSERT_TRUE(client.connected());
        // The cases after login check that the server keeps checking packets once a session
        // exists, not just during the handshake.
        if (c.logInFirst) {
            ASSERT_TRUE(client.logIn());
        }
        ASSERT_TRUE(client.sendRaw(c.bytes));
        Bytes reply;
        const Client::Got got = client.read(&reply);
        // A close is the only outcome accepted here. Any reply, even an error, to these inputs
        // fails the case.
        if (c.answeredWith == 0) {
            EXPECT_EQ(got, Client::Got::Closed);
        } else {
            ASSERT_EQ(got, Client::Got::Reply);
            EXPECT_TRUE(Client::hasMessage(reply, c.answeredWith));
            // After answering with an error, the same connection must still run a plain query to a
            // normal end.
            ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
            EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
        }
        // The next client logs in and is answered.
        Client next(server.port());
        // A new client after every case shows that the broken one left the server able to accept
        // and serve others.
        ASSERT_TRUE(next.logIn());
        ASSERT_EQ(next.query("select 1 as one", &reply), Client::Got::Reply);
        EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);  // DONE with a row count
    }
}

TEST(ServeWire, BeforeTheLoginOnlySmallMessagesAreTaken)
{
    LabsimFile file;
    // No options are passed, so the server's default limits apply; `shortTimes` is not used here.
    RunningServer server(file.path());  // messages of up to 4 MiB once logged in
    Bytes padded = preLoginPayload();
    // Pads a valid PRELOGIN to 200 KiB. The test expects the server to close the connection
    // because the message is too large before login, not to answer it.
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
    // The last argument makes the client use 512-byte packets, so the server has to join many
    // packets into one message.
    ASSERT_EQ(client.query(padded, &reply, 512), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
    const Bytes end = {3, 0, 'e', 'n', 'd'};  // varchar: its length, then code page 1252
    // The comparison with `false` means the bytes were found: the reply holds the value 'end' as a
    // length-prefixed varchar.
    EXPECT_EQ(std::search(reply.begin(), reply.end(), end.begin(), end.end()) == reply.end(), false);

    // Past the 64 KiB limit: the server's record for a statement too large,
    // and the connection goes on.
    const std::string huge = "select 1 /*" + std::string(70000, '-') + "*/";
    ASSERT_EQ(client.query(huge, &reply), Client::Got::Reply);
    // This message number is the one the test expects for a statement that is too large. Together
    // with status 0x02 below, it shows an error answer rather than a closed connection.
    EXPECT_TRUE(Client::hasMessage(reply, 8623));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    // The oversized message was skipped without being run, and the connection still works for the
    // next query.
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
    // Five bytes of an 8-byte header that states a length of 40. The server sees an incomplete
    // header and must not wait forever for the rest.
    ASSERT_TRUE(halfway.sendRaw(Bytes{PreLogin, 1, 0, 40, 0}));
    // The 5-second read waits much longer than the 300 ms login time-out, so the expected close
    // arrives well before the read gives up.
    EXPECT_EQ(silent.read(&reply, std::chrono::milliseconds(5000)), Client::Got::Closed);
    EXPECT_EQ(halfway.read(&reply, std::chrono::milliseconds(5000)), Client::Got::Closed);

    // A client that sends statements with large answers and reads none: the
    // server reads ahead no more than one of them, stops waiting for the
    // client after its send time-out and closes.
    ASSERT_TRUE(server.waitForConnections(0));
    Client greedy(server.port());
    ASSERT_TRUE(greedy.logIn());
    // Each answer is the hex form of 500000 zero bytes: a text of 1000000 characters.
    const Bytes batch = framed(SqlBatch, batchPayload("select hex(zeroblob(500000)) as v"));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(greedy.sendRaw(batch));
    // The server has to drop the greedy client by itself, once its send time-out passes with the
    // client not reading.
    EXPECT_TRUE(server.waitForConnections(0));
    std::size_t drained = 0;
    Client::Got got;
    while ((got = greedy.read(&reply, std::chrono::milliseconds(5000))) == Client::Got::Reply)
        drained += reply.size();
    EXPECT_EQ(got, Client::Got::Closed);
    // Whatever was already in the socket buffers when the server closed can still be read. The 20
    // MB bound shows the server produced well under half of the forty answers.
    EXPECT_LT(drained, 20u * 1000000u);

    Client next(server.port());
    // A new client is still served after the server has dropped the greedy one.
    EXPECT_TRUE(next.logIn());
}

TEST(ServeWire, AClientThatLeavesMidStatementStopsItsStatement)
{
    LabsimFile file;
    RunningServer server(file.path(), shortTimes());
    {
        // The client is declared inside this block, so its connection closes at the closing brace
        // while its statement is still running.
        Client client(server.port());
        ASSERT_TRUE(client.logIn());
        // Runs for minutes unless stopped.
        ASSERT_TRUE(client.send(SqlBatch, batchPayload("with a(x) as (select 1 union all select x + 1 from a where "
                                                       "x < 100) select count(*) from a a1, a a2, a a3, a a4, a a5 "
                                                       "where (a1.x * 7 + a2.x * 13 + a3.x + a4.x + a5.x) % 1000 = 0")));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // 300 ms into the statement, the connection is still counted as active, so the statement
        // has not ended on its own.
        EXPECT_EQ(server.activeConnections(), 1u);
    }
    // The statement would run for minutes, yet the connection must be gone within 3 seconds. Only
    // stopping the statement when the client leaves makes this possible.
    EXPECT_TRUE(server.waitForConnections(0, 3));
}

TEST(ServeWire, AttentionWithNothingRunningIsAnsweredAndTheConnectionCapHolds)
{
    LabsimFile file;
    labsim::tds::ServeOptions options = shortTimes();
    // A cap of two lets `first` and `second` fill the server and makes a third connection go over
    // the cap.
    options.maxConnections = 2;
    RunningServer server(file.path(), options);
    Client first(server.port());
    ASSERT_TRUE(first.logIn());
    // An attention with no payload while nothing is running still gets its own DONE reply.
    ASSERT_TRUE(first.send(Attention, {}));
    Bytes reply;
    ASSERT_EQ(first.read(&reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x20);  // DONE with ATTN

    Client second(server.port());
    ASSERT_TRUE(second.logIn());
    // A third at once is closed unserved; once one leaves, there is room.
    Client third(server.port());
    // The third client never sent anything. The read sees the server close the connection it had
    // to refuse.
    EXPECT_EQ(third.read(&reply), Client::Got::Closed);
    // Only an 8-byte header of an unknown type, with stated length 8 and no payload, which breaks
    // the protocol after login.
    second.sendRaw(header(0x55, 1, 8));  // breaks the protocol: closed
    EXPECT_EQ(second.read(&reply), Client::Got::Closed);
    bool served = false;
    // The slot is freed on the server's side after the close, so new clients are tried up to 30
    // times, 100 ms apart (about 3 seconds in all), until one logs in.
    for (int attempt = 0; attempt < 30 && !served; ++attempt) {
        Client later(server.port());
        served = later.logIn();
        if (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
}

// With --tls a client logs in over TLS or not at all: a LOGIN7 or a batch
// in the clear, with or without a PRELOGIN before it, is closed unanswered.
TEST(ServeWire, WithTlsNothingButPreloginAndTheHandshakeComeBeforeTheLogin)
{
    LabsimFile file;
    const std::filesystem::path folder = std::filesystem::path(file.path().toStdString()).parent_path();
    // A certificate and key are generated for the test and written next to the database file,
    // where the server's TLS credentials load them.
    const tls_test::Certificate certificate = tls_test::makeCertificate();
    labsim::tds::ServeOptions options = shortTimes();
    options.loginTimeout = std::chrono::milliseconds(5000);
    options.encryption = labsim::tds::requireTls(std::make_shared<labsim::tds::TlsCredentials>(
        tls_test::writeFile(folder / "serve.crt", certificate.certificatePem),
        tls_test::writeFile(folder / "serve.key", certificate.keyPem)));
    RunningServer server(file.path(), options);

    Bytes asksEncryption = preLoginPayload();
    // Sets the PRELOGIN's encryption value to On, so the client asks for a TLS handshake to
    // follow.
    asksEncryption[17] = labsim::tds::encryption::On;
    const struct {
        const char* what;
        std::vector<std::pair<std::uint8_t, Bytes>> messages;
        // Only PRELOGIN answers can be counted here. Any answer to a login or batch sent in the
        // clear would push the count above the expected value.
        int replies;  // before the close
    } cases[] = {
        {"a login without PRELOGIN", {{Login7, login7Payload("station", "station")}}, 0},
        {"a batch without PRELOGIN", {{SqlBatch, batchPayload("select 1")}}, 0},
        {"a login in the clear after a PRELOGIN without encryption",
         {{PreLogin, preLoginPayload()}, {Login7, login7Payload("station", "station")}}, 1},
        {"a login in the clear where the handshake belongs",
         {{PreLogin, asksEncryption}, {Login7, login7Payload("station", "station")}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(server.port());
        ASSERT_TRUE(client.connected());
        int replies = 0;
        Bytes reply;
        Client::Got got = Client::Got::Closed;
        // Each PRELOGIN's answer is read at once, as a client would read it before going on. The
        // other messages are sent without waiting.
        for (const auto& [type, payload] : c.messages) {
            ASSERT_TRUE(client.send(type, payload));
            if (type == PreLogin) {
                ASSERT_EQ(client.read(&reply), Client::Got::Reply);
                ++replies;
            }
        }
        // Reads until the server stops answering. The case requires that this ends with a close
        // and not with silence.
        while ((got = client.read(&reply)) == Client::Got::Reply)
            ++replies;
        EXPECT_EQ(got, Client::Got::Closed);
        EXPECT_EQ(replies, c.replies);
    }
}

// Silent sockets from one address hold no more than the slots for logins
// under way; a client from elsewhere takes the place of the oldest of them,
// and an address holds only so many connections in all.
TEST(ServeWire, SilentSocketsFromOneAddressDoNotKeepOthersOut)
{
    LabsimFile file;
    labsim::tds::ServeOptions options = shortTimes();
    options.loginTimeout = std::chrono::milliseconds(20000);  // the hog's sockets stay
    options.maxConnections = 8;
    options.maxPendingLogins = 3;
    options.maxConnectionsPerAddress = 4;
    RunningServer server(file.path(), options);

    std::vector<std::unique_ptr<Client>> hog;
    for (int i = 0; i < 5; ++i) {
        // The server takes them in the order they connected.
        hog.push_back(std::make_unique<Client>(server.port(), "127.0.0.2"));
        ASSERT_TRUE(hog.back()->connected());
    }
    Bytes reply;
    // With three pending logins allowed, the fourth and fifth sockets are closed, leaving three
    // from this address.
    EXPECT_EQ(hog[3]->read(&reply), Client::Got::Closed);
    EXPECT_EQ(hog[4]->read(&reply), Client::Got::Closed);
    EXPECT_EQ(server.activeConnections(), 3u);

    // Another address logs in in place of the hog's oldest socket.
    Client station(server.port(), "127.0.0.1");
    ASSERT_TRUE(station.logIn());
    ASSERT_EQ(station.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
    EXPECT_EQ(hog[0]->read(&reply), Client::Got::Closed);
    // Only one socket is displaced. hog[1] stays open, and its 200 ms read times out as `Silent`
    // rather than seeing a close.
    EXPECT_EQ(hog[1]->read(&reply, std::chrono::milliseconds(200)), Client::Got::Silent);

    // Logged in or not, an address holds at most four connections.
    std::vector<std::unique_ptr<Client>> busy;
    for (int i = 0; i < 3; ++i) {
        busy.push_back(std::make_unique<Client>(server.port(), "127.0.0.1"));
        ASSERT_TRUE(busy.back()->logIn());
    }
    Client fifth(server.port(), "127.0.0.1");
    EXPECT_EQ(fifth.read(&reply), Client::Got::Closed);
    Client elsewhere(server.port(), "127.0.0.3");
    // There are six connections now (hog[1], hog[2], `station` and the three busy clients), under
    // the total of 8, so a third address is admitted.
    EXPECT_TRUE(elsewhere.logIn());
}

// A logged-in client that says nothing is closed after the idle time-out;
// one that keeps asking, or waits for a long statement, is not.
TEST(ServeWire, IdleLoggedInClientsAreClosedAndBusyOnesAreNot)
{
    LabsimFile file;
    labsim::tds::ServeOptions options = shortTimes();
    options.idleTimeout = std::chrono::milliseconds(1500);
    RunningServer server(file.path(), options);
    Client idle(server.port());
    Client talking(server.port());
    Client waiting(server.port());
    // All three clients log in before the statement starts, so their idle clocks start at about
    // the same time.
    ASSERT_TRUE(idle.logIn() && talking.logIn() && waiting.logIn());

    // Runs for minutes unless stopped.
    ASSERT_TRUE(waiting.send(SqlBatch, batchPayload("with a(x) as (select 1 union all select x + 1 from a where "
                                                    "x < 100) select count(*) from a a1, a a2, a a3, a a4, a a5 "
                                                    "where (a1.x * 7 + a2.x * 13 + a3.x + a4.x + a5.x) % 1000 = 0")));
    Bytes reply;
    // Four seconds is more than twice the 1.5-second idle time-out. `idle` is closed within it
    // while `talking`, with a query every 100 ms or so, never goes quiet that long.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(talking.query("select 1 as one", &reply), Client::Got::Reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The read returns the close that already happened while `talking` was busy.
    EXPECT_EQ(idle.read(&reply), Client::Got::Closed);

    // The long statement is cancelled, and its connection goes on.
    ASSERT_TRUE(waiting.send(Attention, {}));
    Client::Got got;
    // Skips any answers that were in flight until one ends with the ATTN bit set, which
    // acknowledges the cancel. The loop stops early if the connection closes instead.
    while ((got = waiting.read(&reply)) == Client::Got::Reply && !(Client::finalDoneStatus(reply) & 0x20)) {
    }
    // Checks that the loop ended on the acknowledgement and not on a close or a time-out.
    ASSERT_EQ(got, Client::Got::Reply);
    ASSERT_EQ(waiting.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

// Idleness is a connection with nothing to answer: a request the server is
// still working on outside its statement (here the fault knob's wait before
// it runs, standing for a long text converted or a reply being made) moves
// no bytes for longer than the idle time-out and is answered all the same.
TEST(ServeWire, ARequestStillBeingAnsweredIsNotClosedAsIdle)
{
    LabsimFile file;
    labsim::tds::ServeOptions options = shortTimes();
    options.idleTimeout = std::chrono::milliseconds(400);
    // The 2000 ms wait before the statement runs is five times the 400 ms idle time-out, so no
    // bytes move long past that limit.
    options.faults.statementDelayMs = 2000;
    RunningServer server(file.path(), options);
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    Bytes reply;
    ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    // Getting a complete answer shows that idleness is counted only while nothing is left to
    // answer, not while a request is still being worked on.
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

// Refused logins from an address make the next ones from there wait longer
// each time (the schedule itself: LoginThrottle below); another address and
// the right password are still served.
TEST(ServeWire, RefusedLoginsSlowTheNextOnesFromTheSameAddress)
{
    LabsimFile file;
    labsim::tds::ServeOptions options = shortTimes();
    options.loginTimeout = std::chrono::milliseconds(5000);
    // With a 100 ms base delay capped at 400 ms, the expected waits are 100, 200, 400 and then
    // 400: doubling until the cap.
    options.failedLoginDelay = std::chrono::milliseconds(100);
    options.failedLoginDelayMax = std::chrono::milliseconds(400);
    RunningServer server(file.path(), options);

    using Clock = std::chrono::steady_clock;
    struct Attempt {
        Clock::time_point sent, answered;
        bool accepted = false;
    };
    const auto attempt = [&](const char* from, const char* password) {
        Attempt a;
        Client client(server.port(), from);
        Bytes reply;
        // The PRELOGIN exchange is finished before `sent` is taken, so the measured time covers
        // only the login and any delay imposed on it.
        EXPECT_TRUE(client.send(PreLogin, preLoginPayload()) && client.read(&reply) == Client::Got::Reply);
        a.sent = Clock::now();
        EXPECT_TRUE(client.send(Login7, login7Payload("station", password)));
        EXPECT_EQ(client.read(&reply), Client::Got::Reply);
        a.answered = Clock::now();
        // A login counts as accepted only if the final DONE carries no status bits and the reply
        // has no message with this number.
        a.accepted = Client::finalDoneStatus(reply) == 0 && !Client::hasMessage(reply, 18456);
        return a;
    };
    // Each wait counts from the refusal before it, which came after that
    // login was sent.
    const auto waitedSince = [](const Attempt& before, const Attempt& now) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now.answered - before.sent).count();
    };
    // The first refusal has no earlier refusals before it, so the loop below checks only the
    // delays that follow it.
    Attempt previous = attempt("127.0.0.1", "guess");
    EXPECT_FALSE(previous.accepted);
    for (const int wait : {100, 200, 400, 400}) {
        const Attempt next = attempt("127.0.0.1", "guess");
        EXPECT_FALSE(next.accepted);
        EXPECT_GE(waitedSince(previous, next), wait);
        previous = next;
    }
    EXPECT_TRUE(attempt("127.0.0.2", "station").accepted);
    const Attempt right = attempt("127.0.0.1", "station");
    EXPECT_TRUE(right.accepted);
    // The right password is still held back by the full delay, which is checked before the
    // password is looked at, and is then accepted.
    EXPECT_GE(waitedSince(previous, right), 400);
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
    // The 300 ms pause lets the statement start running before the attention arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(client.send(Attention, {}));
    ASSERT_EQ(client.read(&reply), Client::Got::Reply);
    // The first message is the end of the statement's own answer. It must not carry the ATTN bit.
    EXPECT_EQ(Client::finalDoneStatus(reply) & 0x20, 0);
    ASSERT_EQ(client.read(&reply), Client::Got::Reply);
    // Replies here are payloads without the packet header, and 13 bytes is exactly one DONE token.
    // The acknowledgement therefore comes alone, with nothing else in its message.
    EXPECT_EQ(reply.size(), 13u);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x20);

    // A request whose last packet carries IGNORE is answered with DONE alone.
    Bytes withdrawn = framed(SqlBatch, batchPayload("select 1 as one"));
    // Setting IGNORE on the single packet withdraws the whole batch. The server answers with a
    // bare DONE and does not run `select 1`.
    withdrawn[1] |= labsim::tds::kStatusIgnore;
    ASSERT_TRUE(client.sendRaw(withdrawn));
    ASSERT_EQ(client.read(&reply), Client::Got::Reply);
    EXPECT_EQ(reply.size(), 13u);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x00);

    // After both the cancel and the withdrawn request, the connection still answers normally.
    ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST(ServeWire, AStatementPastTheTimeLimitIsStoppedWithTheServersErrorAndASaveBehindItGoesThrough)
{
    LabsimFile file;
    labsim::tds::ServeOptions options;
    // A 2-second time limit applies to both clients. The hog reaches it and the save stays well
    // under it.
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
    // The save gets through once the hog is stopped: its final DONE shows a row count and no error
    // bit.
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);  // a count of rows changed, no error
    // Eight seconds bounds the whole wait: about one second until the hog's limit passes, plus the
    // save itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

    // The hog's answer was waiting in its socket. It carries the time-limit message and the error
    // bit 0x02.
    ASSERT_EQ(hog.read(&reply), Client::Got::Reply);
    EXPECT_TRUE(Client::hasMessage(reply, 8649));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    // Being stopped for time did not close the hog's connection.
    ASSERT_EQ(hog.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST(ServeWire, AStatementPastTheCapOnTemporaryFilesFailsWithTheServersErrorAndTheConnectionGoesOn)
{
    LabsimFile file;
    labsim::tds::ServeOptions options;
    // 1 << 20 is 1048576 bytes, the cap on temporary files.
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
    // The expected message for going over the cap, with the error bit in the final DONE, instead
    // of a dropped connection.
    EXPECT_TRUE(Client::hasMessage(reply, 1105));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    // A small sort stays within it.
    ASSERT_EQ(client.query("select lab_id from lab.dbo.lab_tracking order by lab_id desc", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}

TEST(ServePieces, TheAssemblerJoinsPacketsFedByteByByte)
{
    // The ignored request and the attention are appended after this batch, so the assembler sees
    // three messages back to back in one stream.
    Bytes stream = labsim::tds::framePackets(SqlBatch, Bytes(1500, 7), 512);  // 4 packets
    Bytes withdrawn = labsim::tds::framePackets(SqlBatch, Bytes(10, 9), 512);
    withdrawn[1] |= labsim::tds::kStatusIgnore;  // the client withdrew it
    const Bytes attention = labsim::tds::framePackets(Attention, {}, 512);
    stream.insert(stream.end(), withdrawn.begin(), withdrawn.end());
    stream.insert(stream.end(), attention.begin(), attention.end());

    labsim::tds::PacketAssembler assembler(4096);
    std::vector<labsim::tds::PacketEvent> events;
    for (std::uint8_t byte : stream) {
        // Feeding one byte at a time means every header and payload is cut at every possible
        // point. Each byte must be taken, so `feed` returns 1.
        EXPECT_EQ(assembler.feed(&byte, 1), 1u);
        // `next()` is emptied after each byte, since one byte can complete a message.
        while (auto event = assembler.next())
            events.push_back(std::move(*event));
    }
    ASSERT_EQ(events.size(), 3u);
    // The message is rebuilt from its packets: the four packets' payloads joined into one without
    // their headers.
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
        // `feed` may take fewer bytes than it is given, so the loop moves forward by the count
        // returned and feeds the rest again.
        at += small.feed(both.data() + at, both.size() - at);
        while (auto event = small.next())
            kinds.push_back(event->kind);
    }
    // The oversized message is reported once as TooLarge, its bytes skipped, and the message after
    // it still comes out whole.
    EXPECT_EQ(kinds, (std::vector{labsim::tds::PacketEvent::Kind::TooLarge, labsim::tds::PacketEvent::Kind::Message}));
}

TEST(ServePieces, ALoginIsReadWithItsPasswordRevealed)
{
    std::string problem;
    // The password includes a non-ASCII letter and the characters ';' and '}', which must all come
    // back unchanged after decoding.
    const auto login = labsim::tds::parseLogin7(login7Payload("Station7", "pä;}ss", "labrack", 8192), &problem);
    ASSERT_TRUE(login) << problem;
    EXPECT_EQ(login->userName, "Station7");
    EXPECT_EQ(login->password, "pä;}ss");
    EXPECT_EQ(login->database, "labrack");
    EXPECT_EQ(login->packetSize, 8192u);
    // No application name is among the arguments; 'test' is what `login7Payload` sends when it is
    // not given one.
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
        // Each case's expected size means something different by wire kind: the longest byte
        // length for text, the precision for decimal, and the fixed byte size otherwise.
        const int size = w.kind == WireKind::VarChar || w.kind == WireKind::NVarChar ? w.maxBytes
            : w.kind == WireKind::Decimal                                           ? w.precision
                                                                                    : w.size;
        EXPECT_EQ(size, c.size) << c.declared;
    }
}

TEST(ServePieces, ProcedureCallsAreKnownWithOrWithoutExec)
{
    // With or without `exec`, only the last part of a dotted name is returned, without database or
    // schema.
    EXPECT_EQ(labsim::tds::calledProcedure("exec lab.dbo.tgrp_query @labid = 1"), "tgrp_query");
    EXPECT_EQ(labsim::tds::calledProcedure("labrack.dbo.outstanding_racks @lab_code = 'X'"), "outstanding_racks");
    EXPECT_EQ(labsim::tds::calledProcedure("select 1"), std::nullopt);
    // `exec` with no name after it names no procedure.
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
        {{"lab.db", "--max-pending-logins", "0"}, false},
        {{"lab.db", "--max-connections-per-address", "0"}, false},
        {{"lab.db", "--idle-timeout-ms", "0", "--failed-login-delay-ms", "0"}, true},
        {{"lab.db", "--login-timeout-ms"}, false},
        {{"lab.db", "--no-such-option", "1"}, false},
    };
    for (const auto& c : cases) {
        labsim::tds::ServeOptions options;
        std::string error;
        EXPECT_EQ(labsim::tds::parseServeArguments(c.args, &options, &error), c.accepted)
            << (c.args.empty() ? "" : c.args.back());
        // Every refusal comes with an error text, and every accepted list leaves the error text
        // empty.
        EXPECT_EQ(error.empty(), c.accepted) << error;
    }
    // The same `options` is reused for the calls below, so a field not named in a later call keeps
    // its value from an earlier one.
    labsim::tds::ServeOptions options;
    std::string error;
    ASSERT_TRUE(labsim::tds::parseServeArguments(
        {"lab.db", "--listen", "0.0.0.0:0", "--fail-statement", " +3 ", "--login-timeout-ms", "250"}, &options,
        &error));
    EXPECT_EQ(options.host, "0.0.0.0");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.faults.failStatement, 3);
    EXPECT_EQ(options.loginTimeout, std::chrono::milliseconds(250));
    ASSERT_TRUE(labsim::tds::parseServeArguments(
        {"lab.db", "--max-pending-logins", "2", "--max-connections-per-address", "3", "--idle-timeout-ms", "4",
         "--failed-login-delay-ms", "5", "--failed-login-delay-max-ms", "6"},
        &options, &error));
    EXPECT_EQ(options.maxPendingLogins, 2u);
    EXPECT_EQ(options.maxConnectionsPerAddress, 3u);
    EXPECT_EQ(options.idleTimeout, std::chrono::milliseconds(4));
    EXPECT_EQ(options.failedLoginDelay, std::chrono::milliseconds(5));
    EXPECT_EQ(options.failedLoginDelayMax, std::chrono::milliseconds(6));
    // No call so far named `--statement-timeout-ms`, so this 10 seconds is the default.
    EXPECT_EQ(options.statementTimeout, std::chrono::milliseconds(10000));  // unless set
    ASSERT_TRUE(labsim::tds::parseServeArguments({"lab.db", "--statement-timeout-ms", "1500"}, &options, &error));
    EXPECT_EQ(options.statementTimeout, std::chrono::milliseconds(1500));
    ASSERT_TRUE(labsim::tds::parseServeArguments({"lab.db", "--max-temp-file-bytes", "0"}, &options, &error));
    EXPECT_EQ(options.maxTemporaryFileBytes, 0);
    // An IPv6 host is written in brackets, and the brackets are removed from the stored host.
    ASSERT_TRUE(labsim::tds::parseServeArguments({"lab.db", "--listen", "[::1]:1433"}, &options, &error));
    EXPECT_EQ(options.host, "::1");
    EXPECT_EQ(options.port, 1433);
}

TEST(ServePieces, AFullShareOfUnfinishedLoginsMakesRoomOnlyForAnAddressHoldingFewer)
{
    using labsim::tds::AdmissionDecision;
    using labsim::tds::Slot;
    using Kind = AdmissionDecision::Kind;
    // "A-": an unfinished login from A, "A+": a logged-in client from A;
    // accepted in the order written unless `orders` says otherwise.
    const auto served = [](std::vector<std::string> written, std::vector<std::uint64_t> orders = {}) {
        std::vector<Slot> present;
        for (std::size_t i = 0; i < written.size(); ++i)
            present.push_back(Slot{written[i].substr(0, 1), written[i][1] == '+', orders.empty() ? i : orders[i]});
        return present;
    };
    // From the cases: six slots in all, three for unfinished logins and four per address.
    const labsim::tds::AdmissionLimits limits{6, 3, 4};
    const struct {
        const char* what;
        std::vector<Slot> present;
        const char* newcomer;
        Kind kind;
        std::size_t victim;
    } cases[] = {
        {"room", served({"A-", "A-", "B+"}), "C", Kind::Admit, 0},
        {"an address at its cap, logged in or not", served({"A+", "A+", "A-", "A+"}), "A", Kind::Refuse, 0},
        {"share full: the oldest of the address holding most goes", served({"B-", "A-", "A-"}), "C",
         Kind::AdmitInPlaceOf, 1},
        {"the oldest by acceptance, not by place", served({"A-", "A-", "B-"}, {5, 2, 1}), "C", Kind::AdmitInPlaceOf, 1},
        {"the address holding most gains nothing", served({"A-", "A-", "B-"}), "A", Kind::Refuse, 0},
        {"equal holders do not push each other out", served({"A-", "B-", "C-"}), "C", Kind::Refuse, 0},
        {"an address holding none takes the oldest of equals", served({"A-", "B-", "C-"}, {3, 1, 2}), "D",
         Kind::AdmitInPlaceOf, 1},
        {"all slots taken: an unfinished login gives way", served({"A+", "A+", "B+", "B+", "C+", "C-"}), "D",
         Kind::AdmitInPlaceOf, 5},
        {"all slots logged in", served({"A+", "A+", "B+", "B+", "C+", "C+"}), "D", Kind::Refuse, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AdmissionDecision decision = labsim::tds::decideAdmission(c.present, c.newcomer, limits);
        EXPECT_EQ(decision.kind, c.kind);
        if (c.kind == Kind::AdmitInPlaceOf) {
            EXPECT_EQ(decision.victim, c.victim);
        }
    }
}

TEST(ServePieces, RefusedLoginsWaitLongerEachTimeUpToTheLongestPerAddress)
{
    using labsim::tds::LoginThrottle;
    using std::chrono::milliseconds;
    // The delay doubles from 100 ms with each refusal and is capped at 800 ms.
    LoginThrottle throttle(milliseconds(100), milliseconds(800));
    const struct {
        int refusals;
        int delay;
    } schedule[] = {{0, 0}, {1, 100}, {2, 200}, {3, 400}, {4, 800}, {5, 800}, {1000, 800}};
    for (const auto& step : schedule)
        EXPECT_EQ(throttle.delayAfter(step.refusals), milliseconds(step.delay)) << step.refusals;

    const LoginThrottle::Clock::time_point t0{};
    // An address with no refusals waits nothing.
    EXPECT_EQ(throttle.waitBeforeCheck("A", t0), milliseconds(0));
    throttle.refused("A", t0);
    throttle.refused("A", t0);
    // Logins arriving together take turns, none waiting past the longest.
    EXPECT_EQ(throttle.waitBeforeCheck("A", t0), milliseconds(200));
    EXPECT_EQ(throttle.waitBeforeCheck("A", t0), milliseconds(400));
    EXPECT_EQ(throttle.waitBeforeCheck("A", t0), milliseconds(600));
    EXPECT_EQ(throttle.waitBeforeCheck("A", t0), milliseconds(800));
    EXPECT_EQ(throttle.waitBeforeCheck("A", t0), milliseconds(800));
    // Waiting turns are kept per address, so B does not wait behind A's.
    EXPECT_EQ(throttle.waitBeforeCheck("B", t0), milliseconds(0));
    // Refused again much later: the count goes on, the turns start afresh.
    const auto later = t0 + std::chrono::minutes(5);
    throttle.refused("A", later);
    // The third refusal means a 400 ms delay counted from `later`. A check 100 ms afterwards waits
    // the remaining 300 ms.
    EXPECT_EQ(throttle.waitBeforeCheck("A", later + milliseconds(100)), milliseconds(300));
    // Forgotten after a long quiet, and cleared by a login that passed.
    EXPECT_EQ(throttle.waitBeforeCheck("A", later + LoginThrottle::kForgetAfter + milliseconds(1)), milliseconds(0));
    throttle.refused("B", t0);
    throttle.accepted("B");
    EXPECT_EQ(throttle.waitBeforeCheck("B", t0), milliseconds(0));

    // A base delay of 0 turns the delays off entirely, whatever the maximum.
    LoginThrottle off(milliseconds(0), milliseconds(800));
    off.refused("A", t0);
    EXPECT_EQ(off.waitBeforeCheck("A", t0), milliseconds(0));
}

TEST(ServeWire, AnErrorOverThirtyTwoThousandCharactersComesInATokenOfItsTrueLength)
{
    LabsimFile file;
    RunningServer server(file.path());
    Client client(server.port());
    ASSERT_TRUE(client.logIn());
    Bytes reply;
    // 40000 characters name a procedure that does not exist, so the error message that repeats the
    // name is very long.
    ASSERT_EQ(client.query("exec " + std::string(40000, 'p'), &reply), Client::Got::Reply);
    // The unknown procedure's ERROR token, then the closing DONE and nothing
    // else: the token's stated length leads exactly to the DONE.
    ASSERT_GE(reply.size(), 3u + 13u);
    // 0xAA is the ERROR token type, the first byte of the reply's payload.
    EXPECT_EQ(reply[0], 0xAA);
    // The token's 2-byte little-endian length, plus its one type byte and two length bytes, plus
    // the 13-byte DONE, must add up to the whole reply.
    EXPECT_EQ(3u + (reply[1] | reply[2] << 8) + 13u, reply.size());
    EXPECT_TRUE(Client::hasMessage(reply, 2812));
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x02);
    // The long error did not upset the connection, which still answers a plain query.
    ASSERT_EQ(client.query("select 1 as one", &reply), Client::Got::Reply);
    EXPECT_EQ(Client::finalDoneStatus(reply), 0x10);
}
