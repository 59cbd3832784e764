#pragma once
// A client's byte stream once TLS is agreed: the handshake runs inside
// PRELOGIN packets on the plain socket, and from then on every byte either
// way is a TLS record. The session above reads and writes plain TDS packets
// as before.

#include "tds/bytes.h"
#include "tds/tls_session.h"
#include "tds/transport.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace labsim::tds {

class TlsCredentials;

class TlsTransport final : public ByteTransport {
public:
    // `early` are record bytes that arrived behind the handshake's last
    // packet.
    TlsTransport(std::unique_ptr<ByteTransport> plain, std::unique_ptr<TlsSession> session, Bytes early);

    ReadStatus read(std::uint8_t* into, std::size_t size, std::size_t* got, std::chrono::milliseconds wait) override;
    bool write(const std::uint8_t* data, std::size_t size) override;
    int pollHandle() const override { return plain_->pollHandle(); }
    bool hasBufferedInput() const override;
    void shutdown() override { plain_->shutdown(); }

private:
    // Decrypts what arrived and sends what the session has for the client
    // (an alert); a record that does not decrypt or the client's close ends
    // the stream.
    void take(const std::uint8_t* records, std::size_t size);
    std::size_t handOut(std::uint8_t* into, std::size_t size);

    std::unique_ptr<ByteTransport> plain_;
    // One session serves a reading and a writing thread (an ATTENTION read
    // while an answer is written): its state and the order of its records on
    // the wire are kept under one lock.
    mutable std::mutex lock_;
    std::unique_ptr<TlsSession> session_;
    Bytes clear_;
    std::size_t clearAt_ = 0;
    bool closed_ = false;
};

// Runs the server's side of the TLS handshake inside PRELOGIN packets on
// `plain`, once the PRELOGIN answer has gone out, until `deadline` at most.
// Answers the stream to use from then on, or null with `problem` said (the
// client broke off, sent no TLS, refused our certificate, ...); `plain` is
// then closed with it. `newestVersion` as for TlsSession.
std::unique_ptr<ByteTransport> startTls(std::unique_ptr<ByteTransport> plain, const TlsCredentials& credentials,
                                        std::chrono::steady_clock::time_point deadline, std::string* problem,
                                        int newestVersion = 0);

} // namespace labsim::tds
