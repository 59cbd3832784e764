#pragma once
// One connection's server side of TLS, kept in memory: the caller moves the
// bytes. During the handshake the client's bytes arrive as the payload of
// PRELOGIN packets and the answer goes back the same way; afterwards the
// whole stream is TLS records and this session turns them into plain bytes
// and back.

#include "tds/tls_owners.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace labsim::tds {

class TlsCredentials;

// The client broke the TLS protocol or refused our certificate. An alert for
// the client may be waiting in takeOutput().
class TlsFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TlsSession {
public:
    // `newestVersion` (TLS1_2_VERSION, ...) holds this session below what
    // the credentials allow; 0 leaves it at that.
    explicit TlsSession(const TlsCredentials& credentials, int newestVersion = 0);
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Takes handshake bytes from the client (possibly none yet). True once the
    // handshake is complete; false while more bytes from the client are needed.
    // Whatever must go to the client is then in takeOutput(). Throws TlsFailure.
    bool handshake(std::span<const std::uint8_t> fromClient);
    bool established() const { return established_; }

    // Records from the client in, the plain bytes they carry appended to
    // `plain`. A record cut short waits for the rest. Throws TlsFailure for a
    // record that does not decrypt.
    void decrypt(std::span<const std::uint8_t> records, std::vector<std::uint8_t>& plain);
    // The client ended the session with a close_notify alert.
    bool peerClosed() const { return peerClosed_; }

    // Plain bytes to records for the client, collected by takeOutput().
    void encrypt(std::span<const std::uint8_t> plain);
    // Queues a close_notify alert for the client.
    void close();

    // Bytes waiting to go to the client, removed from the session.
    std::vector<std::uint8_t> takeOutput();

    // The protocol version agreed, "TLSv1.2" or "TLSv1.3"; empty before the
    // handshake.
    std::string protocolVersion() const;

private:
    [[noreturn]] void fail(const char* what);

    OpenSslOwner<SSL> ssl_;
    bool established_ = false;
    bool peerClosed_ = false;
};

} // namespace labsim::tds
