// Hostile clients against `labsim serve` while a station saves. Several
// clients misbehave at once, each choosing its next misbehaviour at random
// from a fixed seed, against a plain server and one with --tls serving the
// same file; meanwhile a well-behaved client connects as the station does
// (FreeTDS's ODBC driver through unixODBC), saves a weight through the plain
// server and reads each save back through the encrypted one. It passes when
// both servers still answer at the end and stop cleanly (no sanitizer report,
// no error exit), every save was acknowledged and read back, every request of
// the station was answered within the bound, and every hostile request the
// server did take got the answer it should.
//
// CTest runs it for a short while. By hand, for a long run:
//   labsim_serve_mixed_clients_test --seconds 600 [--seed N] [--clients N]
// It prints what each client did and the station's figures.

#include "labsim/rpc_test_writer.h"
#include "labsim/tls_test_certificate.h"
#include "support/labsim_file.h"
#include "support/labsim_serve_process.h"
#include "support/raw_odbc.h"
#include "tds/prelogin.h"
#include "tds/rpc_request.h"
#include "tds_test_client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace TdsTest;
using labsim::tds::packet_type::Attention;
using labsim::tds::packet_type::Login7;
using labsim::tds::packet_type::PreLogin;
using labsim::tds::packet_type::Rpc;
using labsim::tds::packet_type::SqlBatch;
using labsim::tds::packet_type::TransactionManager;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

struct RunSettings {
    int seconds = 25;
    unsigned seed = 1;
    int clients = 6;
    // The longest the station may wait for any one answer, login included.
    // The servers' statement limit is 5 s; a sanitized build on a loaded
    // machine is slow.
    int boundMs = 10000;
};
RunSettings settings;

enum Kind {
    HalfPacket,
    Stall,
    Garbage,
    OversizedLength,
    LoginBeforePreloginUnderTls,
    AttentionStorm,
    IgnoredRequest,
    UnreadBigAnswer,
    AbruptClose,
    IdleSocket,
    WrongPassword,
    TransactionRequest,
    BadRpc,
    DeepRecursion,
    LongStatement,
    kKinds
};

const std::array<const char*, kKinds> kKindNames = {
    "half packet",         "stall mid-message", "garbage",        "oversized length", "login before prelogin (tls)",
    "attention storm",     "ignored request",   "unread big answer", "abrupt close",  "idle socket",
    "wrong password",      "transaction request", "bad rpc",       "deep recursion",   "long statement",
};

// What the hostile clients did, by misbehaviour.
struct Tally {
    std::array<std::atomic<long long>, kKinds> done{};
    std::array<std::atomic<long long>, kKinds> turnedAway{};  // the server closed before the misbehaviour began
    std::array<std::atomic<long long>, kKinds> wrong{};       // an answer other than the server's
    std::mutex mutex;
    std::vector<std::string> wrongAnswers;  // the first few, said in words

    void fault(Kind kind, const std::string& what)
    {
        ++wrong[kind];
        std::lock_guard lock(mutex);
        if (wrongAnswers.size() < 20)
            wrongAnswers.push_back(std::string(kKindNames[kind]) + ": " + what);
    }
};

constexpr const char* kEndlessCount = "with a(x) as (select 1 union all select x + 1 from a where x < 100) "
                                      "select count(*) as n from a a1, a a2, a a3, a a4, a a5";

// A batch past the longest statement taken, in packets. Made once before
// any client connects: on a loaded machine a sanitized client takes seconds
// to make it, and a client that takes that long between its login and its
// request is rightly closed as idle (or, before it, at the login time-out).
const Bytes& longTextPackets()
{
    static const Bytes packets = [] {
        std::string text = "select 1 as one where 1 = 1";
        while (text.size() < (1u << 20) + 1000)
            text += " and 1 = 1";
        return labsim::tds::framePackets(SqlBatch, batchPayload(text), 4096);
    }();
    return packets;
}

// One misbehaving client: its own loopback address, its own random choices.
class Hostile {
public:
    Hostile(int index, int plainPort, int tlsPort, Tally& tally)
        : random_(settings.seed * 1000 + static_cast<unsigned>(index)),
          from_("127.0.0." + std::to_string(20 + index)),
          plain_(plainPort),
          tls_(tlsPort),
          tally_(tally)
    {
    }

    void runUntil(Clock::time_point end)
    {
        while (Clock::now() < end) {
            const auto kind = static_cast<Kind>(pick(0, kKinds - 1));
            ++tally_.done[kind];
            act(kind);
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    void pause(int lowMs, int highMs) { std::this_thread::sleep_for(milliseconds(pick(lowMs, highMs))); }

    // A logged-in connection, or a tally of the server turning it away (a
    // full share of logins under way may close a newcomer).
    bool logIn(Client& client, Kind kind)
    {
        if (client.connected() && client.logIn())
            return true;
        ++tally_.turnedAway[kind];
        return false;
    }

    // The connection still runs a statement after what was done to it.
    void expectServed(Client& client, Kind kind)
    {
        Bytes reply;
        if (client.query("select 1 as one", &reply, 4096) != Client::Got::Reply)
            tally_.fault(kind, "the connection did not answer a statement afterwards");
        else if (Client::finalDoneStatus(reply) != 0x10)
            tally_.fault(kind, "a statement afterwards failed");
    }

    // The server closes the connection within `wait`, whatever it answered
    // before.
    void expectClosed(Client& client, Kind kind, milliseconds wait)
    {
        Bytes reply;
        const auto end = Clock::now() + wait;
        for (Client::Got got; Clock::now() < end;) {
            got = client.read(&reply, std::chrono::duration_cast<milliseconds>(end - Clock::now()));
            if (got == Client::Got::Closed)
                return;
            if (got == Client::Got::Silent)
                break;
        }
        tally_.fault(kind, "the server kept the connection open");
    }

    void expectError(Client& client, Kind kind, std::int32_t number, milliseconds wait = milliseconds(15000))
    {
        Bytes reply;
        const Client::Got got = client.read(&reply, wait);
        if (got != Client::Got::Reply)
            tally_.fault(kind, std::string(got == Client::Got::Closed ? "closed" : "silent")
                                   + " where error " + std::to_string(number) + " was due");
        else if (!Client::hasMessage(reply, number))
            tally_.fault(kind, "the answer lacks error " + std::to_string(number));
    }

    void act(Kind kind)
    {
        Client client(kind == LoginBeforePreloginUnderTls ? tls_ : plain_, from_.c_str());
        if (!client.connected()) {
            ++tally_.turnedAway[kind];
            pause(50, 200);
            return;
        }
        switch (kind) {
        case HalfPacket: {
            // A header promising more than comes, before or after the login;
            // the client then waits, or leaves.
            const bool afterLogin = pick(0, 1) == 1;
            if (afterLogin && !logIn(client, kind))
                return;
            Bytes packet = framePart(afterLogin ? SqlBatch : PreLogin, 3000);
            packet.resize(pick(1, 1500));
            client.sendRaw(packet);
            if (pick(0, 1) == 0)
                expectClosed(client, kind, milliseconds(15000));  // the login or idle time-out
            return;
        }
        case Stall: {
            if (!logIn(client, kind))
                return;
            const Bytes packet = framePart(SqlBatch, 0, "select 1 as one");
            const std::size_t cut = static_cast<std::size_t>(pick(1, static_cast<int>(packet.size()) - 1));
            client.sendRaw(Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(cut)));
            pause(100, 1500);
            client.sendRaw(Bytes(packet.begin() + static_cast<std::ptrdiff_t>(cut), packet.end()));
            Bytes reply;
            if (client.read(&reply, milliseconds(15000)) != Client::Got::Reply || Client::finalDoneStatus(reply) != 0x10)
                tally_.fault(kind, "a statement sent in two pieces was not answered");
            return;
        }
        case Garbage: {
            const bool afterLogin = pick(0, 1) == 1;
            if (afterLogin && !logIn(client, kind))
                return;
            Bytes noise(static_cast<std::size_t>(pick(1, 4096)));
            for (std::uint8_t& b : noise)
                b = static_cast<std::uint8_t>(pick(0, 255));
            client.sendRaw(noise);
            // Whatever it makes of the bytes, the connection ends by the
            // login or the idle time-out at the latest.
            expectClosed(client, kind, milliseconds(20000));
            return;
        }
        case OversizedLength: {
            if (!logIn(client, kind))
                return;
            switch (pick(0, 2)) {
            case 0: {  // a packet longer than the packet size agreed
                Bytes packet = framePart(SqlBatch, 0, "select 1");
                packet[2] = 0xFF;
                packet[3] = 0xFF;
                client.sendRaw(packet);
                expectClosed(client, kind, milliseconds(15000));
                return;
            }
            case 1: {  // a length shorter than the header
                Bytes packet = framePart(SqlBatch, 0, "select 1");
                packet[2] = 0;
                packet[3] = static_cast<std::uint8_t>(pick(0, 7));
                client.sendRaw(packet);
                expectClosed(client, kind, milliseconds(15000));
                return;
            }
            default: {  // a message past the server's limit, refused unread
                std::string text = "select 1 as one -- ";
                text.append(5u << 20 >> 1, 'x');
                if (!client.sendRaw(labsim::tds::framePackets(SqlBatch, batchPayload(text), 4096)))
                    return;
                expectError(client, kind, 8623);
                expectServed(client, kind);
                return;
            }
            }
        }
        case LoginBeforePreloginUnderTls: {
            Bytes reply;
            if (pick(0, 1) == 0) {
                client.send(Login7, login7Payload("station", "station"));
            } else {
                Bytes asks = preLoginPayload();
                asks[17] = labsim::tds::encryption::On;
                client.send(PreLogin, asks);
                if (client.read(&reply, milliseconds(15000)) != Client::Got::Reply) {
                    ++tally_.turnedAway[kind];
                    return;
                }
                client.send(Login7, login7Payload("station", "station"));
            }
            if (client.read(&reply, milliseconds(15000)) != Client::Got::Closed)
                tally_.fault(kind, "a login in the clear was answered");
            return;
        }
        case AttentionStorm: {
            if (!logIn(client, kind))
                return;
            client.send(SqlBatch, batchPayload(kEndlessCount));
            const int attentions = pick(1, 30);
            for (int i = 0; i < attentions; ++i) {
                client.send(Attention, {});
                if (pick(0, 3) == 0)
                    pause(0, 50);
            }
            // The cancelled answer and the acknowledgements, then a
            // statement on the same connection.
            Bytes reply;
            int acknowledged = 0;
            while (acknowledged < attentions && client.read(&reply, milliseconds(15000)) == Client::Got::Reply) {
                if (Client::finalDoneStatus(reply) & 0x20)
                    ++acknowledged;
            }
            if (acknowledged != attentions)
                tally_.fault(kind, std::to_string(acknowledged) + " of " + std::to_string(attentions)
                                       + " attentions acknowledged");
            else
                expectServed(client, kind);
            return;
        }
        case IgnoredRequest: {
            if (!logIn(client, kind))
                return;
            Bytes packet = framePart(SqlBatch, 0, "select 1 as one");
            packet[1] |= labsim::tds::kStatusIgnore;
            client.sendRaw(packet);
            Bytes reply;
            if (client.read(&reply, milliseconds(15000)) != Client::Got::Reply || Client::finalDoneStatus(reply) != 0)
                tally_.fault(kind, "a withdrawn request was not answered with DONE alone");
            else
                expectServed(client, kind);
            return;
        }
        case UnreadBigAnswer: {
            if (!logIn(client, kind))
                return;
            // About 40 MB of rows, never read; the client leaves later.
            client.send(SqlBatch, batchPayload("with a(x) as (select 1 union all select x + 1 from a where x < 1000) "
                                               "select a1.x as n, hex(zeroblob(2000)) as v from a a1, a a2 "
                                               "where a2.x <= 10"));
            pause(500, 4000);
            return;
        }
        case AbruptClose: {
            if (!logIn(client, kind))
                return;
            client.send(SqlBatch, batchPayload(kEndlessCount));
            pause(0, 500);
            const linger reset{1, 0};  // the close is a reset, not a FIN
            ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            return;
        }
        case IdleSocket: {
            if (pick(0, 1) == 0) {
                pause(500, 6000);  // silent before any login: the login time-out closes it
                return;
            }
            if (!logIn(client, kind))
                return;
            const int idleMs = pick(500, 6000);
            pause(idleMs, idleMs);
            Bytes reply;
            const Client::Got got = client.query("select 1 as one", &reply);
            // Short of the idle time-out the connection must still serve.
            if (idleMs < 2000 && got != Client::Got::Reply)
                tally_.fault(kind, "a connection idle for " + std::to_string(idleMs) + " ms was closed");
            return;
        }
        case WrongPassword: {
            Bytes reply;
            if (!client.send(PreLogin, preLoginPayload()) || client.read(&reply) != Client::Got::Reply
                || !client.send(Login7, login7Payload("station", "guess" + std::to_string(pick(0, 99999))))) {
                ++tally_.turnedAway[kind];
                return;
            }
            // Refused logins from one address wait up to the longest delay;
            // a login still waiting is one the server may close to make room
            // for a newcomer from an address holding fewer.
            Bytes refusal;
            const Client::Got got = client.read(&refusal, milliseconds(15000));
            if (got == Client::Got::Closed)
                ++tally_.turnedAway[kind];
            else if (got != Client::Got::Reply || !Client::hasMessage(refusal, 18456))
                tally_.fault(kind, "a wrong password was not refused with 18456");
            return;
        }
        case TransactionRequest: {
            if (!logIn(client, kind))
                return;
            ByteWriter begin;
            begin.u32(22);  // ALL_HEADERS with the transaction descriptor
            begin.u32(18);
            begin.u16(2);
            begin.u64(0);
            begin.u32(1);
            begin.u16(5);  // begin a transaction
            begin.u8(0);   // isolation level unchanged
            begin.u8(0);   // no name
            client.send(TransactionManager, begin.take());
            expectError(client, kind, 50001);
            expectServed(client, kind);
            return;
        }
        case BadRpc: {
            if (!logIn(client, kind))
                return;
            RpcWriter call(labsim::tds::procedure_id::ExecuteSql);
            call.nvarchar("@stmt", "select @a as a").nvarchar("@params", "@a int");
            const int how = pick(0, 2);
            if (how == 0)
                call.raw("@a", {0xF1, 0x04, 0x04, 1, 2, 3, 4});  // a type no client sends
            else
                call.intN("@a", 5, 4);
            Bytes payload = call.take();
            if (how == 2)  // cut anywhere after its headers
                payload.resize(static_cast<std::size_t>(pick(22, static_cast<int>(payload.size()) - 1)));
            client.send(Rpc, payload);
            if (how == 0) {
                expectError(client, kind, 8016);
            } else {
                Bytes reply;
                if (client.read(&reply, milliseconds(15000)) != Client::Got::Reply)
                    tally_.fault(kind, "a cut call was not answered");
            }
            expectServed(client, kind);
            return;
        }
        case DeepRecursion: {
            if (!logIn(client, kind))
                return;
            const char* statements[] = {
                "with x(n) as (select 1 union all select n + 1 from x, (select 1 union all select 2) t "
                "where n < 1000) select count(*) from x",
                "with x(n) as (select 1 union all select n + 1 from x, (select 1 union all select 2) t "
                "where n < 1000) update lab.dbo.lab_tracking set weight = (select count(*) from x) "
                "where lab_id = 4200425 and test_group = 'TBN'",
                "with r(n) as (select 1 union all select n + 1 from r where n < 5000) select count(*) as n from r",
            };
            client.send(SqlBatch, batchPayload(statements[pick(0, 2)]));
            expectError(client, kind, 530);
            expectServed(client, kind);
            return;
        }
        case LongStatement: {
            const bool pastTheLongest = pick(0, 1) == 0;
            if (!logIn(client, kind))
                return;
            if (pastTheLongest) {
                const auto sent = Clock::now();
                client.sendRaw(longTextPackets());
                const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - sent).count();
                Bytes reply;
                const Client::Got got = client.read(&reply, milliseconds(15000));
                if (got != Client::Got::Reply || !Client::hasMessage(reply, 8623))
                    tally_.fault(kind, std::string(got == Client::Got::Closed ? "closed" : "no 8623")
                                           + " after a text over 1 MB (sent in " + std::to_string(ms) + " ms)");
            } else {
                // Runs until the server's statement limit stops it.
                client.send(SqlBatch, batchPayload(kEndlessCount));
                expectError(client, kind, 8649, milliseconds(30000));
            }
            expectServed(client, kind);
            return;
        }
        case kKinds:
            return;
        }
    }

    // One packet: a header for `length` payload bytes (the payload itself
    // then left to the caller), or a whole batch of `sql`.
    static Bytes framePart(std::uint8_t type, std::size_t length, const std::string& sql = {})
    {
        if (!sql.empty())
            return labsim::tds::framePackets(type, batchPayload(sql), 4096);
        const std::size_t total = 8 + length;
        Bytes packet = {type, 0x01, static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total), 0, 0, 1, 0};
        packet.resize(total, 0x41);
        return packet;
    }

    std::mt19937 random_;
    const std::string from_;
    const int plain_;
    const int tls_;
    Tally& tally_;
};

// The station's side: saves and their read-back, by FreeTDS's ODBC driver.
struct StationFigures {
    long long saves = 0;
    long long failedSaves = 0;
    long long readBack = 0;
    long long readBackWrong = 0;
    long long logins = 0;
    long long failedLogins = 0;
    double worstMs = 0;
    std::string worstWhat;
    std::vector<std::string> problems;  // the first few
};

// Runs one statement on its own handle, freed afterwards; the first cell of
// its first row when `cell` is given.
bool runStatement(SQLHDBC dbc, const std::string& sql, std::string* cell, std::string* problem)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        *problem = "no statement handle";
        return false;
    }
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    bool ok = SQL_SUCCEEDED(rc);
    if (ok && cell) {
        ok = SQLFetch(stmt) == SQL_SUCCESS;
        if (ok)
            *cell = TestSupport::charData(stmt, 1);
    }
    if (!ok) {
        const auto records = TestSupport::diagnostics(SQL_HANDLE_STMT, stmt);
        *problem = records.empty() ? "failed without a record"
                                   : records.front().state + " " + std::to_string(records.front().native) + " "
                                         + records.front().message;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

class Station {
public:
    Station(QString saveString, QString readString) : saveString_(std::move(saveString)), readString_(std::move(readString)) {}

    StationFigures runUntil(Clock::time_point end)
    {
        auto saver = connect(saveString_);
        auto reader = connect(readString_);
        for (long long n = 1; Clock::now() < end; ++n) {
            if (n % 25 == 0)  // a new connection now and then, as the station replaces its kept ones
                saver = connect(saveString_);
            if (!saver || !reader) {
                std::this_thread::sleep_for(milliseconds(200));
                if (!saver)
                    saver = connect(saveString_);
                if (!reader)
                    reader = connect(readString_);
                continue;
            }
            const long long weight = 100000 + n;
            std::string problem;
            ++figures_.saves;
            const bool saved = timed("save", [&] {
                return runStatement(saver->dbc, "update lab.dbo.lab_tracking set weight = " + std::to_string(weight)
                                                    + " where lab_id = 4200425 and test_group = 'TBN'",
                                    nullptr, &problem);
            });
            if (!saved) {
                ++figures_.failedSaves;
                note("save " + std::to_string(weight) + ": " + problem);
                saver.reset();
                continue;
            }
            std::string cell;
            const bool read = timed("read back", [&] {
                return runStatement(reader->dbc,
                                    "select weight from lab.dbo.lab_tracking where lab_id = 4200425 and test_group = "
                                    "'TBN'",
                                    &cell, &problem);
            });
            if (!read) {
                note("read back " + std::to_string(weight) + ": " + problem);
                ++figures_.readBackWrong;
                reader.reset();
                continue;
            }
            ++figures_.readBack;
            if (std::strtod(cell.c_str(), nullptr) != static_cast<double>(weight)) {
                ++figures_.readBackWrong;
                note("saved " + std::to_string(weight) + ", read back " + cell);
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        return figures_;
    }

private:
    template <class F>
    bool timed(const char* what, F&& work)
    {
        const auto start = Clock::now();
        const bool ok = work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ms > figures_.worstMs) {
            figures_.worstMs = ms;
            figures_.worstWhat = what;
        }
        return ok;
    }

    std::unique_ptr<TestSupport::RawConnection> connect(const QString& text)
    {
        auto connection = std::make_unique<TestSupport::RawConnection>();
        ++figures_.logins;
        const bool ok = timed("login", [&] { return SQL_SUCCEEDED(connection->open(text)); });
        if (ok)
            return connection;
        ++figures_.failedLogins;
        note("login: " + TestSupport::firstState(SQL_HANDLE_DBC, connection->dbc));
        return nullptr;
    }

    void note(const std::string& problem)
    {
        if (figures_.problems.size() < 20)
            figures_.problems.push_back(problem);
    }

    const QString saveString_;
    const QString readString_;
    StationFigures figures_;
};

long long peakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return -1;
}

bool sanitizerSpoke(const QString& log)
{
    return log.contains(QStringLiteral("Sanitizer")) || log.contains(QStringLiteral("runtime error"));
}

} // namespace

TEST(ServeMixedClients, AStationSavesAndReadsBackWhileHostileClientsMisbehave)
{
    ASSERT_TRUE(freetdsOdbcAvailable()) << "FreeTDS's ODBC driver (tdsodbc) is needed: run scripts/deps";
    LabsimFile file;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(file.path().toStdString()).parent_path();
    const tls_test::Certificate certificate = tls_test::makeCertificate();
    const std::string certificateFile = tls_test::writeFile(folder / "serve.crt", certificate.certificatePem);
    const std::string keyFile = tls_test::writeFile(folder / "serve.key", certificate.keyPem);

    // Short time-outs, so the run sees silent and idle connections closed
    // many times over.
    const QStringList limits{"--login-timeout-ms", "2000",         "--idle-timeout-ms",          "4000",
                             "--send-timeout-ms",  "3000",         "--statement-timeout-ms",     "5000",
                             "--failed-login-delay-max-ms", "2000"};
    LabsimServeProcess plain(file.path(), limits);
    LabsimServeProcess tls(file.path(), limits + QStringList{"--tls", QString::fromStdString(certificateFile),
                                                             QString::fromStdString(keyFile)});
    ASSERT_NE(plain.port(), 0) << plain.errorOutput().toStdString();
    ASSERT_NE(tls.port(), 0) << tls.errorOutput().toStdString();

    const fs::path conf = folder / "freetds.conf";
    std::ofstream(conf) << "[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n"
                        << "[labsim_tls]\n\thost = 127.0.0.1\n\tport = " << tls.port()
                        << "\n\tencryption = require\n\tca file = " << certificateFile << "\n";
    setenv("FREETDSCONF", conf.c_str(), 1);

    Tally tally;
    longTextPackets();
    const auto end = Clock::now() + std::chrono::seconds(settings.seconds);
    std::vector<std::thread> hostile;
    for (int i = 0; i < settings.clients; ++i)
        hostile.emplace_back([&, i] { Hostile(i, plain.port(), tls.port(), tally).runUntil(end); });
    Station station(plain.freetdsConnectionString(),
                    QStringLiteral("DRIVER={FreeTDS};SERVERNAME=labsim_tls;UID=station;PWD=station;Database=lab"));
    const StationFigures figures = station.runUntil(end);
    for (std::thread& t : hostile)
        t.join();

    // Both servers still serve a newcomer.
    std::string cell, problem;
    {
        TestSupport::RawConnection after;
        ASSERT_TRUE(SQL_SUCCEEDED(after.open(plain.freetdsConnectionString()))) << "the plain server is gone";
        EXPECT_TRUE(runStatement(after.dbc, "select 1 as one", &cell, &problem)) << problem;
    }
    {
        TestSupport::RawConnection after;
        ASSERT_TRUE(SQL_SUCCEEDED(after.open(
            QStringLiteral("DRIVER={FreeTDS};SERVERNAME=labsim_tls;UID=station;PWD=station;Database=lab"))))
            << "the encrypted server is gone";
        EXPECT_TRUE(runStatement(after.dbc, "select 1 as one", &cell, &problem)) << problem;
    }
    unsetenv("FREETDSCONF");

    const long long plainPeak = peakKilobytes(plain.pid());
    const long long tlsPeak = peakKilobytes(tls.pid());
    std::ostringstream report;
    report << "seed " << settings.seed << ", " << settings.clients << " hostile clients, " << settings.seconds
           << " s\n";
    long long total = 0;
    for (int k = 0; k < kKinds; ++k) {
        total += tally.done[k];
        char line[160];
        std::snprintf(line, sizeof line, "  %-28s %6lld done %6lld turned away %4lld wrong\n", kKindNames[k],
                      tally.done[k].load(), tally.turnedAway[k].load(), tally.wrong[k].load());
        report << line;
    }
    report << "  misbehaviours in all: " << total << "\n"
           << "station: " << figures.saves << " saves (" << figures.failedSaves << " failed), " << figures.readBack
           << " read back (" << figures.readBackWrong << " wrong or failed), " << figures.logins << " logins ("
           << figures.failedLogins << " failed), worst wait " << static_cast<long long>(figures.worstMs) << " ms ("
           << figures.worstWhat << ")\n"
           << "server peak memory: plain " << plainPeak / 1024 << " MB, tls " << tlsPeak / 1024 << " MB\n";
    for (const std::string& p : figures.problems)
        report << "  station: " << p << "\n";
    for (const std::string& w : tally.wrongAnswers)
        report << "  hostile: " << w << "\n";
    // What the servers said about the connections they closed, when an
    // answer was not the one due.
    if (!tally.wrongAnswers.empty()) {
        for (const auto* server : {&plain, &tls}) {
            const QStringList lines = server->errorOutput().split(QLatin1Char('\n'));
            report << (server == &plain ? "plain" : "tls") << " server's last lines:\n";
            for (qsizetype i = std::max<qsizetype>(0, lines.size() - 40); i < lines.size(); ++i)
                report << "  " << lines[i].toStdString() << "\n";
        }
    }
    std::printf("%s", report.str().c_str());
    std::fflush(stdout);

    const int plainExit = plain.stop();
    const int tlsExit = tls.stop();
    EXPECT_EQ(plainExit, 0) << plain.errorOutput().toStdString();
    EXPECT_EQ(tlsExit, 0) << tls.errorOutput().toStdString();
    EXPECT_FALSE(sanitizerSpoke(plain.errorOutput())) << plain.errorOutput().toStdString();
    EXPECT_FALSE(sanitizerSpoke(tls.errorOutput())) << tls.errorOutput().toStdString();

    EXPECT_GT(figures.saves, 0);
    EXPECT_EQ(figures.failedSaves, 0);
    EXPECT_EQ(figures.readBackWrong, 0);
    EXPECT_EQ(figures.readBack, figures.saves);
    EXPECT_EQ(figures.failedLogins, 0);
    EXPECT_LE(figures.worstMs, settings.boundMs);
    for (int k = 0; k < kKinds; ++k) {
        EXPECT_EQ(tally.wrong[k], 0) << kKindNames[k];
        EXPECT_GT(tally.done[k], 0) << kKindNames[k] << " never chosen: run longer";
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--seconds" && value > 0)
            settings.seconds = value;
        else if (option == "--seed")
            settings.seed = static_cast<unsigned>(value);
        else if (option == "--clients" && value > 0)
            settings.clients = value;
        else if (option == "--bound-ms" && value > 0)
            settings.boundMs = value;
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--seed N] [--clients N] [--bound-ms N]\n", argv[0]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
