/*
 * Wraps one connected socket descriptor as a ByteTransport. The constructor sets a kernel send
 * time-out. read waits with poll, then takes whatever one recv gives; write loops until every byte
 * is sent. Both stamp the shared last-traffic clock after moving bytes. shutdown ends both
 * directions, while the descriptor stays open until the destructor closes it.
 */
#include "tds/socket_transport.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace labsim::tds {

SocketTransport::SocketTransport(int fd, std::chrono::milliseconds sendTimeout,
                                 std::atomic<std::chrono::steady_clock::rep>* lastTraffic)
    : fd_(fd), lastTraffic_(lastTraffic)
{
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(sendTimeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((sendTimeout.count() % 1000) * 1000);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

SocketTransport::~SocketTransport()
{
    ::close(fd_);
}

ReadStatus SocketTransport::read(std::uint8_t* into, std::size_t size, std::size_t* got,
                                 std::chrono::milliseconds wait)
{
    *got = 0;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        // A negative wait blocks without limit; an interrupting signal restarts the wait with the
        // full time.
        ready = ::poll(&p, 1, wait.count() < 0 ? -1 : static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return ReadStatus::Failed;
    if (ready == 0)
        return ReadStatus::TimedOut;
    ssize_t n;
    do {
        n = ::recv(fd_, into, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return ReadStatus::Closed;
    if (n < 0)
        return ReadStatus::Failed;
    *got = static_cast<std::size_t>(n);
    noteTraffic();
    return ReadStatus::Data;
}

bool SocketTransport::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a client that has gone into a failed send instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;  // EAGAIN here is the send time-out
        data += n;
        size -= static_cast<std::size_t>(n);
        noteTraffic();
    }
    return true;
}

void SocketTransport::noteTraffic()
{
    if (lastTraffic_)
        lastTraffic_->store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void SocketTransport::shutdown()
{
    ::shutdown(fd_, SHUT_RDWR);
}

} // namespace labsim::tds
