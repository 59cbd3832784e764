#pragma once

// The byte stream one client's session reads and writes. The session never
// touches the socket itself: it holds a ByteTransport, so an encrypted stream
// can take the plain socket's place once the login's encryption has been
// agreed (see EncryptionSeam in session.h).

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace labsim::tds {

enum class ReadStatus {
    Data,      // *got > 0 bytes were read
    Closed,    // the client closed its end
    TimedOut,  // nothing arrived within the wait
    Failed,    // the connection broke
};

class ByteTransport {
public:
    virtual ~ByteTransport() = default;

    // Reads up to `size` bytes, waiting at most `wait` for the first
    // (a negative wait means without limit).
    virtual ReadStatus read(std::uint8_t* into, std::size_t size, std::size_t* got,
                            std::chrono::milliseconds wait) = 0;

    // Writes all bytes or answers false: the client is gone, or it did not
    // take them within the transport's send time-out.
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;

    // A descriptor that becomes readable when read() has something to
    // answer, for waiting on the client together with other events.
    virtual int pollHandle() const = 0;

    // Bytes the transport holds already (read from the socket, not yet
    // handed out): poll() on pollHandle() does not see them.
    virtual bool hasBufferedInput() const { return false; }

    // Wakes a blocked read() from another thread and refuses further I/O;
    // used when the server stops.
    virtual void shutdown() = 0;
};

} // namespace labsim::tds
