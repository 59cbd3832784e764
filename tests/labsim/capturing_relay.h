#pragma once
// A loopback relay between a client and a server that keeps every byte the
// clients sent, to look at what crossed the wire.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CapturingRelay {
public:
    explicit CapturingRelay(int serverPort) : serverPort_(serverPort)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0)
            throw std::runtime_error("relay cannot listen");
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CapturingRelay()
    {
        stop_ = true;
        thread_.join();
        for (const auto& [client, server] : pairs_) {
            close(client);
            close(server);
        }
        close(listener_);
    }
    CapturingRelay(const CapturingRelay&) = delete;
    CapturingRelay& operator=(const CapturingRelay&) = delete;

    int port() const { return port_; }

    // Everything every client sent so far, in order per connection.
    std::string fromClients() const
    {
        std::lock_guard guard(lock_);
        return captured_;
    }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const auto& [client, server] : pairs_) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            const std::size_t polled = pairs_.size();
            for (std::size_t i = 0; i < polled; ++i) {
                auto [client, server] = pairs_[i];
                const bool clientDone = (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) && !pass(client, server, true);
                const bool serverDone = (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) && !pass(server, client, false);
                if (clientDone || serverDone) {
                    close(client);
                    close(server);
                    pairs_[i] = {-1, -1};
                }
            }
            std::erase_if(pairs_, [](const auto& pair) { return pair.first < 0; });
            if (fds[0].revents & POLLIN)
                accept();
        }
    }

    void accept()
    {
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(serverPort_);
        if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            close(server);
            return;
        }
        pairs_.emplace_back(client, server);
    }

    bool pass(int from, int to, bool keep)
    {
        char buffer[16384];
        const ssize_t got = recv(from, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        if (keep) {
            std::lock_guard guard(lock_);
            captured_.append(buffer, static_cast<std::size_t>(got));
        }
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t now = send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
            if (now <= 0)
                return false;
            sent += now;
        }
        return true;
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::pair<int, int>> pairs_;
    mutable std::mutex lock_;
    std::string captured_;
    std::thread thread_;
};
