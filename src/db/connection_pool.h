#pragma once

#include "db/connection.h"

#include <QString>
#include <chrono>
#include <memory>

// Open connections kept between calls, so a statement does not pay for a
// connect each time. A connection serves one call at a time: acquire() hands
// it out, and the lease gives it back when the call is done. Each statement
// still runs in its own transaction (the connection stays in autocommit) and
// each call starts with no error records.
//
// A connection is closed instead of kept when its call left it in doubt
// (Connection::reusable), and it is not handed out again once the driver
// knows its link is gone; a new one is opened in its place, before any
// statement is sent. One that has waited idleLimit() is closed then, by a
// thread of the pool's own, without waiting for the next call (a server or
// a firewall may drop a quiet link without a word). At most capacity()
// connections wait, over all connection strings; the longest waiting goes
// first.
class ConnectionPool {
public:
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        Connection& operator*() const { return *m_connection; }
        Connection* operator->() const { return m_connection.get(); }
        const std::shared_ptr<Connection>& connection() const { return m_connection; }
        explicit operator bool() const { return m_connection != nullptr; }

        // Gives the connection back now (or closes it, see above).
        void release();

    private:
        friend class ConnectionPool;
        std::shared_ptr<Connection> m_connection;
        QString m_key;
    };

    // A waiting connection opened with the same string and login time-out,
    // or a new one. A connection that cannot be opened throws StationError
    // as Connection::open does.
    static Lease acquire(const QString& connectionString, const Connection::Options& options);

    // Closes every waiting connection.
    static void clear();

    // How many connections may wait; 0 opens a new connection for every call.
    static int capacity();
    static void setCapacity(int connections);

    // How many connections wait now.
    static int waiting();

    // How long a connection may wait before it is closed.
    static std::chrono::milliseconds idleLimit();
    static void setIdleLimit(std::chrono::milliseconds limit);

    // Since the start of the process.
    struct Counters {
        long long opened = 0; // connections opened
        long long reused = 0; // calls served by a waiting connection
        long long closedIdle = 0; // waiting connections closed for having waited too long
    };
    static Counters counters();

    static constexpr int kDefaultCapacity = 2;
    static constexpr std::chrono::seconds kDefaultIdleLimit{60};
};
