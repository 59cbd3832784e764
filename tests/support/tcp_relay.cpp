/*
 * Relays TCP on loopback. The constructor listens on a port the system picks and starts an
 * accepting thread, which connects each client to the target port and gives the link its own
 * thread that copies pieces both ways. Settings reach the link threads through atomics and through
 * the request strings guarded by m_resetMutex, and client bytes go into m_captured under
 * m_capturedMutex. Every loop polls with a kPollMs timeout, so m_stopping ends all threads before
 * the destructor closes sockets.
 */
#include "support/tcp_relay.h"

#include "support/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

constexpr int kPollMs = 50; // how soon a thread notices the relay stopping

// Closes with a reset instead of an orderly end.
void reset(int fd)
{
    // A zero linger time makes close() discard unsent data and send a reset, so the peer sees the
    // connection reset instead of an end of stream.
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// send may take only part of the buffer, so this loops until all is sent; a zero or failed send
// gives false, and MSG_NOSIGNAL avoids SIGPIPE on a closed peer.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

TcpRelay::TcpRelay(int targetPort) : m_targetPort(targetPort)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which getsockname then reads back into m_port.
    sockaddr_in address = loopback(0);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 16) != 0)
        throw std::runtime_error("TcpRelay: cannot listen on loopback");
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TcpRelay::~TcpRelay()
{
    // The acceptor is joined first, so no link is added while the list is walked; each link thread
    // sees m_stopping within one poll.
    m_stopping = true;
    m_acceptor.join();
    close(m_listener);
    for (Link& link : m_links) {
        if (link.thread.joinable()) // a link refused at once has no thread
            link.thread.join();
        if (link.client >= 0)
            close(link.client);
        if (link.server >= 0)
            close(link.server);
    }
}

namespace {
// The words of a statement as the client sends them (UTF-16LE).
std::string onTheWire(const QString& text)
{
    // QString keeps UTF-16 code units in host order, which matches UTF-16LE on a little-endian
    // host; the byte count is twice the length, so 3 characters give 6 bytes.
    return std::string(reinterpret_cast<const char*>(text.utf16()), static_cast<size_t>(text.size()) * 2);
}
} // namespace

void TcpRelay::stopAnsweringAfter(const QString& text)
{
    std::lock_guard lock(m_resetMutex);
    m_stopRequest = onTheWire(text);
}

void TcpRelay::resetTheAnswerTo(const QString& text)
{
    std::lock_guard lock(m_resetMutex);
    m_resetRequest.assign(reinterpret_cast<const char*>(text.utf16()), static_cast<size_t>(text.size()) * 2);
}

std::string TcpRelay::fromClients() const
{
    std::lock_guard lock(m_capturedMutex);
    return m_captured;
}

void TcpRelay::acceptLoop()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        // A std::list keeps each Link at a fixed address as more are appended, so the reference
        // given to its thread stays valid.
        std::lock_guard lock(m_mutex);
        Link& link = m_links.emplace_back();
        link.client = client;
        // While silent, no server socket is made, so link.server stays -1 and carry polls only the
        // client.
        if (!m_silent) {
            link.server = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = loopback(m_targetPort);
            if (connect(link.server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                // Nobody at the target: the client sees its link refused.
                close(link.server);
                link.server = -1;
                reset(link.client);
                link.client = -1;
                continue;
            }
        }
        link.thread = std::thread([this, &link] { carry(link); });
    }
}

void TcpRelay::carry(Link& link)
{
    std::vector<char> buffer(64 * 1024);
    auto endBoth = [&link] {
        if (link.client >= 0)
            close(link.client);
        if (link.server >= 0)
            close(link.server);
        link.client = link.server = -1;
    };
    while (!m_stopping) {
        pollfd ends[2] = {{link.client, POLLIN, 0}, {link.server, POLLIN, 0}};
        const int ready = poll(ends, link.server >= 0 ? 2 : 1, kPollMs);
        if (ready <= 0)
            continue;
        for (int side = 0; side < 2; ++side) {
            // On POLLHUP or POLLERR, recv returns zero or an error, and that ends both sides of
            // the link.
            if (!(ends[side].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int from = side == 0 ? link.client : link.server;
            const ssize_t got = recv(from, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                endBoth();
                return;
            }
            // Client bytes are captured before silence applies, so fromClients() also holds what a
            // silent relay swallowed.
            if (side == 0) {
                std::lock_guard lock(m_capturedMutex);
                m_captured.append(buffer.data(), static_cast<size_t>(got));
            }
            if (m_silent)
                continue; // swallowed
            if (m_latencyMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_latencyMs.load()));
            bool stopAfterThis = false;
            if (side == 0) {
                std::lock_guard lock(m_resetMutex);
                const std::string_view piece(buffer.data(), static_cast<size_t>(got));
                // A request is matched only within one received piece, and a match clears the
                // string, so each request arms one link once.
                if (!m_resetRequest.empty() && piece.find(m_resetRequest) != std::string_view::npos) {
                    m_resetRequest.clear();
                    link.resetArmed = true;
                }
                if (!m_stopRequest.empty() && piece.find(m_stopRequest) != std::string_view::npos) {
                    m_stopRequest.clear();
                    stopAfterThis = true;
                }
            }
            const int to = side == 0 ? link.server : link.client;
            // The armed link's next server piece is cut in half: with 100 bytes received, 50 are
            // sent. Then both sockets are reset and the thread ends.
            if (side == 1 && link.resetArmed) {
                sendAll(to, buffer.data(), static_cast<size_t>(got) / 2);
                reset(link.client);
                reset(link.server);
                link.client = link.server = -1;
                m_resetDone = true;
                return;
            }
            if (!sendAll(to, buffer.data(), static_cast<size_t>(got))) {
                endBoth();
                return;
            }
            // Silence begins only after the matching request has been forwarded whole.
            if (stopAfterThis)
                m_silent = true;
        }
    }
}
