#pragma once

// How `labsim serve` runs: the file it answers from, its limits and time-outs,
// the fault knobs that make it slow or fail on purpose (shared with the ODBC
// driver), and the encryption seam.

#include "faults/fault_knobs.h"
#include "tds/transport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace labsim::tds {

// Where TLS plugs in. After PRELOGIN the server answers `answer(client's
// encryption byte)`; when that is not encryption::NotSupported, `start`
// receives the plain transport (the client's TLS handshake arrives inside
// PRELOGIN packets on it, and the server's goes back the same way) and
// returns the transport that carries the login and, for encryption::On,
// everything after it, or nullptr (with *problem) when the handshake failed.
// It must give up by `deadline`. For encryption::Off the returned transport
// goes back to plain bytes itself once the client's login message has
// passed. Its read() and write() are called from two threads at once (see
// session.h). The default answers NotSupported.
struct EncryptionSeam {
    std::function<std::uint8_t(std::uint8_t clientAsked)> answer;
    std::function<std::unique_ptr<ByteTransport>(std::unique_ptr<ByteTransport> plain, std::uint8_t answered,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 std::string* problem)>
        start;
};

struct ServeOptions {
    std::string databasePath;
    std::string host = "127.0.0.1";
    std::uint16_t port = 1433;
    std::string serverName = "LABSIM";
    // A client that has not logged in by then is closed.
    std::chrono::milliseconds loginTimeout{30000};
    // A client that takes no bytes for this long is closed.
    std::chrono::milliseconds sendTimeout{30000};
    // A statement that runs (or waits for another writer) longer is stopped
    // with the server's error, so no client holds the file's write lock
    // longer than this, and a station's save waiting behind it goes through.
    // 0: no limit.
    std::chrono::milliseconds statementTimeout{10000};
    // Each temporary file a statement makes (sorts, work tables) stops at
    // this size, the statement failing with the server's 1105; 0: no cap.
    // For the whole process (labsim::setTemporaryFileLimit).
    std::int64_t maxTemporaryFileBytes = 256ll << 20;
    std::size_t maxMessageBytes = 4u << 20;
    std::size_t maxConnections = 64;
    // Counted over all connections of the server. A lost connection is
    // closed by the server unanswered; a result cut after dropAfterRows rows
    // is followed by the close.
    FaultKnobs faults;
    EncryptionSeam encryption;
    // --tls CERT KEY: the PEM certificate and key a server that requires
    // encryption serves with; empty without TLS.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
};

// Reads `labsim serve FILE [options]` arguments (after "serve"). False with
// *error for an unknown option or a value that is not a whole number.
bool parseServeArguments(const std::vector<std::string>& args, ServeOptions* options, std::string* error);

// The options `serve` takes, for the usage text.
extern const char* const kServeUsage;

} // namespace labsim::tds
