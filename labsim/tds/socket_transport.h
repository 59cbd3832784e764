#pragma once

// The plain TCP socket of one client.

#include "tds/transport.h"

#include <atomic>
#include <chrono>

namespace labsim::tds {

class SocketTransport final : public ByteTransport {
public:
    // Takes ownership of `fd`. A write the client does not take within
    // `sendTimeout` fails, so a client that stops reading cannot hold the
    // server's memory or thread.
    // `lastTraffic`, when given, gets the steady clock's time of every read
    // or write that moved bytes (the server's idle check reads it).
    SocketTransport(int fd, std::chrono::milliseconds sendTimeout,
                    std::atomic<std::chrono::steady_clock::rep>* lastTraffic = nullptr);
    ~SocketTransport() override;
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    ReadStatus read(std::uint8_t* into, std::size_t size, std::size_t* got, std::chrono::milliseconds wait) override;
    bool write(const std::uint8_t* data, std::size_t size) override;
    int pollHandle() const override { return fd_; }
    void shutdown() override;

private:
    void noteTraffic();

    int fd_;
    std::atomic<std::chrono::steady_clock::rep>* lastTraffic_;
};

} // namespace labsim::tds
