#pragma once

// `labsim serve`: accepts clients on one TCP address and serves each on a
// thread of its own with its own Session, up to a number of connections at
// once, as admission.h decides; a client refused a slot is closed at once.
// A client that has not logged in by the login time-out, or has logged in
// and stays idle past the idle time-out, is closed; refused logins from an
// address slow the next ones from there (login_throttle.h).

#include "tds/admission.h"
#include "tds/login_throttle.h"
#include "tds/serve_options.h"
#include "tds/session.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace labsim::tds {

class Server {
public:
    explicit Server(ServeOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false with *error when the address cannot be had.
    bool listen(std::string* error);
    // The port listened on (the one picked when 0 was asked for).
    std::uint16_t port() const { return port_; }

    // Accepts clients until stop(); then closes every session and waits for
    // their threads.
    void run();

    // Safe from any thread (and from a signal-waiting thread).
    void stop();

    // Clients being served now.
    std::size_t activeConnections();

private:
    struct Running {
        std::unique_ptr<Session> session;
        std::thread thread;
        std::atomic<bool> finished{false};
        std::string address;
        std::uint64_t order = 0;
        bool loggedIn = false;  // guarded by mutex_
        bool closing = false;   // closed by the server; no longer counted
        std::atomic<std::chrono::steady_clock::rep> lastTraffic{0};
    };

    void reapFinished();
    void admit(int fd, const std::string& address);
    void closeIdle();

    ServeOptions options_;
    ServerCounters counters_;
    LoginThrottle throttle_;
    std::uint64_t accepted_ = 0;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t nextSpid_ = 51;
    std::mutex mutex_;
    std::list<Running> running_;
};

} // namespace labsim::tds
