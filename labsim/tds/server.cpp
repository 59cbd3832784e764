#include "tds/server.h"

#include "core/temp_files.h"
#include "tds/socket_transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace labsim::tds {

Server::Server(ServeOptions options) : options_(std::move(options))
{
    setTemporaryFileLimit(options_.maxTemporaryFileBytes);
}

Server::~Server()
{
    for (int fd : {listenFd_, wakeRead_, wakeWrite_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool Server::listen(std::string* error)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    const int rc = ::getaddrinfo(options_.host.empty() ? nullptr : options_.host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        *error = "cannot resolve " + options_.host + ": " + ::gai_strerror(rc);
        return false;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
            listenFd_ = fd;
            break;
        }
        *error = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0) {
        *error = "cannot listen on " + options_.host + ":" + port + (error->empty() ? "" : ": " + *error);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

void Server::stop()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &byte, 1);
}

std::size_t Server::activeConnections()
{
    std::lock_guard lock(mutex_);
    std::size_t active = 0;
    for (const Running& r : running_)
        active += r.finished ? 0 : 1;
    return active;
}

void Server::reapFinished()
{
    std::lock_guard lock(mutex_);
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->finished) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::run()
{
    while (true) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // Wakes now and then to join the threads of clients that left.
        const int ready = ::poll(fds, 2, 1000);
        reapFinished();
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::lock_guard lock(mutex_);
        if (running_.size() >= options_.maxConnections) {
            ::close(fd);
            continue;
        }
        running_.emplace_back();
        Running& r = running_.back();
        bool fdOwned = false;
        try {
            auto transport = std::make_unique<SocketTransport>(fd, options_.sendTimeout);
            fdOwned = true;
            r.session = std::make_unique<Session>(std::move(transport), options_, counters_, nextSpid_);
            nextSpid_ = nextSpid_ >= 30000 ? 51 : static_cast<std::uint16_t>(nextSpid_ + 1);
            r.thread = std::thread([&r] {
                r.session->run();
                r.finished = true;
            });
        } catch (const std::exception&) {
            // No memory or no thread for this client: it is closed unserved.
            if (!fdOwned)
                ::close(fd);
            running_.pop_back();
        }
    }
    {
        std::lock_guard lock(mutex_);
        for (Running& r : running_)
            r.session->stop();
    }
    std::lock_guard lock(mutex_);
    for (Running& r : running_)
        r.thread.join();
    running_.clear();
}

} // namespace labsim::tds
