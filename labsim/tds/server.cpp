/*
 * Runs the accept loop of `labsim serve`. listen() opens a wake pipe and binds the first address
 * that works. run() polls the listening socket and the pipe, and stop() writes a byte to the pipe
 * to end the loop. Each accepted client goes through admit(): decideAdmission judges it against
 * the connections still counted, one may be stopped in its place, and a Session starts on its own
 * thread. running_, guarded by mutex_, keeps each client's record until reapFinished() joins its
 * thread.
 */
#include "tds/server.h"

#include "core/temp_files.h"
#include "tds/socket_transport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace labsim::tds {

namespace {

using Clock = std::chrono::steady_clock;

// The client's address without its port: what admission and the login
// throttle count by.
std::string peerAddress(const sockaddr_storage& peer)
{
    // Zero-filled, so a family other than IPv4 or IPv6 yields an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    return text;
}

} // namespace

// throttle_ reads options_ after the move; this works because options_ is declared before
// throttle_ and so is initialized first.
Server::Server(ServeOptions options)
    : options_(std::move(options)), throttle_(options_.failedLoginDelay, options_.failedLoginDelayMax)
{
    // The limit is process-wide and is set when the Server is built, not when it listens.
    setTemporaryFileLimit(options_.maxTemporaryFileBytes);
}

Server::~Server()
{
    // Descriptors never opened are still -1 and are skipped.
    for (int fd : {listenFd_, wakeRead_, wakeWrite_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool Server::listen(std::string* error)
{
    int pipeFds[2];
    // Non-blocking, so stop() never blocks on a full pipe; extra bytes just keep it readable.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE with a null host gives wildcard addresses; AI_NUMERICSERV matches the port passed
    // as digits.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    const int rc = ::getaddrinfo(options_.host.empty() ? nullptr : options_.host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        *error = "cannot resolve " + options_.host + ": " + ::gai_strerror(rc);
        return false;
    }
    // Results are tried in order and the first that binds and listens wins; each failure's errno
    // text replaces the last in *error.
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Allows a backlog of 64 pending connections.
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
    // Reads back the bound address so port() reports the port the kernel picked when 0 was asked
    // for.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

void Server::stop()
{
    // Only write() is used, with no lock. The byte just makes the pipe readable for run()'s poll,
    // so a failed or short write is ignored.
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &byte, 1);
}

std::size_t Server::activeConnections()
{
    std::lock_guard lock(mutex_);
    std::size_t active = 0;
    // Records marked finished or closing stop counting at once, before they are reaped.
    for (const Running& r : running_)
        active += r.finished || r.closing ? 0 : 1;
    return active;
}

void Server::reapFinished()
{
    std::lock_guard lock(mutex_);
    for (auto it = running_.begin(); it != running_.end();) {
        // finished is set only after Session::run returns, so this join waits just for the thread
        // to end.
        if (it->finished) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::closeIdle()
{
    if (options_.idleTimeout.count() <= 0)
        return;
    // Times are compared as raw steady_clock ticks, the unit lastTraffic is stored in. An idle
    // time-out of 60000 ms becomes 60 s worth of ticks.
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const Clock::rep limit = std::chrono::duration_cast<Clock::duration>(options_.idleTimeout).count();
    std::lock_guard lock(mutex_);
    for (Running& r : running_) {
        // Only logged-in clients are judged here; the login time-out covers the rest.
        if (!r.loggedIn || r.closing || r.finished || now - r.lastTraffic.load() < limit)
            continue;
        // A statement that runs long moves no bytes, nor does its reply
        // while it is made: not idleness.
        if (r.session->answering())
            continue;
        // Marked first so counting and admission drop it at once; its record stays until its
        // thread finishes.
        r.closing = true;
        r.session->stop();
        // One write per line, so lines of sessions on other threads do not mix.
        std::cerr << ("labsim serve: closed a connection from " + r.address + " idle for "
                      + std::to_string(options_.idleTimeout.count()) + " ms\n")
                  << std::flush;
    }
}

void Server::admit(int fd, const std::string& address)
{
    std::lock_guard lock(mutex_);
    // present and holders are filled in step, so decision.victim indexes both.
    std::vector<Slot> present;
    std::vector<Running*> holders;
    for (Running& r : running_) {
        if (r.finished || r.closing)
            continue;
        present.push_back(Slot{r.address, r.loggedIn, r.order});
        holders.push_back(&r);
    }
    const AdmissionDecision decision = decideAdmission(
        present, address,
        AdmissionLimits{options_.maxConnections, options_.maxPendingLogins, options_.maxConnectionsPerAddress});
    if (decision.kind == AdmissionDecision::Kind::Refuse) {
        ::close(fd);
        return;
    }
    if (decision.kind == AdmissionDecision::Kind::AdmitInPlaceOf) {
        Running& victim = *holders[decision.victim];
        victim.closing = true;
        victim.session->stop();
    }

    // running_ is a std::list, so r, &r.lastTraffic and the hooks' &r stay valid while other
    // records are added or erased.
    running_.emplace_back();
    Running& r = running_.back();
    r.address = address;
    r.order = ++accepted_;
    r.lastTraffic = Clock::now().time_since_epoch().count();
    bool fdOwned = false;
    try {
        auto transport = std::make_unique<SocketTransport>(fd, options_.sendTimeout, &r.lastTraffic);
        // From here the transport owns fd, so the handler below must not close it again.
        fdOwned = true;
        LoginHooks hooks;
        hooks.waitBeforeCheck = [this, address] { return throttle_.waitBeforeCheck(address, Clock::now()); };
        hooks.refused = [this, address] { throttle_.refused(address, Clock::now()); };
        // Runs on the session's thread and takes mutex_, which is why run() joins threads without
        // holding it.
        hooks.accepted = [this, address, &r] {
            throttle_.accepted(address);
            std::lock_guard guard(mutex_);
            r.loggedIn = true;
        };
        r.session = std::make_unique<Session>(std::move(transport), options_, counters_, nextSpid_, std::move(hooks));
        // Session ids run 51 to 30000 and then wrap back to 51.
        nextSpid_ = nextSpid_ >= 30000 ? 51 : static_cast<std::uint16_t>(nextSpid_ + 1);
        r.thread = std::thread([&r] {
            r.session->run();
            r.finished = true;
        });
    } catch (const std::exception&) {
        // No memory or no thread for this client: it is closed unserved.
        if (!fdOwned)
            ::close(fd);
        // Drops the record just added; a Session already built is destroyed with it.
        running_.pop_back();
    }
}

void Server::run()
{
    // Wakes now and then to join the threads of clients that left, and
    // often enough to close idle ones near their time.
    const auto idleCheck = options_.idleTimeout.count() > 0 ? options_.idleTimeout / 4 : std::chrono::milliseconds(1000);
    // Polls at a quarter of the idle time-out, kept between 10 and 1000 ms: 60000 ms gives 1000,
    // and 20 ms gives 10.
    const int wake = static_cast<int>(std::clamp<long long>(idleCheck.count(), 10, 1000));
    while (true) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, wake);
        reapFinished();
        closeIdle();
        // EINTR retries; any other poll error ends the loop.
        if (ready < 0 && errno != EINTR)
            break;
        // Any event on the wake pipe, including an error, ends the loop.
        if (fds[1].revents)
            break;
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        admit(fd, peerAddress(peer));
    }
    // A session's thread may be waiting for the lock (its login hooks), so
    // the threads are joined without it.
    std::list<Running> ending;
    {
        std::lock_guard lock(mutex_);
        for (Running& r : running_)
            r.session->stop();
        // splice moves the nodes without copying, so the records the threads use stay where they
        // are.
        ending.splice(ending.end(), running_);
    }
    for (Running& r : ending)
        r.thread.join();
}

} // namespace labsim::tds
