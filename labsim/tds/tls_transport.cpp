/*
 * Wraps a client's plain byte stream in TLS for the TDS session. First, startTls runs the server's
 * half of the handshake. It reads PRELOGIN packets through a PacketAssembler, feeds each payload
 * to a TlsSession, and sends each answer flight back framed as PRELOGIN packets. Once the
 * handshake is done, TlsTransport takes over. It decrypts incoming records into a clear buffer
 * that read hands out piecewise, and encrypts each write into records. One mutex guards the
 * session, the clear buffer and the closed flag, because a reading thread and a writing thread
 * share them.
 */
#include "tds/tls_transport.h"

#include "tds/packet.h"
#include "tds/tls_credentials.h"

#include <algorithm>
#include <cstring>

namespace labsim::tds {
namespace {

using Clock = std::chrono::steady_clock;

// Size of the stack buffer that each plain read fills, both during the handshake and afterwards.
constexpr std::size_t kReadChunk = 16 * 1024;
// A client's handshake flight is a few kilobytes; anything far beyond is no
// handshake.
constexpr std::size_t kMaxHandshakeMessage = 64 * 1024;

// Clamps to zero so that a deadline already past gives a zero wait; a negative wait would mean
// "without limit" to ByteTransport::read.
std::chrono::milliseconds remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

} // namespace

TlsTransport::TlsTransport(std::unique_ptr<ByteTransport> plain, std::unique_ptr<TlsSession> session, Bytes early)
    : plain_(std::move(plain)), session_(std::move(session))
{
    // Record bytes that came behind the last handshake packet are decrypted at once, so data the
    // client sent straight after the handshake is not lost. No lock is taken because no other
    // thread can see the object yet.
    if (!early.empty())
        take(early.data(), early.size());
}

// Callers hold lock_. A record that fails to decrypt only marks the stream closed, so any alert
// the session produced for it is still written out below.
void TlsTransport::take(const std::uint8_t* records, std::size_t size)
{
    try {
        session_->decrypt({records, size}, clear_);
    } catch (const TlsFailure&) {
        closed_ = true;
    }
    if (session_->peerClosed())
        closed_ = true;
    const Bytes alert = session_->takeOutput();
    if (!alert.empty())
        plain_->write(alert.data(), alert.size());
}

// clearAt_ is a cursor into clear_. For example, with 100 clear bytes, a read of 60 leaves
// clearAt_ at 60, and the next read of 40 empties the buffer and resets both to 0, so clear_ does
// not keep growing.
std::size_t TlsTransport::handOut(std::uint8_t* into, std::size_t size)
{
    const std::size_t count = std::min(size, clear_.size() - clearAt_);
    std::memcpy(into, clear_.data() + clearAt_, count);
    clearAt_ += count;
    if (clearAt_ == clear_.size()) {
        clear_.clear();
        clearAt_ = 0;
    }
    return count;
}

ReadStatus TlsTransport::read(std::uint8_t* into, std::size_t size, std::size_t* got, std::chrono::milliseconds wait)
{
    *got = 0;
    // A negative wait is passed unchanged to the plain read; otherwise the wait left shrinks each
    // time round the loop.
    const bool forever = wait.count() < 0;
    const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + wait;
    std::uint8_t records[kReadChunk];
    for (;;) {
        {
            std::lock_guard guard(lock_);
            // Buffered clear bytes are handed out before closed_ is looked at, so data that
            // arrived ahead of the client's close is still delivered.
            if (clearAt_ < clear_.size()) {
                *got = handOut(into, size);
                return ReadStatus::Data;
            }
            if (closed_)
                return session_->peerClosed() ? ReadStatus::Closed : ReadStatus::Failed;
        }
        std::size_t arrived = 0;
        // The lock is released for the plain read, so a writer is not held up while this thread
        // waits on the socket.
        const ReadStatus status
            = plain_->read(records, sizeof records, &arrived, forever ? wait : remaining(deadline));
        if (status != ReadStatus::Data)
            return status;
        // A record cut short waits for its rest within what is left of the wait.
        std::lock_guard guard(lock_);
        take(records, arrived);
    }
}

bool TlsTransport::write(const std::uint8_t* data, std::size_t size)
{
    // Encryption and the write run under the lock, so records leave in the session's order and do
    // not interleave with alerts sent from take.
    std::lock_guard guard(lock_);
    try {
        session_->encrypt({data, size});
    } catch (const TlsFailure&) {
        return false;
    }
    const Bytes records = session_->takeOutput();
    return plain_->write(records.data(), records.size());
}

bool TlsTransport::hasBufferedInput() const
{
    std::lock_guard guard(lock_);
    // Undecrypted record bytes held by the plain transport also count, since poll on the socket
    // does not see them.
    return clearAt_ < clear_.size() || plain_->hasBufferedInput();
}

std::unique_ptr<ByteTransport> startTls(std::unique_ptr<ByteTransport> plain, const TlsCredentials& credentials,
                                        Clock::time_point deadline, std::string* problem)
{
    auto session = std::make_unique<TlsSession>(credentials);
    // Any packet whose message grows beyond kMaxHandshakeMessage comes back as a TooLarge event.
    PacketAssembler assembler(kMaxHandshakeMessage);
    std::uint8_t buffer[kReadChunk];
    // Every failure path goes through here, so the client receives whatever alert the session
    // holds before null is returned.
    auto refuse = [&](std::string why) -> std::unique_ptr<ByteTransport> {
        // Whatever the session still has for the client (an alert) goes out
        // in a PRELOGIN packet, as its handshake did.
        const Bytes alert = session->takeOutput();
        if (!alert.empty()) {
            const Bytes packets = framePackets(packet_type::PreLogin, alert, kDefaultPacketSize);
            plain->write(packets.data(), packets.size());
        }
        *problem = std::move(why);
        return nullptr;
    };

    for (;;) {
        std::size_t arrived = 0;
        // Once the deadline has passed, remaining gives a zero wait, so the loop ends with
        // TimedOut instead of blocking.
        switch (plain->read(buffer, sizeof buffer, &arrived, remaining(deadline))) {
        case ReadStatus::Data:
            break;
        case ReadStatus::Closed:
            // GnuTLS clients (Debian's FreeTDS) hang up without an alert when
            // they do not trust the certificate.
            return refuse("the client closed the connection during the TLS handshake"
                          " (as a client does that does not trust this server's certificate)");
        case ReadStatus::TimedOut:
            return refuse("the client did not finish the TLS handshake in time");
        case ReadStatus::Failed:
            return refuse("the connection broke during the TLS handshake");
        }
        std::size_t used = 0;
        while (used < arrived) {
            // feed reports how many bytes it consumed. The inner loop goes on until the whole
            // chunk is consumed, taking at most one packet event per pass.
            used += assembler.feed(buffer + used, arrived - used);
            std::optional<PacketEvent> event = assembler.next();
            if (!event)
                continue;
            if (event->kind == PacketEvent::Kind::Malformed)
                return refuse("the TLS handshake came in broken packets: " + event->problem);
            if (event->kind == PacketEvent::Kind::TooLarge)
                return refuse("a TLS handshake message larger than any handshake");
            if (event->kind == PacketEvent::Kind::Withdrawn)
                return refuse("the client withdrew part of its TLS handshake");
            if (event->type != packet_type::PreLogin)
                return refuse("the client sent a packet of type " + std::to_string(event->type)
                              + " where its TLS handshake belongs");
            bool done = false;
            try {
                done = session->handshake(event->payload);
            } catch (const TlsFailure& failure) {
                return refuse(failure.what());
            }
            // The server's handshake answer goes back in the same PRELOGIN framing that the client
            // used.
            const Bytes flight = session->takeOutput();
            if (!flight.empty()) {
                const Bytes packets = framePackets(packet_type::PreLogin, flight, kDefaultPacketSize);
                if (!plain->write(packets.data(), packets.size()))
                    return refuse("the client did not take the TLS handshake");
            }
            // The bytes of this chunk after the last handshake packet are already TLS records and
            // become the transport's early input.
            if (done)
                return std::make_unique<TlsTransport>(std::move(plain), std::move(session),
                                                      Bytes(buffer + used, buffer + arrived));
        }
    }
}

} // namespace labsim::tds
