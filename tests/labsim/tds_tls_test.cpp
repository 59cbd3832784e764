// The server's TLS session against an OpenSSL client, all in memory: the
// handshake, records both ways, and the ways a handshake or a record fails.

#include "labsim/tls_test_certificate.h"

#include "tds/packet.h"
#include "tds/socket_transport.h"
#include "tds/tls_credentials.h"
#include "tds/prelogin.h"
#include "tds/tls_seam.h"
#include "tds/tls_session.h"
#include "tds/tls_transport.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using labsim::tds::TlsCredentials;
using labsim::tds::TlsFailure;
using labsim::tds::TlsSession;
using labsim::tds::TlsSetupError;
using Bytes = std::vector<std::uint8_t>;

namespace {

namespace fs = std::filesystem;

// Makes a fresh directory under the system temp directory and deletes it, with everything in it,
// on destruction; the fixture keeps its certificate and key files here.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the trailing six X characters in place, so the pattern must end in them
        // and be passed as a writable buffer; the filled-in name is then copied into `path`.
        std::string pattern = (fs::temp_directory_path() / "labsim_tls_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Makes deterministic test data. `i * 7` alone would repeat every 256 bytes, so the `i / 251`
// offset keeps the sequence drifting and a duplicated or misplaced chunk shows. For example, i = 1
// gives 7, and i = 251 gives (1757 + 1) mod 256 = 222.
Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// A TLS client over memory BIOs, as FreeTDS is one over PRELOGIN packets.
class MemoryClient {
public:
    // Aggregate order matters: the cases below fill it as {trusted PEM, min, max, cipher list}. A
    // `maxVersion` of 0 leaves OpenSSL with no upper bound.
    struct Options {
        std::string trustedPem;
        int minVersion = TLS1_2_VERSION;
        int maxVersion = 0; // the library's newest
        std::string ciphers = {}; // TLS 1.2 suites offered; empty: the library's
    };

    // Builds a client that trusts only `trustedPem`, checks that the peer certificate names
    // "localhost", and talks through two memory BIOs. `take()` drains what it would send, and
    // `feed()` supplies what it receives, so no socket is involved.
    explicit MemoryClient(const Options& options)
    {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(context_, options.minVersion);
        SSL_CTX_set_max_proto_version(context_, options.maxVersion);
        // The cipher list governs TLS 1.2 and older suites only; TLS 1.3 suites are left as the
        // library sets them.
        if (!options.ciphers.empty())
            SSL_CTX_set_cipher_list(context_, options.ciphers.c_str());
        BIO* pem = BIO_new_mem_buf(options.trustedPem.data(), static_cast<int>(options.trustedPem.size()));
        X509* trusted = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
        BIO_free(pem);
        // The store takes its own reference to the certificate, so freeing `trusted` here leaves
        // the trust anchor in place.
        X509_STORE_add_cert(SSL_CTX_get_cert_store(context_), trusted);
        X509_free(trusted);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(context_);
        // With a host name set, verification also fails for a certificate that chains to the
        // trusted one but does not name localhost.
        SSL_set1_host(ssl_, "localhost");
        // The SSL object owns both BIOs from here on; SSL_free in the destructor releases them.
        SSL_set_bio(ssl_, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
        SSL_set_connect_state(ssl_);
    }
    ~MemoryClient()
    {
        SSL_free(ssl_);
        SSL_CTX_free(context_);
    }

    // Runs the handshake as far as it goes; false when the client gave up.
    bool step()
    {
        // Clears the thread's error queue so SSL_get_error reports this call and not a leftover
        // from an earlier failure. WANT_READ counts as still alive: the client is waiting for the
        // server's next flight.
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        done = result == 1;
        return done || SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ;
    }
    void feed(const Bytes& bytes) { BIO_write(SSL_get_rbio(ssl_), bytes.data(), static_cast<int>(bytes.size())); }
    Bytes take()
    {
        BIO* out = SSL_get_wbio(ssl_);
        // Sizes the buffer to everything queued in the write BIO and reads it all out, so each
        // call returns only output produced since the last one.
        Bytes bytes(BIO_ctrl_pending(out));
        if (!bytes.empty())
            BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }
    // The ASSERT only returns from `write`, not from the calling test; a short write is reported
    // and the test carries on.
    void write(const Bytes& plain) { ASSERT_EQ(SSL_write(ssl_, plain.data(), static_cast<int>(plain.size())), int(plain.size())); }
    Bytes read()
    {
        Bytes plain;
        std::uint8_t buffer[4096];
        int got;
        // Reads until SSL_read stops returning data, which happens once no complete record is left
        // in the read BIO. Part of a record stays buffered for a later `feed`.
        while ((got = SSL_read(ssl_, buffer, sizeof buffer)) > 0)
            plain.insert(plain.end(), buffer, buffer + got);
        return plain;
    }
    void shutdown() { SSL_shutdown(ssl_); }
    std::string version() const { return SSL_get_version(ssl_); }
    std::string cipher() const { return SSL_get_cipher_name(ssl_); }

    bool done = false;

private:
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
};

// Hands `bytes` to the server in pieces of `piece` bytes (0: all at once), as
// packet boundaries may cut TLS records anywhere.
bool feedInPieces(TlsSession& server, const Bytes& bytes, std::size_t piece)
{
    // Piece 0 or no bytes means a single call. An empty flight still reaches `handshake` once, so
    // the server's state is reported even in a round where the client sent nothing.
    if (piece == 0 || bytes.empty())
        return server.handshake(bytes);
    bool done = false;
    // Each piece's result overwrites `done`, so the last piece decides. For 250 bytes with piece
    // 100, the calls get 100, 100 and 50 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        done = server.handshake(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    return done;
}

struct Outcome {
    bool clientDone = false;
    bool serverDone = false;
    std::optional<std::string> serverFailure;
};

// Alternates client and server for at most 10 rounds. Each round the client steps, its output goes
// to the server (cut into `piece`-sized parts), and the server's output goes back. It stops when
// both are done, when the client gives up, or when the server throws.
Outcome pump(MemoryClient& client, TlsSession& server, std::size_t piece = 0)
{
    Outcome outcome;
    for (int round = 0; round < 10 && !(outcome.clientDone && outcome.serverDone); ++round) {
        const bool clientAlive = client.step();
        outcome.clientDone = client.done;
        try {
            outcome.serverDone = feedInPieces(server, client.take(), piece);
        } catch (const TlsFailure& failure) {
            outcome.serverFailure = failure.what();
            // The server's last output is still handed to the client after a failure, but the
            // client is not stepped again, so `clientDone` keeps the value from this round.
            client.feed(server.takeOutput());
            return outcome;
        }
        client.feed(server.takeOutput());
        // The server's answer to the client's last flight has already been delivered above, so
        // leaving here drops nothing.
        if (!clientAlive)
            break;
    }
    return outcome;
}

// `folder` is declared first, so it exists before SetUp writes the files into it and is removed
// only after the other members are gone.
class TlsSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        certificate = tls_test::makeCertificate();
        certificateFile = tls_test::writeFile(folder.path / "server.crt", certificate.certificatePem);
        keyFile = tls_test::writeFile(folder.path / "server.key", certificate.keyPem);
    }

    TempFolder folder;
    tls_test::Certificate certificate;
    std::string certificateFile;
    std::string keyFile;
};

TEST_F(TlsSessionTest, HandshakeCompletesAndRecordsCrossBothWaysWhereverPacketsCutThem)
{
    const TlsCredentials credentials(certificateFile, keyFile);
    // Covers a whole flight per call, one byte per call, and 100-byte pieces that cut records and
    // headers in the middle.
    for (const std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(100)}) {
        SCOPED_TRACE(piece);
        TlsSession server(credentials);
        MemoryClient client({certificate.certificatePem});
        const Outcome outcome = pump(client, server, piece);
        ASSERT_FALSE(outcome.serverFailure) << *outcome.serverFailure;
        ASSERT_TRUE(outcome.clientDone && outcome.serverDone);
        EXPECT_TRUE(server.established());
        // Neither side sets an upper version here, so the newest one both support is expected.
        EXPECT_EQ(server.protocolVersion(), "TLSv1.3");

        // A login and a batch bigger than one record, cut into small pieces.
        const Bytes login = pattern(40000);
        client.write(login);
        const Bytes records = client.take();
        Bytes received;
        // Seven-byte steps also split the five-byte record headers. `decrypt` appends to
        // `received` across calls, so the whole 40000 bytes must come out in order.
        for (std::size_t at = 0; at < records.size(); at += 7)
            server.decrypt(std::span(records).subspan(at, std::min<std::size_t>(7, records.size() - at)), received);
        EXPECT_EQ(received, login);

        // 70000 bytes is more than one TLS record can carry (16384 bytes of plaintext), so
        // `encrypt` must produce several records.
        const Bytes answer = pattern(70000);
        server.encrypt(answer);
        client.feed(server.takeOutput());
        EXPECT_EQ(client.read(), answer);

        // The client's close_notify decrypts to no data and must leave the session reporting that
        // the peer closed.
        client.shutdown();
        received.clear();
        server.decrypt(client.take(), received);
        EXPECT_TRUE(received.empty());
        EXPECT_TRUE(server.peerClosed());
    }
}

// Each case expects TlsSetupError with a message that starts with the expected text. Only the
// prefix is compared, so more detail may follow. The cases are missing files, files holding the
// wrong kind of PEM (key and certificate swapped), a key from another certificate, and a
// passphrase-protected key.
TEST_F(TlsSessionTest, CertificateAndKeyThatCannotServeAreRefusedWithTheFileNamed)
{
    const tls_test::Certificate other = tls_test::makeCertificate("other");
    const std::string otherKey = tls_test::writeFile(folder.path / "other.key", other.keyPem);
    const std::string lockedKey = tls_test::writeFile(folder.path / "locked.key", certificate.encryptedKeyPem);
    const std::string garbage = tls_test::writeFile(folder.path / "garbage.pem", "not a PEM file\n");
    const std::string missing = (folder.path / "missing.pem").string();

    struct Case {
        std::string certificate, key, expected;
    };
    const Case cases[] = {
        {missing, keyFile, "cannot read the certificate file " + missing + ": No such file or directory"},
        {certificateFile, missing, "cannot read the key file " + missing + ": No such file or directory"},
        {garbage, keyFile, "the certificate file " + garbage + " holds no PEM certificate"},
        {keyFile, keyFile, "the certificate file " + keyFile + " holds no PEM certificate"},
        {certificateFile, garbage, "the key file " + garbage + " holds no PEM private key"},
        {certificateFile, certificateFile, "the key file " + certificateFile + " holds no PEM private key"},
        {certificateFile, otherKey, "the key in " + otherKey + " does not belong to the certificate in " + certificateFile},
        {certificateFile, lockedKey, "the key in " + lockedKey + " is protected by a passphrase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            TlsCredentials credentials(c.certificate, c.key);
            ADD_FAILURE() << "accepted";
        } catch (const TlsSetupError& error) {
            EXPECT_EQ(std::string(error.what()).substr(0, c.expected.size()), c.expected) << error.what();
        }
    }
}

TEST_F(TlsSessionTest, HandshakesThatCannotSucceedFailCleanly)
{
    const TlsCredentials credentials(certificateFile, keyFile);
    const tls_test::Certificate stranger = tls_test::makeCertificate();

    struct Case {
        const char* name;
        MemoryClient::Options client;
        const char* expected; // part of the server's failure
        // Passed as the session's second constructor argument. It is 0 except in the second case,
        // which sets it to TLS1_2_VERSION against a client that offers only 1.3.
        int serverNewest = 0;
    };
    const Case cases[] = {
        {"client trusts another authority", {stranger.certificatePem}, "alert unknown ca"},
        {"client offers only TLS 1.3 to a session held to 1.2",
         {certificate.certificatePem, TLS1_3_VERSION, TLS1_3_VERSION}, "unsupported protocol", TLS1_2_VERSION},
        {"client offers only TLS 1.1", {certificate.certificatePem, TLS1_1_VERSION, TLS1_1_VERSION}, "unsupported protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsSession server(credentials, c.serverNewest);
        MemoryClient client(c.client);
        const Outcome outcome = pump(client, server);
        EXPECT_FALSE(outcome.clientDone);
        ASSERT_TRUE(outcome.serverFailure);
        // Every handshake failure carries the common prefix, and the case's text comes from the
        // TLS library's reason.
        EXPECT_NE(outcome.serverFailure->find("TLS handshake failed: "), std::string::npos) << *outcome.serverFailure;
        EXPECT_NE(outcome.serverFailure->find(c.expected), std::string::npos) << *outcome.serverFailure;
        EXPECT_FALSE(server.established());
    }

    // Bytes that are no TLS at all, as from a client that never meant to
    // encrypt: refused at once, not waited for.
    for (const std::string& junk : {std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), std::string(64, '\xff')}) {
        TlsSession server(credentials);
        try {
            // Junk must throw on this first call; returning false would mean the session waits for
            // more bytes that will never make a handshake.
            server.handshake(bytesOf(junk));
            ADD_FAILURE() << "junk accepted: " << junk;
        } catch (const TlsFailure& failure) {
            EXPECT_NE(std::string(failure.what()).find("TLS handshake failed: "), std::string::npos);
        }
    }
}

// Under TLS 1.2 only suites with a key exchange of the moment (ECDHE, DHE)
// and authenticated encryption (GCM, ChaCha20-Poly1305) are agreed.
TEST_F(TlsSessionTest, Tls12AgreesOnlyForwardSecretAeadSuites)
{
    // The suites are sent to the `rsa` credentials unless their name contains ECDSA, in which case
    // they go to the fixture's credentials (see the choice below).
    const tls_test::Certificate rsa = tls_test::makeCertificate("localhost", "DNS:localhost,IP:127.0.0.1", true);
    const TlsCredentials rsaCredentials(tls_test::writeFile(folder.path / "rsa.crt", rsa.certificatePem),
                                        tls_test::writeFile(folder.path / "rsa.key", rsa.keyPem));
    const TlsCredentials ecCredentials(certificateFile, keyFile);
    const struct {
        const char* suite;
        bool agreed;
    } cases[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-AES256-GCM-SHA384", true},
        {"ECDHE-RSA-CHACHA20-POLY1305", true},
        {"DHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"AES128-GCM-SHA256", false},          // RSA key exchange
        {"AES256-SHA", false},                 // RSA key exchange, CBC
        {"ECDHE-RSA-AES128-SHA", false},       // CBC with SHA-1
        {"ECDHE-RSA-AES256-SHA384", false},    // CBC
        {"DHE-RSA-AES128-SHA256", false},      // CBC
        {"ECDHE-ECDSA-AES128-SHA", false},     // CBC with SHA-1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suite);
        const bool ecdsa = std::string(c.suite).find("ECDSA") != std::string::npos;
        TlsSession server(ecdsa ? ecCredentials : rsaCredentials);
        // Client and session are held to TLS 1.2 and offer exactly one suite, so the handshake
        // either agrees on that suite or fails.
        MemoryClient client({ecdsa ? certificate.certificatePem : rsa.certificatePem, TLS1_2_VERSION, TLS1_2_VERSION,
                             c.suite});
        const Outcome outcome = pump(client, server);
        EXPECT_EQ(outcome.serverDone && outcome.clientDone, c.agreed) << outcome.serverFailure.value_or("");
        if (c.agreed) {
            EXPECT_EQ(client.cipher(), c.suite);
            EXPECT_EQ(server.protocolVersion(), "TLSv1.2");
        } else {
            ASSERT_TRUE(outcome.serverFailure);
            // Every refused suite must fail for lack of a common cipher, not for some other
            // reason.
            EXPECT_NE(outcome.serverFailure->find("no shared cipher"), std::string::npos) << *outcome.serverFailure;
        }
    }
}

// `labsim serve --tls` on a socket: TLS 1.3 for a client that has it, 1.2
// for FreeTDS, known by the library version in its PRELOGIN.
TEST_F(TlsSessionTest, TheServerOffersTls13SaveToFreeTds)
{
    namespace packet_type = labsim::tds::packet_type;
    // One seam serves every case. `start` blocks while it reads the socket, so it runs on its own
    // thread while this thread plays the client.
    const auto seam = labsim::tds::requireTls(std::make_shared<TlsCredentials>(certificateFile, keyFile));
    const struct {
        const char* client;
        std::uint32_t version;
        const char* agreed;
    } cases[] = {
        {"another client", 0x10000000, "TLSv1.3"},
        {"FreeTDS", labsim::tds::kFreeTdsLibraryVersion, "TLSv1.2"},
        {"FreeTDS under TDS 7.1", labsim::tds::kFreeTdsLibraryVersionTds71, "TLSv1.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        int ends[2];
        // ends[0] goes to the server's transport, and ends[1] is the test's client end.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        std::unique_ptr<labsim::tds::ByteTransport> secure;
        std::string problem;
        // `secure` and `problem` are written on the server thread and read only after `join`.
        std::thread server([&] {
            secure = seam.start(std::make_unique<labsim::tds::SocketTransport>(ends[0], std::chrono::milliseconds(5000)),
                                labsim::tds::encryption::On, c.version,
                                std::chrono::steady_clock::now() + std::chrono::seconds(10), &problem);
        });
        // The client's handshake in PRELOGIN packets, the server's answers
        // taken out of them.
        MemoryClient client({certificate.certificatePem});
        labsim::tds::PacketAssembler fromServer(1 << 20);
        // Wraps the client's pending output in PRELOGIN packets of 4096 bytes. With nothing
        // pending it sends nothing and reports success.
        const auto sendFlight = [&] {
            const Bytes flight = client.take();
            if (flight.empty())
                return true;
            const Bytes packets = labsim::tds::framePackets(packet_type::PreLogin, flight, 4096);
            return write(ends[1], packets.data(), packets.size()) == ssize_t(packets.size());
        };
        bool talking = true;
        // Each round sends one flight and does one blocking read. A read may end inside a packet;
        // the assembler holds the partial packet until the next round completes it.
        while (talking && client.step() && !client.done) {
            std::uint8_t buffer[16384];
            talking = sendFlight();
            const ssize_t got = talking ? read(ends[1], buffer, sizeof buffer) : 0;
            // A zero or failed read means the server end stopped answering, which ends the loop;
            // the assertions after `join` then report it.
            talking = got > 0;
            if (talking)
                fromServer.feed(buffer, static_cast<std::size_t>(got));
            while (auto event = fromServer.next())
                client.feed(event->payload);
        }
        // Under TLS 1.3 the client's Finished is still to go, in a PRELOGIN
        // packet as the rest of the handshake; then the login as records.
        if (client.done && sendFlight()) {
            // After the handshake, the login goes as bare TLS records with no packet framing
            // around them.
            client.write(bytesOf("LOGIN7"));
            const Bytes records = client.take();
            EXPECT_EQ(write(ends[1], records.data(), records.size()), ssize_t(records.size()));
        }
        // Joining first makes `secure` and `problem` final before they are checked.
        server.join();
        ASSERT_TRUE(client.done);
        ASSERT_TRUE(secure) << problem;
        EXPECT_EQ(client.version(), c.agreed);
        std::uint8_t plain[16] = {};
        std::size_t got = 0;
        // Reading through the secure transport must yield the plaintext the client wrote, within 5
        // seconds.
        ASSERT_EQ(secure->read(plain, sizeof plain, &got, std::chrono::milliseconds(5000)),
                  labsim::tds::ReadStatus::Data);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), got), "LOGIN7");
        secure.reset();
        close(ends[1]);
    }
}

TEST_F(TlsSessionTest, AClientHelloCutShortWaitsForTheRestAndATamperedRecordIsRefused)
{
    const TlsCredentials credentials(certificateFile, keyFile);
    {
        TlsSession server(credentials);
        MemoryClient client({certificate.certificatePem});
        client.step();
        const Bytes hello = client.take();
        ASSERT_GT(hello.size(), 10u);
        // Half a ClientHello is not enough: the session must keep it, report not done and send
        // nothing yet.
        EXPECT_FALSE(server.handshake(std::span(hello).first(hello.size() / 2)));
        EXPECT_TRUE(server.takeOutput().empty());
        // The second half completes the hello, so the server's first flight appears. `handshake`
        // is still false because the client's Finished has not arrived.
        EXPECT_FALSE(server.handshake(std::span(hello).subspan(hello.size() / 2)));
        EXPECT_FALSE(server.takeOutput().empty()); // the server's first flight
    }

    TlsSession server(credentials);
    MemoryClient client({certificate.certificatePem});
    ASSERT_FALSE(pump(client, server).serverFailure);
    client.write(bytesOf("LOGIN7"));
    Bytes record = client.take();
    // Flipping the final bit changes the record's authentication tag, so decryption must throw and
    // append nothing to `plain`.
    record.back() ^= 0x01;
    Bytes plain;
    EXPECT_THROW(server.decrypt(record, plain), TlsFailure);
    EXPECT_TRUE(plain.empty());
}

// The handshake on a socket, inside PRELOGIN packets: a client that does
// not take part is given up with the reason, within the deadline.
TEST_F(TlsSessionTest, AHandshakeOnTheSocketThatDoesNotComeIsGivenUpWithTheReason)
{
    using labsim::tds::framePackets;
    namespace packet_type = labsim::tds::packet_type;
    const TlsCredentials credentials(certificateFile, keyFile);
    // Frames a text payload as packets of the given type and writes them all to the client end.
    const auto send = [](int fd, std::uint8_t type, const std::string& payload) {
        const Bytes packets = framePackets(type, bytesOf(payload), 4096);
        ASSERT_EQ(write(fd, packets.data(), packets.size()), ssize_t(packets.size()));
    };
    struct Case {
        const char* name;
        std::function<void(int client)> act;
        const char* problem;
    };
    // The cases are silence that outlasts the deadline, end of stream, a packet of the wrong type,
    // and PRELOGIN packets carrying bytes that are not TLS. Only a prefix is compared for the last
    // case.
    const Case cases[] = {
        {"says nothing", [](int) {}, "the client did not finish the TLS handshake in time"},
        {"hangs up", [](int client) { shutdown(client, SHUT_WR); }, "the client closed the connection during the TLS handshake"},
        {"sends its login in the clear", [&](int client) { send(client, packet_type::Login7, "login"); },
         "the client sent a packet of type 16 where its TLS handshake belongs"},
        {"sends no TLS", [&](int client) { send(client, packet_type::PreLogin, "GET / HTTP/1.1\r\n\r\n"); },
         "TLS handshake failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        // The client's action runs before `startTls`, so its bytes or its half-close are already
        // waiting on the socket. Only the silent case has to wait for the 300 ms deadline, which
        // is shorter than the transport's 1000 ms timeout.
        c.act(ends[1]);
        std::string problem;
        // Runs the handshake on this thread. On failure it returns null and puts the reason in
        // `problem`.
        const auto transport = labsim::tds::startTls(
            std::make_unique<labsim::tds::SocketTransport>(ends[0], std::chrono::milliseconds(1000)), credentials,
            std::chrono::steady_clock::now() + std::chrono::milliseconds(300), &problem);
        EXPECT_EQ(transport, nullptr);
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
        close(ends[1]);
    }
}

} // namespace
