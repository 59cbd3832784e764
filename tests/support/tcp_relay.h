#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>

// A TCP relay on loopback between a client and a server, for faults on the
// wire and a look at what crossed it: every link the client opens is
// carried to the target port and what clients send is kept; the test can
// slow the links, break one in the middle of an answer, or let the relay
// swallow everything without a word.
class TcpRelay {
public:
    // Listens on a free loopback port and carries each link to targetPort.
    explicit TcpRelay(int targetPort);
    ~TcpRelay();

    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int port() const { return m_port; }

    // Each piece is held this long before it is passed on, in either way.
    void setLatency(std::chrono::milliseconds latency) { m_latencyMs = static_cast<int>(latency.count()); }

    // The answer to the next request that holds `text` (a statement's
    // words, as the client sends them in UTF-16LE): the first half of its
    // first piece reaches the client, then both sides of that link are
    // reset. The server has the whole request.
    void resetTheAnswerTo(const QString& text);
    // Whether an armed reset has happened.
    bool resetDone() const { return m_resetDone; }

    // The next request that holds `text` reaches the server whole; from
    // then on the relay is silent (below): the answer never comes, as from
    // a server stopped right after it took the statement.
    void stopAnsweringAfter(const QString& text);

    // Silent: new links are accepted and never carried on, and the links
    // open carry nothing more; what the client sends is read and dropped.
    void setSilent(bool silent) { m_silent = silent; }

    // Everything the clients sent so far, each piece as it came.
    std::string fromClients() const;

private:
    struct Link {
        int client = -1;
        int server = -1;
        std::thread thread;
        bool resetArmed = false; // the next answer on this link is cut off
    };

    void acceptLoop();
    void carry(Link& link);

    int m_listener = -1;
    int m_port = 0;
    int m_targetPort = 0;
    std::atomic<int> m_latencyMs{0};
    std::mutex m_resetMutex; // guards m_resetRequest and m_stopRequest
    std::string m_resetRequest;
    std::string m_stopRequest;
    std::atomic<bool> m_resetDone{false};
    std::atomic<bool> m_silent{false};
    mutable std::mutex m_capturedMutex; // guards m_captured
    std::string m_captured;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex; // guards m_links
    std::list<Link> m_links;
    std::thread m_acceptor;
};
